#pragma once

// The inboxes' reads of every row, in the order shown. Each order is an index made at open
// (DatabaseHelper::handle), so that the read walks it instead of sorting the whole table.
// The tests check each statement's plan against these texts.
namespace requetes::boites {

inline constexpr const char *notifications =
    "SELECT id, travailleur_nom, date_absence, destinataires, envoye, lu, date_creation, updated_at "
    "FROM notifications_email ORDER BY date_creation DESC";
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
inline constexpr const char *rappelsVisa =
    "SELECT id, travailleur_id, travailleur_nom, societe, document_type, date_echeance, periode_rappel, "
    "destinataires, envoye, lu FROM notifications_visa ORDER BY date_echeance, travailleur_nom";

} // namespace requetes::boites
