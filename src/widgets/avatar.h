#pragma once

#include <QColor>
#include <QIcon>
#include <QWidget>

class QPainter;

// A disc with initials in white bold, optionally a small status icon on a white disc at its
// lower right.
class InitialsAvatar : public QWidget
{
    Q_OBJECT
public:
    InitialsAvatar(const QString &initials, QColor background, int diameter = 48,
                   QWidget *parent = nullptr);
    void setInitials(const QString &initials);
    QString initials() const { return m_initials; }
    void setBackground(QColor colour);
    void setStatusIcon(const QString &materialName, QColor colour);
    QSize sizeHint() const override { return QSize(m_diameter, m_diameter); }
    // The disc and its initials in `r`, for lists that paint avatars without a widget each.
    static void peindre(QPainter &painter, const QRect &r, const QString &initials, QColor background,
                        const QFont &base);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_initials;
    QColor m_background;
    int m_diameter;
    QString m_statusIcon;
    QColor m_statusColour;
};
