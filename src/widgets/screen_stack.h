#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QStackedWidget;
class OverlayPanel;

// The stack of screens of the root window. Opening a screen pushes it, closing one returns to
// the screen below; a removed screen is deleted later (deleteLater) and its close callback
// runs with the result given to pop (a null QVariant otherwise).
//
// The stack also hosts the overlays (dialogs, bottom sheets, drawer, snack bars): they are
// children of this widget laid over its whole area, so they cover the screens but nothing
// outside the stack (the connectivity strip under it stays visible and uncovered).
class ScreenStack : public QWidget
{
    Q_OBJECT
public:
    using CloseCallback = std::function<void(const QVariant &result)>;
    // Builds a screen. Screens are opened through their builder so that one whose constructor
    // throws becomes the guard's error screen instead of ending the process.
    using Fabrique = std::function<QWidget *()>;
    using Garde = std::function<QWidget *(const Fabrique &)>;

    explicit ScreenStack(QWidget *parent = nullptr);
    ~ScreenStack() override;

    // The stack that holds this widget (a screen, a widget inside one, an overlay), or, when
    // the widget is in none, the stack of the active window, or else the first stack found.
    static ScreenStack *of(const QWidget *widget);

    // Shows the screen on top. The stack takes ownership.
    void push(QWidget *screen, CloseCallback onClosed = {});
    // Same, awaitable: completes with the result when the screen is removed. If the stack is
    // destroyed first, the awaiting coroutine is never resumed (callers guard with QPointer).
    QCoro::Task<QVariant> pushForResult(QWidget *screen);
    // Removes the top screen (its callback runs with a null result) and shows this one.
    void replace(QWidget *screen, CloseCallback onClosed = {});
    // Shows the screen and removes every other one (their callbacks run with null results).
    void pushAndRemoveAll(QWidget *screen, CloseCallback onClosed = {});
    // The same, the screen built through the guard.
    void push(const Fabrique &fabrique, CloseCallback onClosed = {});
    QCoro::Task<QVariant> pushForResult(Fabrique fabrique);
    void replace(const Fabrique &fabrique, CloseCallback onClosed = {});
    void pushAndRemoveAll(const Fabrique &fabrique, CloseCallback onClosed = {});
    // The guard every builder goes through (the root window installs its error view); without
    // one, a builder that throws gives an empty screen and its reason in the log.
    static void setGarde(Garde garde);
    static QWidget *construire(const Fabrique &fabrique);

    // Removes the top screen with this result. Refuses (false) when only one screen is left.
    bool pop(const QVariant &result = {});
    // Removes the given screen wherever it is in the stack (false when not in it).
    bool remove(QWidget *screen, const QVariant &result = {});
    // For a screen closing itself: pops the screen that holds this widget.
    static bool popFrom(const QWidget *widget, const QVariant &result = {});

    QWidget *top() const;
    int count() const;
    QWidget *screenAt(int index) const;
    bool contains(const QWidget *screen) const;
    // The screen (direct entry of the stack) that holds this widget, or null.
    QWidget *screenOf(const QWidget *widget) const;

    // Overlays currently open (bottom first).
    QList<OverlayPanel *> overlays() const;
    // The stack that holds this widget among its ancestors only (no fallback), or null.
    static ScreenStack *enclosing(const QWidget *widget);

    // Gives the keyboard back to the screen on top: the control last focused in it (the one
    // that opened the screen now closed, a dialog, a sheet), else the stack itself, whose keys
    // (Escape) still work.
    void rendreFocus();

signals:
    void topChanged(QWidget *top);
    void screenRemoved(QWidget *screen);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // Escape and Alt+Left close the screen on top as its back arrow does; Ctrl+F goes to its
    // search field (a line edit named "recherche").
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool retourClavier();
    void takeScreen(int index, const QVariant &result);
    void showTop();
    void suivreFocus(QWidget *maintenant);

    struct Entry
    {
        QPointer<QWidget> screen;
        CloseCallback onClosed;
        // The control of this screen that had the focus last.
        QPointer<QWidget> focus;
    };
    QStackedWidget *m_stacked = nullptr;
    QList<Entry> m_entries;
    QPointer<QWidget> m_shown;
    bool m_retrait = false;
};
