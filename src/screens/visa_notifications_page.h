#pragma once

#include <QWidget>

// "VISA": not built yet; the screen says so.
class VisaNotificationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit VisaNotificationsPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("VISA"); }
};
