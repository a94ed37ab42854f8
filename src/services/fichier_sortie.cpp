#include "services/fichier_sortie.h"

#include <QDir>
#include <QSaveFile>

namespace FichierSortie {

QString chemin(const QString &nomFichier)
{
    const QString dossier = ExportService::dossierSortie();
    if (dossier.isEmpty())
        throw ExportException(QStringLiteral("Dossier Documents introuvable"));
    if (!QDir().mkpath(dossier))
        throw ExportException(QStringLiteral("Impossible de créer le dossier ") + dossier);
    return dossier + QLatin1Char('/') + nomFichier;
}

void ecrireAtomique(const QString &chemin, const std::function<bool(QIODevice &)> &ecrire)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        throw ExportException(QStringLiteral("Impossible d'écrire ") + chemin + QStringLiteral(" : ")
                              + fichier.errorString());
    const bool ecrit = ecrire(fichier);
    if (!ecrit || !fichier.commit())
        throw ExportException(QStringLiteral("Impossible d'écrire ") + chemin + QStringLiteral(" : ")
                              + fichier.errorString());
}

void ecrireAtomique(const QString &chemin, const QByteArray &octets)
{
    ecrireAtomique(chemin, [&](QIODevice &fichier) { return fichier.write(octets) == octets.size(); });
}

namespace detail {
Resultat capturer(const std::function<QString()> &travail)
{
    try {
        return Resultat{travail(), std::nullopt};
    } catch (const ExportException &e) {
        return Resultat{QString(), e.message()};
    } catch (const std::exception &e) {
        // Whatever else a job threw, QtConcurrent carries as a QUnhandledException.
        return Resultat{QString(), QString::fromUtf8(e.what())};
    }
}
} // namespace detail

} // namespace FichierSortie
