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
} // namespace

void partagerFichier(const QString &chemin, const QString &typeMime, const QString &sujet)
{
    if (interception()) {
        interception()(Demande{chemin, typeMime, sujet});
        return;
    }
    // A local file URL only: the path is ours, never a command line.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(chemin).absolutePath()));
}

void setInterceptionPourTests(std::function<void(const Demande &)> f)
{
    interception() = std::move(f);
}

} // namespace Partage
