#include "platform/partage.h"

#include "platform/explorateur.h"

#include <QFileInfo>

#include <stdexcept>

namespace Partage {

namespace {

std::function<void(const Demande &)> &interceptionTests()
{
    static std::function<void(const Demande &)> interception;
    return interception;
}

} // namespace

void partagerFichier(const QString &chemin, const QString &typeMime, const QString &sujet)
{
    if (interceptionTests()) {
        interceptionTests()(Demande{chemin, typeMime, sujet});
        return;
    }
    if (!Explorateur::ouvrirDossier(QFileInfo(chemin).absolutePath()))
        throw std::runtime_error("Impossible d'ouvrir le dossier du fichier");
}

void setInterceptionPourTests(std::function<void(const Demande &)> interception)
{
    interceptionTests() = std::move(interception);
}

} // namespace Partage
