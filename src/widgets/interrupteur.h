#pragma once

#include <QCheckBox>
#include <QString>

// A switch tile: a title, a small grey subtitle under it and a switch at the right. A check
// box underneath (checked, toggled, Space), drawn as a switch; a click anywhere on the tile
// turns it over.
class Interrupteur : public QCheckBox
{
    Q_OBJECT

public:
    Interrupteur(const QString &titre, const QString &sousTitre = {}, QWidget *parent = nullptr);

    QString sousTitre() const { return m_sousTitre; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The switch's track, in the tile's coordinates.
    QRect rectPiste() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QString m_sousTitre;
};
