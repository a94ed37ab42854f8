/*
 * Edits one worker, new or existing, through a state object that needs no window and a modal
 * dialog built on it. The state reads the company and special-status lists from the settings store
 * and, for an existing worker, reads the stored row again with its group ids and linked personal
 * account. Each dialog field pushes its edits into the state through setters. Saving checks the
 * entries in a fixed order, sets a busy flag, writes the worker, awaits apresEcriture and may then
 * create a personal account from the configured default password; deleting the linked account uses
 * the same busy flag. The dialog holds its buttons while the state is busy and closes with true
 * only after a successful save.
 */
#include "screens/staff/formulaire_travailleur.h"

#include "database/magasin_parametres.h"
#include "database/magasin_personnel.h"
#include "database/raison_sqlite.h"
#include "models/identifiant.h"
#include "models/texte_controle.h"
#include "models/saisie_travailleur.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "widgets/cadre_ecran.h"
#include "widgets/cases_groupes.h"
#include "widgets/etiquette.h"
#include "widgets/textes_stockes.h"
#include "widgets/material_icon.h"
#include "widgets/pickers.h"
#include "widgets/theme.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {


// Builds a Bilan with Info as the default kind. Callers that pass no message leave it empty, and
// the dialog shows a snack bar only when the message is not empty.
FormulaireTravailleurState::Bilan bilan(FormulaireTravailleurState::Resultat resultat, QString message = {},
                                        SnackKind genre = SnackKind::Info)
{
    FormulaireTravailleurState::Bilan i;
    i.resultat = resultat;
    i.message = std::move(message);
    i.genre = genre;
    return i;
}

// A pasted tab or line break is a space, other control characters are dropped: the fields
// are one-line texts, and what is stored reaches the exports, the cards and the server.
QString texteSaisi(const QString &texte)
{
    // Trimming comes after the one-line conversion, so spaces at either end are removed after the
    // conversion as well.
    return TexteControle::surUneLigne(texte).trimmed();
}

// Cleans the text, then turns a blank result into none, so an empty document field is stored as
// absent rather than as empty text. For example "   " gives none and " X " gives "X".
std::optional<QString> valeurFacultative(const QString &texte)
{
    const QString t = texteSaisi(texte);
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

} // namespace

// ---- State ----

FormulaireTravailleurState::FormulaireTravailleurState(QList<GroupeFonction> groupes,
                                                       std::optional<QString> travailleurId, QObject *parent)
    : QObject(parent), m_groupes(std::move(groupes)), m_travailleurId(std::move(travailleurId))
{
    // A new form starts at 38 hours; charger replaces this with the stored value for an existing
    // worker.
    m_heures = SaisieTravailleur::texteHeures(38.0);
    // A new worker starts with the first offered group ticked, because enregistrer refuses an
    // empty group list. An existing worker's groups come from charger instead.
    if (!m_travailleurId && !m_groupes.isEmpty())
        m_groupeIds = QStringList{m_groupes.first().id()};
}

// Returns false when the id names no stored row, names a deleted one, or the state is destroyed
// during the awaits. Otherwise it fills the lists and, for an existing worker, every field from
// the stored row.
QCoro::Task<bool> FormulaireTravailleurState::charger()
{
    // Checked after the awaits, before any member is written, because the state may be destroyed
    // while suspended.
    QPointer<FormulaireTravailleurState> self(this);
    const std::optional<QString> societes = co_await MagasinParametres::instance().getParametre(QStringLiteral("societes"));
    const std::optional<QString> statuts = co_await MagasinParametres::instance().getParametre(QStringLiteral("statuts_particuliers"));
    std::optional<Travailleur> actuel;
    QStringList ids;
    std::optional<UtilisateurApp> compte;
    if (m_travailleurId) {
        const QString id = *m_travailleurId;
        // The row as stored now: the list may have been drawn before a pull or another screen.
        actuel = co_await MagasinPersonnel::instance().getTravailleur(id);
        if (!actuel || actuel->supprime())
            co_return false;
        ids = co_await MagasinPersonnel::instance().getGroupeIdsTravailleur(id);
        compte = co_await MagasinPersonnel::instance().getComptePersonnelParTravailleur(id);
    }
    if (!self)
        co_return false;
    // An unset setting gives empty text through value_or, so that list is left empty.
    m_societes = decouperListeNettoyee(societes.value_or(QString()));
    m_statuts = decouperListeNettoyee(statuts.value_or(QString()));
    if (actuel) {
        const Travailleur &t = *actuel;
        m_travailleur = t;
        m_nom = t.nom();
        m_prenom = t.prenom();
        m_heures = SaisieTravailleur::texteHeures(t.heuresHebdo());
        const Travailleur::DocumentsAdministratifs &d = t.documentsAdministratifs();
        // The order here must match the Document indices, because the loop copies by position and
        // enregistrer and the dialog read m_documents by those named indices.
        const std::array<std::optional<QString>, nombreDocuments> textes{
            d.dateValiditeCarteIdentite, d.dateDebutDemandeA1, d.dateFinDemandeA1, d.dateDebutDocumentA1,
            d.dateFinDocumentA1,         d.numeroLimosa,       d.dateDebutLimosa,  d.dateFinLimosa,
            d.dateDebutContrat,          d.dateFinContrat};
        for (int i = 0; i < nombreDocuments; ++i)
            m_documents[i] = textes[i].value_or(QString());
        // Keeps the loaded texts so that enregistrer skips the date check for any value the user
        // has not changed.
        m_documentsLus = m_documents;
        // Three states: absent gives empty text, true gives "oui" and false gives "non". These are
        // the same texts as the contract drop-down's item data, and enregistrer maps them back.
        m_contratSigne = !d.contratSigne ? QString() : *d.contratSigne ? QStringLiteral("oui") : QStringLiteral("non");
        m_societe = t.societe();
        m_statut = t.statutParticulier();
        // Replaces the default group of a new form. A stored worker with no group gets an empty
        // list, and saving is refused until one is ticked.
        m_groupeIds = ids;
        m_compte = compte;
    }
    co_return true;
}

// Uses the loaded row, not the fields being edited, so the title keeps the stored name, first name
// then last name, until a save.
QString FormulaireTravailleurState::titre() const
{
    if (!m_travailleur)
        return QStringLiteral("Nouveau travailleur");
    return QStringLiteral("Modifier \"%1 %2\"").arg(m_travailleur->prenom(), m_travailleur->nom());
}

void FormulaireTravailleurState::basculerGroupe(const QString &groupeId)
{
    // Emits changed so the dialog's boxes and any other listener read the choice again.
    SaisieTravailleur::basculerGroupe(m_groupeIds, groupeId);
    Q_EMIT changed();
}

std::optional<QString> FormulaireTravailleurState::motDePasseParDefaut()
{
    try {
        // An empty configured value counts as unset. Accounts are offered and created only with a
        // non-empty password.
        const std::optional<QString> &valeur = Configuration::instance().comptes.motDePasseComptePersonnel;
        if (valeur && !valeur->isEmpty())
            return valeur;
    } catch (const std::exception &) {
        // An unreadable tavelin.ini configures nothing.
    }
    return std::nullopt;
}

// Capitalises the trimmed last name and adds a dot and the capitalised first letter of the first
// name. For example nom "aBC " and prénom "xyz" give "Abc.X". A blank first name gives "Abc.?" and
// a blank last name gives ".X".
QString FormulaireTravailleurState::loginPour(const QString &nom, const QString &prenom)
{
    const QString n = nom.trimmed();
    const QString p = prenom.trimmed();
    const QString partieNom = n.isEmpty() ? QString() : n.left(1).toUpper() + n.mid(1).toLower();
    return partieNom + QLatin1Char('.') + (p.isEmpty() ? QStringLiteral("?") : p.left(1).toUpper());
}

QString FormulaireTravailleurState::sousTitreCompte() const
{
    // Checked before the names, so a missing configuration takes precedence over missing names.
    const std::optional<QString> motDePasse = motDePasseParDefaut();
    if (!motDePasse)
        return QStringLiteral("Mot de passe par défaut non configuré");
    // Blanks are text here: the preview shows "?" for such a first name.
    if (m_nom.isEmpty() || m_prenom.isEmpty())
        return QStringLiteral("Remplissez nom et prénom pour voir le login");
    // For example nom "abc" and prénom "x" give "Login: Abc.X  — MDP: " followed by the configured
    // password.
    return QStringLiteral("Login: ") + loginPour(m_nom, m_prenom) + QStringLiteral("  — MDP: ") + *motDePasse;
}

// Three outcomes: blank input gives empty text, unreadable input gives none, and a real calendar
// date gives ISO text. The first pattern takes day/month/year with "/", "." or "-" between the
// parts; the second takes year-month-day. A day 31 in month 2 matches the pattern, but QDate
// rejects it, so the result is none.
std::optional<QString> FormulaireTravailleurState::lireDate(const QString &texte)
{
    const QString t = texte.trimmed();
    if (t.isEmpty())
        return QString();
    static const QRegularExpression jma(QStringLiteral("^(\\d{1,2})[/.-](\\d{1,2})[/.-](\\d{4})$"));
    static const QRegularExpression amj(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
    QDate date;
    if (const QRegularExpressionMatch m = jma.match(t); m.hasMatch())
        date = QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    else if (const QRegularExpressionMatch m = amj.match(t); m.hasMatch())
        date = QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // When neither pattern matches, date stays default-constructed and therefore invalid.
    if (!date.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// ISO text is shown as day/month/year. Anything else, including empty text or a typed non-date
// kept by the field, comes back unchanged, so the user sees what they typed.
QString FormulaireTravailleurState::texteDate(const QString &stockee)
{
    const QDate date = QDate::fromString(stockee.trimmed(), Qt::ISODate);
    return date.isValid() ? date.toString(QStringLiteral("dd/MM/yyyy")) : stockee;
}

// The checks run in this order: busy, names, company, group, hours, dates, permission. The busy
// flag is set only after all of them pass, so a refused entry never holds the form.
QCoro::Task<FormulaireTravailleurState::Bilan> FormulaireTravailleurState::enregistrer()
{
    // A save already running returns EnCours with no message; the dialog then leaves its buttons
    // held for that save.
    if (m_occupe)
        co_return bilan(Resultat::EnCours);
    const QString nom = texteSaisi(m_nom);
    const QString prenom = texteSaisi(m_prenom);
    // A name made only of blanks counts as missing. This result carries no message.
    if (nom.isEmpty() || prenom.isEmpty())
        co_return bilan(Resultat::NomsManquants);
    if (SaisieTravailleur::societeManquante(m_societes, m_societe))
        co_return bilan(Resultat::SocieteManquante, SaisieTravailleur::messageSocieteManquante());
    if (m_groupeIds.isEmpty())
        co_return bilan(Resultat::GroupeManquant, SaisieTravailleur::messageGroupeManquant());
    const std::optional<double> heures = SaisieTravailleur::lireHeures(m_heures);
    if (!heures)
        co_return bilan(Resultat::HeuresInvalides, SaisieTravailleur::messageHeuresInvalides(), SnackKind::Error);
    // Skips the LIMOSA number, which is not a date, along with blank fields and values unchanged
    // since loading. Every other value must be ISO, which lireDate or the picker produces. A typed
    // month 13, for example, is kept raw by the field and is refused here, with the message
    // quoting it.
    for (int i = 0; i < nombreDocuments; ++i) {
        const QString &valeur = m_documents[i];
        if (i == numeroLimosa || valeur.trimmed().isEmpty() || valeur == m_documentsLus[i])
            continue;
        if (!QDate::fromString(valeur, Qt::ISODate).isValid())
            co_return bilan(Resultat::DateInvalide,
                            QStringLiteral("Date invalide : « %1 ». Saisissez-la en jj/mm/aaaa.").arg(valeur.trimmed()),
                            SnackKind::Error);
    }
    // Permission is checked only after every entry is valid.
    if (!Droits::autorise(Action::GererTravailleurs))
        co_return bilan(Resultat::NonAutorise, Droits::refus(), SnackKind::Error);

    Travailleur::DocumentsAdministratifs documents;
    documents.dateValiditeCarteIdentite = valeurFacultative(m_documents[validiteCarteIdentite]);
    documents.dateDebutDemandeA1 = valeurFacultative(m_documents[debutDemandeA1]);
    documents.dateFinDemandeA1 = valeurFacultative(m_documents[finDemandeA1]);
    documents.dateDebutDocumentA1 = valeurFacultative(m_documents[debutDocumentA1]);
    documents.dateFinDocumentA1 = valeurFacultative(m_documents[finDocumentA1]);
    documents.numeroLimosa = valeurFacultative(m_documents[numeroLimosa]);
    documents.dateDebutLimosa = valeurFacultative(m_documents[debutLimosa]);
    documents.dateFinLimosa = valeurFacultative(m_documents[finLimosa]);
    // Any other text, including the empty "not filled in" choice, leaves contratSigne as built.
    if (m_contratSigne == QLatin1String("oui"))
        documents.contratSigne = true;
    else if (m_contratSigne == QLatin1String("non"))
        documents.contratSigne = false;
    documents.dateDebutContrat = valeurFacultative(m_documents[debutContrat]);
    documents.dateFinContrat = valeurFacultative(m_documents[finContrat]);

    // groupeIds.first() becomes the worker's main group. The list cannot be empty here, because
    // the empty case was refused above.
    const QStringList groupeIds = m_groupeIds;
    const std::optional<Travailleur> ancien = m_travailleur;
    // Built afresh: a copy keeps a field given as absent (a status set back to "Aucun").
    const Travailleur fiche(ancien ? ancien->id() : nouvelIdentifiant(), nom, prenom, groupeIds.first(), m_societe,
                            m_statut,
                            Travailleur::Options{.photoUrl = ancien ? ancien->photoUrl() : std::nullopt,
                                                 .heuresHebdo = *heures,
                                                 .documents = documents,
                                                 .supprime = ancien ? ancien->supprime() : false,
                                                 .archive = ancien ? ancien->archive() : false,
                                                 .enOrdre = ancien ? ancien->enOrdre() : true});
    // Decided before the write, from the state as it is when the button is pressed.
    const bool compteDemande = m_creerCompte && offreCreationCompte();

    // The push after the write can take a while: a second press must not add a second worker.
    m_occupe = true;
    Q_EMIT changed();
    QPointer<FormulaireTravailleurState> self(this);
    MagasinPersonnel &db = MagasinPersonnel::instance();
    // True when the row was written (false: the worker was deleted meanwhile).
    const ::Resultat<bool> ecrit = co_await resultatDe(
        [](bool nouveau, Travailleur fiche, QStringList groupeIds) -> QCoro::Task<bool> {
            if (nouveau) {
                co_await MagasinPersonnel::instance().insertTravailleur(fiche, groupeIds);
                co_return true;
            }
            co_return co_await MagasinPersonnel::instance().enregistrerFicheTravailleur(fiche, groupeIds);
        }(!ancien, fiche, groupeIds));
    // Three outcomes: a failure gives panne its error text, a written false means the worker was
    // deleted, and a true continues below.
    const bool supprime = ecrit && !ecrit.valeur();
    const std::optional<QString> panne = ecrit ? std::nullopt : std::optional<QString>(ecrit.erreur());
    // If the state was destroyed while waiting, this returns Echec without touching any member,
    // even if the write succeeded.
    if (!self)
        co_return bilan(Resultat::Echec);
    if (panne || supprime) {
        m_occupe = false;
        Q_EMIT changed();
        if (supprime)
            co_return bilan(Resultat::Supprime,
                            QStringLiteral("Ce travailleur a été supprimé entre-temps : rien n'a été enregistré."),
                            SnackKind::Error);
        co_return bilan(Resultat::Echec, QStringLiteral("Erreur lors de l'enregistrement : ") + *panne,
                        SnackKind::Error);
    }
    // Written: from now on this form edits that worker.
    m_travailleur = fiche;
    // Together with m_travailleur, this makes a later save from the same form take the update path
    // instead of inserting again.
    m_travailleurId = fiche.id();

    // The kind depends on whether the worker was inserted or updated, judged by the row loaded
    // before this save.
    co_await apresEcriture(ancien ? Ecriture::EnregistrerFicheTravailleur : Ecriture::InsertTravailleur);

    QString message;
    SnackKind genre = SnackKind::Info;
    // A failed account never undoes the worker: the result stays Enregistre, with a Warning
    // message. The kind returns to Info only after the insert succeeds, and the message then stays
    // empty.
    if (compteDemande) {
        const std::optional<QString> motDePasse = motDePasseParDefaut();
        const QString login = loginPour(nom, prenom);
        const QString refus = QStringLiteral("Compte non créé : le login « ") + login
                              + QStringLiteral(" » est déjà utilisé.");
        genre = SnackKind::Warning;
        try {
            if (!motDePasse) {
                message = QStringLiteral("Compte non créé : mot de passe par défaut non configuré.");
            } else if (co_await db.getUtilisateurParLogin(login)) {
                message = refus;
            } else {
                // Stores the hash of the default password and links the account to the worker just
                // written through travailleurId.
                const UtilisateurApp compte(nouvelIdentifiant(), login, AuthService::hashMotDePasse(*motDePasse),
                                            UtilisateurApp::Options{.estComptePersonnel = true,
                                                                    .travailleurId = fiche.id()});
                try {
                    co_await db.insertUtilisateur(compte);
                    co_await apresEcriture(Ecriture::Utilisateur);
                    // Members change only if the state survived. message and genre are locals, so
                    // the result still reports the outcome either way.
                    if (self) {
                        m_compte = compte;
                        m_compteSupprime = false;
                        m_creerCompte = false;
                    }
                    genre = SnackKind::Info;
                } catch (const DatabaseException &) {
                    // Taken between the check and the insert.
                    message = refus;
                }
            }
        } catch (const std::exception &e) {
            // Any other failure of the lookup, the insert or apresEcriture is reported with its
            // text, and the worker stays saved.
            message = QStringLiteral("Compte non créé : ") + texteErreur(e);
        }
    }
    if (self) {
        m_occupe = false;
        Q_EMIT changed();
    }
    // Enregistre even when the message carries an account warning; the dialog passes that result
    // on with its enregistre signal.
    co_return bilan(Resultat::Enregistre, message, genre);
}

QCoro::Task<FormulaireTravailleurState::Bilan> FormulaireTravailleurState::supprimerCompte()
{
    // Nothing to delete, with no message, when no account is linked or it was already deleted.
    if (!m_compte || m_compteSupprime)
        co_return bilan(Resultat::Echec);
    if (m_occupe)
        co_return bilan(Resultat::EnCours);
    const QString id = m_compte->id();
    m_occupe = true;
    QPointer<FormulaireTravailleurState> self(this);
    // apresEcriture runs only after a successful delete.
    const ::Resultat<> supprime = co_await resultatDe(MagasinPersonnel::instance().deleteUtilisateur(id));
    if (supprime)
        co_await apresEcriture(Ecriture::Utilisateur);
    if (!self)
        co_return bilan(Resultat::Echec);
    // Cleared before either branch, so a failed delete also releases the form.
    m_occupe = false;
    if (!supprime) {
        Q_EMIT changed();
        co_return bilan(Resultat::Echec,
                        QStringLiteral("Erreur lors de la suppression du compte : ") + supprime.erreur(),
                        SnackKind::Error);
    }
    // The account stays in m_compte but is marked deleted. Creation is unticked so that the next
    // rebuild of the account part starts unchecked.
    m_compteSupprime = true;
    m_creerCompte = false;
    Q_EMIT changed();
    co_return bilan(Resultat::Enregistre);
}

// ---- Form ----

namespace {

// A bold section heading inside the documents block, with a small top margin to separate the
// sections.
QLabel *titreDocuments(const QString &texte, QWidget *parent)
{
    auto *l = new Etiquette(texte, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 12px; margin-top: 6px;"));
    return l;
}

// The small grey label placed above each field.
QLabel *libelle(const QString &texte, QWidget *parent)
{
    auto *l = new Etiquette(texte, parent);
    l->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY700 "; font-size: 12px;"));
    return l;
}

// A 14×14 transparent image with a 12-pixel circle inset by 1 pixel, so the antialiased edge is
// not clipped. The colour comes from the group's ARGB value, so its alpha is kept.
QIcon pastille(QRgb couleur)
{
    QPixmap p(14, 14);
    p.fill(Qt::transparent);
    QPainter peintre(&p);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor::fromRgba(couleur));
    peintre.drawEllipse(1, 1, 12, 12);
    return QIcon(p);
}

// A date field's picker opens on a tap, and on Enter, Space or F4; Enter never reaches the
// form behind (it would save it without the date).
class OuvreurDate : public QObject
{
public:
    // Parented to the field, so it is destroyed with it; the filter watches only that field.
    OuvreurDate(QLineEdit *champ, std::function<void()> action) : QObject(champ), m_action(std::move(action))
    {
        champ->installEventFilter(this);
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The release is consumed, so a click opens the picker instead of finishing a text
        // selection.
        if (event->type() == QEvent::MouseButtonRelease) {
            m_action();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            auto *touche = static_cast<QKeyEvent *>(event);
            // The keypad modifier is ignored, so keypad Enter counts. With any other modifier,
            // such as Shift+Space, the key goes on to the field.
            const bool sans = (touche->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
            switch (touche->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
            case Qt::Key_F4:
                if (sans) {
                    // Held keys repeat, but only the first press opens the picker. The repeats are
                    // still consumed, so they reach neither the field nor the form.
                    if (!touche->isAutoRepeat())
                        m_action();
                    return true;
                }
                break;
            default:
                break;
            }
        }
        // Every other event reaches the field, so typing a date by hand still works.
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

FormulaireTravailleur::FormulaireTravailleur(QPointer<QWidget> hote, FormulaireTravailleurState *state,
                                             QWidget *parent)
    : ModalDialog(state->titre(), parent), m_hote(std::move(hote)), m_state(state)
{
    setObjectName(QStringLiteral("formulaireTravailleur"));
    // The dialog now owns the state, so both are destroyed together.
    m_state->setParent(this);
    setPanelWidth(440);
    using S = FormulaireTravailleurState;

    QVBoxLayout *colonne = addScrollingColumn(560);
    QWidget *corps = colonne->parentWidget();

    // Captures colonne and corps by reference, so it is used only while the constructor runs. The
    // label is added before its field.
    auto champTexte = [&](const QString &nomObjet, const QString &texteLibelle, const QString &icone,
                          const QString &valeur) {
        auto *champ = new QLineEdit(valeur, corps);
        champ->setObjectName(nomObjet);
        champ->setAccessibleName(texteLibelle);
        // Named once, by the label above it.
        champ->addAction(materialIcon(icone), QLineEdit::LeadingPosition);
        colonne->addWidget(libelle(texteLibelle, corps));
        colonne->addWidget(champ);
        return champ;
    };
    m_prenom = champTexte(QStringLiteral("prenom"), QStringLiteral("Prénom *"), QStringLiteral("person"),
                          m_state->prenom());
    m_nom = champTexte(QStringLiteral("nom"), QStringLiteral("Nom *"), QStringLiteral("badge"), m_state->nom());
    setInitialFocus(m_prenom);
    // textEdited fires only on user edits, not on setText. Each name change also refreshes the
    // login preview under the account box.
    connect(m_prenom, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_state->setPrenom(t);
        actualiserCompte();
    });
    connect(m_nom, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_state->setNom(t);
        actualiserCompte();
    });

    // A drop-down with its icon inside, in front, where the text fields have theirs.
    const auto avecIcone = [&](QComboBox *liste, const QString &icone) {
        auto *ligne = new QHBoxLayout(liste);
        ligne->setContentsMargins(9, 0, 0, 0);
        auto *image = new Etiquette(liste);
        image->setObjectName(QStringLiteral("icone_") + liste->objectName());
        image->setProperty("icone", icone);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        image->setPixmap(materialPixmap(icone, QColor(Theme::grey600), 18, image->devicePixelRatioF()));
        ligne->addWidget(image, 0, Qt::AlignVCenter);
        ligne->addStretch(1);
        liste->setStyleSheet(QStringLiteral("QComboBox { padding-left: 34px; }"));
        colonne->addWidget(liste);
    };

    // Company: a stored company that the list no longer holds stays chosen, shown as an entry
    // of its own.
    auto *societe = new QComboBox(corps);
    societe->setObjectName(QStringLiteral("societe"));
    societe->setAccessibleName(QStringLiteral("Société *"));
    societe->setPlaceholderText(QStringLiteral("Sélectionner une société"));
    ajouterTextesStockes(societe, m_state->societes());
    const std::optional<QString> societeChoisie = m_state->societe();
    if (societeChoisie && !m_state->societes().contains(*societeChoisie))
        ajouterTextesStockes(societe, {*societeChoisie});
    // An absent company gives index -1, which shows the placeholder.
    societe->setCurrentIndex(societeChoisie ? societe->findData(*societeChoisie) : -1);
    // activated fires only on a user choice; a negative index is ignored.
    connect(societe, &QComboBox::activated, this, [this, societe](int index) {
        if (index >= 0)
            m_state->setSociete(texteStocke(societe, index));
    });
    colonne->addWidget(libelle(QStringLiteral("Société *"), corps));
    avecIcone(societe, QStringLiteral("business"));

    // Without a configured status list, no drop-down is shown and the state's status is left as
    // loaded.
    if (!m_state->statuts().isEmpty()) {
        auto *statut = new QComboBox(corps);
        statut->setObjectName(QStringLiteral("statut"));
        statut->setAccessibleName(QStringLiteral("Statut particulier"));
        // "Aucun" takes index 0, so list item i sits at index i + 1. For example, with the list
        // [A, B] and a stored "C", "C" is appended at index 3, place becomes 2, and 3 is selected.
        statut->addItem(QStringLiteral("Aucun"));
        statut->setItemData(0, QColor(Theme::grey500), Qt::ForegroundRole);
        ajouterTextesStockes(statut, m_state->statuts());
        const std::optional<QString> choisi = m_state->statut();
        // A stored status that the list no longer holds is kept, as an entry of its own.
        int place = choisi ? int(m_state->statuts().indexOf(*choisi)) : -1;
        if (choisi && place < 0) {
            ajouterTextesStockes(statut, {*choisi});
            place = int(m_state->statuts().size());
        }
        statut->setCurrentIndex(!choisi ? 0 : place + 1);
        // Index 0 sets the status to none, which the worker built at save stores as absent.
        connect(statut, &QComboBox::activated, this, [this, statut](int index) {
            if (index == 0)
                m_state->setStatut(std::nullopt);
            else if (index > 0)
                m_state->setStatut(texteStocke(statut, index));
        });
        colonne->addWidget(libelle(QStringLiteral("Statut particulier"), corps));
        avecIcone(statut, QStringLiteral("label"));
    }

    m_heures = champTexte(QStringLiteral("heures"), QStringLiteral("Heures/semaine"), QStringLiteral("schedule"),
                          m_state->heures());
    // Only a hint for input methods; the text is still free, and lireHeures parses it at save. The
    // "h" action only labels the field.
    m_heures->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    auto *suffixe = new QAction(QStringLiteral("h"), m_heures);
    m_heures->addAction(suffixe, QLineEdit::TrailingPosition);
    connect(m_heures, &QLineEdit::textEdited, m_state, &S::setHeures);

    // "Documents VISA", closed at first.
    auto *entete = new QToolButton(corps);
    entete->setObjectName(QStringLiteral("enteteDocuments"));
    entete->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    entete->setText(QStringLiteral("Documents VISA\nCI, A1, LIMOSA et contrat"));
    entete->setIcon(materialIcon(QStringLiteral("expand_more")));
    entete->setCheckable(true);
    entete->setAutoRaise(true);
    entete->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    colonne->addSpacing(4);
    colonne->addWidget(entete);
    m_blocDocuments = new QWidget(corps);
    m_blocDocuments->setObjectName(QStringLiteral("blocDocuments"));
    auto *docs = new QVBoxLayout(m_blocDocuments);
    docs->setContentsMargins(8, 0, 0, 0);
    docs->setSpacing(4);
    docs->addWidget(champDate(S::validiteCarteIdentite, QStringLiteral("Validité carte d’identité"), m_blocDocuments));
    docs->addWidget(titreDocuments(QStringLiteral("Demande A1"), m_blocDocuments));
    docs->addWidget(champDate(S::debutDemandeA1, QStringLiteral("Date de début"), m_blocDocuments));
    docs->addWidget(champDate(S::finDemandeA1, QStringLiteral("Date de fin"), m_blocDocuments));
    docs->addWidget(titreDocuments(QStringLiteral("Document A1"), m_blocDocuments));
    docs->addWidget(champDate(S::debutDocumentA1, QStringLiteral("Date de début"), m_blocDocuments));
    docs->addWidget(champDate(S::finDocumentA1, QStringLiteral("Date de fin"), m_blocDocuments));
    docs->addWidget(titreDocuments(QStringLiteral("LIMOSA"), m_blocDocuments));
    // A plain text field: no date parsing, no picker. enregistrer skips it in the date check and
    // cleans it with valeurFacultative.
    auto *limosa = new QLineEdit(m_state->document(S::numeroLimosa), m_blocDocuments);
    limosa->setObjectName(QStringLiteral("numeroLimosa"));
    limosa->setAccessibleName(QStringLiteral("Numéro LIMOSA"));
    connect(limosa, &QLineEdit::textEdited, this, [this](const QString &t) { m_state->setDocument(S::numeroLimosa, t); });
    m_champsDocuments[S::numeroLimosa] = limosa;
    docs->addWidget(libelle(QStringLiteral("Numéro LIMOSA"), m_blocDocuments));
    docs->addWidget(limosa);
    docs->addWidget(champDate(S::debutLimosa, QStringLiteral("Date de début"), m_blocDocuments));
    docs->addWidget(champDate(S::finLimosa, QStringLiteral("Date de fin"), m_blocDocuments));
    docs->addWidget(titreDocuments(QStringLiteral("Contrat"), m_blocDocuments));
    auto *contrat = new QComboBox(m_blocDocuments);
    contrat->setObjectName(QStringLiteral("contratSigne"));
    contrat->setAccessibleName(QStringLiteral("Contrat signé"));
    // The item data matches the state's three texts, so findData selects the stored answer.
    contrat->addItem(QStringLiteral("Non renseigné"), QString());
    contrat->addItem(QStringLiteral("Oui"), QStringLiteral("oui"));
    contrat->addItem(QStringLiteral("Non"), QStringLiteral("non"));
    contrat->setCurrentIndex(contrat->findData(m_state->contratSigne()));
    connect(contrat, &QComboBox::activated, this,
            [this, contrat](int index) { m_state->setContratSigne(contrat->itemData(index).toString()); });
    docs->addWidget(libelle(QStringLiteral("Contrat signé"), m_blocDocuments));
    docs->addWidget(contrat);
    docs->addWidget(champDate(S::debutContrat, QStringLiteral("Date de début"), m_blocDocuments));
    docs->addWidget(champDate(S::finContrat, QStringLiteral("Date de fin"), m_blocDocuments));
    // Hidden to match the header, which starts unchecked.
    m_blocDocuments->setVisible(false);
    colonne->addWidget(m_blocDocuments);
    connect(entete, &QToolButton::toggled, m_blocDocuments, &QWidget::setVisible);

    colonne->addSpacing(6);
    auto *groupesTitre = new Etiquette(QStringLiteral("Groupes :"), corps);
    groupesTitre->setStyleSheet(QStringLiteral("font-weight: bold;"));
    colonne->addWidget(groupesTitre);
    const QList<GroupeFonction> groupes = m_state->groupes();
    // The loop below pairs box i with group i, so it relies on the boxes coming back in group
    // order.
    const QList<QCheckBox *> cases = casesGroupes(
        groupes, [this](const QString &id) { return m_state->estChoisi(id); },
        [this](const QString &id) { m_state->basculerGroupe(id); }, corps, colonne);
    for (qsizetype i = 0; i < cases.size(); ++i)
        cases.at(i)->setIcon(pastille(groupes.at(i).argb()));

    // A container that construirePartieCompte empties and refills. The stretch after it keeps the
    // form's content at the top.
    m_partieCompte = new QWidget(corps);
    m_partieCompte->setObjectName(QStringLiteral("partieCompte"));
    m_partieCompteLayout = new QVBoxLayout(m_partieCompte);
    m_partieCompteLayout->setContentsMargins(0, 8, 0, 0);
    colonne->addWidget(m_partieCompte);
    colonne->addStretch(1);
    construirePartieCompte();

    m_annuler = addButton(QStringLiteral("Annuler"), false);
    m_annuler->setObjectName(QStringLiteral("annuler"));
    // The returned task is not awaited; the coroutine runs on its own, and its busy check guards
    // against repeated presses.
    m_valider = addActionButton(m_state->estNouveau() ? QStringLiteral("Ajouter") : QStringLiteral("Enregistrer"),
                                [this]() { lancerEnregistrement(); }, ButtonStyle::Filled);
    m_valider->setObjectName(QStringLiteral("valider"));
}

// A label above a line edit that shows the stored ISO value as day/month/year. The object name
// comes from the Document index, so index 0 gives "date_0".
QWidget *FormulaireTravailleur::champDate(FormulaireTravailleurState::Document d, const QString &texteLibelle,
                                         QWidget *parent)
{
    // The label stays above the field once a date fills it.
    auto *bloc = new QWidget(parent);
    auto *colonne = new QVBoxLayout(bloc);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(2);
    colonne->addWidget(libelle(texteLibelle, bloc));
    auto *champ = new QLineEdit(FormulaireTravailleurState::texteDate(m_state->document(d)), bloc);
    champ->setObjectName(QStringLiteral("date_%1").arg(int(d)));
    champ->setPlaceholderText(QStringLiteral("jj/mm/aaaa"));
    champ->setAccessibleName(texteLibelle);
    champ->setToolTip(QStringLiteral("jj/mm/aaaa ; Entrée, Espace ou F4 ouvre le calendrier"));
    QAction *calendrier = champ->addAction(materialIcon(QStringLiteral("event")), QLineEdit::LeadingPosition);
    connect(calendrier, &QAction::triggered, this, [this, d] { choisirDate(d); });
    QAction *effacer = champ->addAction(materialIcon(QStringLiteral("clear")), QLineEdit::TrailingPosition);
    effacer->setToolTip(QStringLiteral("Effacer"));
    effacer->setObjectName(QStringLiteral("effacer"));
    connect(effacer, &QAction::triggered, this, [this, champ, d] {
        // Empty text, which enregistrer stores as absent.
        champ->clear();
        m_state->setDocument(d, QString());
    });
    // Typed: kept in the store's form when it is a date, as typed otherwise (refused at save).
    connect(champ, &QLineEdit::textEdited, this, [this, d](const QString &texte) {
        // A readable date is stored as ISO, a blank field as empty text, and anything else as the
        // trimmed text, which the check at save refuses.
        m_state->setDocument(d, FormulaireTravailleurState::lireDate(texte).value_or(texte.trimmed()));
    });
    // Parented to the field, so the opener lives exactly as long as the field does.
    new OuvreurDate(champ, [this, d] { choisirDate(d); });
    // Kept so choisirDate can write the picked date back into this field.
    m_champsDocuments[d] = champ;
    colonne->addWidget(champ);
    return bloc;
}

QCoro::Task<> FormulaireTravailleur::choisirDate(FormulaireTravailleurState::Document d)
{
    // No picker without a host, and none while a save is running.
    if (!m_hote || m_state->occupe())
        co_return;
    QPointer<FormulaireTravailleur> self(this);
    const QDate lue = QDate::fromString(m_state->document(d).trimmed(), Qt::ISODate);
    const QDate premier(2000, 1, 1);
    const QDate dernier(2100, 1, 1);
    QDate initiale = lue.isValid() ? lue : QDate::currentDate();
    // The start is the stored date, or today's date, clamped into the picker's range; a stored
    // date before the range starts the picker on the range's first day.
    initiale = std::clamp(initiale, premier, dernier);
    const std::optional<QDate> choisie = co_await pickDate(this, initiale, premier, dernier);
    if (!self || !choisie)
        co_return;
    const QString texte = choisie->toString(QStringLiteral("yyyy-MM-dd"));
    // The state gets ISO and the field gets the display form. setText does not fire textEdited, so
    // the state is not overwritten with the display text.
    m_state->setDocument(d, texte);
    m_champsDocuments[d]->setText(FormulaireTravailleurState::texteDate(texte));
}

void FormulaireTravailleur::construirePartieCompte()
{
    // The widget pointers are set to null right after, so actualiserCompte never touches widgets
    // that have been removed.
    viderPlusTard(m_partieCompteLayout);
    m_caseCompte = nullptr;
    m_sousTitreCompte = nullptr;
    // Two layouts: the creation box with its preview line, or the existing-account box with a
    // delete button. The second branch reads compteLie(), so it relies on a linked account being
    // set whenever creation is not offered.
    if (m_state->offreCreationCompte()) {
        auto *trait = new QFrame(m_partieCompte);
        trait->setFrameShape(QFrame::HLine);
        trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
        m_partieCompteLayout->addWidget(trait);
        m_caseCompte = new QCheckBox(QStringLiteral("Créer un compte personnel"), m_partieCompte);
        m_caseCompte->setObjectName(QStringLiteral("creerCompte"));
        // Set before the connect below, so restoring the state's value does not call back into the
        // state.
        m_caseCompte->setChecked(m_state->creerCompte());
        // Without a default password the account could never sign in.
        m_caseCompte->setEnabled(FormulaireTravailleurState::motDePasseParDefaut().has_value());
        connect(m_caseCompte, &QCheckBox::toggled, m_state, &FormulaireTravailleurState::setCreerCompte);
        m_partieCompteLayout->addWidget(m_caseCompte);
        m_sousTitreCompte = new Etiquette(m_partieCompte);
        m_sousTitreCompte->setObjectName(QStringLiteral("sousTitreCompte"));
        m_sousTitreCompte->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 11px; margin-left: 24px;"));
        m_partieCompteLayout->addWidget(m_sousTitreCompte);
        actualiserCompte();
        return;
    }
    auto *boite = new QFrame(m_partieCompte);
    boite->setObjectName(QStringLiteral("compteExistant"));
    boite->setStyleSheet(QStringLiteral("#compteExistant { background: " THEME_CSS_GREEN50 "; border-radius: 8px; }"));
    auto *ligne = new QHBoxLayout(boite);
    auto *icone = new Etiquette(boite);
    icone->setPixmap(materialPixmap(QStringLiteral("person"), QColor(Theme::success), 24));
    ligne->addWidget(icone);
    // Shown as plain text, so the login is never interpreted as markup.
    auto *textes = new Etiquette(QStringLiteral("Compte personnel existant\nPseudo\u00A0: ") + m_state->compteLie()->login(),
                              boite);
    textes->setObjectName(QStringLiteral("texteCompte"));
    textes->setTextFormat(Qt::PlainText);
    ligne->addWidget(textes, 1);
    auto *supprimer = new QPushButton(boite);
    supprimer->setObjectName(QStringLiteral("supprimerCompte"));
    supprimer->setToolTip(QStringLiteral("Supprimer ce compte"));
    supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error)));
    supprimer->setFlat(true);
    connect(supprimer, &QPushButton::clicked, this, [this] { lancerSuppressionCompte(); });
    ligne->addWidget(supprimer);
    m_partieCompteLayout->addWidget(boite);
}

void FormulaireTravailleur::actualiserCompte()
{
    if (m_sousTitreCompte)
        m_sousTitreCompte->setText(m_state->sousTitreCompte());
}

// Both buttons are disabled together while the state is busy, and re-enabled together.
void FormulaireTravailleur::tenir(bool occupe)
{
    m_valider->setEnabled(!occupe);
    m_annuler->setEnabled(!occupe);
    // A tap outside would close the form while the save is still running.
    setBarrierDismissible(!occupe);
}

// On an EnCours result the buttons stay held, because the earlier save releases them when it ends.
// A success emits enregistre with the result, including any account warning, and then closes with
// true. A failure shows its message, if any, for 4 seconds.
QCoro::Task<> FormulaireTravailleur::lancerEnregistrement()
{
    if (m_state->occupe())
        co_return;
    QPointer<FormulaireTravailleur> self(this);
    tenir(true);
    const FormulaireTravailleurState::Bilan resultat = co_await m_state->enregistrer();
    if (!self)
        co_return;
    m_bilan = resultat;
    if (resultat.resultat == FormulaireTravailleurState::Resultat::EnCours)
        co_return;
    tenir(false);
    if (resultat.reussi()) {
        Q_EMIT enregistre(resultat);
        done(true);
        co_return;
    }
    if (!resultat.message.isEmpty()) {
        SnackBarOptions options;
        options.durationMs = 4000;
        SnackBar::show(this, resultat.message, resultat.genre, options);
    }
}

QCoro::Task<> FormulaireTravailleur::lancerSuppressionCompte()
{
    // Nothing to do without a linked account, or while a save or delete is running.
    if (!m_state->compteLie() || m_state->occupe())
        co_return;
    QPointer<FormulaireTravailleur> self(this);
    const QString login = m_state->compteLie()->login();
    const bool confirme =
        co_await confirmDialog(this, QStringLiteral("Supprimer le compte\u00A0?"),
                               QStringLiteral("Supprimer le compte «\u00A0") + login
                                   + QStringLiteral("\u00A0»\u00A0? Cette action est irréversible."),
                               QStringLiteral("Supprimer"), true);
    // The confirmation is awaited, so the dialog may be gone when it returns.
    if (!self || !confirme)
        co_return;
    tenir(true);
    const FormulaireTravailleurState::Bilan resultat = co_await m_state->supprimerCompte();
    if (!self)
        co_return;
    tenir(false);
    // A successful delete carries no message, so only failures show a snack bar.
    if (!resultat.message.isEmpty())
        SnackBar::show(this, resultat.message, resultat.genre);
    // Rebuilt whatever the result, so the account part shows what the state now holds.
    construirePartieCompte();
}
