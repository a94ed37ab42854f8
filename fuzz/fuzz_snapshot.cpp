// The pull's snapshot as the program reads it, from the file it was saved in: any body gives
// rows or a French refusal, never a crash, and the full replace's two readings agree with the
// pull's on the clockings (the same accepted, in the same order, and refused alike). Every
// outcome is the same whether the plain clockings are read straight from the bytes or through
// RapidJSON's events.
#include "services/sync_document.h"

#include <QFile>
#include <QStringList>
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

// Everything one reading gives, as text.
QStringList lecture(const QString &chemin, bool directe)
{
    synchro::reglerLectureDirecte(directe);
    QStringList r;
    const synchro::LectureSnapshot pull = synchro::lireSnapshotFichier(chemin);
    r << pull.erreur;
    if (pull.snapshot) {
        const synchro::Snapshot &s = *pull.snapshot;
        for (const synchro::PointageLigne &p : s.pointages)
            r << texte(p);
        for (auto it = s.refuses.cbegin(); it != s.refuses.cend(); ++it)
            r << it.key() + QLatin1Char(':') + it.value().join(QLatin1Char(','));
        QStringList membres(s.membres.cbegin(), s.membres.cend());
        membres.sort();
        r << membres.join(QLatin1Char(','));
        r << QString::number(s.groupes.size()) << QString::number(s.travailleurs.size())
          << QString::number(s.absences.size()) << QString::number(s.utilisateurs.size());
    }
    const synchro::LectureSnapshot remplacement = synchro::lireSnapshotPourRemplacement(chemin);
    r << remplacement.erreur;
    if (remplacement.snapshot && remplacement.snapshot->fluxPointages) {
        const synchro::FluxPointages &flux = *remplacement.snapshot->fluxPointages;
        r << QString::number(flux.nombre) << QString::number(flux.hashesEnDouble.size());
        try {
            flux.relire([&](const synchro::PointageLigne &p) { r << texte(p); });
        } catch (const std::exception &) {
            std::abort(); // the first reading accepted this file
        }
    }
    synchro::reglerLectureDirecte(true);
    return r;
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
    if (lecture(chemin, true) != lecture(chemin, false))
        std::abort();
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
