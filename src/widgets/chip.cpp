/*
 * A rounded chip button and the painter it shares with lists. largeur gives the width that
 * sizeHint reports and that lists use to lay chips out. paintEvent fills a Dessin from the
 * widget's state and hands it to the static peindre, so a widget and a list row draw the same chip
 * from the same cached image. The close area is kept apart from the button: hitButton leaves it
 * out, and a press there is followed through to the release, which emits deleteRequested.
 */
#include "widgets/chip.h"

#include "models/texte_controle.h"
#include "widgets/image_gardee.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kHeight = Chip::kHauteur;
constexpr int kPad = 12;
constexpr int kIcon = 18;
} // namespace

Chip::Chip(const QString &text, QWidget *parent) : QAbstractButton(parent), m_colour(Theme::primary())
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Chip::setSelectable(bool selectable)
{
    setCheckable(selectable);
    updateGeometry();
}

void Chip::setDeletable(bool deletable)
{
    m_deletable = deletable;
    updateGeometry();
    update();
}

void Chip::setColour(QColor colour, double tintOpacity)
{
    m_colour = colour;
    m_tint = tintOpacity;
    update();
}

void Chip::setIconName(const QString &name)
{
    m_iconName = name;
    updateGeometry();
    update();
}

int Chip::largeur(const QFontMetrics &metriques, const QString &texte, bool icone, bool supprimable)
{
    // Text sits between two 12 px pads, with 22 more for a leading icon and 20 for the close icon:
    // a 40 px text with both gives 12+40+12+22+20 = 106.
    int width = kPad + metriques.horizontalAdvance(texte) + kPad;
    if (icone)
        width += kIcon + 4;
    if (supprimable)
        width += kIcon + 2;
    return width;
}

QSize Chip::sizeHint() const
{
    // The check mark takes its room only when shown, as on selected filter chips.
    return QSize(largeur(fontMetrics(), text(), (isCheckable() && isChecked()) || !m_iconName.isEmpty(), m_deletable),
                 kHeight);
}

QRect Chip::deleteRect() const
{
    if (!m_deletable)
        return QRect();
    // Same rectangle as the close icon peindre draws: on a 106 by 32 chip, x = 106-6-18-2 = 80, y
    // = (32-18)/2 = 7, size 22 by 18, so the hit area overhangs the 18 px icon by 2 px on each
    // side.
    return QRect(width() - kPad / 2 - kIcon - 2, (height() - kIcon) / 2, kIcon + 4, kIcon);
}

void Chip::peindre(QPainter &painter, const QRect &zone, const Dessin &dessin, qreal ratio)
{
    // Lists paint the same few chips on many rows: each look is rasterised once (an
    // antialiased rounded shape costs far more than drawing its image).
    static QHash<QString, QPixmap> images;
    const QFont police = painter.font();
    // Every input of the drawing is in the key, font and pixel ratio included, so a change in
    // text, colour, size or screen gets its own image instead of a stale one.
    const QString cle = QStringList{dessin.texte, QString::number(dessin.couleur.rgba(), 16),
                                    QString::number(dessin.teinte), QString::number(int(dessin.teintee)),
                                    QString::number(int(dessin.coche)), dessin.icone,
                                    QString::number(int(dessin.supprimable)),
                                    QString::number(dessin.couleurTexte.rgba(), 16), QString::number(zone.width()),
                                    QString::number(zone.height()), police.key(), QString::number(ratio)}
                            .join(QLatin1Char('|'));
    const QPixmap &image = imageGardee(images, cle, zone.size(), ratio, 256, [&](QPainter &p) {
        p.setFont(police);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1 px outline falls on whole pixels instead of straddling
        // two.
        const QRectF r = QRectF(0, 0, zone.width(), zone.height()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(dessin.teintee ? Theme::withOpacity(dessin.couleur, dessin.teinte) : QColor(Qt::white));
        p.setPen(dessin.teintee ? QPen(Qt::transparent) : QPen(Theme::outline(), 1));
        p.drawRoundedRect(r, 8, 8);

        int x = kPad;
        const int iconY = (zone.height() - kIcon) / 2;
        // The check mark of a selected chip takes the icon's place; either one is drawn 4 px into
        // the left pad and pushes the text right by 18.
        if (dessin.coche) {
            p.drawPixmap(x - 4, iconY, materialPixmap(QStringLiteral("check"), dessin.couleur, kIcon, ratio));
            x += kIcon;
        } else if (!dessin.icone.isEmpty()) {
            p.drawPixmap(x - 4, iconY, materialPixmap(dessin.icone, dessin.couleur, kIcon, ratio));
            x += kIcon;
        }
        p.setPen(dessin.couleurTexte);
        const QString texte = TexteControle::pourAffichage(dessin.texte);
        const int textWidth = p.fontMetrics().horizontalAdvance(texte);
        p.drawText(QRect(x, 0, textWidth + 2, zone.height()), Qt::AlignVCenter | Qt::AlignLeft, texte);
        if (dessin.supprimable) {
            const QRect d(zone.width() - kPad / 2 - kIcon - 2, (zone.height() - kIcon) / 2, kIcon + 4, kIcon);
            p.drawPixmap(d.x() + 2, d.y(), materialPixmap(QStringLiteral("close"), QColor(0xFF5F6368), kIcon, ratio));
        }
    });
    painter.drawPixmap(zone.topLeft(), image);
}

void Chip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const bool selected = isCheckable() && isChecked();
    Dessin dessin;
    dessin.texte = text();
    dessin.couleur = m_colour;
    dessin.teinte = m_tint;
    dessin.teintee = selected || m_alwaysTinted;
    dessin.coche = selected;
    dessin.icone = m_iconName;
    dessin.supprimable = m_deletable;
    // A disabled chip keeps its colours and greys only its text.
    dessin.couleurTexte = isEnabled() ? palette().color(QPalette::WindowText) : QColor(0xFF9E9E9E);
    peindre(painter, rect(), dessin, devicePixelRatioF());
}

void Chip::mousePressEvent(QMouseEvent *event)
{
    // A press on the close icon is accepted here and never reaches the button, so it neither
    // presses, checks nor clicks the chip.
    m_pressOnDelete = m_deletable && deleteRect().contains(event->position().toPoint());
    if (m_pressOnDelete) {
        event->accept();
        return;
    }
    QAbstractButton::mousePressEvent(event);
}

void Chip::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_pressOnDelete) {
        m_pressOnDelete = false;
        // The release must land on the close icon too, so dragging off it cancels the deletion.
        if (deleteRect().contains(event->position().toPoint()))
            emit deleteRequested();
        event->accept();
        return;
    }
    QAbstractButton::mouseReleaseEvent(event);
}

bool Chip::hitButton(const QPoint &pos) const
{
    // The button's own hit test leaves out the close icon, so a click there neither toggles nor
    // clicks.
    return rect().contains(pos) && !(m_deletable && deleteRect().contains(pos));
}
