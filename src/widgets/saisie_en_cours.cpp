#include "widgets/saisie_en_cours.h"

#include "widgets/hote_page.h"
#include "widgets/screen_stack.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The sentence of the first widget under `racine` that holds input under way by its property.
QString saisieMarquee(const QWidget *racine)
{
    if (!racine)
        return {};
    if (const QString texte = racine->property(proprieteSaisieEnCours).toString(); !texte.isEmpty())
        return texte;
    for (const QWidget *w : racine->findChildren<QWidget *>())
        if (const QString texte = w->property(proprieteSaisieEnCours).toString(); !texte.isEmpty())
            return texte;
    return {};
}

bool texteSaisi(const QWidget *racine)
{
    if (!racine)
        return false;
    // A search field ("recherche", the field Ctrl+F reaches) holds no input to keep.
    for (const QLineEdit *l : racine->findChildren<QLineEdit *>())
        if (l->isModified() && !l->isReadOnly() && !l->text().isEmpty()
            && l->objectName() != QLatin1String("recherche"))
            return true;
    for (const QPlainTextEdit *t : racine->findChildren<QPlainTextEdit *>())
        if (!t->isReadOnly() && t->document()->isModified() && !t->document()->isEmpty())
            return true;
    for (const QTextEdit *t : racine->findChildren<QTextEdit *>())
        if (!t->isReadOnly() && t->document()->isModified() && !t->document()->isEmpty())
            return true;
    return false;
}

} // namespace

bool saisieEnCours(const QWidget *racine)
{
    return texteSaisi(racine) || !saisieMarquee(racine).isEmpty();
}

QCoro::Task<bool> quitterLesEcrans(std::shared_ptr<HotePage> hote)
{
    QWidget *page = hote ? hote->page() : nullptr;
    // The whole stack: a screen under the top one loses its fields too.
    const QWidget *racine = page ? ScreenStack::of(page) : nullptr;
    if (!racine)
        racine = page;
    QString perte;
    if (texteSaisi(racine))
        perte = QStringLiteral("Le texte saisi n'est pas enregistré : il sera perdu.");
    else
        perte = saisieMarquee(racine);
    if (perte.isEmpty())
        co_return true;
    co_return co_await hote->confirmer(QStringLiteral("Se déconnecter ?"), perte, QStringLiteral("Se déconnecter"), true);
}
