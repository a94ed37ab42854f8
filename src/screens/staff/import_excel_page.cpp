/*
 * Lets a user pick a staff workbook, reads it on a worker thread, compares its rows with the
 * stored workers and applies that comparison. ImportExcelPageState holds the outcome (loading and
 * applying flags, an error text, the comparison and a version counter) and emits changed after
 * each step. ImportExcelPage listens to changed and rebuilds its comparison widgets only when the
 * version moved; otherwise it just refreshes the buttons and the error card. Each reading takes a
 * number, so an outcome that arrives after a newer reading started is dropped. The detail list is
 * flattened into (kind, index) rows that a card model paints on demand.
 */
#include "screens/staff/import_excel_page.h"

#include "database/magasin_personnel.h"
#include "services/configuration.h"
#include "services/droits.h"
#include "services/resultat.h"
#include "services/suite_ecriture.h"
#include "services/tache_lancee.h"
#include "widgets/cadre_ecran.h"
#include "widgets/card.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"
#include "widgets/progress_indicator.h"
#include "widgets/screen_stack.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/title_bar.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <exception>

namespace {

// Colours of the entry kinds (additions, changes, archivings, ambiguous). They are shared by the
// chips, the detail cards and the apply button, and kept as QRgb so they can be compile-time
// constants.
constexpr QRgb vert = 0xFF2E7D32;
constexpr QRgb orange = Theme::orange800;
constexpr QRgb rouge = 0xFFC62828;
constexpr QRgb bleu = Theme::blue800;
constexpr QRgb gris = Theme::grey600;

// A function-local static, so the hook outlives any page instance; demanderFichier returns its
// answer instead of opening a dialog whenever it is set.
std::function<QString()> &choixPourTests()
{
    static std::function<QString()> choix;
    return choix;
}

// What the worker thread hands back: the rows, or an error text set when the reader threw.
struct Lecture
{
    QList<LigneImport> lignes;
    std::optional<QString> erreur;
};

// A word-wrapped label styled by the given sheet and owned by parent.
QLabel *etiquette(const QString &texte, QWidget *parent, const QString &style)
{
    auto *label = new Etiquette(texte, parent);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

// The pixmap is rendered at the parent's device pixel ratio (1.0 without a parent) so the icon
// stays sharp on dense screens, and the label is pinned to the icon's size.
QLabel *icone(const QString &nom, QColor couleur, int taille, QWidget *parent)
{
    auto *label = new Etiquette(parent);
    label->setPixmap(materialPixmap(nom, couleur, taille, parent ? parent->devicePixelRatioF() : 1.0));
    label->setFixedSize(taille, taille);
    return label;
}

QString couleurCss(QRgb couleur)
{
    // A "#rrggbb" string for style sheets; the alpha byte is not part of it.
    return QColor::fromRgba(couleur).name();
}

QString nomAffiche(const QString &prenom, const QString &nom)
{
    // Trimmed so that a missing first name gives "X", not " X".
    return (prenom + QLatin1Char(' ') + nom).trimmed();
}

} // namespace

// ---- State ----

ImportExcelPageState::ImportExcelPageState(std::shared_ptr<HotePage> hote, QObject *parent)
    : QObject(parent), m_hote(hote ? std::move(hote) : HoteEcran::de(nullptr)), m_modeleDetails(new ModeleCartes(this))
{
}

// Flattens the comparison into rows: each non-empty section adds a header row, then one row per
// entry, indexed within that section's list. Example: 2 additions, 0 changes and 1 archiving give
// 5 rows: header, Ajout 0, Ajout 1, archive header, Archivage 0. With no comparison the model is
// emptied.
void ImportExcelPageState::remplirDetails()
{
    m_lignesDetails.clear();
    if (m_diff) {
        const auto section = [this](GenreDetail entete, GenreDetail genre, qsizetype nombre) {
            // An empty section gets no header either.
            if (nombre == 0)
                return;
            m_lignesDetails.append({entete, 0});
            for (qsizetype i = 0; i < nombre; ++i)
                m_lignesDetails.append({genre, i});
        };
        section(GenreDetail::EnteteAjouts, GenreDetail::Ajout, m_diff->ajouts.size());
        section(GenreDetail::EnteteModifications, GenreDetail::Modification, m_diff->modifications.size());
        section(GenreDetail::EnteteArchivages, GenreDetail::Archivage, m_diff->suppressions.size());
        section(GenreDetail::EnteteAmbigus, GenreDetail::Ambigu, m_diff->ambigus.size());
    }
    // The model gets only the count and a painter; it calls carteDetail per row when needed. So
    // m_lignesDetails must always match m_diff, and every change to m_diff is followed by this
    // call.
    m_modeleDetails->remplacer(int(m_lignesDetails.size()), [this](int ligne) { return carteDetail(ligne); });
}

CartePeinte ImportExcelPageState::carteDetail(int ligne) const
{
    // The index reads into the list of m_diff named by the kind, which is why rows are rebuilt
    // whenever m_diff changes.
    const auto [genre, i] = m_lignesDetails.at(ligne);
    CartePeinte carte;
    // A header card: a bold coloured title at size 15, with no icon.
    const auto entete = [&](const QString &titre, QRgb couleur) {
        carte.entete = true;
        carte.titre = CartePeinte::Texte(titre, QColor::fromRgba(couleur), true, 15);
        return carte;
    };
    // A light card of one entry: icon, title (and its tag), the subtitle's lines.
    const auto entree = [&](const QString &icone, QRgb couleur, const QString &titre, const QString &sousTitre) {
        carte.icone = icone;
        carte.couleurIcone = QColor::fromRgba(couleur);
        // The card's background is the kind's colour at 8% opacity.
        carte.fond = Theme::withOpacity(QColor::fromRgba(couleur), 0.08);
        carte.titre = CartePeinte::Texte(titre, {}, true, 14);
        // Each line of the subtitle becomes a grey size-12 line on the card; an empty subtitle
        // adds none.
        if (!sousTitre.isEmpty())
            for (const QString &l : sousTitre.split(QLatin1Char('\n')))
                carte.lignes.append(CartePeinte::Texte(l, QColor(Theme::grey700), false, 12));
        return carte;
    };
    switch (genre) {
    case GenreDetail::EnteteAjouts:
        return entete(QStringLiteral("Nouveaux travailleurs"), vert);
    case GenreDetail::EnteteModifications:
        return entete(QStringLiteral("Modifications"), orange);
    case GenreDetail::EnteteArchivages:
        return entete(QStringLiteral("À archiver (absents du fichier)"), rouge);
    case GenreDetail::Ajout: {
        const DiffAjout &a = m_diff->ajouts.at(i);
        QStringList parties;
        // The company shows only when present and non-empty, and groups are joined by " / ". The
        // two parts are joined by " · ", so company S with groups A and B gives "S · A / B".
        if (a.societe && !a.societe->isEmpty())
            parties << *a.societe;
        if (!a.groupes.isEmpty())
            parties << a.groupes.join(QStringLiteral(" / "));
        entree(QStringLiteral("person_add"), vert, nomAffiche(a.prenom, a.nom), parties.join(QStringLiteral(" · ")));
        // Tagged when the file row asks for an account.
        if (a.creerCompte)
            carte.etiquettes.append({QStringLiteral("compte"), QColor::fromRgba(bleu)});
        return carte;
    }
    case GenreDetail::Modification: {
        const DiffModification &m = m_diff->modifications.at(i);
        // Each change text gets its own line on the card.
        return entree(QStringLiteral("edit"), orange, m.travailleur.prenom() + QLatin1Char(' ') + m.travailleur.nom(),
                      m.changements.join(QLatin1Char('\n')));
    }
    case GenreDetail::Archivage: {
        const DiffSuppression &d = m_diff->suppressions.at(i);
        return entree(QStringLiteral("archive"), rouge, d.travailleur.prenom() + QLatin1Char(' ') + d.travailleur.nom(),
                      d.groupes.join(QStringLiteral(" / ")));
    }
    case GenreDetail::EnteteAmbigus:
        return entete(QStringLiteral("Homonymes ambigus (non importés)"), gris);
    case GenreDetail::Ambigu: {
        const DiffAmbigu &a = m_diff->ambigus.at(i);
        const qsizetype n = a.travailleurs.size();
        // The wording follows the counts: 2 lines and 3 workers give "2 lignes du fichier pour 3
        // travailleurs de ce nom : …", while 1 and 1 use the singular forms.
        QStringList texte{(a.lignes == 1 ? QStringLiteral("1 ligne du fichier") : QStringLiteral("%1 lignes du fichier").arg(a.lignes))
                          + (n == 1 ? QStringLiteral(" pour 1 travailleur de ce nom") : QStringLiteral(" pour %1 travailleurs de ce nom").arg(n))
                          + QStringLiteral(" : impossible de savoir qui est qui, rien n'est changé")};
        // Which stored workers are meant, so that the file can be put right.
        for (qsizetype k = 0; k < n; ++k) {
            // value(k) gives an empty list when groups is shorter than workers, and that shows as
            // "sans groupe".
            const QStringList groupes = a.groupes.value(k);
            const std::optional<QString> societe = a.travailleurs.at(k).societe();
            texte << QStringLiteral("Enregistré : ")
                         + (groupes.isEmpty() ? QStringLiteral("sans groupe") : groupes.join(QStringLiteral(" / ")))
                         + QStringLiteral(" · ")
                         + (societe && !societe->isEmpty() ? *societe : QStringLiteral("sans société"));
        }
        return entree(QStringLiteral("help_outline"), gris, nomAffiche(a.prenom, a.nom), texte.join(QLatin1Char('\n')));
    }
    }
    // Reached only for a kind outside the switch; it returns an empty card.
    return carte;
}

void ImportExcelPageState::setChoixFichierPourTests(std::function<QString()> choix)
{
    // Kept in the shared static; an empty function brings the dialog back.
    choixPourTests() = std::move(choix);
}

bool ImportExcelPageState::peutImporter()
{
    // Static and evaluated on each call, so it reflects the account at that moment.
    return Droits::autorise(Action::ImporterPersonnel);
}

QString ImportExcelPageState::refusDroits()
{
    return QStringLiteral("Seuls les administrateurs et les comptes qui voient tous les groupes peuvent importer "
                          "le personnel : le fichier archive les travailleurs qui n’y figurent pas.");
}

QString ImportExcelPageState::questionArchivage(int nombre)
{
    // 1 gives the singular question; 3 gives "Archiver 3 travailleurs absents du fichier ?".
    if (nombre == 1)
        return QStringLiteral("Archiver 1 travailleur absent du fichier ?");
    return QStringLiteral("Archiver %1 travailleurs absents du fichier ?").arg(nombre);
}

const QStringList &ImportExcelPageState::aideColonnes()
{
    // Built on first call and shared. The empty QString becomes a blank line when the page joins
    // the lines with '\n'.
    static const QStringList lignes = {
        QStringLiteral("1. Société : texte libre (optionnel)."),
        QStringLiteral("2. Département / Groupes : un ou plusieurs groupes séparés par \"/\" (ex: \"Abattoir / Nettoyage\")."),
        QStringLiteral("   Valeur spéciale : \"PARTOUT\" = assigne le travailleur à tous les groupes."),
        QStringLiteral("3. Statut : texte libre (optionnel)."),
        QStringLiteral("4. Nom : obligatoire (si vide, la ligne est ignorée)."),
        QStringLiteral("5. Prénom : optionnel mais conseillé."),
        QStringLiteral("6. Créer un compte : pour OUI -> \"oui\", \"o\", \"x\", \"1\", \"yes\", \"y\"."),
        QStringLiteral("   Toute autre valeur (ou vide) = pas de compte."),
        QStringLiteral("7. Validité CI : date (optionnel)."),
        QStringLiteral("8. Début demande A1 : date (optionnel)."),
        QStringLiteral("9. Fin demande A1 : date (optionnel)."),
        QStringLiteral("10. Début document A1 : date (optionnel)."),
        QStringLiteral("11. Fin document A1 : date (optionnel)."),
        QStringLiteral("12. Numéro LIMOSA : texte libre (optionnel)."),
        QStringLiteral("13. Début LIMOSA : date (optionnel)."),
        QStringLiteral("14. Fin LIMOSA : date (optionnel)."),
        QStringLiteral("15. Contrat signé : OUI -> \"oui\", \"o\", \"x\", \"1\", \"yes\", \"y\", \"true\", \"signé\", \"signe\"."),
        QStringLiteral("   NON -> \"non\", \"n\", \"0\", \"no\", \"false\"."),
        QStringLiteral("16. Début contrat : date (optionnel)."),
        QStringLiteral("17. Fin contrat : date (optionnel)."),
        QString(),
        QStringLiteral("Formats de date acceptés : yyyy-MM-dd, dd/MM/yyyy, d/M/yyyy, dd-MM-yyyy, d-M-yyyy."),
        QStringLiteral("En mise à jour Excel : une cellule vide supprime la valeur existante pour ce champ."),
    };
    return lignes;
}

QCoro::Task<QString> ImportExcelPageState::demanderFichier()
{
    // Tests get their answer without any window.
    if (choixPourTests())
        co_return choixPourTests()();
    // The dialog is parented to the host page's window when there is one, so it is modal to it;
    // otherwise it is top-level.
    QWidget *fenetre = m_hote->page() ? m_hote->page()->window() : nullptr;
    // A QPointer, because the parent can delete the dialog while the coroutine waits; it is tested
    // right after the wait.
    QPointer<QFileDialog> dialogue = new QFileDialog(fenetre, QStringLiteral("Choisir un fichier Excel"), QDir::homePath(),
                                                     QStringLiteral("Classeurs Excel (*.xlsx)"));
    dialogue->setFileMode(QFileDialog::ExistingFile);
    dialogue->setAcceptMode(QFileDialog::AcceptOpen);
    // Open, not exec: the event loop and the screen go on while the dialog is shown.
    dialogue->open();
    // Waits for finished(int), whose argument is the dialog's result code.
    const auto resultat = co_await qCoro(dialogue.data(), &QFileDialog::finished);
    // A dialog destroyed during the wait counts as cancelled.
    if (!dialogue)
        co_return QString();
    const QStringList choisis = dialogue->selectedFiles();
    // Deferred deletion, after the selection has been read.
    dialogue->deleteLater();
    // Rejected, or nothing selected: the empty path means cancelled.
    if (resultat != QDialog::Accepted || choisis.isEmpty())
        co_return QString();
    co_return choisis.first();
}

QCoro::Task<void> ImportExcelPageState::choisirFichier()
{
    // The state can be destroyed while the picker is open; self then turns null.
    QPointer<ImportExcelPageState> self(this);
    // The previous outcome goes even when the picker is then cancelled.
    ++m_derniereLecture;
    m_erreur.reset();
    m_diff.reset();
    // Together with the increment above, this makes any reading still in flight drop its outcome.
    // The version bump makes the page remove the comparison it shows.
    ++m_versionDiff;
    remplirDetails();
    Q_EMIT changed();
    // A failure, a cancel or a destroyed state ends here with nothing else changed.
    const Resultat<QString> chemin = co_await resultatDe(demanderFichier());
    if (!self || !chemin || chemin->isEmpty())
        co_return;
    // lireFichier takes its own, newer reading number.
    co_await lireFichier(chemin.valeur());
}

QCoro::Task<DiffResult> ImportExcelPageState::calculerDiff(QList<LigneImport> lignes)
{
    // Errors from the store are not caught here; lireFichier receives them through resultatDe.
    co_return co_await ImportPersonnel::calculerDiff(std::move(lignes));
}

QCoro::Task<void> ImportExcelPageState::lireFichier(QString chemin)
{
    QPointer<ImportExcelPageState> self(this);
    // Every later choisirFichier or lireFichier bumps m_derniereLecture. Example: reading 3 ends
    // after reading 4 started, 3 != 4, so it returns without touching anything and leaves
    // m_loading to reading 4.
    const quint64 numero = ++m_derniereLecture;
    m_erreur.reset();
    m_diff.reset();
    ++m_versionDiff;
    remplirDetails();
    // While loading, the page disables the file button.
    m_loading = true;
    Q_EMIT changed();

    // The workbook is inflated and parsed away from the screen's thread.
    const Lecture lecture = co_await QtConcurrent::run([chemin] {
        Lecture resultat;
        try {
            resultat.lignes = lireClasseurPersonnel(chemin);
        } catch (const ErreurClasseur &e) {
            resultat.erreur = e.message();
        } catch (const std::exception &e) {
            // The reader throws its own error or a standard one (memory), nothing else.
            resultat.erreur = QStringLiteral("Erreur de lecture: ") + QString::fromUtf8(e.what());
        }
        return resultat;
    });
    // After each wait the state may be gone or superseded, so both are checked before any member
    // is touched.
    if (!self || numero != m_derniereLecture)
        co_return;

    std::optional<DiffResult> diff;
    std::optional<QString> erreur = lecture.erreur;
    if (!erreur) {
        // A second wait, so the same two checks follow it.
        Resultat<DiffResult> calcul = co_await resultatDe(calculerDiff(lecture.lignes));
        if (!self || numero != m_derniereLecture)
            co_return;
        // A failed comparison becomes an error text with the same prefix as a reading error.
        if (calcul)
            diff = std::move(calcul).valeur();
        else
            erreur = QStringLiteral("Erreur de lecture: ") + calcul.erreur();
    }
    // The whole outcome is published together: error, comparison, version bump, details and
    // loading off, then a single changed.
    m_erreur = erreur;
    m_diff = diff;
    ++m_versionDiff;
    remplirDetails();
    m_loading = false;
    Q_EMIT changed();
}

QCoro::Task<void> ImportExcelPageState::appliquerDiff()
{
    // A second click is ignored while writing or while the archiving question is open; so are a
    // missing comparison and one with nothing to change.
    if (m_applying || m_confirmation || !m_diff || !m_diff->hasChanges())
        co_return;
    QPointer<ImportExcelPageState> self(this);
    // Rights are checked before anything is asked or written.
    if (!peutImporter()) {
        m_erreur = refusDroits();
        Q_EMIT changed();
        co_return;
    }
    // The one applied, whatever is picked meanwhile.
    const DiffResult diff = *m_diff;
    // A local copy of the host is used after the awaits below, including once this state is gone.
    const std::shared_ptr<HotePage> hote = m_hote;
    // The question is asked only when there are archivings and a host is present; without a host
    // the archivings are applied without asking.
    if (!diff.suppressions.isEmpty() && hote->present()) {
        // Set during the question, so the guard above turns away a second click.
        m_confirmation = true;
        const bool oui = co_await hote->confirmer(QStringLiteral("Archivages"),
                                                  questionArchivage(int(diff.suppressions.size())),
                                                  QStringLiteral("Archiver"), TonConfirmation::Attention);
        if (!self)
            co_return;
        m_confirmation = false;
        // A refusal writes nothing and leaves the comparison shown.
        if (!oui)
            co_return;
        // The account may have changed while the question was shown.
        if (!peutImporter()) {
            m_erreur = refusDroits();
            Q_EMIT changed();
            co_return;
        }
    }
    m_applying = true;
    m_erreur.reset();
    Q_EMIT changed();

    std::optional<QString> motDePasse;
    try {
        motDePasse = Configuration::instance().comptes.motDePasseComptePersonnel;
    } catch (const std::exception &) {
        motDePasse.reset(); // reported as accounts not created
    }
    // The plan is built from the local copy. On failure m_applying is cleared and the store's text
    // is shown, and the comparison stays so the user can try again.
    const Resultat<MagasinPersonnel::BilanImport> applique = co_await resultatDe(
        MagasinPersonnel::instance().appliquerImportPersonnel(ImportPersonnel::plan(diff, motDePasse)));
    if (!applique) {
        // self is checked only at this point, because members are touched next.
        if (!self)
            co_return;
        m_applying = false;
        m_erreur = QStringLiteral("Les changements n’ont pas été appliqués (") + applique.erreur()
                   + QStringLiteral(") : rien n’a été modifié.");
        Q_EMIT changed();
        co_return;
    }
    const MagasinPersonnel::BilanImport &bilan = applique.valeur();

    // The writes are in; the push goes on even when the screen has been left.
    co_await apresEcriture(Ecriture::AppliquerImportPersonnel);
    // When the state is gone, no message is shown and nothing is closed.
    if (!self)
        co_return;
    m_applying = false;
    Q_EMIT changed();
    // Without a host, the screen stays as it is and shows no message.
    if (!hote->present())
        co_return;
    const QString texte = ImportPersonnel::texteBilan(diff);
    const QString comptes = ImportPersonnel::texteComptesNonCrees(bilan.comptesNonCrees);
    SnackBarOptions options;
    // With every account created, a success message shows for 4 s. Otherwise a warning with both
    // texts joined by " — " shows for 10 s.
    if (comptes.isEmpty()) {
        options.durationMs = 4000;
        hote->message(texte, SnackKind::Success, options);
    } else {
        options.durationMs = 10000;
        hote->message(texte + QStringLiteral(" — ") + comptes, SnackKind::Warning, options);
    }
    // Closes with true so the caller knows changes were applied.
    hote->fermer(true);
}

QWidget *ImportExcelPageState::buildDiffChip(const QString &nomIcone, QColor couleur, const QString &texte,
                                             QWidget *parent)
{
    // An icon above a bold coloured count, centred; the object names let tests find the chip and
    // its text.
    auto *puce = new QWidget(parent);
    puce->setObjectName(QStringLiteral("compteur"));
    auto *colonne = new QVBoxLayout(puce);
    colonne->setContentsMargins(0, 0, 0, 0);
    colonne->setSpacing(4);
    colonne->addWidget(icone(nomIcone, couleur, 24, puce), 0, Qt::AlignHCenter);
    auto *libelle = etiquette(texte, puce, QStringLiteral("color: %1; font-weight: bold;").arg(couleur.name()));
    libelle->setObjectName(QStringLiteral("texteCompteur"));
    libelle->setAlignment(Qt::AlignHCenter);
    colonne->addWidget(libelle);
    return puce;
}

QWidget *ImportExcelPageState::buildDiffSummary(QWidget *parent) const
{
    auto *carte = new Card(parent, 1);
    carte->setObjectName(QStringLiteral("resume"));
    auto *ligne = new QHBoxLayout;
    ligne->setContentsMargins(12, 12, 12, 12);
    const DiffResult vide;
    // With no comparison, a default DiffResult gives zero counts. Ambiguous entries are not
    // counted here.
    const DiffResult &d = m_diff ? *m_diff : vide;
    ligne->addWidget(buildDiffChip(QStringLiteral("person_add"), QColor::fromRgba(vert),
                                   QString::number(d.ajouts.size()) + QStringLiteral(" ajouts"), carte), 1);
    ligne->addWidget(buildDiffChip(QStringLiteral("edit"), QColor::fromRgba(orange),
                                   QString::number(d.modifications.size()) + QStringLiteral(" modifs"), carte), 1);
    ligne->addWidget(buildDiffChip(QStringLiteral("archive"), QColor::fromRgba(rouge),
                                   QString::number(d.suppressions.size()) + QStringLiteral(" archivages"), carte), 1);
    carte->contentLayout()->addLayout(ligne);
    return carte;
}

QWidget *ImportExcelPageState::buildDiffDetails(QWidget *parent) const
{
    // The view paints over the state's model, which remplirDetails refills.
    auto *vue = new VueCartes(parent);
    vue->setObjectName(QStringLiteral("details"));
    vue->setModele(m_modeleDetails);
    return vue;
}

// ---- Screen ----

ImportExcelPage::ImportExcelPage(QWidget *parent) : QWidget(parent), m_state(new ImportExcelPageState(HoteEcran::de(this), this))
{
    // cadreEcran builds the screen frame and returns its root layout and title bar.
    const auto [racine, barre] = cadreEcran(this, titre(), Theme::primary());

    auto *corps = new QWidget(this);
    auto *colonne = new QVBoxLayout(corps);
    colonne->setContentsMargins(16, 16, 16, 16);
    colonne->setSpacing(12);

    // Explanation.
    auto *explication = new Card(corps, 0);
    explication->setObjectName(QStringLiteral("explication"));
    explication->setBackground(QColor(0xE3, 0xF2, 0xFD));
    auto *contenu = new QVBoxLayout;
    contenu->setContentsMargins(12, 12, 12, 12);
    contenu->setSpacing(4);
    auto *entete = new QHBoxLayout;
    entete->setSpacing(8);
    entete->addWidget(icone(QStringLiteral("info"), QColor::fromRgba(bleu), 20, explication));
    entete->addWidget(etiquette(QStringLiteral("Mise à jour différentielle"), explication, QStringLiteral("font-weight: bold;")), 1);
    contenu->addLayout(entete);
    contenu->addWidget(etiquette(QStringLiteral("Compare le fichier Excel avec les données existantes. Les archivés sont ignorés."),
                                 explication, QStringLiteral("color: %1; font-size: 12px;").arg(couleurCss(bleu))));
    contenu->addWidget(etiquette(QStringLiteral("Format attendu : 2 lignes d’en-tête, données à partir de la ligne 3."),
                                 explication, QStringLiteral("color: %1; font-size: 12px;").arg(couleurCss(gris))));
    // A checkable button that shows or hides the column help; its arrow points right when closed
    // and down when open.
    auto *deplier = new QToolButton(explication);
    deplier->setObjectName(QStringLiteral("detailColonnes"));
    deplier->setText(QStringLiteral("Voir le détail colonne par colonne"));
    deplier->setCheckable(true);
    deplier->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    deplier->setArrowType(Qt::RightArrow);
    deplier->setAutoRaise(true);
    deplier->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(couleurCss(gris)));
    contenu->addWidget(deplier);
    auto *aide = etiquette(ImportExcelPageState::aideColonnes().join(QLatin1Char('\n')), explication,
                           QStringLiteral("color: %1; font-size: 12px;").arg(couleurCss(gris)));
    aide->setObjectName(QStringLiteral("aideColonnes"));
    // Plain text, so the quotes and symbols in the help are never read as rich text.
    aide->setTextFormat(Qt::PlainText);
    aide->setTextInteractionFlags(Qt::TextSelectableByMouse);
    aide->hide();
    contenu->addWidget(aide);
    connect(deplier, &QToolButton::toggled, aide, [deplier, aide](bool ouvert) {
        deplier->setArrowType(ouvert ? Qt::DownArrow : Qt::RightArrow);
        aide->setVisible(ouvert);
    });
    explication->contentLayout()->addLayout(contenu);
    colonne->addWidget(explication);

    m_fichier = new QPushButton(materialIcon(QStringLiteral("upload_file"), Qt::white),
                                QStringLiteral("Choisir un fichier Excel (.xlsx)"), corps);
    m_fichier->setObjectName(QStringLiteral("choisirFichier"));
    m_fichier->setFixedHeight(44);
    ModalDialog::styleButton(m_fichier, ModalDialog::ButtonStyle::Filled);
    // m_state is the context object, so the connection ends with the state; the task is handed to
    // lancer.
    connect(m_fichier, &QPushButton::clicked, m_state, [this] { lancer(m_state->choisirFichier()); });
    colonne->addWidget(m_fichier);

    auto *carteErreur = new Card(corps, 0);
    // Hidden until the state holds an error; actualiser shows and fills it.
    m_carteErreur = carteErreur;
    carteErreur->setObjectName(QStringLiteral("carteErreur"));
    carteErreur->setBackground(QColor(0xFF, 0xEB, 0xEE));
    auto *ligneErreur = new QHBoxLayout;
    ligneErreur->setContentsMargins(12, 12, 12, 12);
    ligneErreur->setSpacing(8);
    ligneErreur->addWidget(icone(QStringLiteral("error"), QColor::fromRgba(rouge), 24, carteErreur), 0, Qt::AlignTop);
    m_texteErreur = etiquette(QString(), carteErreur, QStringLiteral("color: %1;").arg(couleurCss(rouge)));
    m_texteErreur->setObjectName(QStringLiteral("texteErreur"));
    m_texteErreur->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ligneErreur->addWidget(m_texteErreur, 1);
    carteErreur->contentLayout()->addLayout(ligneErreur);
    carteErreur->hide();
    colonne->addWidget(carteErreur);

    // The comparison widgets built by actualiser go into this layout with stretch 1.
    m_zoneDiff = new QVBoxLayout;
    m_zoneDiff->setSpacing(12);
    colonne->addLayout(m_zoneDiff, 1);
    colonne->addStretch(0);
    racine->addWidget(corps, 1);

    // Every state change refreshes the screen; the direct call sets the initial look.
    connect(m_state, &ImportExcelPageState::changed, this, &ImportExcelPage::actualiser);
    actualiser();
}

void ImportExcelPage::actualiser()
{
    // The file button is off while a reading runs, so the screen cannot start a second reading.
    m_fichier->setEnabled(!m_state->loading());
    m_carteErreur->setVisible(m_state->erreur().has_value());
    m_texteErreur->setText(m_state->erreur().value_or(QString()));

    // m_versionAffichee starts empty, so the first call always compares unequal; flag-only changes
    // keep the same version and skip the rebuild.
    if (m_versionAffichee != m_state->versionDiff()) {
        m_versionAffichee = m_state->versionDiff();
        if (m_contenuDiff) {
            // Hidden at once but deleted later, because this can run inside a click on a button
            // that belongs to m_contenuDiff. m_appliquer is one of its children, so it is cleared
            // too.
            m_contenuDiff->hide();
            m_contenuDiff->deleteLater();
            m_contenuDiff = nullptr;
            m_appliquer = nullptr;
        }
        if (const auto &diff = m_state->diff()) {
            m_contenuDiff = new QWidget(this);
            auto *colonne = new QVBoxLayout(m_contenuDiff);
            colonne->setContentsMargins(0, 0, 0, 0);
            colonne->setSpacing(12);
            colonne->addWidget(m_state->buildDiffSummary(m_contenuDiff));
            colonne->addWidget(m_state->buildDiffDetails(m_contenuDiff), 1);
            // Three outcomes: changes give an apply button; no changes and no ambiguities give the
            // "no difference" card; ambiguities alone give neither, and the details list them.
            if (diff->hasChanges()) {
                m_appliquer = new QPushButton(m_contenuDiff);
                m_appliquer->setObjectName(QStringLiteral("appliquer"));
                m_appliquer->setFixedHeight(48);
                m_appliquer->setStyleSheet(QStringLiteral(
                    "QPushButton { background: %1; color: white; border: none; border-radius: 8px; font-weight: 600; }"
                    "QPushButton:disabled { background: %2; color: white; }")
                                               .arg(couleurCss(vert), Theme::withOpacity(QColor::fromRgba(vert), 0.55).name(QColor::HexArgb)));
                // A layout inside the button puts a spinner at its left edge, over the button's
                // own content.
                auto *rang = new QHBoxLayout(m_appliquer);
                rang->setContentsMargins(16, 0, 16, 0);
                auto *tourne = new ProgressIndicator(m_appliquer, 18);
                tourne->setObjectName(QStringLiteral("progression"));
                tourne->setColour(Qt::white);
                tourne->setStrokeWidth(2);
                tourne->hide();
                rang->addWidget(tourne);
                rang->addStretch(1);
                connect(m_appliquer, &QPushButton::clicked, m_state, [this] { lancer(m_state->appliquerDiff()); });
                colonne->addWidget(m_appliquer);
            } else if (diff->ambigus.isEmpty()) {
                auto *aucune = new Card(m_contenuDiff, 0);
                aucune->setObjectName(QStringLiteral("aucuneDifference"));
                aucune->setBackground(QColor(0xE8, 0xF5, 0xE9));
                auto *ligne = new QHBoxLayout;
                ligne->setContentsMargins(12, 12, 12, 12);
                ligne->addWidget(icone(QStringLiteral("check_circle"), QColor::fromRgba(vert), 24, aucune));
                ligne->addWidget(etiquette(QStringLiteral("Aucune différence détectée."), aucune,
                                           QStringLiteral("color: %1;").arg(couleurCss(vert))), 1);
                aucune->contentLayout()->addLayout(ligne);
                colonne->addWidget(aucune);
            }
            m_zoneDiff->addWidget(m_contenuDiff, 1);
        }
    }

    // Refreshed on every call, not only after a rebuild, because the applying flag and rights
    // change without a new comparison.
    if (m_appliquer) {
        const bool enCours = m_state->applying();
        const bool permis = ImportExcelPageState::peutImporter();
        m_appliquer->setEnabled(!enCours && permis);
        m_appliquer->setToolTip(permis ? QString() : ImportExcelPageState::refusDroits());
        m_appliquer->setText(enCours ? QStringLiteral("Mise à jour...") : QStringLiteral("Appliquer les changements"));
        m_appliquer->setIcon(enCours ? QIcon() : materialIcon(QStringLiteral("sync"), Qt::white));
        if (auto *tourne = m_appliquer->findChild<ProgressIndicator *>(QStringLiteral("progression")))
            tourne->setVisible(enCours);
    }
}
