#pragma once

#include <QAbstractButton>
#include <QColor>

// A rounded chip: optionally selectable (check mark and tint when selected) and optionally
// deletable (a close icon that emits deleteRequested).
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    explicit Chip(const QString &text, QWidget *parent = nullptr);

    void setSelectable(bool selectable);  // checkable
    void setSelected(bool selected) { setChecked(selected); }
    bool isSelected() const { return isChecked(); }
    void setDeletable(bool deletable);
    bool isDeletable() const { return m_deletable; }
    // Colour of the check mark and of the tint (selected chips: colour at tintOpacity).
    void setColour(QColor colour, double tintOpacity = 0.2);
    // Background always tinted (filter chips on the colour at 15 %).
    void setAlwaysTinted(bool tinted) { m_alwaysTinted = tinted; update(); }
    void setIconName(const QString &name);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRect deleteRect() const;

signals:
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    bool m_deletable = false;
    bool m_alwaysTinted = false;
    bool m_pressOnDelete = false;
    QColor m_colour;
    double m_tint = 0.2;
    QString m_iconName;
};
