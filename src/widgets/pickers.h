#pragma once

#include <QCoroTask>
#include <QDate>
#include <QTime>

#include <optional>
#include <utility>

class QWidget;

// Dialogs over the screen stack, in French; empty result when cancelled ("Annuler") or
// dismissed. Invalid bounds mean no bound.
QCoro::Task<std::optional<QDate>> pickDate(QWidget *anywhere, QDate initial, QDate first = {},
                                           QDate last = {});
// Start then end (end >= start); the second click on the calendar ends the range.
QCoro::Task<std::optional<std::pair<QDate, QDate>>>
pickDateRange(QWidget *anywhere, QDate start, QDate end, QDate first = {}, QDate last = {});
QCoro::Task<std::optional<QTime>> pickTime(QWidget *anywhere, QTime initial);
