#pragma once

#include "screens/leave/espace_commun.h"
#include "widgets/hote_page.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QLineEdit;
class QPushButton;
class QAction;
class ProgressIndicator;

// The "Mot de passe" tab's state: the three entries, their masks, the saving flag and the
// last message. Testable without a window: `hote` is where messages go (none: nowhere).
class ChangementMdpTabState : public QObject
{
    Q_OBJECT

public:
    enum Champ { ancien = 0, nouveau = 1, confirmation = 2 };

    explicit ChangementMdpTabState(QString utilisateurId, std::shared_ptr<HotePage> hote = {},
                                   QObject *parent = nullptr);

    const QString &utilisateurId() const { return m_utilisateurId; }
    const QString &texte(Champ champ) const { return m_textes[champ]; }
    void setTexte(Champ champ, const QString &texte);
    // True while the field's text is shown.
    bool visible(Champ champ) const { return m_visibles[champ]; }
    void basculerVisibilite(Champ champ);
    bool enregistrement() const { return m_enregistrement; }
    const std::optional<Espace::Message> &dernierMessage() const { return m_message; }

    // Checks the entries, the old password and writes the new hash; the signed-in account
    // is refreshed from the written row. Never throws: failures end as red messages.
    QCoro::Task<void> changerMotDePasse();

Q_SIGNALS:
    void changed();

private:
    void signaler(const QString &texte, SnackKind genre);

    std::shared_ptr<HotePage> m_hote;
    QString m_utilisateurId;
    std::array<QString, 3> m_textes;
    std::array<bool, 3> m_visibles{false, false, false};
    bool m_enregistrement = false;
    std::optional<Espace::Message> m_message;
};

// "Mot de passe": the signed-in account changes its own password.
class ChangementMdpTab : public QWidget
{
    Q_OBJECT

public:
    explicit ChangementMdpTab(QString utilisateurId, QWidget *parent = nullptr);
    ChangementMdpTabState *state() const { return m_state; }
    QLineEdit *champ(ChangementMdpTabState::Champ champ) const { return m_champs[champ]; }
    QAction *oeil(ChangementMdpTabState::Champ champ) const { return m_yeux[champ]; }
    QPushButton *boutonEnregistrer() const { return m_enregistrer; }

private:
    void actualiser();

    ChangementMdpTabState *m_state;
    std::array<QLineEdit *, 3> m_champs{};
    std::array<QAction *, 3> m_yeux{};
    QPushButton *m_enregistrer = nullptr;
    ProgressIndicator *m_attente = nullptr;
};
