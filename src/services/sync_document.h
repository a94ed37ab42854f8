#pragma once

// The two documents of the sync protocol, as pure functions that touch neither the store nor
// the network, so that the client runs them off the UI thread: the push document built from
// what the store read, and the server's snapshot checked and turned into plain rows.

#include "database/sync_lignes.h"
#include "models/horodatage.h"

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
    ImageEnvoi image;                        // what was sent, for a full replace that follows
};

// The push document: the eleven lists in their order, then "suppressions" (table and id of
// each row deleted outright here). Absences also carry "statut", "typeLibelle" and
// "demandePar"; peers that do not know them ignore them.
QJsonObject documentPush(const DonneesPush &donnees);
DocumentPush preparerPush(const DonneesPush &donnees);

// The checks of one pulled element that need only the element and this installation's
// clock. A stamp is "" (never stamped) or the store's own UTC form
// ("2025-03-01T08:15:30.250Z", optionally three more digits), a real instant, not more than
// 24 hours ahead of `maintenant`: any other text would win or lose every comparison as text.
bool stampAdmis(QStringView stamp, InstantUtc maintenant);
// No control character (C0, DEL, C1); a line break only where `sautsDeLigne`.
bool texteAdmis(QStringView texte, bool sautsDeLigne = false);
// Weekly hours as the worker form takes them: finite, 0 to 168.
bool heuresHebdoAdmises(double heures);

// The snapshot checked element by element: a failure gives its French text and no rows.
// Missing or null members hold nothing and are not listed in Snapshot::membres; unknown
// members are ignored. An element of the wrong shape (a required text missing, a wrong JSON
// type) fails the whole snapshot; one whose values are refused by the checks above is left
// out and listed in Snapshot::refuses. The clock is the installation's.
struct LectureSnapshot
{
    std::optional<Snapshot> snapshot;
    QString erreur;
};
LectureSnapshot lireSnapshot(const QJsonObject &document);
// Same from the body of GET "/sync/pull"; a body that is not a JSON object is refused.
LectureSnapshot lireSnapshot(const QByteArray &corps);
// The same from the body saved in a file, read as a stream with RapidJSON's SAX reader: no
// document of the whole snapshot is built, each clocking is checked and converted as it ends.
LectureSnapshot lireSnapshotFichier(const QString &chemin);
// The same, each clocking accepted handed to `pointage` as it ends instead of being listed.
LectureSnapshot lireSnapshotFichier(const QString &chemin, const std::function<void(const PointageLigne &)> &pointage);
// For the full replace: the snapshot without its clockings' rows, which stay in the file and
// are read again inside the store's transaction (Snapshot::fluxPointages); the file must stay
// until the replace has ended. Every element is checked by this first reading.
LectureSnapshot lireSnapshotPourRemplacement(const QString &chemin);


} // namespace synchro
