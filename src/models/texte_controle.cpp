/*
 * Classifies line separators, other C0/DEL controls and bidi controls, and cleans texts of them:
 * surUneLigne flattens to one line, premierControle finds the first control a check would refuse,
 * pourAffichage strips direction controls.
 */
#include "models/texte_controle.h"

#include <algorithm>

bool TexteControle::estSeparateur(QChar c)
{
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case 0x0B: // vertical tab
    case 0x0C: // form feed
    case u'\r':
    case 0x85:   // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

bool TexteControle::estControle(QChar c)
{
    // Tab, LF, CR, VT and FF fall below 0x20 but are separators, so they are excluded here.
    return (c.unicode() < 0x20 || c.unicode() == 0x7F) && !estSeparateur(c);
}

QString TexteControle::surUneLigne(const QString &texte)
{
    qsizetype i = 0;
    // Scans for the first character needing a change; a text with none is returned untouched.
    while (i < texte.size() && !estSeparateur(texte[i]) && !estControle(texte[i]))
        ++i;
    if (i == texte.size())
        return texte;
    QString resultat = texte.left(i);
    resultat.reserve(texte.size());
    for (; i < texte.size(); ++i) {
        const QChar c = texte[i];
        // Example: "a\tb\x01c" gives "a bc": the tab becomes a space, the 0x01 is dropped.
        if (estSeparateur(c))
            resultat += u' ';
        else if (!estControle(c))
            resultat += c;
    }
    return resultat;
}

qsizetype TexteControle::premierControle(const QString &texte)
{
    for (qsizetype i = 0; i < texte.size(); ++i) {
        if (estControle(texte[i]))
            return i;
    }
    return -1;
}

bool TexteControle::estControleBidi(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) || u == 0x200E || u == 0x200F || u == 0x061C;
}

QString TexteControle::pourAffichage(const QString &texte)
{
    if (std::none_of(texte.cbegin(), texte.cend(), estControleBidi))
        return texte; // shared, not copied: the common case
    QString resultat = texte;
    resultat.removeIf(estControleBidi);
    return resultat;
}
