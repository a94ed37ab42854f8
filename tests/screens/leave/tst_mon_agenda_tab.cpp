/*
 * Tests the personal agenda tab and its state object against a temporary store rebuilt for each
 * test. It covers the daily worked-time rule, the month grid's layout and hit testing, how each
 * calendar day is coloured and what a tap on it does, the day cards, the contest sent by e-mail,
 * and the error and unlinked views. The helpers in the anonymous namespace build clockings, the
 * worker and leave rows, all under the worker id "t1", so the state loads them for that worker.
 * Most tests insert rows, build the tab or state, move it with changerMois, then read what it
 * shows; main pins the time zone before anything runs.
 */
#include "database/database_helper.h"
#include "screens/leave/mon_agenda_tab.h"
#include "services/configuration.h"
#include "services/jours_feries.h"
#include "platform/connectivity.h"
#include "widgets/theme.h"

#include "support/await.h"
#include "support/connectivite_test.h"
#include "support/environnement_test.h"
#include "support/hote_factice.h"
#include "support/smtp_test_server.h"
#include "support/tables_lues.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#include <ctime>
#include <memory>
#include <optional>

namespace {

using namespace std::chrono_literals;

Pointage p(TypePointage type, int annee, int mois, int jour, int h, int m)
{
    // Shared by every call in the run, so each clocking gets a distinct id (p1, p2, …) even when
    // the data rows of several tests are built in one process.
    static int n = 0;
    return Pointage(QStringLiteral("p%1").arg(++n), QStringLiteral("t1"), type, DateHeure::local(annee, mois, jour, h, m));
}

Travailleur travailleur()
{
    // "t1" is the id every clocking and leave row below is filed under; both optional fields are
    // left empty.
    return Travailleur(QStringLiteral("t1"), QStringLiteral("Dupont"), QStringLiteral("Jean"),
                       DatabaseHelper::idSansGroupe(), std::nullopt, std::nullopt);
}

QDate j(const char *texte)
{
    // Parses an ISO day such as "2024-05-14"; text in any other form gives an invalid QDate.
    return QDate::fromString(QString::fromLatin1(texte), QStringLiteral("yyyy-MM-dd"));
}

void absence(const QString &id, const QString &debut, const QString &fin, const QString &statut)
{
    // Only the status varies between callers: every row is a conge for "t1", and the insert is
    // awaited so the row exists before any state loads.
    Absence::Options o;
    o.statut = statut;
    test::await(DatabaseHelper::instance().insertAbsence(
        Absence(id, QStringLiteral("t1"), TypeAbsence::conge, debut, fin, std::nullopt, o)));
}

} // namespace

class TestMonAgendaTab : public QObject
{
    Q_OBJECT

private:
    // Emplaced in init and reset in cleanup, so each test function starts on an empty temporary
    // store.
    std::optional<test::MagasinTemporaire> m_magasin;
    // Online for the contest's send.
    test::ConnectiviteReglable m_liens;

    // The state showing May 2024 with the month loaded.
    static void versMai2024(MonAgendaTabState &s)
    {
        const QDate m = s.moisAffiche();
        // Months from the shown month to May 2024: if January 2025 is shown, (2024−2025)×12 +
        // (5−1) = −8.
        const int decalage = (2024 - m.year()) * 12 + (5 - m.month());
        test::await(s.changerMois(decalage));
    }

private Q_SLOTS:
    void init() { QVERIFY(m_magasin.emplace().isValid()); }
    void cleanup()
    {
        // Clears the shared connectivity that contestation points at m_liens, so later tests do
        // not see it.
        ConnectivityService::setShared(nullptr);
        m_magasin.reset();
    }

    // The agenda's own sequential rule.
    void dureeJournee_data()
    {
        QTest::addColumn<QList<Pointage>>("pointages");
        QTest::addColumn<QString>("texte");
        using T = TypePointage;
        // 8:00 to 16:35 is 8h35 on the clock, less the 30-minute pause from 12:00 to 12:30, which
        // gives 8h05.
        QTest::newRow("pause déduite") << QList<Pointage>{p(T::arrivee, 2024, 5, 6, 8, 0), p(T::debutPause, 2024, 5, 6, 12, 0),
                                                          p(T::finPause, 2024, 5, 6, 12, 30), p(T::finJournee, 2024, 5, 6, 16, 35)}
                                       << "8h05";
        // An arrival with no end of day yields a duration that formats to empty text.
        QTest::newRow("sans fin de journée") << QList<Pointage>{p(T::arrivee, 2024, 5, 6, 8, 0)} << "";
        // The 8:00 arrival replaces the 7:00 one, so 8:00 to 16:00 is counted.
        QTest::newRow("deux arrivées, la dernière compte")
            << QList<Pointage>{p(T::arrivee, 2024, 5, 6, 7, 0), p(T::arrivee, 2024, 5, 6, 8, 0), p(T::finJournee, 2024, 5, 6, 16, 0)}
            << "8h00";
        // The 6:00 end has no arrival before it and is skipped, so 7:00 to 15:00 gives 8h00.
        QTest::newRow("fin avant toute arrivée ignorée")
            << QList<Pointage>{p(T::finJournee, 2024, 5, 6, 6, 0), p(T::arrivee, 2024, 5, 6, 7, 0), p(T::finJournee, 2024, 5, 6, 15, 0)}
            << "8h00";
        // A pause end with no pause start deducts nothing: 8:00 to 16:00 stays 8h00.
        QTest::newRow("fin de pause sans pause") << QList<Pointage>{p(T::arrivee, 2024, 5, 6, 8, 0), p(T::finPause, 2024, 5, 6, 10, 0),
                                                                    p(T::finJournee, 2024, 5, 6, 16, 0)}
                                                 << "8h00";
        // The end is given first, so the clockings are sorted by time before pairing: 9:00 to
        // 17:00.
        QTest::newRow("désordre trié") << QList<Pointage>{p(T::finJournee, 2024, 5, 6, 17, 0), p(T::arrivee, 2024, 5, 6, 9, 0)}
                                       << "8h00";
        // Only the first arrival-to-end pair counts, 8:00 to 12:00; the 13:00–17:00 pair is not
        // added.
        QTest::newRow("première fin de journée") << QList<Pointage>{p(T::arrivee, 2024, 5, 6, 8, 0), p(T::finJournee, 2024, 5, 6, 12, 0),
                                                                    p(T::arrivee, 2024, 5, 6, 13, 0), p(T::finJournee, 2024, 5, 6, 17, 0)}
                                                 << "4h00";
        // 02:00 does not exist that night: three hours on the clock are two worked.
        QTest::newRow("passage à l'heure d'été") << QList<Pointage>{p(T::arrivee, 2024, 3, 31, 1, 0), p(T::finJournee, 2024, 3, 31, 4, 0)}
                                                 << "2h00";
        // An arrival and an end in the same minute make a zero duration, shown as empty text like
        // a missing end.
        QTest::newRow("moins d'une minute") << QList<Pointage>{p(T::arrivee, 2024, 5, 6, 8, 0), p(T::finJournee, 2024, 5, 6, 8, 0)} << "";
    }
    void dureeJournee()
    {
        QFETCH(QList<Pointage>, pointages);
        QFETCH(QString, texte);
        // Both calls are static, so no store or widget is needed: the duration is computed, then
        // formatted.
        QCOMPARE(MonAgendaTabState::texteDuree(MonAgendaTabState::dureeJournee(pointages)), texte);
    }

    // Every grid day once, under its own weekday, clock-change months included.
    void grilleDuMois_data()
    {
        QTest::addColumn<QDate>("mois");
        QTest::newRow("mars 2024") << j("2024-03-01");
        QTest::newRow("octobre 2024") << j("2024-10-01");
        QTest::newRow("février 2021, quatre semaines") << j("2021-02-01");
        // Given as the 15th; the grid is checked against the first of the month, so the day does
        // not matter.
        QTest::newRow("mars 2026") << j("2026-03-15");
    }
    void grilleDuMois()
    {
        QFETCH(QDate, mois);
        test::await(DatabaseHelper::instance().insertTravailleur(travailleur()));
        MonAgendaTab onglet(travailleur(), {});
        onglet.resize(480, 900);
        const QDate m = onglet.state()->moisAffiche();
        // Offset in months from the month the tab opens on to the row's month.
        test::await(onglet.state()->changerMois((mois.year() - m.year()) * 12 + (mois.month() - m.month())));
        QVERIFY(onglet.grille());
        GrilleMois &grille = *onglet.grille();
        QCOMPARE(grille.mois(), QDate(mois.year(), mois.month(), 1));
        QVERIFY(grille.joursVoisinsVisibles());
        // Seven columns of 50 px make the grid 350 px wide, so the column arithmetic below works
        // in whole numbers.
        grille.resize(7 * 50, grille.sizeHint().height());
        const QList<QDate> jours = grille.joursAffiches();
        // Only whole weeks are shown, with Monday (dayOfWeek 1) in the first column.
        QCOMPARE(jours.size() % 7, 0);
        for (int i = 0; i < jours.size(); ++i) {
            QCOMPARE(jours.at(i).dayOfWeek(), i % 7 + 1);
            if (i > 0)
                QCOMPARE(jours.at(i - 1).daysTo(jours.at(i)), 1);
            // Drawn in its weekday's column, and found back from its cell.
            const QRect r = grille.rectJour(jours.at(i));
            // Column taken from the cell's centre: in column 3 the centre is at x 175, and
            // 175×7/350 = 3.
            QCOMPARE(r.center().x() * 7 / grille.width(), i % 7);
            QCOMPARE(grille.jourEn(r.center()), jours.at(i));
        }
        QVERIFY(jours.first() <= QDate(mois.year(), mois.month(), 1));
        QVERIFY(jours.last() >= QDate(mois.year(), mois.month(), mois.daysInMonth()));
        // At most six trailing neighbour days: the last shown day is less than a week after the
        // month's last day, so no extra whole week is added.
        QVERIFY(jours.last().daysTo(QDate(mois.year(), mois.month(), mois.daysInMonth())) > -7);
    }

    // Calendar cells of May 2024, today being 14 May.
    void cases_data()
    {
        QTest::addColumn<QDate>("jour");
        QTest::addColumn<QColor>("fond");
        QTest::addColumn<QColor>("bordure");
        QTest::addColumn<bool>("etoile");
        QTest::addColumn<bool>("plus");
        QTest::addColumn<int>("action");
        const QColor aucun;
        // The expected action is the int value of what actionPour returns.
        const int rien = 0, fiche = 1, demande = 2;
        QTest::newRow("congé approuvé et pointages") << j("2024-05-06") << QColor(Theme::green200) << aucun << false << false << fiche;
        QTest::newRow("demande en attente") << j("2024-05-07") << QColor(Theme::orange200) << aucun << false << false << fiche;
        QTest::newRow("chômage technique") << j("2024-05-08") << QColor(Theme::purple200) << aucun << false << false << fiche;
        // Approved leave and technical unemployment fall on the same day, and the cell takes the
        // leave's colour.
        QTest::newRow("chômage et congé") << j("2024-05-10") << QColor(Theme::green200) << aucun << false << false << fiche;
        // Today is passed explicitly as 14 May to caseCalendrier and actionPour; on that day the
        // cell gets only a border.
        QTest::newRow("aujourd'hui") << j("2024-05-14") << aucun << Theme::primary() << false << false << rien;
        QTest::newRow("futur refusé") << j("2024-05-16") << aucun << QColor(Theme::error) << false << true << fiche;
        QTest::newRow("samedi futur") << j("2024-05-18") << QColor(Theme::grey100) << aucun << false << false << rien;
        QTest::newRow("férié futur") << j("2024-05-20") << QColor(Theme::grey100) << aucun << true << false << rien;
        QTest::newRow("jour futur libre") << j("2024-05-21") << aucun << aucun << false << true << demande;
        QTest::newRow("jour passé libre") << j("2024-05-13") << aucun << aucun << false << false << rien;
        QTest::newRow("hors du mois") << j("2024-04-30") << aucun << aucun << false << false << rien;
    }
    void cases()
    {
        QFETCH(QDate, jour);
        QFETCH(QColor, fond);
        QFETCH(QColor, bordure);
        QFETCH(bool, etoile);
        QFETCH(bool, plus);
        QFETCH(int, action);
        using T = TypePointage;
        test::await(DatabaseHelper::instance().insertTravailleur(travailleur()));
        // Clockings on 6 May (8:00–16:00, so 8h00) and technical unemployment on 8 and 10 May;
        // with the leave rows below, the month holds rows on 6, 7, 8, 10 and 16 May.
        for (const Pointage &x : {p(T::arrivee, 2024, 5, 6, 8, 0), p(T::finJournee, 2024, 5, 6, 16, 0),
                                  p(T::chomageTechnique, 2024, 5, 8, 8, 0), p(T::chomageTechnique, 2024, 5, 10, 8, 0)})
            test::await(DatabaseHelper::instance().insertPointage(x));
        absence("a1", "2024-05-06", "2024-05-06", "approuve");
        absence("a2", "2024-05-07", "2024-05-07", "en_attente");
        absence("a3", "2024-05-10", "2024-05-10", "approuve");
        absence("a4", "2024-05-16", "2024-05-16", "refuse");
        MonAgendaTabState s(travailleur(), {});
        versMai2024(s);
        // changerMois was awaited, so the month's rows are loaded before any cell is read.
        QVERIFY(!s.chargement());
        const AspectJour c = s.caseCalendrier(jour, j("2024-05-14"));
        QCOMPARE(c.fond, fond);
        QCOMPARE(c.bordure, bordure);
        QCOMPARE(c.etoile, etoile);
        QCOMPARE(c.plus, plus);
        QCOMPARE(int(s.actionPour(jour, j("2024-05-14"))), action);

        // The list: clockings over the approved leave, technical unemployment over leave.
        const QList<MonAgendaTabState::CarteJour> cartes = s.cartes();
        // Five cards for the five days that hold rows, in date order: 6, 7, 8, 10 and 16 May.
        QCOMPARE(cartes.size(), 5);
        QCOMPARE(cartes.at(0).sousTitre, QStringLiteral("Présence : 8h00"));
        // bleu600Pour hands Theme::blue600 over as a QRgb, which is wrapped in a QColor here.
        QCOMPARE(cartes.at(0).couleur, QColor(bleu600Pour()));
        // Card 1 is 7 May, the pending request.
        QCOMPARE(cartes.at(1).sousTitre, QStringLiteral("Congé"));
        QCOMPARE(cartes.at(3).sousTitre, QStringLiteral("Chômage technique"));
        QCOMPARE(cartes.at(4).lignes.first().texte, QStringLiteral("Congé — Refusé"));
    }

    // A contest is queued whatever the recipients; with some, the server gets its own text.
    void contestation_data()
    {
        QTest::addColumn<std::optional<QString>>("destinataires");
        QTest::newRow("avec destinataires") << std::optional<QString>("rh@tavelin.test");
        QTest::newRow("sans réglage") << std::optional<QString>();
    }
    void contestation()
    {
        QFETCH(std::optional<QString>, destinataires);
        ConnectivityService::setShared(&m_liens);
        test::SmtpTestServer::Options options;
        // A local SMTP server whose sender and password match the configuration installed below.
        test::SmtpTestServer serveur(QStringLiteral("exp@tavelin.test"), QStringLiteral("motdepasse"), options);
        QVERIFY(serveur.start());
        Configuration c;
        c.smtp.serveur = QStringLiteral("127.0.0.1");
        c.smtp.port = serveur.port();
        c.smtp.expediteur = QStringLiteral("exp@tavelin.test");
        c.smtp.motDePasse = QStringLiteral("motdepasse");
        c.smtp.certificatsCa = test::SmtpTestServer::caCertificatePath();
        Configuration::installer(c);
        // Only the row with recipients stores the parameter; the other row leaves it unset.
        if (destinataires)
            test::await(DatabaseHelper::instance().setParametre("email_destinataires", *destinataires));
        MonAgendaTabState s(travailleur(), {});
        // Text made only of blanks is refused before anything is queued.
        QVERIFY(!test::await(s.enregistrerContestation("2024-05-06", "   ")));
        QCOMPARE(s.dernierMessage()->texte, QStringLiteral("Message vide"));
        QVERIFY(test::notificationsEmail().isEmpty());

        // The surrounding spaces are trimmed, so the queued line reads "Oubli de la pause".
        QVERIFY(test::await(s.enregistrerContestation("2024-05-06", "  Oubli de la pause  ")));
        QCOMPARE(s.dernierMessage()->texte, QStringLiteral("Contestation envoyée"));
        const QList<QVariantMap> lignes = test::notificationsEmail();
        QCOMPARE(lignes.size(), 1);
        QCOMPARE(lignes.first().value("travailleur_nom").toString(), QStringLiteral("Jean Dupont"));
        QCOMPARE(lignes.first().value("date_absence").toString(),
                 QStringLiteral("Contestation du 2024-05-06 — Oubli de la pause"));
        // The queued row carries the recipients setting, or empty text when none is stored.
        QCOMPARE(lignes.first().value("destinataires").toString(), destinataires.value_or(QString()));
        if (destinataires) {
            // The count is polled until the server has received the mail.
            QTRY_COMPARE(serveur.messages().size(), 1);
            const test::SmtpReceivedMessage &m = serveur.messages().first();
            // The subject writes the day as 06/05/2024, while the queued line keeps 2024-05-06.
            QCOMPARE(m.decodedHeader("Subject"), QStringLiteral("Contestation du 06/05/2024 — Jean Dupont"));
            QVERIFY(m.textBody().contains("Oubli de la pause"));
            QVERIFY(!m.textBody().contains("absent"));
        } else {
            // With no recipients, 200 ms gives any send time to reach the server before the test
            // checks that it received nothing.
            QTest::qWait(200);
            QVERIFY(serveur.messages().isEmpty());
        }
    }

    // Taps on the calendar's cells, two months ahead: a free weekday asks for leave, a weekend
    // day and a neighbour month's day do nothing.
    void toucherLaGrille()
    {
        test::await(DatabaseHelper::instance().insertTravailleur(travailleur()));
        QList<QDate> demandes;
        MonAgendaTab onglet(travailleur(), [&demandes](QDate jour) { demandes << jour; });
        onglet.resize(480, 900);
        // Two months ahead, every day of the shown month is after today, so a free weekday there
        // shows a plus.
        test::await(onglet.state()->changerMois(2));
        // A month that starts on Monday and has 28 days fills exactly four rows and shows no
        // neighbour day, so the next month is used instead.
        if (GrilleMois::blancsAvant(onglet.state()->moisAffiche()) == 0
            && onglet.state()->moisAffiche().daysInMonth() == 28)
            test::await(onglet.state()->changerMois(1)); // that month has no neighbour days
        QVERIFY(onglet.grille());
        GrilleMois &grille = *onglet.grille();
        grille.resize(7 * 50, grille.sizeHint().height());
        const QDate mois = onglet.state()->moisAffiche();
        QDate libre = mois;
        // The first weekday of the month that is not a public holiday.
        while (libre.dayOfWeek() >= Qt::Saturday || JoursFeries::nomFerie(libre))
            libre = libre.addDays(1);
        QDate samedi = mois;
        while (samedi.dayOfWeek() != Qt::Saturday)
            samedi = samedi.addDays(1);
        // A leading neighbour day when the month starts mid-week, otherwise a trailing one.
        const QDate voisin = GrilleMois::blancsAvant(mois) > 0 ? grille.joursAffiches().first()
                                                              : grille.joursAffiches().last();
        QVERIFY(voisin.month() != mois.month());
        QVERIFY(grille.aspect(libre).plus);
        QVERIFY(!grille.aspect(voisin).selectionnable);
        // Only the free weekday should reach the callback; the taps on the neighbour day and on
        // Saturday must add nothing.
        for (const QDate &jour : {voisin, samedi, libre})
            QTest::mouseClick(&grille, Qt::LeftButton, {}, grille.rectJour(jour).center());
        QCOMPARE(demandes, QList<QDate>{libre});
    }

    // A list card's title stays on one line while the card has room for it.
    void titreDeCarteSurUneLigne()
    {
        test::await(DatabaseHelper::instance().insertTravailleur(travailleur()));
        // 14 May 2024 is a Tuesday, so the card's title reads "mardi 14 mai".
        test::await(DatabaseHelper::instance().insertPointage(p(TypePointage::arrivee, 2024, 5, 14, 7, 0)));
        MonAgendaTab onglet(travailleur(), {});
        onglet.resize(480, 900);
        onglet.show();
        versMai2024(*onglet.state());
        // Index 1 is the list sub-tab; the list and its title label are polled, as they may appear
        // after the switch.
        onglet.sousOnglets()->setCurrentIndex(1);
        QTRY_VERIFY(onglet.liste());
        QLabel *titre = nullptr;
        QTRY_VERIFY((titre = onglet.liste()->findChild<QLabel *>(QStringLiteral("titreCarte"))) != nullptr);
        QCOMPARE(titre->text(), QStringLiteral("mardi 14 mai"));
        QTRY_VERIFY(titre->isVisible());
        // Less than two text lines high means the title did not wrap; the height is printed on
        // failure.
        QVERIFY2(titre->height() < 2 * titre->fontMetrics().height(), qPrintable(QString::number(titre->height())));
        // Wide enough for the whole text, so none of it is cut off.
        QVERIFY(titre->width() >= titre->fontMetrics().horizontalAdvance(titre->text()));
    }

    // Without a window: the contest's dialog goes to the host; declined, or sent empty, it
    // queues nothing, and only the empty one says so.
    void contestationSansFenetre_data()
    {
        QTest::addColumn<QVariant>("reponse");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("annulée") << QVariant() << QStringList{};
        QTest::newRow("envoyée vide") << QVariant(true) << QStringList{"Message vide"};
    }
    void contestationSansFenetre()
    {
        QFETCH(QVariant, reponse);
        QFETCH(QStringList, messages);
        auto hote = std::make_shared<test::HoteFactice>();
        // The "annulée" row queues no reply; the other row queues true as the dialog's reply.
        if (reponse.isValid())
            hote->resultatsDialogues << reponse;
        MonAgendaTabState s(travailleur(), {}, hote);
        test::await(s.contester("2024-05-06"));
        QCOMPARE(hote->dialogues, QStringList{"ModalDialog"});
        // Only the empty send reports a message; declining shows nothing.
        QCOMPARE(hote->textes(), messages);
        QVERIFY(test::notificationsEmail().isEmpty());
    }

    // A failed load is shown in place of the views, not in a bar, and empties what was shown.
    void erreurDeChargement()
    {
        test::await(DatabaseHelper::instance().insertTravailleur(travailleur()));
        // A single leave spanning 6–7 May, counted as one absence.
        absence("a1", "2024-05-06", "2024-05-07", "approuve");
        auto hote = std::make_shared<test::HoteFactice>();
        MonAgendaTabState s(travailleur(), {}, hote);
        versMai2024(s);
        QVERIFY(!s.erreur());
        QCOMPARE(s.absences().size(), 1);
        // Dropping the clockings table makes the next month's load fail.
        test::executer("DROP TABLE pointages");
        test::await(s.changerMois(1));
        QVERIFY(!s.chargement());
        QCOMPARE(s.erreur(), std::optional<QString>("Impossible de charger votre agenda. Réessayez plus tard."));
        // The failed load also clears the absences shown for May.
        QVERIFY(s.absences().isEmpty());
        // Nothing went to the host's messages, so the error is not shown as a bar.
        QVERIFY(hote->messages.isEmpty());
    }

    void nonLie()
    {
        // With no worker linked, the tab does not load and shows its "nonLie" view.
        MonAgendaTab onglet(std::nullopt, {});
        QVERIFY(!onglet.state()->chargement());
        QVERIFY(onglet.findChild<QWidget *>("nonLie"));
    }

private:
    static QRgb bleu600Pour() { return Theme::blue600; }
};

int main(int argc, char **argv)
{
    // Days and durations cross the clock changes.
    qputenv("TZ", "Europe/Brussels");
    // tzset makes the C library reread TZ before QApplication exists and before any test runs. The
    // daylight-saving row needs this zone, where 31 March 2024 skips 2:00.
    tzset();
    QApplication app(argc, argv);
    TestMonAgendaTab test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_mon_agenda_tab.moc"
