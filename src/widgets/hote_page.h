#pragma once

#include "models/groupe_fonction.h"
#include "widgets/snack_bar.h"
#include "widgets/ton_confirmation.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ModalDialog;
// The screens by id: screens/registre_ecrans.h lists them and builds them.
enum class Ecran;

// What a screen's state asks of its page: a message, a question, a dialog, another screen.
// A real page answers with snack bars, ModalDialog and the screen stack (HoteEcran); a test
// gives a fake, so that a state is built and driven without a window.
class HotePage
{
public:
    // Builds the screen to open (called at most once, by the page).
    using Fabrique = std::function<QWidget *()>;
    // Runs with the result of a screen opened by id when it closes.
    using Apres = std::function<void(const QVariant &resultat)>;

    virtual ~HotePage() = default;

    // A snack bar over the page.
    virtual void message(const QString &texte, SnackKind genre = SnackKind::Info,
                         const SnackBarOptions &options = {}) = 0;
    // The yes/no question of confirmDialog; false when it is dismissed.
    virtual QCoro::Task<bool> confirmer(QString titre, QString texte, QString libelleOui, TonConfirmation ton = {},
                                        QString libelleNon = QStringLiteral("Annuler")) = 0;
    // Shows a dialog built by the state (the host takes it) and gives what it closed with.
    virtual QCoro::Task<QVariant> executer(ModalDialog *dialogue) = 0;
    // Opens the screen named `ecran` (its title) on top of the page.
    virtual void ouvrir(const QString &ecran, Fabrique fabrique) = 0;
    // Opens a screen by its id (a group's screen with its group) on top of the page; `apres`
    // runs when it closes. The registry builds it: no screen needs another area's builder.
    virtual void ouvrir(Ecran ecran, std::optional<GroupeFonction> groupe = std::nullopt, Apres apres = {}) = 0;
    // Closes the page, giving this result to whoever opened it.
    virtual void fermer(const QVariant &resultat = {}) = 0;
    // The page's widget for what must sit on it (null in a test, or once the page is gone).
    virtual QWidget *page() const = 0;
    // Whether there is a page to show things on (a fake: yes). Without one, confirmer and
    // executer still place their dialog where the kit's calls put one for no widget.
    virtual bool present() const = 0;

    // A message the state closes itself (a wait held until a reply): the bar, or null where
    // there is none to close (a fake; no page).
    virtual QPointer<SnackBar> messageTenu(const QString &texte, SnackKind genre, const SnackBarOptions &options)
    {
        message(texte, genre, options);
        return {};
    }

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

    // How a screen is built from its id. The kit knows no screen: the registry installs its
    // builder at start (RegistreEcrans::installer); until then, ouvrir by id does nothing.
    using FabriqueEcran = Fabrique (*)(Ecran ecran, std::optional<GroupeFonction> groupe);
    static void installerFabriqueEcrans(FabriqueEcran fabrique);

    void message(const QString &texte, SnackKind genre = SnackKind::Info,
                 const SnackBarOptions &options = {}) override;
    QPointer<SnackBar> messageTenu(const QString &texte, SnackKind genre, const SnackBarOptions &options) override;
    QCoro::Task<bool> confirmer(QString titre, QString texte, QString libelleOui, TonConfirmation ton = {},
                                QString libelleNon = QStringLiteral("Annuler")) override;
    QCoro::Task<QVariant> executer(ModalDialog *dialogue) override;
    void ouvrir(const QString &ecran, Fabrique fabrique) override;
    void ouvrir(Ecran ecran, std::optional<GroupeFonction> groupe = std::nullopt, Apres apres = {}) override;
    void fermer(const QVariant &resultat = {}) override;
    QWidget *page() const override { return m_page.data(); }
    bool present() const override { return !m_page.isNull(); }

private:
    QPointer<QWidget> m_page;
};
