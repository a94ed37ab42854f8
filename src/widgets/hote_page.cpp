#include "widgets/hote_page.h"

#include "widgets/overlay.h"
#include "widgets/screen_stack.h"

std::shared_ptr<HotePage> HoteEcran::de(QWidget *page)
{
    return std::make_shared<HoteEcran>(page);
}

void HoteEcran::message(const QString &texte, SnackKind genre, const SnackBarOptions &options)
{
    if (m_page)
        SnackBar::show(m_page, texte, genre, options);
}

QCoro::Task<bool> HoteEcran::confirmer(QString titre, QString texte, QString libelleOui, bool danger,
                                       QString libelleNon)
{
    co_return co_await confirmDialog(m_page.data(), titre, texte, libelleOui, danger, libelleNon);
}

QCoro::Task<QVariant> HoteEcran::executer(ModalDialog *dialogue)
{
    if (!m_page) {
        // No page to show it on: closed at once, empty.
        delete dialogue;
        co_return QVariant();
    }
    co_return co_await dialogue->exec(m_page.data());
}

void HoteEcran::ouvrir(const QString &, Fabrique fabrique)
{
    if (!m_page)
        return;
    if (ScreenStack *pile = ScreenStack::of(m_page))
        pile->push(fabrique);
}
