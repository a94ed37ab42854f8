/*
 * Turns the history page's data into list rows and paints them as cards. HistoriqueModele caches
 * only a row count, set by recharger() inside a model reset. Each data() call reads
 * HistoriquePageState::donnees() again and maps the row back to a kind, index and section through
 * position(), so recharger() must run after the state's data changes and before the view reads
 * rows. The detail view lists absences, then clockings. The stats view lists the ranking, the
 * recovery balances and the absences. Each section sits under its own header row.
 * HistoriqueDelegue draws a row from its roles alone: a header is an icon and a title, and any
 * other row is a rounded card whose rank, circle, trailing texts and chip appear only when their
 * role gives a non-empty value.
 */
#include "screens/clocking/historique_vues.h"

#include "models/texte_controle.h"

#include <QAbstractItemView>

#include "widgets/genres.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QPainter>
#include <QPainterPath>

namespace {

using Duree = HistoriquePageState::Duree;

// Dates are shown as day/month/four-digit year.
QString jourTexte(QDate date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

// An invalid time is shown as a dash instead of an empty string.
QString heureTexte(QTime heure)
{
    return heure.isValid() ? heure.toString(QStringLiteral("HH:mm")) : QStringLiteral("-");
}

// Zero counts as success; only a negative balance takes the error colour.
QColor couleurSolde(Duree d)
{
    return QColor::fromRgba(d < Duree{0} ? Theme::error : Theme::success);
}

// The text starts with a space, an em dash and a space so it can be appended to the detail
// subtitle; the stats view strips those three characters with mid(3). Any other status gives an
// empty string, so nothing is appended.
QString texteStatut(const Absence &a)
{
    if (a.statut() == Absence::statutEnAttente())
        return QStringLiteral(" — en attente d'approbation");
    if (a.statut() == Absence::statutRefuse())
        return QStringLiteral(" — refusé");
    return QString();
}

} // namespace

HistoriqueModele::HistoriqueModele(const HistoriquePageState *state, Vue vue, QObject *parent)
    : QAbstractListModel(parent), m_state(state), m_vue(vue)
{
}

void HistoriqueModele::recharger()
{
    beginResetModel();
    const auto &d = m_state->donnees();
    // Each non-empty list adds one header row plus its rows, and an empty list adds neither.
    // Example: 2 absences and 3 clockings give 1+2+1+3 = 7 rows, and no data of either kind gives
    // 0.
    if (m_vue == Vue::detail) {
        m_lignes = int((d.absences.isEmpty() ? 0 : 1 + d.absences.size())
                       + (d.lignes.isEmpty() ? 0 : 1 + d.lignes.size()));
    } else if (d.stats.isEmpty()) {
        m_lignes = 0;
    } else {
        // The ranking and recovery sections each add a header plus one row per stat, then the
        // absences section follows when it is non-empty: 3 stats and 1 absence give 2+6+2 = 10
        // rows.
        m_lignes = int(2 + 2 * d.stats.size() + (d.absences.isEmpty() ? 0 : 1 + d.absences.size()));
    }
    endResetModel();
}

int HistoriqueModele::rowCount(const QModelIndex &parent) const
{
    // The model is flat: only the invisible root has children.
    return parent.isValid() ? 0 : m_lignes;
}

// This is the inverse of the counts in recharger(). The third value is the section, which headers
// use to choose their title, icon and colour.
HistoriqueModele::Position HistoriqueModele::position(int row) const
{
    const auto &d = m_state->donnees();
    if (m_vue == Vue::detail) {
        if (!d.absences.isEmpty()) {
            if (row == 0)
                return {Sorte::entete, -1, 0};
            if (row <= d.absences.size())
                return {Sorte::absence, row - 1, 0};
            // The absences section is skipped so that rows count from the clockings header.
            // Example with 2 absences: row 3 becomes 0, the clockings header, and row 4 becomes
            // the clocking at index 0.
            row -= int(d.absences.size()) + 1;
        }
        if (row == 0)
            return {Sorte::entete, -1, 1};
        return {Sorte::ligne, row - 1, 1};
    }
    // With 3 stats, row 0 is the ranking header, rows 1–3 are ranks, row 4 is the recovery header,
    // rows 5–7 are recovery rows, row 8 is the absences header and rows from 9 are absences. Row 8
    // exists only when recharger() counted absences.
    const int n = int(d.stats.size());
    if (row == 0)
        return {Sorte::entete, -1, 0};
    if (row <= n)
        return {Sorte::classement, row - 1, 0};
    row -= n + 1;
    if (row == 0)
        return {Sorte::entete, -1, 1};
    if (row <= n)
        return {Sorte::recup, row - 1, 1};
    row -= n + 1;
    if (row == 0)
        return {Sorte::entete, -1, 2};
    return {Sorte::absenceStat, row - 1, 2};
}

QVariant HistoriqueModele::data(const QModelIndex &index, int role) const
{
    // Rows outside the cached count give an empty variant, so position() only ever sees counted
    // rows.
    if (!index.isValid() || index.row() < 0 || index.row() >= m_lignes)
        return {};
    const Position p = position(index.row());
    if (role == RoleSorte)
        return int(p.sorte);
    // The plain text joins the rank, title, subtitle, chip and trailing texts, one per line. It
    // asks data() again for each role and skips the empty ones.
    if (role == Qt::DisplayRole) {
        QStringList textes;
        for (int r : {int(RoleRang), int(RoleTitre), int(RoleSousTitre), int(RolePuce), int(RoleFin), int(RoleSousFin)}) {
            const QString t = data(index, r).toString();
            if (!t.isEmpty())
                textes << t;
        }
        return textes.join(QLatin1Char('\n'));
    }
    return m_vue == Vue::detail ? donneeDetail(p, role) : donneeStats(p, role);
}

QVariant HistoriqueModele::donneeDetail(const Position &p, int role) const
{
    const auto &d = m_state->donnees();
    switch (p.sorte) {
    case Sorte::entete:
        // Section 0 holds the absences and section 1 the clockings; the counts in the titles are
        // the list sizes.
        if (role == RoleTitre)
            return p.section == 0 ? QStringLiteral("Congés & Absences (%1)").arg(d.absences.size())
                                  : QStringLiteral("Pointages (%1)").arg(d.lignes.size());
        if (role == RoleIcone)
            return p.section == 0 ? QStringLiteral("event_busy") : QStringLiteral("access_time");
        if (role == RoleCouleur)
            return QColor::fromRgba(p.section == 0 ? Theme::indigo : Theme::seed);
        return {};
    case Sorte::absence: {
        const auto &a = d.absences.at(p.index);
        const auto &t = d.travailleurs.at(a.travailleur);
        const QString libelle = Genres::libelle(a.absence.type());
        switch (role) {
        case RoleTitre:
            return t.nomComplet;
        case RoleSousTitre:
            // The subtitle reads "<type> — Du <start> au <end> (<n> j)" followed by the status
            // suffix; start and end are parsed from ISO date strings.
            return libelle + QStringLiteral(" — Du ")
                + jourTexte(QDate::fromString(a.absence.dateDebut(), Qt::ISODate)) + QStringLiteral(" au ")
                + jourTexte(QDate::fromString(a.absence.dateFin(), Qt::ISODate)) + QStringLiteral(" (")
                + QString::number(HistoriquePageState::nombreJours(a.absence)) + QStringLiteral(" j)")
                + texteStatut(a.absence);
        case RolePuce:
            return libelle;
        case RoleIcone:
            return QStringLiteral("event_busy");
        case RoleCouleur:
            return QColor::fromRgba(Genres::couleur(a.absence.type()));
        default:
            return {};
        }
    }
    case Sorte::ligne: {
        const auto &l = d.lignes.at(p.index);
        const auto &t = d.travailleurs.at(l.travailleur);
        switch (role) {
        case RoleTitre:
            return t.nomComplet + QStringLiteral(" - ") + jourTexte(l.date);
        case RoleSousTitre:
            return heureTexte(l.arrivee) + QStringLiteral(" → ") + heureTexte(l.fin) + QStringLiteral("  |  Pause: ")
                + QString::number(l.pauseMinutes) + QStringLiteral(" min  |  Travaillé: ")
                + HistoriquePageState::formaterDuree(l.travail);
        case RoleFin:
            return HistoriquePageState::formaterSolde(l.ecart);
        case RoleCouleurFin:
            return couleurSolde(l.ecart);
        case RoleCercle:
            return t.travailleur.initiales();
        case RoleCouleur:
            // A worker in a group takes the group's colour at 80% opacity; any other worker falls
            // back to grey.
            return t.groupe ? Theme::withOpacity(QColor::fromRgba(t.couleur), 0.8) : QColor::fromRgba(Theme::grey500);
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

QVariant HistoriqueModele::donneeStats(const Position &p, int role) const
{
    const auto &d = m_state->donnees();
    switch (p.sorte) {
    case Sorte::entete:
        if (role == RoleTitre) {
            if (p.section == 0)
                return QStringLiteral("Classement par heures travaillées");
            if (p.section == 1)
                return QStringLiteral("Heures récup par travailleur");
            return QStringLiteral("Congés & Absences (%1)").arg(d.absences.size());
        }
        if (role == RoleIcone)
            return p.section == 0 ? QStringLiteral("emoji_events")
                : p.section == 1  ? QStringLiteral("trending_up")
                                  : QStringLiteral("event_busy");
        if (role == RoleCouleur)
            return QColor::fromRgba(p.section == 2 ? Theme::indigo : Theme::seed);
        return {};
    case Sorte::classement:
    case Sorte::recup: {
        // Both sections follow the ranking order: p.index is a rank, mapped through d.classement
        // to an entry of d.stats.
        const auto &s = d.stats.at(d.classement.at(p.index));
        const auto &t = d.travailleurs.at(s.travailleur);
        if (p.sorte == Sorte::recup) {
            switch (role) {
            case RoleTitre:
                return t.nomComplet;
            case RoleSousTitre:
                return HistoriquePageState::texteHeuresHebdo(t.travailleur.heuresHebdo()) + QStringLiteral("h/sem");
            case RoleFin:
                return HistoriquePageState::formaterSolde(s.totalEcart);
            case RoleCouleurFin:
                return couleurSolde(s.totalEcart);
            default:
                return {};
            }
        }
        switch (role) {
        case RoleRang:
            // Ranks count from 1, so index 0 shows "1.".
            return QString::number(p.index + 1) + QLatin1Char('.');
        case RoleTitre:
            return t.nomComplet;
        case RoleCercle:
            return t.travailleur.initiales();
        case RoleCouleur:
            return t.groupe ? Theme::withOpacity(QColor::fromRgba(t.couleur), 0.8) : QColor::fromRgba(Theme::grey500);
        case RoleFraction:
            // The value is relative to the first-ranked worker's total, and the delegate fills the
            // ranking bar in proportion to it.
            return HistoriquePageState::fractionClassement(s.totalTravail,
                                                           d.stats.at(d.classement.first()).totalTravail);
        case RoleFin:
            return HistoriquePageState::formaterDuree(s.totalTravail);
        case RoleSousFin:
            return QString::number(s.jours) + QStringLiteral("j | moy ") + HistoriquePageState::formaterDuree(s.moyenne);
        case RoleCouleurFin:
            // First place is amber. For ranking rows the delegate uses this colour for the rank
            // text, not for the trailing text.
            return QColor::fromRgba(p.index == 0 ? Theme::amber700 : Theme::grey600);
        default:
            return {};
        }
    }
    case Sorte::absenceStat: {
        const auto &a = d.absences.at(p.index);
        const auto &t = d.travailleurs.at(a.travailleur);
        switch (role) {
        case RoleTitre:
            return t.nomComplet;
        case RoleSousTitre:
            // The three-character " — " prefix is dropped, and an approved absence gives an empty
            // subtitle.
            return texteStatut(a.absence).mid(3);
        case RolePuce:
            return Genres::libelle(a.absence.type());
        case RoleCouleur:
            return QColor::fromRgba(Genres::couleur(a.absence.type()));
        case RoleFin:
            return QString::number(HistoriquePageState::nombreJours(a.absence)) + QStringLiteral(" j");
        default:
            return {};
        }
    }
    default:
        return {};
    }
}

// ---- Painting ----

QSize HistoriqueDelegue::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // As wide as the list shows now, not as it was: a narrower window gets no horizontal bar.
    if (const auto *vue = qobject_cast<const QAbstractItemView *>(option.widget))
        return QSize(qMax(1, vue->viewport()->width()), hauteur);
    // Without a view, the current rect width is used, or 400 when that width is not positive.
    return QSize(option.rect.width() > 0 ? option.rect.width() : 400, hauteur);
}

void HistoriqueDelegue::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    using R = HistoriqueModele;
    const auto sorte = HistoriqueModele::Sorte(index.data(R::RoleSorte).toInt());
    // A 12 px inset at the sides and 4 px at top and bottom leaves gaps between cards.
    const QRect zone = option.rect.adjusted(12, 4, -12, -4);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QFont base = option.font;
    QFont gras = base;
    gras.setBold(true);
    QFont petit = base;
    petit.setPointSizeF(base.pointSizeF() * 0.85);
    const QColor couleur = index.data(R::RoleCouleur).value<QColor>();

    // A header is a 22 px icon in the row colour, then its title 30 px to the right in a bold font
    // at 1.1 times the base size. The painter is restored before the early return so that it
    // balances save().
    if (sorte == HistoriqueModele::Sorte::entete) {
        const QRect icone(zone.left(), zone.center().y() - 11, 22, 22);
        p->drawPixmap(icone, materialPixmap(index.data(R::RoleIcone).toString(), couleur, 22, p->device()->devicePixelRatioF()));
        QFont titre = gras;
        titre.setPointSizeF(base.pointSizeF() * 1.1);
        p->setFont(titre);
        p->setPen(QColor(0x21, 0x21, 0x21));
        p->drawText(zone.adjusted(30, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                    TexteControle::pourAffichage(index.data(R::RoleTitre).toString()));
        p->restore();
        return;
    }

    // The card.
    QPainterPath carte;
    carte.addRoundedRect(QRectF(zone), 10, 10);
    p->fillPath(carte, Qt::white);
    // Absence cards get 5% of their type colour over the white fill.
    if (sorte == HistoriqueModele::Sorte::absence)
        p->fillPath(carte, Theme::withOpacity(couleur, 0.05));
    p->setPen(QColor(0, 0, 0, 20));
    p->drawPath(carte);

    int gauche = zone.left() + 12;
    const QString rang = index.data(R::RoleRang).toString();
    // Only ranking rows have a rank. It takes 28 px and moves the rest of the row right by 30.
    if (!rang.isEmpty()) {
        p->setFont(gras);
        p->setPen(index.data(R::RoleCouleurFin).value<QColor>());
        p->drawText(QRect(gauche, zone.top(), 28, zone.height()), Qt::AlignVCenter | Qt::AlignLeft, rang);
        gauche += 30;
    }
    const QString cercle = index.data(R::RoleCercle).toString();
    // Detail absence rows put their icon in the circle instead of initials. Stats absence rows
    // give neither, so they have no circle.
    const QString iconeCercle = sorte == HistoriqueModele::Sorte::absence ? index.data(R::RoleIcone).toString() : QString();
    if (!cercle.isEmpty() || !iconeCercle.isEmpty()) {
        const QRectF rond(gauche, zone.center().y() - 19, 38, 38);
        p->setPen(Qt::NoPen);
        if (!iconeCercle.isEmpty()) {
            p->setBrush(Theme::withOpacity(couleur, 0.2));
            p->drawEllipse(rond);
            p->drawPixmap(rond.adjusted(8, 8, -8, -8).toRect(),
                          materialPixmap(iconeCercle, couleur, 22, p->device()->devicePixelRatioF()));
        } else {
            p->setBrush(couleur);
            p->drawEllipse(rond);
            p->setFont(gras);
            p->setPen(Qt::white);
            p->drawText(rond, Qt::AlignCenter, cercle);
        }
        // The 38 px circle plus a 12 px gap.
        gauche += 50;
    }

    // Trailing texts and chip, right to left.
    int droite = zone.right() - 12;
    const QString fin = index.data(R::RoleFin).toString();
    const QString sousFin = index.data(R::RoleSousFin).toString();
    if (!fin.isEmpty()) {
        // Ranking and stats-absence trailing texts are always dark grey. Other rows use
        // RoleCouleurFin, falling back to dark grey when it gives no valid colour, as for detail
        // absences.
        const QColor couleurFin = sorte == HistoriqueModele::Sorte::classement || sorte == HistoriqueModele::Sorte::absenceStat
            ? QColor(0x21, 0x21, 0x21)
            : index.data(R::RoleCouleurFin).value<QColor>();
        QFontMetrics mesure(gras);
        // The block is as wide as the wider of the two texts, each measured in its own font, so
        // both line up on the same right edge.
        const int largeur = std::max(mesure.horizontalAdvance(fin), sousFin.isEmpty() ? 0 : QFontMetrics(petit).horizontalAdvance(sousFin));
        const QRect bloc(droite - largeur, zone.top(), largeur, zone.height());
        p->setFont(gras);
        p->setPen(couleurFin.isValid() ? couleurFin : QColor(0x21, 0x21, 0x21));
        if (sousFin.isEmpty()) {
            p->drawText(bloc, Qt::AlignVCenter | Qt::AlignRight, fin);
        } else {
            // With a second line, the main text sits on the row's middle line and the smaller grey
            // text hangs below it.
            p->drawText(bloc.adjusted(0, 0, 0, -bloc.height() / 2), Qt::AlignBottom | Qt::AlignRight, fin);
            p->setFont(petit);
            p->setPen(QColor(0x75, 0x75, 0x75));
            p->drawText(bloc.adjusted(0, bloc.height() / 2, 0, 0), Qt::AlignTop | Qt::AlignRight, sousFin);
        }
        // The right edge moves past the block and a 12 px gap, so the chip lands to its left.
        droite -= largeur + 12;
    }
    const QString puce = index.data(R::RolePuce).toString();
    if (!puce.isEmpty()) {
        QFontMetrics mesure(petit);
        // The chip gets 10 px of padding on each side and is a 24 px tall pill.
        const int largeur = mesure.horizontalAdvance(puce) + 20;
        const QRectF bloc(droite - largeur, zone.center().y() - 12, largeur, 24);
        QPainterPath forme;
        forme.addRoundedRect(bloc, 12, 12);
        p->fillPath(forme, Theme::withOpacity(couleur, 0.15));
        p->setFont(petit);
        p->setPen(couleur);
        p->drawText(bloc, Qt::AlignCenter, puce);
        droite -= largeur + 12;
    }

    // Title and subtitle (or the ranking bar).
    const QRect texte(gauche, zone.top() + 8, std::max(0, droite - gauche), zone.height() - 16);
    const QString titre = TexteControle::pourAffichage(index.data(R::RoleTitre).toString());
    const QString sousTitre = TexteControle::pourAffichage(index.data(R::RoleSousTitre).toString());
    const QVariant fraction = index.data(R::RoleFraction);
    p->setFont(gras);
    p->setPen(QColor(0x21, 0x21, 0x21));
    const QRect haut = texte.adjusted(0, 0, 0, -texte.height() / 2);
    const QRect bas = texte.adjusted(0, texte.height() / 2, 0, 0);
    // A lone title is centred vertically. Otherwise the title sits above the middle line and the
    // subtitle or the bar goes below it.
    if (sousTitre.isEmpty() && !fraction.isValid()) {
        p->drawText(texte, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(gras).elidedText(titre, Qt::ElideRight, texte.width()));
    } else {
        p->drawText(haut, Qt::AlignBottom | Qt::AlignLeft, QFontMetrics(gras).elidedText(titre, Qt::ElideRight, haut.width()));
        if (fraction.isValid()) {
            const QRectF barre(bas.left(), bas.top() + 6, bas.width(), 6);
            QPainterPath fond;
            fond.addRoundedRect(barre, 3, 3);
            p->fillPath(fond, QColor(0xEE, 0xEE, 0xEE));
            QPainterPath plein;
            // The fill width is the bar width times the fraction: 0.5 on a 200 px bar fills 100
            // px.
            plein.addRoundedRect(QRectF(barre.left(), barre.top(), barre.width() * fraction.toDouble(), barre.height()), 3, 3);
            QColor c = couleur;
            // Alpha is forced to 255 because a grouped worker's colour comes at 80% opacity and
            // the bar is drawn fully opaque.
            c.setAlpha(255);
            p->fillPath(plein, c);
        } else {
            p->setFont(petit);
            p->setPen(QColor(0x75, 0x75, 0x75));
            p->drawText(bas, Qt::AlignTop | Qt::AlignLeft, QFontMetrics(petit).elidedText(sousTitre, Qt::ElideRight, bas.width()));
        }
    }
    p->restore();
}
