/*
 * Implements the host of a real page, which holds the page through a QPointer and checks it before
 * each page-bound call. Messages go to SnackBar, questions to confirmDialog, dialogs to
 * ModalDialog::exec, and screens and closing to the page's ScreenStack. Screens named by id are
 * built through a single process-wide builder pointer, installed by installerFabriqueEcrans.
 */
#include "widgets/hote_page.h"

#include "widgets/overlay.h"
#include "widgets/screen_stack.h"

#include <QDebug>

namespace {

// constinit makes this null before any dynamic initialisation runs, so no static initialiser
// elsewhere can read it unset.
constinit HoteEcran::FabriqueEcran fabriqueEcrans = nullptr;

} // namespace

void HoteEcran::installerFabriqueEcrans(FabriqueEcran fabrique)
{
    fabriqueEcrans = fabrique;
}

std::shared_ptr<HotePage> HoteEcran::de(QWidget *page)
{
    return std::make_shared<HoteEcran>(page);
}

void HoteEcran::message(const QString &texte, SnackKind genre, const SnackBarOptions &options)
{
    if (m_page)
        SnackBar::show(m_page, texte, genre, options);
}

QPointer<SnackBar> HoteEcran::messageTenu(const QString &texte, SnackKind genre, const SnackBarOptions &options)
{
    if (!m_page)
        return {};
    return SnackBar::show(m_page, texte, genre, options);
}

// The arguments are taken by value so that they live in the coroutine frame across the co_await.
QCoro::Task<bool> HoteEcran::confirmer(QString titre, QString texte, QString libelleOui, TonConfirmation ton,
                                       QString libelleNon)
{
    co_return co_await confirmDialog(m_page.data(), titre, texte, libelleOui, ton, libelleNon);
}

QCoro::Task<QVariant> HoteEcran::executer(ModalDialog *dialogue)
{
    co_return co_await dialogue->exec(m_page.data());
}

void HoteEcran::fermer(const QVariant &resultat)
{
    if (m_page)
        ScreenStack::popFrom(m_page, resultat);
}

void HoteEcran::ouvrir(const QString &, Fabrique fabrique)
{
    if (!m_page)
        return;
    // A page outside any ScreenStack cannot open a screen; the request is dropped.
    if (ScreenStack *pile = ScreenStack::of(m_page))
        pile->push(fabrique);
}

void HoteEcran::ouvrir(Ecran ecran, std::optional<GroupeFonction> groupe, Apres apres)
{
    if (!m_page)
        return;
    if (!fabriqueEcrans) {
        qWarning("Écran %d demandé avant que ses fabriques ne soient installées", int(ecran));
        return;
    }
    if (ScreenStack *pile = ScreenStack::of(m_page))
        pile->push(fabriqueEcrans(ecran, std::move(groupe)), std::move(apres));
}
