/*
 * Pure rules of the workers' roster, with no widget: which workers the search and the company and
 * status filters keep and in what order, the status texts and colours (forwarded to
 * ReglesPointage), the weekly hours bar, the empty-list text, the check of the time dialog and the
 * labels of the status menu. filtrer reads only the Donnees and Filtres it is given. The two
 * minutesTravaillees overloads add up complete days only, and barreHeures turns that sum into the
 * card's bar.
 */
#include "screens/clocking/travailleurs_page.h"

#include "database/magasin_pointages.h"
#include "models/heures_exactes.h"
#include "models/identifiant.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/feuille_pointage.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/dev_mode.h"
#include "services/email_service.h"
#include "services/regles_pointage.h"
#include "services/sync_engine.h"
#include "widgets/avatar.h"
#include "widgets/badge.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QAction>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

// The roster's rules as pure functions: filters, statuses, colours, hours, labels.

namespace {

// Lower-cased "first name, space, last name". The search matches against it and the sort orders by
// it, so "jean dupont" matches the search "jean d" but not "dupont jean".
QString cleTri(const Travailleur &t)
{
    return (t.prenom() + QLatin1Char(' ') + t.nom()).toLower();
}

} // namespace


// Three filters run in turn: company, then search, then status. Only then does the sort run, on
// the rows that are left, so the status and the priority are worked out once per kept worker.
QList<Travailleur> TravaileursPageState::filtrer(const Donnees &d, const Filtres &f)
{
    auto absence = [&d](const Travailleur &t) -> std::optional<Absence> {
        auto it = d.absencesDuJour.constFind(t.id());
        if (it == d.absencesDuJour.constEnd())
            return std::nullopt;
        return *it;
    };
    auto dernier = [&d](const Travailleur &t) { return d.derniersTypes.value(t.id()); };

    // Sort keys are worked out once per worker, not at every comparison.
    struct Ligne
    {
        int priorite;
        int nbGroupes;
        QString cle;
        qsizetype index;
    };
    std::vector<Ligne> lignes;
    lignes.reserve(size_t(d.travailleurs.size()));
    const QString q = f.recherche.toLower();
    for (qsizetype i = 0; i < d.travailleurs.size(); ++i) {
        const Travailleur &t = d.travailleurs.at(i);
        // Compares the company label, not the raw field, so choosing "Sans société" keeps the
        // workers whose company is missing or blank.
        if (!f.filtreSocietes.isEmpty() && !f.filtreSocietes.contains(labelSociete(t)))
            continue;
        QString cle = cleTri(t);
        // The search is lower-cased like the key and also matches the company. For example "acme"
        // keeps a worker of "ACME sprl" whatever the name.
        if (!q.isEmpty() && !cle.contains(q) && !(t.societe() && t.societe()->toLower().contains(q)))
            continue;
        const auto a = absence(t);
        const auto dt = dernier(t);
        // The worker's status label must be one of the chosen labels, so choosing "Absent" and
        // "Congé" keeps both kinds.
        if (!f.filtreStatuts.isEmpty() && !f.filtreStatuts.contains(statutEffectif(a, dt)))
            continue;
        // A worker missing from nbGroupes counts as in one group, and the index points back into
        // d.travailleurs for the final copy.
        lignes.push_back(Ligne{prioriteStatut(a, dt), d.nbGroupes.value(t.id(), 1), std::move(cle), i});
    }

    // A stable sort, so workers with equal keys keep the load order.
    if (f.triAlphabetique) {
        std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) { return a.cle < b.cle; });
    } else {
        // By default the lowest status priority comes first, then the workers in fewer groups,
        // then the name key.
        std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) {
            if (a.priorite != b.priorite)
                return a.priorite < b.priorite;
            if (a.nbGroupes != b.nbGroupes)
                return a.nbGroupes < b.nbGroupes;
            return a.cle < b.cle;
        });
    }
    QList<Travailleur> liste;
    liste.reserve(qsizetype(lignes.size()));
    for (const Ligne &l : lignes)
        liste.append(d.travailleurs.at(l.index));
    return liste;
}

// These five forward unchanged to ReglesPointage. The sheet's chip uses the badge form,
// statutBadge and couleurBadge.
QString TravaileursPageState::statutEffectif(const std::optional<Absence> &absence,
                                             std::optional<TypePointage> dernier)
{
    return ReglesPointage::statutEffectif(absence, dernier);
}

QRgb TravaileursPageState::couleurStatut(const std::optional<Absence> &absence,
                                         std::optional<TypePointage> dernier)
{
    return ReglesPointage::couleurStatut(absence, dernier);
}

int TravaileursPageState::prioriteStatut(const std::optional<Absence> &absence,
                                         std::optional<TypePointage> dernier)
{
    return ReglesPointage::prioriteStatut(absence, dernier);
}

QString TravaileursPageState::statutFeuille(const std::optional<Absence> &absence,
                                            std::optional<TypePointage> dernier)
{
    return ReglesPointage::statutBadge(absence, dernier);
}

QRgb TravaileursPageState::couleurFeuille(const std::optional<Absence> &absence,
                                          std::optional<TypePointage> dernier)
{
    return ReglesPointage::couleurBadge(absence, dernier);
}

QHash<TypePointage, bool> TravaileursPageState::getEtatBoutons(const QList<Pointage> &pointages)
{
    return ReglesPointage::getEtatBoutons(pointages);
}

QRgb TravaileursPageState::couleurGroupe(const QString &couleur)
{
    return GroupeFonction::couleurDepuisHex(couleur);
}

QString TravaileursPageState::labelSociete(const Travailleur &t)
{
    // Trimmed, so a company made only of spaces is shown as "Sans société".
    const QString societe = t.societe().value_or(QString()).trimmed();
    return societe.isEmpty() ? QStringLiteral("Sans société") : societe;
}

QDate TravaileursPageState::lundi(QDate jour)
{
    // dayOfWeek runs from 1 (Monday) to 7 (Sunday). A Wednesday steps back 2 days, a Sunday steps
    // back 6, and a Monday stays where it is.
    return jour.addDays(1 - jour.dayOfWeek());
}

qint64 TravaileursPageState::minutesTravaillees(const QList<Pointage> &pointages)
{
    qint64 minutes = 0;
    // Groups the clockings by day first. A day whose minutes come back as nullopt (not complete)
    // adds 0.
    for (const ReglesPointage::JourPointages &j : ReglesPointage::grouperParJour(pointages))
        minutes += ReglesPointage::minutesTravailleesDuJour(j.pointages).value_or(0);
    return minutes;
}

// The same sum over days already grouped by the caller.
qint64 TravaileursPageState::minutesTravaillees(const QList<JourDePointages> &jours)
{
    qint64 minutes = 0;
    for (const JourDePointages &j : jours)
        minutes += ReglesPointage::minutesTravailleesDuJour(j.pointages).value_or(0);
    return minutes;
}

// h is a count of minutes. Both sides are compared in parts of a minute, so a target of 38.125 h
// is not rounded before the comparison.
TravaileursPageState::BarreHeures TravaileursPageState::barreHeures(qint64 h, double heuresHebdo)
{
    // The target in exact parts of a minute: 38.125 h is 2287.5 min, not 2288.
    const qint64 parts = HeuresExactes::partsParMinute;
    const qint64 t = HeuresExactes::partsHebdo(heuresHebdo);
    const qint64 fait = h * parts;
    BarreHeures b;
    // Overtime fills the bar at 1 and no further. A target of zero or less gives an empty bar,
    // while any minutes above such a target still set supp.
    b.fraction = t > 0 ? std::clamp(double(fait) / double(t), 0.0, 1.0) : 0.0;
    b.supp = fait > t;
    b.texte = HeuresExactes::uneDecimale(h) + QStringLiteral("h / ")
              + QString::number(HeuresExactes::heuresEntieres(HeuresExactes::minutesHebdo(heuresHebdo))) + QStringLiteral("h");
    if (b.supp)
        b.texteSupp = QStringLiteral("+") + HeuresExactes::uneDecimale(fait - t, parts) + QStringLiteral("h supp");
    return b;
}

QString TravaileursPageState::texteListeVide(const QString &recherche, bool societesChoisies)
{
    // A search wins over the company filter in the message, and the text is echoed as typed.
    if (!recherche.isEmpty())
        return QStringLiteral("Aucun résultat pour \"") + recherche + QLatin1Char('"');
    if (!societesChoisies)
        return QStringLiteral("Aucun travailleur dans ce groupe.\nAppuyez sur + pour en ajouter.");
    return QStringLiteral("Aucun travailleur pour la/les société(s) sélectionnée(s).");
}

std::optional<QTime> TravaileursPageState::validerSaisieHeure(const QString &heures, const QString &minutes)
{
    bool okH = false;
    bool okM = false;
    const int h = heures.toInt(&okH);
    const int m = minutes.toInt(&okM);
    // For example "7" and "5" give 07:05, while "24", "60", "-1" or text that is not a number give
    // nullopt.
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return QTime(h, m);
}

const QStringList &TravaileursPageState::statutsFiltrables()
{
    // Built once, at the first call.
    static const QStringList libelles{
        QStringLiteral("Non pointé"), QStringLiteral("Au travail"), QStringLiteral("En pause"),
        QStringLiteral("Terminé"),    QStringLiteral("Absent"),     QStringLiteral("Congé"),
        QStringLiteral("Maladie"),    QStringLiteral("Chômage technique"),
    };
    return libelles;
}

bool TravaileursPageState::peutGererTravailleurs()
{
    return Droits::autorise(Action::GererTravailleurs);
}

