#pragma once

#include <QWidget>

// "Notifications": not built yet; the screen says so.
class NotificationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit NotificationsPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Notifications"); }
};
