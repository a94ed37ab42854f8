#pragma once

// The reads that the home runs at every load and the senders' queues. Each goes through a
// partial index made at open (Magasin::handle); the flags are written as literals
// because SQLite uses a partial index only for a condition that it can match as written.
// The tests check each statement's plan against these texts.
namespace requetes::accueil {

inline constexpr const char *notificationsNonLues = "SELECT COUNT(*) FROM notifications_email WHERE lu = 0";
inline constexpr const char *notificationsVisaNonLues = "SELECT COUNT(*) FROM notifications_visa WHERE lu = 0";
inline constexpr const char *notificationsNonEnvoyees =
    "SELECT * FROM notifications_email WHERE envoye = 0 ORDER BY date_creation ASC";
inline constexpr const char *notificationsVisaNonEnvoyees =
    "SELECT * FROM notifications_visa WHERE envoye = 0 ORDER BY date_echeance, travailleur_nom";
inline constexpr const char *demandesEnAttente =
    "SELECT COUNT(*) FROM absences a "
    "JOIN travailleurs t ON t.id = a.travailleur_id AND t.supprime = 0 "
    "WHERE a.statut = 'en_attente' AND a.supprime = 0";

} // namespace requetes::accueil
