/*
 * The holiday screen. JoursFeriesPageState loads the rows from MagasinConges and runs the add,
 * delete and Easter-based generation flows, emitting changed whenever what is shown may differ.
 * JoursFeriesPage rebuilds its two card lists from that state on each signal. The add and year
 * dialogs are opened through demander, which marks a dialog as open so a second click is ignored;
 * they close with a map or an int, or with a null QVariant when cancelled. Writes report failures
 * through the host with the "Erreur : " prefix, and QPointer checks after each await stop the work
 * once the state is destroyed.
 */
#include "screens/leave/jours_feries_page.h"

#include "database/magasin_conges.h"
#include "database/raison_sqlite.h"
#include "database/panne.h"
#include "services/resultat.h"
#include "services/tache_lancee.h"
#include "services/jours_feries.h"
#include "widgets/bouton_flottant.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/interrupteur.h"
#include "widgets/material_icon.h"
#include "widgets/pickers.h"
#include "widgets/progress_indicator.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>

namespace {

constexpr QRgb orangeFonce = Theme::deepOrange;
constexpr QRgb orangeFoncePale = 0xFFFBE9E7;

QString guillemets(const QString &texte)
{
    return QLatin1Char('"') + texte + QLatin1Char('"');
}

// Any text that is not an integer counts as 1, so a malformed recurring date still shows: "xx-05"
// gives "05/01".
int entierOuUn(const QString &texte)
{
    bool ok = false;
    const int n = texte.toInt(&ok);
    return ok ? n : 1;
}

// Pads to two digits without truncating: 5 gives "05", 123 stays "123".
QString deuxChiffres(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QLabel *titreSection(const QString &texte, QWidget *parent)
{
    auto *l = new Etiquette(texte, parent);
    l->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 15px;"));
    return l;
}

// The object name, such as "aucunAnnuel", lets the label be found by name.
QLabel *texteGris(const QString &texte, QWidget *parent, const QString &nom)
{
    auto *l = new Etiquette(texte, parent);
    l->setObjectName(nom);
    l->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 ";"));
    return l;
}

} // namespace

// ---- State ----

JoursFeriesPageState::JoursFeriesPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargement(this, [this] { Q_EMIT changed(); })
{
}

// Kept out of the constructor so that the page connects to changed before the first load starts;
// JoursFeriesPage calls it last.
void JoursFeriesPageState::initState()
{
    lancer(charger());
}

// Shared by failed loads, failed writes and failed generations, all shown in red.
void JoursFeriesPageState::erreur(const QString &texte)
{
    m_hote->erreur(QStringLiteral("Erreur : ") + texte);
}

// The success callback replaces the whole list; a failure only reports, so this code keeps the
// previous rows on screen.
QCoro::Task<void> JoursFeriesPageState::charger()
{
    // This screen says "Erreur : " for a failed load as for a failed write.
    co_await m_chargement.charger<QList<QVariantMap>>(
        []() { return MagasinConges::instance().getJoursFeries(); },
        [this](QList<QVariantMap> lignes) { m_joursFeries = std::move(lignes); },
        [this](const QString &raison) { erreur(raison); });
}

// panneDe turns a failed write into its message. apresEcriture is awaited before the self check,
// so the follow-up of a successful write runs even if the state was destroyed meanwhile. The
// reload then runs after success and after failure alike, so the list matches the store either
// way.
QCoro::Task<void> JoursFeriesPageState::ecrirePuisRecharger(Ecriture quoi, QCoro::Task<void> ecriture)
{
    QPointer<JoursFeriesPageState> self(this);
    const std::optional<QString> panne = co_await panneDe(std::move(ecriture));
    if (!panne)
        co_await apresEcriture(quoi);
    if (!self)
        co_return;
    if (panne)
        erreur(*panne);
    co_await charger();
}

// The flag is raised before the await, so ajouterJourFerie and telechargerJoursFeries return at
// once while this dialog is up. If the state is destroyed during the dialog, the answer is dropped
// and the flag is left untouched.
QCoro::Task<QVariant> JoursFeriesPageState::demander(ModalDialog *dialogue)
{
    m_dialogueOuvert = true;
    QPointer<JoursFeriesPageState> self(this);
    const QVariant reponse = co_await m_hote->executer(dialogue);
    if (!self)
        co_return QVariant();
    m_dialogueOuvert = false;
    co_return reponse;
}

// Recurring rows hold "MM-dd", as valider stores them, and are shown day first: "12-25" gives
// "25/12 (chaque année)". A recurring text without exactly one dash, or a dated text that is not
// ISO, is returned unchanged. "2024-05-01" gives "01/05/2024".
QString JoursFeriesPageState::formaterDate(const QString &date, bool recurrent)
{
    if (recurrent) {
        const QStringList morceaux = date.split(QLatin1Char('-'));
        if (morceaux.size() != 2)
            return date;
        // The second piece is the day and the first is the month.
        return deuxChiffres(entierOuUn(morceaux[1])) + QLatin1Char('/') + deuxChiffres(entierOuUn(morceaux[0]))
               + QStringLiteral(" (chaque année)");
    }
    const QDate jour = QDate::fromString(date, Qt::ISODate);
    return jour.isValid() ? jour.toString(QStringLiteral("dd/MM/yyyy")) : date;
}

QDate JoursFeriesPageState::calculerPaques(int annee)
{
    // The same computation as the personal space's calendar.
    return JoursFeries::paques(annee);
}

// Offsets count from Easter Sunday. If Easter falls on 20 April, the dates are 20 and 21 April, 29
// May (+39), and 8 and 9 June (+49, +50). Each name ends in a space so the year follows it, as in
// "Pâques 2025".
QList<QVariantMap> JoursFeriesPageState::joursFeriesBelges(int annee)
{
    const QDate paques = calculerPaques(annee);
    const QString a = QString::number(annee);
    const struct
    {
        int decalage;
        QString nom;
    } jours[] = {
        {0, QStringLiteral("Pâques ")},
        {1, QStringLiteral("Lundi de Pâques ")},
        {39, QStringLiteral("Ascension ")},
        {49, QStringLiteral("Pentecôte ")},
        {50, QStringLiteral("Lundi de Pentecôte ")},
    };
    QList<QVariantMap> liste;
    for (const auto &j : jours)
        liste.append({{QStringLiteral("date"), paques.addDays(j.decalage).toString(QStringLiteral("yyyy-MM-dd"))},
                      {QStringLiteral("nom"), j.nom + a}});
    return liste;
}

// The same suffix goes on three words. Counts below 2, including 0, stay singular; genererAnnee
// shows a different message for 0 instead.
QString JoursFeriesPageState::texteAjoutes(int nombre, int annee)
{
    const QString s = nombre >= 2 ? QStringLiteral("s") : QString();
    return QString::number(nombre) + QStringLiteral(" jour") + s + QStringLiteral(" férié") + s
           + QStringLiteral(" ajouté") + s + QStringLiteral(" pour ") + QString::number(annee);
}

// Returns at once while another dialog is up, so a double tap opens only one form. A null result
// means the form was cancelled or the state is gone.
QCoro::Task<void> JoursFeriesPageState::ajouterJourFerie()
{
    if (m_dialogueOuvert)
        co_return;
    QPointer<JoursFeriesPageState> self(this);
    const QVariant resultat = co_await demander(new FormulaireJourFerie);
    if (!self || resultat.isNull())
        co_return;
    co_await enregistrer(resultat.toMap());
}

// A plain function that returns the write-and-reload task instead of awaiting it. The keys are
// those that FormulaireJourFerie::valider fills.
QCoro::Task<void> JoursFeriesPageState::enregistrer(QVariantMap jour)
{
    return ecrirePuisRecharger(Ecriture::InsertJourFerie, MagasinConges::instance().insertJourFerie(
        jour.value(QStringLiteral("date")).toString(), jour.value(QStringLiteral("nom")).toString(),
        jour.value(QStringLiteral("recurrent")).toBool()));
}

// id and nom are taken by value, so they live in the coroutine frame even when actualiser destroys
// the card that started the call while the question is open.
QCoro::Task<void> JoursFeriesPageState::supprimerJourFerie(QString id, QString nom)
{
    QPointer<JoursFeriesPageState> self(this);
    const bool oui = co_await m_hote->confirmer(QStringLiteral("Supprimer"),
                                                QStringLiteral("Supprimer le jour férié ") + guillemets(nom)
                                                    + QStringLiteral(" ?"),
                                                QStringLiteral("Supprimer"), true);
    if (!self || !oui)
        co_return;
    co_await ecrirePuisRecharger(Ecriture::DeleteJourFerie, MagasinConges::instance().deleteJourFerie(id));
}

// Blocked while a generation runs or while another dialog is open.
QCoro::Task<void> JoursFeriesPageState::telechargerJoursFeries()
{
    if (m_generation || m_dialogueOuvert)
        co_return;
    QPointer<JoursFeriesPageState> self(this);
    const QVariant annee = co_await demander(new DialogueAnneeFeries);
    if (!self || annee.isNull())
        co_return;
    co_await genererAnnee(annee.toInt());
}

// Has its own guard because it is public and can be called without the dialog. Raising
// m_generation and emitting changed makes the page disable the download button until the flag
// drops.
QCoro::Task<void> JoursFeriesPageState::genererAnnee(int annee)
{
    if (m_generation)
        co_return;
    m_generation = true;
    Q_EMIT changed();
    QPointer<JoursFeriesPageState> self(this);
    QList<MagasinConges::JourFerieDate> jours;
    for (const QVariantMap &j : joursFeriesBelges(annee))
        jours.append({j.value(QStringLiteral("date")).toString(), j.value(QStringLiteral("nom")).toString()});
    // The store compares with its own rows, not with the list on screen.
    const Resultat<int> ajoutes = co_await resultatDe(MagasinConges::instance().ajouterJoursFeriesAbsents(jours));
    // As in ecrirePuisRecharger, the follow-up runs before the self check and only when at least
    // one day was added.
    if (ajoutes && ajoutes.valeur() > 0)
        co_await apresEcriture(Ecriture::AjouterJoursFeriesAbsents);
    if (!self)
        co_return;
    // The flag is cleared before the outcome is reported, so the button comes back after a failure
    // as well.
    m_generation = false;
    Q_EMIT changed();
    // A failed generation is reported and the list is not reloaded.
    if (!ajoutes) {
        erreur(ajoutes.erreur());
        co_return;
    }
    co_await charger();
    if (!self)
        co_return;
    // For example, when all five days of 2026 already exist, the count is 0 and an orange warning
    // "Tous les jours fériés de 2026 sont déjà présents" is shown.
    if (ajoutes.valeur() == 0)
        m_hote->message(QStringLiteral("Tous les jours fériés de ") + QString::number(annee)
                            + QStringLiteral(" sont déjà présents"),
                        SnackKind::Warning);
    else
        m_hote->message(texteAjoutes(ajoutes.valeur(), annee), SnackKind::Success);
}

// ---- Add dialog ----

FormulaireJourFerie::FormulaireJourFerie(QWidget *parent) : ModalDialog(QStringLiteral("Nouveau jour férié"), parent)
{
    setObjectName(QStringLiteral("formulaireJourFerie"));
    setPanelWidth(380);
    QWidget *p = panel();
    QVBoxLayout *c = contentLayout();
    c->addWidget(new Etiquette(QStringLiteral("Nom *"), p));
    m_nom = new QLineEdit(p);
    m_nom->setObjectName(QStringLiteral("nom"));
    m_nom->setAccessibleName(QStringLiteral("Nom *"));
    m_nom->addAction(materialIcon(QStringLiteral("label")), QLineEdit::LeadingPosition);
    c->addWidget(m_nom);

    m_recurrent = new Interrupteur(QStringLiteral("Récurrent (chaque année)"), QStringLiteral("Ex: Noël, 1er mai..."), p);
    m_recurrent->setObjectName(QStringLiteral("recurrent"));
    c->addWidget(m_recurrent);

    m_ligneJourMois = new QWidget(p);
    auto *ligne = new QHBoxLayout(m_ligneJourMois);
    ligne->setContentsMargins(0, 0, 0, 0);
    m_jour = new QComboBox(m_ligneJourMois);
    m_jour->setObjectName(QStringLiteral("jour"));
    m_jour->setAccessibleName(QStringLiteral("Jour"));
    // The "Jour" entry carries null data and acts as "no choice"; valider refuses it. The numbered
    // entries carry 1 to 31.
    m_jour->addItem(QStringLiteral("Jour"), QVariant());
    for (int j = 1; j <= 31; ++j)
        m_jour->addItem(QString::number(j), j);
    m_mois = new QComboBox(m_ligneJourMois);
    m_mois->setObjectName(QStringLiteral("mois"));
    m_mois->setAccessibleName(QStringLiteral("Mois"));
    // Likewise, "Mois" is null, and the months carry 1 to 12 in list order.
    m_mois->addItem(QStringLiteral("Mois"), QVariant());
    const QStringList noms{QStringLiteral("Janvier"), QStringLiteral("Février"), QStringLiteral("Mars"),
                           QStringLiteral("Avril"), QStringLiteral("Mai"), QStringLiteral("Juin"),
                           QStringLiteral("Juillet"), QStringLiteral("Août"), QStringLiteral("Septembre"),
                           QStringLiteral("Octobre"), QStringLiteral("Novembre"), QStringLiteral("Décembre")};
    for (int m = 0; m < noms.size(); ++m)
        m_mois->addItem(noms[m], m + 1);
    ligne->addWidget(m_jour, 1);
    ligne->addWidget(m_mois, 1);
    c->addWidget(m_ligneJourMois);

    m_boutonDate = new QPushButton(materialIcon(QStringLiteral("calendar_today")),
                                   QStringLiteral("Sélectionner une date"), p);
    m_boutonDate->setObjectName(QStringLiteral("boutonDate"));
    c->addWidget(m_boutonDate);

    m_avertissement = new Etiquette(p);
    m_avertissement->setObjectName(QStringLiteral("avertissement"));
    m_avertissement->setWordWrap(true);
    m_avertissement->setStyleSheet(QStringLiteral("color: " THEME_CSS_WARNING ";"));
    m_avertissement->hide();
    c->addWidget(m_avertissement);

    // Annuler carries a null QVariant, which the state treats as no answer.
    addButton(QStringLiteral("Annuler"), QVariant());
    addActionButton(QStringLiteral("Ajouter"), [this] { valider(); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("ajouter"));

    connect(m_recurrent, &QCheckBox::toggled, this, [this] { basculer(); });
    connect(m_boutonDate, &QPushButton::clicked, this, [this] { lancer(ouvrirCalendrier()); });
    // Run once so that the visible inputs match the switch's initial state.
    basculer();
}

// Only the input of the chosen mode is visible. The warning is hidden because it only concerned a
// day/month pair.
void FormulaireJourFerie::basculer()
{
    const bool recurrent = m_recurrent->isChecked();
    m_ligneJourMois->setVisible(recurrent);
    m_boutonDate->setVisible(!recurrent);
    m_avertissement->hide();
}

void FormulaireJourFerie::choisirDate(QDate date)
{
    m_date = date;
    m_boutonDate->setText(date.toString(QStringLiteral("dd/MM/yyyy")));
}

// The picker spans 1 January 2020 to 1 January 2035, and the starting date is clamped into that
// range: a current date in 2040 opens on 1 January 2035. The self check covers the form closing
// while the picker is open.
QCoro::Task<void> FormulaireJourFerie::ouvrirCalendrier()
{
    QPointer<FormulaireJourFerie> self(this);
    const QDate premier(2020, 1, 1);
    const QDate dernier(2035, 1, 1);
    QDate initiale = m_date.value_or(QDate::currentDate());
    initiale = std::clamp(initiale, premier, dernier);
    const std::optional<QDate> choisie = co_await pickDate(this, initiale, premier, dernier);
    if (self && choisie)
        choisirDate(*choisie);
}

// Each missing piece (an empty name, no day or month, no date) returns silently and leaves the
// form open.
void FormulaireJourFerie::valider()
{
    const QString nom = m_nom->text().trimmed();
    if (nom.isEmpty())
        return;
    QVariantMap jour{{QStringLiteral("nom"), nom}, {QStringLiteral("recurrent"), m_recurrent->isChecked()}};
    if (m_recurrent->isChecked()) {
        const QVariant j = m_jour->currentData();
        const QVariant m = m_mois->currentData();
        if (j.isNull() || m.isNull())
            return;
        // Any year that has a 29 February.
        if (!QDate(2024, m.toInt(), j.toInt()).isValid()) {
            m_avertissement->setText(QStringLiteral("Le ") + QString::number(j.toInt()) + QLatin1Char(' ')
                                     + m_mois->currentText().toLower() + QStringLiteral(" n'existe pas"));
            m_avertissement->show();
            return;
        }
        // Stored as "MM-dd": 25 December gives "12-25", which formaterDate reads back.
        jour.insert(QStringLiteral("date"), deuxChiffres(m.toInt()) + QLatin1Char('-') + deuxChiffres(j.toInt()));
    } else {
        if (!m_date)
            return;
        jour.insert(QStringLiteral("date"), m_date->toString(QStringLiteral("yyyy-MM-dd")));
    }
    done(jour);
}

// ---- Year dialog ----

DialogueAnneeFeries::DialogueAnneeFeries(QWidget *parent) : ModalDialog(QStringLiteral("Télécharger jours fériés"), parent)
{
    setObjectName(QStringLiteral("dialogueAnnee"));
    setPanelWidth(380);
    QWidget *p = panel();
    auto *texte = new Etiquette(QStringLiteral("Entrez l'année pour laquelle générer les jours fériés belges variables "
                                            "(Pâques, Ascension, Pentecôte)."),
                             p);
    texte->setWordWrap(true);
    contentLayout()->addWidget(texte);
    auto *note = new Etiquette(QStringLiteral("Les jours fériés annuels récurrents ne seront pas réinscrits."), p);
    note->setWordWrap(true);
    note->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; font-size: 11px;"));
    contentLayout()->addWidget(note);
    // Prefilled with the current year.
    m_annee = new QLineEdit(QString::number(QDate::currentDate().year()), p);
    m_annee->setObjectName(QStringLiteral("annee"));
    m_annee->setAlignment(Qt::AlignCenter);
    // Only a hint to the input method; anneeValide does the real check.
    m_annee->setInputMethodHints(Qt::ImhDigitsOnly);
    m_annee->addAction(materialIcon(QStringLiteral("calendar_today")), QLineEdit::LeadingPosition);
    QFont f = m_annee->font();
    f.setBold(true);
    m_annee->setFont(f);
    ajouterAvecLibelle(contentLayout(), QStringLiteral("Année"), m_annee);
    addButton(QStringLiteral("Annuler"), QVariant());
    addActionButton(QStringLiteral("Générer"), [this] { valider(); }, ButtonStyle::Filled)
        ->setObjectName(QStringLiteral("generer"));
}

// " 2026 " gives 2026, while "2019", "2051" or "abc" give nullopt.
std::optional<int> DialogueAnneeFeries::anneeValide(const QString &texte)
{
    bool ok = false;
    const int annee = texte.trimmed().toInt(&ok);
    if (!ok || annee < 2020 || annee > 2050)
        return std::nullopt;
    return annee;
}

// An invalid year leaves the dialog open without a message.
void DialogueAnneeFeries::valider()
{
    if (const std::optional<int> annee = anneeValide(m_annee->text()))
        done(*annee);
}

// ---- Screen ----

JoursFeriesPage::JoursFeriesPage(QWidget *parent) : QWidget(parent), m_state(new JoursFeriesPageState(HoteEcran::de(this), this))
{
    const auto [racine, barre] = cadreEcran(this, titre(), QColor(orangeFonce));
    QToolButton *telecharger = barre->addAction(QStringLiteral("download"), QStringLiteral("Télécharger jours fériés par année"));
    telecharger->setObjectName(QStringLiteral("telecharger"));

    // Page 0 of this stack is shown while loading and page 1 holds the lists; actualiser switches
    // between them.
    m_corps = corpsAvecChargement(this);
    auto *defilement = zoneDefilante(m_corps);
    auto *contenu = new QWidget(defilement);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(16, 16, 16, 88);
    colonne->setSpacing(8);

    auto *info = new Card(contenu, 0);
    info->setBackground(QColor(orangeFoncePale));
    auto *ligneInfo = new QHBoxLayout;
    ligneInfo->setContentsMargins(12, 10, 12, 10);
    auto *iconeInfo = new Etiquette(info);
    iconeInfo->setPixmap(materialPixmap(QStringLiteral("info"), QColor(orangeFonce), 22, devicePixelRatioF()));
    ligneInfo->addWidget(iconeInfo, 0, Qt::AlignTop);
    auto *texteInfo = new Etiquette(
        QStringLiteral("Les jours fériés sont automatiquement exclus des calculs d'heures et du dashboard."), info);
    texteInfo->setWordWrap(true);
    ligneInfo->addWidget(texteInfo, 1);
    info->contentLayout()->addLayout(ligneInfo);
    colonne->addWidget(info);

    // A section: its title, the grey text shown while it is empty, its list.
    const auto section = [colonne, contenu](const QString &titre, const QString &vide, const QString &nomVide,
                                            QLabel *&aucun) {
        colonne->addSpacing(8);
        colonne->addWidget(titreSection(titre, contenu));
        aucun = texteGris(vide, contenu, nomVide);
        colonne->addWidget(aucun);
        auto *liste = new QVBoxLayout;
        liste->setSpacing(6);
        colonne->addLayout(liste);
        return liste;
    };
    m_annuels = section(QStringLiteral("Jours fériés annuels"), QStringLiteral("Aucun jour férié annuel"),
                        QStringLiteral("aucunAnnuel"), m_aucunAnnuel);
    m_specifiques = section(QStringLiteral("Jours fériés spécifiques"), QStringLiteral("Aucun jour férié spécifique"),
                            QStringLiteral("aucunSpecifique"), m_aucunSpecifique);
    colonne->addStretch(1);
    defilement->setWidget(contenu);
    m_corps->addWidget(defilement);
    racine->addWidget(m_corps, 1);

    m_ajouter = boutonFlottant(this, QStringLiteral("ajouterJourFerie"), QStringLiteral("Ajouter un jour férié"),
                               QStringLiteral("add"), QColor(orangeFonce));
    garderBoutonFlottantDansLeCoin(m_ajouter, this);
    // m_state is the context object, so these connections end with the state.
    connect(m_ajouter, &QToolButton::clicked, m_state, [this] { lancer(m_state->ajouterJourFerie()); });
    connect(telecharger, &QToolButton::clicked, m_state, [this] { lancer(m_state->telechargerJoursFeries()); });
    // The download button follows the generation flag, and every change rebuilds the lists.
    connect(m_state, &JoursFeriesPageState::changed, this, [this, telecharger] {
        telecharger->setEnabled(!m_state->generationEnCours());
        actualiser();
    });
    // Gives the body a page before the first load, which initState then starts.
    actualiser();
    m_state->initState();
}

QList<QWidget *> JoursFeriesPage::cartes(bool recurrent) const
{
    QVBoxLayout *l = recurrent ? m_annuels : m_specifiques;
    QList<QWidget *> liste;
    for (int i = 0; i < l->count(); ++i)
        if (QWidget *w = l->itemAt(i)->widget())
            liste << w;
    return liste;
}

void JoursFeriesPage::actualiser()
{
    // While a load runs, the spinner page is shown and the old cards stay as they are.
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    viderPlusTard(m_annuels);
    viderPlusTard(m_specifiques);
    for (const QVariantMap &j : m_state->joursFeries()) {
        // Only a "recurrent" value of 1 means annual; any other value, or a missing key, files the
        // row under the specific holidays.
        const bool recurrent = j.value(QStringLiteral("recurrent")).toLongLong() == 1;
        QVBoxLayout *l = recurrent ? m_annuels : m_specifiques;
        l->addWidget(carte(j, l->parentWidget()));
    }
    // Each grey "Aucun…" line shows only for a section left with no item.
    m_aucunAnnuel->setVisible(m_annuels->count() == 0);
    m_aucunSpecifique->setVisible(m_specifiques->count() == 0);
    m_corps->setCurrentIndex(1);
    placerBoutonFlottant(m_ajouter, this);
}

QWidget *JoursFeriesPage::carte(const QVariantMap &jour, QWidget *parent)
{
    const bool recurrent = jour.value(QStringLiteral("recurrent")).toLongLong() == 1;
    const QString id = jour.value(QStringLiteral("id")).toString();
    const QString nom = jour.value(QStringLiteral("nom")).toString();
    auto *carte = new Card(parent, 1);
    carte->setObjectName(QStringLiteral("carteJourFerie"));
    // The row's id is kept on the card, so a card can be matched to its row.
    carte->setProperty("jourFerieId", id);
    auto *ligne = new QHBoxLayout;
    ligne->setContentsMargins(12, 8, 8, 8);
    ligne->setSpacing(10);
    carte->contentLayout()->addLayout(ligne);
    auto *icone = new Etiquette(carte);
    // Recurring days get the repeat icon in deep orange, and dated ones the plain event icon in
    // the warning colour.
    icone->setPixmap(materialPixmap(recurrent ? QStringLiteral("event_repeat") : QStringLiteral("event"),
                                    QColor(recurrent ? orangeFonce : Theme::warning), 24, icone->devicePixelRatioF()));
    ligne->addWidget(icone);
    auto *textes = new QVBoxLayout;
    textes->setSpacing(2);
    auto *titre = new Etiquette(nom, carte);
    titre->setObjectName(QStringLiteral("nom"));
    textes->addWidget(titre);
    auto *sous = new Etiquette(JoursFeriesPageState::formaterDate(jour.value(QStringLiteral("date")).toString(), recurrent),
                            carte);
    sous->setObjectName(QStringLiteral("date"));
    sous->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    textes->addWidget(sous);
    ligne->addLayout(textes, 1);
    auto *supprimer = new QToolButton(carte);
    supprimer->setObjectName(QStringLiteral("supprimer"));
    supprimer->setToolTip(QStringLiteral("Supprimer"));
    supprimer->setAutoRaise(true);
    supprimer->setIcon(materialIcon(QStringLiteral("delete"), QColor(Theme::error), 22));
    // The QPointer copy makes a click after the state is destroyed do nothing.
    QPointer<JoursFeriesPageState> state(m_state);
    connect(supprimer, &QToolButton::clicked, m_state, [state, id, nom] {
        if (state)
            lancer(state->supprimerJourFerie(id, nom));
    });
    ligne->addWidget(supprimer);
    return carte;
}
