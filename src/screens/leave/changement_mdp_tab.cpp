/*
 * Backs the password-change tab: a window-free state object holds the three typed entries, their
 * show/hide flags, a saving flag and the last message, and the widget mirrors that state each time
 * it emits changed. Typing reaches the state through setTexte without any signal, while toggles,
 * messages and the save emit changed so actualiser resynchronises the fields, eye icons and
 * button. Saving is a coroutine that checks the entries locally, reads every account to verify the
 * old password's hash, writes the new hash and refreshes the signed-in account from the returned
 * row. The state must outlive nothing: after each await it checks it still exists before touching
 * its members.
 */
#include "screens/leave/changement_mdp_tab.h"

#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ChangementMdpTabState::ChangementMdpTabState(QString utilisateurId, std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_utilisateurId(std::move(utilisateurId))
{
}

void ChangementMdpTabState::setTexte(Champ champ, const QString &texte)
{
    // No changed signal here: the line edit that reported the text already shows it, and a refresh
    // would only repeat it.
    m_textes[champ] = texte;
}

void ChangementMdpTabState::basculerVisibilite(Champ champ)
{
    m_visibles[champ] = !m_visibles[champ];
    Q_EMIT changed();
}

void ChangementMdpTabState::signaler(const QString &texte, SnackKind genre)
{
    // The message is kept as dernierMessage and also shown through the host; changed lets the
    // widget refresh after it.
    m_message = Espace::Message{texte, genre};
    Espace::afficher(*m_hote, *m_message);
    Q_EMIT changed();
}

QCoro::Task<void> ChangementMdpTabState::changerMotDePasse()
{
    // Drops a second start (double click, Enter) while a save is still awaiting its writes.
    if (m_enregistrement)
        co_return;
    // Taken as typed: a space is part of the password.
    const QString ancienMdp = m_textes[ancien];
    const QString nouveauMdp = m_textes[nouveau];
    // The confirmation is checked for emptiness before the match test, so three empty fields give
    // the fill-in warning rather than a mismatch.
    if (ancienMdp.isEmpty() || nouveauMdp.isEmpty() || m_textes[confirmation].isEmpty()) {
        signaler(QStringLiteral("Veuillez remplir tous les champs"), SnackKind::Warning);
        co_return;
    }
    if (nouveauMdp != m_textes[confirmation]) {
        signaler(QStringLiteral("Les nouveaux mots de passe ne correspondent pas"), SnackKind::Error);
        co_return;
    }
    // size() counts UTF-16 code units: "abc" is refused, "abcd" passes.
    if (nouveauMdp.size() < 4) {
        signaler(QStringLiteral("Le mot de passe doit contenir au moins 4 caractères"), SnackKind::Warning);
        co_return;
    }
    // Every personal account starts with it: keeping it would leave the account open.
    const std::optional<QString> &parDefaut = Configuration::instance().comptes.motDePasseComptePersonnel;
    // Only applies when a default password is configured and not empty; an unset or empty default
    // lets any value through.
    if (parDefaut && !parDefaut->isEmpty() && nouveauMdp == *parDefaut) {
        signaler(QStringLiteral("Choisissez un mot de passe différent du mot de passe par défaut"),
                 SnackKind::Warning);
        co_return;
    }

    // Set before the first await and emitted so the button is disabled and the spinner shown
    // during the whole save.
    m_enregistrement = true;
    Q_EMIT changed();
    // Guards against the state being destroyed while suspended; id and the failure message are
    // copied so nothing after the awaits needs this.
    QPointer<ChangementMdpTabState> self(this);
    const QString id = m_utilisateurId;
    const Espace::Message echec{QStringLiteral("Le mot de passe n'a pas pu être enregistré. Réessayez."),
                                SnackKind::Error};
    std::optional<Espace::Message> bilan;
    bool reussi = false;
    // Every account is loaded and searched linearly by id; a failed read leaves comptes false and
    // compte empty.
    const Resultat<QList<UtilisateurApp>> comptes = co_await resultatDe(MagasinPersonnel::instance().getAllUtilisateurs());
    std::optional<UtilisateurApp> compte;
    if (comptes) {
        for (const UtilisateurApp &u : comptes.valeur()) {
            if (u.id() == id) {
                compte = u;
                break;
            }
        }
    }
    if (!comptes) {
        bilan = echec;
    } else if (!compte) {
        bilan = Espace::Message{QStringLiteral("Utilisateur introuvable"), SnackKind::Error};
    } else if (AuthService::hashMotDePasse(ancienMdp) != compte->motDePasseHash()) {
        bilan = Espace::Message{QStringLiteral("Ancien mot de passe incorrect"), SnackKind::Error};
    } else {
        // The hash alone: a rights change made since the read above stays.
        const Resultat<std::optional<UtilisateurApp>> relu = co_await resultatDe(
            MagasinParametres::instance().changerMotDePasseHash(id, AuthService::hashMotDePasse(nouveauMdp)));
        if (!relu) {
            bilan = echec;
        } else if (!relu.valeur()) {
            bilan = Espace::Message{QStringLiteral("Utilisateur introuvable"), SnackKind::Error};
        } else {
            // Awaited before the signed-in account is refreshed, so that refresh follows the
            // completed write.
            co_await apresEcriture(Ecriture::Utilisateur);
            // The signed-in account follows its row (stamp and rights included).
            const auto &courant = AuthService::instance().utilisateurCourant();
            // Only the signed-in account is replaced, and with the row returned by the write
            // rather than the one read earlier.
            if (courant && courant->id() == id)
                AuthService::instance().setUtilisateurCourant(*relu.valeur());
            reussi = true;
            bilan = Espace::Message{QStringLiteral("Mot de passe modifié avec succès"), SnackKind::Success};
        }
    }
    // The tab may have been closed during the awaits; members and signaler must not be touched
    // then.
    if (!self)
        co_return;
    m_enregistrement = false;
    // Entries are cleared only on success; after a failure the user can correct them.
    if (reussi) {
        for (QString &t : m_textes)
            t.clear();
    }
    // signaler emits changed, so the widget both clears its fields and re-enables the button
    // through one actualiser.
    signaler(bilan->texte, bilan->genre);
}

ChangementMdpTab::ChangementMdpTab(QString utilisateurId, QWidget *parent)
    : QWidget(parent), m_state(new ChangementMdpTabState(std::move(utilisateurId), HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("changementMdpTab"));
    QVBoxLayout *colonne = Espace::colonneCentree(this, 420, 4, 14);
    // All child widgets are created on the column's own parent widget so they sit inside the
    // centred column.
    QWidget *colonneWidget = colonne->parentWidget();

    auto *icone = new Etiquette(colonneWidget);
    icone->setPixmap(materialPixmap(QStringLiteral("lock_reset"), QColor(Theme::blue600), 64,
                                    devicePixelRatioF()));
    icone->setAlignment(Qt::AlignCenter);
    colonne->addWidget(icone);
    QLabel *titre = Espace::titreOnglet(QStringLiteral("Changer mon mot de passe"), colonneWidget);
    titre->setObjectName(QStringLiteral("titre"));
    titre->setAlignment(Qt::AlignCenter);
    colonne->addWidget(titre);

    const struct
    {
        ChangementMdpTabState::Champ champ;
        const char *libelle;
        const char *icone;
        const char *nom;
    } champs[] = {
        {ChangementMdpTabState::ancien, "Ancien mot de passe", "lock_outline", "ancien"},
        {ChangementMdpTabState::nouveau, "Nouveau mot de passe", "lock", "nouveau"},
        {ChangementMdpTabState::confirmation, "Confirmer le nouveau mot de passe", "lock_clock", "confirmation"},
    };
    // One pass per entry builds the line edit, its eye action and both connections; champ is
    // copied because the lambdas outlive the loop.
    for (const auto &c : champs) {
        auto *ligne = new QLineEdit(colonneWidget);
        ligne->setObjectName(QString::fromLatin1(c.nom));
        ligne->addAction(materialIcon(QString::fromLatin1(c.icone)), QLineEdit::LeadingPosition);
        ligne->setMinimumHeight(44);
        ligne->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        // Created with an empty icon; actualiser sets the eye icon and tooltip from the state.
        QAction *oeil = ligne->addAction(QIcon(), QLineEdit::TrailingPosition);
        oeil->setObjectName(QStringLiteral("oeil_") + QString::fromLatin1(c.nom));
        const auto champ = c.champ;
        // textEdited fires only for user edits, not for setText, so actualiser writing the text
        // back does not loop into setTexte.
        connect(ligne, &QLineEdit::textEdited, m_state,
                [s = m_state, champ](const QString &t) { s->setTexte(champ, t); });
        connect(oeil, &QAction::triggered, m_state, [s = m_state, champ]() { s->basculerVisibilite(champ); });
        m_champs[champ] = ligne;
        m_yeux[champ] = oeil;
        oeilAtteignable(ligne, oeil);
        ajouterAvecLibelle(colonne, QString::fromUtf8(c.libelle), ligne);
    }

    m_enregistrer = new QPushButton(QStringLiteral("Enregistrer"), colonneWidget);
    m_enregistrer->setObjectName(QStringLiteral("enregistrer"));
    m_enregistrer->setFixedHeight(48);
    ModalDialog::styleButton(m_enregistrer, ModalDialog::ButtonStyle::Filled);
    // The spinner is a child of the button, placed where its icon sits; actualiser swaps them
    // while saving.
    m_attente = new ProgressIndicator(m_enregistrer, 18);
    m_attente->setColour(Qt::white);
    m_attente->setStrokeWidth(2);
    m_attente->move(14, 15);
    // lancer starts the save task and the click handler returns at once; the task reports through
    // changed.
    connect(m_enregistrer, &QPushButton::clicked, m_state, [s = m_state]() { lancer(s->changerMotDePasse()); });
    colonne->addWidget(m_enregistrer);
    colonne->addStretch(1);

    pressOnEnter(this, m_enregistrer);
    connect(m_state, &ChangementMdpTabState::changed, this, &ChangementMdpTab::actualiser);
    // Initial sync so the fields start masked with the "Afficher" eye and the button enabled.
    actualiser();
}

void ChangementMdpTab::actualiser()
{
    // The index doubles as the Champ value, matching ancien=0, nouveau=1, confirmation=2.
    for (int i = 0; i < 3; ++i) {
        const auto champ = static_cast<ChangementMdpTabState::Champ>(i);
        // setText is skipped when the text already matches, so the cursor is not moved while the
        // user types.
        if (m_champs[i]->text() != m_state->texte(champ))
            m_champs[i]->setText(m_state->texte(champ));
        const bool visible = m_state->visible(champ);
        m_champs[i]->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        // Open eye while masked (tap to show), crossed-out eye while shown.
        m_yeux[i]->setIcon(materialIcon(visible ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
        m_yeux[i]->setToolTip(visible ? QStringLiteral("Masquer") : QStringLiteral("Afficher"));
    }
    const bool occupe = m_state->enregistrement();
    // Disabling the button also blocks clicks during a save, alongside the m_enregistrement guard.
    m_enregistrer->setEnabled(!occupe);
    m_enregistrer->setIcon(occupe ? QIcon() : materialIcon(QStringLiteral("save"), Qt::white));
    m_attente->setVisible(occupe);
}
