#pragma once

#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

namespace test {

// A page host with no window: it records what the state shows and answers questions and
// dialogs as the test has set (no by default; a dialog closes empty unless given a result).
// It counts as present.
class HoteFactice : public HotePage
{
public:
    struct Message
    {
        QString texte;
        SnackKind genre;
    };
    struct EcranDemande
    {
        Ecran ecran;
        std::optional<GroupeFonction> groupe;
        Apres apres;
    };
    struct Question
    {
        QString titre;
        QString texte;
        QString libelleOui;
        bool danger;
        TonConfirmation ton = {};
    };

    void message(const QString &texte, SnackKind genre = SnackKind::Info, const SnackBarOptions & = {}) override
    {
        messages.append({texte, genre});
    }
    QCoro::Task<bool> confirmer(QString titre, QString texte, QString libelleOui, TonConfirmation ton = {},
                                QString = QStringLiteral("Annuler")) override
    {
        questions.append({titre, texte, libelleOui, ton.danger(), ton});
        co_return reponse;
    }
    // The dialog is deleted unseen; its result is the next of `resultatsDialogues` (empty
    // once they are used up).
    QCoro::Task<QVariant> executer(ModalDialog *dialogue) override
    {
        dialogues.append(dialogue->metaObject()->className());
        delete dialogue;
        co_return resultatsDialogues.isEmpty() ? QVariant() : resultatsDialogues.takeFirst();
    }
    void ouvrir(const QString &ecran, Fabrique) override { ecransOuverts.append(ecran); }
    // Kept with what runs when it closes: a test closes it by calling `apres`.
    void ouvrir(Ecran ecran, std::optional<GroupeFonction> groupe = std::nullopt, Apres apres = {}) override
    {
        ecransParId.append({ecran, std::move(groupe), std::move(apres)});
    }
    void fermer(const QVariant &resultat = {}) override { fermetures.append(resultat); }
    QWidget *page() const override { return nullptr; }
    bool present() const override { return true; }

    QStringList textes() const
    {
        QStringList liste;
        for (const Message &m : messages)
            liste << m.texte;
        return liste;
    }

    bool reponse = false;
    QList<QVariant> resultatsDialogues;
    QList<Message> messages;
    QList<Question> questions;
    QStringList dialogues;
    QStringList ecransOuverts;
    QList<EcranDemande> ecransParId;
    QList<QVariant> fermetures;
};

} // namespace test
