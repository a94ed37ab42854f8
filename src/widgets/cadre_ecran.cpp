/*
 * Helpers that assemble recurring parts of a screen: the title-bar column, a loading stack, a
 * vertical scroll area, a two-tab bar with a count badge, an empty-list placeholder, and a
 * deferred layout clear. The widgets they create are given the parent passed in, so Qt's parent
 * ownership frees them. zoneDefilante relies on arretSiRienDAutre to decide whether the area
 * itself takes Tab focus.
 */
#include "widgets/cadre_ecran.h"

#include "widgets/badge.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/title_bar.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

CadreEcran cadreEcran(QWidget *ecran, const QString &titre, QColor fond)
{
    auto *racine = new QVBoxLayout(ecran);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    auto *barre = new TitleBar(titre, ecran);
    // Polished first: a colour set on a bar not yet polished is not drawn.
    barre->ensurePolished();
    barre->setColours(fond, Qt::white);
    barre->setBackButton();
    racine->addWidget(barre);
    return {racine, barre};
}

QStackedWidget *corpsAvecChargement(QWidget *parent)
{
    auto *corps = new QStackedWidget(parent);
    // The ring is the first page added, so it is the current page until the caller switches to
    // page 1.
    corps->addWidget(ProgressIndicator::centred(corps));
    return corps;
}

QScrollArea *zoneDefilante(QWidget *parent)
{
    auto *zone = new QScrollArea(parent);
    zone->setFrameShape(QFrame::NoFrame);
    zone->setWidgetResizable(true);
    zone->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    arretSiRienDAutre(zone);
    return zone;
}

void arretSiRienDAutre(QScrollArea *zone)
{
    // The QPointer makes the lambda do nothing once the area is gone.
    const auto regler = [z = QPointer<QScrollArea>(zone)] {
        if (!z)
            return;
        // There is something to scroll when either bar's maximum is above 0, that is, when the
        // content is larger than the viewport.
        const bool defile = z->verticalScrollBar()->maximum() > 0 || z->horizontalScrollBar()->maximum() > 0;
        bool controles = false;
        if (const QWidget *contenu = z->widget()) {
            const QList<QWidget *> dedans = contenu->findChildren<QWidget *>();
            // A control is any descendant of the content whose focus policy includes TabFocus, as
            // StrongFocus and WheelFocus do.
            controles = std::any_of(dedans.cbegin(), dedans.cend(),
                                    [](const QWidget *w) { return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus; });
        }
        // For example, long read-only text gives defile true and no control, so the area takes
        // focus and the arrow keys scroll it. A form with line edits leaves the area out of the
        // Tab chain.
        z->setFocusPolicy(defile && !controles ? Qt::StrongFocus : Qt::NoFocus);
    };
    // The area starts out of the Tab chain. The decision is recomputed only when either bar's
    // range changes.
    zone->setFocusPolicy(Qt::NoFocus);
    QObject::connect(zone->verticalScrollBar(), &QScrollBar::rangeChanged, zone, regler);
    QObject::connect(zone->horizontalScrollBar(), &QScrollBar::rangeChanged, zone, regler);
}

OngletsCompteur ongletsCompteur(QWidget *parent, const QString &icone0, const QString &texte0, const QString &icone1,
                                const QString &texte1, const QString &nomBadge)
{
    auto *onglets = new QTabBar(parent);
    onglets->setObjectName(QStringLiteral("onglets"));
    onglets->setExpanding(true);
    onglets->addTab(materialIcon(icone0), texte0);
    onglets->addTab(materialIcon(icone1), texte1);
    auto *badge = new CountBadge(0, onglets);
    badge->setObjectName(nomBadge);
    // The badge sits at the right of tab 0 and stays hidden while its count is 0.
    onglets->setTabButton(0, QTabBar::RightSide, badge);
    return {onglets, badge};
}

void viderPlusTard(QLayout *layout)
{
    // Taking item 0 until takeAt returns null empties the layout from the front. Each layout item
    // is deleted here; its widget only later, through deleteLater.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

QWidget *etatVide(const QString &icone, const QString &texte, QWidget *parent)
{
    const QColor gris(0xFF9E9E9E);
    auto *vide = new QWidget(parent);
    auto *colonne = new QVBoxLayout(vide);
    // The stretches above and below centre the icon and text vertically.
    colonne->addStretch(1);
    auto *image = new Etiquette(vide);
    image->setPixmap(materialPixmap(icone, gris, 64, vide->devicePixelRatioF()));
    colonne->addWidget(image, 0, Qt::AlignHCenter);
    auto *libelle = new Etiquette(texte, vide);
    libelle->setObjectName(QStringLiteral("vide"));
    libelle->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 15px;"));
    colonne->addWidget(libelle, 0, Qt::AlignHCenter);
    colonne->addStretch(1);
    return vide;
}
