#pragma once

#include "database/magasin_notifications.h"

#include "models/notification_email.h"
#include "screens/leave/boite_paginee.h"
#include "services/suite_ecriture.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/snack_bar.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// State of "Notifications": the absence notices split into unread and read (newest first),
// the search, and the absence recipients ("email_destinataires"). Each tab holds the rows read
// so far under the search: a first page at each load, the next one when its list is scrolled
// to its end; the counts are the store's. Testable without a window; `hote` is where
// messages, questions and dialogs go (none: nowhere). No operation throws.
class NotificationsPageState : public BoitePagineeState
{
    Q_OBJECT

public:
    explicit NotificationsPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    // The rows loaded so far (under the search the last load used), in the tab's order.
    const QList<NotificationEmail> &nonLues() const { return m_onglets[0].lignes; }
    const QList<NotificationEmail> &lues() const { return m_onglets[1].lignes; }
    // Every unread notice in the store, whatever the search and the pages read.
    int nombreNonLues() const { return m_nombreNonLues; }
    // True once a tab's rows are all loaded (under the search).
    bool complet(int onglet) const { return m_onglets[onglet].complet; }
    const QStringList &destinataires() const { return m_destinataires; }
    // Until the first load ends: a reload keeps the lists in sight.
    bool chargement() const { return m_chargement.enCours() && !m_chargeUneFois; }
    bool enLigne() const { return m_enLigne; }
    bool modeRecherche() const { return m_modeRecherche; }
    const QString &recherche() const { return m_recherche; }

    // Starts charger and checkConnectivity together, without waiting.
    void initState();
    // Each tab's first page, the counts and the recipients; only the load started last sets
    // what is shown. A failure is shown in red and clears the loading state.
    QCoro::Task<void> charger();
    // The tab's next page (what its list asks when scrolled to its end); nothing while one is
    // in flight, once the tab is complete, or after a page failed until the next load. A page
    // that comes after a newer load has shown is dropped.
    QCoro::Task<void> chargerSuite(int onglet) override;
    QCoro::Task<void> checkConnectivity();

    void setModeRecherche(bool actif);
    void setRecherche(const QString &texte);
    QList<NotificationEmail> nonLuesFiltrees() const;
    QList<NotificationEmail> luesFiltrees() const;
    // A tab's cards (`modele`: 0 unread, 1 read) are its rows under the search, newest first; a
    // row read, unread or deleted changes in place, the others are not read again.
    const NotificationEmail &notificationA(int onglet, int ligne) const { return m_onglets[onglet].lignes.at(ligne); }
    CartePeinte carteDe(const NotificationEmail &notification) const;
    // Notices whose worker name or date text holds the text, without case; order kept.
    static QList<NotificationEmail> filtrer(const QList<NotificationEmail> &notifications, const QString &texte);
    // "dd/MM/yyyy HH:mm": a stamp with a zone in local time, one without as written; "-" for
    // an empty text; a text that does not parse as it is.
    static QString formatDate(const QString &texte);

    QCoro::Task<void> basculerLu(NotificationEmail notification);
    QCoro::Task<void> toutMarquerCommeLu();
    // Asks, then deletes the row (remembered for the sync) and reloads.
    QCoro::Task<void> supprimer(NotificationEmail notification);

    // The detail; an unread notice is marked read while it is open, and the opening ends once
    // that write has. Its "Envoyer" and "Voir prestation" run after it has closed.
    QCoro::Task<void> ouvrirDetailNotification(NotificationEmail notification);
    // Sends the pending queue, reloads, and says what became of this notice.
    QCoro::Task<void> envoyerUneNotification(QString id);
    // The clockings of the notice's day for its worker.
    QCoro::Task<void> voirPrestation(NotificationEmail notification);

    // The recipients sheet.
    QCoro::Task<void> ouvrirConfiguration();
    QCoro::Task<void> envoyerEmailTest();
    // The address dialog; a valid address is appended and the list saved.
    QCoro::Task<void> ajouterEmail();
    QCoro::Task<void> supprimerEmail(int index);
    // Appends without a dialog (what "Ajouter" does with the typed address): false when the
    // address is refused by the sender's check.
    QCoro::Task<bool> ajouterAdresse(QString adresse);
    QCoro::Task<void> sauvegarderEmails();

    // "Envoi depuis " and the configured sender.
    static QString texteExpediteur();

private:
    std::optional<NotificationEmail> trouver(const QString &id) const;
    // Awaits the write; says in red what failed and reloads then. True when written.
    QCoro::Task<bool> ecrire(QCoro::Task<void> ecriture, Ecriture quoi);
    // An unread notice written read and moved to its tab; nothing for a read one.
    QCoro::Task<void> marquerLueAOuverture(NotificationEmail notification);
    static bool correspond(const NotificationEmail &n, const QString &cherche);
    bool peutChargerSuite(int onglet) const override;
    MagasinNotifications::PositionBoite positionDe(const NotificationEmail &n) const;
    void montrerPremiere(int onglet, MagasinNotifications::PageBoite page);
    void ajouterPage(int onglet, MagasinNotifications::PageBoite page);
    // The notice leaves its tab and the counts follow; with a value it comes back in the tab
    // its flag names, where that tab's loaded part holds it.
    void deplacer(const NotificationEmail &ancienne, std::optional<NotificationEmail> nouvelle);
    void suiteSiVide(int onglet);

    OngletPagine<NotificationEmail, MagasinNotifications::PositionBoite> m_onglets[2];
    // The loaded rows' rowids, by id (their place in the store's order).
    QHash<QString, qint64> m_rowids;
    bool m_pageEchouee[2] = {false, false};
    int m_nombreNonLues = 0;
    // Counts the loads shown, so that a page read for the rows before is dropped.
    quint64 m_generation = 0;
    QString m_rechercheChargee;
    QTimer *m_attenteRecherche;
    QStringList m_destinataires;
    bool m_chargeUneFois = false;
    bool m_enLigne = false;
    bool m_modeRecherche = false;
    QString m_recherche;
};

// "Notifications": the absence-notice inbox.
class NotificationsPage : public BoitePage
{
    Q_OBJECT

public:
    explicit NotificationsPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Notifications"); }
    NotificationsPageState *state() const { return m_state; }

    QLineEdit *champRecherche() const { return m_champRecherche; }
    // A tab's cards (`vue`): 0 unread, 1 read.

private:
    void actualiser();

    NotificationsPageState *m_state;
    QLabel *m_titre;
    QLineEdit *m_champRecherche;
    QToolButton *m_toutLu;
    QToolButton *m_rechercher;
    QToolButton *m_configuration;
    QToolButton *m_annulerRecherche;
};
