#include "services/export_service.h"

#include "database/database_helper.h"
#include "models/groupe_fonction.h"
#include "models/travailleur.h"
#include "services/auth_service.h"
#include "services/regles_pointage.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include <xlsxwriter.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>

using namespace ReglesPointage;

namespace {

std::optional<QString> &dossierForce()
{
    static std::optional<QString> dossier;
    return dossier;
}

// One worker and day with clockings, by the exports' day rule.
struct JourExport
{
    QDate date;
    std::optional<Pointage> arrivee;
    std::optional<Pointage> fin;
    Duree pause{0};
    Duree travail{0};
    Duree solde{0};
    bool absent = false;
    bool chomage = false;
};

struct TravailleurExport
{
    Travailleur travailleur;
    QString groupe;
    QList<JourExport> jours;
};

qint64 objectifJourMinutes(double heuresHebdo)
{
    return std::llround(heuresHebdo / 5.0 * 60.0);
}

qint64 objectifSemaineMinutes(double heuresHebdo)
{
    return std::llround(heuresHebdo * 60.0);
}

QString texteHeuresHebdo(double heures)
{
    QString texte = QString::number(heures, 'g', QLocale::FloatingPointShortest);
    if (std::isfinite(heures) && !texte.contains(QLatin1Char('.')) && !texte.contains(QLatin1Char('e')))
        texte += QStringLiteral(".0");
    return texte;
}

QString heure(const std::optional<Pointage> &p)
{
    if (!p)
        return QString();
    return p->horodatage().toLocal().heure().toString(QStringLiteral("HH:mm"));
}

QString dateFr(const QDate &date)
{
    return date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString nomFichier(const QString &prefixe, const DateHeure &debut, const DateHeure &fin,
                   const QString &extension)
{
    return prefixe + debut.date().toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('_')
        + fin.date().toString(QStringLiteral("yyyyMMdd")) + extension;
}

// The target path, the folder created when missing.
QString cheminSortie(const QString &nom)
{
    const QString dossier = ExportService::dossierSortie();
    if (dossier.isEmpty())
        throw ExportException(QStringLiteral("Dossier Documents introuvable"));
    if (!QDir().mkpath(dossier))
        throw ExportException(QStringLiteral("Impossible de créer le dossier ") + dossier);
    return dossier + QLatin1Char('/') + nom;
}

// Whole file or nothing: an existing file is replaced only once the new one is complete.
void ecrireAtomique(const QString &chemin, const QByteArray &octets)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        throw ExportException(QStringLiteral("Impossible d'écrire ") + chemin + QStringLiteral(" : ")
                              + fichier.errorString());
    if (fichier.write(octets) != octets.size() || !fichier.commit())
        throw ExportException(QStringLiteral("Impossible d'écrire ") + chemin + QStringLiteral(" : ")
                              + fichier.errorString());
}

// Heavy work goes to a worker thread; its errors come back as a value and are rethrown
// here (an exception stored in the QFuture can hang the await on Qt 6.4).
struct Resultat
{
    QString chemin;
    std::optional<QString> erreur;
};

template<typename F>
QCoro::Task<QString> surUnThread(F travail)
{
    QFuture<Resultat> future = QtConcurrent::run([travail]() -> Resultat {
        try {
            return Resultat{travail(), std::nullopt};
        } catch (const ExportException &e) {
            return Resultat{QString(), e.message()};
        } catch (const std::exception &e) {
            return Resultat{QString(), QString::fromUtf8(e.what())};
        } catch (...) {
            return Resultat{QString(), QStringLiteral("Erreur inconnue")};
        }
    });
    const Resultat resultat = co_await future;
    if (resultat.erreur)
        throw ExportException(*resultat.erreur);
    co_return resultat.chemin;
}

// Worker selection, clockings and the day rule shared by the four exports.
QCoro::Task<QList<TravailleurExport>> collecter(DateHeure debut, DateHeure fin,
                                                std::optional<QStringList> societes)
{
    DatabaseHelper &db = DatabaseHelper::instance();
    QHash<QString, QString> nomsGroupes;
    const QList<GroupeFonction> groupes = co_await db.getGroupes();
    for (const GroupeFonction &g : groupes)
        nomsGroupes.insert(g.id(), g.nom());

    const bool filtrer = societes && !societes->isEmpty();
    QList<TravailleurExport> resultat;
    const QList<Travailleur> travailleurs = co_await db.getAllTravailleurs(false);
    for (const Travailleur &t : travailleurs) {
        if (!t.enOrdre())
            continue;
        const QStringList groupeIds = co_await db.getGroupeIdsTravailleur(t.id());
        if (!AuthService::instance().canSeeTravailleur(groupeIds))
            continue;
        if (filtrer && (!t.societe() || !societes->contains(*t.societe())))
            continue;
        const QList<Pointage> pointages = co_await db.getPointagesTravailleurParPeriode(t.id(), debut, fin);
        TravailleurExport ligne{t, nomsGroupes.value(t.groupeFonctionId()), {}};
        const Duree objectif = std::chrono::minutes(objectifJourMinutes(t.heuresHebdo()));
        for (const JourPointages &jour : grouperParJour(pointages)) {
            JourExport j;
            j.date = QDate::fromString(jour.jour, Qt::ISODate);
            j.arrivee = premier(jour.pointages, TypePointage::arrivee);
            j.fin = premier(jour.pointages, TypePointage::finJournee);
            j.pause = pausesDuJour(jour.pointages);
            j.travail = tempsTravailleExact(jour.pointages);
            j.solde = j.travail - objectif;
            j.absent = contientType(jour.pointages, TypePointage::absent);
            j.chomage = contientType(jour.pointages, TypePointage::chomageTechnique);
            ligne.jours.append(j);
        }
        resultat.append(ligne);
    }
    co_return resultat;
}

QString duree(Duree d)
{
    const bool negatif = d < Duree{0};
    const qint64 minutes = minutesTronquees(negatif ? -d : d);
    return (negatif ? QStringLiteral("-") : QString()) + QString::number(minutes / 60)
        + QLatin1Char('h') + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString solde(Duree d)
{
    return (d < Duree{0} ? QStringLiteral("-") : QStringLiteral("+")) + duree(d < Duree{0} ? -d : d);
}

// ";" separated; a field holding ";", a quote, CR or LF is quoted so that it stays whole.
QString champCsv(const QString &valeur)
{
    if (!valeur.contains(QLatin1Char(';')) && !valeur.contains(QLatin1Char('"'))
        && !valeur.contains(QLatin1Char('\r')) && !valeur.contains(QLatin1Char('\n')))
        return valeur;
    QString echappe = valeur;
    echappe.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + echappe + QLatin1Char('"');
}

void ajouterLigneCsv(QString &texte, const QStringList &champs)
{
    for (qsizetype i = 0; i < champs.size(); ++i) {
        if (i > 0)
            texte += QLatin1Char(';');
        texte += champCsv(champs.at(i));
    }
    texte += QLatin1Char('\n');
}

// ---- Excel ----

// QuaZip exports its own minizip (zipOpen reading a QIODevice), which shadows the libminizip
// that libxlsxwriter expects once both are in the process: workbook_close then crashes.
// The writer is therefore loaded in a link namespace of its own, with its own minizip.
struct Xlsx
{
    decltype(&workbook_new_opt) nouveau = nullptr;
    decltype(&workbook_add_worksheet) ajouterFeuille = nullptr;
    decltype(&workbook_add_format) ajouterFormat = nullptr;
    decltype(&format_set_bold) gras = nullptr;
    decltype(&format_set_pattern) motif = nullptr;
    decltype(&format_set_bg_color) fond = nullptr;
    decltype(&format_set_font_color) couleurTexte = nullptr;
    decltype(&worksheet_write_string) ecrire = nullptr;
    decltype(&worksheet_set_column) colonne = nullptr;
    decltype(&workbook_close) fermer = nullptr;

    bool valide() const
    {
        return nouveau && ajouterFeuille && ajouterFormat && gras && motif && fond && couleurTexte
            && ecrire && colonne && fermer;
    }
};

const Xlsx &xlsx()
{
    static const Xlsx fonctions = [] {
        Xlsx f;
        void *bib = dlmopen(LM_ID_NEWLM, "libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!bib)
            return f;
        auto charger = [bib](auto &pointeur, const char *nom) {
            pointeur = reinterpret_cast<std::remove_reference_t<decltype(pointeur)>>(dlsym(bib, nom));
        };
        charger(f.nouveau, "workbook_new_opt");
        charger(f.ajouterFeuille, "workbook_add_worksheet");
        charger(f.ajouterFormat, "workbook_add_format");
        charger(f.gras, "format_set_bold");
        charger(f.motif, "format_set_pattern");
        charger(f.fond, "format_set_bg_color");
        charger(f.couleurTexte, "format_set_font_color");
        charger(f.ecrire, "worksheet_write_string");
        charger(f.colonne, "worksheet_set_column");
        charger(f.fermer, "workbook_close");
        return f;
    }();
    return fonctions;
}

QByteArray encoderExcel(const QList<QStringList> &lignes)
{
    static const QStringList entetes{
        QStringLiteral("Nom"), QStringLiteral("Prénom"), QStringLiteral("Société"),
        QStringLiteral("Groupe"), QStringLiteral("Date"), QStringLiteral("Arrivée"),
        QStringLiteral("Fin journée"), QStringLiteral("Pause (min)"), QStringLiteral("Travaillé"),
        QStringLiteral("Récup"), QStringLiteral("H. hebdo")};
    static const double largeurs[] = {16, 16, 18, 20, 13, 9, 10, 10, 10, 10, 10};

    const QString erreur = QStringLiteral("Erreur lors de la génération Excel");
    QTemporaryDir dossier;
    if (!dossier.isValid())
        throw ExportException(erreur);
    const QByteArray chemin = QFile::encodeName(dossier.filePath(QStringLiteral("export.xlsx")));
    const QByteArray tmp = QFile::encodeName(dossier.path());
    const Xlsx &x = xlsx();
    if (!x.valide())
        throw ExportException(erreur);
    lxw_workbook_options options{};
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *classeur = x.nouveau(chemin.constData(), &options);
    if (!classeur)
        throw ExportException(erreur);
    // Naming the first sheet means the default "Sheet1" is never created.
    lxw_worksheet *feuille = x.ajouterFeuille(classeur, "Pointages");
    lxw_format *entete = x.ajouterFormat(classeur);
    x.gras(entete);
    x.motif(entete, LXW_PATTERN_SOLID);
    x.fond(entete, 0x1B5E20);
    x.couleurTexte(entete, 0xFFFFFF);
    for (int c = 0; c < entetes.size(); ++c)
        x.ecrire(feuille, 0, lxw_col_t(c), entetes.at(c).toUtf8().constData(), entete);
    for (int r = 0; r < lignes.size(); ++r) {
        const QStringList &ligne = lignes.at(r);
        for (int c = 0; c < ligne.size(); ++c)
            x.ecrire(feuille, lxw_row_t(r + 1), lxw_col_t(c),
                                   ligne.at(c).toUtf8().constData(), nullptr);
    }
    for (int c = 0; c < 11; ++c)
        x.colonne(feuille, lxw_col_t(c), lxw_col_t(c), largeurs[c], nullptr);
    if (x.fermer(classeur) != LXW_NO_ERROR)
        throw ExportException(erreur);
    QFile fichier(QString::fromLocal8Bit(chemin));
    if (!fichier.open(QIODevice::ReadOnly))
        throw ExportException(erreur);
    const QByteArray octets = fichier.readAll();
    if (octets.isEmpty())
        throw ExportException(erreur);
    return octets;
}

// ---- PDF ----

// Liberation Sans has Helvetica's metrics and is embedded, so every name prints (ł, ș, č).
QString famillePdf()
{
    static const QString famille = [] {
        const QString dossier = QStringLiteral("/usr/share/fonts/truetype/liberation2/");
        QString trouvee;
        for (const char *fichier : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"}) {
            const int id = QFontDatabase::addApplicationFont(dossier + QLatin1String(fichier));
            if (id >= 0 && trouvee.isEmpty()) {
                const QStringList familles = QFontDatabase::applicationFontFamilies(id);
                if (!familles.isEmpty())
                    trouvee = familles.first();
            }
        }
        if (trouvee.isEmpty() && QFontDatabase::families().contains(QStringLiteral("Liberation Sans")))
            trouvee = QStringLiteral("Liberation Sans");
        return trouvee.isEmpty() ? QStringLiteral("Helvetica") : trouvee;
    }();
    return famille;
}

struct DonneesPdf
{
    QString periode;
    QString genere;
    QList<QStringList> lignes;
    QString famille;
};

QFont police(const QString &famille, qreal taille, bool gras = false)
{
    QFont f(famille);
    f.setPointSizeF(taille);
    f.setBold(gras);
    f.setStyleStrategy(QFont::PreferMatch);
    return f;
}

QByteArray rendrePdf(const DonneesPdf &d)
{
    static const QStringList entetes{
        QStringLiteral("Nom"), QStringLiteral("Groupe"), QStringLiteral("Date"),
        QStringLiteral("Arrivée"), QStringLiteral("Fin"), QStringLiteral("Pause(min)"),
        QStringLiteral("Travaillé"), QStringLiteral("Récup")};

    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&tampon);
    pdf.setResolution(72); // one unit is one point
    pdf.setCreator(QStringLiteral("Tavelin"));
    pdf.setTitle(QStringLiteral("Rapport de pointage"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                  QMarginsF(40, 40, 40, 40), QPageLayout::Point));

    const QFont fTitre = police(d.famille, 22, true);
    const QFont fSousTitre = police(d.famille, 14);
    const QFont fPeriode = police(d.famille, 10);
    const QFont fGenere = police(d.famille, 9);
    const QFont fPied = police(d.famille, 8);
    const QFont fEntete = police(d.famille, 8, true);
    const QFont fCellule = police(d.famille, 7);
    const QFont fSignature = police(d.famille, 10);
    auto hauteur = [&](const QFont &f) { return QFontMetricsF(f, &pdf).height(); };
    auto largeur = [&](const QFont &f, const QString &t) {
        return QFontMetricsF(f, &pdf).horizontalAdvance(t);
    };

    const QRectF page(QPointF(0, 0), pdf.pageLayout().paintRect(QPageLayout::Point).size());
    const qreal blocGauche = hauteur(fTitre) + hauteur(fSousTitre);
    const qreal blocDroit = hauteur(fPeriode) + hauteur(fGenere);
    const qreal rangEntete = std::max(blocGauche, blocDroit);
    const qreal hauteurEntete = rangEntete + 4 + 16 + 8;
    const qreal hauteurPied = hauteur(fPied);
    const qreal hautCorps = hauteurEntete;
    const qreal basCorps = page.height() - hauteurPied - 4;

    const qreal hLigneEntete = hauteur(fEntete) + 8;
    const qreal hLigne = hauteur(fCellule) + 6;
    const qreal hSignature = 30 + hauteur(fSignature) + 30 + 1;

    // Column widths from the widest cell, scaled to span the page.
    QList<qreal> largeurs;
    for (int c = 0; c < entetes.size(); ++c) {
        qreal l = largeur(fEntete, entetes.at(c)) + 8;
        for (const QStringList &ligne : d.lignes)
            l = std::max(l, largeur(fCellule, ligne.value(c)) + 6);
        largeurs.append(l);
    }
    qreal total = 0;
    for (qreal l : largeurs)
        total += l;
    for (qreal &l : largeurs)
        l = l * page.width() / total;

    // Pagination first: the footer needs the page count.
    QList<QPair<int, int>> pages; // first row, row count
    {
        int ligne = 0;
        do {
            const int place = std::max(1, int((basCorps - hautCorps - hLigneEntete) / hLigne));
            const int n = std::min(place, int(d.lignes.size()) - ligne);
            pages.append({ligne, n});
            ligne += n;
        } while (ligne < d.lignes.size());
    }
    const qreal finTableau = hautCorps + hLigneEntete + pages.last().second * hLigne;
    const bool signatureSeule = finTableau + hSignature > basCorps;
    const int nbPages = int(pages.size()) + (signatureSeule ? 1 : 0);

    QPainter p;
    if (!p.begin(&pdf))
        throw ExportException(QStringLiteral("Erreur lors de la génération PDF"));

    const QColor bleu(21, 101, 192);
    auto dessinerCadre = [&](int numero) {
        // Header: two blocks at the edges, centred on the row.
        const qreal yG = (rangEntete - blocGauche) / 2;
        p.setPen(Qt::black);
        p.setFont(fTitre);
        p.drawText(QRectF(0, yG, page.width(), hauteur(fTitre)), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("BRELVANE"));
        p.setFont(fSousTitre);
        p.setPen(QColor(97, 97, 97));
        p.drawText(QRectF(0, yG + hauteur(fTitre), page.width(), hauteur(fSousTitre)),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rapport de pointage"));
        const qreal yD = (rangEntete - blocDroit) / 2;
        p.setFont(fPeriode);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, yD, page.width(), hauteur(fPeriode)), Qt::AlignRight | Qt::AlignVCenter,
                   d.periode);
        p.setFont(fGenere);
        p.setPen(QColor(117, 117, 117));
        p.drawText(QRectF(0, yD + hauteur(fPeriode), page.width(), hauteur(fGenere)),
                   Qt::AlignRight | Qt::AlignVCenter, d.genere);
        p.fillRect(QRectF(0, rangEntete + 4 + 7, page.width(), 2), bleu);
        // Footer.
        p.setFont(fPied);
        p.setPen(QColor(158, 158, 158));
        const QRectF pied(0, page.height() - hauteurPied, page.width(), hauteurPied);
        p.drawText(pied, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tavelin Brelvane"));
        p.drawText(pied, Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("Page %1/%2").arg(numero).arg(nbPages));
    };
    auto dessinerLigne = [&](qreal y, qreal h, const QStringList &cellules, bool entete) {
        qreal x = 0;
        const qreal marge = entete ? 4 : 3;
        p.setFont(entete ? fEntete : fCellule);
        for (int c = 0; c < entetes.size(); ++c) {
            const QRectF cadre(x, y, largeurs.at(c), h);
            if (entete)
                p.fillRect(cadre, bleu);
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(cadre);
            p.setPen(entete ? Qt::white : Qt::black);
            const QRectF interieur = cadre.adjusted(marge, marge, -marge, -marge);
            const QString texte = QFontMetricsF(p.font(), &pdf)
                                      .elidedText(cellules.value(c), Qt::ElideRight, interieur.width());
            p.drawText(interieur, (c == 0 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter, texte);
            x += largeurs.at(c);
        }
    };

    for (int i = 0; i < pages.size(); ++i) {
        if (i > 0)
            pdf.newPage();
        dessinerCadre(i + 1);
        qreal y = hautCorps;
        dessinerLigne(y, hLigneEntete, entetes, true);
        y += hLigneEntete;
        for (int r = 0; r < pages.at(i).second; ++r) {
            dessinerLigne(y, hLigne, d.lignes.at(pages.at(i).first + r), false);
            y += hLigne;
        }
    }
    qreal y = finTableau;
    if (signatureSeule) {
        pdf.newPage();
        dessinerCadre(nbPages);
        y = hautCorps;
    }
    y += 30;
    p.setFont(fSignature);
    p.setPen(Qt::black);
    const qreal xDroite = page.width() - std::max(150.0, largeur(fSignature, QStringLiteral("Signature travailleur :")));
    p.drawText(QPointF(0, y + QFontMetricsF(fSignature, &pdf).ascent()), QStringLiteral("Signature employeur :"));
    p.drawText(QPointF(xDroite, y + QFontMetricsF(fSignature, &pdf).ascent()),
               QStringLiteral("Signature travailleur :"));
    y += hauteur(fSignature) + 30;
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(0, y), QPointF(150, y));
    p.drawLine(QPointF(xDroite, y), QPointF(xDroite + 150, y));
    if (!p.end())
        throw ExportException(QStringLiteral("Erreur lors de la génération PDF"));
    tampon.close();
    return octets;
}

} // namespace

QString ExportService::formaterDuree(std::chrono::microseconds d)
{
    return duree(d);
}

QString ExportService::dossierSortie()
{
    if (dossierForce())
        return *dossierForce();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void ExportService::setDossierSortie(std::optional<QString> dossier)
{
    dossierForce() = std::move(dossier);
}

QCoro::Task<QString> ExportService::genererCsv(DateHeure debut, DateHeure fin,
                                               std::optional<QStringList> societes)
{
    const QList<TravailleurExport> donnees = co_await collecter(debut, fin, societes);
    QString texte;
    ajouterLigneCsv(texte, QStringList{QStringLiteral("Nom"), QStringLiteral("Prénom"),
                                       QStringLiteral("Groupe"), QStringLiteral("Date"),
                                       QStringLiteral("Arrivée"), QStringLiteral("Fin Journée"),
                                       QStringLiteral("Temps Pause (min)"),
                                       QStringLiteral("Heures Travaillées"),
                                       QStringLiteral("Heures Récup"), QStringLiteral("Heures Hebdo")});
    for (const TravailleurExport &t : donnees) {
        for (const JourExport &j : t.jours) {
            ajouterLigneCsv(texte, QStringList{t.travailleur.nom(), t.travailleur.prenom(), t.groupe,
                                               dateFr(j.date), heure(j.arrivee), heure(j.fin),
                                               QString::number(minutesTronquees(j.pause)),
                                               duree(j.travail), solde(j.solde),
                                               texteHeuresHebdo(t.travailleur.heuresHebdo())});
        }
    }
    const QString chemin = cheminSortie(nomFichier(QStringLiteral("pointages_"), debut, fin, QStringLiteral(".csv")));
    co_return co_await surUnThread([chemin, texte]() {
        ecrireAtomique(chemin, texte.toUtf8());
        return chemin;
    });
}

QCoro::Task<QString> ExportService::genererCsvSemaine(DateHeure debut, DateHeure fin,
                                                      std::optional<QStringList> societes)
{
    const QList<TravailleurExport> donnees = co_await collecter(debut, fin, societes);
    QString texte;
    ajouterLigneCsv(texte, QStringList{QStringLiteral("Nom"), QStringLiteral("Prénom"),
                                       QStringLiteral("Groupe"), QStringLiteral("Heures Hebdo"),
                                       QStringLiteral("Semaine du"), QStringLiteral("Lundi"),
                                       QStringLiteral("Mardi"), QStringLiteral("Mercredi"),
                                       QStringLiteral("Jeudi"), QStringLiteral("Vendredi"),
                                       QStringLiteral("Samedi"), QStringLiteral("Dimanche"),
                                       QStringLiteral("Total Semaine"), QStringLiteral("Récup Semaine")});
    // Calendar-day steps: a change of daylight-saving time moves nothing.
    const QDate premierJour = debut.date();
    const QDate dernierJour = fin.date();
    QList<QDate> lundis;
    const QDate dernierLundi = dernierJour.addDays(1 - dernierJour.dayOfWeek());
    for (QDate lundi = premierJour.addDays(1 - premierJour.dayOfWeek()); lundi <= dernierLundi;
         lundi = lundi.addDays(7))
        lundis.append(lundi);

    for (const TravailleurExport &t : donnees) {
        if (t.jours.isEmpty())
            continue;
        QHash<QDate, Duree> travailParJour;
        for (const JourExport &j : t.jours)
            travailParJour.insert(j.date, j.travail);
        const QString heuresHebdo = texteHeuresHebdo(t.travailleur.heuresHebdo());
        const Duree objectif = std::chrono::minutes(objectifSemaineMinutes(t.travailleur.heuresHebdo()));
        for (const QDate &lundi : lundis) {
            QStringList ligne{t.travailleur.nom(), t.travailleur.prenom(), t.groupe, heuresHebdo,
                              dateFr(lundi)};
            Duree totalSemaine{0};
            for (int i = 0; i < 7; ++i) {
                const auto it = travailParJour.constFind(lundi.addDays(i));
                if (it == travailParJour.constEnd()) {
                    ligne.append(QString());
                } else {
                    totalSemaine += *it;
                    ligne.append(duree(*it));
                }
            }
            if (minutesTronquees(totalSemaine) == 0)
                continue;
            ligne.append(duree(totalSemaine));
            ligne.append(solde(totalSemaine - objectif));
            ajouterLigneCsv(texte, ligne);
        }
    }
    const QString chemin = cheminSortie(nomFichier(QStringLiteral("pointages_semaine_"), debut, fin, QStringLiteral(".csv")));
    co_return co_await surUnThread([chemin, texte]() {
        ecrireAtomique(chemin, texte.toUtf8());
        return chemin;
    });
}

QCoro::Task<QString> ExportService::genererExcel(DateHeure debut, DateHeure fin,
                                                 std::optional<QStringList> societes)
{
    const QList<TravailleurExport> donnees = co_await collecter(debut, fin, societes);
    QList<QStringList> lignes;
    for (const TravailleurExport &t : donnees) {
        for (const JourExport &j : t.jours) {
            lignes.append(QStringList{t.travailleur.nom(), t.travailleur.prenom(),
                                      t.travailleur.societe().value_or(QString()), t.groupe,
                                      dateFr(j.date), heure(j.arrivee), heure(j.fin),
                                      QString::number(minutesTronquees(j.pause)), duree(j.travail),
                                      solde(j.solde), texteHeuresHebdo(t.travailleur.heuresHebdo())});
        }
    }
    const QString chemin = cheminSortie(nomFichier(QStringLiteral("pointages_"), debut, fin, QStringLiteral(".xlsx")));
    co_return co_await surUnThread([chemin, lignes]() {
        ecrireAtomique(chemin, encoderExcel(lignes));
        return chemin;
    });
}

QCoro::Task<QString> ExportService::genererPdf(DateHeure debut, DateHeure fin,
                                               std::optional<QStringList> societes)
{
    const QList<TravailleurExport> donnees = co_await collecter(debut, fin, societes);
    DonneesPdf d;
    const QString tiret = QStringLiteral("—");
    for (const TravailleurExport &t : donnees) {
        for (const JourExport &j : t.jours) {
            const bool horsTravail = j.absent || j.chomage;
            const QString arrivee = j.absent ? QStringLiteral("Absent")
                : j.chomage                  ? QStringLiteral("Chômage")
                                             : heure(j.arrivee);
            d.lignes.append(QStringList{t.travailleur.nom() + QLatin1Char(' ') + t.travailleur.prenom(),
                                        t.groupe, dateFr(j.date), arrivee, heure(j.fin),
                                        QString::number(minutesTronquees(j.pause)),
                                        horsTravail ? tiret : duree(j.travail),
                                        horsTravail ? tiret : solde(j.solde)});
        }
    }
    d.periode = QStringLiteral("Période : ") + dateFr(debut.date()) + QStringLiteral(" - ") + dateFr(fin.date());
    const QDateTime maintenant = QDateTime::currentDateTime();
    d.genere = QStringLiteral("Généré le ") + dateFr(maintenant.date()) + QStringLiteral(" à ")
        + maintenant.time().toString(QStringLiteral("HH:mm"));
    // Fonts are registered on this (UI) thread; the worker only uses them.
    d.famille = famillePdf();
    const QString chemin = cheminSortie(nomFichier(QStringLiteral("pointages_"), debut, fin, QStringLiteral(".pdf")));
    co_return co_await surUnThread([chemin, d]() {
        ecrireAtomique(chemin, rendrePdf(d));
        return chemin;
    });
}
