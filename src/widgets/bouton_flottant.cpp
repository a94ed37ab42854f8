/*
 * Creates a 56-pixel round-cornered tool button on a screen and keeps it in the screen's
 * bottom-right corner. boutonFlottant only builds the button. placerBoutonFlottant positions it.
 * garderBoutonFlottantDansLeCoin attaches a filter object, parented to the button, that positions
 * it again on every resize of the screen.
 */
#include "widgets/bouton_flottant.h"

#include "widgets/material_icon.h"

#include <QEvent>
#include <QPointer>
#include <QToolButton>

namespace {

// Lives as the button's child: goes with it.
class SuiviCoin : public QObject
{
public:
    SuiviCoin(QToolButton *bouton, QWidget *ecran) : QObject(bouton), m_bouton(bouton), m_ecran(ecran)
    {
        ecran->installEventFilter(this);
    }

    bool eventFilter(QObject *objet, QEvent *event) override
    {
        if (objet == m_ecran && event->type() == QEvent::Resize)
            placerBoutonFlottant(m_bouton, m_ecran);
        // Returning false lets the screen still handle its own resize.
        return false;
    }

private:
    QToolButton *m_bouton;
    QPointer<QWidget> m_ecran;
};

} // namespace

QToolButton *boutonFlottant(QWidget *ecran, const QString &nom, const QString &texte, const QString &icone,
                            QColor couleur)
{
    auto *bouton = new QToolButton(ecran);
    bouton->setObjectName(nom);
    // Found so by the tests that check the room left under it.
    bouton->setProperty("boutonFlottant", true);
    bouton->setToolTip(texte);
    bouton->setAccessibleName(texte);
    bouton->setIcon(materialIcon(icone, Qt::white, 26));
    bouton->setIconSize(QSize(26, 26));
    bouton->setFixedSize(56, 56);
    bouton->setCursor(Qt::PointingHandCursor);
    bouton->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }")
                              .arg(couleur.name(QColor::HexArgb)));
    return bouton;
}

void placerBoutonFlottant(QToolButton *bouton, const QWidget *ecran)
{
    if (!bouton)
        return;
    // The button sits 20 pixels from the right edge and 76 above the bottom, so a 56-high button
    // leaves a 20-pixel gap beneath it.
    bouton->move(ecran->width() - bouton->width() - 20, ecran->height() - hauteurBoutonFlottant);
    bouton->raise();
}

void garderBoutonFlottantDansLeCoin(QToolButton *bouton, QWidget *ecran)
{
    // The filter is the button's child, so it is deleted with the button.
    new SuiviCoin(bouton, ecran);
}
