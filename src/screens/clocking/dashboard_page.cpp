#include "screens/clocking/dashboard_page.h"

#include "database/raison_sqlite.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "widgets/avatar.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <exception>

using namespace ReglesPointage;

namespace {

constexpr QRgb indigo = 0xFF3F51B5;
constexpr QRgb vert = 0xFF4CAF50;
constexpr QRgb orange = 0xFFFF9800;
constexpr QRgb gris = 0xFF757575;

const QLocale &francais()
{
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

DateHeure local(const DateHeure &moment)
{
    return moment.estUtc() ? moment.toLocal() : moment;
}

// The worker's clockings of the day, or none.
const QList<PointageLu> *pointagesDuJour(const PointagesParTravailleur &pointages, const QString &travailleurId,
                                         QDate jour)
{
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
    l->setPixmap(materialPixmap(nom, QColor::fromRgba(couleur), taille, parent->devicePixelRatioF()));
    return l;
}

// A card's heading: icon and bold title.
QHBoxLayout *entete(const QString &nomIcone, QRgb couleur, const QString &titre, QWidget *parent)
{
    auto *rangee = new QHBoxLayout;
    rangee->setSpacing(8);
    rangee->addWidget(icone(nomIcone, couleur, 22, parent));
    auto *t = texte(titre, QStringLiteral("font-size: 15px; font-weight: 600;"), parent);
    t->setObjectName(QStringLiteral("titre"));
    rangee->addWidget(t, 1);
    return rangee;
}

// One line of the late and leave lists: avatar, full name and what is on the right.
QWidget *ligneTravailleur(const Travailleur &t, QColor fondAvatar, QWidget *droite, QWidget *parent)
{
    auto *ligne = new QWidget(parent);
    ligne->setObjectName(QStringLiteral("ligne_") + t.id());
    auto *rangee = new QHBoxLayout(ligne);
    rangee->setContentsMargins(0, 4, 0, 4);
    rangee->setSpacing(12);
    rangee->addWidget(new InitialsAvatar(t.initiales(), fondAvatar, 36, ligne));
    auto *nom = new Etiquette(nomComplet(t), ligne);
    nom->setObjectName(QStringLiteral("nom"));
    rangee->addWidget(nom, 1);
    droite->setParent(ligne);
    rangee->addWidget(droite);
    return ligne;
}

} // namespace

// ---- Pure rules ----

QList<QDate> DashboardPageState::joursDeTendance(QDate aujourdhui, const QSet<QString> &feriesDates,
                                                  const QSet<QString> &feriesRecurrents)
{
    QList<QDate> jours;
    // Calendar days, not spans of seconds: a clock change does not move the day.
    for (QDate d = aujourdhui; d.isValid() && d >= premierJourTendance() && jours.size() < joursTendance;
         d = d.addDays(-1)) {
        if (d.dayOfWeek() > 5)
            continue;
        if (feriesDates.contains(d.toString(QStringLiteral("yyyy-MM-dd")))
            || feriesRecurrents.contains(d.toString(QStringLiteral("MM-dd"))))
            continue;
        jours.prepend(d);
    }
    return jours;
}

bool DashboardPageState::estEnRetard(const DateHeure &arrivee)
{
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
    d.visibles = int(travailleurs.size());
    // Refused requests are left out by the shared rule; approved and pending ones count.
    const QHash<QString, Absence> absencesDuJour =
        absencesParTravailleur(absences, aujourdhui.toString(QStringLiteral("yyyy-MM-dd")));
    qint64 minutesTotal = 0;
    int joursComplets = 0;
    for (const Travailleur &t : travailleurs) {
        if (const auto a = absencesDuJour.constFind(t.id()); a != absencesDuJour.constEnd()) {
            ++d.compteurs.enConge;
            d.conges.append(Conge{t, *a});
            continue;
        }
        const QList<PointageLu> *jour = pointagesDuJour(pointages, t.id(), aujourdhui);
        if (!jour) {
            ++d.compteurs.nonPointes;
            continue;
        }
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
        if (const auto arrivee = premier(*jour, TypePointage::arrivee); arrivee && estEnRetard(arrivee->horodatage))
            d.retards.append(Retard{t, arrivee->horodatage});
        if (const auto minutes = minutesTravailleesDuJour(*jour)) {
            minutesTotal += *minutes;
            ++joursComplets;
        }
    }
    d.moyenneHeures = joursComplets > 0 ? double(minutesTotal) / 60.0 / joursComplets : 0.0;

    // Every visible worker counts in the trend, those on leave today included.
    for (const QDate &jour : jours) {
        JourStats stats;
        stats.date = DateHeure::local(jour.year(), jour.month(), jour.day());
        qint64 minutes = 0;
        for (const Travailleur &t : travailleurs) {
            const QList<PointageLu> *p = pointagesDuJour(pointages, t.id(), jour);
            if (!p)
                continue;
            ++stats.presents;
            minutes += minutesTravailleesDuJour(*p).value_or(0);
        }
        stats.heures = double(minutes) / 60.0;
        d.tendance.append(stats);
    }
    return d;
}

double DashboardPageState::fractionPresence(const Compteurs &c, int visibles)
{
    if (visibles <= 0)
        return 0;
    return double(c.presents + c.enPause + c.termines) / double(visibles);
}

QString DashboardPageState::texteTaux(const Compteurs &c, int visibles)
{
    if (visibles <= 0)
        return QStringLiteral("—");
    // Whole numbers: the half is exact, std::round takes it away from zero.
    return QString::number(qint64(std::round(100.0 * double(c.presents + c.enPause + c.termines) / double(visibles))))
        + QLatin1Char('%');
}

QString DashboardPageState::texteHeures(double heures)
{
    const double dixiemes = std::round(heures * 10.0);
    return QString::number(dixiemes / 10.0, 'f', 1) + QLatin1Char('h');
}

QString DashboardPageState::texteDate(QDate jour)
{
    return francais().toString(jour, QStringLiteral("dddd d MMMM yyyy"));
}

QString DashboardPageState::texteJourCourt(QDate jour)
{
    return francais().toString(jour, QStringLiteral("ddd"));
}

// ---- Load ----

DashboardPageState::DashboardPageState(QObject *parent) : QObject(parent) {}

void DashboardPageState::initState()
{
    charger();
}

QCoro::Task<> DashboardPageState::charger()
{
    const quint64 generation = ++m_generation;
    m_chargement = true;
    Q_EMIT changed();

    QPointer<DashboardPageState> self(this);
    auto &db = DatabaseHelper::instance();
    const QDate aujourdhui = DevMode::instance().aujourdhui();
    std::optional<Donnees> donnees;
    std::exception_ptr panne;
    try {
        const DatabaseHelper::LectureTableauDeBord lecture =
            co_await db.lireTableauDeBord(aujourdhui.toString(QStringLiteral("yyyy-MM-dd")));
        if (!self || generation != m_generation)
            co_return;
        QList<Travailleur> visibles;
        QStringList ids;
        for (const Travailleur &t : lecture.travailleurs) {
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
        if (!self || generation != m_generation)
            co_return;
        donnees = calculer(aujourdhui, visibles, lecture.absences, pointages, jours);
    } catch (...) {
        panne = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    m_chargement = false;
    if (panne || !donnees) {
        m_erreur = QStringLiteral("Erreur de chargement : ")
            + (panne ? texteErreur(panne) : QStringLiteral("erreur inconnue"));
        Q_EMIT changed();
        const QColor rouge = QColor::fromRgba(Theme::error);
        Q_EMIT message(*m_erreur, rouge);
        if (m_hote) {
            SnackBarOptions options;
            options.background = rouge;
            SnackBar::show(m_hote, *m_erreur, SnackKind::Info, options);
        }
        co_return;
    }
    m_erreur.reset();
    m_donnees = std::move(*donnees);
    m_charge = true;
    Q_EMIT donneesChanged();
    Q_EMIT changed();
}

// ---- Screen ----

DashboardPage::DashboardPage(QWidget *parent) : QWidget(parent), m_state(new DashboardPageState(this))
{
    m_state->setHote(this);
    setObjectName(QStringLiteral("DashboardPage"));
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    auto *barre = new TitleBar(titre(), this);
    barre->setColours(QColor::fromRgba(indigo), Qt::white);
    barre->setBackButton();
    racine->addWidget(barre);
    auto *actualiser = barre->addAction(QStringLiteral("refresh"), QStringLiteral("Actualiser"));
    actualiser->setObjectName(QStringLiteral("actualiser"));
    connect(actualiser, &QToolButton::clicked, m_state, [this] { m_state->charger(); });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, m_state, [this] { m_state->charger(); });

    m_corps = corpsAvecChargement(this);
    m_erreur = new Etiquette(m_corps);
    m_erreur->setObjectName(QStringLiteral("erreur"));
    m_erreur->setAlignment(Qt::AlignCenter);
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: %1; padding: 24px;").arg(QColor::fromRgba(Theme::error).name()));
    m_corps->addWidget(m_erreur);
    m_defilement = new QScrollArea(m_corps);
    m_defilement->setObjectName(QStringLiteral("contenu"));
    m_defilement->setWidgetResizable(true);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_corps->addWidget(m_defilement);
    racine->addWidget(m_corps, 1);

    connect(m_state, &DashboardPageState::changed, this, [this] {
        if (m_state->chargement())
            m_corps->setCurrentIndex(0);
        else if (m_state->erreur()) {
            m_erreur->setText(*m_state->erreur());
            m_corps->setCurrentWidget(m_erreur);
        } else
            m_corps->setCurrentWidget(m_defilement);
    });
    connect(m_state, &DashboardPageState::donneesChanged, this, [this] { build(); });

    m_state->initState();
}

QWidget *DashboardPage::statCard(const QString &libelle, int nombre, QRgb couleur, const QString &nomIcone,
                                 QWidget *parent)
{
    auto *carte = new Card(parent);
    carte->setObjectName(QStringLiteral("compteur_") + libelle);
    auto *col = carte->contentLayout();
    col->setContentsMargins(8, 12, 8, 12);
    col->setSpacing(4);
    col->addWidget(icone(nomIcone, couleur, 28, carte), 0, Qt::AlignHCenter);
    auto *valeur = texte(QString::number(nombre),
                         QStringLiteral("color: %1; font-size: 22px; font-weight: bold;").arg(QColor::fromRgba(couleur).name()),
                         carte);
    valeur->setObjectName(QStringLiteral("valeur"));
    col->addWidget(valeur, 0, Qt::AlignHCenter);
    col->addWidget(texte(libelle, QStringLiteral("font-size: 11px;"), carte), 0, Qt::AlignHCenter);
    return carte;
}

void DashboardPage::build()
{
    const auto &d = m_state->donnees();
    auto *contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("tableau"));
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(12);

    auto *date = texte(DashboardPageState::texteDate(d.jour), QStringLiteral("font-size: 16px; font-weight: 600;"), contenu);
    date->setObjectName(QStringLiteral("date"));
    date->setAlignment(Qt::AlignCenter);
    colonne->addWidget(date);

    struct Compteur
    {
        QString libelle;
        int nombre;
        QRgb couleur;
        QString icone;
    };
    const auto &c = d.compteurs;
    const Compteur compteurs[] = {
        {QStringLiteral("Présents"), c.presents, vert, QStringLiteral("check_circle")},
        {QStringLiteral("En pause"), c.enPause, orange, QStringLiteral("pause_circle")},
        {QStringLiteral("Terminés"), c.termines, 0xFFF44336, QStringLiteral("stop_circle")},
        {QStringLiteral("Absents"), c.absents, 0xFF9C27B0, QStringLiteral("person_off")},
        {QStringLiteral("Chômage"), c.chomage, 0xFF8B0000, QStringLiteral("block")},
        {QStringLiteral("En congé"), c.enConge, indigo, QStringLiteral("event_busy")},
        {QStringLiteral("Non pointés"), c.nonPointes, 0xFF9E9E9E, QStringLiteral("radio_button_unchecked")},
    };
    auto *grille = new QGridLayout;
    grille->setSpacing(8);
    for (int i = 0; i < int(std::size(compteurs)); ++i) {
        const Compteur &k = compteurs[i];
        grille->addWidget(statCard(k.libelle, k.nombre, k.couleur, k.icone, contenu), i / 3, i % 3);
    }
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
    auto *valeurTaux = texte(DashboardPageState::texteTaux(c, d.visibles),
                             QStringLiteral("color: %1; font-size: 24px; font-weight: bold;").arg(QColor::fromRgba(vert).name()),
                             taux);
    valeurTaux->setObjectName(QStringLiteral("taux"));
    rangeeTaux->addWidget(valeurTaux);
    colTaux->addLayout(rangeeTaux);
    if (d.visibles >= 1) {
        auto *barreTaux = new QProgressBar(taux);
        barreTaux->setObjectName(QStringLiteral("barreTaux"));
        barreTaux->setRange(0, 1000);
        barreTaux->setValue(int(std::lround(DashboardPageState::fractionPresence(c, d.visibles) * 1000.0)));
        barreTaux->setTextVisible(false);
        barreTaux->setFixedHeight(12);
        barreTaux->setStyleSheet(QStringLiteral("QProgressBar { background: #EEEEEE; border: none; border-radius: 6px; } "
                                                "QProgressBar::chunk { background: %1; border-radius: 6px; }")
                                     .arg(QColor::fromRgba(vert).name()));
        colTaux->addWidget(barreTaux);
    }
    auto *moyenne = texte(QStringLiteral("Heures moy. (terminés) : ") + DashboardPageState::texteHeures(d.moyenneHeures),
                          QStringLiteral("color: %1; font-size: 13px;").arg(QColor::fromRgba(gris).name()), taux);
    moyenne->setObjectName(QStringLiteral("moyenne"));
    colTaux->addWidget(moyenne);
    colonne->addWidget(taux);

    // Trend of the last working days.
    auto *carteTendance = new Card(contenu);
    carteTendance->setObjectName(QStringLiteral("carteTendance"));
    auto *colTendance = carteTendance->contentLayout();
    colTendance->setContentsMargins(16, 12, 16, 12);
    colTendance->setSpacing(8);
    colTendance->addLayout(entete(QStringLiteral("trending_up"), indigo, QStringLiteral("Tendance hebdo"), carteTendance));

    auto *serie = new QBarSeries;
    auto *barres = new QBarSet(QStringLiteral("Heures"));
    barres->setColor(QColor::fromRgba(indigo));
    barres->setBorderColor(QColor::fromRgba(indigo));
    QStringList jours;
    double haut = 0;
    double bas = 0;
    for (const auto &j : d.tendance) {
        barres->append(j.heures);
        jours << DashboardPageState::texteJourCourt(j.date.date());
        haut = std::max(haut, j.heures);
        bas = std::min(bas, j.heures);
    }
    serie->append(barres);
    connect(serie, &QBarSeries::hovered, this, [](bool dessus, int index, QBarSet *set) {
        if (dessus)
            QToolTip::showText(QCursor::pos(), DashboardPageState::texteHeures(set->at(index)));
        else
            QToolTip::hideText();
    });
    auto *graphique = new QChart;
    graphique->addSeries(serie);
    graphique->legend()->hide();
    graphique->setBackgroundVisible(false);
    graphique->setMargins(QMargins(0, 0, 0, 0));
    auto *axeJours = new QBarCategoryAxis;
    axeJours->append(jours);
    axeJours->setGridLineVisible(false);
    axeJours->setLineVisible(false);
    QFont petite = axeJours->labelsFont();
    petite.setPixelSize(10);
    axeJours->setLabelsFont(petite);
    graphique->addAxis(axeJours, Qt::AlignBottom);
    serie->attachAxis(axeJours);
    auto *axeHeures = new QValueAxis;
    // Nothing worked: an axis 0..1 rather than an empty range.
    axeHeures->setRange(bas < 0 ? bas * 1.2 : 0.0, haut > 0 ? haut * 1.2 : 1.0);
    axeHeures->setTickType(QValueAxis::TicksDynamic);
    axeHeures->setTickAnchor(0);
    axeHeures->setTickInterval(10);
    axeHeures->setLabelFormat(QStringLiteral("%.0fh"));
    axeHeures->setLabelsFont(petite);
    axeHeures->setLineVisible(false);
    axeHeures->setMinorGridLineVisible(false);
    graphique->addAxis(axeHeures, Qt::AlignLeft);
    serie->attachAxis(axeHeures);
    // Bars of a fixed 20 px whatever the width: the series takes a share of each category.
    const int nombreBarres = int(d.tendance.size());
    connect(graphique, &QChart::plotAreaChanged, serie, [serie, nombreBarres](const QRectF &zone) {
        if (nombreBarres > 0 && zone.width() > 0)
            serie->setBarWidth(std::min(1.0, 20.0 * nombreBarres / zone.width()));
    });
    m_graphique = new QChartView(graphique, carteTendance);
    m_graphique->setObjectName(QStringLiteral("graphique"));
    m_graphique->setRenderHint(QPainter::Antialiasing);
    m_graphique->setFixedHeight(200);
    m_graphique->setFrameShape(QFrame::NoFrame);
    colTendance->addWidget(m_graphique);
    auto *rangeePresents = new QHBoxLayout;
    for (int i = 0; i < d.tendance.size(); ++i) {
        auto *col = new QVBoxLayout;
        col->setSpacing(0);
        auto *n = texte(QString::number(d.tendance[i].presents), QStringLiteral("font-size: 12px; font-weight: bold;"),
                        carteTendance);
        n->setObjectName(QStringLiteral("presents_%1").arg(i));
        col->addWidget(n, 0, Qt::AlignHCenter);
        col->addWidget(texte(QStringLiteral("prés."), QStringLiteral("font-size: 10px; color: #757575;"), carteTendance), 0,
                       Qt::AlignHCenter);
        rangeePresents->addLayout(col, 1);
    }
    colTendance->addLayout(rangeePresents);
    colonne->addWidget(carteTendance);

    if (!d.retards.isEmpty()) {
        auto *carte = new Card(contenu);
        carte->setObjectName(QStringLiteral("carteRetards"));
        auto *col = carte->contentLayout();
        col->setContentsMargins(16, 12, 16, 12);
        col->addLayout(entete(QStringLiteral("warning"), orange,
                              QStringLiteral("Retards aujourd'hui (%1)").arg(d.retards.size()), carte));
        for (const auto &r : d.retards) {
            auto *heure = texte(local(r.heure).heure().toString(QStringLiteral("HH:mm")),
                                QStringLiteral("color: %1; font-weight: bold;").arg(QColor::fromRgba(orange).name()), nullptr);
            heure->setObjectName(QStringLiteral("heure"));
            col->addWidget(ligneTravailleur(r.travailleur, QColor::fromRgba(0xFFFFB74D), heure, carte));
        }
        colonne->addWidget(carte);
    }

    if (!d.conges.isEmpty()) {
        auto *carte = new Card(contenu);
        carte->setObjectName(QStringLiteral("carteConges"));
        auto *col = carte->contentLayout();
        col->setContentsMargins(16, 12, 16, 12);
        col->addLayout(entete(QStringLiteral("event_busy"), indigo,
                              QStringLiteral("En congé aujourd'hui (%1)").arg(d.conges.size()), carte));
        for (const auto &cg : d.conges) {
            auto *type = texte(libelleAbsence(cg.absence.type()),
                               QStringLiteral("color: %1; background: #E8EAF6; border-radius: 8px; padding: 2px 8px; "
                                              "font-size: 11px;")
                                   .arg(QColor::fromRgba(indigo).name()),
                               nullptr);
            type->setObjectName(QStringLiteral("type"));
            col->addWidget(ligneTravailleur(cg.travailleur, QColor::fromRgba(0xFF7986CB), type, carte));
        }
        colonne->addWidget(carte);
    }
    colonne->addStretch();

    // Replacing the scroll area's widget deletes the previous one, chart included.
    m_defilement->setWidget(contenu);
}
