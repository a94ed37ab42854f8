/*
 * Runs a full-window guided tour whose page state lives in TutorialOverlayState, while
 * TutorialOverlay draws the seven StepCards side by side in a page view and slides them by
 * animating a fractional position. The main button, arrow keys and drags all change the page
 * through the state object. Its currentPageChanged updates the counter, button text and dots.
 * next() also emits pageRequested to start the slide, whereas keys and drags call goToPage
 * themselves. Finishing writes the seen setting in a coroutine, disables both buttons while that
 * runs, then closes the tour and shows any error on the host. showIfFirstLaunch skips the tour
 * once the setting reads "1"; showForced opens it regardless.
 */
#include "screens/home/tutorial_overlay.h"

#include "database/magasin_parametres.h"
#include "database/raison_sqlite.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>
#include <exception>
#include <utility>

namespace {

// Alpha 179 of 255 is about 70 % opacity, used for the counter and the "Passer" text.
const QColor blancTranslucide(255, 255, 255, 179);
// Alpha 102 of 255 is 40 % opacity, the colour of every dot that is not the current page.
const QColor pointTranslucide(255, 255, 255, 102);
// Height of every dot and width of an inactive one; the current dot is three times as wide, 24 px.
constexpr int largeurPoint = 8;
constexpr int espacePoints = 8;
constexpr int dureePointsMs = 200;
// Duration of one page slide, whether started by the button, a key or the end of a drag.
constexpr int dureePageMs = 280;
// Cap on a card's width; placePages narrows it further to the page view's width on a narrow
// window.
constexpr int largeurCarteMax = 460;

// CSS's ease-out: fast start, gentle landing.
QEasingCurve easeOut()
{
    QEasingCurve courbe(QEasingCurve::BezierSpline);
    // Control points (0,0) and (0.58,1) ending at (1,1): progress rises steeply at first and
    // flattens towards the end value.
    courbe.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return courbe;
}

// The step's icon on a disc of its colour at 15 % opacity.
class Disque : public QWidget
{
public:
    Disque(const QString &icone, QColor couleur, QWidget *parent) : QWidget(parent), m_icone(icone), m_couleur(couleur)
    {
        setObjectName(QStringLiteral("disque"));
        // The icon is drawn at 52 px, half this size, so it sits 26 px in from each edge.
        setFixedSize(104, 104);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fond = m_couleur;
        fond.setAlphaF(0.15);
        p.setPen(Qt::NoPen);
        p.setBrush(fond);
        p.drawEllipse(rect());
        const int taille = 52;
        // The device pixel ratio is passed along so the pixmap can be produced at the screen's
        // density.
        const QPixmap icone = materialPixmap(m_icone, m_couleur, taille, devicePixelRatioF());
        p.drawPixmap(QRect((width() - taille) / 2, (height() - taille) / 2, taille, taille), icone);
    }

private:
    QString m_icone;
    QColor m_couleur;
};

// The page view: its large hint makes it take the free height (the panel is capped to the
// stack, and this view is the one part that shrinks).
class VuePages : public QWidget
{
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return QSize(400, 10000); }
    // The floor for the page view when the panel runs out of height.
    QSize minimumSizeHint() const override { return QSize(200, 200); }
};

} // namespace

// ---- StepCard ----

StepCard::StepCard(TutorialStep step, QWidget *parent) : QFrame(parent), m_step(std::move(step))
{
    setObjectName(QStringLiteral("carteEtape"));
    // The id selector matches only this frame, so the labels inside do not pick up the white
    // background or the radius.
    setStyleSheet(QStringLiteral("#carteEtape { background: white; border-radius: 24px; }"));

    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(32, 36, 32, 36);
    colonne->setSpacing(0);
    // fromRgba keeps the alpha of the step's QRgb; the listed colours are all given with an opaque
    // FF alpha or as theme constants.
    colonne->addWidget(new Disque(m_step.icon, QColor::fromRgba(m_step.color), this), 0, Qt::AlignHCenter);
    colonne->addSpacing(24);

    auto *titre = new Etiquette(m_step.title, this);
    titre->setObjectName(QStringLiteral("titre"));
    // Plain text so the step strings are shown as written, never parsed as rich text.
    titre->setTextFormat(Qt::PlainText);
    titre->setAlignment(Qt::AlignCenter);
    titre->setWordWrap(true);
    titre->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY900 ";"));
    QFont f = titre->font();
    // The title is 1.7 times the base point size and bold; the body text below is 1.15 times.
    f.setPointSizeF(f.pointSizeF() * 1.7);
    f.setBold(true);
    titre->setFont(f);
    colonne->addWidget(titre);
    colonne->addSpacing(16);

    auto *texte = new Etiquette(m_step.text, this);
    texte->setObjectName(QStringLiteral("texte"));
    texte->setTextFormat(Qt::PlainText);
    texte->setAlignment(Qt::AlignCenter);
    texte->setWordWrap(true);
    texte->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY700 ";"));
    QFont t = texte->font();
    t.setPointSizeF(t.pointSizeF() * 1.15);
    texte->setFont(t);
    colonne->addWidget(texte);
}

// ---- PagePoints ----

PagePoints::PagePoints(int count, QWidget *parent) : QWidget(parent), m_count(count), m_change(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("points"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The animation runs 0 to 1; m_progress is the blend from the previous page's dot layout to
    // the current one.
    m_change->setStartValue(0.0);
    m_change->setEndValue(1.0);
    m_change->setDuration(dureePointsMs);
    m_change->setEasingCurve(easeOut());
    // Each animation frame stores the progress and repaints, and dotWidth and dotColour read it
    // during the paint.
    connect(m_change, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toReal();
        update();
    });
}

void PagePoints::setCurrent(int page)
{
    // Asking for the page already current changes nothing and restarts no animation.
    if (page == m_current)
        return;
    // A change during a change starts again from the last target.
    m_previous = m_current;
    m_current = page;
    // Progress goes back to 0 and the animation restarts from its start value, so the first paint
    // still shows the previous page's dots.
    m_progress = 0.0;
    m_change->stop();
    m_change->start();
    update();
}

// Interpolates between the width for the previous page and for the current one. Example: index 2,
// previous 1, current 2, progress 0.5 gives 8 + (24 − 8) × 0.5 = 16 px.
qreal PagePoints::dotWidth(int index) const
{
    const auto cible = [index](int page) { return index == page ? 3.0 * largeurPoint : qreal(largeurPoint); };
    return cible(m_previous) + (cible(m_current) - cible(m_previous)) * m_progress;
}

// Same blend on the alpha alone, from 102 to 255 or back; halfway through a change, 102 + 153 ×
// 0.5 = 178.5 rounds to 179.
QColor PagePoints::dotColour(int index) const
{
    const auto alpha = [index](int page) {
        return index == page ? 255.0 : qreal(pointTranslucide.alpha());
    };
    const qreal a = alpha(m_previous) + (alpha(m_current) - alpha(m_previous)) * m_progress;
    return QColor(255, 255, 255, qRound(a));
}

QSize PagePoints::sizeHint() const
{
    // Room for count dots plus two more widths for the wide current dot, plus the gaps: for 7
    // pages, 9 × 8 + 6 × 8 = 120 px by 8 px.
    return QSize((m_count + 2) * largeurPoint + (m_count - 1) * espacePoints, largeurPoint);
}

void PagePoints::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The total comes from the animated widths at each paint, so the row is centred on what is
    // actually drawn.
    qreal total = (m_count - 1) * espacePoints;
    for (int i = 0; i < m_count; ++i)
        total += dotWidth(i);
    qreal x = (width() - total) / 2;
    const qreal y = (height() - largeurPoint) / 2.0;
    for (int i = 0; i < m_count; ++i) {
        const qreal w = dotWidth(i);
        p.setBrush(dotColour(i));
        // A radius of half the height gives each dot rounded ends.
        p.drawRoundedRect(QRectF(x, y, w, largeurPoint), largeurPoint / 2.0, largeurPoint / 2.0);
        x += w + espacePoints;
    }
}

// ---- TutorialOverlayState ----

TutorialOverlayState::TutorialOverlayState(QObject *parent) : QObject(parent) {}

// Built once on the first call and shared by the state and the overlay; its order is the page
// order, and its size fixes the page count everywhere.
const QList<TutorialStep> &TutorialOverlayState::steps()
{
    static const QList<TutorialStep> liste{
        {QStringLiteral("waving_hand"), Theme::brightOrange, QStringLiteral("Bienvenue sur Tavelin !"),
         QStringLiteral("Cette application gère le pointage, les présences, les absences et le planning "
                        "de tous les travailleurs Brelvane.\n\n"
                        "Voici un mini-tour pour t'aider à démarrer.")},
        {QStringLiteral("touch_app"), 0xFF22C55E, QStringLiteral("Pointer un travailleur"),
         QStringLiteral("Depuis l'accueil (Groupes), tape sur un groupe puis sur la photo d'un travailleur "
                        "pour le pointer.\n\n"
                        "Tape une 2e fois pour terminer son service. Long-appui = pointage manuel détaillé.")},
        {QStringLiteral("menu"), 0xFF6366F1, QStringLiteral("Le menu latéral"),
         QStringLiteral("Le bouton ☰ en haut à gauche ouvre le menu principal :\n\n"
                        "• Tableau de bord (stats du jour)\n"
                        "• Historique (toutes les fiches de paie)\n"
                        "• Planning des absences / congés\n"
                        "• Bovins journalier\n"
                        "• Paramètres")},
        {QStringLiteral("dashboard"), Theme::brightOrange, QStringLiteral("Tableau de bord"),
         QStringLiteral("Vue temps réel de la journée : présents, en pause, retards, congés, tendance hebdo.\n\n"
                        "Les graphiques se mettent à jour automatiquement.")},
        {QStringLiteral("calendar_month"), 0xFF22C55E, QStringLiteral("Planning & absences"),
         QStringLiteral("Déclare congés, maladies, jours fériés et autres absences.\n\n"
                        "Elles sont automatiquement décomptées des heures mensuelles.")},
        {QStringLiteral("cloud_sync"), 0xFF6366F1, QStringLiteral("Synchronisation"),
         QStringLiteral("Tes données sont sauvegardées automatiquement sur le serveur Brelvane.\n\n"
                        "Tu peux aussi exporter en Excel depuis l'Historique.")},
        {QStringLiteral("celebration"), Theme::brightOrange, QStringLiteral("C'est parti !"),
         QStringLiteral("Bon pointage ! 🎉")},
    };
    return liste;
}

void TutorialOverlayState::setCurrentPage(int page)
{
    // Clamped to the valid pages, so setCurrentPage(9) lands on 6; the signal is emitted only on a
    // real change.
    page = qBound(0, page, int(steps().size()) - 1);
    if (page == m_currentPage)
        return;
    m_currentPage = page;
    emit currentPageChanged(page);
}

void TutorialOverlayState::next()
{
    // While the seen flag is being written, the button neither turns pages nor starts a second
    // finish.
    if (m_saving)
        return;
    // On the last page (6 + 1 ≥ 7), the button finishes the tour instead of advancing.
    if (m_currentPage + 1 >= steps().size()) {
        lancer(finish());
        return;
    }
    setCurrentPage(m_currentPage + 1);
    // Emitted after currentPageChanged, so the counter and dots switch first, then the overlay
    // starts the slide through goToPage.
    emit pageRequested(m_currentPage);
}

QCoro::Task<void> TutorialOverlayState::finish()
{
    // Guards against a second finish, for instance "Passer" and then "Commencer" before the first
    // write ends.
    if (m_saving)
        co_return;
    m_saving = true;
    // The overlay reacts by disabling both buttons until savingChanged(false).
    emit savingChanged(true);
    // Detects the state being destroyed while the write or the post-write step is awaited.
    QPointer<TutorialOverlayState> moi(this);
    const Resultat<> ecrit =
        co_await resultatDe(MagasinParametres::instance().setParametre(TutorialOverlay::cleVue(), QStringLiteral("1")));
    // The post-write step runs only when the setting was stored.
    if (ecrit)
        co_await apresEcriture(Ecriture::SetParametre);
    // An empty string means success; close() shows a snack bar only for a non-empty one.
    const QString erreur = ecrit ? QString() : QStringLiteral("Erreur : ") + ecrit.erreur();
    // Torn down with its window meanwhile: nothing left to close.
    if (!moi)
        co_return;
    m_saving = false;
    emit savingChanged(false);
    emit finished(erreur);
}

// ---- TutorialOverlay ----

int TutorialOverlay::nombrePages()
{
    return int(TutorialOverlayState::steps().size());
}

TutorialOverlay::TutorialOverlay(QWidget *parent)
    : OverlayPanel(Placement::Centre, parent), m_state(new TutorialOverlayState(this)),
      m_pageController(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("tutoriel"));
    setBarrierDismissible(false);
    // 0.87 × 255 = 221.85, rounded to 222 for the barrier's alpha.
    setBarrierColour(QColor(0, 0, 0, qRound(0.87 * 255)));
    // The whole stack: no white panel, no shadow, only the barrier behind the content.
    setPanelWidth(100000);
    panel()->setStyleSheet(QStringLiteral("#kitOverlayPanel { background: transparent; }"));
    panel()->setGraphicsEffect(nullptr);

    auto *colonne = panelLayout();
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(20);

    auto *haut = new QHBoxLayout;
    m_counter = new Etiquette(panel());
    m_counter->setObjectName(QStringLiteral("compteur"));
    // HexArgb keeps the 179 alpha in the colour string, which the default name() format would
    // drop.
    m_counter->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(blancTranslucide.name(QColor::HexArgb)));
    QFont fc = m_counter->font();
    fc.setPointSizeF(fc.pointSizeF() * 1.1);
    m_counter->setFont(fc);
    m_skip = new QPushButton(QStringLiteral("Passer"), panel());
    m_skip->setObjectName(QStringLiteral("passer"));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_skip->setFont(fc);
    m_skip->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: %1; border: none; padding: 8px 12px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.08); border-radius: 8px; }")
                              .arg(blancTranslucide.name(QColor::HexArgb)));
    haut->addWidget(m_counter);
    haut->addStretch(1);
    haut->addWidget(m_skip);
    colonne->addLayout(haut);

    // The page view: seven pages side by side, placed by hand at the current position.
    m_pageView = new VuePages(panel());
    m_pageView->setObjectName(QStringLiteral("pages"));
    m_pageView->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The filter handles the view's resizes, layout requests and mouse drags in eventFilter.
    m_pageView->installEventFilter(this);
    for (const TutorialStep &etape : TutorialOverlayState::steps())
        m_cards << new StepCard(etape, m_pageView);
    // Stretch 1 gives the view all the height the counter row, dots and button leave.
    colonne->addWidget(m_pageView, 1);

    m_points = new PagePoints(nombrePages(), panel());
    colonne->addWidget(m_points, 0, Qt::AlignHCenter);

    m_main = new QPushButton(panel());
    m_main->setObjectName(QStringLiteral("principal"));
    m_main->setCursor(Qt::PointingHandCursor);
    m_main->setFixedHeight(54);
    QFont fb = m_main->font();
    fb.setPointSizeF(fb.pointSizeF() * 1.15);
    fb.setBold(true);
    m_main->setFont(fb);
    m_main->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: " THEME_CSS_GREY900 "; border: none; border-radius: 14px; }"
        "QPushButton:hover { background: " THEME_CSS_GREY100 "; }"
        "QPushButton:disabled { background: rgba(255,255,255,0.6); color: " THEME_CSS_GREY700 "; }"));
    colonne->addWidget(m_main);

    // Filtering the buttons' key presses lets eventFilter send arrow keys to keyPressEvent while
    // either button has focus.
    for (QWidget *w : {static_cast<QWidget *>(m_skip), static_cast<QWidget *>(m_main)})
        w->installEventFilter(this);

    m_pageController->setDuration(dureePageMs);
    m_pageController->setEasingCurve(easeOut());
    // Every animation frame moves the position and places the cards again.
    connect(m_pageController, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { setPosition(v.toReal()); });

    // With m_state as context, the connection ends when the state is destroyed.
    connect(m_skip, &QPushButton::clicked, m_state, [this] { lancer(m_state->finish()); });
    connect(m_main, &QPushButton::clicked, m_state, &TutorialOverlayState::next);
    connect(m_state, &TutorialOverlayState::currentPageChanged, this, &TutorialOverlay::showPage);
    connect(m_state, &TutorialOverlayState::pageRequested, this, &TutorialOverlay::goToPage);
    connect(m_state, &TutorialOverlayState::savingChanged, this, [this](bool enCours) {
        m_skip->setEnabled(!enCours);
        m_main->setEnabled(!enCours);
    });
    // finished(error) closes the tour, passing the error text on to close().
    connect(m_state, &TutorialOverlayState::finished, this, &TutorialOverlay::close);
    // Enter presses the focused button, "Suivant" by default.
    pressOnEnter(this, [this]() -> QPushButton * { return isOpen() ? m_main : nullptr; });
    // Sets the counter to "1 / 7", the button to "Suivant" and the dots; the position is already
    // 0, so no slide is needed.
    showPage(0);
}

void TutorialOverlay::showEvent(QShowEvent *event)
{
    OverlayPanel::showEvent(event);
    // After the overlay has taken the focus for itself: the tour starts on "Suivant".
    QTimer::singleShot(0, m_main, [this] {
        if (isOpen())
            m_main->setFocus(Qt::OtherFocusReason);
    });
}

void TutorialOverlay::showPage(int page)
{
    // The counter is 1-based: page 0 shows "1 / 7".
    m_counter->setText(QStringLiteral("%1 / %2").arg(page + 1).arg(nombrePages()));
    // "Commencer" on the last page, where next() finishes instead of advancing.
    m_main->setText(page + 1 == nombrePages() ? QStringLiteral("Commencer") : QStringLiteral("Suivant"));
    m_points->setCurrent(page);
}

void TutorialOverlay::goToPage(int page)
{
    // The slide starts from the present fractional position, so an interrupted slide continues
    // from where it was, for example from 2.4 to 3.
    m_pageController->stop();
    m_pageController->setStartValue(m_position);
    m_pageController->setEndValue(qreal(page));
    m_pageController->start();
}

void TutorialOverlay::setPosition(qreal position)
{
    m_position = position;
    placePages();
}

void TutorialOverlay::placePages()
{
    const int w = m_pageView->width();
    const int h = m_pageView->height();
    // Limited width, narrower on a narrow window; the height follows the wrapped text.
    const int largeurCarte = qMin(largeurCarteMax, w);
    for (int i = 0; i < m_cards.size(); ++i) {
        StepCard *carte = m_cards[i];
        // The card's height for the chosen width, capped to the view so a long text never
        // overflows it.
        const int hauteur = qMin(h, carte->heightForWidth(largeurCarte));
        const int x = qRound((i - m_position) * w) + (w - largeurCarte) / 2;
        carte->setGeometry(x, (h - hauteur) / 2, largeurCarte, hauteur);
        // Only the cards in sight are drawn.
        carte->setVisible(x < w && x + largeurCarte > 0);
    }
}

void TutorialOverlay::close(const QString &error)
{
    // The host is held in a QPointer before done(true), so the snack bar is shown only if the
    // parent still exists afterwards.
    QPointer<QWidget> hote = parentWidget();
    done(true);
    // Over the stack, once the tour is gone: it must not keep the application blocked.
    if (!error.isEmpty() && hote)
        SnackBar::show(hote, error, SnackKind::Error);
}

void TutorialOverlay::keyPressEvent(QKeyEvent *event)
{
    // Arrows do nothing while saving; at either end they are still accepted, but the page stays.
    if (!m_state->saving() && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        const int page = m_state->currentPage() + (event->key() == Qt::Key_Right ? 1 : -1);
        if (page >= 0 && page < nombrePages()) {
            m_state->setCurrentPage(page);
            // Unlike next(), nothing emits pageRequested here, so the slide is started directly.
            goToPage(page);
        }
        event->accept();
        return;
    }
    // Escape goes to the base, which ignores it on a barrier that does not close.
    OverlayPanel::keyPressEvent(event);
}

bool TutorialOverlay::dragEvent(QEvent *event)
{
    // Only called by eventFilter for the three mouse event types, so the cast holds.
    auto *souris = static_cast<QMouseEvent *>(event);
    // At least 1 so the drag distance never divides by zero on a view not yet laid out.
    const int largeur = qMax(1, m_pageView->width());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (souris->button() != Qt::LeftButton || m_state->saving())
            return false;
        // A press stops a running slide, and the drag starts from wherever the cards are at that
        // moment.
        m_pageController->stop();
        m_dragStart = souris->globalPosition();
        m_dragFrom = m_position;
        return true;
    case QEvent::MouseMove:
        if (!m_dragStart)
            return false;
        // Drag distance in view widths, subtracted from the start: dragging 200 px left on an 800
        // px view from page 2 gives 2.25, clamped to 0..6.
        setPosition(qBound(0.0, m_dragFrom - (souris->globalPosition().x() - m_dragStart->x()) / largeur,
                           qreal(nombrePages() - 1)));
        return true;
    case QEvent::MouseButtonRelease: {
        if (!m_dragStart || souris->button() != Qt::LeftButton)
            return false;
        const qreal dx = souris->globalPosition().x() - m_dragStart->x();
        m_dragStart.reset();
        const int depart = qRound(m_dragFrom);
        int cible = qRound(m_position);
        // A short deliberate swipe turns the page even before its middle.
        const qreal seuil = qMin(80.0, largeur / 5.0);
        // Example: a 100 px swipe left from page 2 on 800 px leaves position 2.125, which rounds
        // back to 2, but 100 ≥ 80, so the target becomes 3.
        if (cible == depart && std::abs(dx) >= seuil)
            cible = depart + (dx < 0 ? 1 : -1);
        // Keeps a swipe past either end on the first or last page.
        cible = qBound(0, cible, nombrePages() - 1);
        m_state->setCurrentPage(cible);
        goToPage(cible);
        return true;
    }
    default:
        return false;
    }
}

bool TutorialOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pageView) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::LayoutRequest: // a card's text or font changed its height
            placePages();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // Only the events dragEvent handled are consumed; the rest go on to the base filter.
            if (dragEvent(event))
                return true;
            break;
        default:
            break;
        }
    } else if ((watched == m_skip || watched == m_main) && event->type() == QEvent::KeyPress) {
        const int touche = static_cast<QKeyEvent *>(event)->key();
        // The arrows turn pages wherever the focus sits in the tour.
        if (touche == Qt::Key_Left || touche == Qt::Key_Right) {
            // Handled as if pressed on the overlay itself, and consumed so the button does not
            // also act on it.
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
    }
    return OverlayPanel::eventFilter(watched, event);
}

QCoro::Task<void> TutorialOverlay::ouvrir(QPointer<QWidget> contexte)
{
    // Nothing opens if the context is gone or no longer shown.
    if (!contexte || !contexte->isVisible())
        co_return;
    // A new tour each time: it starts on the first page.
    auto *tutoriel = new TutorialOverlay;
    // Completes only when the tour closes.
    co_await tutoriel->exec(contexte.data());
}

QCoro::Task<void> TutorialOverlay::showIfFirstLaunch(QPointer<QWidget> contexte)
{
    const std::optional<QString> vue = co_await MagasinParametres::instance().getParametre(cleVue());
    // Only the exact value "1" skips the tour; a missing or different value opens it.
    if (vue && *vue == QStringLiteral("1"))
        co_return;
    co_await ouvrir(contexte);
}

QCoro::Task<void> TutorialOverlay::showForced(QPointer<QWidget> contexte)
{
    co_await ouvrir(contexte);
}
