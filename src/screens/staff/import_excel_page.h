#pragma once

#include "services/classeur_personnel.h"
#include "services/import_personnel.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// State of "Mise à jour Excel": the reading of a staff workbook, its comparison with the
// stored workers and their application. Testable without a window: `hote` is where messages
// and dialogs go and what closes once the import is applied (none: nowhere).
class ImportExcelPageState : public QObject
{
    Q_OBJECT

public:
    explicit ImportExcelPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    bool loading() const { return m_loading; }
    bool applying() const { return m_applying; }
    const std::optional<QString> &erreur() const { return m_erreur; }
    const std::optional<DiffResult> &diff() const { return m_diff; }
    // Changes whenever diff() is replaced or cleared.
    quint64 versionDiff() const { return m_versionDiff; }

    // The file button: clears the outcome shown, asks for a workbook (without blocking),
    // then reads and compares it. Never throws.
    QCoro::Task<void> choisirFichier();
    // Reads the workbook on a worker thread and compares it: the outcome is an error text or
    // a comparison. A reading started later wins. Never throws.
    QCoro::Task<void> lireFichier(QString chemin);
    // The comparison with the stored workers; store errors reach the caller.
    QCoro::Task<DiffResult> calculerDiff(QList<LigneImport> lignes);
    // The apply button: asks before archiving, writes the comparison in one transaction,
    // pushes, reports and closes the screen with true. A failure changes nothing and is
    // shown in the error card. Never throws.
    QCoro::Task<void> appliquerDiff();

    static void ajouterChangement(QStringList &changements, const QString &libelle,
                                  const std::optional<QString> &stocke, const std::optional<QString> &fichier)
    {
        ImportPersonnel::ajouterChangement(changements, libelle, stocke, fichier);
    }
    // Asked when the apply button is shown and again when it runs.
    static bool peutImporter();
    static QString refusDroits();
    // The column help, line by line.
    static const QStringList &aideColonnes();
    static QString questionArchivage(int nombre);

    // Tests: the picker's answer (an empty path: cancelled) instead of the dialog.
    static void setChoixFichierPourTests(std::function<QString()> choix);

    // The parts of the screen for the comparison shown.
    QWidget *buildDiffSummary(QWidget *parent = nullptr) const;
    static QWidget *buildDiffChip(const QString &icone, QColor couleur, const QString &texte, QWidget *parent);
    // The entries of the comparison, painted over this model: a heading, then one card per
    // worker, for the additions, the changes and the archivings.
    QWidget *buildDiffDetails(QWidget *parent = nullptr) const;
    ModeleCartes *modeleDetails() const { return m_modeleDetails; }
    CartePeinte carteDetail(int ligne) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<QString> demanderFichier();
    void remplirDetails();
    enum class GenreDetail {
        EnteteAjouts, Ajout, EnteteModifications, Modification, EnteteArchivages, Archivage, EnteteAmbigus, Ambigu
    };

    std::shared_ptr<HotePage> m_hote;
    bool m_loading = false;
    bool m_applying = false;
    bool m_confirmation = false;
    std::optional<QString> m_erreur;
    std::optional<DiffResult> m_diff;
    quint64 m_derniereLecture = 0;
    quint64 m_versionDiff = 0;
    QList<std::pair<GenreDetail, qsizetype>> m_lignesDetails;
    ModeleCartes *m_modeleDetails;
};

// "Mise à jour Excel": the staff import. Closes with true once changes were applied.
class ImportExcelPage : public QWidget
{
    Q_OBJECT

public:
    explicit ImportExcelPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Mise à jour Excel"); }
    ImportExcelPageState *state() const { return m_state; }
    QPushButton *boutonFichier() const { return m_fichier; }
    // The apply button of the comparison shown; null when there is none.
    QPushButton *boutonAppliquer() const { return m_appliquer; }

private:
    void actualiser();

    ImportExcelPageState *m_state;
    QPushButton *m_fichier;
    QWidget *m_carteErreur;
    QLabel *m_texteErreur;
    QVBoxLayout *m_zoneDiff;
    QWidget *m_contenuDiff = nullptr;
    QPushButton *m_appliquer = nullptr;
    // The comparison the shown widgets were built from: a flag change does not rebuild them.
    std::optional<quint64> m_versionAffichee;
};
