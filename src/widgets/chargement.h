#pragma once

#include "services/resultat.h"
#include "widgets/hote_page.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <utility>

// A screen's load, once: the load counter (a newer load wins, an older result is dropped),
// the loading flag, the lifetime guard (nothing is touched once the owner is gone) and the
// red "Erreur de chargement : …" bar. The state says only what it reads and how it shows it:
//
//     co_await m_chargement.charger<Lu>(&lire, [this](Lu lu) { ... }, Chargement::enRouge(m_hote));
//
// A member of the state (its owner), which it never outlives.
class Chargement
{
public:
    using Echec = std::function<void(const QString &raison)>;

    // `siChange` runs when the flag goes up, and when a load ends (after what it showed).
    explicit Chargement(QObject *proprietaire, std::function<void()> siChange = {})
        : m_proprietaire(proprietaire), m_siChange(std::move(siChange))
    {
    }

    // True from the start of a load until the newest one ends. Starts true: a screen is
    // loading until its first load ends.
    bool enCours() const { return m_enCours; }
    void setEnCours(bool enCours) { m_enCours = enCours; }
    // Starts a load by hand (one that does not go through charger()): the ticket to give
    // estLeDernier(), which also tells that the owner still lives.
    quint64 commencer()
    {
        m_enCours = true;
        return ++m_numero;
    }
    bool estLeDernier(quint64 ticket) const { return ticket == m_numero; }

    // Reads with `lire`; then, if the owner lives and no newer load has started, puts the flag
    // down and hands the value to `montrer`, or the failure's reason to `echec`. True when the
    // value was shown. Never throws (what montrer or echec throw excepted).
    // `noter`, when given, gets the reason before `siChange` runs, for a screen that shows the
    // failure in its own body (its refresh then already sees it); `echec` still runs after.
    template<typename T, typename Lire, typename Montrer>
    QCoro::Task<bool> charger(Lire lire, Montrer montrer, Echec echec, Echec noter = {})
    {
        QPointer<QObject> garde(m_proprietaire);
        const quint64 ticket = commencer();
        if (m_siChange)
            m_siChange();
        Resultat<T> lu = co_await resultatDe(lancerLecture<T>(lire));
        if (!garde || !estLeDernier(ticket))
            co_return false;
        m_enCours = false;
        if (!lu) {
            if (noter)
                noter(lu.erreur());
            if (m_siChange)
                m_siChange();
            if (echec)
                echec(lu.erreur());
            co_return false;
        }
        montrer(std::move(lu).valeur());
        if (m_siChange)
            m_siChange();
        co_return true;
    }

    // "Erreur de chargement : " + the reason.
    static QString texteErreur(const QString &raison)
    {
        return QStringLiteral("Erreur de chargement : ") + raison;
    }
    // An echec that shows texteErreur(raison) in red on the host.
    static Echec enRouge(std::shared_ptr<HotePage> hote, SnackBarOptions options = {})
    {
        return [hote = std::move(hote), options](const QString &raison) {
            if (hote)
                hote->erreur(texteErreur(raison), options);
        };
    }

private:
    // The reading's own coroutine frame holds `lire` for as long as it runs.
    template<typename T, typename Lire>
    static QCoro::Task<T> lancerLecture(Lire lire)
    {
        co_return co_await lire();
    }

    QPointer<QObject> m_proprietaire;
    std::function<void()> m_siChange;
    quint64 m_numero = 0;
    bool m_enCours = true;
};
