/*
 * Checks how Configuration turns a tavelin.ini file into optional settings. Each case writes its
 * bytes into a fresh QTemporaryDir with ecrire, reads them back with depuisFichier and compares
 * fields. A missing file gives nothing configured. An unusable, misencoded or misspelt file throws
 * std::runtime_error whose message names the path and usually the line, while out-of-range numbers
 * just read as unset. Cases that use instance() switch the current directory and call
 * resetForTesting before and after, because the singleton keeps its first read. chargerCertificats
 * and the DevMode clock are checked as well.
 */
#include "services/configuration.h"
#include "services/dev_mode.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Writes the bytes exactly as given, truncating any file of that name, and returns the full path.
// A failed open or short write aborts the whole run with qFatal, since no later check could be
// trusted. The default name matters: cheminParDefaut looks for tavelin.ini in the current
// directory.
QString ecrire(const QTemporaryDir &dir, const QByteArray &contenu, const QString &nom = QStringLiteral("tavelin.ini"))
{
    const QString chemin = dir.filePath(nom);
    QFile f(chemin);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(contenu) != contenu.size())
        qFatal("test file not written");
    return chemin;
}

// A self-signed certificate, only parsed here.
const QByteArray certificatPem = R"(-----BEGIN CERTIFICATE-----
MIIBiDCCAS+gAwIBAgIUMlq9/a9GG2kswoKffzyWptT9Ni4wCgYIKoZIzj0EAwIw
GjEYMBYGA1UEAwwPdGF2ZWxpbi10ZXN0LWNhMB4XDTI2MTIxNTA1MDY1NVoXDTM2
MTIxMjA1MDY1NVowGjEYMBYGA1UEAwwPdGF2ZWxpbi10ZXN0LWNhMFkwEwYHKoZI
zj0CAQYIKoZIzj0DAQcDQgAEgVKzoEHynO/I3qAwqbkAI6H6HhnK6aEIi3OIYC/e
UPOUoEaQTzAzrjzueGluFXaAbRP4KODHhZ0HynlncFZWi6NTMFEwHQYDVR0OBBYE
FD8fIQDsvpZiHSPDlmVTavNUJaR+MB8GA1UdIwQYMBaAFD8fIQDsvpZiHSPDlmVT
avNUJaR+MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDRwAwRAIgBQ544okp
j0UxK87YPRzD5QKBzDE94FFTexy/AE1a7+YCIC+LukAsQnNkpqfDBSHw6MqKgibg
PfbfQwJUfTngyaJU
-----END CERTIFICATE-----
)";

} // namespace

// QTest runs the private slots in declaration order, and each name_data slot supplies the rows
// that its slot reads with QFETCH.
class TestConfiguration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fichierAbsent();
    void fichierIllisible_data();
    void fichierIllisible();
    void fichierPartiel();
    void fichierComplet();
    void valeursGardeesTellesQuelles();
    void encodagesEtFinsDeLigne_data();
    void encodagesEtFinsDeLigne();
    void fichierRefuse_data();
    void fichierRefuse();
    void sectionInconnue_data();
    void sectionInconnue();
    void portInvalide_data();
    void portInvalide();
    void delais_data();
    void delais();
    void instanceLitLeDossierCourant();
    void certificats();
    void horlogeFixee();
};

// A path that does not exist is not an error, unlike the unreadable paths in fichierIllisible.
// Every optional field stays empty and the two logins fall back to their built-in names.
void TestConfiguration::fichierAbsent()
{
    QTemporaryDir dir;
    const Configuration c = Configuration::depuisFichier(dir.filePath(QStringLiteral("absent.ini")));
    QVERIFY(!c.serveur.urlBase && !c.serveur.jetonApi && !c.serveur.certificatsCa);
    QVERIFY(!c.miseAJour.flux);
    QVERIFY(!c.smtp.serveur && !c.smtp.port && !c.smtp.expediteur && !c.smtp.motDePasse && !c.smtp.certificatsCa);
    QVERIFY(!c.comptes.adminMotDePasse && !c.comptes.superadminMotDePasse && !c.comptes.motDePasseComptePersonnel);
    QCOMPARE(c.adminLogin(), QStringLiteral("admin"));
    QCOMPARE(c.superadminLogin(), QStringLiteral("superadmin"));
}

// Each row pairs a case name, which selects how fichierIllisible builds the path, with a fragment
// the error message must contain.
void TestConfiguration::fichierIllisible_data()
{
    QTest::addColumn<QString>("cas");
    QTest::addColumn<QString>("detail");
    QTest::newRow("un dossier à sa place") << "dossier" << "c’est un dossier";
    // Handled by the final else branch: the link targets a file inside a partage directory that is
    // never created, so it dangles.
    QTest::newRow("un lien vers un fichier absent") << "lien" << "partage/tavelin.ini, qui n’existe pas";
    // tavelin.ini -> b.ini -> tavelin.ini: both exist as links, neither leads to a file.
    QTest::newRow("une boucle de liens") << "boucle" << "les liens forment une boucle";
    // Read as a file, a FIFO held start-up for ever and /dev/zero filled the memory.
    QTest::newRow("un tube nommé") << "tube" << "ce n’est pas un fichier ordinaire";
    QTest::newRow("un lien vers /dev/zero") << "zero" << "ce n’est pas un fichier ordinaire";
    // The content stays valid INI, so only the size check can reject it.
    QTest::newRow("un fichier de plus de 1 Mio") << "grand" << "il dépasse 1 Mio";
}

void TestConfiguration::fichierIllisible()
{
    QFETCH(QString, cas);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    const QString chemin = dir.filePath(QStringLiteral("tavelin.ini"));
    // Every branch leaves chemin existing as something other than a regular, readable, small file.
    if (cas == QLatin1String("dossier")) {
        QVERIFY(QDir().mkpath(chemin));
    } else if (cas == QLatin1String("boucle")) {
        // This first link points at b.ini, which does not exist yet. The next line creates b.ini
        // pointing back, closing the loop.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("b.ini")), chemin));
        QVERIFY(QFile::link(chemin, dir.filePath(QStringLiteral("b.ini"))));
    } else if (cas == QLatin1String("tube")) {
        // encodeName gives the path in the local 8-bit form that the C call expects. The mode
        // limits the pipe to its owner.
        QCOMPARE(::mkfifo(QFile::encodeName(chemin).constData(), 0600), 0);
    } else if (cas == QLatin1String("zero")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), chemin));
    } else if (cas == QLatin1String("grand")) {
        // Valid text all along: only its size refuses it.
        QByteArray contenu("[comptes]\nadmin_login = chef\n");
        // Adds 1048576 filler bytes after the 29-byte header, so the file ends up just over the
        // limit.
        contenu.append(QByteArray(1024 * 1024, '#'));
        ecrire(dir, contenu);
    } else {
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("partage/tavelin.ini")), chemin));
    }
    // Taken for no file, its passwords would be ignored and others generated.
    try {
        // Reaching the next line means no exception was thrown, which fails the row.
        Configuration::depuisFichier(chemin);
        QFAIL("an unreadable file should throw");
    } catch (const std::runtime_error &e) {
        const QString raison = QString::fromUtf8(e.what());
        // The message must open with the path in native separators, so users see it as their
        // system writes it.
        QVERIFY2(raison.startsWith(QStringLiteral("Impossible de lire le fichier de configuration %1 : ")
                                       .arg(QDir::toNativeSeparators(chemin))),
                 qPrintable(raison));
        QVERIFY2(raison.contains(detail), qPrintable(raison));
        // A loop also fails to resolve, but it must be reported as a loop, not as a missing file.
        if (cas == QLatin1String("boucle"))
            QVERIFY2(!raison.contains(QStringLiteral("n’existe pas")), qPrintable(raison));
    }

    // Same path again, reached through instance(): the default file in the current directory must
    // also throw rather than fall back to an empty configuration.
    const QString ancien = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    // Drops any instance cached by an earlier test, so this call really reads the file. The second
    // reset clears this state for later tests.
    Configuration::resetForTesting();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, Configuration::instance());
    Configuration::resetForTesting();
    QDir::setCurrent(ancien);
}

// Spaces around the equals sign are allowed, a comment line is skipped, and keys left out keep
// their defaults.
void TestConfiguration::fichierPartiel()
{
    QTemporaryDir dir;
    const QString chemin = ecrire(dir, "# seulement le serveur\n"
                                       "[serveur]\n"
                                       "url_base = https://pointage.example.test/api\n"
                                       "jeton_api =\n"
                                       "[comptes]\n"
                                       "superadmin_login = root\n");
    const Configuration c = Configuration::depuisFichier(chemin);
    QCOMPARE(c.serveur.urlBase, QStringLiteral("https://pointage.example.test/api"));
    // An empty value after the equals sign reads as unset, not as an empty string.
    QVERIFY(!c.serveur.jetonApi); // an empty value is not configured
    QVERIFY(!c.miseAJour.flux);
    QVERIFY(!c.smtp.port);
    QCOMPARE(c.superadminLogin(), QStringLiteral("root"));
    QCOMPARE(c.adminLogin(), QStringLiteral("admin"));
    QVERIFY(!c.comptes.superadminMotDePasse);
}

// Covers a UTF-8 mark before the first header, CRLF line ends, a blank line, a ';' comment line
// and keys written without spaces.
void TestConfiguration::fichierComplet()
{
    QTemporaryDir dir;
    const QString chemin = ecrire(dir, "\xEF\xBB\xBF[serveur]\r\n"
                                       "url_base=https://srv.example.test/api\r\n"
                                       "jeton_api=tok-123\r\n"
                                       "certificats_ca=certs/serveur.pem\r\n"
                                       "\r\n"
                                       "[mise_a_jour]\r\n"
                                       "flux=https://srv.example.test/downloads/latest.json\r\n"
                                       "[smtp]\r\n"
                                       "serveur=smtp.example.test\r\n"
                                       "port=465\r\n"
                                       "expediteur=pointage@example.test\r\n"
                                       "mot_de_passe=abcdefghijklmnop\r\n"
                                       "certificats_ca=/etc/tavelin/smtp.pem\r\n"
                                       "; les comptes\r\n"
                                       "[comptes]\r\n"
                                       "admin_login=chef\r\n"
                                       "admin_mot_de_passe=Chef-2026\r\n"
                                       "superadmin_login=root\r\n"
                                       "superadmin_mot_de_passe=Root-2026\r\n"
                                       "mot_de_passe_compte_personnel=Bienvenue-2026\r\n");
    const Configuration c = Configuration::depuisFichier(chemin);
    QCOMPARE(c.serveur.urlBase, QStringLiteral("https://srv.example.test/api"));
    QCOMPARE(c.serveur.jetonApi, QStringLiteral("tok-123"));
    // A relative certificate path is resolved against the configuration file's directory, not the
    // current one. The absolute smtp path below is kept as written.
    QCOMPARE(c.serveur.certificatsCa, QDir(dir.path()).absoluteFilePath(QStringLiteral("certs/serveur.pem")));
    QCOMPARE(c.miseAJour.flux, QStringLiteral("https://srv.example.test/downloads/latest.json"));
    QCOMPARE(c.smtp.serveur, QStringLiteral("smtp.example.test"));
    QCOMPARE(c.smtp.port, 465);
    QCOMPARE(c.smtp.expediteur, QStringLiteral("pointage@example.test"));
    QCOMPARE(c.smtp.motDePasse, QStringLiteral("abcdefghijklmnop"));
    QCOMPARE(c.smtp.certificatsCa, QStringLiteral("/etc/tavelin/smtp.pem"));
    QCOMPARE(c.adminLogin(), QStringLiteral("chef"));
    QCOMPARE(c.comptes.adminMotDePasse, QStringLiteral("Chef-2026"));
    QCOMPARE(c.superadminLogin(), QStringLiteral("root"));
    QCOMPARE(c.comptes.superadminMotDePasse, QStringLiteral("Root-2026"));
    QCOMPARE(c.comptes.motDePasseComptePersonnel, QStringLiteral("Bienvenue-2026"));
}

// Everything after the equals sign is kept literally. Only the surrounding spaces are trimmed, and
// one pair of enclosing double quotes is removed.
void TestConfiguration::valeursGardeesTellesQuelles()
{
    // Passwords and tokens may hold characters that INI readers often interpret.
    QTemporaryDir dir;
    const QString chemin = ecrire(dir, "[comptes]\n"
                                       "admin_mot_de_passe = a,b;c#d\\e=f\n"
                                       "superadmin_mot_de_passe = \"  espacé é \"\n"
                                       "[serveur]\n"
                                       "jeton_api = @Variant(abc)\n");
    const Configuration c = Configuration::depuisFichier(chemin);
    QCOMPARE(c.comptes.adminMotDePasse, QStringLiteral("a,b;c#d\\e=f"));
    // The quotes are stripped but the spaces inside them survive, which is the only way to keep a
    // leading or trailing space.
    QCOMPARE(c.comptes.superadminMotDePasse, QStringLiteral("  espacé é "));
    // QSettings would treat the @Variant( prefix specially; here it must stay plain text.
    QCOMPARE(c.serveur.jetonApi, QStringLiteral("@Variant(abc)"));
}

// Builds one row for each pair of four encodings and three line ends, twelve rows in all.
void TestConfiguration::encodagesEtFinsDeLigne_data()
{
    QTest::addColumn<QByteArray>("octets");
    // What Windows editors write: Notepad's UTF-8 (with or without its mark) and "Unicode"
    // (UTF-16 LE with its mark), UTF-16 BE, with each kind of line end.
    const QString texte = QStringLiteral("# accentué\n"
                                         "[comptes]\n"
                                         "admin_mot_de_passe = Sécurité2025!\n"
                                         "\n"
                                         "[smtp]\n"
                                         "mot_de_passe = \"pâté 😀 \"\n"
                                         "port = 587\n"
                                         "[serveur]\n"
                                         "url_base = https://srv.example.test/api");
    const struct
    {
        const char *nom;
        QStringConverter::Encoding encodage;
        QByteArray marque;
    } encodages[] = {
        {"UTF-8", QStringConverter::Utf8, {}},
        {"UTF-8 avec BOM", QStringConverter::Utf8, "\xEF\xBB\xBF"},
        {"UTF-16 LE avec BOM", QStringConverter::Utf16LE, "\xFF\xFE"},
        {"UTF-16 BE avec BOM", QStringConverter::Utf16BE, "\xFE\xFF"},
    };
    const std::pair<const char *, QString> fins[] = {
        {"LF", QStringLiteral("\n")}, {"CRLF", QStringLiteral("\r\n")}, {"CR", QStringLiteral("\r")}};
    for (const auto &e : encodages) {
        for (const auto &[nomFin, fin] : fins) {
            // The encoder is built without the WriteBom flag, so the mark comes only from
            // e.marque. A new encoder per row keeps no state from the previous row.
            QStringEncoder encodeur(e.encodage);
            // texte is const, so the line ends are replaced on a copy. For the CR row every "\n"
            // becomes "\r" before encoding.
            const QByteArray octets = e.marque + QByteArray(encodeur(QString(texte).replace(u'\n', fin)));
            QTest::addRow("%s, %s", e.nom, nomFin) << octets;
        }
    }
}

void TestConfiguration::encodagesEtFinsDeLigne()
{
    QFETCH(QByteArray, octets);
    QTemporaryDir dir;
    const Configuration c = Configuration::depuisFichier(ecrire(dir, octets));
    QCOMPARE(c.comptes.adminMotDePasse, QStringLiteral("Sécurité2025!"));
    QCOMPARE(c.smtp.motDePasse, QStringLiteral("pâté 😀 "));
    QCOMPARE(c.smtp.port, 587);
    QCOMPARE(c.serveur.urlBase, QStringLiteral("https://srv.example.test/api"));
}

// ligne is the 1-based line the message must name; raison is a fragment it must contain.
void TestConfiguration::fichierRefuse_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<int>("ligne");
    QTest::addColumn<QString>("raison");
    const QString pasUtf8 = QStringLiteral("le texte n’est pas en UTF-8");
    // Windows-1252: é is the single byte E9.
    QTest::newRow("page de code Windows") << QByteArray("[comptes]\n# mot de passe\nadmin_mot_de_passe = S\xE9"
                                                        "curit\xE9"
                                                        "2025!\n")
                                          << 3 << pasUtf8;
    QTest::newRow("page de code, fins CR") << QByteArray("[comptes]\r\radmin_mot_de_passe = S\xE9"
                                                         "curit\xE9\r")
                                           << 3 << pasUtf8;
    QTest::newRow("page de code, fins CRLF")
        << QByteArray("[comptes]\r\n\r\n\r\nadmin_login = Andr\xE9\r\n") << 4 << pasUtf8;
    // The file ends halfway through a multi-byte sequence, with no final line end.
    QTest::newRow("UTF-8 tronqué") << QByteArray("[smtp]\nmot_de_passe = caf\xC3") << 2 << pasUtf8;
    // An overlong encoding is refused even though a lenient decoder could map it to a character.
    QTest::newRow("forme trop longue") << QByteArray("[smtp]\nmot_de_passe = \xC0\xAF") << 2 << pasUtf8;
    // A surrogate half encoded as UTF-8 is refused.
    QTest::newRow("demi-caractère codé en UTF-8") << QByteArray("[smtp]\nmot_de_passe = \xED\xA0\x80") << 2 << pasUtf8;
    QTest::newRow("UTF-16 sans BOM") << QByteArrayLiteral("[\0s\0m\0t\0p\0]\0\n\0") << 1
                                     << QStringLiteral("caractère de contrôle U+0000");
    // The message names the first control character found on the line.
    QTest::newRow("binaire") << QByteArray("[serveur]\nurl_base = x\n\x01\x02\x03\x7F\n") << 3
                             << QStringLiteral("caractère de contrôle U+0001");
    // After the little-endian mark, a single byte is left over at the end, which cannot form a
    // UTF-16 code unit.
    QTest::newRow("UTF-16 de longueur impaire") << QByteArrayLiteral("\xFF\xFE[\0s\0]\0\n\0a") << 2
                                                << QStringLiteral("au milieu d’un caractère");
    QTest::newRow("UTF-16 demi-caractère isolé") << QByteArrayLiteral("\xFF\xFE[\0s\0]\0\r\0\n\0a\0\x00\xD8") << 2
                                                 << QStringLiteral("demi-caractère isolé");
    // Section and key names match without regard to case, even with another section in between.
    // The message quotes the lowercase names and the line of the first occurrence.
    QTest::newRow("clé donnée deux fois")
        << QByteArray("[comptes]\nadmin_mot_de_passe = un\n[smtp]\nport = 25\n[Comptes]\nAdmin_Mot_De_Passe = deux\n")
        << 6 << QStringLiteral("la clé « admin_mot_de_passe » de la section [comptes] est déjà donnée ligne 2");
    // An empty value still counts as given, so a second value for the same key is refused rather
    // than taken.
    QTest::newRow("clé vide donnée deux fois")
        << QByteArray("[serveur]\r\njeton_api =\r\njeton_api = secret\r\n") << 3
        << QStringLiteral("la clé « jeton_api » de la section [serveur] est déjà donnée ligne 2");
    // Read without a word, these lost the password given and had another generated.
    QTest::newRow("en-tête sans crochet fermant")
        << QByteArray("# comptes\n[comptes\nadmin_mot_de_passe = Chef-2026\n") << 2
        << QStringLiteral("l’en-tête de section « [comptes » n’est pas fermé par « ] ».");
    // The unknown key is refused, and the message suggests the nearest known key of that section.
    QTest::newRow("clé mal orthographiée")
        << QByteArray("[comptes]\nadmin_login = chef\nadmin_mot_de_pase = Chef-2026\n") << 3
        << QStringLiteral("la clé « admin_mot_de_pase » n’existe pas dans la section [comptes] (voulez-vous dire "
                          "« admin_mot_de_passe » ?).");
    // The suggestion comes from the keys of the current section, [smtp], not from the section
    // where the key actually belongs.
    QTest::newRow("clé d'une autre section")
        << QByteArray("[smtp]\r\nport = 587\r\nurl_base = https://srv.example.test\r\n") << 3
        << QStringLiteral("la clé « url_base » n’existe pas dans la section [smtp] (voulez-vous dire « serveur » ?).");
    QTest::newRow("clé avant tout en-tête")
        << QByteArray("# Tavelin\nadmin_mot_de_passe = Chef-2026\n[serveur]\nurl_base = https://srv.example.test\n") << 2
        << QStringLiteral("la clé « admin_mot_de_passe » est donnée avant tout en-tête de section : elle serait ignorée.");
    // A line with neither brackets nor an equals sign is refused, and the message names the
    // current section.
    QTest::newRow("ligne sans signe égal")
        << QByteArray("[serveur]\njeton_api tok-123\n") << 2
        << QStringLiteral("la ligne n’est ni un en-tête [section] ni une clé = valeur de la section [serveur].");
}

// A file that would be misread is refused with its line, never read as nothing configured
// (which would write random passwords over the configured ones).
void TestConfiguration::fichierRefuse()
{
    // The message must begin with the native path and the expected line, then contain the reason
    // anywhere after it. QVERIFY2 prints the message when the check fails.
    QFETCH(QByteArray, octets);
    QFETCH(int, ligne);
    QFETCH(QString, raison);
    QTemporaryDir dir;
    const QString chemin = ecrire(dir, octets);
    try {
        Configuration::depuisFichier(chemin);
        QFAIL("the file should be refused");
    } catch (const std::runtime_error &e) {
        const QString texte = QString::fromUtf8(e.what());
        const QString debut = QStringLiteral("Fichier de configuration %1, ligne %2 : ")
                                  .arg(QDir::toNativeSeparators(chemin))
                                  .arg(ligne);
        QVERIFY2(texte.startsWith(debut) && texte.contains(raison), qPrintable(texte));
    }
}

// For an unknown section the whole message is known, so sectionInconnue compares it exactly.
void TestConfiguration::sectionInconnue_data()
{
    QTest::addColumn<QByteArray>("octets");
    QTest::addColumn<QString>("message");
    // Read without a word, "[compte]" had a password generated in place of the plant's, and
    // "[server]" ran offline against this machine.
    QTest::newRow("[compte]") << QByteArray("[compte]\nadmin_mot_de_passe = Chef-2026\n")
                              << QStringLiteral("Section inconnue [compte] ligne 1 : vouliez-vous dire [comptes] ?");
    QTest::newRow("[server] après d'autres sections")
        << QByteArray("# Tavelin\r\n[smtp]\r\nport = 587\r\n\r\n[server]\r\nurl_base = https://srv.example.test\r\n"
                      "jeton_api = tok\r\n")
        << QStringLiteral("Section inconnue [server] ligne 5 : vouliez-vous dire [serveur] ?");
    // The bad name is quoted as written. The nearest known section is still found despite the case
    // and the hyphens.
    QTest::newRow("casse gardée dans le message")
        << QByteArray("[Mise-A-Jour]\nflux = https://maj.example.test/latest.json\n")
        << QStringLiteral("Section inconnue [Mise-A-Jour] ligne 1 : vouliez-vous dire [mise_a_jour] ?");
    // "[ ]" trims to an empty name and is refused even with no keys after it.
    QTest::newRow("section vide, même sans clé")
        << QByteArray("[serveur]\nurl_base = https://srv.example.test\n[ ]\n")
        << QStringLiteral("Section inconnue [] ligne 3 : vouliez-vous dire [smtp] ?");
}

void TestConfiguration::sectionInconnue()
{
    QFETCH(QByteArray, octets);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString chemin = ecrire(dir, octets);
    try {
        Configuration::depuisFichier(chemin);
        QFAIL("the file should be refused");
    } catch (const std::runtime_error &e) {
        // This message has no ", ligne N" part after the path; the line appears inside the section
        // message instead.
        QCOMPARE(QString::fromUtf8(e.what()),
                 QStringLiteral("Fichier de configuration %1 : %2").arg(QDir::toNativeSeparators(chemin), message));
    }
}

// A bad port does not make the file fail: depuisFichier accepts it and simply leaves the port
// unset.
void TestConfiguration::portInvalide_data()
{
    QTest::addColumn<QByteArray>("valeur");
    QTest::newRow("texte") << QByteArray("smtp");
    QTest::newRow("zéro") << QByteArray("0");
    QTest::newRow("trop grand") << QByteArray("65536");
    QTest::newRow("négatif") << QByteArray("-25");
}

void TestConfiguration::portInvalide()
{
    QFETCH(QByteArray, valeur);
    QTemporaryDir dir;
    // Each value is spliced into a one-key smtp section.
    const Configuration c = Configuration::depuisFichier(ecrire(dir, "[smtp]\nport=" + valeur + "\n"));
    QVERIFY(!c.smtp.port);
}

// Accepted values run from 1 to 3600 inclusive, so both bounds get a row. Zero, larger, negative,
// decimal, text and empty values must read as unset.
void TestConfiguration::delais_data()
{
    QTest::addColumn<QByteArray>("valeur");
    QTest::addColumn<std::optional<int>>("attendu");
    QTest::newRow("une seconde") << QByteArray("1") << std::optional<int>(1);
    QTest::newRow("une heure") << QByteArray("3600") << std::optional<int>(3600);
    QTest::newRow("zéro") << QByteArray("0") << std::optional<int>();
    QTest::newRow("au-delà d'une heure") << QByteArray("3601") << std::optional<int>();
    QTest::newRow("négatif") << QByteArray("-5") << std::optional<int>();
    QTest::newRow("décimal") << QByteArray("1.5") << std::optional<int>();
    QTest::newRow("texte") << QByteArray("long") << std::optional<int>();
    QTest::newRow("vide") << QByteArray("") << std::optional<int>();
}

// The four deadlines, in whole seconds; a value out of bounds reads as not configured.
void TestConfiguration::delais()
{
    QFETCH(QByteArray, valeur);
    QFETCH(std::optional<int>, attendu);
    QTemporaryDir dir;
    // The same value goes into all four delay keys, two under [serveur] and two under [smtp], so
    // one row checks every key.
    const Configuration c = Configuration::depuisFichier(ecrire(dir, "[serveur]\n"
                                                                     "delai_sante = " + valeur + "\n"
                                                                     "delai_synchronisation = " + valeur + "\n"
                                                                     "[smtp]\n"
                                                                     "delai_connexion = " + valeur + "\n"
                                                                     "delai_total = " + valeur + "\n"));
    QCOMPARE(c.serveur.delaiSante, attendu);
    QCOMPARE(c.serveur.delaiSynchronisation, attendu);
    QCOMPARE(c.smtp.delaiConnexion, attendu);
    QCOMPARE(c.smtp.delaiTotal, attendu);
}

// instance() reads cheminParDefaut, the tavelin.ini in the current directory, once and then
// returns that cached result.
void TestConfiguration::instanceLitLeDossierCourant()
{
    QTemporaryDir dir;
    ecrire(dir, "[mise_a_jour]\nflux=https://maj.example.test/latest.json\n");
    const QString ancien = QDir::currentPath();
    QDir::setCurrent(dir.path());
    Configuration::resetForTesting();
    QCOMPARE(Configuration::cheminParDefaut(), QDir(dir.path()).absoluteFilePath(QStringLiteral("tavelin.ini")));
    QCOMPARE(Configuration::instance().miseAJour.flux, QStringLiteral("https://maj.example.test/latest.json"));
    // Read once: a later change of the file is not seen.
    ecrire(dir, "[mise_a_jour]\nflux=https://autre.example.test\n");
    QCOMPARE(Configuration::instance().miseAJour.flux, QStringLiteral("https://maj.example.test/latest.json"));

    // installer replaces the whole cached configuration, with no merging, so the earlier flux
    // disappears and only the port set here remains.
    Configuration remplacee;
    remplacee.smtp.port = 587;
    Configuration::installer(remplacee);
    QCOMPARE(Configuration::instance().smtp.port, 587);
    QVERIFY(!Configuration::instance().miseAJour.flux);
    // Resets so later tests do not see the installed configuration, then restores the working
    // directory.
    Configuration::resetForTesting();
    QDir::setCurrent(ancien);
}

// chargerCertificats returns an empty list, without throwing, for no path, a missing file and
// non-PEM text. It returns one certificate per PEM block.
void TestConfiguration::certificats()
{
    QTemporaryDir dir;
    QVERIFY(Configuration::chargerCertificats(std::nullopt).isEmpty());
    QVERIFY(Configuration::chargerCertificats(dir.filePath(QStringLiteral("absent.pem"))).isEmpty());
    const QString chemin = ecrire(dir, "pas un certificat\n", QStringLiteral("vide.pem"));
    QVERIFY(Configuration::chargerCertificats(chemin).isEmpty());
    const QString pem = ecrire(dir, certificatPem, QStringLiteral("ca.pem"));
    const auto certs = Configuration::chargerCertificats(pem);
    QCOMPARE(certs.size(), 1);
    QCOMPARE(certs.first().subjectInfo(QSslCertificate::CommonName), QStringList{QStringLiteral("tavelin-test-ca")});
}

// The DevMode clock can be frozen with fixerMaintenant and released again with std::nullopt.
void TestConfiguration::horlogeFixee()
{
    auto &horloge = DevMode::instance();
    const DateHeure fixe = DateHeure::local(2026, 3, 1, 7, 30, 12, 345678);
    horloge.fixerMaintenant(fixe);
    // The frozen value comes back unchanged, sub-second part included, and aujourdhui follows its
    // date.
    QCOMPARE(horloge.maintenant(), fixe);
    QCOMPARE(horloge.aujourdhui(), QDate(2026, 3, 1));
    // Releases the clock so later tests see real time again.
    horloge.fixerMaintenant(std::nullopt);
    const DateHeure avant = DateHeure::maintenant();
    const DateHeure lu = horloge.maintenant();
    QVERIFY(!lu.estUtc());
    // lu is read after avant from the running clock, so it cannot be earlier, and it must be local
    // time, not UTC.
    QVERIFY(lu >= avant);
}

// Starts a QCoreApplication without a GUI. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
