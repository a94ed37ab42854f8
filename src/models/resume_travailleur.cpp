/*
 * Reads and writes the light row of a worker used by lists, with the same column helpers and
 * defaults as Travailleur, and borrows Travailleur's initials rule.
 */
#include "models/resume_travailleur.h"

#include "models/colonnes.h"
#include "models/travailleur.h"

#include <utility>

ResumeTravailleur::ResumeTravailleur(QString id, QString nom, QString prenom, double heuresHebdo,
                                     std::optional<QString> societe, std::optional<QString> statutParticulier,
                                     bool archive)
    : m_id(std::move(id)),
      m_nom(std::move(nom)),
      m_prenom(std::move(prenom)),
      m_heuresHebdo(heuresHebdo),
      m_societe(std::move(societe)),
      m_statutParticulier(std::move(statutParticulier)),
      m_archive(archive)
{
}

const QStringList &ResumeTravailleur::colonnes()
{
    // Built once on first call and returned by reference; the order matches the constructor's
    // arguments.
    static const QStringList liste = {
        QStringLiteral("id"),      QStringLiteral("nom"),
        QStringLiteral("prenom"),  QStringLiteral("heures_hebdo"),
        QStringLiteral("societe"), QStringLiteral("statut_particulier"),
        QStringLiteral("archive"),
    };
    return liste;
}

ResumeTravailleur ResumeTravailleur::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    // A NULL heures_hebdo reads as 38.0; a NULL societe or statut_particulier stays nullopt; id,
    // nom and prenom are the required texts.
    return ResumeTravailleur(texte(ligne, QStringLiteral("id")), texte(ligne, QStringLiteral("nom")),
                             texte(ligne, QStringLiteral("prenom")),
                             reelOuNull(ligne, QStringLiteral("heures_hebdo")).value_or(38.0),
                             texteOuNull(ligne, QStringLiteral("societe")),
                             texteOuNull(ligne, QStringLiteral("statut_particulier")),
                             drapeau(ligne, QStringLiteral("archive")));
}

// Writes the same seven keys that colonnes lists, the optionals and the flag going through the
// shared column converters.
QVariantMap ResumeTravailleur::toMap() const
{
    using colonnes::depuisBooleen;
    using colonnes::depuisTexte;
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("nom"), m_nom);
    ligne.insert(QStringLiteral("prenom"), m_prenom);
    // A plain double, never NULL, even when the row read had NULL and the default was used.
    ligne.insert(QStringLiteral("heures_hebdo"), m_heuresHebdo);
    ligne.insert(QStringLiteral("societe"), depuisTexte(m_societe));
    ligne.insert(QStringLiteral("statut_particulier"), depuisTexte(m_statutParticulier));
    ligne.insert(QStringLiteral("archive"), depuisBooleen(m_archive));
    return ligne;
}

QString ResumeTravailleur::initiales() const
{
    // Delegated so both classes give the same initials, surrogate pairs included.
    return Travailleur::initialesDe(m_prenom, m_nom);
}
