/*
 * Builds a 56-pixel top bar with a leading slot that holds one button at a time, a stretch, and
 * trailing actions on the right. The title lies in a separate holder laid over the whole bar and
 * ignores the mouse. placeTitle repositions that holder after every change to the side slots and
 * on resize, so the title stays centred between them. Icons are drawn in the current foreground
 * and tagged with "kitIcone", so that setColours can redraw them.
 */
#include "widgets/title_bar.h"

#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

namespace {

// rgba() keeps the alpha explicit in the style sheet.
QString cssColour(const QColor &c)
{
    // A colour at alpha 128 is written with 128 as the fourth field, an integer from 0 to 255.
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

TitleBar::TitleBar(const QString &title, QWidget *parent)
    : QWidget(parent), m_foreground(0xFF1A1C1E)
{
    setObjectName(QStringLiteral("kitTitleBar"));
    // A plain QWidget paints its style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#kitTitleBar { background: white; border-bottom: 1px solid #DADCE0; }"
                                 "#kitTitleBar QToolButton { border: none; background: transparent; padding: 6px; }"));
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 4, 0);
    m_leading = new QWidget(this);
    auto *leading = new QHBoxLayout(m_leading);
    leading->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(m_leading);
    // The stretch pushes the trailing holder to the right edge.
    m_row->addStretch(1);
    auto *trailingHolder = new QWidget(this);
    m_trailing = new QHBoxLayout(trailingHolder);
    m_trailing->setContentsMargins(0, 0, 0, 0);
    m_row->addWidget(trailingHolder);

    // The title sits over the bar, centred on its whole width.
    m_titleHolder = new QWidget(this);
    auto *titleRow = new QHBoxLayout(m_titleHolder);
    titleRow->setContentsMargins(0, 0, 0, 0);
    m_title = new Etiquette(title, m_titleHolder);
    m_title->setObjectName(QStringLiteral("kitTitleText"));
    m_title->setAlignment(Qt::AlignCenter);
    QFont f = m_title->font();
    f.setPointSizeF(f.pointSizeF() * 1.3);
    f.setWeight(QFont::DemiBold);
    m_title->setFont(f);
    titleRow->addWidget(m_title);
    // Clicks pass through the title to the buttons under it.
    m_titleHolder->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TitleBar::setTitle(const QString &title)
{
    m_title->setText(title);
    m_title->show();
    placeTitle();
}

QString TitleBar::title() const { return m_title->text(); }

// Each call adds another widget next to the hidden label, and a later setTitle shows the label
// again beside them.
void TitleBar::setTitleWidget(QWidget *widget)
{
    m_title->hide();
    widget->setParent(m_titleHolder);
    m_titleHolder->layout()->addWidget(widget);
    widget->show();
    placeTitle();
}

QToolButton *TitleBar::setLeadingButton(const QString &iconName, const QString &toolTip)
{
    // deleteLater lets a leading button be replaced from inside its own click handler.
    while (QLayoutItem *item = m_leading->layout()->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    auto *button = new QToolButton(m_leading);
    // setColours redraws only the buttons carrying this property.
    button->setProperty("kitIcone", iconName);
    button->setIcon(materialIcon(iconName, m_foreground, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    m_leading->layout()->addWidget(button);
    placeTitle();
    return button;
}

QToolButton *TitleBar::setBackButton()
{
    QToolButton *button = setLeadingButton(QStringLiteral("arrow_back"), QStringLiteral("Retour"));
    // backRequested is emitted before the pop, so its listeners run while the screen is still on
    // the stack.
    connect(button, &QToolButton::clicked, this, [this] {
        emit backRequested();
        ScreenStack::popFrom(this);
    });
    m_back = button;
    return button;
}

QToolButton *TitleBar::addAction(const QString &iconName, const QString &toolTip)
{
    auto *button = new QToolButton(this);
    button->setProperty("kitIcone", iconName);
    button->setIcon(materialIcon(iconName, m_foreground, 24));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(toolTip);
    button->setCursor(Qt::PointingHandCursor);
    m_trailing->addWidget(button);
    placeTitle();
    return button;
}

QToolButton *TitleBar::addFilterMenu(const QString &toolTip, QStringList labels, std::function<QStringList()> chosen,
                                     std::function<void()> clearAll, std::function<void(const QString &)> toggle)
{
    QToolButton *button = addAction(QStringLiteral("filter_alt_outlined"), toolTip);
    button->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(button);
    button->setMenu(menu);
    // The menu is rebuilt on each opening, so the bold "Tous" and the check marks reflect chosen()
    // at that moment. The lambda holds copies of the three functions.
    connect(menu, &QMenu::aboutToShow, menu, [menu, labels, chosen, clearAll, toggle] {
        menu->clear();
        const QStringList current = chosen();
        QAction *all = menu->addAction(QStringLiteral("Tous"));
        QFont f = all->font();
        f.setBold(current.isEmpty());
        all->setFont(f);
        connect(all, &QAction::triggered, menu, [clearAll] { clearAll(); });
        menu->addSeparator();
        for (const QString &label : labels) {
            QAction *a = menu->addAction(label);
            a->setCheckable(true);
            a->setChecked(current.contains(label));
            connect(a, &QAction::triggered, menu, [toggle, label] { toggle(label); });
        }
    });
    return button;
}

void TitleBar::addTrailingWidget(QWidget *widget)
{
    m_trailing->addWidget(widget);
    placeTitle();
}

// This sheet replaces the constructor's, so the bottom border set there is no longer drawn
// afterwards.
void TitleBar::setColours(QColor background, QColor foreground)
{
    m_foreground = foreground;
    // The buttons already there take the new colour too (a back arrow set first stayed black).
    for (QToolButton *button : findChildren<QToolButton *>()) {
        const QString icone = button->property("kitIcone").toString();
        if (!icone.isEmpty())
            button->setIcon(materialIcon(icone, m_foreground, 24));
    }
    // Polished first so that the style cannot reset the colours afterwards.
    ensurePolished();
    setStyleSheet(QStringLiteral("#kitTitleBar { background: %1; }"
                                 "#kitTitleBar QToolButton { border: none; background: transparent; padding: 6px; }"
                                 "#kitTitleBar QLabel#kitTitleText { color: %2; }")
                      .arg(cssColour(background), cssColour(foreground)));
}

void TitleBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTitle();
}

void TitleBar::placeTitle()
{
    // Centred on the bar, narrowed symmetrically so it never runs under the side buttons.
    const int side = qMax(m_leading->sizeHint().width(),
                          m_trailing->sizeHint().width()) + 8;
    // With a 40-wide leading slot and a 96-wide trailing slot, side is 104. A 400-wide bar then
    // gives the title 192 at x 104, and a 150-wide bar gives it 0.
    const int w = qMax(0, width() - 2 * side);
    m_titleHolder->setGeometry(side, 0, w, height());
    // Raising keeps the title drawn above the row's widgets.
    m_titleHolder->raise();
}
