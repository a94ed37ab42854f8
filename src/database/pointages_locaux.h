#pragma once

// The clockings held here, for the streamed merge.

#include "database/magasin_sync_interne.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>
#include <vector>

namespace magasin_sync {

// The local clockings compactly enough for a plant's five years (24 bytes a row where a hash
// of texts takes hundreds): an id that is a UUID in its usual lowercase spelling and a stamp
// in the store's form are kept as numbers, which keep the texts' order; any other row keeps
// its texts. Each row remembers whether it is synced and whether the snapshot named it. With
// the contents, each row also holds its worker, kind, time and deletion (12 bytes more: the
// time's digits, the kind and the flag in one number, the worker as an index into the few
// workers the clockings name), so that the full replace finds the rows that differ from the
// snapshot whatever their stamps.
class PointagesLocaux
{
public:
    // `prevus`: about how many rows the table holds, so that the lists are made once at their
    // size (growing them would hold two copies at once, the larger part of the merge's memory).
    PointagesLocaux(SqlConnection &c, qint64 prevus, bool contenus = false)
        : m_avecContenus(contenus)
    {
        const std::size_t n = std::size_t(std::max<qint64>(prevus, 0));
        m_entrees.reserve(n);
        if (contenus) {
            m_contenus.reserve(n);
            m_travailleurs.reserve(n);
        }
        sqlite3_stmt *lecture = nullptr;
        const char *sql = contenus ? "SELECT id, updated_at, synced, travailleur_id, type, horodatage, supprime FROM pointages"
                                   : "SELECT id, updated_at, synced FROM pointages";
        if (sqlite3_prepare_v2(c.sqlite(), sql, -1, &lecture, nullptr) != SQLITE_OK)
            throw DatabaseException(raisonSqlite(c.sqlite()));
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> garde(lecture, &sqlite3_finalize);
        int etat = SQLITE_ROW;
        while ((etat = sqlite3_step(lecture)) == SQLITE_ROW) {
            const auto texte = [&](int colonne) {
                return std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(lecture, colonne)),
                                        std::size_t(sqlite3_column_bytes(lecture, colonne)));
            };
            const std::string_view id = texte(0);
            const std::string_view stamp = texte(1);
            const bool synce = sqlite3_column_int64(lecture, 2) != 0;
            quint64 hi = 0, lo = 0, s = 0, contenu = 0;
            const qlonglong supprime = contenus ? sqlite3_column_int64(lecture, 6) : 0;
            if (uuid(id, hi, lo) && stampNumerique(stamp, s)
                && (!contenus || contenuNumerique(texte(4), texte(5), supprime, contenu))) {
                m_entrees.push_back({hi, lo, s | (synce ? 0 : kNonSynce)});
                if (contenus) {
                    m_contenus.push_back(contenu);
                    m_travailleurs.push_back(indexTravailleur(texte(3)));
                }
                continue;
            }
            Autre a;
            a.stamp = QString::fromUtf8(stamp.data(), qsizetype(stamp.size()));
            a.synce = synce;
            if (contenus) {
                const auto chaine = [&](int colonne) {
                    const std::string_view t = texte(colonne);
                    return QString::fromUtf8(t.data(), qsizetype(t.size()));
                };
                a.travailleur = chaine(3);
                a.type = chaine(4);
                a.horodatage = chaine(5);
                a.supprime = supprime;
            }
            m_autres.insert(QString::fromUtf8(id.data(), qsizetype(id.size())), std::move(a));
        }
        if (etat != SQLITE_DONE)
            throw DatabaseException(raisonSqlite(c.sqlite()));
        for (auto it = m_indexUtf8.cbegin(); it != m_indexUtf8.cend(); ++it)
            m_index.insert(QString::fromUtf8(it.key()), it.value());
    }

    qsizetype taille() const { return qsizetype(m_entrees.size()) + m_autres.size(); }

    struct Local
    {
        bool present = false;
        bool synce = true;
        int ordre = 0; // the local stamp against the pulled one: <0 older, 0 equal, >0 newer
        // The same worker, kind, time and deletion; without the contents always true (the
        // update of the stamp alone checks them in SQL).
        bool memeContenu = true;
    };
    // The local row of the pulled clocking's id against its stamp (in the store's form or "")
    // and, with the contents, its other columns; marks the row named.
    Local comparer(const synchro::PointageLigne &p)
    {
        quint64 recu = 0;
        const bool numerique = stampNumerique(QStringView(p.stamp), recu);
        if (Entree *e = entree(QStringView(p.id))) {
            Local l = nomme(*e, numerique ? ordre(*e, recu) : texteStamp(e->s & kStamp).compare(p.stamp));
            if (m_avecContenus)
                l.memeContenu = memeContenu(*e, m_index.value(p.travailleurId, kVide), QStringView(p.type),
                                            QStringView(p.horodatage), p.supprime);
            return l;
        }
        const auto it = m_autres.find(p.id);
        if (it == m_autres.end())
            return Local();
        Local l = nomme(*it, it->stamp.compare(p.stamp));
        if (m_avecContenus)
            l.memeContenu = it->travailleur == p.travailleurId && it->type == p.type && it->horodatage == p.horodatage
                            && it->supprime == (p.supprime ? 1 : 0);
        return l;
    }
    // The same on the file's own bytes, for an element that may be passed over unbuilt: found
    // only when the id is held here and the stamp is in the store's form; with the contents,
    // the same contents only for a row kept as numbers.
    Local comparerBrut(const synchro::FluxPointages::Brut &b)
    {
        quint64 recu = 0;
        if (!stampNumerique(b.stamp, recu))
            return {};
        if (Entree *e = entree(b.id)) {
            Local l = nomme(*e, ordre(*e, recu));
            if (m_avecContenus)
                l.memeContenu = memeContenu(
                    *e, m_indexUtf8.value(QByteArray::fromRawData(b.travailleur.data(), qsizetype(b.travailleur.size())), kVide),
                    b.type, b.horodatage, b.supprime);
            return l;
        }
        if (m_autres.isEmpty())
            return {};
        const auto it = m_autres.find(QString::fromUtf8(b.id.data(), qsizetype(b.id.size())));
        if (it == m_autres.end())
            return {};
        Local l = nomme(*it, it->stamp.compare(QLatin1StringView(b.stamp.data(), qsizetype(b.stamp.size()))));
        // Judged on the built element.
        l.memeContenu = !m_avecContenus;
        return l;
    }
    void nommer(QStringView id)
    {
        if (Entree *e = entree(id))
            e->s |= kVu;
        else if (const auto it = m_autres.find(id.toString()); it != m_autres.end())
            it->vu = true;
    }
    // The synced rows the snapshot did not name.
    QStringList nonNommesSynces() const
    {
        QStringList r;
        for (const Entree &e : m_entrees)
            if (!(e.s & (kVu | kNonSynce)))
                r << texteUuid(e.hi, e.lo);
        for (auto it = m_autres.cbegin(); it != m_autres.cend(); ++it)
            if (!it->vu && it->synce)
                r << it.key();
        return r;
    }

private:
    struct Entree
    {
        quint64 hi;
        quint64 lo;
        quint64 s; // the stamp's digits + 1 (0: ""), and two flags above them
    };
    struct Autre
    {
        QString stamp;
        bool synce = true;
        bool vu = false;
        // With the contents.
        QString travailleur;
        QString type;
        QString horodatage;
        qlonglong supprime = 0;
    };
    static Local nomme(Entree &e, int ordre)
    {
        e.s |= kVu;
        return {true, !(e.s & kNonSynce), ordre};
    }
    static Local nomme(Autre &a, int ordre)
    {
        a.vu = true;
        return {true, a.synce, ordre};
    }
    static int ordre(const Entree &e, quint64 recu)
    {
        const quint64 local = e.s & kStamp;
        return local < recu ? -1 : local > recu ? 1 : 0;
    }
    static constexpr quint64 kVu = quint64(1) << 63;
    static constexpr quint64 kNonSynce = quint64(1) << 62;
    static constexpr quint64 kStamp = kNonSynce - 1;
    static constexpr quint32 kVide = 0xffffffffu;

    static char16_t code(std::string_view t, int i) { return char16_t(static_cast<unsigned char>(t[std::size_t(i)])); }
    static char16_t code(QStringView t, int i) { return t[i].unicode(); }
    // A lowercase hexadecimal digit's value, -1 for anything else.
    static int hex(char16_t c)
    {
        static constexpr auto valeurs = [] {
            std::array<signed char, 128> v{};
            v.fill(-1);
            for (int i = 0; i < 10; ++i)
                v[std::size_t('0' + i)] = static_cast<signed char>(i);
            for (int i = 0; i < 6; ++i)
                v[std::size_t('a' + i)] = static_cast<signed char>(10 + i);
            return v;
        }();
        return c < 128 ? valeurs[c] : -1;
    }
    // Read on every element of a merge: the digits at their fixed places, one test at the end.
    template<typename Texte>
    static bool uuid(const Texte &t, quint64 &hi, quint64 &lo)
    {
        if (t.size() != 36 || code(t, 8) != u'-' || code(t, 13) != u'-' || code(t, 18) != u'-' || code(t, 23) != u'-')
            return false;
        static constexpr unsigned char places[32] = {0,  1,  2,  3,  4,  5,  6,  7,  9,  10, 11, 12, 14, 15, 16, 17,
                                                     19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
        quint64 m[2] = {0, 0};
        int faux = 0;
        for (int k = 0; k < 32; ++k) {
            const int v = hex(code(t, places[k]));
            faux |= v;
            m[k / 16] = (m[k / 16] << 4) | quint64(v & 0xf);
        }
        if (faux < 0)
            return false;
        hi = m[0];
        lo = m[1];
        return true;
    }
    static QString texteUuid(quint64 hi, quint64 lo)
    {
        static const char chiffres[] = "0123456789abcdef";
        QString t(36, QLatin1Char('-'));
        int n = 0;
        for (int i = 0; i < 36; ++i) {
            if (i == 8 || i == 13 || i == 18 || i == 23)
                continue;
            const quint64 mot = n < 16 ? hi : lo;
            t[i] = QLatin1Char(chiffres[(mot >> (4 * (15 - n % 16))) & 0xf]);
            ++n;
        }
        return t;
    }
    // "yyyy-MM-ddTHH:mm:ss.zzz" at the start of `t` as its seventeen digits (below 2^57).
    template<typename Texte>
    static bool chiffresIso(const Texte &t, quint64 &v)
    {
        if (code(t, 4) != u'-' || code(t, 7) != u'-' || code(t, 10) != u'T' || code(t, 13) != u':'
            || code(t, 16) != u':' || code(t, 19) != u'.')
            return false;
        static constexpr unsigned char places[17] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18, 20, 21, 22};
        v = 0;
        bool chiffres = true;
        for (const unsigned char place : places) {
            const unsigned d = unsigned(code(t, place)) - unsigned(u'0');
            chiffres = chiffres && d <= 9;
            v = v * 10 + d;
        }
        return chiffres;
    }
    // "yyyy-MM-ddTHH:mm:ss.zzzZ" as its seventeen digits + 1, "" as 0.
    template<typename Texte>
    static bool stampNumerique(const Texte &t, quint64 &s)
    {
        if (t.size() == 0) {
            s = 0;
            return true;
        }
        quint64 v = 0;
        if (t.size() != 24 || code(t, 23) != u'Z' || !chiffresIso(t, v))
            return false;
        s = v + 1;
        return true;
    }
    // A kind the store writes, a time "yyyy-MM-ddTHH:mm:ss.zzz" and a flag of 0 or 1 as one
    // number: the time's digits, the kind's rank above them, the flag above that.
    template<typename Texte>
    static bool contenuNumerique(const Texte &type, const Texte &horodatage, qlonglong supprime, quint64 &contenu)
    {
        static const QList<QByteArray> codes = [] {
            QList<QByteArray> l;
            for (const TypePointage t : TypePointage::valeurs())
                l << t.versBd().toLatin1();
            return l;
        }();
        quint64 v = 0;
        if ((supprime != 0 && supprime != 1) || horodatage.size() != 23 || !chiffresIso(horodatage, v))
            return false;
        for (qsizetype k = 0; k < codes.size(); ++k) {
            const QByteArray &attendu = codes.at(k);
            if (qsizetype(type.size()) != attendu.size())
                continue;
            bool egal = true;
            for (qsizetype i = 0; i < attendu.size() && egal; ++i)
                egal = code(type, int(i)) == char16_t(attendu.at(i));
            if (egal) {
                contenu = v | (quint64(k) << 57) | (quint64(supprime) << 60);
                return true;
            }
        }
        return false;
    }
    quint32 indexTravailleur(std::string_view t)
    {
        const QByteArray cle = QByteArray::fromRawData(t.data(), qsizetype(t.size()));
        if (m_dernierIndex != kVide && cle == m_dernierTravailleur)
            return m_dernierIndex;
        auto it = m_indexUtf8.constFind(cle);
        if (it == m_indexUtf8.cend())
            it = m_indexUtf8.insert(QByteArray(t.data(), qsizetype(t.size())), quint32(m_indexUtf8.size()));
        m_dernierTravailleur = it.key();
        m_dernierIndex = it.value();
        return m_dernierIndex;
    }
    // The contents of the row `e` against a pulled worker (his index, kVide when no local
    // clocking names him), kind, time and flag.
    template<typename Texte>
    bool memeContenu(const Entree &e, quint32 travailleur, const Texte &type, const Texte &horodatage, bool supprime) const
    {
        const std::size_t i = std::size_t(&e - m_entrees.data());
        quint64 contenu = 0;
        return travailleur == m_travailleurs[i] && contenuNumerique(type, horodatage, supprime ? 1 : 0, contenu)
               && contenu == m_contenus[i];
    }
    static QString texteStamp(quint64 s)
    {
        if (s == 0)
            return QString();
        QString t = QStringLiteral("0000-00-00T00:00:00.000Z");
        quint64 v = s - 1;
        for (int i = 23; i >= 0; --i)
            if (t[i] == QLatin1Char('0')) {
                t[i] = QLatin1Char(char('0' + v % 10));
                v /= 10;
            }
        return t;
    }
    std::size_t caseDe(quint64 hi, quint64 lo) const
    {
        return std::size_t(((hi ^ (lo * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full) >> 20) & (m_cases.size() - 1);
    }
    // The slots, made when a row is first looked for away from the next one.
    void placer()
    {
        std::size_t capacite = 16;
        while (capacite < m_entrees.size() + m_entrees.size() / 2)
            capacite *= 2;
        m_cases.assign(capacite, kVide);
        for (std::size_t i = 0; i < m_entrees.size(); ++i) {
            std::size_t k = caseDe(m_entrees[i].hi, m_entrees[i].lo);
            while (m_cases[k] != kVide)
                k = (k + 1) & (m_cases.size() - 1);
            m_cases[k] = quint32(i);
        }
    }
    template<typename Texte>
    Entree *entree(const Texte &id)
    {
        quint64 hi = 0, lo = 0;
        if (m_entrees.empty() || !uuid(id, hi, lo))
            return nullptr;
        // A snapshot mostly comes in the order the store took its rows in (the table is read in
        // that order): the row after the last one found is looked at first, without the
        // slots' random reads, which at five years miss the cache on nearly every element;
        // then the last one found again (an element read on its bytes, then built).
        if (m_suivante < m_entrees.size() && m_entrees[m_suivante].hi == hi && m_entrees[m_suivante].lo == lo)
            return &m_entrees[m_suivante++];
        if (m_suivante > 0 && m_entrees[m_suivante - 1].hi == hi && m_entrees[m_suivante - 1].lo == lo)
            return &m_entrees[m_suivante - 1];
        if (m_cases.empty())
            placer();
        for (std::size_t k = caseDe(hi, lo);; k = (k + 1) & (m_cases.size() - 1)) {
            const quint32 i = m_cases[k];
            if (i == kVide)
                return nullptr;
            if (m_entrees[i].hi == hi && m_entrees[i].lo == lo) {
                m_suivante = std::size_t(i) + 1;
                return &m_entrees[i];
            }
        }
    }

    std::vector<Entree> m_entrees;
    std::vector<quint32> m_cases;
    std::size_t m_suivante = 0; // the row after the last one found
    QHash<QString, Autre> m_autres;
    // The contents, by the entries' rank.
    bool m_avecContenus;
    std::vector<quint64> m_contenus;
    std::vector<quint32> m_travailleurs;
    QHash<QByteArray, quint32> m_indexUtf8;
    QHash<QString, quint32> m_index;
    QByteArray m_dernierTravailleur;
    quint32 m_dernierIndex = kVide;
};

} // namespace magasin_sync
