/*
 * Loads the Material Icons font from under /usr/share/fonts once, on first use, and turns icon
 * names into pixmaps and icons. iconFont holds the shared state: the family it registered and,
 * when a codepoints file is found, a map from name to code point. knows decides whether the font
 * draws a name, either from that map or by laying the name out and counting glyphs. materialPixmap
 * uses it to choose between the glyph, a stroked outline of a base glyph for an "_outlined" name,
 * and a lettered circle. materialIcon bundles pixmaps at two ratios plus a faded one for the
 * disabled state.
 */
#include "widgets/material_icon.h"

#include "widgets/image_gardee.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

namespace {

// The process-wide result of the single font search. tried is set even when nothing was found, so
// a missing font is not searched for again on every call.
struct IconFont
{
    bool tried = false;
    QString family;
    QHash<QString, char32_t> codepoints;  // from the font's "codepoints" file when shipped
};

// Reads the first of the two paths that opens, one icon per line: a name and a hexadecimal code
// separated by one space. For example, a line "star 1a2b" would map "star" to 0x1A2B. Lines with
// another number of parts, a bad hex value or zero are skipped.
void readCodepoints(IconFont &font, const QString &fontDir)
{
    for (const QString &path : {fontDir + QStringLiteral("/codepoints"),
                                QStringLiteral("/usr/share/doc/fonts-material-design-icons-iconfont/codepoints")}) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QList<QByteArray> parts = file.readLine().trimmed().split(' ');
            bool ok = false;
            const uint code = parts.size() == 2 ? parts.at(1).toUInt(&ok, 16) : 0;
            if (ok && code > 0)
                font.codepoints.insert(QString::fromLatin1(parts.at(0)), char32_t(code));
        }
        // Returning after the first readable file makes the second path only a fallback, read when
        // the font's own directory has no codepoints file.
        return;
    }
}

// A static local, so every caller shares one result. tried is set before the search, so the search
// runs at most once even when it fails.
IconFont &iconFont()
{
    static IconFont font;
    if (!font.tried) {
        font.tried = true;
        QDirIterator it(QStringLiteral("/usr/share/fonts"),
                        {QStringLiteral("MaterialIcons-Regular.ttf"),
                         QStringLiteral("MaterialIcons-Regular.otf")},
                        QDir::Files, QDirIterator::Subdirectories);
        // Stops at the first file whose registration yields a family; a file that fails to load is
        // skipped. Its codepoints are then looked for beside it first.
        while (it.hasNext() && font.family.isEmpty()) {
            const QString path = it.next();
            const int id = QFontDatabase::addApplicationFont(path);
            if (id >= 0) {
                const QStringList families = QFontDatabase::applicationFontFamilies(id);
                if (!families.isEmpty()) {
                    font.family = families.first();
                    readCodepoints(font, QFileInfo(path).absolutePath());
                }
            }
        }
    }
    return font;
}

QFont fontFor(int pixelSize)
{
    QFont f(iconFont().family);
    f.setPixelSize(pixelSize);
    // NoFontMerging keeps Qt from filling in with other fonts, so every glyph drawn or counted
    // comes from the icon font itself.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

} // namespace

namespace MaterialIcons {

bool available() { return !iconFont().family.isEmpty(); }
QString family() { return iconFont().family; }

bool knows(const QString &name)
{
    if (!available() || name.isEmpty())
        return false;
    const QHash<QString, char32_t> &codepoints = iconFont().codepoints;
    // With a codepoints map, membership in the map is the whole answer. Without one, each name is
    // measured once and the answer is kept in the static cache.
    if (!codepoints.isEmpty())
        return codepoints.contains(name);
    static QHash<QString, bool> cache;
    auto found = cache.constFind(name);
    if (found != cache.constEnd())
        return *found;
    // The ligature turns a known name into a single glyph.
    QTextLayout layout(name, fontFor(48));
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    int glyphs = 0;
    for (const QGlyphRun &run : layout.glyphRuns())
        glyphs += int(run.glyphIndexes().size());
    // A name the font shapes as a ligature comes out as a single glyph; a name it does not know
    // stays one glyph per character, for example five for a five-letter name, and is reported
    // unknown.
    const bool known = glyphs == 1;
    cache.insert(name, known);
    return known;
}

} // namespace MaterialIcons

QPixmap materialPixmap(const QString &name, QColor colour, int size, qreal devicePixelRatio)
{
    // Lists paint the same few icons on every card at every repaint: draw each glyph once.
    // (QPixmap is shared on copy: a caller painting on its copy leaves this one intact.)
    static QHash<QString, QPixmap> dessinees;
    // The key joins the name, the RGBA colour in hex, the size and the ratio with slashes, for
    // example "home/ff5f6368/24/2". The same icon in another colour or at another ratio gets a
    // separate entry.
    const QString cle = name + QLatin1Char('/') + QString::number(colour.rgba(), 16) + QLatin1Char('/')
                        + QString::number(size) + QLatin1Char('/') + QString::number(devicePixelRatio);
    return imageGardee(dessinees, cle, QSize(size, size), devicePixelRatio, 512, [&](QPainter &painter) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(colour);
        const QRectF area(0, 0, size, size);
        // The regular font has no outlined set: "<name>_outlined" strokes the filled glyph's
        // edge, hollow inside.
        static const QString suffixeContour = QStringLiteral("_outlined");
        // The name without its suffix, so "star_outlined" gives "star". Any other name gives an
        // empty base, which skips the outline branch.
        const QString base = name.endsWith(suffixeContour) ? name.chopped(suffixeContour.size()) : QString();
        // The outline is drawn only when the font lacks the full name but knows the base, so a
        // font that does know the "_outlined" name draws it directly.
        if (!base.isEmpty() && !MaterialIcons::knows(name) && MaterialIcons::knows(base)) {
            const QFont font = fontFor(size);
            const char32_t code = iconFont().codepoints.value(base, 0);
            // With a code point, the glyph is drawn from that character; without the map, the base
            // name itself is drawn and the ligature shapes it.
            const QString glyphe = code ? QString::fromUcs4(&code, 1) : base;
            const QFontMetricsF mesures(font);
            QPainterPath chemin;
            // Centres the path: x from the glyph's advance, and y so that the line's height is
            // centred, with the baseline an ascent below its top.
            chemin.addText((size - mesures.horizontalAdvance(glyphe)) / 2,
                           (size - mesures.height()) / 2 + mesures.ascent(), font, glyphe);
            // Inside the edge only, so that the glyph keeps the filled one's size.
            painter.setClipPath(chemin);
            // The pen width is a sixth of the size, at least 2, so 4 at 24 px. Clipped to the
            // path, only the inner half shows: a 2 px rim that eats into the glyph from its edge.
            painter.setPen(QPen(colour, qMax(2.0, size / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(chemin);
        } else if (MaterialIcons::knows(name)) {
            painter.setFont(fontFor(size));
            const char32_t code = iconFont().codepoints.value(name, 0);
            painter.drawText(area, Qt::AlignCenter, code ? QString::fromUcs4(&code, 1) : name);
        } else {
            // Fallback: the first letter in a thin circle.
            painter.drawEllipse(area.adjusted(1, 1, -1, -1));
            QFont f;
            // The letter takes 11/20 of the size, at least 6 px; a 24 px icon gets 13 px.
            f.setPixelSize(qMax(6, size * 11 / 20));
            f.setBold(true);
            painter.setFont(f);
            painter.drawText(area, Qt::AlignCenter, name.left(1).toUpper());
        }
    });
}

// Adds pixmaps at ratios 1 and 2 for the normal state, and one at ratio 1 with the colour at 38 %
// opacity for the disabled state. Each goes through materialPixmap's keyed drawing.
QIcon materialIcon(const QString &name, QColor colour, int size)
{
    QIcon icon;
    icon.addPixmap(materialPixmap(name, colour, size, 1.0));
    icon.addPixmap(materialPixmap(name, colour, size, 2.0));
    QColor disabled = colour;
    disabled.setAlphaF(0.38f);
    icon.addPixmap(materialPixmap(name, disabled, size, 1.0), QIcon::Disabled);
    return icon;
}
