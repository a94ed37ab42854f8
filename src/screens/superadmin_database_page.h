#pragma once

#include <QWidget>

// "Base de données": not built yet; the screen says so.
class SuperAdminDatabasePage : public QWidget
{
    Q_OBJECT

public:
    explicit SuperAdminDatabasePage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Base de données"); }
};
