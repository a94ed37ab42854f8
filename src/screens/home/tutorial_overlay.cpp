#include "screens/home/tutorial_overlay.h"

#include "database/database_helper.h"
#include "widgets/material_icon.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <array>

namespace {

struct PageTutoriel
{
    const char *icone;
    const char *titre;
    const char *texte;
};

const std::array<PageTutoriel, 7> &pages()
{
    static const std::array<PageTutoriel, 7> liste{{
        {"groups", "Bienvenue dans Tavelin",
         "L'accueil présente vos groupes de fonction sous forme de cartes, avec le nombre de "
         "travailleurs de chacun. Le nombre de colonnes se choisit en haut à droite."},
        {"touch_app", "Pointer un travailleur",
         "Touchez la carte d'un groupe pour ouvrir sa liste de travailleurs, puis touchez un "
         "travailleur pour enregistrer son arrivée, ses pauses ou sa fin de journée."},
        {"edit_note", "Pointage manuel",
         "Le bouton « Pointage manuel » d'une carte permet de saisir un pointage à l'heure de "
         "votre choix, pour un travailleur ou pour tout le groupe."},
        {"menu", "Le menu",
         "Le bouton en haut à gauche ouvre le menu : travailleurs, groupes, tableau de bord, "
         "historique, paramètres et déconnexion, selon vos droits."},
        {"event_busy", "Congés et absences",
         "Planifiez les absences et traitez les demandes de congé depuis « Congés & Absences » "
         "et « Approbation des congés »."},
        {"file_download", "Historique et exports",
         "« Historique & Export » affiche les heures prestées sur une période et les exporte "
         "en CSV, Excel ou PDF dans votre dossier Documents."},
        {"sync", "Synchronisation et hors ligne",
         "Tavelin fonctionne aussi sans réseau : les données restent sur ce poste et partent "
         "vers le serveur dès qu'il répond. Le bandeau du bas indique « Connecté » ou "
         "« Hors ligne »."},
    }};
    return liste;
}

} // namespace

int TutorialOverlay::nombrePages()
{
    return int(pages().size());
}

TutorialOverlay::TutorialOverlay(QWidget *parent) : OverlayPanel(Placement::Centre, parent)
{
    setObjectName(QStringLiteral("tutoriel"));
    setBarrierDismissible(false);
    setBarrierColour(QColor(0, 0, 0, 200));
    // As wide as the stack allows.
    setPanelWidth(100000);

    auto *colonne = panelLayout();
    colonne->setSpacing(16);
    m_position = new QLabel(panel());
    m_position->setObjectName(QStringLiteral("position"));
    m_position->setAlignment(Qt::AlignRight);
    m_position->setStyleSheet(QStringLiteral("color: #757575;"));
    colonne->addWidget(m_position);
    // The large hint makes the panel take the stack's whole height; it shrinks freely.
    colonne->addSpacerItem(new QSpacerItem(0, 10000, QSizePolicy::Minimum, QSizePolicy::Expanding));

    m_icone = new QLabel(panel());
    m_icone->setAlignment(Qt::AlignCenter);
    colonne->addWidget(m_icone);
    m_titre = new QLabel(panel());
    m_titre->setObjectName(QStringLiteral("titre"));
    m_titre->setAlignment(Qt::AlignCenter);
    m_titre->setWordWrap(true);
    QFont f = m_titre->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    m_titre->setFont(f);
    colonne->addWidget(m_titre);
    m_texte = new QLabel(panel());
    m_texte->setObjectName(QStringLiteral("texte"));
    m_texte->setAlignment(Qt::AlignCenter);
    m_texte->setWordWrap(true);
    QFont t = m_texte->font();
    t.setPointSizeF(t.pointSizeF() * 1.15);
    m_texte->setFont(t);
    // Full width (an alignment flag would squeeze the wrapped text); the margins narrow it.
    m_texte->setContentsMargins(48, 0, 48, 0);
    colonne->addWidget(m_texte);
    colonne->addSpacerItem(new QSpacerItem(0, 10000, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *boutons = new QHBoxLayout;
    m_terminer = new QPushButton(QStringLiteral("Terminer"), panel());
    m_terminer->setObjectName(QStringLiteral("terminer"));
    m_precedent = new QPushButton(QStringLiteral("Précédent"), panel());
    m_precedent->setObjectName(QStringLiteral("precedent"));
    m_suivant = new QPushButton(QStringLiteral("Suivant"), panel());
    m_suivant->setObjectName(QStringLiteral("suivant"));
    for (QPushButton *b : {m_terminer, m_precedent, m_suivant})
        b->setCursor(Qt::PointingHandCursor);
    ModalDialog::styleButton(m_precedent, ModalDialog::ButtonStyle::Text);
    ModalDialog::styleButton(m_suivant, ModalDialog::ButtonStyle::Filled);
    boutons->addWidget(m_terminer);
    boutons->addStretch(1);
    boutons->addWidget(m_precedent);
    boutons->addWidget(m_suivant);
    colonne->addLayout(boutons);

    connect(m_precedent, &QPushButton::clicked, this, &TutorialOverlay::precedent);
    connect(m_suivant, &QPushButton::clicked, this, &TutorialOverlay::suivant);
    connect(m_terminer, &QPushButton::clicked, this, &TutorialOverlay::terminer);
    afficherPage();
}

void TutorialOverlay::suivant()
{
    if (m_page + 1 >= nombrePages())
        return;
    ++m_page;
    afficherPage();
}

void TutorialOverlay::precedent()
{
    if (m_page == 0)
        return;
    --m_page;
    afficherPage();
}

void TutorialOverlay::terminer()
{
    done(true);
}

void TutorialOverlay::afficherPage()
{
    const PageTutoriel &p = pages()[std::size_t(m_page)];
    m_icone->setPixmap(materialPixmap(QString::fromLatin1(p.icone), Theme::primary(), 72, devicePixelRatioF()));
    m_titre->setText(QString::fromUtf8(p.titre));
    m_texte->setText(QString::fromUtf8(p.texte));
    m_position->setText(QStringLiteral("%1 / %2").arg(m_page + 1).arg(nombrePages()));
    const bool derniere = m_page + 1 == nombrePages();
    m_precedent->setEnabled(m_page > 0);
    m_suivant->setVisible(!derniere);
    // On the last page "Terminer" becomes the main button.
    ModalDialog::styleButton(m_terminer, derniere ? ModalDialog::ButtonStyle::Filled
                                                  : ModalDialog::ButtonStyle::Text);
    if (derniere)
        m_terminer->setFocus();
}

QCoro::Task<void> TutorialOverlay::ouvrir(QPointer<QWidget> contexte)
{
    if (!contexte || !contexte->isVisible())
        co_return;
    auto *tutoriel = new TutorialOverlay;
    const QVariant ferme = co_await tutoriel->exec(contexte.data());
    // Only a tour closed by its button counts as seen (not one torn down with the window).
    if (ferme.toBool())
        co_await DatabaseHelper::instance().setParametre(cleVue(), QStringLiteral("1"));
}

QCoro::Task<void> TutorialOverlay::showIfFirstLaunch(QPointer<QWidget> contexte)
{
    const std::optional<QString> vue = co_await DatabaseHelper::instance().getParametre(cleVue());
    if (vue && *vue == QStringLiteral("1"))
        co_return;
    co_await ouvrir(contexte);
}

QCoro::Task<void> TutorialOverlay::showForced(QPointer<QWidget> contexte)
{
    co_await ouvrir(contexte);
}
