#include "widgets/pastilles_couleur.h"

#include "models/groupe_fonction.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QPushButton>

PastillesCouleur::PastillesCouleur(const QList<Couleur> &palette, Marque marque, int margeHaut, QWidget *parent)
    : QWidget(parent)
    , m_marque(marque)
{
    auto *flux = new FlowLayout(this, 10, 10);
    flux->setContentsMargins(0, margeHaut, 0, 8);
    for (const Couleur &c : palette) {
        auto *pastille = new QPushButton(this);
        pastille->setObjectName(QStringLiteral("pastille_") + c.valeur);
        pastille->setProperty("couleur", c.valeur);
        pastille->setToolTip(c.libelle);
        pastille->setAccessibleName(c.libelle);
        pastille->setFixedSize(36, 36);
        if (marque == Marque::Coche)
            pastille->setIconSize(QSize(20, 20));
        pastille->setCursor(Qt::PointingHandCursor);
        const QString valeur = c.valeur;
        connect(pastille, &QPushButton::clicked, this, [this, valeur] { Q_EMIT touchee(valeur); });
        flux->addWidget(pastille);
        m_pastilles.append(pastille);
    }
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
    for (QPushButton *pastille : std::as_const(m_pastilles)) {
        const QString sienne = pastille->property("couleur").toString();
        const QColor c = QColor::fromRgba(GroupeFonction::couleurDepuisHex(sienne));
        const bool choisie = !valeur.isEmpty() && sienne == valeur;
        pastille->setProperty("choisie", choisie);
        pastille->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 18px; border: %2; }")
                                    .arg(c.name(QColor::HexArgb),
                                         choisie ? QStringLiteral("3px solid black") : QStringLiteral("none")));
        if (m_marque == Marque::Coche) {
            pastille->setIcon(choisie ? materialIcon(QStringLiteral("check"), Qt::white, 20) : QIcon());
        } else if (choisie) {
            auto *lueur = new QGraphicsDropShadowEffect(pastille);
            lueur->setBlurRadius(12);
            lueur->setOffset(0, 0);
            lueur->setColor(Theme::withOpacity(c, 0.4));
            pastille->setGraphicsEffect(lueur);
        } else {
            pastille->setGraphicsEffect(nullptr);
        }
    }
}
