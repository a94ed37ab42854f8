/*
 * Builds a wrapping row of round colour swatch buttons from a palette and reports the swatch
 * picked by click or key through touchee. The constructor adds one button per palette entry to a
 * flow layout. marquer later restyles every button and may append one extra swatch for a value the
 * palette lacks. Key handling and the focus ring both read the "choisie" property that marquer
 * sets, so a key press emits touchee but moves nothing until marquer is called with that value.
 */
#include "widgets/pastilles_couleur.h"

#include "models/groupe_fonction.h"
#include "widgets/flow_layout.h"
#include "widgets/focus_theme.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

PastillesCouleur::PastillesCouleur(const QList<Couleur> &palette, Marque marque, int margeHaut, QWidget *parent)
    : QWidget(parent)
    , m_marque(marque)
{
    setObjectName(QStringLiteral("pastilles"));
    // It draws its own focus: the theme's ring stays off it.
    setProperty(FocusTheme::proprieteFocusPropre, true);
    // The row is the only focus stop; each swatch is NoFocus, so arrows act on the row.
    setFocusPolicy(Qt::StrongFocus);
    m_flux = new FlowLayout(this, 10, 10);
    m_flux->setContentsMargins(4, margeHaut, 4, 8);
    for (const Couleur &c : palette)
        m_pastilles.append(ajouterPastille(c));
}

QPushButton *PastillesCouleur::ajouterPastille(const Couleur &c)
{
    auto *pastille = new QPushButton(this);
    pastille->setObjectName(QStringLiteral("pastille_") + c.valeur);
    // Clicks, keys and marquer all read this property rather than the object name, so both must be
    // kept in step when the own swatch is reused.
    pastille->setProperty("couleur", c.valeur);
    pastille->setToolTip(c.libelle);
    pastille->setAccessibleName(c.libelle);
    pastille->setFixedSize(36, 36);
    // The row takes the focus as a whole; a click still chooses.
    pastille->setFocusPolicy(Qt::NoFocus);
    if (m_marque == Marque::Coche)
        pastille->setIconSize(QSize(20, 20));
    pastille->setCursor(Qt::PointingHandCursor);
    // Reading the property at click time, not capturing c.valeur, lets the reused own swatch emit
    // its current value.
    connect(pastille, &QPushButton::clicked, this,
            [this, pastille] { Q_EMIT touchee(pastille->property("couleur").toString()); });
    m_flux->addWidget(pastille);
    return pastille;
}

// Gives the first swatch whose "choisie" is true, or -1 before any marquer call or after an empty
// value.
int PastillesCouleur::indexMarque() const
{
    for (int i = 0; i < m_pastilles.size(); ++i)
        if (m_pastilles[i]->property("choisie").toBool())
            return i;
    return -1;
}

void PastillesCouleur::keyPressEvent(QKeyEvent *event)
{
    const int n = int(m_pastilles.size());
    const int actuelle = indexMarque();
    // -2 stands below every index. With no swatches indexMarque gives -1, so no modulo by zero is
    // reached, and the n > 0 test drops the result.
    int suivante = -2;
    switch (event->key()) {
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Wraps round: with 5 swatches and index 4 marked, Right gives (4+1)%5 = 0; Left from 0
        // gives (0+5-1)%5 = 4.
        suivante = actuelle < 0 ? 0 : (actuelle + 1) % n;
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
        suivante = actuelle < 0 ? n - 1 : (actuelle + n - 1) % n;
        break;
    case Qt::Key_Home:
        suivante = 0;
        break;
    case Qt::Key_End:
        suivante = n - 1;
        break;
    case Qt::Key_Space:
        // On a marked swatch Space yields actuelle, which the test below ignores; it only picks
        // when none is marked.
        suivante = actuelle < 0 ? 0 : actuelle;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // Accepted even when nothing changes, so these keys never reach the parent.
    event->accept();
    if (n > 0 && suivante >= 0 && suivante != actuelle)
        Q_EMIT touchee(m_pastilles[suivante]->property("couleur").toString());
}

void PastillesCouleur::paintEvent(QPaintEvent *)
{
    // The ring shows only while the row has focus; focusInEvent and focusOutEvent call update to
    // add or clear it.
    if (!hasFocus() || m_pastilles.isEmpty())
        return;
    const int i = indexMarque();
    // With none marked the ring circles the first swatch, the one Space would pick. A 36 px swatch
    // grows to 44 px, then is inset by 1 so the 2 px pen fits.
    const QRect r = m_pastilles[qMax(0, i)]->geometry().adjusted(-4, -4, 4, 4);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Theme::primary(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(r).adjusted(1, 1, -1, -1));
}

void PastillesCouleur::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void PastillesCouleur::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

const QList<PastillesCouleur::Couleur> &PastillesCouleur::paletteGroupes()
{
    static const QList<Couleur> couleurs{
        {QStringLiteral("FF2196F3"), QStringLiteral("Bleu")},
        {QStringLiteral("FFFF9800"), QStringLiteral("Orange")},
        {QStringLiteral("FF009688"), QStringLiteral("Sarcelle")},
        {QStringLiteral("FF9C27B0"), QStringLiteral("Violet")},
        {QStringLiteral("FFF44336"), QStringLiteral("Rouge")},
        {QStringLiteral("FF4CAF50"), QStringLiteral("Vert")},
        {QStringLiteral("FF3F51B5"), QStringLiteral("Indigo")},
        {QStringLiteral("FF795548"), QStringLiteral("Marron")},
        {QStringLiteral("FFE91E63"), QStringLiteral("Rose")},
        {QStringLiteral("FF00BCD4"), QStringLiteral("Cyan")},
        {QStringLiteral("FFFFC107"), QStringLiteral("Ambre")},
        {QStringLiteral("FFFF5722"), QStringLiteral("Orange foncé")},
    };
    return couleurs;
}

void PastillesCouleur::marquer(const QString &valeur)
{
    m_marquee = valeur;
    // An empty value counts as known: no own swatch is made, and the loop below marks none.
    bool connue = valeur.isEmpty();
    for (const QPushButton *pastille : std::as_const(m_pastilles))
        connue = connue || pastille->property("couleur").toString() == valeur;
    if (!connue) {
        // At most one own swatch exists. A later unknown value relabels it, and it stays in the
        // row even after a palette value is marked.
        if (!m_propre) {
            m_propre = ajouterPastille({valeur, QStringLiteral("Couleur actuelle")});
            m_pastilles.append(m_propre);
        }
        m_propre->setObjectName(QStringLiteral("pastille_") + valeur);
        m_propre->setProperty("couleur", valeur);
    }
    for (QPushButton *pastille : std::as_const(m_pastilles)) {
        const QString sienne = pastille->property("couleur").toString();
        const QColor c = QColor::fromRgba(GroupeFonction::couleurDepuisHex(sienne));
        const bool choisie = !valeur.isEmpty() && sienne == valeur;
        pastille->setProperty("choisie", choisie);
        // The whole sheet is rewritten on every call, so the previously chosen swatch loses its
        // border; the 18px radius is half the 36 px size.
        pastille->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 18px; border: %2; }")
                                    .arg(c.name(QColor::HexArgb),
                                         choisie ? QStringLiteral("3px solid black") : QStringLiteral("none")));
        if (m_marque == Marque::Coche) {
            pastille->setIcon(choisie ? materialIcon(QStringLiteral("check"), Qt::white, 20) : QIcon());
        } else if (choisie) {
            // A new effect, or nullptr below, replaces the previous one, so only the chosen swatch
            // glows.
            auto *lueur = new QGraphicsDropShadowEffect(pastille);
            lueur->setBlurRadius(12);
            lueur->setOffset(0, 0);
            lueur->setColor(Theme::withOpacity(c, 0.4));
            pastille->setGraphicsEffect(lueur);
        } else {
            pastille->setGraphicsEffect(nullptr);
        }
    }
    update();
}
