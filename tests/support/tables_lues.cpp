/*
 * Gives the tests read access to the store's tables and two direct writes to it. Every read goes
 * through lire(), which fetches the database, runs one SELECT on its connection and hands back the
 * rows as column-name maps. Some readers return those maps as they are, some rename their keys,
 * and some turn them into model records. contenuSynchronise() reads every table that
 * tablesSynchronisees() names, one by one. creerSansGroupe() and noterSuppression() write through
 * the same run() call as the reads.
 */
#include "support/tables_lues.h"

#include "database/database.h"
#include "database/database_helper.h"
#include "database/requetes.h"
#include "database/sql_connection.h"
#include "models/horodatage.h"
#include "support/await.h"

#include <QSqlQuery>

namespace test {

namespace {

// Fetches the database, then runs the query on one connection inside run(). Both results are taken
// through test::await, so rows come back only once the query has produced them. sql and args are
// captured by value because the lambda may run after this frame's arguments would otherwise be
// gone.
QList<QVariantMap> lire(QString sql, QVariantList args = {})
{
    Database *base = test::await(DatabaseHelper::instance().database());
    return test::await(base->run([sql, args](SqlConnection &c) { return c.select(sql, args); }));
}

} // namespace

QList<QVariantMap> notificationsEmail()
{
    // rowid breaks ties between notices created at the same stamp, so the order stays fixed even
    // when the dates are equal.
    return lire(QStringLiteral("SELECT * FROM notifications_email ORDER BY date_creation DESC, rowid DESC"));
}

QList<QVariantMap> notificationsVisa()
{
    return lire(QStringLiteral("SELECT * FROM notifications_visa ORDER BY date_echeance, travailleur_nom"));
}

QList<GroupeFonction> tousGroupes()
{
    // The rows are read as maps first and then turned into GroupeFonction records by
    // requetes::enregistrements. No supprime filter is applied, so deleted groups come back too.
    return requetes::enregistrements<GroupeFonction>(
        lire(QStringLiteral("SELECT * FROM groupes_fonction ORDER BY ordre, nom")));
}

QList<QVariantMap> liensTravailleurGroupe()
{
    // The column names are renamed to the camelCase keys travailleurId and groupeId. Only those
    // two keys exist in each map.
    QList<QVariantMap> liens;
    for (const QVariantMap &ligne : lire(QStringLiteral(
             "SELECT travailleur_id, groupe_id FROM travailleur_groupes ORDER BY travailleur_id, groupe_id")))
        liens.append({{QStringLiteral("travailleurId"), ligne.value(QStringLiteral("travailleur_id"))},
                      {QStringLiteral("groupeId"), ligne.value(QStringLiteral("groupe_id"))}});
    return liens;
}

QList<Pointage> pointagesNonSynces()
{
    return requetes::enregistrements<Pointage>(
        lire(QStringLiteral("SELECT * FROM pointages WHERE synced = 0 ORDER BY horodatage")));
}

QList<QVariantMap> toutesAbsences()
{
    return lire(QStringLiteral("SELECT * FROM absences"));
}

QList<Absence> absencesEnAttente()
{
    return requetes::enregistrements<Absence>(
        lire(QStringLiteral("SELECT * FROM absences WHERE supprime = 0 AND statut = ? ORDER BY date_debut"),
             {Absence::statutEnAttente()}));
}

QList<synchro::SuppressionNotee> suppressionsNotees()
{
    QList<synchro::SuppressionNotee> suppressions;
    // Each row is brace-initialized from table_nom, ligne_id and supprime_le, in that order, with
    // all three converted to text.
    for (const QVariantMap &l : lire(QStringLiteral("SELECT table_nom, ligne_id, supprime_le FROM suppressions_sync "
                                                    "ORDER BY supprime_le, table_nom, ligne_id")))
        suppressions.append({l.value(QStringLiteral("table_nom")).toString(), l.value(QStringLiteral("ligne_id")).toString(),
                             l.value(QStringLiteral("supprime_le")).toString()});
    return suppressions;
}

const QStringList &tablesSynchronisees()
{
    // A function-local static, so the list is built on the first call and shared by every later
    // call. The caller gets a reference to it.
    static const QStringList tables = {
        "groupes_fonction", "travailleurs", "travailleur_groupes", "pointages", "bovins_journalier",
        "jours_feries", "notifications_email", "notifications_visa", "absences", "parametres",
        "utilisateurs_app", "suppressions_sync",
    };
    return tables;
}

QList<QVariantMap> contenuTable(const QString &table)
{
    // The table name is pasted into the SQL because it cannot be bound as a parameter. ORDER BY 1,
    // 2 sorts by the table's first two columns, so two reads of the same content compare equal.
    return lire(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table));
}

QMap<QString, QList<QVariantMap>> contenuSynchronise()
{
    QMap<QString, QList<QVariantMap>> tout;
    // QMap keeps its keys sorted by name, so the result is in alphabetical order, not in the order
    // of tablesSynchronisees().
    for (const QString &table : tablesSynchronisees())
        tout.insert(table, contenuTable(table));
    return tout;
}

QVariant valeur(const QString &sql, const QVariantList &args)
{
    const QList<QVariantMap> l = lire(sql, args);
    // QVariantMap is a QMap keyed by column name, so first() returns the value whose name sorts
    // first. With a one-column query, that is the only column. With no rows, the result is an
    // invalid QVariant.
    return l.isEmpty() ? QVariant() : l.first().first();
}

void creerSansGroupe()
{
    // Uses the id that DatabaseHelper reserves for this group, and stamps updatedAt with the
    // current UTC time.
    const GroupeFonction groupe(DatabaseHelper::idSansGroupe(), QStringLiteral("Sans groupe"), QStringLiteral("FF9E9E9E"),
                                {.description = QStringLiteral("Travailleurs sans groupe assigné"),
                                 .updatedAt = maintenantUtcIso()});
    Database *base = test::await(DatabaseHelper::instance().database());
    test::await(base->run([groupe](SqlConnection &c) {
        c.execute(requetes::insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), false),
                  requetes::valeurs(groupe.toMap(), GroupeFonction::colonnes()));
    }));
}

void noterSuppression(const QString &table, const QString &id)
{
    Database *base = test::await(DatabaseHelper::instance().database());
    // Runs Magasin::noterSuppression on the store's connection inside run(), so any exception it
    // throws comes back through await.
    test::await(base->run([table, id](SqlConnection &c) { Magasin::noterSuppression(c, table, id); }));
}

} // namespace test
