#pragma once

#include <QScrollBar>

// A flat scroll bar: a grey rounded handle on the window colour, small arrows at the ends.
// Drawn with plain opaque fills, so a list whose length changes at each keystroke does not
// pay for the style's gradients on a bar as tall as the window.
class BarreDefilement : public QScrollBar
{
    Q_OBJECT

public:
    explicit BarreDefilement(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_survol = false;
};
