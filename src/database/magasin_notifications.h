#pragma once

#include "database/magasin.h"
#include "models/notification_email.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <array>
#include <limits>
#include <optional>
#include <QStringList>
#include <utility>

// The store's notices: the absence e-mails and document reminders queued for sending, and what
// each send did per recipient.
class MagasinNotifications : public Magasin
{
public:
    // The store's one object (DatabaseHelper) seen as this area: what a caller of the area holds.
    static MagasinNotifications &instance();

    // A new absence notice: the worker's name, the notice's date text (the absent day as
    // dd/MM/yyyy, or the text of a contested day) and the recipients as they stand now.
    struct NouvelleNotificationEmail
    {
        QString id;
        QString travailleurNom;
        QString dateAbsence;
        QString destinataires;
    };

    // A new document reminder; days as "yyyy-MM-dd".
    struct NouvelleNotificationVisa
    {
        QString id;
        QString travailleurId;
        QString travailleurNom;
        std::optional<QString> societe;
        QString documentType;
        QString dateEcheance;
        QString periodeRappel;
        QString dateRappel;
        QString destinataires;
    };

    // What a send did for one recipient of a queued row. Kept on this installation only
    // (a local table beside the schema), so that a row sent to some of its recipients is
    // sent later to the others alone.
    struct EnvoiDestinataire
    {
        enum class Etat { remis, refuse, differe };
        QString adresse;
        Etat etat = Etat::differe;
        // The server's or the sender's French reason; empty when delivered.
        QString raison;
        bool operator==(const EnvoiDestinataire &) const = default;
        // The state stored as "remis", "refuse" or anything else (deferred).
        static Etat etatDe(QAnyStringView code);
    };
    // Absence notices (notifications_email).
    QCoro::Task<QList<QVariantMap>> getNotificationsNonEnvoyees();  // oldest first
    QCoro::Task<int> getNombreNotificationsNonLues();
    // Plain insert, unsent and unread, created and stamped now; an existing id fails.
    QCoro::Task<void> insertNotificationEmail(NouvelleNotificationEmail notification);
    QCoro::Task<void> marquerNotificationLue(QString id);
    QCoro::Task<void> marquerNotificationNonLue(QString id);
    QCoro::Task<void> marquerToutesNotificationsLues();
    // Removes the row and remembers the id so that a pull does not bring it back.
    QCoro::Task<void> supprimerNotification(QString id);

    // The inbox by tab and by page. A tab is unread (`lu` other than 1, as the records read it)
    // or read (`lu` = 1); its rows newest first, ties by rowid, so that a page starts exactly
    // after the row that ended the one before (keyset, never an offset).
    struct PositionBoite
    {
        QString dateCreation;
        qint64 rowid = 0;
    };
    struct PageBoite
    {
        QList<NotificationEmail> notifications;
        // Each notice's rowid, in the same order (where the next page starts, where a row moved
        // from the other tab sorts).
        QList<qint64> rowids;
        // What the sends recorded for these notices only.
        QHash<QString, QList<EnvoiDestinataire>> envois;
        // True when no row follows the last one.
        bool derniere = false;
    };
    // `recherche`, when not empty, keeps the notices whose worker name or date text holds it,
    // without case (QString::toLower on both sides).
    struct DemandePageBoite
    {
        bool lues = false;
        std::optional<PositionBoite> apres;
        QString recherche;
        int taille = 200;
    };
    QCoro::Task<PageBoite> getPageBoite(DemandePageBoite demande);
    // The opening in one job: each tab's first page, the unread count (every unread row,
    // whatever the search) and the recipients setting ("email_destinataires", nullopt when unset).
    struct OuvertureBoite
    {
        PageBoite nonLues;
        PageBoite lues;
        int nombreNonLues = 0;
        std::optional<QString> destinataires;
    };
    QCoro::Task<OuvertureBoite> getOuvertureBoite(QString recherche, int taille);
    // One notice with its sends' records; nullopt when the row is gone.
    QCoro::Task<std::optional<std::pair<NotificationEmail, QList<EnvoiDestinataire>>>> getNotificationEmail(QString id);
    // The SQL function the inbox's search compares with (tavelin_minuscules(texte): QString's
    // lower case, which SQLite's lower() does only for ASCII). Registered on every connection.
    static void preparerConnexionBoite(SqlConnection &c);

    // Document reminders (notifications_visa). A row of the inbox: only the columns its cards
    // and detail show, read straight from SQLite.
    struct RappelVisa
    {
        QString id;
        QString travailleurId;
        QString travailleurNom;
        QVariant societe; // null when not given
        QString documentType;
        QString dateEcheance;
        QString periodeRappel;
        QString destinataires;
        bool envoye = false;
        bool lu = false;
        // The rowid: the last key of the order, between rows of one day and one name.
        qint64 rang = 0;
    };
    // The inbox read by pages, one tab (handled or not) at a time, in the order (due day,
    // worker name, rowid), walking idx_notifications_visa_onglet; `travailleurs` lists the
    // workers whose rows may be read (nullopt: every worker).
    struct PlaceRappelVisa
    {
        QString dateEcheance;
        QString travailleurNom;
        qint64 rang = std::numeric_limits<qint64>::min();
        static PlaceRappelVisa de(const RappelVisa &r) { return {r.dateEcheance, r.travailleurNom, r.rang}; }
    };
    struct PageRappelsVisa
    {
        QList<RappelVisa> rappels;
        // What the sends recorded for these rows alone.
        QHash<QString, QList<EnvoiDestinataire>> envois;
        // No row of the tab after these.
        bool fin = true;
    };
    // Each tab's first page and count, in one job.
    struct DebutBoiteVisa
    {
        std::array<PageRappelsVisa, 2> onglets;
        // Only the rows to handle are counted: the badge shows them, and the handled ones, nearly
        // every row after a few years, are shown by pages with no count.
        int nombreATraiter = 0;
    };
    QCoro::Task<DebutBoiteVisa> getDebutBoiteVisa(std::optional<QStringList> travailleurs, int taille);
    // The rows after `apres`, at most `taille`.
    QCoro::Task<PageRappelsVisa> getPageRappelsVisa(std::optional<QStringList> travailleurs, bool lu,
                                                    PlaceRappelVisa apres, int taille);
    // What a screen holds, read again in one job: each tab's rows up to its place included
    // (nullopt: the whole tab) and both counts.
    QCoro::Task<DebutBoiteVisa> relireBoiteVisa(std::optional<QStringList> travailleurs,
                                                std::array<std::optional<PlaceRappelVisa>, 2> jusqua);
    QCoro::Task<QList<QVariantMap>> getNotificationsVisaNonEnvoyees();
    QCoro::Task<int> getNombreNotificationsVisaNonLues();
    // Insert-or-ignore: the new row's rowid (> 0) when it was added, 0 when the id exists
    // (the existing row is left as it is).
    QCoro::Task<qint64> insertNotificationVisa(NouvelleNotificationVisa notification);
    // The same for a whole pass, as one transaction: either every new row is written or none.
    // The number of rows added (ids that exist are left as they are).
    QCoro::Task<int> insertNotificationsVisa(QList<NouvelleNotificationVisa> notifications);
    QCoro::Task<void> marquerNotificationVisaLue(QString id, bool lu);
    QCoro::Task<void> marquerToutesNotificationsVisaLues();

    // Table "notifications_email" or "notifications_visa"; by row id, in the order written.
    QCoro::Task<QHash<QString, QList<EnvoiDestinataire>>> getEnvoisDestinataires(QString table);
    // One transaction: records the recipients' outcomes of a row, marks it sent when
    // `termine`, and replaces its recipients by `destinataires` when given.
    QCoro::Task<void> noterEnvoi(QString table, QString id, QList<EnvoiDestinataire> envois, bool termine,
                                 std::optional<QString> destinataires = std::nullopt);
    // Worker side: the sends recorded for these rows of `table`, by row id in the order
    // written, in one statement; nothing when the file has no such table (a newer build's).
    static QHash<QString, QList<EnvoiDestinataire>> lireEnvoisDesLignes(SqlConnection &c, const QString &table,
                                                                       const QStringList &ids);

protected:
    MagasinNotifications() = default;
};
