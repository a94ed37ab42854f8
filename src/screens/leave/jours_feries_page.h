#pragma once

#include "services/suite_ecriture.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

// State of "Jours fériés": every row of the holidays table, by date text. Testable without a
// window; `hote` is where messages, questions and dialogs go (none: nowhere). No operation throws.
class JoursFeriesPageState : public QObject
{
    Q_OBJECT

public:
    explicit JoursFeriesPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QList<QVariantMap> &joursFeries() const { return m_joursFeries; }
    bool chargement() const { return m_chargement.enCours(); }
    bool generationEnCours() const { return m_generation; }

    void initState();
    // Only the load started last sets what is shown; a failure is shown in red.
    QCoro::Task<void> charger();
    // The add dialog, then the insert.
    QCoro::Task<void> ajouterJourFerie();
    // Stores what the add dialog gave ("date", "nom", "recurrent").
    QCoro::Task<void> enregistrer(QVariantMap jour);
    QCoro::Task<void> supprimerJourFerie(QString id, QString nom);
    // The year dialog, then genererAnnee. Inert while a generation runs.
    QCoro::Task<void> telechargerJoursFeries();
    // Adds the Easter-based days of the year that no row holds yet, and says how many.
    QCoro::Task<void> genererAnnee(int annee);

    static QString formaterDate(const QString &date, bool recurrent);
    // The five Easter-based days: maps with "date" ("yyyy-MM-dd") and "nom".
    static QList<QVariantMap> joursFeriesBelges(int annee);
    static QDate calculerPaques(int annee);
    // "5 jours fériés ajoutés pour 2026", "1 jour férié ajouté pour 2026".
    static QString texteAjoutes(int nombre, int annee);

Q_SIGNALS:
    void changed();

private:
    void erreur(const QString &texte);
    // Awaits the write, says in red what failed, then reloads.
    QCoro::Task<void> ecrirePuisRecharger(Ecriture quoi, QCoro::Task<void> ecriture);
    // Opens the dialog as this screen's one open dialog; its answer, null when closed
    // without one or when the state is gone.
    QCoro::Task<QVariant> demander(ModalDialog *dialogue);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    QList<QVariantMap> m_joursFeries;
    bool m_generation = false;
    bool m_dialogueOuvert = false;
};

// "Nouveau jour férié": name, recurring switch, day and month or a date. Closes with the
// row to store ("date", "nom", "recurrent") once the input is whole.
class FormulaireJourFerie : public ModalDialog
{
    Q_OBJECT

public:
    explicit FormulaireJourFerie(QWidget *parent = nullptr);

    QLineEdit *champNom() const { return m_nom; }
    QCheckBox *interrupteur() const { return m_recurrent; }
    QComboBox *listeJour() const { return m_jour; }
    QComboBox *listeMois() const { return m_mois; }
    QPushButton *boutonDate() const { return m_boutonDate; }
    std::optional<QDate> dateChoisie() const { return m_date; }
    void choisirDate(QDate date);
    // "Ajouter": closes only with a whole input. An impossible day of a month (31/02) is
    // said in orange and nothing is stored.
    void valider();
    QLabel *avertissement() const { return m_avertissement; }

private:
    QCoro::Task<void> ouvrirCalendrier();
    void basculer();

    QLineEdit *m_nom;
    QCheckBox *m_recurrent;
    QWidget *m_ligneJourMois;
    QComboBox *m_jour;
    QComboBox *m_mois;
    QPushButton *m_boutonDate;
    QLabel *m_avertissement;
    std::optional<QDate> m_date;
};

// "Télécharger jours fériés": the year, 2020 to 2050. Closes with the year.
class DialogueAnneeFeries : public ModalDialog
{
    Q_OBJECT

public:
    explicit DialogueAnneeFeries(QWidget *parent = nullptr);
    QLineEdit *champAnnee() const { return m_annee; }
    // The trimmed text as a year from 2020 to 2050.
    static std::optional<int> anneeValide(const QString &texte);
    void valider();

private:
    QLineEdit *m_annee;
};

// "Jours fériés": the recurring and the dated holidays, add, delete, Easter-based days.
class JoursFeriesPage : public QWidget
{
    Q_OBJECT

public:
    explicit JoursFeriesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Jours fériés"); }
    JoursFeriesPageState *state() const { return m_state; }
    // The cards of a section (recurring true), in order.
    QList<QWidget *> cartes(bool recurrent) const;

private:
    void actualiser();
    QWidget *carte(const QVariantMap &jour, QWidget *parent);

    JoursFeriesPageState *m_state;
    QStackedWidget *m_corps;
    QVBoxLayout *m_annuels;
    QVBoxLayout *m_specifiques;
    QLabel *m_aucunAnnuel;
    QLabel *m_aucunSpecifique;
    QToolButton *m_ajouter;
};
