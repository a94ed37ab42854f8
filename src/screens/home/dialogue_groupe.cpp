/*
 * Dialog for editing one function group: its name, description and colour, plus deleting it, each
 * written through MagasinPersonnel once the server has answered. enregistrer and supprimer follow
 * the same order: a rights check, then setting m_enCours, then the server-access check through
 * verifierAccesEcriture, then ecrireEtFermer. m_enCours is shared by both paths, so only one write
 * runs at a time, and refuse or ecrireEtFermer clears it again. Each await is followed by a
 * QPointer check, because the dialog can be destroyed while it waits. On success the dialog closes
 * with done(true), and the home's afficherDialogueGroupe reads that result to reload its groups.
 */
#include "screens/home/groupes_page.h"

#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "database/panne.h"
#include "image/logo.h"
#include "screens/home/accueil_drawer.h"
#include "screens/home/formulaire_contact.h"
#include "screens/home/tutorial_overlay.h"
#include "services/acces_ecriture.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/email_service.h"
#include "services/suite_ecriture.h"
#include "services/sync_engine.h"
#include "services/tache_lancee.h"
#include "services/visa_reminder_service.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <array>
#include <exception>
#include <functional>
#include <utility>

namespace {

// Shown both when Droits refuses at once and when the access check answers with anything other
// than autorise or horsLigne.
QString refusGestionGroupes()
{
    return QStringLiteral("Action non autorisée : la gestion des groupes n'est pas permise à ce compte.");
}

// The snack options shared by every error in this dialog: shown for 4000 ms.
SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

} // namespace

// The group dialog of the home (long press on a card): name, description, colour; save and
// delete while the server answers.

// The home's own eight colours, the import's among them ("Gris").
const QList<DialogueGroupe::Couleur> &DialogueGroupe::palette()
{
    // A function-local static: it is built on the first call and shared by every dialog
    // afterwards. The order of the list is the order of the swatches.
    static const QList<Couleur> couleurs{
        {QStringLiteral("FFFF9800"), QStringLiteral("Orange")},
        {QStringLiteral("FF2196F3"), QStringLiteral("Bleu")},
        {QStringLiteral("FF009688"), QStringLiteral("Vert")},
        {QStringLiteral("FF9C27B0"), QStringLiteral("Violet")},
        {QStringLiteral("FFF44336"), QStringLiteral("Rouge")},
        {QStringLiteral("FF795548"), QStringLiteral("Marron")},
        {QStringLiteral("FF607D8B"), QStringLiteral("Gris")},
        {QStringLiteral("FF4CAF50"), QStringLiteral("Vert clair")},
    };
    return couleurs;
}

// m_couleur starts from the group's stored colour, so saving without touching a swatch keeps that
// colour.
DialogueGroupe::DialogueGroupe(GroupeFonction groupe, QWidget *parent)
    : ModalDialog(QStringLiteral("Modifier \"") + groupe.nom() + QStringLiteral("\""), parent),
      m_groupe(std::move(groupe)),
      m_couleur(m_groupe.couleur())
{
    setObjectName(QStringLiteral("dialogueGroupe"));
    setPanelWidth(380);

    auto *contenu = new QWidget(panel());
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(8);

    m_nom = champLibelle(QStringLiteral("Nom du groupe *"), m_groupe.nom(), QStringLiteral("nom"),
                         QStringLiteral("group"), contenu, colonne);
    // The name field takes the focus when the dialog opens.
    setInitialFocus(m_nom);
    // A group with no description shows an empty field.
    m_description = champLibelle(QStringLiteral("Description"), m_groupe.description().value_or(QString()),
                                 QStringLiteral("description"), QStringLiteral("description"), contenu, colonne);

    m_pastilles = new PastillesCouleur(palette(), PastillesCouleur::Marque::Lueur, 8, contenu);
    // Touching a swatch goes through choisirCouleur, which stores the value and marks it.
    connect(m_pastilles, &PastillesCouleur::touchee, this, &DialogueGroupe::choisirCouleur);
    colonne->addWidget(m_pastilles);

    auto *supprimer = new QPushButton(QStringLiteral("Supprimer ce groupe"), contenu);
    supprimer->setObjectName(QStringLiteral("supprimer"));
    supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error), 20));
    supprimer->setCursor(Qt::PointingHandCursor);
    ModalDialog::styleButton(supprimer, ModalDialog::ButtonStyle::Danger);
    // The local pointer named supprimer hides the member function inside the lambda, so the member
    // has to be reached through this->.
    connect(supprimer, &QPushButton::clicked, this, [this] { lancer(this->supprimer()); });
    colonne->addWidget(supprimer, 0, Qt::AlignLeft);
    contenu->setObjectName(QStringLiteral("contenuGroupe"));
    contenu->setAutoFillBackground(false);
    contentLayout()->addWidget(contenu);

    addButton(QStringLiteral("Annuler"), false)->setObjectName(QStringLiteral("annuler"));
    addActionButton(QStringLiteral("Enregistrer"), [this] { lancer(enregistrer()); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("enregistrer"));
    // Marks the group's current colour before any touch, because the swatches start with nothing
    // marked.
    actualiserPastilles();
}

void DialogueGroupe::choisirCouleur(const QString &valeur)
{
    m_couleur = valeur;
    actualiserPastilles();
}

void DialogueGroupe::actualiserPastilles()
{
    m_pastilles->marquer(m_couleur);
}

// Rebuilds the group from the fields: the name, the colour and the description come from the
// dialog, and the other options are carried over unchanged from m_groupe.
GroupeFonction DialogueGroupe::groupeModifie() const
{
    const QString description = m_description->text().trimmed();
    // Built afresh: a copy would keep the old description when the field is blank.
    GroupeFonction::Options options;
    // A description that is blank after trimming becomes nullopt, so "   " clears the stored
    // description.
    options.description = description.isEmpty() ? std::nullopt : std::optional<QString>(description);
    options.ordre = m_groupe.ordre();
    options.supprime = m_groupe.supprime();
    options.masque = m_groupe.masque();
    options.updatedAt = m_groupe.updatedAt();
    // The name is trimmed here as well, which matches the emptiness check in enregistrer.
    return GroupeFonction(m_groupe.id(), m_nom->text().trimmed(), m_couleur, options);
}

QCoro::Task<void> DialogueGroupe::enregistrer()
{
    // A blank name or a write already under way returns without any message.
    if (m_enCours || m_nom->text().trimmed().isEmpty())
        co_return;
    // Rights are checked before any suspension, so a refusal leaves m_enCours untouched.
    if (!Droits::autorise(Action::GererGroupes)) {
        SnackBar::show(this, refusGestionGroupes(), SnackKind::Error, quatreSecondes());
        co_return;
    }
    // Set before the first co_await, so a second click during the access check returns at the
    // first test.
    m_enCours = true;
    QPointer<DialogueGroupe> self(this);
    // The snapshot is taken before waiting, so text typed during the access check is not saved.
    const GroupeFonction modifie = groupeModifie();
    const AccesEcriture acces = co_await verifierAccesEcriture(Action::GererGroupes);
    // Closed meanwhile (tap outside): nothing is written.
    if (!self)
        co_return;
    // refuse clears m_enCours and shows the message; an authorised access falls through to the
    // write.
    if (refuse(acces, QStringLiteral("Impossible : aucune connexion au serveur. Les modifications doivent passer par "
                                     "PostgreSQL.")))
        co_return;
    co_await ecrireEtFermer(MagasinPersonnel::instance().updateGroupe(modifie));
}

// m_enCours is only tested here, not set, so a save can still start while the confirmation is
// open.
QCoro::Task<void> DialogueGroupe::supprimer()
{
    if (m_enCours)
        co_return;
    QPointer<DialogueGroupe> self(this);
    const QString texte = QStringLiteral("Supprimer le groupe \"") + m_groupe.nom()
                          + QStringLiteral("\" et tous ses travailleurs ?");
    // The last argument asks confirmDialog for its danger style; the result is true only when the
    // user confirms.
    const bool confirme = co_await confirmDialog(this, QStringLiteral("Confirmer la suppression"), texte,
                                                 QStringLiteral("Supprimer"), true);
    // Tested again after the confirmation, because the dialog may have closed or a save may have
    // started in the meantime.
    if (!self || !confirme || m_enCours)
        co_return;
    if (!Droits::autorise(Action::GererGroupes)) {
        SnackBar::show(this, refusGestionGroupes(), SnackKind::Error, quatreSecondes());
        co_return;
    }
    m_enCours = true;
    // The id is copied before the await, so the delete targets the group the dialog was opened
    // for.
    const QString id = m_groupe.id();
    const AccesEcriture acces = co_await verifierAccesEcriture(Action::GererGroupes);
    if (!self)
        co_return;
    if (refuse(acces, QStringLiteral("Impossible : aucune connexion au serveur.")))
        co_return;
    co_await ecrireEtFermer(MagasinPersonnel::instance().deleteGroupe(id));
}

// Returns true when the write must not go ahead. horsLigne shows the caller's offline text, and
// any other refusal shows the rights message.
bool DialogueGroupe::refuse(AccesEcriture acces, const QString &texteHorsLigne)
{
    if (acces == AccesEcriture::autorise)
        return false;
    m_enCours = false;
    SnackBar::show(this, acces == AccesEcriture::horsLigne ? texteHorsLigne : refusGestionGroupes(), SnackKind::Error,
                   quatreSecondes());
    return true;
}

// panneDe turns a failed write into an error text. An empty optional means the write succeeded.
QCoro::Task<void> DialogueGroupe::ecrireEtFermer(QCoro::Task<void> ecriture)
{
    QPointer<DialogueGroupe> self(this);
    const std::optional<QString> panne = co_await panneDe(std::move(ecriture));
    // The follow-up after the write runs even if the dialog was destroyed meanwhile, because the
    // data has already changed.
    if (!panne)
        co_await apresEcriture(Ecriture::GroupeDepuisAccueil);
    if (!self)
        co_return;
    // Cleared on failure too, so the user can try again from the same dialog.
    m_enCours = false;
    if (panne) {
        SnackBar::show(this, QStringLiteral("Erreur : ") + *panne, SnackKind::Error, quatreSecondes());
        co_return;
    }
    // Only a true result makes afficherDialogueGroupe reload the groups.
    done(true);
}

