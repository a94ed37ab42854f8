#include "services/configuration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using Valeurs = QHash<QString, QString>; // "section/cle" -> value

[[noreturn]] void refuser(const QString &chemin, qsizetype ligne, const QString &raison)
{
    throw std::runtime_error(QStringLiteral("Fichier de configuration %1, ligne %2 : %3")
                                 .arg(QDir::toNativeSeparators(chemin))
                                 .arg(ligne)
                                 .arg(raison)
                                 .toStdString());
}

// Line of a byte offset, counting LF, CRLF and a lone CR as one line end each.
qsizetype ligneDe(QByteArrayView octets, qsizetype position)
{
    qsizetype ligne = 1;
    for (qsizetype i = 0; i < position && i < octets.size(); ++i) {
        if (octets[i] == '\n' || (octets[i] == '\r' && (i + 1 >= octets.size() || octets[i + 1] != '\n')))
            ++ligne;
    }
    return ligne;
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// surrogates and values past U+10FFFF included), or -1.
qsizetype premierOctetInvalide(QByteArrayView o)
{
    const auto n = o.size();
    qsizetype i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(o[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int suite = 0;
        unsigned char min = 0x80, max = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            suite = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            suite = 2;
            if (c == 0xE0)
                min = 0xA0;
            else if (c == 0xED)
                max = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            suite = 3;
            if (c == 0xF0)
                min = 0x90;
            else if (c == 0xF4)
                max = 0x8F;
        } else {
            return i;
        }
        for (int k = 1; k <= suite; ++k) {
            if (i + k >= n)
                return i;
            const auto d = static_cast<unsigned char>(o[i + k]);
            if (k == 1 ? (d < min || d > max) : (d < 0x80 || d > 0xBF))
                return i;
        }
        i += suite + 1;
    }
    return -1;
}

// Line of a position in decoded text, with the same line ends.
qsizetype ligneDe(QStringView texte, qsizetype position)
{
    qsizetype ligne = 1;
    for (qsizetype i = 0; i < position && i < texte.size(); ++i) {
        if (texte[i] == u'\n' || (texte[i] == u'\r' && (i + 1 >= texte.size() || texte[i + 1] != u'\n')))
            ++ligne;
    }
    return ligne;
}

// UTF-16 after its byte-order mark; an odd byte or an unpaired surrogate is refused.
QString depuisUtf16(const QString &chemin, QByteArrayView o, bool grosBoutiste)
{
    QString texte;
    texte.reserve(o.size() / 2);
    for (qsizetype i = 0; i + 1 < o.size(); i += 2) {
        const auto a = static_cast<unsigned char>(o[i]), b = static_cast<unsigned char>(o[i + 1]);
        texte.append(QChar(grosBoutiste ? char16_t(a << 8 | b) : char16_t(b << 8 | a)));
    }
    if (o.size() % 2 != 0)
        refuser(chemin, ligneDe(texte, texte.size()),
                QStringLiteral("le fichier est en UTF-16 mais se termine au milieu d’un caractère."));
    for (qsizetype i = 0; i < texte.size(); ++i) {
        const QChar c = texte[i];
        const bool paire = c.isHighSurrogate() && i + 1 < texte.size() && texte[i + 1].isLowSurrogate();
        if (paire)
            ++i;
        else if (c.isSurrogate())
            refuser(chemin, ligneDe(texte, i), QStringLiteral("texte UTF-16 non valide (demi-caractère isolé)."));
    }
    return texte;
}

// The file's text: UTF-8 with or without its BOM, or UTF-16 with its BOM (Notepad's
// "Unicode"). Anything else that is not UTF-8 (a Windows code page) is refused rather than
// read with replacement characters: a password read wrong would be a password that fails.
QString decoder(const QString &chemin, const QByteArray &octets)
{
    const QByteArrayView o(octets);
    if (o.startsWith("\xFF\xFE"))
        return depuisUtf16(chemin, o.sliced(2), false);
    if (o.startsWith("\xFE\xFF"))
        return depuisUtf16(chemin, o.sliced(2), true);
    const QByteArrayView utf8 = o.startsWith("\xEF\xBB\xBF") ? o.sliced(3) : o;
    const qsizetype invalide = premierOctetInvalide(utf8);
    if (invalide >= 0)
        refuser(chemin, ligneDe(utf8, invalide),
                QStringLiteral("le texte n’est pas en UTF-8 (enregistrer le fichier en UTF-8, ou en UTF-16 avec "
                               "marque d’ordre des octets)."));
    return QString::fromUtf8(utf8);
}

// The keys each section takes. Another key there, or another section, is a typing mistake
// (its value would be ignored, a password generated in its place).
const QHash<QString, QStringList> &clesConnues()
{
    static const QHash<QString, QStringList> cles = {
        {QStringLiteral("serveur"),
         {QStringLiteral("url_base"), QStringLiteral("jeton_api"), QStringLiteral("certificats_ca"),
          QStringLiteral("delai_sante"), QStringLiteral("delai_synchronisation"),
          QStringLiteral("delai_remplacement_connexion"), QStringLiteral("taille_max_reponse")}},
        {QStringLiteral("mise_a_jour"), {QStringLiteral("flux")}},
        {QStringLiteral("smtp"),
         {QStringLiteral("serveur"), QStringLiteral("port"), QStringLiteral("expediteur"),
          QStringLiteral("mot_de_passe"), QStringLiteral("certificats_ca"), QStringLiteral("delai_connexion"),
          QStringLiteral("delai_total")}},
        {QStringLiteral("comptes"),
         {QStringLiteral("admin_login"), QStringLiteral("admin_mot_de_passe"), QStringLiteral("superadmin_login"),
          QStringLiteral("superadmin_mot_de_passe"), QStringLiteral("mot_de_passe_compte_personnel")}},
    };
    return cles;
}

// Edit distance, to name the key that was meant.
qsizetype distance(QStringView a, QStringView b)
{
    QList<qsizetype> precedente(b.size() + 1);
    QList<qsizetype> courante(b.size() + 1);
    for (qsizetype j = 0; j <= b.size(); ++j)
        precedente[j] = j;
    for (qsizetype i = 1; i <= a.size(); ++i) {
        courante[0] = i;
        for (qsizetype j = 1; j <= b.size(); ++j)
            courante[j] = std::min({precedente[j] + 1, courante[j - 1] + 1,
                                    precedente[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(precedente, courante);
    }
    return precedente[b.size()];
}

QStringList sectionsConnues()
{
    // In the file's order, so that a tie names the first.
    return {QStringLiteral("serveur"), QStringLiteral("mise_a_jour"), QStringLiteral("smtp"), QStringLiteral("comptes")};
}

QString clePlusProche(const QString &cle, const QStringList &connues)
{
    QString meilleure;
    qsizetype ecart = -1;
    for (const QString &connue : connues) {
        const qsizetype d = distance(cle, connue);
        if (ecart < 0 || d < ecart) {
            ecart = d;
            meilleure = connue;
        }
    }
    return meilleure;
}

// A small reader of our own rather than QSettings: QSettings turns commas into lists and
// reads ';' and '\' specially, which would mangle passwords and tokens.
// Format: "[section]", "cle = valeur"; lines starting with '#' or ';' are comments; the value
// is trimmed, and double quotes around it keep it exactly (spaces, '#', ';'). Lines end with
// LF, CRLF or CR. A key given twice in a section, or a control character (a binary file, a
// UTF-16 file without its mark), stops the reading with the line.
Valeurs analyser(const QString &chemin, const QByteArray &octets)
{
    Valeurs valeurs;
    QHash<QString, qsizetype> lignesDesCles;
    const QString texte = decoder(chemin, octets);
    QString section;
    qsizetype numero = 0;
    qsizetype debut = 0;
    const qsizetype n = texte.size();
    while (debut <= n) {
        qsizetype fin = debut;
        while (fin < n && texte[fin] != u'\n' && texte[fin] != u'\r')
            ++fin;
        QStringView ligne = QStringView(texte).mid(debut, fin - debut);
        ++numero;
        if (fin < n && texte[fin] == u'\r' && fin + 1 < n && texte[fin + 1] == u'\n')
            ++fin;
        debut = fin + 1;
        for (QChar c : ligne) {
            if ((c.unicode() < 0x20 && c != u'\t') || c.unicode() == 0x7F)
                refuser(chemin, numero,
                        QStringLiteral("caractère de contrôle U+%1 : ce n’est pas un fichier texte.")
                            .arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0')));
        }
        ligne = ligne.trimmed();
        if (ligne.startsWith(QChar(0xFEFF)))
            ligne = ligne.mid(1).trimmed();
        if (ligne.isEmpty() || ligne.startsWith(u'#') || ligne.startsWith(u';'))
            continue;
        if (ligne.startsWith(u'[')) {
            // Its keys would be ignored, or filed under the section before.
            if (!ligne.endsWith(u']'))
                refuser(chemin, numero,
                        QStringLiteral("l’en-tête de section « %1 » n’est pas fermé par « ] ».").arg(ligne.left(60)));
            const QString ecrite = ligne.mid(1, ligne.size() - 2).trimmed().toString();
            section = ecrite.toLower();
            // No part of the program reads another section: "[compte]" would leave the
            // plant's password unread and generate one, "[server]" would run offline.
            if (!clesConnues().contains(section))
                throw std::runtime_error(
                    QStringLiteral("Fichier de configuration %1 : Section inconnue [%2] ligne %3 : vouliez-vous dire [%4] ?")
                        .arg(QDir::toNativeSeparators(chemin), ecrite.left(60), QString::number(numero),
                             clePlusProche(section, sectionsConnues()))
                        .toStdString());
            continue;
        }
        const auto connues = clesConnues().constFind(section);
        const qsizetype egal = ligne.indexOf(u'=');
        if (egal <= 0 && !section.isEmpty())
            refuser(chemin, numero,
                    QStringLiteral("la ligne n’est ni un en-tête [section] ni une clé = valeur de la section [%1].")
                        .arg(section));
        if (egal > 0 && section.isEmpty())
            refuser(chemin, numero,
                    QStringLiteral("la clé « %1 » est donnée avant tout en-tête de section : elle serait ignorée.")
                        .arg(ligne.left(egal).trimmed().left(60)));
        if (egal <= 0 || section.isEmpty())
            continue;
        const QString cle = ligne.left(egal).trimmed().toString().toLower();
        if (!connues->contains(cle))
            refuser(chemin, numero,
                    QStringLiteral("la clé « %1 » n’existe pas dans la section [%2] (voulez-vous dire « %3 » ?).")
                        .arg(cle.left(60), section, clePlusProche(cle, *connues)));
        QStringView valeur = ligne.mid(egal + 1).trimmed();
        if (valeur.size() >= 2 && valeur.startsWith(u'"') && valeur.endsWith(u'"'))
            valeur = valeur.mid(1, valeur.size() - 2);
        const QString nom = section + u'/' + cle;
        const auto deja = lignesDesCles.constFind(nom);
        if (deja != lignesDesCles.cend())
            refuser(chemin, numero,
                    QStringLiteral("la clé « %1 » de la section [%2] est déjà donnée ligne %3 ; une seule valeur "
                                   "est permise.")
                        .arg(cle, section)
                        .arg(*deja));
        lignesDesCles.insert(nom, numero);
        valeurs.insert(nom, valeur.toString());
    }
    return valeurs;
}

// A link that leads nowhere: to a file that is not there, or round in a loop of links.
QString raisonLienCasse(const QFileInfo &lien)
{
    QStringList vus{lien.absoluteFilePath()};
    QFileInfo courant = lien;
    // Past 40 links the system gives up as well.
    for (int i = 0; i < 40 && courant.isSymLink(); ++i) {
        const QString cible = QDir::cleanPath(courant.symLinkTarget());
        if (vus.contains(cible))
            return QStringLiteral("les liens forment une boucle (%1)")
                .arg(QDir::toNativeSeparators(vus.join(QStringLiteral(" → ")) + QStringLiteral(" → ") + cible));
        vus << cible;
        courant = QFileInfo(cible);
    }
    if (courant.isSymLink())
        return QStringLiteral("les liens forment une boucle (%1)").arg(QDir::toNativeSeparators(vus.join(QStringLiteral(" → "))));
    return QStringLiteral("le lien mène à %1, qui n’existe pas").arg(QDir::toNativeSeparators(vus.last()));
}

// Far above any configuration (a few kilobytes): the whole file is held in memory.
constexpr qint64 tailleMaxFichier = 1024 * 1024;

[[noreturn]] void illisible(const QString &chemin, const QString &raison)
{
    throw std::runtime_error(QStringLiteral("Impossible de lire le fichier de configuration %1 : %2")
                                 .arg(QDir::toNativeSeparators(chemin), raison)
                                 .toStdString());
}

QString raisonTropGrand()
{
    return QStringLiteral("il dépasse %1 Mio, ce n’est pas un fichier de configuration")
        .arg(tailleMaxFichier / (1024 * 1024));
}

// No file is no configuration; a file that is there and cannot be read throws: taking it
// for no file would ignore its passwords and generate others.
Valeurs lireIni(const QString &chemin)
{
    const QFileInfo info(chemin);
    // A link to a file that is not there (an unmounted share) is not "no file".
    if (!info.exists() && !info.isSymLink())
        return {};
    if (info.isDir())
        illisible(chemin, QStringLiteral("c’est un dossier"));
    if (!info.exists())
        illisible(chemin, raisonLienCasse(info));
    // A FIFO would hold start-up until something writes to it, a device (/dev/zero) would
    // be read until memory runs out.
    const QString pasOrdinaire = QStringLiteral("ce n’est pas un fichier ordinaire (tube, périphérique ou socket)");
    if (!info.isFile())
        illisible(chemin, pasOrdinaire);
    if (info.size() > tailleMaxFichier)
        illisible(chemin, raisonTropGrand());
    QFile fichier(chemin);
#ifdef Q_OS_UNIX
    // Opened without waiting and checked on the descriptor: a FIFO put in its place since
    // the look above still neither blocks nor is read.
    const int fd = ::open(QFile::encodeName(chemin).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int erreur = errno;
        illisible(chemin, erreur == EACCES || erreur == EPERM ? QStringLiteral("accès refusé")
                          : erreur == ENOENT                  ? QStringLiteral("le fichier a disparu pendant la lecture")
                                                              : QString::fromLocal8Bit(std::strerror(erreur)));
    }
    struct stat etat{};
    if (::fstat(fd, &etat) != 0 || !S_ISREG(etat.st_mode)) {
        ::close(fd);
        illisible(chemin, pasOrdinaire);
    }
    const bool ouvert = fichier.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    if (!ouvert)
        ::close(fd);
#else
    const bool ouvert = fichier.open(QIODevice::ReadOnly);
#endif
    // One byte past the bound tells a file that grew since the look above.
    const QByteArray octets = ouvert ? fichier.read(tailleMaxFichier + 1) : QByteArray();
    if (!ouvert || fichier.error() != QFileDevice::NoError)
        illisible(chemin, fichier.errorString());
    if (octets.size() > tailleMaxFichier)
        illisible(chemin, raisonTropGrand());
    return analyser(chemin, octets);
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

namespace {

Configuration construire(const Valeurs &v, const QDir &dossier)
{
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

} // namespace

Configuration Configuration::depuisFichier(const QString &cheminFichier)
{
    return construire(lireIni(cheminFichier), QFileInfo(cheminFichier).absoluteDir());
}

Configuration Configuration::depuisOctets(const QByteArray &octets, const QString &cheminFichier)
{
    return construire(analyser(cheminFichier, octets), QFileInfo(cheminFichier).absoluteDir());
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
