/*
 * Applies a staff import in one transaction. It adds new workers with their groups and optional
 * app accounts, then changes stored workers, then archives workers, and it reports the groups it
 * created and the accounts it could not make. IndexGroupes resolves group names against the live
 * groups and creates missing ones on the same connection, so later rows find the groups that
 * earlier rows made. Login clashes are checked against an ASCII-folded set of stored logins, read
 * once and grown as accounts are added.
 */
#include "database/magasin_personnel.h"
#include "database/requetes.h"

#include "models/horodatage.h"
#include "models/identifiant.h"

#include <QHash>
#include <QSet>

using namespace requetes;

namespace {

// SQLite's NOCASE folds ASCII letters only: the taken-login test folds the same way.
QString minusculesAscii(const QString &texte)
{
    // Only A to Z change: 'ABÉ' folds to 'abÉ'.
    QString resultat = texte;
    for (QChar &c : resultat) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    }
    return resultat;
}

// The groups known while the import runs: the live ones, then those it creates.
class IndexGroupes
{
public:
    // The connection is held by reference, so an index must not outlive the connection of the
    // transaction it serves.
    IndexGroupes(SqlConnection &c, QString maintenant) : m_c(c), m_maintenant(std::move(maintenant))
    {
        const QList<GroupeFonction> vivants = enregistrements<GroupeFonction>(
            c.select(groupesVivants()));
        // Two live names equal without case: the later in display order is the one found.
        for (const GroupeFonction &g : vivants)
            m_parNom.insert(g.nom().toLower(), g.id());
        // m_ordre keeps, in the order that groupesVivants() returns, only the ids that won their
        // lower-cased name, so live groups named Bar and bar count once.
        for (const GroupeFonction &g : vivants) {
            if (m_parNom.value(g.nom().toLower()) == g.id())
                m_ordre << g.id();
        }
        // MAX(ordre) covers every row, deleted ones too: with a highest order of 4, new groups get
        // 5, 6 and so on, and an empty table starts at 0.
        const QVariant maximum = c.scalar(QStringLiteral("SELECT MAX(ordre) FROM groupes_fonction"));
        m_prochainOrdre = maximum.isValid() && !maximum.isNull() ? maximum.toInt() + 1 : 0;
    }

    // The ids of a row's names, each group once, at its first place.
    QStringList resoudre(const QStringList &noms)
    {
        // A 'partout' name anywhere in the row, in any case, stands for every known group,
        // including those created earlier in this import. The row's other names are then ignored.
        for (const QString &nom : noms) {
            if (nom.compare(QLatin1String("partout"), Qt::CaseInsensitive) == 0)
                return m_ordre;
        }
        QStringList ids;
        for (const QString &nom : noms) {
            // Names are matched lower-cased. An unknown name creates its group, and a repeat such
            // as Cuisine then cuisine yields one id. An empty list yields an empty list.
            const QString cle = nom.toLower();
            QString id = m_parNom.value(cle);
            if (id.isEmpty())
                id = creer(nom);
            if (!ids.contains(id))
                ids << id;
        }
        return ids;
    }

    QString sansGroupe()
    {
        // The id is cached after the first call, so the lookup, insert or revival runs at most
        // once per import.
        if (!m_sansGroupe.isEmpty())
            return m_sansGroupe;
        const QString id = Magasin::idSansGroupe();
        const QVariant supprime = m_c.scalar(QStringLiteral("SELECT supprime FROM groupes_fonction WHERE id = ?"), {id});
        // When no row has the fixed id, one is created at the next order. A deleted row is revived
        // instead, and a live one is left as it is.
        if (!supprime.isValid()) {
            const GroupeFonction groupe(id, QStringLiteral("Sans groupe"), QStringLiteral("FF9E9E9E"),
                                        {.description = QStringLiteral("Travailleurs sans groupe assigné"),
                                         .ordre = m_prochainOrdre++,
                                         .updatedAt = m_maintenant});
            m_c.execute(insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), false),
                        valeurs(groupe.toMap(), GroupeFonction::colonnes()));
        } else if (supprime.toInt() != 0) {
            m_c.execute(QStringLiteral("UPDATE groupes_fonction SET supprime = 0, updated_at = stamp_local(updated_at, ?) WHERE id = ?"),
                        {m_maintenant, id});
        }
        // The fixed group is not added to m_parNom or m_ordre, so 'partout' includes it only if it
        // was live when the index was built.
        m_sansGroupe = id;
        return id;
    }

    const QStringList &crees() const { return m_crees; }

private:
    QString creer(const QString &nom)
    {
        const QStringList &palette = MagasinPersonnel::paletteImport();
        // The colour cycles through the palette by the count of distinct names known before this
        // one: with 3 names known and 8 colours it takes entry 3, and with 8 known it wraps back
        // to entry 0.
        const GroupeFonction groupe(nouvelIdentifiant(), nom, palette.at(m_parNom.size() % palette.size()),
                                    {.ordre = m_prochainOrdre++, .updatedAt = m_maintenant});
        m_c.execute(insertion(QStringLiteral("groupes_fonction"), GroupeFonction::colonnes(), false),
                    valeurs(groupe.toMap(), GroupeFonction::colonnes()));
        m_parNom.insert(nom.toLower(), groupe.id());
        m_ordre << groupe.id();
        // m_crees keeps the name as written in the import, for the report.
        m_crees << nom;
        return groupe.id();
    }

    SqlConnection &m_c;
    QString m_maintenant;
    QHash<QString, QString> m_parNom;
    QStringList m_ordre;
    QStringList m_crees;
    QString m_sansGroupe;
    int m_prochainOrdre = 0;
};

// The columns that the import writes on a stored worker: company, status, the documents.
const QStringList &colonnesImportees()
{
    // The imported columns are the 13 starting at 'societe', in Travailleur::colonnes() order, so
    // reordering that list changes what the import overwrites.
    static const QStringList colonnes = Travailleur::colonnes().mid(Travailleur::colonnes().indexOf(QStringLiteral("societe")),
                                                                     13);
    return colonnes;
}

} // namespace

const QStringList &MagasinPersonnel::paletteImport()
{
    static const QStringList palette = {
        QStringLiteral("FFFF9800"), QStringLiteral("FF2196F3"), QStringLiteral("FF009688"), QStringLiteral("FF9C27B0"),
        QStringLiteral("FFF44336"), QStringLiteral("FF795548"), QStringLiteral("FF607D8B"), QStringLiteral("FF4CAF50"),
    };
    return palette;
}

QCoro::Task<MagasinPersonnel::BilanImport> MagasinPersonnel::appliquerImportPersonnel(ImportPersonnel import)
{
    const QString maintenant = maintenantUtcIso();
    co_return co_await handle().transaction([=](SqlConnection &c) {
        BilanImport bilan;
        // IndexGroupes shares this connection and this stamp, so its inserts belong to this
        // transaction.
        IndexGroupes groupes(c, maintenant);

        const QString insertionTravailleur = insertion(QStringLiteral("travailleurs"), Travailleur::colonnes(), false);
        const QString insertionMembre =
            QStringLiteral("INSERT INTO travailleur_groupes (travailleur_id, groupe_id) VALUES (?, ?) "
                           "ON CONFLICT(travailleur_id, groupe_id) DO NOTHING");
        const QString insertionCompte = insertion(QStringLiteral("utilisateurs_app"), UtilisateurApp::colonnes(), false);

        // Stored logins are read only when the first account is actually attempted, then kept for
        // the rest of the import.
        QSet<QString> loginsPris;
        bool loginsLus = false;
        for (const ImportAjout &ajout : import.ajouts) {
            // A new worker with no resolvable group goes into the fixed group, and its first group
            // becomes groupe_fonction_id.
            QStringList ids = groupes.resoudre(ajout.groupes);
            if (ids.isEmpty())
                ids << groupes.sansGroupe();
            const Travailleur travailleur = ajout.travailleur.copyWith({.groupeFonctionId = ids.first()});
            c.execute(insertionTravailleur, valeurs(travailleur.toMap(), Travailleur::colonnes()));
            for (const QString &id : ids)
                c.execute(insertionMembre, {travailleur.id(), id});
            // A worker without a login gets no account. Account problems are reported in
            // comptesNonCrees without undoing the worker.
            if (!ajout.login)
                continue;
            const QString nomComplet = (travailleur.prenom() + QLatin1Char(' ') + travailleur.nom()).trimmed();
            if (!import.motDePasseHash) {
                bilan.comptesNonCrees << QStringLiteral("aucun mot de passe par défaut n’est configuré");
                continue;
            }
            if (ajout.login->isEmpty()) {
                bilan.comptesNonCrees << QStringLiteral("login vide pour « %1 »").arg(nomComplet);
                continue;
            }
            if (!loginsLus) {
                c.selectEach(QStringLiteral("SELECT login FROM utilisateurs_app"), {},
                             [&](const QSqlQuery &q) { loginsPris.insert(minusculesAscii(q.value(0).toString())); });
                loginsLus = true;
            }
            const QString cle = minusculesAscii(*ajout.login);
            if (loginsPris.contains(cle)) {
                bilan.comptesNonCrees << QStringLiteral("« %1 » déjà utilisé").arg(*ajout.login);
                continue;
            }
            const UtilisateurApp compte(nouvelIdentifiant(), *ajout.login, *import.motDePasseHash,
                                        {.estComptePersonnel = true,
                                         .travailleurId = travailleur.id(),
                                         .updatedAt = maintenant});
            c.execute(insertionCompte, valeurs(compte.toMap(), UtilisateurApp::colonnes()));
            // Adding the new login to the set makes a later addition with the same login, in any
            // ASCII case, report it as taken.
            loginsPris.insert(cle);
        }

        QStringList affectations;
        for (const QString &colonne : colonnesImportees())
            affectations << colonne + QStringLiteral(" = ?");
        // One statement serves every change: the imported columns, the group only when one was
        // resolved, then the stamp and the id.
        const QString miseAJour =
            QStringLiteral("UPDATE travailleurs SET %1, groupe_fonction_id = COALESCE(?, groupe_fonction_id), "
                           "updated_at = stamp_local(updated_at, ?) WHERE id = ?")
                .arg(affectations.join(QStringLiteral(", ")));
        for (const ImportModification &modification : import.modifications) {
            const QVariant supprime = c.scalar(QStringLiteral("SELECT supprime FROM travailleurs WHERE id = ?"),
                                               {modification.travailleurId});
            // A missing worker (invalid result) or a deleted one is skipped without a note in the
            // report.
            if (!supprime.isValid() || supprime.toInt() != 0)
                continue;
            const QStringList ids = groupes.resoudre(modification.groupes);
            // Memberships are replaced only when the row names groups. An empty list leaves both
            // the memberships and groupe_fonction_id untouched.
            if (!ids.isEmpty()) {
                c.execute(QStringLiteral("DELETE FROM travailleur_groupes WHERE travailleur_id = ?"),
                          {modification.travailleurId});
                for (const QString &id : ids)
                    c.execute(insertionMembre, {modification.travailleurId, id});
            }
            // A throwaway Travailleur carries the imported values so that toMap() gives them in
            // column form. Only the colonnesImportees() part of it is used.
            const QVariantMap ligne = Travailleur(modification.travailleurId, QString(), QString(), QString(),
                                                  modification.societe, modification.statut,
                                                  {.documents = modification.documents, .updatedAt = maintenant})
                                          .toMap();
            QVariantList arguments = valeurs(ligne, colonnesImportees());
            // Argument order follows the placeholders: the imported columns, then the group id or
            // a null value that COALESCE turns into the stored group, then the stamp and the id.
            arguments << (ids.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(ids.first()))
                      << maintenant << modification.travailleurId;
            c.execute(miseAJour, arguments);
        }

        // Only live workers not yet archived change, so an id listed twice or already archived is
        // left alone.
        for (const QString &id : import.archivages)
            c.execute(QStringLiteral("UPDATE travailleurs SET archive = 1, updated_at = stamp_local(updated_at, ?) "
                                     "WHERE id = ? AND supprime = 0 AND archive = 0"),
                      {maintenant, id});

        bilan.groupesCrees = groupes.crees();
        return bilan;
    });
}
