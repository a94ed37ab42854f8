#pragma once

#include <QWidget>

// "Mon espace personnel": not built yet; the screen says so.
class MonEspacePersonnelPage : public QWidget
{
    Q_OBJECT

public:
    explicit MonEspacePersonnelPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Mon espace personnel"); }
};
