#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>

// std::hash over bytes, for tables looked up over SQLite's bytes without a copy: cheaper
// than qHash's seeded hash, which costs more than the strings these tables save.
struct HachageOctets
{
    using is_transparent = void;
    size_t operator()(std::string_view v) const noexcept { return std::hash<std::string_view>{}(v); }
};

// Texts read straight from SQLite's bytes, shared when they come again, so that thousands of
// rows holding the same few values (a status, a group, a stamp) hold one string each.

// The same QString as the last one when the bytes are the same as the last ones: for a
// column whose values repeat from one row to the next.
class TexteRepete
{
public:
    QString lire(QByteArrayView octets)
    {
        if (!m_valide || octets != QByteArrayView(m_octets)) {
            m_octets = octets.toByteArray();
            m_texte = QString::fromUtf8(octets);
            m_valide = true;
        }
        return m_texte;
    }

private:
    QByteArray m_octets;
    QString m_texte;
    bool m_valide = false;
};

// One QString per distinct text wherever it comes again, up to `limite` distinct texts kept
// (past it, a new text is made each time: a column of unique values does not fill a table).
class TextesPartages
{
public:
    explicit TextesPartages(qsizetype limite = std::numeric_limits<qsizetype>::max()) : m_limite(limite) {}

    QString lire(QByteArrayView octets)
    {
        // Looked up over SQLite's bytes: no copy unless the text is new.
        const std::string_view cle(octets.data(), size_t(octets.size()));
        if (const auto it = m_textes.find(cle); it != m_textes.end())
            return it->second;
        QString texte = QString::fromUtf8(octets);
        if (qsizetype(m_textes.size()) < m_limite)
            m_textes.emplace(std::string(cle), texte);
        return texte;
    }

private:
    std::unordered_map<std::string, QString, HachageOctets, std::equal_to<>> m_textes;
    qsizetype m_limite;
};
