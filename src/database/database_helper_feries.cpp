#include "database/magasin_conges.h"

#include "models/identifiant.h"

#include <QSet>

// Public holidays added in a batch (the Easter-based days of a year).

QCoro::Task<int> MagasinConges::ajouterJoursFeriesAbsents(QList<JourFerieDate> jours)
{
    QStringList ids;
    for (qsizetype i = 0; i < jours.size(); ++i)
        ids << nouvelIdentifiant();
    // The dates are read inside the inserting transaction: a second batch started meanwhile
    // waits for this one and then sees its rows.
    co_return co_await handle().transaction([jours, ids](SqlConnection &c) {
        QSet<QString> presentes;
        for (const QVariantMap &l : c.select(QStringLiteral("SELECT date FROM jours_feries")))
            presentes.insert(l.value(QStringLiteral("date")).toString());
        int ajoutes = 0;
        for (qsizetype i = 0; i < jours.size(); ++i) {
            if (presentes.contains(jours[i].date))
                continue;
            c.execute(QStringLiteral("INSERT INTO jours_feries (id, date, nom, recurrent) VALUES (?, ?, ?, 0)"),
                      {ids[i], jours[i].date, jours[i].nom});
            presentes.insert(jours[i].date);
            ++ajoutes;
        }
        return ajoutes;
    });
}
