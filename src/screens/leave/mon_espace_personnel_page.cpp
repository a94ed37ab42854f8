/*
 * Builds the personal space of a worker account: a loading page, then a title bar with the
 * worker's name and a sign-out button, a three-destination navigation and one tab body.
 * MonEspacePersonnelPageState holds the selected tab, the day a requested leave starts on and the
 * worker read once at construction. Each change in the state emits changed, and the page's
 * actualiser redraws everything from the state. The navigation exists twice, as a side rail and as
 * a bottom bar, and placerNavigation shows one of them by width. Only one tab widget exists at a
 * time: actualiser builds a new one whenever the tab or the requested day differs from what the
 * current one was built for, and hands it the keyboard focus if the old one held it.
 */
#include "screens/leave/mon_espace_personnel_page.h"

#include "database/magasin_personnel.h"
#include "image/logo.h"
#include "screens/leave/changement_mdp_tab.h"
#include "screens/leave/demander_conge_tab.h"
#include "screens/leave/mon_agenda_tab.h"
#include "services/auth_service.h"
#include "services/tache_lancee.h"
#include "widgets/saisie_en_cours.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The destinations in navigation order. A destination's index is the tab index the state stores (0
// agenda, 1 request, 2 password), and construireNavigation names each button by that index.
const QList<TabInfo> &TabInfo::onglets()
{
    // A function-local static: built on the first call and shared by every later call.
    static const QList<TabInfo> liste = {
        {QStringLiteral("calendar_today"), QStringLiteral("Mon agenda")},
        {QStringLiteral("beach_access"), QStringLiteral("Demander congé")},
        {QStringLiteral("lock_reset"), QStringLiteral("Mot de passe")},
    };
    return liste;
}

// Without a host, one is made for no widget, so the state can run with no window.
MonEspacePersonnelPageState::MonEspacePersonnelPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_chargement(this)
{
}

QString MonEspacePersonnelPageState::nomTravailleur() const
{
    // Without a worker the name is empty, and actualiser then hides the name label.
    if (!m_travailleur)
        return {};
    return m_travailleur->prenom() + QLatin1Char(' ') + m_travailleur->nom();
}

QCoro::Task<void> MonEspacePersonnelPageState::chargerTravailleur()
{
    // The worker id of the signed-in account. It is none when nobody is signed in or when the
    // account has no worker.
    const auto &compte = AuthService::instance().utilisateurCourant();
    const std::optional<QString> id = compte ? compte->travailleurId() : std::nullopt;
    // The failure is shown in place of the tabs that need the worker, not in a bar.
    co_await m_chargement.charger<std::optional<Travailleur>>(
        [id]() -> QCoro::Task<std::optional<Travailleur>> {
            // An account without a worker id loads as a success with no worker, not as a failure,
            // so no error text is set.
            if (!id || id->isEmpty())
                co_return std::nullopt;
            // Deleted or archived workers too: the fetch by id does not filter them.
            co_return co_await MagasinPersonnel::instance().getTravailleur(*id);
        },
        [this](std::optional<Travailleur> travailleur) {
            m_travailleur = std::move(travailleur);
            // Clearing the error lets a later successful read replace an earlier failure's
            // message.
            m_erreur.reset();
            Q_EMIT changed();
        },
        [this](const QString &) {
            // On failure the worker is dropped and the error text is set. actualiser then shows
            // that text in place of the agenda and request tabs, while the password tab is still
            // built.
            m_travailleur.reset();
            m_erreur = QStringLiteral("Impossible de lire votre fiche de travailleur. Déconnectez-vous et réessayez.");
            Q_EMIT changed();
        });
}

void MonEspacePersonnelPageState::selectionnerOnglet(int index)
{
    // Selecting the tab already selected emits nothing, so the shown tab is not rebuilt.
    if (index == m_onglet)
        return;
    m_onglet = index;
    Q_EMIT changed();
}

void MonEspacePersonnelPageState::ouvrirDemandeConge(QDate jour)
{
    // The day and the tab both change before the single changed signal, so actualiser builds the
    // request tab once, already on that day. When the request tab is already shown with another
    // day, the new day alone makes it rebuild.
    m_dateDebutDemande = jour;
    m_onglet = 1;
    Q_EMIT changed();
}

MonEspacePersonnelPage::MonEspacePersonnelPage(QWidget *parent)
    : QWidget(parent), m_state(new MonEspacePersonnelPageState(HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("monEspacePersonnel"));
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    m_pages = new QStackedWidget(this);
    racine->addWidget(m_pages);
    // Page 0 of the stack is the spinner shown while loading. m_contenu, added last, is the page
    // with the bar, the navigation and the tab.
    m_pages->addWidget(ProgressIndicator::centred(m_pages));

    m_contenu = new QWidget(m_pages);
    auto *colonne = new QVBoxLayout(m_contenu);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);

    auto *barre = new TitleBar(QString(), m_contenu);
    barre->ensurePolished();
    barre->setColours(Theme::primary(), Qt::white);
    auto *titre = new QWidget;
    auto *ligneTitre = new QHBoxLayout(titre);
    ligneTitre->setContentsMargins(0, 0, 0, 0);
    ligneTitre->setSpacing(10);
    auto *repli = new Etiquette;
    repli->setObjectName(QStringLiteral("logoRepli"));
    repli->setPixmap(materialPixmap(QStringLiteral("restaurant"), Qt::white, 28, devicePixelRatioF()));
    ligneTitre->addWidget(logoImageSurFonce(34, repli));
    auto *textes = new QVBoxLayout;
    textes->setSpacing(0);
    auto *application = new Etiquette(QStringLiteral("App Brelvane"), titre);
    application->setObjectName(QStringLiteral("titre"));
    application->setStyleSheet(QStringLiteral("color: white; font-weight: bold; font-size: 16px;"));
    textes->addWidget(application);
    m_nom = new Etiquette(titre);
    m_nom->setObjectName(QStringLiteral("nomTravailleur"));
    m_nom->setStyleSheet(QStringLiteral("color: white; font-size: 12px;"));
    textes->addWidget(m_nom);
    ligneTitre->addLayout(textes);
    ligneTitre->addStretch(1);
    barre->setTitleWidget(titre);
    m_deconnexion = barre->addAction(QStringLiteral("logout"), QStringLiteral("Déconnexion"));
    m_deconnexion->setObjectName(QStringLiteral("deconnexion"));
    // The slot captures the host, not the page itself.
    connect(m_deconnexion, &QToolButton::clicked, this, [hote = m_state->hote()]() {
        // The root window answers with a fresh sign-in screen alone: going back cannot
        // return here. A request or a password half typed is not lost without a question.
        lancer([](std::shared_ptr<HotePage> hote) -> QCoro::Task<> {
            // Sign-out happens only when quitterLesEcrans resolves to true. Otherwise the account
            // stays signed in and the page is left as it is.
            if (co_await quitterLesEcrans(hote))
                AuthService::instance().deconnecter();
        }(hote));
    });
    colonne->addWidget(barre);

    auto *milieu = new QHBoxLayout;
    milieu->setContentsMargins(0, 0, 0, 0);
    milieu->setSpacing(0);
    // Both navigations are built up front: the rail beside the body and the bottom bar under it.
    m_rail = construireNavigation(true);
    m_rail->setObjectName(QStringLiteral("rail"));
    milieu->addWidget(m_rail);
    auto *trait = new QFrame(m_contenu);
    trait->setFrameShape(QFrame::VLine);
    trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
    m_separateur = trait;
    milieu->addWidget(trait);
    m_placeCorps = new QWidget(m_contenu);
    auto *corps = new QVBoxLayout(m_placeCorps);
    corps->setContentsMargins(0, 0, 0, 0);
    milieu->addWidget(m_placeCorps, 1);
    colonne->addLayout(milieu, 1);
    m_barreBas = construireNavigation(false);
    m_barreBas->setObjectName(QStringLiteral("barreBas"));
    colonne->addWidget(m_barreBas);
    m_pages->addWidget(m_contenu);

    // Connected before the first actualiser and before the load starts, so the load's changed
    // signal reaches the page.
    connect(m_state, &MonEspacePersonnelPageState::changed, this, &MonEspacePersonnelPage::actualiser);
    placerNavigation();
    actualiser();
    // lancer starts the coroutine without waiting for it, so the constructor returns while the
    // worker is still being read.
    lancer(m_state->chargerTravailleur());
}

QWidget *MonEspacePersonnelPage::construireNavigation(bool verticale)
{
    auto *nav = new QWidget(m_contenu);
    // The rail stacks its buttons vertically; the bottom bar lays them side by side.
    QBoxLayout *boite = verticale ? static_cast<QBoxLayout *>(new QVBoxLayout(nav))
                                  : static_cast<QBoxLayout *>(new QHBoxLayout(nav));
    boite->setContentsMargins(4, 8, 4, 8);
    boite->setSpacing(6);
    const QList<TabInfo> &onglets = TabInfo::onglets();
    for (int i = 0; i < onglets.size(); ++i) {
        auto *b = new QToolButton(nav);
        // The object name carries the tab index, and actualiser finds the button back by that name
        // to set its checked mark.
        b->setObjectName(QStringLiteral("destination_%1").arg(i));
        b->setText(onglets.at(i).libelle);
        b->setIcon(materialIcon(onglets.at(i).icone, Theme::primary()));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setIconSize(QSize(24, 24));
        // Rail buttons are at least 88 px wide. Bottom-bar buttons expand, so the three share the
        // width.
        b->setMinimumWidth(verticale ? 88 : 0);
        b->setSizePolicy(verticale ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setStyleSheet(QStringLiteral("QToolButton { padding: 6px; border-radius: 12px; }"
                                        "QToolButton:checked { background: %1; font-weight: bold; }")
                             .arg(Theme::primaryContainer().name()));
        // A click only reaches the state. The checked mark is set later by actualiser from the
        // state, which keeps both navigations in step.
        connect(b, &QToolButton::clicked, m_state, [s = m_state, i]() { s->selectionnerOnglet(i); });
        boite->addWidget(b);
    }
    // The stretch keeps the rail's buttons packed at the top.
    if (verticale)
        boite->addStretch(1);
    return nav;
}

void MonEspacePersonnelPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Run on every resize, so crossing largeurRail swaps the rail for the bottom bar and back.
    placerNavigation();
}

void MonEspacePersonnelPage::placerNavigation()
{
    // For example, 600 px wide shows the rail and its separator, while 599 px shows the bottom
    // bar.
    const bool rail = width() >= largeurRail;
    m_rail->setVisible(rail);
    m_separateur->setVisible(rail);
    m_barreBas->setVisible(!rail);
}

void MonEspacePersonnelPage::actualiser()
{
    // While loading, only the spinner page shows. The name, the navigation and the tab are left
    // untouched until the next change.
    if (m_state->chargement()) {
        m_pages->setCurrentIndex(0);
        return;
    }
    m_pages->setCurrentWidget(m_contenu);
    const QString nom = m_state->nomTravailleur();
    m_nom->setText(nom);
    m_nom->setVisible(!nom.isEmpty());

    const int index = m_state->ongletSelectionne();
    // Any other index falls back to the agenda; for example, 5 shows tab 0.
    const int affiche = (index == 1 || index == 2) ? index : 0;
    // Both navigations are marked, the hidden one too, so a later resize shows the right button
    // checked.
    for (QWidget *nav : {m_rail, m_barreBas}) {
        for (int i = 0; i < TabInfo::onglets().size(); ++i) {
            if (auto *b = nav->findChild<QToolButton *>(QStringLiteral("destination_%1").arg(i)))
                b->setChecked(i == affiche);
        }
    }
    // Only the selected tab exists: a new tab, or a new requested day, gives a fresh one.
    if (m_construit && m_ongletConstruit == affiche
        && (affiche != 1 || m_jourConstruit == m_state->dateDebutDemande()))
        return;
    // The day is only compared for tab 1, so a changed day never rebuilds the agenda or the
    // password tab.
    m_construit = true;
    m_ongletConstruit = affiche;
    m_jourConstruit = m_state->dateDebutDemande();
    // A tab rebuilt while it holds the focus (a day chosen in the agenda opens the request)
    // hands it to the new tab: hidden, the old one would pass it on along the chain, to the
    // sign-out.
    QWidget *focus = QApplication::focusWidget();
    // True when the focus is on the old tab itself or on any widget inside it.
    const bool tenait = m_onglet && focus && (focus == m_onglet || m_onglet->isAncestorOf(focus));
    // The focus is parked on the body holder before the old tab is hidden.
    if (tenait)
        m_placeCorps->setFocus(Qt::OtherFocusReason);
    // Later: the old tab may be the one whose signal brought us here.
    if (m_onglet) {
        // Hidden and taken out of the layout at once, but only deleted later by the event loop.
        m_onglet->hide();
        m_placeCorps->layout()->removeWidget(m_onglet);
        m_onglet->deleteLater();
    }
    QWidget *onglet = nullptr;
    // The error label replaces tabs 0 and 1 only. The password tab needs the account's id, not the
    // worker.
    if (m_state->erreur() && affiche != 2) {
        auto *erreur = new Etiquette(*m_state->erreur());
        erreur->setObjectName(QStringLiteral("erreur"));
        erreur->setAlignment(Qt::AlignCenter);
        erreur->setWordWrap(true);
        erreur->setStyleSheet(QStringLiteral("color: " THEME_CSS_ERROR ";"));
        onglet = erreur;
    } else if (affiche == 1) {
        onglet = new DemanderCongeTab(m_state->travailleur(), m_state->dateDebutDemande());
    } else if (affiche == 2) {
        const auto &compte = AuthService::instance().utilisateurCourant();
        // Without a signed-in account, the password tab gets an empty id.
        onglet = new ChangementMdpTab(compte ? compte->id() : QString());
    } else {
        // The agenda's callback may outlive the state; the QPointer turns it into a no-op then.
        QPointer<MonEspacePersonnelPageState> etat(m_state);
        onglet = new MonAgendaTab(m_state->travailleur(), [etat](QDate jour) {
            if (etat)
                etat->ouvrirDemandeConge(jour);
        });
    }
    m_onglet = onglet;
    m_placeCorps->layout()->addWidget(onglet);
    // The focus is handed over only if it is still on the holder, that is, if nothing else took it
    // meanwhile.
    if (tenait && QApplication::focusWidget() == m_placeCorps) {
        // The tab is shown before it is focused, as a hidden widget cannot take the focus.
        onglet->show();
        if (auto *demande = qobject_cast<DemanderCongeTab *>(onglet))
            demande->prendreFocus();
        else if (auto *agenda = qobject_cast<MonAgendaTab *>(onglet))
            agenda->prendreFocus();
        else
            for (QWidget *w = onglet->nextInFocusChain(); w != onglet && onglet->isAncestorOf(w); w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(onglet) && w->isEnabled()) {
                    // For the password tab or the error label, the first widget inside the tab
                    // along the focus chain that takes Tab focus, is visible and is enabled gets
                    // the focus. If there is none, the focus stays on the holder.
                    w->setFocus(Qt::TabFocusReason);
                    break;
                }
    }
}
