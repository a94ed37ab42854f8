#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QPushButton;

// Round colour swatches that wrap over several lines. Each is a button named
// "pastille_<value>" with the properties "couleur" (its value) and "choisie".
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
    // The twelve colours a group may take (Material 500 shades), for every form that colours
    // a group.
    static const QList<Couleur> &paletteGroupes();

    // Draws the swatch whose value is exactly `valeur` as chosen; an empty text marks none.
    void marquer(const QString &valeur);

Q_SIGNALS:
    void touchee(const QString &valeur);

private:
    Marque m_marque;
    QList<QPushButton *> m_pastilles;
};
