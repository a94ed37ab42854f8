/*
 * Carries the keyboard focus across a rebuild of a list's items. noter runs before the items are
 * dropped: it records the focused item's key and control name and parks the focus on the waiting
 * widget. rendre runs after the rebuild and gives the focus to the new item with that key. m_nom
 * holds a pending return until it succeeds or the user has gone elsewhere.
 */
#include "widgets/focus_garde.h"

#include "widgets/overlay.h"
#include "widgets/screen_stack.h"

#include <QApplication>
#include <QWidget>

FocusReconstruit::FocusReconstruit(QWidget *liste, QWidget *repli, Cle cle)
    : m_liste(liste), m_repli(repli), m_cle(std::move(cle))
{
}

QString FocusReconstruit::cleDe(const QWidget *w) const
{
    return m_cle ? m_cle(w) : w->objectName();
}

QWidget *FocusReconstruit::attente() const
{
    return m_repli ? m_repli.data() : m_liste.data();
}

void FocusReconstruit::noter()
{
    if (!m_liste)
        return;
    QWidget *focus = QApplication::focusWidget();
    // The item itself, or the item that holds the focused control.
    QWidget *item = focus;
    // Climbs from the focused widget to its nearest ancestor that has a key, stopping at the list.
    while (item && item != m_liste && cleDe(item).isEmpty())
        item = item->parentWidget();
    if (focus && item && item != m_liste && m_liste->isAncestorOf(item)) {
        m_nom = cleDe(item);
        m_controle = focus != item ? focus->objectName() : QString();
        m_ancien = item;
        // Hiding the old item would send the focus on along the chain, out of the list.
        attente()->setFocus(Qt::OtherFocusReason);
    } else if (focus && focus != attente()) {
        // The user went elsewhere since: nothing to give back.
        m_nom.clear();
    }
}

void FocusReconstruit::rendre()
{
    if (!m_liste || m_nom.isEmpty())
        return;
    QWidget *focus = QApplication::focusWidget();
    // The focus left both the list and the waiting widget: the user chose elsewhere, so the
    // pending return is dropped.
    if (focus && focus != attente() && focus != m_ancien.data() && !m_liste->isAncestorOf(focus)) {
        m_nom.clear();
        return;
    }
    for (QWidget *w : m_liste->findChildren<QWidget *>()) {
        // The old item is skipped even if it still carries the key, and an item hidden in the list
        // cannot take the focus.
        if (w == m_ancien.data() || cleDe(w) != m_nom || !w->isVisibleTo(m_liste))
            continue;
        if (!m_controle.isEmpty())
            if (auto *controle = w->findChild<QWidget *>(m_controle); controle && controle->isVisibleTo(w))
                w = controle;
        if (w->isEnabled()) {
            w->setFocus(Qt::OtherFocusReason);
            m_nom.clear();
        } else if (focus == m_ancien.data() || !focus) {
            attente()->setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // Gone with the rebuild: the focus stays where it waited.
    m_nom.clear();
    if (!focus || focus == m_ancien.data())
        attente()->setFocus(Qt::OtherFocusReason);
}

void rendreFocusPerdu(QWidget *widget)
{
    ScreenStack *pile = ScreenStack::enclosing(widget);
    if (!pile)
        return;
    const QList<OverlayPanel *> ouverts = pile->overlays();
    if (!ouverts.isEmpty())
        ouverts.last()->setFocus(Qt::OtherFocusReason);
    else
        pile->rendreFocus();
}
