/*
 * Runs the absence planning screen: a state object that reads absences and workers from the store,
 * filters them by a worker selection and feeds two card models (the shown month's absences, and
 * upcoming then past absences); two forms (one absence, or one period for several workers from a
 * calendar day); and the page with its worker strip, calendar tab and list tab. `charger` reads
 * the shown month first and then every absence, and each result goes through `appliquer`, which
 * rebuilds both models. A selection or month change rebuilds the models and emits `filtreChange`;
 * a load emits `changed`, and the page refreshes on either. Writes go through
 * `enregistrerAbsence`, `ajouterPourTravailleurs` and `supprimer`, which refuse while
 * `m_ecritureEnCours` is set or the right is missing. Days are compared as "yyyy-MM-dd" text
 * throughout.
 */
#include "screens/leave/planning_absences_page.h"

#include "models/texte_controle.h"
#include "database/magasin_conges.h"
#include "database/magasin_parametres.h"
#include "database/raison_sqlite.h"
#include "models/identifiant.h"
#include "screens/leave/approbation_conges_page.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/champ_multiligne.h"
#include "widgets/avatar.h"
#include "widgets/bouton_flottant.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/textes_stockes.h"
#include "widgets/genres.h"
#include "widgets/grille_mois.h"
#include "widgets/material_icon.h"
#include "widgets/pickers.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QStandardItemModel>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <tuple>
#include <exception>

namespace {

// The workers shown "Prénom Nom" in their surname's order: a letter typed on the list finds a
// surname as well as a first name.
class ModeleTravailleurs : public QStandardItemModel
{
public:
    // Item data role holding the worker's surname; `FormulaireAbsence` fills it for each entry
    // next to the "Prénom Nom" display text.
    static constexpr int roleNom = Qt::UserRole + 1;
    using QStandardItemModel::QStandardItemModel;

    // Handles only a non-empty, non-recursive "starts with" search on the display role from a
    // valid index; any other search goes to the base model unchanged. A row matches when either
    // its display text or its `roleNom` surname starts with the text.
    QModelIndexList match(const QModelIndex &depuis, int role, const QVariant &valeur, int nombre,
                          Qt::MatchFlags options) const override
    {
        const QString texte = valeur.toString();
        if (role != Qt::DisplayRole || (options & Qt::MatchTypeMask) != Qt::MatchStartsWith || texte.isEmpty()
            || !depuis.isValid() || (options & Qt::MatchRecursive))
            return QStandardItemModel::match(depuis, role, valeur, nombre, options);
        // Without `Qt::MatchCaseSensitive` the search ignores case, so typing "d" finds "Dupont"
        // as well as "david".
        const Qt::CaseSensitivity casse = (options & Qt::MatchCaseSensitive) ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const int lignes = rowCount(depuis.parent());
        // With `Qt::MatchWrap` every row is visited, going round from `depuis`; without it only
        // `depuis` and the rows after it are visited. Example with 5 rows from row 3: wrapping
        // visits 3, 4, 0, 1, 2; not wrapping visits 3 and 4.
        const int tours = (options & Qt::MatchWrap) ? lignes : lignes - depuis.row();
        QModelIndexList trouves;
        // A negative `nombre` places no limit on the hits; otherwise the loop stops as soon as
        // `nombre` rows are found.
        for (int i = 0; i < tours && (nombre < 0 || trouves.size() < nombre); ++i) {
            // The modulo only changes anything while wrapping; without wrap, `depuis.row() + i`
            // stays below `lignes`.
            const QModelIndex ligne = index((depuis.row() + i) % lignes, depuis.column(), depuis.parent());
            if (ligne.data(Qt::DisplayRole).toString().startsWith(texte, casse)
                || ligne.data(roleNom).toString().startsWith(texte, casse))
                trouves << ligne;
        }
        return trouves;
    }
};

// Dates are stored and compared as text in this fixed-width, year-first form, so text order is
// calendar order: "2024-03-09" < "2024-03-10".
const QString formatJour = QStringLiteral("yyyy-MM-dd");
// The screen's accent: title bar, tab strip, the "À venir" heading, the start tile, and the
// selected worker tiles and focus ring.
const QColor indigo(0x3F, 0x51, 0xB5);
constexpr QRgb gris = Theme::grey500;

QString texteJour(QDate jour)
{
    return jour.toString(formatJour);
}

QString affiche(QDate jour)
{
    return jour.toString(QStringLiteral("dd/MM/yyyy"));
}

// Inclusive overlap on day texts: the absence ends on or after the period's start and starts on or
// before its end. Example: 2024-03-10..2024-03-12 overlaps 2024-03-12..2024-03-20, since
// "2024-03-12" >= "2024-03-12".
bool chevauche(const Absence &a, const QString &debut, const QString &fin)
{
    return a.dateFin() >= debut && a.dateDebut() <= fin;
}

bool estRefusee(const Absence &a)
{
    return a.statut() == Absence::statutRefuse();
}

// Scales the label's current point size and sets its weight; the colour goes through a style sheet
// only when valid, so the default `QColor()` keeps the inherited colour.
QLabel *styler(QLabel *l, QColor couleur, qreal echelle, bool gras)
{
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * echelle);
    f.setBold(gras);
    l->setFont(f);
    if (couleur.isValid())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(couleur.name(QColor::HexArgb)));
    return l;
}

QLabel *texte(const QString &contenu, QWidget *parent, QColor couleur = QColor(), qreal echelle = 1.0,
              bool gras = false)
{
    return styler(new Etiquette(contenu, parent), couleur, echelle, gras);
}

// A field of the forms under its label, which stays in sight once the field is filled.
QLabel *sousLibelle(QBoxLayout *dans, const QString &libelle, QWidget *champ)
{
    return styler(ajouterAvecLibelle(dans, libelle, champ), QColor(Theme::grey700), 0.9, false);
}

// A date tile of the forms: icon, label, the day in bold.
QPushButton *tuileDate(const QString &libelle, QColor couleur, QWidget *parent)
{
    // The label is kept as the "libelle" property; the visible text ("Date début : …") is written
    // later by `FormulaireAbsenceBase::actualiser`.
    auto *b = new QPushButton(parent);
    b->setIcon(materialIcon(QStringLiteral("calendar_today"), couleur, 20));
    b->setProperty("libelle", libelle);
    b->setFlat(true);
    b->setMinimumHeight(40);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px; border: 1px solid #DDD; "
                                    "border-radius: 8px; font-weight: bold; }"));
    return b;
}

// Each entry shows the label through `TexteControle::pourAffichage` and keeps the raw label as its
// data, which `construireChamps` looks up with `findData` to preselect a type.
QComboBox *comboTypes(const QStringList &types, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("type"));
    for (const QString &t : types)
        c->addItem(materialIcon(QStringLiteral("category"), QColor(gris), 18), TexteControle::pourAffichage(t), t);
    return c;
}

QPlainTextEdit *nouveauChampCommentaire(const QString &valeur, QWidget *parent)
{
    auto *c = champMultiligne(parent, 2, valeur);
    c->setObjectName(QStringLiteral("commentaire"));
    return c;
}

// The type preselected in a new absence: the first configured label, or "Congé" when none is
// configured.
QString premierLabel(const QStringList &types)
{
    return types.isEmpty() ? QStringLiteral("Congé") : types.first();
}

} // namespace

// ---- State ----

PlanningAbsencesPageState::PlanningAbsencesPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); }), m_modeleListe(new ModeleCartes(this)), m_modeleMois(new ModeleCartes(this))
{
    // The month shown is always held as its first day; `setMoisAffiche` keeps this so that its
    // equality test works.
    const QDate aujourdhui = QDate::currentDate();
    m_mois = QDate(aujourdhui.year(), aujourdhui.month(), 1);
}

// A card: icon and colour from the type, the worker's name as a bold title, a line with the
// working-day count and its chips, the period, and the comment when there is one. A past card is
// dimmed and gets no button; any other gets the "menu" button that the page's `boutonClique`
// handler waits for.
CartePeinte PlanningAbsencesPageState::carteAbsence(const Absence &absence, bool estPassee) const
{
    const QColor couleur(Genres::couleur(absence.type()));
    CartePeinte carte;
    carte.id = absence.id();
    carte.icone = Genres::icone(absence.type());
    carte.couleurIcone = couleur;
    // An unknown worker reads "Inconnu": `appliquer` can keep absences of workers left out of
    // `m_parId`.
    carte.titre = {nomTravailleur(absence.travailleurId()), {}, true};
    CartePeinte::Texte infos{texteJoursOuvres(joursOuvres(absence.dateDebut(), absence.dateFin())), QColor(gris), false,
                             11};
    infos.etiquettes.append({labelPourType(absence.type()), couleur});
    // The status chip: a pending or refused request never looks approved.
    if (absence.statut() != Absence::statutApprouve())
        infos.etiquettes.append({ApprobationCongesPageState::labelStatut(absence.statut()),
                                 ApprobationCongesPageState::couleurStatut(absence.statut())});
    carte.lignes.append(infos);
    // A single day shows one date; a longer absence shows "start → end".
    QString periode = ApprobationCongesPageState::jourAffiche(absence.dateDebut());
    if (absence.dateFin() != absence.dateDebut())
        periode += QStringLiteral(" → ") + ApprobationCongesPageState::jourAffiche(absence.dateFin());
    carte.lignes.append(CartePeinte::Texte(periode));
    if (absence.commentaire() && !absence.commentaire()->isEmpty())
        carte.lignes.append({*absence.commentaire(), QColor(gris), false, 11, true});
    if (estPassee)
        carte.opacite = 0.6;
    else
        carte.boutons.append({QStringLiteral("menu"), QStringLiteral("more_vert"), QColor(Theme::grey700),
                              QStringLiteral("Actions")});
    return carte;
}

// The key packs the comment's presence in bit 1 and the past flag in bit 0. Example: a past
// absence with a comment gives 0b11 = 3, an upcoming one without gives 0; the keys run from 0 to
// 3.
quint64 PlanningAbsencesPageState::formeAbsence(const Absence &absence, bool estPassee)
{
    // What sets a card's height in carteAbsence: the comment's line and the button.
    return quint64(absence.commentaire() && !absence.commentaire()->isEmpty()) << 1 | quint64(estPassee);
}

// Absence rows are drawn by `carteAbsence`; a heading counts the rows of its group over the whole
// list and shows the count in brackets, so after `supprimer` repainting a heading is enough to
// give its new count.
CartePeinte PlanningAbsencesPageState::carteLigne(int ligne) const
{
    const Ligne &l = m_lignesListe.at(ligne);
    if (l.genre == GenreLigne::Future || l.genre == GenreLigne::Passee)
        return carteAbsence(l.absence, l.genre == GenreLigne::Passee);
    // An "À venir" heading counts `Future` rows in indigo; a "Passées" heading counts `Passee`
    // rows in grey.
    const bool futures = l.genre == GenreLigne::EnteteFutures;
    const GenreLigne genre = futures ? GenreLigne::Future : GenreLigne::Passee;
    const qsizetype nombre = std::count_if(m_lignesListe.cbegin(), m_lignesListe.cend(),
                                           [genre](const Ligne &x) { return x.genre == genre; });
    CartePeinte carte;
    carte.entete = true;
    carte.titre = {futures ? QStringLiteral("À venir & En cours") : QStringLiteral("Passées"),
                   futures ? indigo : QColor(gris), true};
    carte.lignes.append({QStringLiteral("(%1)").arg(nombre), carte.titre.couleur});
    return carte;
}

// Rows are a `EnteteFutures` heading followed by its absences, then a `EntetePassees` heading
// followed by its absences, each heading present only when its group is not empty. Example: two
// upcoming and no past absences give three rows.
void PlanningAbsencesPageState::construireListe()
{
    // Today's text splits the absences: one ending today or later is upcoming, one that ended
    // before today is past.
    const QString aujourdhui = texteJour(QDate::currentDate());
    // Until every absence is read the list stays empty rather than show the month's alone.
    QList<Absence> futures = m_listeComplete ? absencesFutures(aujourdhui) : QList<Absence>();
    QList<Absence> passees = m_listeComplete ? absencesPassees(aujourdhui) : QList<Absence>();
    QList<Ligne> lignes;
    lignes.reserve(futures.size() + passees.size() + 2);
    if (!futures.isEmpty()) {
        lignes.append({GenreLigne::EnteteFutures, Absence()});
        for (Absence &a : futures)
            lignes.append({GenreLigne::Future, std::move(a)});
    }
    if (!passees.isEmpty()) {
        lignes.append({GenreLigne::EntetePassees, Absence()});
        for (Absence &a : passees)
            lignes.append({GenreLigne::Passee, std::move(a)});
    }
    // Assigned before `remplacer` because both callbacks read `m_lignesListe` by row index.
    m_lignesListe = std::move(lignes);
    // The model receives the row count, a card builder and a shape key per row; headings get 1 <<
    // 8 = 256, which never equals an absence key (0 to 3).
    m_modeleListe->remplacer(int(m_lignesListe.size()), [this](int ligne) { return carteLigne(ligne); },
                             [this](int ligne) {
                                 const Ligne &l = m_lignesListe.at(ligne);
                                 if (l.genre == GenreLigne::Future || l.genre == GenreLigne::Passee)
                                     return formeAbsence(l.absence, l.genre == GenreLigne::Passee);
                                 return quint64(1) << 8;
                             });
}

// The month's rows follow the selection; they are never drawn as past, so each month card keeps
// its menu button.
void PlanningAbsencesPageState::construireMois()
{
    m_lignesMois = absencesDuMois(m_mois);
    m_modeleMois->remplacer(int(m_lignesMois.size()),
                            [this](int ligne) { return carteAbsence(m_lignesMois.at(ligne), false); },
                            [this](int ligne) { return formeAbsence(m_lignesMois.at(ligne), false); });
}

// Starts `charger` through `lancer` without awaiting it.
void PlanningAbsencesPageState::initState()
{
    lancer(charger());
}

// An invalid date is ignored and any day is brought to its month's first day, e.g. 2024-03-17
// becomes 2024-03-01; a month already shown rebuilds nothing and emits nothing.
void PlanningAbsencesPageState::setMoisAffiche(QDate mois)
{
    if (!mois.isValid())
        return;
    const QDate premier(mois.year(), mois.month(), 1);
    if (premier == m_mois)
        return;
    m_mois = premier;
    construireMois();
    Q_EMIT filtreChange();
}

// Toggles the worker: `removeOne` is false when the id was not selected, and it is then appended.
// Both models are rebuilt since both filter by the selection.
void PlanningAbsencesPageState::basculerSelection(const QString &travailleurId)
{
    if (!m_selection.removeOne(travailleurId))
        m_selection.append(travailleurId);
    construireListe();
    construireMois();
    Q_EMIT filtreChange();
}

void PlanningAbsencesPageState::viderSelection()
{
    m_selection.clear();
    construireListe();
    construireMois();
    Q_EMIT filtreChange();
}

// Checked before each write, and again after the overlap question, since the rights can change
// while the dialog is open; a refusal is shown as an error.
bool PlanningAbsencesPageState::autorise()
{
    if (Droits::autorise(Action::PlanifierAbsences))
        return true;
    message(Droits::refus(), int(SnackKind::Error));
    return false;
}

// Every message of the state stays four seconds; `genre` is a `SnackKind` passed as an int.
void PlanningAbsencesPageState::message(const QString &texte, int genre)
{
    SnackBarOptions options;
    options.durationMs = 4000;
    m_hote->message(texte, SnackKind(genre), options);
}

// Offers only workers that are not archived, are in order, and whose groups the account may see;
// keeps the absences of offered workers and of any worker whose groups it may see. Then replaces
// workers, index and absences together and rebuilds both models.
void PlanningAbsencesPageState::appliquer(const MagasinConges::LectureConges &lecture)
{
    const AuthService &auth = AuthService::instance();
    QList<Travailleur> travailleurs;
    QHash<QString, Travailleur> parId;
    for (const Travailleur &t : lecture.travailleurs) {
        if (t.archive() || !t.enOrdre() || !auth.canSeeTravailleur(lecture.groupesParTravailleur.value(t.id())))
            continue;
        travailleurs.append(t);
        parId.insert(t.id(), t);
    }
    // Absences of workers not offered (archived, not in order, deleted) stay when the
    // account may see their groups.
    QHash<QString, bool> visibles;
    QList<Absence> absences;
    for (const Absence &a : lecture.absences) {
        // Visibility is cached per worker id, so the group check runs once per worker, however
        // many absences they have.
        auto v = visibles.constFind(a.travailleurId());
        if (v == visibles.constEnd())
            v = visibles.insert(a.travailleurId(),
                                parId.contains(a.travailleurId())
                                    || auth.canSeeTravailleur(lecture.groupesParTravailleur.value(a.travailleurId())));
        if (*v)
            absences.append(a);
    }
    m_absences = std::move(absences);
    m_travailleurs = std::move(travailleurs);
    m_parId = std::move(parId);
    construireListe();
    construireMois();
}

// Two stages: the shown month with workers, memberships and the types setting, then every live
// absence. The first stage goes through `m_chargement`; the second only applies when that stage
// was shown and no newer load has started. On success, `m_listeComplete` is set and `changed` is
// emitted.
QCoro::Task<void> PlanningAbsencesPageState::charger()
{
    // Bundles the month's read and the types setting so that both arrive through `m_chargement` as
    // one result.
    struct Lu
    {
        MagasinConges::LectureConges lecture;
        std::optional<QString> reglage;
    };
    SnackBarOptions options;
    options.durationMs = 4000;
    const Chargement::Echec rouge = Chargement::enRouge(m_hote, options);
    QPointer<PlanningAbsencesPageState> self(this);
    // Each call takes a new number; its full read applies only if the number still equals
    // `m_numeroCharge` at the end. Example: load 3 is running when a write starts load 4; when
    // load 3's full read ends, 3 != 4 and it is dropped.
    const quint64 numero = ++m_numeroCharge;
    // The month shown first, every absence (the list, the other months) right after: five
    // years hold thousands, and the screen opens on the calendar. Both reads are queued at
    // once, the month's first, so no write of ours comes between them.
    const QDate mois = m_mois;
    // From the month's first day to its last, e.g. February 2024 reads "2024-02-01" to
    // "2024-02-29".
    auto absencesDuMois = MagasinConges::instance().lireCongesChevauchant(
        texteJour(mois), texteJour(QDate(mois.year(), mois.month(), mois.daysInMonth())));
    auto reglage = MagasinParametres::instance().getParametre(QStringLiteral("types_absences"));
    QCoro::Task<QList<Absence>> toutes = MagasinConges::instance().lireAbsencesVivantes();
    // The tasks are moved into the coroutine, so they live in its frame; the month is awaited
    // before the setting.
    auto duMois = [](QCoro::Task<MagasinConges::LectureConges> absences,
                     QCoro::Task<std::optional<QString>> reglage) -> QCoro::Task<Lu> {
        Lu lu;
        lu.lecture = co_await std::move(absences);
        lu.reglage = co_await std::move(reglage);
        co_return lu;
    }(std::move(absencesDuMois), std::move(reglage));
    // The workers and memberships read with the month serve every absence too.
    MagasinConges::LectureConges lecture;
    // `lecture` is captured by reference: the success callback moves the month's read into it, and
    // its absences are replaced below by every absence.
    const bool montre = co_await m_chargement.charger<Lu>(
        [&duMois]() { return std::move(duMois); },
        [this, &lecture](Lu lu) {
            // The setting is a ";"-separated list of labels; a missing setting gives the four
            // default labels, and entries are trimmed with blanks dropped. Example: "Congé; ;RTT"
            // gives ["Congé", "RTT"].
            QStringList types;
            for (const QString &t :
                 lu.reglage.value_or(QStringLiteral("Congé;Maladie;Sans solde;Autre")).split(QLatin1Char(';')))
                if (!t.trimmed().isEmpty())
                    types << t.trimmed();
            m_types = std::move(types);
            // A reload keeps what is shown until every absence is read.
            if (!m_chargeUneFois)
                appliquer(lu.lecture);
            // Set on success and on failure alike, so the first load ends either way.
            m_chargeUneFois = true;
            lecture = std::move(lu.lecture);
        },
        [this, rouge](const QString &raison) {
            m_chargeUneFois = true;
            rouge(raison);
        });
    // `resultatDe` turns a failing read into an error value, which is shown in red below.
    Resultat<QList<Absence>> tout = co_await resultatDe(std::move(toutes));
    // Dropped when the month was not shown (failed or overtaken) or a newer load started.
    if (!self || !montre || numero != m_numeroCharge)
        co_return;
    if (!tout) {
        rouge(tout.erreur());
        co_return;
    }
    // From here on `construireListe` fills the list; until now it left it empty, and
    // `actualiserListe` did not show the empty state.
    m_listeComplete = true;
    // The workers and memberships of the month's read are kept; only its absences are replaced by
    // the full set.
    lecture.absences = std::move(tout).valeur();
    appliquer(lecture);
    Q_EMIT changed();
}

// An empty selection keeps every absence.
QList<Absence> PlanningAbsencesPageState::absencesFiltrees() const
{
    if (m_selection.isEmpty())
        return m_absences;
    QList<Absence> resultat;
    for (const Absence &a : m_absences)
        if (m_selection.contains(a.travailleurId()))
            resultat.append(a);
    return resultat;
}

// Absences ending today or later for the selection, in ascending first day, with equal first days
// kept in the store's order. When the input already runs from latest to earliest first day,
// equal-day runs are taken from the back. Example: first days a:05, b:05, c:03, d:01 give d, c, a,
// b, which is what a stable sort gives.
QList<Absence> PlanningAbsencesPageState::absencesFutures(const QString &aujourdhui) const
{
    QList<Absence> gardees;
    for (const Absence &a : m_absences)
        if (a.dateFin() >= aujourdhui && (m_selection.isEmpty() || m_selection.contains(a.travailleurId())))
            gardees.append(a);
    const auto avant = [](const Absence &x, const Absence &y) { return x.dateDebut() < y.dateDebut(); };
    // The store gives the latest first day first: the runs of one first day, taken from the
    // last, are already the stable ascending order, without a sort of thousands of rows.
    if (!std::is_sorted(gardees.cbegin(), gardees.cend(), [&](const Absence &x, const Absence &y) { return avant(y, x); })) {
        std::stable_sort(gardees.begin(), gardees.end(), avant);
        return gardees;
    }
    QList<Absence> resultat;
    resultat.reserve(gardees.size());
    // `fin` is one past the current run; `debut` walks back to that run's first row, the run is
    // copied in its own order, and the next run ends where this one began.
    for (qsizetype fin = gardees.size(); fin > 0;) {
        qsizetype debut = fin - 1;
        while (debut > 0 && gardees.at(debut - 1).dateDebut() == gardees.at(fin - 1).dateDebut())
            --debut;
        for (qsizetype i = debut; i < fin; ++i)
            resultat.append(std::move(gardees[i]));
        fin = debut;
    }
    return resultat;
}

// Absences that ended before today for the selection, latest first day first; the stable sort runs
// only when the store's order is not already that one, so equal first days keep the store's order.
QList<Absence> PlanningAbsencesPageState::absencesPassees(const QString &aujourdhui) const
{
    QList<Absence> resultat;
    for (const Absence &a : m_absences)
        if (a.dateFin() < aujourdhui && (m_selection.isEmpty() || m_selection.contains(a.travailleurId())))
            resultat.append(a);
    const auto apres = [](const Absence &x, const Absence &y) { return x.dateDebut() > y.dateDebut(); };
    if (!std::is_sorted(resultat.cbegin(), resultat.cend(), apres))
        std::stable_sort(resultat.begin(), resultat.end(), apres);
    return resultat;
}

// Any day picks its month. The result keeps refused absences, which `carteJours` leaves out of the
// grid, and is sorted by first day with ties kept in `m_absences` order.
QList<Absence> PlanningAbsencesPageState::absencesDuMois(QDate mois) const
{
    const QDate premier(mois.year(), mois.month(), 1);
    const QString debut = texteJour(premier);
    const QString fin = texteJour(QDate(mois.year(), mois.month(), premier.daysInMonth()));
    QList<Absence> resultat;
    const bool tous = m_selection.isEmpty();
    for (const Absence &a : m_absences)
        if (chevauche(a, debut, fin) && (tous || m_selection.contains(a.travailleurId())))
            resultat.append(a);
    std::stable_sort(resultat.begin(), resultat.end(),
                     [](const Absence &x, const Absence &y) { return x.dateDebut() < y.dateDebut(); });
    return resultat;
}

QHash<int, QList<Absence>> PlanningAbsencesPageState::carteJours(QDate mois) const
{
    return carteJours(mois, absencesDuMois(mois));
}

// Maps a day number to the absences covering that day, leaving refused ones out; days without
// absences get no key. Each absence is tested against every day text, built once. Example:
// 2024-02-27..2024-03-02 in March 2024 lands on days 1 and 2.
QHash<int, QList<Absence>> PlanningAbsencesPageState::carteJours(QDate mois, const QList<Absence> &duMois)
{
    QHash<int, QList<Absence>> carte;
    const int jours = QDate(mois.year(), mois.month(), 1).daysInMonth();
    QStringList textes;
    for (int d = 1; d <= jours; ++d)
        textes << texteJour(QDate(mois.year(), mois.month(), d));
    for (const Absence &a : duMois) {
        if (estRefusee(a))
            continue;
        for (int d = 1; d <= jours; ++d)
            if (a.dateDebut() <= textes[d - 1] && a.dateFin() >= textes[d - 1])
                carte[d].append(a);
    }
    return carte;
}

// Every absence overlapping the period, whatever the selection and including refused and pending
// ones, which the day form marks as such.
QList<Absence> PlanningAbsencesPageState::absencesSurPeriode(const QString &debut, const QString &fin) const
{
    QList<Absence> resultat;
    for (const Absence &a : m_absences)
        if (chevauche(a, debut, fin))
            resultat.append(a);
    return resultat;
}

// Workers of `m_travailleurs` with no overlapping absence that was not refused; a refused request
// leaves a worker available. The selection is not applied.
QList<Travailleur> PlanningAbsencesPageState::travailleursDisponibles(const QString &debut, const QString &fin) const
{
    QSet<QString> absents;
    for (const Absence &a : m_absences)
        if (!estRefusee(a) && chevauche(a, debut, fin))
            absents.insert(a.travailleurId());
    QList<Travailleur> resultat;
    for (const Travailleur &t : m_travailleurs)
        if (!absents.contains(t.id()))
            resultat.append(t);
    return resultat;
}

// The first absence of the worker that overlaps the period and was not refused. When editing, the
// absence's own id comes as `saufId`, so it never counts against itself.
std::optional<Absence> PlanningAbsencesPageState::chevauchement(const QString &travailleurId, const QString &debut,
                                                                const QString &fin, const QString &saufId) const
{
    for (const Absence &a : m_absences)
        if (a.travailleurId() == travailleurId && a.id() != saufId && !estRefusee(a) && chevauche(a, debut, fin))
            return a;
    return std::nullopt;
}

QString PlanningAbsencesPageState::nomTravailleur(const QString &travailleurId) const
{
    const auto t = m_parId.constFind(travailleurId);
    return t == m_parId.constEnd() ? QStringLiteral("Inconnu") : t->prenom() + QLatin1Char(' ') + t->nom();
}

// Uses the configured labels read by `charger`.
QString PlanningAbsencesPageState::labelPourType(TypeAbsence type) const
{
    return labelPourType(type, m_types);
}

// The first configured label whose wording maps to the type, else the type's `Genres::libelle`.
// Example: labels ["Congé payé", "Maladie"] give "Congé payé" for `conge`, but `Genres::libelle`
// for `sanssolde`.
QString PlanningAbsencesPageState::labelPourType(TypeAbsence type, const QStringList &types)
{
    for (const QString &label : types)
        if (typeDepuisLabel(label) == type)
            return label;
    return Genres::libelle(type);
}

// Lower-cased substring tests in a fixed order: "cong", then "malad", then "sans
// solde"/"sanssolde"; anything else is `autre`. The order decides mixed labels: "Congé sans solde"
// gives `conge`, and "RTT" gives `autre`.
TypeAbsence PlanningAbsencesPageState::typeDepuisLabel(const QString &label)
{
    const QString bas = label.toLower();
    if (bas.contains(QStringLiteral("cong")))
        return TypeAbsence::conge;
    if (bas.contains(QStringLiteral("malad")))
        return TypeAbsence::maladie;
    if (bas.contains(QStringLiteral("sans solde")) || bas.contains(QStringLiteral("sanssolde")))
        return TypeAbsence::sanssolde;
    return TypeAbsence::autre;
}

// Counts Monday to Friday, both ends included, by `dayOfWeek`; an unparsable or reversed period
// gives 0. Example: Friday 2024-03-08 to Monday 2024-03-11 gives 2.
int PlanningAbsencesPageState::joursOuvres(const QString &debut, const QString &fin)
{
    const QDate d = QDate::fromString(debut, formatJour);
    const QDate f = QDate::fromString(fin, formatJour);
    if (!d.isValid() || !f.isValid() || f < d)
        return 0;
    int n = 0;
    for (QDate jour = d; jour <= f; jour = jour.addDays(1))
        n += jour.dayOfWeek() <= 5 ? 1 : 0;
    return n;
}

// Singular below 2: 0 gives "0 jour ouvré", 1 gives "1 jour ouvré", 3 gives "3 jours ouvrés".
QString PlanningAbsencesPageState::texteJoursOuvres(int n)
{
    return n >= 2 ? QStringLiteral("%1 jours ouvrés").arg(n) : QStringLiteral("%1 jour ouvré").arg(n);
}

QString PlanningAbsencesPageState::questionChevauchement(const QString &nom, const Absence &autre)
{
    return nom + QStringLiteral(" a déjà une absence du ") + ApprobationCongesPageState::jourAffiche(autre.dateDebut())
           + QStringLiteral(" au ") + ApprobationCongesPageState::jourAffiche(autre.dateFin())
           + QStringLiteral(" — enregistrer quand même ?");
}

// The earliest pickable day: 2020-01-01, or the current day itself when it is earlier, so an
// absence already set earlier can still be picked around.
QDate PlanningAbsencesPageState::bornePremiere(QDate jour)
{
    const QDate fixe(2020, 1, 1);
    return jour.isValid() && jour < fixe ? jour : fixe;
}

// The latest pickable day: the later of 2030-01-01 and today plus two years, moved out to the
// current day when that is later still.
QDate PlanningAbsencesPageState::borneDerniere(QDate jour)
{
    QDate borne = std::max(QDate(2030, 1, 1), QDate::currentDate().addYears(2));
    if (jour.isValid() && jour > borne)
        borne = jour;
    return borne;
}

// A set `m_confirmation` answers in place of the dialog. Without a host in sight the answer is
// false, so nothing is written. Otherwise the dialog's result is read as a bool.
QCoro::Task<bool> PlanningAbsencesPageState::confirmer(QString question)
{
    if (m_confirmation)
        co_return co_await m_confirmation(question);
    if (!m_hote->present())
        co_return false;
    // Orange: an overlap is allowed, not advised.
    auto *dialogue = new ModalDialog(QStringLiteral("Absence en double"));
    dialogue->setObjectName(QStringLiteral("confirmationChevauchement"));
    auto *texteQuestion = new Etiquette(question, dialogue->panel());
    texteQuestion->setWordWrap(true);
    texteQuestion->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(Theme::warning).darker(130).name()));
    dialogue->contentLayout()->addWidget(texteQuestion);
    dialogue->setPanelWidth(360);
    dialogue->addButton(QStringLiteral("Annuler"), false);
    QPushButton *oui = dialogue->addButton(QStringLiteral("Enregistrer"), true, ModalDialog::ButtonStyle::Filled);
    oui->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; padding: 4px 14px; }")
                           .arg(QColor(Theme::warning).name()));
    // The state can be destroyed while this waits; its caller checks its `QPointer` after the
    // answer.
    const QVariant reponse = co_await m_hote->executer(dialogue);
    co_return reponse.toBool();
}

// Refused while a write runs, with no worker, or without the right. An overlap must be confirmed,
// then the right is checked again. After the write, a reload follows whatever it returned; the
// result is whether a row was written.
QCoro::Task<bool> PlanningAbsencesPageState::enregistrerAbsence(std::optional<Absence> existante, QString travailleurId,
                                                                TypeAbsence type, QString debut, QString fin,
                                                                QString commentaire)
{
    if (m_ecritureEnCours || travailleurId.isEmpty() || !autorise())
        co_return false;
    QPointer<PlanningAbsencesPageState> self(this);
    if (const auto autre = chevauchement(travailleurId, debut, fin, existante ? existante->id() : QString())) {
        const bool oui = co_await confirmer(questionChevauchement(nomTravailleur(travailleurId), *autre));
        // The dialog awaits for as long as it is open, so the state may be gone by now.
        if (!self || !oui)
            co_return false;
        if (!autorise())
            co_return false;
    }
    const QString nettoye = commentaire.trimmed();
    // A comment that is blank once trimmed is stored as none.
    const std::optional<QString> note = nettoye.isEmpty() ? std::nullopt : std::optional<QString>(nettoye);
    // Set before the write is awaited so that a second save started meanwhile is refused by the
    // first test; it is cleared only while the state still exists.
    m_ecritureEnCours = true;
    MagasinConges &db = MagasinConges::instance();
    // Rebuilt rather than copied, so that a blank comment clears the stored one.
    const Resultat<bool> ecrit =
        existante ? co_await resultatDe(db.remplacerAbsence(Absence(existante->id(), travailleurId, type, debut, fin,
                                                                    note,
                                                                    {.typeLibelle = existante->typeLibelle(),
                                                                     .statut = existante->statut(),
                                                                     .demandePar = existante->demandePar()})))
                  : co_await resultatDe([](Absence nouvelle) -> QCoro::Task<bool> {
                        co_await MagasinConges::instance().insertAbsence(nouvelle);
                        co_return true;
                    }(Absence(nouvelIdentifiant(), travailleurId, type, debut, fin, note)));
    // The follow-up write step runs only when a row was written: an insert always reports true, a
    // replacement false when its row is gone.
    if (ecrit && ecrit.valeur())
        co_await apresEcriture(existante ? Ecriture::RemplacerAbsence : Ecriture::InsertAbsence);
    if (!self)
        co_return false;
    m_ecritureEnCours = false;
    if (!ecrit) {
        message(QStringLiteral("Erreur lors de l'enregistrement : ") + ecrit.erreur(), int(SnackKind::Error));
        co_return false;
    }
    // A replacement that found no row is a warning, not an error, and the reload below drops the
    // card.
    if (!ecrit.valeur())
        message(QStringLiteral("Cette absence n'existe plus"), int(SnackKind::Warning));
    co_await charger();
    co_return ecrit.valeur();
}

// Shared by the bulk add and the delete: takes the flag, runs the write only then (the callback
// builds the task), runs the follow-up step on success, and on failure shows `echec` followed by
// the error. Neither reload nor message on success; callers do that.
QCoro::Task<bool> PlanningAbsencesPageState::ecrire(std::function<QCoro::Task<>()> ecriture, Ecriture quoi,
                                                    QString echec)
{
    QPointer<PlanningAbsencesPageState> self(this);
    m_ecritureEnCours = true;
    const Resultat<> ecrit = co_await resultatDe(ecriture());
    if (ecrit)
        co_await apresEcriture(quoi);
    if (!self)
        co_return false;
    m_ecritureEnCours = false;
    if (!ecrit) {
        message(echec + ecrit.erreur(), int(SnackKind::Error));
        co_return false;
    }
    co_return true;
}

// One absence per worker id, each with a new identifier, sharing type, period and comment, all
// written by one `insertAbsences`. No overlap question is asked here, unlike `enregistrerAbsence`.
// The count message reads "1 absence ajoutée" or "3 absences ajoutées".
QCoro::Task<bool> PlanningAbsencesPageState::ajouterPourTravailleurs(QStringList travailleurIds, TypeAbsence type,
                                                                     QString debut, QString fin, QString commentaire)
{
    if (m_ecritureEnCours || travailleurIds.isEmpty() || !autorise())
        co_return false;
    QPointer<PlanningAbsencesPageState> self(this);
    const QString nettoye = commentaire.trimmed();
    const std::optional<QString> note = nettoye.isEmpty() ? std::nullopt : std::optional<QString>(nettoye);
    QList<Absence> nouvelles;
    for (const QString &id : travailleurIds)
        nouvelles.append(Absence(nouvelIdentifiant(), id, type, debut, fin, note));
    // `nouvelles` is copied into the callback, which `ecrire` runs later.
    const bool ecrit = co_await ecrire([nouvelles] { return MagasinConges::instance().insertAbsences(nouvelles); },
                                       Ecriture::InsertAbsences, QStringLiteral("Erreur lors de l'enregistrement : "));
    if (!self || !ecrit)
        co_return false;
    const int n = int(nouvelles.size());
    message(n >= 2 ? QStringLiteral("%1 absences ajoutées").arg(n) : QStringLiteral("%1 absence ajoutée").arg(n),
            int(SnackKind::Success));
    co_await charger();
    co_return true;
}

// After the delete, nothing is reloaded: the absence leaves `m_absences` and its rows leave both
// models in place.
QCoro::Task<bool> PlanningAbsencesPageState::supprimer(Absence absence)
{
    if (m_ecritureEnCours || !autorise())
        co_return false;
    QPointer<PlanningAbsencesPageState> self(this);
    const QString cible = absence.id();
    const bool fait = co_await ecrire([cible] { return MagasinConges::instance().supprimerAbsence(cible); },
                                      Ecriture::SupprimerAbsence, QStringLiteral("Erreur lors de la suppression : "));
    if (!self || !fait)
        co_return false;
    // Only this absence's rows go; the headings give their new counts.
    const QString id = absence.id();
    m_absences.removeIf([&id](const Absence &a) { return a.id() == id; });
    // Walking backwards keeps the indexes still to visit valid while rows are removed; each
    // removal hands the model the erasure of the backing row.
    for (int i = int(m_lignesMois.size()) - 1; i >= 0; --i)
        if (m_lignesMois.at(i).id() == id)
            m_modeleMois->retirerLignes(i, 1, [this, i] { m_lignesMois.removeAt(i); });
    for (int i = int(m_lignesListe.size()) - 1; i >= 0; --i) {
        const Ligne &l = m_lignesListe.at(i);
        if ((l.genre == GenreLigne::Future || l.genre == GenreLigne::Passee) && l.absence.id() == id)
            m_modeleListe->retirerLignes(i, 1, [this, i] { m_lignesListe.removeAt(i); });
    }
    // A heading whose next row is still of its group is repainted with its new count; one left
    // without rows is removed. Example: deleting the only past absence leaves `EntetePassees` as
    // the last row, so it goes.
    for (int i = int(m_lignesListe.size()) - 1; i >= 0; --i) {
        const GenreLigne g = m_lignesListe.at(i).genre;
        if (g != GenreLigne::EnteteFutures && g != GenreLigne::EntetePassees)
            continue;
        const bool suivie = i + 1 < m_lignesListe.size()
            && m_lignesListe.at(i + 1).genre == (g == GenreLigne::EnteteFutures ? GenreLigne::Future : GenreLigne::Passee);
        if (suivie)
            m_modeleListe->ligneChangee(i);
        else
            m_modeleListe->retirerLignes(i, 1, [this, i] { m_lignesListe.removeAt(i); });
    }
    // `filtreChange`, not `changed`: the page refreshes the strip marks, the day map and the empty
    // states without rebuilding the strip order.
    Q_EMIT filtreChange();
    co_return true;
}

// ---- Absence form ----

void FormulaireAbsenceBase::construireChamps(const PlanningAbsencesPageState &etat, const QString &typeChoisi,
                                             const QString &commentaire, QWidget *parent)
{
    // `findData` returns -1 for a label that is not configured, leaving no type chosen; the
    // subclasses' `type()` then falls back to a default.
    m_type = comboTypes(etat.typesAbsences(), parent);
    m_type->setCurrentIndex(m_type->findData(typeChoisi));
    m_debutBouton = tuileDate(QStringLiteral("Date début"), indigo, parent);
    // The start tile in indigo, the end tile in the error colour.
    m_finBouton = tuileDate(QStringLiteral("Date fin"), QColor(Theme::error), parent);
    m_commentaire = nouveauChampCommentaire(commentaire, parent);

    // The start within the wide bounds around it, the end from the start on.
    connect(m_debutBouton, &QPushButton::clicked, this, [this] {
        // The picker gets a `QPointer`, since the form can close while it is open; the pick is
        // applied only while the form still exists.
        lancer([](QPointer<FormulaireAbsenceBase> self) -> QCoro::Task<> {
            const QDate jour = self->debut();
            const auto choisi = co_await pickDate(self, jour, PlanningAbsencesPageState::bornePremiere(jour),
                                                  PlanningAbsencesPageState::borneDerniere(jour));
            if (self && choisi)
                self->setDebut(*choisi);
        }(this));
    });
    connect(m_finBouton, &QPushButton::clicked, this, [this] {
        lancer([](QPointer<FormulaireAbsenceBase> self) -> QCoro::Task<> {
            // The start is the earliest pickable end, so an end before the start cannot be picked.
            const auto choisi = co_await pickDate(self, self->fin(), self->debut(),
                                                  PlanningAbsencesPageState::borneDerniere(self->fin()));
            if (self && choisi)
                self->setFin(*choisi);
        }(this));
    });
}

// "Annuler" gives an empty result, read as dismissal by `reponsesDe`. Validation emits `valide`
// before `done(true)`, so the fields are read while the form still exists.
void FormulaireAbsenceBase::ajouterBoutons(const QString &texteValider)
{
    addButton(QStringLiteral("Annuler"), QVariant());
    m_valider = addActionButton(
        texteValider,
        [this] {
            Q_EMIT valide();
            done(true);
        },
        ButtonStyle::Filled);
}

// An end earlier than the new start moves to it: start 10th with end 8th gives end 10th.
void FormulaireAbsenceBase::setDebut(QDate jour)
{
    m_debut = jour;
    if (m_fin < m_debut)
        m_fin = m_debut;
    actualiser();
}

// Clamped to the start: an earlier day gives a one-day absence on the start.
void FormulaireAbsenceBase::setFin(QDate jour)
{
    m_fin = std::max(jour, m_debut);
    actualiser();
}

// Writes both tiles' text; the subclasses call it first and then update their own state.
void FormulaireAbsenceBase::actualiser()
{
    m_debutBouton->setText(QStringLiteral("Date début : ") + affiche(m_debut));
    m_finBouton->setText(QStringLiteral("Date fin : ") + affiche(m_fin));
}

FormulaireAbsence::FormulaireAbsence(const PlanningAbsencesPageState &etat, std::optional<Absence> absence,
                                     QWidget *parent)
    : FormulaireAbsenceBase(absence ? QStringLiteral("Modifier l'absence") : QStringLiteral("Nouvelle absence"), parent),
      m_absence(std::move(absence))
{
    setPanelWidth(440);
    m_travailleur = new QComboBox(this);
    m_travailleur->setObjectName(QStringLiteral("travailleur"));
    // The custom model is set before any item is added, so every entry lands in it and can hold
    // `roleNom`.
    m_travailleur->setModel(new ModeleTravailleurs(m_travailleur));
    for (const Travailleur &t : etat.travailleurs()) {
        m_travailleur->addItem(materialIcon(QStringLiteral("person"), QColor(gris), 18),
                               TexteControle::pourAffichage(t.prenom() + QLatin1Char(' ') + t.nom()), t.id());
        m_travailleur->setItemData(m_travailleur->count() - 1, TexteControle::pourAffichage(t.nom()),
                                   ModeleTravailleurs::roleNom);
    }
    // A new absence starts with no worker, so validation stays off until one is picked; when
    // editing, a worker not offered gives -1, and `travailleurId()` then falls back to the
    // absence's own worker.
    m_travailleur->setCurrentIndex(m_absence ? m_travailleur->findData(m_absence->travailleurId()) : -1);
    construireChamps(etat, m_absence ? etat.labelPourType(m_absence->type()) : premierLabel(etat.typesAbsences()),
                     m_absence ? m_absence->commentaire().value_or(QString()) : QString(), this);
    const QDate aujourdhui = QDate::currentDate();
    // Stored days are parsed; an unparsable start becomes today, and an unparsable or earlier end
    // becomes the start.
    m_debut = m_absence ? QDate::fromString(m_absence->dateDebut(), formatJour) : aujourdhui;
    m_fin = m_absence ? QDate::fromString(m_absence->dateFin(), formatJour) : aujourdhui;
    if (!m_debut.isValid())
        m_debut = aujourdhui;
    if (!m_fin.isValid() || m_fin < m_debut)
        m_fin = m_debut;
    sousLibelle(contentLayout(), QStringLiteral("Travailleur"), m_travailleur);
    sousLibelle(contentLayout(), QStringLiteral("Type"), m_type);
    contentLayout()->addWidget(m_debutBouton);
    contentLayout()->addWidget(m_finBouton);
    sousLibelle(contentLayout(), QStringLiteral("Commentaire (optionnel)"), m_commentaire);

    // Picking a worker reruns `actualiser`, which enables validation.
    connect(m_travailleur, &QComboBox::currentIndexChanged, this, &FormulaireAbsence::actualiser);

    // "Enregistrer" when editing, "Ajouter" when creating.
    ajouterBoutons(m_absence ? QStringLiteral("Enregistrer") : QStringLiteral("Ajouter"));
    actualiser();
}

QString FormulaireAbsence::travailleurId() const
{
    if (m_travailleur->currentIndex() >= 0)
        return m_travailleur->currentData().toString();
    return m_absence ? m_absence->travailleurId() : QString();
}

// With no type chosen, the absence keeps its own type, and a new one is `conge`; otherwise the
// type is read from the entry's stored label through `typeDepuisLabel`.
TypeAbsence FormulaireAbsence::type() const
{
    if (m_type->currentIndex() < 0)
        return m_absence ? m_absence->type() : TypeAbsence(TypeAbsence::conge);
    return PlanningAbsencesPageState::typeDepuisLabel(texteStocke(m_type, m_type->currentIndex()));
}

void FormulaireAbsence::actualiser()
{
    FormulaireAbsenceBase::actualiser();
    // Only a worker is required; dates are always valid and ordered by the setters.
    m_valider->setEnabled(!travailleurId().isEmpty());
}

// ---- Day form ----

FormulaireJour::FormulaireJour(const PlanningAbsencesPageState &etat, QDate jour, QWidget *parent)
    : FormulaireAbsenceBase(QStringLiteral("Absence du ") + affiche(jour), parent), m_etat(etat)
{
    // The period starts as the tapped day alone.
    m_debut = jour;
    m_fin = jour;
    setPanelWidth(460);
    auto *defile = new QScrollArea(this);
    arretSiRienDAutre(defile);
    defile->setWidgetResizable(true);
    defile->setFrameShape(QFrame::NoFrame);
    auto *contenu = new QWidget(defile);
    auto *col = new QVBoxLayout(contenu);
    col->setContentsMargins(0, 0, 0, 0);
    // The grey panel listing who is already absent over the period; `actualiser` hides it when
    // there is nobody.
    m_dejaAbsents = new QFrame(contenu);
    m_dejaAbsents->setObjectName(QStringLiteral("dejaAbsents"));
    m_dejaAbsents->setStyleSheet(QStringLiteral("#dejaAbsents { background: #F0F0F0; border-radius: 8px; }"));
    m_dejaAbsentsLayout = new QVBoxLayout(m_dejaAbsents);
    m_dejaAbsentsLayout->setContentsMargins(8, 8, 8, 8);
    m_dejaAbsentsLayout->setSpacing(4);
    col->addWidget(m_dejaAbsents);
    construireChamps(etat, premierLabel(etat.typesAbsences()), QString(), contenu);
    sousLibelle(col, QStringLiteral("Type d'absence"), m_type)->setObjectName(QStringLiteral("libelleType"));
    col->addWidget(m_debutBouton);
    col->addWidget(m_finBouton);
    sousLibelle(col, QStringLiteral("Commentaire (optionnel)"), m_commentaire);
    auto *titre = texte(QStringLiteral("Travailleurs :"), contenu);
    QFont f = titre->font();
    f.setWeight(QFont::DemiBold);
    titre->setFont(f);
    col->addWidget(titre);
    m_travailleurs = new QWidget(contenu);
    m_travailleursLayout = new QVBoxLayout(m_travailleurs);
    m_travailleursLayout->setContentsMargins(0, 0, 0, 0);
    col->addWidget(m_travailleurs);
    col->addStretch();
    defile->setWidget(contenu);
    defile->setMinimumHeight(360);
    contentLayout()->addWidget(defile);

    // No text here: `cocher` and `actualiser` label the button "Ajouter (n)".
    ajouterBoutons(QString());
    actualiser();
}

// Null for a worker who has no checkbox for the current period.
QCheckBox *FormulaireJour::caseDe(const QString &travailleurId) const
{
    return m_cases.value(travailleurId);
}

// The ids of the workers offered for the current period, in `m_travailleurs` order.
QStringList FormulaireJour::offerts() const
{
    QStringList ids;
    for (const Travailleur &t : m_etat.travailleursDisponibles(texteJour(m_debut), texteJour(m_fin)))
        ids << t.id();
    return ids;
}

// Keeps each id at most once in `m_coches`. The checkbox is changed only when it differs, so a
// change coming from the checkbox itself does not set it again.
void FormulaireJour::cocher(const QString &travailleurId, bool coche)
{
    m_coches.removeAll(travailleurId);
    if (coche)
        m_coches.append(travailleurId);
    if (QCheckBox *c = m_cases.value(travailleurId); c && c->isChecked() != coche)
        c->setChecked(coche);
    m_valider->setText(QStringLiteral("Ajouter (%1)").arg(m_coches.size()));
    m_valider->setEnabled(!m_coches.isEmpty());
}

TypeAbsence FormulaireJour::type() const
{
    // With no type chosen, "Congé" maps to `conge`.
    return PlanningAbsencesPageState::typeDepuisLabel(m_type->currentIndex() >= 0
                                                          ? texteStocke(m_type, m_type->currentIndex())
                                                          : QStringLiteral("Congé"));
}

// Rebuilt at each change of period: the already-absent panel from `absencesSurPeriode`, then one
// checkbox per available worker with the ticks restored from `m_coches`, then the ticks pruned.
void FormulaireJour::actualiser()
{
    FormulaireAbsenceBase::actualiser();
    const QString debut = texteJour(m_debut);
    const QString fin = texteJour(m_fin);

    const QList<Absence> absents = m_etat.absencesSurPeriode(debut, fin);
    if (absents.isEmpty()) {
        m_dejaAbsents->hide();
    } else {
        // The previous heading and rows are the frame's direct child widgets; they are deleted
        // before the new ones are added.
        qDeleteAll(m_dejaAbsents->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
        auto *entete = texte(QStringLiteral("%1 (%2)")
                                 .arg(debut == fin ? QStringLiteral("Déjà absents ce jour")
                                                   : QStringLiteral("Déjà absents sur la période"))
                                 .arg(absents.size()),
                             m_dejaAbsents, QColor(gris));
        entete->setObjectName(QStringLiteral("enteteDejaAbsents"));
        QFont gras = entete->font();
        gras.setBold(true);
        entete->setFont(gras);
        m_dejaAbsentsLayout->addWidget(entete);
        for (const Absence &a : absents) {
            const auto t = m_etat.travailleursParId().constFind(a.travailleurId());
            QString nom = t == m_etat.travailleursParId().constEnd() ? QStringLiteral("?")
                                                                     : t->prenom() + QLatin1Char(' ') + t->nom();
            // Refused and pending requests are listed but marked, and only an absence that was not
            // refused removes a worker from the checkboxes below.
            if (a.statut() == Absence::statutRefuse())
                nom += QStringLiteral(" (refusé)");
            else if (a.statut() == Absence::statutEnAttente())
                nom += QStringLiteral(" (en attente)");
            auto *rangee = new QWidget(m_dejaAbsents);
            auto *ligne = new QHBoxLayout(rangee);
            ligne->setContentsMargins(0, 0, 0, 0);
            ligne->setSpacing(6);
            auto *icone = new Etiquette(rangee);
            icone->setObjectName(QStringLiteral("icone_") + Genres::icone(a.type()));
            icone->setPixmap(materialPixmap(Genres::icone(a.type()), QColor(Genres::couleur(a.type())), 16,
                                            icone->devicePixelRatioF()));
            ligne->addWidget(icone);
            auto *libelle = new Etiquette(nom, rangee);
            libelle->setObjectName(QStringLiteral("dejaAbsent"));
            libelle->setWordWrap(true);
            ligne->addWidget(libelle, 1);
            m_dejaAbsentsLayout->addWidget(rangee);
        }
        m_dejaAbsents->show();
    }

    // Checkboxes are recreated each time, so `m_cases` is cleared with them.
    qDeleteAll(m_travailleurs->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    m_cases.clear();
    const QList<Travailleur> offerts = m_etat.travailleursDisponibles(debut, fin);
    QSet<QString> restent;
    for (const Travailleur &t : offerts) {
        // The company under the name, in smaller type, in line with the name.
        auto *bloc = new QWidget(m_travailleurs);
        auto *lignes = new QVBoxLayout(bloc);
        lignes->setContentsMargins(0, 0, 0, 0);
        lignes->setSpacing(0);
        auto *c = new QCheckBox(TexteControle::pourAffichage(t.prenom() + QLatin1Char(' ') + t.nom()), bloc);
        c->setChecked(m_coches.contains(t.id()));
        const QString id = t.id();
        // Each box reports to `cocher` with its own worker id.
        connect(c, &QCheckBox::toggled, this, [this, id](bool coche) { cocher(id, coche); });
        m_cases.insert(id, c);
        lignes->addWidget(c);
        if (t.societe()) {
            auto *societe = texte(*t.societe(), bloc, QColor(gris), 0.85);
            societe->setObjectName(QStringLiteral("societe"));
            QStyleOptionButton option;
            option.initFrom(c);
            // The company's left margin is the checkbox's text offset, taken from the style.
            const int retrait = c->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, c).left();
            societe->setContentsMargins(retrait, 0, 0, 0);
            lignes->addWidget(societe);
        }
        m_travailleursLayout->addWidget(bloc);
        restent.insert(id);
    }
    // Shown when every worker is taken over the period.
    if (offerts.isEmpty())
        m_travailleursLayout->addWidget(
            texte(QStringLiteral("Tous les travailleurs sont déjà absents ce jour."), m_travailleurs, QColor(gris)));
    // A worker who is now absent over the new period is no longer ticked.
    QStringList gardes;
    for (const QString &id : std::as_const(m_coches))
        if (restent.contains(id))
            gardes << id;
    // Example: Alice and Bob are ticked for the 10th; the end moves to the 12th and Bob is absent
    // on the 11th, so his box is gone, the ticks become [Alice] and the button reads "Ajouter
    // (1)".
    m_coches = gardes;
    m_valider->setText(QStringLiteral("Ajouter (%1)").arg(m_coches.size()));
    m_valider->setEnabled(!m_coches.isEmpty());
}

// ---- Screen ----

namespace {

// Runs the form over `page` and gives what `lire` takes of it as it is confirmed (the form goes
// once closed); nothing when it is dismissed.
template <class Formulaire, class Lire>
auto reponsesDe(QWidget *page, Formulaire *formulaire, Lire lire)
    -> QCoro::Task<std::optional<decltype(lire(*formulaire))>>
{
    using Reponses = decltype(lire(*formulaire));
    // Shared between the `valide` handler and this coroutine; it is filled just before the form
    // closes with true.
    auto choix = std::make_shared<std::optional<Reponses>>();
    QObject::connect(formulaire, &FormulaireAbsenceBase::valide, formulaire,
                     [formulaire, choix, lire] { *choix = lire(*formulaire); });
    // A dismissed form or "Annuler" gives a result that is false, hence nothing.
    const QVariant reponse = co_await formulaire->exec(page);
    if (!reponse.toBool())
        co_return std::nullopt;
    // A copy of the confirmed values is returned.
    std::optional<Reponses> copie = *choix;
    co_return copie;
}

// A tile of the worker strip: a round badge over the surname and the first name, each on its
// own line and made smaller, then cut, when it is too wide for the strip.
class DelegueTuile : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The badge's diameter in pixels.
    static constexpr int badge = 36;

    // Height: 8 above, the 36 px badge, 4, then 15 per text line, 8 below. Example: a worker tile
    // with surname and first name is 8 + 36 + 4 + 30 + 8 = 86; the one-line "Tous" tile is 71.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CartePeinte c = index.data(ModeleCartes::RoleCarte).value<CartePeinte>();
        const int lignes = 1 + int(c.lignes.size());
        return QSize(option.rect.width(), 8 + badge + 4 + lignes * 15 + 8);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const CartePeinte c = index.data(ModeleCartes::RoleCarte).value<CartePeinte>();
        // A tile is drawn as chosen when its card has a valid background, which `actualiserFiltre`
        // sets only on selected tiles.
        const bool choisi = c.fond.isValid();
        const QRect tuile = option.rect.adjusted(4, 2, -4, -2);
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (choisi) {
            p->setPen(Qt::NoPen);
            p->setBrush(c.fond);
            p->drawRoundedRect(QRectF(tuile), 8, 8);
        }
        if (option.state & QStyle::State_HasFocus) {
            p->setPen(QPen(indigo, 1.5));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(tuile).adjusted(1, 1, -1, -1), 8, 8);
        }
        // Centred across the tile, 6 px below its top.
        const QRect disque(tuile.center().x() - badge / 2, tuile.top() + 6, badge, badge);
        const QColor couleur = choisi ? indigo : QColor(Theme::grey600);
        // Worker tiles draw initials; the "Tous" tile has none and draws its 24 px icon inset by
        // 6, which centres it in the 36 px badge.
        if (!c.initiales.isEmpty()) {
            InitialsAvatar::peindre(*p, disque, c.initiales, choisi ? indigo : QColor(Theme::grey400), option.font);
        } else {
            const qreal ratio = p->device() ? p->device()->devicePixelRatioF() : 1.0;
            p->drawPixmap(disque.left() + 6, disque.top() + 6, materialPixmap(c.icone, couleur, 24, ratio));
        }
        QStringList textes{TexteControle::pourAffichage(c.titre.texte)};
        for (const CartePeinte::Texte &t : c.lignes)
            textes << TexteControle::pourAffichage(t.texte);
        int y = disque.bottom() + 5;
        const int largeur = tuile.width() - 4;
        p->setPen(couleur);
        // Each text starts at 11 px and shrinks a pixel at a time down to 8 while it is wider than
        // the tile, and is then cut with an ellipsis if still too wide.
        for (const QString &t : std::as_const(textes)) {
            QFont f = option.font;
            f.setBold(choisi);
            int taille = 11;
            f.setPixelSize(taille);
            while (taille > 8 && QFontMetrics(f).horizontalAdvance(t) > largeur)
                f.setPixelSize(--taille);
            p->setFont(f);
            const QRect r(tuile.left() + 2, y, largeur, 15);
            p->drawText(r, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine,
                        QFontMetrics(f).elidedText(t, Qt::ElideRight, largeur));
            y += 15;
        }
        // A line under the first row sets "Tous" apart from the workers.
        if (index.row() == 0) {
            p->setRenderHint(QPainter::Antialiasing, false);
            p->setPen(QColor(Theme::grey300));
            p->drawLine(option.rect.left() + 8, option.rect.bottom(), option.rect.right() - 8, option.rect.bottom());
        }
        p->restore();
    }
};

VueCartes *nouvelleListe(QWidget *parent, const QString &nom)
{
    auto *vue = new VueCartes(parent);
    vue->setObjectName(nom);
    // The last card stays clear of the floating add button.
    vue->setMarges(6, 88);
    return vue;
}

} // namespace

// The state shows its messages and dialogs over this page.
PlanningAbsencesPage::PlanningAbsencesPage(QWidget *parent)
    : QWidget(parent), m_state(new PlanningAbsencesPageState(HoteEcran::de(this), this))
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    auto *barre = new TitleBar(titre(), this);
    barre->setBackButton();
    barre->setColours(indigo, Qt::white);
    colonne->addWidget(barre);
    // The tabs are the title bar's lower part: white on the same indigo.
    auto *bandeau = new QWidget(this);
    bandeau->setObjectName(QStringLiteral("bandeauOnglets"));
    bandeau->setAutoFillBackground(true);
    QPalette pal = bandeau->palette();
    pal.setColor(QPalette::Window, indigo);
    bandeau->setPalette(pal);
    auto *ligneOnglets = new QHBoxLayout(bandeau);
    ligneOnglets->setContentsMargins(0, 0, 0, 0);
    m_onglets = new QTabBar(bandeau);
    m_onglets->setObjectName(QStringLiteral("onglets"));
    m_onglets->setExpanding(false);
    m_onglets->setDrawBase(false);
    m_onglets->setDocumentMode(true);
    m_onglets->setIconSize(QSize(20, 20));
    m_onglets->setStyleSheet(QStringLiteral(
        "QTabBar { background: transparent; }"
        "QTabBar::tab { background: transparent; color: rgba(255, 255, 255, 180); border: none;"
        " border-bottom: 3px solid transparent; padding: 10px 24px; min-width: 140px; font-weight: 500; }"
        "QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }"));
    m_onglets->addTab(materialIcon(QStringLiteral("calendar_month"), Qt::white, 20), QStringLiteral("Calendrier"));
    m_onglets->addTab(materialIcon(QStringLiteral("list"), Qt::white, 20), QStringLiteral("Liste"));
    ligneOnglets->addStretch(1);
    ligneOnglets->addWidget(m_onglets);
    ligneOnglets->addStretch(1);
    colonne->addWidget(bandeau);

    // Its page 0 shows the loading state and page 1 the content; `actualiser` switches between
    // them.
    m_corps = corpsAvecChargement(this);
    auto *rangee = new QWidget(m_corps);
    auto *ligne = new QHBoxLayout(rangee);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(0);

    // The worker strip: a fixed 100 px column of `DelegueTuile` tiles, row 0 being "Tous".
    m_filtre = new VueCartes(rangee);
    m_filtre->setObjectName(QStringLiteral("filtre"));
    m_filtre->setFixedWidth(100);
    m_filtre->setMarges(4, 4);
    m_filtre->setItemDelegate(new DelegueTuile(m_filtre));
    m_filtre->setStyleSheet(QStringLiteral("QListView { background: #FAFAFA; border: none; border-right: 1px solid " THEME_CSS_GREY300 "; }"));
    m_modeleFiltre = new ModeleCartes(this);
    m_filtre->setModele(m_modeleFiltre);
    ligne->addWidget(m_filtre);

    m_pages = new QStackedWidget(rangee);
    // Calendar tab.
    auto *calendrier = new QWidget(m_pages);
    auto *colCal = new QVBoxLayout(calendrier);
    m_grille = new GrilleMois(calendrier);
    m_grille->setObjectName(QStringLiteral("grilleMois"));
    // One Tab stop with the arrows inside: Enter or Space opens the day form.
    m_grille->setJoursInteractifs(true);
    m_grille->setMois(m_state->moisAffiche());
    colCal->addWidget(m_grille);
    auto *trait = new QFrame(calendrier);
    trait->setFrameShape(QFrame::HLine);
    colCal->addWidget(trait);
    // Page 0 the month's cards, page 1 "Aucune absence ce mois".
    m_pileMois = new QStackedWidget(calendrier);
    m_listeMois = nouvelleListe(m_pileMois, QStringLiteral("listeMois"));
    m_listeMois->setModele(m_state->modeleMois());
    m_pileMois->addWidget(m_listeMois);
    auto *videMois = texte(QStringLiteral("Aucune absence ce mois"), m_pileMois, QColor(gris));
    videMois->setAlignment(Qt::AlignCenter);
    m_pileMois->addWidget(videMois);
    colCal->addWidget(m_pileMois, 1);
    m_pages->addWidget(calendrier);
    // List tab.
    m_pileListe = new QStackedWidget(m_pages);
    m_liste = nouvelleListe(m_pileListe, QStringLiteral("liste"));
    m_liste->setModele(m_state->modeleListe());
    m_pileListe->addWidget(m_liste);
    auto *vide = new QWidget(m_pileListe);
    vide->setObjectName(QStringLiteral("listeVide"));
    auto *colVide = new QVBoxLayout(vide);
    colVide->addStretch();
    auto *iconeVide = new Etiquette(vide);
    iconeVide->setPixmap(materialPixmap(QStringLiteral("calendar_month"), QColor(gris), 64, iconeVide->devicePixelRatioF()));
    iconeVide->setAlignment(Qt::AlignCenter);
    colVide->addWidget(iconeVide);
    auto *texteVide = texte(QStringLiteral("Aucune absence planifiée"), vide, QColor(gris));
    texteVide->setAlignment(Qt::AlignCenter);
    colVide->addWidget(texteVide);
    auto *aideVide = texte(QStringLiteral("Appuyez sur + pour en ajouter"), vide, QColor(gris), 0.85);
    aideVide->setAlignment(Qt::AlignCenter);
    colVide->addWidget(aideVide);
    colVide->addStretch();
    m_pileListe->addWidget(vide);
    m_pages->addWidget(m_pileListe);
    ligne->addWidget(m_pages, 1);
    m_corps->addWidget(rangee);
    colonne->addWidget(m_corps, 1);

    m_ajouter = boutonFlottant(this, QStringLiteral("ajouterAbsence"), QStringLiteral("Nouvelle absence"),
                               QStringLiteral("add"), indigo);
    connect(m_ajouter, &QToolButton::clicked, this, [this] { lancer(ouvrirFormulaire()); });

    // Tab indexes equal page indexes: 0 calendar, 1 list.
    connect(m_onglets, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    // Row 0 and any row outside the strip clear the selection; a worker row toggles that worker.
    connect(m_filtre, &VueCartes::carteActivee, m_state, [this](int ligne) {
        const QString id = idFiltre(ligne);
        if (id.isEmpty())
            m_state->viderSelection();
        else
            m_state->basculerSelection(id);
    });
    for (VueCartes *vue : {m_listeMois, m_liste}) {
        // Any month row gives its absence; in the list only `Future` rows do, so headings and past
        // absences get no menu.
        const auto absenceA = [this, vue](int ligne) -> std::optional<Absence> {
            if (vue == m_listeMois)
                return m_state->lignesMois().value(ligne);
            const auto &lignes = m_state->lignesListe();
            if (ligne < 0 || ligne >= lignes.size()
                || lignes.at(ligne).genre != PlanningAbsencesPageState::GenreLigne::Future)
                return std::nullopt;
            return lignes.at(ligne).absence;
        };
        connect(vue, &VueCartes::boutonClique, this, [this, vue, absenceA](int ligne, const QString &cle) {
            // Only the "menu" key opens the menu, under the button's bottom-left corner.
            if (const std::optional<Absence> a = absenceA(ligne); a && cle == QLatin1String("menu"))
                ouvrirMenu(vue, *a, vue->viewport()->mapToGlobal(vue->rectBouton(ligne, cle).bottomLeft()));
        });
        // A context-menu request opens it at the cursor.
        connect(vue, &VueCartes::menuDemande, this, [this, vue, absenceA](int ligne) {
            if (const std::optional<Absence> a = absenceA(ligne))
                ouvrirMenu(vue, *a, QCursor::pos());
        });
    }

    connect(m_grille, &GrilleMois::moisChange, m_state, &PlanningAbsencesPageState::setMoisAffiche);
    connect(m_grille, &GrilleMois::jourTouche, this, [this](const QDate &jour) { lancer(ouvrirFormulaireJour(jour)); });
    connect(m_state, &PlanningAbsencesPageState::changed, this, &PlanningAbsencesPage::actualiser);
    connect(m_state, &PlanningAbsencesPageState::filtreChange, this, [this] {
        // Same tiles, other marks: the strip keeps its place.
        m_modeleFiltre->toutesChangees();
        actualiserCalendrier();
        actualiserListe();
    });
    // Only days of the shown month that have absences get a look; a day of another month shown in
    // the grid is skipped even when its day number has a key. The tint is the first absence's type
    // colour at 12%, with one dot per absence for up to three.
    m_grille->setFournisseurAspect([this](const QDate &jour) {
        AspectJour a;
        const auto liste = m_carteJours.constFind(jour.day());
        if (liste == m_carteJours.constEnd() || jour.year() != m_state->moisAffiche().year()
            || jour.month() != m_state->moisAffiche().month())
            return a;
        a.fond = Theme::withOpacity(QColor(Genres::couleur(liste->first().type())), 0.12);
        for (int i = 0; i < liste->size() && i < 3; ++i)
            a.points.append(QColor(Genres::couleur(liste->at(i).type())));
        return a;
    });
    // Refreshed before the load starts, so the first frame already shows the loading state.
    actualiser();
    m_state->initState();
}

void PlanningAbsencesPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The floating button is placed again on each resize.
    placerBoutonFlottant(m_ajouter, this);
}

// While loading only the body switches. Otherwise the strip order is rebuilt sorted by lower-cased
// surname, with ties kept in `travailleurs()` order.
void PlanningAbsencesPage::actualiser()
{
    m_corps->setCurrentIndex(m_state->chargement() ? 0 : 1);
    if (m_state->chargement())
        return;
    m_ordreFiltre = m_state->travailleurs();
    std::stable_sort(m_ordreFiltre.begin(), m_ordreFiltre.end(),
                     [](const Travailleur &x, const Travailleur &y) { return x.nom().toLower() < y.nom().toLower(); });
    actualiserFiltre();
    actualiserCalendrier();
    actualiserListe();
}

// Row 1 is the first worker of `m_ordreFiltre`; row 0 and out-of-range rows give no id, which
// clears the selection.
QString PlanningAbsencesPage::idFiltre(int ligne) const
{
    return ligne >= 1 && ligne <= m_ordreFiltre.size() ? m_ordreFiltre.at(ligne - 1).id() : QString();
}

// Hidden when no worker is offered; one row more than the workers, for "Tous".
void PlanningAbsencesPage::actualiserFiltre()
{
    m_filtre->setVisible(!m_state->travailleurs().isEmpty());
    m_modeleFiltre->remplacer(int(m_ordreFiltre.size()) + 1, [this](int ligne) {
        CartePeinte tuile;
        const QColor teinte = Theme::withOpacity(indigo, 0.12);
        if (ligne == 0) {
            tuile.icone = QStringLiteral("groups");
            tuile.titre = {QStringLiteral("Tous")};
            if (m_state->selection().isEmpty())
                tuile.fond = teinte;
            return tuile;
        }
        const Travailleur &t = m_ordreFiltre.at(ligne - 1);
        tuile.id = t.id();
        tuile.initiales = t.initiales();
        tuile.titre = {t.nom()};
        tuile.lignes.append(CartePeinte::Texte(t.prenom()));
        if (m_state->selection().contains(t.id()))
            tuile.fond = teinte;
        return tuile;
    });
}

void PlanningAbsencesPage::actualiserCalendrier()
{
    const QDate mois = m_state->moisAffiche();
    m_grille->setMois(mois);
    // `lignesMois` already follows the selection, so the calendar shows only the selected workers.
    m_carteJours = PlanningAbsencesPageState::carteJours(mois, m_state->lignesMois());
    m_grille->update();
    m_pileMois->setCurrentIndex(m_state->lignesMois().isEmpty() ? 1 : 0);
}

void PlanningAbsencesPage::actualiserListe()
{
    // The empty state waits for every absence to be read, since the list stays empty until then.
    m_pileListe->setCurrentIndex(m_state->lignesListe().isEmpty() && m_state->listeComplete() ? 1 : 0);
}

void PlanningAbsencesPage::ouvrirMenu(VueCartes *vue, const Absence &absence, const QPoint &ou)
{
    // The menu deletes itself on close; its actions hold a `QPointer` to the page and a copy of
    // the absence, so they still work if the rows are rebuilt meanwhile.
    auto *m = new QMenu(vue);
    m->setObjectName(QStringLiteral("menuAbsence"));
    m->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<PlanningAbsencesPage> self(this);
    m->addAction(QStringLiteral("Modifier"), this, [self, absence] {
        if (self)
            lancer(self->ouvrirFormulaire(absence));
    });
    QAction *supprimer = m->addAction(QStringLiteral("Supprimer"), this, [self, absence] {
        if (self)
            lancer(self->confirmerSuppression(absence));
    });
    supprimer->setProperty("danger", true);
    m->popup(ou);
}

QCoro::Task<void> PlanningAbsencesPage::ouvrirFormulaire(std::optional<Absence> absence)
{
    QPointer<PlanningAbsencesPage> self(this);
    // The fields are read into a tuple when the form is validated; the absence passed in decides
    // between replacement and insertion.
    const auto choix = co_await reponsesDe(this, new FormulaireAbsence(*m_state, absence), [](const FormulaireAbsence &f) {
        return std::tuple(f.travailleurId(), f.type(), texteJour(f.debut()), texteJour(f.fin()),
                          f.champCommentaire()->toPlainText());
    });
    if (!self || !choix)
        co_return;
    const auto [travailleur, type, debut, fin, commentaire] = *choix;
    co_await m_state->enregistrerAbsence(absence, travailleur, type, debut, fin, commentaire);
}

QCoro::Task<void> PlanningAbsencesPage::ouvrirFormulaireJour(QDate jour)
{
    QPointer<PlanningAbsencesPage> self(this);
    // The ticked workers and the shared fields, read when validated and written as one bulk
    // insert.
    const auto choix = co_await reponsesDe(this, new FormulaireJour(*m_state, jour), [](const FormulaireJour &f) {
        return std::tuple(f.coches(), f.type(), texteJour(f.debut()), texteJour(f.fin()),
                          f.champCommentaire()->toPlainText());
    });
    if (!self || !choix)
        co_return;
    const auto [coches, type, debut, fin, commentaire] = *choix;
    co_await m_state->ajouterPourTravailleurs(coches, type, debut, fin, commentaire);
}

QCoro::Task<void> PlanningAbsencesPage::confirmerSuppression(Absence absence)
{
    QPointer<PlanningAbsencesPage> self(this);
    // The question shows the stored "yyyy-MM-dd" texts as they are, not `jourAffiche`.
    const QString question = QStringLiteral("Supprimer l'absence de ") + m_state->nomTravailleur(absence.travailleurId())
                             + QStringLiteral(" du ") + absence.dateDebut() + QStringLiteral(" au ")
                             + absence.dateFin() + QStringLiteral(" ?");
    const bool oui = co_await confirmDialog(this, QStringLiteral("Supprimer l'absence"), question,
                                            QStringLiteral("Supprimer"), true);
    if (!self || !oui)
        co_return;
    co_await m_state->supprimer(absence);
}
