/*
 * Sets up the application's light look. It installs a proxy over Fusion that draws no focus
 * rectangle outside item views, a palette and style sheet from the Theme constants, a font of at
 * least 10 points and the focus ring installer. It also sets the French locale and loads qtbase
 * translations when they exist. Two helpers derive colours: one clamps opacity, and one chooses
 * black or white text by weighted luminance.
 */
#include "widgets/theme.h"

#include "widgets/focus_theme.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>

namespace {

// The focus is drawn by the theme's ring (FocusTheme), over every kind of control alike: the
// style draws none of its own, except the current item inside a list.
class StyleArrondi : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // Any other widget gets no focus rectangle, and a null widget gets none either, since
        // qobject_cast yields null for it.
        if (element == PE_FrameFocusRect && !qobject_cast<const QAbstractItemView *>(widget))
            return;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

} // namespace

namespace Theme {

QColor primary() { return QColor(0xFF1976D2); }
QColor primaryContainer() { return QColor(0xFFD3E4FF); }
QColor onPrimaryContainer() { return QColor(0xFF001C38); }
QColor outline() { return QColor(0xFF73777F); }

QColor withOpacity(QColor colour, double opacity)
{
    // An opacity of 1.5 becomes 1.0, and -0.2 becomes 0.
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QColor onColour(QColor background)
{
    // Pure yellow gives 0.299 + 0.587 = 0.886, so the text is black. Pure red gives 0.299, so the
    // text is white.
    const double luminance =
        0.299 * background.redF() + 0.587 * background.greenF() + 0.114 * background.blueF();
    return luminance > 0.6 ? QColor(Qt::black) : QColor(Qt::white);
}

void apply(QApplication &app)
{
    // The proxy takes ownership of the Fusion style, and the application takes ownership of the
    // proxy.
    app.setStyle(new StyleArrondi(QStyleFactory::create(QStringLiteral("Fusion"))));

    QPalette p;
    const QColor bg(background);
    const QColor text(0xFF1A1C1E);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xFFEEF2F8));
    p.setColor(QPalette::ToolTipBase, QColor(0xFF2F3033));
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::PlaceholderText, QColor(onSurfaceVariant));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0xFFE8EEF7));
    p.setColor(QPalette::ButtonText, primary());
    p.setColor(QPalette::BrightText, QColor(error));
    p.setColor(QPalette::Highlight, QColor(seed));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, primary());
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0xFF9E9E9E));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xFF9E9E9E));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0xFF9E9E9E));
    app.setPalette(p);

    QFont font = app.font();
    // Only a smaller size is raised to 10. A larger system font is kept.
    if (font.pointSizeF() < 10)
        font.setPointSizeF(10);
    app.setFont(font);

    // This sheet is application-wide. Sheets set on single widgets, such as the snack bar's, are
    // applied on top of it.
    app.setStyleSheet(QStringLiteral(
        "QPushButton { border-radius: 18px; padding: 8px 18px; }"
        "QLineEdit, QPlainTextEdit, QTextEdit, QComboBox, QSpinBox, QTimeEdit, QDateEdit {"
        " border: 1px solid #73777F; border-radius: 6px; padding: 6px; background: white; }"
        "QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QComboBox:focus, QAbstractSpinBox:focus {"
        " border: 2px solid #1976D2; }"
        // The arrow's box inside the border, so that the border's right side is drawn whole.
        "QComboBox { padding-right: 28px; }"
        "QComboBox::drop-down { subcontrol-origin: padding; subcontrol-position: center right;"
        " width: 24px; border: none; background: transparent; }"
        "QToolTip { color: white; background: #2F3033; border: none; padding: 4px; }"));

    FocusTheme::installer(app);

    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // Toolkit texts (standard buttons, context menus) in French when the translations exist.
    auto *translator = new QTranslator(&app);
    // The translator is parented to the application so that it lives as long as the application.
    // If loading fails it is deleted, and the toolkit keeps its built-in texts.
    if (translator->load(QLocale(QLocale::French, QLocale::France), QStringLiteral("qtbase"),
                         QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
    else
        delete translator;
}

} // namespace Theme
