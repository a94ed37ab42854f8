#include "platform/explorateur.h"

#include <QDir>
#include <QProcess>

namespace Explorateur {

namespace {

Lanceur &lanceurTests()
{
    static Lanceur lanceur;
    return lanceur;
}

} // namespace

bool ouvrirDossier(const QString &dossier)
{
#ifdef Q_OS_WIN
    const QString programme = QStringLiteral("explorer");
#else
    const QString programme = QStringLiteral("xdg-open");
#endif
    // One argument, no shell: a folder name with blanks or quotes stays one argument.
    const QStringList arguments{QDir::toNativeSeparators(dossier)};
    if (lanceurTests())
        return lanceurTests()(programme, arguments);
    return QProcess::startDetached(programme, arguments);
}

void setLanceurPourTests(Lanceur lanceur)
{
    lanceurTests() = std::move(lanceur);
}

} // namespace Explorateur
