#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <limits>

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
        // A key over SQLite's bytes for the look-up: no copy unless the text is new.
        const QByteArray cle = QByteArray::fromRawData(octets.data(), octets.size());
        if (const auto it = m_textes.constFind(cle); it != m_textes.cend())
            return *it;
        QString texte = QString::fromUtf8(octets);
        if (m_textes.size() < m_limite)
            m_textes.insert(octets.toByteArray(), texte);
        return texte;
    }

private:
    QHash<QByteArray, QString> m_textes;
    qsizetype m_limite;
};
