// The push document of a store holding a few rows of every synchronised table, every kind of
// value among them (NULL beside "", a text of two lines, stamps with and without a fraction),
// byte for byte as the server receives it; the same document read back as a snapshot gives
// the store's values again; and, for an element with two faults, which one decides.
#include "database/database_helper.h"
#include "services/sync_document.h"

#include "support/await.h"
#include "support/environnement_test.h"
#include "support/tables_lues.h"

#include <QJsonDocument>
#include <QTest>

#include <optional>

namespace {

// Tests how the sync layer turns the store into a push document and reads a server snapshot back
// into typed rows. remplir() fills a fresh temporary store for each test. push() reads that store
// through DatabaseHelper for a fixed date window and hands the data to preparerPush, whose body,
// counts, sent pointages and image are checked against literal values. The same body, parsed as
// JSON, goes through lireSnapshot, and each value is printed by decrit/decrits as kind:text, so
// NULL and "" stay apart. Handwritten snapshots then test left-out fields and elements with two
// faults, where the warning logged must name the fault checked first.
const QString kHash = QStringLiteral("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");

// Inserts rows that each differ from their neighbours in one way (NULL against "", empty against
// set stamp, fraction against none), so one byte comparison of the push covers every encoding
// path; init() must have opened the store before this runs.
void remplir()
{
    // Clears every synchronised table first, so the counts and arrays in the push hold exactly the
    // rows inserted below and nothing the store started with.
    for (const char *table : {"absences", "notifications_visa", "notifications_email", "parametres", "bovins_journalier",
                              "jours_feries", "travailleur_groupes", "pointages", "travailleurs", "groupes_fonction"})
        test::executer(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    // The built-in account is kept, yet the push's utilisateurs member lists only u1 and u2, so
    // that account never appears in the document.
    test::executer("DELETE FROM utilisateurs_app WHERE id <> 'superadmin-builtin'");

    // g1's masque of 1 and g2's ordre of 1 are not among the keys of the push, so snapshotRelu
    // reads both back as 0; the description is NULL for g1 and "" for g2, giving null and "" in
    // the JSON.
    test::executer("INSERT INTO groupes_fonction (id, nom, description, couleur, ordre, supprime, masque, updated_at) VALUES "
                   "('g1', 'Abattage', NULL, 'FF00FF00', 0, 1, 1, '2024-05-01T10:00:00Z'), "
                   "('g2', 'Découpe', '', 'FF0000FF', 1, 0, 0, '')");
    // t1 has en_ordre 0 but the document does not carry that column, and snapshotRelu expects
    // enOrdre() true for both workers; t2's 38.0 must stay a real, 38.0, in the pushed text.
    test::executer(
        "INSERT INTO travailleurs (id, nom, prenom, groupe_fonction_id, photo_url, heures_hebdo, societe, "
        "statut_particulier, date_validite_carte_identite, date_debut_demande_a1, date_fin_demande_a1, "
        "date_debut_document_a1, date_fin_document_a1, numero_limosa, date_debut_limosa, date_fin_limosa, contrat_signe, "
        "date_debut_contrat, date_fin_contrat, supprime, archive, en_ordre, updated_at) VALUES "
        "('t1', 'Dupont', 'Marie', 'g1', NULL, 37.5, '', NULL, '2027-01-31', NULL, NULL, NULL, NULL, 'L-1', NULL, NULL, "
        "NULL, NULL, NULL, 0, 1, 0, '2024-05-01T10:00:00.123Z'), "
        "('t2', 'Martin', 'Luc', 'g2', '', 38.0, 'ACME', 'Étudiant', NULL, '2024-01-01', '2024-12-31', '2024-01-15', "
        "'2024-12-15', NULL, '2024-02-01', '2024-11-30', 1, '2024-01-01', NULL, 1, 0, 1, '2024-05-01T10:00:00.123456Z')");
    test::executer("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES ('t1', 'g1'), ('t1', 'g2'), ('t2', 'g2')");
    // p3 is already marked synced and is absent from both the push and envoyes, while p1 and p2
    // are sent; p1's horodatage without a fraction is written as "2024-05-02T08:00:00.000" in the
    // document.
    test::executer("INSERT INTO pointages (id, travailleur_id, type, horodatage, synced, supprime, updated_at) VALUES "
                   "('p1', 't1', 'arrivee', '2024-05-02T08:00:00', 0, 0, '2024-05-02T06:00:00Z'), "
                   "('p2', 't1', 'fin_journee', '2024-05-02T17:00:00.123456', 0, 1, '2024-05-02T15:00:00.500Z'), "
                   "('p3', 't2', 'arrivee', '2024-05-02T07:00:00.000', 1, 0, '2024-05-02T05:00:00.000Z')");
    // b2's date of 2019-12-31 lies before the window start 2020-01-01 that push() passes, so it is
    // missing from the bovins member yet still listed in the image; incidents is not a pushed key.
    test::executer("INSERT INTO bovins_journalier (id, date, nombre, incidents, updated_at) VALUES "
                   "('b1', '2024-05-02', 140, 'Boiterie', '2024-05-02T12:00:00Z'), ('b2', '2019-12-31', 3, NULL, '')");
    // f1's date is a bare month-day with recurrent 1, and its empty stamp travels as "".
    test::executer("INSERT INTO jours_feries (id, date, nom, recurrent, updated_at) VALUES "
                   "('f1', '05-01', 'Fête du travail', 1, ''), ('f2', '2024-05-09', 'Ascension', 0, '2024-01-01T00:00:00Z')");
    // The row is stored with lu = 1, but the notifications member has no lu key, so that value
    // never reaches the document.
    test::executer("INSERT INTO notifications_email (id, travailleur_nom, date_absence, destinataires, envoye, lu, "
                   "date_creation, updated_at) VALUES ('n1', 'Marie Dupont', '02/05/2024', 'rh@example.com;chef@example.com', "
                   "1, 1, '2024-05-02T09:00:00', '2024-05-02T07:00:00.250Z')");
    // societe is NULL for v1 and "" for v2; the push lists v2 before v1, and the snapshot keeps
    // that order.
    test::executer("INSERT INTO notifications_visa (id, travailleur_id, travailleur_nom, societe, document_type, date_echeance, "
                   "periode_rappel, date_rappel, destinataires, envoye, lu, date_creation, updated_at) VALUES "
                   "('v1', 't1', 'Marie Dupont', NULL, 'carte_identite', '2027-01-31', '30j', '2027-01-01', '', 0, 1, "
                   "'2024-05-02T09:00:00', '2024-05-02T07:00:00Z'), "
                   "('v2', 't2', 'Luc Martin', '', 'a1', '2024-12-31', '7j', '2024-12-24', 'rh@example.com', 1, 0, "
                   "'2024-05-02T09:00:01', '')");
    // a1's comment holds a real line break that must be escaped as \n in the JSON; the three rows
    // give demande_par as NULL, 'u1' and '', and type_libelle as NULL, '' and text.
    test::executer("INSERT INTO absences (id, travailleur_id, type, type_libelle, date_debut, date_fin, commentaire, supprime, "
                   "statut, demande_par, updated_at) VALUES "
                   "('a1', 't1', 'conge', NULL, '2024-07-01', '2024-07-04', 'Première ligne\nseconde ligne', 0, 'en_attente', "
                   "NULL, '2024-05-02T08:00:00Z'), "
                   "('a2', 't2', 'maladie', '', '2024-05-06', '2024-05-06', NULL, 1, 'approuve', 'u1', ''), "
                   "('a3', 't2', 'conge', 'Congé', '2024-08-01', '2024-08-02', '', 2, 'refuse', '', '2024-05-03T00:00:00Z')");
    // x2 has an empty value and an empty stamp; both travel as "".
    test::executer("INSERT INTO parametres (id, cle, valeur, updated_at) VALUES "
                   "('x1', 'societes', 'ACME;Viandes SA', '2024-05-01T00:00:00.000Z'), ('x2', 'vide', '', '')");
    // The two placeholders take the two kHash values in order, so both accounts carry the same
    // hash, which appears verbatim in kPush.
    test::executer("INSERT INTO utilisateurs_app (id, login, mot_de_passe_hash, est_admin, est_approbateur_conges, "
                   "est_compte_personnel, travailleur_id, groupes_visibles, onglets_visibles, updated_at) VALUES "
                   "('u1', 'chef', ?, 1, 0, 1, 't1', '', NULL, '2024-05-01T10:00:00Z'), "
                   "('u2', 'rh', ?, 0, 1, 0, NULL, 'g1;g2', 'accueil', '')",
                   {kHash, kHash});
    // Records a deletion of a row that never existed, which comes out as the single element of the
    // suppressions member.
    test::noterSuppression("jours_feries", "f9");
}

// The push of remplir()'s store, as sent: members and keys in the protocol's order, the weekly
// hours a real (38.0).
const QByteArray kPush =
    R"({"groupes":[{"id":"g1","nom":"Abattage","description":null,"couleur":"FF00FF00","supprime":true,)"
    R"("updatedAt":"2024-05-01T10:00:00Z"},{"id":"g2","nom":"Découpe","description":"","couleur":"FF0000FF",)"
    R"("supprime":false,"updatedAt":""}],"travailleurs":[{"id":"t1","nom":"Dupont","prenom":"Marie",)"
    R"("groupeFonctionId":"g1","photoUrl":null,"heuresHebdo":37.5,"societe":"","statutParticulier":null,)"
    R"("dateValiditeCarteIdentite":"2027-01-31","dateDebutDemandeA1":null,"dateFinDemandeA1":null,)"
    R"("dateDebutDocumentA1":null,"dateFinDocumentA1":null,"numeroLimosa":"L-1","dateDebutLimosa":null,)"
    R"("dateFinLimosa":null,"contratSigne":null,"dateDebutContrat":null,"dateFinContrat":null,"supprime":false,)"
    R"("archive":true,"updatedAt":"2024-05-01T10:00:00.123Z"},{"id":"t2","nom":"Martin","prenom":"Luc",)"
    R"("groupeFonctionId":"g2","photoUrl":"","heuresHebdo":38.0,"societe":"ACME","statutParticulier":"Étudiant",)"
    R"("dateValiditeCarteIdentite":null,"dateDebutDemandeA1":"2024-01-01","dateFinDemandeA1":"2024-12-31",)"
    R"("dateDebutDocumentA1":"2024-01-15","dateFinDocumentA1":"2024-12-15","numeroLimosa":null,)"
    R"("dateDebutLimosa":"2024-02-01","dateFinLimosa":"2024-11-30","contratSigne":true,"dateDebutContrat":"2024-01-01",)"
    R"("dateFinContrat":null,"supprime":true,"archive":false,"updatedAt":"2024-05-01T10:00:00.123456Z"}],)"
    R"("travailleurGroupes":[{"travailleurId":"t1","groupeId":"g1"},{"travailleurId":"t1","groupeId":"g2"},)"
    R"({"travailleurId":"t2","groupeId":"g2"}],"pointages":[{"id":"p1","travailleur_id":"t1","type":"arrivee",)"
    R"("horodatage":"2024-05-02T08:00:00.000","supprime":false,"updatedAt":"2024-05-02T06:00:00Z"},{"id":"p2",)"
    R"("travailleur_id":"t1","type":"fin_journee","horodatage":"2024-05-02T17:00:00.123456","supprime":true,)"
    R"("updatedAt":"2024-05-02T15:00:00.500Z"}],"bovins":[{"id":"b1","date":"2024-05-02","nombre":140,)"
    R"("updatedAt":"2024-05-02T12:00:00Z"}],"joursFeries":[{"id":"f1","date":"05-01","nom":"Fête du travail",)"
    R"("recurrent":1,"updatedAt":""},{"id":"f2","date":"2024-05-09","nom":"Ascension","recurrent":0,)"
    R"("updatedAt":"2024-01-01T00:00:00Z"}],"notifications":[{"id":"n1","travailleurNom":"Marie Dupont",)"
    R"("dateAbsence":"02/05/2024","destinataires":"rh@example.com;chef@example.com","envoye":1,)"
    R"("dateCreation":"2024-05-02T09:00:00","updatedAt":"2024-05-02T07:00:00.250Z"}],"notificationsVisa":[{"id":"v2",)"
    R"("travailleurId":"t2","travailleurNom":"Luc Martin","societe":"","documentType":"a1","dateEcheance":"2024-12-31",)"
    R"("periodeRappel":"7j","dateRappel":"2024-12-24","destinataires":"rh@example.com","envoye":1,"lu":0,)"
    R"("dateCreation":"2024-05-02T09:00:01","updatedAt":""},{"id":"v1","travailleurId":"t1",)"
    R"("travailleurNom":"Marie Dupont","societe":null,"documentType":"carte_identite","dateEcheance":"2027-01-31",)"
    R"("periodeRappel":"30j","dateRappel":"2027-01-01","destinataires":"","envoye":0,"lu":1,)"
    R"("dateCreation":"2024-05-02T09:00:00","updatedAt":"2024-05-02T07:00:00Z"}],"absences":[{"id":"a1",)"
    R"("travailleur_id":"t1","type":"conge","dateDebut":"2024-07-01","dateFin":"2024-07-04",)"
    R"("commentaire":"Première ligne\nseconde ligne","supprime":false,"updatedAt":"2024-05-02T08:00:00Z",)"
    R"("demandePar":null,"statut":"en_attente","typeLibelle":null},{"id":"a2","travailleur_id":"t2","type":"maladie",)"
    R"("dateDebut":"2024-05-06","dateFin":"2024-05-06","commentaire":null,"supprime":true,"updatedAt":"",)"
    R"("demandePar":"u1","statut":"approuve","typeLibelle":""},{"id":"a3","travailleur_id":"t2","type":"conge",)"
    R"("dateDebut":"2024-08-01","dateFin":"2024-08-02","commentaire":"","supprime":false,)"
    R"("updatedAt":"2024-05-03T00:00:00Z","demandePar":"","statut":"refuse","typeLibelle":"Congé"}],"parametres":[)"
    R"({"id":"x1","cle":"societes","valeur":"ACME;Viandes SA","updatedAt":"2024-05-01T00:00:00.000Z"},{"id":"x2",)"
    R"("cle":"vide","valeur":"","updatedAt":""}],"utilisateurs":[{"id":"u1","login":"chef",)"
    R"("motDePasseHash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","estAdmin":true,)"
    R"("estApprobateurConges":false,"estComptePersonnel":true,"travailleurId":"t1","groupesVisibles":"",)"
    R"("ongletsVisibles":null,"updatedAt":"2024-05-01T10:00:00Z"},{"id":"u2","login":"rh",)"
    R"("motDePasseHash":"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef","estAdmin":false,)"
    R"("estApprobateurConges":true,"estComptePersonnel":false,"travailleurId":null,"groupesVisibles":"g1;g2",)"
    R"("ongletsVisibles":"accueil","updatedAt":""}],"suppressions":[{"table":"jours_feries","id":"f9"}]})";

// A value as the reading gives it: its kind and its text, NULL apart.
QString decrit(const QVariant &v)
{
    // A null variant prints as NULL, never as kind:text, which is how a NULL column and an empty
    // string "QString:" stay apart in comparisons.
    if (v.isNull())
        return QStringLiteral("NULL");
    // Prints the variant's type name before its text, so 140 read as an integer gives
    // "qlonglong:140" and cannot pass for the string "140".
    return QStringLiteral("%1:%2").arg(QLatin1String(v.typeName()), v.toString());
}

// Describes a row's values in their given order, for rows whose values sit in a list rather than
// under column names.
QStringList decrits(const QVariantList &valeurs)
{
    QStringList r;
    for (const QVariant &v : valeurs)
        r.append(decrit(v));
    return r;
}

// The store's columns of a record, those the document carries, described.
QStringList decrits(const QVariantMap &ligne, const QStringList &colonnes)
{
    // Walks the columns in the caller's order, so two rows compare column by column whatever their
    // key order.
    QStringList r;
    for (const QString &c : colonnes)
        r.append(c + QLatin1Char('=') + decrit(ligne.value(c)));
    return r;
}

} // namespace

// Each test slot runs against a newly created store: init() builds and fills it, and cleanup()
// drops it.
class TestSyncDocument : public QObject
{
    Q_OBJECT

private:
    // Empty between tests; emplace() creates the temporary store and reset() destroys it, so no
    // rows carry over from one test to the next.
    std::optional<test::MagasinTemporaire> m_magasin;

    // Waits on the asynchronous read of the push data for the window 2020-01-01 to 2024-05-03,
    // then builds the document that the first two tests inspect.
    static synchro::DocumentPush push()
    {
        const synchro::DonneesPush donnees =
            test::await(DatabaseHelper::instance().lireDonneesPush(QStringLiteral("2020-01-01"), QStringLiteral("2024-05-03")));
        return synchro::preparerPush(donnees);
    }

private Q_SLOTS:
    // Runs before every test slot, so each slot starts from the same filled store.
    void init()
    {
        // Fixes the local time zone before the store is opened, so the expected stamp texts do not
        // depend on the machine running the test.
        qputenv("TZ", "Europe/Brussels");
        // Stops the test at once if the temporary store could not be created, before remplir()
        // writes into it.
        QVERIFY(m_magasin.emplace().isValid());
        remplir();
    }

    // Destroying the store here lets init() create a clean one for the next slot.
    void cleanup() { m_magasin.reset(); }

    // Checks the full output of preparerPush for remplir()'s store: the body text, the per-member
    // counts, the pointages marked as sent and the image of every row read.
    void pushOctetPourOctet()
    {
        const synchro::DocumentPush p = push();
        // Compared as QString so that a mismatch prints both texts, accents included, rather than
        // raw bytes.
        QCOMPARE(QString::fromUtf8(p.corps), QString::fromUtf8(kPush));

        // One entry per member of the body, suppressions included; pointages is 2, not 3, because
        // p3 is left out.
        const QHash<QString, int> comptes{{"groupes", 2},       {"travailleurs", 2},      {"travailleurGroupes", 3},
                                          {"pointages", 2},     {"bovins", 1},            {"joursFeries", 2},
                                          {"notifications", 1}, {"notificationsVisa", 2}, {"absences", 3},
                                          {"parametres", 2},    {"utilisateurs", 2},      {"suppressions", 1}};
        QCOMPARE(p.comptes, comptes);
        // Lists only the pointages the push sends, p1 and p2, each paired with the stamp it was
        // sent with, in that order.
        const QList<QPair<QString, QString>> envoyes{{"p1", "2024-05-02T06:00:00Z"}, {"p2", "2024-05-02T15:00:00.500Z"}};
        QCOMPARE(p.envoyes, envoyes);
        // Holds, per store table, each row read and its stamp as sent; pointages and
        // travailleur_groupes have no entry here, and empty stamps stay "".
        const synchro::ImageEnvoi image{
            {"groupes_fonction", {{"g1", "2024-05-01T10:00:00Z"}, {"g2", ""}}},
            {"travailleurs", {{"t1", "2024-05-01T10:00:00.123Z"}, {"t2", "2024-05-01T10:00:00.123456Z"}}},
            {"utilisateurs_app", {{"u1", "2024-05-01T10:00:00Z"}, {"u2", ""}}},
            // b2 (2019) is read, not sent: a full replace that follows treats it as any other row.
            {"bovins_journalier", {{"b1", "2024-05-02T12:00:00Z"}, {"b2", ""}}},
            {"jours_feries", {{"f1", ""}, {"f2", "2024-01-01T00:00:00Z"}}},
            {"notifications_email", {{"n1", "2024-05-02T07:00:00.250Z"}}},
            {"notifications_visa", {{"v1", "2024-05-02T07:00:00Z"}, {"v2", ""}}},
            {"absences", {{"a1", "2024-05-02T08:00:00Z"}, {"a2", ""}, {"a3", "2024-05-03T00:00:00Z"}}},
            {"parametres", {{"x1", "2024-05-01T00:00:00.000Z"}, {"x2", ""}}},
        };
        QCOMPARE(p.image, image);
    }

    // Each value comes back as the store holds it (stamps in the store's own form), NULL apart
    // from "", the flags as 0 or 1.
    void snapshotRelu()
    {
        // Reads back the body just built, so this test covers the round trip from store to
        // document to snapshot.
        const QJsonObject document = QJsonDocument::fromJson(push().corps).object();
        const synchro::LectureSnapshot lu = synchro::lireSnapshot(document);
        // On failure, the reader's error text is printed as the reason.
        QVERIFY2(lu.snapshot.has_value(), qPrintable(lu.erreur));
        const synchro::Snapshot &s = *lu.snapshot;
        QVERIFY(s.refuses.isEmpty());

        // Includes ordre and masque, which the document lacks, so their read-back value of 0 is
        // checked too.
        const QStringList colonnesGroupe{"id", "nom", "description", "couleur", "ordre", "supprime", "masque", "updated_at"};
        QCOMPARE(s.groupes.size(), 2);
        // The stamp without a fraction comes back with ".000" added, and supprime true becomes the
        // integer 1.
        QCOMPARE(decrits(s.groupes.at(0).toMap(), colonnesGroupe),
                 QStringList({"id=QString:g1", "nom=QString:Abattage", "description=NULL", "couleur=QString:FF00FF00",
                              "ordre=qlonglong:0", "supprime=qlonglong:1", "masque=qlonglong:0",
                              "updated_at=QString:2024-05-01T10:00:00.000Z"}));
        QCOMPARE(decrits(s.groupes.at(1).toMap(), colonnesGroupe),
                 QStringList({"id=QString:g2", "nom=QString:Découpe", "description=QString:", "couleur=QString:FF0000FF",
                              "ordre=qlonglong:0", "supprime=qlonglong:0", "masque=qlonglong:0", "updated_at=QString:"}));

        // Every column of the store but the one the document does not carry.
        QStringList colonnesTravailleur = test::contenuTable("travailleurs").value(0).keys();
        // en_ordre is removed from the compared columns and checked separately through enOrdre()
        // below.
        colonnesTravailleur.removeAll("en_ordre");
        QCOMPARE(s.travailleurs.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QVariantMap attendu = test::contenuTable("travailleurs").value(i);
            // The expected row is the store's row with updated_at set to the exact text pushed,
            // including the six-digit fraction on t2.
            attendu.insert("updated_at", i == 0 ? "2024-05-01T10:00:00.123Z" : "2024-05-01T10:00:00.123456Z");
            QCOMPARE(decrits(s.travailleurs.at(i).toMap(), colonnesTravailleur), decrits(attendu, colonnesTravailleur));
            // True for both workers even though t1 is stored with 0, since the document does not
            // carry the column.
            QCOMPARE(s.travailleurs.at(i).enOrdre(), true);
        }

        QCOMPARE(s.pointages.size(), 2);
        // horodatage comes back with the ".000" that the push added, not the bare text stored for
        // p1.
        QCOMPARE(s.pointages.at(0).horodatage, QString("2024-05-02T08:00:00.000"));
        QCOMPARE(s.pointages.at(1).stamp, QString("2024-05-02T15:00:00.500Z"));

        // Flattens a row into id, stamp and its described values in order, so the whole row is
        // checked in one comparison.
        const auto ligne = [](const synchro::Ligne &l) { return QStringList{l.id, l.stamp} + decrits(l.valeurs); };
        QCOMPARE(s.bovins.size(), 1);
        // Only b1 is present, and its values are the date and the count; incidents is not part of
        // the row.
        QCOMPARE(ligne(s.bovins.at(0)),
                 QStringList({"b1", "2024-05-02T12:00:00.000Z", "QString:2024-05-02", "qlonglong:140"}));
        QCOMPARE(s.joursFeries.size(), 2);
        QCOMPARE(ligne(s.joursFeries.at(0)), QStringList({"f1", "", "QString:05-01", "QString:Fête du travail", "qlonglong:1"}));
        QCOMPARE(s.notifications.size(), 1);
        QCOMPARE(ligne(s.notifications.at(0)),
                 QStringList({"n1", "2024-05-02T07:00:00.250Z", "QString:Marie Dupont", "QString:02/05/2024",
                              "QString:rh@example.com;chef@example.com", "qlonglong:1", "QString:2024-05-02T09:00:00"}));
        QCOMPARE(s.notificationsVisa.size(), 2);
        // v2 is first, as in the document; its societe of "" reads as "QString:" where v1's NULL
        // reads as "NULL".
        QCOMPARE(ligne(s.notificationsVisa.at(0)),
                 QStringList({"v2", "", "QString:t2", "QString:Luc Martin", "QString:", "QString:a1", "QString:2024-12-31",
                              "QString:7j", "QString:2024-12-24", "QString:rh@example.com", "qlonglong:1", "qlonglong:0",
                              "QString:2024-05-02T09:00:01"}));
        QCOMPARE(ligne(s.notificationsVisa.at(1)),
                 QStringList({"v1", "2024-05-02T07:00:00.000Z", "QString:t1", "QString:Marie Dupont", "NULL",
                              "QString:carte_identite", "QString:2027-01-31", "QString:30j", "QString:2027-01-01", "QString:",
                              "qlonglong:0", "qlonglong:1", "QString:2024-05-02T09:00:00"}));
        QCOMPARE(s.parametres.size(), 2);
        QCOMPARE(ligne(s.parametres.at(1)), QStringList({"x2", "", "QString:vide", "QString:"}));

        QCOMPARE(s.absences.size(), 3);
        // Each of statut, typeLibelle and demandePar is optional, telling a key left out
        // ("(absent)") apart from a key present with null ("NULL") or with text.
        const auto absence = [&](const synchro::AbsenceRecue &a) {
            return ligne(a.ligne) + QStringList{a.statut.value_or("(absent)"),
                                                a.typeLibelle ? decrit(*a.typeLibelle) : QStringLiteral("(absent)"),
                                                a.demandePar ? decrit(*a.demandePar) : QStringLiteral("(absent)")};
        };
        // The line break in the comment survives the round trip, and the null typeLibelle and
        // demandePar read as present-but-NULL, not as absent.
        QCOMPARE(absence(s.absences.at(0)),
                 QStringList({"a1", "2024-05-02T08:00:00.000Z", "QString:t1", "QString:conge", "QString:2024-07-01",
                              "QString:2024-07-04", "QString:Première ligne\nseconde ligne", "qlonglong:0", "en_attente",
                              "NULL", "NULL"}));
        // a2's typeLibelle of "" stays an empty string, distinct from a1's NULL.
        QCOMPARE(absence(s.absences.at(1)),
                 QStringList({"a2", "", "QString:t2", "QString:maladie", "QString:2024-05-06", "QString:2024-05-06", "NULL",
                              "qlonglong:1", "approuve", "QString:", "QString:u1"}));

        QCOMPARE(s.utilisateurs.size(), 2);
        const synchro::CompteRecu &u1 = s.utilisateurs.at(0);
        QCOMPARE(QStringList({u1.id, u1.login, u1.stamp}), QStringList({"u1", "chef", "2024-05-01T10:00:00.000Z"}));
        // The values run login, hash, the three flags as 0 or 1, travailleurId, groupesVisibles
        // and ongletsVisibles; u1's empty groupesVisibles stays "" while its ongletsVisibles is
        // NULL.
        QCOMPARE(decrits(u1.valeurs), QStringList({"QString:chef", "QString:" + kHash, "qlonglong:1", "qlonglong:0",
                                                   "qlonglong:1", "QString:t1", "QString:", "NULL"}));
        QCOMPARE(decrits(s.utilisateurs.at(1).valeurs), QStringList({"QString:rh", "QString:" + kHash, "qlonglong:0",
                                                                     "qlonglong:1", "qlonglong:0", "NULL",
                                                                     "QString:g1;g2", "QString:accueil"}));
        // The deletion recorded by remplir() comes back as one suppression on jours_feries.
        QCOMPARE(s.suppressions.size(), 1);
        QCOMPARE(s.suppressions.at(0).table, QString("jours_feries"));
    }

    // Defaults and the absence's second spelling of its worker: what an older server leaves out.
    void valeursOmises()
    {
        // Each element leaves out or nulls fields to exercise the reader's defaults, and the
        // absence spells its worker travailleurId instead of travailleur_id.
        const QJsonObject snapshot = QJsonDocument::fromJson(R"({
            "groupes": [{"id": "g1", "nom": "A", "couleur": null}],
            "travailleurs": [{"id": "t1", "nom": "N", "prenom": "P", "groupeFonctionId": "g1"}],
            "bovins": [{"id": "b1", "date": "2024-05-02", "nombre": null}],
            "joursFeries": [{"id": "f1", "date": "05-01", "nom": "F"}],
            "notificationsVisa": [{"id": "v1", "travailleurId": "t1", "travailleurNom": "N", "documentType": "a1",
                                   "dateEcheance": "2024-12-31", "periodeRappel": "7j", "dateRappel": "2024-12-24",
                                   "dateCreation": "2024-05-02"}],
            "absences": [{"id": "a1", "travailleurId": "t1", "dateDebut": "2024-07-01", "dateFin": "2024-07-01",
                          "statut": null, "typeLibelle": null}],
            "utilisateurs": [{"id": "u1", "login": "chef", "motDePasseHash": "h", "estAdmin": 1}]
        })").object();
        // Reads the handwritten snapshot directly; no store data is involved.
        const synchro::LectureSnapshot lu = synchro::lireSnapshot(snapshot);
        QVERIFY2(lu.snapshot.has_value(), qPrintable(lu.erreur));
        const synchro::Snapshot &s = *lu.snapshot;
        QVERIFY(s.refuses.isEmpty());
        // A null couleur falls back to the class default, a missing updatedAt becomes "", and a
        // missing description stays empty instead of becoming "".
        QCOMPARE(s.groupes.value(0).couleur(), GroupeFonction::couleurParDefaut());
        QCOMPARE(s.groupes.value(0).updatedAt(), QString(""));
        QCOMPARE(s.groupes.value(0).description(), std::nullopt);
        // A missing heuresHebdo reads as 38.0, while the missing contratSigne and photoUrl stay
        // empty.
        QCOMPARE(s.travailleurs.value(0).heuresHebdo(), 38.0);
        QCOMPARE(s.travailleurs.value(0).documentsAdministratifs().contratSigne, std::nullopt);
        QCOMPARE(s.travailleurs.value(0).photoUrl(), std::nullopt);
        // A nombre given as null reads as the integer 0; the missing recurrent of the holiday also
        // reads as 0.
        QCOMPARE(decrits(s.bovins.value(0).valeurs), QStringList({"QString:2024-05-02", "qlonglong:0"}));
        QCOMPARE(decrits(s.joursFeries.value(0).valeurs), QStringList({"QString:05-01", "QString:F", "qlonglong:0"}));
        // Values 7 to 9 are destinataires, envoye and lu, in the order shown for v2 above; all
        // three were omitted and read as "", 0 and 0.
        QCOMPARE(decrits(s.notificationsVisa.value(0).valeurs).mid(7, 3),
                 QStringList({"QString:", "qlonglong:0", "qlonglong:0"}));
        QCOMPARE(s.absences.size(), 1);
        const synchro::AbsenceRecue &a = s.absences.at(0);
        // The worker comes from the travailleurId spelling, the missing type becomes "conge", the
        // missing comment NULL and the missing supprime 0.
        QCOMPARE(decrits(a.ligne.valeurs), QStringList({"QString:t1", "QString:conge", "QString:2024-07-01",
                                                        "QString:2024-07-01", "NULL", "qlonglong:0"}));
        // A statut given as null is treated as left out, whereas typeLibelle given as null is kept
        // as a present null value; demandePar, omitted, is left out.
        QCOMPARE(a.statut, std::nullopt);
        QVERIFY(a.typeLibelle.has_value());
        QVERIFY(a.typeLibelle->isNull());
        QCOMPARE(a.demandePar, std::nullopt);
        // Values 2 to 4 are estAdmin, estApprobateurConges and estComptePersonnel.
        QCOMPARE(decrits(s.utilisateurs.value(0).valeurs).mid(2, 3),
                 QStringList({"qlonglong:0", "qlonglong:0", "qlonglong:0"}));
    }

    // Fields are checked in a fixed order: whatever the faults, the element is refused alone
    // (left out, the rest kept), and the first fault is the reason the log gives.
    void deuxFautes_data()
    {
        QTest::addColumn<QByteArray>("snapshot");
        QTest::addColumn<QString>("journal"); // the member, the id and the reason logged

        // The control-character reason is built with the field name, so one template serves every
        // row that trips on it.
        const QString controle = QStringLiteral("caractère de contrôle ou texte invalide dans « %1 »");
        const QString stamp = QStringLiteral("« updatedAt » n'est pas un instant UTC admis");
        // The id is the integer 5 and couleur holds a control character; couleur's fault is
        // logged, and the id field of the log is empty because the id is not text.
        QTest::newRow("groupe: couleur avant id")
            << QByteArray(R"({"groupes":[{"id":5,"nom":"A","couleur":"F\u0001"}]})") << "groupes||" + controle.arg("couleur");
        QTest::newRow("groupe: id avant nom")
            << QByteArray(R"({"groupes":[{"id":"g\u0001","nom":5}]})") << "groupes|g?|" + controle.arg("id");
        QTest::newRow("groupe: nom avant stamp")
            << QByteArray(R"({"groupes":[{"id":"g1","nom":5,"updatedAt":"2024-05-01T00:00:00"}]})")
            << QString("groupes|g1|champ « nom » invalide");
        QTest::newRow("travailleur: contrat avant heures")
            << QByteArray(R"({"travailleurs":[{"id":"t1","nom":"N","prenom":"P","groupeFonctionId":"g1",)"
                          R"("contratSigne":"oui","heuresHebdo":200}]})")
            << QString("travailleurs|t1|champ « contratSigne » invalide");
        QTest::newRow("travailleur: heures avant documents")
            << QByteArray(R"({"travailleurs":[{"id":"t1","nom":"N","prenom":"P","groupeFonctionId":"g1",)"
                          R"("heuresHebdo":200,"numeroLimosa":5}]})")
            << QString("travailleurs|t1|« heuresHebdo » hors limites");
        QTest::newRow("travailleur: documents avant id")
            << QByteArray(R"({"travailleurs":[{"id":5,"nom":"N","prenom":"P","groupeFonctionId":"g1",)"
                          R"("dateFinContrat":"\u0002"}]})")
            << "travailleurs||" + controle.arg("dateFinContrat");
        QTest::newRow("travailleur: statut avant photo")
            << QByteArray(R"({"travailleurs":[{"id":"t1","nom":"N","prenom":"P","groupeFonctionId":"g1",)"
                          R"("statutParticulier":"\u0002","photoUrl":5}]})")
            << "travailleurs|t1|" + controle.arg("statutParticulier");
        QTest::newRow("travailleur: photo avant stamp")
            << QByteArray(R"({"travailleurs":[{"id":"t1","nom":"N","prenom":"P","groupeFonctionId":"g1",)"
                          R"("photoUrl":5,"updatedAt":"x"}]})")
            << QString("travailleurs|t1|champ « photoUrl » invalide");
        QTest::newRow("bovin: stamp avant date")
            << QByteArray(R"({"bovins":[{"id":"b1","date":5,"updatedAt":"2024-05-01T00:00:00"}]})") << "bovins|b1|" + stamp;
        QTest::newRow("bovin: date avant nombre")
            << QByteArray(R"({"bovins":[{"id":"b1","date":5,"nombre":-1}]})") << QString("bovins|b1|champ « date » invalide");
        QTest::newRow("absence: travailleur avant id")
            << QByteArray(R"({"absences":[{"id":"a\u0001","travailleur_id":5}]})")
            << QString("absences|a?|champ « travailleur_id » invalide");
        QTest::newRow("absence: commentaire avant statut")
            << QByteArray(R"({"absences":[{"id":"a1","travailleur_id":"t1","dateDebut":"d","dateFin":"d",)"
                          R"("commentaire":"\u0001","statut":5}]})")
            << "absences|a1|" + controle.arg("commentaire");
        QTest::newRow("absence: statut avant libellé")
            << QByteArray(R"({"absences":[{"id":"a1","travailleur_id":"t1","dateDebut":"d","dateFin":"d",)"
                          R"("statut":5,"typeLibelle":"\u0001"}]})")
            << QString("absences|a1|champ « statut » invalide");
        QTest::newRow("visa: stamp avant travailleur")
            << QByteArray(R"({"notificationsVisa":[{"id":"v1","travailleurId":5,"updatedAt":"2024-05-01T00:00:00"}]})")
            << "notificationsVisa|v1|" + stamp;
        QTest::newRow("compte: stamp avant hash")
            << QByteArray(R"({"utilisateurs":[{"id":"u1","login":"chef","motDePasseHash":5,"updatedAt":"x"}]})")
            << "utilisateurs|u1|" + stamp;
        QTest::newRow("compte: login avant stamp")
            << QByteArray(R"({"utilisateurs":[{"id":"u1","login":5,"updatedAt":"x"}]})")
            << QString("utilisateurs|u1|champ « login » invalide");
        QTest::newRow("compte: id refusé avant login")
            << QByteArray(R"({"utilisateurs":[{"id":"u\u0001","login":5}]})") << "utilisateurs|u?|" + controle.arg("id");
        // Both the unknown type and the impossible date of 30 February are faults; the type is
        // reported.
        QTest::newRow("pointage: type avant horodatage")
            << QByteArray(R"({"pointages":[{"id":"p1","travailleur_id":"t1","type":"inconnu","horodatage":"2026-02-30T10:00:00.000"}]})")
            << QString("pointages|p1|type de pointage inconnu : inconnu");
        // The horodatage fault (30 February) is reported ahead of the supprime value 2.
        QTest::newRow("pointage: horodatage avant drapeau")
            << QByteArray(R"({"pointages":[{"id":"p1","travailleur_id":"t1","type":"arrivee","horodatage":"2026-02-30T10:00:00.000","supprime":2}]})")
            << QString("pointages|p1|« horodatage » n'est pas une date et une heure");
        QTest::newRow("férié: récurrent 9007199254740993")
            << QByteArray(R"({"joursFeries":[{"id":"j1","date":"12-24","nom":"Veille","recurrent":9007199254740993}]})")
            << QString("joursFeries|j1|champ « recurrent » invalide");
        // A member element that is not a JSON object is refused with an empty id, since there is
        // no object to take an id from.
        QTest::newRow("élément qui n'est pas un objet") << QByteArray(R"({"parametres":["x"]})")
                                                        << QString("parametres||l'élément n'est pas un objet");
        // The second element is a valid deletion, yet only the first is counted in refuses; per
        // this test's rule, the rest is kept.
        QTest::newRow("suppression qui n'est pas un objet")
            << QByteArray(R"({"suppressions":[5,{"table":"travailleurs","id":"t9"}]})")
            << QString("suppressions||l'élément n'est pas un objet");
    }
    // Reads each two-fault snapshot and expects exactly one refused element under its member, one
    // warning with the expected reason and no overall error.
    void deuxFautes()
    {
        QFETCH(QByteArray, snapshot);
        QFETCH(QString, journal);
        QJsonParseError e;
        // The parse error is checked first so that every fault lies in field values, not in the
        // JSON syntax.
        const QJsonObject document = QJsonDocument::fromJson(snapshot, &e).object();
        QCOMPARE(e.error, QJsonParseError::NoError);
        const QStringList parties = journal.split(QLatin1Char('|'));
        // Splits the member|id|reason text to build the exact warning; QTest fails the row if that
        // warning is not emitted, and also keeps it out of the output.
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("Ligne du serveur refusée dans « %1 » (id « %2 ») : %3")
                                                          .arg(parties.at(0), parties.at(1), parties.at(2))));
        const synchro::LectureSnapshot lu = synchro::lireSnapshot(document);
        // A refused element does not make the whole reading fail: the error stays empty and a
        // snapshot is still returned.
        QCOMPARE(lu.erreur, QString());
        QVERIFY(lu.snapshot.has_value());
        QCOMPARE(lu.snapshot->refuses.size(), 1);
        // Looking the member up by its JSON name checks that the refusal is filed under the right
        // member as well as counted once.
        QCOMPARE(lu.snapshot->refuses.value(parties.at(0)).size(), 1);
    }
};

// Runs the tests without a GUI application object, as they need neither widgets nor a display.
QTEST_GUILESS_MAIN(TestSyncDocument)
#include "tst_sync_document.moc"
