/*
 * Builds the manual clocking screen for one function group. PointageManuelPageState holds the
 * group's workers, their clocking records for one day, the status filter and the sort order, and
 * runs the asynchronous reads and writes. The page rebuilds its list of tiles each time the state
 * emits changed. Loading runs initState → charger → changed → actualiser → construireListe. A tile
 * tap runs ouvrirPointageManuel, then a sheet, a write and a reload, and the batch button runs
 * pointageLot, then a sheet, a time picker, a confirmation and appliquerLot. Each task checks a
 * QPointer to the state after every co_await, since the state can be gone once it resumes.
 */
#include "screens/clocking/pointage_manuel_page.h"

#include "database/magasin_personnel.h"
#include "database/magasin_pointages.h"
#include "database/raison_sqlite.h"
#include "screens/clocking/filtre_statuts.h"
#include "models/identifiant.h"
#include "screens/clocking/feuille_pointage_manuel.h"
#include "screens/clocking/travailleurs_page.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/avatar.h"
#include "widgets/badge.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/etiquette.h"
#include "widgets/grille_clavier.h"
#include "widgets/flow_layout.h"
#include "widgets/genres.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/pickers.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <vector>

namespace {

// Colours of the success, absence and technical-unemployment notices.
constexpr QRgb vert = Theme::success;
constexpr QRgb violet = Theme::purple;
constexpr QRgb rougeFonce = Theme::darkRed;

// First name, a space, then last name; used as displayed text, in lower case as the sort key, and
// as the name given to the absence notice.
QString nomComplet(const Travailleur &t)
{
    return t.prenom() + QLatin1Char(' ') + t.nom();
}

QString hhmm(QTime heure)
{
    return heure.toString(QStringLiteral("HH:mm"));
}

// UTC moments are converted to local time before the time is taken, so tiles and the sheet's
// prefill show local wall-clock hours; other moments are taken as they are.
QTime heureLocale(const DateHeure &moment)
{
    return (moment.estUtc() ? moment.toLocal() : moment).heure();
}

// Local calendar day of a moment, compared with JourDePointages::jour in charger and used for the
// date bar and the picker bounds.
QDate jourLocal(const DateHeure &moment)
{
    return moment.estUtc() ? moment.toLocal().date() : moment.date();
}

// Builds a local moment from a day and a time; the milliseconds are scaled by 1000 for
// DateHeure::local's last parameter, e.g. 12:30:15.250 gives 250000.
DateHeure aLHeure(QDate jour, QTime heure)
{
    return DateHeure::local(jour.year(), jour.month(), jour.day(), heure.hour(), heure.minute(), heure.second(),
                            heure.msec() * 1000);
}

// Labels offered by the status filter. travailleursVisibles keeps a worker only when
// ReglesPointage::statutLabel returns one of the chosen labels exactly, so each entry here must
// match such a label to ever select anyone.
const QStringList &statutsFiltrables()
{
    static const QStringList libelles{
        QStringLiteral("Non pointé"), QStringLiteral("Au travail"), QStringLiteral("En pause"),
        QStringLiteral("Terminé"),    QStringLiteral("Absent"),     QStringLiteral("Chômage tech."),
    };
    return libelles;
}

// A worker's tile: a tap opens his sheet.
class TuilePointageManuel : public Card
{
    Q_OBJECT

public:
    // Keeps a copy of the worker so the clic signal can hand it out. The avatar uses the group
    // colour at 80% opacity plus the status icon, and the badge uses the same status colour.
    TuilePointageManuel(const PointageManuelPageState &state, const Travailleur &t, QWidget *parent)
        : Card(parent, 2), m_travailleur(t)
    {
        setObjectName(QStringLiteral("tuileTravailleur"));
        // Read back by the page's FocusReconstruit, which finds the same worker's tile again after
        // the list is rebuilt.
        setProperty("travailleurId", t.id());
        setCursor(Qt::PointingHandCursor);
        auto *ligne = new QHBoxLayout;
        ligne->setContentsMargins(12, 8, 12, 8);
        ligne->setSpacing(12);
        contentLayout()->addLayout(ligne);
        const QColor couleurStatut = QColor::fromRgba(state.statutCouleur(t));
        auto *avatar = new InitialsAvatar(t.initiales(), Theme::withOpacity(state.couleurGroupe(), 0.8), 44, this);
        avatar->setStatusIcon(state.statutIcone(t), couleurStatut);
        ligne->addWidget(avatar);
        auto *textes = new QVBoxLayout;
        textes->setSpacing(4);
        auto *nom = new Etiquette(nomComplet(t), this);
        nom->setObjectName(QStringLiteral("nom"));
        nom->setTextFormat(Qt::PlainText);
        nom->setStyleSheet(QStringLiteral("font-weight: 600;"));
        textes->addWidget(nom);
        auto *sousTitre = new QHBoxLayout;
        sousTitre->setSpacing(8);
        auto *badge = new StatusBadge(state.statutLabel(t), couleurStatut, this);
        sousTitre->addWidget(badge);
        const QString heures = state.texteHeures(t);
        // Without an arrival texteHeures is empty and no hours label is added.
        if (!heures.isEmpty()) {
            auto *h = new Etiquette(heures, this);
            h->setObjectName(QStringLiteral("heures"));
            h->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 12px;"));
            sousTitre->addWidget(h);
        }
        sousTitre->addStretch(1);
        textes->addLayout(sousTitre);
        ligne->addLayout(textes, 1);
        auto *chevron = new Etiquette(this);
        chevron->setPixmap(materialPixmap(QStringLiteral("chevron_right"), QColor(0x9E, 0x9E, 0x9E), 24));
        ligne->addWidget(chevron);
    }

Q_SIGNALS:
    void clic(const Travailleur &travailleur);

protected:
    // The base handler runs first. The signal fires only for a left-button release inside the
    // tile, so a press dragged off the tile opens nothing.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        Card::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Q_EMIT clic(m_travailleur);
    }

private:
    Travailleur m_travailleur;
};

} // namespace

// Result of the background load, carried to the apply callback: the group's workers and, by worker
// id, only that day's records.
struct PointageManuelPageState::Lu
{
    QList<Travailleur> travailleurs;
    QHash<QString, QList<PointageLu>> pointages;
};

// The loader's callback emits changed, which drives PointageManuelPage::actualiser. The date
// starts at DevMode's current time; initState sets it again.
PointageManuelPageState::PointageManuelPageState(GroupeFonction groupe, std::shared_ptr<HotePage> hote,
                                                 QObject *parent)
    : QObject(parent), m_groupe(std::move(groupe)), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); }), m_datePointage(DevMode::instance().maintenant())
{
}

// removeOne returns false when the label is not chosen, so the same label toggles on, then off,
// and the list never gets a duplicate through this path.
void PointageManuelPageState::basculerFiltreStatut(const QString &libelle)
{
    if (!m_filtreStatuts.removeOne(libelle))
        m_filtreStatuts.append(libelle);
    Q_EMIT changed();
}

void PointageManuelPageState::viderFiltreStatuts()
{
    m_filtreStatuts.clear();
    Q_EMIT changed();
}

// Switches between status-priority order and plain alphabetical order.
void PointageManuelPageState::basculerTri()
{
    m_triAlphabetique = !m_triAlphabetique;
    Q_EMIT changed();
}

void PointageManuelPageState::erreur(const QString &texte)
{
    annoncer(texte, QColor::fromRgba(Theme::error), 4000);
}

// Shows the notice through the host and also emits message. Callers pass 4000 ms for errors and -1
// for the success notices.
void PointageManuelPageState::annoncer(const QString &texte, QColor couleur, int dureeMs)
{
    SnackBarOptions options;
    options.background = couleur;
    options.durationMs = dureeMs;
    m_hote->message(texte, SnackKind::Info, options);
    Q_EMIT message(texte, couleur, dureeMs);
}

// Each call resets the day to now and starts the load without awaiting it.
void PointageManuelPageState::initState()
{
    m_datePointage = DevMode::instance().maintenant();
    lancer(charger());
}

// The read lambda captures only the group id and date by value. The apply and error lambdas use
// this.
QCoro::Task<> PointageManuelPageState::charger()
{
    const QString groupeId = m_groupe.id();
    const DateHeure jour = m_datePointage;
    co_await m_chargement.charger<Lu>(
        [groupeId, jour]() -> QCoro::Task<Lu> {
            // Both reads are queued at once; one day of every worker is small, and reading it
            // without the member list lets it run straight after the members' read.
            auto lectureMembres = MagasinPersonnel::instance().getTravailleursByGroupe(groupeId);
            // Reads that one day for every worker. The loop below keeps only the group's members
            // and only entries whose day equals the local date of jour.
            auto lectureJour = MagasinPointages::instance().getPointagesParPeriode(jour, jour);
            Lu lu;
            lu.travailleurs = co_await std::move(lectureMembres);
            const PointagesParTravailleur lus = co_await std::move(lectureJour);
            const QDate date = jourLocal(jour);
            // A worker with no record that day gets no entry in pointages, which dernierDe turns
            // into nullopt.
            for (const Travailleur &t : std::as_const(lu.travailleurs)) {
                const auto it = lus.constFind(t.id());
                if (it == lus.constEnd())
                    continue;
                // If two entries carry the same date, QHash::insert replaces the value, so the
                // later one wins.
                for (const JourDePointages &j : it.value())
                    if (j.jour == date)
                        lu.pointages.insert(t.id(), j.pointages);
            }
            co_return lu;
        },
        [this](Lu lu) {
            // Both lists are replaced together, so worker list and statuses always come from the
            // same read.
            m_travailleurs = std::move(lu.travailleurs);
            m_pointages = std::move(lu.pointages);
        },
        [this](const QString &raison) { erreur(QStringLiteral("Chargement impossible : ") + raison); });
}

QCoro::Task<> PointageManuelPageState::setJour(QDate jour)
{
    // The picked day replaces the date without the current time; the reload then reads that day.
    m_datePointage = DateHeure::local(jour.year(), jour.month(), jour.day());
    co_await charger();
}

// Returns at once without a host present. The picker runs from premierJour() to tomorrow
// (dernierJour). A destroyed state or a cancelled picker (nullopt) ends the task without
// reloading.
QCoro::Task<> PointageManuelPageState::choisirDate()
{
    if (!m_hote->present())
        co_return;
    QPointer<PointageManuelPageState> self(this);
    const std::optional<QDate> choisi = co_await pickDate(m_hote, jourLocal(m_datePointage), premierJour(),
                                                          dernierJour(DevMode::instance().maintenant()));
    if (!self || !choisi)
        co_return;
    co_await setJour(*choisi);
}

// Nullopt when the worker has no record that day; otherwise ReglesPointage decides the last type
// from the list.
std::optional<TypePointage> PointageManuelPageState::dernierDe(const QString &travailleurId) const
{
    const auto it = m_pointages.constFind(travailleurId);
    if (it == m_pointages.constEnd())
        return std::nullopt;
    return ReglesPointage::dernierType(*it);
}

// Filters, then sorts. Each row keeps its status priority, its lower-case full name and its index
// in m_travailleurs. For example, A with priority 2 and key "bob x" and B with priority 1 and key
// "zoe y" give B then A by default, and A then B alphabetically. stable_sort keeps load order
// among equal keys.
QList<Travailleur> PointageManuelPageState::travailleursVisibles() const
{
    struct Ligne
    {
        int priorite;
        QString cle;
        qsizetype index;
    };
    std::vector<Ligne> lignes;
    lignes.reserve(size_t(m_travailleurs.size()));
    for (qsizetype i = 0; i < m_travailleurs.size(); ++i) {
        const Travailleur &t = m_travailleurs.at(i);
        const auto dernier = dernierDe(t.id());
        // An empty filter shows every worker.
        if (!m_filtreStatuts.isEmpty() && !m_filtreStatuts.contains(ReglesPointage::statutLabel(dernier)))
            continue;
        lignes.push_back(Ligne{ReglesPointage::prioriteStatutPM(dernier), nomComplet(t).toLower(), i});
    }
    if (m_triAlphabetique) {
        std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) { return a.cle < b.cle; });
    } else {
        std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) {
            if (a.priorite != b.priorite)
                return a.priorite < b.priorite;
            return a.cle < b.cle;
        });
    }
    QList<Travailleur> liste;
    liste.reserve(qsizetype(lignes.size()));
    for (const Ligne &l : lignes)
        liste.append(m_travailleurs.at(l.index));
    return liste;
}

QString PointageManuelPageState::statutLabel(const Travailleur &t) const
{
    return ReglesPointage::statutLabel(dernierDe(t.id()));
}

QRgb PointageManuelPageState::statutCouleur(const Travailleur &t) const
{
    return ReglesPointage::statutCouleur(dernierDe(t.id()));
}

QString PointageManuelPageState::statutIcone(const Travailleur &t) const
{
    return iconeStatut(dernierDe(t.id()));
}

// Uses the first arrival and the first end of day. Arrival 07:02 and end 16:30 give "07:02 →
// 16:30". With no arrival the text is empty, even when an end exists.
QString PointageManuelPageState::texteHeures(const Travailleur &t) const
{
    const QList<PointageLu> jour = pointagesDe(t.id());
    const auto arrivee = ReglesPointage::premier(jour, TypePointage::arrivee);
    if (!arrivee)
        return QString();
    QString texte = hhmm(heureLocale(arrivee->horodatage));
    if (const auto fin = ReglesPointage::premier(jour, TypePointage::finJournee))
        texte += QStringLiteral(" → ") + hhmm(heureLocale(fin->horodatage));
    return texte;
}

// ---- One worker's day ----

QCoro::Task<> PointageManuelPageState::ouvrirPointageManuel(Travailleur travailleur)
{
    // One sheet at a time, held until its write is done: a second tap cannot open another
    // sheet over a day that is being rewritten.
    // The host's page goes null once the screen is gone.
    if (m_feuilleOuverte || !m_hote->page())
        co_return;
    // Set before the first await, so a second tap while the read runs returns at the guard.
    m_feuilleOuverte = true;
    QPointer<PointageManuelPageState> self(this);
    // Clears the flag only while the state exists. Every path that returns with the state alive
    // calls it.
    auto liberer = [self] {
        if (self)
            self->m_feuilleOuverte = false;
    };
    // The sheet is filled from a fresh read of the store, not from m_pointages.
    Resultat<QList<Pointage>> lus =
        co_await resultatDe(MagasinPointages::instance().getPointagesDuJour(travailleur.id(), m_datePointage));
    if (!lus) {
        liberer();
        if (self)
            erreur(QStringLiteral("Lecture impossible : ") + lus.erreur());
        co_return;
    }
    const QList<Pointage> pointages = std::move(lus).valeur();
    // The page can disappear while the read runs, leaving nowhere to show the sheet.
    if (!self || !m_hote->page()) {
        liberer();
        co_return;
    }
    // The sheet gets the group colour, the worker, the records read and the prefill built by
    // saisieInitiale.
    auto *feuille = new FeuillePointageManuel(couleurGroupe(), travailleur, pointages, saisieInitiale(pointages));
    const QVariant sortie = co_await feuille->exec(m_hote->page());
    if (!self)
        co_return;
    // A value that is not a PointageManuelResult, as when the sheet is dismissed, just releases
    // the flag.
    if (!sortie.canConvert<PointageManuelResult>()) {
        liberer();
        co_return;
    }
    const PointageManuelResult resultat = sortie.value<PointageManuelResult>();
    // Absent takes precedence over chômage, which takes precedence over times; a missing arrival
    // becomes 07:00.
    if (resultat.absent)
        co_await appliquerAbsent(travailleur);
    else if (resultat.chomage)
        co_await appliquerChomage(travailleur);
    else
        co_await appliquerPointageManuel(travailleur, resultat.arrivee.value_or(QTime(7, 0)), resultat.pauses,
                                         resultat.fin);
    if (!self)
        co_return;
    // The flag is released before the reload, so a tap can open a new sheet while the new statuses
    // load.
    liberer();
    co_await charger();
}

// Replaces the worker's records for the day with the list built from the sheet. On failure it
// shows the error and returns false without reloading; on success it runs apresEcriture, then the
// green notice.
QCoro::Task<bool> PointageManuelPageState::appliquerPointageManuel(Travailleur travailleur, QTime arrivee,
                                                                   QList<PauseEntry> pauses, std::optional<QTime> fin)
{
    QPointer<PointageManuelPageState> self(this);
    // The date is copied once, so the list built and the day written are the same day.
    const DateHeure jour = m_datePointage;
    const QList<Pointage> nouveaux = pointagesDuJour(travailleur.id(), jourLocal(jour), arrivee, pauses, fin);
    const Resultat<QList<Pointage>> ecrit =
        co_await resultatDe(MagasinPointages::instance().remplacerPointagesDuJour(travailleur.id(), jour, nouveaux));
    if (!ecrit) {
        if (self)
            erreur(QStringLiteral("Le pointage de ") + travailleur.prenom()
                   + QStringLiteral(" n'a pas été enregistré : ") + ecrit.erreur());
        co_return false;
    }
    co_await apresEcriture(Ecriture::RemplacerPointagesDuJour);
    if (self)
        annoncer(QStringLiteral("Pointage enregistré pour ") + travailleur.prenom(), QColor::fromRgba(vert), -1);
    co_return true;
}

QCoro::Task<bool> PointageManuelPageState::appliquerAbsent(Travailleur travailleur)
{
    return marquerJour(std::move(travailleur), TypePointage::absent);
}

QCoro::Task<bool> PointageManuelPageState::appliquerChomage(Travailleur travailleur)
{
    return marquerJour(std::move(travailleur), TypePointage::chomageTechnique);
}

// Replaces the whole day with one record of the given type at m_datePointage. The store returns
// the records it replaced, which decide whether the absence notice is sent.
QCoro::Task<bool> PointageManuelPageState::marquerJour(Travailleur travailleur, TypePointage type)
{
    QPointer<PointageManuelPageState> self(this);
    // At datePointage itself: the opening time, or 00:00 of a picked day.
    const DateHeure jour = m_datePointage;
    const Pointage pointage(nouvelIdentifiant(), travailleur.id(), type, jour);
    Resultat<QList<Pointage>> remplaces = co_await resultatDe(
        MagasinPointages::instance().remplacerPointagesDuJour(travailleur.id(), jour, QList<Pointage>{pointage}));
    if (!remplaces) {
        if (self)
            erreur(QStringLiteral("Le pointage de ") + travailleur.prenom()
                   + QStringLiteral(" n'a pas été enregistré : ") + remplaces.erreur());
        co_return false;
    }
    const QList<Pointage> anciens = std::move(remplaces).valeur();
    co_await apresEcriture(Ecriture::RemplacerPointagesDuJour);
    if (type == TypePointage::absent) {
        // A day that was already only absent has had its notice.
        const bool dejaAbsent = !anciens.isEmpty() && std::all_of(anciens.cbegin(), anciens.cend(), [](const Pointage &p) {
            return p.type() == TypePointage::absent;
        });
        const QString texte = travailleur.prenom() + QStringLiteral(" marqué absent");
        if (self)
            annoncer(texte, QColor::fromRgba(violet), -1);
        // The notice's send runs on without the screen; its ending follows on a screen still shown.
        if (!dejaAbsent)
            co_await avertirAbsence(jour, nomComplet(travailleur), self.data(), [self, texte](const QString &suite) {
                if (self)
                    self->annoncer(texte + suite, QColor::fromRgba(violet), -1);
            });
    } else if (self) {
        annoncer(travailleur.prenom() + QStringLiteral(" en chômage technique"), QColor::fromRgba(rougeFonce), -1);
    }
    co_return true;
}

// ---- Batch ----

QList<Travailleur> PointageManuelPageState::eligiblesLot() const
{
    // Goes over all loaded workers in load order. The status filter and the chosen sort do not
    // affect the batch.
    QList<Travailleur> eligibles;
    for (const Travailleur &t : m_travailleurs)
        if (ReglesPointage::estEligibleLotSelonDernier(dernierDe(t.id())))
            eligibles.append(t);
    return eligibles;
}

QCoro::Task<> PointageManuelPageState::pointageLot()
{
    // Refused while a load runs, since eligibility is read from m_pointages.
    if (m_lotEnCours || m_chargement.enCours() || !m_hote->page())
        co_return;
    m_lotEnCours = true;
    QPointer<PointageManuelPageState> self(this);
    auto liberer = [self] {
        if (self)
            self->m_lotEnCours = false;
    };
    // Eligible workers and their ids are fixed before any sheet opens. The write covers the
    // workers counted here, even if statuses change while the dialogs are shown.
    const QList<Travailleur> eligibles = eligiblesLot();
    const int n = int(eligibles.size());
    // Everyone not eligible is reported as excluded: 10 workers with 7 eligible show 7 and 3.
    const int exclus = int(m_travailleurs.size()) - n;
    if (n == 0) {
        annoncer(QStringLiteral("Aucun travailleur éligible pour le pointage en lot"),
                       SnackBar::colourFor(SnackKind::Info), 4000);
        liberer();
        co_return;
    }
    QStringList ids;
    for (const Travailleur &t : eligibles)
        ids.append(t.id());

    auto *feuille = new FeuilleLot(couleurGroupe(), n, exclus);
    const QVariant choix = co_await feuille->exec(m_hote->page());
    // An invalid value means the sheet was dismissed.
    if (!self || !m_hote->page() || !choix.isValid()) {
        liberer();
        co_return;
    }
    // The sheet returns the chosen TypePointage value as an int.
    const TypePointage type = TypePointage::Valeur(choix.toInt());
    // Takes the last matching action's default: 07:00 for an arrival, otherwise the current time
    // of m_datePointage to the minute; 07:00 if the type is not listed.
    QTime defaut(7, 0);
    for (const PointageLotAction &a : actionsLot(m_datePointage))
        if (a.type == type)
            defaut = a.heureParDefaut;
    const std::optional<QTime> heure = co_await pickTime(m_hote, defaut);
    if (!self || !m_hote->present() || !heure) {
        liberer();
        co_return;
    }
    // Seconds and milliseconds are dropped, so every record lands on the whole minute.
    const QTime choisie(heure->hour(), heure->minute());
    // Holding a copy keeps the host alive through the confirmation even if the state is destroyed
    // meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool oui = co_await hote->confirmer(QStringLiteral("Confirmer"), texteConfirmation(type, choisie, n),
                                              QStringLiteral("Confirmer"), false, QStringLiteral("Annuler"));
    if (!self || !oui) {
        liberer();
        co_return;
    }
    // The flag is released after the write and reload, whatever the outcome.
    co_await appliquerLot(type, choisie, ids);
    liberer();
}

QCoro::Task<bool> PointageManuelPageState::appliquerLot(TypePointage type, QTime heure, QStringList travailleurIds)
{
    QPointer<PointageManuelPageState> self(this);
    // The same moment, the chosen minute on the local day of m_datePointage, is written for every
    // worker.
    const DateHeure moment = aLHeure(jourLocal(m_datePointage), QTime(heure.hour(), heure.minute()));
    Resultat<MagasinPointages::ResultatLot> ecrit =
        co_await resultatDe(MagasinPointages::instance().insererPointagesLot(travailleurIds, type, moment));
    if (!ecrit) {
        if (self) {
            // After a failure the list is reloaded, so the tiles show what the store now holds.
            erreur(QStringLiteral("Le pointage en lot n'a pas été enregistré : ") + ecrit.erreur());
            co_await charger();
        }
        co_return false;
    }
    const MagasinPointages::ResultatLot resultat = std::move(ecrit).valeur();
    co_await apresEcriture(Ecriture::InsererPointagesLot);
    // A successful write returns true even when the state is gone and nothing more is shown.
    if (!self)
        co_return true;
    co_await charger();
    if (!self)
        co_return true;
    // The notice reports the counts of records written and ignored that the store returned.
    annoncer(texteResultatLot(type, resultat.ecrits, resultat.ignores), QColor::fromRgba(vert), -1);
    co_return true;
}

// ---- Pure rules ----

PointageManuelPageState::Saisie PointageManuelPageState::saisieInitiale(const QList<Pointage> &pointages)
{
    // Arrival defaults to 07:00. An empty day also gets one 12:00–12:30 pause and no end, and
    // avaitPointages records whether any record existed.
    Saisie s;
    s.arrivee = QTime(7, 0);
    s.avaitPointages = !pointages.isEmpty();
    if (pointages.isEmpty()) {
        s.pauses = {PauseEntry{QTime(12, 0), QTime(12, 30)}};
        return s;
    }
    // The first of each, as the tile and the worked time read them; seconds kept, so that an
    // unchanged save gives the same time.
    if (const auto a = ReglesPointage::premier(pointages, TypePointage::arrivee))
        s.arrivee = heureLocale(a->horodatage());
    if (const auto f = ReglesPointage::premier(pointages, TypePointage::finJournee))
        s.fin = heureLocale(f->horodatage());
    // Pauses pair the i-th start with the i-th end by order, not by time. Starts 10:00 and 12:00
    // with one end 10:15 give (10:00, 10:15) and (12:00, none); extra ends are dropped.
    QList<QTime> fins;
    for (const Pointage &p : pointages)
        if (p.type() == TypePointage::finPause)
            fins.append(heureLocale(p.horodatage()));
    for (const Pointage &p : pointages) {
        if (p.type() != TypePointage::debutPause)
            continue;
        const qsizetype i = s.pauses.size();
        s.pauses.append(PauseEntry{heureLocale(p.horodatage()),
                                   i < fins.size() ? std::optional<QTime>(fins.at(i)) : std::nullopt});
    }
    return s;
}

QList<Pointage> PointageManuelPageState::pointagesDuJour(const QString &travailleurId, QDate jour, QTime arrivee,
                                                         const QList<PauseEntry> &pauses, std::optional<QTime> fin)
{
    // Order is arrival, each pause start followed by its end if set, then end of day. Arrival
    // 07:00, pause 12:00–12:30 and no end give three records, each with a new id.
    QList<Pointage> liste;
    auto ajouter = [&](TypePointage type, QTime heure) {
        liste.append(Pointage(nouvelIdentifiant(), travailleurId, type, aLHeure(jour, heure)));
    };
    ajouter(TypePointage::arrivee, arrivee);
    for (const PauseEntry &p : pauses) {
        ajouter(TypePointage::debutPause, p.debut);
        if (p.fin)
            ajouter(TypePointage::finPause, *p.fin);
    }
    if (fin)
        ajouter(TypePointage::finJournee, *fin);
    return liste;
}

QDate PointageManuelPageState::dernierJour(const DateHeure &maintenant)
{
    // The picker's last selectable day is the day after today in local time.
    return jourLocal(maintenant).addDays(1);
}

QString PointageManuelPageState::texteDate(const DateHeure &jour)
{
    // Always French: weekday, day number, month name and year.
    return QLocale(QLocale::French, QLocale::France).toString(jourLocal(jour), QStringLiteral("dddd d MMMM yyyy"));
}

QString PointageManuelPageState::iconeStatut(std::optional<TypePointage> dernier)
{
    switch (ReglesPointage::statutIcone(dernier)) {
    case ReglesPointage::IconeStatut::cercleVide:
        return QStringLiteral("radio_button_unchecked");
    case ReglesPointage::IconeStatut::cercleCoche:
        return QStringLiteral("check_circle");
    case ReglesPointage::IconeStatut::pauseCercle:
        return QStringLiteral("pause_circle_filled");
    case ReglesPointage::IconeStatut::stopCercle:
        return QStringLiteral("stop_circle");
    case ReglesPointage::IconeStatut::sensInterdit:
        return QStringLiteral("block");
    case ReglesPointage::IconeStatut::personneBarree:
        return QStringLiteral("person_off");
    }
    // Reached only for a value outside the listed cases.
    return QStringLiteral("radio_button_unchecked");
}

QString PointageManuelPageState::texteEligibles(int n)
{
    // The count followed by the words, each suffixed by pluriel(n).
    return QString::number(n) + QStringLiteral(" travailleur") + pluriel(n) + QStringLiteral(" éligible") + pluriel(n);
}

QString PointageManuelPageState::texteExclus(int m)
{
    return QString::number(m) + QStringLiteral(" exclu") + pluriel(m) + QStringLiteral(" (absent/chômage)");
}

QString PointageManuelPageState::texteConfirmation(TypePointage type, QTime heure, int n)
{
    // Quotes the type's label, then the time as HH:mm and the worker count.
    return QStringLiteral("Appliquer \"") + Genres::libelle(type) + QStringLiteral("\" à ")
        + hhmm(heure) + QStringLiteral(" pour ") + QString::number(n) + QStringLiteral(" travailleur") + pluriel(n)
        + QStringLiteral(" ?");
}

QString PointageManuelPageState::texteResultatLot(TypePointage type, int ecrits, int ignores)
{
    QString texte = Genres::libelle(type) + QStringLiteral(" enregistré pour ")
        + QString::number(ecrits) + QStringLiteral(" travailleur") + pluriel(ecrits);
    // The ignored count is added in parentheses only when above zero; 5 written and 0 ignored give
    // no parenthesis.
    if (ignores > 0)
        texte += QStringLiteral(" (") + QString::number(ignores) + QStringLiteral(" ignoré") + pluriel(ignores)
            + QLatin1Char(')');
    return texte;
}

QList<PointageLotAction> PointageManuelPageState::actionsLot(const DateHeure &datePointage)
{
    // Arrival is always offered at 07:00; the other three get the time part of datePointage to the
    // minute, so 14:37:22 offers 14:37.
    const QTime h = heureLocale(datePointage);
    const QTime offerte(h.hour(), h.minute());
    return {
        {TypePointage::arrivee, QTime(7, 0)},
        {TypePointage::debutPause, offerte},
        {TypePointage::finPause, offerte},
        {TypePointage::finJournee, offerte},
    };
}

QString PointageManuelPageState::libelleBoutonLot(TypePointage type)
{
    // Fixed button labels for the four batch types; any other type falls back to its Genres label.
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return QStringLiteral("Arrivée");
    case TypePointage::debutPause:
        return QStringLiteral("Début Pause");
    case TypePointage::finPause:
        return QStringLiteral("Fin Pause");
    case TypePointage::finJournee:
        return QStringLiteral("Fin Journée");
    default:
        return Genres::libelle(type);
    }
}

// ---- Screen ----

PointageManuelPage::PointageManuelPage(GroupeFonction groupe, QWidget *parent)
    : QWidget(parent), m_state(new PointageManuelPageState(std::move(groupe), HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("pointageManuel"));
    const QColor couleur = m_state->couleurGroupe();
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    m_barre = new TitleBar(QStringLiteral("Pointage - ") + m_state->groupe().nom(), this);
    m_barre->setColours(couleur, Qt::white);
    m_barre->setBackButton();
    racine->addWidget(m_barre);

    // The filter button's menu changes the state through basculerFiltreStatut and
    // viderFiltreStatuts.
    m_filtre = ajouterFiltreStatuts(m_barre, statutsFiltrables(), m_state);

    m_tri = m_barre->addAction(QStringLiteral("sort"), QStringLiteral("Tri alphabétique"));
    m_tri->setObjectName(QStringLiteral("tri"));
    connect(m_tri, &QToolButton::clicked, m_state, &PointageManuelPageState::basculerTri);

    m_lot = m_barre->addAction(QStringLiteral("groups"), QStringLiteral("Pointer tout le groupe"));
    m_lot->setObjectName(QStringLiteral("pointerGroupe"));
    connect(m_lot, &QToolButton::clicked, m_state, [this] { lancer(m_state->pointageLot()); });

    m_corps = new QStackedWidget(this);
    racine->addWidget(m_corps, 1);
    // Index 0 is the spinner and index 1 the content; actualiser switches between them by these
    // indices.
    m_corps->addWidget(ProgressIndicator::centred(m_corps));

    auto *contenu = new QWidget(m_corps);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);

    m_barreDate = new QPushButton(contenu);
    m_barreDate->setObjectName(QStringLiteral("barreDate"));
    m_barreDate->setIcon(materialIcon(QStringLiteral("edit_calendar"), couleur, 22));
    m_barreDate->setLayoutDirection(Qt::RightToLeft); // the icon after the date
    m_barreDate->setMinimumHeight(48);
    m_barreDate->setCursor(Qt::PointingHandCursor);
    m_barreDate->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; font-weight: 600;"
                                              " font-size: 15px; padding: 8px 16px; text-align: left; }")
                                   .arg(Theme::withOpacity(couleur, 0.1).name(QColor::HexArgb)));
    connect(m_barreDate, &QPushButton::clicked, m_state, [this] { lancer(m_state->choisirDate()); });
    colonne->addWidget(m_barreDate);

    m_puces = new QWidget(contenu);
    m_puces->setObjectName(QStringLiteral("statutsChoisis"));
    m_pucesLayout = new FlowLayout(m_puces);
    m_pucesLayout->setContentsMargins(12, 0, 12, 0);
    colonne->addWidget(m_puces);

    m_defilement = zoneDefilante(contenu);
    m_liste = new QWidget(m_defilement);
    m_liste->setObjectName(QStringLiteral("liste"));
    m_listeLayout = new QVBoxLayout(m_liste);
    m_listeLayout->setContentsMargins(12, 4, 12, 12);
    m_listeLayout->setSpacing(8);
    // The stretch stays the last item: construireListe removes everything before it and inserts
    // tiles ahead of it, and actualiser reads a count of 1 as no tiles.
    m_listeLayout->addStretch(1);
    m_defilement->setWidget(m_liste);
    colonne->addWidget(m_defilement, 1);

    // Shown instead of the scroll area when no worker is visible, which also happens when the
    // filter leaves no one.
    m_vide = new Etiquette(QStringLiteral("Aucun travailleur dans ce groupe"), contenu);
    m_vide->setObjectName(QStringLiteral("texteVide"));
    m_vide->setAlignment(Qt::AlignCenter);
    m_vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    colonne->addWidget(m_vide, 1);
    m_corps->addWidget(contenu);

    // One tile a row: Up and Down move between them.
    m_clavier = new GrilleClavier(
        this,
        [this] {
            // Tiles are collected in layout order, which is the visible order; the second lambda
            // fixes the grid at one column.
            QList<QWidget *> tuiles;
            for (int i = 0; i < m_listeLayout->count(); ++i)
                if (auto *w = qobject_cast<TuilePointageManuel *>(m_listeLayout->itemAt(i)->widget()))
                    tuiles.append(w);
            return tuiles;
        },
        [] { return 1; });
    // Focus is keyed by worker id; any widget that is not a tile gives an empty key.
    m_focusTuiles = FocusReconstruit(m_liste, nullptr, [](const QWidget *w) {
        return qobject_cast<const TuilePointageManuel *>(w) ? w->property("travailleurId").toString() : QString();
    });
    connect(m_state, &PointageManuelPageState::changed, this, &PointageManuelPage::actualiser);
    // The page shows its initial state first; initState then starts the load, whose callback
    // reaches actualiser through changed.
    actualiser();
    m_state->initState();
}

void PointageManuelPage::actualiser()
{
    // A reload keeps the tiles shown (and the focused one focused) until the new ones are ready.
    if (!m_state->chargement())
        m_corps->setCurrentIndex(1);
    else if (m_listeLayout->count() <= 1)
        m_corps->setCurrentIndex(0);
    const bool filtre = !m_state->filtreStatuts().isEmpty();
    m_filtre->setIcon(materialIcon(filtre ? QStringLiteral("filter_alt") : QStringLiteral("filter_alt_outlined"), Qt::white));
    const bool alpha = m_state->triAlphabetique();
    m_tri->setIcon(materialIcon(alpha ? QStringLiteral("sort_by_alpha") : QStringLiteral("sort"), Qt::white));
    m_tri->setToolTip(alpha ? QStringLiteral("Tri par défaut") : QStringLiteral("Tri alphabétique"));
    m_barreDate->setText(PointageManuelPageState::texteDate(m_state->datePointage()));

    // Chips are rebuilt on every call, one per chosen label; deleting one toggles that label off.
    m_pucesLayout->clear();
    const QColor couleur = m_state->couleurGroupe();
    for (const QString &s : m_state->filtreStatuts()) {
        auto *chip = new Chip(s, m_puces);
        chip->setObjectName(QStringLiteral("statutChoisi"));
        chip->setDeletable(true);
        chip->setColour(couleur, 0.15);
        chip->setAlwaysTinted(true);
        connect(chip, &Chip::deleteRequested, m_state, [this, s] { m_state->basculerFiltreStatut(s); });
        m_pucesLayout->addWidget(chip);
    }
    m_puces->setVisible(filtre);
    // The list is rebuilt only once loading has ended.
    if (!m_state->chargement())
        construireListe();
}

void PointageManuelPage::construireListe()
{
    // The tile of the worker just clocked keeps the keyboard (the sheet gave it back to the old one).
    m_focusTuiles.noter();
    // Everything except the trailing stretch is removed; widgets are hidden so they vanish at
    // once, then deleted later.
    while (m_listeLayout->count() > 1) {
        QLayoutItem *item = m_listeLayout->takeAt(0);
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<Travailleur> visibles = m_state->travailleursVisibles();
    for (qsizetype i = 0; i < visibles.size(); ++i) {
        auto *tuile = new TuilePointageManuel(*m_state, visibles.at(i), m_liste);
        connect(tuile, &TuilePointageManuel::clic, m_state,
                [this](const Travailleur &t) { lancer(m_state->ouvrirPointageManuel(t)); });
        // Keyboard activation opens the same sheet as a click, using its own copy of the worker.
        m_clavier->suivre(tuile, [this, t = visibles.at(i)] { lancer(m_state->ouvrirPointageManuel(t)); },
                          Theme::cardRadius);
        // Inserting at i keeps the sorted order ahead of the stretch.
        m_listeLayout->insertWidget(int(i), tuile);
        tuile->show();
    }
    // Called once all tiles are followed, so keyboard order matches the new list.
    m_clavier->ordonner();
    const bool vide = visibles.isEmpty();
    m_defilement->setVisible(!vide);
    m_vide->setVisible(vide);
    // Gives focus back to the tile of the worker noted before the rebuild, if it is still shown.
    m_focusTuiles.rendre();
}

#include "pointage_manuel_page.moc"
