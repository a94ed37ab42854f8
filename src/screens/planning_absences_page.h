#pragma once

#include <QWidget>

// "Congés & Absences": not built yet; the screen says so.
class PlanningAbsencesPage : public QWidget
{
    Q_OBJECT

public:
    explicit PlanningAbsencesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Congés & Absences"); }
};
