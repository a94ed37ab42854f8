#pragma once

#include <QWidget>

// "Paramètres": not built yet; the screen says so.
class ParametresPage : public QWidget
{
    Q_OBJECT

public:
    explicit ParametresPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Paramètres"); }
};
