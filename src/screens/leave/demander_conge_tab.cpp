/*
 * Drives the leave-request tab as a three-step flow: step 0 waits for a start day, step 1 for an
 * end day, step 2 shows the details form. DemanderCongeTabState holds the dates, shown month,
 * types, chosen type, comment and sending flag, and decides each grid cell's look and which days
 * can be tapped. The widget forwards taps, month moves, type and comment edits to the state and
 * rebuilds itself in actualiser on every changed signal. That includes moving the keyboard focus
 * out of parts about to hide or disable and back afterwards. The types are loaded once at
 * construction, and submission builds an Absence and inserts it through the leave store.
 */
#include "screens/leave/demander_conge_tab.h"

#include "database/magasin_conges.h"
#include "database/magasin_parametres.h"
#include "models/horodatage.h"
#include "models/identifiant.h"
#include "services/auth_service.h"
#include "services/jours_feries.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/saisie_en_cours.h"
#include "widgets/champ_multiligne.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/textes_stockes.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Espace;

namespace {

// Day-first format used for the text the user reads.
QString affiche(QDate jour)
{
    return jour.toString(QStringLiteral("dd/MM/yyyy"));
}

// ISO form used for the dates stored in the Absence.
QString stocke(QDate jour)
{
    return jour.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

DemanderCongeTabState::DemanderCongeTabState(std::optional<Travailleur> travailleur,
                                             std::optional<QDate> dateDebutInitiale,
                                             std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_chargement(this),
      m_travailleur(std::move(travailleur))
{
    // The grid starts on the current month, first day, at step 0.
    const QDate aujourdhui = QDate::currentDate();
    m_mois = QDate(aujourdhui.year(), aujourdhui.month(), 1);
    // A valid start date skips step 0: the flow waits for the end day and shows the start's month.
    if (dateDebutInitiale && dateDebutInitiale->isValid()) {
        m_debut = dateDebutInitiale;
        m_etape = 1;
        m_mois = QDate(dateDebutInitiale->year(), dateDebutInitiale->month(), 1);
    }
}

// Same day of the previous month, clamped to that month's length. On the 31st, with a 30-day
// previous month, the result is that month's 30th; on the 15th it is the previous month's 15th.
QDate DemanderCongeTabState::premierJourSelectionnable(QDate aujourdhui)
{
    const QDate moisAvant = QDate(aujourdhui.year(), aujourdhui.month(), 1).addMonths(-1);
    return QDate(moisAvant.year(), moisAvant.month(), std::min(aujourdhui.day(), moisAvant.daysInMonth()));
}

// Splits on ';', trims each piece and drops empty ones, so " a ; ;b " gives ["a", "b"]; an empty
// value gives an empty list.
QStringList DemanderCongeTabState::decouperTypes(const QString &valeur)
{
    QStringList types;
    for (const QString &morceau : valeur.split(QLatin1Char(';'))) {
        const QString t = morceau.trimmed();
        if (!t.isEmpty())
            types << t;
    }
    return types;
}

// Text depends only on the arguments: a prompt with no start, the start and a prompt with no end,
// otherwise the span with its leave days.
QString DemanderCongeTabState::texteInfo(std::optional<QDate> debut, std::optional<QDate> fin)
{
    if (!debut)
        return QStringLiteral("Touchez le premier jour de votre congé");
    if (!fin)
        return QStringLiteral("Début : ") + affiche(*debut) + QStringLiteral("  — touchez maintenant le dernier jour");
    // n is the leave-day count from JoursFeries; d is the inclusive calendar span, clamped at 0
    // when the end precedes the start.
    const int n = JoursFeries::compterJoursConge(QDateTime(*debut, QTime(0, 0)), QDateTime(*fin, QTime(0, 0)));
    const int d = std::max<int>(0, int(debut->daysTo(*fin)) + 1);
    // k is whatever the count left out, reported as excluded holidays: d=5, n=4 gives k=1 and "
    // (1 férié exclu)"; k=2 gives "fériés exclus".
    const int k = d - n;
    QString texte = QStringLiteral("Du ") + affiche(*debut) + QStringLiteral(" au ") + affiche(*fin)
                    + QStringLiteral("  → ") + QString::number(n) + QStringLiteral(" jour")
                    + (n >= 2 ? QStringLiteral("s") : QString()) + QStringLiteral(" de congé");
    if (k >= 1) {
        const QString s = k >= 2 ? QStringLiteral("s") : QString();
        texte += QStringLiteral("  (") + QString::number(k) + QStringLiteral(" férié") + s + QStringLiteral(" exclu")
                 + s + QStringLiteral(")");
    }
    return texte;
}

// An empty string means a request can be sent; the widget hides the red box in that case.
QString DemanderCongeTabState::empechement() const
{
    if (!m_travailleur)
        return QStringLiteral("Compte non lié à un travailleur");
    if (m_travailleur->supprime())
        return QStringLiteral("Votre fiche de travailleur a été supprimée : vous ne pouvez pas envoyer de demande.");
    return {};
}

// Unlike the password tab's state this emits no changed; the callers that need a refresh emit it.
void DemanderCongeTabState::signaler(const QString &texte, SnackKind genre)
{
    m_message = Message{texte, genre};
    afficher(*m_hote, *m_message);
}

// No signal: the combo box that reported the choice already shows it.
void DemanderCongeTabState::setTypeChoisi(const QString &type)
{
    m_typeChoisi = type;
}

void DemanderCongeTabState::setCommentaire(const QString &texte)
{
    // No signal: the text edit already holds this text, and emitting would run actualiser on every
    // keystroke.
    m_commentaire = texte;
}

void DemanderCongeTabState::changerMois(int sens)
{
    // sens is a month count, negative for earlier months; the shown month moves but the selected
    // dates stay.
    m_mois = moisDecale(m_mois, sens);
    Q_EMIT changed();
}

void DemanderCongeTabState::recommencer()
{
    // Clears both dates and returns to step 0; the type and comment are kept.
    m_debut.reset();
    m_fin.reset();
    m_etape = 0;
    Q_EMIT changed();
}

bool DemanderCongeTabState::isDisabledDay(QDate jour, QDate aujourdhui) const
{
    // While waiting for the end day, days before the chosen start cannot be tapped.
    if (m_etape == 1 && m_debut && jour < *m_debut)
        return true;
    // In every step nothing earlier than premierJourSelectionnable is tappable.
    return jour < premierJourSelectionnable(aujourdhui);
}

bool DemanderCongeTabState::isInRange(QDate jour) const
{
    return m_debut && m_fin && *m_debut <= jour && jour <= *m_fin;
}

void DemanderCongeTabState::onDayTapped(QDate jour, QDate aujourdhui)
{
    if (isDisabledDay(jour, aujourdhui))
        return;
    // At step 1 a day on or after the start becomes the end and opens step 2; any other accepted
    // tap, including one at step 2, starts over with that day as the new start at step 1.
    if (m_etape == 1 && m_debut && jour >= *m_debut) {
        m_fin = jour;
        m_etape = 2;
    } else {
        m_debut = jour;
        m_fin.reset();
        m_etape = 1;
    }
    Q_EMIT changed();
}

AspectJour DemanderCongeTabState::caseGrille(QDate jour, QDate aujourdhui) const
{
    // duMois separates the shown month's days from neighbour-month days, which get grey text and
    // no holiday fill.
    const bool duMois = jour.year() == m_mois.year() && jour.month() == m_mois.month();
    const bool desactive = isDisabledDay(jour, aujourdhui);
    const std::optional<QString> ferie = JoursFeries::nomFerie(jour);
    const bool borne = (m_debut && *m_debut == jour) || (m_fin && *m_fin == jour);
    AspectJour c;
    c.infobulle = ferie.value_or(QString());
    c.selectionnable = !desactive;
    // Checks run in priority order: disabled, then start/end bound, then inside the range (holiday
    // red or tinted primary), then a holiday of the shown month, then plain.
    if (desactive) {
        c.texte = QColor(Theme::grey300);
    } else if (borne) {
        c.fond = Theme::primary();
        c.texte = Qt::white;
        c.gras = true;
    } else if (isInRange(jour)) {
        if (ferie) {
            c.fond = QColor(Theme::red50);
            c.texte = QColor(Theme::red700);
        } else {
            c.fond = Theme::withOpacity(Theme::primary(), 0.18);
            c.texte = QColor(Theme::grey900);
        }
    } else if (ferie && duMois) {
        c.fond = QColor(Theme::red50);
        c.texte = QColor(Theme::red700);
    } else {
        c.texte = QColor(duMois ? Theme::grey900 : Theme::grey400);
    }
    // Today gets an outline only when no fill was chosen, so a filled bound or range day hides it.
    if (jour == aujourdhui && !c.fond.isValid()) {
        c.bordure = Theme::primary();
        c.largeurBordure = 1.5;
    }
    // Holidays of the shown month that can be tapped carry a dot, white on a filled bound so it
    // stays visible.
    if (ferie && duMois && !desactive)
        c.points = {borne ? QColor(Qt::white) : QColor(Theme::error)};
    return c;
}

QCoro::Task<void> DemanderCongeTabState::chargerTypes()
{
    // The loader, success and failure callbacks are handed to m_chargement, which runs the load
    // and calls one of the two callbacks.
    co_await m_chargement.charger<QStringList>(
        []() -> QCoro::Task<QStringList> {
            const std::optional<QString> valeur =
                co_await MagasinParametres::instance().getParametre(QStringLiteral("types_absences"));
            // An absent parameter falls back to typesParDefaut; the value is split on ';'.
            co_return decouperTypes(valeur.value_or(typesParDefaut()));
        },
        [this](QStringList types) {
            m_types = std::move(types);
            // The first type becomes the choice; an empty list leaves any earlier choice
            // untouched.
            if (!m_types.isEmpty())
                m_typeChoisi = m_types.first();
            Q_EMIT changed();
        },
        [this](const QString &) {
            signaler(QStringLiteral("Les types de congé n'ont pas pu être lus."), SnackKind::Error);
        });
}

QCoro::Task<void> DemanderCongeTabState::soumettre()
{
    // Drops a second send while one is awaiting its insert.
    if (m_envoi)
        co_return;
    if (!m_travailleur) {
        signaler(QStringLiteral("Compte non lié à un travailleur"), SnackKind::Error);
        co_return;
    }
    if (!empechement().isEmpty()) {
        signaler(empechement(), SnackKind::Error);
        co_return;
    }
    // Both dates are needed, which only holds at step 2.
    if (!m_debut || !m_fin) {
        signaler(QStringLiteral("Sélectionnez les dates"), SnackKind::Warning);
        co_return;
    }
    if (!m_typeChoisi) {
        signaler(QStringLiteral("Sélectionnez un type de congé"), SnackKind::Warning);
        co_return;
    }
    // A comment made only of blanks is sent as no comment.
    const QString commentaire = m_commentaire.trimmed();
    const auto &compte = AuthService::instance().utilisateurCourant();
    Absence::Options options;
    options.typeLibelle = m_typeChoisi;
    options.statut = Absence::statutEnAttente();
    // Empty, not NULL, when nobody is signed in (a null text would be stored as NULL).
    options.demandePar = compte ? compte->id() : QStringLiteral("");
    options.updatedAt = maintenantUtcIso();
    // Dates are stored in ISO form and the new Absence gets a fresh identifier and the worker's
    // id.
    Absence demande(nouvelIdentifiant(), m_travailleur->id(), TypeAbsence::conge, stocke(*m_debut), stocke(*m_fin),
                    commentaire.isEmpty() ? std::nullopt : std::optional<QString>(commentaire), options);

    // Set and emitted before the await so the send button is disabled with its spinner showing.
    m_envoi = true;
    Q_EMIT changed();
    // Guards against the tab being destroyed while the insert is awaited.
    QPointer<DemanderCongeTabState> self(this);
    const Resultat<MagasinConges::ResultatDemandeConge> resultat =
        co_await resultatDe(MagasinConges::instance().insertDemandeConge(demande));
    // The follow-up after a write runs only when the request was actually stored, not on overlap
    // or missing worker.
    if (resultat && resultat.valeur() == MagasinConges::ResultatDemandeConge::enregistree)
        co_await apresEcriture(Ecriture::InsertDemandeConge);
    // Stops before touching members if the state was destroyed meanwhile.
    if (!self)
        co_return;
    m_envoi = false;
    if (!resultat) {
        signaler(QStringLiteral("La demande n'a pas pu être envoyée. Réessayez."), SnackKind::Error);
    } else if (resultat.valeur() == MagasinConges::ResultatDemandeConge::chevauchement) {
        signaler(QStringLiteral("Vous avez déjà une absence ou une demande sur cette période"), SnackKind::Warning);
    } else if (resultat.valeur() == MagasinConges::ResultatDemandeConge::travailleurIntrouvable) {
        signaler(QStringLiteral("Votre fiche de travailleur est introuvable : vous ne pouvez pas envoyer de demande."),
                 SnackKind::Error);
    } else {
        // Success resets the dates, step and comment for the next request but keeps the chosen
        // type.
        m_debut.reset();
        m_fin.reset();
        m_etape = 0;
        m_commentaire.clear();
        signaler(QStringLiteral("Demande envoyée — En attente d'approbation"), SnackKind::Success);
    }
    // One refresh covers every outcome after the await: spinner off and, on success, the grid and
    // form reset.
    Q_EMIT changed();
}

EtapeIndicator::EtapeIndicator(int etape, QWidget *parent) : QWidget(parent), m_etape(etape)
{
    setObjectName(QStringLiteral("etapes"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EtapeIndicator::setEtape(int etape)
{
    // Repaints only when the step really changes.
    if (etape == m_etape)
        return;
    m_etape = etape;
    update();
}

QSize EtapeIndicator::sizeHint() const
{
    // Preferred width 300 and height 56: circles on top, labels under them.
    return QSize(300, 56);
}

void EtapeIndicator::paintEvent(QPaintEvent *)
{
    static const char *libelles[] = {"Date de début", "Date de fin", "Détails"};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The width is split into three equal columns, one circle centred in each: at width 300, part
    // is 100 and the centres are at x 50, 150 and 250.
    const qreal part = width() / 3.0;
    const qreal rayon = 13;
    const qreal cy = 16;
    for (int i = 0; i < 3; ++i) {
        const qreal cx = part * i + part / 2;
        // Steps already passed are green, the current one primary and later ones grey.
        const QColor couleur = i < m_etape    ? QColor(Theme::success)
                               : i == m_etape ? Theme::primary()
                                              : QColor(Theme::grey300);
        // Each of the first two circles draws the bar to its right neighbour, green once its step
        // is passed. At width 300, circle 0's bar starts at 67 and is 66 wide, ending at 133,
        // which is 4 pixels before circle 1's left edge.
        if (i < 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(i < m_etape ? QColor(Theme::success) : QColor(Theme::grey300));
            p.drawRect(QRectF(cx + rayon + 4, cy - 1, part - 2 * rayon - 8, 2));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(couleur);
        p.drawEllipse(QPointF(cx, cy), rayon, rayon);
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(cx - rayon, cy - rayon, 2 * rayon, 2 * rayon), Qt::AlignCenter, QString::number(i + 1));
        QFont petite = font();
        petite.setPointSizeF(petite.pointSizeF() * 0.85);
        p.setFont(petite);
        p.setPen(QColor(Theme::grey700));
        // The label takes the column's full width under the circle, starting 2 pixels below it.
        p.drawText(QRectF(part * i, cy + rayon + 2, part, height() - cy - rayon - 2), Qt::AlignHCenter | Qt::AlignTop,
                   QString::fromUtf8(libelles[i]));
    }
}

DemanderCongeTab::DemanderCongeTab(std::optional<Travailleur> travailleur, std::optional<QDate> dateDebutInitiale,
                                   QWidget *parent)
    : QWidget(parent),
      m_state(new DemanderCongeTabState(std::move(travailleur), dateDebutInitiale, HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("demanderCongeTab"));
    QVBoxLayout *colonne = Espace::colonneCentree(this, 560, 8, 12);
    QWidget *colonneWidget = colonne->parentWidget();

    colonne->addWidget(Espace::titreOnglet(QStringLiteral("Nouvelle demande de congé"), colonneWidget));

    m_empechement = new Etiquette(colonneWidget);
    m_empechement->setObjectName(QStringLiteral("empechement"));
    m_empechement->setWordWrap(true);
    m_empechement->setStyleSheet(QStringLiteral("background: " THEME_CSS_RED50 "; color: #D32F2F; border-radius: 8px; padding: 10px;"));
    colonne->addWidget(m_empechement);

    // The indicator starts at the state's step, which is 1 when a start date was given.
    m_etapes = new EtapeIndicator(m_state->etape(), colonneWidget);
    colonne->addWidget(m_etapes);
    m_info = new Etiquette(colonneWidget);
    m_info->setObjectName(QStringLiteral("info"));
    m_info->setWordWrap(true);
    colonne->addWidget(m_info);

    auto *carte = new Card(colonneWidget);
    QVBoxLayout *dansCarte = carte->contentLayout();
    auto *bande = new QHBoxLayout;
    auto *precedent = new QToolButton(carte);
    precedent->setObjectName(QStringLiteral("moisPrecedent"));
    precedent->setIcon(materialIcon(QStringLiteral("chevron_left")));
    precedent->setToolTip(QStringLiteral("Mois précédent"));
    auto *suivant = new QToolButton(carte);
    suivant->setObjectName(QStringLiteral("moisSuivant"));
    suivant->setIcon(materialIcon(QStringLiteral("chevron_right")));
    suivant->setToolTip(QStringLiteral("Mois suivant"));
    m_titreMois = new Etiquette(carte);
    m_titreMois->setObjectName(QStringLiteral("titreMois"));
    m_titreMois->setAlignment(Qt::AlignCenter);
    QFont fm = m_titreMois->font();
    fm.setBold(true);
    m_titreMois->setFont(fm);
    bande->addWidget(precedent);
    bande->addWidget(m_titreMois, 1);
    bande->addWidget(suivant);
    dansCarte->addLayout(bande);
    connect(precedent, &QToolButton::clicked, m_state, [s = m_state]() { s->changerMois(-1); });
    connect(suivant, &QToolButton::clicked, m_state, [s = m_state]() { s->changerMois(1); });
    // The card draws the month header; the grid shows the neighbour months' days, which can
    // be tapped like the others, and takes today's outline from each cell.
    m_grille = new GrilleMois(carte);
    m_grille->setObjectName(QStringLiteral("grille"));
    // setAujourdhuiMarque(false) leaves today's outline to caseGrille, which draws it only on
    // unfilled days.
    m_grille->setEnTeteVisible(false);
    m_grille->setJoursVoisinsVisibles(true);
    m_grille->setAujourdhuiMarque(false);
    m_grille->setJoursInteractifs(true);
    m_grille->setNomsJours({QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("M"), QStringLiteral("J"),
                            QStringLiteral("V"), QStringLiteral("S"), QStringLiteral("D")},
                           QColor(Theme::grey700));
    connect(m_grille, &GrilleMois::jourTouche, m_state, [s = m_state](const QDate &jour) { s->onDayTapped(jour); });
    // Page Up and Page Down on the grid move the month as the card's arrows do.
    connect(m_grille, &GrilleMois::moisChange, m_state, [s = m_state](const QDate &mois) {
        const QDate actuel = s->moisAffiche();
        // The month difference, counting years: moving from December to January of the next year
        // gives 1*12 + 1 - 12 = 1. A zero difference calls nothing.
        if (const int sens = (mois.year() - actuel.year()) * 12 + mois.month() - actuel.month())
            s->changerMois(sens);
    });
    dansCarte->addWidget(m_grille);
    auto *legende = new QHBoxLayout;
    auto *point = new Etiquette(carte);
    point->setFixedSize(8, 8);
    point->setStyleSheet(QStringLiteral("background: " THEME_CSS_ERROR "; border-radius: 4px;"));
    legende->addWidget(point);
    legende->addWidget(new Etiquette(QStringLiteral("Jour férié (exclu du décompte)"), carte));
    legende->addStretch(1);
    dansCarte->addLayout(legende);
    colonne->addWidget(carte);

    m_details = new QWidget(colonneWidget);
    m_details->setObjectName(QStringLiteral("details"));
    auto *details = new QVBoxLayout(m_details);
    details->setContentsMargins(0, 0, 0, 0);
    m_libelleType = new Etiquette(QStringLiteral("Type de congé *"), m_details);
    details->addWidget(m_libelleType);
    m_type = new QComboBox(m_details);
    m_type->setObjectName(QStringLiteral("type"));
    details->addWidget(m_type);
    // activated fires only on user choice, not when actualiser sets the index; a negative index is
    // ignored.
    connect(m_type, &QComboBox::activated, m_state, [this](int index) {
        if (index >= 0)
            m_state->setTypeChoisi(texteStocke(m_type, index));
    });
    details->addWidget(new Etiquette(QStringLiteral("Commentaire (optionnel)"), m_details));
    m_commentaire = champMultiligne(m_details, 2);
    m_commentaire->setObjectName(QStringLiteral("commentaire"));
    details->addWidget(m_commentaire);
    // textChanged also fires when actualiser calls setPlainText, but setCommentaire emits nothing,
    // so there is no loop.
    connect(m_commentaire, &QPlainTextEdit::textChanged, m_state,
            [this]() { m_state->setCommentaire(m_commentaire->toPlainText()); });
    auto *boutons = new QHBoxLayout;
    m_recommencer = new QPushButton(QStringLiteral("Recommencer"), m_details);
    m_recommencer->setObjectName(QStringLiteral("recommencer"));
    m_recommencer->setFixedHeight(44);
    ModalDialog::styleButton(m_recommencer, ModalDialog::ButtonStyle::Text);
    m_envoyer = new QPushButton(QStringLiteral("Envoyer la demande"), m_details);
    m_envoyer->setObjectName(QStringLiteral("envoyer"));
    m_envoyer->setFixedHeight(44);
    ModalDialog::styleButton(m_envoyer, ModalDialog::ButtonStyle::Filled);
    m_attente = new ProgressIndicator(m_envoyer, 18);
    m_attente->setColour(Qt::white);
    m_attente->setStrokeWidth(2);
    m_attente->move(12, 13);
    boutons->addWidget(m_recommencer);
    boutons->addWidget(m_envoyer, 1);
    details->addLayout(boutons);
    connect(m_recommencer, &QPushButton::clicked, m_state, [s = m_state]() { s->recommencer(); });
    // lancer starts the submission task and returns; its outcome arrives through changed.
    connect(m_envoyer, &QPushButton::clicked, m_state, [s = m_state]() { lancer(s->soumettre()); });
    colonne->addWidget(m_details);
    colonne->addStretch(1);

    connect(m_state, &DemanderCongeTabState::changed, this, &DemanderCongeTab::actualiser);
    // The first refresh runs before the types load; loading them emits changed again and fills the
    // combo box.
    actualiser();
    lancer(m_state->chargerTypes());
}

void DemanderCongeTab::prendreFocus()
{
    // At step 2 the type box takes the focus when it is visible, that is when types exist.
    if (m_state->etape() == 2 && m_type->isVisibleTo(this)) {
        m_type->setFocus(Qt::TabFocusReason);
        return;
    }
    // Otherwise the grid takes the focus, on the start day when one is chosen.
    if (m_state->debut())
        m_grille->setJourFocus(*m_state->debut());
    m_grille->setFocus(Qt::TabFocusReason);
}

void DemanderCongeTab::actualiser()
{
    // Days chosen and not sent are lost by a sign-out as typed text is.
    setProperty(proprieteSaisieEnCours,
                m_state->etape() > 0 ? QStringLiteral("La demande de congé en cours n'est pas envoyée : elle sera perdue.")
                                     : QString());
    // The details about to be hidden (sent, started again) or the send button about to be
    // held disabled would pass the focus on along the chain, out of the tab (to the sign-out).
    QWidget *focus = QApplication::focusWidget();
    // Focus inside the details must leave them when the step is no longer 2, since they are about
    // to be hidden.
    const bool focusDetails = focus && m_details->isAncestorOf(focus);
    const bool sortDesDetails = focusDetails && m_state->etape() != 2;
    // Focus on the send button while sending is parked on the tab and remembered, as the button is
    // about to be disabled.
    if (focusDetails && focus == m_envoyer && m_state->envoi()) {
        setFocus(Qt::OtherFocusReason);
        m_focusEnAttente = true;
    } else if (sortDesDetails) {
        setFocus(Qt::OtherFocusReason);
    }
    // The obstacle text is shown in the red box only when it is not empty.
    const QString empechement = m_state->empechement();
    m_empechement->setText(empechement);
    m_empechement->setVisible(!empechement.isEmpty());
    m_etapes->setEtape(m_state->etape());
    m_info->setText(m_state->texteInfo());
    m_info->setStyleSheet(m_state->etape() == 0
                              ? QStringLiteral("background: " THEME_CSS_GREY100 "; color: " THEME_CSS_GREY700 "; border-radius: 8px; padding: 10px;")
                              : QStringLiteral("background: " THEME_CSS_BLUE50 "; color: " THEME_CSS_BLUE800 "; border-radius: 8px; padding: 10px;"));
    m_titreMois->setText(titreMois(m_state->moisAffiche()));

    // Each displayed day, including neighbour-month days, gets its look from the state for today's
    // date.
    const QDate aujourdhui = QDate::currentDate();
    m_grille->setMois(m_state->moisAffiche());
    m_grille->setAujourdhui(aujourdhui);
    QHash<QDate, AspectJour> aspects;
    for (const QDate &jour : m_grille->joursAffiches())
        aspects.insert(jour, m_state->caseGrille(jour, aujourdhui));
    m_grille->setAspects(std::move(aspects));

    // The details form exists only at step 2, after both dates are chosen.
    m_details->setVisible(m_state->etape() == 2);
    const bool avecTypes = !m_state->types().isEmpty();
    m_libelleType->setVisible(avecTypes);
    m_type->setVisible(avecTypes);
    QStringList actuels;
    for (int i = 0; i < m_type->count(); ++i)
        actuels << texteStocke(m_type, i);
    // The combo box is rebuilt only when the list differs, so a refresh does not disturb its
    // current entry.
    if (actuels != m_state->types()) {
        m_type->clear();
        ajouterTextesStockes(m_type, m_state->types());
    }
    if (m_state->typeChoisi())
        m_type->setCurrentIndex(m_type->findData(*m_state->typeChoisi()));
    // Written back only when different, so the cursor is not reset while typing.
    if (m_commentaire->toPlainText() != m_state->commentaire())
        m_commentaire->setPlainText(m_state->commentaire());
    const bool envoi = m_state->envoi();
    m_envoyer->setEnabled(!envoi);
    m_envoyer->setIcon(envoi ? QIcon() : materialIcon(QStringLiteral("send"), Qt::white));
    m_attente->setVisible(envoi);
    // Back from the wait, where the user left it: the button again after a refusal, the grid
    // for the next request after a send; the user's own move meanwhile is kept.
    const bool attendu = m_focusEnAttente && !envoi && QApplication::focusWidget() == this;
    if (!envoi)
        m_focusEnAttente = false;
    // Still at step 2 means the send was refused, so the focus goes back to the button; after a
    // success or a step change it goes to the grid.
    if (attendu && m_state->etape() == 2)
        m_envoyer->setFocus(Qt::TabFocusReason);
    else if (attendu || (sortDesDetails && QApplication::focusWidget() == this))
        prendreFocus();
}
