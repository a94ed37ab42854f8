#pragma once

#include "screens/clocking/historique_page.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

// The rows of the history's two tabs over the state's data, worked out from the row number
// when asked: only the rows on screen cost anything, whatever the number of lines.
// Qt::DisplayRole gives the row's texts joined by "\n" (title, subtitle, trailing).
class HistoriqueModele : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class Vue { detail, stats };

    enum class Sorte {
        entete,      // a heading
        absence,     // an absence card
        ligne,       // a worker-day card
        classement,  // a ranking row
        recup,       // a balance row
        absenceStat, // an absence row of the statistics
    };

    enum Role {
        RoleSorte = Qt::UserRole + 1,
        RoleTitre,
        RoleSousTitre,
        RoleFin,          // trailing text
        RoleCouleurFin,   // QColor of the trailing text, invalid for the default
        RoleCercle,       // initials in the leading circle, empty without circle
        RoleIcone,        // Material icon name (headings, absence circles)
        RoleCouleur,      // QColor: circle, icon, tint
        RoleRang,         // "1." in the ranking
        RoleFraction,     // ranking bar, 0..1
        RolePuce,         // chip text
        RoleSousFin,      // second trailing line
    };

    HistoriqueModele(const HistoriquePageState *state, Vue vue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Called once the state has new data.
    void recharger();

private:
    struct Position
    {
        Sorte sorte;
        int index; // into the state's list of that kind; -1 for a heading
        int section;
    };
    Position position(int row) const;
    QVariant donneeDetail(const Position &p, int role) const;
    QVariant donneeStats(const Position &p, int role) const;

    const HistoriquePageState *m_state;
    Vue m_vue;
    int m_lignes = 0;
};

// Paints the rows of HistoriqueModele: cards, headings and ranking bars, all of one height.
class HistoriqueDelegue : public QStyledItemDelegate
{
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int hauteur = 68;
};
