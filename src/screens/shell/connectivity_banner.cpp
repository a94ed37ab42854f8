/*
 * Draws the connectivity strip: a coloured dot and a label on a filled background.
 * ConnectivityBannerState registers a listener with the sync engine and turns each engine change
 * into its changed signal. ConnectivityBanner rebuilds on that signal by reading the text and
 * colours from the state. The text is elided to the strip's width on every rebuild and on every
 * resize.
 */
#include "screens/shell/connectivity_banner.h"

#include "widgets/etiquette.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStringList>

#include <algorithm>

namespace {

// The 7 × 7 dot before the text.
class Point : public QWidget
{
public:
    explicit Point(QWidget *parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setCouleur(const QColor &couleur)
    {
        m_couleur = couleur;
        update();
    }
    QColor couleur() const { return m_couleur; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_couleur);
        // The ellipse fills the whole 7 × 7 rect, giving a round dot.
        painter.drawEllipse(rect());
    }

private:
    QColor m_couleur;
};

} // namespace

ConnectivityBannerState::ConnectivityBannerState(SyncEngine *engine, QObject *parent)
    : QObject(parent), m_engine(engine ? engine : &SyncEngine::instance())
{
    // The context makes the engine skip the call once this state is gone, whatever the order
    // in which the two are torn down.
    m_listener = m_engine->addListener(this, [this] { onChanged(); });
}

ConnectivityBannerState::~ConnectivityBannerState()
{
    // The QPointer is null once the engine is destroyed, and then there is nothing to unregister
    // from.
    if (m_engine)
        m_engine->removeListener(m_listener);
}

void ConnectivityBannerState::onChanged()
{
    Q_EMIT changed();
}

bool ConnectivityBannerState::enLigne() const
{
    return m_engine && m_engine->isOnline();
}

QString ConnectivityBannerState::texte() const
{
    // Parts are joined by " — ", for example "Connecté — <cycle failure> — <clock warning>". A
    // cycle failure is added only while online, but a clock warning is added in both states.
    QStringList morceaux{enLigne() ? QStringLiteral("Connecté") : QStringLiteral("Hors ligne")};
    if (enLigne() && !m_engine->echecCycle().isEmpty())
        morceaux << m_engine->echecCycle();
    if (m_engine)
        if (const std::optional<QString> horloge = m_engine->alerteHorloge())
            morceaux << *horloge;
    return morceaux.join(QStringLiteral(" — "));
}

QColor ConnectivityBannerState::couleurBandeau() const
{
    // Both colours depend only on the online flag.
    return QColor::fromRgba(enLigne() ? 0xFF1B5E20 : Theme::red900);
}

QColor ConnectivityBannerState::couleurPoint() const
{
    return QColor::fromRgba(enLigne() ? 0xFF69F0AE : 0xFFFF5252);
}

ConnectivityBanner::ConnectivityBanner(QWidget *parent) : ConnectivityBanner(nullptr, parent) {}

ConnectivityBanner::ConnectivityBanner(SyncEngine *engine, QWidget *parent)
    : QWidget(parent), m_state(new ConnectivityBannerState(engine, this))
{
    setObjectName(QStringLiteral("connectivityBanner"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    auto *ligne = new QHBoxLayout(this);
    // The desktop has no system bottom inset to keep clear of.
    ligne->setContentsMargins(8, 3, 8, 3);
    ligne->setSpacing(6);
    ligne->addStretch();
    m_point = new Point(this);
    ligne->addWidget(m_point, 0, Qt::AlignVCenter);
    m_texte = new Etiquette(this);
    m_texte->setObjectName(QStringLiteral("texteConnectivite"));
    QFont police = m_texte->font();
    police.setPixelSize(10);
    police.setWeight(QFont::Medium);
    police.setLetterSpacing(QFont::AbsoluteSpacing, 0.3);
    m_texte->setFont(police);
    QPalette palette = m_texte->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_texte->setPalette(palette);
    // Below its text's width, so that the window's minimum does not follow a long reason.
    m_texte->setMinimumWidth(1);
    ligne->addWidget(m_texte, 0, Qt::AlignVCenter);
    ligne->addStretch();

    // The counter rises only for rebuilds the engine asks for; the first build in the constructor
    // is not counted.
    connect(m_state, &ConnectivityBannerState::changed, this, [this] {
        ++m_reconstructions;
        reconstruire();
    });
    reconstruire();
}

QString ConnectivityBanner::texte() const
{
    return m_complet;
}

QColor ConnectivityBanner::couleurBandeau() const
{
    return m_state->couleurBandeau();
}

void ConnectivityBanner::reconstruire()
{
    static_cast<Point *>(m_point)->setCouleur(m_state->couleurPoint());
    m_complet = m_state->texte();
    montrerTexte();
    update();
}

void ConnectivityBanner::montrerTexte()
{
    const QMargins marges = layout()->contentsMargins();
    // The label gets the width left after the margins, the dot and one spacing; at 300 pixels wide
    // that is 300 − 8 − 8 − 7 − 6 = 271.
    const int place = width() - marges.left() - marges.right() - m_point->width() - layout()->spacing();
    // Clamped to at least 1 pixel, so a strip narrower than its fixed parts still elides instead
    // of passing a negative width.
    const QString montre = m_texte->fontMetrics().elidedText(m_complet, Qt::ElideRight, std::max(place, 1));
    m_texte->setText(montre);
    // The tooltip carries the full text only when the label shows a cut version.
    m_texte->setToolTip(montre == m_complet ? QString() : Etiquette::infobulle(m_complet));
}

void ConnectivityBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    montrerTexte();
}

void ConnectivityBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The whole background is filled with the state's strip colour on every paint.
    painter.fillRect(rect(), m_state->couleurBandeau());
}
