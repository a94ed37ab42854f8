#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

// An indeterminate progress ring (a turning arc), or a determinate one when a value is set.
class ProgressIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressIndicator(QWidget *parent = nullptr, int diameter = 40);

    void setDiameter(int diameter);
    int diameter() const { return m_diameter; }
    void setColour(QColor colour);
    void setStrokeWidth(qreal width);
    // 0..1; a negative value means indeterminate.
    void setValue(qreal value);
    qreal value() const { return m_value; }

    // A widget that centres a ring in whatever space it is given (the loading body).
    static QWidget *centred(QWidget *parent = nullptr, int diameter = 40);
    // A small ring centred in an icon button, hidden at first: shown in place of the icon
    // while the button's work runs (named "kitButtonProgress").
    static ProgressIndicator *inButton(QWidget *button, QColor colour, int diameter = 18);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer = nullptr;
    int m_diameter;
    int m_angle = 0;
    qreal m_value = -1;
    qreal m_stroke = 4;
    QColor m_colour;
};
