#pragma once

#include <QtGlobal>

#include <chrono>
#include <functional>
#include <optional>

// Where a full replace from the server stands, for a progress line.
enum class EtapeRemplacement {
    Verification, // health test
    Envoi,        // the push
    Reception,    // the snapshot arriving (octets: received so far)
    Ecriture,     // the store being replaced
};

// What the caller of a full replace gives it (SyncService::Suivi).
struct SuiviRemplacement
{
    // One deadline for the whole operation; none: each call's own.
    std::optional<std::chrono::steady_clock::time_point> echeance;
    // The clock the store's write is held to the deadline by (called on the store's thread
    // and the caller's); empty: steady_clock::now. Tests give their own.
    std::function<std::chrono::steady_clock::time_point()> horloge;
    // Called on the calling thread.
    std::function<void(EtapeRemplacement etape, qint64 octets)> progression;
};
