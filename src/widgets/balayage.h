#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

// A horizontal swipe over a zone, by mouse drag or by touch, seen without taking the events
// from the zone's children (a table still scrolls, a button still clicks). A swipe to the left
// gives +1 (next), to the right -1 (previous). A press in a text field is not a swipe: it
// selects text.
class Balayage : public QObject
{
    Q_OBJECT

public:
    Balayage(QWidget *zone, std::function<void(int sens)> surBalayage);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool dansLaZone(QObject *watched) const;
    static bool champTexte(QObject *watched);
    void debut(QPoint global);
    void fin(QPoint global);

    QPointer<QWidget> m_zone;
    std::function<void(int)> m_surBalayage;
    std::optional<QPoint> m_depart;
};
