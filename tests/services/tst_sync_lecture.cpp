// The snapshot and the push's answer as unusual peers write them: nesting far past the
// protocol's shape, numbers and texts at the edges of JSON, members given twice or unknown,
// stamps in every ISO-8601 spelling, and answers that refuse the push or do not end.
#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "services/sync_document.h"
#include "services/sync_engine.h"
#include "services/sync_service.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/pic_memoire.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"
#include "support/tables_lues.h"

#include <QFile>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using test::Reply;

// Chooses the server a data row runs against: the scripted reference server, or the misbehaving
// one that answers a fixed body on one path and a bare status on every other.
enum class Serveur { reference, capricieux };

} // namespace

// Registers the enum with Qt's meta-type system so QTest::addColumn<Serveur> and QFETCH can carry
// it through the data tables.
Q_DECLARE_METATYPE(Serveur)

namespace {

// A worker of g1 as the server writes it.
QByteArray travailleur(const QByteArray &id, const QByteArray &nom)
{
    // `id` is quoted here, but `nom` is spliced in raw, so callers pass the JSON value itself:
    // "\"Martin\"" gives a text, "5" a number, and a broken escape gives a broken text.
    // heuresHebdo is 38 so a case can swap that value out, as "heures -1e999" does.
    return R"({"id":")" + id + "\",\"nom\":" + nom + R"(,"prenom":"P","groupeFonctionId":"g1","heuresHebdo":38,)"
           "\"supprime\":false,\"archive\":false,\"updatedAt\":\"2026-12-01T00:00:00.000Z\"}";
}

// The name is "N" followed by the id, so g1 becomes "Ng1". The stamp goes between quotes
// untouched, so stampsRecus can hand in any spelling, valid or not.
QByteArray groupe(const QByteArray &id, const QByteArray &stamp = "2026-12-01T00:00:00.000Z")
{
    return R"({"id":")" + id + "\",\"nom\":\"N" + id + "\",\"couleur\":\"FF112233\",\"supprime\":false,\"updatedAt\":\"" + stamp
           + "\"}";
}

// Builds a body that has only the bovins member and one row b1. `nombre` is raw number text such
// as "1e999" or "-5", so the reader meets the literal exactly as written.
QByteArray bovin(const QByteArray &nombre)
{
    return R"({"bovins":[{"id":"b1","date":"2026-12-01","nombre":)" + nombre
           + R"(,"updatedAt":"2026-12-01T00:00:00.000Z"}]})";
}

// The default clocking time has no zone, which the reader accepts for clockings. The id is quoted
// verbatim, so a ten-mebibyte id yields a ten-mebibyte JSON string.
QByteArray pointage(const QByteArray &id, const QByteArray &horodatage = "2026-12-01T08:00:00")
{
    return R"({"id":")" + id + "\",\"travailleur_id\":\"t1\",\"type\":\"arrivee\",\"horodatage\":\"" + horodatage
           + "\",\"supprime\":false,\"updatedAt\":\"2026-12-01T00:00:00.000Z\"}";
}

// envoye and lu are written as 0, and periodeRappel and documentType are fixed texts. Cases build
// their variants by textual replace on exact fragments such as "\"envoye\":0", so these spellings
// must stay as they are.
QByteArray rappel(const QByteArray &travailleurId, const QByteArray &id)
{
    return R"({"id":")" + id + "\",\"travailleurId\":\"" + travailleurId
           + "\",\"travailleurNom\":\"N\",\"societe\":null,\"documentType\":\"limosa\",\"dateEcheance\":\"2027-01-01\","
             "\"periodeRappel\":\"1_mois\",\"dateRappel\":\"2026-12-01\",\"destinataires\":\"\",\"envoye\":0,\"lu\":0,"
             "\"dateCreation\":\"2026-12-01\",\"updatedAt\":\"2026-12-01T00:00:00.000Z\"}";
}

// A snapshot of every member, valid, but for `mauvais` put in `membre` (in the place of the
// element of its id when there is one; as a member of its own when `membre` is empty). The
// groups and workers of the store (g1, t1) are there as the store holds them.
QByteArray snapshotAvec(const QByteArray &membre, const QByteArray &mauvais)
{
    // A single server stamp shared by the rows that are written inline below. It is newer than the
    // 2024 stamps that remplirBase gives g1 and t1.
    const QByteArray stamp = "\"updatedAt\":\"2026-12-01T00:00:00.000Z\"";
    // The list's order is the order of members in the built body. g1 and t1 carry the same 2024
    // stamps and names the store holds, so a refused row that replaces them must leave "Dupont
    // Marie" and "Traite" in place.
    const QList<std::pair<QByteArray, QList<QByteArray>>> membres = {
        {"groupes", {R"({"id":"g1","nom":"Traite","couleur":"FF00FF00","supprime":false,"updatedAt":"2024-01-01T00:00:00.000Z"})",
                     groupe("g2")}},
        {"travailleurs",
         {R"({"id":"t1","nom":"Dupont","prenom":"Marie","groupeFonctionId":"g1","supprime":false,"archive":false,)"
          R"("updatedAt":"2024-01-01T00:00:00.000Z"})",
          travailleur("t2", "\"Martin\"")}},
        {"pointages", {pointage("pv1"), pointage("pv2", "2026-12-01T09:00:00.000")}},
        {"bovins", {R"({"id":"b1","date":"2026-12-01","nombre":120,)" + stamp + "}"}},
        {"joursFeries", {R"({"id":"j1","date":"12-24","nom":"Veille","recurrent":1,)" + stamp + "}"}},
        {"notificationsVisa", {rappel("t1", "v1")}},
        {"absences", {R"({"id":"a1","travailleur_id":"t1","type":"conge","dateDebut":"2026-12-01","dateFin":"2026-12-02",)"
                      R"("commentaire":null,"supprime":false,)" + stamp + "}"}},
        {"parametres", {R"({"id":"x1","cle":"societes","valeur":"ACME",)" + stamp + "}"}},
        {"utilisateurs", {R"({"id":"u1","login":"chef","motDePasseHash":")" + QByteArray(64, 'c')
                          + R"(","estAdmin":false,"estApprobateurConges":false,"estComptePersonnel":false,)"
                            R"("travailleurId":null,"groupesVisibles":null,"ongletsVisibles":null,)" + stamp + "}"}},
    };
    // Takes the text between the first `"id":"` and the next quote; 6 is the length of that
    // marker. For `{"id":"g2",...}` the marker starts at 1, so it returns "g2". An element with no
    // string id, such as "7" or an id of 7, gives an empty array.
    const auto idDe = [](const QByteArray &element) {
        const qsizetype debut = element.indexOf("\"id\":\"");
        return debut < 0 ? QByteArray() : element.mid(debut + 6, element.indexOf('"', debut + 6) - debut - 6);
    };
    // With `membre` empty, `mauvais` must be a complete `"name":value` pair. It becomes the body's
    // first member, and every later member is then written with a leading comma.
    QByteArray corps = "{";
    if (membre.isEmpty())
        corps += mauvais;
    for (const auto &[nom, elements] : membres) {
        QList<QByteArray> liste = elements;
        // An element that shares the bad one's id is replaced, so a bad t1 stands where the valid
        // t1 was. Otherwise the bad element is inserted at index 1, between two valid rows, which
        // must both still merge.
        if (nom == membre) {
            const QByteArray id = idDe(mauvais);
            // An empty id never matches. Elements that are no object, or have no text id, are
            // therefore always inserted and never replace a row.
            const auto meme = std::find_if(liste.begin(), liste.end(), [&](const QByteArray &e) { return !id.isEmpty() && idDe(e) == id; });
            if (meme != liste.end())
                *meme = mauvais;
            else
                liste.insert(1, mauvais);
        }
        // The body is "{" only while nothing has been written yet, so the first member goes
        // without a comma and each later one gets one.
        corps += (corps.size() > 1 ? ",\"" : "\"") + nom + "\":[" + liste.join(',') + "]";
    }
    return corps + "}";
}

// Nine workers, one of them named by `nom`.
QByteArray neufTravailleurs(const QByteArray &nom)
{
    // t1 carries the store's own id, and t2 to t8 are new. If t9 is refused, the table holds
    // exactly t1 to t8, which is the "8" the surrogate and UTF-8 cases expect.
    QByteArray corps = R"({"travailleurs":[)" + travailleur("t1", "\"Dupont\"");
    for (int i = 2; i <= 8; ++i)
        corps += "," + travailleur("t" + QByteArray::number(i), "\"Nom" + QByteArray::number(i) + "\"");
    return corps + "," + travailleur("t9", nom) + "]}";
}

} // namespace

// The case's server, answering `corps` on `chemin`: the reference server (every other path its
// own), or the misbehaving one (every other path a bare {"status":"ok"}).
struct Serveurs
{
    // At most one of the two servers is built per case. Holding them in optionals ties each
    // server's life to the Serveurs object, so it ends when the test method returns.
    std::optional<test::ServeurSyncLocal> reference;
    std::optional<test::ServeurCapricieux> capricieux;

    // Returns false when the chosen server is not listening, and the caller's QVERIFY then fails
    // the row. The misbehaving branch points SyncService at its own URL and clears the token.
    // cleanup undoes both.
    bool brancher(Serveur serveur, const QString &chemin, const QByteArray &corps)
    {
        if (serveur == Serveur::reference) {
            // emplace builds a fresh server for each call, so no script is carried over from an
            // earlier row.
            reference.emplace();
            reference->script(chemin, Reply::answer(200, corps));
            return reference->isListening();
        }
        capricieux.emplace();
        if (!capricieux->start())
            return false;
        // The default answer is set before the specific one, so only `chemin` returns `corps` and
        // every other request gets {"status":"ok"}.
        capricieux->repondreParDefaut(200, R"({"status":"ok"})");
        capricieux->repondre(chemin, 200, corps);
        SyncService::apiBaseUrl = capricieux->apiBaseUrl();
        SyncService::apiToken.clear();
        return true;
    }
};

namespace {

// The pull's counters, by the pull or by the full replace, and the failure's text if any.
std::pair<QVariantMap, QString> synchroniser(bool remplacement)
{
    // Blocks on the future through test::await. The full replace nests the pull's counters under
    // "pull", while the error text sits at the top of the map in both modes. That is why only the
    // counters are taken from different places.
    const QVariantMap r = remplacement ? test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap()
                                       : test::await(SyncService().pull()).toMap();
    return {remplacement ? r.value(QStringLiteral("pull")).toMap() : r, r.value(QStringLiteral("error")).toString()};
}

// Sums every counter whose key ends in "Refused". A row counted under some other member than the
// expected one still changes this total, so the test catches it.
int refuseesEnTout(const QVariantMap &pull)
{
    int total = 0;
    for (auto it = pull.cbegin(); it != pull.cend(); ++it)
        if (it.key().endsWith(QStringLiteral("Refused")))
            total += it->toInt();
    return total;
}

} // namespace

class TestSyncLecture : public QObject
{
    Q_OBJECT

private:
    // A fresh temporary store for each data row: init builds it, and cleanup drops it, so every
    // row starts from remplirBase's state.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Holds the large JSON file that membreInconnuNonConstruit writes and then reads back.
    QTemporaryDir m_temporaire;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // A group, a worker with an unsynced clocking, and a holiday deleted outright.
    void remplirBase()
    {
        // The 2024 stamp matches the copy of g1 in snapshotAvec, so the server's g1 and the local
        // g1 agree.
        test::await(db().insertGroupe(GroupeFonction("g1", "Traite", "FF00FF00",
                                                     {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt,
                                                       {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        // The clocking is inserted without a sync mark. reponsesPush depends on exactly one row
        // with synced = 0 before each push.
        test::await(db().insertPointage(Pointage("p1", "t1", TypePointage::arrivee, DateHeure::local(2024, 5, 2, 8, 0, 0))));
        // Inserting a holiday and then deleting it by its looked-up id leaves one row in
        // suppressions_sync. That is the single pending deletion reponsesPush expects the push to
        // forget, or to keep.
        test::await(db().insertJourFerie("12-26", "Lendemain", false));
        test::await(db().deleteJourFerie(test::valeur("SELECT id FROM jours_feries WHERE date = '12-26'").toString()));
    }

    static int nombre(const QString &sql) { return test::valeur(sql).toInt(); }

private Q_SLOTS:
    // Local test servers are reached directly, so no system proxy setting can reroute or block the
    // loopback requests.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void init()
    {
        // TZ is set before the store is built, so local clocking times are read in that zone for
        // every row.
        qputenv("TZ", "Europe/Brussels");
        QVERIFY(m_magasin.emplace().isValid());
        remplirBase();
    }
    void cleanup()
    {
        // Puts direct reading back to true, the mode the first table's rows assume. It also clears
        // the URL and token the misbehaving server set, then drops the store.
        synchro::reglerLectureDirecte(true);
        SyncService::apiBaseUrl.reset();
        SyncService::apiToken.clear();
        m_magasin.reset();
    }

    // Every body, through the reference server and the misbehaving one, by the pull and by the
    // full replace (both readings of its clockings): a body the reader must refuse changes
    // nothing; a bad value refuses its row only.
    void corpsInhabituels_data()
    {
        QTest::addColumn<Serveur>("serveur");
        QTest::addColumn<bool>("remplacement");
        QTest::addColumn<bool>("directe");    // plain clockings read straight from the bytes
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QString>("membre");  // its "<membre>Refused"
        QTest::addColumn<int>("refusees");    // -1: the body is refused
        QTest::addColumn<QString>("sql");     // empty: nothing more to look at
        QTest::addColumn<QString>("attendu");
        QTest::addColumn<bool>("autres");     // every other row of snapshotAvec() is there
        // One case whose body is sent as it stands. An empty `membre` means the whole body must be
        // refused, which becomes -1 in the refusees column.
        struct Cas
        {
            const char *nom;
            QByteArray corps;
            const char *membre;
            int refusees;
            const char *sql;
            const char *attendu;
        };
        // 50 000 opening brackets followed by 50 000 closing ones: 100 000 bytes of nested empty
        // lists.
        const QByteArray profond = QByteArray(50000, '[') + QByteArray(50000, ']');
        // The UTF-8 byte-order mark. The cases expect it to be skipped, so the body after it is
        // read normally.
        const QByteArray bom = "\xEF\xBB\xBF";
        const QList<Cas> liste = {
            {"50 000 listes imbriquées", R"({"groupes":)" + profond + "}", "", 0,
             "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Traite"},
            {"50 000 listes dans un membre inconnu", R"({"groupes":[)" + groupe("g2") + R"(],"autre":)" + profond + "}", "",
             0, "SELECT COUNT(*) FROM groupes_fonction WHERE id = 'g2'", "0"},
            {"3 000 objets imbriqués", R"({"groupes":[)" + QByteArray(3000, '{').replace("{", R"({"a":)") + "1"
                                           + QByteArray(3000, '}') + "]}",
             "", 0, "SELECT nom FROM groupes_fonction WHERE id = 'g1'", "Traite"},
            {"comptage 0e+300", bovin("0e+300"), "bovins", 0, "SELECT nombre FROM bovins_journalier WHERE id = 'b1'", "0"},
            {"comptage 1E2", bovin("1E2"), "bovins", 0, "SELECT nombre FROM bovins_journalier WHERE id = 'b1'", "100"},
            {"comptage négatif", bovin("-5"), "bovins", 1, "SELECT COUNT(*) FROM bovins_journalier", "0"},
            {"comptage 2.5", bovin("2.5"), "bovins", 1, "SELECT COUNT(*) FROM bovins_journalier", "0"},
            {"comptage 1e20", bovin("1e20"), "bovins", 1, "SELECT COUNT(*) FROM bovins_journalier", "0"},
            // Past what a double holds: its row is refused, as a wrong type's is.
            {"comptage 1e999", bovin("1e999"), "bovins", 1, "SELECT COUNT(*) FROM bovins_journalier", "0"},
            {"comptage 1e-999", bovin("1e-999"), "bovins", 0, "SELECT nombre FROM bovins_journalier WHERE id = 'b1'", "0"},
            {"férié récurrent 0.5",
             R"({"joursFeries":[{"id":"j1","date":"12-24","nom":"Veille","recurrent":0.5,"updatedAt":"2026-12-01T00:00:00.000Z"}]})",
             "joursFeries", 1, "SELECT COUNT(*) FROM jours_feries WHERE id = 'j1'", "0"},
            {"demi-paire de substitution", neufTravailleurs("\"\\ud800\""), "travailleurs", 1,
             "SELECT COUNT(*) FROM travailleurs", "8"},
            {"seconde moitié seule", neufTravailleurs("\"a\\udc00b\""), "travailleurs", 1,
             "SELECT COUNT(*) FROM travailleurs", "8"},
            {"haute moitié avant un autre échappement", neufTravailleurs("\"\\ud800\\n\""), "travailleurs", 1,
             "SELECT COUNT(*) FROM travailleurs", "8"},
            {"octets UTF-8 invalides", neufTravailleurs("\"a\xC3\x28" "b\""), "travailleurs", 1,
             "SELECT COUNT(*) FROM travailleurs", "8"},
            {"paire de substitution entière", neufTravailleurs("\"\\ud83d\\ude00\\\\ud800\""), "travailleurs", 0,
             "SELECT nom FROM travailleurs WHERE id = 't9'", "\xF0\x9F\x98\x80\\ud800"},
            {"marque d'ordre des octets", bom + R"({"groupes":[)" + groupe("g2") + "]}", "groupes", 0,
             "SELECT COUNT(*) FROM groupes_fonction WHERE id = 'g2'", "1"},
            {"membre en double, le dernier l'emporte",
             R"({"groupes":[)" + groupe("g2") + R"(],"groupes":[)" + groupe("g3") + "]}", "groupes", 0,
             "SELECT group_concat(id) FROM groupes_fonction WHERE id IN ('g2', 'g3')", "g3"},
            {"pointages en double, les derniers l'emportent",
             R"({"pointages":[)" + pointage("p8") + "," + pointage("p7", "2026-12-01T08:00:00+01:00") + R"(],"pointages":[)" + pointage("p9")
                 + "]}",
             "pointages", 0, "SELECT group_concat(id) FROM pointages WHERE id IN ('p8', 'p9')", "p9"},
            {"membre inconnu passé", R"({"futur":{"a":[1,0e+300,{"b":"\ud800"}]},"groupes":[)" + groupe("g2") + "]}",
             "groupes", 0, "SELECT COUNT(*) FROM groupes_fonction WHERE id = 'g2'", "1"},
            {"horodatage avec zone", R"({"pointages":[)" + pointage("p9", "2026-12-01T08:00:00Z") + "]}", "pointages", 1,
             "SELECT COUNT(*) FROM pointages WHERE id = 'p9'", "0"},
            // A worker the store does not hold: the reminder is stored all the same.
            {"rappel d'un travailleur inconnu",
             R"({"notificationsVisa":[)" + rappel("tx", "v1") + "," + rappel("t1", "v2") + "]}", "notificationsVisa", 0,
             "SELECT group_concat(travailleur_id, ' ') FROM (SELECT travailleur_id FROM notifications_visa ORDER BY id)",
             "tx t1"},
            {"drapeau envoyé 1.5",
             R"({"notificationsVisa":[)" + rappel("t1", "v1").replace("\"envoye\":0", "\"envoye\":1.5") + "]}",
             "notificationsVisa", 1, "SELECT COUNT(*) FROM notifications_visa", "0"},
        };
        // Each case runs on both servers and through both the pull and the full replace. directe
        // is always true and autres is false, because these bodies hold only a few members.
        // `*c.membre` is false for an empty member name, which gives -1.
        for (const Serveur serveur : {Serveur::reference, Serveur::capricieux})
            for (const bool remplacement : {false, true})
                for (const Cas &c : liste)
                    QTest::addRow("%s, %s, %s", serveur == Serveur::reference ? "référence" : "capricieux",
                                  remplacement ? "remplacement" : "pull", c.nom)
                        << serveur << remplacement << true << c.corps << QString(c.membre)
                        << (*c.membre ? c.refusees : -1) << QString(c.sql) << QString::fromUtf8(c.attendu) << false;

        // A row this version cannot read (a kind it does not know, a value of the wrong JSON kind,
        // a time that is no date, an element that is no object), a number past what a double holds
        // where it is read, a text longer than a plant's data or a flag that is not one: that row
        // alone is refused, counted for its member, and every other row merges; the local row of
        // its id stays as it was, by the full replace too. A number past a double where nothing is
        // read is passed over. From both servers, read straight from the bytes or not.
        struct Illisible
        {
            const char *nom;
            QByteArray membre;
            QByteArray element;
            int refusees;
            const char *sql;
            const char *attendu;
        };
        // The same stamp as snapshotAvec's rows, used by the bad elements that are written inline.
        const QByteArray stampServeur = "\"updatedAt\":\"2026-12-01T00:00:00.000Z\"";
        const QByteArray px = pointage("px");
        // Takes its element by value and replaces every occurrence of `avant`. Each fragment must
        // therefore appear once; "false", for example, appears only in supprime in a clocking.
        const auto avec = [](QByteArray element, const QByteArray &avant, const QByteArray &apres) {
            return element.replace(avant, apres);
        };
        // A server g1 with the newer 2026 stamp and the name "Ng1", so the "groupe au nom
        // numérique" case shows that the local "Traite" survives.
        const QByteArray g1 = groupe("g1");
        // a9 and j9 are not in the valid snapshot. They reach the store only when their variant is
        // accepted, so a count of 0 shows the refusal.
        const QByteArray a9 = R"({"id":"a9","travailleur_id":"t1","type":"conge","dateDebut":"2026-12-03","dateFin":"2026-12-04",)"
                              R"("commentaire":null,"supprime":false,)" + stampServeur + "}";
        const QByteArray j9 = R"({"id":"j9","date":"12-31","nom":"Saint-Sylvestre","recurrent":0,)" + stampServeur + "}";
        const char *px0 = "SELECT COUNT(*) FROM pointages WHERE id = 'px'";
        // The store's t1 reads "Dupont Marie". A refused replacement for t1 must leave exactly
        // this text.
        const char *t1Local = "SELECT nom || ' ' || prenom FROM travailleurs WHERE id = 't1'";
        // Boundary pairs: a 256-character group id is kept and a 257-character one is refused. A
        // worker that points at a 257-character group is refused too. Booleans and 0 or 1 pass as
        // flags; 2, -1, texts and fractions do not. 1e999 under a key nobody reads is skipped, not
        // refused. "pointage qui n'est pas un objet" expects pv1 and pv2 as the only other rows.
        const QList<Illisible> illisibles = {
            {"pointage d'un type inconnu", "pointages", avec(px, "arrivee", "inconnu"), 1, px0, "0"},
            {"pointage du 30 février", "pointages", pointage("px", "2026-02-30T10:00:00.000"), 1, px0, "0"},
            {"pointage qui n'est pas un objet", "pointages", "\"px\"", 1, "SELECT COUNT(*) FROM pointages WHERE id <> 'p1'", "2"},
            {"pointage dans une liste", "pointages", "[" + px + "]", 1, px0, "0"},
            {"pointage au type numérique", "pointages", avec(px, "\"arrivee\"", "5"), 1, px0, "0"},
            {"pointage sans identifiant texte", "pointages", avec(px, "\"px\"", "7"), 1, "SELECT COUNT(*) FROM pointages WHERE id <> 'p1'", "2"},
            {"travailleur au nom numérique", "travailleurs", travailleur("t1", "5"), 1, t1Local, "Dupont Marie"},
            {"travailleur qui n'est pas un objet", "travailleurs", "7", 1, "", ""},
            {"travailleur sans prénom", "travailleurs", R"({"id":"t9","nom":"Sans prénom","groupeFonctionId":"g1"})", 1,
             "SELECT COUNT(*) FROM travailleurs WHERE id = 't9'", "0"},
            {"groupe au nom numérique", "groupes", avec(g1, "\"Ng1\"", "5"), 1, "SELECT nom FROM groupes_fonction WHERE id = 'g1'",
             "Traite"},
            {"comptage en texte", "bovins", R"({"id":"b9","date":"2026-12-02","nombre":"douze",)" + stampServeur + "}", 1,
             "SELECT COUNT(*) FROM bovins_journalier WHERE id = 'b9'", "0"},
            {"absence au début numérique", "absences", avec(a9, "\"2026-12-03\"", "5"), 1,
             "SELECT COUNT(*) FROM absences WHERE id = 'a9'", "0"},
            {"compte au login numérique", "utilisateurs",
             R"({"id":"u9","login":5,"motDePasseHash":"h","estAdmin":false,"estApprobateurConges":false,)"
             R"("estComptePersonnel":false,)" + stampServeur + "}",
             1, "SELECT COUNT(*) FROM utilisateurs_app WHERE id = 'u9'", "0"},
            {"rappel lu en texte", "notificationsVisa", avec(rappel("t1", "v9"), "\"lu\":0", "\"lu\":\"x\""), 1,
             "SELECT COUNT(*) FROM notifications_visa WHERE id = 'v9'", "0"},
            {"paramètre nul", "parametres", "null", 1, "", ""},
            {"férié récurrent en booléen", "joursFeries", avec(j9, "\"recurrent\":0", "\"recurrent\":true"), 0,
             "SELECT recurrent FROM jours_feries WHERE id = 'j9'", "1"},
            {"1e999 dans un membre inconnu", "", "\"futur\":{\"n\":[1e999,-1E+999]}", 0, "", ""},
            {"1e999 dans une clé inconnue d'un groupe", "groupes", avec(groupe("g9"), "{", "{\"x\":1e999,"), 0,
             "SELECT COUNT(*) FROM groupes_fonction WHERE id = 'g9'", "1"},
            {"1e999 dans une clé inconnue d'un pointage", "pointages", avec(px, "{", "{\"x\":1e999,"), 0, px0, "1"},
            {"400 chiffres dans un membre inconnu", "", "\"futur\":[1" + QByteArray(400, '0') + "]", 0, "", ""},
            {"comptage 1e999", "bovins", R"({"id":"b9","date":"2026-12-02","nombre":1e999,)" + stampServeur + "}", 1,
             "SELECT COUNT(*) FROM bovins_journalier WHERE id = 'b9'", "0"},
            {"heures -1e999", "travailleurs", avec(travailleur("t9", "\"N\""), "38", "-1e999"), 1,
             "SELECT COUNT(*) FROM travailleurs WHERE id = 't9'", "0"},
            {"type 1e999", "pointages", avec(px, "\"arrivee\"", "1e999"), 1, px0, "0"},
            {"suppression 1e999", "pointages", avec(px, "false", "1e999"), 1, px0, "0"},
            {"nom de 10 Mo", "travailleurs", travailleur("t1", "\"" + QByteArray(10 << 20, 'a') + "\""), 1, t1Local,
             "Dupont Marie"},
            {"id de pointage de 10 Mo", "pointages", pointage(QByteArray(10 << 20, 'p')), 1, "SELECT COUNT(*) FROM pointages WHERE id <> 'p1'", "2"},
            {"id de groupe de 257 caractères", "groupes", groupe(QByteArray(257, 'g')), 1, "SELECT COUNT(*) FROM groupes_fonction WHERE length(id) > 200", "0"},
            {"id de groupe de 256 caractères", "groupes", groupe(QByteArray(256, 'g')), 0,
             "SELECT COUNT(*) FROM groupes_fonction WHERE length(id) = 256", "1"},
            {"travailleur d'un groupe à l'id de 257 caractères", "travailleurs",
             avec(travailleur("t9", "\"N\""), "\"g1\"", "\"" + QByteArray(257, 'g') + "\""), 1,
             "SELECT COUNT(*) FROM travailleurs WHERE id = 't9'", "0"},
            {"paramètre de 100 001 caractères", "parametres",
             "{\"id\":\"x9\",\"cle\":\"autre\",\"valeur\":\"" + QByteArray(100001, 'v') + "\"," + stampServeur + "}", 1,
             "SELECT COUNT(*) FROM parametres WHERE id = 'x9'", "0"},
            {"commentaire de 100 000 caractères", "absences",
             avec(a9, "\"commentaire\":null", "\"commentaire\":\"" + QByteArray(100000, 'c') + "\""), 0,
             "SELECT length(commentaire) FROM absences WHERE id = 'a9'", "100000"},
            {"récurrent 9007199254740993", "joursFeries", avec(j9, "\"recurrent\":0", "\"recurrent\":9007199254740993"), 1,
             "SELECT COUNT(*) FROM jours_feries WHERE id = 'j9'", "0"},
            {"récurrent -1", "joursFeries", avec(j9, "\"recurrent\":0", "\"recurrent\":-1"), 1,
             "SELECT COUNT(*) FROM jours_feries WHERE id = 'j9'", "0"},
            {"absence supprimée 2", "absences", avec(a9, "\"supprime\":false", "\"supprime\":2"), 1,
             "SELECT COUNT(*) FROM absences WHERE id = 'a9'", "0"},
            {"pointage supprimé 1 en nombre", "pointages", avec(px, "false", "1"), 0, "SELECT supprime FROM pointages WHERE id = 'px'",
             "0"},
            {"pointage supprimé 2", "pointages", avec(px, "false", "2"), 1, px0, "0"},
            {"pointage supprimé en texte", "pointages", avec(px, "false", "\"oui\""), 1, px0, "0"},
        };
        // Each unreadable case runs eight times: two servers, pull or full replace, and direct or
        // event-based reading. The body is always the full snapshotAvec, so autres is true and all
        // nine valid members are checked.
        for (const Serveur serveur : {Serveur::reference, Serveur::capricieux})
            for (const bool remplacement : {false, true})
                for (const bool directe : {true, false})
                    for (const Illisible &c : illisibles)
                        QTest::addRow("%s, %s, %s, %s", serveur == Serveur::reference ? "référence" : "capricieux",
                                      remplacement ? "remplacement" : "pull", directe ? "directe" : "événements", c.nom)
                            << serveur << remplacement << directe << snapshotAvec(c.membre, c.element)
                            << QString::fromLatin1(c.membre) << c.refusees << QString(c.sql) << QString::fromUtf8(c.attendu)
                            << true;
    }
    // Sets up the server and the reading mode, syncs once, then checks the error or the refusal
    // counts, the nine valid members, and finally the case's own query.
    void corpsInhabituels()
    {
        QFETCH(Serveur, serveur);
        QFETCH(bool, remplacement);
        QFETCH(bool, directe);
        QFETCH(QByteArray, corps);
        QFETCH(QString, membre);
        QFETCH(int, refusees);
        QFETCH(QString, sql);
        QFETCH(QString, attendu);
        QFETCH(bool, autres);
        Serveurs serveurs;
        QVERIFY(serveurs.brancher(serveur, QStringLiteral("/api/sync/pull"), corps));
        // The mode is set just before the sync and restored just after, so the store queries below
        // and the next row do not depend on it.
        synchro::reglerLectureDirecte(directe);
        const auto [pull, erreur] = synchroniser(remplacement);
        synchro::reglerLectureDirecte(true);
        // A refused body is only checked for the generic error text. Its `sql` then shows that
        // nothing from the body reached the store.
        if (refusees < 0) {
            QCOMPARE(erreur, QStringLiteral("Réponse du serveur invalide"));
        } else {
            QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
            // The total comes first and the named member second. A refusal booked under the wrong
            // member fails the total even when the named counter is zero.
            QCOMPARE(refuseesEnTout(pull), refusees);
            if (!membre.isEmpty())
                QCOMPARE(pull.value(membre + QStringLiteral("Refused")).toInt(), refusees);
        }
        // Nine counts are joined as text: "222" is g1/g2, t1/t2 and pv1/pv2, and each later "1" is
        // one single-row member. Where a bad t1 replaced the valid one, the local t1 still counts,
        // so the string stays the same.
        if (autres)
            QCOMPARE(test::valeur("SELECT (SELECT COUNT(*) FROM groupes_fonction WHERE id IN ('g1', 'g2'))"
                                  " || (SELECT COUNT(*) FROM travailleurs WHERE id IN ('t1', 't2'))"
                                  " || (SELECT COUNT(*) FROM pointages WHERE id IN ('pv1', 'pv2'))"
                                  " || (SELECT COUNT(*) FROM bovins_journalier WHERE id = 'b1')"
                                  " || (SELECT COUNT(*) FROM jours_feries WHERE id = 'j1')"
                                  " || (SELECT COUNT(*) FROM notifications_visa WHERE id = 'v1')"
                                  " || (SELECT COUNT(*) FROM absences WHERE id = 'a1')"
                                  " || (SELECT COUNT(*) FROM parametres WHERE id = 'x1')"
                                  " || (SELECT COUNT(*) FROM utilisateurs_app WHERE id = 'u1')")
                         .toString(),
                     QStringLiteral("222111111"));
        // An empty `sql` means the refusal counts already said everything this case checks.
        if (!sql.isEmpty())
            QCOMPARE(test::valeur(sql).toString(), attendu);
    }

    // Stamps: any ISO-8601 spelling of a UTC time is taken, in the store's form; a time
    // without a zone, or not a time, is not.
    void stampsRecus_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QString>("attendu"); // empty: refused
        QTest::newRow("forme du magasin") << "2026-12-10T00:00:00.000Z" << "2026-12-10T00:00:00.000Z";
        QTest::newRow("microsecondes") << "2026-12-10T00:00:00.123456Z" << "2026-12-10T00:00:00.123456Z";
        QTest::newRow("secondes seules") << "2026-12-10T00:00:00Z" << "2026-12-10T00:00:00.000Z";
        QTest::newRow("dixièmes") << "2026-12-10T00:00:00.5Z" << "2026-12-10T00:00:00.500Z";
        QTest::newRow("décalage nul") << "2026-12-10T00:00:00.000+00:00" << "2026-12-10T00:00:00.000Z";
        QTest::newRow("z minuscule") << "2026-12-10T00:00:00.000z" << "2026-12-10T00:00:00.000Z";
        // The offset is subtracted: 01:30 at +01:00 is 00:30 UTC.
        QTest::newRow("une heure à l'est") << "2026-12-10T01:30:00+01:00" << "2026-12-10T00:30:00.000Z";
        // 21:00 at -05:00 on the 9th is 02:00 UTC on the 10th, and the milliseconds carry over.
        QTest::newRow("à l'ouest, jour suivant") << "2026-12-09T21:00:00.250-05:00" << "2026-12-10T02:00:00.250Z";
        // Six fraction digits are kept as they are unless the last three are zeros, in which case
        // the store's three-digit form is used.
        QTest::newRow("microsecondes à zéro") << "2026-12-10T00:00:00.123000Z" << "2026-12-10T00:00:00.123Z";
        QTest::newRow("sans zone") << "2026-12-10T00:00:00.000" << "";
        QTest::newRow("jour seul") << "2026-12-10" << "";
        QTest::newRow("30 février") << "2026-02-30T00:00:00Z" << "";
        // An offset of 25 hours is out of range, so the stamp is refused even though its pattern
        // matches.
        QTest::newRow("décalage de 25 h") << "2026-12-10T00:00:00+25:00" << "";
        QTest::newRow("pas une date") << "zzzz" << "";
    }
    // Checks the parser directly, with the current UTC instant as its second argument, and then
    // checks the same stamp end to end through a pull. A refused stamp must show up as one
    // groupesRefused and no stored stamp for g2.
    void stampsRecus()
    {
        QFETCH(QString, stamp);
        QFETCH(QString, attendu);
        const std::optional<QString> recu = synchro::stampRecu(stamp, DateHeure::maintenantUtc().instant());
        QCOMPARE(recu.value_or(QString()), attendu);
        // And through the pull of the reference server, into the store.
        test::ServeurSyncLocal serveur;
        QVERIFY(serveur.isListening());
        serveur.script(QStringLiteral("/api/sync/pull"),
                       Reply::answer(200, R"({"groupes":[)" + groupe("g2", stamp.toUtf8()) + "]}"));
        const QVariantMap pull = test::await(SyncService().pull()).toMap();
        // A refused stamp refuses only its row. The pull itself must still succeed without an
        // error key.
        QVERIFY2(!pull.contains(QStringLiteral("error")), qPrintable(pull.value(QStringLiteral("error")).toString()));
        QCOMPARE(pull.value(QStringLiteral("groupesRefused")).toInt(), attendu.isEmpty() ? 1 : 0);
        QCOMPARE(test::valeur("SELECT updated_at FROM groupes_fonction WHERE id = 'g2'").toString(), attendu);
    }

    // The push's answer: only an object that does not say it failed is an acknowledgement.
    // Otherwise nothing is marked synced, no deletion is forgotten, and the full replace stops
    // with the server's reason.
    void reponsesPush_data()
    {
        QTest::addColumn<Serveur>("serveur");
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<QString>("raison"); // empty: taken
        // One mebibyte of 'a' plus the wrapper, so the body is just past the size limit that is
        // checked for.
        const QByteArray trop = "{\"x\":\"" + QByteArray(1024 * 1024, 'a') + "\"}";
        for (const Serveur serveur : {Serveur::reference, Serveur::capricieux}) {
            const char *nom = serveur == Serveur::reference ? "référence" : "capricieux";
            QTest::addRow("%s, ok faux avec raison", nom)
                << serveur << QByteArray(R"({"ok": false, "error": "base en lecture seule"})")
                << "le serveur a refusé l'envoi (base en lecture seule)";
            QTest::addRow("%s, ok faux", nom) << serveur << QByteArray(R"({"ok": false})") << "le serveur a refusé l'envoi";
            QTest::addRow("%s, ok faux en texte", nom) << serveur << QByteArray(R"({"ok": "false"})") << "le serveur a refusé l'envoi";
            QTest::addRow("%s, ok zéro sans raison", nom) << serveur << QByteArray(R"({"ok": 0})") << "le serveur a refusé l'envoi";
            // The JSON "\n" inside the message turns into a space in the reason, and a nested
            // error object supplies its message.
            QTest::addRow("%s, erreur seule", nom)
                << serveur << QByteArray(R"({"error": {"message": "quota\natteint"}})")
                << "le serveur a refusé l'envoi (quota atteint)";
            QTest::addRow("%s, plus d'un Mio", nom) << serveur << trop << "Réponse du serveur trop volumineuse : plus de 1 Mo";
            QTest::addRow("%s, ok vrai, erreur nulle", nom) << serveur << QByteArray(R"({"ok": true, "error": null})") << "";
            // A byte-order mark before an empty object still counts as an acknowledgement: no ok
            // field and no error.
            QTest::addRow("%s, marque d'ordre des octets", nom) << serveur << QByteArray("\xEF\xBB\xBF{}") << "";
        }
    }
    // After remplirBase there is one unsynced clocking and one pending deletion. An accepted push
    // clears both; a refused one must leave both in place. Only refused cases go on to the full
    // replace.
    void reponsesPush()
    {
        QFETCH(Serveur, serveur);
        QFETCH(QByteArray, corps);
        QFETCH(QString, raison);
        Serveurs serveurs;
        QVERIFY(serveurs.brancher(serveur, QStringLiteral("/api/sync/push"), corps));
        const auto nonSynces = [] { return nombre(QStringLiteral("SELECT COUNT(*) FROM pointages WHERE synced = 0")); };
        const auto suppressions = [] { return nombre(QStringLiteral("SELECT COUNT(*) FROM suppressions_sync")); };
        QCOMPARE(nonSynces(), 1);
        QCOMPARE(suppressions(), 1);
        // synchroniser reports ok exactly when the answer is taken, which is when the row's raison
        // is empty.
        QCOMPARE(test::await(SyncService().synchroniser()).ok(), raison.isEmpty());
        QCOMPARE(nonSynces(), raison.isEmpty() ? 0 : 1);
        QCOMPARE(suppressions(), raison.isEmpty() ? 0 : 1);
        if (raison.isEmpty())
            return;
        // The drawer's full replace says why, and replaces nothing.
        const SyncFullReplaceResult r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur());
        // The failure kind follows the reason's wording: a server refusal for every "le serveur a
        // refusé" reason, and an invalid answer for the oversize body.
        QCOMPARE(r.echec.panne, raison.startsWith(QStringLiteral("le serveur a refusé")) ? PanneSync::RefusServeur
                                                                                        : PanneSync::ReponseInvalide);
        const SyncEngine::MessageRemplacement message = SyncEngine::messageRemplacement(r);
        QVERIFY(!message.succes);
        // The drawer's text joins a fixed prefix, the push stage, and the same reason the data row
        // gave.
        QCOMPARE(message.texte, QStringLiteral("Impossible de synchroniser: Échec du push local avant remplacement : ") + raison);
        QCOMPARE(nonSynces(), 1);
        QCOMPARE(suppressions(), 1);
        // p1 survives, which shows the full replace deleted nothing locally after its push failed.
        QCOMPARE(nombre(QStringLiteral("SELECT COUNT(*) FROM pointages WHERE id = 'p1'")), 1);
    }

    // A member this program does not read is passed over without being kept: twenty million
    // numbers (about 40 MB) raise the reading's peak by far less than their JSON values would
    // weigh (over 300 MiB), whatever the machine.
    void membreInconnuNonConstruit()
    {
        TAVELIN_MESURER_SEUL();
        // The file lives in the test's temporary directory, and is removed again right after it is
        // read.
        const QString chemin = m_temporaire.filePath(QStringLiteral("inconnu.json"));
        {
            // The QFile lives in an inner scope, so it is closed and flushed before the reader
            // opens the path.
            QFile f(chemin);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(R"({"groupes":[)" + groupe("g2") + R"(],"inconnu":[)");
            // One block is "7," one million times, two million bytes. Twenty writes give twenty
            // million numbers, about 40 MB.
            QByteArray bloc;
            for (int i = 0; i < 1000000; ++i)
                bloc += "7,";
            for (int i = 0; i < 20; ++i)
                f.write(bloc);
            // The final 0 closes the list without a trailing comma. The empty parametres member
            // after it proves that reading resumes past the skipped member.
            f.write(R"(0],"parametres":[]})");
        }
        // The peak is reset here, after the file is written, so only the reading's own growth is
        // measured. Where that cannot be done the test is skipped instead of failing.
        const test::PicMemoire pic;
        if (!pic.isValid())
            QSKIP("the peak of resident memory cannot be reset here");
        // Reads the file directly, with no server involved, so the measured peak belongs to the
        // snapshot reader alone.
        const synchro::LectureSnapshot lue = synchro::lireSnapshotFichier(chemin);
        // The rise is taken before the file is removed and before any checks, so nothing later
        // adds to it.
        const double hausse = pic.hausseMio();
        QFile::remove(chemin);
        QVERIFY2(lue.snapshot, qPrintable(lue.erreur));
        QCOMPARE(lue.snapshot->groupes.size(), 1);
        QVERIFY(lue.snapshot->membres.contains(QStringLiteral("parametres")));
        // 64 MiB is far below the more than 300 MiB that building twenty million JSON values would
        // take.
        QVERIFY2(hausse < 64, qPrintable(QStringLiteral("%1 Mio de plus").arg(hausse)));
    }
};

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code for
// a class declared in this .cpp.
QTEST_GUILESS_MAIN(TestSyncLecture)
#include "tst_sync_lecture.moc"
