#pragma once

#include <QString>

// Control characters in one-line texts (names, companies, statuses, numbers, group names):
// none of them may be stored. A tab or a line break stands between words (a pasted cell,
// Alt+Entrée in a spreadsheet) and becomes a space; the others (NUL, the rest of C0, DEL)
// carry nothing a person typed.
namespace TexteControle {

// A line break or a tab, in any of their Unicode forms.
bool estSeparateur(QChar c);
// NUL, the other C0 characters and DEL, except the separators above.
bool estControle(QChar c);

// Separators become one space each, other control characters are dropped.
QString surUneLigne(const QString &texte);

// Position of the first control character that is not a separator, or -1.
qsizetype premierControle(const QString &texte);

// The explicit direction controls: embeddings, overrides and isolates (U+202A–U+202E,
// U+2066–U+2069) and the marks (U+200E, U+200F, U+061C).
bool estControleBidi(QChar c);

// A stored one-line text as the screens and the exports show it: its characters in the order
// stored. The direction controls are dropped ("Equipe \u202Etxt.exe\u202C" would show as
// "Equipe exe.txt"), so a name can never reorder itself nor the text around it.
QString pourAffichage(const QString &texte);

} // namespace TexteControle
