#pragma once

#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

// A small painted bar chart shared by the dashboard and a worker's history: one bar per value
// with rounded top corners, spread evenly; value labels in a left gutter as wide as its widest
// label, at a "nice" step (1, 2 or 5 times a power of ten) so that any range gives a handful of
// grid lines; each bar's label (and an optional smaller one) under it; an optional dashed
// target line with its label. Qt Charts draws neither rounded bars nor a bounded tick count.
class GraphiqueBarres : public QWidget
{
    Q_OBJECT

public:
    struct Barre
    {
        double valeur = 0;
        QColor couleur;
        QString libelle;
        QString sousLibelle;
    };

    explicit GraphiqueBarres(QWidget *parent = nullptr);

    // The value axis runs from 0 (or the lowest value times `marge`) to the highest value or
    // target times `marge`; 0..1 when everything is 0.
    void setMarge(double marge);
    // Bars keep this width in pixels while their slots are wide enough.
    void setLargeurBarre(double largeur);
    void setBarres(QList<Barre> barres);
    // A dashed horizontal line at `valeur`, labelled at its top left; nullopt removes it.
    void setObjectif(std::optional<double> valeur, QString texte = {});
    // Values that the axis reaches without drawing them (the targets of bars).
    void setReferences(QList<double> valeurs);
    // The tooltip of a bar (by index); none when not set.
    void setInfobulle(std::function<QString(int)> texte) { m_infobulle = std::move(texte); }

    const QList<Barre> &barres() const { return m_barres; }
    std::optional<double> objectif() const { return m_objectif; }
    double axeMin() const { return m_min; }
    double axeMax() const { return m_max; }
    // The values that carry a label and a grid line, lowest first.
    QList<double> graduations() const;
    // The label of a graduation: the whole part of the value and "h".
    static QString texteGraduation(double valeur);
    // The step of at most `maximum` intervals over `etendue`: 1, 2 or 5 times a power of ten.
    static double pasGradue(double etendue, int maximum);

    // Geometry in the widget's coordinates.
    QRectF zoneTrace() const;
    QRectF rectBarre(int index) const;
    double centreBarre(int index) const;
    // The bar under a point, or -1.
    int barreEn(QPointF point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int maxIntervalles = 5;

Q_SIGNALS:
    // The plot area moved or changed size (rows aligned under the bars follow it).
    void zoneChangee();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void recalculer();
    QFont policeGraduations() const;
    QFont policeLibelles(bool gras) const;
    QFont policeSousLibelles() const;
    double hauteurLibelles() const;
    double largeurGouttiere() const;
    double yDe(double valeur) const;

    QList<Barre> m_barres;
    std::optional<double> m_objectif;
    QList<double> m_references;
    QString m_texteObjectif;
    std::function<QString(int)> m_infobulle;
    double m_marge = 1.2;
    double m_largeurBarre = 20;
    double m_min = 0;
    double m_max = 1;
};
