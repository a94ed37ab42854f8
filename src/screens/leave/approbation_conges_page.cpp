#include "screens/leave/approbation_conges_page.h"

#include "database/raison_sqlite.h"
#include "database/database_helper.h"
#include "services/auth_service.h"
#include "widgets/avatar.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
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

constexpr QRgb gris = 0xFF9E9E9E;
const QString formatJour = QStringLiteral("yyyy-MM-dd");

SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

bool visible(const QHash<QString, QStringList> &groupes, const QString &travailleurId)
{
    return AuthService::instance().canSeeTravailleur(groupes.value(travailleurId));
}

QLabel *petitTexte(const QString &texte, QColor couleur, QWidget *parent, bool gras = false, qreal echelle = 0.9)
{
    auto *l = new QLabel(texte, parent);
    QFont f = l->font();
    f.setPointSizeF(f.pointSizeF() * echelle);
    f.setBold(gras);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: %1;").arg(couleur.name(QColor::HexArgb)));
    return l;
}

QLabel *pastille(const QString &texte, QColor texteCouleur, QColor fond, QWidget *parent)
{
    auto *l = petitTexte(texte, texteCouleur, parent, true, 0.85);
    l->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 10px; padding: 2px 8px;")
                         .arg(texteCouleur.name(QColor::HexArgb), fond.name(QColor::HexArgb)));
    return l;
}

// A motif dialog: "Refuser" gives the text, anything else nothing.
class DialogueRefus : public ModalDialog
{
public:
    explicit DialogueRefus(QWidget *parent = nullptr) : ModalDialog(QStringLiteral("Refuser le congé"), parent)
    {
        setPanelWidth(420);
        contentLayout()->addWidget(new QLabel(QStringLiteral("Motif de refus (optionnel) :"), this));
        m_champ = new QPlainTextEdit(this);
        m_champ->setObjectName(QStringLiteral("motifRefus"));
        m_champ->setPlaceholderText(QStringLiteral("Ex : Période chargée, demande trop tardive…"));
        m_champ->setFixedHeight(m_champ->fontMetrics().lineSpacing() * 3 + 16);
        contentLayout()->addWidget(m_champ);
        addButton(QStringLiteral("Annuler"), QVariant());
        QPushButton *refuser = addActionButton(
            QStringLiteral("Refuser"), [this] { done(m_champ->toPlainText()); }, ButtonStyle::DangerFilled);
        refuser->setIcon(materialIcon(QStringLiteral("close"), Qt::white, 18));
        QTimer::singleShot(0, m_champ, [champ = m_champ] { champ->setFocus(); });
    }

private:
    QPlainTextEdit *m_champ;
};

} // namespace

// ---- State ----

ApprobationCongesPageState::ApprobationCongesPageState(QWidget *hote, QObject *parent)
    : QObject(parent), m_hote(hote)
{
}

void ApprobationCongesPageState::initState()
{
    chargerDonnees();
}

bool ApprobationCongesPageState::peutDecider()
{
    return AuthService::instance().canSeeOnglet(onglet);
}

QString ApprobationCongesPageState::labelStatut(const QString &statut)
{
    if (statut == Absence::statutEnAttente())
        return QStringLiteral("En attente");
    if (statut == Absence::statutApprouve())
        return QStringLiteral("Approuvé");
    if (statut == Absence::statutRefuse())
        return QStringLiteral("Refusé");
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
    if (absence.typeLibelle())
        return *absence.typeLibelle();
    switch (absence.type().valeur()) {
    case TypeAbsence::conge: return QStringLiteral("Congé");
    case TypeAbsence::maladie: return QStringLiteral("Maladie");
    case TypeAbsence::sanssolde: return QStringLiteral("Sans solde");
    case TypeAbsence::autre: break;
    }
    return QStringLiteral("Autre");
}

int ApprobationCongesPageState::nombreJours(const QString &debut, const QString &fin)
{
    const QDate d = QDate::fromString(debut, formatJour);
    const QDate f = QDate::fromString(fin, formatJour);
    if (!d.isValid() || !f.isValid())
        return 0;
    // Calendar days, never a division of a duration: a clock change stays one day.
    return int(d.daysTo(f)) + 1;
}

QString ApprobationCongesPageState::jourAffiche(const QString &jour)
{
    const QDate d = QDate::fromString(jour, formatJour);
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : jour;
}

void ApprobationCongesPageState::repartir(const QList<Travailleur> &travailleurs,
                                          const QHash<QString, QStringList> &groupes,
                                          const QList<Absence> &absences,
                                          QList<AbsenceAvecTravailleur> &enAttente,
                                          QList<AbsenceAvecTravailleur> &traitees)
{
    QHash<QString, qsizetype> parId;
    parId.reserve(travailleurs.size());
    for (qsizetype i = 0; i < travailleurs.size(); ++i)
        if (visible(groupes, travailleurs[i].id()))
            parId.insert(travailleurs[i].id(), i);
    enAttente.clear();
    traitees.clear();
    for (const Absence &a : absences) {
        const auto trouve = parId.constFind(a.travailleurId());
        if (trouve == parId.constEnd())
            continue;
        if (a.statut() == Absence::statutEnAttente())
            enAttente.append({a, travailleurs[*trouve]});
        else if (a.statut() == Absence::statutRefuse()
                 || (a.statut() == Absence::statutApprouve() && a.demandePar()))
            traitees.append({a, travailleurs[*trouve]});
    }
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
    const DatabaseHelper::DemandesEnAttente lecture = co_await DatabaseHelper::instance().lireDemandesEnAttente();
    int nombre = 0;
    for (auto it = lecture.parTravailleur.cbegin(); it != lecture.parTravailleur.cend(); ++it)
        if (visible(lecture.groupesParTravailleur, it.key()))
            nombre += it.value();
    co_return nombre;
}

void ApprobationCongesPageState::message(const QString &texte, SnackKind genre)
{
    if (m_hote)
        SnackBar::show(m_hote, texte, genre, quatreSecondes());
}

QCoro::Task<void> ApprobationCongesPageState::chargerDonnees()
{
    const quint64 numero = ++m_dernierChargement;
    QPointer<ApprobationCongesPageState> self(this);
    m_chargement = true;
    Q_EMIT changed();

    QString panne;
    try {
        const DatabaseHelper::LectureConges lecture = co_await DatabaseHelper::instance().lireConges(true);
        if (!self || numero != m_dernierChargement)
            co_return;
        repartir(lecture.travailleurs, lecture.groupesParTravailleur, lecture.absences, m_enAttente, m_traitees);
        m_chargement = false;
        Q_EMIT changed();
        co_return;
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    } catch (...) {
        panne = QStringLiteral("erreur inconnue");
    }
    if (!self || numero != m_dernierChargement)
        co_return;
    m_chargement = false;
    Q_EMIT changed();
    message(QStringLiteral("Erreur de chargement : ") + panne, SnackKind::Error);
}

QCoro::Task<void> ApprobationCongesPageState::approuver(Absence absence)
{
    co_await decider(absence, true, std::nullopt);
}

QCoro::Task<void> ApprobationCongesPageState::refuser(Absence absence)
{
    if (m_enCours.contains(absence.id()))
        co_return;
    if (!peutDecider()) {
        message(QStringLiteral("Action non autorisée pour ce compte."), SnackKind::Error);
        co_return;
    }
    // The request is held from the dialog's opening: a second "Refuser" opens nothing.
    const QString id = absence.id();
    m_enCours.insert(id);
    Q_EMIT changed();
    QPointer<ApprobationCongesPageState> self(this);
    QVariant reponse;
    if (m_hote) {
        auto *dialogue = new DialogueRefus;
        reponse = co_await dialogue->exec(m_hote);
    }
    if (!self)
        co_return;
    m_enCours.remove(id);
    Q_EMIT changed();
    if (!m_hote || reponse.isNull())
        co_return;
    co_await refuserAvecMotif(absence, reponse.toString());
}

QCoro::Task<void> ApprobationCongesPageState::refuserAvecMotif(Absence absence, QString motif)
{
    const QString nettoye = motif.trimmed();
    co_await decider(absence, false, nettoye.isEmpty() ? std::nullopt : std::optional<QString>(nettoye));
}

QCoro::Task<void> ApprobationCongesPageState::decider(Absence absence, bool approuve, std::optional<QString> motif)
{
    const QString id = absence.id();
    if (m_enCours.contains(id))
        co_return;
    if (!peutDecider()) {
        message(QStringLiteral("Action non autorisée pour ce compte."), SnackKind::Error);
        co_return;
    }
    m_enCours.insert(id);
    Q_EMIT changed();
    QPointer<ApprobationCongesPageState> self(this);
    std::optional<bool> fait;
    QString panne;
    try {
        DatabaseHelper &db = DatabaseHelper::instance();
        fait = approuve ? co_await db.approuverAbsence(id) : co_await db.refuserAbsence(id, motif);
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    } catch (...) {
        panne = QStringLiteral("erreur inconnue");
    }
    if (!self)
        co_return;
    if (!fait) {
        m_enCours.remove(id);
        Q_EMIT changed();
        message(QStringLiteral("Erreur lors de l'enregistrement : ") + panne, SnackKind::Error);
        co_return;
    }
    co_await chargerDonnees();
    if (!self)
        co_return;
    m_enCours.remove(id);
    Q_EMIT changed();
    if (!*fait)
        message(QStringLiteral("Cette demande n'existe plus"), SnackKind::Warning);
    else if (approuve)
        message(QStringLiteral("Congé approuvé"), SnackKind::Success);
    else
        message(QStringLiteral("Congé refusé"), SnackKind::Error);
}

// ---- Screen ----

ApprobationCongesPage::ApprobationCongesPage(QWidget *parent)
    : QWidget(parent), m_state(new ApprobationCongesPageState(this, this))
{
    auto *colonne = new QVBoxLayout(this);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(0);
    auto *barre = new TitleBar(titre(), this);
    barre->setBackButton();
    barre->setColours(Theme::primary(), Qt::white);
    QToolButton *exporter = barre->addAction(QStringLiteral("download"), QStringLiteral("Exporter en Excel"));
    exporter->setObjectName(QStringLiteral("exporterExcel"));
    connect(exporter, &QToolButton::clicked, m_state, [this] { m_state->exporterExcel(); });
    colonne->addWidget(barre);

    m_onglets = new QTabWidget(this);
    auto creerOnglet = [this](QListWidget *&liste, QLabel *&vide, QStackedWidget *&pile, const QString &texteVide) {
        pile = new QStackedWidget(m_onglets);
        liste = new QListWidget(pile);
        liste->setFrameShape(QFrame::NoFrame);
        liste->setSelectionMode(QAbstractItemView::NoSelection);
        liste->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        liste->setSpacing(4);
        connect(liste->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this, liste] { construireVisibles(liste); });
        connect(liste->verticalScrollBar(), &QScrollBar::rangeChanged, this,
                [this, liste] { construireVisibles(liste); });
        vide = new QLabel(pile);
        vide->setAlignment(Qt::AlignCenter);
        vide->setText(QStringLiteral("<div style='color:#9E9E9E'><span style='font-size:48px'>✓</span><br>%1</div>")
                          .arg(texteVide));
        vide->setObjectName(QStringLiteral("vide"));
        vide->setProperty("texteVide", texteVide);
        pile->addWidget(liste);
        pile->addWidget(vide);
    };
    creerOnglet(m_listeAttente, m_videAttente, m_pileAttente, QStringLiteral("Aucune demande en attente"));
    creerOnglet(m_listeTraitees, m_videTraitees, m_pileTraitees, QStringLiteral("Aucune demande traitée"));
    m_onglets->addTab(m_pileAttente, QString());
    m_onglets->addTab(m_pileTraitees, QString());

    m_corps = corpsAvecChargement(this);
    m_corps->addWidget(m_onglets);
    colonne->addWidget(m_corps, 1);

    connect(m_state, &ApprobationCongesPageState::changed, this, &ApprobationCongesPage::actualiser);
    actualiser();
    m_state->initState();
}

void ApprobationCongesPage::actualiser()
{
    const int nbAttente = int(m_state->enAttente().size());
    const int nbTraitees = int(m_state->traitees().size());
    m_onglets->setTabText(0, QStringLiteral("En attente (%1)").arg(nbAttente));
    m_onglets->setTabText(1, QStringLiteral("Traitées (%1)").arg(nbTraitees));
    if (m_state->chargement() && m_lignesAttente.isEmpty() && m_lignesTraitees.isEmpty()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    m_corps->setCurrentIndex(m_state->chargement() ? 0 : 1);
    if (m_state->chargement())
        return;
    m_lignesAttente = m_state->enAttente();
    m_lignesTraitees = m_state->traitees();
    remplir(m_listeAttente, m_lignesAttente, true);
    remplir(m_listeTraitees, m_lignesTraitees, false);
    m_pileAttente->setCurrentIndex(m_lignesAttente.isEmpty() ? 1 : 0);
    m_pileTraitees->setCurrentIndex(m_lignesTraitees.isEmpty() ? 1 : 0);
}

void ApprobationCongesPage::remplir(QListWidget *liste, const QList<AbsenceAvecTravailleur> &lignes, bool enAttente)
{
    const int defilement = liste->verticalScrollBar()->value();
    liste->clear();
    const int hauteur = enAttente ? 150 : 140;
    for (qsizetype i = 0; i < lignes.size(); ++i) {
        auto *item = new QListWidgetItem(liste);
        item->setSizeHint(QSize(0, hauteur));
        item->setData(Qt::UserRole + 1, enAttente);
    }
    liste->verticalScrollBar()->setValue(defilement);
    construireVisibles(liste);
}

void ApprobationCongesPage::construireVisibles(QListWidget *liste)
{
    const QList<AbsenceAvecTravailleur> &lignes = liste == m_listeAttente ? m_lignesAttente : m_lignesTraitees;
    const QRect vue = liste->viewport()->rect().adjusted(0, -200, 0, 200);
    for (int i = 0; i < liste->count() && i < lignes.size(); ++i) {
        QListWidgetItem *item = liste->item(i);
        if (liste->itemWidget(item) || !liste->visualItemRect(item).intersects(vue))
            continue;
        carte(liste == m_listeAttente ? 0 : 1, i);
    }
}

QWidget *ApprobationCongesPage::carte(int onglet, int ligne)
{
    QListWidget *liste = this->liste(onglet);
    const QList<AbsenceAvecTravailleur> &lignes = onglet == 0 ? m_lignesAttente : m_lignesTraitees;
    if (ligne < 0 || ligne >= lignes.size() || ligne >= liste->count())
        return nullptr;
    QListWidgetItem *item = liste->item(ligne);
    if (QWidget *deja = liste->itemWidget(item))
        return deja;
    QWidget *c = buildCarte(lignes[ligne], onglet == 0);
    item->setSizeHint(QSize(0, c->sizeHint().height()));
    liste->setItemWidget(item, c);
    return c;
}

QWidget *ApprobationCongesPage::buildCarte(const AbsenceAvecTravailleur &ligne, bool enAttente)
{
    const Absence &a = ligne.absence;
    const Travailleur &t = ligne.travailleur;
    const QColor couleur = ApprobationCongesPageState::couleurStatut(a.statut());
    auto *carte = new Card(nullptr, 1);
    carte->setObjectName(QStringLiteral("carteDemande"));
    carte->setProperty("absenceId", a.id());
    QVBoxLayout *col = carte->contentLayout();
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);

    auto *haut = new QHBoxLayout;
    auto *avatar = new QLabel(t.initiales(), carte);
    avatar->setFixedSize(40, 40);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 20px; font-weight: bold;")
                              .arg(couleur.name(), Theme::withOpacity(couleur, 0.2).name(QColor::HexArgb)));
    haut->addWidget(avatar);
    auto *noms = new QVBoxLayout;
    noms->setSpacing(0);
    auto *nom = new QLabel(t.prenom() + QLatin1Char(' ') + t.nom(), carte);
    QFont gras = nom->font();
    gras.setBold(true);
    nom->setFont(gras);
    noms->addWidget(nom);
    noms->addWidget(petitTexte(ApprobationCongesPageState::texteType(a), QColor(gris), carte));
    haut->addLayout(noms, 1);
    QLabel *statut = pastille(ApprobationCongesPageState::labelStatut(a.statut()), couleur,
                              Theme::withOpacity(couleur, 0.15), carte);
    statut->setObjectName(QStringLiteral("statut"));
    haut->addWidget(statut, 0, Qt::AlignTop);
    col->addLayout(haut);

    auto *periode = new QHBoxLayout;
    auto *icone = new QLabel(carte);
    icone->setPixmap(materialPixmap(QStringLiteral("calendar_today"), QColor(gris), 16, carte->devicePixelRatioF()));
    periode->addWidget(icone);
    auto *jours = new QLabel(ApprobationCongesPageState::jourAffiche(a.dateDebut()) + QStringLiteral(" → ")
                                 + ApprobationCongesPageState::jourAffiche(a.dateFin()),
                             carte);
    jours->setObjectName(QStringLiteral("periode"));
    periode->addWidget(jours);
    QLabel *nombre = pastille(QString::number(ApprobationCongesPageState::nombreJours(a.dateDebut(), a.dateFin()))
                                  + QStringLiteral(" j"),
                              QColor(0x0D, 0x47, 0xA1), QColor(0xE3, 0xF2, 0xFD), carte);
    nombre->setObjectName(QStringLiteral("nombreJours"));
    periode->addWidget(nombre);
    periode->addStretch();
    col->addLayout(periode);

    if (a.commentaire() && !a.commentaire()->isEmpty()) {
        QLabel *commentaire = petitTexte(*a.commentaire(), QColor(gris), carte);
        commentaire->setWordWrap(true);
        commentaire->setObjectName(QStringLiteral("commentaire"));
        col->addWidget(commentaire);
    }

    auto *boutons = new QHBoxLayout;
    boutons->addStretch();
    const bool montrerRefuser = enAttente || a.statut() == Absence::statutApprouve();
    const bool montrerApprouver = enAttente || a.statut() == Absence::statutRefuse();
    if (!enAttente)
        boutons->addWidget(petitTexte(QStringLiteral("Changer la décision :"), QColor(gris), carte));
    QPointer<ApprobationCongesPageState> etat(m_state);
    if (montrerRefuser) {
        auto *refuser = new QPushButton(materialIcon(QStringLiteral("close"), QColor(Theme::error), 18),
                                        QStringLiteral("Refuser"), carte);
        ModalDialog::styleButton(refuser, ModalDialog::ButtonStyle::Danger);
        connect(refuser, &QPushButton::clicked, m_state, [etat, a] {
            if (etat)
                etat->refuser(a);
        });
        boutons->addWidget(refuser);
    }
    if (montrerApprouver) {
        auto *approuver = new QPushButton(materialIcon(QStringLiteral("check"), Qt::white, 18),
                                          QStringLiteral("Approuver"), carte);
        approuver->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 16px; "
                                                "padding: 4px 14px; }")
                                     .arg(QColor(Theme::success).name()));
        connect(approuver, &QPushButton::clicked, m_state, [etat, a] {
            if (etat)
                etat->approuver(a);
        });
        boutons->addWidget(approuver);
    }
    col->addLayout(boutons);
    return carte;
}

// ---- Export ----

#include "platform/partage.h"
#include "services/classeur_xlsx.h"
#include "services/export_service.h"
#include "services/fichier_sortie.h"

QCoro::Task<void> ApprobationCongesPageState::exporterExcel()
{
    if (m_exportEnCours)
        co_return;
    if (!peutDecider()) {
        message(QStringLiteral("Action non autorisée pour ce compte."), SnackKind::Error);
        co_return;
    }
    m_exportEnCours = true;
    QPointer<ApprobationCongesPageState> self(this);
    QString chemin;
    int lignes = 0;
    QString panne;
    try {
        const DatabaseHelper::LectureConges lecture = co_await DatabaseHelper::instance().lireConges(false);
        if (!self)
            co_return;
        QHash<QString, Travailleur> parId;
        for (const Travailleur &t : lecture.travailleurs)
            if (visible(lecture.groupesParTravailleur, t.id()))
                parId.insert(t.id(), t);
        // Plain rows: the workbook is built on a worker thread.
        QList<QStringList> rangees;
        for (const Absence &a : lecture.absences) {
            const auto t = parId.constFind(a.travailleurId());
            if (t == parId.constEnd())
                continue;
            rangees.append({t->prenom() + QLatin1Char(' ') + t->nom(), texteType(a), jourAffiche(a.dateDebut()),
                            jourAffiche(a.dateFin()), labelStatut(a.statut()), a.commentaire().value_or(QString())});
        }
        lignes = int(rangees.size()) + 1;
        const QString nom = QStringLiteral("conges_") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd"))
                            + QStringLiteral(".xlsx");
        chemin = co_await FichierSortie::surUnThread([rangees, nom]() {
            ClasseurXlsx classeur(QStringLiteral("Congés"));
            classeur.entetes({QStringLiteral("Travailleur"), QStringLiteral("Type"), QStringLiteral("Date début"),
                              QStringLiteral("Date fin"), QStringLiteral("Statut"), QStringLiteral("Commentaire")},
                             0x4472C4, 0xFFFFFF);
            for (int i = 0; i < rangees.size(); ++i)
                for (int c = 0; c < rangees[i].size(); ++c)
                    classeur.texte(i + 1, c, rangees[i][c]);
            const double largeurs[] = {22, 18, 14, 14, 14, 30};
            for (int c = 0; c < 6; ++c)
                classeur.largeur(c, largeurs[c]);
            const QByteArray octets = classeur.terminer();
            const QString destination = FichierSortie::chemin(nom);
            FichierSortie::ecrireAtomique(destination, octets);
            return destination;
        });
    } catch (const ExportException &e) {
        panne = e.message();
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    } catch (...) {
        panne = QStringLiteral("erreur inconnue");
    }
    if (!self)
        co_return;
    m_exportEnCours = false;
    if (!panne.isEmpty() || chemin.isEmpty()) {
        message(QStringLiteral("Erreur lors de l'export : ") + (panne.isEmpty() ? QStringLiteral("fichier vide") : panne),
                SnackKind::Error);
        co_return;
    }
    Q_EMIT exporte(chemin, lignes);
    if (!m_hote)
        co_return;
    SnackBarOptions options;
    options.durationMs = 0;
    options.actionLabel = QStringLiteral("Partager");
    options.onAction = [chemin] {
        Partage::partagerFichier(chemin, QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
                                 QStringLiteral("Congés"));
    };
    SnackBar::show(m_hote, QStringLiteral("Export: %1 ligne(s)").arg(lignes), SnackKind::Success, options);
}
