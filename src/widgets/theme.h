#pragma once

#include <QColor>
#include <QString>

class QApplication;

// The colours the screens share, as style sheets write them ("color: " THEME_CSS_GREY600 ";");
// the Theme constants below are read from these texts, so the two forms cannot drift apart.
#define THEME_CSS_SEED "#2196F3"
#define THEME_CSS_SUCCESS "#4CAF50"
#define THEME_CSS_ERROR "#F44336"
#define THEME_CSS_WARNING "#FF9800"
#define THEME_CSS_ON_SURFACE_VARIANT "#5F6368"
#define THEME_CSS_GREY100 "#F5F5F5"
#define THEME_CSS_GREY200 "#EEEEEE"
#define THEME_CSS_GREY300 "#E0E0E0"
#define THEME_CSS_GREY400 "#BDBDBD"
#define THEME_CSS_GREY500 "#9E9E9E"
#define THEME_CSS_GREY600 "#757575"
#define THEME_CSS_GREY700 "#616161"
#define THEME_CSS_GREY900 "#212121"
#define THEME_CSS_BLUE50 "#E3F2FD"
#define THEME_CSS_BLUE600 "#1E88E5"
#define THEME_CSS_BLUE800 "#1565C0"
#define THEME_CSS_RED50 "#FFEBEE"
#define THEME_CSS_RED900 "#B71C1C"
#define THEME_CSS_GREEN50 "#E8F5E9"
#define THEME_CSS_GREEN200 "#A5D6A7"
#define THEME_CSS_ORANGE100 "#FFE0B2"
#define THEME_CSS_ORANGE800 "#EF6C00"
#define THEME_CSS_ORANGE900 "#E65100"
#define THEME_CSS_DEEP_ORANGE "#FF5722"
#define THEME_CSS_BRIGHT_ORANGE "#FF8800"
#define THEME_CSS_AMBER700 "#FFA000"
#define THEME_CSS_INDIGO "#3F51B5"
#define THEME_CSS_TEAL "#009688"
#define THEME_CSS_PURPLE "#9C27B0"
#define THEME_CSS_DARK_RED "#8B0000"

// Light theme built from the seed blue, Fusion style, French locale for the toolkit's texts.
namespace Theme {

namespace detail {
// "#RRGGBB" as an opaque QRgb; a malformed text fails the build.
constexpr QRgb depuisCss(const char (&css)[8])
{
    QRgb valeur = 0xFF;
    if (css[0] != '#')
        throw "a theme colour is written #RRGGBB";
    for (int i = 1; i < 7; ++i) {
        const char c = css[i];
        const int chiffre = c >= '0' && c <= '9' ? c - '0'
                            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                   : throw "a theme colour is written #RRGGBB";
        valeur = valeur << 4 | QRgb(chiffre);
    }
    return valeur;
}
} // namespace detail

inline constexpr QRgb seed = detail::depuisCss(THEME_CSS_SEED);
inline constexpr QRgb success = detail::depuisCss(THEME_CSS_SUCCESS); // green
inline constexpr QRgb error = detail::depuisCss(THEME_CSS_ERROR);     // red
inline constexpr QRgb warning = detail::depuisCss(THEME_CSS_WARNING); // orange
inline constexpr QRgb surface = 0xFFFFFFFF;
inline constexpr QRgb background = 0xFFF7F9FC;
inline constexpr QRgb onSurfaceVariant = detail::depuisCss(THEME_CSS_ON_SURFACE_VARIANT);
// Material greys: 100 and 200 fill bands and headers, 300 draws dividers and borders, 500
// writes empty-list and disabled texts, 600 secondary texts, 700 field labels, 900 titles.
inline constexpr QRgb grey100 = detail::depuisCss(THEME_CSS_GREY100);
inline constexpr QRgb grey200 = detail::depuisCss(THEME_CSS_GREY200);
inline constexpr QRgb grey300 = detail::depuisCss(THEME_CSS_GREY300);
inline constexpr QRgb grey400 = detail::depuisCss(THEME_CSS_GREY400);
inline constexpr QRgb grey500 = detail::depuisCss(THEME_CSS_GREY500);
inline constexpr QRgb grey600 = detail::depuisCss(THEME_CSS_GREY600);
inline constexpr QRgb grey700 = detail::depuisCss(THEME_CSS_GREY700);
inline constexpr QRgb grey900 = detail::depuisCss(THEME_CSS_GREY900);
// Tints of the palette: 50 fills an information band behind text of the dark shade.
inline constexpr QRgb blue50 = detail::depuisCss(THEME_CSS_BLUE50);
inline constexpr QRgb blue200 = 0xFF90CAF9;
inline constexpr QRgb blue400 = 0xFF42A5F5;
inline constexpr QRgb blue600 = detail::depuisCss(THEME_CSS_BLUE600);
inline constexpr QRgb blue800 = detail::depuisCss(THEME_CSS_BLUE800);
inline constexpr QRgb red50 = detail::depuisCss(THEME_CSS_RED50);
inline constexpr QRgb red400 = 0xFFEF5350;
inline constexpr QRgb red700 = 0xFFD32F2F;
inline constexpr QRgb red900 = detail::depuisCss(THEME_CSS_RED900);
inline constexpr QRgb green50 = detail::depuisCss(THEME_CSS_GREEN50);
inline constexpr QRgb green200 = detail::depuisCss(THEME_CSS_GREEN200);
inline constexpr QRgb orange100 = detail::depuisCss(THEME_CSS_ORANGE100);
inline constexpr QRgb orange200 = 0xFFFFCC80;
inline constexpr QRgb orange600 = 0xFFFB8C00;
inline constexpr QRgb orange800 = detail::depuisCss(THEME_CSS_ORANGE800);
inline constexpr QRgb orange900 = detail::depuisCss(THEME_CSS_ORANGE900);
inline constexpr QRgb deepOrange = detail::depuisCss(THEME_CSS_DEEP_ORANGE);
// The tutorial's accent, brighter than the theme's orange.
inline constexpr QRgb brightOrange = detail::depuisCss(THEME_CSS_BRIGHT_ORANGE);
inline constexpr QRgb amber700 = detail::depuisCss(THEME_CSS_AMBER700);
inline constexpr QRgb indigo = detail::depuisCss(THEME_CSS_INDIGO);
inline constexpr QRgb teal = detail::depuisCss(THEME_CSS_TEAL);
// Absent and technical unemployment.
inline constexpr QRgb purple = detail::depuisCss(THEME_CSS_PURPLE);
inline constexpr QRgb purple200 = 0xFFCE93D8;
inline constexpr QRgb purple400 = 0xFFAB47BC;
inline constexpr QRgb darkRed = detail::depuisCss(THEME_CSS_DARK_RED);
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
