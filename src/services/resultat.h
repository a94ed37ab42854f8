#pragma once

#include "database/raison_sqlite.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <utility>
#include <variant>

// A failure's French reason, as texteErreur words it.
struct Echec
{
    QString raison;
};

// A value or the reason it could not be had: what a read or a write gives back inside the
// program, instead of an exception, a bool or a map read back by key.
template<typename T = std::monostate>
class Resultat
{
public:
    Resultat(T valeur) : m_contenu(std::in_place_index<0>, std::move(valeur)) {}
    Resultat(Echec echec) : m_contenu(std::in_place_index<1>, std::move(echec)) {}

    bool ok() const { return m_contenu.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T &valeur() & { return std::get<0>(m_contenu); }
    const T &valeur() const & { return std::get<0>(m_contenu); }
    T &&valeur() && { return std::get<0>(std::move(m_contenu)); }
    T *operator->() { return &valeur(); }
    const T *operator->() const { return &valeur(); }

    // The empty text when ok().
    QString erreur() const { return ok() ? QString() : std::get<1>(m_contenu).raison; }

private:
    std::variant<T, Echec> m_contenu;
};

// Awaits a job and keeps what it threw as its reason (texteErreur's wording, "erreur inconnue"
// for what is not a standard exception). The one catch-all for jobs: other sites let a failure
// come here, or through lancer(), rather than catching everything themselves.
template<typename T>
QCoro::Task<Resultat<T>> resultatDe(QCoro::Task<T> tache)
{
    std::optional<QString> panne;
    try {
        T valeur = co_await std::move(tache);
        co_return Resultat<T>(std::move(valeur));
    } catch (...) {
        panne = texteErreur(std::current_exception());
    }
    co_return Resultat<T>(Echec{*panne});
}

namespace resultat_detail {
// QCoro's Task cannot hold a std::monostate: the job's end is told as a bool.
inline QCoro::Task<bool> jusquAuBout(QCoro::Task<void> tache)
{
    co_await std::move(tache);
    co_return true;
}
} // namespace resultat_detail

inline QCoro::Task<Resultat<>> resultatDe(QCoro::Task<void> tache)
{
    const Resultat<bool> fin = co_await resultatDe(resultat_detail::jusquAuBout(std::move(tache)));
    if (!fin)
        co_return Resultat<>(Echec{fin.erreur()});
    co_return Resultat<>(std::monostate{});
}
