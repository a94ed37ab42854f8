#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>

// Icons by their Material names ("home", "person_add", "logout"...), drawn with the Material
// Icons font from /usr/share/fonts (its ligatures turn a name into its glyph). When the font
// is missing or does not know the name, the icon is the name's first letter in a circle.
QIcon materialIcon(const QString &name, QColor colour = QColor(0x5F, 0x63, 0x68), int size = 24);
QPixmap materialPixmap(const QString &name, QColor colour, int size, qreal devicePixelRatio = 1.0);

namespace MaterialIcons {
// True once the font has been found and loaded (loading is tried once, at the first use).
bool available();
// The family to set on a QFont (empty when unavailable).
QString family();
// Whether the font draws this name as one glyph.
bool knows(const QString &name);
} // namespace MaterialIcons
