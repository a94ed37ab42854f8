#pragma once

// The inboxes' reads of every row, in the order shown. Each order is an index made at open
// (DatabaseHelper::handle), so that the read walks it instead of sorting the whole table.
// The tests check each statement's plan against these texts.
namespace requetes::boites {

inline constexpr const char *notifications =
    "SELECT id, travailleur_nom, date_absence, destinataires, envoye, lu, date_creation, updated_at "
    "FROM notifications_email ORDER BY date_creation DESC";
inline constexpr const char *rappelsVisa =
    "SELECT id, travailleur_id, travailleur_nom, societe, document_type, date_echeance, periode_rappel, "
    "destinataires, envoye, lu FROM notifications_visa ORDER BY date_echeance, travailleur_nom";

} // namespace requetes::boites
