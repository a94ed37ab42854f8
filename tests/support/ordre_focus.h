#pragma once

#include <QApplication>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace test {

// The controls Tab reaches from `premier`, in turn, until it comes back to it, leaves `racine`
// or has gone `max` steps.
inline QList<QWidget *> parcoursTab(QWidget *premier, const QWidget *racine, int max = 80)
{
    QList<QWidget *> parcours;
    premier->setFocus(Qt::TabFocusReason);
    for (QWidget *w = QApplication::focusWidget(); w && racine->isAncestorOf(w) && parcours.size() < max;
         w = QApplication::focusWidget()) {
        if (parcours.contains(w))
            break;
        parcours.append(w);
        QTest::keyClick(w, Qt::Key_Tab);
    }
    return parcours;
}

// The steps of a walk that break the reading order: back up the page, or leftwards along a
// line (two controls are on one line when they overlap by half the lower one's height).
inline QStringList retoursEnArriere(const QList<QWidget *> &parcours, const QWidget *racine)
{
    QStringList retours;
    const auto rect = [racine](const QWidget *w) { return QRect(w->mapTo(racine, QPoint(0, 0)), w->size()); };
    const auto nom = [](const QWidget *w) {
        return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    };
    for (qsizetype i = 1; i < parcours.size(); ++i) {
        const QRect a = rect(parcours.at(i - 1));
        const QRect b = rect(parcours.at(i));
        const int recouvrement = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
        const bool memeLigne = recouvrement * 2 >= std::min(a.height(), b.height());
        if (memeLigne ? b.left() < a.left() : b.center().y() < a.center().y())
            retours << nom(parcours.at(i - 1)) + QStringLiteral(" → ") + nom(parcours.at(i));
    }
    return retours;
}

inline QStringList noms(const QList<QWidget *> &widgets)
{
    QStringList n;
    for (const QWidget *w : widgets)
        n << w->objectName();
    return n;
}

} // namespace test
