/*
 * Loads one worker's clockings for the last eight weeks or six months and shows them as summary
 * cards and a bar chart. The state reads the whole range in one query, then sorts each counted day
 * into a bar with calculerSemaines or calculerMois. The pure text and colour helpers turn the
 * stored Resultat into text and colours, and actualiser copies them into the widgets. The
 * Sem./Mois segments call setModeSemaines, which starts a new load. Each load reports through the
 * changed signal, which redraws the page; a failure goes to both the message signal and the host.
 */
#include "screens/clocking/historique_travailleur_page.h"

#include "database/magasin_pointages.h"
#include "database/raison_sqlite.h"
#include "models/heures_exactes.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/graphique_barres.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb teal = Theme::teal;
constexpr QRgb bleu = Theme::seed;
constexpr QRgb vert = Theme::success;
constexpr QRgb rouge = Theme::error;
constexpr QRgb indigo = Theme::indigo;
constexpr QRgb gris = Theme::grey500;
constexpr QRgb orange = Theme::warning;

// These are the number of bars in each mode. etendue and the two calculations all derive their
// ranges from them, so they always agree.
constexpr int kSemaines = 8;
constexpr int kMois = 6;

// dayOfWeek runs from 1 (Monday) to 7 (Sunday), so the result is the Monday of the same week. A
// Sunday (7) moves back six days; a Monday stays where it is.
QDate lundiDe(QDate jour) { return jour.addDays(1 - jour.dayOfWeek()); }

// Worked minutes of each counted day (an arrival and an end of day), by date.
QList<std::pair<QDate, qint64>> joursComptes(const QList<JourDePointages> &jours)
{
    QList<std::pair<QDate, qint64>> comptes;
    // Days for which minutesTravailleesDuJour gives nullopt are dropped. They add neither minutes
    // nor a worked day.
    for (const JourDePointages &j : jours)
        if (const std::optional<qint64> minutes = ReglesPointage::minutesTravailleesDuJour(j.pointages))
            comptes.append({j.jour, *minutes});
    return comptes;
}

// Bars above zero, for the mean's divisor and the balance.
qsizetype barresActives(const QList<HistoriqueTravailleurPageState::BarreData> &barres)
{
    return std::count_if(barres.begin(), barres.end(), [](const auto &b) { return b.minutes > 0; });
}

void moyenner(HistoriqueTravailleurPageState::Resultat &r)
{
    // The clamp keeps the divisor at least 1, so a range with no bar above zero divides by 1
    // instead of zero. For example, 105h over three active weeks gives a mean of 35h.
    r.diviseurMoyenne = std::clamp<qsizetype>(barresActives(r.barres), 1, 999);
    r.moyenne = r.total / double(r.diviseurMoyenne);
}

} // namespace

// ---- State ----

HistoriqueTravailleurPageState::HistoriqueTravailleurPageState(Travailleur travailleur,
                                                               std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); }), m_travailleur(std::move(travailleur))
{
}

void HistoriqueTravailleurPageState::initState()
{
    // The first load is handed to lancer and is not awaited here.
    lancer(charger());
}

void HistoriqueTravailleurPageState::setModeSemaines(bool semaines)
{
    // A click on the mode already shown does nothing, unless a load is running; in that case a new
    // load is started.
    if (semaines == m_modeSemaines && !m_chargement.enCours())
        return;
    m_modeSemaines = semaines;
    lancer(charger());
}

// In week mode the range runs from the Monday seven weeks before the current one to the Sunday of
// the current week, 56 days in all. In month mode it runs from the first day five months back to
// the last day of the current month. In a year's sixth month, that is the first day of month one
// to the last day of month six.
std::pair<QDate, QDate> HistoriqueTravailleurPageState::etendue(QDate aujourdhui, bool semaines)
{
    if (semaines) {
        const QDate lundi = lundiDe(aujourdhui);
        return {lundi.addDays(-7 * (kSemaines - 1)), lundi.addDays(6)};
    }
    const QDate premier(aujourdhui.year(), aujourdhui.month(), 1);
    return {premier.addMonths(-(kMois - 1)), premier.addMonths(1).addDays(-1)};
}

QCoro::Task<> HistoriqueTravailleurPageState::charger()
{
    // The fields are copied before the task starts, and the lambda captures these values, not
    // this. A later change of mode does not alter a read already under way.
    const bool semaines = m_modeSemaines;
    const QString id = m_travailleur.id();
    const double heuresHebdo = m_travailleur.heuresHebdo();
    // Today comes from DevMode, and the same day fixes both the read range and the bar layout.
    const QDate aujourdhui = DevMode::instance().maintenant().date();
    // There are three callbacks: the read and calculation, the success sink that replaces
    // m_resultat whole, and the failure handler. m_resultat is left untouched on failure.
    co_await m_chargement.charger<Resultat>(
        [semaines, id, heuresHebdo, aujourdhui]() -> QCoro::Task<Resultat> {
            const auto [premier, dernier] = etendue(aujourdhui, semaines);
            const PointagesParTravailleur lus = co_await MagasinPointages::instance().getPointagesParPeriode(
                DateHeure::local(premier.year(), premier.month(), premier.day()),
                DateHeure::local(dernier.year(), dernier.month(), dernier.day()), QStringList{id});
            const QList<JourDePointages> jours = lus.value(id);
            co_return semaines ? calculerSemaines(aujourdhui, heuresHebdo, jours)
                               : calculerMois(aujourdhui, heuresHebdo, jours);
        },
        [this](Resultat resultat) { m_resultat = std::move(resultat); },
        [this](const QString &raison) {
            // A failure is shown twice: in red through message, so it can be seen without a
            // window, and as the host's error.
            const QString texte = Chargement::texteErreur(raison);
            Q_EMIT message(texte, QColor::fromRgba(Theme::error));
            m_hote->erreur(texte);
        });
}

HistoriqueTravailleurPageState::Resultat
HistoriqueTravailleurPageState::calculerSemaines(QDate aujourdhui, double heuresHebdo,
                                                 const QList<JourDePointages> &jours)
{
    const QDate lundi = lundiDe(aujourdhui);
    // This start must match the one in etendue, or days would fall into the wrong bar.
    const QDate premier = lundi.addDays(-7 * (kSemaines - 1));
    QList<qint64> minutes(kSemaines, 0);
    Resultat r;
    for (const auto &[date, m] : joursComptes(jours)) {
        // Calendar days, so a clock change inside a week moves nothing.
        const qint64 ecart = premier.daysTo(date);
        // Days outside the 56 are skipped. Integer division picks the bar, so a day 10 days after
        // premier goes to bar 1. joursTravailles counts only the days kept.
        if (ecart < 0 || ecart >= 7 * kSemaines)
            continue;
        minutes[int(ecart / 7)] += m;
        ++r.joursTravailles;
    }
    for (int i = 0; i < kSemaines; ++i) {
        const QDate debut = premier.addDays(7 * i);
        BarreData b;
        // The label is "S" plus the week of the month of the bar's Monday; the sub-label is that
        // Monday as dd/MM.
        b.label = QStringLiteral("S") + QString::number(semaineDuMois(debut));
        b.sousLabel = debut.toString(QStringLiteral("dd/MM"));
        b.heures = double(minutes[i]) / 60.0;
        // Every week, the current partial one included, gets the full weekly hours as its target.
        b.objectif = heuresHebdo;
        b.minutes = minutes[i];
        // The exact integer parts from HeuresExactes sit beside the double hours; the displayed
        // balance is taken from the parts.
        b.objectifParts = HeuresExactes::partsHebdo(heuresHebdo);
        r.total += b.heures;
        r.minutesTotal += b.minutes;
        r.barres.append(b);
    }
    moyenner(r);
    // The whole total (a negative week included) less the target of each week above zero.
    const qsizetype actives = barresActives(r.barres);
    // With 38h a week and weeks of 40h and 37h, the other six being empty: total 77, two active
    // weeks, balance 77 − 76 = +1h.
    r.solde = r.total - heuresHebdo * double(actives);
    r.soldeParts = r.minutesTotal * HeuresExactes::partsParMinute - HeuresExactes::partsHebdo(heuresHebdo) * actives;
    return r;
}

HistoriqueTravailleurPageState::Resultat
HistoriqueTravailleurPageState::calculerMois(QDate aujourdhui, double heuresHebdo, const QList<JourDePointages> &jours)
{
    const QDate courant(aujourdhui.year(), aujourdhui.month(), 1);
    const QDate premier = courant.addMonths(-(kMois - 1));
    QList<qint64> minutes(kMois, 0);
    Resultat r;
    for (const auto &[date, m] : joursComptes(jours)) {
        // This is the month distance from premier. If premier is in month 11 of the previous year
        // and the day is in month 2, the result is 1×12 + 2 − 11 = 3.
        const int rang = (date.year() - premier.year()) * 12 + date.month() - premier.month();
        if (rang < 0 || rang >= kMois)
            continue;
        minutes[rang] += m;
        ++r.joursTravailles;
    }
    const QLocale fr(QLocale::French, QLocale::France);
    for (int i = 0; i < kMois; ++i) {
        const QDate debut = premier.addMonths(i);
        const QDate fin = debut.addMonths(1).addDays(-1);
        BarreData b;
        // The label is the French abbreviated month name; the sub-label is the year.
        b.label = fr.toString(debut, QStringLiteral("MMM"));
        b.sousLabel = QString::number(debut.year());
        const int ouvres = compterJoursOuvres(debut, fin);
        b.heures = double(minutes[i]) / 60.0;
        // The month's target is a fifth of the weekly hours for each Monday-to-Friday day in it.
        // For 38h and 22 such days, that is 7.6 × 22 = 167.2h.
        b.objectif = heuresHebdo / 5.0 * ouvres;
        b.minutes = minutes[i];
        b.objectifParts = HeuresExactes::partsHebdo(heuresHebdo) / 5 * ouvres;
        r.total += b.heures;
        r.minutesTotal += b.minutes;
        // Unlike the week mode, each month above zero is compared with its own target; empty
        // months add nothing to the balance.
        if (b.minutes > 0) {
            r.solde += b.heures - b.objectif;
            r.soldeParts += b.minutes * HeuresExactes::partsParMinute - b.objectifParts;
        }
        r.barres.append(b);
    }
    moyenner(r);
    return r;
}

int HistoriqueTravailleurPageState::compterJoursOuvres(QDate premier, QDate dernier)
{
    int n = 0;
    // Both ends are counted. A start after the end gives 0, and an invalid date stops the loop.
    for (QDate d = premier; d.isValid() && d <= dernier; d = d.addDays(1))
        if (d.dayOfWeek() <= 5)
            ++n;
    return n;
}

int HistoriqueTravailleurPageState::semaineDuMois(QDate date)
{
    const int w = QDate(date.year(), date.month(), 1).dayOfWeek();
    // Weeks start on Monday, and the partial first week is week 1. If the first of the month is a
    // Wednesday (w = 3), Monday the 6th gives (6 + 3 − 2) / 7 + 1 = 2, and Monday the 13th gives
    // 3.
    return (date.day() + w - 2) / 7 + 1;
}

QString HistoriqueTravailleurPageState::uneDecimale(qint64 minutes, qint64 parts)
{
    return HeuresExactes::uneDecimale(minutes, parts);
}

QString HistoriqueTravailleurPageState::texteTotal(const Resultat &r)
{
    // The total is formatted from the whole minutes, not from the double r.total.
    return uneDecimale(r.minutesTotal) + QLatin1Char('h');
}

QString HistoriqueTravailleurPageState::texteMoyenne(const Resultat &r, bool semaines)
{
    // The whole minutes are formatted with diviseurMoyenne as the second argument, the same
    // divisor used for the double mean.
    return uneDecimale(r.minutesTotal, r.diviseurMoyenne) + (semaines ? QStringLiteral("h/sem") : QStringLiteral("h/mois"));
}

QString HistoriqueTravailleurPageState::texteRecup(const Resultat &r)
{
    // "+" is added only when the balance is zero or above, so a zero balance reads as a plus. The
    // balance in parts is passed with partsParMinute.
    return (r.soldeParts >= 0 ? QStringLiteral("+") : QString()) + uneDecimale(r.soldeParts, HeuresExactes::partsParMinute)
           + QLatin1Char('h');
}

QRgb HistoriqueTravailleurPageState::couleurRecup(const Resultat &r)
{
    // A zero balance is shown in green, like a surplus.
    return r.soldeParts >= 0 ? vert : rouge;
}

QString HistoriqueTravailleurPageState::texteHeuresHebdo(double heures)
{
    // The shortest form is used, with ".0" added to whole values: 38 gives "38.0", 37.5 stays as
    // it is. Infinite, NaN and exponent forms are left untouched.
    QString texte = QString::number(heures, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(heures) && !texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
        texte += QStringLiteral(".0");
    return texte;
}

// ---- Screen ----

namespace {

// The colour is given as #RRGGBB, without the alpha.
QString couleurCss(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb); }

void styleSegment(QPushButton *b, bool choisi)
{
    // The selected segment is white with teal text; the other is transparent with white text.
    b->setStyleSheet(choisi ? QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid white;"
                                             " border-radius: 4px; padding: 2px 10px; font-size: 11pt; }")
                                  .arg(couleurCss(teal))
                            : QStringLiteral("QPushButton { background: transparent; color: white; border: 1px solid white;"
                                             " border-radius: 4px; padding: 2px 10px; font-size: 11pt; }"));
}

} // namespace

// The state is a child of the page, and its dialogs go to this screen's host. The title shows the
// worker's first name.
HistoriqueTravailleurPage::HistoriqueTravailleurPage(Travailleur travailleur, QWidget *parent)
    : QWidget(parent), m_state(new HistoriqueTravailleurPageState(std::move(travailleur), HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("HistoriqueTravailleurPage"));
    const auto [racine, barre] =
        cadreEcran(this, QStringLiteral("Historique - ") + m_state->travailleur().prenom(), QColor::fromRgba(teal));
    auto *bascule = new QWidget(barre);
    auto *ligneBascule = new QHBoxLayout(bascule);
    ligneBascule->setContentsMargins(0, 0, 8, 0);
    ligneBascule->setSpacing(0);
    m_semaines = new QPushButton(QStringLiteral("Sem."), bascule);
    m_semaines->setObjectName(QStringLiteral("modeSemaines"));
    m_mois = new QPushButton(QStringLiteral("Mois"), bascule);
    m_mois->setObjectName(QStringLiteral("modeMois"));
    // Exclusive: one segment stays selected, also when the selected one is clicked again.
    auto *groupe = new QButtonGroup(bascule);
    groupe->setExclusive(true);
    for (QPushButton *b : {m_semaines, m_mois}) {
        b->setCheckable(true);
        groupe->addButton(b);
        b->setCursor(Qt::PointingHandCursor);
        ligneBascule->addWidget(b);
    }
    barre->addTrailingWidget(bascule);
    // m_state is the context object, so these connections end with the state. Each click goes
    // through setModeSemaines, which may reload.
    connect(m_semaines, &QPushButton::clicked, m_state, [this] { m_state->setModeSemaines(true); });
    connect(m_mois, &QPushButton::clicked, m_state, [this] { m_state->setModeSemaines(false); });

    // actualiser shows page 0 while loading and page 1 otherwise, so the scroll area added below
    // must be the second page.
    m_corps = corpsAvecChargement(this);
    auto *defilement = zoneDefilante(m_corps);
    auto *contenu = new QWidget(defilement);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(12);

    auto *ligne1 = new QHBoxLayout;
    ligne1->setSpacing(8);
    ligne1->addWidget(miniCard(QStringLiteral("total"), QStringLiteral("Total"), contenu, &m_total), 1);
    ligne1->addWidget(miniCard(QStringLiteral("moyenne"), QStringLiteral("Moyenne"), contenu, &m_moyenne), 1);
    ligne1->addWidget(miniCard(QStringLiteral("recup"), QStringLiteral("Récup"), contenu, &m_recup), 1);
    colonne->addLayout(ligne1);
    auto *ligne2 = new QHBoxLayout;
    ligne2->setSpacing(8);
    ligne2->addWidget(miniCard(QStringLiteral("jours"), QStringLiteral("Jours travaillés"), contenu, &m_jours), 1);
    ligne2->addWidget(miniCard(QStringLiteral("objectif"), QStringLiteral("Objectif"), contenu, &m_objectif), 1);
    ligne2->addStretch(1);
    colonne->addLayout(ligne2);

    auto *carte = new Card(contenu, 2);
    carte->contentLayout()->setContentsMargins(12, 12, 12, 12);
    m_titreGraphique = new Etiquette(carte);
    m_titreGraphique->setObjectName(QStringLiteral("titreGraphique"));
    m_titreGraphique->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16pt;"));
    carte->contentLayout()->addWidget(m_titreGraphique);
    m_graphique = new GraphiqueBarres(carte);
    m_graphique->setObjectName(QStringLiteral("graphique"));
    m_graphique->setMarge(1.15);
    m_graphique->setFixedHeight(250);
    // An index outside the current bars gives an empty tooltip. Otherwise the tooltip shows the
    // bar's minutes formatted as hours to one decimal.
    m_graphique->setInfobulle([this](int index) {
        const auto &liste = m_state->barres();
        if (index < 0 || index >= liste.size())
            return QString();
        return QStringLiteral("<b>%1h</b>").arg(HistoriqueTravailleurPageState::uneDecimale(liste.at(index).minutes));
    });
    carte->contentLayout()->addWidget(m_graphique);
    colonne->addWidget(carte);

    auto *legende = new QHBoxLayout;
    legende->setSpacing(16);
    legende->addStretch(1);
    legende->addWidget(legendItem(QStringLiteral("Normal"), QColor::fromRgba(teal), contenu));
    legende->addWidget(legendItem(QStringLiteral("Dépassement"), QColor::fromRgba(orange), contenu));
    // The target legend keeps a pointer because actualiser shows it only in week mode. It is drawn
    // dashed in translucent red.
    m_legendeObjectif = legendItem(QStringLiteral("Objectif"), QColor(244, 67, 54, 128), contenu, true);
    legende->addWidget(m_legendeObjectif);
    legende->addStretch(1);
    colonne->addLayout(legende);
    colonne->addStretch(1);
    defilement->setWidget(contenu);
    m_corps->addWidget(defilement);
    racine->addWidget(m_corps, 1);

    // The connection is made before initState, so every change of the first load reaches
    // actualiser. The direct call sets the segments and the visible page beforehand.
    connect(m_state, &HistoriqueTravailleurPageState::changed, this, [this] { actualiser(); });
    actualiser();
    m_state->initState();
}

QWidget *HistoriqueTravailleurPage::miniCard(const QString &nom, const QString &label, QWidget *parent, QLabel **valeur)
{
    auto *carte = new Card(parent, 1);
    carte->setObjectName(nom);
    carte->contentLayout()->setContentsMargins(8, 10, 8, 10);
    carte->contentLayout()->setSpacing(2);
    *valeur = new Etiquette(carte);
    (*valeur)->setObjectName(QStringLiteral("valeur"));
    (*valeur)->setAlignment(Qt::AlignCenter);
    auto *texte = new Etiquette(label, carte);
    texte->setObjectName(QStringLiteral("label"));
    texte->setAlignment(Qt::AlignCenter);
    texte->setStyleSheet(QStringLiteral("font-size: 10pt; color: " THEME_CSS_GREY600 ";"));
    carte->contentLayout()->addWidget(*valeur);
    carte->contentLayout()->addWidget(texte);
    return carte;
}

QWidget *HistoriqueTravailleurPage::legendItem(const QString &texte, QColor couleur, QWidget *parent, bool dashed)
{
    auto *item = new QWidget(parent);
    auto *ligne = new QHBoxLayout(item);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(4);
    auto *pastille = new Etiquette(item);
    pastille->setObjectName(dashed ? QStringLiteral("pastilleTiretee") : QStringLiteral("pastille"));
    // The pixmap is scaled by the device pixel ratio so the 16×4 swatch stays sharp on high-DPI
    // screens.
    const qreal ratio = devicePixelRatioF();
    QPixmap dessin(QSize(16, 4) * ratio);
    dessin.setDevicePixelRatio(ratio);
    dessin.fill(dashed ? Qt::transparent : couleur);
    if (dashed) {
        QPainter p(&dessin);
        QPen stylo(couleur, 2);
        // The dash pattern is in units of pen width: 2 on, 1 off.
        stylo.setDashPattern({2.0, 1.0});
        p.setPen(stylo);
        p.drawLine(QPointF(0, 3), QPointF(16, 3));
    }
    pastille->setPixmap(dessin);
    pastille->setFixedSize(16, 4);
    auto *l = new Etiquette(texte, item);
    l->setStyleSheet(QStringLiteral("font-size: 11pt;"));
    ligne->addWidget(pastille);
    ligne->addWidget(l);
    return item;
}

void HistoriqueTravailleurPage::actualiser()
{
    using S = HistoriqueTravailleurPageState;
    const bool semaines = m_state->modeSemaines();
    m_semaines->setChecked(semaines);
    m_mois->setChecked(!semaines);
    styleSegment(m_semaines, semaines);
    styleSegment(m_mois, !semaines);
    // While loading, only the segments are updated; the cards and chart keep the previous values
    // behind the loading page.
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    auto valeur = [](QLabel *l, const QString &texte, QRgb couleur) {
        l->setText(texte);
        l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16pt; color: %1;").arg(couleurCss(couleur)));
    };
    const S::Resultat &r = m_state->resultat();
    valeur(m_total, S::texteTotal(r), teal);
    valeur(m_moyenne, S::texteMoyenne(r, semaines), bleu);
    valeur(m_recup, S::texteRecup(r), S::couleurRecup(r));
    valeur(m_jours, QString::number(m_state->joursTravailles()), indigo);
    valeur(m_objectif, S::texteHeuresHebdo(m_state->travailleur().heuresHebdo()) + QStringLiteral("h/sem"), gris);
    m_titreGraphique->setText(semaines ? QStringLiteral("Heures par semaine") : QStringLiteral("Heures par mois"));
    // In month mode each bar's target differs, so the single target legend is hidden.
    m_legendeObjectif->setVisible(semaines);
    redessinerGraphique();
    m_corps->setCurrentIndex(1);
}

void HistoriqueTravailleurPage::redessinerGraphique()
{
    const bool semaines = m_state->modeSemaines();
    const QList<HistoriqueTravailleurPageState::BarreData> &barres = m_state->barres();
    QList<GraphiqueBarres::Barre> dessin;
    QList<double> objectifs;
    for (const auto &b : barres) {
        // Bars marked depasse are drawn in orange, the others in teal.
        dessin.append({b.heures, QColor::fromRgba(b.depasse() ? orange : teal), b.label, b.sousLabel});
        objectifs.append(b.objectif);
    }
    m_graphique->setLargeurBarre(semaines ? 18.0 : 28.0);
    m_graphique->setBarres(dessin);
    // The axis reaches every target, the line shows the weekly one in the weeks' mode only.
    m_graphique->setReferences(objectifs);
    // The target line needs week mode and at least one bar; otherwise it is cleared with nullopt.
    if (semaines && !barres.isEmpty()) {
        const double objectif = m_state->travailleur().heuresHebdo();
        m_graphique->setObjectif(objectif, QStringLiteral("Objectif ")
                                               + HistoriqueTravailleurPageState::texteHeuresHebdo(objectif)
                                               + QLatin1Char('h'));
    } else {
        m_graphique->setObjectif(std::nullopt);
    }
}
