#include "screens/staff/gestion_travailleurs_page.h"

#include "database/raison_sqlite.h"
#include "screens/staff/import_excel_page.h"
#include "widgets/screen_stack.h"

#include "database/database_helper.h"
#include "models/saisie_travailleur.h"
#include "screens/staff/formulaire_travailleur.h"
#include "screens/staff/liste_progressive.h"
#include "services/auth_service.h"
#include "services/export_personnel.h"
#include "services/export_service.h"
#include "services/sync_service.h"
#include "widgets/avatar.h"
#include "widgets/bouton_flottant.h"
#include "widgets/card.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace {

const QString ongletGestion = QStringLiteral("gestion_travailleurs");
constexpr QRgb gris = 0xFF9E9E9E;

QString nomComplet(const Travailleur &t)
{
    return t.prenom() + QLatin1Char(' ') + t.nom();
}

QString guillemets(const QString &texte)
{
    return QLatin1Char('"') + texte + QLatin1Char('"');
}

SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

QIcon pastille(QRgb couleur, int diametre = 14)
{
    QPixmap p(diametre, diametre);
    p.fill(Qt::transparent);
    QPainter peintre(&p);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor::fromRgba(couleur));
    peintre.drawEllipse(0, 0, diametre, diametre);
    return QIcon(p);
}

// The cards' icons, drawn once: a list rebuilt at each filter change would draw them again.
QIcon iconeCarte(const QString &nom, QRgb couleur)
{
    static QHash<QString, QIcon> cache;
    const QString cle = nom + QLatin1Char('/') + QString::number(couleur, 16);
    auto it = cache.find(cle);
    if (it == cache.end())
        it = cache.insert(cle, materialIcon(nom, QColor::fromRgba(couleur)));
    return *it;
}

} // namespace

// ---- State ----

GestionTravaileursPageState::GestionTravaileursPageState(QWidget *hote, QObject *parent)
    : QObject(parent), m_hote(hote)
{
}

void GestionTravaileursPageState::initState()
{
    chargerDonnees();
}

bool GestionTravaileursPageState::peutGerer()
{
    return AuthService::instance().canSeeOnglet(ongletGestion);
}

bool GestionTravaileursPageState::peutSupprimer()
{
    const auto &compte = AuthService::instance().utilisateurCourant();
    return (compte && compte->estAdmin()) || AuthService::instance().estSuperAdmin();
}

QString GestionTravaileursPageState::texteNombre(int nombre)
{
    return QString::number(nombre) + (nombre >= 2 ? QStringLiteral(" travailleurs") : QStringLiteral(" travailleur"));
}

void GestionTravaileursPageState::setGroupeFiltre(std::optional<QString> groupeId)
{
    if (groupeId == m_groupeFiltre)
        return;
    m_groupeFiltre = std::move(groupeId);
    Q_EMIT filtreChange();
}

void GestionTravaileursPageState::basculerArchives()
{
    m_afficherArchives = !m_afficherArchives;
    Q_EMIT changed();
    chargerDonnees();
}

QList<qsizetype> GestionTravaileursPageState::positionsFiltrees() const
{
    QList<qsizetype> positions;
    positions.reserve(m_travailleurs.size());
    for (qsizetype i = 0; i < m_travailleurs.size(); ++i) {
        if (!m_groupeFiltre) {
            positions.append(i);
            continue;
        }
        const auto ids = m_groupeIds.constFind(m_travailleurs.at(i).id());
        if (ids != m_groupeIds.cend() && ids->contains(*m_groupeFiltre))
            positions.append(i);
    }
    return positions;
}

QList<Travailleur> GestionTravaileursPageState::travailleursFiltres() const
{
    if (!m_groupeFiltre)
        return m_travailleurs;
    QList<Travailleur> liste;
    for (const Travailleur &t : m_travailleurs) {
        if (m_groupeIds.value(t.id()).contains(*m_groupeFiltre))
            liste.append(t);
    }
    return liste;
}

QList<GroupeFonction> GestionTravaileursPageState::groupesDe(const Travailleur &travailleur) const
{
    QList<GroupeFonction> liste;
    for (const QString &id : m_groupeIds.value(travailleur.id())) {
        if (const auto it = m_groupesParId.constFind(id); it != m_groupesParId.cend())
            liste.append(*it);
    }
    return liste;
}

void GestionTravaileursPageState::refus(const QString &texte)
{
    if (m_hote)
        SnackBar::show(m_hote, texte, SnackKind::Error, quatreSecondes());
}

void GestionTravaileursPageState::message(const QString &texte, int genre)
{
    if (m_hote)
        SnackBar::show(m_hote, texte, SnackKind(genre), quatreSecondes());
}

bool GestionTravaileursPageState::commencerAction(const QString &travailleurId)
{
    if (m_actions.contains(travailleurId))
        return false;
    m_actions.insert(travailleurId);
    ++m_travaux;
    Q_EMIT actionChangee(travailleurId);
    return true;
}

void GestionTravaileursPageState::finirAction(const QString &travailleurId)
{
    m_actions.remove(travailleurId);
    --m_travaux;
    Q_EMIT actionChangee(travailleurId);
    if (m_travaux == 0)
        Q_EMIT travauxTermines();
}

QCoro::Task<void> GestionTravaileursPageState::chargerDonnees()
{
    const quint64 numero = ++m_dernierChargement;
    const bool archives = m_afficherArchives;
    QPointer<GestionTravaileursPageState> self(this);
    m_chargement = true;
    Q_EMIT changed();

    std::optional<QString> panne;
    try {
        DatabaseHelper &db = DatabaseHelper::instance();
        const QList<GroupeFonction> tous = co_await db.getGroupes();
        const QList<Travailleur> travailleurs = co_await db.getAllTravailleurs(archives);
        const QHash<QString, QStringList> groupeIds = co_await db.getGroupeIdsParTravailleur();
        if (!self || numero != m_dernierChargement)
            co_return;
        const AuthService &auth = AuthService::instance();
        QList<GroupeFonction> groupes;
        QHash<QString, GroupeFonction> parId;
        for (const GroupeFonction &g : tous) {
            if (!auth.canSeeGroupe(g.id()))
                continue;
            groupes.append(g);
            parId.insert(g.id(), g);
        }
        QList<Travailleur> visibles;
        QHash<QString, QStringList> idsVisibles;
        visibles.reserve(travailleurs.size());
        for (const Travailleur &t : travailleurs) {
            const QStringList ids = groupeIds.value(t.id());
            if (!auth.canSeeTravailleur(ids))
                continue;
            visibles.append(t);
            if (!ids.isEmpty())
                idsVisibles.insert(t.id(), ids);
        }
        m_groupes = groupes;
        m_groupesParId = parId;
        m_travailleurs = visibles;
        m_groupeIds = idsVisibles;
        ++m_version;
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
    refus(QStringLiteral("Erreur de chargement : ") + *panne);
}

QCoro::Task<void> GestionTravaileursPageState::afficherDialogue(std::optional<Travailleur> travailleur)
{
    if (m_formulaireOuvert)
        co_return;
    if (!peutGerer()) {
        refus(QStringLiteral("Action non autorisée pour ce compte."));
        co_return;
    }
    m_formulaireOuvert = true;
    QPointer<GestionTravaileursPageState> self(this);
    auto *state = new FormulaireTravailleurState(m_groupes, std::move(travailleur));
    QPointer<FormulaireTravailleurState> garde(state);
    std::optional<QString> panne;
    bool present = false;
    try {
        present = co_await state->charger();
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    } catch (...) {
        panne = QStringLiteral("erreur inconnue");
    }
    if (!self || !m_hote || panne || !present) {
        delete garde.data();
        if (!self)
            co_return;
        m_formulaireOuvert = false;
        if (panne)
            refus(QStringLiteral("Erreur de chargement : ") + *panne);
        else if (!present && m_hote) {
            refus(QStringLiteral("Ce travailleur a été supprimé entre-temps."));
            chargerDonnees();
        }
        co_return;
    }
    auto *formulaire = new FormulaireTravailleur(m_hote, state);
    // The issue of the save, taken before the form goes.
    auto issue = std::make_shared<std::optional<FormulaireTravailleurState::Issue>>();
    connect(formulaire, &FormulaireTravailleur::enregistre, this,
            [issue](const FormulaireTravailleurState::Issue &i) { *issue = i; });
    co_await formulaire->exec(m_hote.data());
    if (!self)
        co_return;
    m_formulaireOuvert = false;
    if (!*issue)
        co_return;
    chargerDonnees();
    if (!(*issue)->message.isEmpty())
        message((*issue)->message, int((*issue)->genre));
}

QCoro::Task<bool> GestionTravaileursPageState::confirmerPuisVerifier(QString id, QString titre, QString question,
                                                                     QString bouton, bool destructif,
                                                                     bool (*droit)())
{
    QPointer<GestionTravaileursPageState> self(this);
    const bool confirme = co_await confirmDialog(m_hote.data(), titre, question, bouton, destructif);
    if (!self)
        co_return false;
    if (!confirme) {
        finirAction(id);
        co_return false;
    }
    // The account may have changed while the question was open.
    if (!droit()) {
        finirAction(id);
        refus(QStringLiteral("Action non autorisée pour ce compte."));
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> GestionTravaileursPageState::ecrireCarte(QString id, std::function<QCoro::Task<>()> ecriture,
                                                          QString succes, int genre)
{
    QPointer<GestionTravaileursPageState> self(this);
    std::optional<QString> panne;
    try {
        co_await ecriture();
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    }
    if (!self)
        co_return;
    if (!panne) {
        try {
            SyncService service;
            co_await service.synchroniser();
        } catch (...) {
            // The change travels with a later synchronisation.
        }
        if (!self)
            co_return;
    }
    finirAction(id);
    if (panne) {
        refus(QStringLiteral("Erreur : ") + *panne);
        co_return;
    }
    chargerDonnees();
    message(succes, genre);
}

QCoro::Task<void> GestionTravaileursPageState::confirmerArchivage(Travailleur travailleur)
{
    if (!peutGerer()) {
        refus(QStringLiteral("Action non autorisée pour ce compte."));
        co_return;
    }
    const QString id = travailleur.id();
    if (!commencerAction(id))
        co_return;
    QPointer<GestionTravaileursPageState> self(this);
    const bool oui = co_await confirmerPuisVerifier(
        id, QStringLiteral("Confirmer l'archivage"),
        QStringLiteral("Archiver ") + guillemets(nomComplet(travailleur))
            + QStringLiteral(" ? Il ne sera plus visible dans les listes."),
        QStringLiteral("Archiver"), false, &GestionTravaileursPageState::peutGerer);
    if (!self || !oui)
        co_return;
    co_await ecrireCarte(id, [id] { return DatabaseHelper::instance().archiverTravailleur(id); },
                         nomComplet(travailleur) + QStringLiteral(" archivé"), int(SnackKind::Warning));
}

QCoro::Task<void> GestionTravaileursPageState::restaurerTravailleur(Travailleur travailleur)
{
    if (!peutGerer()) {
        refus(QStringLiteral("Action non autorisée pour ce compte."));
        co_return;
    }
    const QString id = travailleur.id();
    if (!commencerAction(id))
        co_return;
    co_await ecrireCarte(id, [id] { return DatabaseHelper::instance().restaurerTravailleur(id); },
                         nomComplet(travailleur) + QStringLiteral(" restauré"), int(SnackKind::Success));
}

QCoro::Task<void> GestionTravaileursPageState::confirmerSuppression(Travailleur travailleur)
{
    if (!peutSupprimer()) {
        refus(QStringLiteral("Action non autorisée pour ce compte."));
        co_return;
    }
    const QString id = travailleur.id();
    if (!commencerAction(id))
        co_return;
    QPointer<GestionTravaileursPageState> self(this);
    const bool oui = co_await confirmerPuisVerifier(
        id, QStringLiteral("Supprimer définitivement"),
        QStringLiteral("Supprimer ") + guillemets(nomComplet(travailleur))
            + QStringLiteral(" de façon permanente ? Toutes ses données de pointage seront également supprimées."),
        QStringLiteral("Supprimer"), true, &GestionTravaileursPageState::peutSupprimer);
    if (!self || !oui)
        co_return;
    co_await ecrireCarte(id, [id] { return DatabaseHelper::instance().deleteTravailleur(id); },
                         nomComplet(travailleur) + QStringLiteral(" supprimé"), int(SnackKind::Error));
}

QCoro::Task<void> GestionTravaileursPageState::exporterPersonnelExcel()
{
    if (m_exportEnCours)
        co_return;
    m_exportEnCours = true;
    QPointer<GestionTravaileursPageState> self(this);
    std::optional<QString> panne;
    ExportPersonnel::Resultat resultat;
    try {
        resultat = co_await ExportPersonnel::exporter();
    } catch (const std::exception &e) {
        panne = texteErreur(e);
    } catch (...) {
        panne = QStringLiteral("erreur inconnue");
    }
    if (!self)
        co_return;
    m_exportEnCours = false;
    if (panne) {
        refus(QStringLiteral("Erreur lors de l'export : ") + *panne);
        co_return;
    }
    m_dernierExport = resultat.chemin;
    if (!m_hote)
        co_return;
    SnackBarOptions options;
    options.durationMs = 0;
    options.actionLabel = QStringLiteral("Partager");
    const QString chemin = resultat.chemin;
    options.onAction = [chemin] { ExportPersonnel::partager(chemin); };
    SnackBar::show(m_hote, QStringLiteral("Export: ") + QString::number(resultat.nombre) + QStringLiteral(" travailleurs"),
                   SnackKind::Success, options);
}

QWidget *GestionTravaileursPageState::buildTravailleurTile(const Travailleur &travailleur, QWidget *parent)
{
    const QList<GroupeFonction> groupes = groupesDe(travailleur);
    auto *carte = new Card(parent, 1);
    carte->setObjectName(QStringLiteral("carteTravailleur"));
    carte->setProperty("travailleurId", travailleur.id());
    auto *ligne = new QHBoxLayout;
    ligne->setContentsMargins(12, 10, 8, 10);
    ligne->setSpacing(12);
    carte->contentLayout()->setContentsMargins(0, 0, 0, 0);
    carte->contentLayout()->addLayout(ligne);

    const QColor fond = groupes.isEmpty() ? QColor::fromRgba(gris) : QColor::fromRgba(groupes.first().argb());
    auto *avatar = new InitialsAvatar(travailleur.initiales(), Theme::withOpacity(fond, 0.8), 44, carte);
    avatar->setObjectName(QStringLiteral("avatar"));
    ligne->addWidget(avatar, 0, Qt::AlignTop);

    auto *textes = new QVBoxLayout;
    textes->setSpacing(4);
    auto *titre = new QLabel(nomComplet(travailleur), carte);
    titre->setObjectName(QStringLiteral("titre"));
    titre->setTextFormat(Qt::PlainText);
    titre->setStyleSheet(QStringLiteral("font-weight: bold;"));
    textes->addWidget(titre);

    auto *puces = new QWidget(carte);
    puces->setObjectName(QStringLiteral("groupes"));
    auto *flux = new FlowLayout(puces, 6, 4);
    if (groupes.isEmpty()) {
        auto *sans = new QLabel(QStringLiteral("Sans groupe"), puces);
        sans->setObjectName(QStringLiteral("sansGroupe"));
        sans->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
        flux->addWidget(sans);
    }
    for (const GroupeFonction &g : groupes) {
        auto *puce = new Chip(g.nom(), puces);
        puce->setObjectName(QStringLiteral("puceGroupe"));
        puce->setColour(QColor::fromRgba(g.argb()), 0.15);
        puce->setAlwaysTinted(true);
        puce->setIconName(QStringLiteral("circle"));
        puce->setFocusPolicy(Qt::NoFocus);
        flux->addWidget(puce);
    }
    auto *heures = new QLabel(SaisieTravailleur::texteHeures(travailleur.heuresHebdo()) + QStringLiteral("h/sem"), puces);
    heures->setObjectName(QStringLiteral("heures"));
    heures->setStyleSheet(QStringLiteral("color: #616161; font-size: 12px;"));
    flux->addWidget(heures);
    textes->addWidget(puces);

    QStringList details;
    if (travailleur.societe())
        details << *travailleur.societe();
    if (travailleur.statutParticulier())
        details << *travailleur.statutParticulier();
    if (!details.isEmpty()) {
        auto *detail = new QLabel(details.join(QStringLiteral(" · ")), carte);
        detail->setObjectName(QStringLiteral("details"));
        detail->setTextFormat(Qt::PlainText);
        detail->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
        textes->addWidget(detail);
    }
    ligne->addLayout(textes, 1);

    QPointer<GestionTravaileursPageState> self(this);
    const bool tenu = actionEnCours(travailleur.id());
    auto bouton = [&](const QString &nom, const QString &icone, QRgb couleur, const QString &infobulle) {
        auto *b = new QToolButton(carte);
        b->setObjectName(nom);
        b->setIcon(iconeCarte(icone, couleur));
        b->setToolTip(infobulle);
        b->setAccessibleName(infobulle);
        b->setAutoRaise(true);
        b->setEnabled(!tenu);
        ligne->addWidget(b, 0, Qt::AlignVCenter);
        return b;
    };
    connect(bouton(QStringLiteral("modifier"), QStringLiteral("edit"), 0xFF2196F3, QStringLiteral("Modifier")),
            &QToolButton::clicked, this, [self, travailleur] {
                if (self)
                    self->afficherDialogue(travailleur);
            });
    if (travailleur.archive()) {
        connect(bouton(QStringLiteral("restaurer"), QStringLiteral("unarchive"), Theme::success, QStringLiteral("Restaurer")),
                &QToolButton::clicked, this, [self, travailleur] {
                    if (self)
                        self->restaurerTravailleur(travailleur);
                });
    } else {
        connect(bouton(QStringLiteral("archiver"), QStringLiteral("archive"), Theme::warning, QStringLiteral("Archiver")),
                &QToolButton::clicked, this, [self, travailleur] {
                    if (self)
                        self->confirmerArchivage(travailleur);
                });
    }
    if (peutSupprimer()) {
        connect(bouton(QStringLiteral("supprimer"), QStringLiteral("delete_forever"), Theme::error,
                       QStringLiteral("Supprimer définitivement")),
                &QToolButton::clicked, this, [self, travailleur] {
                    if (self)
                        self->confirmerSuppression(travailleur);
                });
    }
    return carte;
}

// ---- Screen ----

GestionTravaileursPage::GestionTravaileursPage(QWidget *parent)
    : QWidget(parent), m_state(new GestionTravaileursPageState(this, this))
{
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    auto *barre = new TitleBar(titre(), this);
    barre->ensurePolished();
    barre->setColours(Theme::primary(), Qt::white);
    barre->setBackButton();
    QToolButton *exporter = barre->addAction(QStringLiteral("download"), QStringLiteral("Exporter le personnel en Excel"));
    exporter->setObjectName(QStringLiteral("exporter"));
    connect(exporter, &QToolButton::clicked, m_state, [this] { m_state->exporterPersonnelExcel(); });
    m_archives = barre->addAction(QStringLiteral("visibility"), QStringLiteral("Afficher les archivés"));
    m_archives->setObjectName(QStringLiteral("archives"));
    connect(m_archives, &QToolButton::clicked, m_state, [this] { m_state->basculerArchives(); });
    QToolButton *importer = barre->addAction(QStringLiteral("upload"), QStringLiteral("Importer depuis Excel"));
    importer->setObjectName(QStringLiteral("importer"));
    connect(importer, &QToolButton::clicked, this, [this] { ouvrirImportExcel(); });
    racine->addWidget(barre);

    auto *bande = new QWidget(this);
    bande->setObjectName(QStringLiteral("bandeFiltre"));
    bande->setStyleSheet(QStringLiteral("#bandeFiltre { background: #F5F5F5; }"));
    auto *ligne = new QHBoxLayout(bande);
    ligne->setContentsMargins(12, 6, 12, 6);
    auto *icone = new QLabel(bande);
    icone->setPixmap(materialPixmap(QStringLiteral("filter_list"), QColor::fromRgba(gris), 20));
    ligne->addWidget(icone);
    m_filtre = new QComboBox(bande);
    m_filtre->setObjectName(QStringLiteral("filtreGroupe"));
    m_filtre->setFrame(false);
    m_filtre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ligne->addWidget(m_filtre, 1);
    m_compteur = new QLabel(bande);
    m_compteur->setObjectName(QStringLiteral("compteur"));
    m_compteur->setStyleSheet(QStringLiteral("color: #757575; font-size: 12px;"));
    ligne->addWidget(m_compteur);
    racine->addWidget(bande);
    connect(m_filtre, &QComboBox::activated, this, [this](int index) {
        const QString id = m_filtre->itemData(index).toString();
        m_state->setGroupeFiltre(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });

    m_corps = new QStackedWidget(this);
    m_corps->addWidget(ProgressIndicator::centred(m_corps));
    m_liste = new ListeProgressive(m_corps);
    m_liste->setObjectName(QStringLiteral("liste"));
    m_corps->addWidget(m_liste);
    auto *vide = new QLabel(QStringLiteral("Aucun travailleur."), m_corps);
    vide->setObjectName(QStringLiteral("vide"));
    vide->setAlignment(Qt::AlignCenter);
    vide->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 15px;"));
    m_corps->addWidget(vide);
    racine->addWidget(m_corps, 1);

    m_ajouter = boutonFlottant(this, QStringLiteral("ajouterTravailleur"), QStringLiteral("Ajouter un travailleur"),
                               QStringLiteral("person_add"), Theme::primary());
    connect(m_ajouter, &QToolButton::clicked, m_state, [this] { m_state->afficherDialogue(); });

    connect(m_state, &GestionTravaileursPageState::changed, this, &GestionTravaileursPage::actualiser);
    connect(m_state, &GestionTravaileursPageState::filtreChange, this, &GestionTravaileursPage::afficherListe);
    connect(m_state, &GestionTravaileursPageState::actionChangee, this, &GestionTravaileursPage::actualiserBoutons);
    actualiser();
    m_state->initState();
}

void GestionTravaileursPage::ouvrirImportExcel()
{
    ScreenStack *pile = ScreenStack::of(this);
    if (!pile)
        return;
    // The list reloads when the import reports applied changes.
    QPointer<GestionTravaileursPageState> etat(m_state);
    pile->push([] { return new ImportExcelPage; }, [etat](const QVariant &resultat) {
        if (etat && resultat.toBool())
            etat->chargerDonnees();
    });
}

void GestionTravaileursPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placerBoutonFlottant(m_ajouter, this);
}

void GestionTravaileursPage::actualiser()
{
    const bool archives = m_state->afficherArchives();
    m_archives->setIcon(materialIcon(archives ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), Qt::white));
    m_archives->setToolTip(archives ? QStringLiteral("Masquer les archivés") : QStringLiteral("Afficher les archivés"));
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    remplirFiltre();
    afficherListe();
    placerBoutonFlottant(m_ajouter, this);
}

void GestionTravaileursPage::remplirFiltre()
{
    m_filtre->clear();
    m_filtre->addItem(QStringLiteral("Tous les groupes"), QString());
    for (const GroupeFonction &g : m_state->groupes())
        m_filtre->addItem(pastille(g.argb()), g.nom(), g.id());
    const std::optional<QString> choisi = m_state->groupeFiltre();
    const int index = choisi ? m_filtre->findData(*choisi) : 0;
    m_filtre->setCurrentIndex(std::max(index, 0));
}

void GestionTravaileursPage::afficherListe()
{
    m_positions = m_state->positionsFiltrees();
    m_compteur->setText(GestionTravaileursPageState::texteNombre(int(m_positions.size())));
    if (m_state->chargement())
        return;
    // A filter change shows, hides and moves the cards built from the same data.
    if (m_versionCartes != m_state->versionDonnees()) {
        m_liste->oublier();
        m_versionCartes = m_state->versionDonnees();
    }
    m_liste->reordonner(
        int(m_positions.size()), [this](int index) { return m_state->travailleurs().at(m_positions.at(index)).id(); },
        [this](int index, QWidget *parent) {
            return m_state->buildTravailleurTile(m_state->travailleurs().at(m_positions.at(index)), parent);
        });
    m_corps->setCurrentIndex(m_positions.isEmpty() ? 2 : 1);
}

void GestionTravaileursPage::actualiserBoutons(const QString &travailleurId)
{
    const bool tenu = m_state->actionEnCours(travailleurId);
    for (QWidget *carte : m_liste->cartesGardees()) {
        if (carte->property("travailleurId").toString() != travailleurId)
            continue;
        for (QToolButton *b : carte->findChildren<QToolButton *>())
            b->setEnabled(!tenu);
    }
}
