// The pull's snapshot as the program reads it, from the file it was saved in: any body gives
// rows or a French refusal, never a crash, and the full replace's two readings agree with the
// pull's on the clockings (the same accepted, in the same order, and refused alike).
#include "services/sync_document.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>

namespace {

QString cheminFichier()
{
    static QTemporaryDir dossier;
    if (!dossier.isValid())
        std::abort();
    return dossier.filePath(QStringLiteral("snapshot.json"));
}

QString texte(const synchro::PointageLigne &p)
{
    return QStringList{p.id, p.travailleurId, p.type, p.horodatage, p.supprime ? "1" : "0", p.stamp}.join(QLatin1Char('|'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *donnees, size_t taille)
{
    const QString chemin = cheminFichier();
    {
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            std::abort();
        f.write(reinterpret_cast<const char *>(donnees), qint64(taille));
    }
    const synchro::LectureSnapshot pull = synchro::lireSnapshotFichier(chemin);
    const synchro::LectureSnapshot remplacement = synchro::lireSnapshotPourRemplacement(chemin);
    if (pull.snapshot.has_value() != remplacement.snapshot.has_value() || pull.erreur != remplacement.erreur)
        std::abort();
    if (!pull.snapshot)
        return 0;
    const synchro::Snapshot &s = *pull.snapshot;
    const synchro::Snapshot &r = *remplacement.snapshot;
    if (s.membres != r.membres || s.refuses != r.refuses || !r.pointages.isEmpty())
        std::abort();
    if (!r.fluxPointages)
        std::abort();
    QStringList relus;
    try {
        r.fluxPointages->relire([&](const synchro::PointageLigne &p) { relus << texte(p); });
    } catch (const std::exception &) {
        std::abort(); // the first reading accepted this file
    }
    QStringList lus;
    for (const synchro::PointageLigne &p : s.pointages)
        lus << texte(p);
    if (relus != lus || r.fluxPointages->nombre != qint64(lus.size()))
        std::abort();
    return 0;
}
