#pragma once

#include "widgets/overlay.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class ProgressIndicator;

// State of the help and contact form: the three inputs, the sending flag and the result.
// Testable without a window. Nothing is stored locally.
class FormulaireContactState : public QObject
{
    Q_OBJECT

public:
    struct TypeDemande
    {
        QString libelle; // shown in the list
        QString valeur;  // sent
    };
    static const QList<TypeDemande> &typesDemande();

    explicit FormulaireContactState(QObject *parent = nullptr);

    QString nom() const { return m_nom; }
    void setNom(const QString &nom);
    // The value of the chosen kind; empty while none is chosen.
    QString type() const { return m_type; }
    void setType(const QString &type);
    QString description() const { return m_description; }
    void setDescription(const QString &description);

    bool envoiEnCours() const { return m_envoiEnCours; }
    const std::optional<QString> &messageResultat() const { return m_messageResultat; }
    bool succes() const { return m_succes; }

    // POST baseUrl + "/contact" without the token headers; the result goes to
    // messageResultat(). Does nothing while a request is under way. Never throws.
    QCoro::Task<> envoyer();

    // Connect and receive time-out of the request (10 s; tests shorten it).
    static int delaiMs();
    static void setDelaiMs(int ms);

Q_SIGNALS:
    void changed();

private:
    QString m_nom;
    QString m_type;
    QString m_description;
    bool m_envoiEnCours = false;
    std::optional<QString> m_messageResultat;
    bool m_succes = false;
};

// The form as a dialog over the screen stack.
class FormulaireContactDialog : public ModalDialog
{
    Q_OBJECT

public:
    explicit FormulaireContactDialog(QWidget *parent = nullptr);

    FormulaireContactState *state() const { return m_state; }
    QLineEdit *champNom() const { return m_nom; }
    QComboBox *listeTypes() const { return m_types; }
    QPlainTextEdit *champDescription() const { return m_description; }
    QLabel *resultat() const { return m_resultat; }
    QPushButton *boutonAnnuler() const { return m_annuler; }
    QPushButton *boutonEnvoyer() const { return m_envoyer; }
    QPushButton *boutonFermer() const { return m_fermer; }

private:
    void actualiser();

    FormulaireContactState *m_state;
    QScrollArea *m_defilement = nullptr;
    QWidget *m_corps = nullptr;
    QLineEdit *m_nom = nullptr;
    QComboBox *m_types = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_resultat = nullptr;
    QPushButton *m_annuler = nullptr;
    QPushButton *m_envoyer = nullptr;
    ProgressIndicator *m_attente = nullptr;
    QPushButton *m_fermer = nullptr;
};

namespace FormulaireContact {
// Opens the form over the stack of `hote`; completes when it closes.
QCoro::Task<void> ouvrir(QPointer<QWidget> hote);
} // namespace FormulaireContact
