#include "services/console_serveur.h"

#include "services/http_client.h"
#include "services/sync_service.h"

#include <QJsonArray>
#include <QJsonParseError>
#include <QJsonValue>
#include <QNetworkRequest>
#include <QUrl>

#include <stdexcept>

namespace {

[[noreturn]] void echec(QString texte)
{
    // The token never leaves in a text shown or logged, whatever the server echoed.
    if (!SyncService::apiToken.isEmpty())
        texte.replace(SyncService::apiToken, QStringLiteral("•••"));
    throw std::runtime_error(texte.toStdString());
}

QString texteJson(const QJsonValue &valeur)
{
    switch (valeur.type()) {
    case QJsonValue::String:
        return valeur.toString();
    case QJsonValue::Double:
    case QJsonValue::Bool:
        return valeur.toVariant().toString();
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(valeur.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(valeur.toObject()).toJson(QJsonDocument::Compact));
    }
    return QString();
}

QVariant valeurJson(const QJsonValue &valeur)
{
    switch (valeur.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QVariant();
    case QJsonValue::Array:
    case QJsonValue::Object:
        return texteJson(valeur);
    default:
        return valeur.toVariant();
    }
}

QByteArray cheminTable(const QString &table)
{
    return QByteArrayLiteral("/debugdb/tables/") + ConsoleServeur::encoder(table);
}

// One call; gives the body of a 2xx reply. `chemin` is already encoded.
QCoro::Task<QByteArray> envoyer(QByteArray methode, QByteArray chemin, QByteArray corps = {})
{
    const SyncService sync;
    const QUrl url = QUrl::fromEncoded(sync.baseUrl().toUtf8() + chemin, QUrl::StrictMode);
    // Checked before any request exists: nothing, not even the connection, leaves.
    if (const std::optional<QString> refus = SyncService::refusAdresse(url))
        echec(*refus);

    QNetworkRequest requete(url);
    for (const auto &[nom, valeur] : sync.defaultHeaders())
        requete.setRawHeader(nom.toUtf8(), valeur.toUtf8());
    requete.setSslConfiguration(SyncService::configurationTls());
    // A redirect would carry the token to an address that was never checked.
    requete.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    HttpClient::Options options;
    options.delaiConnexionMs = ConsoleServeur::delaiConnexionMs;
    options.delaiInactiviteMs = ConsoleServeur::delaiReponseMs;
    const HttpClient::Reponse r = co_await HttpClient::envoyer(methode, requete, corps, options);

    if (r.fin == HttpClient::Fin::DelaiConnexion)
        echec(QStringLiteral("Délai de connexion dépassé : le serveur ne répond pas."));
    if (r.fin == HttpClient::Fin::Inactivite || r.fin == HttpClient::Fin::DelaiTotal
        || r.erreur == QNetworkReply::OperationCanceledError || r.erreur == QNetworkReply::TimeoutError)
        echec(QStringLiteral("Délai de réponse dépassé : le serveur n'a pas répondu à temps."));
    if (!r.statut || r.echecTransport())
        echec(QStringLiteral("Connexion au serveur impossible : %1").arg(r.texteErreur));
    if (*r.statut < 200 || *r.statut > 299) {
        QString detail;
        const QJsonObject objet = QJsonDocument::fromJson(r.corps).object();
        if (objet.value(QLatin1String("error")).isString())
            detail = QStringLiteral(" : ") + objet.value(QLatin1String("error")).toString();
        echec(QStringLiteral("Le serveur a refusé la demande (HTTP %1)%2").arg(*r.statut).arg(detail));
    }
    co_return r.corps;
}

QJsonDocument decoder(const QByteArray &corps)
{
    QJsonParseError erreur;
    const QJsonDocument document = QJsonDocument::fromJson(corps, &erreur);
    if (erreur.error != QJsonParseError::NoError)
        echec(QStringLiteral("Réponse inattendue du serveur : ce n'est pas du JSON (%1).").arg(erreur.errorString()));
    return document;
}

// A JSON text, quoted and escaped.
QByteArray chaineJson(const QString &texte)
{
    const QByteArray tableau = QJsonDocument(QJsonArray{texte}).toJson(QJsonDocument::Compact);
    return tableau.mid(1, tableau.size() - 2);
}

// A JSON object of texts with its members in the given order (QJsonObject sorts them).
QByteArray objetOrdonne(const QList<QPair<QString, QString>> &membres)
{
    QByteArray corps = "{";
    for (const auto &[nom, texte] : membres) {
        if (corps.size() > 1)
            corps += ',';
        corps += chaineJson(nom) + ':' + chaineJson(texte);
    }
    corps += '}';
    return corps;
}

} // namespace

QByteArray ConsoleServeur::encoder(const QString &texte)
{
    return QUrl::toPercentEncoding(texte, QByteArrayLiteral("!*'()"));
}

QCoro::Task<QStringList> ConsoleServeur::lireTables()
{
    const QJsonDocument document = decoder(co_await envoyer(QByteArrayLiteral("GET"), QByteArrayLiteral("/debugdb/tables")));
    if (!document.isArray())
        echec(QStringLiteral("Réponse inattendue du serveur : la liste des tables n'est pas un tableau."));
    QStringList noms;
    for (const QJsonValue &element : document.array())
        noms.append(texteJson(element));
    co_return noms;
}

QCoro::Task<ConsoleServeur::Table> ConsoleServeur::lireTable(QString table)
{
    const QJsonDocument document = decoder(co_await envoyer(QByteArrayLiteral("GET"), cheminTable(table)));
    const QJsonObject objet = document.object();
    if (!document.isObject() || !objet.value(QLatin1String("columns")).isArray())
        echec(QStringLiteral("Réponse inattendue du serveur : la table n'a pas de liste « columns »."));
    if (!objet.value(QLatin1String("rows")).isArray())
        echec(QStringLiteral("Réponse inattendue du serveur : la table n'a pas de liste « rows »."));
    Table resultat;
    for (const QJsonValue &colonne : objet.value(QLatin1String("columns")).toArray())
        resultat.colonnes.append(texteJson(colonne));
    const QJsonArray lignes = objet.value(QLatin1String("rows")).toArray();
    resultat.lignes.reserve(lignes.size());
    for (const QJsonValue &element : lignes) {
        if (!element.isObject())
            echec(QStringLiteral("Réponse inattendue du serveur : une ligne n'est pas un objet."));
        const QJsonObject ligne = element.toObject();
        QVariantList valeurs;
        valeurs.reserve(resultat.colonnes.size());
        for (const QString &colonne : std::as_const(resultat.colonnes))
            valeurs.append(valeurJson(ligne.value(colonne)));
        resultat.lignes.append(std::move(valeurs));
    }
    co_return resultat;
}

QCoro::Task<> ConsoleServeur::ajouterLigne(QString table, QList<QPair<QString, QString>> champs)
{
    co_await envoyer(QByteArrayLiteral("POST"), cheminTable(table), objetOrdonne(champs));
}

QCoro::Task<> ConsoleServeur::modifierCellule(QString table, QString pkColumn, QString pkValue, QString colonne,
                                              QString valeur)
{
    co_await envoyer(QByteArrayLiteral("PUT"), cheminTable(table),
                     objetOrdonne({{QStringLiteral("pkColumn"), pkColumn},
                                   {QStringLiteral("pkValue"), pkValue},
                                   {QStringLiteral("column"), colonne},
                                   {QStringLiteral("value"), valeur}}));
}

QCoro::Task<> ConsoleServeur::supprimerLigne(QString table, QString pkColumn, QString pkValue)
{
    co_await envoyer(QByteArrayLiteral("DELETE"),
                     cheminTable(table) + QByteArrayLiteral("?pkColumn=") + encoder(pkColumn)
                         + QByteArrayLiteral("&pkValue=") + encoder(pkValue));
}
