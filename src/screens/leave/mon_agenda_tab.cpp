/*
 * Shows one worker's month as a calendar grid and as a list of day cards. MonAgendaTabState loads
 * the month's clockings and the worker's absences, files the clockings by local day, and derives
 * from these the look of each grid cell and the content of each card. MonAgendaTab owns the state
 * and rebuilds its whole body each time the state emits changed: a spinner, an error or unlinked
 * text, the grid, or the list. It also keeps keyboard focus steady across each rebuild. Tapping a
 * day opens a detail sheet or calls the leave-request callback. A flag button opens a dialog whose
 * message is queued as an email notification, and pending notifications are then sent.
 */
#include "screens/leave/mon_agenda_tab.h"

#include "database/magasin_conges.h"
#include "database/magasin_notifications.h"
#include "database/magasin_parametres.h"
#include "database/magasin_pointages.h"
#include "models/identifiant.h"
#include "models/texte_controle.h"
#include "services/auth_service.h"
#include "services/email_service.h"
#include "services/jours_feries.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_multiligne.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/genres.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Espace;

namespace {

// Builds the day key used to look up m_parJour and absenceDuJour. Month and day are zero-padded,
// so absence bounds read back with the same pattern compare as dates.
QString cle(QDate jour)
{
    return jour.toString(QStringLiteral("yyyy-MM-dd"));
}

// Clocking times are local; a UTC one is placed on the local clock first.
DateHeure heureLocale(const Pointage &p)
{
    return p.horodatage().estUtc() ? p.horodatage().toLocal() : p.horodatage();
}

// Qt numbers weekdays from Monday as 1 to Sunday as 7. Saturday is 6, so ">= Saturday" covers
// Saturday and Sunday.
bool estWeekEnd(QDate jour)
{
    return jour.dayOfWeek() >= Qt::Saturday;
}

// A single technical-unemployment clocking is enough to class the whole day as unemployment, in
// both the grid colour and the card.
bool aChomage(const QList<Pointage> &pointages)
{
    return std::any_of(pointages.begin(), pointages.end(),
                       [](const Pointage &p) { return p.type() == TypePointage::chomageTechnique; });
}

// An invalid colour (the default) leaves the stylesheet alone, so the theme's text colour applies.
QLabel *etiquette(const QString &texte, QWidget *parent, bool gras = false, QColor couleur = {})
{
    auto *l = new Etiquette(texte, parent);
    l->setWordWrap(true);
    if (gras) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    if (couleur.isValid())
        l->setStyleSheet(QStringLiteral("color: %1;").arg(couleur.name()));
    return l;
}

// The label is 4 px larger than the glyph, so a 20 px icon sits centred in a 24×24 box. The pixmap
// is rendered at the parent's device pixel ratio, or 1.0 when there is no parent.
QLabel *icone(const QString &nom, QColor couleur, QWidget *parent, int taille = 20)
{
    auto *l = new Etiquette(parent);
    l->setPixmap(materialPixmap(nom, couleur, taille, parent ? parent->devicePixelRatioF() : 1.0));
    l->setFixedSize(taille + 4, taille + 4);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// The notice of a contest, to the recipients set at the time it is queued.
QCoro::Task<void> enfilerNotification(MagasinNotifications::NouvelleNotificationEmail n)
{
    // The recipients setting is read again on each call. When it is unset, the notification is
    // stored with an empty recipient list.
    const std::optional<QString> destinataires =
        co_await MagasinParametres::instance().getParametre(QStringLiteral("email_destinataires"));
    n.destinataires = destinataires.value_or(QString());
    co_await MagasinNotifications::instance().insertNotificationEmail(n);
}

} // namespace

// A null host falls back to the host built from no widget. The month starts on the first of the
// current month. cartes walks the month from m_mois and relies on it being a first day.
MonAgendaTabState::MonAgendaTabState(std::optional<Travailleur> travailleur,
                                     std::function<void(QDate)> onDemanderConge,
                                     std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_chargement(this),
      m_travailleur(std::move(travailleur)),
      m_onDemanderConge(std::move(onDemanderConge))
{
    const QDate aujourdhui = QDate::currentDate();
    m_mois = QDate(aujourdhui.year(), aujourdhui.month(), 1);
}

// Takes the list by value so the sort leaves the caller's list untouched. The stable sort keeps
// equal timestamps in their stored order. A later arrival replaces the start. Each pause start/end
// pair adds to the pause total, and an end without a start adds nothing. The first day end after a
// start returns the span minus the pauses. Example: arrival 8:00, pause 12:00–12:45, end 17:00
// gives 9h − 45 min = 8h15. A day with no arrival or no day end gives zero.
MonAgendaTabState::Duree MonAgendaTabState::dureeJournee(QList<Pointage> pointages)
{
    std::stable_sort(pointages.begin(), pointages.end(), [](const Pointage &a, const Pointage &b) {
        return a.horodatage() < b.horodatage();
    });
    std::optional<DateHeure> debut;
    std::optional<DateHeure> pause;
    Duree pauses{0};
    for (const Pointage &p : pointages) {
        switch (p.type()) {
        case TypePointage::arrivee:
            debut = p.horodatage();
            break;
        case TypePointage::debutPause:
            pause = p.horodatage();
            break;
        case TypePointage::finPause:
            if (pause)
                pauses += p.horodatage().difference(*pause);
            pause.reset();
            break;
        case TypePointage::finJournee:
            if (debut)
                return p.horodatage().difference(*debut) - pauses;
            break;
        case TypePointage::chomageTechnique:
        case TypePointage::absent:
            break;
        }
    }
    return Duree{0};
}

// Truncates to whole minutes. Anything under one minute, negative included, gives an empty text,
// and callers then omit the duration. 495 min gives "8h15" and 65 min gives "1h05": minutes are
// padded to two digits, hours are not.
QString MonAgendaTabState::texteDuree(Duree duree)
{
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(duree).count();
    if (minutes < 1)
        return {};
    return QStringLiteral("%1h%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// A free label stored on the absence takes precedence over the generic label of its type.
QString MonAgendaTabState::nomAbsence(const Absence &absence)
{
    if (absence.typeLibelle())
        return *absence.typeLibelle();
    return Genres::libelle(absence.type());
}

// Any status that is neither approved nor pending, including an unknown one, reads as refused.
QString MonAgendaTabState::libelleStatut(const QString &statut)
{
    if (statut == Absence::statutApprouve())
        return QStringLiteral("Approuvé");
    if (statut == Absence::statutEnAttente())
        return QStringLiteral("En attente");
    return QStringLiteral("Refusé");
}

// Keeps the last message in m_message before showing it through the host.
void MonAgendaTabState::signaler(const QString &texte, SnackKind genre)
{
    m_message = Message{texte, genre};
    afficher(*m_hote, *m_message);
}

// Without a worker, nothing is read. The loading flag is cleared and the data already held stays
// as is.
QCoro::Task<void> MonAgendaTabState::charger()
{
    if (!m_travailleur) {
        m_chargement.setEnCours(false);
        Q_EMIT changed();
        co_return;
    }
    // Flags loading and clears any previous error before reading, so the emitted change shows the
    // spinner rather than a stale error.
    m_chargement.setEnCours(true);
    m_erreur.reset();
    Q_EMIT changed();
    struct Lu
    {
        QList<Pointage> pointages;
        QList<Absence> absences;
    };
    // These are copied into the loader by value, so a month change during the read does not alter
    // the range already requested. The range runs from the first day to the last day of m_mois's
    // month.
    const QString id = m_travailleur->id();
    const QDate premier = m_mois;
    const QDate dernier = premier.addMonths(1).addDays(-1);
    // The failure is shown in place of the views, not in a bar.
    co_await m_chargement.charger<Lu>(
        [id, premier, dernier]() -> QCoro::Task<Lu> {
            Lu lu;
            lu.pointages = co_await MagasinPointages::instance().getPointagesTravailleurParPeriode(
                id, DateHeure::local(premier.year(), premier.month(), premier.day()),
                DateHeure::local(dernier.year(), dernier.month(), dernier.day()));
            lu.absences = co_await MagasinConges::instance().getAbsencesTravailleurComplet(id);
            co_return lu;
        },
        [this](Lu lu) {
            m_pointages = std::move(lu.pointages);
            m_absences = std::move(lu.absences);
            m_parJour.clear();
            for (const Pointage &p : std::as_const(m_pointages))
                m_parJour[heureLocale(p).jour()].append(p);
            Q_EMIT changed();
        },
        [this](const QString &) {
            m_erreur = QStringLiteral("Impossible de charger votre agenda. Réessayez plus tard.");
            m_pointages.clear();
            m_absences.clear();
            m_parJour.clear();
            Q_EMIT changed();
        });
}

// moisDecale moves by sens months; a negative value goes back. The new month is then loaded. Both
// the arrows and Page Up/Down on the grid come through here.
QCoro::Task<void> MonAgendaTabState::changerMois(int sens)
{
    m_mois = moisDecale(m_mois, sens);
    co_await charger();
}

// An unparsable key gives no absence. Deleted absences and absences with unparsable bounds are
// skipped. Both bounds are inclusive. With overlapping absences, the first one in m_absences wins.
std::optional<Absence> MonAgendaTabState::absenceDuJour(const QString &jour) const
{
    const QDate d = QDate::fromString(jour, QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        return std::nullopt;
    for (const Absence &a : m_absences) {
        if (a.supprime())
            continue;
        const QDate debut = QDate::fromString(a.dateDebut(), QStringLiteral("yyyy-MM-dd"));
        const QDate fin = QDate::fromString(a.dateFin(), QStringLiteral("yyyy-MM-dd"));
        if (!debut.isValid() || !fin.isValid())
            continue;
        if (debut <= d && d <= fin)
            return a;
    }
    return std::nullopt;
}

AspectJour MonAgendaTabState::caseCalendrier(QDate jour, QDate aujourdhui) const
{
    const QString k = cle(jour);
    const bool duMois = jour.year() == m_mois.year() && jour.month() == m_mois.month();
    const QList<Pointage> pointages = m_parJour.value(k);
    const std::optional<Absence> absence = absenceDuJour(k);
    const std::optional<QString> ferie = JoursFeries::nomFerie(jour);
    const bool weekEnd = estWeekEnd(jour);
    const bool estAujourdhui = jour == aujourdhui;
    // A refused absence still counts as activity, so its day is bold and selectable.
    const bool actif = !pointages.isEmpty() || absence.has_value();
    const bool refusee = absence && absence->statut() == Absence::statutRefuse();

    AspectJour c;
    c.infobulle = ferie.value_or(QString());
    bool couleurActivite = false;
    if (duMois) {
        if (absence) {
            if (absence->statut() == Absence::statutApprouve())
                c.fond = QColor(Theme::green200);
            else if (!refusee)
                c.fond = QColor(Theme::orange200);
            // A refused absence has no fill, so holiday or weekend text colouring still applies to
            // its day.
            couleurActivite = !refusee;
        } else if (aChomage(pointages)) {
            c.fond = QColor(Theme::purple200);
            couleurActivite = true;
        } else if (!pointages.isEmpty()) {
            c.fond = QColor(Theme::blue200);
            couleurActivite = true;
        } else if (ferie || weekEnd) {
            c.fond = QColor(Theme::grey100);
        }
    }
    if (estAujourdhui) {
        c.bordure = Theme::primary();
        c.largeurBordure = 2;
    } else if (duMois && refusee) {
        c.bordure = QColor(Theme::error);
        c.largeurBordure = 1.5;
    }
    c.gras = estAujourdhui || actif;
    if (!duMois)
        c.texte = QColor(Theme::grey300);
    else if (ferie && !couleurActivite)
        c.texte = QColor(Theme::red700);
    else if (weekEnd && !couleurActivite)
        c.texte = QColor(Theme::grey500);
    else
        c.texte = QColor(Theme::grey900);
    c.etoile = duMois && ferie.has_value();
    // The "+" appears only on future in-month weekdays that are not holidays. The day must be
    // free, or carry only a refused absence and no clocking, so refused leave can be asked for
    // again. Today never qualifies, because the comparison is strict.
    c.plus = duMois && jour > aujourdhui && !weekEnd && !ferie
             && (!actif || (pointages.isEmpty() && refusee));
    // Only days with data or a "+" react in the grid.
    c.selectionnable = duMois && (actif || c.plus);
    return c;
}

// Days outside the month do nothing, even if they hold data. A day with clockings or any absence
// opens the sheet; this is checked before the "+". So a "+" day that carries a refused absence
// opens the sheet, and only days with no absence at all reach the request.
MonAgendaTabState::Toucher MonAgendaTabState::actionPour(QDate jour, QDate aujourdhui) const
{
    const AspectJour c = caseCalendrier(jour, aujourdhui);
    const bool duMois = jour.year() == m_mois.year() && jour.month() == m_mois.month();
    if (!duMois)
        return Toucher::rien;
    if (m_parJour.contains(cle(jour)) || absenceDuJour(cle(jour)))
        return Toucher::fiche;
    if (c.plus)
        return Toucher::demande;
    return Toucher::rien;
}

void MonAgendaTabState::toucher(QDate jour)
{
    // The current date is taken at tap time, so a "+" computed before midnight is judged again
    // against the new day.
    switch (actionPour(jour, QDate::currentDate())) {
    case Toucher::fiche:
        showDayDetails(jour);
        break;
    case Toucher::demande:
        if (m_onDemanderConge)
            m_onDemanderConge(jour);
        break;
    case Toucher::rien:
        break;
    }
}

// Walks day by day from the first of the month until the month changes, and skips days with
// neither clockings nor an absence.
QList<MonAgendaTabState::CarteJour> MonAgendaTabState::cartes() const
{
    QList<CarteJour> resultat;
    const QLocale fr = francais();
    for (QDate jour = m_mois; jour.month() == m_mois.month(); jour = jour.addDays(1)) {
        const QString k = cle(jour);
        const QList<Pointage> pointages = m_parJour.value(k);
        const std::optional<Absence> absence = absenceDuJour(k);
        if (pointages.isEmpty() && !absence)
            continue;
        CarteJour carte;
        carte.jour = jour;
        carte.titre = fr.toString(jour, QStringLiteral("dddd d MMMM"));
        carte.ferie = JoursFeries::nomFerie(jour);
        carte.contestable = !pointages.isEmpty();
        // Subtitle precedence: unemployment, then presence with its duration, then absence only.
        if (aChomage(pointages)) {
            carte.couleur = QColor(Theme::purple400);
            carte.sousTitre = QStringLiteral("Chômage technique");
            carte.icone = QStringLiteral("business_center");
        } else if (!pointages.isEmpty() || !absence) {
            carte.couleur = QColor(Theme::blue600);
            const QString duree = texteDuree(dureeJournee(pointages));
            carte.sousTitre = duree.isEmpty() ? QStringLiteral("Présence") : QStringLiteral("Présence : ") + duree;
            carte.icone = QStringLiteral("work");
        } else {
            carte.couleur = QColor(Theme::warning);
            carte.sousTitre = nomAbsence(*absence);
            carte.icone = QStringLiteral("beach_access");
        }
        if (!pointages.isEmpty() || !absence) {
            // One line per clocking, with its kind, label and local HH:mm time. The list is in
            // stored order, not sorted by time.
            for (const Pointage &p : pointages)
                carte.lignes << Ligne{Genres::iconeAgenda(p.type()), Genres::libelle(p.type()),
                                      heureLocale(p).heure().toString(QStringLiteral("HH:mm"))};
        } else {
            carte.lignes << Ligne{QStringLiteral("info"),
                                  nomAbsence(*absence) + QStringLiteral(" — ") + libelleStatut(absence->statut()),
                                  QString()};
        }
        resultat << carte;
    }
    return resultat;
}

// Does nothing without a host page. The flag is offered only on days with clockings.
void MonAgendaTabState::showDayDetails(QDate jour)
{
    QWidget *page = m_hote->page();
    if (!page)
        return;
    const QString k = cle(jour);
    const QList<Pointage> pointages = m_parJour.value(k);
    const std::optional<Absence> absence = absenceDuJour(k);
    const std::optional<QString> ferie = JoursFeries::nomFerie(jour);

    auto *feuille = new BottomSheet;
    feuille->setObjectName(QStringLiteral("ficheJour"));
    QWidget *panneau = feuille->panel();
    QVBoxLayout *contenu = feuille->contentLayout();
    auto *entete = new QHBoxLayout;
    entete->addWidget(etiquette(francais().toString(jour, QStringLiteral("dddd d MMMM yyyy")), panneau, true), 1);
    if (!pointages.isEmpty()) {
        auto *drapeau = new QToolButton(panneau);
        drapeau->setObjectName(QStringLiteral("contester"));
        drapeau->setIcon(materialIcon(QStringLiteral("flag"), QColor(Theme::red400)));
        drapeau->setToolTip(QStringLiteral("Contester"));
        drapeau->setAutoRaise(true);
        QPointer<MonAgendaTabState> self(this);
        // The sheet closes first. The contest starts only if the state still exists; the QPointer
        // covers the state being destroyed while the sheet is open. Using the sheet as the
        // connection context ends the connection with the sheet.
        connect(drapeau, &QToolButton::clicked, feuille, [self, feuille, k]() {
            feuille->done();
            if (self)
                lancer(self->contester(k));
        });
        entete->addWidget(drapeau);
    }
    contenu->addLayout(entete);
    if (ferie) {
        auto *puce = new QHBoxLayout;
        puce->addWidget(icone(QStringLiteral("star"), QColor(Theme::error), panneau, 16));
        puce->addWidget(etiquette(*ferie, panneau));
        puce->addStretch(1);
        contenu->addLayout(puce);
    }
    auto *trait = new QFrame(panneau);
    trait->setFrameShape(QFrame::HLine);
    trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
    contenu->addWidget(trait);
    // Days with clockings show the total, each clocking, and below a second rule any absence of
    // the same day. Days with only an absence take the else branch.
    if (!pointages.isEmpty() || !absence) {
        const QString duree = texteDuree(dureeJournee(pointages));
        if (!duree.isEmpty()) {
            // The duration is escaped before it goes into the rich text.
            auto *total = etiquette(QStringLiteral("Durée totale : <b>%1</b>").arg(duree.toHtmlEscaped()), panneau);
            total->setTextFormat(Qt::RichText);
            total->setObjectName(QStringLiteral("dureeTotale"));
            contenu->addWidget(total);
        }
        for (const Pointage &p : pointages) {
            auto *rangee = new QHBoxLayout;
            rangee->addWidget(icone(Genres::iconeAgenda(p.type()), QColor(Theme::blue600), panneau));
            rangee->addWidget(etiquette(Genres::libelle(p.type()), panneau), 1);
            rangee->addWidget(etiquette(heureLocale(p).heure().toString(QStringLiteral("HH:mm")), panneau));
            contenu->addLayout(rangee);
        }
        if (absence) {
            auto *trait2 = new QFrame(panneau);
            trait2->setFrameShape(QFrame::HLine);
            trait2->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
            contenu->addWidget(trait2);
            auto *rangee = new QHBoxLayout;
            rangee->addWidget(icone(QStringLiteral("beach_access"), QColor(Theme::orange600), panneau));
            rangee->addWidget(etiquette(nomAbsence(*absence) + QStringLiteral(" — ") + libelleStatut(absence->statut()),
                                        panneau), 1);
            contenu->addLayout(rangee);
        }
    } else {
        // Only an approved absence gets the success colour; pending and refused absences both get
        // the warning colour.
        const bool approuvee = absence->statut() == Absence::statutApprouve();
        auto *rangee = new QHBoxLayout;
        rangee->addWidget(icone(QStringLiteral("beach_access"),
                                QColor(approuvee ? Theme::success : Theme::warning), panneau));
        // Rich for the bold kind: the stored label in it isolated by the display helper, escaped.
        QLabel *libelle = etiquette(QString(), panneau);
        libelle->setTextFormat(Qt::RichText);
        libelle->setText(QStringLiteral("<b>%1</b> — %2")
                             .arg(TexteControle::pourAffichage(nomAbsence(*absence)).toHtmlEscaped(),
                                  libelleStatut(absence->statut()).toHtmlEscaped()));
        rangee->addWidget(libelle, 1);
        contenu->addLayout(rangee);
    }
    feuille->open(page);
}

// The QPointer self is used to detect whether the state was destroyed while the modal dialog was
// awaited.
QCoro::Task<void> MonAgendaTabState::contester(QString jour)
{
    QPointer<MonAgendaTabState> self(this);
    const QDate d = QDate::fromString(jour, QStringLiteral("yyyy-MM-dd"));
    auto *dialogue = new ModalDialog(QStringLiteral("Contester une prestation"));
    dialogue->setObjectName(QStringLiteral("dialogueContestation"));
    dialogue->contentLayout()->addWidget(
        new Etiquette(QStringLiteral("Date : ") + francais().toString(d, QStringLiteral("dddd d MMMM yyyy"))));
    dialogue->contentLayout()->addWidget(new Etiquette(QStringLiteral("Votre message *")));
    auto *champ = champMultiligne(nullptr, 3);
    champ->setObjectName(QStringLiteral("message"));
    champ->setPlaceholderText(QStringLiteral("Décrivez le problème…"));
    dialogue->contentLayout()->addWidget(champ);
    dialogue->addButton(QStringLiteral("Annuler"), false);
    dialogue->addButton(QStringLiteral("Envoyer"), true, ModalDialog::ButtonStyle::Filled);
    // A zero-delay shot runs after the dialog is shown, so the text field receives the initial
    // focus.
    QTimer::singleShot(0, champ, [champ]() { champ->setFocus(Qt::OtherFocusReason); });
    // If the field no longer exists when the dialog returns, the message reads as empty.
    QPointer<QPlainTextEdit> garde(champ);
    const QVariant reponse = co_await m_hote->executer(dialogue);
    const QString message = garde ? garde->toPlainText() : QString();
    // Cancel, a non-true answer, or a state destroyed during the dialog ends here with nothing
    // saved.
    if (!self || !reponse.toBool())
        co_return;
    co_await enregistrerContestation(jour, message);
}

// Returns whether the notification was queued. The message is trimmed, and an empty one only
// warns, before any await.
QCoro::Task<bool> MonAgendaTabState::enregistrerContestation(QString jour, QString message)
{
    QPointer<MonAgendaTabState> self(this);
    const QString texte = message.trimmed();
    if (texte.isEmpty()) {
        signaler(QStringLiteral("Message vide"), SnackKind::Warning);
        co_return false;
    }
    QString nom;
    // The sender name is the worker's first and last name; without a worker it is the logged-in
    // account's login; otherwise it is empty.
    if (m_travailleur)
        nom = m_travailleur->prenom() + QLatin1Char(' ') + m_travailleur->nom();
    else if (const auto &compte = AuthService::instance().utilisateurCourant())
        nom = compte->login();
    MagasinNotifications::NouvelleNotificationEmail n;
    n.id = nouvelIdentifiant();
    n.travailleurNom = nom;
    // The day key and the message are stored together in the notification's absence-date field, as
    // "Contestation du <key> — <text>".
    n.dateAbsence = QStringLiteral("Contestation du ") + jour + QStringLiteral(" — ") + texte;
    const Resultat<> enfilee = co_await resultatDe(enfilerNotification(std::move(n)));
    // The write follow-up runs only after a successful queue, and before sending starts.
    if (enfilee)
        co_await apresEcriture(Ecriture::InsertNotificationEmail);
    if (!enfilee) {
        // A snack is shown only if the state survived the awaits.
        if (self)
            signaler(QStringLiteral("La contestation n'a pas pu être enregistrée. Réessayez."), SnackKind::Error);
        co_return false;
    }
    // Runs on by itself; it reports nothing here.
    lancer(EmailService::instance().envoyerNotificationsPendantes());
    if (self)
        signaler(QStringLiteral("Contestation envoyée"), SnackKind::Success);
    co_return true;
}

// The state is a child of the widget, and its host is built from this widget. The arrow
// connections use the state as context, so they end with it.
MonAgendaTab::MonAgendaTab(std::optional<Travailleur> travailleur, std::function<void(QDate)> onDemanderConge,
                           QWidget *parent)
    : QWidget(parent),
      m_state(new MonAgendaTabState(std::move(travailleur), std::move(onDemanderConge), HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("monAgendaTab"));
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(8, 8, 8, 8);
    auto *bande = new QHBoxLayout;
    m_precedent = new QToolButton(this);
    m_precedent->setObjectName(QStringLiteral("moisPrecedent"));
    m_precedent->setIcon(materialIcon(QStringLiteral("chevron_left")));
    m_precedent->setToolTip(QStringLiteral("Mois précédent"));
    m_suivant = new QToolButton(this);
    m_suivant->setObjectName(QStringLiteral("moisSuivant"));
    m_suivant->setIcon(materialIcon(QStringLiteral("chevron_right")));
    m_suivant->setToolTip(QStringLiteral("Mois suivant"));
    m_titreMois = new Etiquette(this);
    m_titreMois->setObjectName(QStringLiteral("titreMois"));
    m_titreMois->setAlignment(Qt::AlignCenter);
    QFont f = m_titreMois->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.15);
    m_titreMois->setFont(f);
    bande->addWidget(m_precedent);
    bande->addWidget(m_titreMois, 1);
    bande->addWidget(m_suivant);
    colonne->addLayout(bande);
    connect(m_precedent, &QToolButton::clicked, m_state, [s = m_state]() { lancer(s->changerMois(-1)); });
    connect(m_suivant, &QToolButton::clicked, m_state, [s = m_state]() { lancer(s->changerMois(1)); });

    m_sousOnglets = new QTabBar(this);
    m_sousOnglets->setObjectName(QStringLiteral("sousOnglets"));
    m_sousOnglets->addTab(materialIcon(QStringLiteral("calendar_month")), QStringLiteral("Calendrier"));
    m_sousOnglets->addTab(materialIcon(QStringLiteral("list")), QStringLiteral("Agenda"));
    m_sousOnglets->setExpanding(true);
    colonne->addWidget(m_sousOnglets);
    m_corps = new QStackedWidget(this);
    colonne->addWidget(m_corps, 1);
    connect(m_sousOnglets, &QTabBar::currentChanged, this, [this]() { actualiser(); });
    connect(m_state, &MonAgendaTabState::changed, this, &MonAgendaTab::actualiser);
    // Builds the first view before the load starts; charger then emits changed and the spinner
    // replaces it.
    actualiser();
    lancer(m_state->charger());
}

// Rebuilds the title, the arrows and the whole body view on every state change or sub-tab switch.
void MonAgendaTab::actualiser()
{
    m_titreMois->setText(titreMois(m_state->moisAffiche()));
    const bool charge = m_state->chargement();
    QWidget *focus = QApplication::focusWidget();
    // An arrow held disabled during the load would pass the focus on: it waits on the tab.
    if (charge && (focus == m_precedent || focus == m_suivant)) {
        m_flecheFocus = focus;
        setFocus(Qt::OtherFocusReason);
        focus = this;
    }
    m_precedent->setEnabled(!charge);
    m_suivant->setEnabled(!charge);
    // When the load ends, the arrow gets the focus back only if the focus is still parked on the
    // tab. If the user moved it elsewhere meanwhile, it is left there. The stored arrow is dropped
    // either way.
    if (!charge && m_flecheFocus) {
        if (QApplication::focusWidget() == this)
            m_flecheFocus->setFocus(Qt::TabFocusReason);
        m_flecheFocus = nullptr;
    }
    // The view held the focus (a month changed by Page Up on the grid, a reload): it waits on
    // the tab meanwhile, then the new view has it, not the next control along the chain.
    if (focus && m_corps->isAncestorOf(focus)) {
        m_focusVue = true;
        // Remembers the day of the month the grid had focused, or 0 if none, so the same day can
        // be focused in the new month.
        m_jourFocus = m_grille && m_grille->hasFocus() && m_grille->jourFocus().isValid() ? m_grille->jourFocus().day() : 0;
        setFocus(Qt::OtherFocusReason);
    } else if (focus != this || m_flecheFocus) {
        m_focusVue = false;
    }
    // Old views are hidden at once and deleted later. This can run inside a signal from a widget
    // of the old view, such as the grid's moisChange leading to changed.
    while (m_corps->count() > 0) {
        QWidget *ancien = m_corps->widget(0);
        m_corps->removeWidget(ancien);
        ancien->hide();
        ancien->deleteLater();
    }
    QWidget *vue = nullptr;
    if (charge) {
        vue = ProgressIndicator::centred();
    } else if (!m_state->travailleur() || m_state->erreur()) {
        const bool erreur = m_state->erreur().has_value();
        auto *texte = new Etiquette(erreur ? *m_state->erreur() : QStringLiteral("Compte non lié à un travailleur"));
        texte->setObjectName(erreur ? QStringLiteral("erreur") : QStringLiteral("nonLie"));
        texte->setAlignment(Qt::AlignCenter);
        texte->setWordWrap(true);
        if (erreur)
            texte->setStyleSheet(QStringLiteral("color: " THEME_CSS_ERROR ";"));
        vue = texte;
    } else {
        // Sub-tab 1 is the list and sub-tab 0 is the calendar.
        vue = m_sousOnglets->currentIndex() == 1 ? construireListe() : construireCalendrier();
    }
    m_corps->addWidget(vue);
    m_corps->setCurrentWidget(vue);
    // The focus returns to the view only after loading, and only if nothing took it off the tab
    // meanwhile.
    if (m_focusVue && !charge && QApplication::focusWidget() == this) {
        m_focusVue = false;
        prendreFocus();
    }
}

void MonAgendaTab::prendreFocus()
{
    QWidget *vue = m_corps->currentWidget();
    if (!vue)
        return;
    // The remembered day is clamped to the new month's length, so day 31 becomes day 30 in a
    // 30-day month.
    if (m_grille && vue->isAncestorOf(m_grille)) {
        const QDate mois = m_state->moisAffiche();
        if (m_jourFocus > 0)
            m_grille->setJourFocus(QDate(mois.year(), mois.month(), qMin(m_jourFocus, mois.daysInMonth())));
        m_grille->setFocus(Qt::TabFocusReason);
        return;
    }
    // A view that takes no focus, such as a plain text, passes the focus to the sub-tab bar.
    if (vue->focusPolicy() != Qt::NoFocus)
        vue->setFocus(Qt::TabFocusReason);
    else
        m_sousOnglets->setFocus(Qt::TabFocusReason);
}

QWidget *MonAgendaTab::construireCalendrier()
{
    auto *defilement = new QScrollArea;
    arretSiRienDAutre(defilement);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);

    auto *legende = new QHBoxLayout;
    // These legend colours match the fills chosen in caseCalendrier.
    const std::pair<QRgb, const char *> entrees[] = {
        {Theme::blue200, "Présence"},
        {Theme::green200, "Congé approuvé"},
        {Theme::orange200, "Congé en attente"},
        {Theme::purple200, "Chômage"},
    };
    for (const auto &[couleur, texte] : entrees) {
        auto *carre = new Etiquette(contenu);
        carre->setFixedSize(12, 12);
        carre->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(QColor(couleur).name()));
        legende->addWidget(carre);
        legende->addWidget(new Etiquette(QString::fromUtf8(texte), contenu));
        legende->addSpacing(8);
    }
    legende->addWidget(icone(QStringLiteral("star"), QColor(Theme::error), contenu, 14));
    legende->addWidget(new Etiquette(QStringLiteral("Jour férié"), contenu));
    legende->addStretch(1);
    colonne->addLayout(legende);

    // The tab draws its own month header; the grid shows the neighbour months' days and
    // takes today's outline from each cell.
    const QDate aujourdhui = QDate::currentDate();
    m_grille = new GrilleMois(contenu);
    m_grille->setEnTeteVisible(false);
    m_grille->setJoursVoisinsVisibles(true);
    m_grille->setAujourdhuiMarque(false);
    m_grille->setJoursInteractifs(true);
    m_grille->setNomsJours({QStringLiteral("Lun"), QStringLiteral("Mar"), QStringLiteral("Mer"), QStringLiteral("Jeu"),
                            QStringLiteral("Ven"), QStringLiteral("Sam"), QStringLiteral("Dim")},
                           QColor(Theme::grey700));
    m_grille->setMois(m_state->moisAffiche());
    m_grille->setAujourdhui(aujourdhui);
    QHash<QDate, AspectJour> aspects;
    // A look is computed for every displayed day, neighbours included, all against the same today.
    for (const QDate &jour : m_grille->joursAffiches())
        aspects.insert(jour, m_state->caseCalendrier(jour, aujourdhui));
    m_grille->setAspects(std::move(aspects));
    connect(m_grille, &GrilleMois::jourTouche, m_state, [s = m_state](const QDate &jour) { s->toucher(jour); });
    // Page Up and Page Down on the grid move the month as the arrows above do.
    connect(m_grille, &GrilleMois::moisChange, m_state, [s = m_state](const QDate &mois) {
        const QDate actuel = s->moisAffiche();
        // Counts the months between the grid's month and the shown one: from a December to the
        // next January, (1)·12 + 1 − 12 = 1. A zero difference starts no reload.
        if (const int sens = (mois.year() - actuel.year()) * 12 + mois.month() - actuel.month())
            lancer(s->changerMois(sens));
    });
    colonne->addWidget(m_grille);

    auto *aide = new QHBoxLayout;
    aide->addWidget(icone(QStringLiteral("info_outline"), QColor(Theme::grey500), contenu, 16));
    aide->addWidget(etiquette(QStringLiteral("Touchez un jour futur libre (avec +) pour demander un congé"), contenu,
                              false, QColor(Theme::grey700)), 1);
    colonne->addLayout(aide);
    colonne->addStretch(1);
    defilement->setWidget(contenu);
    return defilement;
}

// A month without activity shows one centred text instead of a scroll area. m_liste keeps the
// content widget of the last list built.
QWidget *MonAgendaTab::construireListe()
{
    const QList<MonAgendaTabState::CarteJour> cartes = m_state->cartes();
    if (cartes.isEmpty()) {
        auto *vide = new Etiquette(QStringLiteral("Aucune activité ce mois-ci"));
        vide->setObjectName(QStringLiteral("aucuneActivite"));
        vide->setAlignment(Qt::AlignCenter);
        vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
        return vide;
    }
    auto *defilement = new QScrollArea;
    arretSiRienDAutre(defilement);
    defilement->setWidgetResizable(true);
    defilement->setFrameShape(QFrame::NoFrame);
    auto *contenu = new QWidget;
    auto *colonne = new QVBoxLayout(contenu);
    m_liste = contenu;
    for (const MonAgendaTabState::CarteJour &carte : cartes) {
        auto *cadre = new Card(contenu, 1);
        cadre->setObjectName(QStringLiteral("carte_") + carte.jour.toString(QStringLiteral("yyyy-MM-dd")));
        QVBoxLayout *dans = cadre->contentLayout();
        auto *rangee = new QHBoxLayout;
        auto *rond = icone(carte.icone, carte.couleur, cadre, 22);
        rond->setFixedSize(36, 36);
        // The 18 px radius is half of the 36 px box, so the background is a circle. Its colour is
        // the card colour at 15 % opacity.
        rond->setStyleSheet(QStringLiteral("background: %1; border-radius: 18px;")
                                .arg(Theme::withOpacity(carte.couleur, 0.15).name(QColor::HexArgb)));
        rangee->addWidget(rond);
        auto *textes = new QVBoxLayout;
        auto *ligneTitre = new QHBoxLayout;
        // A day's title is short: on one line, as wide as it needs (a wrapping label beside a
        // stretch is given a narrow width and breaks with room left).
        auto *titre = etiquette(carte.titre, cadre, true);
        titre->setObjectName(QStringLiteral("titreCarte"));
        titre->setWordWrap(false);
        ligneTitre->addWidget(titre);
        if (carte.ferie) {
            auto *etoile = icone(QStringLiteral("star"), QColor(Theme::red400), cadre, 14);
            etoile->setToolTip(Etiquette::infobulle(*carte.ferie));
            ligneTitre->addWidget(etoile);
        }
        ligneTitre->addStretch(1);
        textes->addLayout(ligneTitre);
        auto *sousTitre = etiquette(carte.sousTitre, cadre, false, carte.couleur);
        sousTitre->setObjectName(QStringLiteral("sousTitre"));
        textes->addWidget(sousTitre);
        rangee->addLayout(textes, 1);
        if (carte.contestable) {
            auto *drapeau = new QToolButton(cadre);
            drapeau->setObjectName(QStringLiteral("contester"));
            drapeau->setIcon(materialIcon(QStringLiteral("flag"), QColor(Theme::red400)));
            drapeau->setToolTip(QStringLiteral("Contester"));
            drapeau->setAutoRaise(true);
            const QString k = carte.jour.toString(QStringLiteral("yyyy-MM-dd"));
            // The contest connection uses the state as context, and the button starts the dialog
            // directly without going through a sheet.
            connect(drapeau, &QToolButton::clicked, m_state, [s = m_state, k]() { lancer(s->contester(k)); });
            rangee->addWidget(drapeau);
        }
        auto *fleche = new QToolButton(cadre);
        fleche->setObjectName(QStringLiteral("deplier"));
        fleche->setIcon(materialIcon(QStringLiteral("expand_more")));
        fleche->setAutoRaise(true);
        // Each card rebuild starts collapsed; the checkable arrow shows or hides the detail lines.
        fleche->setCheckable(true);
        rangee->addWidget(fleche);
        dans->addLayout(rangee);

        auto *detail = new QWidget(cadre);
        detail->setObjectName(QStringLiteral("detail"));
        auto *lignes = new QVBoxLayout(detail);
        lignes->setContentsMargins(44, 0, 0, 0);
        for (const MonAgendaTabState::Ligne &l : carte.lignes) {
            auto *r = new QHBoxLayout;
            r->addWidget(icone(l.icone, QColor(Theme::grey700), detail, 18));
            r->addWidget(etiquette(l.texte, detail), 1);
            // Absence lines have no time, so no time label is added for them.
            if (!l.heure.isEmpty())
                r->addWidget(etiquette(l.heure, detail));
            lignes->addLayout(r);
        }
        detail->setVisible(false);
        dans->addWidget(detail);
        connect(fleche, &QToolButton::toggled, detail, [detail, fleche](bool ouvert) {
            detail->setVisible(ouvert);
            fleche->setIcon(materialIcon(ouvert ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
        });
        colonne->addWidget(cadre);
    }
    colonne->addStretch(1);
    defilement->setWidget(contenu);
    return defilement;
}
