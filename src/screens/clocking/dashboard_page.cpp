/*
 * Computes and shows the day's attendance dashboard. The static rules of DashboardPageState turn
 * workers, absences and clockings into counters, late arrivals, leaves, a presence rate, mean
 * hours and a trend of the last working days. charger reads through MagasinPointages, keeps the
 * workers AuthService lets the user see, and passes them to calculer; on success it stores the
 * result and emits donneesChanged, on failure it sends a red message and keeps the error text.
 * DashboardPage builds its widgets once in construire. On changed it shows the loading view, the
 * error or the content, and on donneesChanged actualiser refills the widgets, reusing list rows
 * and hiding the spare ones.
 */
#include "screens/clocking/dashboard_page.h"

#include "database/raison_sqlite.h"
#include "models/heures_exactes.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/tache_lancee.h"
#include "widgets/avatar.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/genres.h"
#include "widgets/graphique_barres.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QEvent>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace ReglesPointage;

namespace {

// Short names for the theme colours used across the screen.
constexpr QRgb indigo = Theme::indigo;
constexpr QRgb vert = Theme::success;
constexpr QRgb orange = Theme::warning;
constexpr QRgb gris = Theme::grey600;

const QLocale &francais()
{
    // Built once; the dates and short day names are French whatever the system locale is.
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

DateHeure local(const DateHeure &moment)
{
    // UTC moments become local time, so the late check and the shown HH:mm use local wall-clock
    // time.
    return moment.estUtc() ? moment.toLocal() : moment;
}

// The worker's clockings of the day, or none.
const QList<PointageLu> *pointagesDuJour(const PointagesParTravailleur &pointages, const QString &travailleurId,
                                         QDate jour)
{
    // Null when the worker has no entry, has no entry for that day, or has an entry with an empty
    // list. Callers can therefore treat every non-null result as a day with at least one clocking.
    const auto it = pointages.constFind(travailleurId);
    if (it == pointages.constEnd())
        return nullptr;
    for (const JourDePointages &j : *it)
        if (j.jour == jour)
            return j.pointages.isEmpty() ? nullptr : &j.pointages;
    return nullptr;
}

QString nomComplet(const Travailleur &t)
{
    return t.prenom() + QLatin1Char(' ') + t.nom();
}

QLabel *texte(const QString &contenu, const QString &style, QWidget *parent)
{
    auto *l = new Etiquette(contenu, parent);
    l->setStyleSheet(style);
    return l;
}

QLabel *icone(const QString &nom, QRgb couleur, int taille, QWidget *parent)
{
    auto *l = new Etiquette(parent);
    // The pixmap is drawn at the parent's device pixel ratio, so icons stay sharp on high-density
    // screens.
    l->setPixmap(materialPixmap(nom, QColor::fromRgba(couleur), taille, parent->devicePixelRatioF()));
    return l;
}

// A card's heading: icon and bold title.
QHBoxLayout *entete(const QString &nomIcone, QRgb couleur, const QString &titre, QWidget *parent)
{
    // Returned without a parent; the caller adds it to its own layout.
    auto *rangee = new QHBoxLayout;
    rangee->setSpacing(8);
    rangee->addWidget(icone(nomIcone, couleur, 22, parent));
    auto *t = texte(titre, QStringLiteral("font-size: 15px; font-weight: 600;"), parent);
    // liste finds this label again through its object name "titre".
    t->setObjectName(QStringLiteral("titre"));
    rangee->addWidget(t, 1);
    return rangee;
}

} // namespace

// ---- Pure rules ----

QList<QDate> DashboardPageState::joursDeTendance(QDate aujourdhui, const QSet<QString> &feriesDates,
                                                  const QSet<QString> &feriesRecurrents)
{
    // Walks back from today, prepending each kept day, so the list ends oldest first. It stops
    // after joursTendance days, at premierJourTendance, or on an invalid date.
    QList<QDate> jours;
    // Calendar days, not spans of seconds: a clock change does not move the day.
    for (QDate d = aujourdhui; d.isValid() && d >= premierJourTendance() && jours.size() < joursTendance;
         d = d.addDays(-1)) {
        // Saturday (6) and Sunday (7) are skipped, so the Friday before a Monday comes right after
        // it in the list.
        if (d.dayOfWeek() > 5)
            continue;
        // A holiday matches either its full date or, for recurring ones, its month and day in
        // every year.
        if (feriesDates.contains(d.toString(QStringLiteral("yyyy-MM-dd")))
            || feriesRecurrents.contains(d.toString(QStringLiteral("MM-dd"))))
            continue;
        jours.prepend(d);
    }
    return jours;
}

bool DashboardPageState::estEnRetard(const DateHeure &arrivee)
{
    // Late means after 07:30 local time, to the minute: 07:30:59 is on time, 07:31 and 08:00 are
    // late.
    const QTime h = local(arrivee).heure();
    return h.hour() > 7 || (h.hour() == 7 && h.minute() > 30);
}

DashboardPageState::Donnees DashboardPageState::calculer(QDate aujourdhui, const QList<Travailleur> &travailleurs,
                                                         const QList<Absence> &absences,
                                                         const PointagesParTravailleur &pointages,
                                                         const QList<QDate> &jours)
{
    Donnees d;
    d.jour = aujourdhui;
    // Counts every worker passed in, those on leave included; this is the base of the presence
    // rate.
    d.visibles = int(travailleurs.size());
    // Refused requests are left out by the shared rule; approved and pending ones count.
    const QHash<QString, Absence> absencesDuJour =
        absencesParTravailleur(absences, aujourdhui.toString(QStringLiteral("yyyy-MM-dd")));
    qint64 minutesTotal = 0;
    int joursComplets = 0;
    for (const Travailleur &t : travailleurs) {
        // Leave comes first: a worker on leave counts only as on leave and is left out of the
        // clocking counters, late arrivals and mean hours, even with clockings of the day.
        if (const auto a = absencesDuJour.constFind(t.id()); a != absencesDuJour.constEnd()) {
            ++d.compteurs.enConge;
            d.conges.append(Conge{t, *a});
            continue;
        }
        const QList<PointageLu> *jour = pointagesDuJour(pointages, t.id(), aujourdhui);
        // A worker with no clocking today counts as not clocked.
        if (!jour) {
            ++d.compteurs.nonPointes;
            continue;
        }
        // The day's list is never empty here, because pointagesDuJour gives null for empty days;
        // the last clocking's type picks the counter.
        switch (dernierType(*jour)->valeur()) {
        case TypePointage::arrivee:
        case TypePointage::finPause:
            ++d.compteurs.presents;
            break;
        case TypePointage::debutPause:
            ++d.compteurs.enPause;
            break;
        case TypePointage::finJournee:
            ++d.compteurs.termines;
            break;
        case TypePointage::chomageTechnique:
            ++d.compteurs.chomage;
            break;
        case TypePointage::absent:
            ++d.compteurs.absents;
            break;
        }
        // Only the day's first arrival is checked, so a return after leaving does not count as
        // late.
        if (const auto arrivee = premier(*jour, TypePointage::arrivee); arrivee && estEnRetard(arrivee->horodatage))
            d.retards.append(Retard{t, arrivee->horodatage});
        // Only days with a worked-minutes value count in the mean: 480 and 420 minutes make 900 /
        // 60 / 2 = 7.5 h.
        if (const auto minutes = minutesTravailleesDuJour(*jour)) {
            minutesTotal += *minutes;
            ++joursComplets;
        }
    }
    d.moyenneHeures = joursComplets > 0 ? double(minutesTotal) / 60.0 / joursComplets : 0.0;
    d.minutesTermines = minutesTotal;
    d.joursTermines = joursComplets;

    // Every visible worker counts in the trend, those on leave today included.
    for (const QDate &jour : jours) {
        JourStats stats;
        stats.date = DateHeure::local(jour.year(), jour.month(), jour.day());
        qint64 minutes = 0;
        for (const Travailleur &t : travailleurs) {
            const QList<PointageLu> *p = pointagesDuJour(pointages, t.id(), jour);
            // A worker counts as present on a trend day with any clocking. A day without a
            // worked-minutes value adds 0 minutes but still counts the worker.
            if (!p)
                continue;
            ++stats.presents;
            minutes += minutesTravailleesDuJour(*p).value_or(0);
        }
        stats.heures = double(minutes) / 60.0;
        stats.minutes = minutes;
        d.tendance.append(stats);
    }
    return d;
}

double DashboardPageState::fractionPresence(const Compteurs &c, int visibles)
{
    // No visible worker gives 0 rather than a division by zero.
    if (visibles <= 0)
        return 0;
    // Present means working, on a break or done for the day; absent, idle, on leave and not
    // clocked all count against the rate.
    return double(c.presents + c.enPause + c.termines) / double(visibles);
}

QString DashboardPageState::texteTaux(const Compteurs &c, int visibles)
{
    if (visibles <= 0)
        return QStringLiteral("—");
    // In integers, halves away from zero.
    const qint64 n = c.presents + c.enPause + c.termines;
    // (200n + v) / 2v is 100n / v rounded, halves up: n = 1, v = 8 gives 208 / 16 = 13 %; n = 2, v
    // = 3 gives 403 / 6 = 67 %.
    return QString::number((200 * n + visibles) / (2 * qint64(visibles))) + QLatin1Char('%');
}

QString DashboardPageState::texteHeures(qint64 minutes, qint64 jours)
{
    // The day count is at least 1, so no finished day divides by 1 instead of 0.
    return HeuresExactes::uneDecimale(minutes, qMax<qint64>(jours, 1)) + QLatin1Char('h');
}

QString DashboardPageState::texteDate(QDate jour)
{
    // Full French weekday, day, month name and year.
    return francais().toString(jour, QStringLiteral("dddd d MMMM yyyy"));
}

QString DashboardPageState::texteJourCourt(QDate jour)
{
    return francais().toString(jour, QStringLiteral("ddd"));
}

// ---- Load ----

DashboardPageState::DashboardPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); })
{
}

void DashboardPageState::initState()
{
    // The load runs as a task handed to lancer; initState returns without waiting for it.
    lancer(charger());
}

QCoro::Task<> DashboardPageState::charger()
{
    // Today is read once, before any await, so every read and every rule of this load uses the
    // same day.
    const QDate aujourdhui = DevMode::instance().aujourdhui();
    co_await m_chargement.charger<Donnees>(
        [aujourdhui]() -> QCoro::Task<Donnees> {
            MagasinPointages &db = MagasinPointages::instance();
            const MagasinPointages::LectureTableauDeBord lecture =
                co_await db.lireTableauDeBord(aujourdhui.toString(QStringLiteral("yyyy-MM-dd")));
            QList<Travailleur> visibles;
            QStringList ids;
            for (const Travailleur &t : lecture.travailleurs) {
                // A worker the user may not see, judged by his groups, is dropped. His id stays
                // out of the clocking read, so he appears nowhere on the screen.
                if (!AuthService::instance().canSeeTravailleur(lecture.groupesParTravailleur.value(t.id())))
                    continue;
                visibles.append(t);
                ids.append(t.id());
            }
            const QList<QDate> jours = joursDeTendance(aujourdhui, lecture.feriesDates, lecture.feriesRecurrents);
            // One read over the whole span, today included even when today is not a working day.
            const QDate debut = jours.isEmpty() ? aujourdhui : std::min(jours.first(), aujourdhui);
            const PointagesParTravailleur pointages = co_await db.getPointagesParPeriode(
                DateHeure::local(debut.year(), debut.month(), debut.day()),
                DateHeure::local(aujourdhui.year(), aujourdhui.month(), aujourdhui.day()), ids);
            co_return calculer(aujourdhui, visibles, lecture.absences, pointages, jours);
        },
        [this](Donnees donnees) {
            // The error is cleared with the new data, so when the load ends the changed handler
            // shows the content and not a past failure.
            m_erreur.reset();
            m_donnees = std::move(donnees);
            m_charge = true;
            Q_EMIT donneesChanged();
        },
        [this](const QString &raison) {
            // The same red text goes out through the message signal and as a snack bar through the
            // host.
            const QString texte = Chargement::texteErreur(raison);
            const QColor rouge = QColor::fromRgba(Theme::error);
            Q_EMIT message(texte, rouge);
            SnackBarOptions options;
            options.background = rouge;
            m_hote->message(texte, SnackKind::Info, options);
        },
        // The screen shows the failure in its own body: it must be known when the screen
        // refreshes at the end of the load.
        [this](const QString &raison) { m_erreur = Chargement::texteErreur(raison); });
}

// ---- Screen ----

DashboardPage::DashboardPage(QWidget *parent) : QWidget(parent), m_state(new DashboardPageState(HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("DashboardPage"));
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    // Indigo title bar with a back button and a refresh action.
    auto *barre = new TitleBar(titre(), this);
    barre->setColours(QColor::fromRgba(indigo), Qt::white);
    barre->setBackButton();
    racine->addWidget(barre);
    auto *boutonActualiser = barre->addAction(QStringLiteral("refresh"), QStringLiteral("Actualiser"));
    boutonActualiser->setObjectName(QStringLiteral("actualiser"));
    // The button and F5 both start a new load. F5 answers only while the focus is inside this
    // page.
    connect(boutonActualiser, &QToolButton::clicked, m_state, [this] { lancer(m_state->charger()); });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, m_state, [this] { lancer(m_state->charger()); });

    m_corps = corpsAvecChargement(this);
    m_erreur = new Etiquette(m_corps);
    m_erreur->setObjectName(QStringLiteral("erreur"));
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(QColor::fromRgba(Theme::error).name()));
    // The stack holds the loading view from corpsAvecChargement at index 0, then the error label,
    // then the scrolling content.
    m_corps->addWidget(m_erreur);
    m_defilement = new QScrollArea(m_corps);
    arretSiRienDAutre(m_defilement);
    m_defilement->setObjectName(QStringLiteral("contenu"));
    // Resizable, so the content takes the scroll area's width and scrolls only vertically when
    // taller.
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_corps->addWidget(m_defilement);
    racine->addWidget(m_corps, 1);
    // Runs after m_defilement exists, because construire ends by putting the content into it.
    construire();

    // Loading wins over an error, and an error over the content.
    connect(m_state, &DashboardPageState::changed, this, [this] {
        if (m_state->chargement())
            m_corps->setCurrentIndex(0);
        else if (m_state->erreur()) {
            m_erreur->setText(*m_state->erreur());
            m_corps->setCurrentWidget(m_erreur);
        } else
            m_corps->setCurrentWidget(m_defilement);
    });
    // The widgets are refilled only when new data arrives, not on every change of the loading
    // state.
    connect(m_state, &DashboardPageState::donneesChanged, this, [this] { actualiser(); });

    // Called last, so every connection above is in place before the load emits anything.
    m_state->initState();
}

QWidget *DashboardPage::statCard(const QString &libelle, QRgb couleur, const QString &nomIcone, QWidget *parent,
                                 QLabel **valeur)
{
    // The card's object name is "compteur_" followed by its label.
    auto *carte = new Card(parent);
    carte->setObjectName(QStringLiteral("compteur_") + libelle);
    auto *col = carte->contentLayout();
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(4);
    col->addWidget(icone(nomIcone, couleur, 28, carte), 0, Qt::AlignHCenter);
    *valeur = texte(QStringLiteral("0"),
                    QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(QColor::fromRgba(couleur).name()),
                    carte);
    (*valeur)->setObjectName(QStringLiteral("valeur"));
    // The value label is handed back through valeur so actualiser can set its number later.
    col->addWidget(*valeur, 0, Qt::AlignHCenter);
    col->addWidget(texte(libelle, QStringLiteral("font-size: 11px;"), carte), 0, Qt::AlignHCenter);
    return carte;
}

DashboardPage::Liste DashboardPage::liste(const QString &nom, const QString &nomIcone, QRgb couleur, QWidget *parent)
{
    // The title is left empty here; actualiser sets it with the count.
    Liste l;
    l.carte = new Card(parent);
    l.carte->setObjectName(nom);
    l.colonne = l.carte->contentLayout();
    l.colonne->setContentsMargins(16, 12, 16, 12);
    auto *rangee = entete(nomIcone, couleur, QString(), l.carte);
    // Found from the card, which is the parent entete gave the label; this is the only "titre"
    // label the card holds at this point.
    l.titre = l.carte->findChild<QLabel *>(QStringLiteral("titre"));
    l.colonne->addLayout(rangee);
    // Hidden until actualiser has rows to show.
    l.carte->hide();
    return l;
}

DashboardPage::LigneTravailleur &DashboardPage::ligne(Liste &l, int index, QColor fondAvatar, const QString &styleDroite)
{
    // Rows are created on demand until index exists, then reused from one refresh to the next;
    // none is ever deleted. The avatar colour and the right-hand style apply only when a row is
    // created. The returned reference points into l.lignes, so it must not be kept across a call
    // that appends a row.
    while (l.lignes.size() <= index) {
        LigneTravailleur n;
        n.ligne = new QWidget(l.carte);
        auto *rangee = new QHBoxLayout(n.ligne);
        rangee->setContentsMargins(0, 4, 0, 4);
        rangee->setSpacing(12);
        n.avatar = new InitialsAvatar(QString(), fondAvatar, 36, n.ligne);
        rangee->addWidget(n.avatar);
        n.nom = new Etiquette(n.ligne);
        n.nom->setObjectName(QStringLiteral("nom"));
        // Plain text, so names are shown as typed and never read as markup.
        n.nom->setTextFormat(Qt::PlainText);
        rangee->addWidget(n.nom, 1);
        n.droite = texte(QString(), styleDroite, n.ligne);
        n.droite->setTextFormat(Qt::PlainText);
        rangee->addWidget(n.droite);
        l.colonne->addWidget(n.ligne);
        l.lignes.append(n);
    }
    return l.lignes[index];
}

void DashboardPage::construire()
{
    auto *contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("tableau"));
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(12);

    m_date = texte(QString(), QStringLiteral("font-size: 16px; font-weight: 600;"), contenu);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setAlignment(Qt::AlignCenter);
    colonne->addWidget(m_date);

    struct Compteur
    {
        QString libelle;
        QRgb couleur;
        QString icone;
    };
    // The order of this array must match the values array in actualiser, which fills m_compteurs
    // by index.
    const Compteur compteurs[] = {
        {QStringLiteral("Présents"), vert, QStringLiteral("check_circle")},
        {QStringLiteral("En pause"), orange, QStringLiteral("pause_circle")},
        {QStringLiteral("Terminés"), Theme::error, QStringLiteral("stop_circle")},
        {QStringLiteral("Absents"), Theme::purple, QStringLiteral("person_off")},
        {QStringLiteral("Chômage"), Theme::darkRed, QStringLiteral("block")},
        {QStringLiteral("En congé"), indigo, QStringLiteral("event_busy")},
        {QStringLiteral("Non pointés"), Theme::grey500, QStringLiteral("radio_button_unchecked")},
    };
    auto *grille = new QGridLayout;
    grille->setSpacing(8);
    for (int i = 0; i < int(std::size(compteurs)); ++i) {
        const Compteur &k = compteurs[i];
        QLabel *valeur = nullptr;
        // Three to a row: the seven counters take rows 0 to 2, the last one holding a single card.
        grille->addWidget(statCard(k.libelle, k.couleur, k.icone, contenu, &valeur), i / 3, i % 3);
        m_compteurs.append(valeur);
    }
    // Equal stretch keeps the three columns the same width.
    for (int i = 0; i < 3; ++i)
        grille->setColumnStretch(i, 1);
    colonne->addLayout(grille);

    // Presence rate and mean hours.
    auto *taux = new Card(contenu);
    taux->setObjectName(QStringLiteral("carteTaux"));
    auto *colTaux = taux->contentLayout();
    colTaux->setContentsMargins(16, 12, 16, 12);
    colTaux->setSpacing(8);
    auto *rangeeTaux = entete(QStringLiteral("pie_chart"), vert, QStringLiteral("Taux de présence"), taux);
    m_taux = texte(QString(), QStringLiteral("color: %1; font-size: 24px; font-weight: bold;").arg(QColor::fromRgba(vert).name()),
                   taux);
    m_taux->setObjectName(QStringLiteral("taux"));
    rangeeTaux->addWidget(m_taux);
    colTaux->addLayout(rangeeTaux);
    m_barreTaux = new QProgressBar(taux);
    m_barreTaux->setObjectName(QStringLiteral("barreTaux"));
    // A range of 0 to 1000 gives the bar steps of a tenth of a percent.
    m_barreTaux->setRange(0, 1000);
    m_barreTaux->setTextVisible(false);
    m_barreTaux->setFixedHeight(12);
    m_barreTaux->setStyleSheet(QStringLiteral("QProgressBar { background: " THEME_CSS_GREY200 "; border: none; border-radius: 6px; } "
                                              "QProgressBar::chunk { background: %1; border-radius: 6px; }")
                                   .arg(QColor::fromRgba(vert).name()));
    // Hidden until there is at least one visible worker.
    m_barreTaux->hide();
    colTaux->addWidget(m_barreTaux);
    m_moyenne = texte(QString(), QStringLiteral("color: %1; font-size: 13px;").arg(QColor::fromRgba(gris).name()), taux);
    m_moyenne->setObjectName(QStringLiteral("moyenne"));
    colTaux->addWidget(m_moyenne);
    colonne->addWidget(taux);

    // Trend of the last working days: the chart and, under each bar, its count of workers.
    auto *carteTendance = new Card(contenu);
    carteTendance->setObjectName(QStringLiteral("carteTendance"));
    auto *colTendance = carteTendance->contentLayout();
    colTendance->setContentsMargins(16, 12, 16, 12);
    colTendance->setSpacing(8);
    colTendance->addLayout(entete(QStringLiteral("trending_up"), indigo, QStringLiteral("Tendance hebdo"), carteTendance));
    m_graphique = new GraphiqueBarres(carteTendance);
    m_graphique->setObjectName(QStringLiteral("graphique"));
    m_graphique->setFixedHeight(200);
    m_graphique->setMarge(1.2);
    m_graphique->setLargeurBarre(20);
    // The tooltip for bar i gives that trend day's hours; an index past the trend gives no
    // tooltip.
    m_graphique->setInfobulle([this](int i) {
        const auto &t = m_state->tendance();
        return i < t.size() ? DashboardPageState::texteHeures(t[i].minutes) : QString();
    });
    colTendance->addWidget(m_graphique);
    m_rangeePresents = new QWidget(carteTendance);
    m_rangeePresents->setObjectName(QStringLiteral("rangeePresents"));
    // One cell for each possible trend day, made once; placerPresents hides those past the current
    // number of bars.
    for (int i = 0; i < DashboardPageState::joursTendance; ++i) {
        auto *cellule = new QWidget(m_rangeePresents);
        cellule->setObjectName(QStringLiteral("colonnePresents_%1").arg(i));
        auto *col = new QVBoxLayout(cellule);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        auto *n = texte(QString(), QStringLiteral("font-size: 12px; font-weight: bold;"), cellule);
        n->setObjectName(QStringLiteral("presents_%1").arg(i));
        n->setAlignment(Qt::AlignHCenter);
        col->addWidget(n);
        auto *mot = texte(QStringLiteral("prés."), QStringLiteral("font-size: 10px; color: " THEME_CSS_GREY600 ";"), cellule);
        mot->setAlignment(Qt::AlignHCenter);
        col->addWidget(mot);
        m_colonnesPresents.append(cellule);
        m_presents.append(n);
    }
    // The row has no layout and its cells are placed by hand, so its fixed height is the tallest
    // cell's hint.
    int hauteur = 0;
    for (QWidget *c : std::as_const(m_colonnesPresents))
        hauteur = std::max(hauteur, c->sizeHint().height());
    m_rangeePresents->setFixedHeight(hauteur);
    colTendance->addWidget(m_rangeePresents);
    // Each count sits under its bar, whatever the width and the value labels' gutter.
    connect(m_graphique, &GraphiqueBarres::zoneChangee, this, [this] { placerPresents(); });
    // Moving or resizing the row also places the cells again, through eventFilter.
    m_rangeePresents->installEventFilter(this);
    colonne->addWidget(carteTendance);

    m_retards = liste(QStringLiteral("carteRetards"), QStringLiteral("warning"), orange, contenu);
    colonne->addWidget(m_retards.carte);
    m_conges = liste(QStringLiteral("carteConges"), QStringLiteral("event_busy"), indigo, contenu);
    colonne->addWidget(m_conges.carte);
    colonne->addStretch();
    m_defilement->setWidget(contenu);
}

bool DashboardPage::eventFilter(QObject *objet, QEvent *event)
{
    if (objet == m_rangeePresents && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placerPresents();
    // The event always goes on to the base class; the filter only watches.
    return QWidget::eventFilter(objet, event);
}

void DashboardPage::placerPresents()
{
    const int n = int(m_graphique->barres().size());
    const QRectF zone = m_graphique->zoneTrace();
    // One slot per bar across the plot area: 500 px for 5 bars gives 100 px cells. With no bars
    // every cell is hidden below.
    const double creneau = n > 0 ? zone.width() / n : 0;
    // The chart and the row share their parent: their x positions differ by their offsets.
    const int decalage = m_graphique->x() - m_rangeePresents->x();
    for (int i = 0; i < m_colonnesPresents.size(); ++i) {
        QWidget *c = m_colonnesPresents[i];
        if (i >= n) {
            c->hide();
            continue;
        }
        const int largeur = std::max(1, int(std::floor(creneau)));
        // The bar's centre in chart coordinates plus the offset gives row coordinates. A centre of
        // 150 px and a 100 px cell put the cell at x = 100.
        const int centre = int(std::lround(m_graphique->centreBarre(i))) + decalage;
        c->setGeometry(centre - largeur / 2, 0, largeur, m_rangeePresents->height());
        c->show();
    }
}

void DashboardPage::actualiser()
{
    const auto &d = m_state->donnees();
    m_date->setText(DashboardPageState::texteDate(d.jour));
    const auto &c = d.compteurs;
    // The same order as the counter cards in construire.
    const int valeurs[] = {c.presents, c.enPause, c.termines, c.absents, c.chomage, c.enConge, c.nonPointes};
    for (int i = 0; i < m_compteurs.size(); ++i)
        m_compteurs[i]->setText(QString::number(valeurs[i]));

    m_taux->setText(DashboardPageState::texteTaux(c, d.visibles));
    // The fraction times 1000, rounded: 5 present out of 8 gives 625 of the bar's 1000.
    m_barreTaux->setValue(int(std::lround(DashboardPageState::fractionPresence(c, d.visibles) * 1000.0)));
    m_barreTaux->setVisible(d.visibles >= 1);
    m_moyenne->setText(QStringLiteral("Heures moy. (terminés) : ") + DashboardPageState::texteHeures(d.minutesTermines, d.joursTermines));

    QList<GraphiqueBarres::Barre> barres;
    for (const auto &j : d.tendance)
        barres.append({j.heures, QColor::fromRgba(indigo), DashboardPageState::texteJourCourt(j.date.date()), QString()});
    m_graphique->setBarres(barres);
    for (int i = 0; i < m_presents.size(); ++i)
        m_presents[i]->setText(i < d.tendance.size() ? QString::number(d.tendance[i].presents) : QString());
    // Called after setBarres, so the cells follow the new bar count.
    placerPresents();

    const QString styleHeure = QStringLiteral("color: %1; font-weight: bold;").arg(QColor::fromRgba(orange).name());
    for (int i = 0; i < d.retards.size(); ++i) {
        const auto &r = d.retards[i];
        // A row can come from an earlier refresh, so its object name is set again from this
        // worker's id.
        LigneTravailleur &l = ligne(m_retards, i, QColor::fromRgba(0xFFFFB74D), styleHeure);
        l.ligne->setObjectName(QStringLiteral("ligne_") + r.travailleur.id());
        l.avatar->setInitials(r.travailleur.initiales());
        l.nom->setText(nomComplet(r.travailleur));
        l.droite->setObjectName(QStringLiteral("heure"));
        // The first arrival's local time, as HH:mm.
        l.droite->setText(local(r.heure).heure().toString(QStringLiteral("HH:mm")));
        l.ligne->show();
    }
    // Rows left from a longer earlier list are hidden and kept for reuse.
    for (int i = int(d.retards.size()); i < m_retards.lignes.size(); ++i)
        m_retards.lignes[i].ligne->hide();
    m_retards.titre->setText(QStringLiteral("Retards aujourd'hui (%1)").arg(d.retards.size()));
    // The card shows only when someone arrived late.
    m_retards.carte->setVisible(!d.retards.isEmpty());

    const QString styleType = QStringLiteral("color: %1; background: #E8EAF6; border-radius: 8px; padding: 2px 8px; "
                                             "font-size: 11px;")
                                  .arg(QColor::fromRgba(indigo).name());
    for (int i = 0; i < d.conges.size(); ++i) {
        const auto &cg = d.conges[i];
        LigneTravailleur &l = ligne(m_conges, i, QColor::fromRgba(0xFF7986CB), styleType);
        l.ligne->setObjectName(QStringLiteral("ligne_") + cg.travailleur.id());
        l.avatar->setInitials(cg.travailleur.initiales());
        l.nom->setText(nomComplet(cg.travailleur));
        l.droite->setObjectName(QStringLiteral("type"));
        // The leave's type is shown through Genres::libelle.
        l.droite->setText(Genres::libelle(cg.absence.type()));
        l.ligne->show();
    }
    for (int i = int(d.conges.size()); i < m_conges.lignes.size(); ++i)
        m_conges.lignes[i].ligne->hide();
    m_conges.titre->setText(QStringLiteral("En congé aujourd'hui (%1)").arg(d.conges.size()));
    // The card shows only when someone is on leave today.
    m_conges.carte->setVisible(!d.conges.isEmpty());
}
