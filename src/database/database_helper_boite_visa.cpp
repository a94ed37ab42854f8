/*
 * Reads the visa reminders' two tabs, unread (lu = 0) and read (lu = 1), with keyset paging. Each
 * page asks for one row more than its size, starting after a place given by due date, worker name
 * and rank. An optional list of visible worker ids is bound as one JSON text, or as null when
 * there is no list. LecteurRappels turns rows into RappelVisa and shares repeated strings across
 * every page read in one job; lireEnvois then fetches the sends of exactly the rows read.
 * getDebutBoiteVisa opens both tabs with the to-do count, getPageRappelsVisa continues one tab,
 * and relireBoiteVisa rereads each tab either up to a given place or in full.
 */
#include "database/magasin_notifications.h"
#include "database/requetes_boites.h"
#include "database/textes_lus.h"

#include <QJsonArray>
#include <QJsonDocument>

// The reminders' inbox read by pages: a constant number of statements whatever the number of
// reminders, each walking the tab's order in idx_notifications_visa_onglet.

namespace {

using Rappel = MagasinNotifications::RappelVisa;
using Page = MagasinNotifications::PageRappelsVisa;
using Place = MagasinNotifications::PlaceRappelVisa;
using Envoi = MagasinNotifications::EnvoiDestinataire;

// One bound value for the whole list: the statements stay the same whatever its length.
QVariant enJson(const QStringList &ids)
{
    // A compact JSON array such as ["a","b"], passed as one string.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(ids)).toJson(QJsonDocument::Compact));
}

QVariant visibles(const std::optional<QStringList> &travailleurs)
{
    // nullopt binds null, while an empty list binds "[]": the two are distinct values.
    return travailleurs ? enJson(*travailleurs) : QVariant();
}

// Rows as the page statements give them (rowid first).
class LecteurRappels
{
public:
    void lire(SqlConnection &c, const char *sql, const QVariantList &args, QList<Rappel> &rappels)
    {
        // Appends to `rappels` without clearing it, so callers pass a list to fill.
        c.selectEachDirect(QString::fromLatin1(sql), args, [&](const DirectRow &r) {
            Rappel rappel;
            rappel.rang = r.integer(0);
            // Ids are decoded without a pool, since each row has its own.
            rappel.id = texte(r, 1, static_cast<TextesPartages *>(nullptr));
            rappel.travailleurId = texte(r, 2, &m_travailleurs);
            rappel.travailleurNom = texte(r, 3, &m_noms);
            // A NULL company stays a null QVariant, distinct from an empty string.
            rappel.societe = r.isNull(4) ? QVariant() : QVariant(texte(r, 4, &m_societes));
            // Document type and reminder period draw on one shared pool, m_codes.
            rappel.documentType = texte(r, 5, &m_codes);
            rappel.dateEcheance = texte(r, 6, &m_dates);
            rappel.periodeRappel = texte(r, 7, &m_codes);
            rappel.destinataires = texte(r, 8, &m_destinataires);
            rappel.envoye = drapeau(r, 9);
            rappel.lu = drapeau(r, 10);
            rappels.append(std::move(rappel));
        });
    }

private:
    static QString texte(const DirectRow &r, int i, TextesPartages *partages)
    {
        // Non-text values go through QVariant; text goes through the pool when one is given.
        if (!r.isText(i))
            return r.value(i).toString();
        return partages ? partages->lire(r.text(i)) : QString::fromUtf8(r.text(i));
    }
    static bool drapeau(const DirectRow &r, int i)
    {
        return (r.isInteger(i) ? r.integer(i) : r.value(i).toLongLong()) == 1;
    }
    TextesPartages m_travailleurs, m_noms, m_societes, m_codes, m_dates, m_destinataires{4096};
};

// The sends recorded for these rows alone.
QHash<QString, QList<Envoi>> lireEnvois(SqlConnection &c, const QList<Rappel> &rappels)
{
    QStringList ids;
    ids.reserve(rappels.size());
    for (const Rappel &r : rappels)
        ids.append(r.id);
    return MagasinNotifications::lireEnvoisDesLignes(c, QStringLiteral("notifications_visa"), ids);
}

// One more row than asked tells whether the tab goes on.
Page lirePage(SqlConnection &c, LecteurRappels &lecteur, const QVariant &qui, bool lu, const Place &apres, int taille)
{
    Page page;
    lecteur.lire(c, requetes::boites::rappelsVisaPage,
                 {lu ? 1 : 0, qui, qui, apres.dateEcheance.isNull() ? QStringLiteral("") : apres.dateEcheance,
                  apres.travailleurNom.isNull() ? QStringLiteral("") : apres.travailleurNom, apres.rang, taille + 1},
                 page.rappels);
    // With a size of 20, 21 rows are asked for: 21 returned means the last is dropped and fin is
    // false, while 20 or fewer means fin is true.
    page.fin = page.rappels.size() <= taille;
    if (!page.fin)
        page.rappels.removeLast();
    return page;
}

int compterATraiter(SqlConnection &c, const QVariant &qui)
{
    // Stays 0 if the statement yields no row.
    qlonglong nombre = 0;
    const auto lire = [&](const DirectRow &r) { nombre = r.integer(0); };
    // No list selects the unfiltered count; otherwise the visible-only count is used, bound with 0
    // and the list.
    if (qui.isNull())
        c.selectEachDirect(QString::fromLatin1(requetes::boites::rappelsVisaNombre), {}, lire);
    else
        c.selectEachDirect(QString::fromLatin1(requetes::boites::rappelsVisaNombreVisibles), {0, qui}, lire);
    return int(nombre);
}

} // namespace

QCoro::Task<MagasinNotifications::DebutBoiteVisa> MagasinNotifications::getDebutBoiteVisa(
    std::optional<QStringList> travailleurs, int taille)
{
    const QVariant qui = visibles(travailleurs);
    co_return co_await handle().run([qui, taille](SqlConnection &c) {
        DebutBoiteVisa debut;
        LecteurRappels lecteur;
        QList<Rappel> tous;
        // Tab 0 is unread and tab 1 is read. One reader serves both tabs, so their string pools
        // are shared.
        for (int onglet = 0; onglet < 2; ++onglet) {
            debut.onglets[onglet] = lirePage(c, lecteur, qui, onglet == 1, Place{}, taille);
            tous += debut.onglets[onglet].rappels;
        }
        debut.nombreATraiter = compterATraiter(c, qui);
        // A single sends lookup covers both tabs and is then split per page by id; a reminder
        // without sends gets no entry.
        const QHash<QString, QList<Envoi>> envois = lireEnvois(c, tous);
        for (Page &page : debut.onglets)
            for (const Rappel &r : std::as_const(page.rappels))
                if (const auto it = envois.constFind(r.id); it != envois.cend())
                    page.envois.insert(r.id, *it);
        return debut;
    });
}

QCoro::Task<MagasinNotifications::PageRappelsVisa> MagasinNotifications::getPageRappelsVisa(
    std::optional<QStringList> travailleurs, bool lu, PlaceRappelVisa apres, int taille)
{
    const QVariant qui = visibles(travailleurs);
    co_return co_await handle().run([qui, lu, apres, taille](SqlConnection &c) {
        LecteurRappels lecteur;
        Page page = lirePage(c, lecteur, qui, lu, apres, taille);
        page.envois = lireEnvois(c, page.rappels);
        return page;
    });
}

QCoro::Task<MagasinNotifications::DebutBoiteVisa> MagasinNotifications::relireBoiteVisa(
    std::optional<QStringList> travailleurs, std::array<std::optional<PlaceRappelVisa>, 2> jusqua)
{
    const QVariant qui = visibles(travailleurs);
    co_return co_await handle().run([qui, jusqua](SqlConnection &c) {
        DebutBoiteVisa relu;
        LecteurRappels lecteur;
        for (int onglet = 0; onglet < 2; ++onglet) {
            Page &page = relu.onglets[onglet];
            const QVariant lu = onglet == 1 ? 1 : 0;
            // With a place, the tab is reread from its start up to that place in one statement, so
            // every row already shown is refreshed. fin is false because rows past the place are
            // not read.
            if (const std::optional<Place> &fin = jusqua[onglet]) {
                lecteur.lire(c, requetes::boites::rappelsVisaJusqua,
                             {lu, qui, qui, fin->dateEcheance, fin->travailleurNom, fin->rang}, page.rappels);
                page.fin = false;
            } else {
                // Without a place, the page statement starts from the lowest place, and -1 in the
                // limit slot means no limit to SQLite, so the whole tab is read and fin is true.
                lecteur.lire(c, requetes::boites::rappelsVisaPage,
                             {lu, qui, qui, QStringLiteral(""), QStringLiteral(""), std::numeric_limits<qint64>::min(), -1},
                             page.rappels);
                page.fin = true;
            }
            page.envois = lireEnvois(c, page.rappels);
        }
        // The count is read separately, so it is not limited by the rows loaded.
        relu.nombreATraiter = compterATraiter(c, qui);
        return relu;
    });
}
