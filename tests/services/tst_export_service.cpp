#include "services/export_service.h"

#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/pointage.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "services/auth_service.h"
#include "support/await.h"
#include "support/environnement_test.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <ctime>
#include <memory>
#include <optional>

namespace {

QByteArray lire(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QByteArray entreeZip(const QString &archive, const QString &nom)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(nom))
        return {};
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Cells of the first sheet by reference ("A1"), shared strings resolved.
QHash<QString, QString> cellulesXlsx(const QString &archive)
{
    QStringList partages;
    QXmlStreamReader ss(entreeZip(archive, QStringLiteral("xl/sharedStrings.xml")));
    QString courant;
    while (!ss.atEnd()) {
        ss.readNext();
        if (ss.isStartElement() && ss.name() == QLatin1String("si"))
            courant.clear();
        else if (ss.isStartElement() && ss.name() == QLatin1String("t"))
            courant += ss.readElementText();
        else if (ss.isEndElement() && ss.name() == QLatin1String("si"))
            partages.append(courant);
    }
    QHash<QString, QString> cellules;
    QXmlStreamReader x(entreeZip(archive, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString ref;
    QString type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
            cellules.insert(ref, QString());
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            cellules.insert(ref, type == QLatin1String("s") ? partages.value(v.toInt()) : v);
        }
    }
    return cellules;
}

QString pdftotext()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
}

// The text of the pages as pdftotext lays them out, pages parted by form feeds.
QString texteDuPdf(const QString &chemin)
{
    QProcess p;
    p.start(pdftotext(), {QStringLiteral("-layout"), chemin, QStringLiteral("-")});
    if (!p.waitForFinished())
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

DateHeure jourHeure(const char *texte)
{
    return DateHeure::parseOuEchec(QString::fromLatin1(texte));
}

} // namespace

class TestExportService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void formaterDuree_data();
    void formaterDuree();
    void csvJournalier();
    void filtresSocietesEtDroits();
    void csvSemaine();
    void aucunTravailleur();
    void excelRelu();
    void pdfStructure();
    void sortiesInchangees();

private:
    void pointer(const QString &travailleur, const char *horodatage, TypePointage type);
    void jeuDeDonnees();
    void jeuDeReference();

    std::optional<test::MagasinTemporaire> m_magasin;
    int m_n = 0;
};

void TestExportService::init()
{
    QVERIFY(m_magasin.emplace().isValid());
    // A folder that does not exist yet: the export creates it.
    ExportService::setDossierSortie(m_magasin->filePath(QStringLiteral("Documents")));
    test::connecterCompte({.estAdmin = true});
}

void TestExportService::cleanup()
{
    ExportService::setDossierSortie(std::nullopt);
    m_magasin.reset();
}

void TestExportService::pointer(const QString &travailleur, const char *horodatage, TypePointage type)
{
    test::await(DatabaseHelper::instance().insertPointage(
        Pointage(QStringLiteral("p%1").arg(++m_n), travailleur, type, jourHeure(horodatage))));
}

// A (Alpha, 38 h, group Découpe); B (company "Alpha ", 37.5 h, name with ";" and a quote,
// main group missing); C not in order; D archived; E without clockings.
void TestExportService::jeuDeDonnees()
{
    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g1"), QStringLiteral("Découpe"), QStringLiteral("FF2196F3"))));
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("g2"), QStringLiteral("Emballage"), QStringLiteral("FF2196F3"))));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("a"), QStringLiteral("Adam"), QStringLiteral("Łukasz"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt),
                                     QStringList{QStringLiteral("g1")}));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("b"), QStringLiteral("Bê;ta \"Junior\""),
                                                 QStringLiteral("Ștefan"), QStringLiteral("g-absent"),
                                                 QStringLiteral("Alpha "), std::nullopt, {.heuresHebdo = 37.5}),
                                     QStringList{QStringLiteral("g2")}));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("c"), QStringLiteral("Cé"), QStringLiteral("Non"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt,
                                                 {.enOrdre = false})));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("d"), QStringLiteral("Dé"), QStringLiteral("Archivé"),
                                                 QStringLiteral("g1"), QStringLiteral("Alpha"), std::nullopt,
                                                 {.archive = true})));
    test::await(db.insertTravailleur(Travailleur(QStringLiteral("e"), QStringLiteral("Eé"), QStringLiteral("Rien"),
                                                 QStringLiteral("g1"), std::nullopt, std::nullopt)));
    // A, Monday 3 March: pause 30, worked 8h06.
    pointer("a", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-03T12:00:00.000", TypePointage::debutPause);
    pointer("a", "2025-03-03T12:30:00.000", TypePointage::finPause);
    pointer("a", "2025-03-03T15:36:00.000", TypePointage::finJournee);
    // A, Tuesday: arrival only.
    pointer("a", "2025-03-04T07:02:00.000", TypePointage::arrivee);
    // A, Wednesday: 7 h 35 min 40 s; a second arrival does not count.
    pointer("a", "2025-03-05T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-05T08:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-05T14:35:40.000", TypePointage::finJournee);
    // A, Monday 10 March: 8 h.
    pointer("a", "2025-03-10T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-10T15:00:00.000", TypePointage::finJournee);
    // B: absent on the 3rd, arrival and absent on the 11th.
    pointer("b", "2025-03-03T07:00:00.000", TypePointage::absent);
    pointer("b", "2025-03-11T07:00:00.000", TypePointage::arrivee);
    pointer("b", "2025-03-11T07:05:00.000", TypePointage::absent);
    pointer("c", "2025-03-03T07:00:00.000", TypePointage::arrivee);
    pointer("d", "2025-03-03T07:00:00.000", TypePointage::arrivee);
}

// The fixture above, both clock changes of 2025, microseconds and enough days for three pages.
void TestExportService::jeuDeReference()
{
    jeuDeDonnees();
    // Sunday 30 March: the hour from 02:00 is skipped, 01:30 to 04:00 is 1 h 30 min.
    pointer("a", "2025-03-30T01:30:00.000", TypePointage::arrivee);
    pointer("a", "2025-03-30T04:00:00.000", TypePointage::finJournee);
    // Sunday 26 October: the hour from 02:00 comes twice, 01:30 to 04:00 is 3 h 30 min.
    pointer("a", "2025-10-26T01:30:00.000", TypePointage::arrivee);
    pointer("a", "2025-10-26T04:00:00.000", TypePointage::finJournee);
    pointer("b", "2025-03-31T07:00:00.000001", TypePointage::arrivee);
    pointer("b", "2025-03-31T12:00:00.250", TypePointage::debutPause);
    pointer("b", "2025-03-31T12:30:00.500", TypePointage::finPause);
    pointer("b", "2025-03-31T15:36:59.999999", TypePointage::finJournee);
    pointer("b", "2025-10-27T07:00:00.000", TypePointage::chomageTechnique);
    pointer("a", "2025-10-31T23:59:59.999", TypePointage::arrivee);
    for (int i = 1; i <= 150; ++i) {
        const QByteArray h = QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-ddT07:00:00.000")).toLatin1();
        pointer("e", h.constData(), TypePointage::arrivee);
        if (i % 3 == 0) {
            const QByteArray f = QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-ddT15:10:00.000")).toLatin1();
            pointer("e", f.constData(), TypePointage::finJournee);
        }
    }
}

void TestExportService::formaterDuree_data()
{
    QTest::addColumn<qint64>("secondes");
    QTest::addColumn<QString>("texte");
    QTest::newRow("secondes tombent") << qint64(7 * 3600 + 36 * 60 + 59) << "7h36";
    QTest::newRow("minutes sur deux chiffres") << qint64(5 * 60) << "0h05";
    QTest::newRow("plus de 24 h") << qint64(41 * 3600 + 30 * 60) << "41h30";
    QTest::newRow("zero") << qint64(0) << "0h00";
    QTest::newRow("negatif") << qint64(-3600 - 59) << "-1h00";
}

void TestExportService::formaterDuree()
{
    QFETCH(qint64, secondes);
    QTEST(ExportService::formaterDuree(std::chrono::seconds(secondes)), "texte");
}

void TestExportService::csvJournalier()
{
    jeuDeDonnees();
    const QString chemin = test::await(ExportService::genererCsv(jourHeure("2025-03-01T10:00"),
                                                                 jourHeure("2025-03-31T08:00")));
    QCOMPARE(chemin, m_magasin->filePath(QStringLiteral("Documents/pointages_20250301_20250331.csv")));
    const QByteArray attendu =
        "Nom;Prénom;Groupe;Date;Arrivée;Fin Journée;Temps Pause (min);Heures Travaillées;Heures Récup;Heures Hebdo\n"
        "Adam;Łukasz;Découpe;03/03/2025;07:00;15:36;30;8h06;+0h30;38.0\n"
        "Adam;Łukasz;Découpe;04/03/2025;07:02;;0;0h00;-7h36;38.0\n"
        "Adam;Łukasz;Découpe;05/03/2025;07:00;14:35;0;7h35;-0h00;38.0\n"
        "Adam;Łukasz;Découpe;10/03/2025;07:00;15:00;0;8h00;+0h24;38.0\n"
        "\"Bê;ta \"\"Junior\"\"\";Ștefan;;03/03/2025;;;0;0h00;-7h30;37.5\n"
        "\"Bê;ta \"\"Junior\"\"\";Ștefan;;11/03/2025;07:00;;0;0h00;-7h30;37.5\n";
    QCOMPARE(lire(chemin), attendu);

    // A second export replaces the file.
    test::await(DatabaseHelper::instance().insertPointage(
        Pointage(QStringLiteral("x"), QStringLiteral("e"), TypePointage::absent, jourHeure("2025-03-20T07:00"))));
    test::await(ExportService::genererCsv(jourHeure("2025-03-01T10:00"), jourHeure("2025-03-31T08:00")));
    QVERIFY(lire(chemin).endsWith("Eé;Rien;Découpe;20/03/2025;;;0;0h00;-7h36;38.0\n"));
}

void TestExportService::filtresSocietesEtDroits()
{
    jeuDeDonnees();
    auto noms = [](const QString &chemin) {
        QStringList resultat;
        const QList<QByteArray> lignes = lire(chemin).split('\n');
        for (qsizetype i = 1; i < lignes.size(); ++i) {
            const QString nom = QString::fromUtf8(lignes.at(i)).section(QLatin1Char(';'), 0, 0);
            if (!nom.isEmpty() && !resultat.contains(nom))
                resultat.append(nom);
        }
        return resultat;
    };
    const DateHeure debut = jourHeure("2025-03-01");
    const DateHeure fin = jourHeure("2025-03-31");
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin, QStringList{QStringLiteral("Alpha")}))),
             QStringList{QStringLiteral("Adam")});
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin, QStringList{}))).size(), 2);
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin))).size(), 2);

    // An account restricted to Emballage sees B only.
    AuthService::instance().setUtilisateurCourant(UtilisateurApp(
        QStringLiteral("u2"), QStringLiteral("resp"), QString(), {.groupesVisibles = QStringLiteral("g2")}));
    QCOMPARE(noms(test::await(ExportService::genererCsv(debut, fin))),
             QStringList{QStringLiteral("\"Bê")});
    AuthService::instance().deconnecter();
    QCOMPARE(lire(test::await(ExportService::genererCsv(debut, fin))).count('\n'), 1);
}

void TestExportService::csvSemaine()
{
    jeuDeDonnees();
    const QString chemin = test::await(ExportService::genererCsvSemaine(jourHeure("2025-03-05T18:00"),
                                                                        jourHeure("2025-03-11T06:00")));
    QCOMPARE(QFileInfo(chemin).fileName(), QStringLiteral("pointages_semaine_20250305_20250311.csv"));
    // B's weeks hold no whole minute: no line.
    const QByteArray attendu =
        "Nom;Prénom;Groupe;Heures Hebdo;Semaine du;Lundi;Mardi;Mercredi;Jeudi;Vendredi;Samedi;Dimanche;Total Semaine;Récup Semaine\n"
        "Adam;Łukasz;Découpe;38.0;03/03/2025;;;7h35;;;;;7h35;-30h24\n"
        "Adam;Łukasz;Découpe;38.0;10/03/2025;8h00;;;;;;;8h00;-30h00\n";
    QCOMPARE(lire(chemin), attendu);

    // A period ending on a Monday lists that Monday's week; weeks over the end of
    // daylight-saving time stay on Mondays.
    pointer("a", "2025-10-27T07:00:00.000", TypePointage::arrivee);
    pointer("a", "2025-10-27T08:00:00.000", TypePointage::finJournee);
    const QString octobre = test::await(ExportService::genererCsvSemaine(jourHeure("2025-10-20"),
                                                                         jourHeure("2025-10-27")));
    QCOMPARE(lire(octobre).split('\n').value(1),
             QByteArray("Adam;Łukasz;Découpe;38.0;27/10/2025;1h00;;;;;;;1h00;-37h00"));
}

void TestExportService::aucunTravailleur()
{
    const QString csv = test::await(ExportService::genererCsv(jourHeure("2025-03-01"), jourHeure("2025-03-02")));
    QCOMPARE(lire(csv), QByteArray("Nom;Prénom;Groupe;Date;Arrivée;Fin Journée;Temps Pause (min);Heures Travaillées;Heures Récup;Heures Hebdo\n"));
    const QString xlsx = test::await(ExportService::genererExcel(jourHeure("2025-03-01"), jourHeure("2025-03-02")));
    const auto cellules = cellulesXlsx(xlsx);
    QCOMPARE(cellules.value(QStringLiteral("K1")), QStringLiteral("H. hebdo"));
    QVERIFY(!cellules.contains(QStringLiteral("A2")));
}

void TestExportService::excelRelu()
{
    jeuDeDonnees();
    const QString chemin = test::await(ExportService::genererExcel(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    QCOMPARE(QFileInfo(chemin).fileName(), QStringLiteral("pointages_20250301_20250331.xlsx"));

    const QByteArray classeur = entreeZip(chemin, QStringLiteral("xl/workbook.xml"));
    QXmlStreamReader x(classeur);
    QStringList feuilles;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("sheet"))
            feuilles.append(x.attributes().value(QLatin1String("name")).toString());
    }
    QCOMPARE(feuilles, QStringList{QStringLiteral("Pointages")});

    const auto c = cellulesXlsx(chemin);
    const QStringList entetes{"Nom", "Prénom", "Société", "Groupe", "Date", "Arrivée", "Fin journée",
                              "Pause (min)", "Travaillé", "Récup", "H. hebdo"};
    for (int i = 0; i < entetes.size(); ++i)
        QCOMPARE(c.value(QChar('A' + i) + QStringLiteral("1")), entetes.at(i));
    const QStringList ligne2{"Adam", "Łukasz", "Alpha", "Découpe", "03/03/2025", "07:00", "15:36",
                             "30", "8h06", "+0h30", "38.0"};
    for (int i = 0; i < ligne2.size(); ++i)
        QCOMPARE(c.value(QChar('A' + i) + QStringLiteral("2")), ligne2.at(i));
    // B's absent day: empty arrival and group, the whole target as balance.
    QCOMPARE(c.value(QStringLiteral("A6")), QStringLiteral("Bê;ta \"Junior\""));
    QCOMPARE(c.value(QStringLiteral("C6")), QStringLiteral("Alpha "));
    QCOMPARE(c.value(QStringLiteral("D6")), QString());
    QCOMPARE(c.value(QStringLiteral("F6")), QString());
    QCOMPARE(c.value(QStringLiteral("I6")), QStringLiteral("0h00"));
    QCOMPARE(c.value(QStringLiteral("J6")), QStringLiteral("-7h30"));
    QCOMPARE(c.value(QStringLiteral("K6")), QStringLiteral("37.5"));
    QVERIFY(!c.contains(QStringLiteral("A8")));

    // Header style: bold white on dark green; column widths set.
    const QByteArray styles = entreeZip(chemin, QStringLiteral("xl/styles.xml"));
    QVERIFY(styles.contains("<b/>"));
    QVERIFY(styles.contains("FF1B5E20"));
    QVERIFY(styles.contains("FFFFFFFF"));
    const QByteArray feuille = entreeZip(chemin, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY(feuille.contains("<cols>"));
}

void TestExportService::pdfStructure()
{
    jeuDeDonnees();
    // Enough rows for three pages.
    for (int i = 1; i <= 150; ++i) {
        const QByteArray h = QDate(2024, 1, 1).addDays(i).toString(QStringLiteral("yyyy-MM-ddT07:00:00.000")).toLatin1();
        pointer("e", h.constData(), TypePointage::arrivee);
    }
    const QString court = test::await(ExportService::genererPdf(jourHeure("2025-03-01"), jourHeure("2025-03-31")));
    const QString long_ = test::await(ExportService::genererPdf(jourHeure("2024-01-01"), jourHeure("2025-03-31")));
    QCOMPARE(QFileInfo(court).fileName(), QStringLiteral("pointages_20250301_20250331.pdf"));
    const QRegularExpression page(QStringLiteral("/Type\\s*/Page[^s]"));
    const QByteArray pdfCourt = lire(court);
    const QByteArray pdfLong = lire(long_);
    QVERIFY(pdfCourt.startsWith("%PDF-"));
    QCOMPARE(QString::fromLatin1(pdfCourt).count(page), 1);
    const int pages = int(QString::fromLatin1(pdfLong).count(page));
    QVERIFY2(pages >= 3, QByteArray::number(pages));
    // The fonts travel with the file.
    QVERIFY(pdfCourt.contains("/FontFile2"));
    QVERIFY(pdfCourt.contains("LiberationSans"));
    QVERIFY(pdfCourt.contains("MediaBox [0 0 595"));

    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (pdftotext.isEmpty())
        QSKIP("pdftotext is not installed: page texts not checked");
    QProcess p;
    p.start(pdftotext, {QStringLiteral("-layout"), long_, QStringLiteral("-")});
    QVERIFY(p.waitForFinished());
    const QString texte = QString::fromUtf8(p.readAllStandardOutput());
    const QStringList parPage = texte.split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(parPage.size(), pages);
    for (int i = 0; i < pages; ++i) {
        QVERIFY(parPage.at(i).contains(QStringLiteral("Page %1/%2").arg(i + 1).arg(pages)));
        QVERIFY(parPage.at(i).contains(QStringLiteral("Pause(min)")));
        QVERIFY(parPage.at(i).contains(QStringLiteral("Période : 01/01/2024 - 31/03/2025")));
        QCOMPARE(parPage.at(i).contains(QStringLiteral("Signature employeur :")), i == pages - 1);
    }
    QVERIFY(texte.contains(QStringLiteral("Adam Łukasz")));
    QVERIFY(texte.contains(QStringLiteral("Ștefan")));
    QVERIFY(texte.contains(QStringLiteral("Absent")));
}

// The four files of jeuDeReference() are those that the exports wrote when they read the
// store worker by worker (references_export/, the PDF as pdftotext reads it, generation time
// masked).
void TestExportService::sortiesInchangees()
{
    jeuDeReference();
    const DateHeure debut = jourHeure("2024-01-01T09:00");
    const DateHeure fin = jourHeure("2025-10-31T08:00");
    auto reference = [](const char *nom) {
        return lire(QFINDTESTDATA(QStringLiteral("references_export/") + QLatin1String(nom)));
    };
    QCOMPARE(lire(test::await(ExportService::genererCsv(debut, fin))), reference("pointages.csv"));
    QCOMPARE(lire(test::await(ExportService::genererCsvSemaine(debut, fin))), reference("pointages_semaine.csv"));
    const QString xlsx = test::await(ExportService::genererExcel(debut, fin));
    for (const char *entree : {"sheet1.xml", "sharedStrings.xml", "styles.xml"}) {
        const QString dansZip = QLatin1String(qstrcmp(entree, "sheet1.xml") == 0 ? "xl/worksheets/" : "xl/")
            + QLatin1String(entree);
        QCOMPARE(entreeZip(xlsx, dansZip), reference(entree));
    }
    if (pdftotext().isEmpty())
        QSKIP("pdftotext is not installed: the PDF is not compared");
    QString texte = texteDuPdf(test::await(ExportService::genererPdf(debut, fin)));
    texte.replace(QRegularExpression(QStringLiteral("Généré le \\d\\d/\\d\\d/\\d{4} à \\d\\d:\\d\\d")),
                  QStringLiteral("Généré le JJ/MM/AAAA à HH:MM"));
    QCOMPARE(texte, QString::fromUtf8(reference("pointages.pdf.txt")));
}

int main(int argc, char **argv)
{
    // The clock-change weeks need a zone that has them.
    qputenv("TZ", "Europe/Brussels");
    tzset();
    QApplication app(argc, argv);
    TestExportService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_export_service.moc"
