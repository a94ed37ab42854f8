#pragma once

#include <QColor>
#include <QFrame>

class QVBoxLayout;

// A rounded card with a soft shadow; elevation 0 draws no shadow.
class Card : public QFrame
{
    Q_OBJECT
public:
    explicit Card(QWidget *parent = nullptr, int elevation = 2);
    void setElevation(int elevation);
    int elevation() const { return m_elevation; }
    void setBackground(QColor colour);
    void setBorder(QColor colour, int width = 1);
    void setRadius(int radius);
    // The card's own vertical layout (created on construction).
    QVBoxLayout *contentLayout() const { return m_layout; }

private:
    void restyle();
    QVBoxLayout *m_layout = nullptr;
    int m_elevation;
    int m_radius;
    QColor m_background;
    QColor m_border;
    int m_borderWidth = 0;
};
