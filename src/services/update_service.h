#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>

#include <QUrl>

// Asks a running download to stop; thread-safe. The download then throws
// TelechargementAnnule and leaves no file behind.
class AnnulationTelechargement : public QObject
{
    Q_OBJECT
public:
    void demander();
    bool estDemandee() const { return m_demandee.load(); }
Q_SIGNALS:
    void demandee();

private:
    std::atomic_bool m_demandee{false};
};

// Self-update of the Windows build from the feed at the configured address
// (Configuration::miseAJour.flux, else the sync server's origin + "/downloads/latest.json"),
// under the sync's address rule: https, or http to this machine only.
// Class-wide operations only.
class UpdateService
{
public:
    UpdateService() = delete;

    // Bytes received so far and the total, or -1 when the server gives no total.
    using Progression = std::function<void(qint64 recus, qint64 total)>;
    using Sortie = std::function<void(int code)>;

    using Annulation = AnnulationTelechargement;
    struct TelechargementAnnule : std::exception
    {
        const char *what() const noexcept override;
    };

    // The downloaded file is not the one the feed's "sha256" announced (a release replaced on
    // the server since the feed was read): reading the feed again may offer the new one.
    struct EmpreinteDifferente : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // The whole feed object when it offers a version newer than the running one, with an
    // installer that may be fetched (adresseAutorisee), when it names one; none otherwise, and
    // on any failure, whose reason goes to the log. Never throws. The feed must come whole
    // within 6 seconds and hold at most 8 MiB.
    static QCoro::Task<std::optional<QJsonObject>> verifierMiseAJour();
    // What the last check offered, whose digest guards the download; none once a check has
    // offered nothing.
    static std::optional<QJsonObject> fluxPropose();

    // Downloads the installer to the temporary folder, starts it detached with
    // "/SILENT", "/CLOSEAPPLICATIONS", "/NORESTART" and ends the process with code 0.
    // Throws std::runtime_error (text for the user) when the address is refused, the
    // download fails or is incomplete, or the installer cannot be started, and
    // EmpreinteDifferente when the file is not the one announced; the process then goes on.
    // The file must match the "sha256" the last checked feed gave for this address, when it
    // gave one; without one it is trusted as the feed is (https from the feed's host).
    static QCoro::Task<> installerWindowsUpdate(QString url, Progression progression,
                                                std::shared_ptr<Annulation> annulation = nullptr);
    // The same with the expected SHA-256: 64 hexadecimal digits (any case), else refused
    // before any download; empty: nothing to check the file against.
    static QCoro::Task<> installerWindowsUpdate(QString url, QString sha256, Progression progression);
    // The same, stopped when `annulation` is asked (may be null). The body is written to its
    // file as it arrives, on a thread of its own; the download gives up after 15 s without a
    // connection, 30 s without a byte, or 30 minutes in all.
    static QCoro::Task<> installerWindowsUpdate(QString url, QString sha256, Progression progression,
                                                std::shared_ptr<Annulation> annulation);

    // The feed's body read: its object when it offers a version newer than `installee` and
    // any "sha256" it gives is 64 hexadecimal digits. A feed refused (not merely not newer)
    // says why in `refus`.
    static std::optional<QJsonObject> lireFlux(const QByteArray &corps, const QString &installee,
                                               QString *refus = nullptr);

    // The feed's installer address and SHA-256: "windows" is either the address itself or
    // an object with "url" and, optionally, "sha256". Empty when missing.
    static QString adresseInstallateur(const QJsonObject &feed);
    static QString empreinteInstallateur(const QJsonObject &feed);

    // The installer's path: "TavelinUpdate.exe" in the process's private folder under the
    // temporary folder (owner-only, kept until the installer has started).
    static QString cheminInstallateur();

    // Tests: replaces the end of the process (nullptr: the real one).
    static void setSortiePourTests(Sortie sortie);
    // Tests: lets an installer come from this machine (http or https on loopback), where the
    // test servers run; off otherwise.
    static void setBoucleLocalePourTests(bool permise);
    // Tests: how long a download may receive nothing before it is abandoned (30 s).
    static void setInactivitePourTests(std::chrono::milliseconds duree);
    // Tests: the whole download's time limit (30 minutes).
    static void setDelaiTotalPourTests(std::chrono::milliseconds duree);

    // Whether the offered version is newer than the installed one.
    static bool isNewer(const QString &offerte, const QString &installee);
    // Whether an installer may be fetched from this address: https on the feed's host (the
    // sync server's when no feed is configured); this machine only for the tests.
    static bool adresseAutorisee(const QUrl &url);

private:
    // The feed's address: the configured one, else derived from the sync server's.
    static std::optional<QUrl> adresseFlux();
};
