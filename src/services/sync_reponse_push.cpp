#include "services/sync_document.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace synchro {

ReponsePush lireReponsePush(QByteArray corps)
{
    QJsonParseError erreur;
    QJsonDocument doc = QJsonDocument::fromJson(corps, &erreur);
    corps = QByteArray(); // freed here, on the caller's thread
    // A portal's HTML page (or anything else) took nothing.
    if (erreur.error != QJsonParseError::NoError || !doc.isObject())
        return {std::nullopt, QStringLiteral("réponse du serveur invalide")};
    QJsonObject objet = doc.object();
    doc = QJsonDocument();
    const QJsonValue ok = objet.value(QStringLiteral("ok"));
    const QJsonValue motif = objet.value(QStringLiteral("error"));
    const bool sansErreur = motif.isUndefined() || motif.isNull() || (motif.isBool() && !motif.toBool());
    // Only true, or no word at all, says the push was taken: "false" or 0 say it was not.
    if ((ok.isUndefined() || ok.isNull() || ok == QJsonValue(true)) && sansErreur)
        return {std::move(objet), QString()};
    // The server's reason, shown as plain text: one line, no control character, not a page long.
    QString raison = motif.isString() ? motif.toString() : motif.isObject() ? motif.toObject().value(QStringLiteral("message")).toString() : QString();
    for (QChar &c : raison)
        if (!texteAdmis(QStringView(&c, 1)))
            c = QLatin1Char(' ');
    raison = raison.simplified().left(200);
    if (raison.isEmpty())
        return {std::nullopt, QStringLiteral("le serveur a refusé l'envoi")};
    return {std::nullopt, QStringLiteral("le serveur a refusé l'envoi (%1)").arg(raison)};
}

} // namespace synchro
