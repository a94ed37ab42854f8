#pragma once

#include <QWidget>

// "Travailleurs non en ordre": not built yet; the screen says so.
class TravaileursNonEnOrdrePage : public QWidget
{
    Q_OBJECT

public:
    explicit TravaileursNonEnOrdrePage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Travailleurs non en ordre"); }
};
