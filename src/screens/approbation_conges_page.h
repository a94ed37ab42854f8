#pragma once

#include <QWidget>

// "Approbation des congés": not built yet; the screen says so.
class ApprobationCongesPage : public QWidget
{
    Q_OBJECT

public:
    explicit ApprobationCongesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Approbation des congés"); }
};
