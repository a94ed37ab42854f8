// Start-up time on a plant's five years: from the start of the services to the first frame of
// the sign-in screen, and the resident memory at that moment. The store is the plant's
// (usine_bench.h: 500 workers in 40 groups, four clockings every working day at times that
// vary, UUID ids), built once under the temporary folder; the measure then runs in a fresh
// process so that neither the build nor its memory counts. No target is set for it.
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "database/database_schema.h"
#include "screens/shell/login_page.h"
#include "screens/shell/tavelin_app.h"
#include "services/sync_engine.h"
#include "usine_bench.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>

#include "support/await.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <unistd.h>

namespace {

// Stops the clock at the first paint of the sign-in screen or of one of its parts (the
// screen itself may draw nothing of its own).
class PremierFrame : public QObject
{
public:
    explicit PremierFrame(QElapsedTimer *chrono) : m_chrono(chrono) {}
    QPointer<QWidget> page;
    std::optional<qint64> ns;

protected:
    bool eventFilter(QObject *objet, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !ns && page && objet->isWidgetType()) {
            auto *w = static_cast<QWidget *>(objet);
            if (w == page || page->isAncestorOf(w))
                ns = m_chrono->nsecsElapsed();
        }
        return QObject::eventFilter(objet, event);
    }

private:
    QElapsedTimer *m_chrono;
};

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Theme::apply(app);
    // No server: the engine stays offline and touches no network.
    SyncEngine::fabriqueServeur = nullptr;

    const bool mesure = argc > 1 && qstrcmp(argv[1], "--mesure") == 0;
    if (!mesure) {
        bench::usine::ouvrir(5);
        DatabaseHelper::resetForTesting();
        char drapeau[] = "--mesure";
        char *args[] = {argv[0], drapeau, nullptr};
        execv("/proc/self/exe", args);
        std::perror("execv");
        return 1;
    }

    QDir::setCurrent(bench::usine::dossier(5));
    QElapsedTimer chrono;
    PremierFrame premier(&chrono);
    app.installEventFilter(&premier);
    std::unique_ptr<TavelinApp> fenetre;
    chrono.start();
    test::await(demarrerServices());
    const qint64 servicesNs = chrono.nsecsElapsed();
    fenetre = std::make_unique<TavelinApp>([&premier] {
        auto *page = new LoginPage;
        premier.page = page;
        return page;
    });
    fenetre->resize(1100, 760);
    fenetre->show();
    QElapsedTimer garde;
    garde.start();
    while (!premier.ns && garde.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!premier.ns) {
        std::fprintf(stderr, "no frame of the sign-in screen within 30 s\n");
        return 1;
    }
    const long rss = bench::statusKo("VmRSS:");

    std::printf("services started:       %8.1f ms (no target)\n", double(servicesNs) / 1e6);
    std::printf("first frame of sign-in: %8.1f ms (no target)\n", double(*premier.ns) / 1e6);
    std::printf("resident memory (VmRSS): %7.1f MiB (no target)\n", double(rss) / 1024.0);
    fenetre.reset();
    return 0;
}
