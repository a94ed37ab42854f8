#pragma once

#include <QCoroTask>
#include <QDate>
#include <QTime>

#include <memory>
#include <optional>
#include <utility>

class HotePage;
class QWidget;

// Dialogs over the screen stack, in French; empty result when cancelled ("Annuler") or
// dismissed. Invalid bounds mean no bound.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *anywhere, QDate initial, QDate first = {},
                                           QDate last = {});
// Start then end (end >= start); the second click on the calendar ends the range.
QCoro::Task<std::optional<std::pair<QDate, QDate>>>
pickDateRange(QWidget *anywhere, QDate start, QDate end, QDate first = {}, QDate last = {});
QCoro::Task<std::optional<QTime>> pickTime(QWidget *anywhere, QTime initial);

// The same dialogs, run by a page's host (a state's way: a fake host answers them in a test
// with the dialog's value: a QDate, a QVariantList of two dates, a QTime). Empty without a host.
QCoro::Task<std::optional<QDate>> pickDate(std::shared_ptr<HotePage> hote, QDate initial, QDate first = {},
                                           QDate last = {});
QCoro::Task<std::optional<std::pair<QDate, QDate>>>
pickDateRange(std::shared_ptr<HotePage> hote, QDate start, QDate end, QDate first = {}, QDate last = {});
QCoro::Task<std::optional<QTime>> pickTime(std::shared_ptr<HotePage> hote, QTime initial);
