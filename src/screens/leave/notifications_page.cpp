/*
 * Runs the email-notifications screen: two paged lists of notices, unread and read, with search,
 * per-card actions, a detail dialog, a sheet of the clockings on a notice's day, and a sheet for
 * the recipient list. NotificationsPageState reads the first page of both tabs in one call
 * (charger) and appends later pages on scroll (chargerSuite). Each later page starts after a
 * cursor made of creation date and rowid. After a write, single rows move between tabs through
 * deplacer instead of the whole store being read again. A generation counter drops pages that come
 * back after a reload. Every write goes through ecrire, which follows up committed writes and
 * reloads after a failure. NotificationsPage builds the bar and the tabs, forwards clicks and
 * scrolls to the state, and redraws on changed.
 */
#include "screens/leave/notifications_page.h"

#include "database/magasin_notifications.h"
#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "database/magasin_pointages.h"
#include "database/panne.h"
#include "database/raison_sqlite.h"
#include "models/horodatage.h"
#include "models/identifiant.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "platform/connectivity.h"
#include "services/configuration.h"
#include "services/email_service.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "services/smtp_client.h"
#include "widgets/badge.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/genres.h"
#include "widgets/ligne_detail.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr QRgb gris = Theme::grey500;
constexpr QRgb bleuNonLu = Theme::blue50;
// The parameter key under which sauvegarderEmails stores the whole recipient list as one value.
const QString cleDestinataires = QStringLiteral("email_destinataires");

QString guillemets(const QString &texte)
{
    return QLatin1Char('"') + texte + QLatin1Char('"');
}

struct GenrePointage
{
    QString libelle;
    QString icone;
    QRgb couleur;
};

// The label and colour always come from Genres. Only the icon is replaced for the three kinds
// below; the other kinds keep Genres' icon.
GenrePointage genrePointage(TypePointage type)
{
    // The notices draw the pauses and technical unemployment with icons of their own.
    QString icone = Genres::icone(type);
    switch (type.valeur()) {
    case TypePointage::debutPause: icone = QStringLiteral("coffee"); break;
    case TypePointage::finPause: icone = QStringLiteral("work"); break;
    case TypePointage::chomageTechnique: icone = QStringLiteral("pause_circle"); break;
    default: break;
    }
    return {Genres::libelle(type), icone, Genres::couleur(type)};
}

// The day a notice speaks of: ISO, then dd/MM/yyyy (clocking notices), then the day that a
// contest names after "Contestation du ".
std::optional<QDate> jourDeNotification(const QString &texte)
{
    // For a contest notice, only the 10 characters after the prefix are read, as yyyy-MM-dd. If
    // they do not form a valid day, the result is none, without trying the other formats.
    static const QString contestation = QStringLiteral("Contestation du ");
    if (texte.startsWith(contestation)) {
        const QDate jour = QDate::fromString(texte.mid(contestation.size(), 10), QStringLiteral("yyyy-MM-dd"));
        if (jour.isValid())
            return jour;
        return std::nullopt;
    }
    // Other texts are tried first as a full stamp through DateHeure::parse, keeping its date, then
    // as plain dd/MM/yyyy.
    if (const std::optional<DateHeure> iso = DateHeure::parse(texte.trimmed()))
        return iso->date();
    const QDate jour = QDate::fromString(texte.trimmed(), QStringLiteral("dd/MM/yyyy"));
    if (jour.isValid())
        return jour;
    return std::nullopt;
}

// The address dialog: closes with the trimmed address once the sender would take it.
class DialogueAdresse : public ModalDialog
{
public:
    // The field is the initial focus. "Annuler" returns a null value, which ajouterEmail treats as
    // a cancel.
    explicit DialogueAdresse(QWidget *parent = nullptr) : ModalDialog(QStringLiteral("Ajouter un email"), parent)
    {
        setObjectName(QStringLiteral("dialogueAdresse"));
        setPanelWidth(360);
        m_champ = new QLineEdit(panel());
        m_champ->setObjectName(QStringLiteral("adresse"));
        m_champ->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        setInitialFocus(m_champ);
        ajouterAvecLibelle(contentLayout(), QStringLiteral("Adresse email"), m_champ);
        m_erreur = new Etiquette(panel());
        m_erreur->setObjectName(QStringLiteral("erreurAdresse"));
        m_erreur->setStyleSheet(QStringLiteral("color: " THEME_CSS_ERROR ";"));
        m_erreur->hide();
        contentLayout()->addWidget(m_erreur);
        addButton(QStringLiteral("Annuler"), QVariant());
        addActionButton(QStringLiteral("Ajouter"), [this] { valider(); }, ButtonStyle::Filled);
    }

private:
    // An empty field does nothing and the dialog stays open. An address SmtpClient refuses shows
    // the error label and keeps the dialog open. Otherwise done returns the trimmed address as the
    // dialog's value.
    void valider()
    {
        const QString adresse = m_champ->text().trimmed();
        if (adresse.isEmpty())
            return;
        if (!SmtpClient::adresseValide(adresse)) {
            m_erreur->setText(QStringLiteral("Adresse email invalide (une seule adresse, sans espace ni « ; »)"));
            m_erreur->show();
            return;
        }
        done(adresse);
    }

    QLineEdit *m_champ;
    QLabel *m_erreur;
};

} // namespace

// ---- State ----

namespace {

// Newest first, ties by rowid: the store's order of a tab.
bool avant(const MagasinNotifications::PositionBoite &a, const MagasinNotifications::PositionBoite &b)
{
    // For example, two rows with the same date and rowids 12 and 9: the one with rowid 12 comes
    // first.
    if (a.dateCreation != b.dateCreation)
        return a.dateCreation > b.dateCreation;
    return a.rowid > b.rowid;
}

} // namespace

// The timer is owned by the state, so it stops with it.
NotificationsPageState::NotificationsPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : BoitePagineeState(std::move(hote), parent), m_attenteRecherche(new QTimer(this))
{
    // A search walks the store's rows: one read once the typing pauses, not one per key.
    m_attenteRecherche->setSingleShot(true);
    m_attenteRecherche->setInterval(200);
    // When the timer fires, a full charger runs with the search as it stands at that moment.
    connect(m_attenteRecherche, &QTimer::timeout, this, [this] { lancer(charger()); });
}

bool NotificationsPageState::correspond(const NotificationEmail &n, const QString &cherche)
{
    // cherche must already be lowercase; filtrer and deplacer lower it before calling. The match
    // is a substring of the worker's name or of the absence date.
    return n.travailleurNom().toLower().contains(cherche) || n.dateAbsence().toLower().contains(cherche);
}

MagasinNotifications::PositionBoite NotificationsPageState::positionDe(const NotificationEmail &n) const
{
    // The rowid comes from m_rowids. An id never recorded gives 0, and deplacer then never places
    // that row.
    return {n.dateCreation(), m_rowids.value(n.id())};
}

bool NotificationsPageState::peutChargerSuite(int onglet) const
{
    // A next page is allowed only after the first load has finished, while the tab is not
    // complete, no page of it is in flight, and its last page did not fail.
    return m_chargeUneFois && !m_onglets[onglet].complet && !m_onglets[onglet].pageEnCours && !m_pageEchouee[onglet];
}

// Replaces the tab's rows with a first page. page.rowids runs in step with page.notifications, one
// rowid per row.
void NotificationsPageState::montrerPremiere(int onglet, MagasinNotifications::PageBoite page)
{
    auto &o = m_onglets[onglet];
    o.lignes = std::move(page.notifications);
    for (qsizetype i = 0; i < o.lignes.size(); ++i)
        m_rowids.insert(o.lignes.at(i).id(), page.rowids.at(i));
    // The cursor is the position of the last row read. An empty first page leaves no cursor, so
    // the next request has no lower bound.
    o.curseur = o.lignes.isEmpty()
        ? std::nullopt
        : std::optional(MagasinNotifications::PositionBoite{o.lignes.constLast().dateCreation(), page.rowids.constLast()});
    o.complet = page.derniere;
    o.pageEnCours = false;
    // A fresh first page clears an earlier page failure, so scrolling can ask for more again.
    m_pageEchouee[onglet] = false;
    m_envois.insert(page.envois);
    // The model is refilled with a row count and two callbacks: one builds a card and one gives a
    // key, 0 or 1 from lu().
    m_modeles[onglet]->remplacer(int(o.lignes.size()),
                                 [this, onglet](int ligne) { return carteDe(notificationA(onglet, ligne)); },
                                 // Every card has the same lines; an unread one's title is bold.
                                 [this, onglet](int ligne) { return quint64(notificationA(onglet, ligne).lu()); });
}

void NotificationsPageState::ajouterPage(int onglet, MagasinNotifications::PageBoite page)
{
    auto &o = m_onglets[onglet];
    if (!page.notifications.isEmpty())
        o.curseur = MagasinNotifications::PositionBoite{page.notifications.constLast().dateCreation(), page.rowids.constLast()};
    o.complet = page.derniere;
    // A row already here (moved in from the other tab) is not shown twice.
    QList<NotificationEmail> nouvelles;
    nouvelles.reserve(page.notifications.size());
    for (qsizetype i = 0; i < page.notifications.size(); ++i) {
        const QString &id = page.notifications.at(i).id();
        // A row already known (moved in from the other tab) is skipped, but the cursor above still
        // moved past it.
        if (m_rowids.contains(id))
            continue;
        m_rowids.insert(id, page.rowids.at(i));
        nouvelles.append(std::move(page.notifications[i]));
    }
    m_envois.insert(page.envois);
    if (nouvelles.isEmpty())
        return;
    // The rows are appended at the old end, and the list is changed inside the model's insert
    // callback.
    m_modeles[onglet]->insererLignes(int(o.lignes.size()), int(nouvelles.size()), [&] { o.lignes.append(nouvelles); });
}

// Finds the row in either loaded tab. If it is in neither, depuis falls back to the tab its read
// flag implies and position stays -1. A missing nouvelle means a deletion, and vers is then -1.
void NotificationsPageState::deplacer(const NotificationEmail &ancienne, std::optional<NotificationEmail> nouvelle)
{
    const QString id = ancienne.id();
    int depuis = ancienne.lu() ? 1 : 0;
    qsizetype position = -1;
    for (int onglet = 0; onglet < 2 && position < 0; ++onglet) {
        const QList<NotificationEmail> &liste = m_onglets[onglet].lignes;
        const auto trouvee = std::find_if(liste.cbegin(), liste.cend(), [&](const NotificationEmail &n) { return n.id() == id; });
        if (trouvee != liste.cend()) {
            depuis = onglet;
            position = trouvee - liste.cbegin();
        }
    }
    const int vers = nouvelle ? (nouvelle->lu() ? 1 : 0) : -1;
    // vers is -1 for a deletion, so this branch always has a new row. A row that is not loaded is
    // left for the pages to come.
    if (vers == depuis) {
        // Same tab: the row changes in place.
        if (position >= 0) {
            m_onglets[depuis].lignes[position] = *nouvelle;
            m_modeles[depuis]->ligneChangee(int(position));
        }
        return;
    }
    // The key is taken before the rowid may be forgotten below.
    const MagasinNotifications::PositionBoite cle{ancienne.dateCreation(), m_rowids.value(id)};
    if (position >= 0) {
        QList<NotificationEmail> &liste = m_onglets[depuis].lignes;
        m_modeles[depuis]->retirerLignes(int(position), 1, [&] { liste.removeAt(position); });
    }
    // The unread count drops whenever the row leaves tab 0, loaded or not. The max keeps it at 0
    // or above.
    if (depuis == 0)
        m_nombreNonLues = std::max(0, m_nombreNonLues - 1);
    // On a deletion the row's rowid and its send records are forgotten.
    if (!nouvelle) {
        m_rowids.remove(id);
        m_envois.remove(id);
        suiteSiVide(depuis);
        return;
    }
    if (vers == 0)
        ++m_nombreNonLues;
    // Inserted only where the loaded part of the other tab holds it (the search's rows, up to
    // the last row read); further on, the next page brings it.
    const bool cherchee = m_rechercheChargee.isEmpty() || correspond(*nouvelle, m_rechercheChargee.toLower());
    const auto &arrivee = m_onglets[vers];
    // For example, a cursor at rowid 40 and a key with the same date and rowid 45: avant(cursor,
    // key) is false, so the key lies inside the loaded part. With rowid 30, avant(cursor, key) is
    // true, so the row waits for a next page.
    const bool dedans = cle.rowid > 0 && (arrivee.complet || (arrivee.curseur && !avant(*arrivee.curseur, cle)));
    if (cherchee && dedans) {
        QList<NotificationEmail> &liste = m_onglets[vers].lignes;
        // The rows are ordered by avant, so this finds the first row that does not come before the
        // key. For example, rowids 50, 45, 30 on one date with key 40 give index 2.
        const qsizetype ou =
            std::partition_point(liste.cbegin(), liste.cend(),
                                 [&](const NotificationEmail &n) { return avant(positionDe(n), cle); })
            - liste.cbegin();
        m_modeles[vers]->insererLignes(int(ou), 1, [&] { liste.insert(ou, *nouvelle); });
    } else {
        // The rowid is forgotten, so that the page bringing this row later does not drop it as
        // already known.
        m_rowids.remove(id);
    }
    suiteSiVide(depuis);
}

void NotificationsPageState::suiteSiVide(int onglet)
{
    // The last loaded row gone while the tab has more: the view has no end to scroll to.
    if (m_onglets[onglet].lignes.isEmpty() && peutChargerSuite(onglet))
        lancer(chargerSuite(onglet));
}

void NotificationsPageState::initState()
{
    // The load and the connectivity check start side by side; neither waits for the other.
    lancer(charger());
    lancer(checkConnectivity());
}

QCoro::Task<void> NotificationsPageState::charger()
{
    // This load reads the search as it stands: a pending one would read it again.
    m_attenteRecherche->stop();
    // The search is copied now, so the result is recorded under the search it was read with.
    const QString recherche = m_recherche;
    co_await m_chargement.charger<MagasinNotifications::OuvertureBoite>(
        [recherche]() { return MagasinNotifications::instance().getOuvertureBoite(recherche, taillePage); },
        [this, recherche](MagasinNotifications::OuvertureBoite lecture) {
            // A page still in flight belongs to the rows replaced here.
            ++m_generation;
            // m_rechercheChargee drives the next pages and deplacer; m_recherche may already have
            // moved on.
            m_rechercheChargee = recherche;
            m_rowids.clear();
            m_envois.clear();
            m_nombreNonLues = lecture.nombreNonLues;
            // The stored recipients come split into a list; a missing parameter gives an empty
            // list.
            m_destinataires = decouperListeNettoyee(lecture.destinataires.value_or(QString()));
            m_chargeUneFois = true;
            montrerPremiere(0, std::move(lecture.nonLues));
            montrerPremiere(1, std::move(lecture.lues));
        },
        // This screen says "Erreur : " for a failed load as for a failed write.
        [this](const QString &raison) {
            // A failed load still marks the screen as loaded once, and the rows from before stay
            // as they were.
            m_chargeUneFois = true;
            message(QStringLiteral("Erreur : ") + raison, SnackKind::Error);
        });
}

QCoro::Task<void> NotificationsPageState::chargerSuite(int onglet)
{
    // An out-of-range tab or a refused page ends here before anything is marked in flight.
    if (onglet < 0 || onglet > 1 || !peutChargerSuite(onglet))
        co_return;
    QPointer<NotificationsPageState> self(this);
    // Compared after the read: charger increments it, which voids this page.
    const quint64 generation = m_generation;
    m_onglets[onglet].pageEnCours = true;
    MagasinNotifications::DemandePageBoite demande;
    demande.lues = onglet == 1;
    demande.apres = m_onglets[onglet].curseur;
    demande.recherche = m_rechercheChargee;
    demande.taille = taillePage;
    // resultatDe turns a failed read into a value instead of an exception.
    Resultat<MagasinNotifications::PageBoite> lu = co_await resultatDe(MagasinNotifications::instance().getPageBoite(demande));
    // A reload since: its own first pages stand, this one is dropped.
    if (!self || generation != m_generation)
        co_return;
    // Cleared only for a page of the same generation. After a reload, montrerPremiere has already
    // cleared it.
    m_onglets[onglet].pageEnCours = false;
    if (!lu) {
        // No retry on each scroll: "Actualiser" reads again.
        m_pageEchouee[onglet] = true;
        message(QStringLiteral("Erreur : ") + lu.erreur(), SnackKind::Error);
        Q_EMIT changed();
        co_return;
    }
    ajouterPage(onglet, std::move(lu).valeur());
    Q_EMIT changed();
    // A page whose rows were all duplicates can leave the tab empty, and suiteSiVide then asks for
    // the next page.
    suiteSiVide(onglet);
}

QCoro::Task<void> NotificationsPageState::checkConnectivity()
{
    QPointer<NotificationsPageState> self(this);
    // A failed check counts as offline.
    const Resultat<QList<LinkKind>> liens = co_await resultatDe(ConnectivityService::shared().checkConnectivity());
    if (!self)
        co_return;
    // Online only when the check succeeded and reported at least one link.
    m_enLigne = liens && ConnectivityService::hasLink(liens.valeur());
    Q_EMIT changed();
}

void NotificationsPageState::setModeRecherche(bool actif)
{
    m_modeRecherche = actif;
    // Leaving search with text clears it and reloads at once, without waiting for the timer.
    // Entering search mode loads nothing.
    if (!actif && !m_recherche.isEmpty()) {
        m_recherche.clear();
        m_attenteRecherche->stop();
        lancer(charger());
    }
    Q_EMIT changed();
}

void NotificationsPageState::setRecherche(const QString &texte)
{
    if (texte == m_recherche)
        return;
    m_recherche = texte;
    // The store filters, page by page; the rows in sight stay until its first pages come.
    m_attenteRecherche->start();
    Q_EMIT changed();
}

QList<NotificationEmail> NotificationsPageState::filtrer(const QList<NotificationEmail> &notifications,
                                                        const QString &texte)
{
    // An empty text returns the list unchanged. Otherwise the match ignores case.
    if (texte.isEmpty())
        return notifications;
    const QString cherche = texte.toLower();
    QList<NotificationEmail> gardees;
    for (const NotificationEmail &n : notifications) {
        if (correspond(n, cherche))
            gardees.append(n);
    }
    return gardees;
}

QList<NotificationEmail> NotificationsPageState::nonLuesFiltrees() const
{
    // This filters the loaded rows by the text being typed, which can differ from the search they
    // were read for until the timer fires.
    return filtrer(m_onglets[0].lignes, m_recherche);
}

QList<NotificationEmail> NotificationsPageState::luesFiltrees() const
{
    return filtrer(m_onglets[1].lignes, m_recherche);
}

QString NotificationsPageState::formatDate(const QString &texte)
{
    // An empty text gives "-". A text DateHeure cannot parse is shown as it is. A parsed one comes
    // out as dd/MM/yyyy HH:mm.
    if (texte.isEmpty())
        return QStringLiteral("-");
    const std::optional<DateHeure> d = DateHeure::parse(texte);
    if (!d)
        return texte;
    // A stamp with a zone is an instant: shown on this installation's clock.
    const DateHeure affichee = d->estUtc() ? d->toLocal() : *d;
    return affichee.date().toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ')
           + affichee.heure().toString(QStringLiteral("HH:mm"));
}

std::optional<NotificationEmail> NotificationsPageState::trouver(const QString &id) const
{
    // A linear search over both tabs, used to get a row's current copy after an await.
    for (const auto &o : m_onglets)
        for (const NotificationEmail &n : o.lignes)
            if (n.id() == id)
                return n;
    return std::nullopt;
}

QCoro::Task<bool> NotificationsPageState::ecrire(QCoro::Task<void> ecriture, Ecriture quoi)
{
    QPointer<NotificationsPageState> self(this);
    // panneDe gives the failure text, or none when the write committed.
    const std::optional<QString> panne = co_await panneDe(std::move(ecriture));
    // A committed write is followed up even if the screen closed meanwhile.
    if (!panne)
        co_await apresEcriture(quoi);
    if (!self)
        co_return false;
    // True only when the write committed and the screen is still open.
    if (!panne)
        co_return true;
    message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
    // After a failure, both tabs are read again so that they match the store.
    co_await charger();
    co_return false;
}

QCoro::Task<void> NotificationsPageState::basculerLu(NotificationEmail notification)
{
    QPointer<NotificationsPageState> self(this);
    MagasinNotifications &db = MagasinNotifications::instance();
    const QString id = notification.id();
    // The flag is flipped; the matching write and follow-up are chosen from it.
    const bool lu = !notification.lu();
    const bool ecrit = co_await ecrire(lu ? db.marquerNotificationLue(id) : db.marquerNotificationNonLue(id),
                                       lu ? Ecriture::MarquerNotificationLue : Ecriture::MarquerNotificationNonLue);
    if (!self || !ecrit)
        co_return;
    // The row may have changed while the write ran. If it is no longer loaded, the copy passed in
    // is used.
    const NotificationEmail actuelle = trouver(id).value_or(notification);
    deplacer(actuelle, actuelle.copyWith({.lu = lu}));
    Q_EMIT changed();
}

QCoro::Task<void> NotificationsPageState::toutMarquerCommeLu()
{
    QPointer<NotificationsPageState> self(this);
    const bool ecrit = co_await ecrire(MagasinNotifications::instance().marquerToutesNotificationsLues(),
                                       Ecriture::MarquerToutesNotificationsLues);
    if (!self || !ecrit)
        co_return;
    // Every unread row goes among the read ones, most beyond the loaded part: both tabs again.
    co_await charger();
}

QCoro::Task<void> NotificationsPageState::supprimer(NotificationEmail notification)
{
    QPointer<NotificationsPageState> self(this);
    // Nothing is written unless the question is confirmed and the screen is still open.
    const bool oui = co_await m_hote->confirmer(QStringLiteral("Supprimer"),
                                                QStringLiteral("Supprimer cette notification ?"),
                                                QStringLiteral("Supprimer"), true);
    if (!self || !oui)
        co_return;
    const bool ecrit = co_await ecrire(MagasinNotifications::instance().supprimerNotification(notification.id()),
                                       Ecriture::SupprimerNotification);
    if (!self || !ecrit)
        co_return;
    // The current copy is removed if loaded. A row that is not loaded only adjusts the count and
    // forgets its ids.
    deplacer(trouver(notification.id()).value_or(notification), std::nullopt);
    Q_EMIT changed();
}
QCoro::Task<void> NotificationsPageState::marquerLueAOuverture(NotificationEmail notification)
{
    // An already read notice is neither written nor moved.
    if (notification.lu())
        co_return;
    QPointer<NotificationsPageState> self(this);
    const QString id = notification.id();
    const bool ecrit = co_await ecrire(MagasinNotifications::instance().marquerNotificationLue(id),
                                       Ecriture::MarquerNotificationLue);
    if (!self || !ecrit)
        co_return;
    // The row moves only if it is still loaded. Otherwise no changed signal is sent.
    if (const std::optional<NotificationEmail> actuelle = trouver(id)) {
        deplacer(*actuelle, actuelle->copyWith({.lu = true}));
        Q_EMIT changed();
    }
}

QCoro::Task<void> NotificationsPageState::ouvrirDetailNotification(NotificationEmail notification)
{
    QPointer<NotificationsPageState> self(this);
    // The send button below exists only for an unsent notice.
    const bool envoyee = notification.envoye();
    auto *dialogue = new ModalDialog(QStringLiteral("Détail notification"));
    dialogue->setObjectName(QStringLiteral("detailNotification"));
    dialogue->setPanelWidth(420);
    auto *titre = new Etiquette(dialogue->panel());
    titre->setPixmap(materialPixmap(QStringLiteral("email"), Theme::primary(), 28, titre->devicePixelRatioF()));
    dialogue->contentLayout()->addWidget(titre, 0, Qt::AlignHCenter);
    QVBoxLayout *c = dialogue->contentLayout();
    ligneDetail(QStringLiteral("person"), QStringLiteral("Travailleur"), notification.travailleurNom(),
                dialogue->panel(), c, QStringLiteral("travailleur"), true);
    ligneDetail(QStringLiteral("event"), QStringLiteral("Date absence"), notification.dateAbsence(),
                dialogue->panel(), c, QStringLiteral("dateAbsence"), true);
    ligneDetail(QStringLiteral("group"), QStringLiteral("Destinataires"), notification.destinataires(),
                dialogue->panel(), c, QStringLiteral("destinataires"), true);
    ligneDetail(QStringLiteral("info"), QStringLiteral("Statut"),
                EmailService::statutEnvoi(envoyee, m_envois.value(notification.id())), dialogue->panel(), c,
                QStringLiteral("statut"), true);
    ligneDetail(QStringLiteral("schedule"), QStringLiteral("Créé le"), formatDate(notification.dateCreation()),
                dialogue->panel(), c, QStringLiteral("creation"), true);
    // The button values are read after the dialog: "prestation", "envoyer", or null for "Fermer".
    dialogue->addButton(QStringLiteral("Voir prestation"), QStringLiteral("prestation"));
    if (!envoyee) {
        QPushButton *envoyer =
            dialogue->addButton(QStringLiteral("Envoyer"), QStringLiteral("envoyer"), ModalDialog::ButtonStyle::Filled);
        envoyer->setStyleSheet(QStringLiteral("QPushButton { background: " THEME_CSS_SUCCESS "; color: white; }"));
    }
    dialogue->addButton(QStringLiteral("Fermer"), QVariant());

    // Read while it is open; the lists follow. The opening ends with the write, so that
    // whatever comes after it (the send, the lists read again) finds the notice read.
    QCoro::Task<void> marquage = marquerLueAOuverture(notification);
    const QVariant choix = co_await m_hote->executer(dialogue);
    // The marking is awaited after the dialog closes, so the send or the sheet below starts only
    // once the write and the row's move are done.
    co_await std::move(marquage);
    if (!self)
        co_return;
    if (choix.toString() == QLatin1String("envoyer"))
        co_await envoyerUneNotification(notification.id());
    else if (choix.toString() == QLatin1String("prestation"))
        co_await voirPrestation(notification);
}

QCoro::Task<void> NotificationsPageState::envoyerUneNotification(QString id)
{
    // The offline test uses the result of the last connectivity check, not a fresh one.
    if (!m_enLigne) {
        message(QStringLiteral("Pas de connexion internet"), SnackKind::Warning);
        co_return;
    }
    QPointer<NotificationsPageState> self(this);
    // Sends every pending notice, not only this one, then reads the lists again.
    const bool ok = co_await EmailService::instance().envoyerNotificationsPendantes();
    if (!self)
        co_return;
    co_await charger();
    if (!self)
        co_return;
    // The queue skips a notice without recipients: this one may still be pending. It may lie
    // beyond the first pages now: then it is read alone.
    std::optional<NotificationEmail> relue = trouver(id);
    if (!relue) {
        // A notice beyond the loaded pages is read alone by id, and its first member is the
        // notice.
        const auto seule = co_await resultatDe(MagasinNotifications::instance().getNotificationEmail(id));
        if (!self)
            co_return;
        if (seule && seule.valeur())
            relue = seule.valeur()->first;
    }
    // Still unsent: no recipients gives its own warning. A send that reported success gives a
    // generic one. A failed send shows no message here.
    if (relue && !relue->envoye()) {
        if (decouperListeNettoyee(relue->destinataires()).isEmpty())
            message(QStringLiteral("Notification non envoyée : aucun destinataire"), SnackKind::Warning);
        else if (ok)
            message(QStringLiteral("Notification non envoyée"), SnackKind::Warning);
        co_return;
    }
    if (ok)
        message(QStringLiteral("Notification envoyée"), SnackKind::Success);
}

QCoro::Task<void> NotificationsPageState::voirPrestation(NotificationEmail notification)
{
    QPointer<NotificationsPageState> self(this);
    const QString nom = notification.travailleurNom();
    const QString dateTexte = notification.dateAbsence();
    // An absence date in none of the forms jourDeNotification reads stops here with a warning.
    const std::optional<QDate> jour = jourDeNotification(dateTexte);
    if (!jour) {
        message(QStringLiteral("Date invalide : ") + dateTexte, SnackKind::Warning);
        co_return;
    }
    std::optional<QString> panne;
    std::optional<Travailleur> choisi;
    QList<Pointage> pointages;
    bool homonymes = false;
    try {
        const QList<Travailleur> tous = co_await MagasinPersonnel::instance().getAllTravailleurs();
        if (!self)
            co_return;
        const QString idNotice = notification.travailleurId().value_or(QString());
        QList<Travailleur> candidats;
        for (const Travailleur &t : tous) {
            // A worker is a candidate when "first name surname" equals the notice's name exactly,
            // or when the surname alone matches it, ignoring case.
            if (t.prenom() + QLatin1Char(' ') + t.nom() == nom || t.nom().toLower() == nom.toLower())
                candidats.append(t);
        }
        // A notice carrying a worker id picks by id only and ignores the names. An id not among
        // the workers leaves no one, which ends as "introuvable".
        if (!idNotice.isEmpty()) {
            for (const Travailleur &t : tous)
                if (t.id() == idNotice)
                    choisi = t;
        } else if (candidats.size() == 1) {
            choisi = candidats.first();
        } else if (candidats.size() > 1) {
            // Without an id, two or more candidates are refused rather than guessed.
            homonymes = true;
        }
        if (choisi) {
            // Reads the chosen worker's clockings of that day, with the day built in local time.
            pointages = co_await MagasinPointages::instance().getPointagesDuJour(
                choisi->id(), DateHeure::local(jour->year(), jour->month(), jour->day()));
        }
    } catch (const std::exception &e) {
        // Any standard exception from the reads becomes the error text shown below.
        panne = texteErreur(e);
    }
    if (!self)
        co_return;
    if (panne) {
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
        co_return;
    }
    if (homonymes) {
        message(QStringLiteral("Plusieurs travailleurs nommés ") + guillemets(nom)
                    + QStringLiteral(" : impossible de savoir lequel"),
                SnackKind::Warning);
        co_return;
    }
    if (!choisi) {
        message(QStringLiteral("Travailleur ") + guillemets(nom) + QStringLiteral(" introuvable"), SnackKind::Warning);
        co_return;
    }

    auto *feuille = new BottomSheet;
    feuille->setObjectName(QStringLiteral("feuillePrestation"));
    QWidget *p = feuille->panel();
    auto *titre = new Etiquette(nom + QStringLiteral(" — ") + jour->toString(QStringLiteral("dd/MM/yyyy")), p);
    titre->setObjectName(QStringLiteral("titrePrestation"));
    titre->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    feuille->contentLayout()->addWidget(titre);
    // With no clocking, one grey line says so; the rows below then add nothing.
    if (pointages.isEmpty()) {
        auto *vide = new Etiquette(QStringLiteral("Aucun pointage enregistré ce jour"), p);
        vide->setObjectName(QStringLiteral("aucunPointage"));
        vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
        feuille->contentLayout()->addWidget(vide);
    }
    for (const Pointage &pt : pointages) {
        const GenrePointage g = genrePointage(pt.type());
        auto *ligne = new QWidget(p);
        ligne->setObjectName(QStringLiteral("lignePointage"));
        auto *h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 2, 0, 2);
        auto *icone = new Etiquette(ligne);
        icone->setPixmap(materialPixmap(g.icone, QColor(g.couleur), 20, icone->devicePixelRatioF()));
        h->addWidget(icone);
        auto *libelle = new Etiquette(g.libelle, ligne);
        libelle->setObjectName(QStringLiteral("libelle"));
        h->addWidget(libelle, 1);
        auto *heure = new Etiquette(pt.horodatage().heure().toString(QStringLiteral("HH:mm")), ligne);
        heure->setObjectName(QStringLiteral("heure"));
        heure->setStyleSheet(QStringLiteral("font-weight: bold;"));
        h->addWidget(heure);
        feuille->contentLayout()->addWidget(ligne);
    }
    feuille->contentLayout()->addStretch(1);
    // The sheet opens on the host's page and is not awaited, so the coroutine ends here.
    feuille->open(m_hote->page());
}

QString NotificationsPageState::texteExpediteur()
{
    const QString expediteur = EmailService::smtpServer().expediteur;
    // With no sender configured, a placeholder text is shown instead of the address.
    return QStringLiteral("Envoi depuis ")
           + (expediteur.isEmpty() ? QStringLiteral("(expéditeur non configuré)") : expediteur);
}

QCoro::Task<void> NotificationsPageState::ouvrirConfiguration()
{
    QPointer<NotificationsPageState> self(this);
    auto *feuille = new BottomSheet;
    feuille->setObjectName(QStringLiteral("feuilleConfiguration"));
    QWidget *p = feuille->panel();
    feuille->setHauteurs(0.6, 0.3, 0.9);
    QVBoxLayout *c = feuille->contentLayout();
    auto *titre = new Etiquette(QStringLiteral("Configuration des notifications"), p);
    titre->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    c->addWidget(titre);
    auto *expediteur = new Etiquette(texteExpediteur(), p);
    expediteur->setObjectName(QStringLiteral("expediteur"));
    expediteur->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    c->addWidget(expediteur);
    auto *separateur = new QFrame(p);
    separateur->setFrameShape(QFrame::HLine);
    c->addWidget(separateur);
    auto *titreListe = new Etiquette(QStringLiteral("Destinataires"), p);
    titreListe->setStyleSheet(QStringLiteral("font-weight: bold;"));
    c->addWidget(titreListe);
    auto *liste = new QWidget(p);
    liste->setObjectName(QStringLiteral("listeDestinataires"));
    auto *listeLayout = new QVBoxLayout(liste);
    listeLayout->setContentsMargins(0, 0, 0, 0);
    c->addWidget(liste);

    // Rebuilds the recipient rows from m_destinataires. Each delete button carries its index as of
    // drawing time, and supprimerEmail checks that index again after its question.
    const auto redessiner = [this, liste, listeLayout] {
        viderPlusTard(listeLayout);
        for (int i = 0; i < m_destinataires.size(); ++i) {
            auto *ligne = new QWidget(liste);
            ligne->setObjectName(QStringLiteral("destinataire"));
            auto *h = new QHBoxLayout(ligne);
            h->setContentsMargins(0, 0, 0, 0);
            auto *icone = new Etiquette(ligne);
            icone->setPixmap(materialPixmap(QStringLiteral("email"), QColor(gris), 20, icone->devicePixelRatioF()));
            h->addWidget(icone);
            h->addWidget(new Etiquette(m_destinataires[i], ligne), 1);
            auto *retirer = new QToolButton(ligne);
            retirer->setObjectName(QStringLiteral("supprimerDestinataire"));
            retirer->setToolTip(QStringLiteral("Supprimer"));
            retirer->setAutoRaise(true);
            retirer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error), 20));
            QPointer<NotificationsPageState> self(this);
            connect(retirer, &QToolButton::clicked, this, [self, i] {
                if (self)
                    lancer(self->supprimerEmail(i));
            });
            h->addWidget(retirer);
            listeLayout->addWidget(ligne);
        }
    };
    redessiner();
    // The list is the context object, so this redraw on every changed signal stops once the
    // sheet's list is destroyed.
    connect(this, &NotificationsPageState::changed, liste, redessiner);

    auto *ajouter = new QPushButton(materialIcon(QStringLiteral("add")), QStringLiteral("Ajouter un destinataire"), p);
    connect(ajouter, &QPushButton::clicked, this, [self] {
        if (self)
            lancer(self->ajouterEmail());
    });
    c->addWidget(ajouter);
    auto *separateur2 = new QFrame(p);
    separateur2->setFrameShape(QFrame::HLine);
    c->addWidget(separateur2);
    auto *test = new QPushButton(materialIcon(QStringLiteral("send")), QStringLiteral("Envoyer un email de test"), p);
    connect(test, &QPushButton::clicked, this, [self] {
        if (self)
            lancer(self->envoyerEmailTest());
    });
    c->addWidget(test);
    auto *ligneLien = new QHBoxLayout;
    ligneLien->setSpacing(6);
    auto *iconeLien = new Etiquette(p);
    iconeLien->setObjectName(QStringLiteral("iconeLien"));
    // The link state is the one known when the sheet opened; it is not updated while the sheet
    // stays open.
    iconeLien->setProperty("icone", m_enLigne ? QStringLiteral("wifi") : QStringLiteral("wifi_off"));
    iconeLien->setPixmap(materialPixmap(iconeLien->property("icone").toString(),
                                        QColor(m_enLigne ? Theme::success : Theme::error), 20,
                                        iconeLien->devicePixelRatioF()));
    ligneLien->addWidget(iconeLien);
    auto *lien = new Etiquette(p);
    lien->setObjectName(QStringLiteral("etatLien"));
    lien->setText(m_enLigne ? QStringLiteral("En ligne") : QStringLiteral("Hors ligne"));
    lien->setStyleSheet(m_enLigne ? QStringLiteral("color: " THEME_CSS_SUCCESS ";") : QStringLiteral("color: " THEME_CSS_ERROR ";"));
    ligneLien->addWidget(lien, 1);
    c->addLayout(ligneLien);
    c->addStretch(1);
    // The sheet sits on the page itself: the host runs dialogs, not sheets.
    co_await feuille->exec(m_hote->page());
}

QCoro::Task<void> NotificationsPageState::envoyerEmailTest()
{
    // With no recipient, nothing is sent.
    if (m_destinataires.isEmpty()) {
        message(QStringLiteral("Aucun destinataire configuré"), SnackKind::Warning);
        co_return;
    }
    QPointer<NotificationsPageState> self(this);
    SnackBarOptions options;
    options.progress = true;
    options.durationMs = 30000;
    // A held message with a progress bar, kept for up to 30 s. It is closed when the answer comes,
    // if it still exists.
    const QPointer<SnackBar> attente =
        m_hote->messageTenu(QStringLiteral("Envoi du mail de test..."), SnackKind::Info, options);
    // The test goes to the first recipient only.
    const QString retour = co_await EmailService::instance().envoyerEmailTest(m_destinataires.first());
    if (!self)
        co_return;
    if (attente)
        attente->close();
    // The message kind depends only on whether the returned text starts with "Erreur".
    message(retour, retour.startsWith(QStringLiteral("Erreur")) ? SnackKind::Error : SnackKind::Success);
}

QCoro::Task<void> NotificationsPageState::ajouterEmail()
{
    QPointer<NotificationsPageState> self(this);
    auto *dialogue = new DialogueAdresse;
    const QVariant adresse = co_await m_hote->executer(dialogue);
    // A null value means the dialog was cancelled.
    if (!self || adresse.isNull())
        co_return;
    co_await ajouterAdresse(adresse.toString());
}

QCoro::Task<bool> NotificationsPageState::ajouterAdresse(QString adresse)
{
    const QString propre = adresse.trimmed();
    // Checked again here, as this is callable without the dialog. Duplicates are not checked.
    if (!SmtpClient::adresseValide(propre))
        co_return false;
    m_destinataires.append(propre);
    // The list redraws before the save; true means the address joined the list, and a failed save
    // is reported by sauvegarderEmails as a message.
    Q_EMIT changed();
    co_await sauvegarderEmails();
    co_return true;
}

QCoro::Task<void> NotificationsPageState::supprimerEmail(int index)
{
    // An index outside the list ends here without a question.
    if (index < 0 || index >= m_destinataires.size())
        co_return;
    QPointer<NotificationsPageState> self(this);
    const QString adresse = m_destinataires[index];
    const bool oui = co_await m_hote->confirmer(QStringLiteral("Supprimer"),
                                                QStringLiteral("Supprimer l'email ") + guillemets(adresse)
                                                    + QStringLiteral(" ?"),
                                                QStringLiteral("Supprimer"), true);
    if (!self || !oui)
        co_return;
    // The list may have moved while the question was open.
    if (index < m_destinataires.size() && m_destinataires[index] == adresse)
        m_destinataires.removeAt(index);
    else
        m_destinataires.removeOne(adresse);
    // The list is redrawn, then saved as a whole.
    Q_EMIT changed();
    co_await sauvegarderEmails();
}

QCoro::Task<void> NotificationsPageState::sauvegarderEmails()
{
    QPointer<NotificationsPageState> self(this);
    // The whole list goes into one parameter value, replacing the stored one.
    const QString valeur = joindreListe(m_destinataires);
    const std::optional<QString> panne =
        co_await panneDe(MagasinParametres::instance().setParametre(cleDestinataires, valeur));
    // A committed save is followed up even if the screen closed. The error message needs the
    // screen still open.
    if (!panne)
        co_await apresEcriture(Ecriture::SetParametre);
    if (self && panne)
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
}

// ---- Screen ----

NotificationsPage::NotificationsPage(QWidget *parent)
    : BoitePage(parent), m_state(new NotificationsPageState(HoteEcran::de(this), this))
{
    // cadreEcran gives the root layout and the title bar, which the custom title widget goes into.
    const auto [racine, barre] = cadreEcran(this, QString(), Theme::primary());
    auto *tete = new QWidget(barre);
    auto *teteLayout = new QHBoxLayout(tete);
    teteLayout->setContentsMargins(0, 0, 0, 0);
    m_titre = new Etiquette(titre(), tete);
    m_titre->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 500;"));
    teteLayout->addWidget(m_titre);
    m_champRecherche = new QLineEdit(tete);
    m_champRecherche->setObjectName(QStringLiteral("recherche"));
    m_champRecherche->setPlaceholderText(QStringLiteral("Rechercher..."));
    m_champRecherche->setMinimumWidth(260);
    // The search field stays hidden until search mode; actualiser swaps it with the title.
    m_champRecherche->hide();
    teteLayout->addWidget(m_champRecherche);
    barre->setTitleWidget(tete);
    m_toutLu = barre->addAction(QStringLiteral("done_all"), QStringLiteral("Tout marquer comme lu"));
    m_rechercher = barre->addAction(QStringLiteral("search"), QStringLiteral("Rechercher"));
    m_configuration = barre->addAction(QStringLiteral("settings"), QStringLiteral("Configuration"));
    m_annulerRecherche = barre->addAction(QStringLiteral("close"), QStringLiteral("Annuler la recherche"));
    QToolButton *rafraichir = barre->addAction(QStringLiteral("refresh"), QStringLiteral("Actualiser"));

    // The tab order sets the index the state uses: 0 unread, 1 read.
    construireOnglets(racine, *m_state,
                      {{QStringLiteral("mark_email_unread"), QStringLiteral("Non lu"), QStringLiteral("listeNonLues"),
                        QStringLiteral("Aucune notification non lue")},
                       {QStringLiteral("drafts"), QStringLiteral("Lu"), QStringLiteral("listeLues"),
                        QStringLiteral("Aucune notification lue")}},
                      QStringLiteral("badgeNonLues"), QStringLiteral("notifications_none"));
    for (int i = 0; i < 2; ++i) {
        VueCartes *vue = m_listes[i];
        QPointer<NotificationsPageState> state(m_state);
        connect(vue, &VueCartes::carteActivee, m_state, [state, i](int ligne) {
            if (state)
                lancer(state->ouvrirDetailNotification(state->notificationA(i, ligne)));
        });
        // The desktop's stand-in for the swipe: a delete button and the right click.
        connect(vue, &VueCartes::menuDemande, m_state, [state, i](int ligne) {
            if (state)
                lancer(state->supprimer(state->notificationA(i, ligne)));
        });
        connect(vue, &VueCartes::boutonClique, m_state, [state, i](int ligne, const QString &cle) {
            if (!state)
                return;
            const NotificationEmail n = state->notificationA(i, ligne);
            if (cle == QLatin1String("basculerLu"))
                lancer(state->basculerLu(n));
            else if (cle == QLatin1String("supprimer"))
                lancer(state->supprimer(n));
        });
        // The next page as the end comes near (within a screen), not only once it is reached.
        QScrollBar *barre = vue->verticalScrollBar();
        // For example, a maximum of 2000 and a 500 px viewport ask for more from a value of 1500
        // on, and only while the model can fetch more.
        connect(barre, &QScrollBar::valueChanged, m_state, [state, vue, barre, i](int valeur) {
            ModeleCartes *modele = state ? state->modele(i) : nullptr;
            if (modele && valeur >= barre->maximum() - vue->viewport()->height() && modele->canFetchMore({}))
                modele->fetchMore({});
        });
    }

    connect(m_toutLu, &QToolButton::clicked, m_state, [this] { lancer(m_state->toutMarquerCommeLu()); });
    connect(m_rechercher, &QToolButton::clicked, m_state, [this] {
        m_state->setModeRecherche(true);
        // Search mode is set first, so the field is visible when it takes the focus.
        m_champRecherche->setFocus(Qt::OtherFocusReason);
    });
    connect(m_annulerRecherche, &QToolButton::clicked, m_state, [this] {
        // Clearing emits textChanged, which empties the search and starts the timer.
        // setModeRecherche then finds it empty and does not load, so the reload comes when the
        // timer fires. If the field was already empty, nothing reloads.
        m_champRecherche->clear();
        m_state->setModeRecherche(false);
    });
    connect(m_configuration, &QToolButton::clicked, m_state, [this] { lancer(m_state->ouvrirConfiguration()); });
    connect(rafraichir, &QToolButton::clicked, m_state, [this] {
        lancer([](QPointer<NotificationsPageState> s) -> QCoro::Task<void> {
            // The connectivity check finishes before the reload, and the reload runs only if the
            // state still exists.
            co_await s->checkConnectivity();
            if (s)
                co_await s->charger();
        }(m_state));
    });
    // Every edit of the field reaches setRecherche, including the clearing on cancel.
    connect(m_champRecherche, &QLineEdit::textChanged, m_state, &NotificationsPageState::setRecherche);
    connect(m_state, &NotificationsPageState::changed, this, &NotificationsPage::actualiser);
    actualiser();
    m_state->initState();
}

void NotificationsPage::actualiser()
{
    const bool recherche = m_state->modeRecherche();
    m_titre->setVisible(!recherche);
    m_champRecherche->setVisible(recherche);
    // "Tout marquer comme lu" shows only outside search and while the unread count is above zero.
    m_toutLu->setVisible(!recherche && m_state->nombreNonLues() > 0);
    m_rechercher->setVisible(!recherche);
    m_configuration->setVisible(!recherche);
    m_annulerRecherche->setVisible(recherche);
    m_badge->setCount(m_state->nombreNonLues());
    // Empty once nothing more is to come (its last rows gone, a page is on its way).
    montrerListes(m_state->chargement(),
                  [this](int i) { return m_state->modele(i)->nombre() == 0 && m_state->complet(i); });
}

// Builds one card from a notice. An unread notice gets a pale blue background and a bold title.
CartePeinte NotificationsPageState::carteDe(const NotificationEmail &notification) const
{
    const bool lue = notification.lu();
    const bool envoyee = notification.envoye();
    const QColor couleur(envoyee ? Theme::success : Theme::warning);
    CartePeinte carte;
    if (!lue)
        carte.fond = QColor(bleuNonLu);
    carte.icone = envoyee ? QStringLiteral("check") : QStringLiteral("schedule");
    carte.couleurIcone = couleur;
    carte.titre = {notification.travailleurNom(), {}, !lue};
    // A recipient refused for good is never shown as sent.
    const bool refusee = EmailService::refuseAUnDestinataire(envoisDe(notification.id()));
    carte.etiquettes.append({refusee   ? QStringLiteral("Refusé")
                             : envoyee ? QStringLiteral("Envoyé ✓")
                                       : QStringLiteral("À envoyer"),
                             refusee ? QColor(Theme::error) : couleur});
    carte.lignes.append(CartePeinte::Texte(QStringLiteral("Absence : ") + notification.dateAbsence()));
    // The creation line is grey, in size 11.
    carte.lignes.append(
        {QStringLiteral("Créée le ") + formatDate(notification.dateCreation()), QColor(gris), false, 11});
    // The toggle's icon, colour and tooltip follow the read flag; its key "basculerLu" is what the
    // page's button handler matches on.
    carte.boutons.append({QStringLiteral("basculerLu"),
                          lue ? QStringLiteral("mark_email_unread") : QStringLiteral("mark_email_read"),
                          lue ? QColor(gris) : Theme::primary(),
                          lue ? QStringLiteral("Marquer non lu") : QStringLiteral("Marquer lu")});
    carte.boutons.append({QStringLiteral("supprimer"), QStringLiteral("delete"), QColor(Theme::error),
                          QStringLiteral("Supprimer")});
    return carte;
}
