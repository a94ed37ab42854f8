/*
 * Fills the open store through DatabaseHelper's singleton, waiting on each insert with test::await
 * so every row exists before the next is written and before the function returns. Groups go in
 * first, then workers that name a group by id, then the clock-in, leaves, notices, reminders and
 * account that name those workers. Every date is an offset from DevMode::instance().maintenant(),
 * so the rows follow the day the test's clock shows. Ids follow fixed patterns such as
 * "travailleur-3", which tests can match as strings.
 */
#include "support/magasin_exemple.h"

#include "database/database_helper.h"
#include "models/absence.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "support/await.h"

#include <QStringList>

namespace test {

void remplirMagasinExemple()
{
    auto &db = DatabaseHelper::instance();
    // Paired by index with couleurs below: both lists must keep the same length, since couleurs[g]
    // is read for every g of groupes.
    const QStringList groupes{QStringLiteral("Traite"), QStringLiteral("Cultures"), QStringLiteral("Atelier")};
    const QStringList couleurs{QStringLiteral("FF2196F3"), QStringLiteral("FF4CAF50"), QStringLiteral("FFFF9800")};
    // Gives the ids "groupe-0" to "groupe-2", the ones the workers below point at.
    for (int g = 0; g < groupes.size(); ++g)
        test::await(db.insertGroupe(GroupeFonction(QStringLiteral("groupe-%1").arg(g), groupes[g], couleurs[g])));
    const QStringList noms{QStringLiteral("Dupont"), QStringLiteral("Martin"), QStringLiteral("Lefèvre"),
                           QStringLiteral("Bernard"), QStringLiteral("Moreau"), QStringLiteral("Girard")};
    const QStringList prenoms{QStringLiteral("Jean"), QStringLiteral("Marie"), QStringLiteral("Élodie"),
                              QStringLiteral("Luc"), QStringLiteral("Camille"), QStringLiteral("Hugo")};
    // Worker w joins group w % 3, so each group gets two workers: travailleur-4, for one, goes to
    // groupe-1.
    for (int w = 0; w < noms.size(); ++w)
        test::await(db.insertTravailleur(Travailleur(QStringLiteral("travailleur-%1").arg(w), noms[w], prenoms[w],
                                                     QStringLiteral("groupe-%1").arg(w % groupes.size()),
                                                     std::nullopt, std::nullopt)));
    // One worker at work, the tutorial already seen.
    test::await(db.insertPointage(Pointage(QStringLiteral("pointage-0"), QStringLiteral("travailleur-0"),
                                           TypePointage::arrivee, DevMode::instance().maintenant())));
    test::await(db.setParametre(QStringLiteral("tutorial_seen_v1"), QStringLiteral("1")));
    // Rows for the leave screens: a request waiting, an approved leave, a sick day; the worker
    // account of the personal space.
    const QDate aujourdhui = DevMode::instance().maintenant().date();
    // jour(n) is the ISO date n days from the clock's today: jour(7) is a week ahead, jour(-2) two
    // days back.
    const auto jour = [&aujourdhui](int decalage) { return aujourdhui.addDays(decalage).toString(Qt::ISODate); };
    // The only absence given a status and a requesting account; the two below leave these to
    // Absence's own defaults.
    test::await(db.insertAbsence(Absence(QStringLiteral("absence-0"), QStringLiteral("travailleur-1"), TypeAbsence::conge,
                                         jour(7), jour(11), QStringLiteral("Vacances"),
                                         {.statut = QStringLiteral("en_attente"), .demandePar = QStringLiteral("compte-marie")})));
    test::await(db.insertAbsence(Absence(QStringLiteral("absence-1"), QStringLiteral("travailleur-0"), TypeAbsence::conge,
                                         jour(14), jour(18), std::nullopt)));
    // Covers today and tomorrow, so travailleur-2 is away on the day the test runs.
    test::await(db.insertAbsence(Absence(QStringLiteral("absence-2"), QStringLiteral("travailleur-2"), TypeAbsence::maladie,
                                         jour(0), jour(1), std::nullopt)));
    // The two inboxes: absence notices, one already sent, and document reminders due soon.
    test::await(db.insertNotificationEmail({QStringLiteral("notice-0"), QStringLiteral("Élodie Lefèvre"), jour(0),
                                            QStringLiteral("rh@exemple.be")}));
    test::await(db.insertNotificationEmail({QStringLiteral("notice-1"), QStringLiteral("Hugo Girard"), jour(-2),
                                            QStringLiteral("rh@exemple.be")}));
    // The first reminder names a company and is due in 30 days with a "1_mois" notice; the second
    // leaves the company empty and is due in 14 days with "2_semaines", so both forms of that
    // field are drawn.
    test::await(db.insertNotificationVisa({QStringLiteral("visa-0"), QStringLiteral("travailleur-3"),
                                           QStringLiteral("Luc Bernard"), QStringLiteral("Boucherie Nord"),
                                           QStringLiteral("limosa"), jour(30), QStringLiteral("1_mois"), jour(0),
                                           QStringLiteral("rh@exemple.be")}));
    test::await(db.insertNotificationVisa({QStringLiteral("visa-1"), QStringLiteral("travailleur-4"),
                                           QStringLiteral("Camille Moreau"), std::nullopt, QStringLiteral("document_a1"),
                                           jour(14), QStringLiteral("2_semaines"), jour(0), QStringLiteral("rh@exemple.be")}));
    // The password is stored as AuthService::hashMotDePasse's output, and the account is marked
    // personal and tied to travailleur-0.
    test::await(db.insertUtilisateur(UtilisateurApp(QStringLiteral("compte-jean"), QStringLiteral("Dupont.J"),
                                                    AuthService::hashMotDePasse("x"),
                                                    {.estComptePersonnel = true,
                                                     .travailleurId = QStringLiteral("travailleur-0")})));
}

} // namespace test
