/*
 * Builds two bottom sheets for clocking workers by hand. The manual sheet keeps every edited time
 * in `m_saisie` and shows each time as a push button. Tapping a button opens a time picker through
 * `choisirHeure`, writes the result back through a setter captured per field, and then restyles
 * every field from `m_saisie` in `actualiserChamps`. `terminer` turns the entry into a
 * `PointageManuelResult` that closes the sheet. The batch sheet only closes with the chosen
 * clocking type as an integer result.
 */
#include "screens/clocking/feuille_pointage_manuel.h"

#include "screens/clocking/travailleurs_page.h"
#include "services/tache_lancee.h"
#include "widgets/avatar.h"
#include "widgets/cadre_ecran.h"
#include "widgets/etiquette.h"
#include "widgets/genres.h"
#include "widgets/material_icon.h"
#include "widgets/pickers.h"
#include "widgets/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Short local names for theme colours, so each section's icon, title and field border use the same
// colour.
constexpr QRgb vert = Theme::success;
constexpr QRgb orange = Theme::warning;
constexpr QRgb bleu = Theme::seed;
constexpr QRgb rouge = Theme::error;
constexpr QRgb violet = Theme::purple;
constexpr QRgb rougeFonce = Theme::darkRed;

// Zero-padded 24-hour text, e.g. QTime(8, 5) gives "08:05".
QString hhmm(QTime heure)
{
    return heure.toString(QStringLiteral("HH:mm"));
}

// Puts a 20 px icon and a bold title, both in `couleur`, into `ligne`. Returns the title label;
// the constructor's calls ignore it.
QLabel *titreSection(const QString &texte, const QString &icone, QRgb couleur, QWidget *parent, QHBoxLayout *ligne)
{
    auto *pictogramme = new Etiquette(parent);
    pictogramme->setPixmap(materialPixmap(icone, QColor::fromRgba(couleur), 20));
    ligne->addWidget(pictogramme);
    auto *titre = new Etiquette(texte, parent);
    titre->setStyleSheet(QStringLiteral("color: %1; font-weight: bold;").arg(QColor::fromRgba(couleur).name()));
    ligne->addWidget(titre);
    return titre;
}

// A set field shows its time in its colour over an 8 % tint of that colour. An empty field shows
// the placeholder in grey, so the user can see at once which times are filled in.
void styleChamp(QPushButton *champ, QColor couleur, std::optional<QTime> valeur, const QString &placeholder)
{
    champ->setText(valeur ? hhmm(*valeur) : placeholder);
    champ->setStyleSheet(valeur ? QStringLiteral("QPushButton { color: %1; font-weight: bold; background: %2;"
                                                 " border: 1px solid %1; border-radius: 8px; padding: 8px 12px; }")
                                      .arg(couleur.name(), Theme::withOpacity(couleur, 0.08).name(QColor::HexArgb))
                                : QStringLiteral("QPushButton { color: " THEME_CSS_GREY500 "; background: white;"
                                                 " border: 1px solid " THEME_CSS_GREY400 "; border-radius: 8px; padding: 8px 12px; }"));
}

} // namespace

FeuillePointageManuel::FeuillePointageManuel(QColor couleurGroupe, const Travailleur &travailleur,
                                             const QList<Pointage> &existants, PointageManuelPageState::Saisie saisie,
                                             QWidget *parent)
    : BottomSheet(parent), m_saisie(std::move(saisie))
{
    setObjectName(QStringLiteral("feuillePointageManuel"));
    auto *contenu = contentLayout();

    auto *entete = new QHBoxLayout;
    entete->setSpacing(12);
    entete->addWidget(new InitialsAvatar(travailleur.initiales(), Theme::withOpacity(couleurGroupe, 0.8), 48, panel()));
    auto *identite = new QVBoxLayout;
    auto *nom = new Etiquette(travailleur.prenom() + QLatin1Char(' ') + travailleur.nom(), panel());
    nom->setObjectName(QStringLiteral("nomTravailleur"));
    nom->setTextFormat(Qt::PlainText);
    QFont gras = nom->font();
    gras.setBold(true);
    gras.setPointSizeF(gras.pointSizeF() * 1.15);
    nom->setFont(gras);
    identite->addWidget(nom);
    auto *sousTitre = new Etiquette(QStringLiteral("Pointage manuel"), panel());
    sousTitre->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
    identite->addWidget(sousTitre);
    entete->addLayout(identite, 1);
    contenu->addLayout(entete);

    // Arrival.
    auto *ligneArrivee = new QHBoxLayout;
    titreSection(QStringLiteral("Arrivée"), QStringLiteral("login"), vert, panel(), ligneArrivee);
    ligneArrivee->addStretch(1);
    contenu->addLayout(ligneArrivee);
    // The setter lambda is the only path by which a picked arrival time reaches `m_saisie`.
    m_arrivee = champHeure(QStringLiteral("heureArrivee"), QColor::fromRgba(vert), m_saisie.arrivee,
                           QStringLiteral("Heure d'arrivée"), [this](QTime h) { m_saisie.arrivee = h; }, panel());
    contenu->addWidget(m_arrivee);

    // Pauses.
    auto *lignePauses = new QHBoxLayout;
    titreSection(QStringLiteral("Pauses"), QStringLiteral("pause_circle"), orange, panel(), lignePauses);
    lignePauses->addStretch(1);
    auto *ajouter = new QPushButton(materialIcon(QStringLiteral("add"), QColor::fromRgba(orange), 18),
                                    QStringLiteral("Ajouter pause"), panel());
    ajouter->setObjectName(QStringLiteral("ajouterPause"));
    ajouter->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: " THEME_CSS_WARNING ";"
                                          " padding: 4px 8px; }"));
    connect(ajouter, &QPushButton::clicked, this, [this] {
        // A new pause starts at 15:00–15:15. The rows are rebuilt so the new pause gets its own
        // fields and the remove buttons reappear.
        m_saisie.pauses.append(PauseEntry{QTime(15, 0), QTime(15, 15)});
        construirePauses();
    });
    lignePauses->addWidget(ajouter);
    contenu->addLayout(lignePauses);
    m_pauses = new QWidget(panel());
    m_pausesLayout = new QVBoxLayout(m_pauses);
    m_pausesLayout->setContentsMargins(0, 0, 0, 0);
    m_pausesLayout->setSpacing(6);
    contenu->addWidget(m_pauses);

    // End of day, which can be cleared.
    auto *ligneFin = new QHBoxLayout;
    titreSection(QStringLiteral("Fin de journée"), QStringLiteral("logout"), rouge, panel(), ligneFin);
    ligneFin->addStretch(1);
    contenu->addLayout(ligneFin);
    auto *champFin = new QHBoxLayout;
    m_fin = champHeure(QStringLiteral("heureFin"), QColor::fromRgba(rouge), m_saisie.fin,
                       QStringLiteral("Heure de fin (optionnel)"),
                       [this](QTime h) { m_saisie.fin = h; }, panel());
    champFin->addWidget(m_fin, 1);
    m_effacerFin = new QToolButton(panel());
    m_effacerFin->setObjectName(QStringLiteral("effacerFin"));
    m_effacerFin->setToolTip(QStringLiteral("Effacer la fin de journée"));
    m_effacerFin->setIcon(materialIcon(QStringLiteral("close"), QColor(0x75, 0x75, 0x75), 20));
    m_effacerFin->setAutoRaise(true);
    // Resetting `fin` and refreshing hides this button (see `actualiserChamps`), which is why the
    // focus is moved explicitly.
    connect(m_effacerFin, &QToolButton::clicked, this, [this] {
        m_saisie.fin.reset();
        actualiserChamps();
        // The cross hides itself: the focus stays on the field it cleared, not at the top.
        m_fin->setFocus(Qt::OtherFocusReason);
    });
    champFin->addWidget(m_effacerFin);
    contenu->addLayout(champFin);

    // The label says "Mettre à jour" when the worker already had clockings, otherwise
    // "Enregistrer".
    auto *valider = new QPushButton(materialIcon(QStringLiteral("check"), Qt::white, 20),
                                    m_saisie.avaitPointages ? QStringLiteral("Mettre à jour") : QStringLiteral("Enregistrer"),
                                    panel());
    valider->setObjectName(QStringLiteral("valider"));
    valider->setMinimumHeight(44);
    valider->setStyleSheet(QStringLiteral("QPushButton { background: " THEME_CSS_SUCCESS "; color: white; border: none;"
                                          " border-radius: 10px; font-weight: bold; }"));
    // The three closing buttons differ only in the flags passed to `terminer`: (false, false)
    // saves the times, (true, false) marks absent, (false, true) marks technical unemployment.
    connect(valider, &QPushButton::clicked, this, [this] { terminer(false, false); });
    contenu->addWidget(valider);

    auto *ligneBoutons = new QHBoxLayout;
    // Builds white buttons with a border and text in `couleur`, so they stand apart from the
    // filled "valider" button.
    auto boutonContour = [this](const QString &nomObjet, const QString &texte, const QString &icone, QRgb couleur) {
        auto *b = new QPushButton(materialIcon(icone, QColor::fromRgba(couleur), 18), texte, panel());
        b->setObjectName(nomObjet);
        b->setMinimumHeight(40);
        b->setStyleSheet(QStringLiteral("QPushButton { background: white; color: %1; border: 1px solid %1;"
                                        " border-radius: 10px; font-weight: 600; }")
                             .arg(QColor::fromRgba(couleur).name()));
        return b;
    };
    auto *absent = boutonContour(QStringLiteral("absent"), QStringLiteral("Absent"), QStringLiteral("person_off"), violet);
    connect(absent, &QPushButton::clicked, this, [this] { terminer(true, false); });
    auto *chomage = boutonContour(QStringLiteral("chomage"), QStringLiteral("Chômage tech."), QStringLiteral("block"),
                                  rougeFonce);
    connect(chomage, &QPushButton::clicked, this, [this] { terminer(false, true); });
    ligneBoutons->addWidget(absent);
    ligneBoutons->addWidget(chomage);
    contenu->addLayout(ligneBoutons);

    // The read-only list of existing clockings appears only when the sheet was opened for a worker
    // who already had some. It is capped at 160 px and scrolls beyond that.
    if (m_saisie.avaitPointages) {
        auto *trait = new QFrame(panel());
        trait->setFrameShape(QFrame::HLine);
        trait->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY300 ";"));
        contenu->addWidget(trait);
        auto *titre = new Etiquette(QStringLiteral("Pointages existants :"), panel());
        titre->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 ";"));
        contenu->addWidget(titre);
        auto *defilement = new QScrollArea(panel());
        arretSiRienDAutre(defilement);
        defilement->setFrameShape(QFrame::NoFrame);
        defilement->setWidgetResizable(true);
        defilement->setMaximumHeight(160);
        auto *liste = new QWidget(defilement);
        liste->setObjectName(QStringLiteral("pointagesExistants"));
        auto *colonne = new QVBoxLayout(liste);
        colonne->setContentsMargins(0, 0, 0, 0);
        colonne->setSpacing(2);
        for (const Pointage &p : existants) {
            auto *ligne = new QWidget(liste);
            auto *h = new QHBoxLayout(ligne);
            h->setContentsMargins(4, 2, 4, 2);
            auto *icone = new Etiquette(ligne);
            icone->setPixmap(materialPixmap(Genres::icone(p.type()),
                                            QColor::fromRgba(Genres::couleur(p.type())), 18));
            h->addWidget(icone);
            h->addWidget(new Etiquette(Genres::libelle(p.type()), ligne), 1);
            // UTC timestamps are converted to local time before display, so the hour matches the
            // times the user types in the fields above.
            const DateHeure moment = p.horodatage().estUtc() ? p.horodatage().toLocal() : p.horodatage();
            auto *heure = new Etiquette(hhmm(moment.heure()), ligne);
            heure->setStyleSheet(QStringLiteral("font-weight: bold;"));
            h->addWidget(heure);
            colonne->addWidget(ligne);
        }
        defilement->setWidget(liste);
        contenu->addWidget(defilement);
    }

    // This must come last: it ends in `actualiserChamps`, which uses `m_arrivee`, `m_fin` and
    // `m_effacerFin` directly, so all three must already exist.
    construirePauses();
}

// The button stores its placeholder, colour and current value as dynamic properties. This lets
// `actualiserChamps` restyle any field, pause fields included, without keeping a separate record
// per field.
QPushButton *FeuillePointageManuel::champHeure(const QString &nom, QColor couleur, std::optional<QTime> valeur,
                                               const QString &placeholder, std::function<void(QTime)> appliquer,
                                               QWidget *parent)
{
    auto *champ = new QPushButton(parent);
    champ->setObjectName(nom);
    champ->setCursor(Qt::PointingHandCursor);
    champ->setProperty("placeholder", placeholder);
    champ->setProperty("couleur", couleur);
    styleChamp(champ, couleur, valeur, placeholder);
    connect(champ, &QPushButton::clicked, this, [this, champ, appliquer] {
        // The field's current value comes from the sheet's data at the tap.
        const QVariant v = champ->property("valeur");
        // With no stored value (an empty field), the picker opens at 08:00.
        lancer(choisirHeure(v.isValid() ? v.toTime() : QTime(8, 0), appliquer));
    });
    // The initial value is stored after the connect. Later values come from `actualiserChamps`,
    // which also clears the property when a time is erased.
    if (valeur)
        champ->setProperty("valeur", *valeur);
    return champ;
}

// Runs one time picker at a time and hands the chosen hour and minute to `appliquer`.
QCoro::Task<> FeuillePointageManuel::choisirHeure(QTime actuelle, std::function<void(QTime)> appliquer)
{
    // A second tap while a picker is open is ignored, so two pickers never race to write the same
    // entry.
    if (m_pickerOuvert)
        co_return;
    m_pickerOuvert = true;
    QPointer<FeuillePointageManuel> self(this);
    // The sheet may be destroyed while the picker is awaited. The QPointer is checked before any
    // member is touched again.
    const std::optional<QTime> choisie = co_await pickTime(this, actuelle);
    if (!self)
        co_return;
    // The flag is cleared before the result is checked, so a cancelled picker does not block later
    // taps.
    m_pickerOuvert = false;
    // Nothing is written when the picker was dismissed or the sheet has already closed meanwhile.
    if (!choisie || !isOpen())
        co_return;
    // Seconds are dropped, e.g. a picked 08:30:45 is stored as 08:30.
    appliquer(QTime(choisie->hour(), choisie->minute()));
    actualiserChamps();
}

void FeuillePointageManuel::construirePauses()
{
    // The old rows are cleared and `m_champsPauses` is refilled in the same order as
    // `m_saisie.pauses`, so index i pairs each pause with its two fields.
    viderPlusTard(m_pausesLayout);
    m_champsPauses.clear();
    for (qsizetype i = 0; i < m_saisie.pauses.size(); ++i) {
        // Names count from 1, e.g. the third pause gives "pause_3", "debutPause_3" and
        // "finPause_3".
        const QString n = QString::number(i + 1);
        auto *ligne = new QWidget(m_pauses);
        ligne->setObjectName(QStringLiteral("pause_") + n);
        auto *h = new QHBoxLayout(ligne);
        h->setContentsMargins(0, 0, 0, 0);
        const PauseEntry &pause = m_saisie.pauses.at(i);
        QPushButton *debut = champHeure(QStringLiteral("debutPause_") + n, QColor::fromRgba(orange), pause.debut,
                                        QStringLiteral("Début ") + n,
                                        [this, i](QTime t) {
                                            // The lambda keeps the index from when it was built.
                                            // The bounds check stops a stale index from writing
                                            // past the end once the list has shrunk.
                                            if (i < m_saisie.pauses.size())
                                                m_saisie.pauses[i].debut = t;
                                        },
                                        ligne);
        h->addWidget(debut, 1);
        auto *fleche = new Etiquette(ligne);
        fleche->setPixmap(materialPixmap(QStringLiteral("arrow_forward"), QColor(0x9E, 0x9E, 0x9E), 18));
        h->addWidget(fleche);
        QPushButton *finPause = champHeure(QStringLiteral("finPause_") + n, QColor::fromRgba(bleu), pause.fin,
                                           QStringLiteral("Fin ") + n,
                                           [this, i](QTime t) {
                                               if (i < m_saisie.pauses.size())
                                                   m_saisie.pauses[i].fin = t;
                                           },
                                           ligne);
        h->addWidget(finPause, 1);
        // Stores the start and end buttons so `actualiserChamps` can restyle them by index.
        m_champsPauses.append(std::make_pair(debut, finPause));
        // The sheet keeps one line at least: the only one has no remove button.
        auto *retirer = new QToolButton(ligne);
        retirer->setObjectName(QStringLiteral("retirerPause_") + n);
        retirer->setToolTip(QStringLiteral("Supprimer la pause"));
        retirer->setIcon(materialIcon(QStringLiteral("remove_circle"), QColor::fromRgba(rouge), 20));
        retirer->setAutoRaise(true);
        // The click repeats the "more than one pause" test, so the last remaining pause can never
        // be removed even if the hidden button is triggered.
        connect(retirer, &QToolButton::clicked, this, [this, i] {
            if (m_saisie.pauses.size() > 1 && i < m_saisie.pauses.size()) {
                m_saisie.pauses.removeAt(i);
                construirePauses();
            }
        });
        // With a single pause this button is hidden. A rebuild after adding a second pause shows
        // it again on both rows.
        retirer->setVisible(m_saisie.pauses.size() > 1);
        h->addWidget(retirer);
        m_pausesLayout->addWidget(ligne);
        ligne->show();
    }
    // When `pauses` is empty, no rows exist and the container is hidden instead of leaving empty
    // space.
    m_pauses->setVisible(!m_saisie.pauses.isEmpty());
    // New rows start with their initial values. The refresh also restyles arrival and end and
    // syncs the clear-end button.
    actualiserChamps();
}

void FeuillePointageManuel::actualiserChamps()
{
    // Sets or clears the field's "valeur" property, then restyles it from its stored colour and
    // placeholder. A null field is skipped.
    auto montrer = [](QPushButton *champ, std::optional<QTime> valeur) {
        if (!champ)
            return;
        // An invalid QVariant marks the field empty, so its next tap opens the picker at 08:00.
        champ->setProperty("valeur", valeur ? QVariant(*valeur) : QVariant());
        styleChamp(champ, champ->property("couleur").value<QColor>(), valeur, champ->property("placeholder").toString());
    };
    montrer(m_arrivee, m_saisie.arrivee);
    montrer(m_fin, m_saisie.fin);
    // The clear cross is shown only while an end time is set.
    m_effacerFin->setVisible(m_saisie.fin.has_value());
    // The loop stops at the shorter of the two lists, in case pauses and their fields are ever out
    // of step.
    for (qsizetype i = 0; i < m_saisie.pauses.size() && i < m_champsPauses.size(); ++i) {
        montrer(m_champsPauses.at(i).first, m_saisie.pauses.at(i).debut);
        montrer(m_champsPauses.at(i).second, m_saisie.pauses.at(i).fin);
    }
}

// Closes the sheet with a `PointageManuelResult` wrapped in a QVariant.
void FeuillePointageManuel::terminer(bool absent, bool chomage)
{
    PointageManuelResult resultat;
    resultat.absent = absent;
    resultat.chomage = chomage;
    // An absent or technical-unemployment result carries no times, even if some were entered. Only
    // the plain "valider" path copies arrival, pauses and end.
    if (!absent && !chomage) {
        resultat.arrivee = m_saisie.arrivee;
        resultat.pauses = m_saisie.pauses;
        resultat.fin = m_saisie.fin;
    }
    done(QVariant::fromValue(resultat));
}

// ---- Batch sheet ----

FeuilleLot::FeuilleLot(QColor couleurGroupe, int eligibles, int exclus, QWidget *parent) : BottomSheet(parent)
{
    setObjectName(QStringLiteral("feuilleLot"));
    auto *contenu = contentLayout();
    auto *entete = new QHBoxLayout;
    entete->setSpacing(12);
    auto *icone = new Etiquette(panel());
    icone->setPixmap(materialPixmap(QStringLiteral("groups"), couleurGroupe, 32));
    entete->addWidget(icone);
    auto *textes = new QVBoxLayout;
    auto *titre = new Etiquette(QStringLiteral("Pointage en lot"), panel());
    titre->setStyleSheet(QStringLiteral("font-weight: bold; font-size: 18px;"));
    textes->addWidget(titre);
    // The eligible count text comes from `PointageManuelPageState::texteEligibles`.
    auto *nombre = new Etiquette(PointageManuelPageState::texteEligibles(eligibles), panel());
    nombre->setObjectName(QStringLiteral("eligibles"));
    nombre->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY600 "; font-size: 13px;"));
    textes->addWidget(nombre);
    // The excluded-workers warning line exists only when at least one worker is excluded.
    if (exclus > 0) {
        auto *exclusTexte = new Etiquette(PointageManuelPageState::texteExclus(exclus), panel());
        exclusTexte->setObjectName(QStringLiteral("exclus"));
        exclusTexte->setStyleSheet(QStringLiteral("color: " THEME_CSS_WARNING "; font-size: 11px;"));
        textes->addWidget(exclusTexte);
    }
    entete->addLayout(textes, 1);
    contenu->addLayout(entete);

    // The four batch types are laid out two per row: arrival and pause start on the first row,
    // pause end and end of day on the second.
    const QList<TypePointage> types{TypePointage::arrivee, TypePointage::debutPause, TypePointage::finPause,
                                    TypePointage::finJournee};
    QHBoxLayout *ligne = nullptr;
    for (qsizetype i = 0; i < types.size(); ++i) {
        // A new row starts at each even index, so `ligne` is always set before the first button is
        // added.
        if (i % 2 == 0) {
            ligne = new QHBoxLayout;
            ligne->setSpacing(10);
            contenu->addLayout(ligne);
        }
        const TypePointage type = types.at(i);
        const QRgb couleur = Genres::couleur(type);
        auto *b = new QPushButton(materialIcon(Genres::icone(type), Qt::white, 20),
                                  PointageManuelPageState::libelleBoutonLot(type), panel());
        // The object name is built from the type's database form, giving one distinct name per
        // button.
        b->setObjectName(QStringLiteral("lot_") + type.versBd());
        b->setMinimumHeight(48);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 12px;"
                                        " font-weight: 600; }")
                             .arg(QColor::fromRgba(couleur).name()));
        // The sheet's result code is the type's integer value, so the caller can rebuild the
        // chosen `TypePointage` from it.
        connect(b, &QPushButton::clicked, this, [this, type] { done(int(type.valeur())); });
        ligne->addWidget(b);
    }
}
