#pragma once

#include "models/groupe_fonction.h"
#include "models/resume_travailleur.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPixmap>
#include <QSet>
#include <QString>

// What one worker card shows.
struct ApercuTravailleur
{
    struct Puce
    {
        QString nom;
        QColor couleur;
    };
    QString id;
    QString nom; // "Prénom Nom"
    QString initiales;
    QColor avatar;
    QList<Puce> puces; // none: "Sans groupe"
    QString heures;    // "38h/sem"
    QString details;   // "Société · Statut", or empty
    bool archive = false;
};

// The card of a loaded worker: his groups in the order of his ids, those not loaded left out;
// `heures` keeps the texts of the hours already written (few values among many workers).
ApercuTravailleur apercuDe(const ResumeTravailleur &travailleur, const QHash<QString, GroupeFonction> &groupes,
                           const QStringList &groupeIds, QHash<double, QString> *heures = nullptr);

enum class ActionCarte { Modifier, Archiver, Restaurer, Supprimer };

// The worker cards, painted row by row instead of a widget tree per card: only the cards in
// view cost anything, and a filter change is a new list of positions. Each card's buttons
// answer the pointer (tooltip, hover, click) and the keyboard: Up/Down, Page Up/Down,
// Home/End choose a card, Left/Right one of its buttons, Enter or Space presses it.
class ListeCartesTravailleurs : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit ListeCartesTravailleurs(QWidget *parent = nullptr);

    // The workers of a load, their groups and each worker's group ids (by position; shared,
    // not copied); no card is shown until setPositions. A card's content is made when it is
    // first drawn.
    void setDonnees(QList<ResumeTravailleur> travailleurs, QHash<QString, GroupeFonction> groupes,
                    QList<QStringList> groupeIds);
    // The cards shown, as positions in the loaded cards, in order (back to the top).
    void setPositions(QList<qsizetype> positions);
    // Whether the cards carry the delete button.
    void setSuppression(bool visible);
    // The card's buttons are held (an action of it runs) or free again.
    void setTenu(const QString &id, bool tenu);

    int nombre() const { return int(m_positions.size()); }
    // The row of this worker among those shown, or -1.
    int ligneDe(const QString &id) const;
    ApercuTravailleur carte(int ligne) const;
    // The card's buttons, left to right.
    QList<ActionCarte> actions(int ligne) const;
    // The card has this button and it is not held.
    bool actionPossible(int ligne, ActionCarte action) const;
    // Scrolls the card into view.
    void montrer(int ligne);
    // In the viewport's coordinates; the button's is empty when the card has none.
    QRect rectCarte(int ligne) const;
    QRect rectBouton(int ligne, ActionCarte action) const;
    // The first and last rows the last paint drew ({-1, -1} when none).
    QPair<int, int> lignesPeintes() const { return m_peintes; }
    // The card chosen with the keyboard, or -1.
    int ligneCourante() const { return m_courante; }

    static QString infobulle(ActionCarte action);

Q_SIGNALS:
    void actionDemandee(const QString &id, ActionCarte action);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    struct Cible
    {
        int ligne = -1;
        int bouton = -1;
        bool operator==(const Cible &) const = default;
    };

    // Each loaded card's height for the current width.
    void calculerHauteurs();
    // The rows' tops and the scroll range for the shown positions.
    void placer();
    int largeurTextes() const;
    QRect rectBoutonIndex(const QRect &carte, int nombre, int index) const;
    Cible cibleA(const QPoint &point) const;
    void setSurvol(const Cible &cible);
    void actualiserLigne(int ligne);
    void activer(const Cible &cible);
    const QPixmap &icone(ActionCarte action, bool tenu);

    // A line of text drawn once: on the raster engine, laying each glyph on the card costs
    // several times more than blending one ready image. Its left edge is `avant` pixels left
    // of the text's origin (a glyph may reach past it).
    struct TexteImage
    {
        QPixmap image;
        int avant = 0;
    };
    // A card ready to draw: its content and its texts drawn once for the current width.
    struct Dessinee
    {
        ApercuTravailleur apercu;
        TexteImage nom;
        TexteImage details;
    };
    const ApercuTravailleur &apercu(qsizetype position) const { return dessinee(position).apercu; }
    const Dessinee &dessinee(qsizetype position) const;
    // The cards' fonts and their measures, from the list's font.
    void mesurerPolices();
    // The images this list draws on many cards, made once for its font, width and pixel ratio.
    void verifierImages();
    const QPixmap &imageFond(const QSize &taille);
    const QPixmap &imagePuce(const ApercuTravailleur::Puce &puce);
    const QPixmap &imageAvatar(const ApercuTravailleur &carte);
    const TexteImage &texteMenu(const QString &texte, QColor couleur);
    TexteImage imageDeTexte(const QString &texte, const QFont &police, QColor couleur) const;
    static void dessinerTexte(QPainter &p, int x, int y, const TexteImage &texte);
    void peindreCarte(QPainter &p, const Dessinee &carte, const QRect &r, int ligne);
    const QString &idA(int ligne) const { return m_travailleurs.at(m_positions.at(ligne)).id(); }

    QList<ResumeTravailleur> m_travailleurs;
    QHash<QString, GroupeFonction> m_groupes;
    QList<QStringList> m_groupeIds;
    // The cards drawn so far, by position.
    mutable QHash<qsizetype, Dessinee> m_apercus;
    QHash<int, QPixmap> m_fonds;                       // by card height
    QHash<QPair<QString, QRgb>, QPixmap> m_puces;      // by group name and colour
    QHash<QPair<QString, QRgb>, QPixmap> m_avatars;    // by initials and colour
    QHash<QPair<QString, QRgb>, TexteImage> m_textesMenus; // hours, "Sans groupe"
    QPixmap m_icones[4][2];                            // by action, held
    // The cards' fonts and their measures, for the list's font.
    QFont m_gras;
    QFont m_menue;
    int m_hauteurGras = 0;
    int m_hauteurMenue = 0;
    int m_largeurSans = 0;
    qreal m_ratioImages = 0;
    int m_largeurImages = -1;
    mutable QHash<double, QString> m_textesHeures;
    QList<int> m_hauteurs; // by loaded worker
    QList<qsizetype> m_positions;
    QList<int> m_hauts;    // by row: top in the content, plus the end
    QSet<QString> m_tenus;
    // Widths of the chips and hours texts measured so far, by text.
    QHash<QString, int> m_largeursPuces;
    QHash<QString, int> m_largeursHeures;
    bool m_suppression = false;
    int m_largeurCalculee = -1;
    Cible m_survol;
    Cible m_appui;
    int m_courante = -1;
    int m_boutonCourant = 0;
    QPair<int, int> m_peintes{-1, -1};
};
