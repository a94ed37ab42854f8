#include "screens/home/formulaire_contact.h"

#include "services/http_client.h"
#include "services/resultat.h"
#include "services/sync_service.h"
#include "services/tache_lancee.h"
#include "widgets/champ_multiligne.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/progress_indicator.h"
#include "widgets/theme.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

int g_delaiMs = 10000;

const QString texteChampsManquants = QStringLiteral("Veuillez remplir tous les champs.");
const QString texteSucces = QStringLiteral("✓ Message envoyé ! Nous reviendrons vers toi rapidement.");
const QString texteRefuse = QStringLiteral("Erreur lors de l'envoi. Réessaie.");
const QString texteEchec = QStringLiteral("Impossible d'envoyer le message. Vérifie ta connexion.");
const QString texteAdresseRefusee =
    QStringLiteral("Impossible d'envoyer le message : l'adresse du serveur doit commencer par https://.");
// The answer's body is never read: no more of it is kept (a 2xx ends the call at its status).
constexpr qint64 tailleMaxReponse = 64 * 1024;

// No answer came (refused, time-out, TLS, a redirect), or the address was refused.
constexpr int sansReponse = 0;
constexpr int adresseRefusee = -1;

// POST of the contact request with a client made for this call: only the content type, no
// token header. Gives the HTTP status, sansReponse or adresseRefusee.
QCoro::Task<int> poster(QByteArray corps, int delaiMs)
{
    const QUrl adresse(SyncService().baseUrl() + QStringLiteral("/contact"));
    // The sync's rule, before anything is sent: the message never travels in clear to
    // another machine.
    if (SyncService::refusAdresse(adresse))
        co_return adresseRefusee;
    QNetworkRequest requete(adresse);
    requete.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    requete.setTransferTimeout(delaiMs);
    // The server's certificate is checked against the system roots and the configured CA.
    requete.setSslConfiguration(SyncService::configurationTls());

    HttpClient::Options options;
    // The transfer time-out only starts counting once the link carries data.
    options.delaiConnexionMs = delaiMs;
    // One limit for the whole call, however slowly the answer comes.
    options.delaiTotalMs = delaiMs;
    options.tailleMaxCorps = tailleMaxReponse;
    // A redirect would post the name and message again elsewhere: it is a failure.
    options.refuserRedirections = true;
    // Only the status counts: once a 2xx has come the message was taken, and the body is not
    // waited for (however long, cut or endless it would be).
    const auto statut2xx = [](QNetworkReply *r) {
        const QVariant statut = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        return statut.isValid() && statut.toInt() >= 200 && statut.toInt() < 300;
    };
    const HttpClient::Reponse reponse = co_await HttpClient::envoyer(
        QByteArrayLiteral("POST"), requete, corps, options, [statut2xx](QNetworkReply *r, QObject *contexte) {
            QObject::connect(r, &QNetworkReply::metaDataChanged, contexte, [r, statut2xx] {
                if (statut2xx(r) && r->isRunning())
                    r->abort();
            });
        });
    if (reponse.statut && *reponse.statut >= 200 && *reponse.statut < 300)
        co_return *reponse.statut;
    // Any other answer cut short counts as none, whatever its status line said.
    if (!reponse.statut || reponse.echecTransport())
        co_return sansReponse;
    const int code = *reponse.statut;
    co_return code;
}

} // namespace

const QList<FormulaireContactState::TypeDemande> &FormulaireContactState::typesDemande()
{
    static const QList<TypeDemande> types{
        {QStringLiteral("🐛 Problème technique"), QStringLiteral("Problème technique")},
        {QStringLiteral("💡 Demande d'amélioration"), QStringLiteral("Demande d'amélioration")},
        {QStringLiteral("❓ Autre"), QStringLiteral("Autre")},
    };
    return types;
}

FormulaireContactState::FormulaireContactState(QObject *parent) : QObject(parent) {}

void FormulaireContactState::setNom(const QString &nom)
{
    if (m_nom == nom)
        return;
    m_nom = nom;
    Q_EMIT changed();
}

void FormulaireContactState::setType(const QString &type)
{
    if (m_type == type)
        return;
    m_type = type;
    Q_EMIT changed();
}

void FormulaireContactState::setDescription(const QString &description)
{
    if (m_description == description)
        return;
    m_description = description;
    Q_EMIT changed();
}

int FormulaireContactState::delaiMs()
{
    return g_delaiMs;
}

void FormulaireContactState::setDelaiMs(int ms)
{
    g_delaiMs = ms;
}

QCoro::Task<> FormulaireContactState::envoyer()
{
    // The flag is set before the first suspension, so a second click finds it.
    if (m_envoiEnCours)
        co_return;
    const QString nom = m_nom.trimmed();
    const QString type = m_type;
    const QString description = m_description.trimmed();
    if (nom.isEmpty() || type.isEmpty() || description.isEmpty()) {
        m_succes = false;
        m_messageResultat = texteChampsManquants;
        Q_EMIT changed();
        co_return;
    }
    m_envoiEnCours = true;
    m_messageResultat.reset();
    Q_EMIT changed();

    QJsonObject document;
    document.insert(QStringLiteral("nom"), nom);
    document.insert(QStringLiteral("type"), type);
    document.insert(QStringLiteral("message"), description);
    const QByteArray corps = QJsonDocument(document).toJson(QJsonDocument::Compact);

    QPointer<FormulaireContactState> self(this);
    const Resultat<int> reponse = co_await resultatDe(poster(corps, g_delaiMs));
    const int status = reponse ? reponse.valeur() : sansReponse;
    // A form closed meanwhile drops the outcome.
    if (!self)
        co_return;
    m_envoiEnCours = false;
    m_succes = status == 200;
    if (status == 200)
        m_messageResultat = texteSucces;
    else if (status > 200 && status < 300)
        m_messageResultat = texteRefuse;
    else if (status == adresseRefusee)
        m_messageResultat = texteAdresseRefusee;
    else
        m_messageResultat = texteEchec;
    Q_EMIT changed();
}

FormulaireContactDialog::FormulaireContactDialog(QWidget *parent)
    : ModalDialog(QString(), parent), m_state(new FormulaireContactState(this))
{
    setTitle(QStringLiteral("Aide & Contact"));
    // Title with its blue help icon in place of the plain one.
    titleLabel()->hide();
    auto *enTete = new QWidget(panel());
    auto *rangeeTitre = new QHBoxLayout(enTete);
    rangeeTitre->setContentsMargins(0, 0, 0, 0);
    rangeeTitre->setSpacing(8);
    auto *icone = new Etiquette(enTete);
    icone->setPixmap(materialPixmap(QStringLiteral("help"), QColor(Theme::seed), 26, devicePixelRatioF()));
    auto *titre = new Etiquette(title(), enTete);
    titre->setObjectName(QStringLiteral("titreContact"));
    titre->setFont(titleLabel()->font());
    rangeeTitre->addStretch(1);
    rangeeTitre->addWidget(icone);
    rangeeTitre->addWidget(titre);
    rangeeTitre->addStretch(1);
    panelLayout()->insertWidget(0, enTete);

    setPanelWidth(460);
    m_defilement = zoneDefilante(panel());
    auto *corps = new QWidget(m_defilement);
    m_corps = corps;
    m_defilement->setObjectName(QStringLiteral("defilementContact"));
    corps->setObjectName(QStringLiteral("corpsContact"));
    m_defilement->setStyleSheet(QStringLiteral("#defilementContact, #corpsContact { background: transparent; }"));
    auto *colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(12);

    auto *intro = new Etiquette(QStringLiteral("Un problème technique ou une suggestion ? Envoie-nous un message."), corps);
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 12px;"));
    colonne->addWidget(intro);

    m_nom = new QLineEdit(corps);
    m_nom->setObjectName(QStringLiteral("nom"));
    m_nom->addAction(materialIcon(QStringLiteral("person")), QLineEdit::LeadingPosition);
    ajouterAvecLibelle(colonne, QStringLiteral("Votre nom *"), m_nom);

    m_types = new QComboBox(corps);
    m_types->setObjectName(QStringLiteral("type"));
    for (const FormulaireContactState::TypeDemande &t : FormulaireContactState::typesDemande())
        m_types->addItem(t.libelle, t.valeur);
    m_types->setCurrentIndex(-1);
    // The icon sits inside the field, where the name's does.
    auto *iconeType = new Etiquette(m_types);
    iconeType->setObjectName(QStringLiteral("iconeType"));
    iconeType->setPixmap(materialPixmap(QStringLiteral("category"), QColor::fromRgba(Theme::onSurfaceVariant), 20, devicePixelRatioF()));
    iconeType->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *dansType = new QHBoxLayout(m_types);
    dansType->setContentsMargins(10, 0, 0, 0);
    dansType->addWidget(iconeType, 0, Qt::AlignVCenter);
    dansType->addStretch(1);
    m_types->setStyleSheet(QStringLiteral("QComboBox { padding-left: 36px; }"));
    ajouterAvecLibelle(colonne, QStringLiteral("Type de demande *"), m_types);

    m_description = champMultiligne(corps, 4);
    m_description->setObjectName(QStringLiteral("description"));
    ajouterAvecLibelle(colonne, QStringLiteral("Description *"), m_description);

    m_resultat = new Etiquette(corps);
    m_resultat->setObjectName(QStringLiteral("resultat"));
    m_resultat->setWordWrap(true);
    colonne->addWidget(m_resultat);
    colonne->addStretch(1);
    m_defilement->setWidget(corps);
    contentLayout()->addWidget(m_defilement);

    m_annuler = addButton(QStringLiteral("Annuler"), QVariant());
    m_annuler->setObjectName(QStringLiteral("annuler"));
    m_envoyer = addActionButton(QStringLiteral("Envoyer"), [this]() { lancer(m_state->envoyer()); }, ButtonStyle::Filled);
    m_envoyer->setObjectName(QStringLiteral("envoyer"));
    auto *dansBouton = new QHBoxLayout(m_envoyer);
    dansBouton->setContentsMargins(0, 0, 0, 0);
    m_attente = new ProgressIndicator(m_envoyer, 16);
    m_attente->setColour(Qt::white);
    m_attente->setStrokeWidth(2);
    dansBouton->addWidget(m_attente, 0, Qt::AlignCenter);
    m_fermer = addButton(QStringLiteral("Fermer"), QVariant(), ButtonStyle::Filled);
    m_fermer->setObjectName(QStringLiteral("fermer"));

    connect(m_nom, &QLineEdit::textEdited, m_state, &FormulaireContactState::setNom);
    connect(m_description, &QPlainTextEdit::textChanged, m_state,
            [this]() { m_state->setDescription(m_description->toPlainText()); });
    connect(m_types, &QComboBox::currentIndexChanged, m_state, [this](int index) {
        m_state->setType(index < 0 ? QString() : m_types->itemData(index).toString());
    });
    connect(m_state, &FormulaireContactState::changed, this, &FormulaireContactDialog::actualiser);
    actualiser();
    setInitialFocus(m_nom);
}

void FormulaireContactDialog::actualiser()
{
    const bool succes = m_state->succes();
    const bool envoi = m_state->envoiEnCours();
    m_annuler->setVisible(!succes);
    m_envoyer->setVisible(!succes);
    m_fermer->setVisible(succes);
    m_annuler->setEnabled(!envoi);
    m_envoyer->setEnabled(!envoi);
    // The ring stands in for the text while sending; the width stays.
    m_envoyer->setMinimumWidth(qMax(m_envoyer->minimumWidth(), m_envoyer->sizeHint().width()));
    m_envoyer->setText(envoi ? QString() : QStringLiteral("Envoyer"));
    m_attente->setVisible(envoi);

    const auto &message = m_state->messageResultat();
    m_resultat->setVisible(message.has_value());
    m_resultat->setText(message.value_or(QString()));
    // The column scrolls only when the window is too short for it.
    const int hauteur = qMin(m_corps->sizeHint().height(), 440);
    if (m_defilement->minimumHeight() != hauteur)
        m_defilement->setMinimumHeight(hauteur);
    m_resultat->setStyleSheet(succes
        ? QStringLiteral("QLabel { background: " THEME_CSS_GREEN50 "; border: 1px solid #81C784; color: #2E7D32;"
                         " border-radius: 8px; padding: 10px; }")
        : QStringLiteral("QLabel { background: " THEME_CSS_RED50 "; border: 1px solid #E57373; color: #C62828;"
                         " border-radius: 8px; padding: 10px; }"));
}

namespace FormulaireContact {

QCoro::Task<void> ouvrir(QPointer<QWidget> hote)
{
    if (!hote)
        co_return;
    auto *dialogue = new FormulaireContactDialog;
    // The form deletes itself once closed; its values go with it.
    co_await dialogue->exec(hote);
}

} // namespace FormulaireContact
