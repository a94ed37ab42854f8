/*
 * Watches every event in the application and keeps left-button and single-finger presses that
 * start inside the zone and outside text fields, plus the releases that follow them. A press
 * stores its global point in m_depart. A release measures the displacement and, if it is long and
 * flat enough, calls the callback with the direction. The filter always returns false, so the
 * zone's children still get every event.
 */
#include "widgets/balayage.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTouchEvent>

Balayage::Balayage(QWidget *zone, std::function<void(int)> surBalayage)
    : QObject(zone), m_zone(zone), m_surBalayage(std::move(surBalayage))
{
    // Events go to the zone's children first: only the application sees them all.
    qApp->installEventFilter(this);
}

bool Balayage::dansLaZone(QObject *watched) const
{
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w || !m_zone || !m_zone->isVisible())
        return false;
    return w == m_zone || m_zone->isAncestorOf(w);
}

bool Balayage::champTexte(QObject *watched)
{
    return qobject_cast<QLineEdit *>(watched) || qobject_cast<QAbstractSpinBox *>(watched)
           || qobject_cast<QTextEdit *>(watched->parent()) || qobject_cast<QPlainTextEdit *>(watched->parent());
}

void Balayage::debut(QPoint global)
{
    m_depart = global;
}

void Balayage::fin(QPoint global)
{
    // A release with no recorded press is ignored, for example one whose press began outside the
    // zone or in a text field.
    if (!m_depart || !m_zone)
        return;
    const QPoint d = global - *m_depart;
    // Cleared before the test, so each press yields at most one swipe, whether or not it
    // qualifies.
    m_depart.reset();
    // The distance needed is a fifth of the zone's width, but at least 80 pixels: a 600-wide zone
    // needs 120, a 300-wide one needs 80.
    const int seuil = qMax(80, m_zone->width() / 5);
    // The vertical drift must stay under half the horizontal one. For example, d = (-150, 40) in a
    // 600-wide zone: 150 ≥ 120 and 80 < 150, and the movement is to the left, so the callback gets
    // +1.
    if (qAbs(d.x()) >= seuil && qAbs(d.y()) * 2 < qAbs(d.x()) && m_surBalayage)
        m_surBalayage(d.x() < 0 ? 1 : -1);
}

bool Balayage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        // Also the press Qt makes up from a touch that no widget took.
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && dansLaZone(watched) && !champTexte(watched))
            debut(e->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton && m_depart)
            fin(e->globalPosition().toPoint());
        break;
    }
    case QEvent::TouchBegin: {
        auto *e = static_cast<QTouchEvent *>(event);
        if (e->points().size() == 1 && dansLaZone(watched) && !champTexte(watched))
            debut(e->points().first().globalPosition().toPoint());
        break;
    }
    case QEvent::TouchEnd: {
        auto *e = static_cast<QTouchEvent *>(event);
        if (e->points().size() == 1 && m_depart)
            fin(e->points().first().globalPosition().toPoint());
        break;
    }
    case QEvent::TouchCancel:
        // A cancelled touch drops the pending start, so a later release is not measured from it.
        m_depart.reset();
        break;
    default:
        break;
    }
    return false;
}
