/*
 * Shows one worker's clockings for one day as a bottom sheet over the roster, and lets the user
 * clock, undo the last clocking or correct a time. Every write goes through the roster's
 * TravaileursPageState: the sheet sets m_occupe, refreshes, awaits the write, reads the day again
 * with relire and refreshes once more, so its controls stay disabled in between. construireJour
 * builds either a leave box, when m_absence is set, or the grid of clocking buttons, while
 * actualiser redraws the chip, the button states and the list from m_pointages. Presses first
 * check whether now falls on another day than the sheet's and, if so, move the sheet there before
 * acting. SaisieHeureDialog is the HH:MM entry used to correct a time.
 */
#include "screens/clocking/feuille_pointage.h"

#include "database/magasin_conges.h"
#include "database/magasin_pointages.h"
#include "screens/clocking/travailleurs_page.h"
#include "services/dev_mode.h"
#include "services/regles_pointage.h"
#include "services/resultat.h"
#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/avatar.h"
#include "widgets/etiquette.h"
#include "widgets/genres.h"
#include "widgets/material_icon.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Colour as "#rrggbb" with alpha dropped, for style sheets.
QString hex(QRgb couleur)
{
    return QColor::fromRgba(couleur).name(QColor::HexRgb);
}

// Colour with an opacity, e.g. 0.15 gives "rgba(r,g,b,0.15)", used for the chip's tinted
// background.
QString rgba(QRgb couleur, double opacite)
{
    const QColor c = QColor::fromRgba(couleur);
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(opacite);
}

} // namespace

// The sheet starts on the day of ouverture; a null roster still lets it display, but every action
// below returns at once without one.
FeuillePointage::FeuillePointage(TravaileursPageState *roster, Travailleur travailleur, DateHeure ouverture,
                                 QList<Pointage> pointages, std::optional<Absence> absence, QWidget *parent)
    : BottomSheet(parent),
      m_roster(roster),
      m_travailleur(std::move(travailleur)),
      m_jour(ouverture),
      m_pointages(std::move(pointages)),
      m_absence(std::move(absence))
{
    setObjectName(QStringLiteral("feuillePointage"));
    auto *contenu = contentLayout();

    // Header: avatar, name and day, status chip, history.
    auto *entete = new QHBoxLayout;
    entete->setSpacing(12);
    // Without a roster the avatar falls back to grey.
    const QColor couleurGroupe = roster ? roster->couleurGroupe() : QColor::fromRgba(Theme::grey500);
    entete->addWidget(new InitialsAvatar(m_travailleur.initiales(), Theme::withOpacity(couleurGroupe, 0.8), 48, panel()));
    auto *identite = new QVBoxLayout;
    auto *nom = new Etiquette(m_travailleur.prenom() + QLatin1Char(' ') + m_travailleur.nom(), panel());
    nom->setObjectName(QStringLiteral("nomTravailleur"));
    QFont f = nom->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    nom->setFont(f);
    identite->addWidget(nom);
    m_date = new Etiquette(panel());
    m_date->setObjectName(QStringLiteral("jour"));
    m_date->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    identite->addWidget(m_date);
    entete->addLayout(identite, 1);

    m_puce = new QPushButton(panel());
    m_puce->setObjectName(QStringLiteral("puceStatut"));
    // The chip undoes the last clocking after a confirmation; actualiser enables it only when
    // there is something to undo.
    connect(m_puce, &QPushButton::clicked, this, [this] { lancer(annulerDernier(true)); });
    entete->addWidget(m_puce);

    auto *historique = new QToolButton(panel());
    historique->setObjectName(QStringLiteral("historique"));
    historique->setToolTip(QStringLiteral("Historique"));
    historique->setIcon(materialIcon(QStringLiteral("bar_chart"), Qt::white));
    historique->setIconSize(QSize(22, 22));
    historique->setFixedSize(40, 40);
    historique->setStyleSheet(QStringLiteral("QToolButton { background: " THEME_CSS_TEAL "; border: none; border-radius: 20px; }"));
    // History closes the sheet with resultatHistorique, for the caller to act on.
    connect(historique, &QToolButton::clicked, this, [this] { done(resultatHistorique()); });
    entete->addWidget(historique);
    contenu->addLayout(entete);

    m_zoneJour = new QVBoxLayout;
    m_zoneJour->setContentsMargins(0, 0, 0, 0);
    contenu->addLayout(m_zoneJour);
    // The day zone is its own layout so construireJour can swap the leave box and the buttons in
    // place when the sheet moves to another day.
    construireJour();

    auto *trait = new QFrame(panel());
    trait->setFrameShape(QFrame::HLine);
    trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
    m_separateur = trait;
    contenu->addWidget(trait);

    auto *defilement = new QScrollArea(panel());
    arretSiRienDAutre(defilement);
    defilement->setFrameShape(QFrame::NoFrame);
    defilement->setWidgetResizable(true);
    // The list scrolls beyond 180 pixels, so the sheet does not grow on days with many clockings.
    defilement->setMaximumHeight(180);
    m_liste = new QWidget(defilement);
    m_liste->setObjectName(QStringLiteral("listePointages"));
    m_listeLayout = new QVBoxLayout(m_liste);
    m_listeLayout->setContentsMargins(0, 0, 0, 0);
    m_listeLayout->setSpacing(2);
    defilement->setWidget(m_liste);
    contenu->addWidget(defilement);
    // The scroll area is found again through this property, as only m_liste is kept as a field;
    // actualiser hides it on a day without clockings.
    m_liste->setProperty("defilement", QVariant::fromValue<QObject *>(defilement));

    m_annulerDernier = new QPushButton(materialIcon(QStringLiteral("undo"), QColor(0x75, 0x75, 0x75), 18),
                                       QStringLiteral("Annuler le dernier"), panel());
    m_annulerDernier->setObjectName(QStringLiteral("annulerDernier"));
    m_annulerDernier->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: " THEME_CSS_GREY600 ";"
                                                   " padding: 6px 12px; }"));
    // The list's undo asks for no confirmation, unlike the chip.
    connect(m_annulerDernier, &QPushButton::clicked, this, [this] { lancer(annulerDernier(false)); });
    contenu->addWidget(m_annulerDernier, 0, Qt::AlignHCenter);
    m_focusListe = FocusReconstruit(m_liste, this);

    // First fill of the chip, the button states and the list.
    actualiser();
}

QWidget *FeuillePointage::premiereAction() const
{
    // The first enabled clocking button in this fixed order; under an absence there are no buttons
    // and while busy all are disabled, so the base sheet's choice is used.
    for (const TypePointage type : {TypePointage::arrivee, TypePointage::debutPause, TypePointage::finPause,
                                    TypePointage::finJournee, TypePointage::chomageTechnique, TypePointage::absent})
        if (QPushButton *b = m_boutonsType.value(type); b && b->isEnabled())
            return b;
    return BottomSheet::premiereAction();
}

QDate FeuillePointage::dateLocale(const DateHeure &moment)
{
    // A UTC moment is converted first, so e.g. 23:30 UTC can fall on the next local day; a local
    // moment keeps its own date.
    return moment.estUtc() ? moment.toLocal().date() : moment.date();
}

void FeuillePointage::construireJour()
{
    // A day under an absence shows the leave instead of the clocking buttons; a sheet that
    // moves to another day may need the other one.
    for (QWidget *ancien : {m_conge, m_boutons}) {
        if (ancien) {
            // Hidden and unparented at once so it leaves the layout immediately; the deletion
            // itself waits for the event loop.
            ancien->hide();
            ancien->setParent(nullptr);
            ancien->deleteLater();
        }
    }
    m_conge = nullptr;
    m_boutons = nullptr;
    // The map is cleared with the widgets it points to, so premiereAction and actualiser never
    // reach a deleted button.
    m_boutonsType.clear();

    // Leave box: type, period as "Du <start> au <end>" from the stored date texts, and the comment
    // only when it is not empty.
    if (m_absence) {
        auto *conge = new QFrame(panel());
        conge->setObjectName(QStringLiteral("boiteConge"));
        conge->setStyleSheet(QStringLiteral("#boiteConge { background: " THEME_CSS_BLUE50 "; border: 1px solid #64B5F6;"
                                            " border-radius: 12px; } QLabel { color: " THEME_CSS_BLUE800 "; }"));
        auto *colonne = new QVBoxLayout(conge);
        auto *icone = new Etiquette(conge);
        icone->setPixmap(materialPixmap(QStringLiteral("beach_access"), QColor::fromRgba(Theme::blue600), 36));
        colonne->addWidget(icone, 0, Qt::AlignHCenter);
        auto *type = new Etiquette(Genres::libelle(m_absence->type()), conge);
        type->setObjectName(QStringLiteral("typeConge"));
        QFont ft = type->font();
        ft.setBold(true);
        ft.setPointSizeF(ft.pointSizeF() * 1.4);
        type->setFont(ft);
        type->setAlignment(Qt::AlignCenter);
        colonne->addWidget(type);
        auto *periode = new Etiquette(QStringLiteral("Du ") + m_absence->dateDebut() + QStringLiteral(" au ")
                                       + m_absence->dateFin(),
                                   conge);
        periode->setObjectName(QStringLiteral("periodeConge"));
        periode->setAlignment(Qt::AlignCenter);
        colonne->addWidget(periode);
        const QString commentaire = m_absence->commentaire().value_or(QString());
        if (!commentaire.isEmpty()) {
            auto *c = new Etiquette(commentaire, conge);
            c->setObjectName(QStringLiteral("commentaireConge"));
            // Plain text, so a typed comment is never read as rich text.
            c->setTextFormat(Qt::PlainText);
            c->setWordWrap(true);
            c->setAlignment(Qt::AlignCenter);
            c->setStyleSheet(QStringLiteral("font-style: italic; color: " THEME_CSS_BLUE600 ";"));
            colonne->addWidget(c);
        }
        m_conge = conge;
        m_zoneJour->addWidget(conge);
    } else {
        m_boutons = new QWidget(panel());
        auto *grille = new QGridLayout(m_boutons);
        grille->setContentsMargins(0, 0, 0, 0);
        grille->setSpacing(10);
        const QList<TypePointage> types = TypePointage::valeurs();
        // One button per clocking type, named "pointage_" plus its database value; each press runs
        // pointer for its type.
        for (const TypePointage type : types) {
            auto *b = new QPushButton(materialIcon(Genres::icone(type), Qt::white, 20),
                                      Genres::libelle(type), m_boutons);
            b->setObjectName(QStringLiteral("pointage_") + type.versBd());
            b->setMinimumHeight(48);
            b->setCursor(Qt::PointingHandCursor);
            connect(b, &QPushButton::clicked, this, [this, type] { lancer(pointer(type)); });
            m_boutonsType.insert(type, b);
        }
        // The four day steps in a 2x2 grid, then chômage technique and absent each across both
        // columns.
        grille->addWidget(m_boutonsType.value(TypePointage::arrivee), 0, 0);
        grille->addWidget(m_boutonsType.value(TypePointage::debutPause), 0, 1);
        grille->addWidget(m_boutonsType.value(TypePointage::finPause), 1, 0);
        grille->addWidget(m_boutonsType.value(TypePointage::finJournee), 1, 1);
        grille->addWidget(m_boutonsType.value(TypePointage::chomageTechnique), 2, 0, 1, 2);
        grille->addWidget(m_boutonsType.value(TypePointage::absent), 3, 0, 1, 2);
        m_zoneJour->addWidget(m_boutons);
    }
}

void FeuillePointage::actualiser()
{
    // French weekday, day, month name and year of jour().
    m_date->setText(QLocale(QLocale::French, QLocale::France).toString(jour(), QStringLiteral("dddd d MMMM yyyy")));
    // Chip colour and text depend on the absence and the last clocking type; nothing can be undone
    // under an absence or on an empty day.
    const auto dernier = ReglesPointage::dernierType(m_pointages);
    const QRgb couleur = TravaileursPageState::couleurFeuille(m_absence, dernier);
    const bool annulable = !m_absence && dernier.has_value();
    m_puce->setText(TravaileursPageState::statutFeuille(m_absence, dernier));
    m_puce->setIcon(annulable ? materialIcon(QStringLiteral("undo"), QColor::fromRgba(couleur), 16) : QIcon());
    // Even an undoable chip is disabled while a write runs.
    m_puce->setEnabled(annulable && !m_occupe);
    m_puce->setCursor(annulable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    m_puce->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; font-weight: bold; border: none;"
                                         " border-radius: 14px; padding: 6px 12px; }")
                              .arg(hex(couleur), rgba(couleur, 0.15)));

    if (m_boutons) {
        // A type missing from the map counts as not allowed; every button is also off and drawn
        // grey while busy.
        const QHash<TypePointage, bool> etat = TravaileursPageState::getEtatBoutons(m_pointages);
        for (auto it = m_boutonsType.constBegin(); it != m_boutonsType.constEnd(); ++it) {
            const bool actif = etat.value(it.key(), false) && !m_occupe;
            QPushButton *b = it.value();
            b->setEnabled(actif);
            const QRgb c = Genres::couleur(it.key());
            b->setIcon(materialIcon(Genres::icone(it.key()),
                                    actif ? QColor(Qt::white) : QColor(0xD6, 0xD6, 0xD6), 20));
            b->setStyleSheet(actif ? QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                                    " border-radius: 12px; font-weight: 600; }")
                                         .arg(hex(c))
                                   : QStringLiteral("QPushButton { background: " THEME_CSS_GREY100 "; color: #D6D6D6; border: none;"
                                                    " border-radius: 12px; }"));
        }
    }

    // The list of the day's clockings, each time tappable for a correction.
    m_focusListe.noter();
    // The list is rebuilt from scratch: row widgets are hidden and deleted later, layout items
    // deleted now.
    while (QLayoutItem *item = m_listeLayout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const Pointage &p : std::as_const(m_pointages)) {
        auto *ligne = new QWidget(m_liste);
        auto *h = new QHBoxLayout(ligne);
        h->setContentsMargins(4, 2, 4, 2);
        auto *icone = new Etiquette(ligne);
        icone->setPixmap(materialPixmap(Genres::icone(p.type()),
                                        QColor::fromRgba(Genres::couleur(p.type())), 20));
        h->addWidget(icone);
        h->addWidget(new Etiquette(Genres::libelle(p.type()), ligne), 1);
        // Times are shown in local time, UTC stamps converted, as HH:mm.
        const QTime heure = (p.horodatage().estUtc() ? p.horodatage().toLocal() : p.horodatage()).heure();
        auto *bouton = new QPushButton(materialIcon(QStringLiteral("edit"), QColor(0x9E, 0x9E, 0x9E), 14),
                                       heure.toString(QStringLiteral("HH:mm")), ligne);
        bouton->setObjectName(QStringLiteral("heure_") + p.id());
        bouton->setLayoutDirection(Qt::RightToLeft); // pencil after the time
        bouton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; font-weight: bold; }"));
        bouton->setEnabled(!m_occupe);
        // The clocking is captured by value, so the handler still holds it after m_pointages is
        // replaced.
        connect(bouton, &QPushButton::clicked, this, [this, p] { lancer(corriger(p)); });
        h->addWidget(bouton);
        m_listeLayout->addWidget(ligne);
        ligne->show();
    }
    m_focusListe.rendre();
    // Separator, scroll area and undo button are shown only when the day has clockings.
    const bool avecPointages = !m_pointages.isEmpty();
    m_separateur->setVisible(avecPointages);
    if (auto *defilement = qobject_cast<QWidget *>(m_liste->property("defilement").value<QObject *>()))
        defilement->setVisible(avecPointages);
    m_annulerDernier->setVisible(avecPointages);
    m_annulerDernier->setEnabled(!m_occupe);
    // Rows or the day zone may have changed size, so the sheet lays itself out again.
    relayout();
}

QCoro::Task<bool> FeuillePointage::relire(DateHeure moment)
{
    QPointer<FeuillePointage> self(this);
    // Decided before any read: only a move reads that day's absences and moves m_jour.
    const bool deplacer = autreJour(moment);
    const QString id = m_travailleur.id();
    struct Lu
    {
        QList<Pointage> pointages;
        std::optional<Absence> absence;
    };
    // Its arguments live in its own frame for as long as it runs.
    auto lire = [](QString id, DateHeure moment, bool deplacer, std::optional<Absence> absence) -> QCoro::Task<Lu> {
        Lu lu{co_await MagasinPointages::instance().getPointagesDuJour(id, moment), std::move(absence)};
        if (deplacer) {
            // Absences are looked up by the local ISO date of moment and keyed by worker id; none
            // for this worker gives no absence.
            const QString jour = dateLocale(moment).toString(Qt::ISODate);
            const QList<Absence> duJour = co_await MagasinConges::instance().getAbsencesPourDate(jour);
            const QHash<QString, Absence> parTravailleur = ReglesPointage::absencesParTravailleur(duJour, jour);
            lu.absence = parTravailleur.contains(id) ? std::optional<Absence>(parTravailleur.value(id)) : std::nullopt;
        }
        co_return lu;
    };
    // A failed read leaves clockings, day and absence as they were.
    Resultat<Lu> lu = co_await resultatDe(lire(id, moment, deplacer, m_absence));
    if (!self)
        co_return false;
    // The sheet covers the roster: its own red bar, in the roster's words.
    if (!lu) {
        SnackBar::show(this, QStringLiteral("Erreur : ") + lu.erreur(), SnackKind::Error);
        co_return false;
    }
    // The clockings are replaced on every successful read, moved or not.
    m_pointages = std::move(lu->pointages);
    const std::optional<Absence> absence = std::move(lu->absence);
    if (deplacer) {
        m_jour = moment;
        // The day zone is rebuilt only when the absence really changed, e.g. a worker on leave
        // tomorrow but not today loses his buttons once the sheet moves past midnight.
        if (absence != m_absence) {
            m_absence = absence;
            construireJour();
        }
    }
    co_return true;
}

QCoro::Task<> FeuillePointage::pointer(TypePointage type)
{
    // Held from the press until the day is read again.
    if (m_occupe || !m_roster)
        co_return;
    // Evaluated again after a reread, so it judges the clockings of whatever day the sheet shows
    // then.
    const auto permis = [this, type] {
        return !m_absence && TravaileursPageState::getEtatBoutons(m_pointages).value(type, false);
    };
    const DateHeure appui = DevMode::instance().maintenant();
    const bool deplacer = autreJour(appui);
    // On the same day a press that the button rules forbid does nothing; on another day the rules
    // are judged only after that day is read.
    if (!deplacer && !permis())
        co_return;
    // Busy before the first suspension, so a second press is ignored.
    m_occupe = true;
    actualiser();
    QPointer<FeuillePointage> self(this);
    if (deplacer) {
        // Judged on the day the clocking will fall on, not on the one the sheet showed.
        const bool lu = co_await relire(appui);
        if (!self)
            co_return;
        // Nothing is stored when the read failed, the new day forbids this type or the roster went
        // away; the warning is shown only after a successful read with the roster still there.
        if (!lu || !permis() || !m_roster) {
            m_occupe = false;
            actualiser();
            // The press meant the day that was shown: say why nothing was stored (a failed
            // read has said so already).
            if (lu && m_roster)
                SnackBar::show(this, texteMinuitPasse(), SnackKind::Warning);
            co_return;
        }
    }
    // Guarded copy of the roster and a copy of the worker, taken before suspending.
    QPointer<TravaileursPageState> roster(m_roster);
    const Travailleur travailleur = m_travailleur;
    // Absent has its own roster call; every other type goes through fairePointage.
    if (type == TypePointage::absent)
        co_await roster->fairePointageAbsent(travailleur);
    else
        co_await roster->fairePointage(travailleur, type);
    if (!self)
        co_return;
    // The day of now: should midnight have passed meanwhile, the sheet follows it.
    co_await relire(DevMode::instance().maintenant());
    if (!self)
        co_return;
    m_occupe = false;
    actualiser();
}

QCoro::Task<bool> FeuillePointage::suivreLAppui()
{
    // True only when the press fell on another day and the sheet moved there, whether or not the
    // read worked; the caller then stops so the user sees the new day before acting.
    const DateHeure appui = DevMode::instance().maintenant();
    if (!autreJour(appui))
        co_return false;
    QPointer<FeuillePointage> self(this);
    m_occupe = true;
    actualiser();
    co_await relire(appui);
    if (self) {
        m_occupe = false;
        actualiser();
    }
    co_return true;
}

QCoro::Task<> FeuillePointage::annulerDernier(bool confirmer)
{
    // Nothing to undo on an empty day, while busy or without a roster.
    if (m_occupe || !m_roster || m_pointages.isEmpty())
        co_return;
    QPointer<FeuillePointage> self(this);
    if (confirmer) {
        // A day change moves the sheet and ends the action.
        if (co_await suivreLAppui() || !self)
            co_return;
        // The question names the type of the last clocking shown.
        const QString libelle = Genres::libelle(m_pointages.last().type());
        const bool oui = co_await confirmDialog(this, QStringLiteral("Annuler le dernier pointage ?"),
                                                QStringLiteral("Voulez-vous annuler \"") + libelle
                                                    + QStringLiteral("\" ?"),
                                                QStringLiteral("Oui, annuler"), true, QStringLiteral("Non"));
        // The dialog may have stayed open a while: busy state and roster are checked again, and
        // the day just below.
        if (!self || !oui || m_occupe || !m_roster)
            co_return;
    }
    // The second day check for the chip, the only one for the list's button.
    if (co_await suivreLAppui() || !self || !m_roster)
        co_return;
    QPointer<TravaileursPageState> roster(m_roster);
    // The undo targets the sheet's day m_jour; the sheet then reads that day again.
    co_await occuperPuisRelire([this, roster] { return roster->annulerDernierPointage(m_travailleur, m_jour); });
}

QCoro::Task<> FeuillePointage::corriger(Pointage pointage)
{
    if (m_occupe || !m_roster)
        co_return;
    QPointer<FeuillePointage> self(this);
    QPointer<TravaileursPageState> roster(m_roster);
    // The time dialog opens on the clocking's local time.
    const QTime initiale = (pointage.horodatage().estUtc() ? pointage.horodatage().toLocal() : pointage.horodatage()).heure();
    const std::optional<QTime> heure = co_await roster->afficherSaisieHeure(initiale);
    // Cancelled entry, destroyed sheet or roster, or a write started meanwhile: nothing is
    // changed.
    if (!self || !heure || !roster || m_occupe)
        co_return;
    // The clocking and the chosen time are captured by value for the write.
    co_await occuperPuisRelire([roster, pointage, h = *heure] { return roster->corrigerHeure(pointage, h); });
}

// Runs a roster write with the sheet busy, then reads m_jour again rather than the current day;
// the write's bool is not used, as the reread shows the outcome.
QCoro::Task<> FeuillePointage::occuperPuisRelire(std::function<QCoro::Task<bool>()> ecriture)
{
    QPointer<FeuillePointage> self(this);
    m_occupe = true;
    actualiser();
    co_await ecriture();
    if (!self)
        co_return;
    co_await relire(m_jour);
    if (!self)
        co_return;
    m_occupe = false;
    actualiser();
}

// ---- Time dialog ----

SaisieHeureDialog::SaisieHeureDialog(QTime initiale, QWidget *parent)
    : ModalDialog(QStringLiteral("Modifier l'heure"), parent)
{
    // Two-digit fields, e.g. 7:05 shows "07" and "05"; an invalid initial time shows 00:00.
    setObjectName(QStringLiteral("saisieHeure"));
    setPanelWidth(300);
    auto *ligne = new QHBoxLayout;
    ligne->addStretch(1);
    auto champ = [this](const QString &nom, int valeur) {
        auto *e = new QLineEdit(QStringLiteral("%1").arg(valeur, 2, 10, QLatin1Char('0')), panel());
        e->setObjectName(nom);
        e->setMaxLength(2);
        e->setAlignment(Qt::AlignCenter);
        e->setFixedWidth(72);
        QFont f = e->font();
        f.setPointSizeF(f.pointSizeF() * 1.8);
        e->setFont(f);
        return e;
    };
    m_heures = champ(QStringLiteral("HH"), initiale.isValid() ? initiale.hour() : 0);
    m_minutes = champ(QStringLiteral("MM"), initiale.isValid() ? initiale.minute() : 0);
    auto *deuxPoints = new Etiquette(QStringLiteral(":"), panel());
    QFont f = deuxPoints->font();
    f.setPointSizeF(f.pointSizeF() * 2.2);
    f.setBold(true);
    deuxPoints->setFont(f);
    // Each label kept above its field; the colon level with the fields.
    ajouterAvecLibelle(ligne, QStringLiteral("HH"), m_heures)->setAlignment(Qt::AlignCenter);
    ligne->addWidget(deuxPoints, 0, Qt::AlignBottom);
    ajouterAvecLibelle(ligne, QStringLiteral("MM"), m_minutes)->setAlignment(Qt::AlignCenter);
    ligne->addStretch(1);
    contentLayout()->addLayout(ligne);
    connect(m_heures, &QLineEdit::textEdited, this, [this](const QString &texte) {
        // The minutes' old text is selected so that the next two keys replace it.
        if (texte.size() >= 2) {
            m_minutes->setFocus(Qt::TabFocusReason);
            m_minutes->selectAll();
        }
    });
    // Annuler closes with a null QVariant, which demander turns into nullopt.
    addButton(QStringLiteral("Annuler"), QVariant());
    auto *valider = addActionButton(
        QStringLiteral("Valider"),
        [this] {
            // Closes with the QTime only when validerSaisieHeure accepts both texts; otherwise the
            // dialog stays open.
            if (const auto heure = TravaileursPageState::validerSaisieHeure(m_heures->text(), m_minutes->text()))
                done(*heure);
        },
        ButtonStyle::Filled);
    valider->setObjectName(QStringLiteral("valider"));
}

QCoro::Task<std::optional<QTime>> SaisieHeureDialog::demander(std::shared_ptr<HotePage> hote)
{
    // Guarded because the dialog can be gone by the time focus is set.
    QPointer<QLineEdit> heures(m_heures);
    // Without a host the dialog is never shown and deletes itself; the caller must not use it
    // after this call.
    if (!hote) {
        delete this;
        co_return std::nullopt;
    }
    // Shown before the task first waits: the hours are focused once the dialog is up.
    auto attente = hote->executer(this);
    if (heures) {
        heures->setFocus(Qt::OtherFocusReason);
        heures->selectAll();
    }
    const QVariant resultat = co_await std::move(attente);
    // Any close value other than a QTime, Annuler's null included, gives nullopt.
    if (resultat.typeId() != QMetaType::QTime)
        co_return std::nullopt;
    co_return resultat.toTime();
}
