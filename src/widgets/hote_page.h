#pragma once

#include "widgets/snack_bar.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>

class ModalDialog;

// What a screen's state asks of its page: a message, a question, a dialog, another screen.
// A real page answers with snack bars, ModalDialog and the screen stack (HoteEcran); a test
// gives a fake, so that a state is built and driven without a window.
class HotePage
{
public:
    // Builds the screen to open (called at most once, by the page).
    using Fabrique = std::function<QWidget *()>;

    virtual ~HotePage() = default;

    // A snack bar over the page.
    virtual void message(const QString &texte, SnackKind genre = SnackKind::Info,
                         const SnackBarOptions &options = {}) = 0;
    // The yes/no question of confirmDialog; false when it is dismissed.
    virtual QCoro::Task<bool> confirmer(QString titre, QString texte, QString libelleOui, bool danger = false,
                                        QString libelleNon = QStringLiteral("Annuler")) = 0;
    // Shows a dialog built by the state (the host takes it) and gives what it closed with.
    virtual QCoro::Task<QVariant> executer(ModalDialog *dialogue) = 0;
    // Opens the screen named `ecran` (its title) on top of the page.
    virtual void ouvrir(const QString &ecran, Fabrique fabrique) = 0;
    // The page's widget for what must sit on it (null in a test, or once the page is gone).
    virtual QWidget *page() const = 0;

    // message(texte, SnackKind::Error, options).
    void erreur(const QString &texte, const SnackBarOptions &options = {}) { message(texte, SnackKind::Error, options); }
};

// The host of a real page, held weakly: once the page is gone, messages and screens are
// dropped; questions and dialogs go where the kit's calls put them for no widget.
class HoteEcran : public HotePage
{
public:
    explicit HoteEcran(QWidget *page) : m_page(page) {}

    // The host of `page` (null: a host with no window).
    static std::shared_ptr<HotePage> de(QWidget *page);

    void message(const QString &texte, SnackKind genre = SnackKind::Info,
                 const SnackBarOptions &options = {}) override;
    QCoro::Task<bool> confirmer(QString titre, QString texte, QString libelleOui, bool danger = false,
                                QString libelleNon = QStringLiteral("Annuler")) override;
    QCoro::Task<QVariant> executer(ModalDialog *dialogue) override;
    void ouvrir(const QString &ecran, Fabrique fabrique) override;
    QWidget *page() const override { return m_page.data(); }

private:
    QPointer<QWidget> m_page;
};
