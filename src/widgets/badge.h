#pragma once

#include "widgets/etiquette.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

// A small red circle with a count: hidden at 0 or less, "99+" from 100.
class CountBadge : public Etiquette
{
    Q_OBJECT
public:
    explicit CountBadge(int count = 0, QWidget *parent = nullptr);
    void setCount(int count);
    int count() const { return m_count; }
    // The text shown for a count ("" when hidden).
    static QString textFor(int count);

private:
    int m_count = 0;
};

// An icon carrying a count badge over its upper right corner (4 above it, 6 to the right).
class BadgedIcon : public QWidget
{
    Q_OBJECT
public:
    BadgedIcon(const QString &iconName, QColor colour, int count, int iconSize = 24,
               QWidget *parent = nullptr);
    void setCount(int count);
    CountBadge *badge() const { return m_badge; }
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QLabel *m_icon = nullptr;
    CountBadge *m_badge = nullptr;
    int m_iconSize;
};

// A coloured label on its colour at 15 % opacity (the status badge of cards).
class StatusBadge : public Etiquette
{
    Q_OBJECT
public:
    StatusBadge(const QString &text, QColor colour, QWidget *parent = nullptr);
    void setStatus(const QString &text, QColor colour);
};
