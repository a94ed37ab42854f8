#include "database/database.h"
#include "database/database_helper.h"
#include "database/database_schema.h"

#include "support/await.h"
#include "support/fichier_non_modifiable.h"
#include "services/sync_service.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Stamp given to rows, and as the column default to updated_at, in fixtures at version 9 or later;
// the migration test tells it apart from a stamp written by the upgrade.
const QString kOldStamp = QStringLiteral("2024-05-05T10:00:00.000Z");
// Tables that receive updated_at at step 9; buildFixture stamps their rows, and the migration test
// rewrites their migrated default before comparing shapes.
const QStringList kStampedAtStep9 = {
    QStringLiteral("groupes_fonction"), QStringLiteral("travailleurs"),  QStringLiteral("pointages"),
    QStringLiteral("bovins_journalier"), QStringLiteral("jours_feries"), QStringLiteral("notifications_email"),
};

// The layouts older builds left behind: the first one, then what each later version added.
QStringList fixtureStep(int version)
{
    // Each case returns only the statements that version added; buildFixture applies cases 1 up to
    // the version asked for, in order, so version 5 means the statements of cases 1 to 5. Versions
    // without a case add nothing.
    switch (version) {
    case 1:
        return {
            "CREATE TABLE groupes_fonction (id TEXT PRIMARY KEY, nom TEXT NOT NULL, description TEXT, "
            "couleur TEXT NOT NULL DEFAULT 'FF2196F3')",
            "CREATE TABLE travailleurs (id TEXT PRIMARY KEY, nom TEXT NOT NULL, prenom TEXT NOT NULL, "
            "groupe_fonction_id TEXT NOT NULL REFERENCES groupes_fonction(id) ON DELETE CASCADE, photo_url TEXT)",
            "CREATE TABLE pointages (id TEXT PRIMARY KEY, "
            "travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE, "
            "type TEXT NOT NULL, horodatage TEXT NOT NULL, synced INTEGER NOT NULL DEFAULT 0)",
            "CREATE INDEX idx_pointages_travailleur ON pointages (travailleur_id)",
            "CREATE INDEX idx_pointages_horodatage ON pointages (horodatage)",
            "CREATE INDEX idx_travailleurs_groupe ON travailleurs (groupe_fonction_id)",
        };
    case 2:
        return {"ALTER TABLE travailleurs ADD COLUMN heures_hebdo REAL NOT NULL DEFAULT 38.0"};
    case 3:
        return {"ALTER TABLE groupes_fonction ADD COLUMN ordre INTEGER NOT NULL DEFAULT 0"};
    case 4:
        return {
            "CREATE TABLE parametres (cle TEXT PRIMARY KEY, valeur TEXT NOT NULL)",
            "CREATE TABLE notifications_email (id TEXT PRIMARY KEY, travailleur_nom TEXT NOT NULL, "
            "date_absence TEXT NOT NULL, destinataires TEXT NOT NULL, envoye INTEGER NOT NULL DEFAULT 0, "
            "date_creation TEXT NOT NULL)",
        };
    case 5:
        return {
            "ALTER TABLE travailleurs ADD COLUMN societe TEXT",
            "ALTER TABLE travailleurs ADD COLUMN regime TEXT",
            "CREATE TABLE bovins_journalier (id TEXT PRIMARY KEY, date TEXT NOT NULL UNIQUE, "
            "nombre INTEGER NOT NULL DEFAULT 0)",
        };
    case 6:
        return {"CREATE TABLE travailleur_groupes ("
                "travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE, "
                "groupe_id TEXT NOT NULL REFERENCES groupes_fonction(id) ON DELETE CASCADE, "
                "PRIMARY KEY (travailleur_id, groupe_id))"};
    case 7:
        return {
            "ALTER TABLE groupes_fonction ADD COLUMN supprime INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE travailleurs ADD COLUMN supprime INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE pointages ADD COLUMN supprime INTEGER NOT NULL DEFAULT 0",
        };
    case 8:
        return {"CREATE TABLE jours_feries (id TEXT PRIMARY KEY, date TEXT NOT NULL, nom TEXT NOT NULL, "
                "recurrent INTEGER NOT NULL DEFAULT 0)"};
    case 9: {
        // One ALTER per stamped table with kOldStamp as the default, so rows present then and rows
        // added later without a stamp both read kOldStamp.
        QStringList statements;
        for (const QString &table : kStampedAtStep9)
            statements.append(QStringLiteral("ALTER TABLE %1 ADD COLUMN updated_at TEXT NOT NULL DEFAULT '%2'")
                                  .arg(table, kOldStamp));
        return statements;
    }
    case 10:
        // After the rename, rows written at version 10 or later use statut_particulier, which
        // buildFixture follows when it fills that column.
        return {
            "ALTER TABLE travailleurs ADD COLUMN archive INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE travailleurs RENAME COLUMN regime TO statut_particulier",
        };
    case 11:
        return {
            "CREATE TABLE absences (id TEXT PRIMARY KEY, "
            "travailleur_id TEXT NOT NULL REFERENCES travailleurs(id) ON DELETE CASCADE, "
            "type TEXT NOT NULL DEFAULT 'conge', date_debut TEXT NOT NULL, date_fin TEXT NOT NULL, "
            "commentaire TEXT, supprime INTEGER NOT NULL DEFAULT 0, updated_at TEXT NOT NULL DEFAULT '')",
            "CREATE INDEX idx_absences_travailleur ON absences (travailleur_id)",
            "CREATE INDEX idx_absences_dates ON absences (date_debut, date_fin)",
        };
    case 12:
        // The drop loses nothing, because buildFixture inserts settings only after every step has
        // run.
        return {
            "DROP TABLE parametres",
            "CREATE TABLE parametres (id TEXT PRIMARY KEY, cle TEXT NOT NULL UNIQUE, valeur TEXT NOT NULL, "
            "updated_at TEXT NOT NULL DEFAULT '')",
        };
    case 13:
        return {"ALTER TABLE notifications_email ADD COLUMN lu INTEGER NOT NULL DEFAULT 0"};
    case 14:
        return {
            "CREATE TABLE utilisateurs_app (id TEXT PRIMARY KEY, login TEXT NOT NULL UNIQUE, "
            "mot_de_passe_hash TEXT NOT NULL, est_admin INTEGER NOT NULL DEFAULT 0, groupes_visibles TEXT, "
            "onglets_visibles TEXT, updated_at TEXT NOT NULL DEFAULT '')",
            "ALTER TABLE travailleurs ADD COLUMN en_ordre INTEGER NOT NULL DEFAULT 1",
            "ALTER TABLE bovins_journalier ADD COLUMN incidents TEXT",
        };
    case 15:
        return {
            "ALTER TABLE utilisateurs_app ADD COLUMN est_approbateur_conges INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE utilisateurs_app ADD COLUMN est_compte_personnel INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE utilisateurs_app ADD COLUMN travailleur_id TEXT",
            "ALTER TABLE absences ADD COLUMN statut TEXT NOT NULL DEFAULT 'approuve'",
            "ALTER TABLE absences ADD COLUMN type_libelle TEXT",
            "ALTER TABLE absences ADD COLUMN demande_par TEXT",
        };
    case 16:
        return {"ALTER TABLE groupes_fonction ADD COLUMN masque INTEGER NOT NULL DEFAULT 0"};
    case 17: {
        // Eleven document columns, all nullable and without a default, so a migrated worker reads
        // NULL in each.
        QStringList statements;
        for (const char *column : {"date_validite_carte_identite TEXT", "date_debut_demande_a1 TEXT",
                                   "date_fin_demande_a1 TEXT", "date_debut_document_a1 TEXT",
                                   "date_fin_document_a1 TEXT", "numero_limosa TEXT", "date_debut_limosa TEXT",
                                   "date_fin_limosa TEXT", "contrat_signe INTEGER", "date_debut_contrat TEXT",
                                   "date_fin_contrat TEXT"})
            statements.append(QStringLiteral("ALTER TABLE travailleurs ADD COLUMN %1").arg(QLatin1String(column)));
        return statements;
    }
    }
    // Reached for 0, for negative versions and for any version past 17.
    return {};
}

// Statements with no values go through executeOnce, the others through execute with the values
// bound in order.
void run(SqlConnection &c, const QString &sql, const QVariantList &args = {})
{
    if (args.isEmpty())
        c.executeOnce(sql);
    else
        c.execute(sql, args);
}

// A file at `version` holding a few rows in every table that version had.
void buildFixture(const QString &path, int version)
{
    // A Database with no initialiser, so the file holds only what this function writes; the whole
    // fixture is one transaction, and wait() blocks until it is written.
    Database raw(path, {});
    raw.transaction([version](SqlConnection &c) {
           // Version 0 or below leaves an empty file whose user_version is left to the caller.
           if (version <= 0)
               return;
           // All steps run before any row is inserted, so each insert sees the final layout of
           // that version and can name every column it has.
           for (int v = 1; v <= version; ++v)
               for (const QString &sql : fixtureStep(v))
                   run(c, sql);
           const bool stamped = version >= 9;
           // QVariantMap keeps its keys sorted, and keys() and values() follow the same order, so
           // columns and bound values line up: {id, nom, couleur} gives 'INSERT INTO
           // groupes_fonction (couleur,id,nom) VALUES (?,?,?)'. From version 9 on, stamped tables
           // also get updated_at = kOldStamp.
           auto insert = [&](const QString &table, QVariantMap values) {
               if (stamped && kStampedAtStep9.contains(table))
                   values.insert(QStringLiteral("updated_at"), kOldStamp);
               QStringList marks;
               for (int i = 0; i < values.size(); ++i)
                   marks.append(QStringLiteral("?"));
               run(c, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                          .arg(table, values.keys().join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                   values.values());
           };
           insert(QStringLiteral("groupes_fonction"), {{"id", "g-1"}, {"nom", "Abattoir"}, {"couleur", "FFF44336"}});
           insert(QStringLiteral("groupes_fonction"), {{"id", "g-2"}, {"nom", "PAT"}, {"couleur", "FFFF9800"}});
           insert(QStringLiteral("travailleurs"), {{"id", "w-1"}, {"nom", "Dupont"}, {"prenom", "Léa"},
                                                   {"groupe_fonction_id", "g-1"}});
           // Martin's group id matches no group, and clocking p-2 below names no worker: rows that
           // point nowhere, which the migration must keep.
           insert(QStringLiteral("travailleurs"), {{"id", "w-2"}, {"nom", "Martin"}, {"prenom", "Jean"},
                                                   {"groupe_fonction_id", ""}});
           insert(QStringLiteral("travailleurs"), {{"id", "w-3"}, {"nom", "Leroy"}, {"prenom", "Zoé"},
                                                   {"groupe_fonction_id", "g-2"}});
           // From version 5 Léa gets a company and a status, written to regime before version 10
           // and to its renamed column afterwards.
           if (version >= 5)
               run(c, QStringLiteral("UPDATE travailleurs SET societe = 'Viandes SA', %1 = 'étudiant' WHERE id = 'w-1'")
                          .arg(version >= 10 ? QStringLiteral("statut_particulier") : QStringLiteral("regime")));
           // From version 6 Léa belongs to both groups through the membership table; older files
           // have no such table.
           if (version >= 6) {
               insert(QStringLiteral("travailleur_groupes"), {{"travailleur_id", "w-1"}, {"groupe_id", "g-1"}});
               insert(QStringLiteral("travailleur_groupes"), {{"travailleur_id", "w-1"}, {"groupe_id", "g-2"}});
           }
           insert(QStringLiteral("pointages"), {{"id", "p-1"}, {"travailleur_id", "w-1"}, {"type", "arrivee"},
                                                {"horodatage", "2024-05-06T07:00:00.000"}, {"synced", 1}});
           insert(QStringLiteral("pointages"), {{"id", "p-2"}, {"travailleur_id", "nobody"}, {"type", "absent"},
                                                {"horodatage", "2024-05-06T07:01:00.000"}});
           if (version >= 4) {
               // Before version 12 settings are keyed by cle alone; from 12 they also need an id
               // and a stamp, given here as 'param-' plus the key.
               for (const auto &[cle, valeur] : {std::pair{"societes", "Viandes SA;Transports"},
                                                 std::pair{"email_destinataires", "rh@example.com"}}) {
                   QVariantMap row{{"cle", cle}, {"valeur", valeur}};
                   if (version >= 12) {
                       row.insert(QStringLiteral("id"), QStringLiteral("param-%1").arg(QLatin1String(cle)));
                       row.insert(QStringLiteral("updated_at"), kOldStamp);
                   }
                   insert(QStringLiteral("parametres"), row);
               }
               QVariantMap notice{{"id", "n-1"}, {"travailleur_nom", "Léa Dupont"}, {"date_absence", "06/05/2024"},
                                  {"destinataires", "rh@example.com"}, {"envoye", 1},
                                  {"date_creation", "2024-05-06T07:01:00.000Z"}};
               // lu exists only from version 13; the notice is marked read there, so a migration
               // from earlier must show 0 instead.
               if (version >= 13)
                   notice.insert(QStringLiteral("lu"), 1);
               insert(QStringLiteral("notifications_email"), notice);
           }
           if (version >= 5)
               insert(QStringLiteral("bovins_journalier"), {{"id", "b-1"}, {"date", "2024-05-06"}, {"nombre", 42}});
           if (version >= 8)
               insert(QStringLiteral("jours_feries"), {{"id", "h-1"}, {"date", "06-24"}, {"nom", "Fête locale"},
                                                       {"recurrent", 1}});
           if (version >= 11)
               insert(QStringLiteral("absences"), {{"id", "a-1"}, {"travailleur_id", "w-3"}, {"type", "maladie"},
                                                   {"date_debut", "2024-05-01"}, {"date_fin", "2024-05-03"},
                                                   {"updated_at", kOldStamp}});
           if (version >= 14)
               insert(QStringLiteral("utilisateurs_app"), {{"id", "u-1"}, {"login", "chef"},
                                                           {"mot_de_passe_hash", "hash"}, {"updated_at", kOldStamp}});
           // Set inside the transaction, so the version and the layout are written together.
           c.setUserVersion(version);
       })
        .wait();
}

// A connection of the test thread itself, so that failed checks are reported where they run.
class DirectConnection
{
public:
    // Each instance takes a new connection name from s_count, so several can be open at once
    // without replacing one another in QSqlDatabase's registry; a failed open ends the run through
    // qFatal.
    explicit DirectConnection(const QString &path)
        : m_name(QStringLiteral("direct-%1").arg(++s_count))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(path);
        if (!db.open())
            qFatal("cannot open %s", qPrintable(path));
        m_connection = std::make_unique<SqlConnection>(db);
    }
    // The SqlConnection is released before the connection is closed and its name removed, so
    // nothing built on it outlives the connection.
    ~DirectConnection()
    {
        m_connection.reset();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    SqlConnection &sql() { return *m_connection; }

private:
    static inline int s_count = 0;
    QString m_name;
    std::unique_ptr<SqlConnection> m_connection;
};

// Names of the application's tables in name order, leaving out SQLite's own sqlite_ tables;
// kTables is listed in the same order so the two compare directly.
QStringList tableNames(SqlConnection &c)
{
    QStringList names;
    for (const auto &row : c.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

QStringList indexNames(SqlConnection &c)
{
    QStringList names;
    for (const auto &row : c.select(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name")))
        names.append(row.value(QStringLiteral("name")).toString());
    return names;
}

// NULL is written out as the word, so a NULL and an empty string give different text in shapes,
// dumps and column lists.
QString text(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("NULL") : value.toString();
}

// Each table's columns (in name order: migrated columns come at the end), references and
// indexes, as comparable text.
QMap<QString, QStringList> shape(SqlConnection &c)
{
    QMap<QString, QStringList> result;
    for (const QString &table : tableNames(c)) {
        QStringList lines;
        for (const auto &col : c.select(QStringLiteral("SELECT * FROM pragma_table_info(?)"), {table}))
            lines.append(QStringLiteral("column %1 %2 notnull=%3 default=%4 pk=%5")
                             .arg(text(col.value("name")), text(col.value("type")), text(col.value("notnull")),
                                  text(col.value("dflt_value")), text(col.value("pk"))));
        for (const auto &fk : c.select(QStringLiteral("SELECT * FROM pragma_foreign_key_list(?)"), {table}))
            lines.append(QStringLiteral("reference %1 -> %2(%3) on delete %4")
                             .arg(text(fk.value("from")), text(fk.value("table")), text(fk.value("to")),
                                  text(fk.value("on_delete"))));
        // Indexes include the ones SQLite makes for keys and UNIQUE, told apart by origin, each
        // listed with its columns in key order.
        for (const auto &index : c.select(QStringLiteral("SELECT * FROM pragma_index_list(?)"), {table})) {
            QStringList columns;
            for (const auto &col : c.select(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"),
                                            {index.value("name")}))
                columns.append(text(col.value("name")));
            lines.append(QStringLiteral("index %1 unique=%2 origin=%3 (%4)")
                             .arg(text(index.value("name")), text(index.value("unique")), text(index.value("origin")),
                                  columns.join(QLatin1Char(','))));
        }
        lines.sort();
        result.insert(table, lines);
    }
    return result;
}

// Everything in the file: version, schema text and every row.
QStringList dump(const QString &path)
{
    Database raw(path, {});
    return raw
        .run([](SqlConnection &c) {
            QStringList lines{QStringLiteral("version %1").arg(c.userVersion())};
            // Every sqlite_master entry, whether table, index, view or trigger, with the SQL that
            // created it.
            for (const auto &row : c.select(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")))
                lines.append(text(row.value("type")) + ' ' + text(row.value("name")) + ' ' + text(row.value("sql")));
            for (const QString &table : tableNames(c)) {
                // Rows in rowid order, so a reordering shows as a difference; each value is
                // written as column=value in the map's key order.
                for (const auto &row : c.select(QStringLiteral("SELECT * FROM %1 ORDER BY rowid")
                                                    .arg(SqlConnection::quoteIdentifier(table)))) {
                    QStringList values;
                    for (auto it = row.begin(); it != row.end(); ++it)
                        values.append(it.key() + '=' + text(it.value()));
                    lines.append(table + ": " + values.join(QLatin1Char(' ')));
                }
            }
            return lines;
        })
        .wait();
}

// Values of one column across the rows, as text, with NULL written out.
QStringList column(const QList<QVariantMap> &rows, const char *name)
{
    QStringList values;
    for (const auto &row : rows)
        values.append(text(row.value(QLatin1String(name))));
    return values;
}

// Lower-case UUID text whose version digit is 4 and whose variant digit is one of 8, 9, a or b.
bool isUuidV4(const QString &id)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return form.match(id).hasMatch();
}

// A UTC stamp with milliseconds, or with three more digits for microseconds, ending in Z, such as
// kOldStamp.
bool isStamp(const QString &stamp)
{
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}\\.\\d{3}(\\d{3})?Z$"));
    return form.match(stamp).hasMatch();
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void helperCreatesFileUnderWorkingDirectory();
    void freshFileHasSchemaAndSeeds();
    void reopeningAddsNothingAndReferencesAreNotEnforced();
    void migration_data();
    void migration();
    void failedOpenLeavesFileAsItWas_data();
    void failedOpenLeavesFileAsItWas();
    void currentVersionLeftAlone_data();
    void currentVersionLeftAlone();
    void helperWritesAheadAndSyncsEveryCommit();
    void helperRefusesNewerFile();
    void unwritableFileFailsTheOpen();
    void lockedFileFailsTheOpen();
    void migratedHolidaysFoldWithAnotherStores();
};

// The application's tables in name order, as tableNames returns them.
const QStringList kTables = {"absences", "bovins_journalier", "groupes_fonction", "jours_feries",
                             "notifications_email", "notifications_visa", "parametres", "pointages",
                             "travailleur_groupes", "travailleurs", "utilisateurs_app"};

void TestSchema::helperCreatesFileUnderWorkingDirectory()
{
    // The helper places its file relative to the working directory, so the directory is switched
    // before the helper is reset and awaited, and switched back at once.
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    DatabaseHelper::resetForTesting();
    Database *db = test::await(DatabaseHelper::instance().database());
    QDir::setCurrent(previous);
    QCOMPARE(db->filePath(), QDir(dir.path()).absoluteFilePath(QStringLiteral("databases/tavelin.db")));
    QVERIFY(QFile::exists(db->filePath()));
    {
        DirectConnection direct(db->filePath());
        SqlConnection &c = direct.sql();
        // Read on the test thread through a second connection while the helper still holds the
        // file.
        QCOMPARE(c.userVersion(), 18);
        const QStringList tables = tableNames(c);
        for (const QString &table : kTables)
            QVERIFY2(tables.contains(table), qPrintable(table));
        // Six seed groups and sixteen seed holidays.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM groupes_fonction")).toInt(), 6);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM jours_feries")).toInt(), 16);
    }
    // Reset again so later tests do not reach a store inside this temporary directory, which goes
    // away with dir.
    DatabaseHelper::resetForTesting();
}

void TestSchema::freshFileHasSchemaAndSeeds()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databases/tavelin.db"));
    // Opened with the schema initialiser on a path whose directory does not exist yet.
    Database db(path, &DatabaseSchema::initialiser);
    test::await(db.ensureOpen());
    {
        DirectConnection direct(path);
        SqlConnection &c = direct.sql();
        QCOMPARE(c.userVersion(), 18);
        QCOMPARE(tableNames(c), kTables);
        // Only the indexes the schema names: SQLite's own key indexes are left out by the sqlite_
        // filter.
        QCOMPARE(indexNames(c),
                 (QStringList{"idx_absences_dates", "idx_absences_travailleur", "idx_notifications_visa_echeance",
                              "idx_pointages_horodatage", "idx_pointages_travailleur", "idx_travailleurs_groupe"}));

        // Columns in their declared order.
        const QMap<QString, QStringList> columns{
            {"groupes_fonction", {"id", "nom", "description", "couleur", "ordre", "supprime", "masque", "updated_at"}},
            {"travailleurs",
             {"id", "nom", "prenom", "groupe_fonction_id", "photo_url", "heures_hebdo", "societe",
              "statut_particulier", "date_validite_carte_identite", "date_debut_demande_a1", "date_fin_demande_a1",
              "date_debut_document_a1", "date_fin_document_a1", "numero_limosa", "date_debut_limosa",
              "date_fin_limosa", "contrat_signe", "date_debut_contrat", "date_fin_contrat", "supprime", "archive",
              "en_ordre", "updated_at"}},
            {"pointages", {"id", "travailleur_id", "type", "horodatage", "synced", "supprime", "updated_at"}},
            {"travailleur_groupes", {"travailleur_id", "groupe_id"}},
            {"parametres", {"id", "cle", "valeur", "updated_at"}},
            {"notifications_email",
             {"id", "travailleur_nom", "date_absence", "destinataires", "envoye", "lu", "date_creation", "updated_at"}},
            {"notifications_visa",
             {"id", "travailleur_id", "travailleur_nom", "societe", "document_type", "date_echeance",
              "periode_rappel", "date_rappel", "destinataires", "envoye", "lu", "date_creation", "updated_at"}},
            {"bovins_journalier", {"id", "date", "nombre", "incidents", "updated_at"}},
            {"jours_feries", {"id", "date", "nom", "recurrent", "updated_at"}},
            {"absences",
             {"id", "travailleur_id", "type", "type_libelle", "date_debut", "date_fin", "commentaire", "supprime",
              "statut", "demande_par", "updated_at"}},
            {"utilisateurs_app",
             {"id", "login", "mot_de_passe_hash", "est_admin", "est_approbateur_conges", "est_compte_personnel",
              "travailleur_id", "groupes_visibles", "onglets_visibles", "updated_at"}},
        };
        // columnNames must give declaration order here, unlike shape, which sorts.
        for (auto it = columns.begin(); it != columns.end(); ++it)
            QCOMPARE(c.columnNames(it.key()), it.value());

        // Text defaults are literals, not identifiers.
        c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom) VALUES ('g', 'G')"));
        c.execute(QStringLiteral("INSERT INTO absences (id, travailleur_id, date_debut, date_fin) "
                                 "VALUES ('a', 'w', '2025-01-01', '2025-01-02')"));
        c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) "
                                 "VALUES ('w', 'N', 'P', 'g')"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT couleur || '|' || updated_at FROM groupes_fonction WHERE id = 'g'"))
                     .toString(),
                 QStringLiteral("FF2196F3|"));
        QCOMPARE(c.scalar(QStringLiteral("SELECT type || '|' || statut FROM absences")).toString(),
                 QStringLiteral("conge|approuve"));
        const auto worker = c.selectOne(QStringLiteral("SELECT * FROM travailleurs"));
        QCOMPARE(worker->value("heures_hebdo").toDouble(), 38.0);
        QCOMPARE(worker->value("en_ordre").toInt(), 1);
        QVERIFY(worker->value("contrat_signe").isNull());
        c.execute(QStringLiteral("DELETE FROM groupes_fonction WHERE id = 'g'"));
        c.execute(QStringLiteral("DELETE FROM absences"));
        c.execute(QStringLiteral("DELETE FROM travailleurs"));

        // Seed groups in insertion order, with ordre numbering them from 0 and each stamp left
        // empty.
        const auto groups = c.select(QStringLiteral("SELECT * FROM groupes_fonction ORDER BY rowid"));
        QCOMPARE(column(groups, "nom"),
                 (QStringList{"Abattoir", "PAT", "Admin", "Equipe de nuit", "Horeca", "Chauffeur"}));
        QCOMPARE(column(groups, "description"),
                 (QStringList{"Équipe abattoir", "Équipe PAT", "Administration", "Équipe de nuit", "Horeca",
                              "Chauffeurs"}));
        QCOMPARE(column(groups, "couleur"),
                 (QStringList{"FFF44336", "FFFF9800", "FF2196F3", "FF9C27B0", "FF009688", "FF795548"}));
        QCOMPARE(column(groups, "ordre"), (QStringList{"0", "1", "2", "3", "4", "5"}));
        QCOMPARE(column(groups, "supprime"), QStringList(6, QStringLiteral("0")));
        QCOMPARE(column(groups, "masque"), QStringList(6, QStringLiteral("0")));
        QCOMPARE(column(groups, "updated_at"), QStringList(6, QString()));

        // Seven recurring days written as MM-DD, then nine dated movable feasts; none carries a
        // stamp.
        const auto holidays = c.select(QStringLiteral("SELECT * FROM jours_feries ORDER BY rowid"));
        QCOMPARE(column(holidays, "date"),
                 (QStringList{"01-01", "05-01", "07-21", "08-15", "11-01", "11-11", "12-25", "2025-04-21",
                              "2025-05-29", "2025-06-09", "2026-04-06", "2026-05-14", "2026-05-25", "2027-03-29",
                              "2027-05-06", "2027-05-17"}));
        QCOMPARE(column(holidays, "nom"),
                 (QStringList{"Nouvel An", "Fête du Travail", "Fête nationale belge", "Assomption", "Toussaint",
                              "Armistice", "Noël", "Lundi de Pâques", "Ascension", "Lundi de Pentecôte",
                              "Lundi de Pâques", "Ascension", "Lundi de Pentecôte", "Lundi de Pâques", "Ascension",
                              "Lundi de Pentecôte"}));
        // 7 recurring then 9 dated, matching the two kinds of date above.
        QCOMPARE(column(holidays, "recurrent"), QStringList(7, QStringLiteral("1")) + QStringList(9, QStringLiteral("0")));
        QCOMPARE(column(holidays, "updated_at"), QStringList(16, QString()));

        // The seeded groups are the same rows in every store, under ids fixed for good.
        QCOMPARE(column(groups, "id"),
                 (QStringList{"7068edb9-c850-5945-905b-1010cb383699", "b0052007-bc94-5f18-a925-cdfc4c2f354c",
                              "da6b8cef-6755-5ed1-b2bc-d23bba903ecc", "cf51035b-7328-51be-9dc2-321f4b0ad55a",
                              "42a2f960-be34-5d3b-bcf2-7123a40dacf3", "b90027fd-373e-555a-a085-3e575c6c72df"}));
        // Holiday ids must be version-4 UUIDs, and 6 group ids plus 16 holiday ids giving 22
        // distinct values means no id repeats across the seeds.
        const QStringList idsGroupes = column(groups, "id");
        QSet<QString> ids(idsGroupes.cbegin(), idsGroupes.cend());
        for (const QString &id : column(holidays, "id")) {
            QVERIFY2(isUuidV4(id), qPrintable(id));
            ids.insert(id);
        }
        QCOMPARE(ids.size(), 22);
        // Every other table starts empty.
        for (const char *table : {"travailleurs", "pointages", "travailleur_groupes", "parametres",
                                  "notifications_email", "notifications_visa", "bovins_journalier", "absences",
                                  "utilisateurs_app"})
            QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt(), 0);
    }
}

void TestSchema::reopeningAddsNothingAndReferencesAreNotEnforced()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavelin.db"));
    {
        // The first open creates and seeds the file; the job then writes rows that a reference
        // check would refuse or cascade.
        Database db(path, &DatabaseSchema::initialiser);
        db.run([](SqlConnection &c) {
              // A clocking of an unknown worker is kept, and deleting a group cascades nothing.
              c.execute(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage) "
                                       "VALUES ('p', 'nobody', 'arrivee', '2025-01-01T08:00:00.000')"));
              c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id) "
                                       "SELECT 'w', 'N', 'P', id FROM groupes_fonction WHERE nom = 'PAT'"));
              c.execute(QStringLiteral("INSERT INTO travailleur_groupes SELECT 'w', groupe_fonction_id FROM travailleurs"));
              // PAT's worker and membership stay after the group is gone, as the counts below
              // show.
              c.execute(QStringLiteral("DELETE FROM groupes_fonction WHERE nom = 'PAT'"));
          }).wait();
    }
    // The second open with the initialiser must write nothing at all: PAT is not seeded again and
    // no second set of holidays appears.
    const QStringList before = dump(path);
    Database db(path, &DatabaseSchema::initialiser);
    test::await(db.ensureOpen());
    QCOMPARE(dump(path), before);
    {
        DirectConnection direct(path);
        SqlConnection &c = direct.sql();
        // Five groups: the deleted PAT stays deleted.
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM groupes_fonction")).toInt(), 5);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM jours_feries")).toInt(), 16);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM pointages")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM travailleurs")).toInt(), 1);
        QCOMPARE(c.scalar(QStringLiteral("SELECT COUNT(*) FROM travailleur_groupes")).toInt(), 1);
    }
}

void TestSchema::migration_data()
{
    QTest::addColumn<int>("from");
    // One row per version older than DatabaseSchema::kVersion, each migrated from scratch.
    for (int version = 1; version < DatabaseSchema::kVersion; ++version)
        QTest::addRow("from %d", version) << version;
}

void TestSchema::migration()
{
    QFETCH(int, from);
    QTemporaryDir dir;
    const QString freshPath = dir.filePath(QStringLiteral("fresh.db"));
    const QString path = dir.filePath(QStringLiteral("old.db"));
    buildFixture(path, from);

    Database fresh(freshPath, &DatabaseSchema::initialiser);
    // A fresh file made by the same initialiser gives the expected shape.
    const auto expected = fresh.run([](SqlConnection &c) { return shape(c); }).wait();

    // A stamp with microseconds sorts below the same millisecond without them: keep a margin.
    const QString startedAt = QDateTime::currentDateTimeUtc().addMSecs(-1).toString(Qt::ISODateWithMs);
    Database db(path, &DatabaseSchema::initialiser);
    test::await(db.ensureOpen());
    // startedAt and endedAt bracket the open, so any stamp the upgrade writes must fall between
    // them as text.
    const QString endedAt = QDateTime::currentDateTimeUtc().addMSecs(1).toString(Qt::ISODateWithMs);

    {
        DirectConnection direct(path);
        SqlConnection &c = direct.sql();
        QCOMPARE(c.userVersion(), 18);

        // The upgrade's stamp, when step 9 ran: every old row and the new column default carry it.
        QString stamp = kOldStamp;
        // Before version 9 the file had no updated_at, so the upgrade picks one stamp, the time it
        // ran; it is read from one of the fixture's group rows and must lie inside the bracket.
        if (from < 9) {
            stamp = c.scalar(QStringLiteral("SELECT updated_at FROM groupes_fonction LIMIT 1")).toString();
            QVERIFY2(isStamp(stamp), qPrintable(stamp));
            QVERIFY2(stamp >= startedAt && stamp <= endedAt, qPrintable(stamp));
        }
        // Apart from the stamp default of the tables stamped at step 9, the same shape.
        auto actual = shape(c);
        // The migrated updated_at default is that stamp while a fresh file's is empty, so
        // default='<stamp>' is rewritten to default='' on those lines before comparing. From
        // version 9 the stamp is kOldStamp, the fixture's own default.
        const QString migrated = QStringLiteral("default='%1'").arg(stamp);
        for (const QString &table : kStampedAtStep9) {
            QStringList &lines = actual[table];
            for (QString &line : lines)
                if (line.startsWith(QStringLiteral("column updated_at ")) && line.contains(migrated))
                    line.replace(migrated, QStringLiteral("default=''"));
        }
        // Same tables first, then the same lines per table, so a failure points at the table that
        // differs.
        QCOMPARE(actual.keys(), expected.keys());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(actual.value(it.key()), it.value());

        // Every row of a stamped table carries that one stamp; tables with no rows are skipped.
        for (const QString &table : kStampedAtStep9) {
            const auto stamps = column(c.select(QStringLiteral("SELECT DISTINCT updated_at FROM %1").arg(table)),
                                       "updated_at");
            if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt() > 0)
                QCOMPARE(stamps, QStringList{stamp});
        }

        // Rows kept.
        const auto groups = c.select(QStringLiteral("SELECT * FROM groupes_fonction ORDER BY id"));
        QCOMPARE(column(groups, "nom"), (QStringList{"Abattoir", "PAT"}));
        QCOMPARE(column(groups, "couleur"), (QStringList{"FFF44336", "FFFF9800"}));
        QCOMPARE(column(groups, "masque"), (QStringList{"0", "0"}));
        // All three workers survive, Martin included, whose group does not exist. Columns added
        // after the fixture's version read their defaults: 38 hours, not archived, in order, no
        // contract flag.
        const auto workers = c.select(QStringLiteral("SELECT * FROM travailleurs ORDER BY id"));
        QCOMPARE(column(workers, "prenom"), (QStringList{"Léa", "Jean", "Zoé"}));
        QCOMPARE(column(workers, "heures_hebdo"), (QStringList{"38", "38", "38"}));
        QCOMPARE(column(workers, "archive"), (QStringList{"0", "0", "0"}));
        QCOMPARE(column(workers, "en_ordre"), (QStringList{"1", "1", "1"}));
        QCOMPARE(column(workers, "contrat_signe"), (QStringList{"NULL", "NULL", "NULL"}));
        if (from >= 5) {
            QCOMPARE(workers.at(0).value("statut_particulier").toString(), QStringLiteral("étudiant"));
            QCOMPARE(workers.at(0).value("societe").toString(), QStringLiteral("Viandes SA"));
        }
        const auto memberships = c.select(
            QStringLiteral("SELECT travailleur_id || '>' || groupe_id AS pair FROM travailleur_groupes ORDER BY 1"));
        // Before version 6 the membership table is filled from each worker's groupe_fonction_id,
        // leaving out Martin's empty one; from 6 on the fixture's own memberships stay and nothing
        // is derived.
        QCOMPARE(column(memberships, "pair"),
                 from < 6 ? (QStringList{"w-1>g-1", "w-3>g-2"}) : (QStringList{"w-1>g-1", "w-1>g-2"}));
        const auto clockings = c.select(QStringLiteral("SELECT * FROM pointages ORDER BY id"));
        // The clocking of the unknown worker 'nobody' is kept, and the row that was never synced
        // keeps synced = 0.
        QCOMPARE(column(clockings, "travailleur_id"), (QStringList{"w-1", "nobody"}));
        QCOMPARE(column(clockings, "synced"), (QStringList{"1", "0"}));
        QCOMPARE(column(clockings, "supprime"), (QStringList{"0", "0"}));

        // Ordered by key, so email_destinataires comes before societes.
        const auto settings = c.select(QStringLiteral("SELECT * FROM parametres ORDER BY cle"));
        if (from < 4) {
            QVERIFY(settings.isEmpty());
        } else {
            QCOMPARE(column(settings, "valeur"), (QStringList{"rh@example.com", "Viandes SA;Transports"}));
            // The step-12 rebuild gives migrated settings new, distinct version-4 ids and stamps
            // both with the same time, taken during the open.
            if (from < 12) {
                QVERIFY(isUuidV4(settings.at(0).value("id").toString()));
                QVERIFY(isUuidV4(settings.at(1).value("id").toString()));
                QVERIFY(settings.at(0).value("id") != settings.at(1).value("id"));
                const QString rebuilt = settings.at(0).value("updated_at").toString();
                QVERIFY2(isStamp(rebuilt) && rebuilt >= startedAt && rebuilt <= endedAt, qPrintable(rebuilt));
                QCOMPARE(settings.at(1).value("updated_at").toString(), rebuilt);
            } else {
                // From version 12 the fixture's ids and stamp are kept.
                QCOMPARE(column(settings, "id"), (QStringList{"param-email_destinataires", "param-societes"}));
                QCOMPARE(column(settings, "updated_at"), (QStringList{kOldStamp, kOldStamp}));
            }
        }
        const auto notices = c.select(QStringLiteral("SELECT * FROM notifications_email"));
        QCOMPARE(notices.size(), from < 4 ? 0 : 1);
        if (!notices.isEmpty()) {
            QCOMPARE(notices.at(0).value("travailleur_nom").toString(), QStringLiteral("Léa Dupont"));
            QCOMPARE(notices.at(0).value("envoye").toInt(), 1);
            // lu did not exist before 13 and comes in as 0; at 13 or later the fixture's 1 stays.
            QCOMPARE(notices.at(0).value("lu").toInt(), from < 13 ? 0 : 1);
        }
        const auto counts = c.select(QStringLiteral("SELECT * FROM bovins_journalier"));
        QCOMPARE(column(counts, "nombre"), from < 5 ? QStringList() : QStringList{"42"});
        QCOMPARE(column(counts, "incidents"), from < 5 ? QStringList() : QStringList{"NULL"});

        const auto holidays = c.select(QStringLiteral("SELECT * FROM jours_feries ORDER BY rowid"));
        // Before version 8 the holiday table arrives with the 16 seeds; from 8 on the fixture's
        // single holiday is all there is, so seeds are not added to an existing table.
        if (from < 8) {
            QCOMPARE(holidays.size(), 16);
            QCOMPARE(holidays.first().value("nom").toString(), QStringLiteral("Nouvel An"));
            QCOMPARE(holidays.last().value("nom").toString(), QStringLiteral("Lundi de Pentecôte"));
        } else {
            QCOMPARE(column(holidays, "nom"), QStringList{"Fête locale"});
        }

        const auto absences = c.select(QStringLiteral("SELECT * FROM absences"));
        // An absence written at version 11 gets statut 'approuve' and no demande_par when those
        // columns arrive.
        QCOMPARE(absences.size(), from < 11 ? 0 : 1);
        if (!absences.isEmpty()) {
            QCOMPARE(absences.at(0).value("type").toString(), QStringLiteral("maladie"));
            QCOMPARE(absences.at(0).value("statut").toString(), QStringLiteral("approuve"));
            QVERIFY(absences.at(0).value("demande_par").isNull());
        }
        const auto accounts = c.select(QStringLiteral("SELECT * FROM utilisateurs_app"));
        QCOMPARE(column(accounts, "login"), from < 14 ? QStringList() : QStringList{"chef"});
        // Migrated accounts are not personal accounts.
        if (!accounts.isEmpty())
            QCOMPARE(accounts.at(0).value("est_compte_personnel").toInt(), 0);
    }

    // A new row that gives no stamp takes the column default of the migrated file.
    {
        DirectConnection direct(path);
        SqlConnection &c = direct.sql();
        c.execute(QStringLiteral("INSERT INTO pointages (id, travailleur_id, type, horodatage) "
                                 "VALUES ('p-new', 'w-1', 'fin_journee', '2025-01-01T17:00:00.000')"));
        const QString newStamp =
            c.scalar(QStringLiteral("SELECT updated_at FROM pointages WHERE id = 'p-new'")).toString();
        const QString oldStamp = c.scalar(QStringLiteral("SELECT updated_at FROM pointages WHERE id = 'p-1'")).toString();
        // Before 9 the default is the upgrade's stamp, which p-1 also holds; from 9 it is
        // kOldStamp from the fixture.
        QCOMPARE(newStamp, from < 9 ? oldStamp : kOldStamp);
    }
}

void TestSchema::failedOpenLeavesFileAsItWas_data()
{
    // Each row gives a starting version for buildFixture, statements run on top of it, and text
    // the error must contain.
    QTest::addColumn<int>("version");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("error");

    // Version 0 means an empty file, so the open creates the schema and trips over the pointages
    // table already there; the row in it must survive.
    QTest::newRow("creation over an existing table")
        << 0 << QStringList{"CREATE TABLE pointages (x TEXT)", "INSERT INTO pointages VALUES ('kept')"}
        << "already exists";
    // pointages already has updated_at, so step 9 fails part-way and whatever it did before must
    // be undone.
    QTest::newRow("half-way through step 9")
        << 8 << QStringList{"ALTER TABLE pointages ADD COLUMN updated_at TEXT NOT NULL DEFAULT ''"}
        << "duplicate column name";
    // Steps 15 and 16 succeed before step 17 meets contrat_signe already there, so the whole
    // upgrade, not just the last step, must roll back.
    QTest::newRow("step 17 after steps 15 and 16")
        << 14 << QStringList{"ALTER TABLE travailleurs ADD COLUMN contrat_signe INTEGER"} << "duplicate column name";
    // A parametres table without cle and valeur makes the copy into the rebuilt table fail.
    QTest::newRow("step 12 without the old settings columns")
        << 11 << QStringList{"DROP TABLE parametres", "CREATE TABLE parametres (k TEXT)"} << "no such column";
    QTest::newRow("unknown negative version") << -3 << QStringList{} << "version de schéma inconnue";
    // A newer build's file: its columns may have moved; refused in French, nothing written.
    QTest::newRow("newer build")
        << 25 << QStringList{}
        << "la base a été créée par une version plus récente de Tavelin (schéma 25, celle-ci connaît le schéma 18)";
    // Refused at every start, not only when the schema is created or upgraded.
    QTest::newRow("trigger named like a table, current version")
        << 18 << QStringList{"CREATE TRIGGER pointages AFTER INSERT ON parametres BEGIN SELECT 1; END"}
        << "la base contient un déclencheur nommé « pointages », le nom d’une table de l’application";
    QTest::newRow("view named like an index, current version")
        << 18 << QStringList{"DROP INDEX idx_pointages_horodatage", "CREATE VIEW idx_pointages_horodatage AS SELECT 1 AS x"}
        << "la base contient une vue nommée « idx_pointages_horodatage », le nom d’un index de l’application";
}

void TestSchema::failedOpenLeavesFileAsItWas()
{
    QFETCH(int, version);
    QFETCH(QStringList, extra);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavelin.db"));
    // buildFixture sets no user_version for 0 or below, so it is set again after the extra
    // statements for every row, -3 included.
    buildFixture(path, version);
    {
        Database raw(path, {});
        raw.run([&](SqlConnection &c) {
               for (const QString &sql : extra)
                   c.executeOnce(sql);
               c.setUserVersion(version);
           }).wait();
    }
    // Dumped after setup, so any write by the failed open would show.
    const QStringList before = dump(path);

    Database db(path, &DatabaseSchema::initialiser);
    // Opened twice: a failed open is not remembered as done, the second attempt fails the same
    // way, and neither leaves a trace in the file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            test::await(db.ensureOpen());
            QFAIL("the open should fail");
        } catch (const DatabaseException &e) {
            QVERIFY2(e.message().contains(error), qPrintable(e.message()));
        }
        QCOMPARE(dump(path), before);
    }
}

void TestSchema::currentVersionLeftAlone_data()
{
    QTest::addColumn<int>("version");
    // Only the current version: a file at that version is opened as it is.
    QTest::newRow("current") << 18;
}

void TestSchema::currentVersionLeftAlone()
{
    QFETCH(int, version);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavelin.db"));
    {
        Database raw(path, {});
        raw.run([version](SqlConnection &c) {
               // A file claiming the current version but holding only a pointages table of a shape
               // the schema does not have.
               c.executeOnce(QStringLiteral("CREATE TABLE pointages (id TEXT PRIMARY KEY, plus_tard TEXT)"));
               c.execute(QStringLiteral("INSERT INTO pointages VALUES ('p', 'x')"));
               c.setUserVersion(version);
           }).wait();
    }
    const QStringList before = dump(path);
    {
        Database db(path, &DatabaseSchema::initialiser);
        // The open succeeds without checking or repairing the layout, and the dump shows nothing
        // was written.
        test::await(db.ensureOpen());
        QCOMPARE(db.run([](SqlConnection &c) { return c.userVersion(); }).wait(), version);
    }
    QCOMPARE(dump(path), before);
}

void TestSchema::helperWritesAheadAndSyncsEveryCommit()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    DatabaseHelper::resetForTesting();
    Database *db = test::await(DatabaseHelper::instance().database());
    QDir::setCurrent(previous);
    const auto pragma = [db](const char *name) {
        return db->run([name](SqlConnection &c) { return c.scalar(QStringLiteral("PRAGMA ") + QLatin1String(name)); })
            .wait()
            .toString();
    };
    QCOMPARE(pragma("journal_mode"), QStringLiteral("wal"));
    QCOMPARE(pragma("synchronous"), QStringLiteral("2")); // FULL: the log is synced at every commit
    test::await(db->execute(QStringLiteral("INSERT INTO parametres (id, cle, valeur) VALUES ('p', 'k', 'v')")));
    // In WAL mode a commit lands first in the -wal file beside the database.
    const QString log = db->filePath() + QStringLiteral("-wal");
    QVERIFY(QFile::exists(log));
#ifdef Q_OS_UNIX
    // The log holds the same rows as the file: owner-only as well.
    QCOMPARE(QFile::permissions(log) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
#endif
    {
        // Another connection reads the committed row while the store holds the file.
        DirectConnection direct(db->filePath());
        QCOMPARE(direct.sql().scalar(QStringLiteral("SELECT valeur FROM parametres WHERE cle = 'k'")).toString(),
                 QStringLiteral("v"));
    }
    // Reset so the helper lets go of the file before dir removes it.
    DatabaseHelper::resetForTesting();
}

// A newer build's store: the program's own open refuses it, and not one byte changes.
void TestSchema::helperRefusesNewerFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("databases/tavelin.db"));
    {
        Database raw(path, {});
        raw.run([](SqlConnection &c) {
               c.executeOnce(QStringLiteral("CREATE TABLE pointages (id TEXT PRIMARY KEY, travailleur_id TEXT, "
                                            "horodatage TEXT, plus_tard TEXT)"));
               c.execute(QStringLiteral("INSERT INTO pointages VALUES ('p', 'w', '2025-01-01T08:00:00.000', 'x')"));
               c.setUserVersion(25);
           }).wait();
    }
    // SHA-256 of the file's bytes, or empty when it cannot be read; checking that it is not empty
    // first makes the later comparison mean something.
    const auto empreinte = [&path] {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256)
                                           : QByteArray();
    };
    const QByteArray avant = empreinte();
    QVERIFY(!avant.isEmpty());

    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // The helper opens relative to the working directory, which is restored on both ways out of
    // the try.
    DatabaseHelper::resetForTesting();
    try {
        test::await(DatabaseHelper::instance().database());
        QDir::setCurrent(previous);
        QFAIL("a newer build's file should be refused");
    } catch (const DatabaseException &e) {
        QVERIFY2(e.message().contains(QStringLiteral("créée par une version plus récente de Tavelin")),
                 qPrintable(e.message()));
    }
    QDir::setCurrent(previous);
    DatabaseHelper::resetForTesting();
    // Not one byte changed, and no log left beside it.
    QCOMPARE(empreinte(), avant);
    QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
}

void TestSchema::unwritableFileFailsTheOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavelin.db"));
    // A fixture at the current version, so the open has nothing to upgrade and can fail only on
    // the write check.
    buildFixture(path, 18);
    const QStringList before = dump(path);
    // The Database is made before the file is locked down and kept afterwards, so the same object
    // must open on its next job.
    Database db(path, &DatabaseSchema::initialiser);
    {
        // The file stays unwritable while verrou is in scope; where the file system cannot do
        // this, the test is skipped.
        test::FichierNonModifiable verrou(path);
        if (!verrou.isValid())
            QSKIP("this file system cannot make a file unwritable for this process");
        // SQLite would open it read-only without a word; the open says it instead.
        try {
            test::await(db.ensureOpen());
            QFAIL("the open should fail");
        } catch (const DatabaseException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("ne peut pas être modifié (lecture seule ?)")),
                     qPrintable(e.message()));
            // The message names the file with the platform's separators.
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
    }
    QCOMPARE(dump(path), before);
    // Writable again: the next job opens it.
    test::await(db.execute(QStringLiteral("DELETE FROM parametres")));
}

// Another program in the middle of a write: the open says the file is locked, not read-only.
void TestSchema::lockedFileFailsTheOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tavelin.db"));
    buildFixture(path, 18);
    Database db(path, &DatabaseSchema::initialiser);
    {
        DirectConnection autre(path);
        // BEGIN IMMEDIATE takes SQLite's write lock on this other connection and keeps it until
        // the ROLLBACK below, so the store's open cannot write.
        autre.sql().executeOnce(QStringLiteral("BEGIN IMMEDIATE"));
        try {
            test::await(db.ensureOpen());
            QFAIL("the open should fail");
        } catch (const DatabaseException &e) {
            QVERIFY2(e.message().contains(QStringLiteral("est verrouillé par un autre programme")), qPrintable(e.message()));
            // The lock must not be reported as a read-only file.
            QVERIFY2(!e.message().contains(QStringLiteral("lecture seule")), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QDir::toNativeSeparators(path)), qPrintable(e.message()));
        }
        // Releasing the lock lets the next job of the same Database open the file.
        autre.sql().executeOnce(QStringLiteral("ROLLBACK"));
    }
    // Released: the next job opens it.
    test::await(db.execute(QStringLiteral("DELETE FROM parametres")));
}

QTEST_GUILESS_MAIN(TestSchema)
// A store migrated from before version 8 seeded its holidays at step 8 under ids of its own:
// once it has pulled another store's seeds, each day is held once, under the smaller id.
void TestSchema::migratedHolidaysFoldWithAnotherStores()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString other = dir.filePath(QStringLiteral("other.db"));
    QJsonArray seeds;
    QMap<QString, QString> smallest; // day and name -> smallest id of the two stores
    {
        // A fresh store made by the initialiser supplies the other store's seed holidays, turned
        // into the JSON rows a pull takes: id, date, nom, recurrent and updatedAt.
        Database db(other, &DatabaseSchema::initialiser);
        for (const QVariantMap &r : db.run([](SqlConnection &c) { return c.select(QStringLiteral("SELECT * FROM jours_feries")); })
                                        .wait()) {
            seeds.append(QJsonObject{{"id", r.value("id").toString()}, {"date", r.value("date").toString()},
                                     {"nom", r.value("nom").toString()}, {"recurrent", r.value("recurrent").toLongLong()},
                                     {"updatedAt", r.value("updated_at").toString()}});
            // Keyed by date followed by name, for instance '05-01' then 'Fête du Travail', holding
            // the other store's id for now.
            smallest.insert(r.value("date").toString() + r.value("nom").toString(), r.value("id").toString());
        }
    }
    QCOMPARE(seeds.size(), 16);

    QDir(dir.path()).mkpath(QStringLiteral("databases"));
    // A version-7 file at the helper's path, so the helper's open migrates it and seeds the
    // holidays at step 8 under ids of its own.
    buildFixture(dir.filePath(QStringLiteral("databases/tavelin.db")), 7);
    const QString before = QDir::currentPath();
    QDir::setCurrent(dir.path());
    DatabaseHelper::resetForTesting();
    Database *base = test::await(DatabaseHelper::instance().database());
    // For each day, keep whichever of the two stores' ids is smaller as text: the id the fold must
    // keep.
    for (const QVariantMap &r : test::await(base->rawQuery(QStringLiteral("SELECT id, date, nom FROM jours_feries")))) {
        const QString key = r.value("date").toString() + r.value("nom").toString();
        if (smallest.contains(key) && r.value("id").toString() < smallest.value(key))
            smallest.insert(key, r.value("id").toString());
    }
    // Pulls the other store's holidays; the result map carries an error entry on failure.
    const QVariantMap r = test::await(SyncService().pull(QJsonObject{{"joursFeries", seeds}})).toMap();
    QVERIFY2(!r.contains("error"), qPrintable(r.value("error").toString()));
    QMap<QString, QString> held;
    const QList<QVariantMap> rows = test::await(base->rawQuery(QStringLiteral("SELECT id, date, nom FROM jours_feries")));
    for (const QVariantMap &l : rows)
        held.insert(l.value("date").toString() + l.value("nom").toString(), l.value("id").toString());
    // Still 16 rows: each day is held once, under the smaller id.
    QCOMPARE(rows.size(), 16);
    // Reset before switching back so the helper releases the file inside dir.
    DatabaseHelper::resetForTesting();
    QDir::setCurrent(before);
    QCOMPARE(held, smallest);
}

#include "tst_schema.moc"
