#include "widgets/focus_theme.h"

#include "widgets/theme.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

bool montreAnneau(const QWidget *w)
{
    if (!w || w->isWindow() || w->focusPolicy() == Qt::NoFocus
        || w->property(FocusTheme::proprieteFocusPropre).toBool())
        return false;
    // Menus and a combo's list show their current item themselves.
    const Qt::WindowType fenetre = w->window()->windowType();
    return fenetre != Qt::Popup && fenetre != Qt::ToolTip;
}

class SuiviFocus : public QObject
{
public:
    explicit SuiviFocus(QApplication &app) : QObject(&app)
    {
        connect(&app, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { suivre(now); });
        app.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::FocusIn:
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::MouseFocusReason && watched->isWidgetType())
                montrerDansSesVues(static_cast<QWidget *>(watched));
            break;
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return entreeSurBouton(watched, static_cast<QKeyEvent *>(event));
        case QEvent::Resize:
            if (watched == m_cible) {
                placer();
                if (m_anneau && m_anneau->isVisible())
                    m_anneau->accorder();
            }
            break;
        case QEvent::ChildAdded:
            if (watched == m_cible)
                placer();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void suivre(QWidget *now)
    {
        QObject::disconnect(m_onglet);
        m_cible = montreAnneau(now) ? now : nullptr;
        if (!m_cible) {
            if (m_anneau)
                m_anneau->hide();
            return;
        }
        // Gone with the last widget it was laid over: a new one.
        if (!m_anneau) {
            m_anneau = new FocusTheme::AnneauFocus;
            m_anneau->setObjectName(QStringLiteral("kitAnneauFocus"));
        }
        m_anneau->setParent(m_cible);
        if (auto *onglets = qobject_cast<QTabBar *>(now))
            m_onglet = connect(onglets, &QTabBar::currentChanged, this, [this] {
                placer();
                if (m_anneau)
                    m_anneau->accorder();
            });
        m_anneau->hide();
        placer();
        m_anneau->accorder();
        m_anneau->show();
        // Again once what is pending is done: a screen just shown is laid out and styled then.
        QTimer::singleShot(0, m_anneau, [anneau = m_anneau] {
            if (anneau && anneau->isVisible())
                anneau->accorder();
        });
    }

    void placer()
    {
        if (!m_anneau || !m_cible)
            return;
        QRect cadre = m_cible->rect();
        if (auto *onglets = qobject_cast<QTabBar *>(m_cible.data()); onglets && onglets->currentIndex() >= 0)
            cadre = onglets->tabRect(onglets->currentIndex());
        m_anneau->setGeometry(cadre);
        m_anneau->raise();
        m_anneau->update();
    }

    // Whatever brings the focus (Tab, Shift+Tab from outside the view, a rebuilt list, a
    // screen given its focus back), every view that scrolls the control shows it; a click needs
    // none, the control is under the pointer.
    static void montrerDansSesVues(QWidget *w)
    {
        if (w->isWindow())
            return;
        for (QWidget *p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget()) {
            auto *zone = qobject_cast<QScrollArea *>(p);
            // The scrolled content itself taking the focus (a list parking it) moves nothing.
            if (zone && zone->widget() && zone->widget() != w && zone->widget()->isAncestorOf(w))
                FocusTheme::montrerDans(zone, w, 12, 12);
        }
    }

    // Enter on a focused button is Space: pressed on the press, clicked on the release, so that
    // a dialog's "Enter presses the main button" never takes it from the button.
    static bool entreeSurBouton(QObject *watched, QKeyEvent *touche)
    {
        if ((touche->key() != Qt::Key_Return && touche->key() != Qt::Key_Enter)
            || (touche->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        auto *bouton = qobject_cast<QAbstractButton *>(watched);
        if (!bouton || bouton != QApplication::focusWidget())
            return false;
        if (touche->type() == QEvent::ShortcutOverride) {
            touche->accept(); // the button's, before any shortcut
            return true;
        }
        QKeyEvent espace(touche->type(), Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), touche->isAutoRepeat());
        QCoreApplication::sendEvent(bouton, &espace);
        return true;
    }

    QPointer<FocusTheme::AnneauFocus> m_anneau;
    QPointer<QWidget> m_cible;
    QMetaObject::Connection m_onglet;
};

} // namespace

namespace FocusTheme {

AnneauFocus::AnneauFocus(QWidget *parent, double rayon) : QWidget(parent), m_rayon(rayon)
{
    // Moving from widget to widget, the ring tells no parent (a splitter would take it in).
    setAttribute(Qt::WA_NoChildEventsForParent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void AnneauFocus::accorder()
{
    QWidget *cible = parentWidget();
    if (!cible || !cible->isVisible() || width() < 6 || height() < 6)
        return;
    QWidget *fenetre = cible->window();
    // What lies under the ring, the ring itself left out.
    const bool montre = isVisible();
    if (montre)
        hide();
    const QImage dessous =
        fenetre->grab(QRect(cible->mapTo(fenetre, geometry().topLeft()), size())).toImage();
    if (montre)
        show();
    if (dessous.isNull())
        return;
    // Just inside the ring's path, what its inner line is seen against (the underline of a
    // tab, at the edge, is not).
    QList<QColor> teintes;
    const int largeur = dessous.width();
    const int hauteur = dessous.height();
    const double ratio = dessous.devicePixelRatio();
    const int bord = qMin(int(6 * ratio), qMin(largeur, hauteur) / 2);
    const int pas = qMax(1, int(2 * ratio));
    for (int x = bord; x < largeur - bord; x += pas) {
        teintes << dessous.pixelColor(x, bord) << dessous.pixelColor(x, hauteur - 1 - bord);
    }
    for (int y = bord; y < hauteur - bord; y += pas) {
        teintes << dessous.pixelColor(bord, y) << dessous.pixelColor(largeur - 1 - bord, y);
    }
    if (teintes.isEmpty())
        return;
    // The theme's colour alone where it stands out (3:1, as a focus indicator must) on most of
    // the path; else the line that stands out more along it (each point counted up to 4.5:1,
    // so that a white line on the bar it crosses does not outweigh the bar).
    const auto nette = [&teintes](const QColor &c) {
        return std::count_if(teintes.cbegin(), teintes.cend(), [&c](const QColor &t) { return contraste(c, t) >= 3.0; })
               * 4 >= teintes.size() * 3;
    };
    const auto moyenne = [&teintes](const QColor &c) {
        double somme = 0;
        for (const QColor &t : std::as_const(teintes))
            somme += std::min(contraste(c, t), 4.5);
        return somme / double(teintes.size());
    };
    const QColor blanc(Qt::white);
    const QColor sombre(0xFF1A1C1E);
    m_accorde = true;
    if (nette(Theme::primary()))
        m_lisere = QColor();
    else
        m_lisere = moyenne(blanc) >= moyenne(sombre) ? blanc : sombre;
    update();
}

void AnneauFocus::paintEvent(QPaintEvent *)
{
    const QWidget *cible = parentWidget();
    if (!cible)
        return;
    double rayon = Theme::cardRadius;
    bool lisere = true;
    if (qobject_cast<const QCheckBox *>(cible) || qobject_cast<const QRadioButton *>(cible)
        || qobject_cast<const QLineEdit *>(cible) || qobject_cast<const QAbstractSpinBox *>(cible)
        || qobject_cast<const QComboBox *>(cible) || qobject_cast<const QAbstractScrollArea *>(cible)
        || qobject_cast<const QTabBar *>(cible)) {
        rayon = 6; // as the theme's fields
        lisere = false;
    } else if (qobject_cast<const QAbstractButton *>(cible)) {
        rayon = qMin(height() / 2.0, 18.0); // as the theme's buttons, a circle for an icon
    }
    // The corners the widget's own style sheet gives it, else the property's.
    static const QRegularExpression coins(QStringLiteral("border-radius:\\s*(\\d+)px"));
    if (const QRegularExpressionMatch m = coins.match(cible->styleSheet()); m.hasMatch())
        rayon = qMin(m.captured(1).toDouble(), qMin(width(), height()) / 2.0);
    const QVariant propre = cible->property(proprieteRayon);
    if (propre.isValid())
        rayon = propre.toDouble();
    if (m_rayon >= 0)
        rayon = m_rayon;
    QPainter p(this);
    peindreAnneau(p, rect(), rayon, m_accorde ? m_lisere : (lisere ? QColor(Qt::white) : QColor()));
}

double contraste(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &c) {
        const auto lineaire = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lineaire(c.redF()) + 0.7152 * lineaire(c.greenF()) + 0.0722 * lineaire(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void peindreAnneau(QPainter &p, const QRectF &cadre, double rayon, QColor lisere)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Theme::primary(), 2));
    p.drawRoundedRect(cadre.adjusted(1, 1, -1, -1), qMax(0.0, rayon - 1), qMax(0.0, rayon - 1));
    if (lisere.isValid()) {
        // Two whole pixels along the ring: a finer line fades into what lies under it.
        p.setPen(QPen(lisere, 2));
        p.drawRoundedRect(cadre.adjusted(3, 3, -3, -3), qMax(0.0, rayon - 3), qMax(0.0, rayon - 3));
    }
    p.restore();
}

void montrerDans(QScrollArea *zone, QWidget *w, int margeX, int margeY)
{
    if (!zone || !w)
        return;
    QWidget *vue = zone->viewport();
    if (w->height() + 2 * margeY <= vue->height()) {
        zone->ensureWidgetVisible(w, margeX, margeY);
        return;
    }
    // Qt would centre it, hiding its top: the view starts at the widget's top instead.
    zone->ensureWidgetVisible(w, margeX, 0);
    QScrollBar *barre = zone->verticalScrollBar();
    barre->setValue(barre->value() + w->mapTo(vue, QPoint(0, 0)).y() - margeY);
}

void installer(QApplication &app)
{
    static QPointer<SuiviFocus> suivi;
    if (!suivi)
        suivi = new SuiviFocus(app);
}

} // namespace FocusTheme
