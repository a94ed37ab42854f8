#pragma once

// The inboxes' reads by tab and page, in the order shown. Each order is an index made at open
// (DatabaseHelper::handle), so that a page walks it instead of sorting the whole table.
// The tests check each statement's plan against these texts.
namespace requetes::boites {

// The notices' inbox by tab and page (idx_notifications_email_onglet: the tab's flag, then
// the creation stamp, then the rowid that the index holds). Pieces put together in this order:
// the tab, after a row (keyset), the search, the order and the page's size.
inline constexpr const char *pageNotifications =
    "SELECT rowid, id, travailleur_nom, date_absence, destinataires, envoye, lu, date_creation, updated_at "
    "FROM notifications_email WHERE (lu = 1) = ?";
inline constexpr const char *pageNotificationsApres = " AND (date_creation, rowid) < (?, ?)";
inline constexpr const char *pageNotificationsRecherche =
    " AND (instr(tavelin_minuscules(travailleur_nom), ?) > 0 OR instr(tavelin_minuscules(date_absence), ?) > 0)";
inline constexpr const char *pageNotificationsOrdre = " ORDER BY date_creation DESC, rowid DESC LIMIT ?";
// The unread tab's count (the badge), from the same index: it walks the unread rows only,
// few whatever the years; nothing shows the read rows' number, which would walk them all.
inline constexpr const char *nombreNonLuesBoite = "SELECT COUNT(*) FROM notifications_email WHERE (lu = 1) = 0";

// The reminders' inbox by pages. Bound in order: the tab's flag; twice, a JSON array of the
// worker ids that may be seen (NULL: every worker); then the place after (or up to) which rows
// are read (due day, worker name, rowid) and the most rows (-1: no limit). The unary plus keeps
// the worker test off the worker index, so that the order's index is walked.
#define TAVELIN_RAPPELS_VISA_ONGLET                                                                   \
    "SELECT rowid, id, travailleur_id, travailleur_nom, societe, document_type, date_echeance, "      \
    "periode_rappel, destinataires, envoye, lu FROM notifications_visa "                              \
    "WHERE (lu = 1) = ? AND (? IS NULL OR +travailleur_id IN (SELECT value FROM json_each(?))) "
inline constexpr const char *rappelsVisaPage =
    TAVELIN_RAPPELS_VISA_ONGLET "AND (date_echeance, travailleur_nom, rowid) > (?, ?, ?) "
                                "ORDER BY date_echeance, travailleur_nom, rowid LIMIT ?";
inline constexpr const char *rappelsVisaJusqua =
    TAVELIN_RAPPELS_VISA_ONGLET "AND (date_echeance, travailleur_nom, rowid) <= (?, ?, ?) "
                                "ORDER BY date_echeance, travailleur_nom, rowid";
#undef TAVELIN_RAPPELS_VISA_ONGLET
// The rows to handle (the badge): for every worker over the tab index, else for the workers
// listed (a JSON array), from their entries in idx_notifications_visa_travailleur_lu. The
// handled rows, nearly all of them after a few years, are not counted: nothing shows it.
inline constexpr const char *rappelsVisaNombre = "SELECT COUNT(*) FROM notifications_visa WHERE (lu = 1) = 0";
inline constexpr const char *rappelsVisaNombreVisibles =
    "SELECT COUNT(*) FROM notifications_visa "
    "WHERE (lu = 1) = ? AND travailleur_id IN (SELECT value FROM json_each(?))";
// The sends of some rows of a table: the table's name, then a JSON array of their ids.
inline constexpr const char *envoisDesLignes =
    "SELECT ligne_id, adresse, etat, raison FROM envois_destinataires "
    "WHERE table_nom = ? AND ligne_id IN (SELECT value FROM json_each(?)) ORDER BY rowid";

} // namespace requetes::boites
