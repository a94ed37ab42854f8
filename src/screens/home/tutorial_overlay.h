#pragma once

#include "widgets/overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QFrame>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QVariantAnimation;

// One page of the tour: a Material icon name, its colour, a title and a text.
struct TutorialStep
{
    QString icon;
    QRgb color;
    QString title;
    QString text;
};

// The card of one page: the icon in a disc of the step's colour, the title, the text.
class StepCard : public QFrame
{
    Q_OBJECT
public:
    explicit StepCard(TutorialStep step, QWidget *parent = nullptr);
    const TutorialStep &step() const { return m_step; }

private:
    TutorialStep m_step;
};

// The row of page dots: the current one three times as wide and white, the change eased.
class PagePoints : public QWidget
{
    Q_OBJECT
public:
    explicit PagePoints(int count, QWidget *parent = nullptr);
    void setCurrent(int page);
    int current() const { return m_current; }
    // As drawn now (mid-change included).
    qreal dotWidth(int index) const;
    QColor dotColour(int index) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_count;
    int m_current = 0;
    int m_previous = 0;
    qreal m_progress = 1.0;
    QVariantAnimation *m_change;
};

// Which page is shown and the two actions of the tour, apart from its widgets.
class TutorialOverlayState : public QObject
{
    Q_OBJECT
public:
    explicit TutorialOverlayState(QObject *parent = nullptr);

    static const QList<TutorialStep> &steps();

    int currentPage() const { return m_currentPage; }
    // A page reached by a swipe or a key.
    void setCurrentPage(int page);
    bool saving() const { return m_saving; }

    // The main button: the next page, or finish on the last one.
    void next();
    // "Passer" and "Commencer": stores the tour as seen, then asks to close (with the error
    // text when the write failed: the tour closes all the same).
    QCoro::Task<void> finish();

signals:
    void currentPageChanged(int page);
    // next() wants the page view moved to this page.
    void pageRequested(int page);
    void savingChanged(bool saving);
    void finished(const QString &error);

private:
    int m_currentPage = 0;
    bool m_saving = false;
};

// The seven-page tour of the application, full screen over a dark barrier. A tap outside and
// Escape do not close it: only "Passer" or "Commencer", once the tour is stored as seen.
class TutorialOverlay : public OverlayPanel
{
    Q_OBJECT

public:
    explicit TutorialOverlay(QWidget *parent = nullptr);

    // The settings key that remembers the tour was closed once ("1").
    static QString cleVue() { return QStringLiteral("tutorial_seen_v1"); }
    static int nombrePages();

    // Opens the tour unless the setting is exactly "1", and only while `contexte` is still
    // shown; completes when it is closed. A failed read reaches the caller.
    static QCoro::Task<void> showIfFirstLaunch(QPointer<QWidget> contexte);
    // Opens the tour whatever the setting, while `contexte` is still shown.
    static QCoro::Task<void> showForced(QPointer<QWidget> contexte);

    TutorialOverlayState *state() const { return m_state; }
    // The page view's position in pages (fractional while it moves).
    qreal position() const { return m_position; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<void> ouvrir(QPointer<QWidget> contexte);
    void goToPage(int page);
    void setPosition(qreal position);
    void placePages();
    void showPage(int page);
    void close(const QString &error);
    bool dragEvent(QEvent *event);

    TutorialOverlayState *m_state;
    QWidget *m_pageView;
    QList<StepCard *> m_cards;
    QVariantAnimation *m_pageController;
    qreal m_position = 0;
    // A drag on the page view: where it started and from which position.
    std::optional<QPointF> m_dragStart;
    qreal m_dragFrom = 0;
    QLabel *m_counter;
    QPushButton *m_skip;
    PagePoints *m_points;
    QPushButton *m_main;
};
