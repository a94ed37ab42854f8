#include "screens/leave/espace_commun.h"

#include <QWidget>

namespace Espace {

QLocale francais()
{
    return QLocale(QLocale::French, QLocale::France);
}

QString titreMois(QDate mois)
{
    return francais().toString(mois, QStringLiteral("MMMM yyyy"));
}

QDate moisDecale(QDate mois, int decalage)
{
    return QDate(mois.year(), mois.month(), 1).addMonths(decalage);
}

void afficher(QWidget *hote, const Message &message)
{
    if (!hote)
        return;
    SnackBar::show(hote, message.texte, message.genre);
}

} // namespace Espace
