#pragma once

#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QPixmap>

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

    // For lists that paint their cards without a widget each: the room the shadow takes
    // around a card, and the card of `taille` with its shadow and background, drawn once per
    // size (its top-left corner is at margesOmbre's left and top).
    static QMargins margesOmbre(int elevation);
    static QPixmap imageFond(QSize taille, int elevation, int rayon, QColor fond, qreal ratio);

private:
    void restyle();
    QVBoxLayout *m_layout = nullptr;
    int m_elevation;
    int m_radius;
    QColor m_background;
    QColor m_border;
    int m_borderWidth = 0;
};
