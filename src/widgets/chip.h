#pragma once

#include <QAbstractButton>
#include <QColor>

// A rounded chip: optionally selectable (check mark and tint when selected) and optionally
// deletable (a close icon that emits deleteRequested).
class Chip : public QAbstractButton
{
    Q_OBJECT
public:
    // What a chip shows, for lists that paint chips without a widget per chip.
    struct Dessin
    {
        QString texte;
        QColor couleur;        // check mark, icon and tint
        double teinte = 0.2;   // opacity of the tint
        bool teintee = false;  // tinted background (else white with an outline)
        bool coche = false;    // check mark in place of the icon
        QString icone;
        bool supprimable = false;
        QColor couleurTexte;
    };

    explicit Chip(const QString &text, QWidget *parent = nullptr);

    // Paints a chip in `r` (its height is kHauteur) with the painter's font.
    static void peindre(QPainter &painter, const QRect &r, const Dessin &dessin, qreal ratio);
    // The width of a chip of this text in this font.
    static int largeur(const QFontMetrics &metriques, const QString &texte, bool icone, bool supprimable = false);
    static constexpr int kHauteur = 32;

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
