/*
 * Leave-approval screen: ApprobationCongesPageState reads every leave request with its worker and
 * splits them into a pending list and a processed list. Two card models feed the page's two tabs
 * from those lists. Card buttons call approuver or refuser, and refusal first opens a reason
 * dialog. Each decision marks its id as in progress, which carteDe passes into the card's buttons,
 * then writes to the leave store and moves or redraws just that row, or reloads everything if the
 * request has vanished. The page reacts to changed by updating tab counts and switching between
 * lists, empty messages and the loading view. An Excel export reads all requests, builds the
 * workbook on a worker thread and offers to share the file.
 */
#include "screens/leave/approbation_conges_page.h"

#include "database/magasin_conges.h"
#include "database/raison_sqlite.h"
#include "models/libelles_genres.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/champ_multiligne.h"
#include "widgets/avatar.h"
#include "widgets/cadre_ecran.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Grey for the type and comment lines and for any status not in the known three.
constexpr QRgb gris = Theme::grey500;
// The stored day format; its zero-padded fields also make string comparison follow calendar order.
const QString formatJour = QStringLiteral("yyyy-MM-dd");

SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    // Every snack bar of this screen lasts 4000 ms, except the export's.
    options.durationMs = 4000;
    return options;
}

// A motif dialog: "Refuser" gives the text, anything else nothing.
class DialogueRefus : public ModalDialog
{
public:
    explicit DialogueRefus(QWidget *parent = nullptr) : ModalDialog(QStringLiteral("Refuser le congé"), parent)
    {
        setPanelWidth(420);
        contentLayout()->addWidget(new Etiquette(QStringLiteral("Motif de refus (optionnel) :"), this));
        m_champ = champMultiligne(this, 3);
        m_champ->setObjectName(QStringLiteral("motifRefus"));
        m_champ->setPlaceholderText(QStringLiteral("Ex : Période chargée, demande trop tardive…"));
        contentLayout()->addWidget(m_champ);
        // Annuler returns a null QVariant, which refuser() takes as a cancel; "Refuser" returns
        // the text, possibly empty.
        addButton(QStringLiteral("Annuler"), QVariant());
        QPushButton *refuser = addActionButton(
            QStringLiteral("Refuser"), [this] { done(m_champ->toPlainText()); }, ButtonStyle::DangerFilled);
        refuser->setIcon(materialIcon(QStringLiteral("close"), Qt::white, 18));
        // Deferred so the field takes focus once the dialog is up.
        QTimer::singleShot(0, m_champ, [champ = m_champ] { champ->setFocus(); });
    }

private:
    QPlainTextEdit *m_champ;
};

} // namespace

// ---- State ----

ApprobationCongesPageState::ApprobationCongesPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); }), m_modeles{new ModeleCartes(this), new ModeleCartes(this)}
{
}

// Tab 0 is pending, tab 1 processed; each model gets the row count and callbacks that build a card
// or its shape for a row when asked.
void ApprobationCongesPageState::remplirModeles()
{
    for (int onglet = 0; onglet < 2; ++onglet)
        m_modeles[onglet]->remplacer(int((onglet == 0 ? m_enAttente : m_traitees).size()),
                                     [this, onglet](int ligne) { return carteDe(ligneA(onglet, ligne), onglet == 0); },
                                     [this, onglet](int ligne) { return formeDe(ligneA(onglet, ligne), onglet == 0); });
}

quint64 ApprobationCongesPageState::formeDe(const AbsenceAvecTravailleur &ligne, bool enAttente)
{
    // What sets a card's height in carteDe: its comment's lines, the disc, the buttons.
    const Absence &a = ligne.absence;
    // Comment line count, taken as newlines + 1 to match carteDe's split; 0 when there is no
    // comment.
    const quint64 commentaire =
        a.commentaire() && !a.commentaire()->isEmpty() ? quint64(a.commentaire()->count(QLatin1Char('\n'))) + 1 : 0;
    const bool boutons =
        enAttente || a.statut() == Absence::statutApprouve() || a.statut() == Absence::statutRefuse();
    const bool disque = !ligne.travailleur.initiales().isEmpty();
    // Packed as lines << 3 | pending << 2 | buttons << 1 | disc. Example: a two-line comment,
    // pending, with initials gives 16 + 4 + 2 + 1 = 23.
    return commentaire << 3 | quint64(enAttente) << 2 | quint64(boutons) << 1 | quint64(disque);
}

// Linear search of both lists; {-1, -1} when the id is in neither.
QPair<int, int> ApprobationCongesPageState::placeDe(const QString &id) const
{
    for (int onglet = 0; onglet < 2; ++onglet) {
        const QList<AbsenceAvecTravailleur> &liste = onglet == 0 ? m_enAttente : m_traitees;
        for (qsizetype i = 0; i < liste.size(); ++i)
            if (liste.at(i).absence.id() == id)
                return {onglet, int(i)};
    }
    return {-1, -1};
}

void ApprobationCongesPageState::ligneChangee(const QString &id)
{
    const QPair<int, int> place = placeDe(id);
    // An id no longer listed is ignored.
    if (place.first >= 0)
        m_modeles[place.first]->ligneChangee(place.second);
}

// Rebuilds the absence locally to match what the store wrote, then moves its row, so the lists
// need no reload.
void ApprobationCongesPageState::appliquerDecision(const QString &id, bool approuve, const std::optional<QString> &motif)
{
    const QPair<int, int> place = placeDe(id);
    if (place.first < 0)
        return;
    QList<AbsenceAvecTravailleur> &depart = place.first == 0 ? m_enAttente : m_traitees;
    const AbsenceAvecTravailleur avant = depart.at(place.second);
    const Absence &a = avant.absence;
    // What the store wrote: the status, and the reason appended to the comment.
    std::optional<QString> commentaire = a.commentaire();
    if (!approuve && motif) {
        const QString ajout = QStringLiteral("Refusé car: ") + *motif;
        // An existing comment "x" refused with reason "y" becomes "x\nRefusé car: y"; without a
        // comment it is just "Refusé car: y".
        commentaire = !commentaire || commentaire->isEmpty() ? ajout : *commentaire + QLatin1Char('\n') + ajout;
    }
    Absence::Options options;
    options.typeLibelle = a.typeLibelle();
    options.updatedAt = a.updatedAt();
    options.statut = approuve ? Absence::statutApprouve() : Absence::statutRefuse();
    options.demandePar = a.demandePar();
    const AbsenceAvecTravailleur apres{
        Absence(a.id(), a.travailleurId(), a.type(), a.dateDebut(), a.dateFin(), commentaire, options),
        avant.travailleur};
    // Same rule as repartir: refused, or approved with demandePar set. An approved request without
    // demandePar leaves both lists.
    const bool traitee = !approuve || apres.absence.demandePar().has_value();
    // Already in the processed tab and still processed, so the row is replaced in place and only
    // redrawn.
    if (place.first == 1 && traitee) {
        m_traitees[place.second] = apres;
        m_modeles[1]->ligneChangee(place.second);
        return;
    }
    // Removed through the model so the view is told before and after the list shrinks.
    m_modeles[place.first]->retirerLignes(place.second, 1, [&] { depart.removeAt(place.second); });
    if (!traitee)
        return;
    // Newest first day first, after those of the same day.
    const qsizetype position =
        std::upper_bound(m_traitees.cbegin(), m_traitees.cend(), apres.absence.dateDebut(),
                         [](const QString &jour, const AbsenceAvecTravailleur &x) { return jour > x.absence.dateDebut(); })
        - m_traitees.cbegin();
    // Inserted through the model at the sorted place so the view sees one new row.
    m_modeles[1]->insererLignes(int(position), 1, [&] { m_traitees.insert(position, apres); });
}

CartePeinte ApprobationCongesPageState::carteDe(const AbsenceAvecTravailleur &ligne, bool enAttente) const
{
    const Absence &a = ligne.absence;
    const Travailleur &t = ligne.travailleur;
    // One colour serves for the avatar and the status badge.
    const QColor couleur = couleurStatut(a.statut());
    CartePeinte carte;
    carte.id = a.id();
    carte.initiales = t.initiales();
    carte.couleurAvatar = couleur;
    carte.avatarTeinte = true;
    carte.titre = CartePeinte::Texte(t.prenom() + QLatin1Char(' ') + t.nom(), {}, true);
    carte.etiquettesFin.append({labelStatut(a.statut()), couleur});
    carte.lignes.append(CartePeinte::Texte(texteType(a), QColor(gris), false, 12));
    CartePeinte::Texte periode(jourAffiche(a.dateDebut()) + QStringLiteral(" → ") + jourAffiche(a.dateFin()));
    periode.etiquettesApres.append(
        {QString::number(nombreJours(a.dateDebut(), a.dateFin())) + QStringLiteral(" j"), QColor(0x0D, 0x47, 0xA1)});
    carte.lignes.append(periode);
    // One card line per comment line, which formeDe counts the same way; changing one without the
    // other breaks the shape.
    if (a.commentaire() && !a.commentaire()->isEmpty())
        for (const QString &l : a.commentaire()->split(QLatin1Char('\n')))
            carte.lignes.append(CartePeinte::Texte(l, QColor(gris), false, 12));
    carte.boutonsEnBas = true;
    if (!enAttente)
        carte.texteAvantBoutons = QStringLiteral("Changer la décision :");
    // Both buttons are disabled while a decision on this request is running.
    const bool libre = !decisionEnCours(a.id());
    // Pending cards get both buttons; an approved one only "Refuser", a refused one only
    // "Approuver".
    if (enAttente || a.statut() == Absence::statutApprouve())
        carte.boutons.append({QStringLiteral("refuser"), QStringLiteral("close"), QColor(Theme::error),
                              QStringLiteral("Refuser"), libre, QStringLiteral("Refuser"), false});
    if (enAttente || a.statut() == Absence::statutRefuse())
        carte.boutons.append({QStringLiteral("approuver"), QStringLiteral("check"), QColor(Theme::success),
                              QStringLiteral("Approuver"), libre, QStringLiteral("Approuver"), true});
    return carte;
}

void ApprobationCongesPageState::initState()
{
    lancer(chargerDonnees());
}

bool ApprobationCongesPageState::peutDecider()
{
    return Droits::autorise(Action::DeciderConges);
}

QString ApprobationCongesPageState::labelStatut(const QString &statut)
{
    if (statut == Absence::statutEnAttente())
        return QStringLiteral("En attente");
    if (statut == Absence::statutApprouve())
        return QStringLiteral("Approuvé");
    if (statut == Absence::statutRefuse())
        return QStringLiteral("Refusé");
    // An unknown status is shown as stored.
    return statut;
}

QColor ApprobationCongesPageState::couleurStatut(const QString &statut)
{
    if (statut == Absence::statutEnAttente())
        return QColor(Theme::warning);
    if (statut == Absence::statutApprouve())
        return QColor(Theme::success);
    if (statut == Absence::statutRefuse())
        return QColor(Theme::error);
    return QColor(gris);
}

QString ApprobationCongesPageState::texteType(const Absence &absence)
{
    // The stored type label wins over the genre label derived from the type.
    return absence.typeLibelle() ? *absence.typeLibelle() : Genres::libelle(absence.type());
}

int ApprobationCongesPageState::nombreJours(const QString &debut, const QString &fin)
{
    const QDate d = QDate::fromString(debut, formatJour);
    const QDate f = QDate::fromString(fin, formatJour);
    // An unparsable day counts 0; a request starting and ending on the same day counts 1.
    if (!d.isValid() || !f.isValid())
        return 0;
    // Calendar days, never a division of a duration: a clock change stays one day.
    return int(d.daysTo(f)) + 1;
}

QString ApprobationCongesPageState::jourAffiche(const QString &jour)
{
    const QDate d = QDate::fromString(jour, formatJour);
    // An unparsable day is shown as stored.
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : jour;
}

void ApprobationCongesPageState::repartir(const QList<Travailleur> &travailleurs, const QList<Absence> &absences,
                                          QList<AbsenceAvecTravailleur> &enAttente,
                                          QList<AbsenceAvecTravailleur> &traitees)
{
    QHash<QString, qsizetype> parId;
    parId.reserve(travailleurs.size());
    for (qsizetype i = 0; i < travailleurs.size(); ++i)
        parId.insert(travailleurs[i].id(), i);
    enAttente.clear();
    traitees.clear();
    for (const Absence &a : absences) {
        const auto trouve = parId.constFind(a.travailleurId());
        // Requests of a worker not in the list are dropped.
        if (trouve == parId.constEnd())
            continue;
        // Approved requests without demandePar and unknown statuses go to neither list.
        if (a.statut() == Absence::statutEnAttente())
            enAttente.append({a, travailleurs[*trouve]});
        else if (a.statut() == Absence::statutRefuse()
                 || (a.statut() == Absence::statutApprouve() && a.demandePar()))
            traitees.append({a, travailleurs[*trouve]});
    }
    // Pending by first day oldest first, processed newest first; stable sorting keeps the read
    // order among equal days.
    std::stable_sort(enAttente.begin(), enAttente.end(), [](const auto &x, const auto &y) {
        return x.absence.dateDebut() < y.absence.dateDebut();
    });
    std::stable_sort(traitees.begin(), traitees.end(), [](const auto &x, const auto &y) {
        return x.absence.dateDebut() > y.absence.dateDebut();
    });
}

QCoro::Task<int> ApprobationCongesPageState::nombreDemandesEnAttente()
{
    // Counted in SQL over the pending rows only: the home asks at every load.
    co_return co_await MagasinConges::instance().nombreDemandesEnAttente();
}

void ApprobationCongesPageState::message(const QString &texte, SnackKind genre)
{
    m_hote->message(texte, genre, quatreSecondes());
}

QCoro::Task<void> ApprobationCongesPageState::chargerDonnees()
{
    // m_chargement emits changed on its own, which the page uses to show or leave the loading
    // view; errors appear in red for 4 s.
    co_await m_chargement.charger<MagasinConges::LectureConges>(
        []() { return MagasinConges::instance().lireConges(true); },
        [this](MagasinConges::LectureConges lecture) {
            // Both lists are rebuilt from scratch and the models are filled again whole.
            repartir(lecture.travailleurs, lecture.absences, m_enAttente, m_traitees);
            remplirModeles();
        },
        Chargement::enRouge(m_hote, quatreSecondes()));
}

QCoro::Task<void> ApprobationCongesPageState::approuver(Absence absence)
{
    co_await decider(absence, true, std::nullopt);
}

QCoro::Task<void> ApprobationCongesPageState::refuser(Absence absence)
{
    // A request already being decided opens no dialog.
    if (m_enCours.contains(absence.id()))
        co_return;
    if (!peutDecider()) {
        message(Droits::refus(), SnackKind::Error);
        co_return;
    }
    // The request is held from the dialog's opening: a second "Refuser" opens nothing.
    const QString id = absence.id();
    m_enCours.insert(id);
    // Redraws the card so its buttons show as disabled while the dialog is open.
    ligneChangee(id);
    Q_EMIT changed();
    QPointer<ApprobationCongesPageState> self(this);
    const QVariant reponse = co_await m_hote->executer(new DialogueRefus);
    if (!self)
        co_return;
    // The mark is cleared before decider, which would otherwise see the id in progress and return
    // at once.
    m_enCours.remove(id);
    ligneChangee(id);
    Q_EMIT changed();
    // Annuler: no decision is made.
    if (reponse.isNull())
        co_return;
    co_await refuserAvecMotif(absence, reponse.toString());
}

QCoro::Task<void> ApprobationCongesPageState::refuserAvecMotif(Absence absence, QString motif)
{
    // A blank reason becomes no reason, so nothing is appended to the comment.
    const QString nettoye = motif.trimmed();
    co_await decider(absence, false, nettoye.isEmpty() ? std::nullopt : std::optional<QString>(nettoye));
}

QCoro::Task<void> ApprobationCongesPageState::decider(Absence absence, bool approuve, std::optional<QString> motif)
{
    const QString id = absence.id();
    if (m_enCours.contains(id))
        co_return;
    if (!peutDecider()) {
        message(Droits::refus(), SnackKind::Error);
        co_return;
    }
    m_enCours.insert(id);
    ligneChangee(id);
    Q_EMIT changed();
    QPointer<ApprobationCongesPageState> self(this);
    MagasinConges &db = MagasinConges::instance();
    // A failed write gives an error; a false value means no such request was found in the store.
    const Resultat<bool> fait =
        co_await resultatDe(approuve ? db.approuverAbsence(id) : db.refuserAbsence(id, motif));
    // The post-write step runs only when a row actually changed.
    if (fait && fait.valeur())
        co_await apresEcriture(approuve ? Ecriture::ApprouverAbsence : Ecriture::RefuserAbsence);
    // The state may have been destroyed during the awaits.
    if (!self)
        co_return;
    // On failure the request is freed and its card redrawn with its buttons enabled again.
    if (!fait) {
        m_enCours.remove(id);
        ligneChangee(id);
        Q_EMIT changed();
        message(QStringLiteral("Erreur lors de l'enregistrement : ") + fait.erreur(), SnackKind::Error);
        co_return;
    }
    // Cleared before the row is rebuilt, so the new card's buttons are enabled.
    m_enCours.remove(id);
    if (fait.valeur()) {
        // Only this request changes: its row moves or is drawn again, the others stay.
        appliquerDecision(id, approuve, motif);
    } else {
        // Gone from the store meanwhile: the lists are read again.
        co_await chargerDonnees();
        // The reload is awaited too, so the state is checked again.
        if (!self)
            co_return;
    }
    Q_EMIT changed();
    // Exactly one message ends each decision that reached the store.
    if (!fait.valeur())
        message(QStringLiteral("Cette demande n'existe plus"), SnackKind::Warning);
    else if (approuve)
        message(QStringLiteral("Congé approuvé"), SnackKind::Success);
    else
        message(QStringLiteral("Congé refusé"), SnackKind::Error);
}

// ---- Screen ----

ApprobationCongesPage::ApprobationCongesPage(QWidget *parent)
    : QWidget(parent), m_state(new ApprobationCongesPageState(HoteEcran::de(this), this))
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    auto *barre = new TitleBar(titre(), this);
    barre->setBackButton();
    barre->setColours(Theme::primary(), Qt::white);
    QToolButton *exporter = barre->addAction(QStringLiteral("download"), QStringLiteral("Exporter en Excel"));
    exporter->setObjectName(QStringLiteral("exporterExcel"));
    // The state is the context, so the click does nothing after it is gone.
    connect(exporter, &QToolButton::clicked, m_state, [this] { lancer(m_state->exporterExcel()); });
    colonne->addWidget(barre);

    m_onglets = new QTabWidget(this);
    // Builds one tab: a stack whose index 0 is the card list and index 1 the empty message, which
    // actualiser relies on.
    auto creerOnglet = [this](int onglet, VueCartes *&liste, QLabel *&vide, QStackedWidget *&pile,
                              const QString &texteVide) {
        pile = new QStackedWidget(m_onglets);
        liste = new VueCartes(pile);
        liste->setObjectName(onglet == 0 ? QStringLiteral("listeAttente") : QStringLiteral("listeTraitees"));
        liste->setModele(m_state->modele(onglet));
        if (onglet == 0) {
            // The cards' buttons are no Tab stops: the keys that reach them are said.
            const QString touches = QStringLiteral("Haut, Bas : choisir une demande. Gauche, Droite : choisir "
                                                   "« Refuser » ou « Approuver ». Entrée : appuyer.");
            liste->setAccessibleDescription(touches);
            liste->setToolTip(touches);
        }
        // Guards the button handler, since the list may outlive the state.
        QPointer<ApprobationCongesPageState> etat(m_state);
        connect(liste, &VueCartes::boutonClique, m_state, [etat, onglet](int ligne, const QString &cle) {
            if (!etat)
                return;
            // The absence is copied from the row at click time; approuver and refuser take it by
            // value, so later moves in the lists do not affect it.
            const Absence a = etat->ligneA(onglet, ligne).absence;
            if (cle == QLatin1String("approuver"))
                lancer(etat->approuver(a));
            else if (cle == QLatin1String("refuser"))
                lancer(etat->refuser(a));
        });
        vide = new Etiquette(pile);
        vide->setTextFormat(Qt::RichText);
        vide->setAlignment(Qt::AlignCenter);
        vide->setText(QStringLiteral("<div style='color:" THEME_CSS_GREY500 "'><span style='font-size:48px'>✓</span><br>%1</div>")
                          .arg(texteVide.toHtmlEscaped()));
        vide->setObjectName(QStringLiteral("vide"));
        vide->setProperty("texteVide", texteVide);
        pile->addWidget(liste);
        pile->addWidget(vide);
    };
    creerOnglet(0, m_listeAttente, m_videAttente, m_pileAttente, QStringLiteral("Aucune demande en attente"));
    creerOnglet(1, m_listeTraitees, m_videTraitees, m_pileTraitees, QStringLiteral("Aucune demande traitée"));
    // Tab titles stay empty until actualiser writes them with their counts.
    m_onglets->addTab(m_pileAttente, QString());
    m_onglets->addTab(m_pileTraitees, QString());

    // Index 0 of this stack is the loading view and index 1 the tabs, as actualiser uses them.
    m_corps = corpsAvecChargement(this);
    m_corps->addWidget(m_onglets);
    colonne->addWidget(m_corps, 1);

    connect(m_state, &ApprobationCongesPageState::changed, this, &ApprobationCongesPage::actualiser);
    // Called before the first load so the tabs show counts of 0 straight away.
    actualiser();
    m_state->initState();
}

void ApprobationCongesPage::actualiser()
{
    const int nbAttente = int(m_state->enAttente().size());
    const int nbTraitees = int(m_state->traitees().size());
    m_onglets->setTabText(0, QStringLiteral("En attente (%1)").arg(nbAttente));
    m_onglets->setTabText(1, QStringLiteral("Traitées (%1)").arg(nbTraitees));
    // While loading, only the loading view is shown and the empty messages are left alone.
    m_corps->setCurrentIndex(m_state->chargement() ? 0 : 1);
    if (m_state->chargement())
        return;
    // An empty list shows its message instead of the cards.
    m_pileAttente->setCurrentIndex(nbAttente == 0 ? 1 : 0);
    m_pileTraitees->setCurrentIndex(nbTraitees == 0 ? 1 : 0);
}

// ---- Export ----

#include "platform/partage.h"
#include "services/classeur_xlsx.h"
#include "services/export_service.h"
#include "services/fichier_sortie.h"

QCoro::Task<void> ApprobationCongesPageState::exporterExcel()
{
    // A second export request is ignored while one runs.
    if (m_exportEnCours)
        co_return;
    if (!peutDecider()) {
        message(Droits::refus(), SnackKind::Error);
        co_return;
    }
    m_exportEnCours = true;
    QPointer<ApprobationCongesPageState> self(this);
    QString chemin;
    int lignes = 0;
    QString panne;
    try {
        const MagasinConges::LectureConges lecture = co_await MagasinConges::instance().lireConges(false);
        if (!self)
            co_return;
        // Index of the workers by id; with a duplicate id the later one wins.
        QHash<QString, Travailleur> parId;
        for (const Travailleur &t : lecture.travailleurs)
            parId.insert(t.id(), t);
        // Plain rows: the workbook is built on a worker thread.
        QList<QStringList> rangees;
        for (const Absence &a : lecture.absences) {
            const auto t = parId.constFind(a.travailleurId());
            // Requests of an unknown worker are left out of the file.
            if (t == parId.constEnd())
                continue;
            // Columns in the same order as the headers written below.
            rangees.append({t->prenom() + QLatin1Char(' ') + t->nom(), texteType(a), jourAffiche(a.dateDebut()),
                            jourAffiche(a.dateFin()), labelStatut(a.statut()), a.commentaire().value_or(QString())});
        }
        // Counts the header row too: 10 requests give 11.
        lignes = int(rangees.size()) + 1;
        const QString nom = QStringLiteral("conges_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                            + QStringLiteral(".xlsx");
        // The rows and file name are captured by value for the worker thread.
        chemin = co_await FichierSortie::surUnThread([rangees, nom]() {
            ClasseurXlsx classeur(QStringLiteral("Congés"));
            classeur.entetes({QStringLiteral("Travailleur"), QStringLiteral("Type"), QStringLiteral("Date début"),
                              QStringLiteral("Date fin"), QStringLiteral("Statut"), QStringLiteral("Commentaire")},
                             0x4472C4, 0xFFFFFF);
            // Data starts at row 1, below the headers in row 0.
            for (int i = 0; i < rangees.size(); ++i)
                for (int c = 0; c < rangees[i].size(); ++c)
                    classeur.texte(i + 1, c, rangees[i][c]);
            const double largeurs[] = {22, 18, 14, 14, 14, 30};
            for (int c = 0; c < 6; ++c)
                classeur.largeur(c, largeurs[c]);
            const QByteArray octets = classeur.terminer();
            const QString destination = FichierSortie::chemin(nom);
            // The workbook's bytes go to the output path through ecrireAtomique.
            FichierSortie::ecrireAtomique(destination, octets);
            return destination;
        });
    } catch (const ExportException &e) {
        panne = e.message();
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    }
    // If the state was destroyed while reading or writing, nothing is reported.
    if (!self)
        co_return;
    m_exportEnCours = false;
    // An empty path is reported as "fichier vide" even without an exception.
    if (!panne.isEmpty() || chemin.isEmpty()) {
        message(QStringLiteral("Erreur lors de l'export : ") + (panne.isEmpty() ? QStringLiteral("fichier vide") : panne),
                SnackKind::Error);
        co_return;
    }
    Q_EMIT exporte(chemin, lignes);
    SnackBarOptions options;
    options.durationMs = 0;
    options.actionLabel = QStringLiteral("Partager");
    // The path and a copy of the shared host pointer are captured, so the action can still report
    // a failed share after the state is gone.
    options.onAction = [chemin, hote = m_hote] {
        if (!Partage::partagerFichier(chemin,
                                      QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                                      QStringLiteral("Congés")))
            hote->message(QStringLiteral("Impossible de partager le fichier"), SnackKind::Warning);
    };
    // The count shown includes the header row.
    m_hote->message(QStringLiteral("Export: %1 ligne(s)").arg(lignes), SnackKind::Success, options);
}
