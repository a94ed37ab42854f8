#pragma once

#include "platform/memoire.h"
#include "database/database.h"
#include "database/database_helper.h"
#include "donnees_bench.h"
#include "services/auth_service.h"

#include <QDir>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <array>
#include <cstdio>

// The setting up that the benchmarks on a file of their own share: the folder, the filling
// done once, the seeded groups and workers, the account and the run.
namespace bench {

// Before the application object: off screen, unless the environment names a platform.
inline void horsEcranParDefaut()
{
    // The allocator as the application sets it.
    reglerMemoire();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// The store's file in the temporary folder's `nom`, made if missing and the current folder
// from now on; `dossier` receives its path.
inline Database *ouvrirDans(const QString &nom, QString *dossier = nullptr)
{
    const QString chemin = QDir::temp().absoluteFilePath(nom);
    QDir().mkpath(chemin);
    QDir::setCurrent(chemin);
    if (dossier)
        *dossier = chemin;
    return test::await(DatabaseHelper::instance().database());
}

// Fills the file once: `ecrire` runs in one transaction and returns how many clockings it
// wrote. A file that holds `suffisant` clockings or more is kept as it is.
template <typename F>
void remplirUneFois(Database &db, F ecrire, qlonglong suffisant = 1)
{
    const qlonglong deja = db.run([](SqlConnection &c) {
                                  return c.scalar(QStringLiteral("SELECT COUNT(*) FROM pointages")).toLongLong();
                              }).wait();
    if (deja >= suffisant) {
        std::fprintf(stderr, "%lld clockings already in the file\n", deja);
        return;
    }
    const qlonglong total = db.transaction(std::move(ecrire)).wait();
    std::fprintf(stderr, "%lld clockings written\n", total);
}

// Four groups "g0" to "g3", named `noms`, in that order (ordre 10 to 13).
inline void insererGroupes(SqlConnection &c, const std::array<QString, 4> &noms)
{
    for (int g = 0; g < 4; ++g)
        c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, "
                                 "masque, updated_at) VALUES (?, ?, 'FF2196F3', ?, 0, 0, '')"),
                  {QStringLiteral("g%1").arg(g), noms[g], g + 10});
}

inline std::array<QString, 4> groupesNumerotes()
{
    return {QStringLiteral("Groupe 0"), QStringLiteral("Groupe 1"), QStringLiteral("Groupe 2"),
            QStringLiteral("Groupe 3")};
}

// Workers idTravailleur(0 .. travailleurs - 1): worker w works `heures(w)` a week for
// "Société <w % 3>" in group "g<w % 4>" (its function and a membership); `ensuite(c, w)` then
// adds what else that worker has.
template <typename Heures, typename Ensuite>
void insererTravailleurs(SqlConnection &c, int travailleurs, Heures heures, Ensuite ensuite)
{
    for (int w = 0; w < travailleurs; ++w) {
        const QString groupe = QStringLiteral("g%1").arg(w % 4);
        c.execute(QStringLiteral("INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, "
                                 "societe, heures_hebdo) VALUES (?, ?, ?, ?, ?, ?)"),
                  {idTravailleur(w), QStringLiteral("Nom%1").arg(w), QStringLiteral("Prénom%1").arg(w), groupe,
                   QStringLiteral("Société %1").arg(w % 3), heures(w)});
        c.execute(QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) "
                                 "VALUES (?, ?)"),
                  {idTravailleur(w), groupe});
        ensuite(c, w);
    }
}

template <typename Heures>
void insererTravailleurs(SqlConnection &c, int travailleurs, Heures heures)
{
    insererTravailleurs(c, travailleurs, heures, [](SqlConnection &, int) {});
}

// An administrator signed in, so that every screen shows every worker.
inline void connecterAdministrateur()
{
    AuthService::instance().setUtilisateurCourant(
        UtilisateurApp(QStringLiteral("bench"), QStringLiteral("bench"), QString(), {.estAdmin = true}));
}

// Google Benchmark's run of the benchmarks named on the command line.
inline int lancer(int &argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
