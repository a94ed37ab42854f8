#pragma once

#include <QWidget>

// "Accueil": not built yet; the screen says so.
class GroupesPage : public QWidget
{
    Q_OBJECT

public:
    explicit GroupesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Accueil"); }
};
