/*
 * Loads the clocking history of a chosen period and shows it in a page with a detail tab, a
 * statistics tab, a summary band and an export menu. initState sets a 30-day period and starts
 * chargerDonnees. That load reads the workers, their groups and memberships, streams each worker's
 * days into CalculLignes, reads the absences, then runs assembler on a pool thread. The result
 * goes into m_donnees, and donneesChanged makes both list models reload and the summary be
 * rebuilt. The changed signal drives actualiser, which picks the waiting, empty or list page; a
 * newer load makes any older one stop at its next step.
 */
#include "screens/clocking/historique_page.h"

#include "database/magasin_conges.h"
#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "models/heures_exactes.h"
#include "screens/clocking/historique_vues.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/tache_lancee.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/pickers.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QCoroFuture>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <tuple>
#include <vector>

using namespace ReglesPointage;

namespace {

// Earliest day the period picker lets the user choose.
const QDate kPremierJourChoisi(2020, 1, 1);

// Local midnight of the day. setPeriode builds both bounds this way, so the end bound is the start
// of the last chosen day.
DateHeure debutDuJour(QDate jour)
{
    return DateHeure::local(jour.year(), jour.month(), jour.day());
}

// An entry of the export menu: icon, title and subtitle; a click triggers its action.
class EntreeMenu : public QWidget
{
public:
    // One row of the export menu: a 22 px icon, a bold title and a small grey subtitle. The row
    // draws its own hover shade, and a left click on it closes the menu and fires the given
    // action.
    EntreeMenu(QAction *action, const QString &icone, QColor couleur, const QString &titre,
               const QString &sousTitre, QWidget *parent)
        : QWidget(parent), m_action(action)
    {
        setAttribute(Qt::WA_Hover);
        setMouseTracking(true);
        auto *rangee = new QHBoxLayout(this);
        rangee->setContentsMargins(12, 6, 16, 6);
        rangee->setSpacing(12);
        auto *image = new Etiquette(this);
        image->setPixmap(materialPixmap(icone, couleur, 22, devicePixelRatioF()));
        rangee->addWidget(image);
        auto *textes = new QVBoxLayout;
        textes->setSpacing(0);
        auto *t = new Etiquette(titre, this);
        QFont f = t->font();
        f.setBold(true);
        t->setFont(f);
        auto *s = new Etiquette(sousTitre, this);
        s->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 11px;"));
        textes->addWidget(t);
        textes->addWidget(s);
        rangee->addLayout(textes, 1);
    }

protected:
    // Only the hovered state is painted, as an 18-alpha black wash; otherwise the menu's
    // background shows through.
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, 18));
    }
    // WA_Hover, set in the constructor, makes these events arrive; repainting on them turns the
    // hover wash on and off.
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
            update();
        return QWidget::event(e);
    }
    // The click counts only if the release lands inside the row. The first QMenu among the
    // ancestors is closed before the action is triggered, so the export flow starts with the menu
    // already gone.
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
            return;
        for (QWidget *w = parentWidget(); w; w = w->parentWidget())
            if (auto *menu = qobject_cast<QMenu *>(w)) {
                menu->close();
                break;
            }
        m_action->trigger();
    }

private:
    QAction *m_action;
};

} // namespace

// ---- Constants ----

const QList<HistoriquePageState::ConstantesExport> &HistoriquePageState::exports()
{
    // Built once. The order matters: the page pairs each entry with its icon by index and puts a
    // separator after the first entry. Each entry holds, in order, the kind, its key, the menu
    // title and subtitle, the preview title, the progress text, the MIME type, the share subject
    // and the error prefix.
    static const QList<ConstantesExport> liste{
        {SorteExport::excel, QStringLiteral("excel"), QStringLiteral("Export Excel"),
         QStringLiteral("Depuis la base de données locale"), QStringLiteral("Export Excel"),
         QStringLiteral("Génération du fichier Excel..."),
         QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
         QStringLiteral("Export Excel Pointages"), QStringLiteral("Erreur export Excel : ")},
        {SorteExport::csv, QStringLiteral("csv"), QStringLiteral("Export détaillé"),
         QStringLiteral("1 ligne par jour/travailleur"), QStringLiteral("Export CSV détaillé"),
         QStringLiteral("Génération du fichier CSV..."), QStringLiteral("text/csv"),
         QStringLiteral("Export Pointages"), QStringLiteral("Erreur lors de l'export : ")},
        {SorteExport::semaine, QStringLiteral("semaine"), QStringLiteral("Export semaine"),
         QStringLiteral("Détail par jour de la semaine"), QStringLiteral("Export Semaine"),
         QStringLiteral("Génération de l'export hebdomadaire..."), QStringLiteral("text/csv"),
         QStringLiteral("Export Semaine Pointages"), QStringLiteral("Erreur lors de l'export : ")},
        {SorteExport::pdf, QStringLiteral("pdf"), QStringLiteral("Export PDF"),
         QStringLiteral("PDF formaté avec en-tête"), QStringLiteral("Export PDF"),
         QStringLiteral("Génération du PDF..."), QStringLiteral("application/pdf"),
         QStringLiteral("Export PDF Pointages"), QStringLiteral("Erreur lors de l'export PDF : ")},
    };
    return liste;
}

// Linear search over the four entries; a kind not in the list falls back to the first one (Excel).
const HistoriquePageState::ConstantesExport &HistoriquePageState::constantes(SorteExport sorte)
{
    for (const ConstantesExport &c : exports())
        if (c.sorte == sorte)
            return c;
    return exports().first();
}

// ---- Pure rules ----

qint64 HistoriquePageState::objectifJourMinutes(double heuresHebdo)
{
    return HeuresExactes::minutesJour(heuresHebdo);
}

QString HistoriquePageState::formaterDuree(Duree duree)
{
    return ReglesPointage::formaterDuree(duree);
}

// Puts a sign before the magnitude, and zero counts as positive. For example, minus 90 minutes
// gives "-" followed by formaterDuree of 90 minutes, and 0 gives "+" followed by formaterDuree of
// 0.
QString HistoriquePageState::formaterSolde(Duree duree)
{
    const bool negatif = duree < Duree{0};
    return (negatif ? QStringLiteral("-") : QStringLiteral("+")) + formaterDuree(negatif ? -duree : duree);
}

// Counts days inclusively between ISO dates: the same start and end give 1, and an unparsable date
// gives 0. An end one day before the start gives 0, and an earlier end gives a negative count.
int HistoriquePageState::nombreJours(const Absence &absence)
{
    const QDate debut = QDate::fromString(absence.dateDebut(), Qt::ISODate);
    const QDate fin = QDate::fromString(absence.dateFin(), Qt::ISODate);
    if (!debut.isValid() || !fin.isValid())
        return 0;
    return int(debut.daysTo(fin)) + 1;
}

// Shortest decimal form, with ".0" added to whole numbers: 35 gives "35.0" and 37.5 stays "37.5".
// Exponent forms and non-finite values are left as they are.
QString HistoriquePageState::texteHeuresHebdo(double heures)
{
    QString texte = QString::number(heures, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(heures) && !texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
        texte += QStringLiteral(".0");
    return texte;
}

// Share of the leader's total, on whole minutes and clamped to [0, 1]. For example, 300 minutes
// against 600 gives 0.5. A leader under one minute gives 0, which also avoids dividing by zero.
double HistoriquePageState::fractionClassement(Duree total, Duree premier)
{
    const qint64 minutesPremier = minutesTronquees(premier);
    if (minutesPremier < 1)
        return 0;
    return std::clamp(double(minutesTronquees(total)) / double(minutesPremier), 0.0, 1.0);
}

// Company names stored as one ';'-separated setting, with empty parts dropped: "A;;B" gives A and
// B. No setting gives an empty list.
QStringList HistoriquePageState::societes(const std::optional<QString> &parametre)
{
    if (!parametre)
        return {};
    return parametre->split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

namespace {

using LigneResume = HistoriquePageState::LigneResume;
using StatsTravailleur = HistoriquePageState::StatsTravailleur;
using Duree = HistoriquePageState::Duree;

} // namespace

// The lines of a load, worked out while the store reads, one per worker-day.
class HistoriquePageState::CalculLignes final : public LecteurJours
{
public:
    // Slot w matches worker w of the given list. Each slot gets its daily target from the weekly
    // hours and the worker index its stats will carry.
    explicit CalculLignes(const QList<Travailleur> &travailleurs)
        : LecteurJours(travailleurs.size()), m_travailleurs(size_t(travailleurs.size()))
    {
        for (qsizetype w = 0; w < travailleurs.size(); ++w) {
            ParTravailleur &e = m_travailleurs[size_t(w)];
            e.objectif = std::chrono::minutes(objectifJourMinutes(travailleurs.at(w).heuresHebdo()));
            e.stats.travailleur = int(w);
        }
    }

    // In the order the days closed; lines dropped by `oublier` have the worker -1.
    QList<LigneResume> &lignes() { return m_lignes; }
    const StatsTravailleur &stats(int w) const { return m_travailleurs[size_t(w)].stats; }

protected:
    // Called once per worker place and day. The first arrival and the first end of day give the
    // shown times, in local time. Pauses are kept in whole minutes, while travail is the exact
    // time worked and ecart is travail minus the daily target. Only a day with an arrival counts
    // in jours, but every day adds to the totals. For example, a day with only an end of day adds
    // its travail and ecart but no day.
    void jour(qsizetype place, QDate date, std::span<const PointageLu> jour) override
    {
        ParTravailleur &e = m_travailleurs[size_t(place)];
        LigneResume ligne;
        ligne.travailleur = int(place);
        ligne.date = date;
        const std::optional<PointageLu> arrivee = premier(jour, TypePointage::arrivee);
        const std::optional<PointageLu> fin = premier(jour, TypePointage::finJournee);
        if (arrivee)
            ligne.arrivee = arrivee->horodatage.toLocal().heure();
        if (fin)
            ligne.fin = fin->horodatage.toLocal().heure();
        ligne.pauseMinutes = int(minutesTronquees(pausesDuJour(jour)));
        ligne.travail = tempsTravailleExact(jour);
        ligne.ecart = ligne.travail - e.objectif;
        if (arrivee)
            ++e.stats.jours;
        e.stats.totalTravail += ligne.travail;
        e.stats.totalEcart += ligne.ecart;
        m_lignes.append(ligne);
    }

    // A worker's days are forgotten by marking their lines -1, not by removing them, so the other
    // lines keep their places. Its stats go back to zero.
    void oublierJours(qsizetype place) override
    {
        for (qsizetype i = 0; i < m_lignes.size(); ++i)
            if (m_lignes[i].travailleur == place)
                m_lignes[i].travailleur = -1;
        m_travailleurs[size_t(place)].stats = StatsTravailleur{int(place), 0, Duree{0}, Duree{0}, Duree{0}};
    }

private:
    // Per-worker running state: the daily target and the stats being summed.
    struct ParTravailleur
    {
        Duree objectif{0};
        StatsTravailleur stats;
    };

    // Indexed by worker place; sized once in the constructor and never resized.
    std::vector<ParTravailleur> m_travailleurs;
    // Grown in place: past a few pages, the allocator moves a block by remapping it.
    QList<LigneResume> m_lignes;
};

// Runs off the UI thread on plain copies plus the finished CalculLignes. It looks up each worker's
// group and colour, ranks the workers by name, filters and sorts the lines, averages and ranks the
// stats, and attaches the absences. The worker order must be the one given to CalculLignes,
// because line and stats indices are positions in that list.
HistoriquePageState::Donnees HistoriquePageState::assembler(Periode periode, const QList<Travailleur> &travailleurs,
                                                            const QList<GroupeFonction> &groupes,
                                                            CalculLignes &calcul,
                                                            const QList<Absence> &absences)
{
    Donnees d;
    d.periode = periode;
    // Deleted groups are left out, so a worker pointing at one gets the grey default.
    QHash<QString, int> groupeParId;
    for (int i = 0; i < groupes.size(); ++i)
        if (!groupes.at(i).supprime())
            groupeParId.insert(groupes.at(i).id(), i);

    QHash<QString, int> indexTravailleur;
    d.travailleurs.reserve(travailleurs.size());
    for (const Travailleur &t : travailleurs) {
        TravailleurVu vu{t, std::nullopt, t.prenom() + QLatin1Char(' ') + t.nom(), Theme::grey500};
        if (const auto it = groupeParId.constFind(t.groupeFonctionId()); it != groupeParId.constEnd()) {
            vu.groupe = groupes.at(*it);
            vu.couleur = vu.groupe->argb();
        }
        indexTravailleur.insert(t.id(), int(d.travailleurs.size()));
        d.travailleurs.append(std::move(vu));
    }

    // Ties go by nom, prenom, id: one rank per worker, so that the sorts compare integers.
    QList<int> ordre(d.travailleurs.size());
    for (int i = 0; i < ordre.size(); ++i)
        ordre[i] = i;
    // Sorts worker indices by (nom, prenom, id); rang then inverts that permutation. For example,
    // ordre [2, 0, 1] gives rang[2] = 0, rang[0] = 1 and rang[1] = 2.
    std::sort(ordre.begin(), ordre.end(), [&](int a, int b) {
        const Travailleur &x = d.travailleurs.at(a).travailleur;
        const Travailleur &y = d.travailleurs.at(b).travailleur;
        return std::forward_as_tuple(x.nom(), x.prenom(), x.id()) < std::forward_as_tuple(y.nom(), y.prenom(), y.id());
    });
    QList<int> rang(ordre.size());
    for (int i = 0; i < ordre.size(); ++i)
        rang[ordre.at(i)] = i;

    // Takes the lines out of calcul; calcul is not read for lines again.
    d.lignes = std::move(calcul.lignes());
    // Drops lines of workers whose days were forgotten (worker -1); after this every line's worker
    // indexes rang.
    d.lignes.removeIf([](const LigneResume &l) { return l.travailleur < 0; });
    for (const LigneResume &ligne : std::as_const(d.lignes)) {
        d.resume.total += ligne.travail;
        d.resume.recup += ligne.ecart;
    }
    // Only workers with at least one arrival day get stats. The average is integer division of the
    // total by those days: 3 days totalling 25 h give 8 h 20.
    for (int w = 0; w < d.travailleurs.size(); ++w) {
        StatsTravailleur stats = calcul.stats(w);
        if (stats.jours > 0) {
            stats.moyenne = Duree(stats.totalTravail.count() / stats.jours);
            d.stats.append(stats);
        }
    }
    // Newest day first, then the workers' rank (one line per worker and day), sorted in place.
    std::sort(d.lignes.begin(), d.lignes.end(), [&](const LigneResume &a, const LigneResume &b) {
        // Newest date first.
        if (a.date != b.date)
            return a.date > b.date;
        return rang.at(a.travailleur) < rang.at(b.travailleur);
    });

    // classement holds indices into d.stats, ordered by total worked time descending, with ties
    // broken by the worker's name rank.
    d.classement.resize(d.stats.size());
    for (int i = 0; i < d.classement.size(); ++i)
        d.classement[i] = i;
    std::sort(d.classement.begin(), d.classement.end(), [&](int a, int b) {
        const StatsTravailleur &x = d.stats.at(a);
        const StatsTravailleur &y = d.stats.at(b);
        if (x.totalTravail != y.totalTravail)
            return x.totalTravail > y.totalTravail;
        return rang.at(x.travailleur) < rang.at(y.travailleur);
    });

    // Every request is listed with its status, a refused one too; a refused request is not
    // leave, so it counts toward nothing. Deleted rows are not read.
    int conges = 0;
    for (const Absence &a : absences) {
        if (a.supprime())
            continue;
        // Absences of workers not kept by the load (not in order, or not visible) are skipped.
        const auto it = indexTravailleur.constFind(a.travailleurId());
        if (it == indexTravailleur.constEnd())
            continue;
        d.absences.append(AbsenceLigne{*it, a});
        // Each non-refused request counts once, whatever its length in days.
        if (a.statut() != Absence::statutRefuse())
            ++conges;
    }

    d.resume.jours = int(d.lignes.size());
    d.resume.travailleurs = int(d.stats.size());
    // The mean is taken over the lines, not over workers, with integer division; no lines gives 0.
    d.resume.moyenneJour = d.lignes.isEmpty() ? Duree{0} : Duree(d.resume.total.count() / d.lignes.size());
    d.resume.conges = conges;
    return d;
}

// ---- State ----

HistoriquePageState::HistoriquePageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); })
{
}

// Period of the last 24 × 30 hours up to the current time given by DevMode, then the first load.
void HistoriquePageState::initState()
{
    const DateHeure maintenant = DevMode::instance().maintenant();
    m_periode = Periode{maintenant.ajouter(-std::chrono::hours(24 * 30)), maintenant};
    lancer(chargerDonnees());
}

void HistoriquePageState::erreur(const QString &texte)
{
    afficherMessage(QStringLiteral("Erreur de chargement : ") + texte, QColor::fromRgba(Theme::error));
}

// Emits message for listeners and shows the same text as a snack bar through the host, with the
// given colour as background.
void HistoriquePageState::afficherMessage(const QString &texte, QColor couleur, bool progression)
{
    Q_EMIT message(texte, couleur);
    SnackBarOptions options;
    options.background = couleur;
    if (progression) {
        // Held until the file is written.
        options.progress = true;
        options.durationMs = 0;
    }
    m_hote->message(texte, SnackKind::Info, options);
}

// Emits changed before loading so the period label updates at once; chargerDonnees then reads the
// new bounds.
void HistoriquePageState::setPeriode(QDate debut, QDate fin)
{
    m_periode = Periode{debutDuJour(debut), debutDuJour(fin)};
    Q_EMIT changed();
    lancer(chargerDonnees());
}

// The picker opens on the current period and allows days from kPremierJourChoisi to the day after
// the current date. Nothing happens without a host, or if the state is gone or the picker is
// cancelled when it closes.
QCoro::Task<> HistoriquePageState::selectionnerPeriode()
{
    if (!m_hote->present())
        co_return;
    QPointer<HistoriquePageState> self(this);
    // Tomorrow relative to the DevMode clock, so a shifted clock shifts the last day that can be
    // picked.
    const QDate dernier = DevMode::instance().maintenant().ajouter(std::chrono::hours(24)).date();
    const auto choix = co_await pickDateRange(m_hote, m_periode.debut.date(), m_periode.fin.date(),
                                              kPremierJourChoisi, dernier);
    if (!self || !choix)
        co_return;
    setPeriode(choix->first, choix->second);
}

// Each call takes the current period and a new number. After every await the task checks perime
// and returns an empty Donnees as soon as a newer load has started or the state is gone. Success
// replaces m_donnees and emits donneesChanged; a failure reason goes to erreur as a red message.
QCoro::Task<> HistoriquePageState::chargerDonnees()
{
    const Periode periode = m_periode;
    // A load superseded by a newer one reads and works out nothing more.
    const quint64 numero = ++m_numeroLecture;
    const auto perime = [self = QPointer<HistoriquePageState>(this), numero] {
        return !self || self->m_numeroLecture != numero;
    };
    co_await m_chargement.charger<Donnees>(
        [periode, perime]() -> QCoro::Task<Donnees> {
            const QList<Travailleur> tous = co_await MagasinPersonnel::instance().getAllTravailleurs(false);
            if (perime())
                co_return Donnees();
            const QList<GroupeFonction> groupes = co_await MagasinPersonnel::instance().getGroupes();
            if (perime())
                co_return Donnees();
            const QHash<QString, QStringList> membres = co_await MagasinPersonnel::instance().getGroupeIdsParTravailleur();
            if (perime())
                co_return Donnees();
            QList<Travailleur> gardes;
            QStringList ids;
            // A worker is kept only if it is enOrdre and AuthService lets the current user see it,
            // given the ids of its groups.
            for (const Travailleur &t : tous) {
                if (!t.enOrdre() || !AuthService::instance().canSeeTravailleur(membres.value(t.id())))
                    continue;
                gardes.append(t);
                ids.append(t.id());
            }
            // The days are worked out while the store reads.
            auto calcul = std::make_shared<CalculLignes>(gardes);
            co_await MagasinPointages::instance().parcourirPointagesDesTravailleurs(periode.debut, periode.fin, ids,
                                                                                   calcul);
            if (perime())
                co_return Donnees();
            const QList<Absence> absences =
                co_await MagasinConges::instance().getAbsencesParPeriode(periode.debut.jour(), periode.fin.jour());
            if (perime())
                co_return Donnees();
            // The lines are placed and ranked away from the UI thread.
            QFuture<Donnees> assemblage = QtConcurrent::run([periode, gardes, groupes, calcul, absences] {
                return assembler(periode, gardes, groupes, *calcul, absences);
            });
            co_return co_await assemblage;
        },
        [this](Donnees donnees) {
            m_donnees = std::move(donnees);
            Q_EMIT donneesChanged();
        },
        [this](const QString &raison) { erreur(raison); });
}

// ---- Screen ----

HistoriquePage::HistoriquePage(QWidget *parent)
    : QWidget(parent), m_state(new HistoriquePageState(HoteEcran::de(this), this))
{
    // Builds, top to bottom: title bar with export menu, tabs, period band, summary band, then a
    // stacked body holding the waiting page and the two list pages.
    setObjectName(QStringLiteral("HistoriquePage"));
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    auto *barre = new TitleBar(titre(), this);
    barre->setColours(Theme::primary(), Qt::white);
    barre->setBackButton();
    racine->addWidget(barre);

    m_menuExport = barre->addAction(QStringLiteral("download"), QStringLiteral("Exporter"));
    m_menuExport->setObjectName(QStringLiteral("menuExport"));
    m_menuExport->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_menuExport);
    menu->setObjectName(QStringLiteral("menuExportListe"));
    struct Icone
    {
        QString nom;
        QColor couleur;
    };
    // Icons are taken by index beside exports(); both have four entries in the same order (Excel,
    // detailed CSV, week, PDF).
    const Icone icones[] = {{QStringLiteral("grid_on"), QColor::fromRgba(Theme::success)},
                            {QStringLiteral("table_chart"), QColor(0x5F, 0x63, 0x68)},
                            {QStringLiteral("view_week"), QColor(0x5F, 0x63, 0x68)},
                            {QStringLiteral("picture_as_pdf"), QColor::fromRgba(Theme::error)}};
    for (int i = 0; i < HistoriquePageState::exports().size(); ++i) {
        const auto &c = HistoriquePageState::exports().at(i);
        auto *action = new QWidgetAction(menu);
        action->setObjectName(QStringLiteral("export_") + c.valeur);
        action->setData(c.valeur);
        action->setText(c.titreMenu);
        action->setDefaultWidget(new EntreeMenu(action, icones[i].nom, icones[i].couleur, c.titreMenu,
                                                c.sousTitreMenu, menu));
        const auto sorte = c.sorte;
        // Tied to m_state as context, so a click after the state is destroyed starts nothing.
        connect(action, &QAction::triggered, m_state, [this, sorte] { lancer(m_state->exporter(sorte)); });
        menu->addAction(action);
        // Separator after Excel, between it and the three other exports.
        if (i == 0)
            menu->addSeparator();
    }
    m_menuExport->setMenu(menu);
    // Held disabled during an export, the button loses the focus; it gets it back at the end
    // (the result dialog closed), unless the focus has gone to another overlay meanwhile.
    connect(m_state, &HistoriquePageState::exportEnCoursChanged, m_menuExport, [this](bool enCours) {
        // Notes whether the button or its open menu held the focus when the export started, since
        // the button is about to be disabled.
        if (enCours)
            m_focusExport = m_menuExport->hasFocus() || QApplication::activePopupWidget() == m_menuExport->menu();
        m_menuExport->setEnabled(!enCours);
        // std::exchange reads and clears the flag, so focus is given back at most once per export.
        if (enCours || !std::exchange(m_focusExport, false))
            return;
        QWidget *focus = QApplication::focusWidget();
        // Focus comes back only if nothing has it or it is still on this page; focus taken by some
        // other overlay is left alone.
        if (!focus || focus == this || isAncestorOf(focus))
            m_menuExport->setFocus(Qt::OtherFocusReason);
    });

    m_onglets = new QTabBar(this);
    m_onglets->setObjectName(QStringLiteral("onglets"));
    m_onglets->setExpanding(true);
    m_onglets->setDrawBase(false);
    m_onglets->addTab(materialIcon(QStringLiteral("list"), Qt::white, 20), QStringLiteral("Détail"));
    m_onglets->addTab(materialIcon(QStringLiteral("bar_chart"), Qt::white, 20), QStringLiteral("Statistiques"));
    m_onglets->setStyleSheet(QStringLiteral(
        "QTabBar { background: %1; } QTabBar::tab { color: rgba(255,255,255,180); background: %1; padding: 10px; "
        "border: none; } QTabBar::tab:selected { color: white; border-bottom: 3px solid white; }")
                                 .arg(Theme::primary().name()));
    racine->addWidget(m_onglets);

    auto *bandePeriode = new QWidget(this);
    bandePeriode->setObjectName(QStringLiteral("bandePeriode"));
    bandePeriode->setAutoFillBackground(true);
    QPalette pal = bandePeriode->palette();
    pal.setColor(QPalette::Window, QColor(0xF5, 0xF5, 0xF5));
    bandePeriode->setPalette(pal);
    auto *rangee = new QHBoxLayout(bandePeriode);
    rangee->setContentsMargins(16, 8, 16, 8);
    auto *iconePeriode = new Etiquette(bandePeriode);
    iconePeriode->setPixmap(materialPixmap(QStringLiteral("date_range"), Theme::primary(), 20, devicePixelRatioF()));
    rangee->addWidget(iconePeriode);
    m_periode = new Etiquette(bandePeriode);
    m_periode->setObjectName(QStringLiteral("periode"));
    rangee->addWidget(m_periode, 1);
    auto *modifier = new QPushButton(QStringLiteral("Modifier"), bandePeriode);
    modifier->setObjectName(QStringLiteral("modifierPeriode"));
    modifier->setFlat(false);
    connect(modifier, &QPushButton::clicked, m_state, [this] { lancer(m_state->selectionnerPeriode()); });
    rangee->addWidget(modifier);
    racine->addWidget(bandePeriode);

    m_resume = new QWidget(this);
    m_resume->setObjectName(QStringLiteral("resume"));
    m_resume->setAutoFillBackground(true);
    pal = m_resume->palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(Theme::blue50));
    m_resume->setPalette(pal);
    new QHBoxLayout(m_resume);
    racine->addWidget(m_resume);

    m_corps = new QStackedWidget(this);
    auto *attente = new QWidget(m_corps);
    auto *colonneAttente = new QVBoxLayout(attente);
    colonneAttente->addStretch();
    colonneAttente->addWidget(new ProgressIndicator(attente), 0, Qt::AlignCenter);
    colonneAttente->addStretch();
    m_corps->addWidget(attente);

    // Each list page is a stack with the empty-state text at index 0 and the list at index 1;
    // actualiser picks between them. The lists are read-only, with no selection and no horizontal
    // scrolling.
    auto construireListe = [this](HistoriqueModele::Vue vue, const QString &texteVide, QStackedWidget *&page,
                                  QListView *&liste, HistoriqueModele *&modele) {
        page = new QStackedWidget(m_corps);
        auto *vide = new Etiquette(texteVide, page);
        vide->setObjectName(QStringLiteral("texteVide"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
        page->addWidget(vide);
        liste = new QListView(page);
        liste->setObjectName(vue == HistoriqueModele::Vue::detail ? QStringLiteral("listeDetail")
                                                                  : QStringLiteral("listeStats"));
        liste->setUniformItemSizes(true);
        liste->setSelectionMode(QAbstractItemView::NoSelection);
        liste->setFrameShape(QFrame::NoFrame);
        liste->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Rows are laid out again at each width: they never run past the list.
        liste->setResizeMode(QListView::Adjust);
        liste->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        liste->setEditTriggers(QAbstractItemView::NoEditTriggers);
        liste->setStyleSheet(QStringLiteral("QListView { background: %1; }").arg(QColor::fromRgba(Theme::background).name()));
        modele = new HistoriqueModele(m_state, vue, liste);
        liste->setModel(modele);
        liste->setItemDelegate(new HistoriqueDelegue(liste));
        page->addWidget(liste);
        m_corps->addWidget(page);
    };
    construireListe(HistoriqueModele::Vue::detail, QStringLiteral("Aucun pointage ou congé pour cette période."),
                    m_pageDetail, m_detail, m_modeleDetail);
    construireListe(HistoriqueModele::Vue::stats, QStringLiteral("Aucune statistique pour cette période."),
                    m_pageStats, m_statsVue, m_modeleStats);
    racine->addWidget(m_corps, 1);

    connect(m_onglets, &QTabBar::currentChanged, this, [this] { actualiser(); });
    connect(m_state, &HistoriquePageState::changed, this, [this] { actualiser(); });
    // New data changes rows and totals: both models reload and the summary is rebuilt; which page
    // shows is left to the changed signal.
    connect(m_state, &HistoriquePageState::donneesChanged, this, [this] {
        m_modeleDetail->recharger();
        m_modeleStats->recharger();
        construireResume();
    });

    // The first load starts before the first refresh, so actualiser can show the waiting page
    // right away if the state reports a load in progress.
    m_state->initState();
    actualiser();
}

// Updates the period label and picks the body page. While loading, only the waiting page (index 0)
// shows and the summary is hidden. Otherwise the current tab chooses between its empty text and
// its list.
void HistoriquePage::actualiser()
{
    const auto &p = m_state->periode();
    const QString format = QStringLiteral("dd/MM/yyyy");
    m_periode->setText(QStringLiteral("Du ") + p.debut.date().toString(format) + QStringLiteral(" au ")
                       + p.fin.date().toString(format));
    const bool chargement = m_state->chargement();
    // The detail tab is empty only with neither lines nor absences; the stats tab checks only for
    // stats.
    const bool vide = m_state->lignes().isEmpty() && m_state->absences().isEmpty();
    m_resume->setVisible(!chargement && !vide);
    if (chargement) {
        m_corps->setCurrentIndex(0);
        return;
    }
    if (m_onglets->currentIndex() == 0) {
        m_pageDetail->setCurrentIndex(vide ? 0 : 1);
        m_corps->setCurrentWidget(m_pageDetail);
    } else {
        m_pageStats->setCurrentIndex(m_state->stats().isEmpty() ? 0 : 1);
        m_corps->setCurrentWidget(m_pageStats);
    }
}

// Removes and deletes the previous items, then rebuilds days, workers, total, mean per day and
// balance, plus a leave count when there is any leave.
void HistoriquePage::construireResume()
{
    auto *rangee = static_cast<QHBoxLayout *>(m_resume->layout());
    while (QLayoutItem *item = rangee->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    rangee->setContentsMargins(8, 8, 8, 8);
    const auto &r = m_state->donnees().resume;
    auto item = [&](const QString &libelle, const QString &valeur, const QString &icone,
                    std::optional<QColor> couleur = std::nullopt) {
        auto *w = new QWidget(m_resume);
        w->setObjectName(QStringLiteral("resume_") + libelle);
        auto *col = new QVBoxLayout(w);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        auto *image = new Etiquette(w);
        image->setPixmap(materialPixmap(icone, couleur.value_or(QColor::fromRgba(Theme::seed)), 20, devicePixelRatioF()));
        col->addWidget(image, 0, Qt::AlignHCenter);
        auto *v = new Etiquette(valeur, w);
        v->setObjectName(QStringLiteral("valeur"));
        QFont f = v->font();
        f.setBold(true);
        v->setFont(f);
        if (couleur)
            v->setStyleSheet(QStringLiteral("color: %1;").arg(couleur->name()));
        col->addWidget(v, 0, Qt::AlignHCenter);
        auto *l = new Etiquette(libelle, w);
        l->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 11px;"));
        col->addWidget(l, 0, Qt::AlignHCenter);
        rangee->addWidget(w, 1);
    };
    item(QStringLiteral("Jours"), QString::number(r.jours), QStringLiteral("calendar_today"));
    item(QStringLiteral("Travailleurs"), QString::number(r.travailleurs), QStringLiteral("people"));
    item(QStringLiteral("Total"), HistoriquePageState::formaterDuree(r.total), QStringLiteral("timer"));
    item(QStringLiteral("Moy/jour"), HistoriquePageState::formaterDuree(r.moyenneJour), QStringLiteral("speed"));
    // A negative balance is shown in the error colour, zero or more in the success colour.
    item(QStringLiteral("Récup"), HistoriquePageState::formaterSolde(r.recup), QStringLiteral("trending_up"),
         QColor::fromRgba(r.recup < HistoriquePageState::Duree{0} ? Theme::error : Theme::success));
    if (r.conges > 0)
        item(QStringLiteral("Congés"), QString::number(r.conges), QStringLiteral("event_busy"),
             QColor::fromRgba(Theme::indigo));
}
