/*
 * Builds French-locale modal dialogs for choosing a date, a date range or a time, and turns each
 * dialog's QVariant result into an optional value. Each builder creates a ModalDialog. Its
 * "Annuler" button ends it with a null QVariant, and its confirm button ends it with the picked
 * value. The matching dateOf, dateRangeOf or timeOf then maps a null or invalid result to nullopt.
 * The public pick functions either run the dialog through its own exec on a widget or hand it to a
 * HotePage's executer, then await and convert. ClavierCalendrier adds keyboard choosing and year
 * jumps to the calendar's day view.
 */
#include "widgets/pickers.h"

#include "widgets/etiquette.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"
#include "widgets/theme.h"

#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace {

const QLocale &french()
{
    // Function-local static: built once on first use and shared by every picker.
    static const QLocale locale(QLocale::French, QLocale::France);
    return locale;
}

QCalendarWidget *frenchCalendar(QWidget *parent, QDate initial, QDate first, QDate last)
{
    auto *calendar = new QCalendarWidget(parent);
    calendar->setLocale(french());
    calendar->setFirstDayOfWeek(Qt::Monday);
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setHorizontalHeaderFormat(QCalendarWidget::ShortDayNames);
    // Invalid bounds are skipped, so the calendar keeps its own limits on that side.
    if (first.isValid())
        calendar->setMinimumDate(first);
    if (last.isValid())
        calendar->setMaximumDate(last);
    // An invalid initial date leaves the calendar's default selection in place.
    if (initial.isValid())
        calendar->setSelectedDate(initial);
    calendar->setMinimumSize(300, 240);
    // Digits typed on the calendar open Qt's inline date editor, which jumps to whatever year
    // the digits spell: the keys below move through the days instead.
    calendar->setDateEditEnabled(false);
    return calendar;
}

// The calendar's keys beside its own (the arrows for a day, Home and End for the month's ends,
// Page Up and Page Down for a month): Ctrl with a page key moves a year, and Enter or Space
// choose the day under the keyboard, as a click on it does.
class ClavierCalendrier : public QObject
{
public:
    // Parented to the calendar, so it is deleted with it. The filter goes on the first item view
    // found; if there is none, no key is handled here.
    ClavierCalendrier(QCalendarWidget *calendrier, std::function<void(QDate)> choisir)
        : QObject(calendrier), m_calendrier(calendrier), m_choisir(std::move(choisir))
    {
        // The days' keys reach the view inside the calendar (its header's buttons and year
        // field keep theirs).
        if (auto *vue = calendrier->findChild<QAbstractItemView *>())
            vue->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *touche = static_cast<QKeyEvent *>(event);
        // The keypad flag is removed so that keypad Enter counts as a plain Enter.
        const Qt::KeyboardModifiers mods = touche->modifiers() & ~Qt::KeypadModifier;
        switch (touche->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With a modifier, Enter or Space goes on to the view's own handling.
            if (mods != Qt::NoModifier)
                return false;
            // Auto-repeat is swallowed but not acted on. In the range dialog, holding Enter would
            // otherwise set the start and then the end on the same day.
            if (!touche->isAutoRepeat())
                m_choisir(m_calendrier->selectedDate());
            return true;
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            if (mods != Qt::ControlModifier)
                return false;
            // QDate::addYears falls back to the month's last valid day: 29 Feb 2024 with Ctrl+Page
            // Down gives 28 Feb 2025.
            m_calendrier->setSelectedDate(
                m_calendrier->selectedDate().addYears(touche->key() == Qt::Key_PageUp ? -1 : 1));
            // Moves the shown month to the new selection's month, so the chosen day is on screen.
            m_calendrier->setCurrentPage(m_calendrier->selectedDate().year(), m_calendrier->selectedDate().month());
            return true;
        default:
            // Arrows, Home, End and unmodified page keys are left to the view.
            return false;
        }
    }

private:
    QCalendarWidget *m_calendrier;
    std::function<void(QDate)> m_choisir;
};

Etiquette *aideClavier(QWidget *parent, const QString &texte)
{
    auto *aide = new Etiquette(texte, parent);
    aide->setObjectName(QStringLiteral("aideClavier"));
    aide->setWordWrap(true);
    aide->setAlignment(Qt::AlignCenter);
    aide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY700 "; font-size: 12px;"));
    return aide;
}

// Day without a leading zero, abbreviated French month name, four-digit year.
QString longDate(QDate date) { return french().toString(date, QStringLiteral("d MMM yyyy")); }

ModalDialog *dateDialog(QDate initial, QDate first, QDate last)
{
    auto *dialog = new ModalDialog(QStringLiteral("Sélectionner une date"));
    dialog->setPanelWidth(320);
    QCalendarWidget *calendar = frenchCalendar(dialog->panel(), initial, first, last);
    dialog->contentLayout()->addWidget(calendar);
    dialog->addButton(QStringLiteral("Annuler"), QVariant());
    // OK returns the current selection even if the user never moved it.
    dialog->addActionButton(QStringLiteral("OK"), [dialog, calendar] {
        dialog->done(calendar->selectedDate());
    }, ModalDialog::ButtonStyle::Filled);
    // A double click chooses the day; by keys, Enter or Space.
    QObject::connect(calendar, &QCalendarWidget::activated, dialog, [dialog](QDate date) { dialog->done(date); });
    // Owned by the calendar. Because it filters the view's keys, Enter never reaches the view, and
    // "activated" comes only from the double click.
    new ClavierCalendrier(calendar, [dialog](QDate date) { dialog->done(date); });
    dialog->contentLayout()->addWidget(aideClavier(
        dialog->panel(), QStringLiteral("Flèches : jour · Pg préc./Pg suiv. : mois · Ctrl+Pg préc./Pg suiv. : année"
                                        " · Entrée ou Espace : choisir")));
    // The arrows move the day at once.
    dialog->setInitialFocus(calendar);
    return dialog;
}

std::optional<QDate> dateOf(const QVariant &result)
{
    // Catches Cancel's null QVariant and any value that does not convert to a valid date.
    if (!result.isValid() || !result.toDate().isValid())
        return std::nullopt;
    return result.toDate();
}

ModalDialog *dateRangeDialog(QDate start, QDate end, QDate first, QDate last)
{
    auto *dialog = new ModalDialog(QStringLiteral("Sélectionner une période"));
    dialog->setPanelWidth(320);
    auto *summary = new Etiquette(dialog->panel());
    summary->setAlignment(Qt::AlignCenter);
    dialog->contentLayout()->addWidget(summary);
    QCalendarWidget *calendar = frenchCalendar(dialog->panel(), start, first, last);
    dialog->contentLayout()->addWidget(calendar);

    // Shared through a shared_ptr by the save button, refresh and choose, so it lives as long as
    // any of those closures.
    struct Range
    {
        QDate start;
        QDate end;
        bool picking = false;  // the next click ends the range
    };
    auto range = std::make_shared<Range>();
    range->start = start;
    // An invalid end, or one before the start, collapses to a one-day range: start 10, end 5 gives
    // 10–10. An invalid start leaves both ends invalid.
    range->end = end.isValid() && start.isValid() && end >= start ? end : start;

    dialog->addButton(QStringLiteral("Annuler"), QVariant());
    // The button does nothing until both ends are set; refresh also disables it until then.
    QPushButton *save = dialog->addActionButton(QStringLiteral("Enregistrer"), [dialog, range] {
        if (range->start.isValid() && range->end.isValid())
            dialog->done(QVariantList{range->start, range->end});
    }, ModalDialog::ButtonStyle::Filled);

    const std::function<void()> refresh = [calendar, summary, save, range] {
        // A null date clears every day's format, wiping the previous highlight before the current
        // range is redrawn.
        calendar->setDateTextFormat(QDate(), QTextCharFormat());
        if (range->start.isValid()) {
            QTextCharFormat inRange;
            inRange.setBackground(QColor(0xFFBBDEFB));
            // While the end is being picked, only the start day is highlighted.
            const QDate to = range->end.isValid() ? range->end : range->start;
            // One format call per day of the range, ends included.
            for (QDate d = range->start; d <= to; d = d.addDays(1))
                calendar->setDateTextFormat(d, inRange);
        }
        if (range->start.isValid() && range->end.isValid())
            summary->setText(QStringLiteral("Du %1 au %2").arg(longDate(range->start), longDate(range->end)));
        else if (range->start.isValid())
            summary->setText(QStringLiteral("Du %1 au …").arg(longDate(range->start)));
        else
            summary->setText(QStringLiteral("Début – Fin"));
        save->setEnabled(range->start.isValid() && range->end.isValid());
    };
    const auto choose = [range, refresh](QDate date) {
        if (!date.isValid())
            return;
        // Trace, with the given range 3–8 and picking false: click 10 restarts at 10 with no end
        // and picking true. Click 15 ends at 15. A click on 8 while picking from 10 is earlier
        // than the start, so it restarts at 8. The first click therefore always begins a new
        // range.
        if (!range->picking || !range->start.isValid() || date < range->start) {
            range->start = date;
            range->end = QDate();
            range->picking = true;
        } else {
            range->end = date;
            range->picking = false;
        }
        refresh();
    };
    // A single click is enough here, unlike the date dialog, which waits for a double click.
    QObject::connect(calendar, &QCalendarWidget::clicked, dialog, choose);
    // The keys choose the day under them as a click does (not Enter's "activated", which a
    // double click also sends after its click).
    new ClavierCalendrier(calendar, choose);
    dialog->contentLayout()->addWidget(aideClavier(
        dialog->panel(), QStringLiteral("Flèches : jour · Pg préc./Pg suiv. : mois · Ctrl+Pg préc./Pg suiv. : année"
                                        " · Entrée ou Espace : début, puis fin")));
    dialog->setInitialFocus(calendar);
    // Draws the given range, the summary and the save button's state before the dialog is shown.
    refresh();
    return dialog;
}

std::optional<std::pair<QDate, QDate>> dateRangeOf(const QVariant &result)
{
    const QVariantList dates = result.toList();
    // Cancel's null QVariant converts to an empty list, so it gives nullopt. The two dates
    // themselves are not checked.
    if (dates.size() != 2)
        return std::nullopt;
    return std::make_pair(dates.at(0).toDate(), dates.at(1).toDate());
}

ModalDialog *timeDialog(QTime initial)
{
    auto *dialog = new ModalDialog(QStringLiteral("Sélectionner l'heure"));
    dialog->setPanelWidth(260);
    auto *edit = new QTimeEdit(dialog->panel());
    edit->setLocale(french());
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
    // An invalid initial time shows 00:00.
    edit->setTime(initial.isValid() ? initial : QTime(0, 0));
    edit->setAlignment(Qt::AlignCenter);
    QFont f = edit->font();
    // The time is shown at 2.2 times the default font size.
    f.setPointSizeF(f.pointSizeF() * 2.2);
    edit->setFont(f);
    dialog->contentLayout()->addWidget(edit);
    dialog->addButton(QStringLiteral("Annuler"), QVariant());
    dialog->addActionButton(QStringLiteral("OK"), [dialog, edit] { dialog->done(edit->time()); },
                            ModalDialog::ButtonStyle::Filled);
    dialog->setInitialFocus(edit);
    return dialog;
}

std::optional<QTime> timeOf(const QVariant &result)
{
    // Null (Cancel) or non-time results give nullopt.
    if (!result.isValid() || !result.toTime().isValid())
        return std::nullopt;
    return result.toTime();
}

} // namespace

QCoro::Task<std::optional<QDate>> pickDate(QWidget *anywhere, QDate initial, QDate first, QDate last)
{
    // The dialog runs through its own exec with the given widget, and the awaited QVariant is
    // converted by dateOf.
    co_return dateOf(co_await dateDialog(initial, first, last)->exec(anywhere));
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>>
pickDateRange(QWidget *anywhere, QDate start, QDate end, QDate first, QDate last)
{
    co_return dateRangeOf(co_await dateRangeDialog(start, end, first, last)->exec(anywhere));
}

QCoro::Task<std::optional<QTime>> pickTime(QWidget *anywhere, QTime initial)
{
    co_return timeOf(co_await timeDialog(initial)->exec(anywhere));
}

QCoro::Task<std::optional<QDate>> pickDate(std::shared_ptr<HotePage> hote, QDate initial, QDate first, QDate last)
{
    // Without a host, no dialog is built and the result is empty at once.
    if (!hote)
        co_return std::nullopt;
    co_return dateOf(co_await hote->executer(dateDialog(initial, first, last)));
}

QCoro::Task<std::optional<std::pair<QDate, QDate>>>
pickDateRange(std::shared_ptr<HotePage> hote, QDate start, QDate end, QDate first, QDate last)
{
    if (!hote)
        co_return std::nullopt;
    co_return dateRangeOf(co_await hote->executer(dateRangeDialog(start, end, first, last)));
}

QCoro::Task<std::optional<QTime>> pickTime(std::shared_ptr<HotePage> hote, QTime initial)
{
    if (!hote)
        co_return std::nullopt;
    co_return timeOf(co_await hote->executer(timeDialog(initial)));
}
