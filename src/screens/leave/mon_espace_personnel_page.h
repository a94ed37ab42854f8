#pragma once

#include "models/travailleur.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/etiquette.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QToolButton;

// One destination of the personal space's navigation.
struct TabInfo
{
    QString icone;
    QString libelle;

    static const QList<TabInfo> &onglets();
};

// State of the personal space: the selected tab, the day a leave request starts on, the
// linked worker and the loading flag. Testable without a window: it talks to its page through
// its host, as every state does (a null one: no window). The worker's read failing is shown in
// place of the tabs, not in a bar.
class MonEspacePersonnelPageState : public QObject
{
    Q_OBJECT

public:
    explicit MonEspacePersonnelPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    const std::shared_ptr<HotePage> &hote() const { return m_hote; }

    // 0 agenda, 1 leave request, 2 password; any other value shows the agenda.
    int ongletSelectionne() const { return m_onglet; }
    const std::optional<QDate> &dateDebutDemande() const { return m_dateDebutDemande; }
    const std::optional<Travailleur> &travailleur() const { return m_travailleur; }
    bool chargement() const { return m_chargement.enCours(); }
    // The worker could not be read: shown in red in place of the tabs that need him.
    const std::optional<QString> &erreur() const { return m_erreur; }
    // First name and surname of the linked worker; empty without one.
    QString nomTravailleur() const;

    // Reads the signed-in account's worker. Never throws.
    QCoro::Task<void> chargerTravailleur();
    void selectionnerOnglet(int index);
    // The agenda's "+": the request tab on that day, in one change.
    void ouvrirDemandeConge(QDate jour);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    int m_onglet = 0;
    std::optional<QDate> m_dateDebutDemande;
    std::optional<Travailleur> m_travailleur;
    std::optional<QString> m_erreur;
};

// "Mon espace personnel": the only screen of a worker account.
class MonEspacePersonnelPage : public QWidget
{
    Q_OBJECT

public:
    explicit MonEspacePersonnelPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Mon espace personnel"); }
    // Below this width the destinations are a bottom bar, from it a rail.
    static constexpr int largeurRail = 600;

    MonEspacePersonnelPageState *state() const { return m_state; }
    // The tab shown (MonAgendaTab, DemanderCongeTab, ChangementMdpTab or an error label).
    QWidget *ongletCourant() const { return m_onglet; }
    QWidget *rail() const { return m_rail; }
    QWidget *barreBas() const { return m_barreBas; }
    QLabel *nomAffiche() const { return m_nom; }
    QToolButton *logoutButton() const { return m_deconnexion; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void actualiser();
    void placerNavigation();
    QWidget *construireNavigation(bool verticale);

    MonEspacePersonnelPageState *m_state;
    QStackedWidget *m_pages;
    QWidget *m_contenu;
    Etiquette *m_nom;
    QToolButton *m_deconnexion;
    QWidget *m_rail;
    QWidget *m_separateur;
    QWidget *m_barreBas;
    QWidget *m_placeCorps;
    QPointer<QWidget> m_onglet;
    // What the shown tab was built for: a new day or tab gives a new one.
    int m_ongletConstruit = -1;
    std::optional<QDate> m_jourConstruit;
    bool m_construit = false;
};
