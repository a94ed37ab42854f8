#pragma once

#include "widgets/hote_page.h"
#include "widgets/overlay.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <utility>

namespace test {

// A page host with no window: it records what the state shows and answers questions and
// dialogs as the test has set (no by default; a dialog closes empty unless given a result).
class HoteFactice : public HotePage
{
public:
    struct Message
    {
        QString texte;
        SnackKind genre;
    };
    struct Question
    {
        QString titre;
        QString texte;
        QString libelleOui;
        bool danger;
    };

    void message(const QString &texte, SnackKind genre = SnackKind::Info, const SnackBarOptions & = {}) override
    {
        messages.append({texte, genre});
    }
    QCoro::Task<bool> confirmer(QString titre, QString texte, QString libelleOui, bool danger = false,
                                QString = QStringLiteral("Annuler")) override
    {
        questions.append({titre, texte, libelleOui, danger});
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
    QWidget *page() const override { return nullptr; }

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
};

} // namespace test
