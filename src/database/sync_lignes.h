#pragma once

// Plain rows passed between the sync client and the store. The client builds them off the UI
// thread from the server's snapshot (every element already checked), the store merges them
// in its own jobs; the push reads the tables into one value of the same kind.

#include "models/groupe_fonction.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace synchro {

// One pulled row of a table whose columns all travel: the values follow the member's fixed
// column order (see the store's merge), the stamp is "" when the server sent none.
struct Ligne
{
    QString id;
    QString stamp;
    QVariantList valeurs;
};

// A clocking as it travels (time as text, local, without zone).
struct PointageLigne
{
    QString id;
    QString travailleurId;
    QString type;
    QString horodatage;
    bool supprime = false;
    QString stamp;
};

// An absence: the status, label and requester are taken only when the server sent them (an
// older server does not), otherwise the local ones stay.
struct AbsenceRecue
{
    Ligne ligne; // travailleur_id, type, date_debut, date_fin, commentaire, supprime
    std::optional<QString> statut;
    std::optional<QVariant> typeLibelle;
    std::optional<QVariant> demandePar;
};

// A pulled account: login, hash, the three flags, worker, visible groups and tabs.
struct CompteRecu
{
    QString id;
    QString login;
    QString stamp;
    QVariantList valeurs; // login, mot_de_passe_hash, est_admin, est_approbateur_conges,
                          // est_compte_personnel, travailleur_id, groupes_visibles,
                          // onglets_visibles
};

// A row deleted outright: its table and id.
struct Suppression
{
    QString table;
    QString id;
};

// A deletion made here, remembered until the server has acknowledged it.
struct SuppressionNotee
{
    QString table;
    QString id;
    QString supprimeLe; // UTC stamp of the deletion
};

// The 64-bit hash of a pulled id's UTF-8 bytes, for the duplicate search over a member too
// large to list; the reader takes it on the file's bytes.
inline quint64 empreinteId(std::string_view id)
{
    return quint64(qHashBits(id.data(), id.size(), size_t(0)));
}
inline quint64 empreinteId(QStringView id)
{
    const QByteArray utf8 = id.toUtf8();
    return empreinteId(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

// The clockings of a snapshot left in its file, for the full replace: a first reading checked
// every element and kept only what the rules need before the first write; the store reads
// them again inside its transaction and writes each as it comes, so that no list of them is
// held in memory.
struct FluxPointages
{
    // Elements accepted by the reading (refused ones are in Snapshot::refuses).
    qint64 nombre = 0;
    // 64-bit hashes (empreinteId) of the ids seen more than once: the ids behind them are
    // confirmed exactly before any refusal, so a collision only costs a second look.
    QSet<quint64> hashesEnDouble;
    // Reads the accepted elements again, in the file's order, each through `ligne`; throws
    // std::exception when the file cannot be read as it was the first time.
    std::function<void(const std::function<void(const PointageLigne &)> &ligne)> relire;
    // An element's fields as the file spells them (UTF-8, unchecked): the id, worker and stamp
    // are texts; the kind and time are empty when they are no text; `supprime` is true only
    // for JSON true.
    struct Brut
    {
        std::string_view id;
        std::string_view travailleur;
        std::string_view stamp;
        std::string_view type;
        std::string_view horodatage;
        bool supprime = false;
    };
    // Given an element as the file spells it, says that the element is passed over: neither
    // built nor checked again, nor given to `ligne`.
    using Passer = std::function<bool(const Brut &element)>;
    // As `relire`, with `passer` asked first for each element; empty: only `relire` is given.
    std::function<void(const std::function<void(const PointageLigne &)> &ligne, const Passer *passer)> relireEnPassant;
};

// The server's snapshot, checked and converted.
struct Snapshot
{
    QList<GroupeFonction> groupes;
    QList<Travailleur> travailleurs;
    QList<PointageLigne> pointages;
    QList<Ligne> bovins;            // date, nombre
    QList<Ligne> joursFeries;       // date, nom, recurrent
    QList<Ligne> notifications;     // travailleur_nom, date_absence, destinataires, envoye, date_creation
    QList<Ligne> notificationsVisa; // travailleur_id, travailleur_nom, societe, document_type,
                                    // date_echeance, periode_rappel, date_rappel, destinataires,
                                    // envoye, lu, date_creation
    QList<AbsenceRecue> absences;
    QList<Ligne> parametres;        // cle, valeur
    QList<CompteRecu> utilisateurs;
    // Rows the server deleted outright (tables of outright deletion only).
    QList<Suppression> suppressions;
    // Members the snapshot holds as a list, even an empty one ("groupes", ...). A member
    // missing or null says nothing: its table stays as it is, in the full replace too.
    QSet<QString> membres;
    bool contient(const QString &membre) const { return membres.contains(membre); }
    // Elements refused one by one while reading (one that cannot be read, a stamp that is no
    // UTC time or lies more than a day ahead, a value the screens would refuse, a control
    // character, a text too long), by member: the id of each (a copy per element, "" for one
    // without a text id). They are not stored; the local copy of each id stays.
    QHash<QString, QStringList> refuses;
    // Set by the reading for the full replace: the clockings stay in the file ("pointages" is
    // then empty, listed in `membres` when present).
    std::shared_ptr<const FluxPointages> fluxPointages;
};

// What the push reads, in one store job so that the document is one consistent picture.
struct DonneesPush
{
    QList<GroupeFonction> groupes;
    QList<Travailleur> travailleurs;
    QList<QPair<QString, QString>> membres; // worker id, group id
    QList<PointageLigne> pointages; // the unsynced ones
    QList<QVariantMap> bovins;
    // The other cattle counts (outside the days sent): id and stamp, not sent, so that a full
    // replace that follows tells them from counts written after this reading.
    QList<QPair<QString, QString>> bovinsHorsPeriode;
    QList<QVariantMap> joursFeries;
    QList<QVariantMap> notifications;
    QList<QVariantMap> notificationsVisa;
    QList<QVariantMap> absences;
    QList<QVariantMap> parametres;
    QList<UtilisateurApp> utilisateurs;
    // Deletions not yet acknowledged by the server.
    QList<SuppressionNotee> suppressions;
};

// What a push read: by table, each row's id and stamp (the rows sent, and the cattle counts
// it reads without sending them). A row of these tables whose stamp now differs, or that is
// not listed, was written since the push read the tables.
using ImageEnvoi = QHash<QString, QHash<QString, QString>>;

} // namespace synchro
