#pragma once

#include "widgets/ton_confirmation.h"

#include <QCoroTask>
#include <QPushButton>
#include <QColor>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

class QFrame;
class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;
class QPropertyAnimation;

// A modal layer over the screen stack: a semi-transparent barrier over the stack's whole area
// and a panel on it (centred for dialogs, at the bottom for sheets, at the left for the
// drawer). Opened over the stack that holds `anywhere` (or, when there is none, over the
// window of `anywhere`); the layer is deleted after it closes.
class OverlayPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Placement { Centre, Bottom, Left };

    explicit OverlayPanel(Placement placement, QWidget *parent = nullptr);
    ~OverlayPanel() override;

    Placement placement() const { return m_placement; }
    QFrame *panel() const { return m_panel; }
    QVBoxLayout *panelLayout() const { return m_panelLayout; }

    // A tap on the barrier or Escape closes with a null result (default: true).
    void setBarrierDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool barrierDismissible() const { return m_dismissible; }
    void setBarrierColour(QColor colour);
    // Fixed width of the panel's content (dialogs; the drawer's whole width); 0 lets the panel
    // take its size hint.
    void setPanelWidth(int width);
    int panelWidth() const { return m_panelWidth; }

    void open(QWidget *anywhere, std::function<void(const QVariant &)> onClosed = {});
    // Opens and completes with the result once closed.
    QCoro::Task<QVariant> exec(QWidget *anywhere);
    // Closes with this result (only the first call counts).
    void done(const QVariant &result = {});
    bool isOpen() const { return m_open; }
    // Closes as a tap on the barrier would (only when dismissible).
    void dismiss();

    // Places the panel in the host's area; called by the host on resize.
    void relayout();

signals:
    void closed(const QVariant &result);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab go round the panel's controls in reading order (top to bottom, each
    // line left to right), whatever order they were made in: a row built again stays in its
    // place, and the focus never leaves the panel.
    bool focusNextPrevChild(bool next) override;

private:
    void keepFocusInside(QWidget *now);
    Placement m_placement;
    QFrame *m_panel = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QColor m_barrier{0, 0, 0, 138};
    bool m_dismissible = true;
    bool m_open = false;
    bool m_closing = false;
    int m_panelWidth = 0;
    // Dragging a bottom sheet: start point and the panel's height then, or none.
    std::optional<QPoint> m_dragStart;
    int m_dragStartHeight = 0;
protected:
    // A bottom sheet of a height of its own: fractions of the host's height.
    struct Hauteurs
    {
        double minimum;
        double maximum;
        double courante;
    };
    std::optional<Hauteurs> m_hauteurs;
private:
    QPointer<QWidget> m_host;
    QPointer<QWidget> m_previousFocus;
    std::function<void(const QVariant &)> m_onClosed;
};

// A centred dialog: title (centred), content, a row of buttons at the bottom right.
class ModalDialog : public OverlayPanel
{
    Q_OBJECT
public:
    enum class ButtonStyle { Text, Filled, Danger, DangerFilled, WarningFilled };

    explicit ModalDialog(const QString &title = {}, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    QLabel *titleLabel() const { return m_title; }
    // Content goes here (between the title and the buttons).
    QVBoxLayout *contentLayout() const { return m_content; }
    // A scrolling column added to the content, at most `maxHeight` high (the scroll area is
    // named "defilement"); its fields take the layout's widget as parent.
    QVBoxLayout *addScrollingColumn(int maxHeight);
    // A button that closes the dialog with `result`.
    QPushButton *addButton(const QString &text, const QVariant &result,
                           ButtonStyle style = ButtonStyle::Text);
    // A button that runs `onClick` and leaves the dialog open (the callback may call done).
    QPushButton *addActionButton(const QString &text, std::function<void()> onClick,
                                 ButtonStyle style = ButtonStyle::Text);
    QHBoxLayout *buttonLayout() const { return m_buttons; }
    // The field that takes the focus each time the dialog is shown, on the next turn of the
    // event loop: after the overlay has taken it for itself. By default the first field.
    void setInitialFocus(QWidget *field) { m_initialFocus = field; }
    // The button that Enter presses (when enabled). By default the last filled button added
    // that is shown: the dialog's main action.
    void setDefaultButton(QPushButton *button) { m_defaultButton = button; }
    // Enter presses only a focused button: for a dialog that opens by itself, over a form the
    // user may be typing in, so that an Enter meant for that form starts nothing.
    void setEnterOnFocusedOnly() { m_enterOnFocusedOnly = true; }
    QPushButton *defaultButton() const;

    static void styleButton(QPushButton *button, ButtonStyle style);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *firstField() const;

    QPointer<QWidget> m_initialFocus;
    QPointer<QPushButton> m_defaultButton;
    bool m_enterOnFocusedOnly = false;
    QList<QPointer<QPushButton>> m_mainButtons;
    QLabel *m_title = nullptr;
    QVBoxLayout *m_content = nullptr;
    QHBoxLayout *m_buttons = nullptr;
};

// The controls under `racine` that Tab reaches (shown, enabled), in reading order: by lines
// from the top, each line from the left.
QList<QWidget *> ordreDeLecture(const QWidget *racine);

// Enter (Return or the keypad's) inside `form` presses the focused push button, else the
// button `action` gives when it is enabled and shown. A field that takes Enter for itself (a
// multi-line text, an open list) keeps it; auto-repeat presses nothing.
void pressOnEnter(QWidget *form, std::function<QPushButton *()> action);
inline void pressOnEnter(QWidget *form, QPushButton *action)
{
    pressOnEnter(form, [button = QPointer<QPushButton>(action)]() -> QPushButton * { return button; });
}

// A confirmation: "Annuler" (or cancelLabel) gives false, the confirm button true; a tap
// outside gives false. `ton` paints the confirm button (`true`: red).
QCoro::Task<bool> confirmDialog(QWidget *anywhere, QString title, QString text,
                                QString confirmLabel, TonConfirmation ton = {},
                                QString cancelLabel = QStringLiteral("Annuler"));

// A panel from the bottom edge: white, rounded top corners, a grey grab handle; dragged down
// by a quarter of its height (or 100 px) it closes like a tap outside. Its content scrolls
// once the sheet reaches 90 % of the host's height.
class BottomSheet : public OverlayPanel
{
    Q_OBJECT
public:
    explicit BottomSheet(QWidget *parent = nullptr);
    QVBoxLayout *contentLayout() const { return m_content; }
    // Gives the sheet a height of its own, `ouverture` of the host's at opening, which a drag
    // of the sheet moves between `minimum` and `maximum` (fractions of the host's height);
    // dragged further down it closes as above. Without it the sheet follows its content.
    void setHauteurs(double ouverture, double minimum, double maximum);

protected:
    // Takes the focus when the sheet is shown, on the next turn of the event loop (after the
    // overlay has taken it for itself), so that Enter acts at once: by default the first
    // control in reading order.
    virtual QWidget *premiereAction() const;
    void showEvent(QShowEvent *event) override;

private:
    QVBoxLayout *m_content = nullptr;
};

// The navigation drawer: slides in from the left over a scrim; its content scrolls.
class SideDrawer : public OverlayPanel
{
    Q_OBJECT
public:
    explicit SideDrawer(QWidget *parent = nullptr);
    // The scrolled column (ends with a stretch: add with addWidget to keep the order).
    QVBoxLayout *contentLayout() const { return m_content; }
    // Appends a widget (header, divider, entry) to the column.
    void addWidget(QWidget *widget);
    // Drawer entry: icon, title, optional subtitle and trailing widget (badge).
    QPushButton *addEntry(const QString &iconName, QColor iconColour, const QString &title,
                          const QString &subtitle = {}, QWidget *trailing = nullptr);

    void showEvent(QShowEvent *event) override;

private:
    QWidget *m_body = nullptr;
    QVBoxLayout *m_content = nullptr;
};
