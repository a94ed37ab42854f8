#include "widgets/grille_clavier.h"

#include "widgets/focus_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWidget>

#include <algorithm>

namespace {

QWidget *anneauDe(QWidget *carte)
{
    return carte->findChild<QWidget *>(QStringLiteral("anneauFocus"), Qt::FindDirectChildrenOnly);
}

// The view that scrolls the card, if any.
QScrollArea *zoneDe(const QWidget *carte)
{
    for (QWidget *w = carte->parentWidget(); w; w = w->parentWidget())
        if (auto *zone = qobject_cast<QScrollArea *>(w))
            return zone;
    return nullptr;
}

// The card and the controls inside it (a card's own button) in Tab's way or out of it; a
// control keeps its own policy for when its card is the stop again.
void mettreSurLeChemin(QWidget *carte, bool oui)
{
    carte->setFocusPolicy(oui ? Qt::StrongFocus : Qt::ClickFocus);
    for (QWidget *w : carte->findChildren<QWidget *>()) {
        if (w->focusPolicy() == Qt::NoFocus || w->objectName() == QLatin1String("anneauFocus"))
            continue;
        QVariant propre = w->property("politiqueFocusPropre");
        if (!propre.isValid())
            w->setProperty("politiqueFocusPropre", propre = int(w->focusPolicy()));
        w->setFocusPolicy(oui ? Qt::FocusPolicy(propre.toInt()) : Qt::ClickFocus);
    }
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
    // A click still focuses it; Tab reaches only the grid's stop.
    mettreSurLeChemin(carte, !m_arret);
    if (!m_arret)
        m_arret = carte;
    // The view is no stop of its own either: the grid moves it with the focus (the page keys).
    if (QScrollArea *zone = zoneDe(carte))
        zone->setFocusPolicy(Qt::NoFocus);
    // The card shows the theme's ring itself, kept over it while it has the focus.
    carte->setProperty(FocusTheme::proprieteFocusPropre, true);
    (new FocusTheme::AnneauFocus(carte, rayon))->setObjectName(QStringLiteral("anneauFocus"));
    carte->installEventFilter(this);
    connect(carte, &QObject::destroyed, this, [this](QObject *c) { m_actions.remove(c); });
}

void GrilleClavier::choisirArret(QWidget *carte)
{
    if (m_arret == carte)
        return;
    if (m_arret)
        mettreSurLeChemin(m_arret, false);
    m_arret = carte;
    if (carte)
        mettreSurLeChemin(carte, true);
}

void GrilleClavier::ordonner()
{
    const QList<QWidget *> cartes = m_cartes();
    // The stop stays on its card while it is shown, else it goes to the first.
    if (!m_arret || !cartes.contains(m_arret.data()))
        m_arret = cartes.value(0);
    // Again for every card: a card's content may have been made anew.
    for (QWidget *c : cartes)
        mettreSurLeChemin(c, c == m_arret);
    // Each card followed by the controls inside it (a card's own button), in their order.
    QList<QWidget *> chaine;
    for (QWidget *carte : cartes) {
        chaine.append(carte);
        for (QWidget *w = carte->nextInFocusChain(); w != carte && carte->isAncestorOf(w); w = w->nextInFocusChain())
            if (w->focusPolicy() != Qt::NoFocus)
                chaine.append(w);
    }
    for (qsizetype i = 1; i < chaine.size(); ++i)
        QWidget::setTabOrder(chaine.at(i - 1), chaine.at(i));
}

int GrilleClavier::parPage(QWidget *carte) const
{
    const QScrollArea *zone = zoneDe(carte);
    const int lignes = zone ? qMax(1, zone->viewport()->height() / qMax(1, carte->height())) : 1;
    return lignes * qMax(1, m_colonnes());
}

void GrilleClavier::aller(QWidget *depuis, int decalage, bool borne)
{
    const QList<QWidget *> cartes = m_cartes();
    const qsizetype i = cartes.indexOf(depuis);
    if (i < 0 || cartes.isEmpty())
        return;
    // A jump past either end stops there (Home, End, a page); an arrow does not move.
    qsizetype j = i + decalage;
    if (borne)
        j = std::clamp<qsizetype>(j, 0, cartes.size() - 1);
    if (j < 0 || j >= cartes.size())
        return;
    QWidget *cible = cartes.at(j);
    cible->setFocus(Qt::TabFocusReason);
    if (QScrollArea *zone = zoneDe(cible))
        FocusTheme::montrerDans(zone, cible, 0, 12);
}

void GrilleClavier::suivreApresDeplacement(QWidget *carte)
{
    const bool dejaPrevu = !m_aSuivre.isNull();
    m_aSuivre = carte;
    if (dejaPrevu)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            QPointer<QWidget> carte = m_aSuivre;
            m_aSuivre = nullptr;
            QWidget *focus = QApplication::focusWidget();
            if (!carte || !focus || !(focus == carte || carte->isAncestorOf(focus)))
                return;
            if (QScrollArea *zone = zoneDe(carte))
                FocusTheme::montrerDans(zone, carte, 0, 12);
        },
        Qt::QueuedConnection);
}

bool GrilleClavier::eventFilter(QObject *watched, QEvent *event)
{
    auto *carte = qobject_cast<QWidget *>(watched);
    if (!carte || !m_actions.contains(carte))
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        choisirArret(carte);
        [[fallthrough]];
    case QEvent::FocusOut:
        if (QWidget *anneau = anneauDe(carte)) {
            anneau->setGeometry(carte->rect());
            anneau->raise();
            if (event->type() == QEvent::FocusIn)
                static_cast<FocusTheme::AnneauFocus *>(anneau)->accorder();
            anneau->setVisible(event->type() == QEvent::FocusIn);
        }
        break;
    case QEvent::Resize:
        if (QWidget *anneau = anneauDe(carte))
            anneau->setGeometry(carte->rect());
        break;
    case QEvent::Move:
        // A re-sort moved the focused card: the view follows it, once the layout has settled
        // (the view's range grows after the cards have moved).
        if (QWidget *focus = QApplication::focusWidget(); focus && (focus == carte || carte->isAncestorOf(focus)))
            suivreApresDeplacement(carte);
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
        case Qt::Key_Home:
            aller(carte, -int(m_cartes().size()), true);
            return true;
        case Qt::Key_End:
            aller(carte, int(m_cartes().size()), true);
            return true;
        case Qt::Key_PageUp:
            aller(carte, -parPage(carte), true);
            return true;
        case Qt::Key_PageDown:
            aller(carte, parPage(carte), true);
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
