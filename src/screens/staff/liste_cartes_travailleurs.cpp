/*
 * A scrolling list of worker cards painted directly on the viewport instead of built from child
 * widgets. setDonnees loads workers, groups and per-worker group ids; calculerHauteurs measures
 * each card's height for the current text width; setPositions picks which workers show and in what
 * order; placer turns heights into row tops and the scroll range. paintEvent binary-searches the
 * tops for the rows in view, fills the background around them and paints each card from pixmaps
 * cached by height, chip, avatar, text and icon; verifierImages drops those caches when the pixel
 * ratio or width changes. Mouse and keys track the hovered, pressed and current card and button,
 * and activating a button emits actionDemandee with the worker's id.
 */
#include "screens/staff/liste_cartes_travailleurs.h"

#include "models/saisie_travailleur.h"
#include "models/texte_controle.h"
#include "widgets/avatar.h"
#include "widgets/barre_defilement.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/focus_theme.h"
#include "widgets/image_gardee.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace {

// Around the column: room below for the floating add button.
constexpr int margeGauche = 12;
constexpr int margeHaut = 12;
constexpr int margeDroite = 12;
constexpr int margeBas = 88;
// The gap between two cards; the constructor asserts that two shadows fit in it.
constexpr int espacement = 8;
// Inside a card.
constexpr int padGauche = 12;
constexpr int padHaut = 10;
constexpr int padDroite = 8;
constexpr int padBas = 10;
// The avatar's side, which is also the least height of a card's content.
constexpr int avatar = 44;
constexpr int ecart = 12;
constexpr int ecartTextes = 4;
// A button's square side; the smaller icon is centred inside it.
constexpr int bouton = 32;
constexpr int ecartBoutons = 4;
constexpr int iconeBouton = 24;
// Horizontal and vertical gaps between items in the chip flow.
constexpr int fluxH = 6;
constexpr int fluxV = 4;
constexpr int elevation = 1;

constexpr QRgb gris = Theme::grey500;

// Shown in place of chips when no group of the worker is known; mesurerPolices measures its width.
const QString sansGroupe = QStringLiteral("Sans groupe");

QFont petite(const QFont &base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

QFont grasse(const QFont &base)
{
    QFont f = base;
    f.setBold(true);
    return f;
}

// Places items of these sizes in lines of `largeur` (a chip, then the next, wrapping), each
// centred in its line's height; gives the rectangles and the total height.
int disposer(const QList<QSize> &tailles, int largeur, QList<QRect> *places)
{
    int x = 0;
    int y = 0;
    int hauteurLigne = 0;
    qsizetype debutLigne = 0;
    // Centres each item of a finished line in that line's height: a 24-high line and a 16-high
    // item put the item at y + 4. With null places, only the height is computed.
    auto fermer = [&](qsizetype fin) {
        if (!places)
            return;
        for (qsizetype i = debutLigne; i < fin; ++i)
            (*places)[i].moveTop(y + (hauteurLigne - (*places)[i].height()) / 2);
    };
    if (places)
        places->resize(tailles.size());
    for (qsizetype i = 0; i < tailles.size(); ++i) {
        const QSize t = tailles.at(i);
        // Wraps only when the line already holds an item, so an item wider than largeur sits alone
        // on its line. Example: largeur 100 and two items 50 wide; the second would start at 56,
        // and 56 + 50 > 100, so it wraps.
        if (x > 0 && x + t.width() > largeur) {
            fermer(i);
            y += hauteurLigne + fluxV;
            x = 0;
            hauteurLigne = 0;
            debutLigne = i;
        }
        if (places)
            (*places)[i] = QRect(x, y, t.width(), t.height());
        x += t.width() + fluxH;
        hauteurLigne = std::max(hauteurLigne, t.height());
    }
    fermer(tailles.size());
    // The total height; 0 for no items.
    return y + hauteurLigne;
}

// The part of a card that is plain white: between its rounded corners' rows.
QRect interieur(const QRect &carte)
{
    // The radius is capped at half the height, so the top and bottom corner bands of a short card
    // never overlap.
    const int rayon = std::min(Theme::cardRadius, carte.height() / 2);
    return carte.adjusted(0, rayon, 0, -rayon);
}

} // namespace

ListeCartesTravailleurs::ListeCartesTravailleurs(QWidget *parent) : QAbstractScrollArea(parent)
{
    // Each card paints its own shadow over the background: two shadows must not meet.
    Q_ASSERT(Card::margesOmbre(elevation).bottom() + Card::margesOmbre(elevation).top() <= espacement);
    setFrameShape(QFrame::NoFrame);
    // The current card shows the focus: the theme's ring stays off it.
    setProperty(FocusTheme::proprieteFocusPropre, true);
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The vertical bar is replaced by the project's own; horizontal scrolling is off because cards
    // follow the width.
    setVerticalScrollBar(new BarreDefilement(Qt::Vertical, this));
    // The paint fills what the cards leave uncovered: each pixel is written once.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    // The fonts are measured before the first height computation needs them.
    mesurerPolices();
}

void ListeCartesTravailleurs::mesurerPolices()
{
    // Bold and small fonts derived from the widget's font; changeEvent measures again on
    // FontChange.
    m_gras = grasse(font());
    m_menue = petite(font());
    m_hauteurGras = QFontMetrics(m_gras).height();
    m_hauteurMenue = QFontMetrics(m_menue).height();
    m_largeurSans = QFontMetrics(m_menue).horizontalAdvance(sansGroupe);
}

QString ListeCartesTravailleurs::infobulle(ActionCarte action)
{
    switch (action) {
    case ActionCarte::Modifier:
        return QStringLiteral("Modifier");
    case ActionCarte::Archiver:
        return QStringLiteral("Archiver");
    case ActionCarte::Restaurer:
        return QStringLiteral("Restaurer");
    case ActionCarte::Supprimer:
        return QStringLiteral("Supprimer définitivement");
    }
    return {};
}

ApercuTravailleur apercuDe(const ResumeTravailleur &travailleur, const QHash<QString, GroupeFonction> &groupes,
                           const QStringList &groupeIds, QHash<double, QString> *heures)
{
    // Chips are made only for the group ids found in groups; unknown ids are skipped.
    ApercuTravailleur carte;
    carte.id = travailleur.id();
    carte.nom = travailleur.prenom() + QLatin1Char(' ') + travailleur.nom();
    carte.initiales = travailleur.initiales();
    carte.puces.reserve(groupeIds.size());
    for (const QString &id : groupeIds) {
        if (const auto g = groupes.constFind(id); g != groupes.cend())
            carte.puces.append({g->nom(), QColor::fromRgba(g->argb())});
    }
    // The avatar takes the first chip's colour at 0.8 opacity, or grey when there is no chip.
    const QColor fond = carte.puces.isEmpty() ? QColor::fromRgba(gris) : carte.puces.first().couleur;
    carte.avatar = Theme::withOpacity(fond, 0.8);
    const auto texteHeures = [&] {
        return SaisieTravailleur::texteHeures(travailleur.heuresHebdo()) + QStringLiteral("h/sem");
    };
    // The shared cache gives equal hours the same text, built only once.
    if (heures) {
        auto it = heures->constFind(travailleur.heuresHebdo());
        if (it == heures->cend())
            it = heures->insert(travailleur.heuresHebdo(), texteHeures());
        carte.heures = *it;
    } else {
        carte.heures = texteHeures();
    }
    // Company and status are joined by " · " when both exist; either one alone otherwise; no
    // details when neither exists.
    if (travailleur.societe() && travailleur.statutParticulier())
        carte.details = *travailleur.societe() + QStringLiteral(" · ") + *travailleur.statutParticulier();
    else if (travailleur.societe())
        carte.details = *travailleur.societe();
    else if (travailleur.statutParticulier())
        carte.details = *travailleur.statutParticulier();
    carte.archive = travailleur.archive();
    return carte;
}

void ListeCartesTravailleurs::setDonnees(QList<ResumeTravailleur> travailleurs, QHash<QString, GroupeFonction> groupes,
                                         QList<QStringList> groupeIds)
{
    // Positions, held ids and every cache tied to the old data are cleared, so no row shows until
    // setPositions is called after this. m_largeurCalculee at -1 forces calculerHauteurs to
    // measure again.
    m_travailleurs = std::move(travailleurs);
    m_groupes = std::move(groupes);
    m_groupeIds = std::move(groupeIds);
    m_apercus.clear();
    m_largeursPuces.clear();
    m_positions.clear();
    m_tenus.clear();
    m_largeurCalculee = -1;
    calculerHauteurs();
    placer();
}

void ListeCartesTravailleurs::setPositions(QList<qsizetype> positions)
{
    m_positions = std::move(positions);
    // Positions index m_travailleurs. The current row goes back to the first when the list has
    // focus, and to none otherwise; hover and press are reset and the view scrolls to the top.
    m_courante = m_positions.isEmpty() ? -1 : (hasFocus() ? 0 : -1);
    m_boutonCourant = 0;
    m_survol = {};
    m_appui = {};
    placer();
    verticalScrollBar()->setValue(0);
    viewport()->update();
}

void ListeCartesTravailleurs::setSuppression(bool visible)
{
    // Only a real change resets the measures.
    if (visible == m_suppression)
        return;
    m_suppression = visible;
    // The text column is narrower or wider by one button.
    m_largeurCalculee = -1;
    calculerHauteurs();
    placer();
    viewport()->update();
}

void ListeCartesTravailleurs::setTenu(const QString &id, bool tenu)
{
    // Only a change of the held state repaints anything. ligneDe gives -1 for a worker that is not
    // shown, and actualiserLigne ignores that.
    if (tenu == m_tenus.contains(id))
        return;
    if (tenu)
        m_tenus.insert(id);
    else
        m_tenus.remove(id);
    actualiserLigne(ligneDe(id));
}

int ListeCartesTravailleurs::ligneDe(const QString &id) const
{
    // A linear scan over the rows shown.
    for (int i = 0; i < nombre(); ++i) {
        if (idA(i) == id)
            return i;
    }
    return -1;
}

const ListeCartesTravailleurs::Dessinee &ListeCartesTravailleurs::dessinee(qsizetype position) const
{
    // Keyed by position in m_travailleurs. The name and details are elided to the text width, so
    // verifierImages clears this cache when the width changes.
    auto it = m_apercus.constFind(position);
    if (it == m_apercus.cend()) {
        // The cards of several screens of scrolling are kept (a few kilobytes each).
        if (m_apercus.size() >= 256)
            m_apercus.clear();
        Dessinee d;
        d.apercu = apercuDe(m_travailleurs.at(position), m_groupes, m_groupeIds.value(position), &m_textesHeures);
        const int largeur = largeurTextes();
        d.nom = imageDeTexte(QFontMetrics(m_gras).elidedText(d.apercu.nom, Qt::ElideRight, largeur), m_gras,
                             palette().color(QPalette::WindowText));
        d.details = imageDeTexte(QFontMetrics(m_menue).elidedText(d.apercu.details, Qt::ElideRight, largeur), m_menue,
                                 QColor(Theme::grey600));
        it = m_apercus.insert(position, d);
    }
    return *it;
}

void ListeCartesTravailleurs::verifierImages()
{
    // Called at the start of each paint. Every cached image depends on the pixel ratio, and the
    // elided texts and card backgrounds depend on the width.
    const qreal ratio = viewport()->devicePixelRatioF();
    const int largeur = viewport()->width();
    if (ratio == m_ratioImages && largeur == m_largeurImages)
        return;
    m_ratioImages = ratio;
    m_largeurImages = largeur;
    m_fonds.clear();
    m_puces.clear();
    m_avatars.clear();
    m_textesMenus.clear();
    for (auto &ligne : m_icones) {
        for (QPixmap &i : ligne)
            i = QPixmap();
    }
    // The elided texts follow the width.
    m_apercus.clear();
}

const QPixmap &ListeCartesTravailleurs::imageFond(const QSize &taille)
{
    // Keyed by height only: every card has the viewport's width minus the margins, and a width
    // change clears this cache.
    auto it = m_fonds.constFind(taille.height());
    if (it == m_fonds.cend()) {
        // Laid on the list's background once: a card's corners and shadow are then copied,
        // not blended, and nothing under them is painted first. Cards' shadows do not overlap
        // (they fit the space between two cards), so each card can cover its own.
        const QPixmap carte = Card::imageFond(taille, elevation, Theme::cardRadius, Qt::white, m_ratioImages);
        QPixmap posee(carte.size());
        posee.setDevicePixelRatio(carte.devicePixelRatio());
        posee.fill(palette().color(QPalette::Window));
        {
            QPainter p(&posee);
            p.drawPixmap(0, 0, carte);
        }
        it = m_fonds.insert(taille.height(), posee);
    }
    return *it;
}

const QPixmap &ListeCartesTravailleurs::imagePuce(const ApercuTravailleur::Puce &puce)
{
    // The chip's width is cached by name, and its image by name and colour, up to 256 entries.
    auto largeur = m_largeursPuces.constFind(puce.nom);
    if (largeur == m_largeursPuces.cend())
        largeur = m_largeursPuces.insert(puce.nom, Chip::largeur(fontMetrics(), puce.nom, true));
    const QSize taille(*largeur, Chip::kHauteur);
    return imageGardee(m_puces, qMakePair(puce.nom, puce.couleur.rgba()), taille, m_ratioImages, 256, [&](QPainter &p) {
        p.setFont(font());
        Chip::Dessin dessin;
        dessin.texte = puce.nom;
        dessin.couleur = puce.couleur;
        dessin.teinte = 0.15;
        dessin.teintee = true;
        dessin.icone = QStringLiteral("circle");
        dessin.couleurTexte = palette().color(QPalette::WindowText);
        Chip::peindre(p, QRect(QPoint(0, 0), taille), dessin, m_ratioImages);
    });
}

const QPixmap &ListeCartesTravailleurs::imageAvatar(const ApercuTravailleur &carte)
{
    // A few hundred initials and colours at most in a plant.
    return imageGardee(m_avatars, qMakePair(carte.initiales, carte.avatar.rgba()), QSize(avatar, avatar), m_ratioImages,
                       1024, [&](QPainter &p) {
                           InitialsAvatar::peindre(p, QRect(0, 0, avatar, avatar), carte.initiales, carte.avatar,
                                                   font());
                       });
}

const ListeCartesTravailleurs::TexteImage &ListeCartesTravailleurs::texteMenu(const QString &texte, QColor couleur)
{
    // Keyed by text and colour; verifierImages empties it.
    const auto cle = qMakePair(texte, couleur.rgba());
    auto it = m_textesMenus.constFind(cle);
    if (it == m_textesMenus.cend())
        it = m_textesMenus.insert(cle, imageDeTexte(texte, m_menue, couleur));
    return *it;
}

ListeCartesTravailleurs::TexteImage ListeCartesTravailleurs::imageDeTexte(const QString &texte, const QFont &police,
                                                                          QColor couleur) const
{
    TexteImage resultat;
    // An empty text gives a null image, which dessinerTexte skips.
    if (texte.isEmpty())
        return resultat;
    const QString affiche = TexteControle::pourAffichage(texte);
    const QFontMetrics metriques(police);
    const QRect encre = metriques.boundingRect(affiche);
    // Room is left for ink reaching past the pen position and the advance. Example: ink starting
    // at x = -2 gives avant 3. The width covers the larger of the advance and the ink's right
    // edge, and the height covers ink below the line.
    resultat.avant = std::max(1, -encre.left() + 1);
    const int largeur = resultat.avant + std::max(metriques.horizontalAdvance(affiche), encre.right() + 1) + 1;
    const int hauteur = std::max(metriques.height(), metriques.ascent() + encre.bottom() + 1);
    resultat.image = pixmapTransparente(QSize(largeur, hauteur), viewport()->devicePixelRatioF());
    QPainter p(&resultat.image);
    p.setFont(police);
    p.setPen(couleur);
    // Drawn at x = avant, so dessinerTexte subtracts avant to put the pen position exactly at x.
    p.drawText(QPointF(resultat.avant, metriques.ascent()), affiche);
    return resultat;
}

void ListeCartesTravailleurs::dessinerTexte(QPainter &p, int x, int y, const TexteImage &texte)
{
    if (!texte.image.isNull())
        p.drawPixmap(x - texte.avant, y, texte.image);
}

ApercuTravailleur ListeCartesTravailleurs::carte(int ligne) const
{
    // Maps a shown row to its worker's position; ligne must be in range.
    return apercu(m_positions.at(ligne));
}

QList<ActionCarte> ListeCartesTravailleurs::actions(int ligne) const
{
    if (ligne < 0 || ligne >= nombre())
        return {};
    // The order is also the button order from left to right: Modifier, then Restaurer or Archiver
    // by the archive flag, then Supprimer when deletion is shown.
    QList<ActionCarte> liste{ActionCarte::Modifier, m_travailleurs.at(m_positions.at(ligne)).archive()
                                                        ? ActionCarte::Restaurer
                                                        : ActionCarte::Archiver};
    if (m_suppression)
        liste.append(ActionCarte::Supprimer);
    return liste;
}

bool ListeCartesTravailleurs::actionPossible(int ligne, ActionCarte action) const
{
    // A held worker allows no action.
    return actions(ligne).contains(action) && !m_tenus.contains(idA(ligne));
}

int ListeCartesTravailleurs::largeurTextes() const
{
    const int n = m_suppression ? 3 : 2;
    const int carte = viewport()->width() - margeGauche - margeDroite;
    // Example: a 400-pixel viewport with 2 buttons gives 376 − 12 − 44 − 12 − 12 − 68 − 8 = 220;
    // the width never goes below 40.
    return std::max(40, carte - padGauche - avatar - ecart - ecart - (n * bouton + (n - 1) * ecartBoutons) - padDroite);
}

void ListeCartesTravailleurs::calculerHauteurs()
{
    const int largeur = largeurTextes();
    // Skipped when neither the width nor the number of workers changed.
    if (largeur == m_largeurCalculee && m_hauteurs.size() == m_travailleurs.size())
        return;
    m_largeurCalculee = largeur;
    const QFontMetrics metriques(font());
    const QFontMetrics metriquesPetites(m_menue);
    const int titre = m_hauteurGras;
    const int ligneDetails = m_hauteurMenue;
    const int largeurSans = m_largeurSans;
    // Few distinct groups and hours among thousands of workers: each is measured once, from
    // the loaded data, without making the cards.
    QHash<double, int> largeursHeures;
    // Each loaded group's chip width, by id.
    QHash<QString, int> largeurs;
    // Chip widths by group id, reusing the per-name widths already measured.
    for (const GroupeFonction &g : std::as_const(m_groupes)) {
        auto l = m_largeursPuces.constFind(g.nom());
        if (l == m_largeursPuces.cend())
            l = m_largeursPuces.insert(g.nom(), Chip::largeur(metriques, g.nom(), true));
        largeurs.insert(g.id(), *l);
    }
    // A read holds one string per group id: most ids are found by their text's address, in a
    // short scan, instead of hashing the text for each worker.
    QList<std::pair<const QChar *, int>> parAdresse;
    // Up to 64 addresses are remembered. A miss falls back to the hash, so sharing string data
    // only makes the lookup faster. An unknown id gives -1 and adds no chip.
    const auto largeurDe = [&](const QString &id) {
        for (const auto &[adresse, largeur] : std::as_const(parAdresse)) {
            if (adresse == id.constData())
                return largeur;
        }
        const int largeur = largeurs.value(id, -1);
        if (parAdresse.size() < 64)
            parAdresse.append({id.constData(), largeur});
        return largeur;
    };
    m_hauteurs.resize(m_travailleurs.size());
    QList<QSize> tailles;
    for (qsizetype i = 0; i < m_travailleurs.size(); ++i) {
        const ResumeTravailleur &t = m_travailleurs.at(i);
        tailles.clear();
        if (i < m_groupeIds.size()) {
            for (const QString &id : m_groupeIds.at(i)) {
                if (const int l = largeurDe(id); l >= 0)
                    tailles.append(QSize(l, Chip::kHauteur));
            }
        }
        // With no chip, the "Sans groupe" text takes a chip's place, as peindreCarte paints it.
        if (tailles.isEmpty())
            tailles.append(QSize(largeurSans, ligneDetails));
        auto h = largeursHeures.constFind(t.heuresHebdo());
        if (h == largeursHeures.cend()) {
            const QString texte = SaisieTravailleur::texteHeures(t.heuresHebdo()) + QStringLiteral("h/sem");
            const int largeurTexte = metriquesPetites.horizontalAdvance(texte);
            // The width is also kept by text in m_largeursHeures, which peindreCarte reads.
            m_largeursHeures.insert(texte, largeurTexte);
            h = largeursHeures.insert(t.heuresHebdo(), largeurTexte);
        }
        tailles.append(QSize(*h, ligneDetails));
        // Most cards hold one line of chips: no need to lay them out.
        int enLigne = -fluxH;
        int hauteurLigne = 0;
        for (const QSize &t : std::as_const(tailles)) {
            enLigne += t.width() + fluxH;
            hauteurLigne = std::max(hauteurLigne, t.height());
        }
        int textes = titre + ecartTextes + (enLigne <= largeur ? hauteurLigne : disposer(tailles, largeur, nullptr));
        if (t.societe() || t.statutParticulier())
            textes += ecartTextes + ligneDetails;
        m_hauteurs[i] = padHaut + std::max(avatar, textes) + padBas;
    }
}

void ListeCartesTravailleurs::placer()
{
    const qsizetype n = m_positions.size();
    // m_hauts[i] is row i's top in content coordinates; the extra last entry is the bottom of the
    // last card. Example: two 68-high rows give tops 12 and 88 and an end of 156, so the content
    // is 244 high.
    m_hauts.resize(n + 1);
    int y = margeHaut;
    for (qsizetype i = 0; i < n; ++i) {
        m_hauts[i] = y;
        y += m_hauteurs.at(m_positions.at(i)) + espacement;
    }
    m_hauts[n] = n > 0 ? y - espacement : y;
    const int total = m_hauts[n] + margeBas;
    QScrollBar *barre = verticalScrollBar();
    barre->setPageStep(viewport()->height());
    barre->setSingleStep(32);
    barre->setRange(0, std::max(0, total - viewport()->height()));
}

QRect ListeCartesTravailleurs::rectCarte(int ligne) const
{
    if (ligne < 0 || ligne >= nombre())
        return {};
    // The card in viewport coordinates; m_hauteurs is indexed by worker position, not by row.
    return QRect(margeGauche, m_hauts.at(ligne) - verticalScrollBar()->value(),
                 viewport()->width() - margeGauche - margeDroite, m_hauteurs.at(m_positions.at(ligne)));
}

QRect ListeCartesTravailleurs::rectBoutonIndex(const QRect &r, int nombreBoutons, int index) const
{
    // Buttons hug the right padding, last index rightmost, each earlier one bouton + ecartBoutons
    // further left, and are vertically centred.
    const int apres = nombreBoutons - 1 - index;
    const int droite = r.x() + r.width() - padDroite - apres * (bouton + ecartBoutons);
    return QRect(droite - bouton, r.y() + (r.height() - bouton) / 2, bouton, bouton);
}

QRect ListeCartesTravailleurs::rectBouton(int ligne, ActionCarte action) const
{
    const QList<ActionCarte> liste = actions(ligne);
    const qsizetype index = liste.indexOf(action);
    if (index < 0)
        return {};
    return rectBoutonIndex(rectCarte(ligne), int(liste.size()), int(index));
}

void ListeCartesTravailleurs::montrer(int ligne)
{
    if (ligne < 0 || ligne >= nombre())
        return;
    QScrollBar *barre = verticalScrollBar();
    // Scrolls the least needed: the top keeps the margin above the card, the bottom keeps the
    // spacing below it.
    const int haut = m_hauts.at(ligne) - margeHaut;
    const int bas = m_hauts.at(ligne) + m_hauteurs.at(m_positions.at(ligne)) + espacement;
    if (haut < barre->value())
        barre->setValue(haut);
    else if (bas > barre->value() + viewport()->height())
        barre->setValue(bas - viewport()->height());
}

ListeCartesTravailleurs::Cible ListeCartesTravailleurs::cibleA(const QPoint &point) const
{
    const int y = point.y() + verticalScrollBar()->value();
    // The extra end entry of m_hauts is left out of the search.
    const auto fin = m_hauts.cbegin() + nombre();
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(m_hauts.cbegin(), fin, y);
    if (it == m_hauts.cbegin())
        return {};
    const int ligne = int(it - m_hauts.cbegin()) - 1;
    const QRect r = rectCarte(ligne);
    // A point in the gap below a card finds that card's row but falls outside its rectangle, so it
    // hits nothing.
    if (!r.contains(point))
        return {};
    const int n = int(actions(ligne).size());
    for (int i = 0; i < n; ++i) {
        if (rectBoutonIndex(r, n, i).contains(point))
            return {ligne, i};
    }
    // Inside the card but on no button.
    return {ligne, -1};
}

void ListeCartesTravailleurs::actualiserLigne(int ligne)
{
    if (ligne < 0 || ligne >= nombre())
        return;
    // With the shadow around the card.
    viewport()->update(rectCarte(ligne).marginsAdded(Card::margesOmbre(elevation) + QMargins(2, 2, 2, 2)));
}

void ListeCartesTravailleurs::setSurvol(const Cible &cible)
{
    if (cible == m_survol)
        return;
    const Cible avant = m_survol;
    m_survol = cible;
    // Both the old and new rows are repainted, so the hover circle moves.
    if (avant.ligne != cible.ligne || avant.bouton != cible.bouton) {
        actualiserLigne(avant.ligne);
        actualiserLigne(cible.ligne);
    }
    if (cible.bouton >= 0)
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void ListeCartesTravailleurs::activer(const Cible &cible)
{
    const QList<ActionCarte> liste = actions(cible.ligne);
    // A row or button index that is out of range does nothing.
    if (cible.bouton < 0 || cible.bouton >= liste.size())
        return;
    const ActionCarte action = liste.at(cible.bouton);
    if (!actionPossible(cible.ligne, action))
        return;
    // The receiver may reload the list: nothing of this row is used after.
    Q_EMIT actionDemandee(idA(cible.ligne), action);
}

const QPixmap &ListeCartesTravailleurs::icone(ActionCarte action, bool tenu)
{
    // Cached per action and held state; verifierImages clears the cache when the pixel ratio
    // changes.
    QPixmap &image = m_icones[int(action)][tenu ? 1 : 0];
    if (!image.isNull())
        return image;
    QString nom;
    QRgb couleur = 0;
    switch (action) {
    case ActionCarte::Modifier:
        nom = QStringLiteral("edit");
        couleur = Theme::seed;
        break;
    case ActionCarte::Archiver:
        nom = QStringLiteral("archive");
        couleur = Theme::warning;
        break;
    case ActionCarte::Restaurer:
        nom = QStringLiteral("unarchive");
        couleur = Theme::success;
        break;
    case ActionCarte::Supprimer:
        nom = QStringLiteral("delete_forever");
        couleur = Theme::error;
        break;
    }
    // A held button is greyed, as a disabled one.
    image = materialPixmap(nom, tenu ? QColor(Theme::grey400) : QColor::fromRgba(couleur), iconeBouton, m_ratioImages);
    return image;
}

void ListeCartesTravailleurs::peindreCarte(QPainter &p, const Dessinee &d, const QRect &r, int ligne)
{
    const ApercuTravailleur &c = d.apercu;
    const qreal ratio = m_ratioImages;
    // The card's image (on the list's background) copied where it has corners or shadow; the
    // rest is plain white. paintEvent left the whole place unpainted.
    const QMargins ombre = Card::margesOmbre(elevation);
    const QPixmap &fond = imageFond(r.size());
    const QPoint origine = r.topLeft() - QPoint(ombre.left(), ombre.top());
    const int largeurImage = r.width() + ombre.left() + ombre.right();
    const int rayon = std::min(Theme::cardRadius, r.height() / 2);
    // Copies a zone of the prepared background. The source rectangle is scaled by the ratio
    // because the pixmap is in device pixels.
    auto partie = [&](const QRect &zone) {
        if (zone.isEmpty())
            return;
        const QRect source(QPointF(QPointF(zone.topLeft()) * ratio).toPoint(), (QSizeF(zone.size()) * ratio).toSize());
        p.drawPixmap(zone.translated(origine), fond, source);
    };
    const int milieuHaut = ombre.top() + rayon;
    const int milieuBas = ombre.top() + r.height() - rayon;
    // Four pieces: the top band (shadow and upper corners), the bottom band, then the left and
    // right shadow strips between them; the interior is then filled white.
    partie(QRect(0, 0, largeurImage, milieuHaut));
    partie(QRect(0, milieuBas, largeurImage, r.height() - milieuBas + ombre.top() + ombre.bottom()));
    partie(QRect(0, milieuHaut, ombre.left(), milieuBas - milieuHaut));
    partie(QRect(ombre.left() + r.width(), milieuHaut, ombre.right(), milieuBas - milieuHaut));
    p.fillRect(interieur(r), Qt::white);
    // The focus ring is drawn only on the current card and only while the list has focus.
    if (hasFocus() && ligne == m_courante) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Theme::primary(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(1, 1, -1, -1), Theme::cardRadius, Theme::cardRadius);
        p.restore();
    }

    p.drawPixmap(r.x() + padGauche, r.y() + padHaut, imageAvatar(c));

    const int largeur = largeurTextes();
    const int x = r.x() + padGauche + avatar + ecart;
    int y = r.y() + padHaut;
    dessinerTexte(p, x, y, d.nom);
    y += m_hauteurGras + ecartTextes;

    // Chips and hours, wrapped as in a flow.
    QList<QSize> tailles;
    // The same item sizes as in calculerHauteurs, so the flow fits the measured card height.
    const int ligneMenue = m_hauteurMenue;
    if (c.puces.isEmpty())
        tailles.append(QSize(m_largeurSans, ligneMenue));
    for (const ApercuTravailleur::Puce &puce : c.puces)
        tailles.append(QSize(m_largeursPuces.value(puce.nom), Chip::kHauteur));
    tailles.append(QSize(m_largeursHeures.value(c.heures), ligneMenue));
    QList<QRect> places;
    const int flux = disposer(tailles, largeur, &places);
    // Walks places in the order of tailles: "Sans groupe" first when there are no chips, then the
    // chips, then the hours last.
    qsizetype i = 0;
    if (c.puces.isEmpty()) {
        const QPoint place = places.at(i++).translated(x, y).topLeft();
        dessinerTexte(p, place.x(), place.y(), texteMenu(sansGroupe, QColor::fromRgba(gris)));
    }
    for (const ApercuTravailleur::Puce &puce : c.puces)
        p.drawPixmap(places.at(i++).translated(x, y).topLeft(), imagePuce(puce));
    const QPoint placeHeures = places.at(i).translated(x, y).topLeft();
    dessinerTexte(p, placeHeures.x(), placeHeures.y(), texteMenu(c.heures, QColor(Theme::grey700)));
    y += flux;

    if (!c.details.isEmpty()) {
        y += ecartTextes;
        dessinerTexte(p, x, y, d.details);
    }

    const QList<ActionCarte> liste = actions(ligne);
    const bool tenu = m_tenus.contains(c.id);
    // A circle marks a hovered or keyboard-chosen button, darker while pressed, with a ring when
    // chosen. A held worker gets no circle and grey icons.
    for (int b = 0; b < liste.size(); ++b) {
        const QRect zone = rectBoutonIndex(r, int(liste.size()), b);
        const bool survol = m_survol.ligne == ligne && m_survol.bouton == b;
        const bool choisi = hasFocus() && m_courante == ligne && m_boutonCourant == b;
        if (!tenu && (survol || choisi)) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(choisi ? QPen(Theme::primary(), 1.5) : QPen(Qt::NoPen));
            p.setBrush(QColor(0, 0, 0, m_appui.ligne == ligne && m_appui.bouton == b ? 40 : 20));
            p.drawEllipse(QRectF(zone).adjusted(0.5, 0.5, -0.5, -0.5));
            p.restore();
        }
        p.drawPixmap(zone.x() + (bouton - iconeBouton) / 2, zone.y() + (bouton - iconeBouton) / 2,
                     icone(liste.at(b), tenu));
    }
}

void ListeCartesTravailleurs::paintEvent(QPaintEvent *event)
{
    // The caches are checked before anything is painted.
    verifierImages();
    QPainter p(viewport());
    const int haut = verticalScrollBar()->value();
    const QRect zone = event->rect();
    // The background around the cards in view (each card covers its shadow), then the cards.
    QRegion fond = event->region();
    const QMargins ombre = Card::margesOmbre(elevation);
    // The shadow reaches a little past a card's edges.
    const int debord = ombre.bottom() + 2;
    const auto fin = m_hauts.cbegin() + nombre();
    // Starts at the last row whose top is at or above the visible top less the shadow's overhang,
    // so a card just above the area still paints its shadow.
    auto it = std::upper_bound(m_hauts.cbegin(), fin, haut + zone.top() - debord);
    int ligne = std::max(0, int(it - m_hauts.cbegin()) - 1);
    m_peintes = {-1, -1};
    QList<int> lignes;
    for (; ligne < nombre(); ++ligne) {
        const QRect r = rectCarte(ligne);
        if (r.top() - debord > zone.bottom())
            break;
        if (r.bottom() + debord < zone.top())
            continue;
        lignes.append(ligne);
        // Each card's shadowed area is removed from the region, so the background fills only what
        // the cards leave uncovered, matching the opaque viewport.
        fond -= r.marginsAdded(ombre);
    }
    const QColor couleurFond = palette().color(QPalette::Window);
    for (const QRect &r : fond)
        p.fillRect(r, couleurFond);
    for (int l : std::as_const(lignes))
        peindreCarte(p, dessinee(m_positions.at(l)), rectCarte(l), l);
    // Records the first and last rows painted, or (−1, −1) when none.
    if (!lignes.isEmpty())
        m_peintes = {lignes.first(), lignes.last()};
}

void ListeCartesTravailleurs::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Heights depend on the text width, and the scroll range on the viewport's height.
    calculerHauteurs();
    placer();
}

void ListeCartesTravailleurs::scrollContentsBy(int dx, int dy)
{
    QAbstractScrollArea::scrollContentsBy(dx, dy);
    // The content moved under a still mouse, so the hover is computed again.
    if (viewport()->underMouse())
        setSurvol(cibleA(viewport()->mapFromGlobal(QCursor::pos())));
}

bool ListeCartesTravailleurs::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *aide = static_cast<QHelpEvent *>(event);
        const Cible cible = cibleA(aide->pos());
        const QList<ActionCarte> liste = actions(cible.ligne);
        // A tooltip shows only over a button. The button's rectangle is passed so the tooltip
        // hides when the mouse leaves it; the event is consumed either way.
        if (cible.bouton >= 0 && cible.bouton < liste.size()) {
            const ActionCarte action = liste.at(cible.bouton);
            QToolTip::showText(aide->globalPos(), infobulle(action), viewport(), rectBouton(cible.ligne, action));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ListeCartesTravailleurs::mouseMoveEvent(QMouseEvent *event)
{
    setSurvol(cibleA(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ListeCartesTravailleurs::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // The press makes its row current and, on a button, that button current.
    m_appui = cibleA(event->position().toPoint());
    if (m_appui.ligne >= 0) {
        const int avant = m_courante;
        m_courante = m_appui.ligne;
        if (m_appui.bouton >= 0)
            m_boutonCourant = m_appui.bouton;
        actualiserLigne(avant);
        actualiserLigne(m_courante);
    }
    event->accept();
}

void ListeCartesTravailleurs::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    // An action fires only when the release lands on the button that was pressed; dragging off
    // cancels it.
    const Cible appui = m_appui;
    m_appui = {};
    actualiserLigne(appui.ligne);
    if (appui.bouton >= 0 && cibleA(event->position().toPoint()) == appui)
        activer(appui);
    event->accept();
}

void ListeCartesTravailleurs::leaveEvent(QEvent *event)
{
    setSurvol({});
    QAbstractScrollArea::leaveEvent(event);
}

void ListeCartesTravailleurs::keyPressEvent(QKeyEvent *event)
{
    // With no rows, keys go to the base class.
    if (nombre() == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int avant = m_courante;
    const int depart = std::max(0, m_courante);
    auto aller = [&](int ligne) {
        m_courante = std::clamp(ligne, 0, nombre() - 1);
        // The button index is clamped to the new row's count, which is 2 or 3.
        m_boutonCourant = std::min(m_boutonCourant, int(actions(m_courante).size()) - 1);
        montrer(m_courante);
    };
    // The rows a page holds, from the current card's height.
    const int parPage = std::max(1, viewport()->height() / std::max(1, rectCarte(depart).height() + espacement));
    switch (event->key()) {
    case Qt::Key_Down:
        aller(m_courante < 0 ? 0 : m_courante + 1);
        break;
    case Qt::Key_Up:
        aller(m_courante < 0 ? 0 : m_courante - 1);
        break;
    case Qt::Key_PageDown:
        aller(depart + parPage);
        break;
    case Qt::Key_PageUp:
        aller(depart - parPage);
        break;
    case Qt::Key_Home:
        aller(0);
        break;
    case Qt::Key_End:
        aller(nombre() - 1);
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        if (m_courante < 0)
            aller(0);
        const int n = int(actions(m_courante).size());
        // Left and right step between buttons, stopping at the first and last.
        m_boutonCourant = std::clamp(m_boutonCourant + (event->key() == Qt::Key_Left ? -1 : 1), 0, n - 1);
        break;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // The key is taken even when there is no current row.
        if (m_courante >= 0)
            activer({m_courante, m_boutonCourant});
        event->accept();
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    actualiserLigne(avant);
    actualiserLigne(m_courante);
    event->accept();
}

void ListeCartesTravailleurs::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_courante < 0 && nombre() > 0) {
        // The current row becomes the card at the top-left of the view, or row 0 when that point
        // falls in a gap.
        const Cible premiere = cibleA(QPoint(margeGauche + 1, margeHaut + 1));
        m_courante = std::max(0, premiere.ligne);
    }
    actualiserLigne(m_courante);
}

void ListeCartesTravailleurs::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    actualiserLigne(m_courante);
}

void ListeCartesTravailleurs::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // On a font change, every width and height is measured again and the images are rebuilt at the
    // next paint.
    if (event->type() == QEvent::FontChange) {
        // Every measure is of the old font.
        mesurerPolices();
        m_largeursPuces.clear();
        m_largeursHeures.clear();
        m_largeurCalculee = -1;
        m_largeurImages = -1;
        calculerHauteurs();
        placer();
        viewport()->update();
    } else if (event->type() == QEvent::PaletteChange) {
        // The kept chips carry the text colour.
        m_largeurImages = -1;
        viewport()->update();
    }
}
