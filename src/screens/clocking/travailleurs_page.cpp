/*
 * Runs the worker roster of one group: a state object loads the group's workers with today's
 * absences, their clocking week and their group counts, and a page widget shows them as cards in a
 * grid of 1 to 8 columns. The state holds the data, the search and filters, the column count and
 * the flags that keep one sheet or dialog open at a time; every change reaches the page through
 * `changed`, `donneesChanged` or `colonnesChanged`. The page builds its widgets once, rebuilds the
 * cards after each load, and redraws filters, order and tab chain in `actualiser`. Taps on a card
 * open the clocking sheet, whose writes go through `fairePointage`, `annulerDernierPointage` and
 * `corrigerHeure`; a long press opens the worker dialog.
 */
#include "screens/clocking/travailleurs_page.h"

#include "widgets/grille_clavier.h"

#include "database/magasin_conges.h"
#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "database/magasin_pointages.h"
#include "database/raison_sqlite.h"
#include "screens/clocking/filtre_statuts.h"
#include "models/identifiant.h"
#include "screens/clocking/cartes_travailleurs.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/feuille_pointage.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/resultat.h"
#include "services/tache_lancee.h"
#include "services/suite_ecriture.h"
#include "widgets/avatar.h"
#include "widgets/badge.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/etiquette.h"
#include "widgets/flow_layout.h"
#include "widgets/grille_clavier.h"
#include "widgets/bouton_flottant.h"
#include "widgets/cadre_ecran.h"
#include "widgets/genres.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QAction>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int colonnesMin = 1;
constexpr int colonnesMax = 8;
const QString cleColonnes = QStringLiteral("nb_colonnes_grille");

QString nomComplet(const Travailleur &t)
{
    return t.prenom() + QLatin1Char(' ') + t.nom();
}

} // namespace

// A null host is replaced by `HoteEcran::de(nullptr)`, so `m_hote` is never null and messages need
// no check. Every step of the loader emits `changed`, so the page can switch between spinner and
// content.
TravaileursPageState::TravaileursPageState(GroupeFonction groupe, std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_groupe(std::move(groupe)), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); })
{
}

std::optional<Absence> TravaileursPageState::absenceDuJour(const QString &travailleurId) const
{
    // Reads only the absences kept by the last load: a worker with no covering absence today, or
    // outside the group, gives nullopt.
    auto it = m_donnees.absencesDuJour.constFind(travailleurId);
    if (it == m_donnees.absencesDuJour.constEnd())
        return std::nullopt;
    return *it;
}

void TravaileursPageState::setRecherche(const QString &texte)
{
    // The page writes the state's text back into the field only when they differ, and this guard
    // answers an equal text with no signal, so the two never call each other in a loop.
    if (m_filtres.recherche == texte)
        return;
    m_filtres.recherche = texte;
    Q_EMIT changed();
}

void TravaileursPageState::basculerFiltreStatut(const QString &libelle)
{
    // `removeOne` is true only when the label was present, so a label is either dropped or
    // appended once, never held twice.
    if (!m_filtres.filtreStatuts.removeOne(libelle))
        m_filtres.filtreStatuts.append(libelle);
    Q_EMIT changed();
}

void TravaileursPageState::viderFiltreStatuts()
{
    m_filtres.filtreStatuts.clear();
    Q_EMIT changed();
}

void TravaileursPageState::basculerFiltreSociete(const QString &libelle)
{
    if (!m_filtres.filtreSocietes.removeOne(libelle))
        m_filtres.filtreSocietes.append(libelle);
    Q_EMIT changed();
}

void TravaileursPageState::basculerTri()
{
    m_filtres.triAlphabetique = !m_filtres.triAlphabetique;
    Q_EMIT changed();
}

void TravaileursPageState::moinsColonnes()
{
    // At the lower bound nothing happens: no signal and no save. From 3 the count goes to 2, the
    // page shows it, and "2" is saved in the background.
    if (m_nbColonnes <= colonnesMin)
        return;
    --m_nbColonnes;
    Q_EMIT colonnesChanged();
    lancer(sauverColonnes());
}

void TravaileursPageState::plusColonnes()
{
    if (m_nbColonnes >= colonnesMax)
        return;
    ++m_nbColonnes;
    Q_EMIT colonnesChanged();
    lancer(sauverColonnes());
}

void TravaileursPageState::initState()
{
    // Both loads start without being awaited and run independently; either may finish first.
    lancer(chargerColonnes());
    lancer(chargerTravailleurs());
}

void TravaileursPageState::erreur(const QString &texte)
{
    // Every failure of this state shows as "Erreur : …" in the theme's error colour for 4000 ms.
    annoncer(QStringLiteral("Erreur : ") + texte, QColor::fromRgba(Theme::error), 4000);
}

void TravaileursPageState::annoncer(const QString &texte, QColor couleur, int dureeMs)
{
    SnackBarOptions options;
    options.background = couleur;
    options.durationMs = dureeMs;
    // The host always gets an Info snack with the given colour and duration; the signal repeats
    // the same values for listeners without a window.
    m_hote->message(texte, SnackKind::Info, options);
    Q_EMIT message(texte, couleur, dureeMs);
}

QCoro::Task<> TravaileursPageState::chargerTravailleurs()
{
    // The fetch captures only the group id, not `this`: it touches no state, and only the apply
    // and failure callbacks reach the object.
    const QString groupeId = m_groupe.id();
    co_await m_chargement.charger<Donnees>(
        [groupeId]() -> QCoro::Task<Donnees> {
            Donnees donnees;
            // One "now" serves the whole load: today's day string, today's date and the end of the
            // week's window all come from it.
            const DateHeure maintenant = DevMode::instance().maintenant();
            const QString jour = maintenant.jour();
            donnees.travailleurs = co_await MagasinPersonnel::instance().getTravailleursByGroupe(groupeId);
            const QList<Absence> absences = co_await MagasinConges::instance().getAbsencesPourDate(jour);
            // Four reads in all, whatever the number of workers: workers, today's absences, group
            // ids per worker, then the week's clockings.
            const QHash<QString, QStringList> groupes = co_await MagasinPersonnel::instance().getGroupeIdsParTravailleur();
            // Today's clockings are the last day of the week's: one read for both.
            const QDate lundiSemaine = lundi(maintenant.date());
            // The window starts at 00:00 local of the day `lundi` gives for today, and ends at the
            // same moment used above.
            const DateHeure debut = DateHeure::local(lundiSemaine.year(), lundiSemaine.month(), lundiSemaine.day());
            QStringList ids;
            ids.reserve(donnees.travailleurs.size());
            for (const Travailleur &t : std::as_const(donnees.travailleurs))
                ids.append(t.id());
            const PointagesParTravailleur semaine = co_await MagasinPointages::instance().getPointagesParPeriode(debut, maintenant, ids);
            // A refused request is not leave: the worker is clocked as any other day.
            const QHash<QString, Absence> couvertes = ReglesPointage::absencesParTravailleur(absences, jour);
            const QDate aujourdhui = maintenant.date();
            for (const QString &id : std::as_const(ids)) {
                const QList<JourDePointages> jours = semaine.value(id);
                std::optional<TypePointage> dernier;
                // Only the last day listed counts, and only if it is today: a worker last clocked
                // yesterday has no last type and shows as not clocked today.
                if (!jours.isEmpty() && jours.last().jour == aujourdhui)
                    dernier = ReglesPointage::dernierType(jours.last().pointages);
                donnees.derniersTypes.insert(id, dernier);
                // A worker missing from the group map counts 0 groups; minutes are summed over
                // every day of the window.
                donnees.nbGroupes.insert(id, int(groupes.value(id).size()));
                donnees.minutesSemaine.insert(id, minutesTravaillees(jours));
                // Absences of workers outside the group are of no use here.
                if (const auto it = couvertes.constFind(id); it != couvertes.constEnd())
                    donnees.absencesDuJour.insert(id, *it);
            }
            co_return donnees;
        },
        [this](Donnees donnees) {
            // The whole data set is replaced at once and `donneesChanged` makes the page rebuild
            // its cards.
            m_donnees = std::move(donnees);
            Q_EMIT donneesChanged();
        },
        // This screen words its load failure as its other failures.
        [this](const QString &raison) { erreur(raison); });
}

QCoro::Task<> TravaileursPageState::chargerColonnes()
{
    // The object may be gone once the read returns; the guard is checked before any member is
    // touched.
    QPointer<TravaileursPageState> self(this);
    const Resultat<std::optional<QString>> valeur =
        co_await resultatDe(MagasinParametres::instance().getParametre(cleColonnes));
    // A failed read, or no stored value, keeps the current count without any message.
    if (!self || !valeur || !valeur.valeur())
        co_return;
    bool ok = false;
    // Spaces around the stored text are ignored: " 12 " reads as 12 and is shown as 8; "abc" fails
    // to parse and leaves the count unchanged.
    const int n = valeur.valeur()->trimmed().toInt(&ok);
    if (!ok)
        co_return;
    // Shown within 1..8; the stored text stays as it is.
    m_nbColonnes = std::clamp(n, colonnesMin, colonnesMax);
    Q_EMIT colonnesChanged();
}

QCoro::Task<> TravaileursPageState::sauverColonnes()
{
    // The text is taken before the await, so the save writes the count as it was when the change
    // was made.
    const QString texte = QString::number(m_nbColonnes);
    // A failure leaves the count on screen; the next change tries again.
    if (co_await resultatDe(MagasinParametres::instance().setParametre(cleColonnes, texte)))
        co_await apresEcriture(Ecriture::SetParametre);
}

QList<Travailleur> TravaileursPageState::travailleursFiltres() const
{
    return filtrer(m_donnees, m_filtres);
}

QStringList TravaileursPageState::societesDisponibles() const
{
    // Each distinct company label once, sorted; with no workers the list is empty and the page
    // hides the company chips.
    QStringList libelles;
    for (const Travailleur &t : m_donnees.travailleurs) {
        const QString l = labelSociete(t);
        if (!libelles.contains(l))
            libelles.append(l);
    }
    std::sort(libelles.begin(), libelles.end());
    return libelles;
}

QString TravaileursPageState::statutEffectif(const Travailleur &t) const
{
    // The three status helpers pass the same two inputs, today's absence and today's last clocking
    // kind, to their static rules.
    return statutEffectif(absenceDuJour(t.id()), m_donnees.derniersTypes.value(t.id()));
}

QRgb TravaileursPageState::couleurStatut(const Travailleur &t) const
{
    return couleurStatut(absenceDuJour(t.id()), m_donnees.derniersTypes.value(t.id()));
}

int TravaileursPageState::prioriteStatut(const Travailleur &t) const
{
    return prioriteStatut(absenceDuJour(t.id()), m_donnees.derniersTypes.value(t.id()));
}

TravaileursPageState::BarreHeures TravaileursPageState::buildHeuresProgress(const Travailleur &t) const
{
    // A worker without clockings this week counts 0 minutes against their weekly hours.
    return barreHeures(m_donnees.minutesSemaine.value(t.id(), 0), t.heuresHebdo());
}

QString TravaileursPageState::texteListeVide() const
{
    // The empty-list text depends only on the search text and on whether a company filter is set.
    return texteListeVide(m_filtres.recherche, !m_filtres.filtreSocietes.isEmpty());
}

// ---- Clocking sheet ----

QCoro::Task<> TravaileursPageState::afficherPopupPointage(Travailleur travailleur)
{
    // One sheet at a time: a second tap while the first one opens would stack two sheets
    // over the same day, each able to record the same clocking.
    if (m_feuilleOuverte)
        co_return;
    // The flag is raised before the first await, so a second tap during the day's read is turned
    // away too. Each path below releases it.
    m_feuilleOuverte = true;
    QPointer<TravaileursPageState> self(this);
    // Releases the flag only while the object lives; a destroyed state needs nothing reset.
    auto liberer = [self] {
        if (self)
            self->m_feuilleOuverte = false;
    };
    // The moment the sheet opens picks the day that is read and is handed to the sheet.
    const DateHeure ouverture = DevMode::instance().maintenant();
    Resultat<QList<Pointage>> pointages =
        co_await resultatDe(MagasinPointages::instance().getPointagesDuJour(travailleur.id(), ouverture));
    // A failed read releases the flag first and shows the error only on a live object; no sheet
    // opens.
    if (!pointages) {
        liberer();
        if (self)
            erreur(pointages.erreur());
        co_return;
    }
    // The sheet sits on the page: the host cannot run it.
    if (!self || !m_hote->page()) {
        liberer();
        co_return;
    }
    auto *feuille = new FeuillePointage(this, travailleur, ouverture, std::move(pointages).valeur(),
                                        absenceDuJour(travailleur.id()));
    // The flag is released only once the sheet has closed, so it covers the whole time the sheet
    // is shown.
    const QVariant resultat = co_await feuille->exec(m_hote->page());
    liberer();
    if (!self)
        co_return;
    // The history result opens the worker's history page through the host, titled with the first
    // name.
    if (resultat.toString() == FeuillePointage::resultatHistorique())
        m_hote->ouvrir(QStringLiteral("Historique - ") + travailleur.prenom(),
                       [travailleur] { return new HistoriqueTravailleurPage(travailleur); });
    // The roster reloads after every sheet, whatever its result, since the sheet may have written
    // clockings.
    lancer(chargerTravailleurs());
}

QCoro::Task<bool> TravaileursPageState::fairePointage(Travailleur travailleur, TypePointage type)
{
    // The guard lets a write that has already succeeded report true even if the roster was closed
    // meanwhile.
    QPointer<TravaileursPageState> self(this);
    const DateHeure maintenant = DevMode::instance().maintenant();
    // Stamped with the same moment as its time, in UTC.
    const Pointage pointage(nouvelIdentifiant(), travailleur.id(), type, maintenant,
                            {.updatedAt = formaterUtcIso(maintenant.instant())});
    // A new id each time: two taps write two clockings.
    const Resultat<> ecrit = co_await resultatDe(MagasinPointages::instance().insertPointage(pointage));
    if (!ecrit) {
        if (self)
            erreur(ecrit.erreur());
        co_return false;
    }
    // This method does not reload; the sheet's caller reloads once the sheet closes.
    co_await apresEcriture(Ecriture::InsertPointage);
    if (!self)
        co_return true;
    if (type == TypePointage::absent)
        co_return true; // the absent clocking has its own message, after the notice
    // For example "<kind label> enregistré pour <first name> à 08:05", in the kind's colour, for
    // 2000 ms.
    annoncer(Genres::libelle(type) + QStringLiteral(" enregistré pour ") + travailleur.prenom()
                 + QStringLiteral(" à ") + maintenant.heure().toString(QStringLiteral("HH:mm")),
             QColor::fromRgba(Genres::couleur(type)), 2000);
    co_return true;
}

QCoro::Task<bool> TravaileursPageState::fairePointageAbsent(Travailleur travailleur)
{
    QPointer<TravaileursPageState> self(this);
    // This moment, read before the write, is the one passed to the notice.
    const DateHeure maintenant = DevMode::instance().maintenant();
    const bool ecrit = co_await fairePointage(travailleur, TypePointage::absent);
    // When the write fails, `fairePointage` has already shown the error; no notice is sent.
    if (!ecrit)
        co_return false;
    const QString texte = QStringLiteral("Absent enregistré pour ") + travailleur.prenom();
    const QColor couleur = QColor::fromRgba(Genres::couleur(TypePointage::absent));
    if (self)
        annoncer(texte, couleur, 3000);
    // The notice's send runs on without the sheet; its ending follows on a roster still shown.
    co_await avertirAbsence(maintenant, nomComplet(travailleur), self.data(), [self, texte, couleur](const QString &suite) {
        if (self)
            self->annoncer(texte + suite, couleur, 3000);
    });
    co_return true;
}

// Removes the worker's last clocking of the given day; on success the roster reloads in the
// background.
QCoro::Task<bool> TravaileursPageState::annulerDernierPointage(Travailleur travailleur, DateHeure jour)
{
    QPointer<TravaileursPageState> self(this);
    const Resultat<> fait =
        co_await resultatDe(MagasinPointages::instance().supprimerDernierPointage(travailleur.id(), jour));
    if (!fait) {
        if (self)
            erreur(fait.erreur());
        co_return false;
    }
    co_await apresEcriture(Ecriture::SupprimerDernierPointage);
    if (self)
        lancer(chargerTravailleurs());
    co_return true;
}

QCoro::Task<bool> TravaileursPageState::corrigerHeure(Pointage pointage, QTime heure)
{
    QPointer<TravaileursPageState> self(this);
    // The day is taken in local time: a stamp of 23:30 UTC on 10 June, seen from UTC+2, is 01:30
    // on 11 June, so the new time goes on 11 June.
    const QDate date = pointage.horodatage().estUtc() ? pointage.horodatage().toLocal().date()
                                                      : pointage.horodatage().date();
    // Only hours and minutes are kept; the seconds of the new stamp are zero.
    const DateHeure nouveau = DateHeure::local(date.year(), date.month(), date.day(), heure.hour(), heure.minute());
    const Resultat<> fait =
        co_await resultatDe(MagasinPointages::instance().updatePointageHorodatage(pointage.id(), nouveau));
    if (!fait) {
        if (self)
            erreur(fait.erreur());
        co_return false;
    }
    co_await apresEcriture(Ecriture::UpdatePointageHorodatage);
    if (self)
        lancer(chargerTravailleurs());
    co_return true;
}

QCoro::Task<std::optional<QTime>> TravaileursPageState::afficherSaisieHeure(QTime initiale)
{
    // Without a window nothing is asked and the answer is nullopt.
    if (!m_hote->present())
        co_return std::nullopt;
    auto *dialogue = new SaisieHeureDialog(initiale);
    co_return co_await dialogue->demander(m_hote);
}

QCoro::Task<> TravaileursPageState::afficherDialogueTravailleur(std::optional<Travailleur> travailleur)
{
    // One dialog at a time: a double click would otherwise open two while the lists load.
    if (!peutGererTravailleurs() || !m_hote->present() || m_dialogueOuvert)
        co_return;
    m_dialogueOuvert = true;
    QPointer<TravaileursPageState> self(this);
    // Never throws: a failed read of its lists is the dialog's own message.
    const bool change = co_await DialogueTravailleur::ouvrir(m_hote, m_groupe, travailleur);
    if (!self)
        co_return;
    // The flag is reset only on a live object; a change in the dialog reloads the roster.
    m_dialogueOuvert = false;
    if (change)
        lancer(chargerTravailleurs());
}

TravaileursPage::TravaileursPage(GroupeFonction groupe, QWidget *parent)
    : QWidget(parent), m_state(new TravaileursPageState(std::move(groupe), HoteEcran::de(this), this))
{
    const QColor couleur = m_state->couleurGroupe();
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    m_barre = new TitleBar(m_state->groupe().nom(), this);
    m_barre->setColours(couleur, Qt::white);
    m_barre->setBackButton();
    racine->addWidget(m_barre);

    auto *actualiserAction = m_barre->addAction(QStringLiteral("refresh"), QStringLiteral("Actualiser"));
    actualiserAction->setObjectName(QStringLiteral("actualiser"));
    // The button and F5 both start a reload without awaiting it.
    connect(actualiserAction, &QToolButton::clicked, m_state, [this] { lancer(m_state->chargerTravailleurs()); });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is inside this page.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, m_state, [this] { lancer(m_state->chargerTravailleurs()); });

    // The status filter menu lives in the title bar and acts directly on the state.
    m_filtreStatuts = ajouterFiltreStatuts(m_barre, TravaileursPageState::statutsFiltrables(), m_state);

    // The minus button, the count and the plus button sit together in one widget at the end of the
    // title bar.
    auto *colonnes = new QWidget(m_barre);
    auto *ligneColonnes = new QHBoxLayout(colonnes);
    ligneColonnes->setContentsMargins(0, 0, 0, 0);
    ligneColonnes->setSpacing(0);
    m_moins = new QToolButton(colonnes);
    m_moins->setObjectName(QStringLiteral("moinsColonnes"));
    m_moins->setIcon(materialIcon(QStringLiteral("remove"), Qt::white));
    m_moins->setToolTip(QStringLiteral("Moins de colonnes"));
    m_moins->setAutoRaise(true);
    m_nbColonnes = new Etiquette(colonnes);
    m_nbColonnes->setObjectName(QStringLiteral("nbColonnes"));
    m_nbColonnes->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    m_plus = new QToolButton(colonnes);
    m_plus->setObjectName(QStringLiteral("plusColonnes"));
    m_plus->setIcon(materialIcon(QStringLiteral("add"), Qt::white));
    m_plus->setToolTip(QStringLiteral("Plus de colonnes"));
    m_plus->setAutoRaise(true);
    ligneColonnes->addWidget(m_moins);
    ligneColonnes->addWidget(m_nbColonnes);
    ligneColonnes->addWidget(m_plus);
    m_barre->addTrailingWidget(colonnes);
    connect(m_moins, &QToolButton::clicked, m_state, &TravaileursPageState::moinsColonnes);
    connect(m_plus, &QToolButton::clicked, m_state, &TravaileursPageState::plusColonnes);

    m_tri = m_barre->addAction(QStringLiteral("sort"), QStringLiteral("Tri alphabétique"));
    m_tri->setObjectName(QStringLiteral("tri"));
    connect(m_tri, &QToolButton::clicked, m_state, &TravaileursPageState::basculerTri);

    // Index 0 is the spinner and index 1 the content added below; `actualiser` switches between
    // these two indices.
    m_corps = new QStackedWidget(this);
    racine->addWidget(m_corps, 1);
    m_corps->addWidget(ProgressIndicator::centred(m_corps));

    auto *contenu = new QWidget(m_corps);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(12, 12, 12, 0);
    colonne->setSpacing(8);
    m_recherche = new QLineEdit(contenu);
    m_recherche->setObjectName(QStringLiteral("recherche"));
    m_recherche->setPlaceholderText(QStringLiteral("Rechercher un travailleur..."));
    m_recherche->addAction(materialIcon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_recherche->setClearButtonEnabled(true);
    connect(m_recherche, &QLineEdit::textChanged, m_state, &TravaileursPageState::setRecherche);
    colonne->addWidget(m_recherche);

    m_societes = new QWidget(contenu);
    m_societes->setObjectName(QStringLiteral("societes"));
    m_societesLayout = new FlowLayout(m_societes);
    m_societesLayout->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(m_societes);
    m_statuts = new QWidget(contenu);
    m_statuts->setObjectName(QStringLiteral("statutsChoisis"));
    m_statutsLayout = new FlowLayout(m_statuts);
    m_statutsLayout->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(m_statuts);

    m_defilement = zoneDefilante(contenu);
    // The grid sits inside the scroll area and receives only the cards `actualiser` passes to it.
    m_grille = new GrilleCartes(m_defilement);
    m_grille->setObjectName(QStringLiteral("grille"));
    m_defilement->setWidget(m_grille);
    colonne->addWidget(m_defilement, 1);

    m_vide = new QWidget(contenu);
    m_vide->setObjectName(QStringLiteral("vide"));
    auto *colonneVide = new QVBoxLayout(m_vide);
    // Stretches of 1 above and 2 below set the empty message above the centre of the list area.
    colonneVide->addStretch(1);
    auto *iconeVide = new Etiquette(m_vide);
    iconeVide->setPixmap(materialPixmap(QStringLiteral("people"), QColor(0xBD, 0xBD, 0xBD), 64));
    colonneVide->addWidget(iconeVide, 0, Qt::AlignHCenter);
    m_texteVide = new Etiquette(m_vide);
    m_texteVide->setObjectName(QStringLiteral("texteVide"));
    m_texteVide->setTextFormat(Qt::PlainText);
    m_texteVide->setAlignment(Qt::AlignCenter);
    m_texteVide->setWordWrap(true);
    m_texteVide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    colonneVide->addWidget(m_texteVide);
    colonneVide->addStretch(2);
    colonne->addWidget(m_vide, 1);
    m_corps->addWidget(contenu);

    // Without the right to manage workers there is no add button, and long presses do nothing.
    if (TravaileursPageState::peutGererTravailleurs()) {
        m_ajouter = boutonFlottant(this, QStringLiteral("ajouterTravailleur"), QStringLiteral("Ajouter un travailleur"), QStringLiteral("person_add"),
                                   couleur);
        connect(m_ajouter, &QToolButton::clicked, m_state,
                [this] { lancer(m_state->afficherDialogueTravailleur(std::nullopt)); });
        // The last row scrolls out from under the button.
        m_grille->setMargeBas(hauteurBoutonFlottant);
    }
    // The keyboard grid reads the cards and the displayed column count through callbacks, so it
    // always sees the current layout.
    m_clavier = new GrilleClavier(this, [this] { return m_grille->cartes(); },
                                  [this] { return m_grille->colonnesAffichees(); });

    // Signals are connected and the page drawn once before `initState`, so the first load's
    // signals all reach the page.
    connect(m_state, &TravaileursPageState::changed, this, &TravaileursPage::actualiser);
    connect(m_state, &TravaileursPageState::donneesChanged, this, &TravaileursPage::construireCartes);
    connect(m_state, &TravaileursPageState::colonnesChanged, this, &TravaileursPage::actualiserColonnes);
    actualiserColonnes();
    actualiser();
    m_state->initState();
}

void TravaileursPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placerBoutonAjouter();
}

void TravaileursPage::placerBoutonAjouter()
{
    if (!m_ajouter)
        return;
    placerBoutonFlottant(m_ajouter, this);
}

void TravaileursPage::construireCartes()
{
    // A worker's card is kept from one load to the next; only the content changes.
    QHash<QString, CarteTravailleur *> anciennes = std::exchange(m_cartes, {});
    // Cards are made for every loaded worker, not just the visible ones, so filters and search
    // never rebuild cards.
    for (const Travailleur &t : m_state->travailleurs()) {
        CarteTravailleur *carte = anciennes.take(t.id());
        if (!carte) {
            carte = new CarteTravailleur(m_grille);
            // A new card stays hidden until `actualiser` hands it to the grid.
            carte->hide();
            connect(carte, &CarteTravailleur::clic, m_state,
                    [this](const Travailleur &tr) { lancer(m_state->afficherPopupPointage(tr)); });
            connect(carte, &CarteTravailleur::appuiLong, m_state, [this](const Travailleur &tr) {
                if (TravaileursPageState::peutGererTravailleurs())
                    lancer(m_state->afficherDialogueTravailleur(tr));
            });
            // Keyboard activation of a card acts as a click, opening the same clocking sheet.
            m_clavier->suivre(carte, [carte] { Q_EMIT carte->clic(carte->travailleur()); }, Theme::cardRadius);
        }
        carte->afficher(*m_state, t);
        m_cartes.insert(t.id(), carte);
    }
    // Cards left over belong to workers no longer loaded; they are hidden at once and deleted
    // later, outside any running signal.
    for (CarteTravailleur *c : std::as_const(anciennes)) {
        c->hide();
        c->deleteLater();
    }
    actualiser();
    // The appearance animation follows the filtered order, the order the grid shows.
    QList<QWidget *> ordre;
    for (const Travailleur &t : m_state->travailleursFiltres())
        if (CarteTravailleur *c = m_cartes.value(t.id()))
            ordre.append(c);
    m_grille->animerApparition(ordre);
}

void TravaileursPage::actualiserColonnes()
{
    const int n = m_state->nbColonnes();
    m_nbColonnes->setText(QString::number(n));
    // The buttons are disabled at the same bounds of 1 and 8 that the state enforces.
    m_moins->setEnabled(n > 1);
    m_plus->setEnabled(n < 8);
    actualiser();
}

void TravaileursPage::actualiserFiltres()
{
    const QColor couleur = m_state->couleurGroupe();
    const QStringList societes = m_state->societesDisponibles();
    // The company chips are rebuilt only when the list of companies changes; otherwise the
    // existing chips are kept.
    if (societes != m_societesAffichees) {
        m_societesLayout->clear();
        for (const QString &s : societes) {
            auto *chip = new Chip(s, m_societes);
            chip->setObjectName(QStringLiteral("societe"));
            chip->setSelectable(true);
            chip->setColour(couleur, 0.2);
            connect(chip, &Chip::clicked, m_state, [this, s] { m_state->basculerFiltreSociete(s); });
            m_societesLayout->addWidget(chip);
        }
        m_societesAffichees = societes;
    }
    for (int i = 0; i < m_societesLayout->count(); ++i) {
        if (auto *chip = qobject_cast<Chip *>(m_societesLayout->itemAt(i)->widget())) {
            // Syncing the selection must not send signals back to the state, which would toggle
            // the filter again.
            const QSignalBlocker bloque(chip);
            chip->setSelected(m_state->filtreSocietes().contains(chip->text()));
        }
    }
    m_societes->setVisible(!societes.isEmpty());

    // One deletable chip per chosen status; deleting it toggles that label off in the state.
    if (m_state->filtreStatuts() != m_statutsAffiches) {
        m_statutsLayout->clear();
        for (const QString &s : m_state->filtreStatuts()) {
            auto *chip = new Chip(s, m_statuts);
            chip->setObjectName(QStringLiteral("statutChoisi"));
            chip->setDeletable(true);
            chip->setColour(couleur, 0.15);
            chip->setAlwaysTinted(true);
            connect(chip, &Chip::deleteRequested, m_state, [this, s] { m_state->basculerFiltreStatut(s); });
            m_statutsLayout->addWidget(chip);
        }
        m_statutsAffiches = m_state->filtreStatuts();
    }
    m_statuts->setVisible(!m_state->filtreStatuts().isEmpty());
}

void TravaileursPage::ordonnerTab(const QList<QWidget *> &cartes)
{
    // In reading order: the search, the chips above the cards, the cards (chained by the
    // grid), then the add button at the bottom right.
    QWidget *precedent = m_recherche;
    // Only the chips directly in each zone are chained, in layout order.
    for (QWidget *zone : {m_societes, m_statuts})
        for (QWidget *chip : zone->findChildren<Chip *>(Qt::FindDirectChildrenOnly)) {
            QWidget::setTabOrder(precedent, chip);
            precedent = chip;
        }
    // The cards' chain begins where its first card stands in the window's chain, which is
    // where that card was made: brought after the chips first, then chained.
    if (!cartes.isEmpty())
        QWidget::setTabOrder(precedent, cartes.first());
    m_clavier->ordonner();
    if (!m_ajouter || cartes.isEmpty())
        return;
    // After the last card and the controls inside it.
    QWidget *dernier = cartes.last();
    // Walks forward while the next widget in the focus chain is inside the last card, so the add
    // button follows that card's own controls.
    while (cartes.last()->isAncestorOf(dernier->nextInFocusChain()))
        dernier = dernier->nextInFocusChain();
    QWidget::setTabOrder(dernier, m_ajouter);
}

void TravaileursPage::actualiser()
{
    // A reload keeps the cards shown (and the focused one focused) until the new ones are ready.
    if (!m_state->chargement())
        m_corps->setCurrentIndex(1);
    else if (m_cartes.isEmpty())
        m_corps->setCurrentIndex(0);
    const bool filtre = !m_state->filtreStatuts().isEmpty();
    m_filtreStatuts->setIcon(materialIcon(filtre ? QStringLiteral("filter_alt") : QStringLiteral("filter_alt_outlined"),
                                          Qt::white));
    const bool alpha = m_state->triAlphabetique();
    m_tri->setIcon(materialIcon(alpha ? QStringLiteral("sort_by_alpha") : QStringLiteral("sort"), Qt::white));
    m_tri->setToolTip(alpha ? QStringLiteral("Tri par défaut") : QStringLiteral("Tri alphabétique"));
    // The field is written only when it differs, so typing keeps its cursor and no extra
    // `textChanged` follows.
    if (m_recherche->text() != m_state->recherche())
        m_recherche->setText(m_state->recherche());
    actualiserFiltres();

    QList<QWidget *> visibles;
    // Cards follow the filtered and sorted order; a worker whose card is not built yet is skipped.
    for (const Travailleur &t : m_state->travailleursFiltres()) {
        if (CarteTravailleur *c = m_cartes.value(t.id()))
            visibles.append(c);
    }
    m_grille->setCartes(visibles, m_state->nbColonnes());
    ordonnerTab(visibles);
    const bool vide = visibles.isEmpty();
    // The grid and the empty message are never shown together.
    m_defilement->setVisible(!vide);
    m_vide->setVisible(vide);
    m_texteVide->setText(m_state->texteListeVide());
    // The add button is placed again, as the visible widgets may have changed.
    placerBoutonAjouter();
}

