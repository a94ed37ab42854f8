/*
 * Hands a file over by asking the desktop to open its containing folder; two test hooks, kept in
 * function-local statics, can take the request or the opening instead.
 */
#include "platform/partage.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace Partage {

namespace {
std::function<void(const Demande &)> &interception()
{
    static std::function<void(const Demande &)> f;
    return f;
}

std::function<bool(const QUrl &)> &ouvreur()
{
    static std::function<bool(const QUrl &)> f;
    return f;
}
} // namespace

bool partagerFichier(const QString &chemin, const QString &typeMime, const QString &sujet)
{
    // The interception is checked first, so when a test sets both hooks the opener is never called
    // and the call always reports success.
    if (interception()) {
        interception()(Demande{chemin, typeMime, sujet});
        return true;
    }
    // A local file URL only: the path is ours, never a command line.
    const QUrl dossier = QUrl::fromLocalFile(QFileInfo(chemin).absolutePath());
    // Only the folder is opened, never the file itself; the MIME type and subject are used only by
    // the interception.
    if (ouvreur())
        return ouvreur()(dossier);
    return QDesktopServices::openUrl(dossier);
}

void setInterceptionPourTests(std::function<void(const Demande &)> f)
{
    interception() = std::move(f);
}

void setOuvreurPourTests(std::function<bool(const QUrl &)> f)
{
    ouvreur() = std::move(f);
}

} // namespace Partage
