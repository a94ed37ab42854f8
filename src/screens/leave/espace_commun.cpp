#include "screens/leave/espace_commun.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace Espace {

QLocale francais()
{
    return QLocale(QLocale::French, QLocale::France);
}

QString titreMois(QDate mois)
{
    return francais().toString(mois, QStringLiteral("MMMM yyyy"));
}

QList<QDate> joursDeLaGrille(QDate mois)
{
    const QDate premier(mois.year(), mois.month(), 1);
    const QDate dernier = premier.addMonths(1).addDays(-1);
    const QDate lundi = premier.addDays(-(premier.dayOfWeek() - 1));
    QList<QDate> jours;
    for (int rangee = 0; rangee < 6; ++rangee) {
        const QDate debut = lundi.addDays(7 * rangee);
        if (rangee >= 4 && debut > dernier)
            break;
        for (int j = 0; j < 7; ++j)
            jours << debut.addDays(j);
    }
    return jours;
}

QDate moisDecale(QDate mois, int decalage)
{
    return QDate(mois.year(), mois.month(), 1).addMonths(decalage);
}

CaseJourBouton::CaseJourBouton(const CaseJour &apparence, QWidget *parent)
    : QAbstractButton(parent), m_case(apparence)
{
    setObjectName(QStringLiteral("jour_") + apparence.jour.toString(QStringLiteral("yyyy-MM-dd")));
    setText(QString::number(apparence.jour.day()));
    setToolTip(apparence.infobulle);
    setEnabled(apparence.touchable);
    setCursor(apparence.touchable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CaseJourBouton::sizeHint() const
{
    return QSize(40, 44);
}

QSize CaseJourBouton::minimumSizeHint() const
{
    return QSize(28, 44);
}

void CaseJourBouton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF zone = QRectF(rect()).adjusted(2, 2, -2, -2);
    QPainterPath forme;
    forme.addRoundedRect(zone, 8, 8);
    if (m_case.fond.isValid())
        p.fillPath(forme, m_case.fond);
    if (m_case.bordure.isValid() && m_case.largeurBordure > 0) {
        p.setPen(QPen(m_case.bordure, m_case.largeurBordure));
        p.drawPath(forme);
    }
    QFont f = font();
    f.setBold(m_case.gras);
    p.setFont(f);
    p.setPen(m_case.couleurNumero.isValid() ? m_case.couleurNumero : QColor(Teinte::presqueNoir));
    const QRectF haut(zone.left(), zone.top(), zone.width(), zone.height() * 0.62);
    p.drawText(haut, Qt::AlignHCenter | Qt::AlignBottom, text());

    // Marks under the number, side by side.
    QList<std::pair<QString, QColor>> marques;
    if (m_case.etoile)
        marques << std::pair{QStringLiteral("★"), QColor(Teinte::rouge500)};
    if (m_case.plus)
        marques << std::pair{QStringLiteral("+"), QColor(Teinte::bleu400)};
    const qreal ligne = zone.top() + zone.height() * 0.66;
    if (m_case.point.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_case.point);
        p.drawEllipse(QPointF(zone.center().x(), ligne + 4), 2.5, 2.5);
    }
    if (!marques.isEmpty()) {
        QFont petite = font();
        petite.setPointSizeF(petite.pointSizeF() * 0.75);
        petite.setBold(true);
        p.setFont(petite);
        const qreal pas = 12;
        qreal x = zone.center().x() - pas * marques.size() / 2.0;
        for (const auto &[signe, couleur] : marques) {
            p.setPen(couleur);
            p.drawText(QRectF(x, ligne, pas, zone.bottom() - ligne), Qt::AlignCenter, signe);
            x += pas;
        }
    }
}

GrilleJours::GrilleJours(const QStringList &entetes, const QList<CaseJour> &cases, QWidget *parent)
    : QWidget(parent)
{
    auto *grille = new QGridLayout(this);
    grille->setContentsMargins(0, 0, 0, 0);
    grille->setSpacing(2);
    for (int c = 0; c < entetes.size(); ++c) {
        auto *entete = new QLabel(entetes.at(c), this);
        entete->setAlignment(Qt::AlignCenter);
        QPalette pal = entete->palette();
        pal.setColor(QPalette::WindowText, QColor(Teinte::gris700));
        entete->setPalette(pal);
        grille->addWidget(entete, 0, c);
    }
    for (int i = 0; i < cases.size(); ++i) {
        auto *bouton = new CaseJourBouton(cases.at(i), this);
        grille->addWidget(bouton, 1 + i / 7, i % 7);
        const QDate jour = cases.at(i).jour;
        connect(bouton, &QAbstractButton::clicked, this, [this, jour]() { Q_EMIT jourTouche(jour); });
    }
}

CaseJourBouton *GrilleJours::caseDu(QDate jour) const
{
    return findChild<CaseJourBouton *>(QStringLiteral("jour_") + jour.toString(QStringLiteral("yyyy-MM-dd")));
}

void afficher(QWidget *hote, const Message &message)
{
    if (!hote)
        return;
    SnackBar::show(hote, message.texte, message.genre);
}

} // namespace Espace
