#pragma once

#include "database/database_helper.h"

#include "services/visa_reminder_service.h"
#include "widgets/chargement.h"
#include "widgets/hote_page.h"
#include "widgets/liste_cartes_peintes.h"
#include "widgets/snack_bar.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QWidget>

class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;
class CountBadge;

// State of "VISA": the document reminders the account may see (by due day, then worker
// name), to handle or handled. Testable without a window: `hote` is where messages and
// dialogs go (none: nowhere). No operation throws.
class VisaNotificationsPageState : public QObject
{
    Q_OBJECT

public:
    explicit VisaNotificationsPageState(std::shared_ptr<HotePage> hote = {}, QObject *parent = nullptr);

    // The reminders read, as column maps (made on demand: the state keeps small records).
    QList<QVariantMap> rappels() const;
    // What the sends recorded for the reminder's recipients (empty when nothing was).
    QList<DatabaseHelper::EnvoiDestinataire> envoisDe(const QString &id) const { return m_envois.value(id); }
    QList<QVariantMap> aTraiter() const;
    QList<QVariantMap> traitees() const;
    int nombreATraiter() const { return int(m_onglets[0].size()); }
    // The cards of a tab (0 to handle, 1 handled), in order: a row marked moves from one to
    // the other without the others being read again.
    ModeleCartes *modele(int onglet) const { return m_modeles[onglet]; }
    QVariantMap rappelA(int onglet, int ligne) const { return versMap(ligneA(onglet, ligne)); }
    const DatabaseHelper::RappelVisa &ligneA(int onglet, int ligne) const
    {
        return m_rappels.at(m_onglets[onglet].at(ligne));
    }
    CartePeinte carteDe(const DatabaseHelper::RappelVisa &rappel) const;
    static QVariantMap versMap(const DatabaseHelper::RappelVisa &rappel);
    bool chargement() const { return m_chargement.enCours(); }
    bool envoiEnCours() const { return m_envoi; }

    // Starts ouvrir without waiting.
    void initState();
    // The opening: the stored reminders shown first, then the due ones generated and the
    // pending ones sent, and the rows that this adds or changes updated in place.
    QCoro::Task<void> ouvrir();
    // Generates the due reminders, sends the pending ones, reloads. Only the refresh started
    // last sets what is shown; a failure is shown in red and clears the loading state.
    QCoro::Task<void> actualiser();
    QCoro::Task<void> chargerSansGeneration();
    QCoro::Task<void> marquerLue(QString id, bool lu);
    QCoro::Task<void> toutMarquerCommeLu();
    QCoro::Task<void> envoyerEnAttente();
    // The detail dialog; its "Traité" / "À traiter" runs after it has closed.
    QCoro::Task<void> ouvrirDetail(QVariantMap rappel);
    // The lead-time dialog.
    QCoro::Task<void> ouvrirGestion();
    // What "Enregistrer" of that dialog does.
    QCoro::Task<void> enregistrerPeriodes(QMap<TypeDocumentVisa, PeriodeRappelVisa> periodes);

    static QString libelleDocument(const QString &code);
    static QColor couleurDocument(const QString &code);
    static QString iconeDocument(const QString &code);
    static QString libellePeriode(const QString &code);
    // "dd/MM/yyyy" of an ISO day; a text that does not parse as it is.
    static QString afficherDate(const QString &texte);

Q_SIGNALS:
    void changed();

private:
    void message(const QString &texte, SnackKind genre);
    // The rows of workers the account may see.
    static QCoro::Task<DatabaseHelper::LectureRappelsVisa> lireVisibles();
    // What actualiser and chargerSansGeneration do: the first generates and sends, and shows
    // the ring, first.
    QCoro::Task<void> charger(bool generer);
    // The tabs' rows again from m_rappels.
    void repartir();
    // A newer read of the same rows: the new ones inserted at their place and the others
    // redrawn, when it only adds rows; otherwise every row replaced.
    void fusionner(DatabaseHelper::LectureRappelsVisa lus);
    // The row moved to the tab its flag now names.
    void deplacer(qsizetype position, bool lu);

    std::shared_ptr<HotePage> m_hote;
    Chargement m_chargement;
    QList<DatabaseHelper::RappelVisa> m_rappels;
    // Positions in m_rappels, ascending, of each tab's rows.
    QList<qsizetype> m_onglets[2];
    ModeleCartes *m_modeles[2];
    QHash<QString, QList<DatabaseHelper::EnvoiDestinataire>> m_envois;
    bool m_envoi = false;
    bool m_gestionOuverte = false;
    // The marks written from here: counted at their start and end, and those running.
    quint64 m_ecritures = 0;
    int m_ecrituresEnCours = 0;
    struct Ecriture
    {
        explicit Ecriture(VisaNotificationsPageState *etat) : etat(etat)
        {
            ++etat->m_ecritures;
            ++etat->m_ecrituresEnCours;
        }
        ~Ecriture()
        {
            if (etat) {
                ++etat->m_ecritures;
                --etat->m_ecrituresEnCours;
            }
        }
        QPointer<VisaNotificationsPageState> etat;
    };
};

// "VISA": the document-expiry reminder inbox.
class VisaNotificationsPage : public QWidget
{
    Q_OBJECT

public:
    explicit VisaNotificationsPage(QWidget *parent = nullptr);

    static QString titre() { return QStringLiteral("VISA"); }
    VisaNotificationsPageState *state() const { return m_state; }

    QTabBar *onglets() const { return m_onglets; }
    CountBadge *badge() const { return m_badge; }
    QToolButton *boutonEnvoyer() const { return m_envoyer; }
    QMenu *menu() const { return m_menu; }
    // The cards of a tab (0 to handle, 1 handled).
    VueCartes *vue(int onglet) const { return m_listes[onglet]; }

private:
    void actualiserVue();

    VisaNotificationsPageState *m_state;
    QToolButton *m_envoyer;
    QMenu *m_menu;
    QTabBar *m_onglets;
    CountBadge *m_badge;
    QStackedWidget *m_corps;
    QStackedWidget *m_pages;
    VueCartes *m_listes[2];
    QStackedWidget *m_vues[2];
};
