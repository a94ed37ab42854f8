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
    ImageEnvoi image;                        // what was read, for a full replace that follows
};

// The push document: the eleven lists in their order, then "suppressions" (table and id of
// each row deleted outright here). Absences also carry "statut", "typeLibelle" and
// "demandePar"; peers that do not know them ignore them.
QJsonObject documentPush(const DonneesPush &donnees);
DocumentPush preparerPush(const DonneesPush &donnees);

// The checks of one pulled element that need only the element and the time. A stamp is ""
// (never stamped) or an ISO-8601 UTC time (any spelling: "Z" or "z", an offset, seconds or a
// fraction or not), a real instant, not more than 24 hours ahead of `maintenant` (the
// server's time as this desk knows it, maintenantServeur, whatever this desk's clock says);
// it is taken in the store's own form (formaterUtcIso: "2025-03-01T08:15:30.250Z"), so that
// stamps keep comparing as text. Nothing when refused.
std::optional<QString> stampRecu(QStringView stamp, InstantUtc maintenant);
bool stampAdmis(QStringView stamp, InstantUtc maintenant);
// No control character (C0, DEL, C1); a line break only where `sautsDeLigne`.
bool texteAdmis(QStringView texte, bool sautsDeLigne = false);
// Weekly hours as the worker form takes them: finite, 0 to 168.
bool heuresHebdoAdmises(double heures);

// The snapshot checked element by element: a failure gives its French text and no rows.
// Missing or null members hold nothing and are not listed in Snapshot::membres; unknown
// members are passed over; a member given twice counts by its last copy, as a key given twice
// in an element. A member that is not a list fails the whole snapshot; an element that cannot
// be read (not an object, a value missing or of the wrong JSON kind, an unknown clocking kind,
// a time that is no date) or whose values are refused by the checks above (or by a screen's
// bounds, a text's length, a text that is not valid Unicode) is left out, listed in
// Snapshot::refuses and logged. The clock is the installation's.
struct LectureSnapshot
{
    std::optional<Snapshot> snapshot;
    QString erreur;
};
// From a document already built (SyncService::pull with a snapshot in hand).
LectureSnapshot lireSnapshot(const QJsonObject &document);
// The body of GET "/sync/pull" saved in a file, read as a stream with RapidJSON's SAX reader:
// no document of the whole snapshot is built, each clocking is checked and converted as it
// ends, a member this program does not read is passed over without being kept, and nothing
// recurses on the nesting: a body nested deeper than its shape needs, or that is not a JSON
// object, is "Réponse du serveur invalide". A leading UTF-8 byte-order mark is skipped.
LectureSnapshot lireSnapshotFichier(const QString &chemin);
// For the pull and the full replace: the snapshot without its clockings' rows, which stay in
// the file and are read again by the store's merge (Snapshot::fluxPointages); the file must
// stay until the merge has ended. Every element is checked by this first reading.
LectureSnapshot lireSnapshotPourRemplacement(const QString &chemin);

// Plain clockings are read straight from the file's bytes rather than through RapidJSON's
// events, with the same outcome; the tests and the fuzzer turn it off to compare the two.
void reglerLectureDirecte(bool active);

// The server's answer to a push. It took the push only when it is a JSON object that neither
// says "ok": false nor carries an "error" (null aside); otherwise `objet` is empty and
// `refus` says why in French (with the server's own reason when it gave one).
struct ReponsePush
{
    std::optional<QJsonObject> objet;
    QString refus;
};
ReponsePush lireReponsePush(QByteArray corps);

} // namespace synchro
