/*
 * Counts the workers of each group in one job. Only rows with supprime = 0 and en_ordre = 1 are
 * counted, and a group with none is absent from the hash rather than mapped to zero.
 */
#include "database/database_helper.h"

QCoro::Task<QHash<QString, int>> DatabaseHelper::getNombresTravailleursParGroupe()
{
    co_return co_await handle().run([=](SqlConnection &c) {
        QHash<QString, int> nombres;
        const QList<QVariantMap> lignes =
            c.select(QStringLiteral("SELECT tg.groupe_id AS groupe_id, COUNT(*) AS nombre FROM travailleur_groupes tg "
                                    "JOIN travailleurs t ON t.id = tg.travailleur_id "
                                    "WHERE t.supprime = 0 AND t.en_ordre = 1 GROUP BY tg.groupe_id"));
        for (const QVariantMap &ligne : lignes)
            nombres.insert(ligne.value(QStringLiteral("groupe_id")).toString(),
                           ligne.value(QStringLiteral("nombre")).toInt());
        return nombres;
    });
}
