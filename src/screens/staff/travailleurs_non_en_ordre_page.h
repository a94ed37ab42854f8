#pragma once

#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class ListeProgressive;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QToolButton;

// State of "Travailleurs non en ordre": the flagged workers, their groups, the search and the
// group filter (both in memory). Testable without a window: `hote` is where messages and
// dialogs go (none: nowhere).
class TravaileursNonEnOrdrePageState : public QObject
{
    Q_OBJECT

public:
    explicit TravaileursNonEnOrdrePageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const QList<Travailleur> &travailleurs() const { return m_travailleurs; }
    // Every live group, in display order.
    const QList<GroupeFonction> &groupes() const { return m_groupes; }
    const QHash<QString, GroupeFonction> &groupesParId() const { return m_groupesParId; }
    const QHash<QString, QStringList> &groupesParTravailleur() const { return m_groupesParTravailleur; }
    bool loading() const { return m_chargement.enCours(); }
    const QString &recherche() const { return m_recherche; }
    void setRecherche(const QString &texte);
    const std::optional<QString> &groupeFiltre() const { return m_groupeFiltre; }
    void setGroupeFiltre(std::optional<QString> groupeId);

    // Those the account may see, of the chosen group, whose "prénom nom" holds the search.
    QList<Travailleur> travailleursFiltres() const;
    // "prénom nom".
    static QString nomAffiche(const Travailleur &travailleur);
    // Display names holding the search, without case (all for an empty search).
    static bool correspond(const Travailleur &travailleur, const QString &recherche);

    // Three statements; the newest load wins; a failure clears the loading state and is shown
    // in red. Never throws.
    QCoro::Task<void> chargerDonnees();
    // Confirms, then puts the worker back in order. Never throws.
    QCoro::Task<void> mettreEnOrdre(Travailleur travailleur);
    // The dialog of the workers in order that the account may see; the one chosen is flagged.
    // Never throws.
    QCoro::Task<void> marquerNonEnOrdreDialog();

    bool actionEnCours(const QString &travailleurId) const { return m_actions.contains(travailleurId); }

    QWidget *buildCarte(const Travailleur &travailleur, QWidget *parent = nullptr);

Q_SIGNALS:
    void changed();
    void filtreChange();

private:
    struct Lu;
    void refus(const QString &texte);
    // False, with the refusal shown, when the account may not manage them.
    bool autorise();
    // The worker's flag written, then what follows it, the reload and the bar; `carteTenue`: its
    // card's buttons were held until now.
    QCoro::Task<void> ecrireEnOrdre(QString id, bool enOrdre, bool carteTenue, QString succes, SnackKind genre);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    QList<Travailleur> m_travailleurs;
    QList<GroupeFonction> m_groupes;
    QHash<QString, GroupeFonction> m_groupesParId;
    QHash<QString, QStringList> m_groupesParTravailleur;
    QString m_recherche;
    std::optional<QString> m_groupeFiltre;
    QSet<QString> m_actions;
    bool m_dialogueOuvert = false;
};

// "Marquer non en ordre": a search over the candidates; a tap on a row closes with the
// worker's id, "Annuler" without one.
class DialogueNonEnOrdre : public ModalDialog
{
    Q_OBJECT

public:
    explicit DialogueNonEnOrdre(QList<Travailleur> candidats, QWidget *parent = nullptr);

    QLineEdit *champRecherche() const { return m_recherche; }
    // The ids of the rows shown, in order.
    QStringList idsAffiches() const;
    void choisir(const QString &travailleurId) { done(travailleurId); }

private:
    void filtrer(const QString &texte);

    QList<Travailleur> m_candidats;
    QLineEdit *m_recherche;
    QListWidget *m_liste;
    QLabel *m_aucun;
};

// "Travailleurs non en ordre".
class TravaileursNonEnOrdrePage : public QWidget
{
    Q_OBJECT

public:
    explicit TravaileursNonEnOrdrePage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Travailleurs non en ordre"); }
    TravaileursNonEnOrdrePageState *state() const { return m_state; }
    ListeProgressive *liste() const { return m_liste; }
    QLineEdit *champRecherche() const { return m_recherche; }
    QComboBox *filtre() const { return m_filtre; }

private:
    void actualiser();
    void afficherListe();

    TravaileursNonEnOrdrePageState *m_state;
    QStackedWidget *m_corps;
    ListeProgressive *m_liste;
    QLineEdit *m_recherche;
    QComboBox *m_filtre;
    QToolButton *m_marquer;
    QList<Travailleur> m_affiches;
};
