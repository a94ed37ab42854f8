#pragma once

#include "models/horodatage.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <compare>

// The watched administrative documents, in this order.
class TypeDocumentVisa
{
public:
    enum Valeur { demandeA1, documentA1, limosa, contrat };

    TypeDocumentVisa(Valeur valeur = demandeA1) : m_valeur(valeur) {}

    Valeur valeur() const { return m_valeur; }
    QString code() const;
    QString libelle() const;
    // The settings key that holds this document's lead time.
    QString cleParametre() const;

    static QList<TypeDocumentVisa> valeurs();
    // demandeA1 for any other text.
    static TypeDocumentVisa depuisCode(const QString &code);

    friend bool operator==(TypeDocumentVisa a, TypeDocumentVisa b) { return a.m_valeur == b.m_valeur; }
    friend auto operator<=>(TypeDocumentVisa a, TypeDocumentVisa b) { return a.m_valeur <=> b.m_valeur; }

private:
    Valeur m_valeur;
};

// The reminder lead times, in this order.
class PeriodeRappelVisa
{
public:
    enum Valeur { unJour, uneSemaine, deuxSemaines, unMois, troisMois };

    PeriodeRappelVisa(Valeur valeur = unMois) : m_valeur(valeur) {}

    Valeur valeur() const { return m_valeur; }
    QString code() const;
    QString libelle() const;

    // The end date minus the lead time: 1, 7 or 14 spans of 86,400 s of elapsed time, or
    // 1 or 3 calendar months (day clamped to the target month, local midnight).
    DateHeure calculerDateRappel(const DateHeure &dateFin) const;

    static QList<PeriodeRappelVisa> valeurs();
    // unMois for any other text.
    static PeriodeRappelVisa depuisCode(const QString &code);

    friend bool operator==(PeriodeRappelVisa a, PeriodeRappelVisa b) { return a.m_valeur == b.m_valeur; }
    friend auto operator<=>(PeriodeRappelVisa a, PeriodeRappelVisa b) { return a.m_valeur <=> b.m_valeur; }

private:
    static DateHeure retirerMois(const DateHeure &dateFin, int mois);
    Valeur m_valeur;
};

// Turns the workers' document end dates into reminder rows once each falls within its lead
// time, and keeps the lead times in the settings.
class VisaReminderService
{
public:
    static VisaReminderService &instance();

    // The number of reminder rows that were new. Store errors pass to the caller.
    QCoro::Task<int> genererRappels();
    // The same, then sends the reminder queue (its result ignored).
    QCoro::Task<int> genererEtEnvoyerRappels();

    QCoro::Task<QMap<TypeDocumentVisa, PeriodeRappelVisa>> chargerPeriodes();
    // Types missing from the map get "1_mois".
    QCoro::Task<> enregistrerPeriodes(QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes);

private:
    VisaReminderService() = default;

    // "visa-" and the first 48 hex digits of SHA-256(worker id | type code | end date text).
    static QString identifiantRappel(const QString &travailleurId, const QString &codeType,
                                     const QString &dateFin);
    static QString dateFormat() { return QStringLiteral("yyyy-MM-dd"); }
};
