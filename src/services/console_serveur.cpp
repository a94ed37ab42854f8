/*
 * Carries out the superadmin console's calls to the server's "/debugdb" routes. Each public call
 * builds a percent-encoded path and, for writes, a JSON body, then goes through envoyer. envoyer
 * checks the address, copies the sync client's headers and TLS setup, and turns every failed or
 * non-2xx outcome into a French std::runtime_error through echec. Read calls pass the body through
 * decoder, check its shape, and pass every name through nomJson and refusNom. echec masks
 * SyncService::apiToken in any text before throwing, so a server that echoes the token in its
 * error detail cannot bring it to the screen. No state is kept between calls apart from the limits
 * the header exposes.
 */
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

// Always throws, so callers use it as the last step of a failing branch. The token is masked only
// when one is set.
[[noreturn]] void echec(QString texte)
{
    // The token never leaves in a text shown or logged, whatever the server echoed.
    if (!SyncService::apiToken.isEmpty())
        texte.replace(SyncService::apiToken, QStringLiteral("•••"));
    throw std::runtime_error(texte.toStdString());
}

// Turns any JSON value into display text. Numbers and booleans go through QVariant, so 3 gives "3"
// and true gives "true". Null and undefined give an empty text. Arrays and objects give compact
// JSON such as [1,2].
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
    // Reached only for a type outside the listed cases, which then reads as empty text.
    return QString();
}

// Like texteJson, except that null and undefined stay a null QVariant, so a cell can tell NULL
// from an empty text. Scalars also keep their own type. Only arrays and objects become compact
// JSON text.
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

// Gives "/debugdb/tables/<name>" with the whole name percent-encoded. For example, "a b/c" gives
// "/debugdb/tables/a%20b%2Fc", which stays one segment whatever slashes the name holds.
QByteArray cheminTable(const QString &table)
{
    // Checked again here: a name that is not a segment of its own would address another call.
    if (const auto refus = ConsoleServeur::refusNom(table))
        echec(QStringLiteral("Nom de table refusé : %1").arg(*refus));
    return QByteArrayLiteral("/debugdb/tables/") + ConsoleServeur::encoder(table);
}

// A short French text for a status; the server's own page (often HTML) is never shown.
QString texteStatut(int statut)
{
    switch (statut) {
    case 400:
        return QStringLiteral("demande incorrecte");
    case 401:
    case 403:
        return QStringLiteral("accès refusé");
    case 404:
        return QStringLiteral("introuvable");
    case 405:
        return QStringLiteral("opération non permise");
    case 409:
        return QStringLiteral("conflit avec les données du serveur");
    case 413:
        return QStringLiteral("demande trop volumineuse");
    case 429:
        return QStringLiteral("trop de demandes");
    default:
        break;
    }
    // Statuses not listed fall to ranges: 503 gives "erreur du serveur", 302 gives "redirection,
    // non suivie", and 418 gives "réponse inattendue".
    if (statut >= 500)
        return QStringLiteral("erreur du serveur");
    if (statut >= 300 && statut < 400)
        return QStringLiteral("redirection, non suivie");
    return QStringLiteral("réponse inattendue");
}

// The reason a JSON error reply gives, when it is a short plain text.
QString detailServeur(const QByteArray &corps)
{
    // A body that is not a JSON object, or whose "error" member is not a string, gives an empty
    // detail. A parse failure gives an empty object, so it lands there too.
    const QJsonObject objet = QJsonDocument::fromJson(corps).object();
    if (!objet.value(QLatin1String("error")).isString())
        return QString();
    QString texte = objet.value(QLatin1String("error")).toString().simplified();
    // simplified() has already collapsed the whitespace; control characters are stripped as well,
    // so a detail can never break the one-line error text.
    texte.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
    // A text holding '<' is taken as markup and dropped, just like the server's HTML pages.
    if (texte.isEmpty() || texte.contains(QLatin1Char('<')))
        return QString();
    // Caps the detail at 200 characters: a 250-character reason keeps its first 199 characters
    // plus an ellipsis.
    if (texte.size() > 200)
        texte = texte.left(199) + QChar(0x2026);
    return texte;
}

// One call; gives the body of a 2xx reply. `chemin` is already encoded.
QCoro::Task<QByteArray> envoyer(QByteArray methode, QByteArray chemin, QByteArray corps = {})
{
    // A fresh SyncService supplies the base address, headers and TLS for this call only.
    // StrictMode makes a malformed address parse as invalid rather than be corrected.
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

    // Inactivity and the total deadline both use delaiReponseMs. The total deadline is what stops
    // a reply that keeps trickling bytes. refuserRedirections repeats the manual redirect policy
    // at the client level.
    HttpClient::Options options;
    options.delaiConnexionMs = ConsoleServeur::delaiConnexionMs;
    options.delaiInactiviteMs = ConsoleServeur::delaiReponseMs;
    options.delaiTotalMs = ConsoleServeur::delaiReponseMs;
    options.tailleMaxCorps = ConsoleServeur::tailleMaxReponse;
    options.refuserRedirections = true;
    const HttpClient::Reponse r = co_await HttpClient::envoyer(methode, requete, corps, options);

    // Outcomes are tested from the most specific to the most general: size, redirect, connect
    // deadline, reply deadline, then transport. This keeps a time-out from being reported as a
    // plain link failure. A cancelled or timed-out reply also counts as a reply time-out.
    if (r.fin == HttpClient::Fin::TropVolumineux)
        echec(QStringLiteral("Réponse du serveur trop volumineuse (plus de %1 Mo) : elle n'a pas été lue.")
                  .arg(ConsoleServeur::tailleMaxReponse / (1024 * 1024)));
    if (r.fin == HttpClient::Fin::Redirection)
        echec(QStringLiteral("Le serveur a répondu par une redirection (HTTP %1), qui n'est pas suivie.")
                  .arg(r.statut.value_or(0)));
    if (r.fin == HttpClient::Fin::DelaiConnexion)
        echec(QStringLiteral("Délai de connexion dépassé : le serveur ne répond pas."));
    if (r.fin == HttpClient::Fin::Inactivite || r.fin == HttpClient::Fin::DelaiTotal
        || r.erreur == QNetworkReply::OperationCanceledError || r.erreur == QNetworkReply::TimeoutError)
        echec(QStringLiteral("Délai de réponse dépassé : le serveur n'a pas répondu à temps."));
    if (!r.statut || r.echecTransport())
        echec(QStringLiteral("Connexion au serveur impossible : %1").arg(r.texteErreur));
    // Only a 2xx status succeeds. For example, a 404 whose body is {"error":"no such table"} gives
    // "Le serveur a refusé la demande (HTTP 404, introuvable) : no such table".
    if (*r.statut < 200 || *r.statut > 299) {
        const QString detail = detailServeur(r.corps);
        echec(QStringLiteral("Le serveur a refusé la demande (HTTP %1, %2)%3")
                  .arg(*r.statut)
                  .arg(texteStatut(*r.statut), detail.isEmpty() ? QString() : QStringLiteral(" : ") + detail));
    }
    // Only the raw body is returned; checking its shape is left to the caller.
    co_return r.corps;
}

// Any parse error throws with Qt's own reason. A valid document of any shape is returned as is.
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
    // Lets Qt do the escaping by wrapping the text in a one-element array, then strips the
    // brackets. For example, ab becomes ["ab"] and then "ab".
    const QByteArray tableau = QJsonDocument(QJsonArray{texte}).toJson(QJsonDocument::Compact);
    return tableau.mid(1, tableau.size() - 2);
}

// A JSON object of texts with its members in the given order (QJsonObject sorts them).
QByteArray objetOrdonne(const QList<QPair<QString, QString>> &membres)
{
    // Writes the members by hand so the server receives them in the given order, e.g.
    // {"pkColumn":"id","pkValue":"7",...}. A comma precedes every member but the first, which is
    // detected by the body still being just "{". Names given twice are written twice.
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
    // Adds ! * ' ( ) to the characters that toPercentEncoding leaves as they are (letters, digits,
    // - . _ ~). For example, "é" becomes "%C3%A9".
    return QUrl::toPercentEncoding(texte, QByteArrayLiteral("!*'()"));
}

std::optional<QString> ConsoleServeur::refusNom(const QString &nom)
{
    // Only the empty name, "." and ".." are refused. Any other name passes, slashes included,
    // because encoder keeps it within one segment.
    if (nom.isEmpty())
        return QStringLiteral("un nom est vide.");
    if (nom == QLatin1String(".") || nom == QLatin1String(".."))
        return QStringLiteral("« %1 » n'est pas un nom.").arg(nom);
    return std::nullopt;
}

namespace {

// A name from the server's reply: a JSON text that refusNom takes.
QString nomJson(const QJsonValue &valeur, const QString &quoi)
{
    // A name that is not a string is quoted in the error, cut to 40 characters; for example, the
    // number 42 shows as "(42)".
    if (!valeur.isString())
        echec(QStringLiteral("Réponse inattendue du serveur : un nom de %1 n'est pas un texte (%2).")
                  .arg(quoi, texteJson(valeur).left(40)));
    const QString nom = valeur.toString();
    if (const auto refus = ConsoleServeur::refusNom(nom))
        echec(QStringLiteral("Réponse inattendue du serveur : nom de %1 refusé, %2").arg(quoi, *refus));
    return nom;
}

} // namespace

QCoro::Task<QStringList> ConsoleServeur::lireTables()
{
    // The reply must be an array whose every element is an accepted name. An empty array gives an
    // empty list.
    const QJsonDocument document = decoder(co_await envoyer(QByteArrayLiteral("GET"), QByteArrayLiteral("/debugdb/tables")));
    if (!document.isArray())
        echec(QStringLiteral("Réponse inattendue du serveur : la liste des tables n'est pas un tableau."));
    QStringList noms;
    for (const QJsonValue &element : document.array())
        noms.append(nomJson(element, QStringLiteral("table")));
    co_return noms;
}

QCoro::Task<ConsoleServeur::Table> ConsoleServeur::lireTable(QString table)
{
    const QJsonDocument document = decoder(co_await envoyer(QByteArrayLiteral("GET"), cheminTable(table)));
    const QJsonObject objet = document.object();
    // object() gives an empty object for a non-object document, so isObject decides here. Both
    // lists are checked before any value is read.
    if (!document.isObject() || !objet.value(QLatin1String("columns")).isArray())
        echec(QStringLiteral("Réponse inattendue du serveur : la table n'a pas de liste « columns »."));
    if (!objet.value(QLatin1String("rows")).isArray())
        echec(QStringLiteral("Réponse inattendue du serveur : la table n'a pas de liste « rows »."));
    Table resultat;
    for (const QJsonValue &colonne : objet.value(QLatin1String("columns")).toArray()) {
        const QString nom = nomJson(colonne, QStringLiteral("colonne"));
        // Two columns of one name: a row object could not hold both, nor an edit tell them apart.
        if (resultat.colonnes.contains(nom))
            echec(QStringLiteral("Réponse inattendue du serveur : la colonne « %1 » est donnée deux fois.").arg(nom));
        resultat.colonnes.append(nom);
    }
    const QJsonArray lignes = objet.value(QLatin1String("rows")).toArray();
    resultat.lignes.reserve(lignes.size());
    // Each row becomes a list in column order. Members that the columns do not name are dropped.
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
    // The reply body is ignored: any 2xx status means success.
    co_await envoyer(QByteArrayLiteral("POST"), cheminTable(table), objetOrdonne(champs));
}

QCoro::Task<> ConsoleServeur::modifierCellule(QString table, QString pkColumn, QString pkValue, QString colonne,
                                              QString valeur)
{
    // The row is addressed by its key column and key value. All four members are sent as JSON
    // text, so a numeric cell goes out as "12", not 12.
    co_await envoyer(QByteArrayLiteral("PUT"), cheminTable(table),
                     objetOrdonne({{QStringLiteral("pkColumn"), pkColumn},
                                   {QStringLiteral("pkValue"), pkValue},
                                   {QStringLiteral("column"), colonne},
                                   {QStringLiteral("value"), valeur}}));
}

QCoro::Task<> ConsoleServeur::supprimerLigne(QString table, QString pkColumn, QString pkValue)
{
    // DELETE carries the key in the query string, each value percent-encoded. For example,
    // pkColumn id with pkValue 7/8 gives ?pkColumn=id&pkValue=7%2F8.
    co_await envoyer(QByteArrayLiteral("DELETE"),
                     cheminTable(table) + QByteArrayLiteral("?pkColumn=") + encoder(pkColumn)
                         + QByteArrayLiteral("&pkValue=") + encoder(pkValue));
}
