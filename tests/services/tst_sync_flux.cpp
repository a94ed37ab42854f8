#include "database/database_helper.h"
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "services/configuration.h"
#include "services/auth_service.h"
#include "services/sync_document.h"
#include "services/http_client.h"
#include "services/sync_service.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/pic_memoire.h"
#include "support/serveur_capricieux.h"
#include "support/sync_server.h"
#include "support/tables_lues.h"
#include "support/test_certificates.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkProxy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <optional>

#include <signal.h>

namespace {

using Etape = SyncService::Etape;

const QString abandon = QStringLiteral("Délai dépassé : la synchronisation a été abandonnée, les données locales "
                                       "sont inchangées");
const QString autoriteInconnue =
    QStringLiteral("Certificat du serveur refusé : émis par une autorité de certification inconnue de ce poste");

const QStringList tablesSynchronisees = {
    "groupes_fonction", "travailleurs", "travailleur_groupes", "pointages",      "bovins_journalier", "jours_feries",
    "notifications_email", "notifications_visa", "absences", "parametres", "utilisateurs_app",
};

// Every synchronised table, row by row (`sansLot`: but the clockings "ps-<n>" of a large
// snapshot, checked in sum).
QList<QVariantMap> photo(bool sansLot = false)
{
    QList<QVariantMap> lignes;
    for (const QString &table : tablesSynchronisees) {
        const QString ordre = table == QLatin1String("travailleur_groupes") ? QStringLiteral("travailleur_id, groupe_id")
                                                                            : QStringLiteral("id");
        const QString filtre = sansLot && table == QLatin1String("pointages") ? QStringLiteral("WHERE id NOT LIKE 'ps-%'")
                                                                              : QString();
        for (QVariantMap l : test::lignes(QStringLiteral("SELECT * FROM %1 %3 ORDER BY %2").arg(table, ordre, filtre))) {
            l.insert(QStringLiteral("@table"), table);
            lignes.append(l);
        }
    }
    return lignes;
}

QJsonObject pointageServeur(int n)
{
    return QJsonObject{{"id", QStringLiteral("ps-%1").arg(n)},
                       {"travailleur_id", "t1"},
                       {"type", "arrivee"},
                       {"horodatage", QStringLiteral("2024-03-%1T08:00:00.000").arg(1 + n % 28, 2, 10, QLatin1Char('0'))},
                       {"supprime", false},
                       {"updatedAt", "2024-04-01T00:00:00.000Z"}};
}

QByteArray snapshotValide()
{
    QJsonArray pointages;
    for (int n = 0; n < 3; ++n)
        pointages.append(pointageServeur(n));
    const QJsonObject s{
        {"groupes", QJsonArray{QJsonObject{{"id", "g1"}, {"nom", "Traite"}, {"couleur", "FF00FF00"},
                                           {"supprime", false}, {"updatedAt", "2024-04-01T00:00:00.000Z"}}}},
        {"travailleurs", QJsonArray{QJsonObject{{"id", "t1"}, {"nom", "Dupont"}, {"prenom", "Marie"},
                                                {"groupeFonctionId", "g1"}, {"supprime", false}, {"archive", false},
                                                {"updatedAt", "2024-04-01T00:00:00.000Z"}}}},
        {"pointages", pointages},
    };
    return QJsonDocument(s).toJson(QJsonDocument::Compact);
}

// A snapshot file of `nombre` clockings of worker t1, written as text (no document in memory).
bool ecrireSnapshot(const QString &chemin, int nombre, const QByteArray &stamp = "2024-04-01T00:00:00.000Z")
{
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(R"({"groupes":[{"id":"g1","nom":"Traite","couleur":"FF00FF00","supprime":false,)"
            R"("updatedAt":"2024-04-01T00:00:00.000Z"}],"travailleurs":[{"id":"t1","nom":"Dupont","prenom":"Marie",)"
            R"("groupeFonctionId":"g1","supprime":false,"archive":false,"updatedAt":"2024-04-01T00:00:00.000Z"}],)"
            R"("pointages":[)");
    for (int n = 0; n < nombre; ++n) {
        if (n)
            f.write(",");
        f.write(R"({"id":"ps-)" + QByteArray::number(n) + R"(","travailleur_id":"t1","type":"arrivee",)"
                R"("horodatage":"2024-03-01T08:00:00.000","supprime":false,"updatedAt":")" + stamp + R"("})");
    }
    f.write("]}");
    return f.error() == QFileDevice::NoError;
}

// A clocking of the snapshot as text.
QByteArray pointageTexte(const QByteArray &id, const QByteArray &travailleur = "t1",
                         const QByteArray &horodatage = R"("2024-03-01T08:00:00.000")",
                         const QByteArray &stamp = "2024-04-01T00:00:00.000Z")
{
    return R"({"id":")" + id + R"(","travailleur_id":")" + travailleur + R"(","type":"arrivee","horodatage":)"
           + horodatage + R"(,"supprime":false,"updatedAt":")" + stamp + R"("})";
}

// A snapshot of `nombre` clockings "ps-<n>" of worker t1, some replaced by the given texts
// (by position; -1 is the last), the workers (t1, and t2 in group g1) before or after them.
QByteArray snapshotVarie(int nombre, const QMap<int, QByteArray> &remplaces, bool travailleursApres)
{
    const QByteArray travailleurs =
        R"("travailleurs":[{"id":"t1","nom":"Dupont","prenom":"Marie","groupeFonctionId":"g1","supprime":false,)"
        R"("archive":false,"updatedAt":"2024-04-01T00:00:00.000Z"},{"id":"t2","nom":"Martin","prenom":"Luc",)"
        R"("groupeFonctionId":"g1","supprime":false,"archive":false,"updatedAt":"2024-04-01T00:00:00.000Z"}])";
    QByteArray corps = R"({"groupes":[{"id":"g1","nom":"Traite","couleur":"FF00FF00","supprime":false,)"
                       R"("updatedAt":"2024-04-01T00:00:00.000Z"}],)";
    if (!travailleursApres)
        corps += travailleurs + ',';
    corps += R"("pointages":[)";
    for (int n = 0; n < nombre; ++n) {
        if (n)
            corps += ',';
        const auto it = remplaces.constFind(n == nombre - 1 && remplaces.contains(-1) ? -1 : n);
        corps += it != remplaces.cend() ? *it : pointageTexte("ps-" + QByteArray::number(n));
    }
    corps += ']';
    if (travailleursApres)
        corps += ',' + travailleurs;
    return corps + '}';
}


// A store holding most of a snapshot's clockings, each case of the rule on one row: `ici` are
// the local rows (id, worker, type, day, deleted, synced, stamp; "" for none), `la` the
// snapshot's (same columns, synced aside; a stamp "zzzz" is refused by the reading).
struct CasEnPlace
{
    const char *id;
    const char *ici; // "t1 arrivee 2024-03-01 0 1 2024-04-01T00:00:00.000Z" or ""
    const char *la;  // "t1 arrivee 2024-03-01 0 2024-04-01T00:00:00.000Z" or ""
};

const QList<CasEnPlace> &casEnPlace()
{
    static const QList<CasEnPlace> cas = {
        {"00000000-0000-4000-8000-000000000001", "t1 arrivee 2024-03-01 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-01 0 2024-04-01T00:00:00.000Z"}, // equal
        {"eg-texte", "t1 arrivee 2024-03-02 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-02 0 2024-04-01T00:00:00.000Z"}, // equal, an id that is no UUID
        {"00000000-0000-4000-8000-000000000002", "t1 arrivee 2024-03-03 0 1 2024-04-01T00:00:00.000Z",
         "t2 fin_journee 2024-03-04 0 2024-04-02T00:00:00.000Z"}, // newer there
        {"00000000-0000-4000-8000-000000000003", "t1 arrivee 2024-03-03 0 1 2024-04-03T00:00:00.000Z",
         "t1 fin_journee 2024-03-05 0 2024-04-02T00:00:00.000Z"}, // newer here, synced
        {"00000000-0000-4000-8000-000000000004", "t1 arrivee 2024-03-06 0 0 2024-04-03T00:00:00.000Z",
         "t1 fin_journee 2024-03-06 0 2024-04-02T00:00:00.000Z"}, // newer here, not pushed
        {"00000000-0000-4000-8000-000000000005", "t1 arrivee 2024-03-07 0 0 2024-04-01T00:00:00.000Z",
         "t1 fin_journee 2024-03-07 0 2024-04-02T00:00:00.000Z"}, // older here, not pushed
        {"00000000-0000-4000-8000-000000000006", "t1 arrivee 2024-03-08 0 0 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-08 0 2024-04-01T00:00:00.000Z"}, // equal, not pushed
        {"00000000-0000-4000-8000-000000000007", "t1 arrivee 2024-03-09 0 1 2024-04-01T00:00:00.000Z", ""}, // gone there
        {"00000000-0000-4000-8000-000000000008", "t1 arrivee 2024-03-10 0 0 2024-04-05T00:00:00.000Z", ""}, // written during
        {"00000000-0000-4000-8000-000000000009", "", "t2 arrivee 2024-03-11 0 2024-04-01T00:00:00.000Z"}, // new
        {"00000000-0000-4000-8000-00000000000a", "t1 arrivee 2024-03-12 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-12 1 2024-04-02T00:00:00.000Z"}, // deleted there
        {"00000000-0000-4000-8000-00000000000b", "t1 arrivee 2024-03-13 1 1 2024-04-02T00:00:00.000Z",
         "t1 arrivee 2024-03-13 0 2024-04-01T00:00:00.000Z"}, // deleted here
        {"00000000-0000-4000-8000-00000000000c", "t1 arrivee 2024-03-14 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-14 0 zzzz"}, // refused: the local copy stays
        {"00000000-0000-4000-8000-00000000000d", "t1 arrivee 2024-03-15 0 1 2024-04-01T00:00:00.000Z",
         "t9 arrivee 2024-03-15 0 2024-04-02T00:00:00.000Z"}, // a worker not here: taken as given
        {"00000000-0000-4000-8000-00000000000e", "t1 arrivee 2024-03-16 0 1 2024-04-01T00:00:00Z",
         "t1 arrivee 2024-03-16 0 2024-04-01T00:00:00.000Z"}, // a stamp here in another spelling
        {"00000000-0000-4000-8000-00000000000F", "t1 arrivee 2024-03-17 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-17 0 2024-04-01T00:00:00.000Z"}, // equal, an id in capitals
        {"00000000-0000-4000-8000-000000000010", "t1 arrivee 2024-03-18 0 1 ",
         "t1 arrivee 2024-03-18 0 2024-04-01T00:00:00.000Z"}, // never stamped here
        // The same stamp on both sides, the server's copy changed all the same (its console):
        // the server's copy stands, as the refill would give it.
        {"00000000-0000-4000-8000-000000000011", "t1 arrivee 2024-03-19 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-21 0 2024-04-01T00:00:00.000Z"}, // another time there
        {"00000000-0000-4000-8000-000000000012", "t1 arrivee 2024-03-22 0 1 2024-04-01T00:00:00.000Z",
         "t1 fin_journee 2024-03-22 0 2024-04-01T00:00:00.000Z"}, // another kind there
        {"00000000-0000-4000-8000-000000000013", "t1 arrivee 2024-03-23 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-23 1 2024-04-01T00:00:00.000Z"}, // deleted there
        {"00000000-0000-4000-8000-000000000014", "t1 arrivee 2024-03-24 1 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-24 0 2024-04-01T00:00:00.000Z"}, // deleted here
        {"00000000-0000-4000-8000-000000000015", "t1 arrivee 2024-03-25 0 1 2024-04-01T00:00:00.000Z",
         "t2 arrivee 2024-03-25 0 2024-04-01T00:00:00.000Z"}, // another worker there
        {"eg-autre", "t1 arrivee 2024-03-26 0 1 2024-04-01T00:00:00.000Z",
         "t1 debut_pause 2024-03-26 0 2024-04-01T00:00:00.000Z"}, // another kind, an id that is no UUID
        {"00000000-0000-4000-8000-000000000016", "t1 arrivee 2024-03-27 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-28 0 2024-04-01T02:00:00+02:00"}, // another time, the stamp in another spelling there
        {"00000000-0000-4000-8000-000000000017", "t1 arrivee 2024-03-29 0 0 2024-04-01T00:00:00.000Z",
         "t1 fin_pause 2024-03-29 0 2024-04-01T00:00:00.000Z"}, // another kind there, not pushed here
        {"00000000-0000-4000-8000-000000000018", "t1 arrivee 2024-03-30 0 1 2024-04-01T00:00:00.000Z",
         "t1 arrivee 2024-03-30 0 2024-04-02T00:00:00.000Z"}, // newer there, only the stamp differs
    };
    return cas;
}

// Writes the local rows of casEnPlace(), a worker t2 and a leave written during the download.
void ecrireCasEnPlace()
{
    test::executer(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, updated_at) "
                                  "VALUES ('t2', 'Martin', 'Luc', 'g1', '2024-01-01T00:00:00.000Z')"));
    qlonglong rowid = 1000;
    for (const CasEnPlace &cas : casEnPlace()) {
        const QStringList v = QString::fromUtf8(cas.ici).split(QLatin1Char(' '));
        if (v.size() < 6)
            continue;
        test::executer(QStringLiteral("INSERT INTO pointages (rowid, id, travailleur_id, type, horodatage, supprime, synced, "
                                      "updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                       {rowid++, QString::fromUtf8(cas.id), v.at(0), v.at(1), v.at(2) + QStringLiteral("T08:00:00.000"),
                        v.at(3).toInt(), v.at(4).toInt(), v.at(5)});
    }
    test::executer(QStringLiteral("INSERT INTO absences (id, travailleur_id, type, date_debut, date_fin, updated_at) "
                                  "VALUES ('a-pendant', 't1', 'conge', '2025-09-01', '2025-09-05', '2025-01-01T00:00:00.000Z')"));
}

// The snapshot of casEnPlace(), the duplicate `double` twice, and `dernier` as its last clocking.
QByteArray snapshotEnPlace(const QByteArray &dernier)
{
    QByteArray pointages;
    for (const CasEnPlace &cas : casEnPlace()) {
        const QList<QByteArray> v = QByteArray(cas.la).split(' ');
        if (v.size() < 5)
            continue;
        pointages += R"({"id":")" + QByteArray(cas.id) + R"(","travailleur_id":")" + v.at(0) + R"(","type":")" + v.at(1)
                     + R"(","horodatage":")" + v.at(2) + R"(T08:00:00.000","supprime":)"
                     + (v.at(3) == "1" ? "true" : "false") + R"(,"updatedAt":")" + v.at(4) + R"("},)";
    }
    pointages += pointageTexte("eg-texte", "t1", R"("2024-03-20T08:00:00.000")") + ',' + dernier;
    return R"({"groupes":[{"id":"g1","nom":"Traite","couleur":"FF00FF00","supprime":false,)"
           R"("updatedAt":"2024-04-01T00:00:00.000Z"}],"travailleurs":[{"id":"t1","nom":"Dupont","prenom":"Marie",)"
           R"("groupeFonctionId":"g1","supprime":false,"archive":false,"updatedAt":"2024-04-01T00:00:00.000Z"},)"
           R"({"id":"t2","nom":"Martin","prenom":"Luc","groupeFonctionId":"g1","supprime":false,"archive":false,)"
           R"("updatedAt":"2024-04-01T00:00:00.000Z"}],"absences":[],"pointages":[)"
           + pointages + "]}";
}
} // namespace

// How the sync's answers arrive: off the UI thread into a temporary file, within a size cap
// and one deadline for the whole replace, with its progress and its reasons in French, from
// the reference server and from a server that misbehaves on purpose.
class TestSyncFlux : public QObject
{
    Q_OBJECT

private:
    std::optional<test::MagasinTemporaire> m_magasin;
    QTemporaryDir m_temporaire;
    QByteArray m_tmpdirAvant;
    DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // A body written whole to a file of the test's folder, for the readers; empty on failure.
    QString fichierDe(const QByteArray &corps, const QString &nom)
    {
        const QString chemin = m_temporaire.filePath(nom);
        QFile f(chemin);
        return f.open(QIODevice::WriteOnly) && f.write(corps) == corps.size() ? chemin : QString();
    }

    // A group, a worker, two clockings (one unsynced) and a setting.
    void remplirBase()
    {
        test::await(db().insertGroupe(GroupeFonction("g1", "Traite", "FF00FF00",
                                                     {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        test::await(db().insertTravailleur(Travailleur("t1", "Dupont", "Marie", "g1", std::nullopt, std::nullopt,
                                                       {.updatedAt = QString("2024-01-01T00:00:00.000Z")})));
        test::await(db().insertPointage(Pointage("p1", "t1", TypePointage::arrivee, DateHeure::local(2024, 5, 2, 8, 0, 0))));
        test::await(db().insertPointage(Pointage("p2", "t1", TypePointage::finJournee, DateHeure::local(2024, 5, 2, 17, 0, 0))));
        test::await(db().setParametre("societes", "ACME"));
    }

    // The misbehaving server as the sync's, health and push answered at once.
    void utiliser(test::ServeurCapricieux &serveur)
    {
        serveur.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        serveur.repondre(QStringLiteral("/api/sync/push"), 200, R"({"status":"ok"})");
        SyncService::apiBaseUrl = serveur.rootUrl() + QStringLiteral("/api");
        SyncService::apiToken.clear();
    }

    // The answers' files left in the program's downloads folder and, by mistake, in the
    // system's temporary one.
    QStringList fichiersTemporaires() const
    {
        const QStringList motif{HttpClient::prefixeFichier + QStringLiteral("*")};
        return QDir(SyncService::dossierTelechargements()).entryList(motif, QDir::Files)
               + QDir(m_temporaire.path()).entryList(motif, QDir::Files);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        // The answers' temporary files land here, where the test can see them.
        m_tmpdirAvant = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_temporaire.path()));
        QCOMPARE(QDir::tempPath(), QDir(m_temporaire.path()).canonicalPath());
    }
    void cleanupTestCase() { qputenv("TMPDIR", m_tmpdirAvant); }

    void init()
    {
        QVERIFY(m_magasin.emplace().isValid());
        remplirBase();
    }
    void cleanup()
    {
        SyncService::apiBaseUrl.reset();
        SyncService::apiToken.clear();
        SyncService::certificatsCa.clear();
        SyncService::tailleMaxReponse = SyncService::tailleMaxReponseParDefaut;
        SyncService::delaiSynchronisationMs = SyncService::delaiSynchronisationParDefautMs;
        const QStringList restes = fichiersTemporaires();
        m_magasin.reset();
        QVERIFY2(restes.isEmpty(), qPrintable(restes.join(QStringLiteral(", "))));
    }

    // Through the reference server: the replace runs its four steps in order, on the calling
    // thread, the bytes received growing to the whole snapshot; the answer's file is gone after.
    void remplacementEtSesEtapes()
    {
        test::ServeurSyncLocal serveur;
        QVERIFY(serveur.isListening());
        for (int n = 0; n < 300; ++n)
            serveur.putRow(QStringLiteral("pointages"), pointageServeur(n));
        QList<QPair<Etape, qint64>> etapes;
        bool autreFil = false;
        SyncService::Suivi suivi;
        suivi.progression = [&](Etape e, qint64 octets) {
            autreFil = autreFil || QThread::currentThread() != thread();
            if (etapes.isEmpty() || etapes.last().first != e || e == Etape::Reception)
                etapes.append({e, octets});
        };
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur(suivi)).toMap();
        QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
        QVERIFY(!autreFil);
        QList<Etape> ordre;
        for (const auto &[e, n] : etapes)
            if (ordre.isEmpty() || ordre.last() != e)
                ordre.append(e);
        QCOMPARE(ordre, (QList<Etape>{Etape::Verification, Etape::Envoi, Etape::Reception, Etape::Ecriture}));
        const QByteArray attendu = QJsonDocument(serveur.snapshot()).toJson(QJsonDocument::Compact);
        qint64 dernier = 0;
        for (const auto &[e, n] : etapes)
            if (e == Etape::Reception) {
                QVERIFY(n >= dernier);
                dernier = n;
            }
        QVERIFY2(dernier >= attendu.size() / 2, qPrintable(QString::number(dernier)));
        QCOMPARE(test::lignes(QStringLiteral("SELECT COUNT(*) AS n FROM pointages")).first().value("n").toInt(),
                 300 + 2); // the two pushed ones came back
        QVERIFY(fichiersTemporaires().isEmpty());
    }

    // An answer past the cap, announced or not: the call stops there, the French reason comes
    // back and the store is as it was, for the pull and for the full replace.
    void reponseTropVolumineuse_data()
    {
        QTest::addColumn<bool>("remplacement");
        QTest::addColumn<bool>("longueurAnnoncee");
        QTest::newRow("pull, longueur annoncée") << false << true;
        QTest::newRow("pull, longueur non annoncée") << false << false;
        QTest::newRow("remplacement, longueur annoncée") << true << true;
        QTest::newRow("remplacement, longueur non annoncée") << true << false;
    }
    void reponseTropVolumineuse()
    {
        QFETCH(bool, remplacement);
        QFETCH(bool, longueurAnnoncee);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        const qint64 enorme = qint64(8) * 1024 * 1024 * 1024;
        // A snapshot that would be valid, only far too long: its groups list never ends.
        serveur.volumineux(QStringLiteral("/api/sync/pull"), enorme, longueurAnnoncee,
                           R"({"id":"gx","nom":"G","supprime":false,"updatedAt":""},)");
        SyncService::tailleMaxReponse = 2 * 1024 * 1024;
        const QList<QVariantMap> avant = photo();

        QString erreur;
        if (remplacement) {
            const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
            QCOMPARE(r.keys(), QStringList{QStringLiteral("error")});
            erreur = r.value(QStringLiteral("error")).toString();
        } else {
            erreur = test::await(SyncService().pull()).toMap().value(QStringLiteral("error")).toString();
        }
        QCOMPARE(erreur, QStringLiteral("Réponse du serveur trop volumineuse : plus de 2 Mo (limite « "
                                        "taille_max_reponse » de tavelin.ini). Rien n'a été modifié."));
        QVERIFY2(serveur.octetsEcrits() < 64 * 1024 * 1024, qPrintable(QString::number(serveur.octetsEcrits())));
        // The push of the replace went (it marks its clockings synced); nothing else changed.
        if (remplacement)
            test::executer(QStringLiteral("UPDATE pointages SET synced = 0"));
        QCOMPARE(photo(), avant);
    }

    // One deadline for the whole replace, however the server trickles its push or its
    // snapshot, or both: past it, nothing is replaced.
    void echeanceUnique_data()
    {
        QTest::addColumn<bool>("pushLent");
        QTest::addColumn<bool>("pullLent");
        QTest::newRow("push lent") << true << false;
        QTest::newRow("instantané lent") << false << true;
        QTest::newRow("les deux lents") << true << true;
    }
    void echeanceUnique()
    {
        QFETCH(bool, pushLent);
        QFETCH(bool, pullLent);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        if (pushLent)
            serveur.egrener(QStringLiteral("/api/sync/push"), 100000, 100);
        if (pullLent)
            serveur.egrener(QStringLiteral("/api/sync/pull"), 100000, 100);
        else
            serveur.repondre(QStringLiteral("/api/sync/pull"), 200, snapshotValide());
        const QList<QVariantMap> avant = photo();

        SyncService::Suivi suivi;
        const int delaiMs = 1500;
        suivi.echeance = SyncService::Horloge::now() + std::chrono::milliseconds(delaiMs);
        QElapsedTimer chrono;
        chrono.start();
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur(suivi)).toMap();
        const qint64 duree = chrono.elapsed();
        QCOMPARE(r, (QVariantMap{{QStringLiteral("error"), abandon}}));
        // The trickles last hours: only the deadline ends the call this soon, whatever the load.
        QVERIFY2(duree < 30000, qPrintable(QString::number(duree)));
        QVERIFY(serveur.octetsEcrits() > 0);
        // A push that was answered marks its clockings synced; nothing else changed.
        if (!pushLent)
            test::executer(QStringLiteral("UPDATE pointages SET synced = 0"));
        QCOMPARE(photo(), avant);
    }

    // A certificate this installation does not trust: the reason, in French, from the health
    // test, the pull and the full replace; nothing changes; once trusted, the same server works.
    void certificatRefuse()
    {
        test::SyncTestServer serveur(test::SyncTestServer::Transport::Https);
        QVERIFY(serveur.start());
        SyncService::apiBaseUrl = serveur.apiBaseUrl();
        SyncService::apiToken = serveur.token();
        const QList<QVariantMap> avant = photo();

        QCOMPARE(test::await(SyncService().diagnostiquer()).raison, autoriteInconnue);
        QCOMPARE(test::await(SyncService().estConnecte()), false);
        QCOMPARE(test::await(SyncService().pull()).toMap().value(QStringLiteral("error")).toString(), autoriteInconnue);
        QCOMPARE(test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap(),
                 (QVariantMap{{QStringLiteral("error"), autoriteInconnue}}));
        QCOMPARE(photo(), avant);
        QVERIFY(serveur.requests().isEmpty());

        SyncService::certificatsCa = serveur.caCertificates();
        QVERIFY(test::await(SyncService().diagnostiquer()).ok());
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
    }

    // The misbehaving server over TLS with the test CA's certificate: refused alike.
    void certificatRefuseServeurCapricieux()
    {
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start(true));
        utiliser(serveur);
        QCOMPARE(test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap(),
                 (QVariantMap{{QStringLiteral("error"), autoriteInconnue}}));
        QVERIFY(serveur.chemins().isEmpty());
        QVERIFY(serveur.refusTls() >= 1);
    }

    // A snapshot answered by a redirect is refused, never followed.
    void redirectionRefusee()
    {
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        serveur.rediriger(QStringLiteral("/api/sync/pull"), serveur.rootUrl() + QStringLiteral("/ailleurs"));
        serveur.repondre(QStringLiteral("/ailleurs"), 200, snapshotValide());
        const QList<QVariantMap> avant = photo();
        const QString erreur = test::await(SyncService().pull()).toMap().value(QStringLiteral("error")).toString();
        QVERIFY2(erreur.startsWith(QStringLiteral("Redirection refusée")), qPrintable(erreur));
        QVERIFY(!serveur.chemins().contains(QStringLiteral("/ailleurs")));
        QCOMPARE(photo(), avant);
    }

    // The replace killed (SIGKILL) in the middle of its streamed write, in a process of its
    // own: the store reopens whole with every row it had, and the administrator signs in.
    // Into a nearly empty store (emptied and refilled) and into one that already holds every
    // clocking, older (written in place).
    void tueEnPleinRemplacement_data()
    {
        QTest::addColumn<bool>("plein");
        QTest::newRow("magasin presque vide") << false;
        QTest::newRow("magasin plein") << true;
    }
    void tueEnPleinRemplacement()
    {
        QFETCH(bool, plein);
        test::enregistrerCompte("a1", "admin", "secret", {.estAdmin = true});
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        const QString corps = m_temporaire.filePath(QStringLiteral("instantane.json"));
        constexpr int nombre = 400000;
        if (plein) {
            QVERIFY(ecrireSnapshot(corps, nombre));
            synchro::LectureSnapshot lecture = synchro::lireSnapshotPourRemplacement(corps);
            QVERIFY(lecture.snapshot);
            test::await(db().remplacerDepuisSync(std::move(*lecture.snapshot)));
            QCOMPARE(test::valeur(QStringLiteral("SELECT COUNT(*) FROM pointages WHERE id LIKE 'ps-%'")).toInt(), nombre);
        }
        QVERIFY(ecrireSnapshot(corps, nombre, "2024-04-02T00:00:00.000Z"));
        serveur.fichier(QStringLiteral("/api/sync/pull"), corps);
        // The snapshot's clockings summed up rather than listed: every one is still as it was.
        const QString resume = QStringLiteral("SELECT COUNT(*) || ' ' || IFNULL(MAX(updated_at), '') || ' ' || "
                                              "IFNULL(SUM(length(id || travailleur_id || type || horodatage || updated_at "
                                              "|| synced || supprime)), 0) FROM pointages WHERE id LIKE 'ps-%'");
        const QString pointagesAvant = test::valeur(resume).toString();
        const QList<QVariantMap> avant = photo(true);
        const QString dossier = QDir::currentPath();
        DatabaseHelper::resetForTesting();

        QProcess enfant;
        enfant.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        enfant.start(QString::fromUtf8(TAVELIN_REMPLACEMENT_ENFANT), {dossier, SyncService::apiBaseUrl.value()});
        QVERIFY(enfant.waitForStarted(10000));
        QByteArray sortie;
        // The server answers from this thread's event loop.
        QTRY_VERIFY_WITH_TIMEOUT((sortie += enfant.readAllStandardOutput()).contains("ecriture")
                                     || enfant.state() != QProcess::Running,
                                 60000);
        QVERIFY2(sortie.contains("ecriture"), sortie.constData());
        // Well into the transaction: its pages are spilling into the write-ahead log.
        const QString journal = dossier + QStringLiteral("/databases/tavelin.db-wal");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(journal).size() > 4 * 1024 * 1024, 30000);
        sortie += enfant.readAllStandardOutput();
        QVERIFY2(!sortie.contains("fin"), sortie.constData());
        QCOMPARE(enfant.state(), QProcess::Running);
        ::kill(pid_t(enfant.processId()), SIGKILL);
        QVERIFY(enfant.waitForFinished(10000));
        QCOMPARE(enfant.exitStatus(), QProcess::CrashExit);
        // The killed process left its download in the program's folder, not the system's; the
        // next start removes it.
        QVERIFY(QDir(m_temporaire.path()).entryList({HttpClient::prefixeFichier + QStringLiteral("*")}).isEmpty());
        QCOMPARE(QDir(SyncService::dossierTelechargements()).entryList({HttpClient::prefixeFichier + QStringLiteral("*")},
                                                                       QDir::Files).size(), 1);
        test::await(SyncService::nettoyerTelechargements());
        QVERIFY(fichiersTemporaires().isEmpty());

        test::await(DatabaseHelper::instance().database());
        QCOMPARE(test::lignes(QStringLiteral("PRAGMA integrity_check")).first().first().toString(), QStringLiteral("ok"));
        // The push before the write went whole: its clockings are marked synced, nothing else.
        test::executer(QStringLiteral("UPDATE pointages SET synced = 0 WHERE id IN ('p1', 'p2')"));
        QCOMPARE(photo(true), avant);
        QCOMPARE(test::valeur(resume).toString(), pointagesAvant);
        QVERIFY(test::await(AuthService::instance().connecter(QStringLiteral("admin"), QStringLiteral("secret"))));
    }

    // The sign-in's deadline holds inside the write: reached while a large snapshot is being
    // written, the write stops, is rolled back and the replace says it gave up; not reached,
    // the replace goes through. The clock is the test's: it jumps two hours once the write has
    // looked at it a few times, so no wall-clock time is raced.
    // Also into a store that already holds the snapshot, where nothing is written.
    void echeancePendantLEcriture_data()
    {
        QTest::addColumn<bool>("depassee");
        QTest::addColumn<bool>("plein");
        QTest::newRow("dépassée pendant l'écriture") << true << false;
        QTest::newRow("jamais atteinte") << false << false;
        QTest::newRow("dépassée, magasin qui les a déjà") << true << true;
        QTest::newRow("jamais atteinte, magasin qui les a déjà") << false << true;
    }
    void echeancePendantLEcriture()
    {
        QFETCH(bool, depassee);
        QFETCH(bool, plein);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        const int nombre = 60000;
        const QString corps = m_temporaire.filePath(QStringLiteral("instantane.json"));
        QVERIFY(ecrireSnapshot(corps, nombre));
        if (plein) {
            synchro::LectureSnapshot lecture = synchro::lireSnapshotPourRemplacement(corps);
            QVERIFY(lecture.snapshot);
            test::await(db().remplacerDepuisSync(std::move(*lecture.snapshot)));
        }
        serveur.fichier(QStringLiteral("/api/sync/pull"), corps);
        const QList<QVariantMap> avant = photo(plein);

        using std::chrono::steady_clock;
        const steady_clock::time_point debut = steady_clock::now();
        auto ecriture = std::make_shared<std::atomic<bool>>(false);
        auto regards = std::make_shared<std::atomic<int>>(0);
        SyncService::Suivi suivi;
        suivi.echeance = debut + std::chrono::hours(1);
        suivi.progression = [ecriture](Etape e, qint64) {
            if (e == Etape::Ecriture)
                *ecriture = true;
        };
        suivi.horloge = [=]() -> steady_clock::time_point {
            if (!*ecriture)
                return debut;
            return ++*regards > 20 && depassee ? debut + std::chrono::hours(2) : debut;
        };
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur(suivi)).toMap();
        if (!depassee) {
            // Looked at as the write went on, not only before it.
            QVERIFY2(regards->load() > 20, qPrintable(QString::number(regards->load())));
            QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
            QCOMPARE(test::valeur(QStringLiteral("SELECT COUNT(*) FROM pointages WHERE id LIKE 'ps-%'")).toInt(), nombre);
            return;
        }
        QCOMPARE(r.value(QStringLiteral("error")).toString(), abandon);
        // The push before the write went whole: its clockings are marked synced, nothing else.
        test::executer(QStringLiteral("UPDATE pointages SET synced = 0 WHERE id IN ('p1', 'p2')"));
        QCOMPARE(photo(plein), avant);
        QCOMPARE(test::valeur(QStringLiteral("SELECT COUNT(*) FROM pointages WHERE id LIKE 'ps-%' AND synced = 1")).toInt(),
                 plein ? nombre : 0);
        // The indexes dropped for the refill are back: the store goes on as before.
        QCOMPARE(test::valeur(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' "
                                             "AND tbl_name = 'pointages' AND sql IS NOT NULL")).toInt() > 0,
                 true);
        const QVariantMap ensuite = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!ensuite.contains(QStringLiteral("error")), qPrintable(ensuite.value(QStringLiteral("error")).toString()));
    }

    // The same snapshot let through: every clocking arrives, in one transaction.
    void remplacementEnFluxComplet()
    {
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        const QString corps = m_temporaire.filePath(QStringLiteral("instantane.json"));
        QVERIFY(ecrireSnapshot(corps, 20000));
        serveur.fichier(QStringLiteral("/api/sync/pull"), corps);
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
        QCOMPARE(r.value(QStringLiteral("pull")).toMap().value(QStringLiteral("pointagesInserted")).toInt(), 20000);
        // The two local clockings were pushed, not in the snapshot: gone with the replace.
        QCOMPARE(test::lignes(QStringLiteral("SELECT COUNT(*) AS n FROM pointages")).first().value("n").toInt(), 20000);
        QFile::remove(corps);
    }

    // The clockings of the full replace stream from the file into the transaction: the rules
    // that need the whole member still hold. The store holds p1 and p2 (of t1) beforehand.
    void remplacementEnFluxRefus_data()
    {
        QTest::addColumn<QByteArray>("corps");
        QTest::addColumn<int>("refuses");  // -1: the whole snapshot fails, nothing changes
        QTest::addColumn<int>("lignes");   // clockings afterwards
        QTest::addColumn<QString>("sql");  // what stands afterwards
        QTest::addColumn<QString>("attendu");
        constexpr int n = 3000;
        QTest::newRow("même id au premier et au dernier")
            << snapshotVarie(n, {{0, pointageTexte("p1")}, {-1, pointageTexte("p1", "t2")}}, false) << 2 << n - 2 + 1
            << "SELECT travailleur_id || ' ' || substr(horodatage, 1, 10) FROM pointages WHERE id = 'p1'"
            << "t1 2024-05-02";
        // The first copy is taken on its bytes, the second (a time in another spelling) converted.
        QTest::newRow("même id, les deux copies lues autrement")
            << snapshotVarie(n, {{0, pointageTexte("p1")}, {-1, pointageTexte("p1", "t2", R"("2024-03-01T08:00:00")")}}, false)
            << 2 << n - 2 + 1 << "SELECT travailleur_id || ' ' || substr(horodatage, 1, 10) FROM pointages WHERE id = 'p1'"
            << "t1 2024-05-02";
        QTest::newRow("même id loin l'un de l'autre, le second avec un stamp refusé")
            << snapshotVarie(n, {{10, pointageTexte("p2")}, {n - 10, pointageTexte("p2", "t1", R"("2024-03-01T08:00:00.000")", "zzzz")}}, false)
            << 2 << n - 2 + 1 << "SELECT substr(horodatage, 1, 10) FROM pointages WHERE id = 'p2'" << "2024-05-02";
        QTest::newRow("travailleur écrit après ses pointages")
            << snapshotVarie(n, {{n / 2, pointageTexte("de-t2", "t2")}}, true) << 0 << n
            << "SELECT travailleur_id FROM pointages WHERE id = 'de-t2'" << "t2";
        // A worker the store does not hold: the clocking is stored all the same, as given.
        QTest::newRow("travailleur absent, le pointage pris tel quel")
            << snapshotVarie(n, {{-1, pointageTexte("p2", "t9")}}, true) << 0 << n
            << "SELECT travailleur_id || ' ' || substr(horodatage, 1, 10) FROM pointages WHERE id = 'p2'"
            << "t9 2024-03-01";
        // A value of the wrong kind, or an element that is no object, refuses that element alone.
        QTest::newRow("élément invalide vers la fin, la copie locale reste")
            << snapshotVarie(n, {{n - 2, pointageTexte("p2", "t1", "5")}}, false) << 1 << n - 1 + 1
            << "SELECT travailleur_id || ' ' || substr(horodatage, 1, 10) FROM pointages WHERE id = 'p2'"
            << "t1 2024-05-02";
        QTest::newRow("élément qui n'est pas un objet au dernier")
            << snapshotVarie(n, {{-1, "[]"}}, false) << 1 << n - 1
            << "SELECT COUNT(*) FROM pointages WHERE id LIKE 'ps-%'" << QString::number(n - 1);
        QTest::newRow("liste coupée vers la fin")
            << snapshotVarie(n, {{n - 2, pointageTexte("ps-x").chopped(1)}}, false) << -1 << 2
            << "SELECT COUNT(*) FROM pointages WHERE id LIKE 'ps-%'" << "0";
    }
    void remplacementEnFluxRefus()
    {
        QFETCH(QByteArray, corps);
        QFETCH(int, refuses);
        QFETCH(int, lignes);
        QFETCH(QString, sql);
        QFETCH(QString, attendu);
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        serveur.repondre(QStringLiteral("/api/sync/pull"), 200, corps);
        const QString sqlIndex = QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'index' "
                                                "AND tbl_name = 'pointages' ORDER BY name");
        const QList<QVariantMap> indexAvant = test::lignes(sqlIndex);
        const QList<QVariantMap> avant = photo();
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        if (refuses < 0) {
            QVERIFY(r.contains(QStringLiteral("error")));
            // The push went before: its clockings are marked synced, nothing else changed.
            test::executer(QStringLiteral("UPDATE pointages SET synced = 0"));
            QCOMPARE(photo(), avant);
        } else {
            QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
            const QVariantMap pull = r.value(QStringLiteral("pull")).toMap();
            QCOMPARE(pull.value(QStringLiteral("pointagesRefused"), 0).toInt(), refuses);
        }
        QCOMPARE(test::lignes(QStringLiteral("SELECT COUNT(*) AS n FROM pointages")).first().value("n").toInt(), lignes);
        const QList<QVariantMap> trouve = test::lignes(sql);
        QCOMPARE(trouve.isEmpty() ? QStringLiteral("(aucune ligne)") : trouve.first().first().toString(), attendu);
        // The secondary indexes stand again as they were.
        QCOMPARE(test::lignes(sqlIndex), indexAvant);
        QCOMPARE(test::lignes(QStringLiteral("PRAGMA integrity_check")).first().first().toString(), QStringLiteral("ok"));
    }

    // Equal hashes only name candidates: the exact ids decide, on one more reading made only
    // when there are candidates. A collision (two ids, one hash) refuses nothing.
    void doublesParEmpreinte_data()
    {
        QTest::addColumn<QStringList>("ids");       // the clockings in the file's order
        QTest::addColumn<QStringList>("empreintes"); // the ids whose hash the first reading saw twice
        QTest::addColumn<int>("inseres");
        QTest::addColumn<int>("refuses");
        QTest::addColumn<int>("lectures");
        QTest::newRow("aucun candidat") << QStringList{"ps-0", "ps-1", "ps-2"} << QStringList{} << 3 << 0 << 1;
        QTest::newRow("collision sans double") << QStringList{"ps-0", "ps-1", "ps-2"} << QStringList{"ps-1"} << 3 << 0 << 2;
        QTest::newRow("double réel") << QStringList{"ps-1", "ps-0", "ps-1"} << QStringList{"ps-1"} << 1 << 2 << 2;
        QTest::newRow("double réel et collision")
            << QStringList{"ps-0", "ps-1", "ps-2", "ps-1"} << QStringList{"ps-0", "ps-1"} << 2 << 2 << 2;
    }
    void doublesParEmpreinte()
    {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, empreintes);
        QFETCH(int, inseres);
        QFETCH(int, refuses);
        QFETCH(int, lectures);
        auto lues = std::make_shared<int>(0);
        auto flux = std::make_shared<synchro::FluxPointages>();
        flux->nombre = ids.size();
        for (const QString &id : empreintes)
            flux->hashesEnDouble.insert(synchro::empreinteId(id));
        flux->relire = [ids, lues](const std::function<void(const synchro::PointageLigne &)> &ligne) {
            ++*lues;
            for (const QString &id : ids)
                ligne({id, QStringLiteral("t1"), QStringLiteral("arrivee"), QStringLiteral("2024-03-01T08:00:00.000"),
                       false, QStringLiteral("2024-04-01T00:00:00.000Z")});
        };
        synchro::Snapshot snapshot;
        snapshot.membres = {QStringLiteral("pointages")};
        snapshot.fluxPointages = flux;
        const QVariantMap r = test::await(db().remplacerDepuisSync(snapshot));
        QCOMPARE(r.value(QStringLiteral("pointagesInserted")).toInt(), inseres);
        QCOMPARE(r.value(QStringLiteral("pointagesRefused"), 0).toInt(), refuses);
        QCOMPARE(*lues, lectures);
        QCOMPARE(test::lignes(QStringLiteral("SELECT COUNT(*) AS n FROM pointages WHERE id LIKE 'ps-%'")).first().value("n").toInt(),
                 inseres);
    }

    // The clockings read as a stream (their fields taken one by one) are judged exactly as in
    // a whole document: same rows, same refusals, same failure text.
    void lectureEnFluxCommeLeDocument_data()
    {
        QTest::addColumn<QByteArray>("element");
        const QByteArray bon = R"("travailleur_id":"t1","type":"arrivee","horodatage":"2024-03-01T08:00:00")";
        QTest::newRow("valide") << QByteArray(R"({"id":"a",)" + bon + R"(,"supprime":true,"updatedAt":"2024-04-01T00:00:00.000Z"})");
        QTest::newRow("sans stamp, supprime en texte") << QByteArray(R"({"id":"a",)" + bon + R"(,"supprime":"true"})");
        QTest::newRow("stamp nul") << QByteArray(R"({"id":"a",)" + bon + R"(,"updatedAt":null})");
        QTest::newRow("stamp nombre") << QByteArray(R"({"id":"a",)" + bon + R"(,"updatedAt":5})");
        QTest::newRow("stamp refusé") << QByteArray(R"({"id":"a",)" + bon + R"(,"updatedAt":"zzzz"})");
        QTest::newRow("id nombre") << QByteArray(R"({"id":7,)" + bon + "}");
        QTest::newRow("id objet") << QByteArray(R"({"id":{"x":"y"},)" + bon + "}");
        QTest::newRow("sans id") << QByteArray("{" + bon + "}");
        QTest::newRow("id avec caractère de contrôle") << QByteArray(R"({"id":"a\u0001",)" + bon + "}");
        QTest::newRow("refus avant l'horodatage invalide")
            << QByteArray(R"({"id":"a\u0001","travailleur_id":"t1","type":"arrivee","horodatage":5})");
        QTest::newRow("sans travailleur") << QByteArray(R"({"id":"a","type":"arrivee","horodatage":"2024-03-01T08:00:00"})");
        QTest::newRow("type inconnu") << QByteArray(R"({"id":"a","travailleur_id":"t1","type":"sieste","horodatage":"2024-03-01T08:00:00"})");
        QTest::newRow("horodatage illisible") << QByteArray(R"({"id":"a","travailleur_id":"t1","type":"arrivee","horodatage":"hier"})");
        QTest::newRow("horodatage liste") << QByteArray(R"({"id":"a","travailleur_id":"t1","type":"arrivee","horodatage":["x"]})");
        QTest::newRow("clé en double, la dernière l'emporte")
            << QByteArray(R"({"id":{"a":[1,{"id":"b"}]},"id":"c",)" + bon + R"(,"type":"fin_journee"})");
        QTest::newRow("clé inconnue imbriquée") << QByteArray(R"({"id":"a","autre":{"id":"z","type":[]},)" + bon + "}");
        QTest::newRow("pas un objet") << QByteArray(R"("a")");
        // Elements in the stored forms, taken as their bytes stand, and the ones just beside.
        const auto stocke = [](const char *id, const char *type, const char *horodatage, const char *stamp) {
            return QByteArray("{\"id\":\"") + id + "\",\"travailleur_id\":\"t1\",\"type\":\"" + type + "\",\"horodatage\":\""
                   + horodatage + "\",\"supprime\":false,\"updatedAt\":\"" + stamp + "\"}";
        };
        const char *h = "2024-03-01T08:00:00.000";
        const char *st = "2024-04-01T00:00:00.000Z";
        QTest::newRow("formes stockées") << stocke("a", "arrivee", h, st);
        QTest::newRow("microsecondes") << stocke("a", "arrivee", "2024-03-01T08:00:00.000250", "2024-04-01T00:00:00.000250Z");
        QTest::newRow("microsecondes nulles") << stocke("a", "arrivee", "2024-03-01T08:00:00.000000", "2024-04-01T00:00:00.000000Z");
        QTest::newRow("stamp en minuscule") << stocke("a", "arrivee", h, "2024-04-01T00:00:00.000z");
        QTest::newRow("stamp dans un an") << stocke("a", "arrivee", h, "2099-01-01T00:00:00.000Z");
        QTest::newRow("stamp du 30 février") << stocke("a", "arrivee", h, "2024-02-30T00:00:00.000Z");
        QTest::newRow("horodatage du 30 février") << stocke("a", "arrivee", "2024-02-30T08:00:00.000", st);
        QTest::newRow("horodatage à 24 h") << stocke("a", "arrivee", "2024-03-01T24:00:00.000", st);
        QTest::newRow("horodatage du 29 février bissextile") << stocke("a", "arrivee", "2024-02-29T08:00:00.000", st);
        QTest::newRow("stamp du 29 février non bissextile") << stocke("a", "arrivee", h, "2023-02-29T00:00:00.000Z");
        QTest::newRow("stamp du mois 13") << stocke("a", "arrivee", h, "2024-13-01T00:00:00.000Z");
        QTest::newRow("horodatage du mois 0") << stocke("a", "arrivee", "2024-00-10T08:00:00.000", st);
        QTest::newRow("horodatage à la minute 60") << stocke("a", "arrivee", "2024-03-01T08:60:00.000", st);
        QTest::newRow("stamp à la seconde 60") << stocke("a", "arrivee", h, "2024-03-01T08:00:60.000Z");
        // Around the latest stamp taken, a day ahead of the clock, to the millisecond and to
        // the microsecond.
        const InstantUtc demain = DateHeure::maintenantUtc().instant() + std::chrono::hours(24);
        for (const int minutes : {-1, 1})
            for (const bool micro : {false, true}) {
                const InstantUtc t = demain + std::chrono::minutes(minutes)
                                     + (micro ? std::chrono::microseconds(1) : std::chrono::microseconds(0));
                const QByteArray texte =
                    formaterUtcIso(micro ? t : std::chrono::floor<std::chrono::milliseconds>(t)).toUtf8();
                QTest::addRow("stamp demain %+d min%s", minutes, micro ? " en microsecondes" : "")
                    << stocke("a", "arrivee", h, texte.constData());
            }
        QTest::newRow("horodatage avec espace") << stocke("a", "arrivee", "2024-03-01 08:00:00.000", st);
        QTest::newRow("horodatage en UTC") << stocke("a", "arrivee", "2024-03-01T08:00:00.000Z", st);
        QTest::newRow("type en majuscules") << stocke("a", "ARRIVEE", h, st);
        QTest::newRow("id accentué") << stocke("\\u00e9t\xC3\xA9", "arrivee", h, st);
        QTest::newRow("id avec DEL") << stocke("a\\u007f", "arrivee", h, st);
        QTest::newRow("id avec tabulation") << stocke("a\\t", "arrivee", h, st);
        QTest::newRow("id vide") << stocke("", "arrivee", h, st);
    }
    void lectureEnFluxCommeLeDocument()
    {
        QFETCH(QByteArray, element);
        const QByteArray corps = R"({"pointages":[)" + element + R"(,{"id":"fin",)"
                                 R"("travailleur_id":"t1","type":"arrivee","horodatage":"2024-03-01T09:00:00"}]})";
        const QString chemin = fichierDe(corps, QStringLiteral("element.json"));
        QVERIFY(!chemin.isEmpty());
        const synchro::LectureSnapshot document = synchro::lireSnapshot(QJsonDocument::fromJson(corps).object());
        const synchro::LectureSnapshot flux = synchro::lireSnapshotFichier(chemin);
        QFile::remove(chemin);
        QCOMPARE(flux.erreur, document.erreur);
        QCOMPARE(flux.snapshot.has_value(), document.snapshot.has_value());
        if (!document.snapshot)
            return;
        const auto texte = [](const synchro::Snapshot &s) {
            QStringList l;
            for (const synchro::PointageLigne &p : s.pointages)
                l << QStringList{p.id, p.travailleurId, p.type, p.horodatage, p.supprime ? "1" : "0", p.stamp}.join('|');
            return l;
        };
        QCOMPARE(texte(*flux.snapshot), texte(*document.snapshot));
        QCOMPARE(flux.snapshot->refuses, document.snapshot->refuses);
        QCOMPARE(flux.snapshot->membres, document.snapshot->membres);
    }

    // The file is read a large block at a time and a lone escaped surrogate mended in the block:
    // an escape cut by the end of a block is judged whole, whichever byte the cut falls after.
    void echappementACheval_data()
    {
        QTest::addColumn<QByteArray>("echappement");
        QTest::addColumn<int>("avant"); // bytes before the block's end at which the backslash stands
        QTest::addColumn<QString>("id"); // empty: the element is refused
        const QList<std::pair<const char *, QString>> cas = {
            {"\\ud83d\\ude00", QStringLiteral("a") + QString::fromUtf8("\xF0\x9F\x98\x80")},
            {"\\ud800", QString()},
            {"\\ud83dx", QString()},
            {"\\\\ud800", QStringLiteral("a\\ud800")},
        };
        for (const auto &c : cas)
            for (int avant = 0; avant <= 14; ++avant)
                QTest::addRow("%s, %d", c.first, avant) << QByteArray(c.first) << avant << c.second;
    }
    void echappementACheval()
    {
        QFETCH(QByteArray, echappement);
        QFETCH(int, avant);
        QFETCH(QString, id);
        constexpr qsizetype bloc = qsizetype(1) << 20;
        const QByteArray debut = "{\"autre\":\"";
        const QByteArray milieu = "\",\"pointages\":[{\"id\":\"a";
        const QByteArray bourrage(bloc - avant - debut.size() - milieu.size(), 'x');
        const QByteArray corps = debut + bourrage + milieu + echappement
                                 + "\",\"travailleur_id\":\"t1\",\"type\":\"arrivee\",\"horodatage\":\"2024-03-01T08:00:00.000\","
                                   "\"updatedAt\":\"2024-04-01T00:00:00.000Z\"}]}";
        QCOMPARE(corps.indexOf(echappement), bloc - avant);
        const QString chemin = fichierDe(corps, QStringLiteral("cheval.json"));
        QVERIFY(!chemin.isEmpty());
        const synchro::LectureSnapshot lu = synchro::lireSnapshotFichier(chemin);
        QFile::remove(chemin);
        QVERIFY2(lu.snapshot, qPrintable(lu.erreur));
        if (id.isEmpty()) {
            QVERIFY(lu.snapshot->pointages.isEmpty());
            QCOMPARE(lu.snapshot->refuses.value(QStringLiteral("pointages")).size(), 1);
        } else {
            QCOMPARE(lu.snapshot->pointages.size(), 1);
            QCOMPARE(lu.snapshot->pointages.first().id, id);
        }
    }

    // Plain clockings are read straight from the file's bytes: whatever the spacing, the order
    // of the keys, the values and the faults around them, the outcome is that of RapidJSON's
    // events for every element, in the pull's reading and in the full replace's two readings.
    void lectureDirecteCommeLesEvenements_data()
    {
        QTest::addColumn<QByteArray>("corps");
        const auto element = [](const QByteArray &id, const QByteArray &suite = QByteArray()) {
            return QByteArray("{\"id\":\"") + id
                   + "\",\"travailleur_id\":\"t1\",\"type\":\"arrivee\",\"horodatage\":\"2024-03-01T08:00:00.000\","
                     "\"supprime\":false,\"updatedAt\":\"2024-04-01T00:00:00.000Z\""
                   + suite + "}";
        };
        const QByteArray a = element("a"), b = element("b"), c = element("c");
        const auto liste = [](const QByteArray &elements) { return "{\"pointages\":[" + elements + "]}"; };
        QTest::newRow("plats") << liste(a + "," + b + "," + c);
        QByteArray espace = a;
        espace.replace("\":", "\" :\t ").replace(",\"", " ,\r\n \"").replace("{", "{ \n");
        QTest::newRow("blancs partout") << QByteArray("{ \"pointages\" : [ \n" + espace + " \r\n,\t" + b + " ,\n" + c + " ] }");
        QTest::newRow("autre ordre des clés")
            << liste("{\"updatedAt\":\"2024-04-01T00:00:00.000Z\",\"supprime\":true,\"horodatage\":\"2024-03-01T08:00:00.000\","
                     "\"type\":\"fin_pause\",\"travailleur_id\":\"t2\",\"id\":\"a\"}," + b + "," + c);
        QTest::newRow("clés inconnues simples") << liste(element("a", ",\"note\":\"x\",\"vu\":true,\"rien\":null,\"faux\":false") + "," + b + "," + c);
        QTest::newRow("clé inconnue nombre") << liste(element("a", ",\"n\":5") + "," + b + "," + c);
        QTest::newRow("clé inconnue imbriquée") << liste(element("a", ",\"x\":{\"id\":\"z\"}") + "," + b + "," + c);
        QTest::newRow("clé en double") << liste(element("a", ",\"id\":\"z\"") + "," + b + "," + c);
        QTest::newRow("stamp en double, puis nul") << liste(element("a", ",\"updatedAt\":null") + "," + b + "," + c);
        QTest::newRow("stamp en double, puis autre") << liste(element("a", ",\"updatedAt\":\"2024-05-01T00:00:00.000Z\"") + "," + b + "," + c);
        QTest::newRow("supprime nul ou en texte")
            << liste(element("a", ",\"supprime\":null") + "," + element("b", ",\"supprime\":\"oui\"") + "," + c);
        QTest::newRow("texte non ASCII") << liste(element("\xC3\xA9t\xC3\xA9") + "," + b + "," + c);
        QTest::newRow("UTF-8 invalide") << liste(element("\xC3(") + "," + b + "," + c);
        QTest::newRow("octet DEL") << liste(element("a\x7f") + "," + b + "," + c);
        QTest::newRow("échappement") << liste(element("a\\u0062") + "," + b + "," + c);
        QTest::newRow("surrogat seul") << liste(element("a\\ud800") + "," + b + "," + c);
        QTest::newRow("id double") << liste(a + "," + a + "," + b);
        QTest::newRow("type inconnu") << liste(QByteArray(a).replace("arrivee", "inconnu") + "," + b + "," + c);
        QTest::newRow("type numérique") << liste(QByteArray(a).replace("\"arrivee\"", "5") + "," + b + "," + c);
        QTest::newRow("30 février") << liste(QByteArray(a).replace("2024-03-01T08", "2026-02-30T10") + "," + b + "," + c);
        QTest::newRow("supprime 0, 1, 2") << liste(element("a", ",\"supprime\":0") + "," + element("b", ",\"supprime\":1") + ","
                                                   + element("c", ",\"supprime\":2"));
        QTest::newRow("supprime 1e999") << liste(element("a", ",\"supprime\":1e999") + "," + b + "," + c);
        QTest::newRow("clé inconnue 1e999") << liste(element("a", ",\"n\":[1e999,-0.5e-999]") + "," + b + "," + c);
        QTest::newRow("nombre hors de la grammaire") << liste(element("a", ",\"n\":01") + "," + b + "," + c);
        QTest::newRow("nombre sans exposant") << liste(element("a", ",\"n\":1e") + "," + b + "," + c);
        QTest::newRow("id de 256 et 257 caractères") << liste(element(QByteArray(256, 'i')) + "," + element(QByteArray(257, 'i')) + "," + c);
        QTest::newRow("travailleur de 257 caractères") << liste(QByteArray(a).replace("\"t1\"", "\"" + QByteArray(257, 't') + "\"") + "," + b);
        QTest::newRow("élément vide") << liste("{}," + b + "," + c);
        QTest::newRow("élément qui n'est pas un objet") << liste(a + ",5," + b);
        QTest::newRow("liste dans la liste") << liste(a + ",[" + b + "]," + c);
        QTest::newRow("virgule finale") << liste(a + "," + b + ",");
        QTest::newRow("virgule manquante") << liste(a + b + "," + c);
        QTest::newRow("virgule manquante, blanc") << liste(a + " \n" + b + "," + c);
        QTest::newRow("virgule double") << liste(a + ",," + b);
        QTest::newRow("virgule en tête") << liste("," + a + "," + b);
        QTest::newRow("virgule finale dans l'objet") << liste(QByteArray("{\"id\":\"a\",},") + b + "," + c);
        QTest::newRow("deux-points manquant") << liste(QByteArray("{\"id\" \"a\"},") + b + "," + c);
        QTest::newRow("deux-points doublé") << liste(QByteArray("{\"id\"::\"a\"},") + b + "," + c);
        QTest::newRow("clé sans guillemets") << liste(QByteArray("{id:\"a\"},") + b + "," + c);
        QTest::newRow("littéral tronqué") << liste(element("a", ",\"vu\":tru") + "," + b + "," + c);
        QTest::newRow("littéral collé") << liste(element("a", ",\"vu\":truex") + "," + b + "," + c);
        QTest::newRow("littéral en majuscules") << liste(element("a", ",\"vu\":True") + "," + b + "," + c);
        QTest::newRow("tabulation brute dans un texte") << liste(element("a\tb") + "," + b + "," + c);
        QTest::newRow("octet nul dans un texte") << liste(element(QByteArray("a\0b", 3)) + "," + b + "," + c);
        QTest::newRow("saut de ligne brut dans un texte") << liste(element("a\nb") + "," + b + "," + c);
        QTest::newRow("coupé dans un élément") << QByteArray("{\"pointages\":[" + a + "," + b + ",{\"id\":\"c\"");
        QTest::newRow("coupé après une virgule") << QByteArray("{\"pointages\":[" + a + "," + b + ",");
        QTest::newRow("pointages deux fois")
            << QByteArray("{\"pointages\":[" + a + "," + b + "],\"pointages\":[" + c + "," + a + "]}");
        QTest::newRow("éléments plats d'un membre inconnu")
            << QByteArray("{\"autre\":[" + a + "," + b + "],\"pointages\":[" + c + "," + a + "]}");
        QTest::newRow("éléments plats d'un autre membre")
            << QByteArray("{\"bovins\":[" + a + "," + b + "],\"pointages\":[" + c + "," + a + "]}");
        QTest::newRow("liste à la racine") << QByteArray("[" + a + "," + b + "]");
        QByteArray beaucoup;
        for (int i = 0; i < 20000; ++i)
            beaucoup += element(QByteArray::number(i)) + ",";
        QTest::newRow("20 000 éléments") << liste(beaucoup + c);
        QTest::newRow("20 000 éléments, un mauvais au milieu")
            << liste(beaucoup.left(beaucoup.size() / 2) + "{\"id\":\"x\",\"vu\":tru}," + beaucoup.mid(beaucoup.size() / 2) + c);
    }
    void lectureDirecteCommeLesEvenements()
    {
        QFETCH(QByteArray, corps);
        const QString chemin = fichierDe(corps, QStringLiteral("directe.json"));
        QVERIFY(!chemin.isEmpty());
        const auto lire = [&](bool directe) {
            synchro::reglerLectureDirecte(directe);
            const auto texte = [](const synchro::PointageLigne &p) {
                return QStringList{p.id, p.travailleurId, p.type, p.horodatage, p.supprime ? "1" : "0", p.stamp}.join('|');
            };
            QStringList r;
            const synchro::LectureSnapshot pull = synchro::lireSnapshotFichier(chemin);
            r << QStringLiteral("pull: ") + pull.erreur;
            if (pull.snapshot) {
                for (const synchro::PointageLigne &p : pull.snapshot->pointages)
                    r << texte(p);
                for (auto it = pull.snapshot->refuses.cbegin(); it != pull.snapshot->refuses.cend(); ++it)
                    r << QStringLiteral("refusés %1: %2").arg(it.key(), it.value().join(','));
                QStringList membres(pull.snapshot->membres.cbegin(), pull.snapshot->membres.cend());
                membres.sort();
                r << QStringLiteral("membres: ") + membres.join(',');
            }
            const synchro::LectureSnapshot remplacement = synchro::lireSnapshotPourRemplacement(chemin);
            r << QStringLiteral("remplacement: ") + remplacement.erreur;
            if (remplacement.snapshot && remplacement.snapshot->fluxPointages) {
                const synchro::FluxPointages &flux = *remplacement.snapshot->fluxPointages;
                r << QStringLiteral("nombre: %1, doubles: %2").arg(flux.nombre).arg(flux.hashesEnDouble.size());
                flux.relire([&](const synchro::PointageLigne &p) { r << QStringLiteral("relu ") + texte(p); });
            }
            synchro::reglerLectureDirecte(true);
            return r;
        };
        const QStringList evenements = lire(false);
        const QStringList directe = lire(true);
        QFile::remove(chemin);
        QCOMPARE(directe, evenements);
    }

    // An element of the clockings' list cut by the end of a block is read whole, wherever the
    // cut falls: the elements around it are taken from the blocks, it is left to RapidJSON.
    void elementACheval_data()
    {
        QTest::addColumn<int>("avant"); // bytes before the block's end at which the element starts
        for (int avant = 0; avant <= 200; ++avant)
            QTest::addRow("%d", avant) << avant;
    }
    void elementACheval()
    {
        QFETCH(int, avant);
        constexpr qsizetype bloc = qsizetype(1) << 20;
        const auto element = [](const QByteArray &id) {
            return "{\"id\":\"" + id
                   + "\",\"travailleur_id\":\"t1\",\"type\":\"arrivee\",\"horodatage\":\"2024-03-01T08:00:00.000\","
                     "\"supprime\":false,\"updatedAt\":\"2024-04-01T00:00:00.000Z\"}";
        };
        QByteArray corps = "{\"pointages\":[";
        int n = 0;
        // Plain elements up to the cut, then the element that straddles it, then more.
        const qsizetype taille = element("00000000").size() + 1;
        while (corps.size() + taille <= bloc - avant)
            corps += element(QByteArray::number(n++).rightJustified(8, '0')) + ",";
        corps += QByteArray(bloc - avant - corps.size(), ' ');
        const int cheval = n;
        for (int i = 0; i < 3; ++i)
            corps += element(QByteArray::number(n++).rightJustified(8, '0')) + (i < 2 ? "," : "");
        corps += "]}";
        QCOMPARE(corps.indexOf(element(QByteArray::number(cheval).rightJustified(8, '0'))), bloc - avant);
        const QString chemin = fichierDe(corps, QStringLiteral("cheval.json"));
        QVERIFY(!chemin.isEmpty());
        const synchro::LectureSnapshot lu = synchro::lireSnapshotFichier(chemin);
        const synchro::LectureSnapshot remplacement = synchro::lireSnapshotPourRemplacement(chemin);
        QVERIFY2(lu.snapshot, qPrintable(lu.erreur));
        QVERIFY2(remplacement.snapshot, qPrintable(remplacement.erreur));
        QCOMPARE(lu.snapshot->pointages.size(), n);
        QVERIFY(lu.snapshot->refuses.isEmpty());
        for (int i = 0; i < n; ++i)
            QCOMPARE(lu.snapshot->pointages.at(i).id, QString::number(i).rightJustified(8, '0'));
        QCOMPARE(remplacement.snapshot->fluxPointages->nombre, n);
        int relus = 0;
        remplacement.snapshot->fluxPointages->relire([&](const synchro::PointageLigne &p) {
            if (p.id == QString::number(relus).rightJustified(8, '0'))
                ++relus;
        });
        QFile::remove(chemin);
        QCOMPARE(relus, n);
    }

    // A number where a value begins, cut by the end of a block wherever the cut falls: one past
    // what a double holds is passed over in a member no one reads, and refuses its row in a
    // field that is read; the clockings around it are read as ever.
    void nombreACheval_data()
    {
        QTest::addColumn<int>("avant"); // bytes before the block's end at which the number starts
        QTest::addColumn<bool>("lu");   // in a read field (a cattle count)
        for (const bool lu : {false, true})
            for (int avant = 0; avant <= 12; ++avant)
                QTest::addRow("%s, %d", lu ? "comptage" : "membre inconnu", avant) << avant << lu;
    }
    void nombreACheval()
    {
        QFETCH(int, avant);
        QFETCH(bool, lu);
        constexpr qsizetype bloc = qsizetype(1) << 20;
        const QByteArray element = "{\"id\":\"p1\",\"travailleur_id\":\"t1\",\"type\":\"arrivee\",\"horodatage\":"
                                   "\"2024-03-01T08:00:00.000\",\"supprime\":false,\"updatedAt\":\"2024-04-01T00:00:00.000Z\"}";
        QByteArray corps = "{\"pointages\":[" + element + "],\"remplissage\":\"";
        const QByteArray avantNombre = lu ? "\",\"bovins\":[{\"id\":\"b1\",\"date\":\"2024-03-01\",\"nombre\":"
                                          : "\",\"futur\":[";
        corps += QByteArray(bloc - avant - corps.size() - avantNombre.size(), 'r') + avantNombre;
        QCOMPARE(corps.size(), bloc - avant);
        corps += "1" + QByteArray(20, '0') + "e999" + (lu ? "}]" : "]") + ",\"pointages\":[" + element + "]}";
        const QString chemin = fichierDe(corps, QStringLiteral("nombre.json"));
        QVERIFY(!chemin.isEmpty());
        for (const bool directe : {true, false}) {
            synchro::reglerLectureDirecte(directe);
            const synchro::LectureSnapshot pull = synchro::lireSnapshotFichier(chemin);
            const synchro::LectureSnapshot remplacement = synchro::lireSnapshotPourRemplacement(chemin);
            synchro::reglerLectureDirecte(true);
            QVERIFY2(pull.snapshot, qPrintable(pull.erreur));
            QVERIFY2(remplacement.snapshot, qPrintable(remplacement.erreur));
            QCOMPARE(pull.snapshot->pointages.size(), 1);
            QCOMPARE(pull.snapshot->refuses.value(QStringLiteral("bovins")), lu ? QStringList{"b1"} : QStringList());
            QCOMPARE(remplacement.snapshot->refuses, pull.snapshot->refuses);
            QCOMPARE(remplacement.snapshot->fluxPointages->nombre, 1);
        }
        QFile::remove(chemin);
    }

    // The full replace's reading keeps no document of the snapshot and no list of its
    // clockings: a snapshot of about 150 MB raises the peak resident memory by a small part
    // of it, in the first reading and in the second one the store's transaction makes.
    void lectureEnFluxSansDocument()
    {
        TAVELIN_MESURER_SEUL();
        const QString chemin = m_temporaire.filePath(QStringLiteral("gros.json"));
        constexpr int nombre = 1000000;
        QVERIFY(ecrireSnapshot(chemin, nombre));
        QVERIFY(QFileInfo(chemin).size() > 140LL * 1024 * 1024);
        const test::PicMemoire pic;
        if (!pic.isValid())
            QSKIP("the peak resident memory cannot be reset here");
        qint64 lus = 0;
        const synchro::LectureSnapshot lecture = synchro::lireSnapshotPourRemplacement(chemin);
        QVERIFY2(lecture.snapshot, qPrintable(lecture.erreur));
        QVERIFY(lecture.snapshot->fluxPointages);
        QVERIFY(lecture.snapshot->pointages.isEmpty());
        lecture.snapshot->fluxPointages->relire([&lus](const synchro::PointageLigne &) { ++lus; });
        const double hausse = pic.hausseMio();
        QFile::remove(chemin);
        QCOMPARE(lecture.snapshot->fluxPointages->nombre, qint64(nombre));
        QCOMPARE(lus, nombre);
        QCOMPARE(lecture.snapshot->travailleurs.size(), 1);
        QVERIFY2(hausse < 64, qPrintable(QString::number(hausse)));
    }

    // Written while the snapshot downloads, after the push read the tables: a new clocking, one
    // under an id the snapshot also holds (older there), and a leave request stay as written.
    void ecritPendantLeRemplacementEnFlux()
    {
        test::ServeurCapricieux bancal;
        QVERIFY(bancal.start());
        bancal.repondreParDefaut(200, "{}");
        bancal.repondre(QStringLiteral("/api/health"), 200, R"({"status":"ok"})");
        bancal.repondre(QStringLiteral("/api/sync/push"), 200, R"({"status":"ok"})");
        // The snapshot empties the absences: the request written meanwhile must stand over that.
        QByteArray corps = snapshotVarie(3000, {}, false);
        corps.insert(1, R"("absences":[],)");
        bancal.repondre(QStringLiteral("/api/sync/pull"), 200, corps);
        bancal.retenir(QStringLiteral("/api/sync/pull"));
        SyncService::apiBaseUrl = bancal.apiBaseUrl();
        SyncService::apiToken.clear();
        bool ecrit = false;
        connect(&bancal, &test::ServeurCapricieux::retenue, this, [&] {
            [](test::ServeurCapricieux *serveur, bool *fait) -> QCoro::Task<> {
                try {
                    co_await DatabaseHelper::instance().insertPointage(
                        Pointage("pendant", "t1", TypePointage::arrivee, DateHeure::local(2024, 6, 3, 8, 0, 0)));
                    co_await DatabaseHelper::instance().insertPointage(
                        Pointage("ps-7", "t1", TypePointage::finJournee, DateHeure::local(2024, 6, 3, 17, 0, 0)));
                    co_await DatabaseHelper::instance().insertAbsence(
                        Absence("a-pendant", "t1", TypeAbsence::conge, "2025-09-01", "2025-09-05", std::nullopt,
                                {.statut = Absence::statutEnAttente()}));
                    *fait = true;
                } catch (...) {
                }
                serveur->liberer();
            }(&bancal, &ecrit);
        });
        const QVariantMap r = test::await(SyncService().synchroniserEtRemplacerLocalDepuisServeur()).toMap();
        QVERIFY2(!r.contains(QStringLiteral("error")), qPrintable(r.value(QStringLiteral("error")).toString()));
        QVERIFY(ecrit);
        const auto valeur = [](const char *sql) {
            const QList<QVariantMap> l = test::lignes(QString::fromUtf8(sql));
            return l.isEmpty() ? QStringLiteral("(aucune ligne)") : l.first().first().toString();
        };
        QCOMPARE(valeur("SELECT COUNT(*) FROM pointages"), QStringLiteral("3001"));
        QCOMPARE(valeur("SELECT synced || ' ' || substr(horodatage, 1, 10) FROM pointages WHERE id = 'pendant'"),
                 QStringLiteral("0 2024-06-03"));
        QCOMPARE(valeur("SELECT synced || ' ' || type || ' ' || substr(horodatage, 1, 10) FROM pointages WHERE id = 'ps-7'"),
                 QStringLiteral("0 fin_journee 2024-06-03"));
        QCOMPARE(valeur("SELECT statut FROM absences WHERE id = 'a-pendant'"), Absence::statutEnAttente());
    }

    // A store that already holds most of the snapshot keeps its clockings in place and writes
    // only what differs; the outcome, counters included, is that of emptying and refilling,
    // table by table and column by column. A snapshot whose file fails at its last element on
    // the reading inside the transaction leaves the store as it was, in place too.
    void remplacementEnPlaceCommeLeRemplissage_data()
    {
        QTest::addColumn<QByteArray>("dernier");
        QTest::addColumn<bool>("casse"); // the last element is broken after the first reading
        QTest::newRow("toutes les règles") << pointageTexte("ps-fin", "t2") << false;
        QTest::newRow("dernier élément cassé à la seconde lecture") << pointageTexte("ps-fin", "t2") << true;
    }
    void remplacementEnPlaceCommeLeRemplissage()
    {
        QFETCH(QByteArray, dernier);
        QFETCH(bool, casse);
        const QString chemin = m_temporaire.filePath(QStringLiteral("en_place.json"));
        const QByteArray corps = snapshotEnPlace(dernier);
        const QString rowidEgal = QStringLiteral("SELECT rowid FROM pointages WHERE id = '00000000-0000-4000-8000-000000000001'");
        struct Issue
        {
            QList<QVariantMap> photo;
            QVariantMap compteurs;
            QString erreur;
            qlonglong rowid = 0;
        };
        // Both runs start from the same file.
        ecrireCasEnPlace();
        const QString fichier = QDir::currentPath() + QStringLiteral("/databases/tavelin.db");
        DatabaseHelper::resetForTesting();
        QFile::remove(fichier + QStringLiteral(".modele"));
        QVERIFY(QFile::copy(fichier, fichier + QStringLiteral(".modele")));
        const auto remplacer = [&](bool complet) {
            Issue issue;
            DatabaseHelper::resetForTesting();
            QFile::remove(fichier);
            if (!QFile::copy(fichier + QStringLiteral(".modele"), fichier))
                return issue;
            test::await(DatabaseHelper::instance().database());
            const QList<QVariantMap> avant = photo();
            QFile f(chemin);
            if (!f.open(QIODevice::WriteOnly) || f.write(corps) != corps.size())
                return issue;
            f.close();
            synchro::LectureSnapshot lecture = synchro::lireSnapshotPourRemplacement(chemin);
            if (!lecture.snapshot) {
                issue.erreur = lecture.erreur;
                return issue;
            }
            if (casse) {
                QByteArray abime = corps;
                abime.replace(abime.lastIndexOf("\"type\":\"arrivee\""), 16, "\"type\":[1,2,3,4]");
                if (f.open(QIODevice::WriteOnly))
                    f.write(abime);
                f.close();
            }
            MagasinSync::setRemplacementCompletForce(complet);
            try {
                issue.compteurs = test::await(db().remplacerDepuisSync(std::move(*lecture.snapshot),
                                                                       synchro::ImageEnvoi{{QStringLiteral("absences"), {}}}));
            } catch (const std::exception &e) {
                issue.erreur = QString::fromUtf8(e.what());
                if (photo() != avant)
                    issue.erreur += QStringLiteral(" (store changed)");
            }
            MagasinSync::setRemplacementCompletForce(false);
            issue.photo = photo();
            issue.rowid = test::valeur(rowidEgal).toLongLong();
            QFile::remove(chemin);
            return issue;
        };
        const Issue rempli = remplacer(true);
        const Issue enPlace = remplacer(false);
        QCOMPARE(enPlace.erreur.isEmpty(), !casse);
        QVERIFY2(!enPlace.erreur.contains(QStringLiteral("(store changed)")), qPrintable(enPlace.erreur));
        QCOMPARE(enPlace.erreur, rempli.erreur);
        QCOMPARE(enPlace.compteurs, rempli.compteurs);
        for (qsizetype i = 0; i < std::max(enPlace.photo.size(), rempli.photo.size()); ++i)
            QCOMPARE(enPlace.photo.value(i), rempli.photo.value(i));
        if (casse)
            return;
        // Left where it stood, not written again.
        QCOMPARE(enPlace.rowid, 1000);
        QCOMPARE(enPlace.compteurs.value(QStringLiteral("pointagesRefused")).toInt(), 3);
        QCOMPARE(test::lignes(QStringLiteral("PRAGMA integrity_check")).first().first().toString(), QStringLiteral("ok"));
    }

    // The pull reads the clockings as a stream and writes only the newer ones: the same
    // counters and the same store as the pull of the whole document, over the same store
    // (that of casEnPlace()).
    void pullEnFluxCommeLeDocument_data()
    {
        QTest::addColumn<QByteArray>("corps");
        constexpr int n = 300;
        QTest::newRow("toutes les règles") << snapshotEnPlace(pointageTexte("ps-fin", "t2"));
        QTest::newRow("même id au premier et au dernier")
            << snapshotVarie(n, {{0, pointageTexte("p1")}, {-1, pointageTexte("p1", "t2")}}, false);
        QTest::newRow("même id, le second avec un stamp refusé")
            << snapshotVarie(n, {{10, pointageTexte("p2")}, {n - 10, pointageTexte("p2", "t1", R"("2024-03-01T08:00:00.000")", "zzzz")}}, false);
        QTest::newRow("travailleur écrit après ses pointages")
            << snapshotVarie(n, {{n / 2, pointageTexte("de-t2", "t2")}}, true);
        QTest::newRow("travailleur absent")
            << snapshotVarie(n, {{-1, pointageTexte("00000000-0000-4000-8000-000000000002", "t9")}}, true);
        QTest::newRow("plus récent ici et là-bas")
            << snapshotVarie(n, {{0, pointageTexte("00000000-0000-4000-8000-000000000003", "t1", R"("2024-03-09T08:00:00.000")", "2024-04-04T00:00:00.000Z")},
                                 {1, pointageTexte("00000000-0000-4000-8000-000000000004", "t2")},
                                 {2, pointageTexte("eg-texte", "t2", R"("2024-03-09T08:00:00.000")", "2024-04-01T00:00:00.000Z")}}, false);
        QTest::newRow("élément invalide au dernier") << snapshotVarie(n, {{-1, pointageTexte("ps-x", "t1", "5")}}, false);
    }
    void pullEnFluxCommeLeDocument()
    {
        QFETCH(QByteArray, corps);
        ecrireCasEnPlace();
        const QString fichier = QDir::currentPath() + QStringLiteral("/databases/tavelin.db");
        DatabaseHelper::resetForTesting();
        QFile::remove(fichier + QStringLiteral(".modele"));
        QVERIFY(QFile::copy(fichier, fichier + QStringLiteral(".modele")));
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        serveur.repondre(QStringLiteral("/api/sync/pull"), 200, corps);
        const auto tirer = [&](bool enFlux) {
            DatabaseHelper::resetForTesting();
            QFile::remove(fichier);
            QFile::copy(fichier + QStringLiteral(".modele"), fichier);
            test::await(DatabaseHelper::instance().database());
            const QVariantMap r = (enFlux ? test::await(SyncService().pull())
                                          : test::await(SyncService().pull(QJsonDocument::fromJson(corps).object())))
                                      .toMap();
            return std::pair{r, photo()};
        };
        const auto [document, photoDocument] = tirer(false);
        const auto [flux, photoFlux] = tirer(true);
        QCOMPARE(flux, document);
        for (qsizetype i = 0; i < std::max(photoFlux.size(), photoDocument.size()); ++i)
            QCOMPARE(photoFlux.value(i), photoDocument.value(i));
        QCOMPARE(test::lignes(QStringLiteral("PRAGMA integrity_check")).first().first().toString(), QStringLiteral("ok"));
    }

    // A pull that finds nothing newer writes nothing: the store's file and its log keep their
    // bytes.
    void pullSansRienDeNouveau()
    {
        ecrireCasEnPlace();
        test::ServeurCapricieux serveur;
        QVERIFY(serveur.start());
        utiliser(serveur);
        serveur.repondre(QStringLiteral("/api/sync/pull"), 200, snapshotEnPlace(pointageTexte("ps-fin", "t2")));
        const QVariantMap premier = test::await(SyncService().pull()).toMap();
        QVERIFY2(!premier.contains(QStringLiteral("error")), qPrintable(premier.value(QStringLiteral("error")).toString()));
        QVERIFY(premier.value(QStringLiteral("pointagesInserted")).toInt() > 0);
        const QString fichier = QDir::currentPath() + QStringLiteral("/databases/tavelin.db");
        const auto octets = [](const QString &chemin) {
            QFile f(chemin);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(illisible)");
        };
        const QByteArray base = octets(fichier);
        const QByteArray journal = octets(fichier + QStringLiteral("-wal"));
        // Another connection holds the write lock meanwhile: a pull that needs none goes through.
        QVariantMap second;
        {
            QSqlDatabase autre = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("verrou"));
            autre.setDatabaseName(fichier);
            QVERIFY(autre.open());
            QSqlQuery verrou(autre);
            QVERIFY(verrou.exec(QStringLiteral("BEGIN IMMEDIATE")));
            second = test::await(SyncService().pull()).toMap();
            QVERIFY(verrou.exec(QStringLiteral("ROLLBACK")));
            verrou = QSqlQuery();
            autre.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("verrou"));
        QVERIFY2(!second.contains(QStringLiteral("error")), qPrintable(second.value(QStringLiteral("error")).toString()));
        QCOMPARE(second.value(QStringLiteral("pointagesInserted")).toInt() + second.value(QStringLiteral("pointagesUpdated")).toInt(), 0);
        QVERIFY(octets(fichier) == base);
        QVERIFY(octets(fichier + QStringLiteral("-wal")) == journal);
    }

    void reglagesDeLaConfiguration()
    {
        Configuration cfg;
        cfg.serveur.delaiRemplacementConnexion = 45;
        cfg.serveur.tailleMaxReponseMo = 300;
        Configuration::installer(cfg);
        test::await(SyncService::chargerConfig());
        QCOMPARE(SyncService::delaiRemplacementConnexionMs, 45000);
        QCOMPARE(SyncService::tailleMaxReponse, qint64(300) * 1024 * 1024);
        Configuration::installer(Configuration{});
        test::await(SyncService::chargerConfig());
        QCOMPARE(SyncService::delaiRemplacementConnexionMs, 120000);
        QCOMPARE(SyncService::tailleMaxReponse, qint64(2048) * 1024 * 1024);
    }
};

QTEST_GUILESS_MAIN(TestSyncFlux)
#include "tst_sync_flux.moc"
