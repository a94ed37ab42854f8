#include "widgets/grille_clavier.h"

#include "widgets/focus_theme.h"

#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

namespace {

QWidget *anneauDe(QWidget *carte)
{
    return carte->findChild<QWidget *>(QStringLiteral("anneauFocus"), Qt::FindDirectChildrenOnly);
}

} // namespace

GrilleClavier::GrilleClavier(QObject *parent, Cartes cartes, Colonnes colonnes)
    : QObject(parent), m_cartes(std::move(cartes)), m_colonnes(std::move(colonnes))
{
}

void GrilleClavier::suivre(QWidget *carte, std::function<void()> activer, int rayon)
{
    if (!carte)
        return;
    const bool nouvelle = !m_actions.contains(carte);
    m_actions.insert(carte, std::move(activer));
    if (!nouvelle)
        return;
    carte->setFocusPolicy(Qt::StrongFocus);
    // The card shows the theme's ring itself, kept over it while it has the focus.
    carte->setProperty(FocusTheme::proprieteFocusPropre, true);
    (new FocusTheme::AnneauFocus(carte, rayon))->setObjectName(QStringLiteral("anneauFocus"));
    carte->installEventFilter(this);
    connect(carte, &QObject::destroyed, this, [this](QObject *c) { m_actions.remove(c); });
}

void GrilleClavier::ordonner()
{
    // Each card followed by the controls inside it (a card's own button), in their order.
    QList<QWidget *> chaine;
    for (QWidget *carte : m_cartes()) {
        chaine.append(carte);
        for (QWidget *w = carte->nextInFocusChain(); w != carte && carte->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() != Qt::NoFocus)
                chaine.append(w);
    }
    for (qsizetype i = 1; i < chaine.size(); ++i)
        QWidget::setTabOrder(chaine.at(i - 1), chaine.at(i));
}

void GrilleClavier::aller(QWidget *depuis, int decalage)
{
    const QList<QWidget *> cartes = m_cartes();
    const qsizetype i = cartes.indexOf(depuis);
    if (i < 0)
        return;
    const qsizetype j = i + decalage;
    if (j < 0 || j >= cartes.size())
        return;
    QWidget *cible = cartes.at(j);
    cible->setFocus(Qt::TabFocusReason);
    for (QWidget *w = cible->parentWidget(); w; w = w->parentWidget()) {
        if (auto *zone = qobject_cast<QScrollArea *>(w)) {
            zone->ensureWidgetVisible(cible, 0, 12);
            break;
        }
    }
}

bool GrilleClavier::eventFilter(QObject *watched, QEvent *event)
{
    auto *carte = qobject_cast<QWidget *>(watched);
    if (!carte || !m_actions.contains(carte))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
        if (QWidget *anneau = anneauDe(carte)) {
            anneau->setGeometry(carte->rect());
            anneau->raise();
            anneau->setVisible(event->type() == QEvent::FocusIn);
        }
        break;
    case QEvent::Resize:
        if (QWidget *anneau = anneauDe(carte))
            anneau->setGeometry(carte->rect());
        break;
    case QEvent::KeyPress: {
        auto *touche = static_cast<QKeyEvent *>(event);
        if ((touche->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            break;
        const int colonnes = qMax(1, m_colonnes());
        switch (touche->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (!touche->isAutoRepeat()) {
                // A copy: the tap may rebuild the grid and drop this card.
                const std::function<void()> activer = m_actions.value(carte);
                if (activer)
                    activer();
            }
            return true;
        case Qt::Key_Left:
            aller(carte, -1);
            return true;
        case Qt::Key_Right:
            aller(carte, 1);
            return true;
        case Qt::Key_Up:
            aller(carte, -colonnes);
            return true;
        case Qt::Key_Down:
            aller(carte, colonnes);
            return true;
        default:
            break;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
