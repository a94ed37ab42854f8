/*
 * Implements the settings screen. ParametresPageState holds five editable string lists read from
 * MagasinParametres, plus the actions behind the screen's buttons. Two constant tables, indexed by
 * the Liste and Section enums, supply each list's keys, texts and badge and each section's key,
 * title and icon. Each change to the state emits changed. The page then rebuilds its whole scroll
 * content from the state, keeping the scroll position. Editing a list opens a dialog through the
 * host, applies the change in memory, shows it, and saves the joined list; if saving fails, the
 * lists are reloaded. DialogueSaisie takes one text, and DialogueMotDePasse takes the three
 * password fields.
 */
#include "screens/settings/parametres_page.h"

#include "database/magasin_parametres.h"
#include "database/raison_sqlite.h"
#include "models/identifiant.h"
#include "screens/registre_ecrans.h"
#include "services/auth_service.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "services/email_service.h"
#include "services/smtp_client.h"
#include "services/sync_service.h"
#include "widgets/champ_libelle.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <iterator>

namespace {

constexpr QRgb gris = Theme::grey600;
constexpr QRgb orangeFonce = Theme::deepOrange;
constexpr QRgb bleu = 0xFF1976D2;
constexpr QRgb bleuPale = Theme::blue50;

// The round badge in front of each list item: its background colour, its text or icon colour, and
// its icon name.
struct Pastille
{
    QRgb fond;
    QRgb encre;
    // Empty: the item's position from 1.
    const char *icone;
};

// What sets one list editor apart from another, in the order of ParametresPageState::Liste.
struct DescriptionListe
{
    // The settings key that the list is read from and written to.
    const char *cle;
    // Used when the store has no value for the key. An empty text gives an empty list.
    const char *valeurParDefaut;
    const char *titreAjout;
    const char *libelleAjout;
    const char *titreModification;
    const char *libelleModification;
    // The start of the delete confirmation. The item and "\" ?" are appended to it in supprimer.
    const char *question;
    Pastille pastille;
    // Null: the sender's line.
    const char *note;
};

// Entries are read by int(Liste), so their order must follow the enum. The static_assert below
// checks only the count.
constexpr DescriptionListe descriptionsListes[] = {
    {"societes", "", "Ajouter une société", "Nom de la société", "Modifier la société", "Nom de la société",
     "Supprimer la société \"", {bleuPale, bleu, ""}, "Liste des sociétés proposées lors de l'ajout d'un travailleur."},
    {"types_incidents_bovins", "", "Ajouter un type d'incident", "Type d'incident (ex: boiterie, blessure)",
     "Modifier l'incident", "Type d'incident", "Supprimer l'incident \"", {0xFFFFF3E0, Theme::orange900, ""},
     "Types d'incidents proposés lors de l'enregistrement des bovins journaliers."},
    {"types_absences", "Congé;Maladie;Sans solde;Autre", "Ajouter un type d'absence",
     "Nom du type (ex: Congé parental)", "Modifier le type", "Nom du type", "Supprimer le type \"",
     {0xFFE8EAF6, 0xFF3949AB, ""}, "Types proposés lors de la planification des congés/absences."},
    {"email_destinataires", "", "Ajouter un email", "Adresse email", "Modifier l'email", "Adresse email",
     "Supprimer l'email \"", {Theme::green50, 0xFF388E3C, "email"}, nullptr},
    {"visa_email_destinataires", "", "Ajouter un email VISA", "Adresse email", "Modifier l’email VISA",
     "Adresse email", "Supprimer l’email \"", {0xFFFFF8E1, Theme::amber700, "alternate_email"},
     "Ces adresses reçoivent les rappels A1, LIMOSA et contrat."},
};
// Checks the count only; a wrong order would still compile.
static_assert(std::size(descriptionsListes) == ParametresPageState::listes.size());

const DescriptionListe &description(ParametresPageState::Liste liste) { return descriptionsListes[int(liste)]; }

// The same for the sections, in the order of ParametresPageState::Section.
struct DescriptionSection
{
    // Empty: shown to every account.
    const char *cle;
    const char *titre;
    const char *icone;
};

// Entries are read by int(Section). The first one has an empty key, which sectionVisible never
// looks up.
constexpr DescriptionSection descriptionsSections[] = {
    {"", "Mon compte", "person"},
    {"parametres_societes", "Sociétés", "business"},
    {"parametres_incidents", "Types d'incidents bovins", "warning"},
    {"parametres_absences", "Types d'absences", "event_busy"},
    {"parametres_feries", "Jours fériés", "event"},
    {"parametres_emails", "Destinataires notifications absence", "email"},
    {"parametres_visa", "Destinataires gestion VISA", "badge"},
    {"parametres_db", "Accès base de données", "storage"},
};
static_assert(std::size(descriptionsSections) == ParametresPageState::sections.size());

const DescriptionSection &description(ParametresPageState::Section section)
{
    return descriptionsSections[int(section)];
}

// An empty text gives a null string, as the lists' and sections' defaults always were.
QString utf8(const char *texte) { return *texte == '\0' ? QString() : QString::fromUtf8(texte); }

QString noteListe(ParametresPageState::Liste liste)
{
    const char *note = description(liste).note;
    // The emails list has no note of its own, so it shows the configured sender.
    return note ? utf8(note) : ParametresPageState::texteExpediteur();
}

QLabel *noteGrise(const QString &texte, QWidget *parent)
{
    auto *l = new Etiquette(texte, parent);
    l->setObjectName(QStringLiteral("note"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 12px;"));
    return l;
}

QPushButton *boutonContour(const QString &nom, const QString &icone, const QString &texte, QWidget *parent)
{
    const QColor couleur = Theme::primary();
    auto *b = new QPushButton(materialIcon(icone, couleur, 18), texte, parent);
    b->setObjectName(nom);
    b->setMinimumHeight(40);
    // The disabled rule greys the text and border, for example on the add button before the lists
    // have loaded.
    b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %2;"
                                    " border-radius: 20px; padding: 0 16px; font-weight: 600; }"
                                    "QPushButton:disabled { color: " THEME_CSS_GREY500 "; border-color: " THEME_CSS_GREY300 "; }")
                         .arg(couleur.name(), Theme::outline().name()));
    return b;
}

// A tappable card: icon, title, small subtitle, chevron.
QPushButton *carteAction(const QString &nom, const QString &icone, QColor couleur, const QString &titre,
                         const QString &sousTitre, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(nom);
    b->setAccessibleName(titre);
    b->setMinimumHeight(64);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton#%1 { background: white; border: 1px solid " THEME_CSS_GREY300 ";"
                                    " border-radius: 12px; text-align: left; }"
                                    "QPushButton#%1:hover { background: " THEME_CSS_GREY100 "; }")
                         .arg(nom));
    // The icon and texts are laid out inside the button itself.
    auto *ligne = new QHBoxLayout(b);
    ligne->setContentsMargins(16, 10, 12, 10);
    ligne->setSpacing(14);
    auto *i = new Etiquette(b);
    i->setPixmap(materialPixmap(icone, couleur, 26, b->devicePixelRatioF()));
    // Each child label lets mouse events through, so a press anywhere on the card reaches the
    // button and fires clicked.
    i->setAttribute(Qt::WA_TransparentForMouseEvents);
    ligne->addWidget(i);
    auto *textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto *t = new Etiquette(titre, b);
    t->setObjectName(QStringLiteral("titre"));
    t->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY900 "; font-weight: 600;"));
    t->setAttribute(Qt::WA_TransparentForMouseEvents);
    textes->addWidget(t);
    auto *s = new Etiquette(sousTitre, b);
    s->setObjectName(QStringLiteral("sousTitre"));
    s->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 12px;"));
    s->setAttribute(Qt::WA_TransparentForMouseEvents);
    textes->addWidget(s);
    ligne->addLayout(textes, 1);
    auto *chevron = new Etiquette(b);
    chevron->setPixmap(materialPixmap(QStringLiteral("chevron_right"), QColor(gris), 24, b->devicePixelRatioF()));
    chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
    ligne->addWidget(chevron);
    return b;
}

// The item at `index` if it is still `element`, else the first item equal to it: the list
// may have moved while a dialog was open. -1 when it is gone.
int positionActuelle(const QStringList &liste, int index, const QString &element)
{
    // For example, in A, B, C with index 1 and element B, the result is 1. If A was deleted while
    // the dialog was open, index 1 now holds C, so B is found again at 0.
    if (index >= 0 && index < liste.size() && liste[index] == element)
        return index;
    // With duplicates, the first equal item wins. The result is -1 if the item is gone.
    return int(liste.indexOf(element));
}

} // namespace

// ---- State ----

ParametresPageState::ParametresPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_chargeur(this)
{
}

// Each key is non-empty, so this always gives a real text.
QString ParametresPageState::cle(Liste liste)
{
    return utf8(description(liste).cle);
}

QString ParametresPageState::valeurParDefaut(Liste liste)
{
    // Only the absence types have a non-empty default. The other lists get a null string.
    return utf8(description(liste).valeurParDefaut);
}

QString ParametresPageState::texteAjout(Liste liste)
{
    return textes(liste).titreAjout;
}

// These two lists get an email keyboard and go through the sender's address check.
bool ParametresPageState::estAdresse(Liste liste)
{
    return liste == Liste::emails || liste == Liste::emailsVisa;
}

ParametresPageState::Textes ParametresPageState::textes(Liste liste)
{
    const DescriptionListe &d = description(liste);
    return {utf8(d.titreAjout), utf8(d.libelleAjout), utf8(d.titreModification), utf8(d.libelleModification),
            utf8(d.question)};
}

QString ParametresPageState::cleSection(Section section)
{
    // "Mon compte" has an empty key and gives a null string.
    return utf8(description(section).cle);
}

QString ParametresPageState::titreSection(Section section)
{
    return utf8(description(section).titre);
}

QString ParametresPageState::iconeSection(Section section)
{
    return utf8(description(section).icone);
}

// "Mon compte" is shown to everyone and every section is shown to an admin. Any other section
// depends on the account's rights for its key.
bool ParametresPageState::sectionVisible(Section section)
{
    if (section == Section::monCompte)
        return true;
    const AuthService &auth = AuthService::instance();
    const auto &compte = auth.utilisateurCourant();
    if (compte && compte->estAdmin())
        return true;
    return auth.canSeeOnglet(cleSection(section));
}

QString ParametresPageState::texteExpediteur()
{
    // The sender is read from the email service's SMTP settings each time the page is built.
    const QString expediteur = EmailService::smtpServer().expediteur;
    return QStringLiteral("Envoi depuis ")
           + (expediteur.isEmpty() ? QStringLiteral("(expéditeur non configuré)") : expediteur);
}

QString ParametresPageState::adresseSansIdentifiants(const QString &adresse)
{
    // Credentials sit between "://" (or the start, if there is none) and the first "/", "?" or "#"
    // after that point.
    const qsizetype schema = adresse.indexOf(QStringLiteral("://"));
    const qsizetype debut = schema < 0 ? 0 : schema + 3;
    qsizetype fin = adresse.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype i = adresse.indexOf(c, debut);
        if (i >= 0 && i < fin)
            fin = i;
    }
    if (fin <= debut)
        return adresse;
    // A password may hold an "@" of its own: the host follows the last one.
    const qsizetype arobase = adresse.lastIndexOf(QLatin1Char('@'), fin - 1);
    // With no "@" before the path, there are no credentials, and the address is returned as given.
    if (arobase < debut)
        return adresse;
    return adresse.left(debut) + adresse.mid(arobase + 1);
}

void ParametresPageState::message(const QString &texte, SnackKind genre, int dureeMs, SnackPlacement placement)
{
    SnackBarOptions options;
    options.durationMs = dureeMs;
    options.placement = placement;
    // This screen's messages follow one another.
    options.queued = true;
    m_hote->message(texte, genre, options);
}

void ParametresPageState::initState()
{
    // Started without waiting. The result arrives through changed.
    lancer(chargerParametres());
}

QCoro::Task<void> ParametresPageState::chargerParametres()
{
    // The loader's three callbacks are: read every value, apply the values, and report a failure.
    co_await m_chargeur.charger<std::array<QString, 5>>(
        []() -> QCoro::Task<std::array<QString, 5>> {
            std::array<QString, 5> valeurs;
            // The keys are read one after another, in enum order. A missing key falls back to its
            // default.
            for (const Liste l : listes) {
                const std::optional<QString> valeur = co_await MagasinParametres::instance().getParametre(cle(l));
                valeurs[int(l)] = valeur.value_or(valeurParDefaut(l));
            }
            co_return valeurs;
        },
        [this](std::array<QString, 5> valeurs) {
            for (const Liste l : listes)
                m_listes[int(l)] = decouperListeNettoyee(valeurs[int(l)]);
            // m_charge controls the add buttons and lets ajouter, modifier and supprimer act.
            m_charge = true;
            Q_EMIT changed();
        },
        [this](const QString &raison) {
            // After a failed load, the lists can no longer be edited; the three edit methods
            // return at once.
            m_charge = false;
            Q_EMIT changed();
            // A store that answers at once fails the load inside the screen's constructor, before
            // the screen is on the stack: the snack bar waits for the next turn of the event loop.
            QTimer::singleShot(0, this, [this, texte = QStringLiteral("Erreur : ") + raison] {
                message(texte, SnackKind::Error);
            });
        });
}

QCoro::Task<std::optional<QString>> ParametresPageState::showInputDialog(QString titre, QString libelle,
                                                                         std::optional<QString> initialValue,
                                                                         QString keyboardType)
{
    auto *dialogue = new DialogueSaisie(titre, libelle, initialValue.value_or(QString()),
                                        keyboardType == QStringLiteral("email"));
    const QVariant resultat = co_await m_hote->executer(dialogue);
    std::optional<QString> texte;
    // Cancel closes with a null QVariant, which becomes nullopt. OK closes with the trimmed text.
    if (!resultat.isNull())
        texte = resultat.toString();
    co_return texte;
}

QCoro::Task<std::optional<QString>> ParametresPageState::saisir(Liste liste, QString titre, QString libelle,
                                                                std::optional<QString> initial)
{
    QPointer<ParametresPageState> self(this);
    std::optional<QString> texte = co_await showInputDialog(titre, libelle, initial,
                                                            estAdresse(liste) ? QStringLiteral("email")
                                                                              : QStringLiteral("text"));
    // The address is checked again here, so a list of addresses never gets text the sender would
    // refuse, whatever the dialog let through.
    if (!self || !texte || (estAdresse(liste) && !SmtpClient::adresseValide(*texte)))
        co_return std::nullopt;
    co_return texte;
}

QCoro::Task<void> ParametresPageState::ajouter(Liste liste)
{
    if (!m_charge)
        co_return;
    const Textes t = textes(liste);
    const std::optional<QString> texte = co_await saisir(liste, t.titreAjout, t.libelleAjout, std::nullopt);
    if (!texte)
        co_return;
    // The new item is shown at once, through changed, before it is written.
    m_listes[int(liste)].append(*texte);
    Q_EMIT changed();
    co_await sauvegarder(liste);
}

QCoro::Task<void> ParametresPageState::modifier(Liste liste, int index)
{
    if (!m_charge || index < 0 || index >= m_listes[int(liste)].size())
        co_return;
    // The old text is kept so the item can be found again once the dialog has closed.
    const QString ancien = m_listes[int(liste)][index];
    const Textes t = textes(liste);
    const std::optional<QString> texte = co_await saisir(liste, t.titreModification, t.libelleModification, ancien);
    if (!texte)
        co_return;
    // The list may have changed while the dialog was open. The edit goes to the item that still
    // holds the old text, or is dropped if that item is gone.
    const int position = positionActuelle(m_listes[int(liste)], index, ancien);
    if (position < 0)
        co_return;
    m_listes[int(liste)][position] = *texte;
    Q_EMIT changed();
    co_await sauvegarder(liste);
}

QCoro::Task<void> ParametresPageState::supprimer(Liste liste, int index)
{
    if (!m_charge || index < 0 || index >= m_listes[int(liste)].size())
        co_return;
    QPointer<ParametresPageState> self(this);
    const QString element = m_listes[int(liste)][index];
    // A local copy of the host keeps it alive through the await, even if this state is destroyed
    // before the answer.
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool oui = co_await hote->confirmer(QStringLiteral("Supprimer"),
                                              textes(liste).question + element + QStringLiteral("\" ?"),
                                              QStringLiteral("Supprimer"), true);
    if (!self || !oui)
        co_return;
    // The same re-lookup as in modifier, so a deletion never removes a different item that has
    // moved into its index.
    const int position = positionActuelle(m_listes[int(liste)], index, element);
    if (position < 0)
        co_return;
    m_listes[int(liste)].removeAt(position);
    Q_EMIT changed();
    co_await sauvegarder(liste);
}

QCoro::Task<void> ParametresPageState::sauvegarder(Liste liste)
{
    QPointer<ParametresPageState> self(this);
    // The whole list is written as one value under its key.
    const QString valeur = joindreListe(m_listes[int(liste)]);
    const Resultat<> ecrit = co_await resultatDe(MagasinParametres::instance().setParametre(cle(liste), valeur));
    if (ecrit)
        co_await apresEcriture(Ecriture::SetParametre);
    if (!self)
        co_return;
    if (ecrit) {
        message(QStringLiteral("Paramètres sauvegardés"), SnackKind::Success);
        co_return;
    }
    message(QStringLiteral("Erreur : ") + ecrit.erreur(), SnackKind::Error);
    // The lists showed the change before it was written: they show what is stored again.
    co_await chargerParametres();
}

QCoro::Task<void> ParametresPageState::envoyerEmailTest()
{
    // Only the first address is tested.
    if (emails().isEmpty()) {
        message(QStringLiteral("Aucun destinataire configuré"), SnackKind::Warning);
        co_return;
    }
    QPointer<ParametresPageState> self(this);
    SnackBarOptions options;
    options.progress = true;
    // Held until the reply: a slow server must not leave the user without news.
    options.durationMs = 0;
    const QPointer<SnackBar> attente =
        m_hote->messageTenu(QStringLiteral("Envoi du mail de test..."), SnackKind::Info, options);
    const QString premier = emails().first();
    const QString retour = co_await EmailService::instance().envoyerEmailTest(premier);
    if (attente)
        attente->close();
    if (!self)
        co_return;
    // The reply is reported as an error when its text starts with "Erreur", and as a success
    // otherwise.
    message(retour, retour.startsWith(QStringLiteral("Erreur")) ? SnackKind::Error : SnackKind::Success);
}

QCoro::Task<void> ParametresPageState::envoyerEmailTestVisa()
{
    if (emailsVisa().isEmpty()) {
        // The VISA test has no waiting message. Its messages use the full width.
        message(QStringLiteral("Aucun destinataire VISA configuré"), SnackKind::Warning, 4000, SnackPlacement::FullWidth);
        co_return;
    }
    QPointer<ParametresPageState> self(this);
    const QString premier = emailsVisa().first();
    const QString retour = co_await EmailService::instance().envoyerEmailTest(premier);
    if (!self)
        co_return;
    message(retour, retour.startsWith(QStringLiteral("Erreur")) ? SnackKind::Error : SnackKind::Success, -1,
            SnackPlacement::FullWidth);
}

QCoro::Task<void> ParametresPageState::testerAccesDb()
{
    QPointer<ParametresPageState> self(this);
    SnackBarOptions options;
    options.progress = true;
    options.durationMs = 0;
    const QPointer<SnackBar> attente =
        m_hote->messageTenu(QStringLiteral("Test de connexion au serveur..."), SnackKind::Info, options);
    // A local SyncService is enough here: it is used only for this one check and for the address
    // it shows.
    SyncService service;
    const bool connecte = co_await service.estConnecte();
    if (attente)
        attente->close();
    if (!self)
        co_return;
    // Credentials are removed from the address before it appears in a message.
    const QString adresse = adresseSansIdentifiants(service.urlAffichee());
    if (connecte)
        message(QStringLiteral("✓ Connexion au serveur réussie — ") + adresse, SnackKind::Success, 5000);
    else
        message(QStringLiteral("✗ Serveur injoignable — ") + adresse, SnackKind::Error, 5000);
}

QCoro::Task<void> ParametresPageState::changerMotDePasse()
{
    const std::optional<UtilisateurApp> courant = AuthService::instance().utilisateurCourant();
    if (!courant)
        co_return;
    // The account is copied now, so a later change of the current user does not change which
    // account is being edited.
    const UtilisateurApp compte = *courant;
    QPointer<ParametresPageState> self(this);
    auto *dialogue = new DialogueMotDePasse;
    QPointer<DialogueMotDePasse> garde(dialogue);
    // Each press of "Enregistrer" starts its own submission. The dialog stays open until one of
    // them succeeds, so a mistake can be corrected and tried again.
    connect(dialogue, &DialogueMotDePasse::enregistrer, this, [this, garde, compte] {
        if (garde)
            lancer(soumettreMotDePasse(garde, compte));
    });
    // The wait ends when the dialog closes, whether by cancel or by a successful save.
    co_await m_hote->executer(dialogue);
}

QCoro::Task<void> ParametresPageState::soumettreMotDePasse(QPointer<DialogueMotDePasse> dialogue, UtilisateurApp compte)
{
    if (!dialogue)
        co_return;
    // Taken as typed: a space is part of the password.
    const QString ancien = dialogue->champ(DialogueMotDePasse::ancien)->text();
    const QString nouveau = dialogue->champ(DialogueMotDePasse::nouveau)->text();
    const QString confirmation = dialogue->champ(DialogueMotDePasse::confirmation)->text();
    const bool enregistre = co_await enregistrerMotDePasse(compte, ancien, nouveau, confirmation);
    // The dialog may have closed or been destroyed during the save, so it is checked again before
    // done().
    if (enregistre && dialogue && dialogue->isOpen())
        dialogue->done();
}

QCoro::Task<bool> ParametresPageState::enregistrerMotDePasse(UtilisateurApp compte, QString ancien, QString nouveau,
                                                             QString confirmation)
{
    // Checked in this order: empty fields, wrong old password, then mismatch. An empty
    // confirmation with a filled new password fails at the mismatch check.
    if (ancien.isEmpty() || nouveau.isEmpty()) {
        message(QStringLiteral("Tous les champs sont obligatoires"), SnackKind::Error, 4000, SnackPlacement::FullWidth);
        co_return false;
    }
    // The old password is checked against the hash held in the copied account, not against a fresh
    // read.
    if (AuthService::hashMotDePasse(ancien) != compte.motDePasseHash()) {
        message(QStringLiteral("Ancien mot de passe incorrect"), SnackKind::Error, 4000, SnackPlacement::FullWidth);
        co_return false;
    }
    if (nouveau != confirmation) {
        message(QStringLiteral("Les mots de passe ne correspondent pas"), SnackKind::Error, 4000, SnackPlacement::FullWidth);
        co_return false;
    }
    QPointer<ParametresPageState> self(this);
    std::optional<UtilisateurApp> relu;
    std::optional<QString> panne;
    try {
        // An exception becomes an error message. A null result means no row was changed, which is
        // reported as "Utilisateur introuvable".
        relu = co_await MagasinParametres::instance().changerMotDePasseHash(compte.id(),
                                                                           AuthService::hashMotDePasse(nouveau));
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    }
    const bool enregistre = !panne && relu.has_value();
    if (enregistre)
        co_await apresEcriture(Ecriture::Utilisateur);
    if (enregistre) {
        // The held account follows its row as stored now, rights included.
        AuthService &auth = AuthService::instance();
        // The held session is updated only if it is still the same account that was edited.
        if (auth.utilisateurCourant() && auth.utilisateurCourant()->id() == compte.id())
            auth.setUtilisateurCourant(*relu);
    }
    // The result is still returned when the screen is gone, so the dialog can close. Only the
    // message is skipped.
    if (!self)
        co_return enregistre;
    if (panne)
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error, 4000, SnackPlacement::FullWidth);
    else if (!relu)
        message(QStringLiteral("Utilisateur introuvable"), SnackKind::Error, 4000, SnackPlacement::FullWidth);
    else
        message(QStringLiteral("Mot de passe modifié avec succès"), SnackKind::Success, 4000, SnackPlacement::FullWidth);
    co_return enregistre;
}

// ---- Input dialog ----

DialogueSaisie::DialogueSaisie(const QString &titre, const QString &libelle, const QString &initial, bool adresse,
                               QWidget *parent)
    : ModalDialog(titre, parent), m_adresse(adresse)
{
    setObjectName(QStringLiteral("dialogueSaisie"));
    setPanelWidth(380);
    QWidget *p = panel();
    auto *etiquette = new Etiquette(libelle, p);
    etiquette->setObjectName(QStringLiteral("libelle"));
    etiquette->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY700 "; font-size: 12px;"));
    contentLayout()->addWidget(etiquette);
    m_champ = new QLineEdit(initial, p);
    setInitialFocus(m_champ);
    m_champ->setObjectName(QStringLiteral("saisie"));
    m_champ->setAccessibleName(libelle);
    m_champ->setMinimumHeight(40);
    // Email hints only change the virtual keyboard. valider still checks the address.
    if (adresse)
        m_champ->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    contentLayout()->addWidget(m_champ);
    m_erreur = new Etiquette(p);
    m_erreur->setObjectName(QStringLiteral("erreurSaisie"));
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: " THEME_CSS_ERROR ";"));
    m_erreur->hide();
    contentLayout()->addWidget(m_erreur);
    // The null result tells showInputDialog that the entry was cancelled.
    addButton(QStringLiteral("Annuler"), QVariant());
    addActionButton(QStringLiteral("OK"), [this] { valider(); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("ok"));
    // The error is hidden as soon as the user edits the field again.
    connect(m_champ, &QLineEdit::textEdited, m_erreur, &QLabel::hide);
}

void DialogueSaisie::valider()
{
    // The text is trimmed before it is checked and returned. A blank entry leaves the dialog open
    // with no message.
    const QString texte = m_champ->text().trimmed();
    if (texte.isEmpty())
        return;
    // The sender's own check: an address it would refuse never reaches the setting.
    if (m_adresse && !SmtpClient::adresseValide(texte)) {
        m_erreur->setText(QStringLiteral("Adresse email invalide (une seule adresse, sans espace ni « ; »)"));
        m_erreur->show();
        return;
    }
    done(texte);
}

// ---- Password dialog ----

DialogueMotDePasse::DialogueMotDePasse(QWidget *parent) : ModalDialog(QStringLiteral("Changer le mot de passe"), parent)
{
    setObjectName(QStringLiteral("dialogueMotDePasse"));
    setPanelWidth(400);
    QWidget *p = panel();
    // One row per field: its index in m_champs and m_yeux, its label, and its object name.
    const struct
    {
        Champ champ;
        const char *libelle;
        const char *nom;
    } champs[] = {
        {ancien, "Ancien mot de passe", "ancien"},
        {nouveau, "Nouveau mot de passe", "nouveau"},
        {confirmation, "Confirmer le nouveau mot de passe", "confirmation"},
    };
    for (const auto &c : champs) {
        auto *champ = new QLineEdit(p);
        champ->setObjectName(QString::fromLatin1(c.nom));
        champ->setMinimumHeight(44);
        champ->setEchoMode(QLineEdit::Password);
        champ->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        // A trailing action in each field shows or hides the typed text, for that field only.
        QAction *oeil = champ->addAction(QIcon(), QLineEdit::TrailingPosition);
        oeil->setObjectName(QStringLiteral("oeil_") + QString::fromLatin1(c.nom));
        const Champ quel = c.champ;
        // The field's index is captured by value, so each eye toggles only its own field.
        connect(oeil, &QAction::triggered, this, [this, quel] { basculer(quel); });
        m_champs[c.champ] = champ;
        m_yeux[c.champ] = oeil;
        oeilAtteignable(champ, oeil);
        ajouterAvecLibelle(contentLayout(), QString::fromUtf8(c.libelle), champ);
    }
    for (int c = 0; c < 3; ++c) {
        // All fields start hidden, with the "visibility" icon and the "Afficher" tooltip. basculer
        // flips each one.
        m_yeux[c]->setIcon(materialIcon(QStringLiteral("visibility"), QColor(gris), 20));
        m_yeux[c]->setToolTip(QStringLiteral("Afficher"));
    }
    addButton(QStringLiteral("Annuler"), QVariant());
    addActionButton(QStringLiteral("Enregistrer"), [this] { Q_EMIT enregistrer(); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("enregistrer"));
}

void DialogueMotDePasse::basculer(Champ c)
{
    // The icon and tooltip follow the new state. Once the text is shown, the eye offers "Masquer".
    m_visibles[c] = !m_visibles[c];
    m_champs[c]->setEchoMode(m_visibles[c] ? QLineEdit::Normal : QLineEdit::Password);
    m_yeux[c]->setIcon(
        materialIcon(m_visibles[c] ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), QColor(gris), 20));
    m_yeux[c]->setToolTip(m_visibles[c] ? QStringLiteral("Masquer") : QStringLiteral("Afficher"));
}

// ---- Screen ----

ParametresPage::ParametresPage(QWidget *parent) : QWidget(parent), m_state(new ParametresPageState(HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("parametresPage"));
    const auto [racine, barre] = cadreEcran(this, titre(), Theme::primary());

    m_corps = corpsAvecChargement(this);
    m_defilement = zoneDefilante(m_corps);
    m_corps->addWidget(m_defilement);
    racine->addWidget(m_corps, 1);

    // Each change to the state rebuilds the page.
    connect(m_state, &ParametresPageState::changed, this, &ParametresPage::build);
    // The first build runs before loading starts, so the loading page is shown until changed
    // arrives.
    build();
    m_state->initState();
}

QWidget *ParametresPage::buildSectionTitle(const QString &icone, const QString &titre, QWidget *parent)
{
    auto *tete = new QWidget(parent);
    auto *ligne = new QHBoxLayout(tete);
    ligne->setContentsMargins(0, 4, 0, 4);
    ligne->setSpacing(10);
    auto *i = new Etiquette(tete);
    i->setPixmap(materialPixmap(icone, Theme::primary(), 22, tete->devicePixelRatioF()));
    ligne->addWidget(i);
    auto *t = new Etiquette(titre, tete);
    t->setObjectName(QStringLiteral("titreSection"));
    t->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 16px;"));
    ligne->addWidget(t, 1);
    return tete;
}

void ParametresPage::build()
{
    // Page 0 is the loading view, and page 1 the scroll area.
    if (m_state->loading()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    using S = ParametresPageState::Section;
    using L = ParametresPageState::Liste;
    // Read before the old content is removed, so the new content can be scrolled back to it.
    const int defilementAvant = m_defilement->verticalScrollBar()->value();
    auto *contenu = new QWidget;
    contenu->setObjectName(QStringLiteral("contenuParametres"));
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 24);
    colonne->setSpacing(8);
    QPointer<ParametresPageState> state(m_state);
    // An outlined button under the section that runs `action` while the state lives.
    const auto outil = [&](const QString &nom, const QString &icone, const QString &texte,
                           QCoro::Task<void> (ParametresPageState::*action)()) {
        QPushButton *bouton = boutonContour(nom, icone, texte, contenu);
        connect(bouton, &QPushButton::clicked, m_state, [state, action] {
            if (state)
                lancer((state.data()->*action)());
        });
        colonne->addWidget(bouton);
    };
    // Separators go only between visible sections, so hidden sections leave no double lines.
    bool premiere = true;
    for (const S section : ParametresPageState::sections) {
        if (!ParametresPageState::sectionVisible(section))
            continue;
        if (!premiere) {
            auto *trait = new QFrame(contenu);
            trait->setFrameShape(QFrame::HLine);
            trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
            colonne->addSpacing(8);
            colonne->addWidget(trait);
            colonne->addSpacing(8);
        }
        premiere = false;
        colonne->addWidget(buildSectionTitle(ParametresPageState::iconeSection(section),
                                             ParametresPageState::titreSection(section), contenu));
        switch (section) {
        case S::monCompte: {
            QPushButton *carte = carteAction(QStringLiteral("changerMotDePasse"), QStringLiteral("lock"), Theme::primary(),
                                             QStringLiteral("Changer le mot de passe"),
                                             QStringLiteral("Modifier votre mot de passe actuel"), contenu);
            connect(carte, &QPushButton::clicked, m_state, [state] {
                if (state)
                    lancer(state->changerMotDePasse());
            });
            colonne->addWidget(carte);
            break;
        }
        case S::societes:
            editeur(L::societes, contenu, colonne);
            break;
        case S::incidents:
            editeur(L::typesIncidents, contenu, colonne);
            break;
        case S::absences:
            editeur(L::typesAbsences, contenu, colonne);
            break;
        case S::feries: {
            QPushButton *carte = carteAction(QStringLiteral("gererJoursFeries"), QStringLiteral("event"),
                                             QColor(orangeFonce), QStringLiteral("Gérer les jours fériés"),
                                             QStringLiteral("Fériés belges & personnalisés"), contenu);
            // Opens the holidays screen on the stack that holds this page. Nothing happens outside
            // a ScreenStack.
            connect(carte, &QPushButton::clicked, this, [this] {
                if (ScreenStack *pile = ScreenStack::of(this))
                    RegistreEcrans::ouvrir(pile, Ecran::joursFeries);
            });
            colonne->addWidget(carte);
            break;
        }
        case S::emails: {
            editeur(L::emails, contenu, colonne);
            outil(QStringLiteral("envoyerEmailTest"), QStringLiteral("send"), QStringLiteral("Envoyer un email de test"),
                  &ParametresPageState::envoyerEmailTest);
            auto *info = new QFrame(contenu);
            info->setObjectName(QStringLiteral("infoEmails"));
            info->setStyleSheet(
                QStringLiteral("QFrame#infoEmails { background: " THEME_CSS_BLUE50 "; border-radius: 8px; }"));
            auto *ligne = new QHBoxLayout(info);
            ligne->setContentsMargins(12, 10, 12, 10);
            ligne->setSpacing(10);
            auto *icone = new Etiquette(info);
            icone->setPixmap(materialPixmap(QStringLiteral("info"), QColor(bleu), 20, info->devicePixelRatioF()));
            ligne->addWidget(icone, 0, Qt::AlignTop);
            auto *texte = new Etiquette(
                QStringLiteral("Lorsqu'un travailleur est marqué absent, un email est envoyé automatiquement aux "
                               "destinataires configurés. Si le réseau n'est pas disponible, l'email sera envoyé dès "
                               "que la connexion sera rétablie."),
                info);
            texte->setObjectName(QStringLiteral("texteInfo"));
            texte->setWordWrap(true);
            texte->setStyleSheet(QStringLiteral("color: #1976D2; font-size: 12px;"));
            ligne->addWidget(texte, 1);
            colonne->addWidget(info);
            break;
        }
        case S::visa: {
            editeur(L::emailsVisa, contenu, colonne);
            outil(QStringLiteral("envoyerEmailTestVisa"), QStringLiteral("send"),
                  QStringLiteral("Tester le premier destinataire"), &ParametresPageState::envoyerEmailTestVisa);
            break;
        }
        case S::db: {
            colonne->addWidget(noteGrise(QStringLiteral("Vérifie que l'application peut contacter le serveur."), contenu));
            outil(QStringLiteral("testerAccesDb"), QStringLiteral("network_check"),
                  QStringLiteral("Tester l'accès à la base de données"), &ParametresPageState::testerAccesDb);
            break;
        }
        }
    }
    colonne->addStretch(1);
    // The old content is hidden and deleted later rather than at once, because a button inside it
    // may be the one whose click led to this rebuild.
    if (QWidget *ancien = m_defilement->takeWidget()) {
        ancien->hide();
        ancien->deleteLater();
    }
    m_defilement->setWidget(contenu);
    m_contenu = contenu;
    m_corps->setCurrentIndex(1);
    // A rebuild after an edit keeps the place the user was looking at.
    QTimer::singleShot(0, m_defilement, [barre = QPointer<QScrollBar>(m_defilement->verticalScrollBar()),
                                         defilementAvant] {
        if (barre)
            barre->setValue(defilementAvant);
    });
}

void ParametresPage::editeur(ParametresPageState::Liste liste, QWidget *parent, QVBoxLayout *colonne)
{
    using L = ParametresPageState::Liste;
    colonne->addWidget(noteGrise(noteListe(liste), parent));
    // Cards are built from the list as it is now. Their indexes are fixed until the next rebuild.
    const QStringList &elements = m_state->liste(liste);
    const Pastille &p = description(liste).pastille;
    const bool infobulles = liste == L::emailsVisa;
    QPointer<ParametresPageState> state(m_state);
    for (int i = 0; i < elements.size(); ++i) {
        auto *carte = new Card(parent, 1);
        carte->setObjectName(QStringLiteral("carteElement"));
        // Tagging each card with its list's key lets cartes() find the cards of one list.
        carte->setProperty("cle", ParametresPageState::cle(liste));
        auto *ligne = new QHBoxLayout;
        ligne->setContentsMargins(12, 6, 6, 6);
        ligne->setSpacing(12);
        carte->contentLayout()->addLayout(ligne);
        auto *rond = new Etiquette(carte);
        rond->setObjectName(QStringLiteral("pastille"));
        rond->setFixedSize(32, 32);
        rond->setAlignment(Qt::AlignCenter);
        rond->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 16px; font-weight: bold;")
                                .arg(QColor(p.fond).name(), QColor(p.encre).name()));
        // An empty icon name puts the item's position from 1 in the badge. For example, the third
        // item shows "3".
        if (*p.icone == '\0')
            rond->setText(QString::number(i + 1));
        else
            rond->setPixmap(materialPixmap(utf8(p.icone), QColor(p.encre), 18, rond->devicePixelRatioF()));
        ligne->addWidget(rond);
        auto *texte = new Etiquette(elements[i], carte);
        texte->setObjectName(QStringLiteral("texte"));
        texte->setWordWrap(true);
        ligne->addWidget(texte, 1);
        auto *modifier = new QToolButton(carte);
        modifier->setObjectName(QStringLiteral("modifier"));
        modifier->setAutoRaise(true);
        modifier->setIcon(materialIcon(QStringLiteral("edit"), QColor(gris), 20));
        modifier->setAccessibleName(QStringLiteral("Modifier"));
        auto *supprimer = new QToolButton(carte);
        supprimer->setObjectName(QStringLiteral("supprimer"));
        supprimer->setAutoRaise(true);
        supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error), 20));
        supprimer->setAccessibleName(QStringLiteral("Supprimer"));
        // Only the VISA list's buttons get tooltips.
        if (infobulles) {
            modifier->setToolTip(QStringLiteral("Modifier"));
            supprimer->setToolTip(QStringLiteral("Supprimer"));
        }
        // The index captured here may be out of date by the time the edit is applied. modifier and
        // supprimer find the item again with positionActuelle.
        connect(modifier, &QToolButton::clicked, m_state, [state, liste, i] {
            if (state)
                lancer(state->modifier(liste, i));
        });
        connect(supprimer, &QToolButton::clicked, m_state, [state, liste, i] {
            if (state)
                lancer(state->supprimer(liste, i));
        });
        ligne->addWidget(modifier);
        ligne->addWidget(supprimer);
        colonne->addWidget(carte);
    }
    QPushButton *ajouter = boutonContour(QStringLiteral("ajouter_") + ParametresPageState::cle(liste),
                                         QStringLiteral("add"), ParametresPageState::texteAjout(liste), parent);
    // The add button stays disabled until the lists have loaded, and after a failed load.
    ajouter->setEnabled(m_state->charge());
    connect(ajouter, &QPushButton::clicked, m_state, [state, liste] {
        if (state)
            lancer(state->ajouter(liste));
    });
    colonne->addWidget(ajouter);
}

QStringList ParametresPage::titresSections() const
{
    QStringList titres;
    // Empty while the loading page is shown, even if old content still exists.
    if (!m_contenu || m_corps->currentIndex() != 1)
        return titres;
    for (const QLabel *l : m_contenu->findChildren<QLabel *>(QStringLiteral("titreSection")))
        titres << l->text();
    return titres;
}

QList<QWidget *> ParametresPage::cartes(ParametresPageState::Liste liste) const
{
    QList<QWidget *> resultat;
    if (!m_contenu)
        return resultat;
    const QString cle = ParametresPageState::cle(liste);
    // All cards in the content carry the same object name, so the list key is what tells them
    // apart.
    for (QWidget *w : m_contenu->findChildren<QWidget *>(QStringLiteral("carteElement")))
        if (w->property("cle").toString() == cle)
            resultat << w;
    return resultat;
}
