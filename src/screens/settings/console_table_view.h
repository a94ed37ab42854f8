#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QWidget>

#include <functional>

class QLabel;
class QTableView;

// The rows of a console table by position, with the cell texts the view shows: "NULL" for a
// null value, at most 50 characters and "…" (the whole text in the tooltip). When not
// read-only, a last column "Actions" holds the edit and delete buttons.
class ConsoleTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // The whole text of a cell ("NULL" for a null value), as the copy takes it.
    static constexpr int TexteCompletRole = Qt::UserRole + 1;
    static constexpr int longueurAffichee = 50;

    ConsoleTableModel(QStringList colonnes, QList<QVariantList> lignes, bool lectureSeule, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    bool lectureSeule() const { return m_lectureSeule; }
    bool estColonneActions(int colonne) const { return !m_lectureSeule && colonne == m_colonnes.size(); }
    const QStringList &colonnes() const { return m_colonnes; }
    const QList<QVariantList> &lignes() const { return m_lignes; }

    // The cell's text as shown, and its tooltip (empty when the text is shown whole).
    static QString texteAffiche(const QVariant &valeur);
    static QString infoBulle(const QVariant &valeur);

private:
    QStringList m_colonnes;
    QList<QVariantList> m_lignes;
    bool m_lectureSeule;
};

// Shows one error text across the width, in red on light red.
class ErrorBanner : public QWidget
{
    Q_OBJECT

public:
    explicit ErrorBanner(const QString &message, QWidget *parent = nullptr);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A console table: the count bar ("N ligne(s)", "Tout supprimer", "Ajouter"), then the rows
// or "Aucune donnée". Rows have a fixed height and the columns a width taken from their
// header and first rows, so that a table of any length opens at once. A long press or a
// right click on a cell copies its whole text.
class TableView : public QWidget
{
    Q_OBJECT

public:
    struct Rappels
    {
        std::function<void(int ligne)> onEdit;
        std::function<void(int ligne)> onDelete;
        std::function<void()> onAdd;
        std::function<void()> onDeleteAll;
    };

    static constexpr int delaiAppuiLongMs = 500;

    TableView(QStringList colonnes, QList<QVariantList> lignes, bool lectureSeule, Rappels rappels,
              const QString &note = {}, QWidget *parent = nullptr);

    ConsoleTableModel *model() const { return m_model; }
    // Null when there are no rows.
    QTableView *vue() const { return m_vue; }
    QLabel *compte() const { return m_compte; }

    // The actions cell of a row: edit or delete, as its buttons do.
    void editer(int ligne);
    void supprimer(int ligne);
    // Puts the whole text of a cell on the clipboard.
    void copier(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConsoleTableModel *m_model;
    QTableView *m_vue = nullptr;
    QLabel *m_compte;
    Rappels m_rappels;
    QTimer m_appuiLong;
    QPersistentModelIndex m_appui;
};
