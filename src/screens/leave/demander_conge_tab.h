#pragma once

#include "models/travailleur.h"
#include "screens/leave/espace_commun.h"
#include "widgets/chargement.h"
#include "widgets/grille_mois.h"
#include "widgets/hote_page.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class ProgressIndicator;

// State of "Demander congé": the period picked on the month grid in three steps, the kind
// label, the comment and the sending flag. Testable without a window: `hote` is where
// messages go (none: nowhere).
class DemanderCongeTabState : public QObject
{
    Q_OBJECT

public:
    static QString typesParDefaut() { return QStringLiteral("Congé;Maladie;Sans solde;Autre"); }

    DemanderCongeTabState(std::optional<Travailleur> travailleur, std::optional<QDate> dateDebutInitiale,
                          std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    // The first day that may be picked: the same day one calendar month back, clamped to
    // that month's last day (31 March gives 29 February).
    static QDate premierJourSelectionnable(QDate aujourdhui);
    // The labels of "types_absences": split at ";", trimmed, empty ones dropped.
    static QStringList decouperTypes(const QString &valeur);
    // The information line of a period.
    static QString texteInfo(std::optional<QDate> debut, std::optional<QDate> fin);

    const std::optional<Travailleur> &travailleur() const { return m_travailleur; }
    // Why this account cannot send a request (no worker, or a deleted one); empty otherwise.
    QString empechement() const;
    const std::optional<QDate> &debut() const { return m_debut; }
    const std::optional<QDate> &fin() const { return m_fin; }
    int etape() const { return m_etape; }
    QDate moisAffiche() const { return m_mois; }
    const QStringList &types() const { return m_types; }
    const std::optional<QString> &typeChoisi() const { return m_typeChoisi; }
    const QString &commentaire() const { return m_commentaire; }
    bool envoi() const { return m_envoi; }
    const std::optional<Espace::Message> &dernierMessage() const { return m_message; }
    QString texteInfo() const { return texteInfo(m_debut, m_fin); }

    void setTypeChoisi(const QString &type);
    void setCommentaire(const QString &texte);
    void changerMois(int sens);
    // Both days cleared, back to step 0; the label and the comment stay.
    void recommencer();

    bool isDisabledDay(QDate jour, QDate aujourdhui) const;
    bool isInRange(QDate jour) const;
    // A tap on a day of the grid; a disabled day changes nothing.
    void onDayTapped(QDate jour, QDate aujourdhui);
    void onDayTapped(QDate jour) { onDayTapped(jour, QDate::currentDate()); }
    AspectJour caseGrille(QDate jour, QDate aujourdhui) const;

    // Reads the labels of "types_absences". Never throws.
    QCoro::Task<void> chargerTypes();
    // Checks and stores the request. Inert while a send runs. Never throws.
    QCoro::Task<void> soumettre();

Q_SIGNALS:
    void changed();

private:
    void signaler(const QString &texte, SnackKind genre);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    std::optional<Travailleur> m_travailleur;
    std::optional<QDate> m_debut;
    std::optional<QDate> m_fin;
    int m_etape = 0;
    QDate m_mois;
    QStringList m_types;
    std::optional<QString> m_typeChoisi;
    QString m_commentaire;
    bool m_envoi = false;
    std::optional<Espace::Message> m_message;
};

// The three-step progress row.
class EtapeIndicator : public QWidget
{
    Q_OBJECT

public:
    explicit EtapeIndicator(int etape, QWidget *parent = nullptr);
    void setEtape(int etape);
    int etape() const { return m_etape; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_etape;
};

// "Demander congé".
class DemanderCongeTab : public QWidget
{
    Q_OBJECT

public:
    DemanderCongeTab(std::optional<Travailleur> travailleur, std::optional<QDate> dateDebutInitiale,
                     QWidget *parent = nullptr);
    DemanderCongeTabState *state() const { return m_state; }
    GrilleMois *grille() const { return m_grille; }
    QLabel *info() const { return m_info; }
    QComboBox *choixType() const { return m_type; }
    QPlainTextEdit *champCommentaire() const { return m_commentaire; }
    QPushButton *boutonEnvoyer() const { return m_envoyer; }
    QPushButton *boutonRecommencer() const { return m_recommencer; }

    // Gives the keyboard to the control that goes on with the request: the month grid, on the
    // first day when one is chosen, else on the details once both days are.
    void prendreFocus();

private:
    void actualiser();

    DemanderCongeTabState *m_state;
    QLabel *m_empechement;
    EtapeIndicator *m_etapes;
    QLabel *m_info;
    QLabel *m_titreMois;
    GrilleMois *m_grille;
    QWidget *m_details;
    QLabel *m_libelleType;
    QComboBox *m_type;
    QPlainTextEdit *m_commentaire;
    QPushButton *m_recommencer;
    QPushButton *m_envoyer;
    ProgressIndicator *m_attente;
    // The focus waits on the tab while a send holds its button disabled.
    bool m_focusEnAttente = false;
};
