#include "widgets/grille_mois.h"

#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

namespace {
constexpr int kEnTete = 44;
constexpr int kJoursSemaine = 24;
constexpr int kCellule = 46;
constexpr int kPoint = 6;
const QColor kIndigo(0x3F, 0x51, 0xB5);
const QColor kNoir(0x21, 0x21, 0x21);
const QColor kGris(0x9E, 0x9E, 0x9E);
const char *const kNomsJours[7] = {"Lun", "Mar", "Mer", "Jeu", "Ven", "Sam", "Dim"};

QDate premierDuMois(const QDate &jour)
{
    return jour.isValid() ? QDate(jour.year(), jour.month(), 1) : QDate();
}
} // namespace

GrilleMois::GrilleMois(QWidget *parent) : QWidget(parent)
{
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

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_mois = premierDuMois(QDate::currentDate());
    miseAJourTitre();
}

void GrilleMois::setMois(const QDate &jour)
{
    const QDate mois = premierDuMois(jour);
    if (!mois.isValid() || mois == m_mois)
        return;
    m_mois = mois;
    miseAJourTitre();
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

QString GrilleMois::titreMois(const QDate &mois)
{
    QString titre = QLocale(QLocale::French, QLocale::France).toString(mois, "MMMM yyyy");
    if (!titre.isEmpty())
        titre[0] = titre[0].toUpper();
    return titre;
}

int GrilleMois::blancsAvant(const QDate &mois)
{
    return premierDuMois(mois).dayOfWeek() - 1;
}

int GrilleMois::nombreLignes(const QDate &mois)
{
    const int cellules = blancsAvant(mois) + premierDuMois(mois).daysInMonth();
    return (cellules + 6) / 7;
}

void GrilleMois::miseAJourTitre()
{
    m_titre->setText(titreMois(m_mois));
}

int GrilleMois::hauteurEnTete() const
{
    return m_enTete->isHidden() ? 0 : kEnTete;
}

QRect GrilleMois::zoneJours() const
{
    const int haut = hauteurEnTete() + kJoursSemaine;
    return QRect(0, haut, width(), nombreLignes(m_mois) * kCellule);
}

QRect GrilleMois::rectJour(const QDate &jour) const
{
    if (!jour.isValid() || jour.year() != m_mois.year() || jour.month() != m_mois.month())
        return {};
    const int index = blancsAvant(m_mois) + jour.day() - 1;
    const QRect zone = zoneJours();
    const int colonne = index % 7;
    const int ligne = index / 7;
    const int gauche = zone.left() + colonne * zone.width() / 7;
    const int droite = zone.left() + (colonne + 1) * zone.width() / 7;
    return QRect(gauche, zone.top() + ligne * kCellule, droite - gauche, kCellule);
}

QDate GrilleMois::jourEn(const QPoint &point) const
{
    const QRect zone = zoneJours();
    if (!zone.contains(point) || zone.width() <= 0)
        return {};
    const int colonne = qBound(0, (point.x() - zone.left()) * 7 / zone.width(), 6);
    const int ligne = (point.y() - zone.top()) / kCellule;
    const int numero = ligne * 7 + colonne - blancsAvant(m_mois) + 1;
    if (numero < 1 || numero > m_mois.daysInMonth())
        return {};
    return QDate(m_mois.year(), m_mois.month(), numero);
}

QSize GrilleMois::sizeHint() const
{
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
    QFont police = font();
    QFont gras = police;
    gras.setBold(true);
    p.setFont(gras);
    for (int c = 0; c < 7; ++c) {
        const QRect r(c * width() / 7, hautJours, (c + 1) * width() / 7 - c * width() / 7, kJoursSemaine);
        p.setPen(c >= 5 ? kGris : kNoir);
        p.drawText(r, Qt::AlignCenter, QString::fromLatin1(kNomsJours[c]));
    }

    const QDate aujourdhuiJour = aujourdhui();
    const int jours = m_mois.daysInMonth();
    for (int d = 1; d <= jours; ++d) {
        const QDate jour(m_mois.year(), m_mois.month(), d);
        const AspectJour a = aspect(jour);
        const QRect cellule = rectJour(jour).adjusted(2, 2, -2, -2);
        const bool estAujourdhui = jour == aujourdhuiJour;
        const bool weekEnd = jour.dayOfWeek() >= 6;

        if (a.dansPlage || a.bornePlage) {
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withOpacity(Theme::primary(), a.bornePlage ? 0.45 : 0.18));
            p.drawRoundedRect(cellule, 8, 8);
        }
        if (estAujourdhui) {
            p.setPen(QPen(kIndigo, 2));
            p.setBrush(Theme::withOpacity(kIndigo, 0.15));
            p.drawRoundedRect(cellule, 8, 8);
        } else if (a.fond.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(a.fond);
            p.drawRoundedRect(cellule, 8, 8);
        }

        QColor couleur = a.texte.isValid() ? a.texte : (weekEnd ? kGris : kNoir);
        if (!a.selectionnable)
            couleur = Theme::withOpacity(couleur, 0.35);
        p.setPen(couleur);
        p.setFont(estAujourdhui || a.bornePlage ? gras : police);
        const QRect zoneNumero = a.points.isEmpty() ? cellule : cellule.adjusted(0, 0, 0, -8);
        p.drawText(zoneNumero, Qt::AlignCenter, QString::number(d));

        const int nbPoints = qMin<int>(3, a.points.size());
        if (nbPoints > 0) {
            const int espace = 3;
            const int largeur = nbPoints * kPoint + (nbPoints - 1) * espace;
            int x = cellule.center().x() - largeur / 2;
            const int y = rectJour(jour).bottom() - 2 - kPoint - 2;
            p.setPen(Qt::NoPen);
            for (int i = 0; i < nbPoints; ++i) {
                p.setBrush(a.points.at(i));
                p.drawEllipse(QRect(x, y, kPoint, kPoint));
                x += kPoint + espace;
            }
        }
    }
}

void GrilleMois::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_enTete->setGeometry(0, 0, width(), kEnTete);
}

void GrilleMois::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QDate jour = jourEn(event->position().toPoint());
    if (jour.isValid() && aspect(jour).selectionnable)
        emit jourTouche(jour);
}
