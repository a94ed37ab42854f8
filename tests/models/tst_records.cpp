/*
 * Unit tests for the record models. Each test builds a map from column name to QVariant, shaped
 * like a database row, and reads it into a record with fromMap. It then checks the accessors, the
 * map that toMap writes back, and the exception thrown for a wrong type, a bad format or an
 * unknown code. The helpers in the anonymous namespace give one valid row per record kind, and
 * avec returns a copy with one column replaced, so each data row changes exactly one column. The
 * date-time tests fix the stamp text the records write, and the last test passes rows through a
 * real SQLite file to check that the driver's value types are accepted.
 */
#include "models/absence.h"
#include "models/groupe_fonction.h"
#include "models/horodatage.h"
#include "models/identifiant.h"
#include "models/pointage.h"
#include "models/record_exception.h"
#include "models/resume_travailleur.h"
#include "models/travailleur.h"
#include "models/utilisateur_app.h"
#include "support/resume_travailleur_test.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

// Registers std::optional<bool> with the meta-type system so that QTest data columns and QFETCH
// can carry it in travailleurContrat.
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// A null QVariant, the value a NULL column arrives with; every data table uses it so NULL rows are
// built the same way.
const QVariant kNull;

// Minimal valid worker row holding only the columns every test needs, so any other column is
// absent and falls back to the record's default. updated_at is a UTC stamp with three fraction
// digits.
QVariantMap ligneTravailleur()
{
    return {
        {QStringLiteral("id"), QStringLiteral("t1")},
        {QStringLiteral("nom"), QStringLiteral("dupont")},
        {QStringLiteral("prenom"), QStringLiteral("jean")},
        {QStringLiteral("groupe_fonction_id"), QStringLiteral("g1")},
        {QStringLiteral("societe"), QStringLiteral("ACME")},
        {QStringLiteral("updated_at"), QStringLiteral("2025-03-01T07:30:12.345Z")},
    };
}

// Group row with only id and nom; groupeDefaults relies on every other column being absent.
QVariantMap ligneGroupe()
{
    return {
        {QStringLiteral("id"), QStringLiteral("g1")},
        {QStringLiteral("nom"), QStringLiteral("Abattage")},
    };
}

// Clocking row whose horodatage has no zone suffix, so it reads as a local, non-UTC value.
QVariantMap lignePointage()
{
    return {
        {QStringLiteral("id"), QStringLiteral("p1")},
        {QStringLiteral("travailleur_id"), QStringLiteral("t1")},
        {QStringLiteral("type"), QStringLiteral("arrivee")},
        {QStringLiteral("horodatage"), QStringLiteral("2025-03-01T08:30:12.345")},
    };
}

// Absence row without statut, commentaire or updated_at, so those take their defaults in
// absenceDefaultsAndRoundTrip.
QVariantMap ligneAbsence()
{
    return {
        {QStringLiteral("id"), QStringLiteral("a1")},
        {QStringLiteral("travailleur_id"), QStringLiteral("t1")},
        {QStringLiteral("type"), QStringLiteral("conge")},
        {QStringLiteral("date_debut"), QStringLiteral("2025-03-01")},
        {QStringLiteral("date_fin"), QStringLiteral("2025-03-05")},
    };
}

// Minimal user row with only the three text columns; flags and visibility lists are added by the
// tests that need them.
QVariantMap ligneUtilisateur()
{
    return {
        {QStringLiteral("id"), QStringLiteral("u1")},
        {QStringLiteral("login"), QStringLiteral("Marie")},
        {QStringLiteral("mot_de_passe_hash"), QStringLiteral("abc")},
    };
}

// Takes the row by value so the caller's map is never changed. insert replaces an existing column
// of the same name, and a null QVariant makes the column NULL instead of removing it.
QVariantMap avec(QVariantMap ligne, const QString &colonne, const QVariant &valeur)
{
    ligne.insert(colonne, valeur);
    return ligne;
}

// Matches a UTC stamp with exactly three or six fraction digits and a trailing Z, for example
// 2025-03-01T07:30:12.345Z or 2025-03-01T07:30:12.345678Z. Tests use it wherever a record must
// have stamped itself with the current time.
const QRegularExpression kStampUtc(
    QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"));

} // namespace

// Each private slot is one test. A slot with a matching _data slot runs once per row added there,
// because QTest pairs them by name.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Stamps and date-times
    void stampForm_data();
    void stampForm();
    void maintenantUtcIsoForm();
    void parse_data();
    void parse();
    void localRoundTripAndOrder();

    // Identifiers and lists
    void nouvelIdentifiantIsV4();
    void lists_data();
    void lists();

    // Travailleur
    void travailleurFlags_data();
    void travailleurFlags();
    void travailleurContrat_data();
    void travailleurContrat();
    void travailleurHeures_data();
    void travailleurHeures();
    void travailleurTypeErrors_data();
    void travailleurTypeErrors();
    void travailleurDefaultsAndStamp();
    void travailleurRoundTrip();
    void travailleurCopyWith();
    void travailleurDocuments();
    void initiales_data();
    void initiales();
    void resumeCommeTravailleur_data();
    void resumeCommeTravailleur();

    // GroupeFonction
    void groupeDefaults();
    void groupeTypeErrors_data();
    void groupeTypeErrors();
    void groupeRoundTripAndCopy();
    void couleurDepuisHex_data();
    void couleurDepuisHex();

    // Pointage
    void typePointageCodes();
    void typePointageUnknown_data();
    void typePointageUnknown();
    void pointageHorodatage_data();
    void pointageHorodatage();
    void pointageFlagsAndErrors();

    // Absence
    void absenceTypes_data();
    void absenceTypes();
    void absenceDefaultsAndRoundTrip();
    void absenceCopyWith();

    // UtilisateurApp
    void utilisateurLists();
    void utilisateurCopyWith();

    // Rows as the SQLite binding hands them over
    void rowsFromSqlite();
};

// micros counts microseconds since the Unix epoch in UTC. The expected text keeps three fraction
// digits when the sub-millisecond part is zero and six otherwise: 345000 gives .345, 345678 gives
// .345678 and 000001 gives .000001.
void TestRecords::stampForm_data()
{
    QTest::addColumn<qint64>("micros");
    QTest::addColumn<QString>("texte");
    // 2025-03-01T07:30:12 UTC = 1740814212 s
    QTest::newRow("ms") << qint64(1740814212345000) << QStringLiteral("2025-03-01T07:30:12.345Z");
    QTest::newRow("us") << qint64(1740814212345678) << QStringLiteral("2025-03-01T07:30:12.345678Z");
    QTest::newRow("zero") << qint64(1740814212000000) << QStringLiteral("2025-03-01T07:30:12.000Z");
    QTest::newRow("us only") << qint64(1740814212000001) << QStringLiteral("2025-03-01T07:30:12.000001Z");
    // Minus one microsecond must floor to the previous second, 23:59:59.999999 on the day before
    // the epoch, and not produce a negative fraction.
    QTest::newRow("before epoch") << qint64(-1) << QStringLiteral("1969-12-31T23:59:59.999999Z");
}

// Checks that formatting and parsing agree both ways: the text must parse back as a UTC value at
// the same instant, and toIso must reproduce the text digit for digit.
void TestRecords::stampForm()
{
    QFETCH(qint64, micros);
    QFETCH(QString, texte);
    const InstantUtc instant{std::chrono::microseconds{micros}};
    QCOMPARE(formaterUtcIso(instant), texte);
    const auto lu = DateHeure::parse(texte);
    QVERIFY(lu);
    QVERIFY(lu->estUtc());
    QCOMPARE(lu->instant(), instant);
    QCOMPARE(lu->toIso(), texte);
}

// maintenantUtcIso must produce the stamp form, while maintenantLocalIso must not end with Z
// because local text carries no zone.
void TestRecords::maintenantUtcIsoForm()
{
    const QString stamp = maintenantUtcIso();
    QVERIFY2(kStampUtc.match(stamp).hasMatch(), qPrintable(stamp));
    QVERIFY(!maintenantLocalIso().endsWith(QLatin1Char('Z')));
}

// iso is the expected toIso of the parsed value. It is empty and never read when valide is false.
void TestRecords::parse_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<bool>("valide");
    QTest::addColumn<QString>("iso");
    QTest::newRow("local ms") << "2025-03-01T08:30:12.345" << true << "2025-03-01T08:30:12.345";
    QTest::newRow("local us") << "2025-03-01T08:30:12.345678" << true << "2025-03-01T08:30:12.345678";
    // A space separator and a missing fraction are accepted, but the written form always uses T
    // and at least three fraction digits; a missing time reads as midnight.
    QTest::newRow("space, no fraction") << "2025-03-01 08:30:12" << true << "2025-03-01T08:30:12.000";
    QTest::newRow("date only") << "2025-03-01" << true << "2025-03-01T00:00:00.000";
    QTest::newRow("hh:mm") << "2025-03-01T08:30" << true << "2025-03-01T08:30:00.000";
    // Digits past the sixth are dropped, not rounded: .3456789 gives .345678.
    QTest::newRow("7 digits truncated") << "2025-03-01T08:30:12.3456789" << true << "2025-03-01T08:30:12.345678";
    // A comma is read as the decimal separator, and the single digit .5 is padded to .500.
    QTest::newRow("comma") << "2025-03-01T08:30:12,5" << true << "2025-03-01T08:30:12.500";
    QTest::newRow("Z") << "2025-03-01T08:30:12.345Z" << true << "2025-03-01T08:30:12.345Z";
    // An offset turns the value into UTC: 08:30 at +02:00 is 06:30Z.
    QTest::newRow("offset +02:00") << "2025-03-01T08:30:12.345+02:00" << true << "2025-03-01T06:30:12.345Z";
    // With a compact offset of -0130, 23:30 local becomes 01:00Z on the next day, so the date
    // rolls over.
    QTest::newRow("offset -0130") << "2025-03-01T23:30:00-0130" << true << "2025-03-02T01:00:00.000Z";
    QTest::newRow("empty") << "" << false << "";
    QTest::newRow("garbage") << "hier" << false << "";
    QTest::newRow("bad month") << "2025-13-01T08:30:00" << false << "";
    QTest::newRow("bad day") << "2025-02-30" << false << "";
    QTest::newRow("bad hour") << "2025-03-01T25:00:00" << false << "";
    // Second 60 is refused, so leap seconds are not accepted.
    QTest::newRow("bad second") << "2025-03-01T08:30:60.000" << false << "";
    QTest::newRow("point without digits") << "2025-03-01T08:30:12." << false << "";
    // A lower-case z, and a space before Z, are still read as UTC.
    QTest::newRow("lower-case z") << "2025-03-01T08:30:12.5z" << true << "2025-03-01T08:30:12.500Z";
    QTest::newRow("space before Z") << "2025-03-01T08:30:12 Z" << true << "2025-03-01T08:30:12.000Z";
    // A non-ASCII digit character is refused, so only ASCII 0 to 9 count as digits.
    QTest::newRow("non-ASCII digit") << "2025-03-01T08:30:1\u0662" << false << "";
}

// Each input goes through the QString parser and the UTF-8 parser, which must agree, including
// both returning nothing on invalid text. The throwing variants must raise RecordFormatException
// on every row where parse returns nothing.
void TestRecords::parse()
{
    QFETCH(QString, texte);
    QFETCH(bool, valide);
    QFETCH(QString, iso);
    const auto lu = DateHeure::parse(texte);
    QCOMPARE(lu.has_value(), valide);
    // The same from the UTF-8 bytes that SQLite holds.
    QCOMPARE(DateHeure::parseUtf8(texte.toUtf8()), lu);
    if (valide) {
        QCOMPARE(lu->toIso(), iso);
    } else {
        QVERIFY_THROWS_EXCEPTION(RecordFormatException, DateHeure::parseOuEchec(texte));
        QVERIFY_THROWS_EXCEPTION(RecordFormatException, DateHeure::parseOuEchecUtf8(texte.toUtf8()));
    }
}

void TestRecords::localRoundTripAndOrder()
{
    // The last argument of DateHeure::local is in microseconds: 345000 becomes .345 and the value
    // has no zone.
    const DateHeure arrivee = DateHeure::local(2025, 3, 1, 8, 30, 12, 345000);
    QCOMPARE(arrivee.toIso(), QStringLiteral("2025-03-01T08:30:12.345"));
    QCOMPARE(arrivee.jour(), QStringLiteral("2025-03-01"));
    // QDateTime keeps milliseconds only, so this round trip holds because the value has no
    // sub-millisecond part.
    QCOMPARE(arrivee.toQDateTime(), QDateTime(QDate(2025, 3, 1), QTime(8, 30, 12, 345)));
    QCOMPARE(DateHeure::fromQDateTime(arrivee.toQDateTime()), arrivee);
    // Converting to UTC and back to local must give the same fields.
    QCOMPARE(arrivee.toUtc().toLocal(), arrivee);

    // Adding 8 h and 1 µs moves 08:30:12.345000 to 16:30:12.345001, so the text switches to six
    // fraction digits.
    const DateHeure fin = arrivee.ajouter(std::chrono::hours(8) + std::chrono::microseconds(1));
    QCOMPARE(fin.toIso(), QStringLiteral("2025-03-01T16:30:12.345001"));
    QVERIFY(arrivee < fin);
    // difference returns this value minus the argument, here the exact duration that was added.
    QCOMPARE(fin.difference(arrivee), std::chrono::hours(8) + std::chrono::microseconds(1));
    // The same instant in the two kinds orders as equivalent but is not equal.
    QVERIFY(std::is_eq(arrivee <=> arrivee.toUtc()));
    QVERIFY(arrivee != arrivee.toUtc());

    // maintenant gives the current time as a valid local value, not a UTC one.
    const DateHeure maintenant = DateHeure::maintenant();
    QVERIFY(maintenant.estValide());
    QVERIFY(!maintenant.estUtc());
    // A default-constructed DateHeure is invalid. Fields that name no real day, such as 29
    // February 2025, also give an invalid value and do not roll over into March.
    QVERIFY(!DateHeure().estValide());
    QVERIFY(!DateHeure::local(2025, 2, 29).estValide());
}

// Checks that a new identifier is a lower-case version 4 UUID: the version digit is 4 and the
// variant digit is 8, 9, a or b. Two calls in a row must give different values.
void TestRecords::nouvelIdentifiantIsV4()
{
    const QRegularExpression v4(QStringLiteral(
        "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString a = nouvelIdentifiant();
    QVERIFY2(v4.match(a).hasMatch(), qPrintable(a));
    QVERIFY(a != nouvelIdentifiant());
}

// brut is what decouperListe returns and nettoye what decouperListeNettoyee returns. ';' separates
// items; the raw split drops empty items but keeps whitespace, and the cleaned split also trims
// and drops items that end up blank.
void TestRecords::lists_data()
{
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QStringList>("brut");
    QTest::addColumn<QStringList>("nettoye");
    QTest::newRow("empty") << "" << QStringList() << QStringList();
    QTest::newRow("simple") << "a;b" << QStringList{"a", "b"} << QStringList{"a", "b"};
    QTest::newRow("empty items") << ";a;;b;" << QStringList{"a", "b"} << QStringList{"a", "b"};
    // " a ; ;b" splits raw into " a ", " " and "b", since a single space is not empty; cleaning
    // trims them to "a" and "b" and drops the blank item.
    QTest::newRow("spaces") << " a ; ;b" << QStringList{" a ", " ", "b"} << QStringList{"a", "b"};
}

void TestRecords::lists()
{
    QFETCH(QString, texte);
    QFETCH(QStringList, brut);
    QFETCH(QStringList, nettoye);
    QCOMPARE(decouperListe(texte), brut);
    QCOMPARE(decouperListeNettoyee(texte), nettoye);
    // Joining the raw list and splitting it again must give it back, so joindreListe and
    // decouperListe use the same separator.
    QCOMPARE(decouperListe(joindreListe(brut)), brut);
}

// One value goes into supprime, archive and en_ordre at once. supprime and archive read true only
// for integer 1, while en_ordre reads true for anything except 0, so NULL and 2 give true there.
void TestRecords::travailleurFlags_data()
{
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<bool>("supprime"); // also archive
    QTest::addColumn<bool>("enOrdre");
    QTest::newRow("NULL") << kNull << false << true;
    QTest::newRow("0") << QVariant(qlonglong(0)) << false << false;
    QTest::newRow("1") << QVariant(qlonglong(1)) << true << true;
    QTest::newRow("2") << QVariant(qlonglong(2)) << false << true;
    // A plain int must read the same as the 64-bit integer the SQLite driver hands over.
    QTest::newRow("int 1") << QVariant(int(1)) << true << true;
}

void TestRecords::travailleurFlags()
{
    QFETCH(QVariant, valeur);
    QFETCH(bool, supprime);
    QFETCH(bool, enOrdre);
    QVariantMap ligne = ligneTravailleur();
    ligne.insert(QStringLiteral("supprime"), valeur);
    ligne.insert(QStringLiteral("archive"), valeur);
    ligne.insert(QStringLiteral("en_ordre"), valeur);
    const Travailleur t = Travailleur::fromMap(ligne);
    QCOMPARE(t.supprime(), supprime);
    QCOMPARE(t.archive(), supprime);
    QCOMPARE(t.enOrdre(), enOrdre);
    // toMap writes every flag as qlonglong 0 or 1 whatever was read, so an input of 2 or NULL
    // comes out normalised.
    const QVariantMap ecrit = t.toMap();
    QCOMPARE(ecrit.value("supprime"), QVariant(qlonglong(supprime ? 1 : 0)));
    QCOMPARE(ecrit.value("en_ordre"), QVariant(qlonglong(enOrdre ? 1 : 0)));
}

// contrat_signe has three states: NULL stays unknown and is written back as NULL, 1 reads true,
// and any other integer, 5 included, reads false and is written as 0.
void TestRecords::travailleurContrat_data()
{
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<std::optional<bool>>("lu");
    QTest::addColumn<QVariant>("ecrit");
    QTest::newRow("NULL") << kNull << std::optional<bool>() << kNull;
    QTest::newRow("0") << QVariant(qlonglong(0)) << std::optional<bool>(false) << QVariant(qlonglong(0));
    QTest::newRow("1") << QVariant(qlonglong(1)) << std::optional<bool>(true) << QVariant(qlonglong(1));
    QTest::newRow("5") << QVariant(qlonglong(5)) << std::optional<bool>(false) << QVariant(qlonglong(0));
}

void TestRecords::travailleurContrat()
{
    QFETCH(QVariant, valeur);
    QFETCH(std::optional<bool>, lu);
    QFETCH(QVariant, ecrit);
    const Travailleur t = Travailleur::fromMap(avec(ligneTravailleur(), "contrat_signe", valeur));
    QCOMPARE(t.contratSigne(), lu);
    const QVariant sortie = t.toMap().value("contrat_signe");
    // Nullness is compared on its own because two null QVariants of different types do not compare
    // equal.
    QCOMPARE(sortie.isNull(), ecrit.isNull());
    if (!ecrit.isNull())
        QCOMPARE(sortie, ecrit);
}

// A NULL heures_hebdo gives the default of 38; both integer and real values are accepted.
void TestRecords::travailleurHeures_data()
{
    QTest::addColumn<QVariant>("valeur");
    QTest::addColumn<double>("heures");
    QTest::newRow("NULL") << kNull << 38.0;
    QTest::newRow("integer 40") << QVariant(qlonglong(40)) << 40.0;
    QTest::newRow("real") << QVariant(37.5) << 37.5;
}

void TestRecords::travailleurHeures()
{
    QFETCH(QVariant, valeur);
    QFETCH(double, heures);
    const Travailleur t = Travailleur::fromMap(avec(ligneTravailleur(), "heures_hebdo", valeur));
    QCOMPARE(t.heuresHebdo(), heures);
    // Hours are always written back as a double, even when they were read from an integer.
    QCOMPARE(t.toMap().value("heures_hebdo").metaType(), QMetaType::fromType<double>());
}

// Each row breaks one column, either with a NULL or missing required column or with a value of the
// wrong QVariant type. Text that holds a number, such as "40" for hours or "1" for a flag, is
// refused rather than converted, and so is a real 1.0 for a flag.
void TestRecords::travailleurTypeErrors_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<QVariant>("valeur");
    QTest::newRow("id NULL") << "id" << kNull;
    QTest::newRow("nom integer") << "nom" << QVariant(qlonglong(3));
    QTest::newRow("groupe missing") << "groupe_fonction_id" << QVariant(QStringLiteral("manquant"));
    QTest::newRow("heures text") << "heures_hebdo" << QVariant(QStringLiteral("40"));
    QTest::newRow("supprime text") << "supprime" << QVariant(QStringLiteral("1"));
    QTest::newRow("en_ordre real") << "en_ordre" << QVariant(1.0);
    QTest::newRow("contrat text") << "contrat_signe" << QVariant(QStringLiteral("oui"));
    QTest::newRow("societe integer") << "societe" << QVariant(qlonglong(1));
    QTest::newRow("updated_at integer") << "updated_at" << QVariant(qlonglong(1));
}

void TestRecords::travailleurTypeErrors()
{
    QFETCH(QString, colonne);
    QFETCH(QVariant, valeur);
    QVariantMap ligne = ligneTravailleur();
    // The value manquant removes the column instead of setting it, which tests a required column
    // that is absent altogether.
    if (valeur == QVariant(QStringLiteral("manquant")))
        ligne.remove(colonne);
    else
        ligne.insert(colonne, valeur);
    // fromMap must throw RecordTypeException, and its message must name the faulty column so the
    // failure can be traced in a row.
    try {
        Travailleur::fromMap(ligne);
        QFAIL("no type error");
    } catch (const RecordTypeException &e) {
        QVERIFY2(e.message().contains(colonne), qPrintable(e.message()));
    }
    // The summary refuses the same values in the columns it reads.
    if (ResumeTravailleur::colonnes().contains(colonne))
        QVERIFY_THROWS_EXCEPTION(RecordTypeException, ResumeTravailleur::fromMap(ligne));
    else
        QCOMPARE(ResumeTravailleur::fromMap(ligne).id(), QStringLiteral("t1"));
}

void TestRecords::travailleurDefaultsAndStamp()
{
    // The six-argument constructor gives 38 hours, not deleted, not archived, in order, unknown
    // contract, no photo, and a stamp of the current UTC time.
    const Travailleur t(QStringLiteral("t1"), QStringLiteral("dupont"), QStringLiteral("jean"),
                        QStringLiteral("g1"), std::nullopt, std::nullopt);
    QCOMPARE(t.heuresHebdo(), 38.0);
    QVERIFY(!t.supprime());
    QVERIFY(!t.archive());
    QVERIFY(t.enOrdre());
    QCOMPARE(t.contratSigne(), std::optional<bool>());
    QCOMPARE(t.photoUrl(), std::optional<QString>());
    QVERIFY(kStampUtc.match(t.updatedAt()).hasMatch());

    // Options are passed by designated initialisers. An explicitly empty updatedAt is kept empty
    // and is not replaced by the current time.
    const Travailleur avecOptions(QStringLiteral("t1"), QStringLiteral("d"), QStringLiteral("j"),
                                  QStringLiteral("g1"), QStringLiteral("ACME"), std::nullopt,
                                  {.heuresHebdo = 20.0, .enOrdre = false, .updatedAt = QString()});
    QCOMPARE(avecOptions.heuresHebdo(), 20.0);
    QVERIFY(!avecOptions.enOrdre());
    QCOMPARE(avecOptions.updatedAt(), QString());

    // NULL stamp takes now; an empty stamp stays empty.
    const Travailleur sansStamp = Travailleur::fromMap(avec(ligneTravailleur(), "updated_at", kNull));
    QVERIFY(kStampUtc.match(sansStamp.updatedAt()).hasMatch());
    const Travailleur stampVide = Travailleur::fromMap(avec(ligneTravailleur(), "updated_at", QString("")));
    QCOMPARE(stampVide.updatedAt(), QString(""));
}

void TestRecords::travailleurRoundTrip()
{
    // An empty photo_url, a NULL statut_particulier and a six-digit stamp are set to check that
    // toMap keeps each of them exactly.
    QVariantMap ligne = ligneTravailleur();
    ligne.insert("photo_url", QString(""));
    ligne.insert("statut_particulier", kNull);
    ligne.insert("numero_limosa", QStringLiteral("L-12"));
    ligne.insert("date_fin_contrat", QStringLiteral("2025-12-31"));
    ligne.insert("updated_at", QStringLiteral("2025-03-01T07:30:12.345678Z"));
    const Travailleur t = Travailleur::fromMap(ligne);
    const QVariantMap ecrit = t.toMap();
    // toMap must write exactly one entry per name in colonnes(): the same count, and every name
    // present.
    QCOMPARE(ecrit.keys().size(), Travailleur::colonnes().size());
    for (const QString &c : Travailleur::colonnes())
        QVERIFY2(ecrit.contains(c), qPrintable(c));
    QCOMPARE(ecrit.value("photo_url"), QVariant(QString("")));
    QVERIFY(ecrit.value("statut_particulier").isNull());
    // date_debut_limosa was never set, so it is written as NULL.
    QVERIFY(ecrit.value("date_debut_limosa").isNull());
    QCOMPARE(ecrit.value("updated_at").toString(), QStringLiteral("2025-03-01T07:30:12.345678Z"));
    // Reading the written map back must give an equal record, so fromMap and toMap are inverses.
    QCOMPARE(Travailleur::fromMap(ecrit), t);
}

void TestRecords::travailleurCopyWith()
{
    const Travailleur t = Travailleur::fromMap(avec(ligneTravailleur(), "photo_url", QString("p.png")));
    // A field given as std::nullopt means "keep the current value", so this call leaves ACME in
    // place and copyWith cannot clear an optional column.
    const Travailleur inchange = t.copyWith({.societe = std::nullopt});
    QCOMPARE(inchange, t);
    const Travailleur c = t.copyWith({.nom = QStringLiteral("martin"), .heuresHebdo = 19.0,
                                      .statutParticulier = QStringLiteral("étudiant")});
    QCOMPARE(c.nom(), QStringLiteral("martin"));
    QCOMPARE(c.prenom(), t.prenom());
    QCOMPARE(c.heuresHebdo(), 19.0);
    QCOMPARE(c.societe(), t.societe());
    QCOMPARE(c.statutParticulier(), std::optional<QString>(QStringLiteral("étudiant")));
    QCOMPARE(c.photoUrl(), t.photoUrl());
    // copyWith keeps the stamp unchanged, unlike Absence::copyWith.
    QCOMPARE(c.updatedAt(), t.updatedAt());
}

void TestRecords::travailleurDocuments()
{
    // Only the three assigned fields are set here; the rest of the block stays empty.
    Travailleur::DocumentsAdministratifs docs;
    docs.numeroLimosa = QStringLiteral("L-1");
    docs.contratSigne = true;
    docs.dateFinContrat = QStringLiteral("2025-12-31");
    // copyWithDocumentsAdministratifs replaces the whole administrative block at once, not field
    // by field.
    const Travailleur t = Travailleur::fromMap(ligneTravailleur()).copyWithDocumentsAdministratifs(docs);
    QCOMPARE(t.numeroLimosa(), std::optional<QString>(QStringLiteral("L-1")));
    QCOMPARE(t.contratSigne(), std::optional<bool>(true));

    // Null clears; everything else, the stamp included, is kept.
    const Travailleur efface = t.copyWithDocumentsAdministratifs({.dateFinContrat = QStringLiteral("2026-01-31")});
    QCOMPARE(efface.numeroLimosa(), std::optional<QString>());
    QCOMPARE(efface.contratSigne(), std::optional<bool>());
    QCOMPARE(efface.dateFinContrat(), std::optional<QString>(QStringLiteral("2026-01-31")));
    QCOMPARE(efface.societe(), t.societe());
    QCOMPARE(efface.updatedAt(), t.updatedAt());
}

// The initials are the upper-cased first letter of the first name followed by that of the family
// name. An empty part adds nothing, and accented letters are upper-cased too, so élodie martin
// gives ÉM.
void TestRecords::initiales_data()
{
    QTest::addColumn<QString>("prenom");
    QTest::addColumn<QString>("nom");
    QTest::addColumn<QString>("initiales");
    QTest::newRow("jean dupont") << "jean" << "dupont" << "JD";
    QTest::newRow("no first name") << "" << "dupont" << "D";
    QTest::newRow("no family name") << "jean" << "" << "J";
    QTest::newRow("both empty") << "" << "" << "";
    QTest::newRow("accented") << "élodie" << "martin" << "ÉM";
}

void TestRecords::initiales()
{
    QFETCH(QString, prenom);
    QFETCH(QString, nom);
    QFETCH(QString, initiales);
    const Travailleur t(QStringLiteral("t1"), nom, prenom, QStringLiteral("g1"), std::nullopt, std::nullopt);
    QCOMPARE(t.initiales(), initiales);
    // The summary's constructor must derive the same initials from the same names.
    QCOMPARE(ResumeTravailleur(QStringLiteral("t1"), nom, prenom, 38.0, std::nullopt, std::nullopt, false).initiales(),
             initiales);
}

// Each row varies one column that the summary also reads, including NULL and values other than 1,
// so the summary's defaults and flag rules must match those of the full record.
void TestRecords::resumeCommeTravailleur_data()
{
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<QVariant>("valeur");
    QTest::newRow("as given") << "nom" << QVariant(QStringLiteral("dupont"));
    QTest::newRow("empty company is not NULL") << "societe" << QVariant(QString(""));
    QTest::newRow("NULL company") << "societe" << kNull;
    QTest::newRow("status") << "statut_particulier" << QVariant(QStringLiteral("Intérimaire"));
    QTest::newRow("NULL hours: 38") << "heures_hebdo" << kNull;
    QTest::newRow("integer hours") << "heures_hebdo" << QVariant(qlonglong(40));
    QTest::newRow("real hours") << "heures_hebdo" << QVariant(37.5);
    QTest::newRow("archived") << "archive" << QVariant(qlonglong(1));
    QTest::newRow("archive other than 1") << "archive" << QVariant(qlonglong(3));
    QTest::newRow("NULL archive") << "archive" << kNull;
}

// A summary holds what the whole record reads from the same row, and reads back its own map.
void TestRecords::resumeCommeTravailleur()
{
    QFETCH(QString, colonne);
    QFETCH(QVariant, valeur);
    const QVariantMap ligne = avec(ligneTravailleur(), colonne, valeur);
    const Travailleur t = Travailleur::fromMap(ligne);
    const ResumeTravailleur r = ResumeTravailleur::fromMap(ligne);
    // test::resumeDe builds the expected summary from the full record, so the two readers of one
    // row must agree.
    QVERIFY(r == test::resumeDe(t));
    const QVariantMap ecrit = r.toMap();
    QCOMPARE(ecrit.keys().size(), ResumeTravailleur::colonnes().size());
    for (const QString &c : ResumeTravailleur::colonnes())
        QCOMPARE(ecrit.value(c), t.toMap().value(c));
    // The summary must read its own map back to an equal value.
    QCOMPARE(ResumeTravailleur::fromMap(ecrit), r);
}

void TestRecords::groupeDefaults()
{
    // Every column left out takes its default: colour text FF2196F3, order 0, no description, not
    // deleted, not hidden, and a current UTC stamp.
    const GroupeFonction g = GroupeFonction::fromMap(ligneGroupe());
    QCOMPARE(g.couleur(), QStringLiteral("FF2196F3"));
    QCOMPARE(g.ordre(), 0);
    QCOMPARE(g.description(), std::optional<QString>());
    QVERIFY(!g.supprime());
    QVERIFY(!g.masque());
    QVERIFY(kStampUtc.match(g.updatedAt()).hasMatch());

    QVariantMap ligne = ligneGroupe();
    ligne.insert("ordre", qlonglong(3));
    // masque reads true only for 1, so 2 gives false, while supprime 1 gives true.
    ligne.insert("masque", qlonglong(2));
    ligne.insert("supprime", qlonglong(1));
    const GroupeFonction lu = GroupeFonction::fromMap(ligne);
    QCOMPARE(lu.ordre(), 3);
    QVERIFY(!lu.masque());
    QVERIFY(lu.supprime());
}

void TestRecords::couleurDepuisHex_data()
{
    QTest::addColumn<QString>("texte");
    // argb is the 32-bit value the colour text must parse to. Any text that cannot be read falls
    // back to defaut, the same value as the group's default colour text.
    QTest::addColumn<uint>("argb");
    const uint defaut = 0xFF2196F3u;
    QTest::newRow("8 chiffres") << "FF4CAF50" << 0xFF4CAF50u;
    QTest::newRow("minuscules") << "ff4caf50" << 0xFF4CAF50u;
    QTest::newRow("alpha partiel") << "804CAF50" << 0x804CAF50u;
    // The prefixes 0x, 0X and # are stripped, as is whitespace around the digits.
    QTest::newRow("préfixe 0x") << "0xFF4CAF50" << 0xFF4CAF50u;
    QTest::newRow("préfixe 0X") << "0XFF4CAF50" << 0xFF4CAF50u;
    QTest::newRow("préfixe #") << "#FF4CAF50" << 0xFF4CAF50u;
    QTest::newRow("espaces") << " FF4CAF50\n" << 0xFF4CAF50u;
    // Read as a number: no alpha digits means alpha 0.
    QTest::newRow("6 chiffres") << "4CAF50" << 0x004CAF50u;
    QTest::newRow("# et 6 chiffres") << "#4CAF50" << 0x004CAF50u;
    // With more than eight digits only the low 32 bits are kept: 1FF4CAF50 gives FF4CAF50.
    QTest::newRow("plus de 8 chiffres") << "1FF4CAF50" << 0xFF4CAF50u;
    // Empty or blank text, a prefix alone, a non-hex letter, a sign, a space between digits or two
    // prefixes all give the default.
    QTest::newRow("vide") << "" << defaut;
    QTest::newRow("blanc") << "   " << defaut;
    QTest::newRow("préfixe seul") << "0x" << defaut;
    QTest::newRow("dièse seul") << "#" << defaut;
    QTest::newRow("mot") << "vert" << defaut;
    QTest::newRow("lettre après F") << "FF4CAF5G" << defaut;
    QTest::newRow("signe") << "-1" << defaut;
    QTest::newRow("signe plus") << "+FF4CAF50" << defaut;
    QTest::newRow("espace interne") << "FF4C AF50" << defaut;
    QTest::newRow("double préfixe") << "#0xFF4CAF50" << defaut;
}

void TestRecords::couleurDepuisHex()
{
    QFETCH(QString, texte);
    QFETCH(uint, argb);
    // The static parser and the argb of a group built from the same text must agree, so the
    // constructor stores the same value the parser returns.
    QCOMPARE(uint(GroupeFonction::couleurDepuisHex(texte)), argb);
    QCOMPARE(uint(GroupeFonction(QStringLiteral("g"), QStringLiteral("G"), texte).argb()), argb);
}

void TestRecords::groupeTypeErrors_data()
{
    // A NULL name, an order stored as text and a colour stored as an integer are all type errors,
    // so the colour column must be text even though it holds a number.
    QTest::addColumn<QString>("colonne");
    QTest::addColumn<QVariant>("valeur");
    QTest::newRow("nom NULL") << "nom" << kNull;
    QTest::newRow("ordre text") << "ordre" << QVariant(QStringLiteral("2"));
    QTest::newRow("couleur integer") << "couleur" << QVariant(qlonglong(0xFF));
}

void TestRecords::groupeTypeErrors()
{
    QFETCH(QString, colonne);
    QFETCH(QVariant, valeur);
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, GroupeFonction::fromMap(avec(ligneGroupe(), colonne, valeur)));
}

void TestRecords::groupeRoundTripAndCopy()
{
    // The stamp x is not in stamp form, yet it is kept as given, and fromMap reads it back without
    // a format check.
    const GroupeFonction g(QStringLiteral("g1"), QStringLiteral("Abattage"), QStringLiteral("FF00FF00"),
                           {.description = QStringLiteral("ligne 1"), .ordre = 2, .updatedAt = QStringLiteral("x")});
    const QVariantMap ecrit = g.toMap();
    QCOMPARE(ecrit.size(), GroupeFonction::colonnes().size());
    // ordre is written as qlonglong, the integer type the SQLite driver uses.
    QCOMPARE(ecrit.value("ordre"), QVariant(qlonglong(2)));
    QCOMPARE(GroupeFonction::fromMap(ecrit), g);

    // A description of nullopt keeps the old one; ordre and masque change, while id and the stamp
    // stay as they were.
    const GroupeFonction c = g.copyWith({.description = std::nullopt, .ordre = 5, .masque = true});
    QCOMPARE(c.description(), g.description());
    QCOMPARE(c.ordre(), 5);
    QVERIFY(c.masque());
    QCOMPARE(c.updatedAt(), QStringLiteral("x"));
    QCOMPARE(c.id(), g.id());
}

void TestRecords::typePointageCodes()
{
    // valeurs lists the six types in declaration order, so each type's int value is its index.
    // versBd and depuisBd map each type to and from these stored codes.
    const QStringList codes = {"arrivee", "debut_pause", "fin_pause", "fin_journee", "chomage_technique", "absent"};
    QCOMPARE(TypePointage::valeurs().size(), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        const TypePointage type = TypePointage::valeurs().at(i);
        QCOMPARE(int(type), i);
        QCOMPARE(type.versBd(), codes.at(i));
        QCOMPARE(TypePointage::depuisBd(codes.at(i)), type);
    }
    // The named constant finJournee is the type stored as fin_journee.
    QCOMPARE(TypePointage::depuisBd("fin_journee"), TypePointage::finJournee);
}

void TestRecords::typePointageUnknown_data()
{
    // Matching is exact, so a capitalised code, an empty code or the C++ name instead of the
    // stored code are all unknown.
    QTest::addColumn<QString>("code");
    QTest::newRow("capital") << "Arrivee";
    QTest::newRow("empty") << "";
    QTest::newRow("name not code") << "debutPause";
}

void TestRecords::typePointageUnknown()
{
    QFETCH(QString, code);
    // An unknown type throws RecordArgumentException, not a type error, with a message that ends
    // with the code exactly as given; for the empty code it ends right after the colon and space.
    try {
        Pointage::fromMap(avec(lignePointage(), "type", code));
        QFAIL("no error");
    } catch (const RecordArgumentException &e) {
        QCOMPARE(e.message(), QStringLiteral("Type de pointage inconnu: ") + code);
    }
}

void TestRecords::pointageHorodatage_data()
{
    // ecrit is the text toMap must write for horodatage, and utc says whether the parsed value is
    // UTC. A zoned offset counts as UTC.
    QTest::addColumn<QString>("texte");
    QTest::addColumn<QString>("ecrit");
    QTest::addColumn<bool>("utc");
    QTest::newRow("ms") << "2025-03-01T08:30:12.345" << "2025-03-01T08:30:12.345" << false;
    QTest::newRow("us") << "2025-03-01T08:30:12.345678" << "2025-03-01T08:30:12.345678" << false;
    QTest::newRow("Z") << "2025-03-01T07:30:12.345Z" << "2025-03-01T07:30:12.345Z" << true;
    // The stored text is written back unchanged, whatever its form.
    QTest::newRow("zoned") << "2025-03-01T08:30:12.345678+01:00" << "2025-03-01T08:30:12.345678+01:00" << true;
    QTest::newRow("space, minutes") << "2025-03-01 08:30" << "2025-03-01 08:30" << false;
}

void TestRecords::pointageHorodatage()
{
    QFETCH(QString, texte);
    QFETCH(QString, ecrit);
    QFETCH(bool, utc);
    const Pointage p = Pointage::fromMap(avec(lignePointage(), "horodatage", texte));
    QCOMPARE(p.horodatage().estUtc(), utc);
    QCOMPARE(p.toMap().value("horodatage").toString(), ecrit);
    // jour must equal the first ten characters of the written text in every row.
    QCOMPARE(p.jour(), ecrit.left(10));
}

void TestRecords::pointageFlagsAndErrors()
{
    // A Pointage built in code starts unsynced and not deleted, and writes its local time with
    // three fraction digits.
    const Pointage neuf(QStringLiteral("p1"), QStringLiteral("t1"), TypePointage::arrivee,
                        DateHeure::local(2025, 3, 1, 8, 30, 12, 345000));
    QVERIFY(!neuf.synced());
    QVERIFY(!neuf.supprime());
    QCOMPARE(neuf.toMap().value("horodatage").toString(), QStringLiteral("2025-03-01T08:30:12.345"));
    QCOMPARE(Pointage::fromMap(neuf.toMap()), neuf);

    QVariantMap ligne = lignePointage();
    // A NULL synced reads false and 1 reads true.
    ligne.insert("synced", kNull);
    QVERIFY(!Pointage::fromMap(ligne).synced());
    ligne.insert("synced", qlonglong(1));
    QVERIFY(Pointage::fromMap(ligne).synced());

    // Text that does not parse as a date-time is a format error, while a NULL timestamp, a NULL
    // type or synced stored as text is a type error.
    QVERIFY_THROWS_EXCEPTION(RecordFormatException, Pointage::fromMap(avec(lignePointage(), "horodatage", QString("08:30"))));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, Pointage::fromMap(avec(lignePointage(), "horodatage", kNull)));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, Pointage::fromMap(avec(lignePointage(), "type", kNull)));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, Pointage::fromMap(avec(lignePointage(), "synced", QString("1"))));
}

void TestRecords::absenceTypes_data()
{
    // An unknown absence code, including the near miss conges and the empty code, reads as autre
    // and is written back as autre, so the stored code becomes autre on the next write.
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("ecrit");
    QTest::newRow("conge") << "conge" << int(TypeAbsence::conge) << "conge";
    QTest::newRow("maladie") << "maladie" << int(TypeAbsence::maladie) << "maladie";
    QTest::newRow("sanssolde") << "sanssolde" << int(TypeAbsence::sanssolde) << "sanssolde";
    QTest::newRow("autre") << "autre" << int(TypeAbsence::autre) << "autre";
    QTest::newRow("conges") << "conges" << int(TypeAbsence::autre) << "autre";
    QTest::newRow("empty") << "" << int(TypeAbsence::autre) << "autre";
}

void TestRecords::absenceTypes()
{
    QFETCH(QString, code);
    QFETCH(int, type);
    QFETCH(QString, ecrit);
    const Absence a = Absence::fromMap(avec(ligneAbsence(), "type", code));
    QCOMPARE(int(a.type()), type);
    QCOMPARE(a.toMap().value("type").toString(), ecrit);
}

void TestRecords::absenceDefaultsAndRoundTrip()
{
    // A missing statut reads as approuve. An empty type_libelle stays an empty string, while
    // commentaire and demandePar, which are absent, stay empty optionals.
    const Absence a = Absence::fromMap(avec(ligneAbsence(), "type_libelle", QString("")));
    QCOMPARE(a.statut(), QStringLiteral("approuve"));
    QCOMPARE(a.typeLibelle(), std::optional<QString>(QString("")));
    QCOMPARE(a.commentaire(), std::optional<QString>());
    QCOMPARE(a.demandePar(), std::optional<QString>());
    QVERIFY(kStampUtc.match(a.updatedAt()).hasMatch());
    const QVariantMap ecrit = a.toMap();
    // The written map has one entry per column, with the missing commentaire written as NULL.
    QCOMPARE(ecrit.size(), Absence::colonnes().size());
    QVERIFY(ecrit.value("commentaire").isNull());
    QCOMPARE(Absence::fromMap(ecrit), a);

    // type and date_fin are required, so NULL in either one is a type error.
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, Absence::fromMap(avec(ligneAbsence(), "type", kNull)));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException, Absence::fromMap(avec(ligneAbsence(), "date_fin", kNull)));

    // statutEnAttente supplies the code en_attente; supprime still defaults to false.
    const Absence demande(QStringLiteral("a2"), QStringLiteral("t1"), TypeAbsence::conge,
                          QStringLiteral("2025-04-01"), QStringLiteral("2025-04-02"), std::nullopt,
                          {.statut = Absence::statutEnAttente(), .demandePar = QStringLiteral("u1")});
    QCOMPARE(demande.statut(), QStringLiteral("en_attente"));
    QVERIFY(!demande.supprime());
}

void TestRecords::absenceCopyWith()
{
    // The row sets commentaire, a non-default statut and an old stamp, so the test can tell what
    // copyWith keeps and what it replaces.
    QVariantMap ligne = ligneAbsence();
    ligne.insert("commentaire", QStringLiteral("grippe"));
    ligne.insert("statut", QStringLiteral("refuse"));
    ligne.insert("updated_at", QStringLiteral("2000-01-01T00:00:00.000Z"));
    const Absence a = Absence::fromMap(ligne);
    // Absence::copyWith takes the type and both dates as positional arguments and refreshes
    // updated_at with the current UTC time; commentaire given as nullopt keeps grippe, and statut
    // is kept.
    const Absence c = a.copyWith(TypeAbsence::maladie, QStringLiteral("2025-03-02"), QStringLiteral("2025-03-03"),
                                 {.commentaire = std::nullopt});
    QCOMPARE(c.type(), TypeAbsence::maladie);
    QCOMPARE(c.dateDebut(), QStringLiteral("2025-03-02"));
    QCOMPARE(c.commentaire(), a.commentaire());
    QCOMPARE(c.travailleurId(), a.travailleurId());
    QCOMPARE(c.statut(), QStringLiteral("refuse"));
    QVERIFY(c.updatedAt() != a.updatedAt());
    QVERIFY(kStampUtc.match(c.updatedAt()).hasMatch());

    // An empty string is a value, not "keep", so it replaces grippe with empty text; travailleurId
    // can be moved to another worker.
    const Absence d = a.copyWith(TypeAbsence::conge, a.dateDebut(), a.dateFin(),
                                 {.travailleurId = QStringLiteral("t2"), .commentaire = QString("")});
    QCOMPARE(d.travailleurId(), QStringLiteral("t2"));
    QCOMPARE(d.commentaire(), std::optional<QString>(QString("")));
}

void TestRecords::utilisateurLists()
{
    // groupes_visibles and onglets_visibles are kept as raw optional text: NULL stays unset, empty
    // stays empty, and both are written back unchanged. est_admin 2 reads false because only 1 is
    // true.
    QVariantMap ligne = ligneUtilisateur();
    ligne.insert("groupes_visibles", kNull);
    ligne.insert("onglets_visibles", QString(""));
    ligne.insert("est_admin", qlonglong(2));
    ligne.insert("est_compte_personnel", qlonglong(1));
    const UtilisateurApp u = UtilisateurApp::fromMap(ligne);
    QCOMPARE(u.groupesVisibles(), std::optional<QString>());
    QCOMPARE(u.ongletsVisibles(), std::optional<QString>(QString("")));
    QVERIFY(!u.estAdmin());
    QVERIFY(u.estComptePersonnel());
    const QVariantMap ecrit = u.toMap();
    QCOMPARE(ecrit.size(), UtilisateurApp::colonnes().size());
    QVERIFY(ecrit.value("groupes_visibles").isNull());
    QCOMPARE(ecrit.value("onglets_visibles"), QVariant(QString("")));
    QCOMPARE(UtilisateurApp::fromMap(ecrit), u);

    // A NULL password hash or an integer login is a type error.
    QVERIFY_THROWS_EXCEPTION(RecordTypeException,
                             UtilisateurApp::fromMap(avec(ligneUtilisateur(), "mot_de_passe_hash", kNull)));
    QVERIFY_THROWS_EXCEPTION(RecordTypeException,
                             UtilisateurApp::fromMap(avec(ligneUtilisateur(), "login", qlonglong(1))));
}

void TestRecords::utilisateurCopyWith()
{
    // Options set admin rights, a raw visibility list and a fixed stamp, so the copy can be
    // checked against each of them.
    const UtilisateurApp u(QStringLiteral("u1"), QStringLiteral("marie"), QStringLiteral("h1"),
                           {.estAdmin = true, .groupesVisibles = QStringLiteral("g1;g2"),
                            .updatedAt = QStringLiteral("2025-01-01T00:00:00.000Z")});
    // copyWith changes only the hash. The login, the list, admin rights and the stamp are kept,
    // and the original still has h1.
    const UtilisateurApp c = u.copyWith({.motDePasseHash = QStringLiteral("h2")});
    QCOMPARE(c.motDePasseHash(), QStringLiteral("h2"));
    QCOMPARE(c.login(), QStringLiteral("marie"));
    QCOMPARE(c.updatedAt(), u.updatedAt());
    QCOMPARE(c.groupesVisibles(), u.groupesVisibles());
    QVERIFY(c.estAdmin());
    QCOMPARE(u.motDePasseHash(), QStringLiteral("h1"));
}

// Runs rows through a real SQLite file so that fromMap sees the QVariant types the QSQLITE driver
// produces instead of hand-made ones.
void TestRecords::rowsFromSqlite()
{
    // The temporary directory and the database file in it are removed when dir goes out of scope.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        // A named connection leaves the default one untouched. The inner block destroys db and q
        // before removeDatabase, which expects no live handles to the connection.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("records"));
        db.setDatabaseName(dir.filePath(QStringLiteral("t.db")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("CREATE TABLE travailleurs (id TEXT, nom TEXT, prenom TEXT, groupe_fonction_id TEXT,"
                       " photo_url TEXT, heures_hebdo REAL, societe TEXT, statut_particulier TEXT,"
                       " contrat_signe INTEGER, supprime INTEGER, archive INTEGER, en_ordre INTEGER,"
                       " updated_at TEXT)"));
        // The hand-written row stores 40 in a REAL column, an empty photo, NULL company and
        // contract, supprime 2, and NULL archive and en_ordre, to exercise the defaults and the
        // only-1-is-true rule on values coming from the driver.
        QVERIFY(q.exec("INSERT INTO travailleurs VALUES ('t1', 'dupont', 'jean', 'g1', '', 40, NULL, NULL,"
                       " NULL, 2, NULL, NULL, '2025-03-01T07:30:12.345678Z')"));
        // Bind the record's own row back in, then read both.
        const Travailleur ecrit = Travailleur::fromMap(ligneTravailleur())
                                      .copyWith({.nom = QStringLiteral("martin")})
                                      .copyWithDocumentsAdministratifs({.contratSigne = false});
        // m holds every column the record knows. The loop binds only the thirteen that the table
        // has, in CREATE TABLE order, as positional binds require.
        const QVariantMap m = ecrit.toMap();
        QVERIFY(q.prepare("INSERT INTO travailleurs VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const char *c : {"id", "nom", "prenom", "groupe_fonction_id", "photo_url", "heures_hebdo",
                              "societe", "statut_particulier", "contrat_signe", "supprime", "archive",
                              "en_ordre", "updated_at"})
            q.addBindValue(m.value(QLatin1String(c)));
        QVERIFY(q.exec());

        // SELECT * returns only the table's columns, so the record's other columns fall back to
        // their defaults. rowid order puts the hand-written row first.
        QVERIFY(q.exec("SELECT * FROM travailleurs ORDER BY rowid"));
        QList<Travailleur> lus;
        while (q.next()) {
            QVariantMap ligne;
            for (int i = 0; i < q.record().count(); ++i)
                ligne.insert(q.record().fieldName(i), q.value(i));
            lus.append(Travailleur::fromMap(ligne));
        }
        QCOMPARE(lus.size(), 2);
        QCOMPARE(lus[0].heuresHebdo(), 40.0);
        QCOMPARE(lus[0].photoUrl(), std::optional<QString>(QString("")));
        QCOMPARE(lus[0].societe(), std::optional<QString>());
        QCOMPARE(lus[0].contratSigne(), std::optional<bool>());
        // supprime 2 reads false, and NULL en_ordre reads true, just as with hand-made maps.
        QVERIFY(!lus[0].supprime());
        QVERIFY(lus[0].enOrdre());
        QCOMPARE(lus[0].updatedAt(), QStringLiteral("2025-03-01T07:30:12.345678Z"));
        QCOMPARE(lus[1].nom(), QStringLiteral("martin"));
        // contrat_signe false went in as 0 and comes back as false, not as unknown.
        QCOMPARE(lus[1].contratSigne(), std::optional<bool>(false));
        // The record had no photo, so its NULL bind comes back as an empty optional and not an
        // empty string.
        QCOMPARE(lus[1].photoUrl(), std::optional<QString>());
        QCOMPARE(lus[1].updatedAt(), ecrit.updatedAt());

        // A text that SQLite cannot turn into a number stays text: a type error.
        QVERIFY(q.exec("UPDATE travailleurs SET heures_hebdo = 'beaucoup' WHERE rowid = 1"));
        QVERIFY(q.exec("SELECT * FROM travailleurs WHERE rowid = 1"));
        QVERIFY(q.next());
        // The row is rebuilt column by column, as in the loop above, so fromMap sees the text
        // value in heures_hebdo.
        QVariantMap ligne;
        for (int i = 0; i < q.record().count(); ++i)
            ligne.insert(q.record().fieldName(i), q.value(i));
        QVERIFY_THROWS_EXCEPTION(RecordTypeException, Travailleur::fromMap(ligne));
        // The connection is closed before the block ends so that removeDatabase finds it unused.
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("records"));
}

// Runs every slot without creating a GUI application object. The moc include supplies the Q_OBJECT
// code for a class declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
