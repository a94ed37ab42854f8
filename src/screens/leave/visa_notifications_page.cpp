/*
 * Runs the visa reminder inbox. Tab 0 holds reminders still to handle and tab 1 holds handled
 * ones; each tab's rows are sorted by due date, worker name and rank, read a page at a time after
 * a cursor, and shown as painted cards. Opening loads the stored rows first, then generates and
 * sends due reminders and rereads in place. charger replaces everything under a load ticket,
 * chargerSuite appends a page unless m_base has moved since it started, and relireEnPlace merges a
 * fresh read into the held rows. Marking a reminder moves its row between tabs and adjusts the
 * to-handle count, and the screen redraws on each changed signal.
 */
#include "screens/leave/visa_notifications_page.h"

#include "database/magasin_notifications.h"
#include "database/magasin_personnel.h"
#include "database/panne.h"
#include "database/raison_sqlite.h"
#include "models/horodatage.h"
#include "services/auth_service.h"
#include "services/email_service.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/badge.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/ligne_detail.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

// Grey marks unknown document codes; deep orange is used both for the Limosa kind and for the
// screen's title bar.
constexpr QRgb gris = Theme::grey500;
constexpr QRgb orangeFonce = Theme::deepOrange;

// The column's key made once: the lists read a few columns of every reminder.
const QString &cle(const char *colonne)
{
    // Keyed by the literal's address, not its text: each call site's literal is converted once,
    // and equal texts at different addresses simply get their own entry.
    static QHash<const char *, QString> cles;
    auto it = cles.constFind(colonne);
    if (it == cles.cend())
        it = cles.insert(colonne, QString::fromLatin1(colonne));
    return *it;
}

// A missing column gives an invalid QVariant, which turns into an empty string.
QString champ(const QVariantMap &ligne, const char *colonne)
{
    return ligne.value(cle(colonne)).toString();
}

// Only exactly 1 counts as true; versMap writes the flags as 1 or 0, and a missing column reads as
// 0, so it is false.
bool estVrai(const QVariantMap &ligne, const char *colonne)
{
    return ligne.value(cle(colonne)).toLongLong() == 1;
}

// Checked before depuisCode in couleurDocument and iconeDocument, so that unknown codes fall back
// to grey and "badge" without going through the kind switch.
bool estConnu(const QString &code)
{
    for (const TypeDocumentVisa t : TypeDocumentVisa::valeurs())
        if (t.code() == code)
            return true;
    return false;
}

} // namespace

// ---- State ----

namespace {

// SQLite compares texts by their UTF-8 bytes; QString by UTF-16 units, which differ past U+FFFF.
int comparer(const QString &a, const QString &b)
{
    // Three-way result: negative, zero or positive. Example: U+FFFF against U+10000; in UTF-16 the
    // latter starts with 0xD800 and sorts first, while in UTF-8 (EF BF BF against F0 90 80 80)
    // U+FFFF sorts first.
    return a.toUtf8().compare(b.toUtf8());
}

} // namespace

VisaNotificationsPageState::VisaNotificationsPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : BoitePagineeState(std::move(hote), parent)
{
    for (int onglet = 0; onglet < 2; ++onglet) {
        // Nothing to read before the first load.
        m_onglets[onglet].complet = true;
        // Binds each tab's model to its rows, which number zero here, so that the views have a
        // model from the start.
        fabriques(onglet);
    }
}

// A tab can take another page only when rows remain in the store and no page read for it is in
// flight.
bool VisaNotificationsPageState::peutChargerSuite(int onglet) const
{
    return resteAPrendre(onglet) && !pageEnCours(onglet);
}

// Resets the tab's model wholesale with the current row count and a builder that paints a row's
// card only when asked; it is used where the change is not a single insertion or removal.
void VisaNotificationsPageState::fabriques(int onglet)
{
    m_modeles[onglet]->remplacer(int(m_onglets[onglet].lignes.size()),
                                 [this, onglet](int ligne) { return carteDe(ligneA(onglet, ligne)); },
                                 // Every reminder's card has the same icon, lines and fonts.
                                 [](int) { return quint64(0); });
}

// Three-way order of a row against a place: due date, then worker name, both compared as SQLite
// would, then rank. The cursors, lower_bound and partition_point below all rely on it matching the
// order in which pages arrive.
int VisaNotificationsPageState::ordre(const RappelVisa &a, const PlaceRappelVisa &b)
{
    if (const int c = comparer(a.dateEcheance, b.dateEcheance))
        return c;
    if (const int c = comparer(a.travailleurNom, b.travailleurNom))
        return c;
    return a.rang < b.rang ? -1 : a.rang > b.rang ? 1 : 0;
}

QVariantMap VisaNotificationsPageState::versMap(const MagasinNotifications::RappelVisa &r)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("travailleur_id"), r.travailleurId},
            {QStringLiteral("travailleur_nom"), r.travailleurNom},
            {QStringLiteral("societe"), r.societe},
            {QStringLiteral("document_type"), r.documentType},
            {QStringLiteral("date_echeance"), r.dateEcheance},
            {QStringLiteral("periode_rappel"), r.periodeRappel},
            {QStringLiteral("destinataires"), r.destinataires},
            {QStringLiteral("envoye"), r.envoye ? 1 : 0},
            {QStringLiteral("lu"), r.lu ? 1 : 0}};
}

// Merges the two sorted tabs into one list, as in a merge step. A tab-0 row goes first only when
// it is strictly before the tab-1 row; for example, tab 0 with due dates 1 and 3 and tab 1 with
// date 2 gives 1, 2, 3.
QList<QVariantMap> VisaNotificationsPageState::rappels() const
{
    const QList<RappelVisa> &a = m_onglets[0].lignes;
    const QList<RappelVisa> &t = m_onglets[1].lignes;
    QList<QVariantMap> liste;
    liste.reserve(a.size() + t.size());
    qsizetype i = 0, j = 0;
    while (i < a.size() || j < t.size()) {
        const bool premier = j == t.size() || (i < a.size() && avant(a.at(i), PlaceRappelVisa::de(t.at(j))));
        liste.append(versMap(premier ? a.at(i++) : t.at(j++)));
    }
    return liste;
}

// One tab's held rows as maps, in the order they are held.
QList<QVariantMap> VisaNotificationsPageState::enMaps(int onglet) const
{
    QList<QVariantMap> liste;
    liste.reserve(m_onglets[onglet].lignes.size());
    for (const RappelVisa &r : m_onglets[onglet].lignes)
        liste.append(versMap(r));
    return liste;
}

void VisaNotificationsPageState::initState()
{
    // Started and left to run; the constructor's first draw already shows the empty state.
    lancer(ouvrir());
}

// Applies a successful mark to a held row: the target tab is 1 when lu and 0 otherwise. A row that
// stays in its tab is only redrawn.
void VisaNotificationsPageState::deplacer(int depart, int ligne, bool lu)
{
    const int arrivee = lu ? 1 : 0;
    // Copied before removal, because removeAt destroys the held row.
    RappelVisa rappel = m_onglets[depart].lignes.at(ligne);
    rappel.lu = lu;
    if (depart == arrivee) {
        m_onglets[depart].lignes[ligne] = std::move(rappel);
        m_modeles[depart]->ligneChangee(ligne);
        return;
    }
    Onglet &de = m_onglets[depart];
    Onglet &vers = m_onglets[arrivee];
    // The list is changed inside the model's call so that the view learns of the removal together
    // with it.
    m_modeles[depart]->retirerLignes(ligne, 1, [&] { de.lignes.removeAt(ligne); });
    // Arriving in tab 0 adds one to the to-handle count and leaving it takes one away; the count
    // never goes below 0.
    m_nombreATraiter = std::max(0, m_nombreATraiter + (arrivee == 0 ? 1 : -1));
    // Past the part read, the row comes with a later page.
    if (vers.complet || (vers.curseur && avant(rappel, *vers.curseur))) {
        // The first held row not before the moved one is found; the moved row goes in its place
        // and keeps the tab sorted.
        const auto it = std::lower_bound(vers.lignes.cbegin(), vers.lignes.cend(), rappel,
                                         [](const RappelVisa &a, const RappelVisa &b) {
                                             return avant(a, PlaceRappelVisa::de(b));
                                         });
        const int place = int(it - vers.lignes.cbegin());
        m_modeles[arrivee]->insererLignes(place, 1, [&] { vers.lignes.insert(place, std::move(rappel)); });
    }
    // A tab emptied by the move while the store still holds more fetches its next page, so that
    // its list is not shown empty.
    if (de.lignes.isEmpty() && !de.complet)
        lancer(chargerSuite(depart));
}

QString VisaNotificationsPageState::libelleDocument(const QString &code)
{
    return TypeDocumentVisa::depuisCode(code).libelle();
}

QColor VisaNotificationsPageState::couleurDocument(const QString &code)
{
    // Unknown codes are grey; the final return also covers a value that matches no case.
    if (!estConnu(code))
        return QColor(gris);
    switch (TypeDocumentVisa::depuisCode(code).valeur()) {
    case TypeDocumentVisa::demandeA1: return QColor(Theme::seed);
    case TypeDocumentVisa::documentA1: return QColor(Theme::teal);
    case TypeDocumentVisa::limosa: return QColor(orangeFonce);
    case TypeDocumentVisa::contrat: return QColor(Theme::indigo);
    }
    return QColor(gris);
}

QString VisaNotificationsPageState::iconeDocument(const QString &code)
{
    // Same fallback as the colour: unknown codes and unmatched values get "badge".
    if (!estConnu(code))
        return QStringLiteral("badge");
    switch (TypeDocumentVisa::depuisCode(code).valeur()) {
    case TypeDocumentVisa::demandeA1: return QStringLiteral("pending_actions");
    case TypeDocumentVisa::documentA1: return QStringLiteral("description");
    case TypeDocumentVisa::limosa: return QStringLiteral("public");
    case TypeDocumentVisa::contrat: return QStringLiteral("handshake");
    }
    return QStringLiteral("badge");
}

QString VisaNotificationsPageState::libellePeriode(const QString &code)
{
    return PeriodeRappelVisa::depuisCode(code).libelle();
}

// Text that does not parse as a date-time is shown as it stands; otherwise only its date part is
// shown, as two-digit day, two-digit month and four-digit year.
QString VisaNotificationsPageState::afficherDate(const QString &texte)
{
    const std::optional<DateHeure> d = DateHeure::parse(texte);
    if (!d)
        return texte;
    return d->date().toString(QStringLiteral("dd/MM/yyyy"));
}

QCoro::Task<std::optional<QStringList>> VisaNotificationsPageState::visiblesDuCompte()
{
    const AuthService &auth = AuthService::instance();
    // nullopt means no restriction: an account that sees every group reads all reminders.
    if (auth.voitTousLesGroupes())
        co_return std::nullopt;
    // Keeps every worker whose group ids the account may see; an empty list means no worker is
    // visible. The result filters every later store read through m_visibles.
    const QHash<QString, QStringList> groupes = co_await MagasinPersonnel::instance().getGroupeIdsParTravailleur();
    QStringList ids;
    for (auto it = groupes.cbegin(); it != groupes.cend(); ++it)
        if (AuthService::instance().canSeeTravailleur(it.value()))
            ids.append(it.key());
    co_return ids;
}

void VisaNotificationsPageState::remplacer(Lu lu)
{
    // Bumping m_base makes any page read still in flight drop its result when it returns.
    ++m_base;
    m_visibles = std::move(lu.visibles);
    m_nombreATraiter = lu.debut.nombreATraiter;
    m_envois.clear();
    for (int onglet = 0; onglet < 2; ++onglet) {
        MagasinNotifications::PageRappelsVisa &page = lu.debut.onglets[onglet];
        Onglet &o = m_onglets[onglet];
        o.lignes = std::move(page.rappels);
        o.complet = page.fin;
        o.pageEnCours = false;
        // The cursor is the place of the last row held, or none when the tab is empty, and
        // chargerSuite continues from it.
        o.curseur = o.lignes.isEmpty() ? std::nullopt : std::optional(PlaceRappelVisa::de(o.lignes.last()));
        m_envois.insert(page.envois);
        fabriques(onglet);
    }
}

// Starts a load whose ticket makes any earlier one stale. With generer, changed() is emitted at
// once so that the loading ring shows.
QCoro::Task<void> VisaNotificationsPageState::charger(bool generer)
{
    // A reload without generation keeps the rows in sight (no ring).
    const bool enCours = m_chargement.enCours();
    const quint64 ticket = m_chargement.commencer();
    if (generer)
        Q_EMIT changed();
    else
        m_chargement.setEnCours(enCours);
    QPointer<VisaNotificationsPageState> self(this);
    // generer is passed as an argument rather than captured: the argument is copied into the
    // coroutine frame, while a capture would live in the temporary lambda, which is gone before
    // the coroutine ends.
    Resultat<Lu> lus = co_await resultatDe([](bool generer) -> QCoro::Task<Lu> {
        // The post-write steps run only when generation actually added reminders.
        if (generer && co_await VisaReminderService::instance().genererEtEnvoyerRappels() > 0)
            co_await apresEcriture(::Ecriture::GenererRappelsVisa);
        Lu lu;
        lu.visibles = co_await visiblesDuCompte();
        lu.debut = co_await MagasinNotifications::instance().getDebutBoiteVisa(lu.visibles, taillePage);
        co_return lu;
    }(generer));
    // A destroyed state, or a load started after this one, leaves everything as the newer load
    // sets it.
    if (!self || !m_chargement.estLeDernier(ticket))
        co_return;
    m_chargement.setEnCours(false);
    // On failure the held rows stay and only the error is shown.
    if (lus)
        remplacer(std::move(lus).valeur());
    Q_EMIT changed();
    if (!lus)
        message(QStringLiteral("Erreur : ") + lus.erreur(), SnackKind::Error);
}

QCoro::Task<void> VisaNotificationsPageState::chargerSuite(int onglet)
{
    // No page is read for a tab read whole, a tab with a page already in flight, or while a full
    // load is running, since that load will replace the rows anyway.
    if (m_onglets[onglet].complet || m_onglets[onglet].pageEnCours || m_chargement.enCours())
        co_return;
    QPointer<VisaNotificationsPageState> self(this);
    m_onglets[onglet].pageEnCours = true;
    const quint64 base = m_base;
    // A tab holding no row reads from a default-constructed place.
    const PlaceRappelVisa apres = m_onglets[onglet].curseur.value_or(PlaceRappelVisa{});
    Resultat<MagasinNotifications::PageRappelsVisa> lue = co_await resultatDe(
        MagasinNotifications::instance().getPageRappelsVisa(m_visibles, onglet == 1, apres, taillePage));
    // A reload since has put its own rows in place.
    if (!self || base != m_base)
        co_return;
    Onglet &o = m_onglets[onglet];
    // Cleared before the error check, so that a failed page can be asked for again.
    o.pageEnCours = false;
    if (!lue) {
        message(QStringLiteral("Erreur : ") + lue.erreur(), SnackKind::Error);
        Q_EMIT changed();
        co_return;
    }
    MagasinNotifications::PageRappelsVisa page = std::move(lue).valeur();
    o.complet = page.fin;
    // The cursor follows the page's last row before duplicates are dropped, so the next page
    // continues after this one even when every row was already held.
    if (!page.rappels.isEmpty())
        o.curseur = PlaceRappelVisa::de(page.rappels.last());
    // A row that a mark put in place already is not added twice.
    QSet<QString> tenues;
    for (const RappelVisa &r : std::as_const(o.lignes))
        tenues.insert(r.id);
    page.rappels.removeIf([&](const RappelVisa &r) { return tenues.contains(r.id); });
    m_envois.insert(page.envois);
    // New rows go after every held row. Since pages arrive in order, the tab stays sorted.
    const int debut = int(o.lignes.size());
    if (!page.rappels.isEmpty())
        m_modeles[onglet]->insererLignes(debut, int(page.rappels.size()), [&] { o.lignes.append(page.rappels); });
    Q_EMIT changed();
}

QCoro::Task<void> VisaNotificationsPageState::actualiser()
{
    // The user's refresh: it generates and sends due reminders, then reads the first pages.
    return charger(true);
}

QCoro::Task<void> VisaNotificationsPageState::ouvrir()
{
    // Generating and sending the due reminders would hold the first frame for as long: the
    // stored list is shown first.
    QPointer<VisaNotificationsPageState> self(this);
    // The guard emits changed() once the last open in progress ends, whichever co_return it leaves
    // by, so that the view can redraw after it.
    ++m_ouvertures;
    const auto fin = qScopeGuard([self] {
        if (self && --self->m_ouvertures == 0)
            Q_EMIT self->changed();
    });
    co_await charger(false);
    // Still loading here means another load started since; that load owns the rows.
    if (!self || m_chargement.enCours())
        co_return;
    // A newer load (a refresh) replaces what this one would add.
    const quint64 ticket = m_chargement.commencer();
    // The new ticket is taken without the ring: the rows stay in sight during generation.
    m_chargement.setEnCours(false);
    // Checked before sending, because only unsent rows can change their state through a send.
    bool enAttente = false;
    for (const Onglet &o : m_onglets)
        enAttente = enAttente || std::any_of(o.lignes.cbegin(), o.lignes.cend(), [](const RappelVisa &r) { return !r.envoye; });
    // Failures come back as a result and not as an exception, so that the guard and the ticket
    // check still run.
    const Resultat<int> ajoutes = co_await resultatDe(VisaReminderService::instance().genererEtEnvoyerRappels());
    if (ajoutes && ajoutes.valeur() > 0)
        co_await apresEcriture(::Ecriture::GenererRappelsVisa);
    if (!self || !m_chargement.estLeDernier(ticket))
        co_return;
    if (!ajoutes) {
        message(QStringLiteral("Erreur : ") + ajoutes.erreur(), SnackKind::Error);
        co_return;
    }
    // Nothing added and nothing that a send could change: the rows shown stay as read.
    if (ajoutes.valeur() == 0 && !enAttente)
        co_return;
    co_await relireEnPlace(ticket);
}

// Rereads the part of each tab already read and merges it into the held rows, without resetting
// the lists.
QCoro::Task<void> VisaNotificationsPageState::relireEnPlace(quint64 ticket)
{
    QPointer<VisaNotificationsPageState> self(this);
    // A read that a write of ours may have crossed could undo it on the rows: read again.
    std::optional<Resultat<MagasinNotifications::DebutBoiteVisa>> lus;
    std::array<std::optional<PlaceRappelVisa>, 2> jusqua;
    for (;;) {
        // Writes started or finished during the read are caught by comparing the counter and the
        // in-flight count before and after; the read is then repeated.
        const quint64 ecritures = m_ecritures;
        const bool libre = m_ecrituresEnCours == 0;
        for (int onglet = 0; onglet < 2; ++onglet)
            jusqua[onglet] = m_onglets[onglet].complet ? std::nullopt : m_onglets[onglet].curseur;
        lus.emplace(co_await resultatDe(MagasinNotifications::instance().relireBoiteVisa(m_visibles, jusqua)));
        if (!self || !m_chargement.estLeDernier(ticket))
            co_return;
        // The loop ends on a read error, or when no write ran before or during the read.
        if (!*lus || (libre && ecritures == m_ecritures && m_ecrituresEnCours == 0))
            break;
    }
    if (!*lus) {
        message(QStringLiteral("Erreur : ") + lus->erreur(), SnackKind::Error);
        co_return;
    }
    MagasinNotifications::DebutBoiteVisa relu = std::move(*lus).valeur();
    // The count comes from the same read as the rows, so the badge and the lists agree.
    m_nombreATraiter = relu.nombreATraiter;
    for (int onglet = 0; onglet < 2; ++onglet) {
        // The part read may have grown meanwhile (a page came): a tab read whole stays so.
        if (!jusqua[onglet] && !m_onglets[onglet].complet)
            jusqua[onglet] = m_onglets[onglet].curseur;
        fusionner(onglet, std::move(relu.onglets[onglet]), jusqua[onglet]);
    }
    Q_EMIT changed();
}

// Merges a reread into a tab. Only held rows up to jusqua are replaced; rows held past it, from
// pages that came after the read began, stay after the merged part.
void VisaNotificationsPageState::fusionner(int onglet, MagasinNotifications::PageRappelsVisa lus,
                                           const std::optional<PlaceRappelVisa> &jusqua)
{
    Onglet &o = m_onglets[onglet];
    QList<RappelVisa> &nouvelles = lus.rappels;
    // The held part that this read covers: every row up to its place (a page that came after
    // the read began is left as it is).
    qsizetype tenues = o.lignes.size();
    if (jusqua)
        tenues = std::partition_point(o.lignes.cbegin(), o.lignes.cend(),
                                      [&](const RappelVisa &r) { return ordre(r, *jusqua) <= 0; })
                 - o.lignes.cbegin();
    // Send records of the covered rows are dropped first, so that a record missing from the read
    // does not survive.
    for (qsizetype i = 0; i < tenues; ++i)
        m_envois.remove(o.lignes.at(i).id);
    m_envois.insert(lus.envois);
    // Rows only added: every row held is found again, in the same order.
    QList<bool> ajoutee(nouvelles.size(), true);
    bool ajoutsSeuls = true;
    qsizetype j = 0;
    // Tests whether the held covered rows appear in the read in the same order. Example: held [A,
    // C] and read [A, B, C] marks only B as added; held [A, C] and read [C, A] fails at C.
    for (qsizetype i = 0; i < tenues; ++i) {
        const QString &id = o.lignes.at(i).id;
        while (j < nouvelles.size() && nouvelles.at(j).id != id)
            ++j;
        if (j == nouvelles.size()) {
            ajoutsSeuls = false;
            break;
        }
        ajoutee[j++] = false;
    }
    // When a row vanished or moved, the read plus the uncovered tail replaces the tab and the
    // model is reset.
    if (!ajoutsSeuls) {
        nouvelles.append(o.lignes.mid(tenues));
        o.lignes = std::move(nouvelles);
        fabriques(onglet);
        return;
    }
    // In ascending order, each new row's place counts the rows before it.
    for (qsizetype i = 0; i < nouvelles.size(); ++i) {
        if (ajoutee.at(i))
            m_modeles[onglet]->insererLignes(int(i), 1, [&] { o.lignes.insert(i, std::move(nouvelles[i])); });
        else
            o.lignes[i] = std::move(nouvelles[i]);
    }
    // A send changes the held rows' state icons.
    m_modeles[onglet]->toutesChangees();
}

QCoro::Task<void> VisaNotificationsPageState::chargerSansGeneration()
{
    // Used after marks and sends: reloads the first pages without generating, keeping the rows in
    // sight.
    return charger(false);
}

QCoro::Task<void> VisaNotificationsPageState::marquerLue(QString id, bool lu)
{
    QPointer<VisaNotificationsPageState> self(this);
    const Ecriture ecriture(this);
    const std::optional<QString> panne = co_await panneDe(MagasinNotifications::instance().marquerNotificationVisaLue(id, lu));
    // The post-write steps run only after a successful write; they run even when the screen has
    // gone.
    if (!panne)
        co_await apresEcriture(::Ecriture::MarquerNotificationVisaLue);
    if (!self)
        co_return;
    if (panne) {
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
        // After a failure, the true state comes back from the store.
        co_await chargerSansGeneration();
        co_return;
    }
    // Only this row changes: it moves to its tab, the others stay as they were read.
    for (int onglet = 0; onglet < 2; ++onglet) {
        const QList<RappelVisa> &lignes = m_onglets[onglet].lignes;
        for (qsizetype ligne = 0; ligne < lignes.size(); ++ligne) {
            if (lignes.at(ligne).id == id) {
                // Only the first held row with this id is moved, and changed() is emitted once.
                deplacer(onglet, int(ligne), lu);
                Q_EMIT changed();
                co_return;
            }
        }
    }
    // A row not read here: its place and the counts come from the store.
    co_await chargerSansGeneration();
}

QCoro::Task<void> VisaNotificationsPageState::toutMarquerCommeLu()
{
    QPointer<VisaNotificationsPageState> self(this);
    const Ecriture ecriture(this);
    const std::optional<QString> panne =
        co_await panneDe(MagasinNotifications::instance().marquerToutesNotificationsVisaLues());
    if (!panne)
        co_await apresEcriture(::Ecriture::MarquerToutesNotificationsVisaLues);
    if (!self)
        co_return;
    if (panne)
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
    // Every row changes tab: the first pages again.
    co_await chargerSansGeneration();
}

QCoro::Task<void> VisaNotificationsPageState::envoyerEnAttente()
{
    // m_envoi keeps a second send from starting while one runs; changed() shows the ring in the
    // send button.
    if (m_envoi)
        co_return;
    QPointer<VisaNotificationsPageState> self(this);
    m_envoi = true;
    Q_EMIT changed();
    const bool ok = co_await EmailService::instance().envoyerRappelsVisaPendantes();
    if (!self)
        co_return;
    // During a load, a reload without generation takes a newer ticket and supersedes it; otherwise
    // the rows are reread in place under a fresh ticket, without the ring.
    if (m_chargement.enCours()) {
        co_await chargerSansGeneration();
    } else {
        const quint64 ticket = m_chargement.commencer();
        m_chargement.setEnCours(false);
        co_await relireEnPlace(ticket);
    }
    if (!self)
        co_return;
    // Cleared only when the screen still exists, after the rows have been reread.
    m_envoi = false;
    Q_EMIT changed();
    if (ok)
        message(QStringLiteral("Les rappels en attente ont été envoyés."), SnackKind::Success);
    else
        message(QStringLiteral("Certains rappels restent en attente."), SnackKind::Warning);
}

QCoro::Task<void> VisaNotificationsPageState::ouvrirDetail(QVariantMap rappel)
{
    QPointer<VisaNotificationsPageState> self(this);
    const QString code = champ(rappel, "document_type");
    // A null company is shown as "Non renseignée" rather than as an empty text.
    const QVariant societe = rappel.value(QStringLiteral("societe"));
    const bool lu = estVrai(rappel, "lu");
    auto *dialogue = new ModalDialog(libelleDocument(code));
    dialogue->setObjectName(QStringLiteral("detailRappel"));
    dialogue->setPanelWidth(400);
    QWidget *p = dialogue->panel();
    QVBoxLayout *c = dialogue->contentLayout();
    ligneDetail(QStringLiteral("person"), QStringLiteral("Travailleur"), champ(rappel, "travailleur_nom"), p, c,
                QStringLiteral("travailleur"), false);
    ligneDetail(QStringLiteral("business"), QStringLiteral("Société"),
                societe.isNull() ? QStringLiteral("Non renseignée") : societe.toString(), p, c,
                QStringLiteral("societe"), false);
    ligneDetail(iconeDocument(code), QStringLiteral("Document"), libelleDocument(code), p, c,
                QStringLiteral("document"), false);
    ligneDetail(QStringLiteral("event"), QStringLiteral("Date concernée"), afficherDate(champ(rappel, "date_echeance")),
                p, c, QStringLiteral("dateEcheance"), false);
    ligneDetail(QStringLiteral("alarm"), QStringLiteral("Rappel"), libellePeriode(champ(rappel, "periode_rappel")), p, c,
                QStringLiteral("rappel"), false);
    const QList<MagasinNotifications::EnvoiDestinataire> envois = m_envois.value(champ(rappel, "id"));
    const bool envoye = estVrai(rappel, "envoye");
    // The plain "Envoyé" or "En attente" shows when no send is recorded or when a sent reminder
    // had no refusal; otherwise statutEnvoi gives the detail.
    const bool refuse = EmailService::refuseAUnDestinataire(envois);
    // The recipients refused or waiting, with the server's reason, once a send has said so.
    ligneDetail(QStringLiteral("email"), QStringLiteral("Email"),
                envois.isEmpty() || (envoye && !refuse)
                    ? (envoye ? QStringLiteral("Envoyé") : QStringLiteral("En attente"))
                    : EmailService::statutEnvoi(envoye, envois),
                p, c, QStringLiteral("email"), false);
    ligneDetail(QStringLiteral("group"), QStringLiteral("Destinataires"), champ(rappel, "destinataires"), p, c,
                QStringLiteral("destinataires"), false);
    // "Fermer" returns an invalid QVariant, which reads as false; only the toggle button returns
    // true.
    dialogue->addButton(QStringLiteral("Fermer"), QVariant());
    QPushButton *basculer = dialogue->addButton(lu ? QStringLiteral("À traiter") : QStringLiteral("Traité"), true,
                                                ModalDialog::ButtonStyle::Filled);
    basculer->setIcon(materialIcon(lu ? QStringLiteral("undo") : QStringLiteral("check"), Qt::white, 18));
    const QVariant choix = co_await m_hote->executer(dialogue);
    if (!self || !choix.toBool())
        co_return;
    // The toggle flips the read flag the map held when the dialog opened.
    co_await marquerLue(champ(rappel, "id"), !lu);
}

QCoro::Task<void> VisaNotificationsPageState::ouvrirGestion()
{
    // A second click while the dialog is open does nothing.
    if (m_gestionOuverte)
        co_return;
    QPointer<VisaNotificationsPageState> self(this);
    QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes;
    try {
        // The stored periods are loaded before the dialog opens; a failure shows the error and
        // opens nothing.
        periodes = co_await VisaReminderService::instance().chargerPeriodes();
    } catch (const std::exception &e) {
        if (self)
            message(QStringLiteral("Erreur : ") + texteErreur(e), SnackKind::Error);
        co_return;
    }
    if (!self)
        co_return;
    m_gestionOuverte = true;
    auto *dialogue = new ModalDialog(QStringLiteral("Gestion des rappels"));
    dialogue->setObjectName(QStringLiteral("gestionRappels"));
    dialogue->setPanelWidth(400);
    auto *icone = new Etiquette(dialogue->panel());
    icone->setPixmap(materialPixmap(QStringLiteral("tune"), Theme::primary(), 24, icone->devicePixelRatioF()));
    dialogue->contentLayout()->addWidget(icone, 0, Qt::AlignHCenter);
    auto *formulaire = new QFormLayout;
    QList<std::pair<TypeDocumentVisa, QComboBox *>> choix;
    for (const TypeDocumentVisa t : TypeDocumentVisa::valeurs()) {
        auto *liste = new QComboBox(dialogue->panel());
        liste->setObjectName(QStringLiteral("periode_") + t.code());
        for (const PeriodeRappelVisa p : PeriodeRappelVisa::valeurs())
            liste->addItem(p.libelle(), p.code());
        // Each list preselects the stored period of its kind, or the default period's code when
        // the kind has none stored.
        liste->setCurrentIndex(liste->findData(periodes.value(t, PeriodeRappelVisa()).code()));
        auto *tete = new QWidget(dialogue->panel());
        auto *ligne = new QHBoxLayout(tete);
        ligne->setContentsMargins(0, 0, 0, 0);
        auto *libelle = new Etiquette(t.libelle(), tete);
        auto *i = new Etiquette(tete);
        i->setPixmap(materialPixmap(iconeDocument(t.code()), couleurDocument(t.code()), 18, i->devicePixelRatioF()));
        ligne->addWidget(i);
        ligne->addWidget(libelle);
        formulaire->addRow(tete, liste);
        choix.append({t, liste});
    }
    dialogue->contentLayout()->addLayout(formulaire);
    dialogue->addButton(QStringLiteral("Annuler"), QVariant());
    dialogue->addButton(QStringLiteral("Enregistrer"), true, ModalDialog::ButtonStyle::Filled);
    const QVariant resultat = co_await m_hote->executer(dialogue);
    if (!self)
        co_return;
    // Cleared when the dialog closes, whatever button closed it.
    m_gestionOuverte = false;
    if (!resultat.toBool())
        co_return;
    // Starts from the loaded map and overwrites each kind with the period chosen in its list.
    QMap<TypeDocumentVisa, PeriodeRappelVisa> copie = periodes;
    for (const auto &[type, liste] : choix)
        copie.insert(type, PeriodeRappelVisa::depuisCode(liste->currentData().toString()));
    co_await enregistrerPeriodes(copie);
}

QCoro::Task<void> VisaNotificationsPageState::enregistrerPeriodes(QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes)
{
    QPointer<VisaNotificationsPageState> self(this);
    const std::optional<QString> panne =
        co_await panneDe(VisaReminderService::instance().enregistrerPeriodes(periodes));
    if (!panne)
        co_await apresEcriture(::Ecriture::EnregistrerPeriodesVisa);
    if (!self)
        co_return;
    if (panne) {
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
        co_return;
    }
    // After saving, the lists are reloaded with generation (actualiser), so they reflect the new
    // periods.
    co_await actualiser();
}

// ---- Screen ----

VisaNotificationsPage::VisaNotificationsPage(QWidget *parent)
    : BoitePage(parent), m_state(new VisaNotificationsPageState(HoteEcran::de(this), this))
{
    // The frame gives the content root and the title bar, in deep orange.
    const auto [racine, barre] = cadreEcran(this, titre(), QColor(orangeFonce));
    m_envoyer = barre->addAction(QStringLiteral("send"), QStringLiteral("Envoyer les emails en attente"));
    m_envoyer->setObjectName(QStringLiteral("envoyerEnAttente"));
    // The ring sits inside the send button and shows while a send runs.
    m_anneauEnvoi = ProgressIndicator::inButton(m_envoyer, Qt::white);
    auto *gestion = new QPushButton(QStringLiteral("Gestion"), barre);
    gestion->setObjectName(QStringLiteral("gestion"));
    gestion->setFlat(true);
    gestion->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 6px; }"));
    barre->addTrailingWidget(gestion);
    QToolButton *plus = barre->addAction(QStringLiteral("more_vert"), QStringLiteral("Plus d’actions"));
    // The menu's actions are rebuilt by actualiserVue on every change.
    m_menu = new QMenu(plus);
    m_menu->setObjectName(QStringLiteral("menuActions"));
    plus->setMenu(m_menu);
    plus->setPopupMode(QToolButton::InstantPopup);

    // The two descriptions are given in tab index order: 0 for "À traiter", 1 for "Traités".
    construireOnglets(racine, *m_state,
                      {{QStringLiteral("pending_actions"), QStringLiteral("À traiter"), QStringLiteral("listeATraiter"),
                        QStringLiteral("Aucun rappel à traiter")},
                       {QStringLiteral("task_alt"), QStringLiteral("Traités"), QStringLiteral("listeTraites"),
                        QStringLiteral("Aucun rappel traité")}},
                      QStringLiteral("badgeATraiter"), QStringLiteral("inbox"));
    for (int i = 0; i < 2; ++i) {
        connect(m_listes[i], &VueCartes::carteActivee, m_state, [this, i](int ligne) {
            // A tapped card opens the detail of that row, passed as a map of its columns.
            lancer(m_state->ouvrirDetail(m_state->rappelA(i, ligne)));
        });
        // The next page a screen before the end, so that scrolling seldom waits for it.
        connect(m_listes[i]->verticalScrollBar(), &QScrollBar::valueChanged, m_state, [this, i](int valeur) {
            QScrollBar *barre = m_listes[i]->verticalScrollBar();
            // Example: with a maximum of 1000 and a page step of 200, the fetch starts from a
            // value of 600, provided the model reports that more rows can be fetched.
            if (valeur >= barre->maximum() - 2 * barre->pageStep() && m_state->modele(i)->canFetchMore({}))
                m_state->modele(i)->fetchMore({});
        });
    }

    // Connected with the state as context, so these handlers stop when the state is destroyed.
    connect(m_envoyer, &QToolButton::clicked, m_state, [this] { lancer(m_state->envoyerEnAttente()); });
    connect(gestion, &QPushButton::clicked, m_state, [this] { lancer(m_state->ouvrirGestion()); });
    connect(m_state, &VisaNotificationsPageState::changed, this, &VisaNotificationsPage::actualiserVue);
    // The first draw comes before initState, so the empty tabs and the badge show before any read.
    actualiserVue();
    m_state->initState();
}

void VisaNotificationsPage::actualiserVue()
{
    // The badge shows the store's to-handle count, not the number of rows held.
    const int aTraiter = m_state->nombreATraiter();
    m_badge->setCount(aTraiter);
    m_envoyer->setEnabled(!m_state->envoiEnCours());
    // The icon is cleared during a send so that the ring shows alone.
    m_envoyer->setIcon(m_state->envoiEnCours() ? QIcon() : materialIcon(QStringLiteral("send"), Qt::white, 24));
    m_anneauEnvoi->setVisible(m_state->envoiEnCours());
    m_menu->clear();
    // Menu handlers hold a QPointer, so an action that fires after the state is gone does nothing.
    QPointer<VisaNotificationsPageState> state(m_state);
    m_menu->addAction(QStringLiteral("Actualiser"), m_state, [state] {
        if (state)
            lancer(state->actualiser());
    })->setData(QStringLiteral("actualiser"));
    // "Tout marquer traité" is offered only while something remains to handle.
    if (aTraiter > 0) {
        m_menu->addAction(QStringLiteral("Tout marquer traité"), m_state, [state] {
            if (state)
                lancer(state->toutMarquerCommeLu());
        })->setData(QStringLiteral("tout_lu"));
    }
    // A tab whose rows read so far all moved away still has rows to come: its list stays.
    montrerListes(m_state->chargement(),
                  [this](int i) { return m_state->modele(i)->nombre() == 0 && !m_state->resteAPrendre(i); });
}

// Builds a row's card: the kind's icon and colour, the worker's name, the company (or "Société non
// renseignée"), and the kind's label with the due date.
CartePeinte VisaNotificationsPageState::carteDe(const MagasinNotifications::RappelVisa &rappel) const
{
    const QString &code = rappel.documentType;
    CartePeinte carte;
    carte.icone = iconeDocument(code);
    carte.couleurIcone = couleurDocument(code);
    carte.titre = {rappel.travailleurNom, {}, true};
    const QVariant &societe = rappel.societe;
    carte.lignes.append(CartePeinte::Texte(societe.isNull() ? QStringLiteral("Société non renseignée") : societe.toString()));
    carte.lignes.append(CartePeinte::Texte(
        {libelleDocument(code) + QStringLiteral(" · ") + afficherDate(rappel.dateEcheance)}));
    const bool envoye = rappel.envoye;
    const bool refuse = EmailService::refuseAUnDestinataire(envoisDe(rappel.id));
    // A refusal wins over the sent state: a reminder sent but refused by one recipient shows the
    // red "error" icon.
    carte.iconeEtat = refuse   ? QStringLiteral("error")
                      : envoye ? QStringLiteral("mark_email_read")
                               : QStringLiteral("schedule_send");
    carte.couleurEtat = QColor(refuse ? Theme::error : envoye ? Theme::success : Theme::warning);
    carte.infobulleEtat = refuse   ? QStringLiteral("Email refusé pour un destinataire")
                          : envoye ? QStringLiteral("Email envoyé")
                                   : QStringLiteral("Email en attente");
    return carte;
}
