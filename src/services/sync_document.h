#pragma once

// The two documents of the sync protocol, as pure functions that touch neither the store nor
// the network, so that the client runs them off the UI thread: the push document built from
// what the store read, and the server's snapshot checked and turned into plain rows.

#include "database/sync_lignes.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>

#include <optional>

namespace synchro {

// The push, ready to send.
struct DocumentPush
{
    QByteArray corps;                        // the JSON text
    QList<QPair<QString, QString>> envoyes;  // id and stamp of each clocking sent
    QHash<QString, int> comptes;             // member -> number of objects sent
};

// The push document: the eleven lists in their order, then "suppressions" (table and id of
// each row deleted outright here). Absences also carry "statut", "typeLibelle" and
// "demandePar"; peers that do not know them ignore them.
QJsonObject documentPush(const DonneesPush &donnees);
DocumentPush preparerPush(const DonneesPush &donnees);

// The snapshot checked element by element: a failure gives its French text and no rows.
// Missing or null members are empty; unknown members are ignored.
struct LectureSnapshot
{
    std::optional<Snapshot> snapshot;
    QString erreur;
};
LectureSnapshot lireSnapshot(const QJsonObject &document);
// Same from the body of GET "/sync/pull"; a body that is not a JSON object is refused.
LectureSnapshot lireSnapshot(const QByteArray &corps);

// What a reading of the snapshot's file keeps.
enum class QuoiLire {
    Tout,
    SaufPointages,  // "pointages" passed over unread (read by a second reading)
    PointagesSeuls, // each clocking to surPointage; the other members passed over
};
// The same from the body saved in a file, read as a stream (RapidJSON's SAX reader): no
// document of the whole snapshot is ever built. Each clocking is checked and converted as it
// ends and given to surPointage when set (else kept in the snapshot); an exception from
// surPointage stops the reading and comes back as the error.
LectureSnapshot lireSnapshotFichier(const QString &chemin, QuoiLire quoi,
                                    const std::function<void(PointageLigne &&)> &surPointage = {});

} // namespace synchro
