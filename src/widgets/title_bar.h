#pragma once

#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class Etiquette;
class QLabel;

// A screen's title bar: a leading button (back or menu), the title centred over the whole bar,
// trailing action buttons. Elevation 2 (a thin shadow line).
class TitleBar : public QWidget
{
    Q_OBJECT
public:
    explicit TitleBar(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    void setTitleWidget(QWidget *widget);  // replaces the text (e.g. logo + text)
    // A back arrow that pops the screen holding this bar (pop result null).
    QToolButton *setBackButton();
    // The back arrow, when the bar has one.
    QToolButton *backButton() const { return m_back; }
    QToolButton *setLeadingButton(const QString &iconName, const QString &toolTip);
    QToolButton *addAction(const QString &iconName, const QString &toolTip);
    // A filter button whose menu offers "Tous" (bold while nothing is chosen), then one
    // checkable entry per label; the menu is rebuilt from `chosen` each time it opens.
    QToolButton *addFilterMenu(const QString &toolTip, QStringList labels, std::function<QStringList()> chosen,
                               std::function<void()> clearAll, std::function<void(const QString &)> toggle);
    void addTrailingWidget(QWidget *widget);
    void setColours(QColor background, QColor foreground);

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeTitle();
    QHBoxLayout *m_row = nullptr;
    QWidget *m_leading = nullptr;
    QHBoxLayout *m_trailing = nullptr;
    QWidget *m_titleHolder = nullptr;
    Etiquette *m_title = nullptr;
    QColor m_foreground;
    QPointer<QToolButton> m_back;
};
