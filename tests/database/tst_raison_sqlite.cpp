/*
 * Checks raisonSqliteEnFrancais, which turns a SQLite error text into a French sentence for the
 * known failures and returns any other text as it is. Each data row pairs a reason with the start
 * its translation must have. For a translated reason, the original text must also appear in
 * parentheses at the end.
 */
#include "database/raison_sqlite.h"

#include <QTest>

class TestRaisonSqlite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void raisons_data()
    {
        QTest::addColumn<QString>("raison");
        QTest::addColumn<QString>("debut"); // empty: unchanged
        // The reason may hold more text after SQLite's own words, as the driver's 'Unable to fetch
        // row' here, and is still recognised.
        QTest::newRow("pas une base") << "file is not a database Unable to fetch row"
                                      << "Le fichier de la base de données locale n’est pas une base de données";
        QTest::newRow("endommagée") << "database disk image is malformed" << "La base de données locale est endommagée.";
        QTest::newRow("lecture seule") << "attempt to write a readonly database"
                                       << "La base de données locale est en lecture seule";
        // This reason starts with a capital letter, unlike the others, and must still get the
        // French sentence.
        QTest::newRow("verrouillée") << "Database is locked" << "La base de données locale est verrouillée";
        QTest::newRow("vue indexée") << "views may not be indexed Unable to execute statement"
                                     << "La base de données locale contient une vue qui porte le nom d’une de ses tables.";
        QTest::newRow("déjà là") << "table travailleurs already exists"
                                 << "La base de données locale contient déjà une table, une vue ou un index de ce nom";
        QTest::newRow("colonne absente") << "no such column: masque" << "La base de données locale n’a pas la structure";
        QTest::newRow("contrainte") << "UNIQUE constraint failed: parametres.cle"
                                    << "La base de données locale refuse ces données";
        QTest::newRow("disque plein") << "database or disk is full" << "Le disque est plein";
        QTest::newRow("entrée-sortie") << "disk I/O error" << "Erreur de lecture ou d’écriture du disque";
        // Neither this English text nor the French one below matches a known failure, so both must
        // come back unchanged.
        QTest::newRow("autre") << "SQL logic error" << "";
        QTest::newRow("déjà en français") << "Impossible de lire tavelin.ini" << "";
    }
    void raisons()
    {
        QFETCH(QString, raison);
        QFETCH(QString, debut);
        const QString texte = raisonSqliteEnFrancais(raison);
        if (debut.isEmpty()) {
            QCOMPARE(texte, raison);
            return;
        }
        QVERIFY2(texte.startsWith(debut), qPrintable(texte));
        // The original text follows, for whoever has to look further.
        QVERIFY2(texte.endsWith(QStringLiteral("(") + raison + QStringLiteral(")")), qPrintable(texte));
    }
};

QTEST_MAIN(TestRaisonSqlite)
#include "tst_raison_sqlite.moc"
