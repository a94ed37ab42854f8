#include "screens/clocking/travailleurs_page.h"

#include "database/database_helper.h"
#include "models/identifiant.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/feuille_pointage.h"
#include "screens/clocking/historique_travailleur_page.h"
#include "services/auth_service.h"
#include "services/dev_mode.h"
#include "services/email_service.h"
#include "services/regles_pointage.h"
#include "services/sync_engine.h"
#include "widgets/avatar.h"
#include "widgets/badge.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QAction>
#include <QEasingCurve>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <vector>

namespace {

constexpr QRgb gris = 0xFF9E9E9E;
constexpr int colonnesMin = 1;
constexpr int colonnesMax = 8;
const QString cleColonnes = QStringLiteral("nb_colonnes_grille");

QString texteException(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const DatabaseException &ex) {
        return ex.message();
    } catch (const std::exception &ex) {
        return QString::fromUtf8(ex.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

QString nomComplet(const Travailleur &t)
{
    return t.prenom() + QLatin1Char(' ') + t.nom();
}

QString cleTri(const Travailleur &t)
{
    return nomComplet(t).toLower();
}

} // namespace

TravaileursPageState::TravaileursPageState(GroupeFonction groupe, QObject *parent)
    : QObject(parent), m_groupe(std::move(groupe))
{
}

std::optional<Absence> TravaileursPageState::absenceDuJour(const QString &travailleurId) const
{
    auto it = m_donnees.absencesDuJour.constFind(travailleurId);
    if (it == m_donnees.absencesDuJour.constEnd())
        return std::nullopt;
    return *it;
}

void TravaileursPageState::setRecherche(const QString &texte)
{
    if (m_filtres.recherche == texte)
        return;
    m_filtres.recherche = texte;
    Q_EMIT changed();
}

void TravaileursPageState::basculerFiltreStatut(const QString &libelle)
{
    if (!m_filtres.filtreStatuts.removeOne(libelle))
        m_filtres.filtreStatuts.append(libelle);
    Q_EMIT changed();
}

void TravaileursPageState::viderFiltreStatuts()
{
    m_filtres.filtreStatuts.clear();
    Q_EMIT changed();
}

void TravaileursPageState::basculerFiltreSociete(const QString &libelle)
{
    if (!m_filtres.filtreSocietes.removeOne(libelle))
        m_filtres.filtreSocietes.append(libelle);
    Q_EMIT changed();
}

void TravaileursPageState::basculerTri()
{
    m_filtres.triAlphabetique = !m_filtres.triAlphabetique;
    Q_EMIT changed();
}

void TravaileursPageState::moinsColonnes()
{
    if (m_nbColonnes <= colonnesMin)
        return;
    --m_nbColonnes;
    Q_EMIT colonnesChanged();
    sauverColonnes();
}

void TravaileursPageState::plusColonnes()
{
    if (m_nbColonnes >= colonnesMax)
        return;
    ++m_nbColonnes;
    Q_EMIT colonnesChanged();
    sauverColonnes();
}

void TravaileursPageState::initState()
{
    chargerColonnes();
    chargerTravailleurs();
}

void TravaileursPageState::erreur(const QString &texte)
{
    Q_EMIT message(QStringLiteral("Erreur : ") + texte, QColor::fromRgba(Theme::error), 4000);
}

QCoro::Task<> TravaileursPageState::chargerTravailleurs()
{
    const quint64 generation = ++m_generation;
    m_chargement = true;
    Q_EMIT changed();

    QPointer<TravaileursPageState> self(this);
    auto &db = DatabaseHelper::instance();
    const QString groupeId = m_groupe.id();
    Donnees donnees;
    std::exception_ptr panne;
    try {
        const DateHeure maintenant = DevMode::instance().maintenant();
        const QString jour = maintenant.jour();
        donnees.travailleurs = co_await db.getTravailleursByGroupe(groupeId);
        if (!self || generation != m_generation)
            co_return;
        const QList<Absence> absences = co_await db.getAbsencesPourDate(jour);
        if (!self || generation != m_generation)
            co_return;
        const QHash<QString, QStringList> groupes = co_await db.getGroupeIdsParTravailleur();
        if (!self || generation != m_generation)
            co_return;
        // Today's clockings are the last day of the week's: one read for both.
        const QDate lundiSemaine = lundi(maintenant.date());
        const DateHeure debut = DateHeure::local(lundiSemaine.year(), lundiSemaine.month(), lundiSemaine.day());
        QStringList ids;
        ids.reserve(donnees.travailleurs.size());
        for (const Travailleur &t : std::as_const(donnees.travailleurs))
            ids.append(t.id());
        const PointagesParTravailleur semaine = co_await db.getPointagesParPeriode(debut, maintenant, ids);
        if (!self || generation != m_generation)
            co_return;
        // A refused request is not leave: the worker is clocked as any other day.
        const QHash<QString, Absence> couvertes = ReglesPointage::absencesParTravailleur(absences, jour);
        const QDate aujourdhui = maintenant.date();
        for (const QString &id : std::as_const(ids)) {
            const QList<JourDePointages> jours = semaine.value(id);
            std::optional<TypePointage> dernier;
            if (!jours.isEmpty() && jours.last().jour == aujourdhui)
                dernier = ReglesPointage::dernierType(jours.last().pointages);
            donnees.derniersTypes.insert(id, dernier);
            donnees.nbGroupes.insert(id, int(groupes.value(id).size()));
            donnees.heuresSemaine.insert(id, heuresTravaillees(jours));
            // Absences of workers outside the group are of no use here.
            if (const auto it = couvertes.constFind(id); it != couvertes.constEnd())
                donnees.absencesDuJour.insert(id, *it);
        }
    } catch (...) {
        panne = std::current_exception();
    }
    if (!self || generation != m_generation)
        co_return;
    m_chargement = false;
    if (panne) {
        Q_EMIT changed();
        erreur(texteException(panne));
        co_return;
    }
    m_donnees = std::move(donnees);
    Q_EMIT donneesChanged();
    Q_EMIT changed();
}

QCoro::Task<> TravaileursPageState::chargerColonnes()
{
    QPointer<TravaileursPageState> self(this);
    std::optional<QString> valeur;
    try {
        valeur = co_await DatabaseHelper::instance().getParametre(cleColonnes);
    } catch (...) {
        co_return;
    }
    if (!self || !valeur)
        co_return;
    bool ok = false;
    const int n = valeur->trimmed().toInt(&ok);
    if (!ok)
        co_return;
    // Shown within 1..8; the stored text stays as it is.
    m_nbColonnes = std::clamp(n, colonnesMin, colonnesMax);
    Q_EMIT colonnesChanged();
}

QCoro::Task<> TravaileursPageState::sauverColonnes()
{
    const QString texte = QString::number(m_nbColonnes);
    try {
        co_await DatabaseHelper::instance().setParametre(cleColonnes, texte);
    } catch (...) {
        // The count stays on screen; the next change tries again.
    }
}

QList<Travailleur> TravaileursPageState::travailleursFiltres() const
{
    return filtrer(m_donnees, m_filtres);
}

QStringList TravaileursPageState::societesDisponibles() const
{
    QStringList libelles;
    for (const Travailleur &t : m_donnees.travailleurs) {
        const QString l = labelSociete(t);
        if (!libelles.contains(l))
            libelles.append(l);
    }
    std::sort(libelles.begin(), libelles.end());
    return libelles;
}

QString TravaileursPageState::statutEffectif(const Travailleur &t) const
{
    return statutEffectif(absenceDuJour(t.id()), m_donnees.derniersTypes.value(t.id()));
}

QRgb TravaileursPageState::couleurStatut(const Travailleur &t) const
{
    return couleurStatut(absenceDuJour(t.id()), m_donnees.derniersTypes.value(t.id()));
}

int TravaileursPageState::prioriteStatut(const Travailleur &t) const
{
    return prioriteStatut(absenceDuJour(t.id()), m_donnees.derniersTypes.value(t.id()));
}

TravaileursPageState::BarreHeures TravaileursPageState::buildHeuresProgress(const Travailleur &t) const
{
    return barreHeures(m_donnees.heuresSemaine.value(t.id(), 0.0), t.heuresHebdo());
}

QString TravaileursPageState::texteListeVide() const
{
    return texteListeVide(m_filtres.recherche, !m_filtres.filtreSocietes.isEmpty());
}

// ---- Pure rules ----

QList<Travailleur> TravaileursPageState::filtrer(const Donnees &d, const Filtres &f)
{
    auto absence = [&d](const Travailleur &t) -> std::optional<Absence> {
        auto it = d.absencesDuJour.constFind(t.id());
        if (it == d.absencesDuJour.constEnd())
            return std::nullopt;
        return *it;
    };
    auto dernier = [&d](const Travailleur &t) { return d.derniersTypes.value(t.id()); };

    // Sort keys are worked out once per worker, not at every comparison.
    struct Ligne
    {
        int priorite;
        int nbGroupes;
        QString cle;
        qsizetype index;
    };
    std::vector<Ligne> lignes;
    lignes.reserve(size_t(d.travailleurs.size()));
    const QString q = f.recherche.toLower();
    for (qsizetype i = 0; i < d.travailleurs.size(); ++i) {
        const Travailleur &t = d.travailleurs.at(i);
        if (!f.filtreSocietes.isEmpty() && !f.filtreSocietes.contains(labelSociete(t)))
            continue;
        QString cle = cleTri(t);
        if (!q.isEmpty() && !cle.contains(q) && !(t.societe() && t.societe()->toLower().contains(q)))
            continue;
        const auto a = absence(t);
        const auto dt = dernier(t);
        if (!f.filtreStatuts.isEmpty() && !f.filtreStatuts.contains(statutEffectif(a, dt)))
            continue;
        lignes.push_back(Ligne{prioriteStatut(a, dt), d.nbGroupes.value(t.id(), 1), std::move(cle), i});
    }

    if (f.triAlphabetique) {
        std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) { return a.cle < b.cle; });
    } else {
        std::stable_sort(lignes.begin(), lignes.end(), [](const Ligne &a, const Ligne &b) {
            if (a.priorite != b.priorite)
                return a.priorite < b.priorite;
            if (a.nbGroupes != b.nbGroupes)
                return a.nbGroupes < b.nbGroupes;
            return a.cle < b.cle;
        });
    }
    QList<Travailleur> liste;
    liste.reserve(qsizetype(lignes.size()));
    for (const Ligne &l : lignes)
        liste.append(d.travailleurs.at(l.index));
    return liste;
}

QString TravaileursPageState::statutEffectif(const std::optional<Absence> &absence,
                                             std::optional<TypePointage> dernier)
{
    return ReglesPointage::statutEffectif(absence, dernier);
}

QRgb TravaileursPageState::couleurStatut(const std::optional<Absence> &absence,
                                         std::optional<TypePointage> dernier)
{
    return ReglesPointage::couleurStatut(absence, dernier);
}

int TravaileursPageState::prioriteStatut(const std::optional<Absence> &absence,
                                         std::optional<TypePointage> dernier)
{
    return ReglesPointage::prioriteStatut(absence, dernier);
}

QString TravaileursPageState::statutFeuille(const std::optional<Absence> &absence,
                                            std::optional<TypePointage> dernier)
{
    return ReglesPointage::statutBadge(absence, dernier);
}

QRgb TravaileursPageState::couleurFeuille(const std::optional<Absence> &absence,
                                          std::optional<TypePointage> dernier)
{
    return ReglesPointage::couleurBadge(absence, dernier);
}

QHash<TypePointage, bool> TravaileursPageState::getEtatBoutons(const QList<Pointage> &pointages)
{
    return ReglesPointage::getEtatBoutons(pointages);
}

QRgb TravaileursPageState::couleurGroupe(const QString &couleur)
{
    return GroupeFonction::couleurDepuisHex(couleur);
}

QString TravaileursPageState::labelSociete(const Travailleur &t)
{
    const QString societe = t.societe().value_or(QString()).trimmed();
    return societe.isEmpty() ? QStringLiteral("Sans société") : societe;
}

QDate TravaileursPageState::lundi(QDate jour)
{
    return jour.addDays(1 - jour.dayOfWeek());
}

double TravaileursPageState::heuresTravaillees(const QList<Pointage> &pointages)
{
    qint64 minutes = 0;
    for (const ReglesPointage::JourPointages &j : ReglesPointage::grouperParJour(pointages))
        minutes += ReglesPointage::minutesTravailleesDuJour(j.pointages).value_or(0);
    return double(minutes) / 60.0;
}

double TravaileursPageState::heuresTravaillees(const QList<JourDePointages> &jours)
{
    qint64 minutes = 0;
    for (const JourDePointages &j : jours)
        minutes += ReglesPointage::minutesTravailleesDuJour(j.pointages).value_or(0);
    return double(minutes) / 60.0;
}

QString TravaileursPageState::nombre(double valeur, int decimales)
{
    const double facteur = std::pow(10.0, decimales);
    // std::round goes half away from zero; + 0.0 turns -0 into 0.
    const double arrondi = std::round(valeur * facteur) / facteur + 0.0;
    return QString::number(arrondi, 'f', decimales);
}

TravaileursPageState::BarreHeures TravaileursPageState::barreHeures(double h, double t)
{
    BarreHeures b;
    b.fraction = t > 0 ? std::clamp(h / t, 0.0, 1.0) : 0.0;
    b.supp = h > t;
    b.texte = nombre(h, 1) + QStringLiteral("h / ") + nombre(t, 0) + QStringLiteral("h");
    if (b.supp)
        b.texteSupp = QStringLiteral("+") + nombre(h - t, 1) + QStringLiteral("h supp");
    return b;
}

QString TravaileursPageState::texteListeVide(const QString &recherche, bool societesChoisies)
{
    if (!recherche.isEmpty())
        return QStringLiteral("Aucun résultat pour \"") + recherche + QLatin1Char('"');
    if (!societesChoisies)
        return QStringLiteral("Aucun travailleur dans ce groupe.\nAppuyez sur + pour en ajouter.");
    return QStringLiteral("Aucun travailleur pour la/les société(s) sélectionnée(s).");
}

std::optional<QTime> TravaileursPageState::validerSaisieHeure(const QString &heures, const QString &minutes)
{
    bool okH = false;
    bool okM = false;
    const int h = heures.toInt(&okH);
    const int m = minutes.toInt(&okM);
    if (!okH || !okM || h < 0 || h > 23 || m < 0 || m > 59)
        return std::nullopt;
    return QTime(h, m);
}

QString TravaileursPageState::libelleType(TypePointage type)
{
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return QStringLiteral("Arrivée");
    case TypePointage::debutPause:
        return QStringLiteral("Début pause");
    case TypePointage::finPause:
        return QStringLiteral("Fin pause");
    case TypePointage::finJournee:
        return QStringLiteral("Fin de journée");
    case TypePointage::chomageTechnique:
        return QStringLiteral("Chômage technique");
    case TypePointage::absent:
        return QStringLiteral("Absent");
    }
    return QString();
}

QRgb TravaileursPageState::couleurType(TypePointage type)
{
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return 0xFF4CAF50;
    case TypePointage::debutPause:
        return 0xFFFF9800;
    case TypePointage::finPause:
        return 0xFF2196F3;
    case TypePointage::finJournee:
        return 0xFFF44336;
    case TypePointage::chomageTechnique:
        return 0xFF8B0000;
    case TypePointage::absent:
        return 0xFF9C27B0;
    }
    return gris;
}

QString TravaileursPageState::iconeType(TypePointage type)
{
    switch (type.valeur()) {
    case TypePointage::arrivee:
        return QStringLiteral("login");
    case TypePointage::debutPause:
        return QStringLiteral("pause_circle");
    case TypePointage::finPause:
        return QStringLiteral("play_circle");
    case TypePointage::finJournee:
        return QStringLiteral("logout");
    case TypePointage::chomageTechnique:
        return QStringLiteral("block");
    case TypePointage::absent:
        return QStringLiteral("person_off");
    }
    return QString();
}

const QStringList &TravaileursPageState::statutsFiltrables()
{
    static const QStringList libelles{
        QStringLiteral("Non pointé"), QStringLiteral("Au travail"), QStringLiteral("En pause"),
        QStringLiteral("Terminé"),    QStringLiteral("Absent"),     QStringLiteral("Congé"),
        QStringLiteral("Maladie"),    QStringLiteral("Chômage technique"),
    };
    return libelles;
}

bool TravaileursPageState::peutGererTravailleurs()
{
    return AuthService::instance().canSeeOnglet(QStringLiteral("gestion_travailleurs"));
}

// ---- Clocking sheet ----

QCoro::Task<> TravaileursPageState::afficherPopupPointage(Travailleur travailleur)
{
    // One sheet at a time: a second tap while the first one opens would stack two sheets
    // over the same day, each able to record the same clocking.
    if (m_feuilleOuverte)
        co_return;
    m_feuilleOuverte = true;
    QPointer<TravaileursPageState> self(this);
    auto liberer = [self] {
        if (self)
            self->m_feuilleOuverte = false;
    };
    const DateHeure ouverture = DevMode::instance().maintenant();
    QList<Pointage> pointages;
    try {
        pointages = co_await DatabaseHelper::instance().getPointagesDuJour(travailleur.id(), ouverture);
    } catch (...) {
        liberer();
        if (self)
            erreur(texteException(std::current_exception()));
        co_return;
    }
    if (!self || !m_hote) {
        liberer();
        co_return;
    }
    auto *feuille = new FeuillePointage(this, travailleur, ouverture, pointages, absenceDuJour(travailleur.id()));
    const QVariant resultat = co_await feuille->exec(m_hote);
    liberer();
    if (!self)
        co_return;
    if (resultat.toString() == FeuillePointage::resultatHistorique()) {
        if (ScreenStack *pile = ScreenStack::of(m_hote))
            pile->push(new HistoriqueTravailleurPage(travailleur));
    }
    chargerTravailleurs();
}

QCoro::Task<bool> TravaileursPageState::fairePointage(Travailleur travailleur, TypePointage type)
{
    QPointer<TravaileursPageState> self(this);
    const DateHeure maintenant = DevMode::instance().maintenant();
    // Stamped with the same moment as its time, in UTC.
    const Pointage pointage(nouvelIdentifiant(), travailleur.id(), type, maintenant,
                            {.updatedAt = formaterUtcIso(maintenant.instant())});
    try {
        co_await DatabaseHelper::instance().insertPointage(pointage);
    } catch (...) {
        if (self)
            erreur(texteException(std::current_exception()));
        co_return false;
    }
    SyncEngine::instance().notifyLocalWrite();
    if (!self)
        co_return true;
    if (type == TypePointage::absent)
        co_return true; // the absent clocking has its own message, after the notice
    Q_EMIT message(libelleType(type) + QStringLiteral(" enregistré pour ") + travailleur.prenom()
                       + QStringLiteral(" à ") + maintenant.heure().toString(QStringLiteral("HH:mm")),
                   QColor::fromRgba(couleurType(type)), 2000);
    co_return true;
}

QCoro::Task<bool> TravaileursPageState::fairePointageAbsent(Travailleur travailleur)
{
    QPointer<TravaileursPageState> self(this);
    const DateHeure maintenant = DevMode::instance().maintenant();
    const bool ecrit = co_await fairePointage(travailleur, TypePointage::absent);
    if (!ecrit)
        co_return false;
    // Never throws: a failure only leaves the notice queued.
    const bool envoye = co_await EmailService::instance().notifierAbsence(maintenant, nomComplet(travailleur));
    if (!self)
        co_return true;
    Q_EMIT message(QStringLiteral("Absent enregistré pour ") + travailleur.prenom()
                       + (envoye ? QStringLiteral(" — email envoyé") : QStringLiteral(" — email en attente")),
                   QColor::fromRgba(couleurType(TypePointage::absent)), 3000);
    co_return true;
}

QCoro::Task<bool> TravaileursPageState::annulerDernierPointage(Travailleur travailleur, DateHeure jour)
{
    QPointer<TravaileursPageState> self(this);
    try {
        co_await DatabaseHelper::instance().supprimerDernierPointage(travailleur.id(), jour);
    } catch (...) {
        if (self)
            erreur(texteException(std::current_exception()));
        co_return false;
    }
    if (self)
        chargerTravailleurs();
    co_return true;
}

QCoro::Task<bool> TravaileursPageState::corrigerHeure(Pointage pointage, QTime heure)
{
    QPointer<TravaileursPageState> self(this);
    const QDate date = pointage.horodatage().estUtc() ? pointage.horodatage().toLocal().date()
                                                      : pointage.horodatage().date();
    const DateHeure nouveau = DateHeure::local(date.year(), date.month(), date.day(), heure.hour(), heure.minute());
    try {
        co_await DatabaseHelper::instance().updatePointageHorodatage(pointage.id(), nouveau);
    } catch (...) {
        if (self)
            erreur(texteException(std::current_exception()));
        co_return false;
    }
    if (self)
        chargerTravailleurs();
    co_return true;
}

QCoro::Task<std::optional<QTime>> TravaileursPageState::afficherSaisieHeure(QTime initiale)
{
    if (!m_hote)
        co_return std::nullopt;
    auto *dialogue = new SaisieHeureDialog(initiale);
    co_return co_await dialogue->demander(m_hote);
}

QCoro::Task<> TravaileursPageState::afficherDialogueTravailleur(std::optional<Travailleur> travailleur)
{
    // One dialog at a time: a double click would otherwise open two while the lists load.
    if (!peutGererTravailleurs() || !m_hote || m_dialogueOuvert)
        co_return;
    m_dialogueOuvert = true;
    QPointer<TravaileursPageState> self(this);
    bool change = false;
    try {
        change = co_await DialogueTravailleur::ouvrir(m_hote, m_groupe, travailleur);
    } catch (...) {
        if (self) {
            m_dialogueOuvert = false;
            erreur(texteException(std::current_exception()));
        }
        co_return;
    }
    if (!self)
        co_return;
    m_dialogueOuvert = false;
    if (change)
        chargerTravailleurs();
}

// ---- Widgets of the screen ----

// The thin weekly hours bar, painted: a styled progress bar per card costs too much at 300 cards.
class BarreHeuresWidget : public QWidget
{
public:
    explicit BarreHeuresWidget(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("barreHeures"));
        setFixedHeight(5);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValeur(double fraction, QColor couleur)
    {
        if (fraction == m_fraction && couleur == m_couleur)
            return;
        m_fraction = fraction;
        m_couleur = couleur;
        update();
    }
    double fraction() const { return m_fraction; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFFEEEEEE));
        p.drawRoundedRect(rect(), 2, 2);
        if (m_fraction > 0) {
            p.setBrush(m_couleur);
            p.drawRoundedRect(QRectF(0, 0, width() * m_fraction, height()), 2, 2);
        }
    }

private:
    double m_fraction = 0;
    QColor m_couleur;
};

// A worker's card: a tap opens the sheet; a press held for half a second or a right click
// is the long press. Cards are kept from one load to the next and only their content changes.
class CarteTravailleur : public Card
{
    Q_OBJECT

public:
    explicit CarteTravailleur(QWidget *parent) : Card(parent, 4)
    {
        setCursor(Qt::PointingHandCursor);
        auto *l = contentLayout();
        l->setContentsMargins(10, 12, 10, 10);
        l->setSpacing(4);
        m_avatar = new InitialsAvatar(QString(), Qt::gray, 48, this);
        l->addWidget(m_avatar, 0, Qt::AlignHCenter);

        m_nom = new QLabel(this);
        m_nom->setObjectName(QStringLiteral("nom"));
        QFont gras = m_nom->font();
        gras.setBold(true);
        m_nom->setFont(gras);
        m_nom->setAlignment(Qt::AlignCenter);
        l->addWidget(m_nom);
        m_prenom = new QLabel(this);
        m_prenom->setObjectName(QStringLiteral("prenom"));
        colorer(m_prenom, QColor::fromRgba(0xFF757575));
        m_prenom->setAlignment(Qt::AlignCenter);
        l->addWidget(m_prenom);

        m_badge = new StatusBadge(QString(), Qt::gray, this);
        l->addWidget(m_badge, 0, Qt::AlignHCenter);

        m_ligneGroupes = new QWidget(this);
        auto *ligne = new QHBoxLayout(m_ligneGroupes);
        ligne->setContentsMargins(0, 0, 0, 0);
        ligne->setSpacing(4);
        ligne->addStretch(1);
        auto *icone = new QLabel(m_ligneGroupes);
        icone->setPixmap(materialPixmap(QStringLiteral("group"), QColor::fromRgba(0xFFF57C00), 14));
        ligne->addWidget(icone);
        m_groupes = new QLabel(m_ligneGroupes);
        m_groupes->setObjectName(QStringLiteral("groupes"));
        m_groupes->setTextFormat(Qt::PlainText);
        colorer(m_groupes, QColor::fromRgba(0xFFF57C00));
        petit(m_groupes, false);
        ligne->addWidget(m_groupes);
        ligne->addStretch(1);
        l->addWidget(m_ligneGroupes);

        m_barre = new BarreHeuresWidget(this);
        l->addWidget(m_barre);
        m_heures = new QLabel(this);
        m_heures->setObjectName(QStringLiteral("heures"));
        m_heures->setAlignment(Qt::AlignCenter);
        l->addWidget(m_heures);
        m_supp = new QLabel(this);
        m_supp->setObjectName(QStringLiteral("heuresSupp"));
        m_supp->setAlignment(Qt::AlignCenter);
        colorer(m_supp, QColor::fromRgba(0xFFEF6C00));
        petit(m_supp, true);
        l->addWidget(m_supp);
        l->addStretch(1);

        m_appuiLong.setSingleShot(true);
        m_appuiLong.setInterval(500);
        connect(&m_appuiLong, &QTimer::timeout, this, [this] {
            m_longConsomme = true;
            Q_EMIT appuiLong(m_travailleur);
        });
    }

    // Shows the worker as the state has him now; styles are touched only when they change.
    void afficher(const TravaileursPageState &state, const Travailleur &t)
    {
        m_travailleur = t;
        setProperty("travailleurId", t.id());
        const auto absence = state.absenceDuJour(t.id());
        const QColor couleurStatut = QColor::fromRgba(state.couleurStatut(t));
        const bool conge = absence.has_value();
        if (m_conge != conge) {
            m_conge = conge;
            setBackground(conge ? QColor::fromRgba(0xFFE3F2FD) : QColor(Qt::white));
            setElevation(conge ? 1 : 4);
        }
        m_avatar->setInitials(t.initiales());
        m_avatar->setBackground(conge ? QColor::fromRgba(0xFF90CAF9) : Theme::withOpacity(state.couleurGroupe(), 0.8));
        m_avatar->setStatusIcon(iconeStatut(absence, state.donnees().derniersTypes.value(t.id())), couleurStatut);
        m_texteNom = t.nom();
        m_textePrenom = t.prenom();
        eliderNoms();
        const QString statut = state.statutEffectif(t);
        if (statut != m_statut || couleurStatut != m_couleurStatut) {
            m_statut = statut;
            m_couleurStatut = couleurStatut;
            m_badge->setStatus(statut, couleurStatut);
        }
        const int nbGroupes = state.donnees().nbGroupes.value(t.id(), 1);
        m_groupes->setText(QString::number(nbGroupes) + QStringLiteral(" groupes"));
        m_ligneGroupes->setVisible(nbGroupes > 1);

        const bool avecHeures = state.donnees().heuresSemaine.contains(t.id());
        m_barre->setVisible(avecHeures);
        m_heures->setVisible(avecHeures);
        m_supp->setVisible(false);
        if (avecHeures) {
            const auto barre = state.buildHeuresProgress(t);
            m_barre->setValeur(barre.fraction, QColor::fromRgba(barre.supp ? 0xFFFF9800 : 0xFF009688));
            m_heures->setText(barre.texte);
            colorer(m_heures, QColor::fromRgba(barre.supp ? 0xFFEF6C00 : 0xFF757575));
            petit(m_heures, barre.supp);
            m_supp->setText(barre.texteSupp);
            m_supp->setVisible(barre.supp);
        }
    }

    const Travailleur &travailleur() const { return m_travailleur; }

    static QString iconeStatut(const std::optional<Absence> &absence, std::optional<TypePointage> dernier)
    {
        if (absence)
            return QStringLiteral("beach_access");
        if (!dernier)
            return QStringLiteral("radio_button_unchecked");
        switch (dernier->valeur()) {
        case TypePointage::arrivee:
        case TypePointage::finPause:
            return QStringLiteral("check_circle");
        case TypePointage::debutPause:
            return QStringLiteral("pause_circle_filled");
        case TypePointage::finJournee:
            return QStringLiteral("stop_circle");
        case TypePointage::chomageTechnique:
            return QStringLiteral("block");
        case TypePointage::absent:
            return QStringLiteral("person_off");
        }
        return QStringLiteral("radio_button_unchecked");
    }

Q_SIGNALS:
    void clic(const Travailleur &travailleur);
    void appuiLong(const Travailleur &travailleur);

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton) {
            m_longConsomme = false;
            m_appuiLong.start();
        }
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() != Qt::LeftButton)
            return Card::mouseReleaseEvent(event);
        const bool etaitEnCours = m_appuiLong.isActive();
        m_appuiLong.stop();
        if (etaitEnCours && !m_longConsomme && rect().contains(event->position().toPoint()))
            Q_EMIT clic(m_travailleur);
        event->accept();
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        event->accept();
        Q_EMIT appuiLong(m_travailleur);
    }
    void resizeEvent(QResizeEvent *event) override
    {
        Card::resizeEvent(event);
        eliderNoms();
    }

private:
    static void colorer(QLabel *label, QColor couleur)
    {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, couleur);
        label->setPalette(p);
    }
    static void petit(QLabel *label, bool gras)
    {
        QFont f = label->font();
        f.setPixelSize(11);
        f.setBold(gras);
        label->setFont(f);
    }
    void eliderNoms()
    {
        const int largeur = qMax(20, width() - 24);
        m_nom->setText(m_nom->fontMetrics().elidedText(m_texteNom, Qt::ElideRight, largeur));
        m_prenom->setText(m_prenom->fontMetrics().elidedText(m_textePrenom, Qt::ElideRight, largeur));
    }

    Travailleur m_travailleur;
    InitialsAvatar *m_avatar = nullptr;
    QLabel *m_nom = nullptr;
    QLabel *m_prenom = nullptr;
    StatusBadge *m_badge = nullptr;
    QWidget *m_ligneGroupes = nullptr;
    QLabel *m_groupes = nullptr;
    BarreHeuresWidget *m_barre = nullptr;
    QLabel *m_heures = nullptr;
    QLabel *m_supp = nullptr;
    QString m_texteNom;
    QString m_textePrenom;
    std::optional<bool> m_conge;
    QString m_statut;
    QColor m_couleurStatut;
    QTimer m_appuiLong;
    bool m_longConsomme = false;
};

// Lays the cards out in a fixed number of columns with the screen's ratio and gaps.
class GrilleCartes : public QWidget
{
    Q_OBJECT

public:
    explicit GrilleCartes(QWidget *parent) : QWidget(parent) {}

    void setCartes(const QList<QWidget *> &cartes, int colonnes)
    {
        for (QWidget *c : std::as_const(m_cartes))
            if (c && !cartes.contains(c))
                c->hide();
        m_cartes = cartes;
        m_colonnes = qMax(1, colonnes);
        for (QWidget *c : cartes)
            c->show();
        placer();
    }
    int colonnes() const { return m_colonnes; }

    // Each card grows from nothing to its size over 300 ms + 80 ms per position, overshooting
    // slightly before it settles. One timer drives them all, and only the first cards move:
    // the others are below the fold and appear at once.
    void animerApparition(const QList<QWidget *> &cartes)
    {
        constexpr int animees = 24;
        m_apparition.clear();
        for (int i = 0; i < cartes.size() && i < animees; ++i)
            m_apparition.insert(cartes.at(i), 300 + 80 * i);
        if (m_apparition.isEmpty())
            return;
        m_horloge.start();
        if (!m_image) {
            m_image = new QTimer(this);
            m_image->setInterval(16);
            connect(m_image, &QTimer::timeout, this, [this] {
                placer();
                if (m_horloge.elapsed() > 300 + 80 * 24) {
                    m_image->stop();
                    m_apparition.clear();
                    placer();
                }
            });
        }
        m_image->start();
        placer();
    }
    double ratio() const { return m_colonnes <= 3 ? 0.78 : (m_colonnes <= 5 ? 0.72 : 0.65); }
    int ecart() const { return m_colonnes <= 4 ? 12 : 8; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        const int lignes = (int(m_cartes.size()) + m_colonnes - 1) / m_colonnes;
        if (lignes == 0)
            return 0;
        const int hauteurCarte = hauteur(w);
        return 2 * marge + lignes * hauteurCarte + (lignes - 1) * ecart();
    }
    QSize sizeHint() const override { return QSize(400, heightForWidth(400)); }

protected:
    void resizeEvent(QResizeEvent *) override { placer(); }

private:
    static constexpr int marge = 12;
    int largeurCarte(int w) const { return qMax(40, (w - 2 * marge - (m_colonnes - 1) * ecart()) / m_colonnes); }
    int hauteur(int w) const { return int(largeurCarte(w) / ratio()); }
    void placer()
    {
        const int l = largeurCarte(width());
        const int h = hauteur(width());
        const QEasingCurve courbe(QEasingCurve::OutBack);
        for (int i = 0; i < m_cartes.size(); ++i) {
            const int ligne = i / m_colonnes;
            const int colonne = i % m_colonnes;
            QRect r(marge + colonne * (l + ecart()), marge + ligne * (h + ecart()), l, h);
            auto it = m_apparition.constFind(m_cartes[i]);
            if (it != m_apparition.constEnd()) {
                const double p = qBound(0.0, double(m_horloge.elapsed()) / double(*it), 1.0);
                const double echelle = courbe.valueForProgress(p);
                if (echelle != 1.0) {
                    const QSize taille(qMax(1, int(l * echelle)), qMax(1, int(h * echelle)));
                    const QPoint centre = r.center();
                    r.setSize(taille);
                    r.moveCenter(centre);
                }
            }
            m_cartes[i]->setGeometry(r);
        }
        setMinimumHeight(heightForWidth(width()));
    }

    QList<QWidget *> m_cartes;
    QHash<QWidget *, int> m_apparition; // card -> duration of its growth, ms
    QElapsedTimer m_horloge;
    QTimer *m_image = nullptr;
    int m_colonnes = 2;
};

TravaileursPage::TravaileursPage(GroupeFonction groupe, QWidget *parent)
    : QWidget(parent), m_state(new TravaileursPageState(std::move(groupe), this))
{
    m_state->setHote(this);
    const QColor couleur = m_state->couleurGroupe();
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    m_barre = new TitleBar(m_state->groupe().nom(), this);
    m_barre->setColours(couleur, Qt::white);
    m_barre->setBackButton();
    racine->addWidget(m_barre);

    auto *actualiserAction = m_barre->addAction(QStringLiteral("refresh"), QStringLiteral("Actualiser"));
    actualiserAction->setObjectName(QStringLiteral("actualiser"));
    connect(actualiserAction, &QToolButton::clicked, m_state, [this] { m_state->chargerTravailleurs(); });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, m_state, [this] { m_state->chargerTravailleurs(); });

    m_filtreStatuts = m_barre->addAction(QStringLiteral("filter_alt_off"), QStringLiteral("Filtrer par statut"));
    m_filtreStatuts->setObjectName(QStringLiteral("filtreStatuts"));
    m_filtreStatuts->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_filtreStatuts);
    menu->setObjectName(QStringLiteral("menuStatuts"));
    m_filtreStatuts->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        QAction *tous = menu->addAction(QStringLiteral("Tous"));
        QFont f = tous->font();
        f.setBold(m_state->filtreStatuts().isEmpty());
        tous->setFont(f);
        connect(tous, &QAction::triggered, m_state, &TravaileursPageState::viderFiltreStatuts);
        menu->addSeparator();
        for (const QString &libelle : TravaileursPageState::statutsFiltrables()) {
            QAction *a = menu->addAction(libelle);
            a->setCheckable(true);
            a->setChecked(m_state->filtreStatuts().contains(libelle));
            connect(a, &QAction::triggered, m_state, [this, libelle] { m_state->basculerFiltreStatut(libelle); });
        }
    });

    auto *colonnes = new QWidget(m_barre);
    auto *ligneColonnes = new QHBoxLayout(colonnes);
    ligneColonnes->setContentsMargins(0, 0, 0, 0);
    ligneColonnes->setSpacing(0);
    m_moins = new QToolButton(colonnes);
    m_moins->setObjectName(QStringLiteral("moinsColonnes"));
    m_moins->setIcon(materialIcon(QStringLiteral("remove"), Qt::white));
    m_moins->setToolTip(QStringLiteral("Moins de colonnes"));
    m_moins->setAutoRaise(true);
    m_nbColonnes = new QLabel(colonnes);
    m_nbColonnes->setObjectName(QStringLiteral("nbColonnes"));
    m_nbColonnes->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    m_plus = new QToolButton(colonnes);
    m_plus->setObjectName(QStringLiteral("plusColonnes"));
    m_plus->setIcon(materialIcon(QStringLiteral("add"), Qt::white));
    m_plus->setToolTip(QStringLiteral("Plus de colonnes"));
    m_plus->setAutoRaise(true);
    ligneColonnes->addWidget(m_moins);
    ligneColonnes->addWidget(m_nbColonnes);
    ligneColonnes->addWidget(m_plus);
    m_barre->addTrailingWidget(colonnes);
    connect(m_moins, &QToolButton::clicked, m_state, &TravaileursPageState::moinsColonnes);
    connect(m_plus, &QToolButton::clicked, m_state, &TravaileursPageState::plusColonnes);

    m_tri = m_barre->addAction(QStringLiteral("sort"), QStringLiteral("Tri alphabétique"));
    m_tri->setObjectName(QStringLiteral("tri"));
    connect(m_tri, &QToolButton::clicked, m_state, &TravaileursPageState::basculerTri);

    m_corps = new QStackedWidget(this);
    racine->addWidget(m_corps, 1);
    m_corps->addWidget(ProgressIndicator::centred(m_corps));

    auto *contenu = new QWidget(m_corps);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(12, 12, 12, 0);
    colonne->setSpacing(8);
    m_recherche = new QLineEdit(contenu);
    m_recherche->setObjectName(QStringLiteral("recherche"));
    m_recherche->setPlaceholderText(QStringLiteral("Rechercher un travailleur..."));
    m_recherche->addAction(materialIcon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_recherche->setClearButtonEnabled(true);
    connect(m_recherche, &QLineEdit::textChanged, m_state, &TravaileursPageState::setRecherche);
    colonne->addWidget(m_recherche);

    m_societes = new QWidget(contenu);
    m_societes->setObjectName(QStringLiteral("societes"));
    m_societesLayout = new FlowLayout(m_societes);
    m_societesLayout->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(m_societes);
    m_statuts = new QWidget(contenu);
    m_statuts->setObjectName(QStringLiteral("statutsChoisis"));
    m_statutsLayout = new FlowLayout(m_statuts);
    m_statutsLayout->setContentsMargins(0, 0, 0, 0);
    colonne->addWidget(m_statuts);

    m_defilement = new QScrollArea(contenu);
    m_defilement->setFrameShape(QFrame::NoFrame);
    m_defilement->setWidgetResizable(true);
    m_defilement->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_grille = new GrilleCartes(m_defilement);
    m_grille->setObjectName(QStringLiteral("grille"));
    m_defilement->setWidget(m_grille);
    colonne->addWidget(m_defilement, 1);

    m_vide = new QWidget(contenu);
    m_vide->setObjectName(QStringLiteral("vide"));
    auto *colonneVide = new QVBoxLayout(m_vide);
    colonneVide->addStretch(1);
    auto *iconeVide = new QLabel(m_vide);
    iconeVide->setPixmap(materialPixmap(QStringLiteral("people"), QColor(0xBD, 0xBD, 0xBD), 64));
    colonneVide->addWidget(iconeVide, 0, Qt::AlignHCenter);
    m_texteVide = new QLabel(m_vide);
    m_texteVide->setObjectName(QStringLiteral("texteVide"));
    m_texteVide->setTextFormat(Qt::PlainText);
    m_texteVide->setAlignment(Qt::AlignCenter);
    m_texteVide->setWordWrap(true);
    m_texteVide->setStyleSheet(QStringLiteral("color: #9E9E9E;"));
    colonneVide->addWidget(m_texteVide);
    colonneVide->addStretch(2);
    colonne->addWidget(m_vide, 1);
    m_corps->addWidget(contenu);

    if (TravaileursPageState::peutGererTravailleurs()) {
        m_ajouter = new QToolButton(this);
        m_ajouter->setObjectName(QStringLiteral("ajouterTravailleur"));
        m_ajouter->setToolTip(QStringLiteral("Ajouter un travailleur"));
        m_ajouter->setIcon(materialIcon(QStringLiteral("person_add"), Qt::white, 26));
        m_ajouter->setIconSize(QSize(26, 26));
        m_ajouter->setFixedSize(56, 56);
        m_ajouter->setCursor(Qt::PointingHandCursor);
        m_ajouter->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: none; border-radius: 16px; }")
                                     .arg(couleur.name(QColor::HexArgb)));
        connect(m_ajouter, &QToolButton::clicked, m_state,
                [this] { m_state->afficherDialogueTravailleur(std::nullopt); });
    }

    connect(m_state, &TravaileursPageState::changed, this, &TravaileursPage::actualiser);
    connect(m_state, &TravaileursPageState::donneesChanged, this, &TravaileursPage::construireCartes);
    connect(m_state, &TravaileursPageState::colonnesChanged, this, &TravaileursPage::actualiserColonnes);
    connect(m_state, &TravaileursPageState::message, this, &TravaileursPage::montrerMessage);
    actualiserColonnes();
    actualiser();
    m_state->initState();
}

void TravaileursPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placerBoutonAjouter();
}

void TravaileursPage::placerBoutonAjouter()
{
    if (!m_ajouter)
        return;
    m_ajouter->move(width() - m_ajouter->width() - 20, height() - m_ajouter->height() - 20);
    m_ajouter->raise();
}

void TravaileursPage::montrerMessage(const QString &texte, QColor couleur, int dureeMs)
{
    SnackBar::show(this, texte, couleur, dureeMs);
}

void TravaileursPage::construireCartes()
{
    // A worker's card is kept from one load to the next; only the content changes.
    QHash<QString, CarteTravailleur *> anciennes = std::exchange(m_cartes, {});
    for (const Travailleur &t : m_state->travailleurs()) {
        CarteTravailleur *carte = anciennes.take(t.id());
        if (!carte) {
            carte = new CarteTravailleur(m_grille);
            carte->hide();
            connect(carte, &CarteTravailleur::clic, m_state,
                    [this](const Travailleur &tr) { m_state->afficherPopupPointage(tr); });
            connect(carte, &CarteTravailleur::appuiLong, m_state, [this](const Travailleur &tr) {
                if (TravaileursPageState::peutGererTravailleurs())
                    m_state->afficherDialogueTravailleur(tr);
            });
        }
        carte->afficher(*m_state, t);
        m_cartes.insert(t.id(), carte);
    }
    for (CarteTravailleur *c : std::as_const(anciennes)) {
        c->hide();
        c->deleteLater();
    }
    actualiser();
    QList<QWidget *> ordre;
    for (const Travailleur &t : m_state->travailleursFiltres())
        if (CarteTravailleur *c = m_cartes.value(t.id()))
            ordre.append(c);
    m_grille->animerApparition(ordre);
}

void TravaileursPage::actualiserColonnes()
{
    const int n = m_state->nbColonnes();
    m_nbColonnes->setText(QString::number(n));
    m_moins->setEnabled(n > 1);
    m_plus->setEnabled(n < 8);
    actualiser();
}

void TravaileursPage::actualiserFiltres()
{
    const QColor couleur = m_state->couleurGroupe();
    const QStringList societes = m_state->societesDisponibles();
    if (societes != m_societesAffichees) {
        m_societesLayout->clear();
        for (const QString &s : societes) {
            auto *chip = new Chip(s, m_societes);
            chip->setObjectName(QStringLiteral("societe"));
            chip->setSelectable(true);
            chip->setColour(couleur, 0.2);
            connect(chip, &Chip::clicked, m_state, [this, s] { m_state->basculerFiltreSociete(s); });
            m_societesLayout->addWidget(chip);
        }
        m_societesAffichees = societes;
    }
    for (int i = 0; i < m_societesLayout->count(); ++i) {
        if (auto *chip = qobject_cast<Chip *>(m_societesLayout->itemAt(i)->widget())) {
            const QSignalBlocker bloque(chip);
            chip->setSelected(m_state->filtreSocietes().contains(chip->text()));
        }
    }
    m_societes->setVisible(!societes.isEmpty());

    if (m_state->filtreStatuts() != m_statutsAffiches) {
        m_statutsLayout->clear();
        for (const QString &s : m_state->filtreStatuts()) {
            auto *chip = new Chip(s, m_statuts);
            chip->setObjectName(QStringLiteral("statutChoisi"));
            chip->setDeletable(true);
            chip->setColour(couleur, 0.15);
            chip->setAlwaysTinted(true);
            connect(chip, &Chip::deleteRequested, m_state, [this, s] { m_state->basculerFiltreStatut(s); });
            m_statutsLayout->addWidget(chip);
        }
        m_statutsAffiches = m_state->filtreStatuts();
    }
    m_statuts->setVisible(!m_state->filtreStatuts().isEmpty());
}

void TravaileursPage::actualiser()
{
    m_corps->setCurrentIndex(m_state->chargement() ? 0 : 1);
    const bool filtre = !m_state->filtreStatuts().isEmpty();
    m_filtreStatuts->setIcon(materialIcon(filtre ? QStringLiteral("filter_alt") : QStringLiteral("filter_alt_off"),
                                          Qt::white));
    const bool alpha = m_state->triAlphabetique();
    m_tri->setIcon(materialIcon(alpha ? QStringLiteral("sort_by_alpha") : QStringLiteral("sort"), Qt::white));
    m_tri->setToolTip(alpha ? QStringLiteral("Tri par défaut") : QStringLiteral("Tri alphabétique"));
    if (m_recherche->text() != m_state->recherche())
        m_recherche->setText(m_state->recherche());
    actualiserFiltres();

    QList<QWidget *> visibles;
    for (const Travailleur &t : m_state->travailleursFiltres()) {
        if (CarteTravailleur *c = m_cartes.value(t.id()))
            visibles.append(c);
    }
    m_grille->setCartes(visibles, m_state->nbColonnes());
    const bool vide = visibles.isEmpty();
    m_defilement->setVisible(!vide);
    m_vide->setVisible(vide);
    m_texteVide->setText(m_state->texteListeVide());
    placerBoutonAjouter();
}

#include "travailleurs_page.moc"
