#pragma once

#include "platform/memoire.h"
#include "database/database.h"
#include "database/database_helper.h"
#include "donnees_bench.h"
#include "services/auth_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include <benchmark/benchmark.h>

#include "support/await.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
    // The ids changed form (UUIDs): a file of the earlier form is left alone.
    const QString chemin = QDir::temp().absoluteFilePath(nom + QStringLiteral("-uuid"));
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

// Four groups idGroupe(0) to idGroupe(3), named `noms`, in that order (ordre 10 to 13).
inline void insererGroupes(SqlConnection &c, const std::array<QString, 4> &noms)
{
    for (int g = 0; g < 4; ++g)
        c.execute(QStringLiteral("INSERT INTO groupes_fonction (id, nom, couleur, ordre, supprime, "
                                 "masque, updated_at) VALUES (?, ?, 'FF2196F3', ?, 0, 0, '')"),
                  {idGroupe(g), noms[g], g + 10});
}

inline std::array<QString, 4> groupesNumerotes()
{
    return {QStringLiteral("Groupe 0"), QStringLiteral("Groupe 1"), QStringLiteral("Groupe 2"),
            QStringLiteral("Groupe 3")};
}

// Workers idTravailleur(0 .. travailleurs - 1): worker w works `heures(w)` a week for
// "Société <w % 3>" in group idGroupe(w % 4) (its function and a membership); `ensuite(c, w)` then
// adds what else that worker has.
template <typename Heures, typename Ensuite>
void insererTravailleurs(SqlConnection &c, int travailleurs, Heures heures, Ensuite ensuite)
{
    for (int w = 0; w < travailleurs; ++w) {
        const QString groupe = idGroupe(w % 4);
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

// A figure beside its target, and whether it is met, gathered into the case's label:
//     Cibles cibles(state, "action");
//     cibles.auPlus("first_frame_ms", 47.2, 200);
// prints "action | first_frame_ms 47.2 <= 200 met" beside the case's counters, which also
// hold each figure.
class Cibles
{
public:
    explicit Cibles(benchmark::State &state, std::string label = {}) : m_state(state), m_label(std::move(label)) {}
    ~Cibles() { m_state.SetLabel(m_label); }
    Cibles(const Cibles &) = delete;
    Cibles &operator=(const Cibles &) = delete;

    void auPlus(const std::string &nom, double valeur, double cible) { ajouter(nom, valeur, cible, valeur <= cible, "<="); }
    // A figure that has no target: said so beside it.
    void sansCible(const std::string &nom, double valeur)
    {
        m_state.counters[nom] = valeur;
        suite(nom + ' ' + nombre(valeur) + " no target");
    }

private:
    static std::string nombre(double v)
    {
        char t[32];
        std::snprintf(t, sizeof t, "%.3g", v);
        return t;
    }
    void suite(const std::string &texte)
    {
        m_label += (m_premier ? ", " : m_label.empty() ? "" : " | ") + texte;
        m_premier = true;
    }
    void ajouter(const std::string &nom, double valeur, double cible, bool tenue, const char *sens)
    {
        m_state.counters[nom] = valeur;
        suite(nom + ' ' + nombre(valeur) + ' ' + sens + ' ' + nombre(cible) + (tenue ? " met" : " MISSED"));
    }

    benchmark::State &m_state;
    std::string m_label;
    bool m_premier = false;
};

// A case and its floor measured as pairs: in each iteration one after the other, after an
// untimed pair (the same warm-up for both), and summed up by the same statistic, the best
// pair of each, so that their ratio moves with the program and not with the machine's load
// between two loops. The median of the pairs' own ratios is printed beside it.
class Paires
{
public:
    void ajouter(double casMs, double plancherMs)
    {
        m_cas.push_back(casMs);
        m_planchers.push_back(plancherMs);
    }
    // An untimed pair, then one pair an iteration: the floor, then the case, each giving its
    // seconds; the case's time is the iteration's.
    template<typename Plancher, typename Cas>
    static Paires mesurer(benchmark::State &state, Plancher plancher, Cas cas)
    {
        plancher();
        cas();
        Paires paires;
        for (auto _ : state) {
            const double p = plancher();
            const double c = cas();
            paires.ajouter(c * 1000.0, p * 1000.0);
            state.SetIterationTime(c);
        }
        return paires;
    }
    bool vide() const { return m_cas.empty(); }
    std::size_t nombre() const { return m_cas.size(); }
    double casMs() const { return vide() ? 0 : *std::min_element(m_cas.cbegin(), m_cas.cend()); }
    double plancherMs() const { return vide() ? 0 : *std::min_element(m_planchers.cbegin(), m_planchers.cend()); }
    double ratio() const { return plancherMs() > 0 ? casMs() / plancherMs() : 0; }
    double ratioMedian() const
    {
        std::vector<double> r;
        for (std::size_t i = 0; i < m_cas.size(); ++i)
            if (m_planchers[i] > 0)
                r.push_back(m_cas[i] / m_planchers[i]);
        if (r.empty())
            return 0;
        std::sort(r.begin(), r.end());
        return r.size() % 2 ? r[r.size() / 2] : (r[r.size() / 2 - 1] + r[r.size() / 2]) / 2;
    }
    // The counters `<prefixe>_ms` (best pair's case), `<floor>` (best pair's floor), `pairs`,
    // `<nomRatio>` against its target when it has one, and `<nomRatio>_median`.
    void publier(benchmark::State &state, Cibles &cibles, const std::string &cas, const std::string &plancher,
                 const std::string &nomRatio, std::optional<double> cible) const
    {
        state.counters[cas] = casMs();
        state.counters[plancher] = plancherMs();
        state.counters["pairs"] = double(nombre());
        if (cible)
            cibles.auPlus(nomRatio, ratio(), *cible);
        else
            cibles.sansCible(nomRatio, ratio());
        state.counters[nomRatio + "_median"] = ratioMedian();
    }

private:
    std::vector<double> m_cas;
    std::vector<double> m_planchers;
};

// The regular expression that matches `nom` alone.
inline std::string seulement(const std::string &nom)
{
    std::string motif = "^";
    for (char c : nom) {
        if (std::strchr("\\^$.|?*+()[]{}", c))
            motif += '\\';
        motif += c;
    }
    return motif + '$';
}

// Google Benchmark's run of the benchmarks named on the command line, each case in a process
// of its own: this process lists the cases and runs itself again for each one, so that no
// case's memory or caches start from what another left (the allocator keeps freed heap). The
// case's process is told by TAVELIN_BENCH_CAS; TAVELIN_BENCH_FOIS=n runs each case n times,
// each in a fresh process. A case whose process fails is reported and the others go on.
inline int lancer(int &argc, char **argv)
{
    if (qEnvironmentVariableIsSet("TAVELIN_BENCH_CAS")) {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    }
    QStringList arguments;
    bool lister = false;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
        lister = lister || arguments.constLast().startsWith(QLatin1String("--benchmark_list_tests"));
    }
    QProcessEnvironment environnement = QProcessEnvironment::systemEnvironment();
    environnement.insert(QStringLiteral("TAVELIN_BENCH_CAS"), QStringLiteral("1"));
    const QString soi = QCoreApplication::applicationFilePath();
    QProcess liste;
    liste.setProcessEnvironment(environnement);
    liste.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    liste.start(soi, QStringList(arguments) << QStringLiteral("--benchmark_list_tests=true"));
    if (!liste.waitForFinished(-1) || liste.exitCode() != 0) {
        std::fprintf(stderr, "the list of the cases could not be read\n");
        return 1;
    }
    const QList<QByteArray> cas = liste.readAllStandardOutput().trimmed().split('\n');
    if (lister) {
        for (const QByteArray &nom : cas)
            std::printf("%s\n", nom.constData());
        return 0;
    }
    const int fois = std::max(1, qEnvironmentVariableIntValue("TAVELIN_BENCH_FOIS"));
    int echecs = 0;
    for (const QByteArray &nom : cas) {
        if (nom.isEmpty())
            continue;
        for (int f = 0; f < fois; ++f) {
            std::fflush(stdout);
            QProcess enfant;
            enfant.setProcessEnvironment(environnement);
            enfant.setProcessChannelMode(QProcess::ForwardedChannels);
            enfant.start(soi, QStringList(arguments)
                                  << QStringLiteral("--benchmark_filter=") + QString::fromStdString(seulement(nom.toStdString())));
            enfant.waitForFinished(-1);
            if (enfant.exitStatus() != QProcess::NormalExit) {
                ++echecs;
                std::printf("%s: its process crashed\n", nom.constData());
            } else if (enfant.exitCode() != 0) {
                ++echecs;
                std::printf("%s: its process ended with code %d\n", nom.constData(), enfant.exitCode());
            }
        }
    }
    return echecs ? 1 : 0;
}

} // namespace bench
