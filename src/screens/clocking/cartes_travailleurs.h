/*
 * Paints the cards of the workers' roster and places them in a grid. Each CarteTravailleur builds
 * its widgets once; afficher fills them from a TravaileursPageState and restyles only what
 * changed. A left press starts a 500 ms single-shot timer: if it fires, appuiLong is emitted and
 * the release emits nothing; a shorter press released inside the card emits clic. GrilleCartes has
 * no layout: placer sets each card's geometry directly. It runs on resize, on a new card list or
 * bottom margin, and every 16 ms while the appearance animation lasts; setMinimumHeight then keeps
 * the grid as tall as its rows.
 */
#pragma once

// The roster's cards and their grid: one card per worker, kept from one load to the next, laid
// out in a fixed number of columns.

#include "screens/clocking/travailleurs_page.h"
#include "widgets/avatar.h"
#include "widgets/badge.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>


// The thin weekly hours bar, painted: a styled progress bar per card costs too much at 300 cards.
class BarreHeuresWidget : public QWidget
{
public:
    explicit BarreHeuresWidget(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("barreHeures"));
        // Five pixels high and expanding sideways, so the bar spans the card's width whatever that
        // width is.
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValeur(double fraction, QColor couleur)
    {
        // Returns early when both values are equal, so refreshing every card on each load repaints
        // only the bars whose value or colour changed.
        if (fraction == m_fraction && couleur == m_couleur)
            return;
        m_fraction = fraction;
        m_couleur = couleur;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // The grey track always fills the widget; the coloured part is drawn over it.
        p.setBrush(QColor::fromRgba(Theme::grey200));
        p.drawRoundedRect(rect(), 2, 2);
        // The fill is width() times the fraction from the left edge: a 120 px bar at 0.25 fills 30
        // px. A fraction of 0 or less shows the track alone.
        if (m_fraction > 0) {
            p.setBrush(m_couleur);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 2, 2);
        }
    }

private:
    double m_fraction = 0;
    QColor m_couleur;
};

// A worker's card: a tap opens the sheet; a press held for half a second or a right click
// is the long press. Cards are kept from one load to the next and only their content changes.
class CarteTravailleur : public Card
{
    Q_OBJECT

public:
    explicit CarteTravailleur(QWidget *parent) : Card(parent, 4)
    {
        setCursor(Qt::PointingHandCursor);
        auto *l = contentLayout();
        l->setContentsMargins(10, 12, 10, 10);
        l->setSpacing(4);
        // Grey and without initials until afficher gives it the worker's initials and colour.
        m_avatar = new InitialsAvatar(QString(), Qt::gray, 48, this);
        l->addWidget(m_avatar, 0, Qt::AlignHCenter);

        m_nom = new Etiquette(this);
        m_nom->setObjectName(QStringLiteral("nom"));
        QFont gras = m_nom->font();
        gras.setBold(true);
        m_nom->setFont(gras);
        m_nom->setAlignment(Qt::AlignCenter);
        l->addWidget(m_nom);
        m_prenom = new Etiquette(this);
        m_prenom->setObjectName(QStringLiteral("prenom"));
        colorer(m_prenom, QColor::fromRgba(Theme::grey600));
        m_prenom->setAlignment(Qt::AlignCenter);
        l->addWidget(m_prenom);

        m_badge = new StatusBadge(QString(), Qt::gray, this);
        l->addWidget(m_badge, 0, Qt::AlignHCenter);

        // The groups row, icon and count together, so the whole row can be hidden at once.
        m_ligneGroupes = new QWidget(this);
        auto *ligne = new QHBoxLayout(m_ligneGroupes);
        ligne->setContentsMargins(0, 0, 0, 0);
        ligne->setSpacing(4);
        ligne->addStretch(1);
        auto *icone = new Etiquette(m_ligneGroupes);
        icone->setPixmap(materialPixmap(QStringLiteral("group"), QColor::fromRgba(0xFFF57C00), 14));
        ligne->addWidget(icone);
        m_groupes = new Etiquette(m_ligneGroupes);
        m_groupes->setObjectName(QStringLiteral("groupes"));
        m_groupes->setTextFormat(Qt::PlainText);
        colorer(m_groupes, QColor::fromRgba(0xFFF57C00));
        petit(m_groupes, false);
        ligne->addWidget(m_groupes);
        ligne->addStretch(1);
        l->addWidget(m_ligneGroupes);

        m_barre = new BarreHeuresWidget(this);
        l->addWidget(m_barre);
        m_heures = new Etiquette(this);
        m_heures->setObjectName(QStringLiteral("heures"));
        m_heures->setAlignment(Qt::AlignCenter);
        l->addWidget(m_heures);
        m_supp = new Etiquette(this);
        m_supp->setObjectName(QStringLiteral("heuresSupp"));
        m_supp->setAlignment(Qt::AlignCenter);
        colorer(m_supp, QColor::fromRgba(Theme::orange800));
        petit(m_supp, true);
        l->addWidget(m_supp);
        l->addStretch(1);

        // Firing means the press has lasted 500 ms. m_longConsomme then tells mouseReleaseEvent
        // not to treat the same press as a tap.
        m_appuiLong.setSingleShot(true);
        m_appuiLong.setInterval(500);
        connect(&m_appuiLong, &QTimer::timeout, this, [this] {
            m_longConsomme = true;
            Q_EMIT appuiLong(m_travailleur);
        });
    }

    // Shows the worker as the state has him now; styles are touched only when they change.
    void afficher(const TravaileursPageState &state, const Travailleur &t)
    {
        // A copy of the shown worker; clic and appuiLong carry it, so they always name the worker
        // the card currently shows.
        m_travailleur = t;
        setProperty("travailleurId", t.id());
        const auto absence = state.absenceDuJour(t.id());
        const QColor couleurStatut = QColor::fromRgba(state.couleurStatut(t));
        const bool conge = absence.has_value();
        // m_conge starts empty, so the first call always sets the background and elevation. Later
        // calls restyle only when the leave state flips.
        if (m_conge != conge) {
            m_conge = conge;
            setBackground(conge ? QColor::fromRgba(Theme::blue50) : QColor(Qt::white));
            setElevation(conge ? 1 : 4);
        }
        m_avatar->setInitials(t.initiales());
        // A worker on leave gets a fixed light blue avatar; otherwise the group colour at 80 %
        // opacity.
        m_avatar->setBackground(conge ? QColor::fromRgba(0xFF90CAF9) : Theme::withOpacity(state.couleurGroupe(), 0.8));
        m_avatar->setStatusIcon(iconeStatut(absence, state.donnees().derniersTypes.value(t.id())), couleurStatut);
        m_texteNom = t.nom();
        m_textePrenom = t.prenom();
        // The full names are kept in m_texteNom and m_textePrenom so that resizeEvent can elide
        // them again at the new width.
        eliderNoms();
        const QString statut = state.statutEffectif(t);
        // The badge is touched only when its text or colour differs. couleurStatut comes from
        // fromRgba and is always valid, so the first call, when m_couleurStatut is still invalid,
        // always sets it.
        if (statut != m_statut || couleurStatut != m_couleurStatut) {
            m_statut = statut;
            m_couleurStatut = couleurStatut;
            m_badge->setStatus(statut, couleurStatut);
        }
        // A worker with no entry counts as one group. The row appears only from two groups up,
        // e.g. 3 gives "3 groupes".
        const int nbGroupes = state.donnees().nbGroupes.value(t.id(), 1);
        m_groupes->setText(QString::number(nbGroupes) + QStringLiteral(" groupes"));
        m_ligneGroupes->setVisible(nbGroupes > 1);

        // The bar and the hours show only when the week's minutes hold an entry for this worker.
        // The overtime line is hidden first so that a reused card loses a previous worker's line.
        const bool avecHeures = state.donnees().minutesSemaine.contains(t.id());
        m_barre->setVisible(avecHeures);
        m_heures->setVisible(avecHeures);
        m_supp->setVisible(false);
        if (avecHeures) {
            const auto barre = state.buildHeuresProgress(t);
            // Overtime switches the bar to the warning colour and the hours text to orange and
            // bold.
            m_barre->setValeur(barre.fraction, QColor::fromRgba(barre.supp ? Theme::warning : Theme::teal));
            m_heures->setText(barre.texte);
            colorer(m_heures, QColor::fromRgba(barre.supp ? Theme::orange800 : Theme::grey600));
            petit(m_heures, barre.supp);
            m_supp->setText(barre.texteSupp);
            m_supp->setVisible(barre.supp);
        }
    }

    const Travailleur &travailleur() const { return m_travailleur; }

    // Leave wins over any clocking. No clocking of the day gives the empty circle. An arrival and
    // the end of a break both give the working icon.
    static QString iconeStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
    {
        if (absence)
            return QStringLiteral("beach_access");
        if (!dernier)
            return QStringLiteral("radio_button_unchecked");
        switch (dernier->valeur()) {
        case TypePointage::arrivee:
        case TypePointage::finPause:
            return QStringLiteral("check_circle");
        case TypePointage::debutPause:
            return QStringLiteral("pause_circle_filled");
        case TypePointage::finJournee:
            return QStringLiteral("stop_circle");
        case TypePointage::chomageTechnique:
            return QStringLiteral("block");
        case TypePointage::absent:
            return QStringLiteral("person_off");
        }
        // Reached only for a value outside the cases above; shows the same icon as no clocking.
        return QStringLiteral("radio_button_unchecked");
    }

Q_SIGNALS:
    void clic(const Travailleur &travailleur);
    void appuiLong(const Travailleur &travailleur);

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // Only the left button starts the timer, and each new press clears the flag a previous
        // long press left set.
        if (event->button() == Qt::LeftButton) {
            m_longConsomme = false;
            m_appuiLong.start();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Other buttons go to Card's own handling.
        if (event->button() != Qt::LeftButton)
            return Card::mouseReleaseEvent(event);
        // Still active means the 500 ms have not passed. Read before stop(), because stop() clears
        // it. A tap needs a short press that was not consumed and a release inside the card, so
        // dragging off before release cancels it.
        const bool etaitEnCours = m_appuiLong.isActive();
        m_appuiLong.stop();
        if (etaitEnCours && !m_longConsomme && rect().contains(event->position().toPoint()))
            Q_EMIT clic(m_travailleur);
        event->accept();
    }
    // A right click is a long press at once, with no timer.
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        event->accept();
        Q_EMIT appuiLong(m_travailleur);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        Card::resizeEvent(event);
        eliderNoms();
    }

private:
    static void colorer(QLabel *label, QColor couleur)
    {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, couleur);
        label->setPalette(p);
    }
    static void petit(QLabel *label, bool gras)
    {
        QFont f = label->font();
        f.setPixelSize(11);
        f.setBold(gras);
        label->setFont(f);
    }
    void eliderNoms()
    {
        // The text width is the card's width less 24 px, never under 20 px: a 164 px card elides
        // names to 140 px.
        const int largeur = qMax(20, width() - 24);
        m_nom->setText(m_nom->fontMetrics().elidedText(m_texteNom, Qt::ElideRight, largeur));
        m_prenom->setText(m_prenom->fontMetrics().elidedText(m_textePrenom, Qt::ElideRight, largeur));
    }

    Travailleur m_travailleur;
    InitialsAvatar *m_avatar = nullptr;
    Etiquette *m_nom = nullptr;
    Etiquette *m_prenom = nullptr;
    StatusBadge *m_badge = nullptr;
    QWidget *m_ligneGroupes = nullptr;
    QLabel *m_groupes = nullptr;
    BarreHeuresWidget *m_barre = nullptr;
    QLabel *m_heures = nullptr;
    QLabel *m_supp = nullptr;
    QString m_texteNom;
    QString m_textePrenom;
    std::optional<bool> m_conge;
    QString m_statut;
    QColor m_couleurStatut;
    QTimer m_appuiLong;
    bool m_longConsomme = false;
};

// Lays the cards out in a fixed number of columns with the screen's ratio and gaps.
class GrilleCartes : public QWidget
{
    Q_OBJECT

public:
    explicit GrilleCartes(QWidget *parent) : QWidget(parent) {}

    // Cards dropped from the list are hidden, not deleted; a card kept in the new list stays
    // shown.
    void setCartes(const QList<QWidget *> &cartes, int colonnes)
    {
        for (QWidget *c : std::as_const(m_cartes))
            if (c && !cartes.contains(c))
                c->hide();
        m_cartes = cartes;
        // At least one column, so the row and column divisions in placer and heightForWidth never
        // divide by zero.
        m_colonnes = qMax(1, colonnes);
        for (QWidget *c : cartes)
            c->show();
        placer();
    }
    int colonnes() const { return m_colonnes; }
    // The columns drawn at the grid's width: fewer than asked when the cards would be too
    // narrow for a name.
    int colonnesAffichees() const { return colonnesPour(width()); }
    // Room left under the last row (for a floating button over the grid).
    void setMargeBas(int marge)
    {
        // heightForWidth adds this margin, so the grid is placed again and its minimum height
        // follows.
        m_margeBas = marge;
        placer();
    }
    QList<QWidget *> cartes() const { return m_cartes; }

    // Each card grows from nothing to its size over 300 ms + 80 ms per position, overshooting
    // slightly before it settles. One timer drives them all, and only the first cards move:
    // the others are below the fold and appear at once.
    void animerApparition(const QList<QWidget *> &cartes)
    {
        // Only the first 24 cards animate. Card i grows over 300 + 80·i ms: 300 ms for the first
        // and 2140 ms for the 24th.
        constexpr int animees = 24;
        m_apparition.clear();
        for (int i = 0; i < cartes.size() && i < animees; ++i)
            m_apparition.insert(cartes.at(i), 300 + 80 * i);
        // With no cards nothing animates and no timer starts.
        if (m_apparition.isEmpty())
            return;
        m_horloge.start();
        // The frame timer is made once and restarted by later calls.
        if (!m_image) {
            m_image = new QTimer(this);
            m_image->setInterval(16);
            connect(m_image, &QTimer::timeout, this, [this] {
                placer();
                // 300 + 80·24 = 2220 ms, past the longest growth of 2140 ms, so every card has
                // reached full size. The map is then cleared and the cards are placed once more at
                // plain size.
                if (m_horloge.elapsed() > 300 + 80 * 24) {
                    m_image->stop();
                    m_apparition.clear();
                    placer();
                }
            });
        }
        m_image->start();
        placer();
    }
    // Width over height of a card: 0.78 up to 3 columns, 0.72 for 4 or 5, 0.65 beyond. The gap is
    // 12 px up to 4 columns and 8 px beyond.
    double ratio(int colonnes) const { return colonnes <= 3 ? 0.78 : (colonnes <= 5 ? 0.72 : 0.65); }
    int ecart(int colonnes) const { return colonnes <= 4 ? 12 : 8; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // At w = 400 with two columns asked, each card is (400 − 24 − 12) / 2 = 182 px wide and
        // 182 / 0.78 = 233 px high. Five cards make 3 rows: 24 + 699 + 24 = 747 px, plus
        // m_margeBas.
        const int colonnes = colonnesPour(w);
        const int lignes = (int(m_cartes.size()) + colonnes - 1) / colonnes;
        // No cards gives 0, without the outer margins.
        if (lignes == 0)
            return 0;
        const int hauteurCarte = hauteur(w);
        return 2 * marge + m_margeBas + lignes * hauteurCarte + (lignes - 1) * ecart(colonnes);
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void resizeEvent(QResizeEvent *) override { placer(); }

private:
    static constexpr int marge = 12;
    // Under this a name of ordinary length ("Travailleur") is cut.
    static constexpr int largeurMinCarte = 140;
    // Drops columns one at a time until a card is at least 140 px wide or one column is left. The
    // gap is worked out again for each count. With 4 asked at w = 500: (500 − 24 − 36) / 4 = 110
    // is too narrow; (500 − 24 − 24) / 3 = 150 fits, so 3.
    int colonnesPour(int w) const
    {
        int n = m_colonnes;
        while (n > 1 && (w - 2 * marge - (n - 1) * ecart(n)) / n < largeurMinCarte)
            --n;
        return n;
    }
    int largeurCarte(int w) const
    {
        const int n = colonnesPour(w);
        // Never below 40 px, even when one column does not reach 140 px.
        return qMax(40, (w - 2 * marge - (n - 1) * ecart(n)) / n);
    }
    int hauteur(int w) const { return int(largeurCarte(w) / ratio(colonnesPour(w))); }
    void placer()
    {
        const int colonnes = colonnesPour(width());
        const int l = largeurCarte(width());
        const int h = hauteur(width());
        // OutBack goes past 1 before settling, so a growing card briefly exceeds its slot.
        const QEasingCurve courbe(QEasingCurve::OutBack);
        for (int i = 0; i < m_cartes.size(); ++i) {
            const int ligne = i / colonnes;
            const int colonne = i % colonnes;
            QRect r(marge + colonne * (l + ecart(colonnes)), marge + ligne * (h + ecart(colonnes)), l, h);
            auto it = m_apparition.constFind(m_cartes[i]);
            if (it != m_apparition.constEnd()) {
                // Progress is elapsed time over the card's own duration, bounded to 0–1. At 0 the
                // curve gives 0 and the size is held at 1 px; at 1 it gives 1 and the slot stays
                // untouched.
                const double p = qBound(0.0, double(m_horloge.elapsed()) / double(*it), 1.0);
                const double echelle = courbe.valueForProgress(p);
                if (echelle != 1.0) {
                    const QSize taille(qMax(1, int(l * echelle)), qMax(1, int(h * echelle)));
                    const QPoint centre = r.center();
                    r.setSize(taille);
                    // Scaled about the slot's centre, so each card grows from its middle.
                    r.moveCenter(centre);
                }
            }
            m_cartes[i]->setGeometry(r);
        }
        // The cards are children placed by hand and not by a layout, so only this minimum height
        // makes an enclosing scroll area reach the last row.
        setMinimumHeight(heightForWidth(width()));
    }

    QList<QWidget *> m_cartes;
    QHash<QWidget *, int> m_apparition; // card -> duration of its growth, ms
    QElapsedTimer m_horloge;
    // Made the first time animerApparition needs it.
    QTimer *m_image = nullptr;
    int m_colonnes = 2;
    int m_margeBas = 0;
};

