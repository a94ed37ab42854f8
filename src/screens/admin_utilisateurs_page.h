#pragma once

#include <QWidget>

// "Gestion des utilisateurs": not built yet; the screen says so.
class AdminUtilisateursPage : public QWidget
{
    Q_OBJECT

public:
    explicit AdminUtilisateursPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Gestion des utilisateurs"); }
};
