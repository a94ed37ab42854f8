/*
 * Screen for the daily cattle count: a state object holds the chosen day's count and incidents,
 * the list of incident types and thirty days of history, and the page widget rebuilds itself from
 * that state on every changed signal. Loads go through m_chargement, whose apply step replaces the
 * count, the checked incidents and the orphans, which are incidents stored for the day but absent
 * from the type list. Writes go through ecrire, which raises a write flag, calls the store,
 * reloads on success and then reports. One m_dialogueOuvert flag allows a single dialog at a time,
 * and after each await a QPointer to the state is checked before members are touched.
 */
#include "screens/clocking/bovins_page.h"

#include "models/texte_controle.h"
#include "database/magasin_parametres.h"
#include "database/magasin_pointages.h"
#include "database/raison_sqlite.h"
#include "services/dev_mode.h"
#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/pickers.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

constexpr QRgb brun = 0xFF795548;
constexpr QRgb brunPale = 0xFFEFEBE9;
constexpr QRgb orangeIncidents = Theme::orange800;
constexpr int kJoursHistorique = 30;

// Parameter key under which the incident types are stored as one ';'-joined string.
const QString kCleTypes = QStringLiteral("types_incidents_bovins");

QString jourCourt(const DateHeure &jour) { return jour.date().toString(QStringLiteral("dd/MM/yyyy")); }

QString jourLong(const DateHeure &jour)
{
    // Always French wording for weekday and month, whatever the system locale is.
    return QLocale(QLocale::French, QLocale::France).toString(jour.date(), QStringLiteral("dddd d MMMM yyyy"));
}

// Drops the alpha byte: 0xFF795548 gives "#795548", the form the style sheets below expect.
QString couleurCss(QRgb c) { return QColor::fromRgba(c).name(QColor::HexRgb); }

QLineEdit *champNombreBovins(QWidget *parent)
{
    auto *champ = new QLineEdit(parent);
    champ->setAccessibleName(QStringLiteral("Nombre de bovins"));
    champ->setAlignment(Qt::AlignCenter);
    // Only a hint to input methods; letters can still be typed, and nombreValide rejects them
    // later.
    champ->setInputMethodHints(Qt::ImhDigitsOnly);
    champ->addAction(materialIcon(QStringLiteral("pets"), QColor::fromRgba(brun)), QLineEdit::LeadingPosition);
    QFont f = champ->font();
    f.setBold(true);
    f.setPointSize(20);
    champ->setFont(f);
    return champ;
}

QLabel *titreSection(const QString &texte, QWidget *parent)
{
    auto *l = new Etiquette(texte, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px; color: %1;").arg(couleurCss(brun)));
    return l;
}

} // namespace

// ---- State ----

struct BovinsPageState::Lu
{
    std::optional<QVariantMap> ligne;
    std::optional<QString> types;
    QList<QVariantMap> historique;
};

// A null host is replaced by HoteEcran::de(nullptr), so m_hote is never null and callers ask
// present() instead. The loader emits changed through its callback, and the day starts as
// DevMode's current time.
BovinsPageState::BovinsPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); }), m_jour(DevMode::instance().maintenant())
{
}

void BovinsPageState::initState()
{
    lancer(chargerDonnees());
}

void BovinsPageState::afficher(const QString &texte, QRgb couleur)
{
    // Listeners of message get the text and colour, and the host also shows it as a snack bar
    // tinted with the same colour.
    Q_EMIT message(texte, QColor::fromRgba(couleur));
    SnackBarOptions options;
    options.background = QColor::fromRgba(couleur);
    m_hote->message(texte, SnackKind::Info, options);
}

void BovinsPageState::erreur(const QString &texte)
{
    afficher(QStringLiteral("Erreur : ") + texte, Theme::error);
}

// Spaces are trimmed and zero is accepted: " 12 " gives 12, while "-3", "12a", "" or a number too
// large for int (toInt reports failure) give nullopt.
std::optional<int> BovinsPageState::nombreValide(const QString &texte)
{
    bool ok = false;
    const int n = texte.trimmed().toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

QStringList BovinsPageState::decouper(const std::optional<QString> &texte)
{
    if (!texte)
        return {};
    // Empty pieces are skipped, so "a;;b;" gives [a, b]; nullopt gives an empty list.
    return texte->split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

QString BovinsPageState::refusType(const QString &type)
{
    // The list is stored joined with ";".
    if (type.contains(QLatin1Char(';')))
        return QStringLiteral("Un type d'incident ne peut pas contenir « ; »");
    return {};
}

// Keeps m_coches free of duplicates; unchecking removes every copy of the type.
void BovinsPageState::setIncidentCoche(const QString &type, bool coche)
{
    if (coche) {
        if (!m_coches.contains(type))
            m_coches.append(type);
    } else {
        m_coches.removeAll(type);
    }
}

QCoro::Task<> BovinsPageState::chargerDonnees()
{
    // Both values are copied before the awaits, so the loader lambda reads no member while the
    // store works.
    const DateHeure jour = m_jour;
    const QDate aujourdhui = DevMode::instance().maintenant().date();
    // The first lambda reads from the stores; the second applies its Lu to the state; the third
    // shows the reason of a failed read.
    co_await m_chargement.charger<Lu>(
        [jour, aujourdhui]() -> QCoro::Task<Lu> {
            // Calendar days: today and the thirty before it, whatever clock change lies between.
            const QDate debut = aujourdhui.addDays(-kJoursHistorique);
            Lu lu;
            lu.ligne = co_await MagasinPointages::instance().getBovinJour(jour);
            lu.types = co_await MagasinParametres::instance().getParametre(kCleTypes);
            // The history covers the period ending today whatever day is chosen, so it does not
            // move when the user picks another date.
            lu.historique = co_await MagasinPointages::instance().getBovinsParPeriode(
                DateHeure::local(debut.year(), debut.month(), debut.day()),
                DateHeure::local(aujourdhui.year(), aujourdhui.month(), aujourdhui.day()));
            co_return lu;
        },
        [this](Lu lu) {
            // Reset first, so a day without a row, or with a null count, shows an empty field.
            m_nombreStocke.reset();
            std::optional<QString> incidents;
            if (lu.ligne) {
                const QVariant nombre = lu.ligne->value(QStringLiteral("nombre"));
                if (!nombre.isNull())
                    m_nombreStocke = nombre.toInt();
                const QVariant texte = lu.ligne->value(QStringLiteral("incidents"));
                if (!texte.isNull())
                    incidents = texte.toString();
            }
            m_texteNombre = m_nombreStocke ? QString::number(*m_nombreStocke) : QString();
            m_types = decouper(lu.types);
            m_coches.clear();
            m_orphelins.clear();
            // Duplicates in the stored text are dropped and incidents not in the type list become
            // orphans: stored "boiterie;toux;boiterie" with types [boiterie] gives checked
            // [boiterie, toux] and orphans [toux].
            for (const QString &i : decouper(incidents)) {
                if (m_coches.contains(i))
                    continue;
                m_coches.append(i);
                if (!m_types.contains(i))
                    m_orphelins.append(i);
            }
            m_historique = std::move(lu.historique);
        },
        [this](const QString &raison) { afficher(Chargement::texteErreur(raison), Theme::error); });
}

QCoro::Task<> BovinsPageState::setDateChoisie(QDate jour)
{
    // Changing the date reloads everything, including the type list and the history.
    m_jour = DateHeure::local(jour.year(), jour.month(), jour.day());
    co_await chargerDonnees();
}

QCoro::Task<> BovinsPageState::choisirDate()
{
    // Without a page there is nothing to choose on.
    if (!m_hote->present() || m_dialogueOuvert)
        co_return;
    m_dialogueOuvert = true;
    QPointer<BovinsPageState> self(this);
    const QDate aujourdhui = DevMode::instance().maintenant().date();
    // The picker starts on the chosen day and allows no day after today.
    const std::optional<QDate> choisi = co_await pickDate(m_hote, m_jour.date(), QDate(2020, 1, 1), aujourdhui);
    // The page may be destroyed while the picker is open; then no member, including the flag, may
    // be touched.
    if (!self)
        co_return;
    m_dialogueOuvert = false;
    if (choisi)
        co_await setDateChoisie(*choisi);
}

QCoro::Task<> BovinsPageState::enregistrer()
{
    // A second save while one runs is ignored, as is pressing Enter during a write.
    if (m_ecriture)
        co_return;
    const std::optional<int> nombre = nombreValide(m_texteNombre);
    if (!nombre) {
        afficher(QStringLiteral("Veuillez entrer un nombre valide"), Theme::warning);
        co_return;
    }
    const DateHeure jour = m_jour;
    // No checked incident is stored as null rather than an empty string; otherwise they are joined
    // in check order, e.g. [boiterie, toux] gives "boiterie;toux".
    const std::optional<QString> incidents =
        m_coches.isEmpty() ? std::nullopt : std::optional<QString>(m_coches.join(QLatin1Char(';')));
    // The day and count are captured by value, so picking another date during the write does not
    // redirect it.
    co_await ecrire(Ecriture::SetBovinsJournalierAvecIncidents, [jour, n = *nombre, incidents] {
        return MagasinPointages::instance().setBovinsJournalierAvecIncidents(jour, n, incidents);
    }, QString::number(*nombre) + QStringLiteral(" bovins enregistrés pour le ") + jourCourt(jour), Theme::success);
}

QCoro::Task<> BovinsPageState::ecrire(Ecriture quoi, std::function<QCoro::Task<>()> ecriture, QString succes,
                                      QRgb couleur)
{
    // The flag and the signal make the page disable Enregistrer until the write ends.
    m_ecriture = true;
    Q_EMIT changed();
    QPointer<BovinsPageState> self(this);
    const Resultat<> ecrit = co_await resultatDe(ecriture());
    // apresEcriture runs before the self check, since the store has already changed even if the
    // page was closed.
    if (ecrit)
        co_await apresEcriture(quoi);
    if (!self)
        co_return;
    // A failed write skips the reload, so the fields keep what the user typed.
    if (ecrit)
        co_await chargerDonnees();
    if (!self)
        co_return;
    m_ecriture = false;
    Q_EMIT changed();
    // The write flag is cleared and the page refreshed before the message appears, on both paths.
    if (!ecrit)
        erreur(ecrit.erreur());
    else
        afficher(succes, couleur);
}

QCoro::Task<> BovinsPageState::ajouterTypeIncident()
{
    const std::optional<QVariant> resultat = co_await resultatDialogue([] { return new DialogueTypeIncident; });
    if (resultat)
        co_await ajouterType(resultat->toString());
}

QCoro::Task<std::optional<QVariant>> BovinsPageState::resultatDialogue(std::function<ModalDialog *()> creer)
{
    // A null dialog result, which Annuler returns, means cancelled and gives nullopt, as does a
    // destroyed state.
    if (m_dialogueOuvert)
        co_return std::nullopt;
    m_dialogueOuvert = true;
    QPointer<BovinsPageState> self(this);
    // The host is copied so it stays alive across the await even if the state is deleted
    // meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    const QVariant resultat = co_await hote->executer(creer());
    if (!self)
        co_return std::nullopt;
    m_dialogueOuvert = false;
    if (resultat.isNull())
        co_return std::nullopt;
    co_return std::optional<QVariant>(resultat);
}

QCoro::Task<> BovinsPageState::ajouterType(QString type)
{
    // Surrounding spaces are dropped, and an empty type is ignored without a message.
    type = type.trimmed();
    if (type.isEmpty())
        co_return;
    if (const QString refus = refusType(type); !refus.isEmpty()) {
        afficher(refus, Theme::warning);
        co_return;
    }
    const QString existe = QStringLiteral("Ce type d'incident existe déjà");
    // Compared without case against the loaded list: "Boiterie" is refused when "boiterie" exists.
    for (const QString &t : m_types)
        if (t.compare(type, Qt::CaseInsensitive) == 0) {
            afficher(existe, Theme::warning);
            co_return;
        }
    QPointer<BovinsPageState> self(this);
    // Appended to the list as stored now, not to the one loaded.
    const Resultat<std::optional<QStringList>> ajoute =
        co_await resultatDe(MagasinPointages::instance().ajouterTypeIncidentBovin(type));
    // A nullopt list from the store means the type already existed there, even if the loaded list
    // lacked it; it gets the same message below.
    if (ajoute && ajoute.valeur())
        co_await apresEcriture(Ecriture::AjouterTypeIncidentBovin);
    if (!self)
        co_return;
    if (!ajoute) {
        erreur(ajoute.erreur());
        co_return;
    }
    const std::optional<QStringList> &liste = ajoute.valeur();
    if (!liste) {
        afficher(existe, Theme::warning);
        co_return;
    }
    // The stored list replaces the loaded one; the new type stops being an orphan and is checked
    // at once.
    m_types = *liste;
    m_orphelins.removeAll(type);
    setIncidentCoche(type, true);
    Q_EMIT changed();
    afficher(QStringLiteral("Incident \"") + type + QStringLiteral("\" ajouté"), Theme::success);
}

QCoro::Task<> BovinsPageState::modifierBovin(QString id, QString jour, int nombre)
{
    const std::optional<QVariant> resultat =
        co_await resultatDialogue([jour, nombre] { return new DialogueModifierBovin(jour, nombre); });
    if (resultat)
        co_await appliquerModification(id, resultat->toInt());
}

QCoro::Task<> BovinsPageState::appliquerModification(QString id, int nombre)
{
    if (m_ecriture)
        co_return;
    // Refused while another write runs; the id comes from the history row that was clicked.
    co_await ecrire(Ecriture::UpdateBovinNombre,
                    [id, nombre] { return MagasinPointages::instance().updateBovinNombre(id, nombre); },
                    QStringLiteral("Bovins mis à jour : ") + QString::number(nombre), Theme::success);
}

QCoro::Task<> BovinsPageState::supprimerBovin(QString id, QString jour)
{
    // Uses the same flag as the other dialogs, so a confirmation never opens over a picker or an
    // edit dialog.
    if (m_dialogueOuvert)
        co_return;
    m_dialogueOuvert = true;
    QPointer<BovinsPageState> self(this);
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool oui = co_await hote->confirmer(QStringLiteral("Supprimer"),
                                              QStringLiteral("Supprimer l'entrée du ") + jour + QStringLiteral(" ?"),
                                              QStringLiteral("Supprimer"), true);
    if (!self)
        co_return;
    m_dialogueOuvert = false;
    if (oui)
        co_await appliquerSuppression(id);
}

QCoro::Task<> BovinsPageState::appliquerSuppression(QString id)
{
    // The deleted row is recorded in the same store call, so a later pull does not bring it back.
    if (m_ecriture)
        co_return;
    // Recorded as deleted in the same transaction, so that a pull does not bring it back.
    co_await ecrire(Ecriture::SupprimerBovin, [id] { return MagasinPointages::instance().supprimerBovin(id); },
                    QStringLiteral("Entrée supprimée"), Theme::warning);
}

// ---- Dialogs ----

DialogueTypeIncident::DialogueTypeIncident(QWidget *parent)
    : ModalDialog(QStringLiteral("Ajouter un type d'incident"), parent)
{
    setObjectName(QStringLiteral("dialogueTypeIncident"));
    setPanelWidth(380);
    m_champ = new QLineEdit(panel());
    m_champ->setObjectName(QStringLiteral("typeIncident"));
    m_champ->addAction(materialIcon(QStringLiteral("warning"), QColor::fromRgba(brun)), QLineEdit::LeadingPosition);
    ajouterAvecLibelle(contentLayout(), QStringLiteral("Type d'incident (ex: boiterie, blessure)"), m_champ);
    addButton(QStringLiteral("Annuler"), QVariant());
    addActionButton(QStringLiteral("Ajouter"), [this] { valider(); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("ajouter"));
    // Sentence capitalisation: the first letter typed is a capital; one changed afterwards
    // stays as typed.
    connect(m_champ, &QLineEdit::textEdited, this, [this](const QString &texte) {
        // Index of the first letter, or the text's size when there is none.
        const qsizetype i = std::find_if(texte.begin(), texte.end(), [](QChar c) { return c.isLetter(); }) - texte.begin();
        // Only when no letter was present before this edit: typing "b" into an empty field gives
        // "B", and clearing every letter allows a new capital.
        const bool premiere = i < texte.size() && m_lettres == 0;
        // Updated before any return, so a first letter changed back to lower case later stays as
        // typed.
        m_lettres = std::count_if(texte.begin(), texte.end(), [](QChar c) { return c.isLetter(); });
        if (!premiere || !texte.at(i).isLower())
            return;
        // setText moves the cursor to the end; the saved position is put back.
        const int curseur = m_champ->cursorPosition();
        QString corrige = texte;
        corrige[i] = corrige.at(i).toUpper();
        m_champ->setText(corrige);
        m_champ->setCursorPosition(curseur);
    });
    setInitialFocus(m_champ);
}

void DialogueTypeIncident::valider()
{
    // A blank entry leaves the dialog open rather than returning an empty type.
    const QString texte = m_champ->text().trimmed();
    if (!texte.isEmpty())
        done(texte);
}

DialogueModifierBovin::DialogueModifierBovin(const QString &jour, int nombre, QWidget *parent)
    : ModalDialog(QStringLiteral("Modifier bovins (") + jour + QLatin1Char(')'), parent)
{
    setObjectName(QStringLiteral("dialogueModifierBovin"));
    setPanelWidth(360);
    contentLayout()->addWidget(new Etiquette(QStringLiteral("Nombre de bovins"), panel()));
    m_champ = champNombreBovins(panel());
    m_champ->setObjectName(QStringLiteral("nombre"));
    m_champ->setText(QString::number(nombre));
    contentLayout()->addWidget(m_champ);
    addButton(QStringLiteral("Annuler"), QVariant());
    addActionButton(QStringLiteral("Enregistrer"), [this] { valider(); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("enregistrer"));
    setInitialFocus(m_champ);
}

void DialogueModifierBovin::valider()
{
    // An invalid number leaves the dialog open; only a valid count closes it.
    if (const std::optional<int> n = BovinsPageState::nombreValide(m_champ->text()))
        done(*n);
}

// ---- Screen ----

BovinsPage::BovinsPage(QWidget *parent) : QWidget(parent), m_state(new BovinsPageState(HoteEcran::de(this), this))
{
    setObjectName(QStringLiteral("BovinsPage"));
    const auto [racine, barre] = cadreEcran(this, titre(), Theme::primary());

    // actualiser shows page 0 while loading and page 1 otherwise; the scroll area added further
    // down is page 1.
    m_corps = corpsAvecChargement(this);
    auto *defilement = zoneDefilante(m_corps);
    auto *contenu = new QWidget(defilement);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(10);

    auto *carteJour = new Card(contenu, 1);
    auto *ligneJour = new QHBoxLayout;
    ligneJour->setContentsMargins(12, 10, 12, 10);
    auto *icone = new Etiquette(carteJour);
    icone->setPixmap(materialPixmap(QStringLiteral("calendar_today"), QColor::fromRgba(brun), 24, devicePixelRatioF()));
    ligneJour->addWidget(icone);
    m_jour = new Etiquette(carteJour);
    m_jour->setObjectName(QStringLiteral("jour"));
    m_jour->setStyleSheet(QStringLiteral("font-weight: bold;"));
    ligneJour->addWidget(m_jour, 1);
    auto *changer = new QPushButton(QStringLiteral("Changer"), carteJour);
    changer->setObjectName(QStringLiteral("changer"));
    changer->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; color: %1; border-radius: 16px;"
                                          " padding: 4px 14px; background: transparent; }")
                               .arg(couleurCss(brun)));
    ligneJour->addWidget(changer);
    carteJour->contentLayout()->addLayout(ligneJour);
    colonne->addWidget(carteJour);

    colonne->addWidget(new Etiquette(QStringLiteral("Nombre de bovins"), contenu));
    m_nombre = champNombreBovins(contenu);
    m_nombre->setObjectName(QStringLiteral("nombre"));
    colonne->addWidget(m_nombre);

    auto *teteIncidents = new QHBoxLayout;
    teteIncidents->addWidget(titreSection(QStringLiteral("Incidents"), contenu));
    teteIncidents->addStretch(1);
    auto *ajouter = new QToolButton(contenu);
    ajouter->setObjectName(QStringLiteral("ajouterType"));
    ajouter->setToolTip(QStringLiteral("Ajouter un type d'incident"));
    ajouter->setAccessibleName(QStringLiteral("Ajouter un type d'incident"));
    ajouter->setIcon(materialIcon(QStringLiteral("add_circle"), QColor::fromRgba(brun)));
    ajouter->setAutoRaise(true);
    teteIncidents->addWidget(ajouter);
    colonne->addLayout(teteIncidents);
    m_aucunType = new Etiquette(QStringLiteral("Aucun type d'incident. Cliquez sur + pour en ajouter."), contenu);
    m_aucunType->setObjectName(QStringLiteral("aucunType"));
    m_aucunType->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    colonne->addWidget(m_aucunType);
    m_incidents = new QVBoxLayout;
    m_incidents->setSpacing(0);
    colonne->addLayout(m_incidents);
    // Boxes are rebuilt on each refresh; focus is found again by the box's text, so it stays on
    // the same incident.
    m_focusIncidents = FocusReconstruit(contenu, nullptr, [](const QWidget *w) {
        auto *c = qobject_cast<const QCheckBox *>(w);
        return c && c->objectName() == QLatin1String("incident") ? c->text() : QString();
    });

    m_enregistrer = new QPushButton(materialIcon(QStringLiteral("save"), Qt::white), QStringLiteral("Enregistrer"), contenu);
    m_enregistrer->setObjectName(QStringLiteral("enregistrer"));
    m_enregistrer->setMinimumHeight(44);
    m_enregistrer->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border-radius: 8px;"
                                                " font-weight: bold; } QPushButton:disabled { background: #BCAAA4; }")
                                     .arg(couleurCss(brun)));
    colonne->addWidget(m_enregistrer);

    colonne->addSpacing(8);
    colonne->addWidget(titreSection(QStringLiteral("Historique (30 derniers jours)"), contenu));
    m_aucuneDonnee = new Card(contenu, 0);
    m_aucuneDonnee->setObjectName(QStringLiteral("aucuneDonnee"));
    auto *aucune = new Etiquette(QStringLiteral("Aucune donnée enregistrée"), m_aucuneDonnee);
    aucune->setAlignment(Qt::AlignCenter);
    aucune->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; padding: 16px;"));
    m_aucuneDonnee->contentLayout()->addWidget(aucune);
    colonne->addWidget(m_aucuneDonnee);
    // Three columns: date with incidents, the count as a button, and delete.
    m_table = new QTableWidget(0, 3, contenu);
    m_table->setObjectName(QStringLiteral("historique"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("Date"), QStringLiteral("Bovins"), QString()});
    m_table->horizontalHeaderItem(1)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // No scroll bar of its own: the height is fixed to its rows in remplirHistorique, so the outer
    // area scrolls the whole page.
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    colonne->addWidget(m_table);
    colonne->addStretch(1);
    defilement->setWidget(contenu);
    m_corps->addWidget(defilement);
    racine->addWidget(m_corps, 1);

    // m_state is the context object, so these connections end when the state is destroyed.
    connect(changer, &QPushButton::clicked, m_state, [this] { lancer(m_state->choisirDate()); });
    connect(ajouter, &QToolButton::clicked, m_state, [this] { lancer(m_state->ajouterTypeIncident()); });
    connect(m_enregistrer, &QPushButton::clicked, m_state, [this] { lancer(m_state->enregistrer()); });
    // Only user edits update the state; setText in actualiser does not emit textEdited, so no loop
    // forms.
    connect(m_nombre, &QLineEdit::textEdited, m_state, [this](const QString &t) { m_state->setTexteNombre(t); });
    connect(m_nombre, &QLineEdit::returnPressed, m_state, [this] { lancer(m_state->enregistrer()); });
    connect(m_state, &BovinsPageState::changed, this, [this] { actualiser(); });
    // The page is drawn once from the initial state before the first load starts.
    actualiser();
    m_state->initState();
}

QList<QCheckBox *> BovinsPage::casesIncidents() const
{
    QList<QCheckBox *> cases;
    for (int i = 0; i < m_incidents->count(); ++i)
        if (auto *c = qobject_cast<QCheckBox *>(m_incidents->itemAt(i)->widget()))
            cases << c;
    return cases;
}

void BovinsPage::actualiser()
{
    // Follows the write flag even while loading, so a save cannot start twice.
    m_enregistrer->setEnabled(!m_state->ecritureEnCours());
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    m_jour->setText(jourLong(m_state->dateChoisie()));
    // Set only when different, so the cursor does not jump while the user types.
    if (m_nombre->text() != m_state->texteNombre())
        m_nombre->setText(m_state->texteNombre());
    const std::optional<int> stocke = m_state->nombreStocke();
    m_nombre->setPlaceholderText(stocke ? QStringLiteral("Actuel: ") + QString::number(*stocke)
                                        : QStringLiteral("Entrer le nombre"));
    remplirIncidents();
    remplirHistorique();
    m_corps->setCurrentIndex(1);
}

void BovinsPage::remplirIncidents()
{
    m_focusIncidents.noter();
    viderPlusTard(m_incidents);
    // Orphans come after the known types, so an incident stored for the day but no longer listed
    // still has a box and can be unchecked.
    const QStringList types = m_state->typesIncidents() + m_state->incidentsOrphelins();
    // In reading order: a box made now sits between the "+" above it and "Enregistrer".
    QWidget *precedent = findChild<QWidget *>(QStringLiteral("ajouterType"));
    m_aucunType->setVisible(types.isEmpty());
    // A filled box needs its own check mark: the style's is not drawn under a style sheet.
    const QString style = QStringLiteral("QCheckBox::indicator:checked { background: %1; border: 1px solid %1;"
                                         " image: url(:/image/coche.svg); }")
                              .arg(couleurCss(brun));
    for (const QString &type : types) {
        // The label passes through TexteControle::pourAffichage, but checking and state use the
        // raw type captured below.
        auto *c = new QCheckBox(TexteControle::pourAffichage(type), m_incidents->parentWidget());
        c->setObjectName(QStringLiteral("incident"));
        c->setStyleSheet(style);
        c->setChecked(m_state->incidentsCoches().contains(type));
        connect(c, &QCheckBox::toggled, m_state, [this, type](bool coche) { m_state->setIncidentCoche(type, coche); });
        m_incidents->addWidget(c);
        // The parent is already visible, so a box added afterwards must be shown explicitly.
        c->show();
        QWidget::setTabOrder(precedent, c);
        precedent = c;
    }
    QWidget::setTabOrder(precedent, m_enregistrer);
    m_focusIncidents.rendre();
}

void BovinsPage::remplirHistorique()
{
    const QList<QVariantMap> &lignes = m_state->historique();
    m_aucuneDonnee->setVisible(lignes.isEmpty());
    m_table->setVisible(!lignes.isEmpty());
    // Cells are cleared and rows reset on each refresh, so old buttons do not keep an outdated id.
    m_table->clearContents();
    m_table->setRowCount(int(lignes.size()));
    for (int r = 0; r < lignes.size(); ++r) {
        const QVariantMap &ligne = lignes.at(r);
        const QString id = ligne.value(QStringLiteral("id")).toString();
        const QString date = ligne.value(QStringLiteral("date")).toString();
        const int nombre = ligne.value(QStringLiteral("nombre")).toInt();

        auto *cellule = new QWidget(m_table);
        auto *pile = new QVBoxLayout(cellule);
        pile->setContentsMargins(6, 2, 6, 2);
        pile->setSpacing(0);
        auto *texteDate = new Etiquette(date, cellule);
        texteDate->setObjectName(QStringLiteral("date"));
        pile->addWidget(texteDate);
        const QVariant incidents = ligne.value(QStringLiteral("incidents"));
        if (!incidents.isNull() && !incidents.toString().isEmpty()) {
            // "boiterie;toux" is shown as "boiterie, toux", cut at 220 pixels with the full text
            // in the tooltip.
            const QString texte = incidents.toString().replace(QLatin1Char(';'), QStringLiteral(", "));
            auto *l = new Etiquette(cellule);
            l->setObjectName(QStringLiteral("incidents"));
            l->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(couleurCss(orangeIncidents)));
            l->setText(l->fontMetrics().elidedText(texte, Qt::ElideRight, 220));
            l->setToolTip(Etiquette::infobulle(texte));
            pile->addWidget(l);
        }
        m_table->setCellWidget(r, 0, cellule);

        auto *puce = new QPushButton(QString::number(nombre), m_table);
        puce->setObjectName(QStringLiteral("nombreBovins"));
        puce->setCursor(Qt::PointingHandCursor);
        puce->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; font-weight: bold;"
                                           " border-radius: 12px; padding: 2px 12px; }")
                                .arg(couleurCss(brunPale), couleurCss(brun)));
        // Each row captures its own id, date and count, so the dialog opens on the values shown in
        // that row.
        connect(puce, &QPushButton::clicked, m_state,
                [this, id, date, nombre] { lancer(m_state->modifierBovin(id, date, nombre)); });
        m_table->setCellWidget(r, 1, puce);

        auto *supprimer = new QToolButton(m_table);
        supprimer->setObjectName(QStringLiteral("supprimer"));
        supprimer->setToolTip(QStringLiteral("Supprimer"));
        supprimer->setAccessibleName(QStringLiteral("Supprimer"));
        supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor::fromRgba(Theme::error)));
        supprimer->setAutoRaise(true);
        connect(supprimer, &QToolButton::clicked, m_state, [this, id, date] { lancer(m_state->supprimerBovin(id, date)); });
        m_table->setCellWidget(r, 2, supprimer);
    }
    m_table->resizeRowsToContents();
    // Header plus 4 pixels of frame, then every row: a 30-pixel header and three 40-pixel rows
    // give 154.
    int hauteur = m_table->horizontalHeader()->height() + 4;
    for (int r = 0; r < m_table->rowCount(); ++r)
        hauteur += m_table->rowHeight(r);
    m_table->setFixedHeight(hauteur);
}
