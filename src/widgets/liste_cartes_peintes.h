#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QListView>
#include <QMetaType>
#include <QPair>
#include <QPixmap>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

// What one painted card shows, left to right: a tinted disc with an icon or a disc of
// initials, a title with its badges, lines of text under it, a status icon, then buttons.
// Every text is drawn as plain text.
struct CartePeinte
{
    struct Etiquette
    {
        QString texte;
        QColor couleur;
    };
    struct Texte
    {
        Texte() = default;
        Texte(QString t, QColor c = {}, bool g = false, int px = 0, bool i = false)
            : texte(std::move(t)), couleur(c), gras(g), taille(px), italique(i)
        {
        }
        QString texte;
        QColor couleur;     // invalid: the palette's text colour
        bool gras = false;
        int taille = 0;     // pixels; 0: the list's font
        bool italique = false;
        QList<Etiquette> etiquettes; // small chips before the text
        QList<Etiquette> etiquettesApres; // and after it
    };
    struct Bouton
    {
        QString cle;
        QString icone;
        QColor couleur;
        QString infobulle;
        bool actif = true;
        QString texte = {}; // when set: a rounded button with the icon and this text
        bool plein = false; // filled with the colour (white text), else outlined
    };
    QString icone;          // disc of the icon's colour at 14 %, the icon on it
    QColor couleurIcone;
    QString initiales;      // when not empty: a disc of initials instead
    QColor couleurAvatar;
    bool avatarTeinte = false; // initials in the colour on the colour at 20 % (else white on it)
    Texte titre;
    QList<Etiquette> etiquettes;     // after the title
    QList<Etiquette> etiquettesFin;  // at the right end of the title's line
    QList<Texte> lignes;
    QString iconeEtat;
    QColor couleurEtat;
    QString infobulleEtat;
    QList<Bouton> boutons;
    // The buttons in a row under the texts, right-aligned, after this grey text.
    bool boutonsEnBas = false;
    QString texteAvantBoutons;
    QColor fond;            // invalid: white
    QColor lisere;          // a stripe down the card's left edge, when valid
    qreal opacite = 1.0;
    // A section heading instead of a card: the title in a chip of its colour, then the first
    // line's text in that colour; without a line, the title alone in its colour.
    bool entete = false;
    QString id;             // what the row stands for (not shown)
};
Q_DECLARE_METATYPE(CartePeinte)

// A list of cards drawn on demand: `nombre` rows, each row's card made by `carte(ligne)` when it
// is painted. The owner keeps the rows; it tells the model which ones changed, so that acting
// on one row repaints that row alone. Laying the list out needs every row's height: an owner of
// thousands of rows gives `forme(ligne)`, a key equal for rows whose cards are as tall (same
// lines, fonts, badges and buttons), so that one card per key is made to measure them.
class ModeleCartes : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int RoleCarte = Qt::UserRole + 1;
    using Fabrique = std::function<CartePeinte(int ligne)>;
    using Forme = std::function<quint64(int ligne)>;

    explicit ModeleCartes(QObject *parent = nullptr);

    // Every row replaced.
    void remplacer(int nombre, Fabrique carte, Forme forme = {});
    // The card of this row is to be made again.
    void ligneChangee(int ligne);
    // Every row's card, same rows (the view keeps its place).
    void toutesChangees();
    // `faire` removes (or inserts) the rows in the owner's list between the model's notices.
    void retirerLignes(int premiere, int nombre, const std::function<void()> &faire);
    void insererLignes(int premiere, int nombre, const std::function<void()> &faire);

    int nombre() const { return m_nombre; }
    CartePeinte carte(int ligne) const;
    bool aDesFormes() const { return bool(m_forme); }
    quint64 forme(int ligne) const { return m_forme(ligne); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    int m_nombre = 0;
    Fabrique m_carte;
    Forme m_forme;
};

class VueCartes;

// Paints a ModeleCartes row: the backgrounds, discs, badges and icons that many rows share are
// drawn once and kept.
class DelegueCarte : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit DelegueCarte(VueCartes *vue);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // In the row's rectangle: the card, and each of its buttons (left to right).
    static QRect rectCarte(const QRect &ligne);
    static QList<QRect> rectsBoutons(const QRect &ligne, const CartePeinte &carte, const QFont &police);
    static QRect rectEtat(const QRect &ligne, const CartePeinte &carte);
    int hauteur(const CartePeinte &carte, const QFont &police) const;

private:
    const QPixmap &disque(const QString &icone, QColor couleur, qreal ratio) const;
    const QPixmap &avatar(const QString &initiales, QColor couleur, bool teinte, const QFont &police, qreal ratio) const;
    const QPixmap &etiquette(const CartePeinte::Etiquette &e, const QFont &police, qreal ratio) const;
    const QPixmap &icone(const QString &nom, QColor couleur, int taille, qreal ratio) const;

    VueCartes *m_vue;
    mutable QHash<QString, QPixmap> m_images;
    // Heights by the model's shape key, for the font they were measured in.
    mutable QHash<quint64, int> m_hauteurs;
    mutable QFont m_policeHauteurs;
    mutable const QAbstractItemModel *m_modeleHauteurs = nullptr;

    friend class VueCartes;
};

// The view of a ModeleCartes: a click on a card (or Enter on the current one) activates it, a
// click on one of its buttons asks for that button's action, a right click asks for the menu.
// From the keyboard, Up/Down choose a card, Left/Right one of its buttons, Enter or Space
// presses it (or activates the card when none is chosen), the Menu key asks for the menu.
class VueCartes : public QListView
{
    Q_OBJECT

public:
    explicit VueCartes(QWidget *parent = nullptr);

    void setModele(ModeleCartes *modele);
    ModeleCartes *modele() const { return m_modele; }
    int nombre() const { return m_modele ? m_modele->nombre() : 0; }
    CartePeinte carte(int ligne) const { return m_modele->carte(ligne); }

    // Room above the first card and below the last (a floating button's), outside the rows.
    void setMarges(int haut, int bas) { setViewportMargins(0, haut, 0, bas); }

    // In the viewport's coordinates; empty when the row has no such button.
    QRect rectCarte(int ligne) const;
    QRect rectBouton(int ligne, const QString &cle) const;
    // The button under the pointer: {row, button index}, or {-1, -1}.
    QPair<int, int> survol() const { return m_survol; }
    // The current card's button chosen with the keyboard, or -1.
    int boutonClavier() const { return m_boutonClavier; }

Q_SIGNALS:
    void carteActivee(int ligne);
    void boutonClique(int ligne, const QString &cle);
    void menuDemande(int ligne);

protected:
    bool viewportEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // A section's title is no place for the keys: the current card goes on past it (the
    // focus entering the list lands on its first card, not on a title that shows no ring).
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;

private:
    QPair<int, int> cibleA(const QPoint &point) const;
    void setSurvol(QPair<int, int> cible);

    ModeleCartes *m_modele = nullptr;
    QPair<int, int> m_survol{-1, -1};
    QPair<int, int> m_appui{-1, -1};
    int m_boutonClavier = -1;
};
