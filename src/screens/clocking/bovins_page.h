#pragma once

#include "models/horodatage.h"
#include "services/suite_ecriture.h"
#include "widgets/chargement.h"
#include "widgets/focus_garde.h"
#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QToolButton;
class QVBoxLayout;
class Card;

// State of "Bovins journalier": the count and incidents of the chosen day, the incident
// types and the last thirty days. Testable without a window; `hote` (the page's host, or null
// for none) is where dialogs and snack bars go, and every message also goes out through `message`.
// No operation throws.
class BovinsPageState : public QObject
{
    Q_OBJECT

public:
    explicit BovinsPageState(std::shared_ptr<HotePage> hote = nullptr, QObject *parent = nullptr);

    const DateHeure &dateChoisie() const { return m_jour; }
    const QString &texteNombre() const { return m_texteNombre; }
    void setTexteNombre(const QString &texte) { m_texteNombre = texte; }
    std::optional<int> nombreStocke() const { return m_nombreStocke; }
    const QList<QVariantMap> &historique() const { return m_historique; }
    const QStringList &typesIncidents() const { return m_types; }
    // The day's stored incidents that the type list no longer holds: shown as boxes of
    // their own so that a save keeps them.
    const QStringList &incidentsOrphelins() const { return m_orphelins; }
    // Ticked incidents, in the order they were ticked.
    const QStringList &incidentsCoches() const { return m_coches; }
    void setIncidentCoche(const QString &type, bool coche);
    bool chargement() const { return m_chargement.enCours(); }
    bool ecritureEnCours() const { return m_ecriture; }

    void initState();
    // Only the load started last sets what is shown; a failure is said in red and ends the
    // loading.
    QCoro::Task<> chargerDonnees();
    // Sets the chosen day (its start) and reloads.
    QCoro::Task<> setDateChoisie(QDate jour);
    // The date picker (1 January 2020 to today), then the reload.
    QCoro::Task<> choisirDate();
    // Stores the typed count and the ticked incidents for the chosen day.
    QCoro::Task<> enregistrer();
    // The add dialog, then ajouterType.
    QCoro::Task<> ajouterTypeIncident();
    QCoro::Task<> ajouterType(QString type);
    // The edit dialog, then appliquerModification.
    QCoro::Task<> modifierBovin(QString id, QString jour, int nombre);
    QCoro::Task<> appliquerModification(QString id, int nombre);
    // The confirmation, then the deletion.
    QCoro::Task<> supprimerBovin(QString id, QString jour);
    QCoro::Task<> appliquerSuppression(QString id);

    // A trimmed decimal integer from 0 to 2,147,483,647; nullopt for anything else.
    static std::optional<int> nombreValide(const QString &texte);
    // Split at ";", empty items dropped, nothing trimmed.
    static QStringList decouper(const std::optional<QString> &texte);
    // Why a new type cannot be added whatever the list holds; empty when it can.
    static QString refusType(const QString &type);

Q_SIGNALS:
    void changed();
    void message(const QString &texte, QColor couleur);

private:
    struct Lu;

    void afficher(const QString &texte, QRgb couleur);
    void erreur(const QString &texte);
    // One write (the buttons off meanwhile), then the reload; `succes` is shown once both are
    // done, the error alone when the write fails.
    QCoro::Task<> ecrire(Ecriture quoi, std::function<QCoro::Task<>()> ecriture, QString succes, QRgb couleur);
    // The dialog that `creer` makes, unless one is open already: its result, or nothing when it
    // was cancelled or the state is gone.
    QCoro::Task<std::optional<QVariant>> resultatDialogue(std::function<ModalDialog *()> creer);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    DateHeure m_jour;
    QString m_texteNombre;
    std::optional<int> m_nombreStocke;
    QList<QVariantMap> m_historique;
    QStringList m_types;
    QStringList m_orphelins;
    QStringList m_coches;
    bool m_ecriture = false;
    bool m_dialogueOuvert = false;
};

// "Ajouter un type d'incident": closes with the trimmed text, never with an empty one.
class DialogueTypeIncident : public ModalDialog
{
    Q_OBJECT

public:
    explicit DialogueTypeIncident(QWidget *parent = nullptr);
    QLineEdit *champ() const { return m_champ; }
    void valider();

private:
    QLineEdit *m_champ;
    qsizetype m_lettres = 0;
};

// "Modifier bovins (<jour>)": closes with the count only when it is valid.
class DialogueModifierBovin : public ModalDialog
{
    Q_OBJECT

public:
    DialogueModifierBovin(const QString &jour, int nombre, QWidget *parent = nullptr);
    QLineEdit *champ() const { return m_champ; }
    void valider();

private:
    QLineEdit *m_champ;
};

// "Bovins journalier": the day's count and incidents, and the last thirty days.
class BovinsPage : public QWidget
{
    Q_OBJECT

public:
    explicit BovinsPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("Bovins journalier"); }
    BovinsPageState *state() const { return m_state; }

    QLineEdit *champNombre() const { return m_nombre; }
    QPushButton *boutonEnregistrer() const { return m_enregistrer; }
    QTableWidget *tableHistorique() const { return m_table; }
    // The incident boxes, in the order shown.
    QList<QCheckBox *> casesIncidents() const;

private:
    void actualiser();
    void remplirIncidents();
    void remplirHistorique();

    BovinsPageState *m_state;
    QStackedWidget *m_corps;
    QLabel *m_jour;
    QLineEdit *m_nombre;
    QLabel *m_aucunType;
    QVBoxLayout *m_incidents;
    FocusReconstruit m_focusIncidents;
    QPushButton *m_enregistrer;
    Card *m_aucuneDonnee;
    QTableWidget *m_table;
};
