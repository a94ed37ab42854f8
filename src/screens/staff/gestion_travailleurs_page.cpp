/*
 * Workers management screen: a state object reads the groups and workers from the personnel store,
 * keeps only what the account may see, and answers the page from lazily built lookup tables
 * indexed by a worker's position in the loaded list. The page shows a title bar (export, archives
 * toggle, import), a filter band with a count, and a stacked body of spinner, card list and empty
 * label. Card actions pass through actionCarte: right check, a per-worker lock, an optional
 * confirmation with a second right check, the write with its follow-up, then a reload and a
 * message. Each load bumps a version so the page rebuilds cards only for new data, while a filter
 * change only picks which positions are shown.
 */
#include "screens/staff/gestion_travailleurs_page.h"

#include "models/texte_controle.h"
#include "database/raison_sqlite.h"
#include "screens/staff/import_excel_page.h"
#include "widgets/etiquette.h"
#include "widgets/screen_stack.h"

#include "database/magasin_personnel.h"
#include "models/saisie_travailleur.h"
#include "screens/staff/formulaire_travailleur.h"
#include "services/auth_service.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "services/export_personnel.h"
#include "services/export_service.h"
#include "services/sync_service.h"
#include "widgets/bouton_flottant.h"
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
#include <QStaticText>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>

namespace {

const QString ongletGestion = QStringLiteral("gestion_travailleurs");
// Colour of the filter icon drawn at the start of the band.
constexpr QRgb gris = Theme::grey500;

// First name, a space, then last name; used in confirmation questions and in success messages.
QString nomComplet(const ResumeTravailleur &t)
{
    return t.prenom() + QLatin1Char(' ') + t.nom();
}

// The widest count the bar makes room for.
QString texteNombreLePlusLong()
{
    // Five digits and the plural word, "99999 travailleurs", set the counter's fixed width; larger
    // counts have more digits than this room allows for.
    return GestionTravaileursPageState::texteNombre(99999);
}

QString guillemets(const QString &texte)
{
    // Wraps a name in double quotes, so Jean Dupont reads "Jean Dupont" in a question.
    return QLatin1Char('"') + texte + QLatin1Char('"');
}

// Shared by refusals, messages and load errors so every snack bar of this screen lasts four
// seconds.
SnackBarOptions quatreSecondes()
{
    SnackBarOptions options;
    options.durationMs = 4000;
    return options;
}

// The band's style sheet and the counter's own fill use this same colour, so the opaque counter
// blends into the band.
constexpr QRgb fondBande = Theme::grey100;

// The count, drawn again at each filter change: on its own opaque background (the bar under it
// is left alone) and its text laid out once per value.
class Compteur : public Etiquette
{
public:
    explicit Compteur(QWidget *parent) : Etiquette(parent)
    {
        // Tells Qt this widget paints every pixel itself, so the band behind is not repainted;
        // paintEvent must therefore fill its whole rectangle.
        setAttribute(Qt::WA_OpaquePaintEvent);
        QFont police = font();
        police.setPixelSize(12);
        setFont(police);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Plain text, so the label's content is never read as markup.
        m_texte.setTextFormat(Qt::PlainText);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Required by the opaque attribute: without this fill, stale pixels of the previous count
        // would remain.
        p.fillRect(rect(), QColor::fromRgba(fondBande));
        // The static text is laid out again only when the label's text changed; repeated paints of
        // the same count reuse the prepared layout.
        if (m_texte.text() != text()) {
            m_texte.setText(text());
            m_texte.prepare(QTransform(), font());
        }
        p.setFont(font());
        p.setPen(QColor(Theme::grey600));
        const QSizeF taille = m_texte.size();
        // Right-aligned and vertically centred: in a 120-pixel-wide label a 90-pixel text starts
        // at x = 30.
        p.drawStaticText(QPointF(width() - taille.width(), (height() - taille.height()) / 2), m_texte);
    }

private:
    QStaticText m_texte;
};

// A filled circle icon of the given colour, used beside each group in the filter.
QIcon pastille(QRgb couleur, int diametre = 14)
{
    // Drawn once per colour: the filter is filled again at each load.
    static QHash<QRgb, QIcon> faites;
    // Only the default diameter of 14 is cached, because the cache key is the colour alone; other
    // sizes are drawn each time and never stored.
    if (const auto it = faites.constFind(couleur); it != faites.cend() && diametre == 14)
        return *it;
    QPixmap p(diametre, diametre);
    // Transparent first, so the corners outside the circle stay see-through.
    p.fill(Qt::transparent);
    QPainter peintre(&p);
    peintre.setRenderHint(QPainter::Antialiasing);
    peintre.setPen(Qt::NoPen);
    peintre.setBrush(QColor::fromRgba(couleur));
    peintre.drawEllipse(0, 0, diametre, diametre);
    // The painter must end before the pixmap is turned into an icon.
    peintre.end();
    const QIcon icone(p);
    if (diametre == 14)
        faites.insert(couleur, icone);
    return icone;
}

} // namespace

// ---- State ----

GestionTravaileursPageState::GestionTravaileursPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)),
      m_chargeur(this, [this] { Q_EMIT changed(); })
{
}

// Starts chargerDonnees without waiting for it.
void GestionTravaileursPageState::initState()
{
    lancer(chargerDonnees());
}

// Asks Droits on every call; on refusal the text from Droits is shown in red for four seconds.
bool GestionTravaileursPageState::autorise(Action action)
{
    if (Droits::autorise(action))
        return true;
    refus(Droits::refus());
    return false;
}

// Singular below two: 0 gives "0 travailleur", 1 gives "1 travailleur", 5 gives "5 travailleurs".
QString GestionTravaileursPageState::texteNombre(int nombre)
{
    return QString::number(nombre) + (nombre >= 2 ? QStringLiteral(" travailleurs") : QStringLiteral(" travailleur"));
}

// No filter means all groups. An unchanged value emits nothing; otherwise filtreChange, not
// changed, so the page only repositions the cards.
void GestionTravaileursPageState::setGroupeFiltre(std::optional<QString> groupeId)
{
    if (groupeId == m_groupeFiltre)
        return;
    m_groupeFiltre = std::move(groupeId);
    Q_EMIT filtreChange();
}

// changed is emitted before the reload so the page swaps the archives icon at once; the reload
// then reads with the new flag.
void GestionTravaileursPageState::basculerArchives()
{
    m_afficherArchives = !m_afficherArchives;
    Q_EMIT changed();
    lancer(chargerDonnees());
}

// Returns positions into the loaded worker list. Without a filter that is every position, 0 to
// n-1, built at load time.
QList<qsizetype> GestionTravaileursPageState::positionsFiltrees() const
{
    if (!m_groupeFiltre)
        return m_toutes;
    // Each group's members, made once per load: later filter changes share a ready list.
    if (!m_positionsParGroupe) {
        // Maps each group id to the ascending positions of its members by walking every worker's
        // id list once.
        QHash<QString, QList<qsizetype>> parGroupe;
        for (qsizetype i = 0; i < m_idsParPosition.size(); ++i) {
            for (const QString &g : m_idsParPosition.at(i)) {
                QList<qsizetype> &membres = parGroupe[g];
                // Since i only grows, a repeated id in one worker's list is caught here: ["a",
                // "a"] at position 3 gives a → [3], not [3, 3].
                if (membres.isEmpty() || membres.last() != i)
                    membres.append(i);
            }
        }
        m_positionsParGroupe = std::move(parGroupe);
    }
    // A group id with no visible member, or unknown, gives an empty list.
    return m_positionsParGroupe->value(*m_groupeFiltre);
}

// Copies the workers at the filtered positions, in list order.
QList<ResumeTravailleur> GestionTravaileursPageState::travailleursFiltres() const
{
    if (!m_groupeFiltre)
        return m_travailleurs;
    QList<ResumeTravailleur> liste;
    for (const qsizetype i : positionsFiltrees())
        liste.append(m_travailleurs.at(i));
    return liste;
}

// Lazily built map from worker id to position, cleared by each load; -1 for an unknown id. With a
// repeated id the last position wins, since insert overwrites.
qsizetype GestionTravaileursPageState::positionDe(const QString &travailleurId) const
{
    if (!m_positionParId) {
        QHash<QString, qsizetype> positions;
        positions.reserve(m_travailleurs.size());
        for (qsizetype i = 0; i < m_travailleurs.size(); ++i)
            positions.insert(m_travailleurs.at(i).id(), i);
        m_positionParId = std::move(positions);
    }
    return m_positionParId->value(travailleurId, -1);
}

QStringList GestionTravaileursPageState::groupeIdsDe(const QString &travailleurId) const
{
    const qsizetype i = positionDe(travailleurId);
    // The bounds check keeps -1 and out-of-range positions from indexing the id lists; both give
    // an empty list.
    return i >= 0 && i < m_idsParPosition.size() ? m_idsParPosition.at(i) : QStringList();
}

// Only groups this account may see are kept, in the worker's own id order; ids absent from the
// visible map are dropped.
QList<GroupeFonction> GestionTravaileursPageState::groupesDe(const ResumeTravailleur &travailleur) const
{
    QList<GroupeFonction> liste;
    for (const QString &id : groupeIdsDe(travailleur.id())) {
        if (const auto it = m_groupesParId.constFind(id); it != m_groupesParId.cend())
            liste.append(*it);
    }
    return liste;
}

void GestionTravaileursPageState::refus(const QString &texte)
{
    m_hote->erreur(texte, quatreSecondes());
}

void GestionTravaileursPageState::message(const QString &texte, int genre)
{
    // The int genre is cast back to SnackKind; callers pass int(SnackKind::...).
    m_hote->message(texte, SnackKind(genre), quatreSecondes());
}

// A per-worker lock: a second action on a worker whose action still runs returns false and does
// nothing. m_travaux counts running actions across all workers.
bool GestionTravaileursPageState::commencerAction(const QString &travailleurId)
{
    if (m_actions.contains(travailleurId))
        return false;
    m_actions.insert(travailleurId);
    ++m_travaux;
    Q_EMIT actionChangee(travailleurId);
    return true;
}

// Each successful commencerAction needs exactly one finirAction; travauxTermines is emitted when
// the count drops back to zero.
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
    // The flag is taken before awaiting, so toggling archives during the read does not change
    // which list this load asked for.
    const bool archives = m_afficherArchives;
    // Three parts: the store read, the step that applies its result to the state, and the red
    // display of a failure.
    co_await m_chargeur.charger<MagasinPersonnel::LectureGestionTravailleurs>(
        [archives] { return MagasinPersonnel::instance().lireGestionTravailleurs(archives); },
        [this](MagasinPersonnel::LectureGestionTravailleurs lecture) {
            const QList<GroupeFonction> &tous = lecture.groupes;
            const QList<ResumeTravailleur> &travailleurs = lecture.travailleurs;
            const AuthService &auth = AuthService::instance();
            QList<GroupeFonction> groupes;
            QHash<QString, GroupeFonction> parId;
            // Groups keep their read order; hidden ones are left out of both the list and the id
            // map.
            for (const GroupeFonction &g : tous) {
                if (!auth.canSeeGroupe(g.id()))
                    continue;
                groupes.append(g);
                parId.insert(g.id(), g);
            }
            // An account that sees every group keeps the lists as read, shared: no copy.
            const bool tout = auth.voitTousLesGroupes();
            QList<ResumeTravailleur> visibles;
            QList<QStringList> idsParPosition;
            if (tout) {
                visibles = travailleurs;
                idsParPosition = lecture.groupeIdsParPosition;
            } else {
                visibles.reserve(travailleurs.size());
                idsParPosition.reserve(travailleurs.size());
                // Workers and their id lists are filtered together so position i in m_travailleurs
                // always matches position i in m_idsParPosition. The read must give at least one
                // id list per worker.
                for (qsizetype i = 0; i < travailleurs.size(); ++i) {
                    const ResumeTravailleur &t = travailleurs.at(i);
                    const QStringList &ids = lecture.groupeIdsParPosition.at(i);
                    if (!auth.canSeeTravailleur(ids))
                        continue;
                    visibles.append(t);
                    idsParPosition.append(ids);
                }
            }
            // One position per visible worker: three workers give [0, 1, 2], the unfiltered view.
            QList<qsizetype> toutes(visibles.size());
            std::iota(toutes.begin(), toutes.end(), qsizetype(0));
            m_groupes = groupes;
            m_groupesParId = parId;
            m_travailleurs = visibles;
            m_toutes = std::move(toutes);
            m_idsParPosition = std::move(idsParPosition);
            // Made at the first filter change, not before the first frame.
            m_positionsParGroupe.reset();
            m_positionParId.reset();
            // The page compares this version to rebuild cards only after a new load.
            ++m_version;
        },
        Chargement::enRouge(m_hote, quatreSecondes()));
}

// Opens the worker form, for a new worker without an id. m_formulaireOuvert keeps a second form
// from opening while one is up.
QCoro::Task<void> GestionTravaileursPageState::afficherDialogue(std::optional<QString> travailleurId)
{
    if (m_formulaireOuvert)
        co_return;
    if (!autorise(Action::GererTravailleurs))
        co_return;
    m_formulaireOuvert = true;
    QPointer<GestionTravaileursPageState> self(this);
    auto *state = new FormulaireTravailleurState(m_groupes, std::move(travailleurId));
    QPointer<FormulaireTravailleurState> garde(state);
    // Errors thrown by the form state's load come back as a failed Resultat instead of leaving the
    // coroutine.
    const Resultat<bool> present = co_await resultatDe(state->charger());
    // The form sits on the page: none, no form.
    QWidget *page = self ? m_hote->page() : nullptr;
    // Three ways out before the form shows: no page to host it, a failed load, or a worker that is
    // no longer in the store.
    if (!page || !present || !present.valeur()) {
        delete garde.data();
        // When the state itself is gone nothing else may be touched, not even the open flag.
        if (!self)
            co_return;
        m_formulaireOuvert = false;
        if (!present)
            refus(Chargement::texteErreur(present.erreur()));
        else if (page) {
            refus(QStringLiteral("Ce travailleur a été supprimé entre-temps."));
            lancer(chargerDonnees());
        }
        co_return;
    }
    auto *formulaire = new FormulaireTravailleur(page, state);
    // The outcome of the save, taken before the form goes.
    auto bilan = std::make_shared<std::optional<FormulaireTravailleurState::Bilan>>();
    connect(formulaire, &FormulaireTravailleur::enregistre, this,
            [bilan](const FormulaireTravailleurState::Bilan &i) { *bilan = i; });
    // Waits until the form closes, saved or not.
    co_await m_hote->executer(formulaire);
    if (!self)
        co_return;
    m_formulaireOuvert = false;
    // Closed without a save: the list is left as it is.
    if (!*bilan)
        co_return;
    lancer(chargerDonnees());
    if (!(*bilan)->message.isEmpty())
        message((*bilan)->message, int((*bilan)->genre));
}

// Returns true only when the user confirmed and the account still has the right; every false path
// with a live state releases the worker lock the caller took.
QCoro::Task<bool> GestionTravaileursPageState::confirmerPuisVerifier(QString id, QString titre, QString question,
                                                                     QString bouton, TonConfirmation ton, Action droit)
{
    QPointer<GestionTravaileursPageState> self(this);
    // A local copy of the host keeps it alive across the await even if this state is destroyed
    // meanwhile.
    const std::shared_ptr<HotePage> hote = m_hote;
    const bool confirme = co_await hote->confirmer(titre, question, bouton, ton);
    if (!self)
        co_return false;
    if (!confirme) {
        finirAction(id);
        co_return false;
    }
    // The account may have changed while the question was open.
    if (!Droits::autorise(droit)) {
        finirAction(id);
        refus(Droits::refus());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> GestionTravaileursPageState::ecrireCarte(QString id, Ecriture quoi,
                                                          std::function<QCoro::Task<>()> ecriture, QString succes,
                                                          int genre)
{
    QPointer<GestionTravaileursPageState> self(this);
    // Whatever it threw, the card's buttons are freed below.
    const Resultat<> ecrit = co_await resultatDe(ecriture());
    // A committed write is followed up even if the screen closed meanwhile.
    if (ecrit)
        co_await apresEcriture(quoi);
    if (!self)
        co_return;
    // The lock is freed before either outcome is shown, so the card's buttons come back in both
    // cases.
    finirAction(id);
    if (!ecrit) {
        refus(QStringLiteral("Erreur : ") + ecrit.erreur());
        co_return;
    }
    // A successful write reloads the list and shows the success text in the given genre.
    lancer(chargerDonnees());
    message(succes, genre);
}

// Order: right check, worker lock, optional question with its second right check, then the write.
// A refusal is shown before any lock is taken.
QCoro::Task<void> GestionTravaileursPageState::actionCarte(QString id, Action droit, std::optional<Question> question,
                                                          Ecriture quoi, std::function<QCoro::Task<>()> ecriture,
                                                          QString succes, int genre)
{
    if (!autorise(droit))
        co_return;
    if (!commencerAction(id))
        co_return;
    if (question) {
        QPointer<GestionTravaileursPageState> self(this);
        const bool oui = co_await confirmerPuisVerifier(id, question->titre, question->texte, question->bouton,
                                                        question->ton, droit);
        if (!self || !oui)
            co_return;
    }
    co_await ecrireCarte(id, quoi, std::move(ecriture), succes, genre);
}

QCoro::Task<void> GestionTravaileursPageState::confirmerArchivage(ResumeTravailleur travailleur)
{
    const QString id = travailleur.id();
    co_await actionCarte(
        id, Action::GererTravailleurs,
        Question{QStringLiteral("Confirmer l'archivage"),
                 QStringLiteral("Archiver ") + guillemets(nomComplet(travailleur))
                     + QStringLiteral(" ? Il ne sera plus visible dans les listes."),
                 QStringLiteral("Archiver"), TonConfirmation::Attention},
        Ecriture::ArchiverTravailleur, [id] { return MagasinPersonnel::instance().archiverTravailleur(id); },
        nomComplet(travailleur) + QStringLiteral(" archivé"), int(SnackKind::Warning));
}

// Restoring asks no question; it needs the same right as archiving.
QCoro::Task<void> GestionTravaileursPageState::restaurerTravailleur(ResumeTravailleur travailleur)
{
    const QString id = travailleur.id();
    co_await actionCarte(id, Action::GererTravailleurs, std::nullopt, Ecriture::RestaurerTravailleur,
                         [id] { return MagasinPersonnel::instance().restaurerTravailleur(id); },
                         nomComplet(travailleur) + QStringLiteral(" restauré"), int(SnackKind::Success));
}

// Deleting needs its own right, separate from archiving and restoring.
QCoro::Task<void> GestionTravaileursPageState::confirmerSuppression(ResumeTravailleur travailleur)
{
    const QString id = travailleur.id();
    co_await actionCarte(
        id, Action::SupprimerTravailleurs,
        Question{QStringLiteral("Supprimer définitivement"),
                 QStringLiteral("Supprimer ") + guillemets(nomComplet(travailleur))
                     + QStringLiteral(" de façon permanente ? Toutes ses données de pointage seront également supprimées."),
                 QStringLiteral("Supprimer"), true},
        Ecriture::DeleteTravailleur, [id] { return MagasinPersonnel::instance().deleteTravailleur(id); },
        nomComplet(travailleur) + QStringLiteral(" supprimé"), int(SnackKind::Error));
}

// One export at a time; clicks during an export are ignored.
QCoro::Task<void> GestionTravaileursPageState::exporterPersonnelExcel()
{
    if (m_exportEnCours)
        co_return;
    m_exportEnCours = true;
    QPointer<GestionTravaileursPageState> self(this);
    const Resultat<ExportPersonnel::Resultat> resultat = co_await resultatDe(ExportPersonnel::exporter());
    if (!self)
        co_return;
    m_exportEnCours = false;
    if (!resultat) {
        refus(QStringLiteral("Erreur lors de l'export : ") + resultat.erreur());
        co_return;
    }
    m_dernierExport = resultat->chemin;
    SnackBarOptions options;
    options.durationMs = 0;
    options.actionLabel = QStringLiteral("Partager");
    const QString chemin = resultat->chemin;
    // Captures the path and the host, not this, so "Partager" still works after the screen state
    // is gone.
    options.onAction = [chemin, hote = m_hote] {
        if (!ExportPersonnel::partager(chemin))
            hote->message(QStringLiteral("Impossible de partager le fichier"), SnackKind::Warning);
    };
    m_hote->message(QStringLiteral("Export: ") + QString::number(resultat->nombre) + QStringLiteral(" travailleurs"),
                    SnackKind::Success, options);
}

// The card preview from the worker, the visible groups and its own group ids.
ApercuTravailleur GestionTravaileursPageState::carteDe(const ResumeTravailleur &travailleur) const
{
    return apercuDe(travailleur, m_groupesParId, groupeIdsDe(travailleur.id()));
}

// ---- Screen ----

GestionTravaileursPage::GestionTravaileursPage(QWidget *parent)
    : QWidget(parent), m_state(new GestionTravaileursPageState(HoteEcran::de(this), this))
{
    // The store reads while the screen is built; the result is shown from the event loop, once
    // the signals below are connected (actualiser at the end shows a load already done).
    m_state->initState();
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);
    auto *barre = new TitleBar(titre(), this);
    barre->ensurePolished();
    barre->setColours(Theme::primary(), Qt::white);
    barre->setBackButton();
    QToolButton *exporter = barre->addAction(QStringLiteral("download"), QStringLiteral("Exporter le personnel en Excel"));
    exporter->setObjectName(QStringLiteral("exporter"));
    // m_state as context: the connection ends with the state, and so does the lambda that uses it.
    connect(exporter, &QToolButton::clicked, m_state, [this] { lancer(m_state->exporterPersonnelExcel()); });
    m_archives = barre->addAction(QStringLiteral("visibility"), QStringLiteral("Afficher les archivés"));
    m_archives->setObjectName(QStringLiteral("archives"));
    connect(m_archives, &QToolButton::clicked, m_state, [this] { m_state->basculerArchives(); });
    QToolButton *importer = barre->addAction(QStringLiteral("upload"), QStringLiteral("Importer depuis Excel"));
    importer->setObjectName(QStringLiteral("importer"));
    connect(importer, &QToolButton::clicked, this, [this] { ouvrirImportExcel(); });
    racine->addWidget(barre);

    auto *bande = new QWidget(this);
    bande->setObjectName(QStringLiteral("bandeFiltre"));
    // The band's background is the same colour the counter paints under itself.
    bande->setStyleSheet(QStringLiteral("#bandeFiltre { background: %1; }").arg(QColor::fromRgba(fondBande).name()));
    auto *ligne = new QHBoxLayout(bande);
    ligne->setContentsMargins(12, 6, 12, 6);
    auto *icone = new Etiquette(bande);
    icone->setPixmap(materialPixmap(QStringLiteral("filter_list"), QColor::fromRgba(gris), 20));
    ligne->addWidget(icone);
    m_filtre = new QComboBox(bande);
    m_filtre->setObjectName(QStringLiteral("filtreGroupe"));
    m_filtre->setFrame(false);
    // No frame nor underline on the band; the focus still draws its border.
    m_filtre->setStyleSheet(QStringLiteral("QComboBox#filtreGroupe { border: 2px solid transparent; background: transparent; }"
                                           "QComboBox#filtreGroupe:focus { border: 2px solid #1976D2; }"));
    m_filtre->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ligne->addWidget(m_filtre, 1);
    m_compteur = new Compteur(bande);
    m_compteur->setObjectName(QStringLiteral("compteur"));
    // A fixed size: a new count repaints the label alone instead of laying out the bar again.
    m_compteur->ensurePolished();
    m_compteur->setFixedSize(m_compteur->fontMetrics().horizontalAdvance(texteNombreLePlusLong()) + 4,
                             m_compteur->sizeHint().height());
    ligne->addWidget(m_compteur);
    racine->addWidget(bande);
    // activated fires only on a user choice, so the clear and setCurrentIndex in remplirFiltre
    // never change the state's filter.
    connect(m_filtre, &QComboBox::activated, this, [this](int index) {
        // "Tous les groupes" carries an empty id, which becomes no filter.
        const QString id = m_filtre->itemData(index).toString();
        m_state->setGroupeFiltre(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });

    // Page 0 is the spinner, 1 the card list, 2 the empty label; actualiser and afficherListe
    // select them by these indices.
    m_corps = new QStackedWidget(this);
    m_corps->addWidget(ProgressIndicator::centred(m_corps));
    m_liste = new ListeCartesTravailleurs(m_corps);
    m_liste->setObjectName(QStringLiteral("liste"));
    // Card buttons report a worker id and an action; lancerAction turns them into the matching
    // state task.
    connect(m_liste, &ListeCartesTravailleurs::actionDemandee, this, &GestionTravaileursPage::lancerAction);
    m_corps->addWidget(m_liste);
    auto *vide = new Etiquette(QStringLiteral("Aucun travailleur."), m_corps);
    vide->setObjectName(QStringLiteral("vide"));
    vide->setAlignment(Qt::AlignCenter);
    vide->setStyleSheet(QStringLiteral("color: " THEME_CSS_GREY500 "; font-size: 15px;"));
    m_corps->addWidget(vide);
    racine->addWidget(m_corps, 1);

    m_ajouter = boutonFlottant(this, QStringLiteral("ajouterTravailleur"), QStringLiteral("Ajouter un travailleur"),
                               QStringLiteral("person_add"), Theme::primary());
    garderBoutonFlottantDansLeCoin(m_ajouter, this);
    // No id: the form creates a new worker.
    connect(m_ajouter, &QToolButton::clicked, m_state, [this] { lancer(m_state->afficherDialogue()); });

    connect(m_state, &GestionTravaileursPageState::changed, this, &GestionTravaileursPage::actualiser);
    connect(m_state, &GestionTravaileursPageState::filtreChange, this, &GestionTravaileursPage::afficherListe);
    connect(m_state, &GestionTravaileursPageState::actionChangee, this, &GestionTravaileursPage::actualiserBoutons);
    // Shows a load that may already have ended, when its signal came before these connections.
    actualiser();
}

// Without a screen stack the import cannot open, and nothing happens.
void GestionTravaileursPage::ouvrirImportExcel()
{
    ScreenStack *pile = ScreenStack::of(this);
    if (!pile)
        return;
    // The list reloads when the import reports applied changes.
    QPointer<GestionTravaileursPageState> etat(m_state);
    // The callback may run after this page is gone; the pointer guards the state, and only a true
    // result reloads the list.
    pile->push([] { return new ImportExcelPage; }, [etat](const QVariant &resultat) {
        if (etat && resultat.toBool())
            lancer(etat->chargerDonnees());
    });
}

void GestionTravaileursPage::actualiser()
{
    const bool archives = m_state->afficherArchives();
    // The archives icon and tooltip follow the flag even while a load runs.
    m_archives->setIcon(materialIcon(archives ? QStringLiteral("visibility_off") : QStringLiteral("visibility"), Qt::white));
    m_archives->setToolTip(archives ? QStringLiteral("Masquer les archivés") : QStringLiteral("Afficher les archivés"));
    // While loading, only the spinner shows; filter and list wait for the next changed.
    if (m_state->chargement()) {
        m_corps->setCurrentIndex(0);
        return;
    }
    remplirFiltre();
    afficherListe();
    placerBoutonFlottant(m_ajouter, this);
}

// The first entry, "Tous les groupes", has empty data; each visible group follows with its colour
// dot and id.
void GestionTravaileursPage::remplirFiltre()
{
    m_filtre->clear();
    m_filtre->addItem(QStringLiteral("Tous les groupes"), QString());
    for (const GroupeFonction &g : m_state->groupes())
        m_filtre->addItem(pastille(g.argb()), TexteControle::pourAffichage(g.nom()), g.id());
    const std::optional<QString> choisi = m_state->groupeFiltre();
    // findData gives -1 when the chosen group is no longer in the list; the combo then shows the
    // first entry.
    const int index = choisi ? m_filtre->findData(*choisi) : 0;
    m_filtre->setCurrentIndex(std::max(index, 0));
}

void GestionTravaileursPage::afficherListe()
{
    QList<qsizetype> positions = m_state->positionsFiltrees();
    // The count follows the filter even during a load, from the positions of the data held.
    m_compteur->setText(GestionTravaileursPageState::texteNombre(int(positions.size())));
    if (m_state->chargement())
        return;
    // The cards are made once per load; a filter change only says which ones are shown.
    if (m_versionCartes != m_state->versionDonnees()) {
        m_liste->setDonnees(m_state->travailleurs(), m_state->groupesParId(), m_state->groupeIdsParPosition());
        // setDonnees builds fresh cards, so workers whose action still runs are held again.
        for (const ResumeTravailleur &t : m_state->travailleurs()) {
            if (m_state->actionEnCours(t.id()))
                m_liste->setTenu(t.id(), true);
        }
        m_versionCartes = m_state->versionDonnees();
    }
    // The rights of the account that draws them.
    m_liste->setSuppression(Droits::autorise(Action::SupprimerTravailleurs));
    const bool vide = positions.isEmpty();
    m_liste->setPositions(std::move(positions));
    m_corps->setCurrentIndex(vide ? 2 : 1);
}

void GestionTravaileursPage::actualiserBoutons(const QString &travailleurId)
{
    m_liste->setTenu(travailleurId, m_state->actionEnCours(travailleurId));
}

// Turns a card button into a state task for that worker.
void GestionTravaileursPage::lancerAction(const QString &travailleurId, ActionCarte action)
{
    const qsizetype position = m_state->positionDe(travailleurId);
    // A worker no longer in the loaded list gives -1 and the request is ignored.
    if (position < 0)
        return;
    // A copy, passed by value to tasks that keep it across their awaits while the list may reload.
    const ResumeTravailleur travailleur = m_state->travailleurs().at(position);
    switch (action) {
    case ActionCarte::Modifier:
        lancer(m_state->afficherDialogue(travailleur.id()));
        break;
    case ActionCarte::Archiver:
        lancer(m_state->confirmerArchivage(travailleur));
        break;
    case ActionCarte::Restaurer:
        lancer(m_state->restaurerTravailleur(travailleur));
        break;
    case ActionCarte::Supprimer:
        lancer(m_state->confirmerSuppression(travailleur));
        break;
    }
}
