#include "platform/memoire.h"
#include "screens/shell/login_page.h"
#include "screens/shell/tavelin_app.h"
#include "services/services_sync.h"
#include "services/tache_lancee.h"
#include "widgets/theme.h"

#include <QApplication>
#include "database/raison_sqlite.h"

#include <QDebug>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <memory>

namespace {

// Runs inside the event loop, through lancer(): a failing step is told to the user and ends
// the process with a non-zero code; nothing after it runs.
QCoro::Task<> demarrer(std::unique_ptr<TavelinApp> *fenetre)
{
    co_await demarrerServices();
    fenetre->reset(new TavelinApp([] { return new LoginPage; }));
    (*fenetre)->placerDansEcran();
    (*fenetre)->show();
    // The window manager has now drawn its frame: the whole window within the screen.
    QTimer::singleShot(0, fenetre->get(), [f = fenetre->get()] {
        if (!f->frameGeometry().isEmpty() && f->screen()
            && !f->screen()->availableGeometry().contains(f->frameGeometry()))
            f->placerDansEcran();
    });
    qApp->setQuitOnLastWindowClosed(true);
}

} // namespace

int main(int argc, char *argv[])
{
    reglerMemoire();
    QApplication app(argc, argv);
    QApplication::setApplicationName(TavelinApp::titre());
    QApplication::setApplicationDisplayName(TavelinApp::titre());
    // The error dialog of a failed start-up must not end the loop with code 0.
    app.setQuitOnLastWindowClosed(false);
    // Style and palette, locale "fr_FR" and Qt's own French texts (qtbase_fr).
    Theme::apply(app);
    // The engine is created on first use: its server client and hooks must be set before.
    brancherServicesSync();

    std::unique_ptr<TavelinApp> fenetre;
    QTimer::singleShot(0, &app, [&fenetre] {
        lancer(demarrer(&fenetre), [](const QString &raison) {
            qWarning().noquote() << "Démarrage en échec :" << raison;
            QMessageBox::critical(nullptr, TavelinApp::titre(),
                                  QStringLiteral("Le démarrage de l’application a échoué.\n\n%1")
                                      .arg(raisonSqliteEnFrancais(raison)));
            QCoreApplication::exit(1);
        });
    });
    const int code = app.exec();
    fenetre.reset();
    terminerServices();
    return code;
}
