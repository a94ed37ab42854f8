#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class FlowLayout;
class QPushButton;

// Round colour swatches that wrap over several lines. Each is a button named
// "pastille_<value>" with the properties "couleur" (its value) and "choisie". The row is one
// Tab stop: the arrows (Home, End) choose the swatch beside, Space the first when none is;
// Enter is left to the dialog's main button. A value found in no swatch gets a swatch of its
// own, drawn as chosen, so that a colour set elsewhere still shows and can be chosen again.
class PastillesCouleur : public QWidget
{
    Q_OBJECT

public:
    struct Couleur
    {
        QString valeur;
        QString libelle;
    };
    // How the chosen swatch stands out besides its black ring.
    enum class Marque { Lueur, Coche };

    PastillesCouleur(const QList<Couleur> &palette, Marque marque, int margeHaut, QWidget *parent = nullptr);
    // The twelve colours of the groups screen's form (Material 500 shades).
    static const QList<Couleur> &paletteGroupes();

    // Draws the swatch whose value is exactly `valeur` as chosen; an empty text marks none.
    void marquer(const QString &valeur);
    // The value drawn as chosen (empty when none).
    QString marquee() const { return m_marquee; }

Q_SIGNALS:
    void touchee(const QString &valeur);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPushButton *ajouterPastille(const Couleur &c);
    int indexMarque() const;

    Marque m_marque;
    FlowLayout *m_flux = nullptr;
    QList<QPushButton *> m_pastilles;
    QPushButton *m_propre = nullptr;
    QString m_marquee;
};
