#pragma once

#include <QColor>
#include <QString>

class QApplication;

// Light theme built from the seed blue, Fusion style, French locale for the toolkit's texts.
namespace Theme {

inline constexpr QRgb seed = 0xFF2196F3;
inline constexpr QRgb success = 0xFF4CAF50;  // green
inline constexpr QRgb error = 0xFFF44336;    // red
inline constexpr QRgb warning = 0xFFFF9800;  // orange
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb background = 0xFFF7F9FC;
inline constexpr QRgb onSurfaceVariant = 0xFF5F6368;
inline constexpr int cardRadius = 12;
inline constexpr int dialogRadius = 20;

// Colours derived from the seed (primary, its container, outline).
QColor primary();
QColor primaryContainer();
QColor onPrimaryContainer();
QColor outline();

// Style, palette, default font, style sheet for the kit's object names, locale "fr_FR" and
// the Qt translations of the toolkit's own texts when they are installed.
void apply(QApplication &app);

// Colour with the given opacity (0..1), as the screens tint with "colour at 15 %".
QColor withOpacity(QColor colour, double opacity);

// Text colour readable on the given background (black or white).
QColor onColour(QColor background);

} // namespace Theme
