/*
 * Holds and writes the input of the dialog that adds or edits one worker, and builds the modal
 * form that shows it. DialogueTravailleurState keeps the typed texts, the chosen company and the
 * ordered group ids. chargerListes fills the groups and companies before the dialog is built.
 * enregistrer and supprimer check the input, the right and the server before one store write.
 * DialogueTravailleur copies the state into fields, pushes each user edit back to it and turns
 * each returned Bilan into closing or a snack bar; ouvrir loads the lists, hands the state to the
 * dialog and waits for the close result.
 */
#include "screens/clocking/dialogue_travailleur.h"

#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "database/sql_connection.h"
#include "models/identifiant.h"
#include "models/saisie_travailleur.h"
#include "services/acces_ecriture.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"
#include "widgets/completion.h"
#include "widgets/cases_groupes.h"
#include "widgets/etiquette.h"
#include "widgets/textes_stockes.h"
#include "widgets/material_icon.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Builds the Bilan that every path returns; message and red flag default to empty and false, which
// is what a silent refusal or a success carries.
DialogueTravailleurState::Bilan bilan(DialogueTravailleurState::Resultat resultat,
                                      QString message = {}, bool erreur = false)
{
    DialogueTravailleurState::Bilan i;
    i.resultat = resultat;
    i.message = std::move(message);
    i.erreur = erreur;
    return i;
}

} // namespace

DialogueTravailleurState::DialogueTravailleurState(GroupeFonction groupe,
                                                   std::optional<Travailleur> travailleur,
                                                   QObject *parent)
    : QObject(parent), m_groupe(std::move(groupe)), m_travailleur(std::move(travailleur))
{
    // An existing worker seeds every field from his record, the weekly hours turned into the
    // field's text by texteHeures; his group ids stay empty here and are filled by chargerListes.
    if (m_travailleur) {
        m_nom = m_travailleur->nom();
        m_prenom = m_travailleur->prenom();
        m_regime = m_travailleur->statutParticulier().value_or(QString());
        m_heures = texteHeures(m_travailleur->heuresHebdo());
        m_societe = m_travailleur->societe();
    } else {
        // A new worker starts at 38 weekly hours with the roster's group already ticked, so it
        // becomes his main group unless he unticks it; names, regime and company stay empty.
        m_heures = texteHeures(38.0);
        m_groupeIds = QStringList{m_groupe.id()};
    }
}

QString DialogueTravailleurState::nomComplet() const
{
    // Empty for a new worker; titre returns its fixed title before it would use this.
    if (!m_travailleur)
        return QString();
    return m_travailleur->prenom() + QLatin1Char(' ') + m_travailleur->nom();
}

QString DialogueTravailleurState::titre() const
{
    if (!m_travailleur)
        return QStringLiteral("Nouveau travailleur");
    return QStringLiteral("Modifier \"%1\"").arg(nomComplet());
}

void DialogueTravailleurState::basculerGroupe(const QString &groupeId)
{
    SaisieTravailleur::basculerGroupe(m_groupeIds, groupeId);
}

QCoro::Task<> DialogueTravailleurState::chargerListes()
{
    // The reads suspend, so the guard tells whether the state was destroyed meanwhile; if it was,
    // nothing is written to it. A failing read leaves the task with the error, for the caller to
    // handle.
    QPointer<DialogueTravailleurState> self(this);
    const QList<GroupeFonction> groupes = co_await MagasinPersonnel::instance().getGroupes();
    const std::optional<QString> societes = co_await MagasinParametres::instance().getParametre(QStringLiteral("societes"));
    std::optional<QStringList> ids;
    // Only an existing worker has stored group ids; for a new one the roster group set by the
    // constructor is kept.
    if (m_travailleur) {
        const QString id = m_travailleur->id();
        ids = co_await MagasinPersonnel::instance().getGroupeIdsTravailleur(id);
    }
    if (!self)
        co_return;
    m_groupes = groupes;
    // A missing companies setting reads as an empty text, so the list is empty.
    m_societes = decouperListeNettoyee(societes.value_or(QString()));
    if (ids)
        m_groupeIds = *ids;
}

DialogueTravailleurState::Bilan DialogueTravailleurState::refusDroit() const
{
    return bilan(Resultat::NonAutorise,
                 QStringLiteral("Vous n'avez pas le droit de gérer les travailleurs."), true);
}

QCoro::Task<std::optional<DialogueTravailleurState::Bilan>> DialogueTravailleurState::occuper(QString horsLigne)
{
    // Set before the first suspension, so a second press during the access check already gets
    // EnCours; here it is cleared only on refusal, and on success the caller clears it after its
    // write.
    m_occupe = true;
    QPointer<DialogueTravailleurState> self(this);
    const AccesEcriture acces = co_await verifierAccesEcriture(Action::GererTravailleurs);
    // With the state destroyed there is no flag left to clear; a bare Echec ends the caller.
    if (!self)
        co_return bilan(Resultat::Echec);
    if (acces != AccesEcriture::autorise) {
        m_occupe = false;
        // horsLigne is the caller's own wording of the offline case; any other refusal gives the
        // common right message.
        co_return acces == AccesEcriture::horsLigne ? bilan(Resultat::HorsLigne, horsLigne, true) : refusDroit();
    }
    co_return std::nullopt;
}

std::optional<DialogueTravailleurState::Bilan> DialogueTravailleurState::verifierDroit() const
{
    // A local check of the right, made before input validation so a refused account learns that
    // first; occuper checks again through verifierAccesEcriture, which can also report the server
    // unreachable.
    if (Droits::autorise(Action::GererTravailleurs))
        return std::nullopt;
    return refusDroit();
}

QCoro::Task<DialogueTravailleurState::Bilan> DialogueTravailleurState::enregistrer()
{
    // Checks run in this order: busy, right, names, company, groups, hours; the first that fails
    // decides the Bilan. Names made only of blanks, e.g. "  ", trim to empty and give
    // NomsManquants with no message.
    if (m_occupe)
        co_return bilan(Resultat::EnCours);
    if (auto refus = verifierDroit())
        co_return *refus;
    const QString nom = m_nom.trimmed();
    const QString prenom = m_prenom.trimmed();
    if (nom.isEmpty() || prenom.isEmpty())
        co_return bilan(Resultat::NomsManquants);
    if (SaisieTravailleur::societeManquante(m_societes, m_societe))
        co_return bilan(Resultat::SocieteManquante, SaisieTravailleur::messageSocieteManquante());
    if (m_groupeIds.isEmpty())
        co_return bilan(Resultat::GroupeManquant, SaisieTravailleur::messageGroupeManquant());
    // E.g. "37,5" or "37.5" gives 37.5, while "200" is outside 0 to 168 and gives nullopt, a red
    // HeuresInvalides.
    const std::optional<double> heures = lireHeures(m_heures);
    if (!heures)
        co_return bilan(Resultat::HeuresInvalides, SaisieTravailleur::messageHeuresInvalides(), true);
    const QString regimeTexte = m_regime.trimmed();
    // A blank regime is stored as no regime rather than as an empty text.
    const std::optional<QString> regime =
        regimeTexte.isEmpty() ? std::nullopt : std::optional<QString>(regimeTexte);
    // Copies taken before the first co_await, so the write uses the input as it was at the press
    // even if the fields change while access is checked.
    const std::optional<QString> societe = m_societe;
    const QStringList groupeIds = m_groupeIds;
    const std::optional<Travailleur> ancien = m_travailleur;

    // A second press while this one runs would add the same worker twice.
    QPointer<DialogueTravailleurState> self(this);
    // A non-null answer means no write is attempted and m_occupe has already been cleared.
    if (const std::optional<Bilan> refus = co_await occuper(QStringLiteral(
            "Impossible : aucune connexion au serveur. Les modifications doivent passer par PostgreSQL.")))
        co_return *refus;

    // Its arguments live in its own frame for as long as it runs.
    auto ecrire = [](std::optional<Travailleur> ancien, QString nom, QString prenom, double heures,
                     std::optional<QString> societe, std::optional<QString> regime,
                     QStringList groupeIds) -> QCoro::Task<> {
        MagasinPersonnel &db = MagasinPersonnel::instance();
        // A new worker gets a fresh id and his first chosen group as main group; groupeIds cannot
        // be empty here because GroupeManquant was returned before.
        if (!ancien) {
            const Travailleur nouveau(nouvelIdentifiant(), nom, prenom, groupeIds.first(), societe, regime,
                                      Travailleur::Options{.heuresHebdo = heures});
            co_await db.insertTravailleur(nouveau, groupeIds);
            co_return;
        }
        // An edit changes only these fields through copyWith, then replaces the whole group
        // membership in a second write.
        Travailleur::Modifications m;
        m.nom = nom;
        m.prenom = prenom;
        m.heuresHebdo = heures;
        m.societe = societe;
        m.statutParticulier = regime;
        const Travailleur modifie = ancien->copyWith(m);
        co_await db.updateTravailleur(modifie);
        co_await db.setGroupesTravailleur(modifie.id(), groupeIds);
    };
    // resultatDe turns a failing write into a Resultat whose erreur() text goes into the message,
    // so a store failure does not leave this task.
    const ::Resultat<> ecrit = co_await resultatDe(ecrire(ancien, nom, prenom, *heures, societe, regime, groupeIds));
    // The flag is cleared whether or not the write worked, but only while the state still exists.
    if (self)
        m_occupe = false;
    if (!ecrit)
        co_return bilan(Resultat::Echec, QStringLiteral("Erreur lors de l'enregistrement : ") + ecrit.erreur(), true);
    // Reached only after a successful write; the TravailleurDepuisPointage follow-up runs before
    // Enregistre is returned.
    co_await apresEcriture(Ecriture::TravailleurDepuisPointage);
    co_return bilan(Resultat::Enregistre);
}

QCoro::Task<DialogueTravailleurState::Bilan> DialogueTravailleurState::supprimer()
{
    // Only an existing worker can be deleted; the button is not built for a new one, so this is a
    // plain Echec without message.
    if (!m_travailleur)
        co_return bilan(Resultat::Echec);
    if (m_occupe)
        co_return bilan(Resultat::EnCours);
    if (auto refus = verifierDroit())
        co_return *refus;
    // The id is copied before suspending, so the delete targets the worker the dialog was opened
    // for.
    const QString id = m_travailleur->id();

    QPointer<DialogueTravailleurState> self(this);
    if (const std::optional<Bilan> refus = co_await occuper(QStringLiteral("Impossible : aucune connexion au serveur.")))
        co_return *refus;

    // Same pattern as enregistrer: one store call wrapped by resultatDe, the flag cleared if the
    // state survives, apresEcriture only on success.
    const ::Resultat<> supprime = co_await resultatDe(MagasinPersonnel::instance().deleteTravailleur(id));
    if (self)
        m_occupe = false;
    if (!supprime)
        co_return bilan(Resultat::Echec, QStringLiteral("Erreur lors de la suppression : ") + supprime.erreur(),
                        true);
    co_await apresEcriture(Ecriture::TravailleurDepuisPointage);
    co_return bilan(Resultat::Supprime);
}

std::optional<double> DialogueTravailleurState::lireHeures(const QString &texte)
{
    return SaisieTravailleur::lireHeures(texte);
}

QString DialogueTravailleurState::texteHeures(double heures)
{
    return SaisieTravailleur::texteHeures(heures);
}

QString DialogueTravailleurState::majusculesMots(const QString &texte)
{
    // Works on a copy and changes only the first character after each run of blanks; e.g. "jean
    // de la fontaine" becomes "Jean  De La Fontaine" and "mARIE" becomes "MARIE".
    QString resultat = texte;
    bool debutMot = true;
    for (QChar &c : resultat) {
        // Any blank, tab included, starts a new word; hyphens and apostrophes do not, so
        // "jean-pierre" gives "Jean-pierre".
        if (c.isSpace()) {
            debutMot = true;
            continue;
        }
        if (debutMot)
            c = c.toUpper(); // one character for one: the cursor stays in place
        debutMot = false;
    }
    return resultat;
}

// The dialog

namespace {

QLabel *libelle(const QString &texte, QWidget *parent)
{
    // Caption placed above each field, in the theme's grey at 12px.
    auto *l = new Etiquette(texte, parent);
    l->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY700 "; font-size: 12px;"));
    return l;
}

// Each word capitalised as it is typed; the state follows the field.
void capitaliser(QLineEdit *champ, std::function<void(const QString &)> vers)
{
    // textEdited fires only for user edits, so the setText below does not trigger this handler
    // again. The cursor is restored because setText moves it to the end; the old position still
    // fits because majusculesMots keeps the length.
    QObject::connect(champ, &QLineEdit::textEdited, champ, [champ, vers](const QString &texte) {
        const QString corrige = DialogueTravailleurState::majusculesMots(texte);
        if (corrige != texte) {
            const int curseur = champ->cursorPosition();
            champ->setText(corrige);
            champ->setCursorPosition(curseur);
        }
        // The state gets the corrected text on every edit, changed or not.
        vers(corrige);
    });
}

} // namespace

// Delegates with the host found for that page.
DialogueTravailleur::DialogueTravailleur(QWidget *page, DialogueTravailleurState *state, QWidget *parent)
    : DialogueTravailleur(HoteEcran::de(page), state, parent)
{
}

DialogueTravailleur::DialogueTravailleur(std::shared_ptr<HotePage> hote, DialogueTravailleurState *state,
                                         QWidget *parent)
    : ModalDialog(state->titre(), parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_state(state)
{
    // Reparenting makes the dialog own the state, so the state is deleted with the dialog.
    m_state->setParent(this);
    setPanelWidth(420);

    QVBoxLayout *colonne = addScrollingColumn(520);
    QWidget *corps = colonne->parentWidget();

    m_prenom = new QLineEdit(m_state->prenom(), corps);
    m_prenom->setObjectName(QStringLiteral("prenom"));
    // However the dialog is shown (here or by the host).
    setInitialFocus(m_prenom);
    m_prenom->setAccessibleName(QStringLiteral("Prénom *"));
    colonne->addWidget(libelle(QStringLiteral("Prénom *"), corps));
    colonne->addWidget(m_prenom);

    m_nom = new QLineEdit(m_state->nom(), corps);
    m_nom->setObjectName(QStringLiteral("nom"));
    m_nom->setAccessibleName(QStringLiteral("Nom *"));
    colonne->addWidget(libelle(QStringLiteral("Nom *"), corps));
    colonne->addWidget(m_nom);

    m_societe = new QComboBox(corps);
    m_societe->setObjectName(QStringLiteral("societe"));
    m_societe->setAccessibleName(QStringLiteral("Société *"));
    m_societe->setPlaceholderText(QStringLiteral("Sélectionner une société"));
    QStringList elements = m_state->societes();
    const std::optional<QString> choisie = m_state->societe();
    // A company no longer configured still shows as the worker's.
    if (choisie && !choisie->isEmpty() && !elements.contains(*choisie))
        elements.prepend(*choisie);
    ajouterTextesStockes(m_societe, elements);
    // E.g. companies [A, B] and a worker of C: the list becomes [C, A, B] and index 0 is selected;
    // no company, or an empty one, gives -1 and the placeholder shows.
    m_societe->setCurrentIndex(choisie ? int(elements.indexOf(*choisie)) : -1);
    colonne->addWidget(libelle(QStringLiteral("Société *"), corps));
    colonne->addWidget(m_societe);

    m_regime = new QLineEdit(m_state->regime(), corps);
    m_regime->setObjectName(QStringLiteral("regime"));
    m_regime->setAccessibleName(QStringLiteral("Régime"));
    colonne->addWidget(libelle(QStringLiteral("Régime"), corps));
    colonne->addWidget(m_regime);

    // The hours field has no validator; its text is parsed only when enregistrer runs.
    m_heures = new QLineEdit(m_state->heures(), corps);
    m_heures->setObjectName(QStringLiteral("heures"));
    m_heures->setAccessibleName(QStringLiteral("Heures/semaine"));
    m_heures->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *ligneHeures = new QHBoxLayout;
    ligneHeures->addWidget(m_heures, 1);
    ligneHeures->addWidget(new Etiquette(QStringLiteral("h"), corps));
    colonne->addWidget(libelle(QStringLiteral("Heures/semaine"), corps));
    colonne->addLayout(ligneHeures);

    colonne->addSpacing(6);
    auto *groupesTitre = new Etiquette(QStringLiteral("Groupes :"), corps);
    QFont f = groupesTitre->font();
    f.setBold(true);
    groupesTitre->setFont(f);
    colonne->addWidget(groupesTitre);
    // Each box reads its ticked state from the state and toggles it there, so the order of ticking
    // decides the main group.
    casesGroupes(
        m_state->groupes(), [this](const QString &id) { return m_state->estChoisi(id); },
        [this](const QString &id) { m_state->basculerGroupe(id); }, corps, colonne);

    // Only an existing worker gets the delete button; for a new one m_supprimer stays null.
    if (!m_state->estNouveau()) {
        colonne->addSpacing(10);
        m_supprimer = new QPushButton(QStringLiteral("Supprimer ce travailleur"), corps);
        m_supprimer->setObjectName(QStringLiteral("supprimer"));
        styleButton(m_supprimer, ButtonStyle::Danger);
        m_supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error)));
        connect(m_supprimer, &QPushButton::clicked, this, [this]() { lancer(lancerSuppression()); });
        colonne->addWidget(m_supprimer, 0, Qt::AlignLeft);
    }
    colonne->addStretch(1);

    // Connected after the initial texts are set; textEdited is not emitted for programmatic
    // changes, so the state is written only from user edits.
    capitaliser(m_prenom, [this](const QString &t) { m_state->setPrenom(t); });
    capitaliser(m_nom, [this](const QString &t) { m_state->setNom(t); });
    capitaliser(m_regime, [this](const QString &t) { m_state->setRegime(t); });
    // Hours go to the state raw, without capitalisation.
    connect(m_heures, &QLineEdit::textEdited, m_state, &DialogueTravailleurState::setHeures);
    // activated comes only from a user choice; the index gives the item's stored text, which may
    // be the former company that was put first.
    connect(m_societe, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            m_state->setSociete(texteStocke(m_societe, index));
    });

    addButton(QStringLiteral("Annuler"), false);
    // Both buttons start their coroutine through lancer and return at once; a second press while
    // one runs gets the state's EnCours.
    m_valider = addActionButton(m_state->estNouveau() ? QStringLiteral("Ajouter") : QStringLiteral("Enregistrer"),
                                [this]() { lancer(lancerEnregistrement()); }, ButtonStyle::Filled);
    m_valider->setObjectName(QStringLiteral("valider"));
}

QCoro::Task<QVariant> DialogueTravailleur::executer()
{
    kit::Completion<QVariant> resultat;
    // The completion is copied into the callback, which completes it with the close value that the
    // coroutine then waits for.
    open(m_hote->page(), [resultat](const QVariant &valeur) { resultat.complete(valeur); });
    // The focus is set only if open actually showed the dialog.
    if (isOpen())
        m_prenom->setFocus(Qt::OtherFocusReason);
    co_return co_await resultat.wait();
}

void DialogueTravailleur::conclure(const DialogueTravailleurState::Bilan &bilan)
{
    // Success closes with true; any other Bilan keeps the dialog open.
    if (bilan.reussi())
        done(true);
    else
        afficher(bilan);
}

void DialogueTravailleur::afficher(const DialogueTravailleurState::Bilan &bilan)
{
    // Silent refusals such as blank names, EnCours or a bare Echec carry no message and show
    // nothing.
    if (bilan.message.isEmpty())
        return;
    m_hote->message(bilan.message, bilan.erreur ? SnackKind::Error : SnackKind::Info);
}

QCoro::Task<> DialogueTravailleur::lancerEnregistrement()
{
    // The guard skips conclure when the dialog was destroyed during the save.
    QPointer<DialogueTravailleur> self(this);
    const DialogueTravailleurState::Bilan resultat = co_await m_state->enregistrer(); // never throws
    if (self)
        conclure(resultat);
}

QCoro::Task<> DialogueTravailleur::lancerSuppression()
{
    QPointer<DialogueTravailleur> self(this);
    // The host's question, over this dialog. Neither it nor supprimer throws.
    const QString texte = QStringLiteral("Supprimer \"%1\" et tous ses pointages ?").arg(m_state->nomComplet());
    // A local copy keeps the host alive across the question even if the dialog, and its m_hote
    // with it, is destroyed meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool confirme =
        co_await hote->confirmer(QStringLiteral("Confirmer la suppression"), texte, QStringLiteral("Supprimer"), true);
    // A refusal or a destroyed dialog stops here, before any right or server check.
    if (!self || !confirme)
        co_return;
    const DialogueTravailleurState::Bilan resultat = co_await m_state->supprimer();
    if (self)
        conclure(resultat);
}

QCoro::Task<bool> DialogueTravailleur::ouvrir(std::shared_ptr<HotePage> hote, GroupeFonction groupe,
                                              std::optional<Travailleur> travailleur)
{
    // No host, or a host whose page has gone: nothing is opened and nothing is allocated.
    if (!hote || !hote->present())
        co_return false;
    // Built without a parent: until the dialog adopts it, this function owns the state and must
    // delete it on an early exit.
    auto *state = new DialogueTravailleurState(std::move(groupe), std::move(travailleur));
    QPointer<DialogueTravailleurState> garde(state);
    // The dialog's own wording of a failed read, not the screens' "Erreur de chargement".
    const Resultat<> lu = co_await resultatDe(state->chargerListes());
    // The page may have left while the lists loaded; the state is deleted through the guard, which
    // is null if it already went, and the red bar is shown only for a failed read.
    if (!lu || !hote->present()) {
        delete garde.data();
        if (!lu)
            hote->erreur(QStringLiteral("Erreur lors du chargement : ") + lu.erreur());
        co_return false;
    }
    // The dialog adopts the state; true after a save or deletion, while Annuler's false and the
    // null of a tap outside both give false.
    const QVariant resultat = co_await hote->executer(new DialogueTravailleur(hote, state));
    co_return resultat.toBool();
}

QCoro::Task<bool> DialogueTravailleur::ouvrir(QWidget *page, GroupeFonction groupe,
                                              std::optional<Travailleur> travailleur)
{
    // A null page becomes a null host, so the overload above returns false at once.
    co_return co_await ouvrir(page ? HoteEcran::de(page) : nullptr, std::move(groupe), std::move(travailleur));
}
