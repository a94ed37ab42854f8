/*
 * Shows a list of cards painted rather than built from widgets. ModeleCartes holds only a row
 * count and a function that makes a row's CartePeinte on demand; DelegueCarte measures and paints
 * that card; VueCartes turns mouse and keys into hover, button and activation signals. Layout is
 * arithmetic on a row's rectangle, so rectsBoutons and rectEtat serve both painting and
 * hit-testing. Heights can be shared per shape key, and drawn pixmaps go into one cache, emptied
 * past 512 entries.
 */
#include "widgets/liste_cartes_peintes.h"

#include "models/texte_controle.h"

#include "widgets/avatar.h"
#include "widgets/barre_defilement.h"
#include "widgets/card.h"
#include "widgets/focus_theme.h"
#include "widgets/image_gardee.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// Around a card in its row, and inside it.
constexpr int margeH = 12;
// Gap above and below each card within its row; the view's viewport margins add twice this at the
// list's ends.
constexpr int margeV = 3;
constexpr int padGauche = 12;
constexpr int padDroite = 8;
constexpr int padV = 8;
// Side of the square holding an avatar or icon disc.
constexpr int tailleDisque = 40;
constexpr int ecart = 10;
// Height of every button, and the width of an icon-only one.
constexpr int bouton = 32;
constexpr int ecartBoutons = 2;
constexpr int iconeBouton = 22;
constexpr int hauteurEtiquette = 18;
constexpr int elevation = 1;
// Count of pixmaps the delegate keeps before emptying its cache entirely.
constexpr qsizetype limiteImages = 512;

// Only the flags set on the text change the base font; a size of zero or less keeps the base size.
QFont police(const QFont &base, const CartePeinte::Texte &t)
{
    QFont f = base;
    if (t.gras)
        f.setBold(true);
    if (t.italique)
        f.setItalic(true);
    if (t.taille > 0)
        f.setPixelSize(t.taille);
    return f;
}

QFont policeBouton(const QFont &base)
{
    QFont f = base;
    f.setWeight(QFont::DemiBold);
    return f;
}

QFont policeEtiquette(const QFont &base)
{
    QFont f = base;
    f.setBold(true);
    f.setPixelSize(11);
    return f;
}

// A line needs at least tag height when it has tags before or after its text.
bool aDesEtiquettes(const CartePeinte::Texte &t)
{
    return !t.etiquettes.isEmpty() || !t.etiquettesApres.isEmpty();
}

// Ratio of the device being painted, or 1 without one, so cached pixmaps are drawn at the screen's
// resolution.
qreal ratioDe(const QPainter *p)
{
    return p->device() ? p->device()->devicePixelRatioF() : 1.0;
}

} // namespace

// ---- Model ----

ModeleCartes::ModeleCartes(QObject *parent) : QAbstractListModel(parent)
{
}

// Swaps everything in one reset: the count, the function making a row's card, and the optional
// shape function used to share heights. Views drop and re-query every row.
void ModeleCartes::remplacer(int nombre, Fabrique carte, Forme forme)
{
    beginResetModel();
    m_nombre = nombre;
    m_carte = std::move(carte);
    m_forme = std::move(forme);
    endResetModel();
}

// Rows out of range are ignored, so callers need not check bounds.
void ModeleCartes::ligneChangee(int ligne)
{
    if (ligne < 0 || ligne >= m_nombre)
        return;
    const QModelIndex i = index(ligne);
    Q_EMIT dataChanged(i, i);
}

void ModeleCartes::toutesChangees()
{
    if (m_nombre > 0)
        Q_EMIT dataChanged(index(0), index(m_nombre - 1));
}

// Removes rows [premiere, premiere + nombre). `faire` must change the data behind the card
// function between begin and end, so views see old rows before and new ones after. An invalid
// range does nothing and never calls `faire`.
void ModeleCartes::retirerLignes(int premiere, int nombre, const std::function<void()> &faire)
{
    if (nombre <= 0 || premiere < 0 || premiere + nombre > m_nombre)
        return;
    beginRemoveRows({}, premiere, premiere + nombre - 1);
    faire();
    m_nombre -= nombre;
    endRemoveRows();
}

// As for removal, but premiere may equal the count to append: with 5 rows, inserting 2 at 5
// announces rows 5 and 6.
void ModeleCartes::insererLignes(int premiere, int nombre, const std::function<void()> &faire)
{
    if (nombre <= 0 || premiere < 0 || premiere > m_nombre)
        return;
    beginInsertRows({}, premiere, premiere + nombre - 1);
    faire();
    m_nombre += nombre;
    endInsertRows();
}

// Out-of-range rows, or no card function, give a default card.
CartePeinte ModeleCartes::carte(int ligne) const
{
    if (ligne < 0 || ligne >= m_nombre || !m_carte)
        return {};
    return m_carte(ligne);
}

int ModeleCartes::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_nombre;
}

// Only the full card, and its title as display and accessible text, are offered; other roles give
// nothing.
QVariant ModeleCartes::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_nombre)
        return {};
    if (role == RoleCarte)
        return QVariant::fromValue(carte(index.row()));
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return carte(index.row()).titre.texte;
    return {};
}

// ---- Delegate ----

DelegueCarte::DelegueCarte(VueCartes *vue) : QStyledItemDelegate(vue), m_vue(vue)
{
}

// The card sits inside its row, margeH in from the sides and margeV from top and bottom.
QRect DelegueCarte::rectCarte(const QRect &ligne)
{
    return ligne.adjusted(margeH, margeV, -margeH, -margeV);
}

// Buttons are right-aligned against the card's right padding. An icon-only button is `bouton`
// wide; one with text is its text width plus 18 for the icon, 6 of gap and 28 of padding. The gap
// between buttons is 8 in a bottom row, 2 beside the texts. Two icon buttons span 32 + 2 + 32 = 66
// pixels.
QList<QRect> DelegueCarte::rectsBoutons(const QRect &ligne, const CartePeinte &carte, const QFont &police)
{
    const QRect c = rectCarte(ligne);
    const int nombre = int(carte.boutons.size());
    QList<int> largeurs;
    int total = 0;
    for (const CartePeinte::Bouton &b : carte.boutons) {
        const int l = b.texte.isEmpty() ? bouton : QFontMetrics(policeBouton(police)).horizontalAdvance(b.texte) + 18 + 6 + 28;
        largeurs.append(l);
        total += l;
    }
    const int ecartB = carte.boutonsEnBas ? 8 : ecartBoutons;
    total += std::max(0, nombre - 1) * ecartB;
    // QRect::bottom() and right() are one less than the far edge, hence the + 1 here and below.
    const int y = carte.boutonsEnBas ? c.bottom() - padV + 1 - bouton : c.center().y() - bouton / 2;
    QList<QRect> rects;
    int x = c.right() - padDroite + 1 - total;
    for (int i = 0; i < nombre; ++i) {
        rects.append(QRect(x, y, largeurs.at(i), bouton));
        x += largeurs.at(i) + ecartB;
    }
    return rects;
}

// Status icon square, centred vertically and `ecart` left of the side buttons, counting each as
// `bouton` wide. With buttons at the bottom it sits against the right padding.
QRect DelegueCarte::rectEtat(const QRect &ligne, const CartePeinte &carte)
{
    const QRect c = rectCarte(ligne);
    const int boutons = carte.boutonsEnBas ? 0 : int(carte.boutons.size());
    const int droite =
        c.right() - padDroite + 1 - (boutons > 0 ? boutons * bouton + (boutons - 1) * ecartBoutons + ecart : 0);
    return QRect(droite - iconeBouton, c.center().y() - iconeBouton / 2, iconeBouton, iconeBouton);
}

// Header cards are a fixed 36. Otherwise the title line, then each line with a 2-pixel gap; the
// larger of that, the disc and a side button, plus padding and row margins. A 16-pixel title, one
// 14-pixel line and a disc give max(32, 40) + 16 + 6 = 62. A bottom row adds 8 and a button height
// below.
int DelegueCarte::hauteur(const CartePeinte &carte, const QFont &base) const
{
    if (carte.entete)
        return 36;
    int textes = std::max(QFontMetrics(police(base, carte.titre)).height(),
                          carte.etiquettes.isEmpty() && carte.etiquettesFin.isEmpty() ? 0 : hauteurEtiquette);
    for (const CartePeinte::Texte &t : carte.lignes)
        textes += 2 + std::max(QFontMetrics(police(base, t)).height(), aDesEtiquettes(t) ? hauteurEtiquette : 0);
    const bool tete = !carte.icone.isEmpty() || !carte.initiales.isEmpty();
    if (carte.boutonsEnBas && !carte.boutons.isEmpty())
        return std::max(textes, tete ? tailleDisque : 0) + 8 + bouton + 2 * padV + 2 * margeV;
    const int contenu = std::max({textes, tete ? tailleDisque : 0, carte.boutons.isEmpty() ? 0 : bouton});
    return contenu + 2 * padV + 2 * margeV;
}

QSize DelegueCarte::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Width follows the row's rectangle; 300 is used before the view has given one.
    const int largeur = option.rect.width() > 0 ? option.rect.width() : 300;
    const auto *modele = qobject_cast<const ModeleCartes *>(index.model());
    // Without shapes, each row's card is built and measured; with shapes, rows sharing a key share
    // the height measured on the first row seen with it.
    if (!modele || !modele->aDesFormes()) {
        const CartePeinte carte = index.data(ModeleCartes::RoleCarte).value<CartePeinte>();
        return QSize(largeur, hauteur(carte, option.font));
    }
    // The layout asks every row: one card made per shape, not one per row.
    if (m_modeleHauteurs != modele || m_policeHauteurs != option.font) {
        // Heights depend on the font and keys belong to one model, so either change empties the
        // cache.
        m_hauteurs.clear();
        m_modeleHauteurs = modele;
        m_policeHauteurs = option.font;
    }
    const quint64 cle = modele->forme(index.row());
    auto trouvee = m_hauteurs.constFind(cle);
    if (trouvee == m_hauteurs.constEnd())
        trouvee = m_hauteurs.insert(cle, hauteur(modele->carte(index.row()), option.font));
    return QSize(largeur, *trouvee);
}

// Icon disc: a 14% tint of the colour with the 22-pixel icon centred. Name, colour and ratio make
// the key, so each combination is drawn once.
const QPixmap &DelegueCarte::disque(const QString &nom, QColor couleur, qreal ratio) const
{
    // Colour is written as hex ARGB, so colours differing only in alpha get distinct keys.
    const QString cle = QStringLiteral("d/%1/%2/%3").arg(nom).arg(couleur.rgba(), 0, 16).arg(ratio);
    return imageGardee(m_images, cle, QSize(tailleDisque, tailleDisque), ratio, limiteImages, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(couleur, 0.14));
        p.drawEllipse(QRect(0, 0, tailleDisque, tailleDisque));
        const QPixmap i = materialPixmap(nom, couleur, 22, ratio);
        p.drawPixmap((tailleDisque - 22) / 2, (tailleDisque - 22) / 2, i);
    });
}

// The key also carries the font key and the tint flag, as both change the drawing. Untinted
// avatars are drawn by InitialsAvatar::peindre; tinted ones are a 20% disc with bold initials in
// the colour.
const QPixmap &DelegueCarte::avatar(const QString &initiales, QColor couleur, bool teinte, const QFont &base,
                                    qreal ratio) const
{
    const QString cle = QStringLiteral("a/%1/%2/%3/%4/%5")
                            .arg(initiales)
                            .arg(couleur.rgba(), 0, 16)
                            .arg(ratio)
                            .arg(base.key())
                            .arg(teinte);
    return imageGardee(m_images, cle, QSize(tailleDisque, tailleDisque), ratio, limiteImages, [&](QPainter &p) {
        if (!teinte) {
            InitialsAvatar::peindre(p, QRect(0, 0, tailleDisque, tailleDisque), initiales, couleur, base);
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(couleur, 0.2));
        p.drawEllipse(QRect(0, 0, tailleDisque, tailleDisque));
        QFont f = base;
        f.setBold(true);
        p.setFont(f);
        p.setPen(couleur);
        p.drawText(QRect(0, 0, tailleDisque, tailleDisque), Qt::AlignCenter, initiales);
    });
}

// Tag pill whose width is the displayed text's advance plus 16 of padding; the font key is in the
// cache key since the width depends on it.
const QPixmap &DelegueCarte::etiquette(const CartePeinte::Etiquette &e, const QFont &base, qreal ratio) const
{
    const QFont f = policeEtiquette(base);
    const QString texte = TexteControle::pourAffichage(e.texte);
    const int largeur = QFontMetrics(f).horizontalAdvance(texte) + 16;
    const QString cle =
        QStringLiteral("e/%1/%2/%3/%4").arg(e.texte).arg(e.couleur.rgba(), 0, 16).arg(ratio).arg(f.key());
    return imageGardee(m_images, cle, QSize(largeur, hauteurEtiquette), ratio, limiteImages, [&](QPainter &p) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(e.couleur, 0.15));
        p.drawRoundedRect(QRectF(0, 0, largeur, hauteurEtiquette), 8, 8);
        p.setFont(f);
        p.setPen(e.couleur);
        p.drawText(QRect(0, 0, largeur, hauteurEtiquette), Qt::AlignCenter, texte);
    });
}

// Plain icons share the cache with drawn pixmaps under keys of another prefix, so both count
// toward the 512-entry limit.
const QPixmap &DelegueCarte::icone(const QString &nom, QColor couleur, int taille, qreal ratio) const
{
    const QString cle = QStringLiteral("i/%1/%2/%3/%4").arg(nom).arg(couleur.rgba(), 0, 16).arg(taille).arg(ratio);
    auto it = m_images.constFind(cle);
    if (it == m_images.cend()) {
        if (m_images.size() >= limiteImages)
            m_images.clear();
        it = m_images.insert(cle, materialPixmap(nom, couleur, taille, ratio));
    }
    return *it;
}

// Three layouts: a header without lines is its title text at the row's bottom-left; a header with
// lines is a tag of its title followed by the first line's text; any other card gets its
// background, stripe, focus ring, disc, buttons, status icon and texts, in that order so later
// items paint over earlier ones.
void DelegueCarte::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const CartePeinte carte = index.data(ModeleCartes::RoleCarte).value<CartePeinte>();
    const qreal ratio = ratioDe(p);
    if (carte.entete && carte.lignes.isEmpty()) {
        p->save();
        p->setFont(police(option.font, carte.titre));
        p->setPen(carte.titre.couleur);
        p->drawText(option.rect.adjusted(margeH, 0, -margeH, 0), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                    TexteControle::pourAffichage(carte.titre.texte));
        p->restore();
        return;
    }
    if (carte.entete) {
        p->save();
        const CartePeinte::Etiquette e{carte.titre.texte, carte.titre.couleur};
        const QPixmap &img = etiquette(e, option.font, ratio);
        const int x = option.rect.left() + margeH;
        const int y = option.rect.center().y() - hauteurEtiquette / 2;
        p->drawPixmap(x, y, img);
        p->setPen(carte.titre.couleur);
        const QString compte = carte.lignes.value(0).texte;
        // Pixmap widths are in device pixels; dividing by the ratio gives logical pixels, so at
        // ratio 2 a 120-pixel image steps 60.
        p->drawText(QRect(x + int(img.width() / ratio) + 6, option.rect.top(), option.rect.width(), option.rect.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, compte);
        p->restore();
        return;
    }
    const QRect c = rectCarte(option.rect);
    // The background pixmap includes its shadow, so it is shifted up and left by the shadow
    // margins to keep the card itself at `c`.
    const QMargins ombre = Card::margesOmbre(elevation);
    const QColor fond = carte.fond.isValid() ? carte.fond : QColor(Theme::surface);
    p->save();
    p->setOpacity(carte.opacite);
    p->drawPixmap(c.topLeft() - QPoint(ombre.left(), ombre.top()),
                  Card::imageFond(c.size(), elevation, Theme::cardRadius, fond, ratio));
    if (carte.lisere.isValid()) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Clipping the rounded card shape to its left 4 pixels gives a stripe that follows the
        // rounded corners.
        p->setClipRect(QRect(c.left(), c.top(), 4, c.height()));
        p->setPen(Qt::NoPen);
        p->setBrush(carte.lisere);
        p->drawRoundedRect(QRectF(c), Theme::cardRadius, Theme::cardRadius);
        p->restore();
    }
    if (option.state & QStyle::State_HasFocus) {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(Theme::primary(), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(c).adjusted(1, 1, -1, -1), Theme::cardRadius - 1, Theme::cardRadius - 1);
        p->restore();
    }

    const bool enBas = carte.boutonsEnBas && !carte.boutons.isEmpty();
    // Beside side buttons the disc is centred; above a bottom row it starts at the top padding.
    const int hautDisque = enBas ? c.top() + padV : c.center().y() - tailleDisque / 2;
    int x = c.left() + padGauche;
    if (!carte.initiales.isEmpty()) {
        p->drawPixmap(x, hautDisque, avatar(carte.initiales, carte.couleurAvatar, carte.avatarTeinte, option.font, ratio));
        x += tailleDisque + ecart;
    } else if (!carte.icone.isEmpty()) {
        p->drawPixmap(x, hautDisque, disque(carte.icone, carte.couleurIcone, ratio));
        x += tailleDisque + ecart;
    }

    // Buttons (on the right, or in a row at the bottom) and the status icon.
    const QList<QRect> boutons = rectsBoutons(option.rect, carte, option.font);
    // Hover is a (row, button) pair from the view, where -1 means none.
    const QPair<int, int> survol = m_vue ? m_vue->survol() : QPair<int, int>{-1, -1};
    for (qsizetype i = 0; i < carte.boutons.size(); ++i) {
        const CartePeinte::Bouton &b = carte.boutons.at(i);
        const QRect r = boutons.at(i);
        const bool survole = b.actif && survol.first == index.row() && survol.second == i;
        // The keyboard-chosen button gets a ring 2 pixels outside it, only on the current row.
        if ((option.state & QStyle::State_HasFocus) && m_vue && m_vue->boutonClavier() == i) {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(QPen(Theme::primary(), 2));
            p->setBrush(Qt::NoBrush);
            p->drawRoundedRect(QRectF(r).adjusted(-2, -2, 2, 2), bouton / 2.0 + 2, bouton / 2.0 + 2);
            p->restore();
        }
        // Disabled buttons drop to 38% of the card's opacity, restored after each button.
        p->setOpacity(carte.opacite * (b.actif ? 1.0 : 0.38));
        if (b.texte.isEmpty()) {
            if (survole) {
                p->save();
                p->setRenderHint(QPainter::Antialiasing);
                p->setPen(Qt::NoPen);
                p->setBrush(QColor(0, 0, 0, 20));
                p->drawEllipse(r);
                p->restore();
            }
            p->drawPixmap(r.left() + (bouton - iconeBouton) / 2, r.top() + (bouton - iconeBouton) / 2,
                          icone(b.icone, b.couleur, iconeBouton, ratio));
        } else {
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            const QRectF forme = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
            // Filled buttons use their colour, darkened on hover; outlined ones are transparent,
            // or an 8% tint on hover.
            QColor remplissage = b.plein ? b.couleur : (survole ? Theme::withOpacity(b.couleur, 0.08) : QColor(Qt::transparent));
            if (b.plein && survole)
                remplissage = b.couleur.darker(110);
            p->setPen(b.plein ? Qt::NoPen : QPen(b.couleur, 1));
            p->setBrush(remplissage);
            p->drawRoundedRect(forme, bouton / 2.0, bouton / 2.0);
            const QColor encre = b.plein ? QColor(Qt::white) : b.couleur;
            const QPixmap &i = icone(b.icone, encre, 18, ratio);
            // Icon and text follow the widths reserved in rectsBoutons: 14 of padding, 18 of icon,
            // 6 of gap.
            p->drawPixmap(r.left() + 14, r.top() + (bouton - 18) / 2, i);
            p->setFont(policeBouton(option.font));
            p->setPen(encre);
            p->drawText(QRect(r.left() + 14 + 18 + 6, r.top(), r.width() - 14 - 18 - 6, r.height()),
                        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, b.texte);
            p->restore();
        }
        p->setOpacity(carte.opacite);
    }
    if (enBas && !carte.texteAvantBoutons.isEmpty()) {
        QFont f = option.font;
        f.setPixelSize(12);
        p->setFont(f);
        p->setPen(QColor(0xFF9E9E9E));
        // The note before a bottom row is right-aligned to end 8 pixels left of the first button.
        const QRect r(c.left() + padGauche, boutons.first().top(), boutons.first().left() - 8 - c.left() - padGauche,
                      bouton);
        p->drawText(r, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, carte.texteAvantBoutons);
    }
    // Texts run to the right padding, or stop `ecart` short of side buttons; the status icon moves
    // that limit further left.
    int droite = boutons.isEmpty() || enBas ? c.right() - padDroite : boutons.first().left() - ecart;
    if (!carte.iconeEtat.isEmpty()) {
        const QRect r = rectEtat(option.rect, carte);
        p->drawPixmap(r.topLeft(), icone(carte.iconeEtat, carte.couleurEtat, iconeBouton, ratio));
        droite = r.left() - ecart;
    }
    const int largeur = std::max(0, droite - x);

    // Texts, centred as a block beside the buttons, or from the top above them.
    const int haut = hauteur(carte, option.font) - 2 * padV - 2 * margeV;
    int textes = std::max(QFontMetrics(police(option.font, carte.titre)).height(),
                          carte.etiquettes.isEmpty() && carte.etiquettesFin.isEmpty() ? 0 : hauteurEtiquette);
    for (const CartePeinte::Texte &t : carte.lignes)
        textes += 2 + std::max(QFontMetrics(police(option.font, t)).height(), aDesEtiquettes(t) ? hauteurEtiquette : 0);
    // With a 40-pixel disc and 32 pixels of text above a bottom row, the block starts 4 pixels
    // below the top padding.
    int y = c.top() + padV + (enBas ? std::max(0, (tailleDisque - textes) / 2) : std::max(0, (haut - textes) / 2));
    const QColor texteNormal = option.palette.color(QPalette::Text);
    {
        const QFont f = police(option.font, carte.titre);
        const QFontMetrics m(f);
        const int hLigne = std::max(m.height(),
                                    carte.etiquettes.isEmpty() && carte.etiquettesFin.isEmpty() ? 0 : hauteurEtiquette);
        int reserve = 0;
        int xFin = x + largeur;
        // End tags go from the right edge leftwards, last first, so they read in order; each one's
        // width plus 6 is reserved from the title.
        for (qsizetype i = carte.etiquettesFin.size() - 1; i >= 0; --i) {
            const QPixmap &img = etiquette(carte.etiquettesFin.at(i), option.font, ratio);
            xFin -= int(img.width() / ratio);
            p->drawPixmap(xFin, y + (hLigne - hauteurEtiquette) / 2, img);
            xFin -= 6;
            reserve += int(img.width() / ratio) + 6;
        }
        QList<const QPixmap *> images;
        // Tags after the title are measured first so the title is elided to leave them room.
        for (const CartePeinte::Etiquette &e : carte.etiquettes) {
            images.append(&etiquette(e, option.font, ratio));
            reserve += int(images.last()->width() / ratio) + 6;
        }
        const QString titre = m.elidedText(TexteControle::pourAffichage(carte.titre.texte), Qt::ElideRight, std::max(0, largeur - reserve));
        p->setFont(f);
        p->setPen(carte.titre.couleur.isValid() ? carte.titre.couleur : texteNormal);
        // The rectangle is the elided title's own width, so the following tags sit right after the
        // text.
        const QRect rt(x, y, m.horizontalAdvance(titre), hLigne);
        p->drawText(rt, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, titre);
        int xe = rt.right() + 1 + 6;
        for (const QPixmap *img : images) {
            p->drawPixmap(xe, y + (hLigne - hauteurEtiquette) / 2, *img);
            xe += int(img->width() / ratio) + 6;
        }
        y += hLigne;
    }
    // Each further line: leading tags, then the text elided to what remains after the trailing
    // tags, then those tags just after the text.
    for (const CartePeinte::Texte &t : carte.lignes) {
        const QFont f = police(option.font, t);
        const QFontMetrics m(f);
        const int hLigne = std::max(m.height(), aDesEtiquettes(t) ? hauteurEtiquette : 0);
        y += 2;
        int xt = x;
        for (const CartePeinte::Etiquette &e : t.etiquettes) {
            const QPixmap &img = etiquette(e, option.font, ratio);
            p->drawPixmap(xt, y + (hLigne - hauteurEtiquette) / 2, img);
            xt += int(img.width() / ratio) + 6;
        }
        QList<const QPixmap *> apres;
        int reserve = 0;
        for (const CartePeinte::Etiquette &e : t.etiquettesApres) {
            apres.append(&etiquette(e, option.font, ratio));
            reserve += int(apres.last()->width() / ratio) + 6;
        }
        // Kept at zero or more, so a crowded line elides to nothing.
        const int reste = std::max(0, x + largeur - xt - reserve);
        const QString ecrit = m.elidedText(TexteControle::pourAffichage(t.texte), Qt::ElideRight, reste);
        p->setFont(f);
        p->setPen(t.couleur.isValid() ? t.couleur : texteNormal);
        p->drawText(QRect(xt, y, reste, hLigne), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, ecrit);
        xt += m.horizontalAdvance(ecrit) + 6;
        for (const QPixmap *img : apres) {
            p->drawPixmap(xt, y + (hLigne - hauteurEtiquette) / 2, *img);
            xt += int(img->width() / ratio) + 6;
        }
        y += hLigne;
    }
    p->restore();
}

// ---- View ----

VueCartes::VueCartes(QWidget *parent) : QListView(parent)
{
    // The current card shows the focus: the theme's ring stays off it.
    setProperty(FocusTheme::proprieteFocusPropre, true);
    setFrameShape(QFrame::NoFrame);
    // The view takes ownership of the replacement scroll bar.
    setVerticalScrollBar(new BarreDefilement(Qt::Vertical, this));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows differ in height, so scrolling goes by pixels, 24 per step.
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(24);
    // No selection: the current index alone marks the focused card.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setResizeMode(QListView::Adjust);
    // Tracking on both the view and its viewport gives move events with no button pressed, which
    // drive hover.
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    viewport()->setBackgroundRole(QPalette::Window);
    setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    setSpacing(0);
    setContentsMargins(0, 0, 0, 0);
    // Twice the card margin above and below the list matches the gap between two adjacent cards.
    setViewportMargins(0, margeV * 2, 0, margeV * 2);
    setItemDelegate(new DelegueCarte(this));
}

void VueCartes::setModele(ModeleCartes *modele)
{
    m_modele = modele;
    setModel(modele);
    // A new list may give the same keys other meanings.
    if (auto *delegue = qobject_cast<DelegueCarte *>(itemDelegate())) {
        delegue->m_hauteurs.clear();
        if (modele)
            connect(modele, &QAbstractItemModel::modelAboutToBeReset, delegue, [delegue] { delegue->m_hauteurs.clear(); });
    }
}

// Card rectangle in viewport coordinates, or an empty one for an unknown row.
QRect VueCartes::rectCarte(int ligne) const
{
    if (!m_modele || ligne < 0 || ligne >= m_modele->nombre())
        return {};
    return DelegueCarte::rectCarte(visualRect(m_modele->index(ligne)));
}

// Finds a button by key; empty when the row or the key is not found.
QRect VueCartes::rectBouton(int ligne, const QString &cle) const
{
    if (!m_modele || ligne < 0 || ligne >= m_modele->nombre())
        return {};
    const CartePeinte c = m_modele->carte(ligne);
    const QList<QRect> rects = DelegueCarte::rectsBoutons(visualRect(m_modele->index(ligne)), c, font());
    for (qsizetype i = 0; i < c.boutons.size(); ++i)
        if (c.boutons.at(i).cle == cle)
            return rects.at(i);
    return {};
}

// What lies under a viewport point: (row, button index), (row, -1) for a card's body, or (-1, -1)
// for margins and empty space.
QPair<int, int> VueCartes::cibleA(const QPoint &point) const
{
    const QModelIndex i = indexAt(point);
    if (!i.isValid() || !m_modele)
        return {-1, -1};
    const QRect ligne = visualRect(i);
    if (!DelegueCarte::rectCarte(ligne).contains(point))
        return {-1, -1};
    const CartePeinte c = m_modele->carte(i.row());
    const QList<QRect> rects = DelegueCarte::rectsBoutons(ligne, c, font());
    for (qsizetype b = 0; b < rects.size(); ++b)
        if (rects.at(b).contains(point))
            return {i.row(), int(b)};
    return {i.row(), -1};
}

// Only the rows that lose or gain hover are repainted; the hand cursor shows over any card.
void VueCartes::setSurvol(QPair<int, int> cible)
{
    if (cible == m_survol)
        return;
    const QPair<int, int> avant = m_survol;
    m_survol = cible;
    if (m_modele) {
        if (avant.first >= 0)
            viewport()->update(visualRect(m_modele->index(avant.first)));
        if (cible.first >= 0)
            viewport()->update(visualRect(m_modele->index(cible.first)));
    }
    viewport()->setCursor(cible.first >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool VueCartes::viewportEvent(QEvent *event)
{
    // Tooltips come from the button under the pointer, else from the status icon; the event is
    // always consumed, so an empty text hides any earlier tip.
    if (event->type() == QEvent::ToolTip && m_modele) {
        auto *aide = static_cast<QHelpEvent *>(event);
        const QPair<int, int> cible = cibleA(aide->pos());
        QString texte;
        if (cible.first >= 0) {
            const CartePeinte c = m_modele->carte(cible.first);
            if (cible.second >= 0)
                texte = c.boutons.at(cible.second).infobulle;
            else if (!c.iconeEtat.isEmpty()
                     && DelegueCarte::rectEtat(visualRect(m_modele->index(cible.first)), c)
                            .contains(aide->pos()))
                texte = c.infobulleEtat;
        }
        if (texte.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(aide->globalPos(), texte, viewport());
        return true;
    }
    // Leaving the viewport clears hover so no card stays highlighted.
    if (event->type() == QEvent::Leave)
        setSurvol({-1, -1});
    return QListView::viewportEvent(event);
}

void VueCartes::mousePressEvent(QMouseEvent *event)
{
    // Only a left press records a target; other buttons clear it.
    m_appui = event->button() == Qt::LeftButton ? cibleA(event->position().toPoint()) : QPair<int, int>{-1, -1};
    QListView::mousePressEvent(event);
}

void VueCartes::mouseReleaseEvent(QMouseEvent *event)
{
    // Read and cleared before the base class runs, so no earlier press carries into a later
    // release.
    const QPair<int, int> appui = m_appui;
    m_appui = {-1, -1};
    QListView::mouseReleaseEvent(event);
    // A click counts only when the release falls on the same card and button as the press, so
    // dragging off cancels it.
    if (event->button() != Qt::LeftButton || appui.first < 0 || cibleA(event->position().toPoint()) != appui)
        return;
    // A disabled button emits nothing; a press on the body activates the card.
    if (appui.second >= 0) {
        const CartePeinte c = m_modele->carte(appui.first);
        if (appui.second < c.boutons.size() && c.boutons.at(appui.second).actif)
            Q_EMIT boutonClique(appui.first, c.boutons.at(appui.second).cle);
    } else {
        Q_EMIT carteActivee(appui.first);
    }
}

void VueCartes::mouseMoveEvent(QMouseEvent *event)
{
    setSurvol(cibleA(event->position().toPoint()));
    QListView::mouseMoveEvent(event);
}

void VueCartes::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click is two clicks; the second press is the one Qt reports this way.
    mousePressEvent(event);
}

void VueCartes::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The arrow-key button belongs to one card, so moving to another card returns to its body.
    m_boutonClavier = -1;
    QListView::currentChanged(current, previous);
}

void VueCartes::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex courant = currentIndex();
    // Left and right walk the current card's buttons, -1 being the card itself: with three
    // buttons, right from -1 gives 0, 1, 2, 2, and left stops at -1.
    if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && courant.isValid() && m_modele) {
        const int nombre = int(m_modele->carte(courant.row()).boutons.size());
        m_boutonClavier = event->key() == Qt::Key_Right ? std::min(m_boutonClavier + 1, nombre - 1)
                                                        : std::max(m_boutonClavier - 1, -1);
        viewport()->update(visualRect(courant));
        return;
    }
    // Return, Enter and Space press the chosen button, or activate the card when none is chosen; a
    // disabled button takes the key without emitting.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
        && courant.isValid()) {
        const CartePeinte c = m_modele->carte(courant.row());
        if (m_boutonClavier >= 0 && m_boutonClavier < c.boutons.size()) {
            if (c.boutons.at(m_boutonClavier).actif)
                Q_EMIT boutonClique(courant.row(), c.boutons.at(m_boutonClavier).cle);
            return;
        }
        Q_EMIT carteActivee(courant.row());
        return;
    }
    if (event->key() == Qt::Key_Menu && currentIndex().isValid()) {
        Q_EMIT menuDemande(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

// Header cards are skipped by continuing in the move's direction until a normal card is found.
QModelIndex VueCartes::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex cible = QListView::moveCursor(action, modifiers);
    if (!m_modele || !cible.isValid())
        return cible;
    // MoveEnd counts as upward: it lands on the last row, and only upward leads back into the list
    // from there.
    const bool versLeHaut = action == MoveUp || action == MovePrevious || action == MovePageUp || action == MoveEnd;
    const int n = m_modele->nombre();
    int ligne = cible.row();
    while (ligne >= 0 && ligne < n && m_modele->carte(ligne).entete)
        ligne += versLeHaut ? -1 : 1;
    // Only titles that way: the current card stays.
    if (ligne < 0 || ligne >= n)
        return currentIndex();
    return m_modele->index(ligne, 0);
}

void VueCartes::contextMenuEvent(QContextMenuEvent *event)
{
    // Over a card its menu is asked for; elsewhere nothing is emitted.
    const QPair<int, int> cible = cibleA(event->pos());
    if (cible.first >= 0)
        Q_EMIT menuDemande(cible.first);
}
