#include "services/auth_service.h"

#include "database/magasin_personnel.h"
#include "models/horodatage.h"
#include "models/identifiant.h"
#include "services/configuration.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Looks-alike characters (0/O, 1/l/I) left out: the password is read off a file by a person.
constexpr char alphabetMotDePasse[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
constexpr int longueurMotDePasseGenere = 20;

// Takes the file back to its size before our lines (-1: it did not exist).
void retirerComptesInitiaux(const QString &chemin, qint64 tailleAvant)
{
    if (tailleAvant < 0)
        QFile::remove(chemin);
    else
        QFile::resize(chemin, tailleAvant);
}

QString genererMotDePasse()
{
    constexpr int taille = sizeof(alphabetMotDePasse) - 1;
    QString resultat;
    resultat.reserve(longueurMotDePasseGenere);
    auto *aleatoire = QRandomGenerator::system();
    for (int i = 0; i < longueurMotDePasseGenere; ++i)
        resultat.append(QLatin1Char(alphabetMotDePasse[aleatoire->bounded(taille)]));
    return resultat;
}

// Appends the account to the owner-only file, on the disk before it returns; throws when it
// cannot be written. Returns the file's size before (-1 when there was no file).
qint64 noterCompteInitial(const QString &chemin, const QString &id, const QString &login, const QString &motDePasse)
{
    QDir().mkpath(QFileInfo(chemin).absolutePath());
    const qint64 avant = QFileInfo::exists(chemin) ? QFileInfo(chemin).size() : -1;
    const auto proprietaireSeul = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text, proprietaireSeul))
        throw std::runtime_error("Impossible d'écrire le fichier des comptes initiaux");
    // An existing file keeps owner-only rights even if someone widened them.
    fichier.setPermissions(proprietaireSeul);
    // The synchronised administrator becomes the plant's at the first synchronisation.
    const QString remplace = id == AuthService::idAdminParDefaut
                                 ? QStringLiteral("# Après la première synchronisation, le mot de passe de ce compte "
                                                  "est celui de l'usine (le serveur) s'il y en a déjà un : celui-ci "
                                                  "ne vaut alors plus.\n")
                                 : QString();
    const QString bloc = QStringLiteral("# %1 : compte %2 créé avec un mot de passe généré, à changer\n"
                                        "%5login=%3\nmot_de_passe=%4\n\n")
                             .arg(maintenantUtcIso(), id, login, motDePasse, remplace);
    const QByteArray octets = bloc.toUtf8();
    bool ecrit = fichier.write(octets) == octets.size() && fichier.flush();
#ifdef Q_OS_UNIX
    ecrit = ecrit && ::fsync(fichier.handle()) == 0;
#endif
    if (!ecrit) {
        fichier.close();
        retirerComptesInitiaux(chemin, avant);
        throw std::runtime_error("Impossible d'écrire le fichier des comptes initiaux");
    }
    return avant;
}

QCoro::Task<> creerCompteIntegre(QString id, QString login, std::optional<QString> motDePasseConfigure)
{
    MagasinPersonnel &db = MagasinPersonnel::instance();
    // Every installation creates the administrator under the same id: its copy never overrides
    // the plant's, so the first password set stands everywhere.
    UtilisateurApp::Options options{.estAdmin = true};
    if (id == AuthService::idAdminParDefaut)
        options.updatedAt = UtilisateurApp::stampIntegre;
    if (motDePasseConfigure) {
        co_await db.insertUtilisateur(UtilisateurApp(id, login, AuthService::hashMotDePasse(*motDePasseConfigure), options));
        co_return;
    }
    const QString motDePasse = genererMotDePasse();
    const QString chemin = AuthService::comptesInitiauxChemin();
    const UtilisateurApp compte(id, login, AuthService::hashMotDePasse(motDePasse), options);
    // The password is written inside the insert's transaction, once the row is in: a failed
    // insert writes nothing, a file that cannot be written undoes the insert, and a commit that
    // fails after the writing takes the lines out again.
    auto tailleAvant = std::make_shared<std::optional<qint64>>();
    try {
        co_await db.insertUtilisateur(compte, [=] { *tailleAvant = noterCompteInitial(chemin, id, login, motDePasse); });
    } catch (const std::exception &) {
        // The store's and the file's errors; the caller gets the same one.
        if (*tailleAvant)
            retirerComptesInitiaux(chemin, **tailleAvant);
        throw;
    }
}

bool contient(const std::optional<QString> &liste, const QString &element)
{
    return decouperListe(*liste).contains(element);
}

} // namespace

const QList<AuthService::Onglet> &AuthService::ongletsDisponibles()
{
    static const QList<Onglet> onglets = {
        {QStringLiteral("gestion_travailleurs"), QStringLiteral("Gestion des travailleurs")},
        {QStringLiteral("gestion_groupes"), QStringLiteral("Gestion des groupes")},
        {QStringLiteral("bovins"), QStringLiteral("Bovins journalier")},
        {QStringLiteral("dashboard"), QStringLiteral("Tableau de bord")},
        {QStringLiteral("historique"), QStringLiteral("Historique & Export")},
        {QStringLiteral("absences"), QStringLiteral("Congés & Absences")},
        {QStringLiteral("notifications"), QStringLiteral("Notifications email")},
        {QStringLiteral("visa"), QStringLiteral("VISA")},
        {QStringLiteral("non_en_ordre"), QStringLiteral("Travailleurs non en ordre")},
        {QStringLiteral("parametres"), QStringLiteral("Paramètres")},
        {QStringLiteral("parametres_societes"), QStringLiteral("Sociétés"), true},
        {QStringLiteral("parametres_incidents"), QStringLiteral("Types d'incidents bovins"), true},
        {QStringLiteral("parametres_absences"), QStringLiteral("Types d'absences"), true},
        {QStringLiteral("parametres_feries"), QStringLiteral("Jours fériés"), true},
        {QStringLiteral("parametres_emails"), QStringLiteral("Destinataires notification absence"), true},
        {QStringLiteral("parametres_visa"), QStringLiteral("Destinataires gestion VISA"), true},
        {QStringLiteral("parametres_db"), QStringLiteral("Accès base de données"), true},
    };
    return onglets;
}

QString AuthService::libelleOnglet(const QString &cle)
{
    for (const Onglet &onglet : ongletsDisponibles()) {
        if (onglet.cle == cle)
            return onglet.libelle;
    }
    return {};
}

AuthService &AuthService::instance()
{
    static AuthService *service = new AuthService; // lives as long as the process
    return *service;
}

QString AuthService::hashMotDePasse(const QString &motDePasse)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(motDePasse.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QCoro::Task<bool> AuthService::connecter(QString login, QString motDePasse)
{
    const std::optional<UtilisateurApp> compte =
        co_await MagasinPersonnel::instance().getUtilisateurParLogin(login);
    if (!compte || compte->motDePasseHash() != hashMotDePasse(motDePasse))
        co_return false;
    m_utilisateur = *compte;
    setModeDebugActif(compte->id() == idSuperAdmin);
    co_return true;
}

void AuthService::deconnecter()
{
    m_utilisateur.reset();
    setModeDebugActif(false);
    Q_EMIT deconnecte();
}

void AuthService::setUtilisateurCourant(std::optional<UtilisateurApp> utilisateur)
{
    m_utilisateur = std::move(utilisateur);
    setModeDebugActif(estSuperAdmin());
}

void AuthService::setModeDebugActif(bool actif)
{
    if (m_modeDebugActif == actif)
        return;
    m_modeDebugActif = actif;
    Q_EMIT modeDebugActifChanged();
}

bool AuthService::estSuperAdmin() const
{
    return m_utilisateur && m_utilisateur->id() == idSuperAdmin;
}

bool AuthService::canSeeOnglet(const QString &cle) const
{
    if (!m_utilisateur)
        return false;
    if (cle == ongletAccueil)
        return true;
    if (m_utilisateur->estAdmin())
        return true;
    if (cle == ongletApprobationConges)
        return m_utilisateur->estApprobateurConges();
    if (cle == ongletChangementMdp || cle == ongletMesConges)
        return m_utilisateur->estComptePersonnel();
    const auto &onglets = m_utilisateur->ongletsVisibles();
    return !onglets || contient(onglets, cle);
}

bool AuthService::canSeeGroupe(const QString &groupeId) const
{
    if (!m_utilisateur)
        return false;
    const auto &groupes = m_utilisateur->groupesVisibles();
    if (m_utilisateur->estAdmin() || !groupes)
        return true;
    return contient(groupes, groupeId);
}

bool AuthService::voitTousLesGroupes() const
{
    return m_utilisateur && (m_utilisateur->estAdmin() || !m_utilisateur->groupesVisibles());
}

bool AuthService::canSeeTravailleur(const QStringList &groupeIds) const
{
    if (!m_utilisateur)
        return false;
    const auto &groupes = m_utilisateur->groupesVisibles();
    if (m_utilisateur->estAdmin() || !groupes)
        return true;
    const QStringList visibles = decouperListe(*groupes);
    return std::any_of(groupeIds.cbegin(), groupeIds.cend(),
                       [&](const QString &id) { return visibles.contains(id); });
}

QString AuthService::comptesInitiauxChemin()
{
    return QFileInfo(Magasin::defaultFilePath()).absoluteDir().absoluteFilePath(
        QStringLiteral("comptes-initiaux.txt"));
}

QCoro::Task<> AuthService::initialiserAdminParDefaut()
{
    MagasinPersonnel &db = MagasinPersonnel::instance();
    const Configuration &configuration = Configuration::instance();

    const auto comptes = co_await db.getAllUtilisateurs();
    if (comptes.isEmpty()) {
        co_await creerCompteIntegre(idAdminParDefaut, configuration.adminLogin(),
                                    configuration.comptes.adminMotDePasse);
    }

    const QString loginSuperAdmin = configuration.superadminLogin();
    const auto superAdmin = co_await db.getUtilisateurParLogin(loginSuperAdmin);
    if (superAdmin)
        co_return;
    // Its row may still be there under another login: the insert would then add nothing,
    // and a generated password must not be written out for an account that does not get it.
    const auto tous = co_await db.getAllUtilisateurs();
    const bool idPris = std::any_of(tous.cbegin(), tous.cend(),
                                    [](const UtilisateurApp &u) { return u.id() == idSuperAdmin; });
    if (idPris)
        co_return;
    co_await creerCompteIntegre(idSuperAdmin, loginSuperAdmin, configuration.comptes.superadminMotDePasse);
}
