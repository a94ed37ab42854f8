#include "screens/leave/visa_notifications_page.h"

#include "database/database_helper.h"
#include "database/panne.h"
#include "database/raison_sqlite.h"
#include "models/horodatage.h"
#include "services/auth_service.h"
#include "services/email_service.h"
#include "services/resultat.h"
#include "services/sync_engine.h"
#include "services/tache_lancee.h"
#include "widgets/badge.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/ligne_detail.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <utility>

namespace {

constexpr QRgb gris = Theme::grey500;
constexpr QRgb orangeFonce = 0xFFFF5722;

// The column's key made once: the lists read a few columns of every reminder.
const QString &cle(const char *colonne)
{
    static QHash<const char *, QString> cles;
    auto it = cles.constFind(colonne);
    if (it == cles.cend())
        it = cles.insert(colonne, QString::fromLatin1(colonne));
    return *it;
}

QString champ(const QVariantMap &ligne, const char *colonne)
{
    return ligne.value(cle(colonne)).toString();
}

bool estVrai(const QVariantMap &ligne, const char *colonne)
{
    return ligne.value(cle(colonne)).toLongLong() == 1;
}

bool estConnu(const QString &code)
{
    for (const TypeDocumentVisa t : TypeDocumentVisa::valeurs())
        if (t.code() == code)
            return true;
    return false;
}

void notifierEcriture()
{
    SyncEngine::instance().notifyLocalWrite();
}

} // namespace

// ---- State ----

VisaNotificationsPageState::VisaNotificationsPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); }), m_modeles{new ModeleCartes(this), new ModeleCartes(this)}
{
    for (int onglet = 0; onglet < 2; ++onglet)
        m_modeles[onglet]->remplacer(0, [this, onglet](int ligne) { return carteDe(ligneA(onglet, ligne)); });
}

QVariantMap VisaNotificationsPageState::versMap(const DatabaseHelper::RappelVisa &r)
{
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("travailleur_id"), r.travailleurId},
            {QStringLiteral("travailleur_nom"), r.travailleurNom},
            {QStringLiteral("societe"), r.societe},
            {QStringLiteral("document_type"), r.documentType},
            {QStringLiteral("date_echeance"), r.dateEcheance},
            {QStringLiteral("periode_rappel"), r.periodeRappel},
            {QStringLiteral("destinataires"), r.destinataires},
            {QStringLiteral("envoye"), r.envoye ? 1 : 0},
            {QStringLiteral("lu"), r.lu ? 1 : 0}};
}

QList<QVariantMap> VisaNotificationsPageState::rappels() const
{
    QList<QVariantMap> liste;
    liste.reserve(m_rappels.size());
    for (const DatabaseHelper::RappelVisa &r : m_rappels)
        liste.append(versMap(r));
    return liste;
}

void VisaNotificationsPageState::initState()
{
    lancer(ouvrir());
}

void VisaNotificationsPageState::message(const QString &texte, SnackKind genre)
{
    m_hote->message(texte, genre);
}

QList<QVariantMap> VisaNotificationsPageState::aTraiter() const
{
    QList<QVariantMap> liste;
    liste.reserve(m_onglets[0].size());
    for (const qsizetype p : m_onglets[0])
        liste.append(versMap(m_rappels.at(p)));
    return liste;
}

QList<QVariantMap> VisaNotificationsPageState::traitees() const
{
    QList<QVariantMap> liste;
    liste.reserve(m_onglets[1].size());
    for (const qsizetype p : m_onglets[1])
        liste.append(versMap(m_rappels.at(p)));
    return liste;
}

void VisaNotificationsPageState::repartir()
{
    QList<qsizetype> onglets[2];
    for (qsizetype p = 0; p < m_rappels.size(); ++p)
        onglets[m_rappels.at(p).lu ? 1 : 0].append(p);
    for (int onglet = 0; onglet < 2; ++onglet) {
        m_onglets[onglet] = std::move(onglets[onglet]);
        m_modeles[onglet]->remplacer(int(m_onglets[onglet].size()),
                                     [this, onglet](int ligne) { return carteDe(ligneA(onglet, ligne)); },
                                     // Every reminder's card has the same icon, lines and fonts.
                                     [](int) { return quint64(0); });
    }
}

void VisaNotificationsPageState::deplacer(qsizetype position, bool lu)
{
    const int depart = lu ? 0 : 1;
    const int arrivee = lu ? 1 : 0;
    m_rappels[position].lu = lu;
    QList<qsizetype> &de = m_onglets[depart];
    QList<qsizetype> &vers = m_onglets[arrivee];
    if (const auto it = std::lower_bound(de.cbegin(), de.cend(), position); it != de.cend() && *it == position) {
        const int ligne = int(it - de.cbegin());
        m_modeles[depart]->retirerLignes(ligne, 1, [&] { de.removeAt(ligne); });
    }
    const auto it = std::lower_bound(vers.cbegin(), vers.cend(), position);
    if (it != vers.cend() && *it == position) {
        m_modeles[arrivee]->ligneChangee(int(it - vers.cbegin()));
        return;
    }
    const int ligne = int(it - vers.cbegin());
    m_modeles[arrivee]->insererLignes(ligne, 1, [&] { vers.insert(ligne, position); });
}

QString VisaNotificationsPageState::libelleDocument(const QString &code)
{
    return TypeDocumentVisa::depuisCode(code).libelle();
}

QColor VisaNotificationsPageState::couleurDocument(const QString &code)
{
    if (!estConnu(code))
        return QColor(gris);
    switch (TypeDocumentVisa::depuisCode(code).valeur()) {
    case TypeDocumentVisa::demandeA1: return QColor(Theme::seed);
    case TypeDocumentVisa::documentA1: return QColor(Theme::teal);
    case TypeDocumentVisa::limosa: return QColor(orangeFonce);
    case TypeDocumentVisa::contrat: return QColor(Theme::indigo);
    }
    return QColor(gris);
}

QString VisaNotificationsPageState::iconeDocument(const QString &code)
{
    if (!estConnu(code))
        return QStringLiteral("badge");
    switch (TypeDocumentVisa::depuisCode(code).valeur()) {
    case TypeDocumentVisa::demandeA1: return QStringLiteral("pending_actions");
    case TypeDocumentVisa::documentA1: return QStringLiteral("description");
    case TypeDocumentVisa::limosa: return QStringLiteral("public");
    case TypeDocumentVisa::contrat: return QStringLiteral("handshake");
    }
    return QStringLiteral("badge");
}

QString VisaNotificationsPageState::libellePeriode(const QString &code)
{
    return PeriodeRappelVisa::depuisCode(code).libelle();
}

QString VisaNotificationsPageState::afficherDate(const QString &texte)
{
    const std::optional<DateHeure> d = DateHeure::parse(texte);
    if (!d)
        return texte;
    return d->date().toString(QStringLiteral("dd/MM/yyyy"));
}

QCoro::Task<DatabaseHelper::LectureRappelsVisa> VisaNotificationsPageState::lireVisibles()
{
    DatabaseHelper &db = DatabaseHelper::instance();
    DatabaseHelper::LectureRappelsVisa lecture = co_await db.getRappelsVisaBoite();
    const QHash<QString, QStringList> groupes = co_await db.getGroupeIdsParTravailleur();
    const AuthService &auth = AuthService::instance();
    // A worker has many reminders: his right is asked once.
    QHash<QString, bool> voit;
    const auto visible = [&](const QString &travailleur) {
        auto it = voit.constFind(travailleur);
        if (it == voit.cend())
            it = voit.insert(travailleur, auth.canSeeTravailleur(groupes.value(travailleur)));
        return *it;
    };
    lecture.rappels.removeIf([&](const DatabaseHelper::RappelVisa &r) { return !visible(r.travailleurId); });
    co_return lecture;
}

QCoro::Task<void> VisaNotificationsPageState::charger(bool generer)
{
    // A reload without generation keeps the rows in sight (no ring).
    const bool enCours = m_chargement.enCours();
    const quint64 ticket = m_chargement.commencer();
    if (generer)
        Q_EMIT changed();
    else
        m_chargement.setEnCours(enCours);
    QPointer<VisaNotificationsPageState> self(this);
    Resultat<DatabaseHelper::LectureRappelsVisa> lus = co_await resultatDe([](bool generer) -> QCoro::Task<DatabaseHelper::LectureRappelsVisa> {
        if (generer && co_await VisaReminderService::instance().genererEtEnvoyerRappels() > 0)
            notifierEcriture();
        co_return co_await lireVisibles();
    }(generer));
    if (!self || !m_chargement.estLeDernier(ticket))
        co_return;
    m_chargement.setEnCours(false);
    if (lus) {
        m_rappels = std::move(lus->rappels);
        m_envois = std::move(lus->envois);
        repartir();
    }
    Q_EMIT changed();
    if (!lus)
        message(QStringLiteral("Erreur : ") + lus.erreur(), SnackKind::Error);
}

QCoro::Task<void> VisaNotificationsPageState::actualiser()
{
    return charger(true);
}

QCoro::Task<void> VisaNotificationsPageState::ouvrir()
{
    // Generating and sending the due reminders would hold the first frame for as long: the
    // stored list is shown first.
    QPointer<VisaNotificationsPageState> self(this);
    co_await charger(false);
    if (!self || m_chargement.enCours())
        co_return;
    // A newer load (a refresh) replaces what this one would add.
    const quint64 ticket = m_chargement.commencer();
    m_chargement.setEnCours(false);
    const bool enAttente = std::any_of(m_rappels.cbegin(), m_rappels.cend(),
                                       [](const DatabaseHelper::RappelVisa &r) { return !r.envoye; });
    const Resultat<int> ajoutes = co_await resultatDe(VisaReminderService::instance().genererEtEnvoyerRappels());
    if (ajoutes && ajoutes.valeur() > 0)
        notifierEcriture();
    if (!self || !m_chargement.estLeDernier(ticket))
        co_return;
    if (!ajoutes) {
        message(QStringLiteral("Erreur : ") + ajoutes.erreur(), SnackKind::Error);
        co_return;
    }
    // Nothing added and nothing that a send could change: the rows shown stay as read.
    if (ajoutes.valeur() == 0 && !enAttente)
        co_return;
    // A read that a write of ours may have crossed could undo it on the rows: read again.
    std::optional<Resultat<DatabaseHelper::LectureRappelsVisa>> lus;
    for (;;) {
        const quint64 ecritures = m_ecritures;
        const bool libre = m_ecrituresEnCours == 0;
        lus.emplace(co_await resultatDe(lireVisibles()));
        if (!self || !m_chargement.estLeDernier(ticket))
            co_return;
        if (!*lus || (libre && ecritures == m_ecritures && m_ecrituresEnCours == 0))
            break;
    }
    if (!*lus) {
        message(QStringLiteral("Erreur : ") + lus->erreur(), SnackKind::Error);
        co_return;
    }
    fusionner(std::move(*lus).valeur());
    Q_EMIT changed();
}

void VisaNotificationsPageState::fusionner(DatabaseHelper::LectureRappelsVisa lus)
{
    QList<DatabaseHelper::RappelVisa> &nouvelles = lus.rappels;
    // Rows only added: every row held is found again, in the same order, in the same tab.
    QList<bool> ajoutee(nouvelles.size(), true);
    bool ajoutsSeuls = true;
    qsizetype j = 0;
    for (const DatabaseHelper::RappelVisa &r : std::as_const(m_rappels)) {
        while (j < nouvelles.size() && nouvelles.at(j).id != r.id)
            ++j;
        if (j == nouvelles.size() || nouvelles.at(j).lu != r.lu) {
            ajoutsSeuls = false;
            break;
        }
        ajoutee[j++] = false;
    }
    m_rappels = std::move(nouvelles);
    m_envois = std::move(lus.envois);
    if (!ajoutsSeuls) {
        repartir();
        return;
    }
    QList<qsizetype> onglets[2];
    for (qsizetype p = 0; p < m_rappels.size(); ++p)
        onglets[m_rappels.at(p).lu ? 1 : 0].append(p);
    for (int onglet = 0; onglet < 2; ++onglet) {
        m_onglets[onglet] = std::move(onglets[onglet]);
        const QList<qsizetype> &rangs = m_onglets[onglet];
        // In ascending order, each new row's place counts the rows before it.
        for (qsizetype ligne = 0; ligne < rangs.size(); ++ligne)
            if (ajoutee.at(rangs.at(ligne)))
                m_modeles[onglet]->insererLignes(int(ligne), 1, [] {});
        // A send changes the held rows' state icons.
        m_modeles[onglet]->toutesChangees();
    }
}

QCoro::Task<void> VisaNotificationsPageState::chargerSansGeneration()
{
    return charger(false);
}

QCoro::Task<void> VisaNotificationsPageState::marquerLue(QString id, bool lu)
{
    QPointer<VisaNotificationsPageState> self(this);
    const Ecriture ecriture(this);
    const std::optional<QString> panne = co_await panneDe(DatabaseHelper::instance().marquerNotificationVisaLue(id, lu));
    if (!panne)
        notifierEcriture();
    if (!self)
        co_return;
    if (panne) {
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
        co_await chargerSansGeneration();
        co_return;
    }
    // Only this row changes: it moves to its tab, the others stay as they were read.
    for (qsizetype p = 0; p < m_rappels.size(); ++p) {
        if (m_rappels.at(p).id == id) {
            deplacer(p, lu);
            break;
        }
    }
    Q_EMIT changed();
}

QCoro::Task<void> VisaNotificationsPageState::toutMarquerCommeLu()
{
    QPointer<VisaNotificationsPageState> self(this);
    const Ecriture ecriture(this);
    const std::optional<QString> panne =
        co_await panneDe(DatabaseHelper::instance().marquerToutesNotificationsVisaLues());
    if (!panne)
        notifierEcriture();
    if (!self)
        co_return;
    if (panne) {
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
        co_await chargerSansGeneration();
        co_return;
    }
    for (DatabaseHelper::RappelVisa &r : m_rappels)
        r.lu = true;
    repartir();
    Q_EMIT changed();
}

QCoro::Task<void> VisaNotificationsPageState::envoyerEnAttente()
{
    if (m_envoi)
        co_return;
    QPointer<VisaNotificationsPageState> self(this);
    m_envoi = true;
    Q_EMIT changed();
    const bool ok = co_await EmailService::instance().envoyerRappelsVisaPendantes();
    if (!self)
        co_return;
    co_await chargerSansGeneration();
    if (!self)
        co_return;
    m_envoi = false;
    Q_EMIT changed();
    if (ok)
        message(QStringLiteral("Les rappels en attente ont été envoyés."), SnackKind::Success);
    else
        message(QStringLiteral("Certains rappels restent en attente."), SnackKind::Warning);
}

QCoro::Task<void> VisaNotificationsPageState::ouvrirDetail(QVariantMap rappel)
{
    QPointer<VisaNotificationsPageState> self(this);
    const QString code = champ(rappel, "document_type");
    const QVariant societe = rappel.value(QStringLiteral("societe"));
    const bool lu = estVrai(rappel, "lu");
    auto *dialogue = new ModalDialog(libelleDocument(code));
    dialogue->setObjectName(QStringLiteral("detailRappel"));
    dialogue->setPanelWidth(400);
    QWidget *p = dialogue->panel();
    QVBoxLayout *c = dialogue->contentLayout();
    ligneDetail(QStringLiteral("person"), QStringLiteral("Travailleur"), champ(rappel, "travailleur_nom"), p, c,
                QStringLiteral("travailleur"), false);
    ligneDetail(QStringLiteral("business"), QStringLiteral("Société"),
                societe.isNull() ? QStringLiteral("Non renseignée") : societe.toString(), p, c,
                QStringLiteral("societe"), false);
    ligneDetail(iconeDocument(code), QStringLiteral("Document"), libelleDocument(code), p, c,
                QStringLiteral("document"), false);
    ligneDetail(QStringLiteral("event"), QStringLiteral("Date concernée"), afficherDate(champ(rappel, "date_echeance")),
                p, c, QStringLiteral("dateEcheance"), false);
    ligneDetail(QStringLiteral("alarm"), QStringLiteral("Rappel"), libellePeriode(champ(rappel, "periode_rappel")), p, c,
                QStringLiteral("rappel"), false);
    const QList<DatabaseHelper::EnvoiDestinataire> envois = m_envois.value(champ(rappel, "id"));
    const bool envoye = estVrai(rappel, "envoye");
    const bool refuse = EmailService::refuseAUnDestinataire(envois);
    // The recipients refused or waiting, with the server's reason, once a send has said so.
    ligneDetail(QStringLiteral("email"), QStringLiteral("Email"),
                envois.isEmpty() || (envoye && !refuse)
                    ? (envoye ? QStringLiteral("Envoyé") : QStringLiteral("En attente"))
                    : EmailService::statutEnvoi(envoye, envois),
                p, c, QStringLiteral("email"), false);
    ligneDetail(QStringLiteral("group"), QStringLiteral("Destinataires"), champ(rappel, "destinataires"), p, c,
                QStringLiteral("destinataires"), false);
    dialogue->addButton(QStringLiteral("Fermer"), QVariant());
    QPushButton *basculer = dialogue->addButton(lu ? QStringLiteral("À traiter") : QStringLiteral("Traité"), true,
                                                ModalDialog::ButtonStyle::Filled);
    basculer->setIcon(materialIcon(lu ? QStringLiteral("undo") : QStringLiteral("check"), Qt::white, 18));
    const QVariant choix = co_await m_hote->executer(dialogue);
    if (!self || !choix.toBool())
        co_return;
    co_await marquerLue(champ(rappel, "id"), !lu);
}

QCoro::Task<void> VisaNotificationsPageState::ouvrirGestion()
{
    if (m_gestionOuverte)
        co_return;
    QPointer<VisaNotificationsPageState> self(this);
    QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes;
    try {
        periodes = co_await VisaReminderService::instance().chargerPeriodes();
    } catch (const std::exception &e) {
        if (self)
            message(QStringLiteral("Erreur : ") + texteErreur(e), SnackKind::Error);
        co_return;
    }
    if (!self)
        co_return;
    m_gestionOuverte = true;
    auto *dialogue = new ModalDialog(QStringLiteral("Gestion des rappels"));
    dialogue->setObjectName(QStringLiteral("gestionRappels"));
    dialogue->setPanelWidth(400);
    auto *icone = new Etiquette(dialogue->panel());
    icone->setPixmap(materialPixmap(QStringLiteral("tune"), Theme::primary(), 24, icone->devicePixelRatioF()));
    dialogue->contentLayout()->addWidget(icone, 0, Qt::AlignHCenter);
    auto *formulaire = new QFormLayout;
    QList<std::pair<TypeDocumentVisa, QComboBox *>> choix;
    for (const TypeDocumentVisa t : TypeDocumentVisa::valeurs()) {
        auto *liste = new QComboBox(dialogue->panel());
        liste->setObjectName(QStringLiteral("periode_") + t.code());
        for (const PeriodeRappelVisa p : PeriodeRappelVisa::valeurs())
            liste->addItem(p.libelle(), p.code());
        liste->setCurrentIndex(liste->findData(periodes.value(t, PeriodeRappelVisa()).code()));
        auto *tete = new QWidget(dialogue->panel());
        auto *ligne = new QHBoxLayout(tete);
        ligne->setContentsMargins(0, 0, 0, 0);
        auto *libelle = new Etiquette(t.libelle(), tete);
        auto *i = new Etiquette(tete);
        i->setPixmap(materialPixmap(iconeDocument(t.code()), couleurDocument(t.code()), 18, i->devicePixelRatioF()));
        ligne->addWidget(i);
        ligne->addWidget(libelle);
        formulaire->addRow(tete, liste);
        choix.append({t, liste});
    }
    dialogue->contentLayout()->addLayout(formulaire);
    dialogue->addButton(QStringLiteral("Annuler"), QVariant());
    dialogue->addButton(QStringLiteral("Enregistrer"), true, ModalDialog::ButtonStyle::Filled);
    const QVariant resultat = co_await m_hote->executer(dialogue);
    if (!self)
        co_return;
    m_gestionOuverte = false;
    if (!resultat.toBool())
        co_return;
    QMap<TypeDocumentVisa, PeriodeRappelVisa> copie = periodes;
    for (const auto &[type, liste] : choix)
        copie.insert(type, PeriodeRappelVisa::depuisCode(liste->currentData().toString()));
    co_await enregistrerPeriodes(copie);
}

QCoro::Task<void> VisaNotificationsPageState::enregistrerPeriodes(QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes)
{
    QPointer<VisaNotificationsPageState> self(this);
    const std::optional<QString> panne =
        co_await panneDe(VisaReminderService::instance().enregistrerPeriodes(periodes));
    if (!panne)
        notifierEcriture();
    if (!self)
        co_return;
    if (panne) {
        message(QStringLiteral("Erreur : ") + *panne, SnackKind::Error);
        co_return;
    }
    co_await actualiser();
}

// ---- Screen ----

VisaNotificationsPage::VisaNotificationsPage(QWidget *parent)
    : QWidget(parent), m_state(new VisaNotificationsPageState(HoteEcran::de(this), this))
{
    const auto [racine, barre] = cadreEcran(this, titre(), QColor(orangeFonce));
    m_envoyer = barre->addAction(QStringLiteral("send"), QStringLiteral("Envoyer les emails en attente"));
    m_envoyer->setObjectName(QStringLiteral("envoyerEnAttente"));
    auto *gestion = new QPushButton(QStringLiteral("Gestion"), barre);
    gestion->setObjectName(QStringLiteral("gestion"));
    gestion->setFlat(true);
    gestion->setStyleSheet(QStringLiteral("QPushButton { color: white; border: none; padding: 6px; }"));
    barre->addTrailingWidget(gestion);
    QToolButton *plus = barre->addAction(QStringLiteral("more_vert"), QStringLiteral("Plus d’actions"));
    m_menu = new QMenu(plus);
    m_menu->setObjectName(QStringLiteral("menuActions"));
    plus->setMenu(m_menu);
    plus->setPopupMode(QToolButton::InstantPopup);

    const OngletsCompteur onglets =
        ongletsCompteur(this, QStringLiteral("pending_actions"), QStringLiteral("À traiter"),
                        QStringLiteral("task_alt"), QStringLiteral("Traités"), QStringLiteral("badgeATraiter"));
    m_onglets = onglets.onglets;
    m_badge = onglets.badge;
    racine->addWidget(m_onglets);

    m_corps = corpsAvecChargement(this);
    m_pages = new QStackedWidget(m_corps);
    const QString videTextes[2] = {QStringLiteral("Aucun rappel à traiter"), QStringLiteral("Aucun rappel traité")};
    for (int i = 0; i < 2; ++i) {
        m_vues[i] = new QStackedWidget(m_pages);
        m_listes[i] = new VueCartes(m_vues[i]);
        m_listes[i]->setObjectName(i == 0 ? QStringLiteral("listeATraiter") : QStringLiteral("listeTraites"));
        m_listes[i]->setUniformItemSizes(true);
        m_listes[i]->setModele(m_state->modele(i));
        connect(m_listes[i], &VueCartes::carteActivee, m_state, [this, i](int ligne) {
            lancer(m_state->ouvrirDetail(m_state->rappelA(i, ligne)));
        });
        m_vues[i]->addWidget(m_listes[i]);
        m_vues[i]->addWidget(etatVide(QStringLiteral("inbox"), videTextes[i], m_vues[i]));
        m_pages->addWidget(m_vues[i]);
    }
    m_corps->addWidget(m_pages);
    racine->addWidget(m_corps, 1);

    connect(m_onglets, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);
    connect(m_envoyer, &QToolButton::clicked, m_state, [this] { lancer(m_state->envoyerEnAttente()); });
    connect(gestion, &QPushButton::clicked, m_state, [this] { lancer(m_state->ouvrirGestion()); });
    connect(m_state, &VisaNotificationsPageState::changed, this, &VisaNotificationsPage::actualiserVue);
    actualiserVue();
    m_state->initState();
}

void VisaNotificationsPage::actualiserVue()
{
    const int aTraiter = m_state->nombreATraiter();
    m_badge->setCount(aTraiter);
    m_envoyer->setEnabled(!m_state->envoiEnCours());
    m_envoyer->setIcon(materialIcon(m_state->envoiEnCours() ? QStringLiteral("hourglass_top") : QStringLiteral("send"),
                                    Qt::white, 24));
    m_menu->clear();
    QPointer<VisaNotificationsPageState> state(m_state);
    m_menu->addAction(QStringLiteral("Actualiser"), m_state, [state] {
        if (state)
            lancer(state->actualiser());
    })->setData(QStringLiteral("actualiser"));
    if (aTraiter > 0) {
        m_menu->addAction(QStringLiteral("Tout marquer traité"), m_state, [state] {
            if (state)
                lancer(state->toutMarquerCommeLu());
        })->setData(QStringLiteral("tout_lu"));
    }
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    for (int i = 0; i < 2; ++i)
        m_vues[i]->setCurrentIndex(m_state->modele(i)->nombre() == 0 ? 1 : 0);
    m_corps->setCurrentIndex(1);
}

CartePeinte VisaNotificationsPageState::carteDe(const DatabaseHelper::RappelVisa &rappel) const
{
    const QString &code = rappel.documentType;
    CartePeinte carte;
    carte.icone = iconeDocument(code);
    carte.couleurIcone = couleurDocument(code);
    carte.titre = {rappel.travailleurNom, {}, true};
    const QVariant &societe = rappel.societe;
    carte.lignes.append(CartePeinte::Texte(societe.isNull() ? QStringLiteral("Société non renseignée") : societe.toString()));
    carte.lignes.append(CartePeinte::Texte(
        {libelleDocument(code) + QStringLiteral(" · ") + afficherDate(rappel.dateEcheance)}));
    const bool envoye = rappel.envoye;
    const bool refuse = EmailService::refuseAUnDestinataire(envoisDe(rappel.id));
    carte.iconeEtat = refuse   ? QStringLiteral("error")
                      : envoye ? QStringLiteral("mark_email_read")
                               : QStringLiteral("schedule_send");
    carte.couleurEtat = QColor(refuse ? Theme::error : envoye ? Theme::success : Theme::warning);
    carte.infobulleEtat = refuse   ? QStringLiteral("Email refusé pour un destinataire")
                          : envoye ? QStringLiteral("Email envoyé")
                                   : QStringLiteral("Email en attente");
    return carte;
}
