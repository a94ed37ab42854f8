#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <optional>

// The installation's own settings, read once from "tavelin.ini" beside "databases/".
// Every key is optional: a missing or empty key reads as not configured. None of these
// values is ever logged or shown; keep it that way (no operator<< on purpose).
class Configuration
{
public:
    struct Serveur
    {
        std::optional<QString> urlBase;
        std::optional<QString> jetonApi;
        // Absolute path of an optional PEM file of extra trusted certificates.
        std::optional<QString> certificatsCa;
        // Overall deadlines of one call, in seconds (1 to 3600): the health test, and a push
        // or a pull (a base that what arrives extends, SyncService::debitMinimal).
        std::optional<int> delaiSante;
        std::optional<int> delaiSynchronisation;
        // The whole replace of the local data at sign-in, in seconds (1 to 3600).
        std::optional<int> delaiRemplacementConnexion;
        // Largest answer of the sync server, in MB (1 to 65536).
        std::optional<int> tailleMaxReponseMo;
    };
    struct MiseAJour
    {
        std::optional<QString> flux;
    };
    struct Smtp
    {
        std::optional<QString> serveur;
        std::optional<int> port; // 1 to 65535; anything else reads as not configured
        std::optional<QString> expediteur;
        std::optional<QString> motDePasse;
        std::optional<QString> certificatsCa;
        // In seconds (1 to 3600): reaching the server up to its greeting, TLS and
        // authentication; and the whole submission of one message.
        std::optional<int> delaiConnexion;
        std::optional<int> delaiTotal;
    };
    struct Comptes
    {
        std::optional<QString> adminLogin;
        std::optional<QString> adminMotDePasse;
        std::optional<QString> superadminLogin;
        std::optional<QString> superadminMotDePasse;
        std::optional<QString> motDePasseComptePersonnel;
    };

    Serveur serveur;
    MiseAJour miseAJour;
    Smtp smtp;
    Comptes comptes;

    // Logins of the built-in accounts when the file names none (logins are not secrets).
    static inline const QString loginAdminParDefaut = QStringLiteral("admin");
    static inline const QString loginSuperadminParDefaut = QStringLiteral("superadmin");

    QString adminLogin() const { return comptes.adminLogin.value_or(loginAdminParDefaut); }
    QString superadminLogin() const { return comptes.superadminLogin.value_or(loginSuperadminParDefaut); }

    // "tavelin.ini" under the current working directory.
    static QString cheminParDefaut();

    // Reads the file at the given path; a missing file gives an empty configuration, a file
    // that exists and cannot be read throws std::runtime_error (French reason). Relative
    // certificate paths are taken from the file's folder.
    // The file may be UTF-8 (with or without its BOM) or UTF-16 with its BOM, with LF, CRLF
    // or CR line ends; other bytes that are not UTF-8, a control character or a key given
    // twice in a section throw, naming the file and the line.
    static Configuration depuisFichier(const QString &chemin);
    // The same reading of bytes already in memory; the path names them in errors.
    static Configuration depuisOctets(const QByteArray &octets, const QString &chemin);

    // The process-wide configuration: read from cheminParDefaut() on first use (throws as
    // depuisFichier does, and reads again at the next use).
    static const Configuration &instance();
    // Replaces the process-wide configuration (start-up with another file, tests).
    static void installer(Configuration configuration);
    // Tests: forgets the process-wide configuration, so the next use reads the file again.
    static void resetForTesting();

    // The certificates of a PEM file; empty when the path is not set or the file holds none.
    static QList<QSslCertificate> chargerCertificats(const std::optional<QString> &chemin);
};
