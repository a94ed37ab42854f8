#pragma once

#include <QWidget>

// "Gestion des travailleurs": not built yet; the screen says so.
class GestionTravaileursPage : public QWidget
{
    Q_OBJECT

public:
    explicit GestionTravaileursPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Gestion des travailleurs"); }
};
