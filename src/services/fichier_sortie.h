#pragma once

#include "services/export_exception.h"

#include <QByteArray>
#include <QCoroFuture>
#include <QCoroTask>
#include <QIODevice>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>
#include <optional>

// Where exported files go and how they are written: into the output folder
// (`ExportService::dossierSortie()`), whole or not at all, off the UI thread.
namespace FichierSortie {

// The full path of `nomFichier` in the output folder, the folder created when missing.
// Throws ExportException.
QString chemin(const QString &nomFichier);

// Whole file or nothing: an existing file is replaced only once the new one is complete.
// Throws ExportException naming the path.
void ecrireAtomique(const QString &chemin, const QByteArray &octets);
// The same, `ecrire` filling the device (false: failed).
void ecrireAtomique(const QString &chemin, const std::function<bool(QIODevice &)> &ecrire);

namespace detail {
struct Resultat
{
    QString chemin;
    std::optional<QString> erreur;
};
Resultat capturer(const std::function<QString()> &travail);
} // namespace detail

// Runs `travail` (which returns the written path) on a worker thread. Its ExportException
// (or any other exception, as an ExportException) is rethrown to the awaiting caller: an
// exception stored in the QFuture itself can hang the await on Qt 6.4.
template<typename F>
QCoro::Task<QString> surUnThread(F travail)
{
    QFuture<detail::Resultat> future = QtConcurrent::run(
        [travail]() { return detail::capturer(std::function<QString()>(travail)); });
    const detail::Resultat resultat = co_await future;
    if (resultat.erreur)
        throw ExportException(*resultat.erreur);
    QString chemin = resultat.chemin;
    co_return chemin;
}

} // namespace FichierSortie
