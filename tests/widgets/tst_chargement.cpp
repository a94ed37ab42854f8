#include "services/resultat.h"
#include "services/tache_lancee.h"
#include "widgets/chargement.h"
#include "widgets/completion.h"

#include "support/await.h"
#include "support/hote_factice.h"

#include <QObject>
#include <QTest>

#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// A state with a load routine: what it shows, and how often.
class Etat : public QObject
{
public:
    explicit Etat(std::shared_ptr<HotePage> hote) : m_hote(std::move(hote)) {}

    // Reads what `source` gives when the test completes it; "panne:…" throws that reason.
    QCoro::Task<bool> charger(kit::Completion<QString> source)
    {
        return m_chargement.charger<QString>(
            [source]() -> QCoro::Task<QString> {
                const QString lu = co_await source.wait();
                if (lu.startsWith(QStringLiteral("panne:")))
                    throw std::runtime_error(lu.mid(6).toStdString());
                co_return lu;
            },
            [this](QString lu) { affiche.append(lu); },
            Chargement::enRouge(m_hote));
    }

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement{this, [this] { ++changements; }};
    QStringList affiche;
    int changements = 0;
};

QCoro::Task<void> echoueApres(kit::Completion<bool> signal, bool standard)
{
    co_await signal.wait();
    if (standard)
        throw std::runtime_error("disque plein");
    throw 42;
}

} // namespace

class TestChargement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two loads in flight end in either order: the newer one's value stands, the older one
    // is dropped, and the flag stays up until the newer one ends.
    void leDernierGagne_data()
    {
        QTest::addColumn<bool>("ancienFinitDAbord");
        QTest::newRow("l'ancien finit d'abord") << true;
        QTest::newRow("l'ancien finit après") << false;
    }
    void leDernierGagne()
    {
        QFETCH(bool, ancienFinitDAbord);
        auto hote = std::make_shared<test::HoteFactice>();
        Etat etat(hote);
        QVERIFY(etat.m_chargement.enCours());
        kit::Completion<QString> ancien, nouveau;
        auto a = etat.charger(ancien);
        auto b = etat.charger(nouveau);
        QVERIFY(etat.m_chargement.enCours());
        if (ancienFinitDAbord) {
            ancien.complete(QStringLiteral("ancien"));
            QVERIFY(etat.m_chargement.enCours());
            QVERIFY(etat.affiche.isEmpty());
            nouveau.complete(QStringLiteral("nouveau"));
        } else {
            nouveau.complete(QStringLiteral("nouveau"));
            QVERIFY(!etat.m_chargement.enCours());
            ancien.complete(QStringLiteral("ancien"));
        }
        QCOMPARE(test::await(std::move(a)), false);
        QCOMPARE(test::await(std::move(b)), true);
        QCOMPARE(etat.affiche, QStringList{QStringLiteral("nouveau")});
        QVERIFY(!etat.m_chargement.enCours());
        // Up twice, down once.
        QCOMPARE(etat.changements, 3);
        QVERIFY(hote->messages.isEmpty());
    }

    // The failure of a load that a newer one has overtaken says nothing.
    void unEchecDepasseEstTu()
    {
        auto hote = std::make_shared<test::HoteFactice>();
        Etat etat(hote);
        kit::Completion<QString> ancien, nouveau;
        auto a = etat.charger(ancien);
        auto b = etat.charger(nouveau);
        nouveau.complete(QStringLiteral("frais"));
        ancien.complete(QStringLiteral("panne:trop tard"));
        QCOMPARE(test::await(std::move(a)), false);
        QCOMPARE(etat.affiche, QStringList{QStringLiteral("frais")});
        QVERIFY(hote->messages.isEmpty());
    }

    // A failure: the flag goes down and the red bar says it once.
    void uneErreurEnRougeUneFois_data()
    {
        QTest::addColumn<QString>("lu");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("exception standard") << "panne:base verrouillée" << "Erreur de chargement : base verrouillée";
        QTest::newRow("raison vide") << "panne:" << "Erreur de chargement : ";
    }
    void uneErreurEnRougeUneFois()
    {
        QFETCH(QString, lu);
        QFETCH(QString, attendu);
        auto hote = std::make_shared<test::HoteFactice>();
        Etat etat(hote);
        kit::Completion<QString> source;
        auto tache = etat.charger(source);
        source.complete(lu);
        QCOMPARE(test::await(std::move(tache)), false);
        QVERIFY(!etat.m_chargement.enCours());
        QVERIFY(etat.affiche.isEmpty());
        QCOMPARE(hote->messages.size(), 1);
        QCOMPARE(hote->messages.first().texte, attendu);
        QCOMPARE(hote->messages.first().genre, SnackKind::Error);
        QCOMPARE(etat.changements, 2);
    }

    // The owner goes while its load is in flight: nothing of it is touched when the read ends
    // (an AddressSanitizer build would see it), nothing is shown.
    void proprietaireDetruitEnCours_data()
    {
        QTest::addColumn<QString>("lu");
        QTest::newRow("lecture réussie") << "valeur";
        QTest::newRow("lecture en échec") << "panne:disque";
    }
    void proprietaireDetruitEnCours()
    {
        QFETCH(QString, lu);
        auto hote = std::make_shared<test::HoteFactice>();
        auto *etat = new Etat(hote);
        kit::Completion<QString> source;
        auto tache = etat->charger(source);
        delete etat;
        source.complete(lu);
        QCOMPARE(test::await(std::move(tache)), false);
        QVERIFY(hote->messages.isEmpty());
    }

    // A job left running: its failure reaches the handler, after a suspension or at once,
    // a standard exception or not.
    void tacheLanceeSignaleSonEchec_data()
    {
        QTest::addColumn<bool>("suspendue");
        QTest::addColumn<bool>("standard");
        QTest::addColumn<QString>("raison");
        QTest::newRow("après suspension") << true << true << "disque plein";
        QTest::newRow("aussitôt") << false << true << "disque plein";
        QTest::newRow("autre chose qu'une exception") << true << false << "erreur inconnue";
    }
    void tacheLanceeSignaleSonEchec()
    {
        QFETCH(bool, suspendue);
        QFETCH(bool, standard);
        QFETCH(QString, raison);
        kit::Completion<bool> signal;
        if (!suspendue)
            signal.complete(true);
        QStringList recues;
        lancer(echoueApres(signal, standard), [&recues](const QString &r) { recues << r; });
        if (suspendue) {
            QVERIFY(recues.isEmpty());
            signal.complete(true);
        }
        QCOMPARE(recues, QStringList{raison});
    }

    // One that goes through says nothing; one without handler goes to the log.
    void tacheLanceeSansEchec()
    {
        kit::Completion<int> valeur;
        bool appele = false;
        lancer(valeur.wait(), [&appele](const QString &) { appele = true; });
        valeur.complete(7);
        QVERIFY(!appele);
        kit::Completion<bool> signal;
        QTest::ignoreMessage(QtWarningMsg, "Tâche en arrière-plan en échec : disque plein");
        lancer(echoueApres(signal, true));
        signal.complete(true);
    }

    void resultatDeGardeLaRaison()
    {
        kit::Completion<int> valeur;
        auto bon = resultatDe(valeur.wait());
        valeur.complete(5);
        const Resultat<int> lu = test::await(std::move(bon));
        QVERIFY(lu.ok());
        QCOMPARE(lu.valeur(), 5);
        QVERIFY(lu.erreur().isEmpty());
        kit::Completion<bool> signal;
        signal.complete(true);
        const Resultat<> echec = test::await(resultatDe(echoueApres(signal, true)));
        QVERIFY(!echec);
        QCOMPARE(echec.erreur(), QStringLiteral("disque plein"));
    }
};

QTEST_MAIN(TestChargement)
#include "tst_chargement.moc"
