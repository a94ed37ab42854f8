#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>

class TestUpdateService;

// Self-update of the Windows build from the feed at the configured address
// (Configuration::miseAJour.flux). Class-wide operations only.
class UpdateService
{
public:
    UpdateService() = delete;

    // Bytes received so far and the total, or -1 when the server gives no total.
    using Progression = std::function<void(qint64 recus, qint64 total)>;
    using Sortie = std::function<void(int code)>;

    // The whole feed object when it offers a version newer than the running one;
    // none otherwise, and on any failure. Never throws.
    static QCoro::Task<std::optional<QJsonObject>> verifierMiseAJour();

    // Downloads the installer to the temporary folder, starts it detached with
    // "/SILENT", "/CLOSEAPPLICATIONS", "/NORESTART" and ends the process with code 0.
    // Throws std::runtime_error (text for the user) when the address is refused, the
    // download fails or is incomplete, or the installer cannot be started; the process
    // then goes on.
    static QCoro::Task<> installerWindowsUpdate(QString url, Progression progression);

    // The installer's path: the temporary folder and "TavelinUpdate.exe".
    static QString cheminInstallateur();

    // Tests: replaces the end of the process (nullptr: the real one).
    static void setSortiePourTests(Sortie sortie);

private:
    friend class ::TestUpdateService;

    static bool isNewer(const QString &offerte, const QString &installee);
    // Whether an installer may be fetched from this address: https, or the same scheme,
    // host and port as the configured feed or sync server.
    static bool adresseAutorisee(const QUrl &url);
};
