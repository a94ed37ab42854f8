/*
 * Resolves paths in the export folder and writes files whole or not at all through QSaveFile.
 * chemin makes sure the folder exists first, and ecrireAtomique throws ExportException naming the
 * path when opening, writing or committing fails. capturer turns anything a worker throws into a
 * returned message, so that surUnThread can rethrow it on the awaiting side.
 */
#include "services/fichier_sortie.h"

#include "database/raison_sqlite.h"
#include "services/export_service.h"

#include <QDir>
#include <QSaveFile>

namespace FichierSortie {

QString chemin(const QString &nomFichier)
{
    const QString dossier = ExportService::dossierSortie();
    // An empty folder means none could be found; mkpath also succeeds when the folder already
    // exists, so only a failed creation throws.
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
    // When the callback reports failure, commit is skipped and QSaveFile drops its temporary file,
    // leaving any older file at the path as it was.
    if (!ecrit || !fichier.commit())
        throw ExportException(QStringLiteral("Impossible d'écrire ") + chemin + QStringLiteral(" : ")
                              + fichier.errorString());
}

void ecrireAtomique(const QString &chemin, const QByteArray &octets)
{
    // A short write counts as a failure, so a partly written file is never committed.
    ecrireAtomique(chemin, [&](QIODevice &fichier) { return fichier.write(octets) == octets.size(); });
}

namespace detail {
Resultat capturer(const std::function<QString()> &travail)
{
    try {
        return Resultat{travail(), std::nullopt};
    } catch (const ExportException &e) {
        return Resultat{QString(), e.message()};
    } catch (...) {
        // Nothing may reach the QFuture itself (its await can hang on Qt 6.4): any other
        // failure becomes the caller's error with its text.
        return Resultat{QString(), texteErreur(std::current_exception())};
    }
}
} // namespace detail

} // namespace FichierSortie
