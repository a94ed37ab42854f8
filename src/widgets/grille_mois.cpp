/*
 * Draws and drives a Monday-first month grid in which every position derives from m_mois, the
 * month's first day. indexCellule and jourDeCellule map dates to cell indices and back; rectJour
 * and jourEn turn those indices into pixels and back. paintEvent walks the shown cells and hands
 * each day to peindreJour, which draws it from aspect(), taken from the callback or the map.
 * Mouse, keyboard and tooltip events resolve a point or the focused day to a date, and jourTouche
 * is emitted only for selectable days. The focused day is dropped whenever a change of month or of
 * the neighbour setting leaves it unshown.
 */
#include "widgets/grille_mois.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

namespace {
// Heights in pixels of the header row, the weekday-name row and each row of days; kPoint is a
// dot's diameter.
constexpr int kEnTete = 44;
constexpr int kJoursSemaine = 24;
constexpr int kCellule = 46;
constexpr int kPoint = 6;
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kNoir(0x21, 0x21, 0x21);
const QColor kGris(0x9E, 0x9E, 0x9E);
const QColor kGrisClair(0xBD, 0xBD, 0xBD);
const QColor kRougeEtoile(0xF4, 0x43, 0x36);
const QColor kBleuPlus(0x42, 0xA5, 0xF5);

// An invalid date stays invalid, which lets setMois reject it.
QDate premierDuMois(const QDate &jour)
{
    return jour.isValid() ? QDate(jour.year(), jour.month(), 1) : QDate();
}
} // namespace

GrilleMois::GrilleMois(QWidget *parent) : QWidget(parent)
{
    // No layout of this widget manages the header: resizeEvent places it at the top, and the
    // stretches on both sides of the row centre the arrows and title.
    m_enTete = new QWidget(this);
    auto *ligne = new QHBoxLayout(m_enTete);
    ligne->setContentsMargins(0, 0, 0, 0);
    ligne->setSpacing(4);
    m_precedent = new QToolButton(m_enTete);
    m_precedent->setIcon(materialIcon("chevron_left"));
    m_precedent->setAutoRaise(true);
    m_precedent->setToolTip("Mois précédent");
    m_suivant = new QToolButton(m_enTete);
    m_suivant->setIcon(materialIcon("chevron_right"));
    m_suivant->setAutoRaise(true);
    m_suivant->setToolTip("Mois suivant");
    m_titre = new QPushButton(m_enTete);
    m_titre->setFlat(true);
    m_titre->setCursor(Qt::PointingHandCursor);
    QFont gras = m_titre->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.15);
    m_titre->setFont(gras);
    ligne->addStretch();
    ligne->addWidget(m_precedent);
    ligne->addWidget(m_titre);
    ligne->addWidget(m_suivant);
    ligne->addStretch();
    connect(m_precedent, &QToolButton::clicked, this, &GrilleMois::moisPrecedent);
    connect(m_suivant, &QToolButton::clicked, this, &GrilleMois::moisSuivant);
    connect(m_titre, &QPushButton::clicked, this, &GrilleMois::revenirAuMoisCourant);

    m_nomsJours = {QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mer"), QStringLiteral("Jeu"),
                   QStringLiteral("Ven"), QStringLiteral("Sam"), QStringLiteral("Dim")};
    // The height follows sizeHint, which changes with the month's 4 to 6 rows, so month changes
    // call updateGeometry.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // m_aujourdhui is still unset here, so this is the system's current month; a later
    // setAujourdhui does not move the shown month.
    m_mois = premierDuMois(QDate::currentDate());
    miseAJourTitre();
}

void GrilleMois::setMois(const QDate &jour)
{
    const QDate mois = premierDuMois(jour);
    // Setting the month already shown changes nothing and emits no moisChange.
    if (!mois.isValid() || mois == m_mois)
        return;
    m_mois = mois;
    // A focused day that the new month no longer shows is forgotten.
    if (indexCellule(m_jourFocus) < 0)
        m_jourFocus = QDate();
    miseAJourTitre();
    // The number of rows, and so the height, may have changed.
    updateGeometry();
    update();
    emit moisChange(m_mois);
}

void GrilleMois::moisPrecedent() { setMois(m_mois.addMonths(-1)); }
void GrilleMois::moisSuivant() { setMois(m_mois.addMonths(1)); }
void GrilleMois::revenirAuMoisCourant() { setMois(aujourdhui()); }

void GrilleMois::setFournisseurAspect(FournisseurAspect fournisseur)
{
    m_fournisseur = std::move(fournisseur);
    // aspect() asks the callback first, so the map is emptied here and setAspects clears the
    // callback in turn.
    m_aspects.clear();
    update();
}

void GrilleMois::setAspects(QHash<QDate, AspectJour> aspects)
{
    m_aspects = std::move(aspects);
    m_fournisseur = nullptr;
    update();
}

AspectJour GrilleMois::aspect(const QDate &jour) const
{
    if (m_fournisseur)
        return m_fournisseur(jour);
    return m_aspects.value(jour);
}

void GrilleMois::setAujourdhui(const QDate &jour)
{
    m_aujourdhui = jour;
    update();
}

QDate GrilleMois::aujourdhui() const
{
    return m_aujourdhui.isValid() ? m_aujourdhui : QDate::currentDate();
}

void GrilleMois::setEnTeteVisible(bool visible)
{
    m_enTete->setVisible(visible);
    updateGeometry();
    update();
}

void GrilleMois::setNomsJours(const QStringList &noms, const QColor &couleur)
{
    // A list of another size is ignored, because paintEvent reads exactly seven names; the colour
    // is still applied.
    if (noms.size() == 7)
        m_nomsJours = noms;
    m_couleurNomsJours = couleur;
    update();
}

void GrilleMois::setJoursVoisinsVisibles(bool visibles)
{
    m_joursVoisins = visibles;
    // Hiding the neighbour days can leave the focus on one of them, so it is dropped.
    if (indexCellule(m_jourFocus) < 0)
        m_jourFocus = QDate();
    update();
}

void GrilleMois::setAujourdhuiMarque(bool marque)
{
    m_aujourdhuiMarque = marque;
    update();
}

void GrilleMois::setJoursInteractifs(bool interactifs)
{
    m_interactifs = interactifs;
    setMouseTracking(interactifs);
    // StrongFocus lets both Tab and a click give the grid the focus.
    setFocusPolicy(interactifs ? Qt::StrongFocus : Qt::NoFocus);
    if (!interactifs) {
        unsetCursor();
        m_jourFocus = QDate();
    }
    update();
}

void GrilleMois::setJourFocus(const QDate &jour)
{
    // Only a day with a cell can take the keyboard.
    if (indexCellule(jour) < 0)
        return;
    m_jourFocus = jour;
    update();
}

int GrilleMois::indexCellule(const QDate &jour) const
{
    if (!jour.isValid() || !m_mois.isValid())
        return -1;
    // Example for March 2026, which starts on a Sunday: blancsAvant is 6, so March 10 gets index 6
    // + 9 = 15, which is row 2, column 1 (Tuesday).
    const qint64 index = blancsAvant(m_mois) + m_mois.daysTo(jour);
    // A day of the month always has a cell, whether or not neighbours are shown.
    if (jour.year() == m_mois.year() && jour.month() == m_mois.month())
        return int(index);
    // Neighbour days count only inside the month's rows. For March 2026, Feb 28 gets index 5 and
    // Feb 23 gets index 0, but Feb 22 gets -1.
    if (!m_joursVoisins || index < 0 || index >= qint64(nombreLignes(m_mois)) * 7)
        return -1;
    return int(index);
}

QDate GrilleMois::jourDeCellule(int index) const
{
    // Whole calendar days from the 1st: a clock-change night neither repeats nor skips one.
    const QDate jour = m_mois.addDays(index - blancsAvant(m_mois));
    // The round trip rejects an index that lands on a hidden neighbour day or falls outside the
    // rows.
    return indexCellule(jour) == index ? jour : QDate();
}

QList<QDate> GrilleMois::joursAffiches() const
{
    QList<QDate> jours;
    // Without neighbours, the blank cells give null dates and are skipped.
    const int cellules = nombreLignes(m_mois) * 7;
    jours.reserve(cellules);
    for (int i = 0; i < cellules; ++i) {
        const QDate jour = jourDeCellule(i);
        if (jour.isValid())
            jours.append(jour);
    }
    return jours;
}

QString GrilleMois::titreMois(const QDate &mois)
{
    // The French locale is fixed whatever the system's locale; its month names are lowercase, so
    // the first letter is raised ("mars 2026" becomes "Mars 2026").
    QString titre = QLocale(QLocale::French, QLocale::France).toString(mois, "MMMM yyyy");
    if (!titre.isEmpty())
        titre[0] = titre[0].toUpper();
    return titre;
}

int GrilleMois::blancsAvant(const QDate &mois)
{
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday), giving 0 to 6 blanks.
    return premierDuMois(mois).dayOfWeek() - 1;
}

int GrilleMois::nombreLignes(const QDate &mois)
{
    const int cellules = blancsAvant(mois) + premierDuMois(mois).daysInMonth();
    // Ceiling division: March 2026 needs 6 + 31 = 37 cells, so 6 rows; February 2021 starts on a
    // Monday and needs 28 cells, so 4 rows.
    return (cellules + 6) / 7;
}

void GrilleMois::miseAJourTitre()
{
    m_titre->setText(titreMois(m_mois));
}

int GrilleMois::hauteurEnTete() const
{
    // isHidden is true only after an explicit hide, so the height is right even before the widget
    // is first shown.
    return m_enTete->isHidden() ? 0 : kEnTete;
}

QRect GrilleMois::zoneJours() const
{
    // The days sit below the header and the weekday names, across the full width.
    const int haut = hauteurEnTete() + kJoursSemaine;
    return QRect(0, haut, width(), nombreLignes(m_mois) * kCellule);
}

QRect GrilleMois::rectJour(const QDate &jour) const
{
    const int index = indexCellule(jour);
    if (index < 0)
        return {};
    const QRect zone = zoneJours();
    const int colonne = index % 7;
    const int ligne = index / 7;
    // Column edges are integer multiples of width/7, so the cells tile without gaps: at 340 px,
    // column 0 spans 0 to 48 and column 1 spans 48 to 97.
    const int gauche = zone.left() + colonne * zone.width() / 7;
    const int droite = zone.left() + (colonne + 1) * zone.width() / 7;
    return QRect(gauche, zone.top() + ligne * kCellule, droite - gauche, kCellule);
}

QDate GrilleMois::jourEn(const QPoint &point) const
{
    const QRect zone = zoneJours();
    // A zero width would divide by zero below.
    if (!zone.contains(point) || zone.width() <= 0)
        return {};
    const int colonne = qBound(0, (point.x() - zone.left()) * 7 / zone.width(), 6);
    // jourDeCellule gives null for a blank or hidden cell, so the point then hits no day.
    const int ligne = (point.y() - zone.top()) / kCellule;
    return jourDeCellule(ligne * 7 + colonne);
}

QSize GrilleMois::sizeHint() const
{
    // 48 px per column is preferred and 32 is the minimum; the height is exact, matching the fixed
    // vertical policy.
    return QSize(7 * 48, hauteurEnTete() + kJoursSemaine + nombreLignes(m_mois) * kCellule);
}

QSize GrilleMois::minimumSizeHint() const
{
    return QSize(7 * 32, sizeHint().height());
}

void GrilleMois::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);

    const int hautJours = hauteurEnTete();
    const QFont police = font();
    QFont gras = police;
    gras.setBold(true);
    // A custom colour draws every name in the regular weight; otherwise names are bold and columns
    // 5 and 6 (the weekend) are grey.
    p.setFont(m_couleurNomsJours.isValid() ? police : gras);
    for (int c = 0; c < 7; ++c) {
        // The same integer edges as rectJour keep each name over its column.
        const QRect r(c * width() / 7, hautJours, (c + 1) * width() / 7 - c * width() / 7, kJoursSemaine);
        p.setPen(m_couleurNomsJours.isValid() ? m_couleurNomsJours : (c >= 5 ? kGris : kNoir));
        p.drawText(r, Qt::AlignCenter, m_nomsJours.at(c));
    }

    // With neighbours, every cell of the rows is painted; without them, the blank cells are left
    // empty.
    if (m_joursVoisins) {
        const int cellules = nombreLignes(m_mois) * 7;
        for (int i = 0; i < cellules; ++i)
            peindreJour(p, jourDeCellule(i), police, gras);
    } else {
        const int jours = m_mois.daysInMonth();
        for (int d = 1; d <= jours; ++d)
            peindreJour(p, QDate(m_mois.year(), m_mois.month(), d), police, gras);
    }
}

void GrilleMois::peindreJour(QPainter &p, const QDate &jour, const QFont &police, const QFont &gras)
{
    // The callback, when set, runs for each shown day on every repaint.
    const AspectJour a = aspect(jour);
    const QRect case_ = rectJour(jour);
    // The 2 px inset leaves a gap between the tints of adjacent cells.
    const QRect cellule = case_.adjusted(2, 2, -2, -2);
    const bool estAujourdhui = m_aujourdhuiMarque && jour == aujourdhui();
    const bool duMois = jour.month() == m_mois.month() && jour.year() == m_mois.year();
    const bool weekEnd = jour.dayOfWeek() >= 6;

    // The period tint is drawn first so that today's mark or a fill goes over it; the ends of the
    // period are stronger (0.45 against 0.18).
    if (a.dansPlage || a.bornePlage) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(Theme::primary(), a.bornePlage ? 0.45 : 0.18));
        p.drawRoundedRect(cellule, 8, 8);
    }
    // On today's cell, when it is marked, the indigo mark replaces the aspect's fill.
    if (estAujourdhui) {
        p.setPen(QPen(kIndigo, 2));
        p.setBrush(Theme::withOpacity(kIndigo, 0.15));
        p.drawRoundedRect(cellule, 8, 8);
    } else if (a.fond.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(a.fond);
        p.drawRoundedRect(cellule, 8, 8);
    }
    if (a.bordure.isValid() && a.largeurBordure > 0) {
        p.setPen(QPen(a.bordure, a.largeurBordure));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(cellule), 8, 8);
    }
    // The dashed ring appears only while the grid has the focus and the keyboard was used; a click
    // leaves it off.
    if (m_interactifs && focusVisible() && jour == m_jourFocus) {
        p.setPen(QPen(Theme::primary(), 1, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(cellule).adjusted(2, 2, -2, -2), 6, 6);
    }

    QColor couleur = a.texte;
    if (!couleur.isValid()) {
        // Only a default colour fades on an unselectable day; a colour from the aspect is drawn as
        // given.
        couleur = !duMois ? kGrisClair : (weekEnd ? kGris : kNoir);
        if (!a.selectionnable)
            couleur = Theme::withOpacity(couleur, 0.35);
    }
    p.setPen(couleur);
    p.setFont(estAujourdhui || a.bornePlage || a.gras ? gras : police);
    const QString numero = QString::number(jour.day());
    // At most three dots are drawn, even when the aspect lists more.
    const int nbPoints = qMin<int>(3, a.points.size());

    // Marks layout: the number fills the top 62% of the cell and the marks start at 66%. Each mark
    // takes a 12 px slot, and the row is centred, so two dots and a star (3 marks) start 18 px
    // left of centre.
    if (a.etoile || a.plus) {
        // The number above a row of small marks: the dots, the star, the "+".
        const QRectF zone(cellule);
        p.drawText(QRectF(zone.left(), zone.top(), zone.width(), zone.height() * 0.62),
                   Qt::AlignHCenter | Qt::AlignBottom, numero);
        const qreal ligne = zone.top() + zone.height() * 0.66;
        const qreal pas = 12;
        const int marques = nbPoints + int(a.etoile) + int(a.plus);
        qreal x = zone.center().x() - pas * marques / 2.0;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < nbPoints; ++i, x += pas) {
            p.setBrush(a.points.at(i));
            p.drawEllipse(QPointF(x + pas / 2, ligne + 4), kPoint / 2.0, kPoint / 2.0);
        }
        QFont petite = police;
        petite.setPointSizeF(petite.pointSizeF() * 0.75);
        petite.setBold(true);
        p.setFont(petite);
        // A slot at x = 0, moved to each mark's position in turn.
        const QRectF bas(0, ligne, pas, zone.bottom() - ligne);
        if (a.etoile) {
            p.setPen(kRougeEtoile);
            p.drawText(bas.translated(x, 0), Qt::AlignCenter, QStringLiteral("★"));
            x += pas;
        }
        if (a.plus) {
            p.setPen(kBleuPlus);
            p.drawText(bas.translated(x, 0), Qt::AlignCenter, QStringLiteral("+"));
        }
        // The plain layout below is skipped when a star or plus is shown.
        return;
    }

    // With dots, the number is centred 8 px higher to leave room for them.
    const QRect zoneNumero = nbPoints == 0 ? cellule : cellule.adjusted(0, 0, 0, -8);
    p.drawText(zoneNumero, Qt::AlignCenter, numero);
    if (nbPoints > 0) {
        const int espace = 3;
        // Three dots take 3*6 + 2*3 = 24 px, so they start 12 px left of centre.
        const int largeur = nbPoints * kPoint + (nbPoints - 1) * espace;
        int x = cellule.center().x() - largeur / 2;
        // The dots sit 2 px above the cell's inset edge.
        const int y = case_.bottom() - 2 - kPoint - 2;
        p.setPen(Qt::NoPen);
        for (int i = 0; i < nbPoints; ++i) {
            p.setBrush(a.points.at(i));
            p.drawEllipse(QRect(x, y, kPoint, kPoint));
            x += kPoint + espace;
        }
    }
}

void GrilleMois::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The header is placed even when hidden; hauteurEnTete then gives 0, so the days move up.
    m_enTete->setGeometry(0, 0, width(), kEnTete);
}

void GrilleMois::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QDate jour = jourEn(event->position().toPoint());
    // A click moves the keyboard's day but hides its ring until a key is used.
    if (jour.isValid() && m_interactifs) {
        m_jourFocus = jour;
        m_focusVisible = false;
        update();
    }
    // A tap on a selectable day is emitted even when the days are not interactive.
    if (jour.isValid() && aspect(jour).selectionnable)
        emit jourTouche(jour);
}

void GrilleMois::mouseMoveEvent(QMouseEvent *event)
{
    if (m_interactifs) {
        const QDate jour = jourEn(event->position().toPoint());
        // The pointing hand shows only over days that a tap would report.
        if (jour.isValid() && aspect(jour).selectionnable)
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
    }
    QWidget::mouseMoveEvent(event);
}

void GrilleMois::focusInEvent(QFocusEvent *event)
{
    // Without a shown focused day, focus lands on today if it is shown, else on the month's 1st.
    if (indexCellule(m_jourFocus) < 0)
        m_jourFocus = indexCellule(aujourdhui()) >= 0 ? aujourdhui() : m_mois;
    // The ring is shown only when Tab, Backtab or a shortcut brought the focus.
    m_focusVisible = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
                     || event->reason() == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(event);
    update();
}

void GrilleMois::keyPressEvent(QKeyEvent *event)
{
    if (!m_interactifs)
        return QWidget::keyPressEvent(event);
    // Steps in days: one column sideways, or a week (one row) up or down.
    int pas = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        pas = -1;
        break;
    case Qt::Key_Right:
        pas = 1;
        break;
    case Qt::Key_Up:
        pas = -7;
        break;
    case Qt::Key_Down:
        pas = 7;
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter, Return and Space are consumed even when they tap nothing.
        if (indexCellule(m_jourFocus) >= 0 && aspect(m_jourFocus).selectionnable)
            emit jourTouche(m_jourFocus);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        // Another month, the keyboard on the same day number (the 31st on the month's last).
        const int sens = event->key() == Qt::Key_PageUp ? -1 : 1;
        const QDate depuis = indexCellule(m_jourFocus) >= 0 ? m_jourFocus : m_mois;
        const QDate mois = m_mois.addMonths(sens);
        // Example: from Jan 31, Page Down gives February and min(31, 28) = 28, so Feb 28. Without
        // a focused day, the count starts from the 1st.
        const QDate jour(mois.year(), mois.month(), qMin(depuis.day(), mois.daysInMonth()));
        // setMois emits moisChange and may clear m_jourFocus, so the new day is set after it.
        setMois(mois);
        m_jourFocus = jour;
        m_focusVisible = true;
        update();
        return;
    }
    default:
        return QWidget::keyPressEvent(event);
    }
    // An arrow with no shown focused day starts from the month's 1st.
    if (indexCellule(m_jourFocus) < 0)
        m_jourFocus = m_mois;
    m_focusVisible = true;
    const QDate suivant = m_jourFocus.addDays(pas);
    // The focus stays on the shown days; the month changes through its own controls.
    if (indexCellule(suivant) >= 0) {
        m_jourFocus = suivant;
        update();
    }
}

bool GrilleMois::event(QEvent *event)
{
    // Each day has its own tooltip; returning true either way keeps the widget's own tooltip from
    // showing. Passing rectJour as the area hides the tooltip once the pointer leaves that cell.
    if (event->type() == QEvent::ToolTip) {
        auto *aide = static_cast<QHelpEvent *>(event);
        const QDate jour = jourEn(aide->pos());
        const QString texte = jour.isValid() ? aspect(jour).infobulle : QString();
        if (texte.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(aide->globalPos(), Etiquette::infobulle(texte), this, rectJour(jour));
        }
        return true;
    }
    return QWidget::event(event);
}
