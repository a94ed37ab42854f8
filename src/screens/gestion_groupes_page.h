#pragma once

#include <QWidget>

// "Gestion des groupes": not built yet; the screen says so.
class GestionGroupesPage : public QWidget
{
    Q_OBJECT

public:
    explicit GestionGroupesPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Gestion des groupes"); }
};
