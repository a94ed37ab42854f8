// Every screen of the registry, in a real window: each control that takes the focus shows it,
// and a group's or a worker's name carrying direction controls is never shown reordered.
#include "database/database_helper.h"
#include "models/texte_controle.h"
#include "screens/clocking/bovins_page.h"
#include "screens/clocking/dialogue_travailleur.h"
#include "screens/clocking/feuille_pointage.h"
#include "screens/home/accueil_drawer.h"
#include "screens/home/formulaire_contact.h"
#include "screens/leave/jours_feries_page.h"
#include "screens/leave/planning_absences_page.h"
#include "screens/registre_ecrans.h"
#include "screens/settings/dialogue_ligne.h"
#include "screens/settings/parametres_page.h"
#include "screens/shell/tavelin_app.h"
#include "screens/staff/admin_utilisateurs_page.h"
#include "screens/staff/formulaire_travailleur.h"
#include "services/auth_service.h"
#include "services/configuration.h"
#include "services/dev_mode.h"
#include "services/sync_engine.h"
#include "support/await.h"
#include "support/environnement_test.h"
#include "support/fake_sync_serveur.h"
#include "support/ordre_focus.h"
#include "support/ecrans_test.h"
#include "widgets/chip.h"
#include "widgets/grille_mois.h"
#include "widgets/screen_stack.h"
#include "widgets/theme.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTabBar>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAbstractScrollArea>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <typeinfo>

namespace {

// Shown as stored, "Équipe exe.txt": what a reordered name would look like.
const QString groupeBidi = QStringLiteral("Équipe \u202Etxt.exe\u202C");
const QString nomBidi = QStringLiteral("Dupont \u202Etxt.exe\u202C");
// A company the settings' list no longer holds: the worker form adds it as an entry of its own.
const QString societeBidi = QStringLiteral("Viandes \u202Etxt.exe\u202C");

GroupeFonction groupe0()
{
    return GroupeFonction(QStringLiteral("groupe-0"), groupeBidi, QStringLiteral("FF2196F3"));
}

Travailleur travailleur0()
{
    return Travailleur(QStringLiteral("travailleur-0"), nomBidi, QStringLiteral("Jean"), QStringLiteral("groupe-0"),
                       societeBidi, societeBidi);
}

UtilisateurApp administrateur()
{
    return UtilisateurApp(QStringLiteral("admin-1"), QStringLiteral("chef"), AuthService::hashMotDePasse("x"),
                          {.estAdmin = true, .estApprobateurConges = true});
}

UtilisateurApp comptePersonnel()
{
    return UtilisateurApp(QStringLiteral("perso-1"), QStringLiteral("perso"), AuthService::hashMotDePasse("x"),
                          {.estComptePersonnel = true, .travailleurId = QStringLiteral("travailleur-0")});
}

void ouvrirFeuille(TavelinApp &f) { test::toucherCarte(f, QStringLiteral("travailleur-0")); }

// A form of the absences' planning, over the screen's own state.
std::function<void(TavelinApp &)>
formulairePlanning(std::function<ModalDialog *(const PlanningAbsencesPageState &)> fabrique)
{
    return [fabrique](TavelinApp &f) {
        auto *page = qobject_cast<PlanningAbsencesPage *>(f.stack()->top());
        QVERIFY(page);
        fabrique(*page->state())->open(page);
    };
}

// A screen of the registry, and what opens over it once it has loaded (a drawer, a sheet, a
// dialog, another tab), if anything.
struct Cas
{
    QByteArray nom;
    Ecran ecran;
    std::function<void(TavelinApp &)> action;
    // Shows a group's or a worker's name in a widget's text (the names' test is not over an
    // empty screen).
    bool montreNoms = false;
};

QList<Cas> cas()
{
    QList<Cas> liste;
    for (Ecran e : RegistreEcrans::tous())
        liste.append({"écran " + QByteArray::number(int(e)), e, {},
                      e == Ecran::gestionTravailleurs || e == Ecran::nonEnOrdre || e == Ecran::espacePersonnel});
    liste.append({"accueil, tiroir", Ecran::accueil, [](TavelinApp &f) { test::cliquer(f, "menu"); }});
    liste.append({"pointage du groupe, feuille", Ecran::travailleursDuGroupe, ouvrirFeuille});
    liste.append({"pointage manuel, feuille", Ecran::pointageManuel, ouvrirFeuille});
    liste.append({"pointage du groupe, travailleur", Ecran::travailleursDuGroupe, [](TavelinApp &f) {
                      auto *etat = new DialogueTravailleurState(groupe0(), travailleur0());
                      test::await(etat->chargerListes());
                      (new DialogueTravailleur(f.stack()->top(), etat))->open(f.stack()->top());
                  },
                  true});
    liste.append({"gestion des travailleurs, fiche", Ecran::gestionTravailleurs, [](TavelinApp &f) {
                      auto *etat = new FormulaireTravailleurState({groupe0()}, QStringLiteral("travailleur-0"));
                      QVERIFY(test::await(etat->charger()));
                      (new FormulaireTravailleur(f.stack()->top(), etat))->open(f.stack()->top());
                  },
                  true});
    liste.append({"utilisateurs, compte", Ecran::gestionUtilisateurs, [](TavelinApp &f) {
                      auto *formulaire = new FormulaireCompte(std::nullopt, {groupe0()});
                      formulaire->open(f.stack()->top());
                      QTest::qWait(50);
                      QCheckBox *tous = formulaire->caseTousGroupes();
                      QVERIFY(tous);
                      if (tous->isChecked())
                          tous->click();
                  },
                  true});
    for (const char *destination : {"destination_1", "destination_2"})
        liste.append({QByteArray("espace personnel, ") + destination, Ecran::espacePersonnel,
                      [destination](TavelinApp &f) { test::cliquer(f, destination); }});
    // Today's absence lists its worker among those already absent.
    liste.append({"planning, jour", Ecran::absences, formulairePlanning([](const PlanningAbsencesPageState &etat) {
                      return new FormulaireJour(etat, DevMode::instance().aujourdhui());
                  }),
                  true});
    liste.append({"planning, absence", Ecran::absences, formulairePlanning([](const PlanningAbsencesPageState &etat) {
                      return new FormulaireAbsence(etat, std::nullopt);
                  }),
                  true});
    return liste;
}

QString decrire(const QWidget *w)
{
    QString texte;
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        texte = b->text().isEmpty() ? b->toolTip() : b->text();
    return QStringLiteral("%1 \"%2\" (%3)").arg(QString::fromLatin1(w->metaObject()->className()), w->objectName(), texte);
}

// What the window shows as text, each with the widget that shows it: labels, buttons,
// tooltips, a list's or a combo's items.
QList<std::pair<QString, QString>> textesVisibles(const QWidget &fenetre)
{
    QList<std::pair<QString, QString>> textes;
    for (const QWidget *w : fenetre.findChildren<QWidget *>()) {
        if (!w->isVisibleTo(&fenetre))
            continue;
        const auto montre = [&textes, w](const QString &t) { textes.append({decrire(w), t}); };
        montre(w->toolTip());
        if (auto *l = qobject_cast<const QLabel *>(w))
            montre(l->text());
        // A chip paints its text through the display helper itself.
        if (auto *b = qobject_cast<const QAbstractButton *>(w); b && !qobject_cast<const Chip *>(w))
            montre(b->text());
        if (auto *c = qobject_cast<const QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                montre(c->itemText(i));
        // The items the toolkit's own delegate draws as they are; a delegate of ours draws them
        // through the display helper.
        auto *v = qobject_cast<const QAbstractItemView *>(w);
        const QAbstractItemDelegate *delegue = v ? v->itemDelegate() : nullptr;
        if (v && v->model() && delegue && typeid(*delegue) == typeid(QStyledItemDelegate)) {
            const QAbstractItemModel *m = v->model();
            for (int ligne = 0; ligne < std::min(m->rowCount(v->rootIndex()), 200); ++ligne)
                for (int colonne = 0; colonne < m->columnCount(v->rootIndex()); ++colonne) {
                    const QModelIndex i = m->index(ligne, colonne, v->rootIndex());
                    montre(i.data(Qt::DisplayRole).toString());
                    montre(i.data(Qt::ToolTipRole).toString());
                }
        }
    }
    return textes;
}

// A form and its fields (object name, label): each label stays in sight once its field is filled.
struct Formulaire
{
    Cas cas;
    QList<std::pair<QString, QString>> champs;
};

QList<Formulaire> formulaires()
{
    const QList<std::pair<QString, QString>> motDePasse{
        {QStringLiteral("ancien"), QStringLiteral("Ancien mot de passe")},
        {QStringLiteral("nouveau"), QStringLiteral("Nouveau mot de passe")},
        {QStringLiteral("confirmation"), QStringLiteral("Confirmer le nouveau mot de passe")}};
    const auto surLaPile = [](std::function<ModalDialog *()> fabrique) {
        return [fabrique](TavelinApp &f) { fabrique()->open(f.stack()->top()); };
    };
    return {
        {{"connexion", Ecran::connexion, {}},
         {{QStringLiteral("login"), QStringLiteral("Identifiant")},
          {QStringLiteral("motDePasse"), QStringLiteral("Mot de passe")}}},
        {{"espace personnel, mot de passe", Ecran::espacePersonnel,
          [](TavelinApp &f) { test::cliquer(f, "destination_2"); }},
         motDePasse},
        {{"paramètres, mot de passe", Ecran::parametres, surLaPile([] { return new DialogueMotDePasse; })},
         motDePasse},
        {{"heure d'un pointage", Ecran::travailleursDuGroupe,
          surLaPile([] { return new SaisieHeureDialog(QTime(7, 5)); })},
         {{QStringLiteral("HH"), QStringLiteral("HH")}, {QStringLiteral("MM"), QStringLiteral("MM")}}},
        {{"compte existant", Ecran::gestionUtilisateurs,
          surLaPile([] { return new FormulaireCompte(administrateur(), {groupe0()}); })},
         {{QStringLiteral("login"), QStringLiteral("Identifiant *")},
          {QStringLiteral("ancien"), QStringLiteral("Ancien mot de passe *")},
          {QStringLiteral("nouveau"), QStringLiteral("Nouveau mot de passe (laisser vide pour garder)")},
          {QStringLiteral("confirmation"), QStringLiteral("Confirmer le mot de passe *")}}},
        {{"nouveau compte", Ecran::gestionUtilisateurs,
          surLaPile([] { return new FormulaireCompte(std::nullopt, {groupe0()}); })},
         {{QStringLiteral("login"), QStringLiteral("Identifiant *")},
          {QStringLiteral("nouveau"), QStringLiteral("Mot de passe *")},
          {QStringLiteral("confirmation"), QStringLiteral("Confirmer le mot de passe *")}}},
        {{"mot de passe d'un travailleur", Ecran::gestionUtilisateurs,
          surLaPile([] { return new FormulaireMotDePasseTravailleur(comptePersonnel(), std::nullopt); })},
         {{QStringLiteral("nouveau"), QStringLiteral("Nouveau mot de passe *")},
          {QStringLiteral("confirmation"), QStringLiteral("Confirmer le mot de passe *")}}},
        {{"aide et contact", Ecran::accueil, surLaPile([] { return new FormulaireContactDialog; })},
         {{QStringLiteral("nom"), QStringLiteral("Votre nom *")},
          {QStringLiteral("type"), QStringLiteral("Type de demande *")},
          {QStringLiteral("description"), QStringLiteral("Description *")}}},
        {{"tiroir, mot de passe d'un compte", Ecran::accueil, surLaPile([] {
              return new OutilCompteDialog(OutilCompteState::Outil::motDePasse, {administrateur()});
          })},
         {{QStringLiteral("compteUtilisateur"), QStringLiteral("Compte utilisateur")},
          {QStringLiteral("champ"), QStringLiteral("Nouveau mot de passe")}}},
        {{"tiroir, pseudo d'un compte", Ecran::accueil, surLaPile([] {
              return new OutilCompteDialog(OutilCompteState::Outil::pseudo, {administrateur()});
          })},
         {{QStringLiteral("compteUtilisateur"), QStringLiteral("Compte utilisateur")},
          {QStringLiteral("champ"), QStringLiteral("Nouveau pseudo")}}},
        // The columns' names as the database gives them, direction controls dropped.
        {{"console, ligne", Ecran::baseDeDonnees, surLaPile([] {
              return new DialogueLigne(QStringLiteral("Ajouter une ligne"), {QStringLiteral("id"), groupeBidi}, {});
          })},
         {{QStringLiteral("champ"), QStringLiteral("id")},
          {QStringLiteral("champ"), TexteControle::pourAffichage(groupeBidi)}}},
        {{"jours fériés, année", Ecran::joursFeries, surLaPile([] { return new DialogueAnneeFeries; })},
         {{QStringLiteral("annee"), QStringLiteral("Année")}}},
        {{"bovins, type d'incident", Ecran::bovins, surLaPile([] { return new DialogueTypeIncident; })},
         {{QStringLiteral("typeIncident"), QStringLiteral("Type d'incident (ex: boiterie, blessure)")}}},
        {{"planning, absence", Ecran::absences, formulairePlanning([](const PlanningAbsencesPageState &etat) {
              return new FormulaireAbsence(etat, std::nullopt);
          })},
         {{QStringLiteral("travailleur"), QStringLiteral("Travailleur")},
          {QStringLiteral("type"), QStringLiteral("Type")},
          {QStringLiteral("commentaire"), QStringLiteral("Commentaire (optionnel)")}}},
        {{"planning, jour", Ecran::absences, formulairePlanning([](const PlanningAbsencesPageState &etat) {
              return new FormulaireJour(etat, DevMode::instance().aujourdhui());
          })},
         {{QStringLiteral("type"), QStringLiteral("Type d'absence")},
          {QStringLiteral("commentaire"), QStringLiteral("Commentaire (optionnel)")}}},
    };
}

// What the window shows where `w` is, whatever lies under it included (a grab of the widget
// alone leaves a transparent background out).
QImage vuDansLaFenetre(QWidget &fenetre, const QWidget *w)
{
    return fenetre.grab(QRect(w->mapTo(&fenetre, QPoint(0, 0)), w->size())).toImage();
}

double luminance(QColor c)
{
    const auto lineaire = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lineaire(c.redF()) + 0.7152 * lineaire(c.greenF()) + 0.0722 * lineaire(c.blueF());
}

double contraste(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The focus stands out against what lies under it: pixels that differ by 3:1 or more both from
// what they were and from the widget's main colour (the bar, the button's fill), at least as
// many as half the length of the changed pixels' frame. A ring in the colour of the bar it is
// drawn on changes the widget's own grab but nothing in the window; one over the bar's white
// underline changes pixels that stood out, not the bar.
bool ressort(const QImage &sans, const QImage &avec)
{
    if (sans.size() != avec.size())
        return true;
    // The main colour: the most common one, shades of a gradient taken together.
    const auto teinte = [](QRgb c) { return c & 0xF0F0F0u; };
    QHash<QRgb, int> comptes;
    for (int y = 0; y < sans.height(); ++y)
        for (int x = 0; x < sans.width(); ++x)
            ++comptes[teinte(sans.pixel(x, y))];
    QRgb fond = 0;
    int plus = -1;
    for (auto it = comptes.cbegin(); it != comptes.cend(); ++it)
        if (it.value() > plus) {
            plus = it.value();
            fond = it.key() | 0xFF080808u;
        }
    QRect change;
    qsizetype nets = 0;
    for (int y = 0; y < sans.height(); ++y)
        for (int x = 0; x < sans.width(); ++x) {
            const QColor a = sans.pixelColor(x, y);
            const QColor b = avec.pixelColor(x, y);
            if (a == b)
                continue;
            change |= QRect(x, y, 1, 1);
            if (contraste(a, b) >= 3.0 && contraste(QColor::fromRgb(fond), b) >= 3.0)
                ++nets;
        }
    return !change.isEmpty() && nets >= change.width() + change.height();
}

// A Tab stop that acts: a control that takes a press, text, a choice or the arrows; a list with
// rows; an area that scrolls a text holding no control of its own; a grid's card. Not the page,
// a frame, or an area round controls that Tab reaches anyway.
bool agit(const QWidget *w)
{
    if (qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLineEdit *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QTabBar *>(w) || qobject_cast<const QAbstractSlider *>(w)
        || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w))
        return true;
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->textInteractionFlags() & Qt::LinksAccessibleByKeyboard;
    if (w->inherits("PastillesCouleur") || w->inherits("ListeCartesTravailleurs") || w->inherits("GrilleMois"))
        return true;
    if (auto *v = qobject_cast<const QAbstractItemView *>(w))
        return v->model() && v->model()->rowCount(v->rootIndex()) > 0;
    if (auto *zone = qobject_cast<const QAbstractScrollArea *>(w)) {
        const QList<QWidget *> dedans = zone->viewport()->findChildren<QWidget *>();
        const bool controles = std::any_of(dedans.cbegin(), dedans.cend(), [](const QWidget *c) {
            return (c->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && c->isVisible();
        });
        return !controles && (zone->verticalScrollBar()->maximum() > 0 || zone->horizontalScrollBar()->maximum() > 0);
    }
    return w->findChild<QWidget *>(QStringLiteral("anneauFocus"), Qt::FindDirectChildrenOnly) != nullptr;
}

} // namespace

class TestEcransClavier : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void focusVisible_data();
    void focusVisible();
    void arretsQuiAgissent_data();
    void arretsQuiAgissent();
    void nomsDansLOrdre_data();
    void nomsDansLOrdre();
    void libellesTenus_data();
    void libellesTenus();
    void enVueAuFocus_data();
    void enVueAuFocus();
    void yeuxAtteignables_data();
    void yeuxAtteignables();

private:
    void ouvrir(const Cas &c, std::optional<TavelinApp> &app);

    test::ServicesEcrans m_services;
};

void TestEcransClavier::initTestCase()
{
    QVERIFY(m_services.demarrer());

    auto &db = DatabaseHelper::instance();
    test::await(db.insertGroupe(groupe0()));
    test::await(db.insertGroupe(GroupeFonction(QStringLiteral("groupe-1"), QStringLiteral("Découpe"), QStringLiteral("FF4CAF50"))));
    test::await(db.insertTravailleur(travailleur0(), QStringList{QStringLiteral("groupe-0"), QStringLiteral("groupe-1")}));
    // Not in order: an identity card out of date.
    test::await(db.insertTravailleur(Travailleur(
        QStringLiteral("travailleur-1"), nomBidi, QStringLiteral("Anne"), QStringLiteral("groupe-0"), std::nullopt,
        std::nullopt, {.documents = {.dateValiditeCarteIdentite = QStringLiteral("2020-01-01")}, .enOrdre = false})));
    const QString aujourdhui = DevMode::instance().aujourdhui().toString(Qt::ISODate);
    test::await(db.insertAbsence(Absence(QStringLiteral("absence-1"), QStringLiteral("travailleur-0"),
                                         TypeAbsence::conge, aujourdhui, aujourdhui, QString(),
                                         {.statut = QStringLiteral("en_attente"), .demandePar = QStringLiteral("perso")})));
    test::await(db.setParametre(QStringLiteral("tutorial_seen_v1"), QStringLiteral("1")));
    test::await(db.setParametre(QStringLiteral("societes"), QStringLiteral("Découpe SA")));
    test::await(db.setParametre(QStringLiteral("statuts_particuliers"), QStringLiteral("Étudiant")));
    test::await(db.insertUtilisateur(administrateur()));
    test::await(db.insertUtilisateur(comptePersonnel()));
}

void TestEcransClavier::cleanupTestCase()
{
    m_services.arreter();
}

void TestEcransClavier::ouvrir(const Cas &c, std::optional<TavelinApp> &app)
{
    if (c.ecran == Ecran::espacePersonnel)
        AuthService::instance().setUtilisateurCourant(comptePersonnel());
    else
        AuthService::instance().setUtilisateurCourant(administrateur());
    app.emplace(RegistreEcrans::fabrique(c.ecran, groupe0()));
    app->resize(1280, 800);
    app->show();
    app->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&*app));
    QTest::qWait(1500);
    if (c.action) {
        c.action(*app);
        if (QTest::currentTestFailed())
            return;
        QTest::qWait(500);
    }
}

void TestEcransClavier::focusVisible_data()
{
    QTest::addColumn<int>("index");
    const QList<Cas> liste = cas();
    for (int i = 0; i < liste.size(); ++i)
        QTest::newRow(liste.at(i).nom.constData()) << i;
}

// Each Tab stop in sight looks different with the focus and without it (a grab of the widget
// itself: fonts and sizes are the same in both).
void TestEcransClavier::focusVisible()
{
    QFETCH(int, index);
    std::optional<TavelinApp> app;
    ouvrir(cas().at(index), app);
    if (QTest::currentTestFailed())
        return;

    QList<QPointer<QWidget>> arrets;
    for (QWidget *w : app->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&*app) && !w->focusProxy()
            && w->window() == &*app)
            arrets.append(w);
    QVERIFY(!arrets.isEmpty());

    QStringList sansFocus;
    QStringList pale;
    int essayes = 0;
    for (qsizetype i = 0; i < arrets.size(); ++i) {
        const QPointer<QWidget> w = arrets.at(i);
        // A widget may have gone with a rebuild that an earlier focus caused.
        if (!w || !w->isVisibleTo(&*app))
            continue;
        // The focus elsewhere: on another stop (an open dialog takes back a focus that leaves it).
        for (qsizetype j = 1; w && w->hasFocus() && j < arrets.size(); ++j)
            if (QWidget *autre = arrets.at((i + j) % arrets.size())) {
                autre->setFocus(Qt::TabFocusReason);
                QCoreApplication::processEvents();
            }
        // The one stop of an overlay, which takes back the focus: none at all.
        if (w && w->hasFocus()) {
            w->clearFocus();
            QCoreApplication::processEvents();
        }
        if (!w || w->hasFocus())
            continue;
        const QImage sans = w->grab().toImage();
        const QImage fondSans = vuDansLaFenetre(*app, w);
        w->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        if (!w || !w->hasFocus())
            continue;
        ++essayes;
        const QImage avec = w->grab().toImage();
        if (avec == sans)
            sansFocus << decrire(w);
        else if (!w->visibleRegion().isEmpty() && !ressort(fondSans, vuDansLaFenetre(*app, w)))
            pale << decrire(w);
    }
    QVERIFY(essayes > 0);
    QVERIFY2(sansFocus.isEmpty(), qPrintable(sansFocus.join(QStringLiteral("\n"))));
    QVERIFY2(pale.isEmpty(), qPrintable(QStringLiteral("Anneau sans contraste :\n") + pale.join(QStringLiteral("\n"))));
}

void TestEcransClavier::arretsQuiAgissent_data()
{
    focusVisible_data();
}

// Every stop Tab reaches, from where the screen or its overlay put the focus, is a control that
// acts: no ring round the whole page, no stop where Enter and the arrows do nothing.
void TestEcransClavier::arretsQuiAgissent()
{
    QFETCH(int, index);
    std::optional<TavelinApp> app;
    ouvrir(cas().at(index), app);
    if (QTest::currentTestFailed())
        return;
    QWidget *depart = QApplication::focusWidget();
    if (!depart || !app->isAncestorOf(depart) || !(depart->focusPolicy() & Qt::TabFocus)) {
        depart = nullptr;
        for (QWidget *w : app->findChildren<QWidget *>())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&*app) && !w->focusProxy()) {
                depart = w;
                break;
            }
    }
    QVERIFY(depart);
    QStringList inertes;
    for (const QWidget *w : test::parcoursTab(depart, &*app, 150))
        if (!agit(w))
            inertes << decrire(w);
    QVERIFY2(inertes.isEmpty(), qPrintable(inertes.join(QStringLiteral("\n"))));
}

void TestEcransClavier::nomsDansLOrdre_data()
{
    focusVisible_data();
}

// No text in sight carries a direction control: the names are shown as stored, and at least
// one of them is shown on a screen that lists groups or workers.
void TestEcransClavier::nomsDansLOrdre()
{
    QFETCH(int, index);
    std::optional<TavelinApp> app;
    ouvrir(cas().at(index), app);
    if (QTest::currentTestFailed())
        return;

    QStringList reordonnes;
    int noms = 0;
    for (const auto &[ou, t] : textesVisibles(*app)) {
        if (std::any_of(t.cbegin(), t.cend(), TexteControle::estControleBidi))
            reordonnes << ou + QStringLiteral(": ") + t;
        if (t.contains(QStringLiteral("txt.exe")))
            ++noms;
    }
    QVERIFY2(reordonnes.isEmpty(), qPrintable(reordonnes.join(QStringLiteral("\n"))));
    QVERIFY(!cas().at(index).montreNoms || noms > 0);
}

void TestEcransClavier::libellesTenus_data()
{
    QTest::addColumn<int>("index");
    const QList<Formulaire> liste = formulaires();
    for (int i = 0; i < liste.size(); ++i)
        QTest::newRow(liste.at(i).cas.nom.constData()) << i;
}

// Filled, field after field (typed into, or an entry picked with the arrows), each field keeps
// its label in sight: a label whose buddy it is, and no placeholder left to stand for it. Fields
// of one name are taken in the form's order.
void TestEcransClavier::libellesTenus()
{
    QFETCH(int, index);
    const Formulaire formulaire = formulaires().at(index);
    std::optional<TavelinApp> app;
    ouvrir(formulaire.cas, app);
    if (QTest::currentTestFailed())
        return;
    QHash<QString, int> vus;
    for (const auto &[nom, libelle] : formulaire.champs) {
        QList<QWidget *> visibles;
        for (QWidget *w : app->findChildren<QWidget *>(nom))
            if (w->isVisibleTo(&*app) && (qobject_cast<QLineEdit *>(w) || qobject_cast<QComboBox *>(w)
                                          || qobject_cast<QPlainTextEdit *>(w)))
                visibles << w;
        const int rang = vus[nom]++;
        QVERIFY2(rang < visibles.size(), qPrintable(nom));
        QWidget *champ = visibles.at(rang);
        champ->setFocus(Qt::TabFocusReason);
        QString indication;
        bool rempli = false;
        if (auto *l = qobject_cast<QLineEdit *>(champ)) {
            QTest::keyClicks(l, QStringLiteral("12"));
            rempli = !l->text().isEmpty();
            indication = l->placeholderText();
        } else if (auto *t = qobject_cast<QPlainTextEdit *>(champ)) {
            QTest::keyClicks(t, QStringLiteral("12"));
            rempli = !t->toPlainText().isEmpty();
            indication = t->placeholderText();
        } else if (auto *c = qobject_cast<QComboBox *>(champ)) {
            QTest::keyClick(c, Qt::Key_Down);
            rempli = c->currentIndex() >= 0;
            indication = c->placeholderText();
        }
        QVERIFY2(rempli, qPrintable(nom));
        QCOMPARE(indication, QString());
        QStringList libelles;
        for (const QLabel *l : app->findChildren<QLabel *>())
            if (l->buddy() == champ && l->isVisibleTo(&*app))
                libelles << l->text();
        QCOMPARE(libelles, QStringList{libelle});
        QCOMPARE(champ->accessibleName(), libelle);
    }
}

void TestEcransClavier::enVueAuFocus_data()
{
    focusVisible_data();
}

// Each Tab stop that a view scrolls is in sight once the focus enters it, from outside the view
// too (Shift+Tab from the panel of a drawer or a sheet), the view scrolled to it; every month
// grid is one Tab stop.
void TestEcransClavier::enVueAuFocus()
{
    QFETCH(int, index);
    std::optional<TavelinApp> app;
    ouvrir(cas().at(index), app);
    if (QTest::currentTestFailed())
        return;

    for (const GrilleMois *grille : app->findChildren<GrilleMois *>())
        if (grille->isVisibleTo(&*app))
            QVERIFY2(grille->focusPolicy() & Qt::TabFocus, qPrintable(decrire(grille)));

    const auto zoneDe = [](const QWidget *w) -> QScrollArea * {
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *zone = qobject_cast<QScrollArea *>(p); zone && zone->widget() && zone->widget()->isAncestorOf(w))
                return zone;
        return nullptr;
    };
    QList<QPointer<QWidget>> arrets;
    for (QWidget *w : app->findChildren<QWidget *>())
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(&*app) && !w->focusProxy()
            && w->window() == &*app && zoneDe(w))
            arrets.append(w);
    QStringList horsVue;
    for (const QPointer<QWidget> &w : std::as_const(arrets)) {
        // A widget may have gone with a rebuild that an earlier focus caused.
        if (!w || !w->isVisibleTo(&*app))
            continue;
        // The focus elsewhere first: entering it again is what is tried.
        for (const QPointer<QWidget> &autre : std::as_const(arrets))
            if (w->hasFocus() && autre && autre != w && autre->isVisibleTo(&*app))
                autre->setFocus(Qt::TabFocusReason);
        if (!w || w->hasFocus())
            continue;
        QScrollArea *zone = zoneDe(w);
        // Scrolled away first, to the other end, so that the focus has to bring it back.
        for (QScrollBar *barre : {zone->verticalScrollBar(), zone->horizontalScrollBar()})
            barre->setValue(barre->value() > barre->minimum() ? barre->minimum() : barre->maximum());
        w->setFocus(Qt::BacktabFocusReason);
        if (!w || !w->hasFocus())
            continue;
        const QRect vue = zone->viewport()->rect();
        const QRect r(w->mapTo(zone->viewport(), QPoint(0, 0)), w->size());
        const bool vertical = r.height() <= vue.height() ? r.top() >= vue.top() && r.bottom() <= vue.bottom()
                                                         : r.intersects(vue);
        if (!vertical || !r.intersects(vue))
            horsVue << decrire(w);
    }
    QVERIFY2(horsVue.isEmpty(), qPrintable(horsVue.join(QStringLiteral("\n"))));
}

void TestEcransClavier::yeuxAtteignables_data()
{
    libellesTenus_data();
}

// A masked field's eye is the next Tab stop after it, named, and Enter or Space on it shows
// the text, then hides it again.
void TestEcransClavier::yeuxAtteignables()
{
    QFETCH(int, index);
    std::optional<TavelinApp> app;
    ouvrir(formulaires().at(index).cas, app);
    if (QTest::currentTestFailed())
        return;
    for (QLineEdit *champ : app->findChildren<QLineEdit *>()) {
        if (!champ->isVisibleTo(&*app) || champ->echoMode() != QLineEdit::Password)
            continue;
        champ->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(champ->hasFocus());
        QTest::keyClick(champ, Qt::Key_Tab);
        QWidget *oeil = QApplication::focusWidget();
        QVERIFY2(oeil && oeil->parentWidget() == champ, qPrintable(champ->objectName()));
        QVERIFY(!oeil->accessibleName().isEmpty());
        QTest::keyClick(oeil, Qt::Key_Return);
        QTRY_COMPARE(champ->echoMode(), QLineEdit::Normal);
        QTest::keyClick(oeil, Qt::Key_Space);
        QTRY_COMPARE(champ->echoMode(), QLineEdit::Password);
    }
}

QTEST_MAIN(TestEcransClavier)
#include "tst_ecrans_clavier.moc"
