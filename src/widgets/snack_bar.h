#pragma once

#include <QColor>
#include <QFrame>
#include <QPointer>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class ProgressIndicator;

enum class SnackKind { Info, Success, Error, Warning };
// Floating: rounded, above the bottom edge, at most 600 wide. Full width: square, along the
// bottom edge.
enum class SnackPlacement { Floating, FullWidth };

struct SnackBarOptions
{
    // Time shown in ms: -1 = the default (4 s), or held while the bar carries an action or a
    // progress ring; 0 = held until closed.
    int durationMs = -1;
    QColor background;      // overrides the kind's colour when valid
    bool progress = false;  // small white progress ring before the text
    QString actionLabel;
    std::function<void()> onAction;  // runs on the action button, then the bar closes
    SnackPlacement placement = SnackPlacement::Floating;
    // Waits until the bars before it are gone, instead of replacing them.
    bool queued = false;
};

// A bar at the bottom of the screen stack. One at a time per stack: a new one replaces the
// bars there, or, when queued, waits in its order until the ones before it are gone
// (hideCurrent closes the one in sight, and the next comes). The returned handle goes null
// once the bar is closed. A click on the bar closes it; a held bar (an action, or no time
// limit) also closes on Escape and on its close button, and when the screen it was shown
// for leaves the top of the stack.
class SnackBar : public QFrame
{
    Q_OBJECT
public:
    static QPointer<SnackBar> show(QWidget *anywhere, const QString &text,
                                   SnackKind kind = SnackKind::Info);
    static QPointer<SnackBar> show(QWidget *anywhere, const QString &text, SnackKind kind,
                                   const SnackBarOptions &options);
    // The kind's colour with an explicit duration (e.g. 2 s on a clocking kind's colour).
    static QPointer<SnackBar> show(QWidget *anywhere, const QString &text, QColor background,
                                   int durationMs);
    // Closes the bar shown over the stack of `anywhere`, if any.
    static void hideCurrent(QWidget *anywhere);
    // The bar in sight (not one still waiting).
    static QPointer<SnackBar> current(QWidget *anywhere);
    // Every bar of the stack, in sight first, then the waiting ones in their order.
    static QList<SnackBar *> all(QWidget *anywhere);

    static QColor colourFor(SnackKind kind);
    // The default duration (4000 ms); tests shorten it.
    static int defaultDurationMs();
    static void setDefaultDurationMs(int ms);

    QString text() const;
    void setText(const QString &text);
    void setProgressVisible(bool visible);
    // Adds (or replaces) the action button; holds the bar unless a duration was given.
    void setAction(const QString &label, std::function<void()> onAction);
    // Restarts the timer with this duration (0 = held).
    void setDuration(int ms);
    bool isHeld() const;
    bool isWaiting() const { return m_waiting; }
    SnackPlacement placement() const { return m_placement; }
    void close();

signals:
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    explicit SnackBar(QWidget *host);
    void place();
    void updateCloseButton();
    bool fermable() const;
    void bindToScreen(QWidget *anywhere);
    // Comes into sight: its timer starts now.
    void reveal();
    static void revealNext(QWidget *host);
    bool eventFilter(QObject *watched, QEvent *event) override;

    QLabel *m_text = nullptr;
    QPushButton *m_action = nullptr;
    ProgressIndicator *m_progress = nullptr;
    QToolButton *m_close = nullptr;
    QPointer<QWidget> m_screen;
    QTimer *m_timer = nullptr;
    std::function<void()> m_onAction;
    int m_requested = -1;
    bool m_closing = false;
    bool m_waiting = false;
    SnackPlacement m_placement = SnackPlacement::Floating;
};
