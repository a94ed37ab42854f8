/*
 * Converts an inbox absence notice between a database row map and the immutable NotificationEmail
 * value. fromMap reads the row into Options plus the four required texts and builds the value;
 * toMap writes the same column names back. copyWith returns an edited copy instead of changing the
 * notice.
 */
#include "models/notification_email.h"

#include "models/colonnes.h"

#include <utility>

NotificationEmail::NotificationEmail(QString id, QString travailleurNom, QString dateAbsence, QString destinataires,
                                     Options options)
    : m_id(std::move(id)),
      m_travailleurNom(std::move(travailleurNom)),
      m_dateAbsence(std::move(dateAbsence)),
      m_destinataires(std::move(destinataires)),
      m_envoye(options.envoye),
      m_lu(options.lu),
      m_dateCreation(std::move(options.dateCreation)),
      m_updatedAt(std::move(options.updatedAt)),
      m_travailleurId(std::move(options.travailleurId))
{
}

NotificationEmail NotificationEmail::fromMap(const QVariantMap &ligne)
{
    using namespace colonnes;
    // A missing or NULL text column becomes the empty text through value_or, so only the worker id
    // can stay absent.
    const auto texte = [&ligne](const char *colonne) {
        return texteOuNull(ligne, QString::fromLatin1(colonne)).value_or(QString());
    };
    Options options;
    options.envoye = drapeau(ligne, QStringLiteral("envoye"));
    options.lu = drapeau(ligne, QStringLiteral("lu"));
    options.dateCreation = texte("date_creation");
    options.updatedAt = texte("updated_at");
    options.travailleurId = texteOuNull(ligne, QStringLiteral("travailleur_id"));
    // An empty worker id counts as no id at all, so toMap leaves the column out rather than
    // writing "".
    if (options.travailleurId && options.travailleurId->isEmpty())
        options.travailleurId.reset();
    return NotificationEmail(texte("id"), texte("travailleur_nom"), texte("date_absence"), texte("destinataires"),
                             std::move(options));
}

QVariantMap NotificationEmail::toMap() const
{
    QVariantMap ligne;
    ligne.insert(QStringLiteral("id"), m_id);
    ligne.insert(QStringLiteral("travailleur_nom"), m_travailleurNom);
    ligne.insert(QStringLiteral("date_absence"), m_dateAbsence);
    ligne.insert(QStringLiteral("destinataires"), m_destinataires);
    ligne.insert(QStringLiteral("envoye"), colonnes::depuisBooleen(m_envoye));
    ligne.insert(QStringLiteral("lu"), colonnes::depuisBooleen(m_lu));
    ligne.insert(QStringLiteral("date_creation"), m_dateCreation);
    ligne.insert(QStringLiteral("updated_at"), m_updatedAt);
    // Without a known worker the key is left out of the row instead of being written as an empty
    // or null value.
    if (m_travailleurId)
        ligne.insert(QStringLiteral("travailleur_id"), *m_travailleurId);
    return ligne;
}

NotificationEmail NotificationEmail::copyWith(const Modifications &m) const
{
    // Starts from a full copy and overwrites only the fields that were given; id, worker name,
    // absence date, creation date and worker id cannot change through copyWith.
    NotificationEmail copie = *this;
    if (m.envoye)
        copie.m_envoye = *m.envoye;
    if (m.lu)
        copie.m_lu = *m.lu;
    if (m.destinataires)
        copie.m_destinataires = *m.destinataires;
    if (m.updatedAt)
        copie.m_updatedAt = *m.updatedAt;
    return copie;
}
