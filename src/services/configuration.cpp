#include "services/configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <memory>
#include <stdexcept>

namespace {

using Valeurs = QHash<QString, QString>; // "section/cle" -> value

// A small reader of our own rather than QSettings: QSettings turns commas into lists and
// reads ';' and '\' specially, which would mangle passwords and tokens.
// Format: "[section]", "cle = valeur"; lines starting with '#' or ';' are comments; the value
// is trimmed, and double quotes around it keep it exactly (spaces, '#', ';').
// No file is no configuration; a file that is there and cannot be read throws: taking it
// for no file would ignore its passwords and generate others.
Valeurs lireIni(const QString &chemin)
{
    Valeurs valeurs;
    const QFileInfo info(chemin);
    // A link to a file that is not there (an unmounted share) is not "no file".
    if (!info.exists() && !info.isSymLink())
        return valeurs;
    QFile fichier(chemin);
    const bool ouvert = fichier.open(QIODevice::ReadOnly);
    const QByteArray octets = ouvert ? fichier.readAll() : QByteArray();
    if (!ouvert || fichier.error() != QFileDevice::NoError) {
        const QString raison = info.isDir() ? QStringLiteral("c’est un dossier")
            : !info.exists()                ? QStringLiteral("le lien mène à %1, qui n’existe pas")
                                                  .arg(QDir::toNativeSeparators(info.symLinkTarget()))
                                            : fichier.errorString();
        throw std::runtime_error(QStringLiteral("Impossible de lire le fichier de configuration %1 : %2")
                                     .arg(QDir::toNativeSeparators(chemin), raison)
                                     .toStdString());
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texte = utf8(octets);
    QString section;
    const auto lignes = QStringView(texte).split(u'\n');
    for (QStringView ligne : lignes) {
        ligne = ligne.trimmed();
        if (ligne.startsWith(QChar(0xFEFF)))
            ligne = ligne.mid(1).trimmed();
        if (ligne.isEmpty() || ligne.startsWith(u'#') || ligne.startsWith(u';'))
            continue;
        if (ligne.startsWith(u'[')) {
            if (ligne.endsWith(u']'))
                section = ligne.mid(1, ligne.size() - 2).trimmed().toString().toLower();
            else
                section.clear(); // malformed header: ignore its keys rather than misfile them
            continue;
        }
        const qsizetype egal = ligne.indexOf(u'=');
        if (egal <= 0 || section.isEmpty())
            continue;
        const QString cle = ligne.left(egal).trimmed().toString().toLower();
        QStringView valeur = ligne.mid(egal + 1).trimmed();
        if (valeur.size() >= 2 && valeur.startsWith(u'"') && valeur.endsWith(u'"'))
            valeur = valeur.mid(1, valeur.size() - 2);
        valeurs.insert(section + u'/' + cle, valeur.toString());
    }
    return valeurs;
}

std::optional<QString> texte(const Valeurs &valeurs, const char *cle)
{
    const auto it = valeurs.constFind(QString::fromLatin1(cle));
    if (it == valeurs.cend() || it->isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<QString> chemin(const Valeurs &valeurs, const char *cle, const QDir &dossier)
{
    const auto valeur = texte(valeurs, cle);
    if (!valeur)
        return std::nullopt;
    return QDir::cleanPath(dossier.absoluteFilePath(*valeur));
}

std::optional<int> port(const Valeurs &valeurs, const char *cle)
{
    const auto valeur = texte(valeurs, cle);
    if (!valeur)
        return std::nullopt;
    bool ok = false;
    const int n = valeur->toInt(&ok);
    if (!ok || n < 1 || n > 65535)
        return std::nullopt;
    return n;
}

// Whole seconds; a bound keeps a typo from turning a deadline into hours.
std::optional<int> secondes(const Valeurs &valeurs, const char *cle)
{
    const auto valeur = texte(valeurs, cle);
    if (!valeur)
        return std::nullopt;
    bool ok = false;
    const int n = valeur->toInt(&ok);
    if (!ok || n < 1 || n > 3600)
        return std::nullopt;
    return n;
}

// Whole megabytes, up to 64 GB.
std::optional<int> megaoctets(const Valeurs &valeurs, const char *cle)
{
    const auto valeur = texte(valeurs, cle);
    if (!valeur)
        return std::nullopt;
    bool ok = false;
    const int n = valeur->toInt(&ok);
    if (!ok || n < 1 || n > 65536)
        return std::nullopt;
    return n;
}

std::unique_ptr<Configuration> &slot()
{
    static std::unique_ptr<Configuration> configuration;
    return configuration;
}

} // namespace

QString Configuration::cheminParDefaut()
{
    return QDir::current().absoluteFilePath(QStringLiteral("tavelin.ini"));
}

Configuration Configuration::depuisFichier(const QString &cheminFichier)
{
    const Valeurs v = lireIni(cheminFichier);
    const QDir dossier = QFileInfo(cheminFichier).absoluteDir();
    Configuration c;
    c.serveur.urlBase = texte(v, "serveur/url_base");
    c.serveur.jetonApi = texte(v, "serveur/jeton_api");
    c.serveur.certificatsCa = chemin(v, "serveur/certificats_ca", dossier);
    c.serveur.delaiSante = secondes(v, "serveur/delai_sante");
    c.serveur.delaiSynchronisation = secondes(v, "serveur/delai_synchronisation");
    c.serveur.delaiRemplacementConnexion = secondes(v, "serveur/delai_remplacement_connexion");
    c.serveur.tailleMaxReponseMo = megaoctets(v, "serveur/taille_max_reponse");
    c.miseAJour.flux = texte(v, "mise_a_jour/flux");
    c.smtp.serveur = texte(v, "smtp/serveur");
    c.smtp.port = port(v, "smtp/port");
    c.smtp.expediteur = texte(v, "smtp/expediteur");
    c.smtp.motDePasse = texte(v, "smtp/mot_de_passe");
    c.smtp.certificatsCa = chemin(v, "smtp/certificats_ca", dossier);
    c.smtp.delaiConnexion = secondes(v, "smtp/delai_connexion");
    c.smtp.delaiTotal = secondes(v, "smtp/delai_total");
    c.comptes.adminLogin = texte(v, "comptes/admin_login");
    c.comptes.adminMotDePasse = texte(v, "comptes/admin_mot_de_passe");
    c.comptes.superadminLogin = texte(v, "comptes/superadmin_login");
    c.comptes.superadminMotDePasse = texte(v, "comptes/superadmin_mot_de_passe");
    c.comptes.motDePasseComptePersonnel = texte(v, "comptes/mot_de_passe_compte_personnel");
    return c;
}

const Configuration &Configuration::instance()
{
    auto &c = slot();
    if (!c)
        c = std::make_unique<Configuration>(depuisFichier(cheminParDefaut()));
    return *c;
}

void Configuration::installer(Configuration configuration)
{
    slot() = std::make_unique<Configuration>(std::move(configuration));
}

void Configuration::resetForTesting()
{
    slot().reset();
}

QList<QSslCertificate> Configuration::chargerCertificats(const std::optional<QString> &cheminPem)
{
    if (!cheminPem)
        return {};
    return QSslCertificate::fromPath(*cheminPem, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
}
