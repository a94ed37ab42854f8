// The four attendance exports (daily CSV, weekly CSV, Excel, PDF) of a month and of a year
// for 500 workers on the plant's five-year store (usine_bench.h: 40 groups, four clockings
// every working day at times that vary, UUID ids): about 42,000 clockings in last month,
// 522,000 in last calendar year. Each case runs in a process of its own and prints the
// export's time, its peak memory (the process's peak resident size during the export, and its
// rise over the size before), its statements, and beside them its floor, measured in the same
// process right after each export (bench::Paires: an untimed pair, then five pairs, the best of
// each), and their ratio (target for a year: <= 1.5).
//
// The floor reads the same rows and writes the same cells with the same library, nothing else:
// - the rows: the raw SQLite range read of the period's clockings through the C library
//   (SqliteBrut::lirePointages, the days the export reads) and the groups, workers and
//   memberships that the export reads;
// - CSV and weekly CSV: the export's own file of the period, its bytes known beforehand,
//   written in one piece through a QSaveFile as the export writes them;
// - Excel: the cells of the export's own workbook of the period (read back beforehand),
//   written as texts with libxlsxwriter's C API, rows streamed (constant memory) as the
//   export does, into the same one sheet with the same header format and column widths; its
//   sheet is checked to be the export's, byte for byte;
// - PDF: the same texts (the workbook's cells: on the plant's days, without absences or
//   unemployment, they are the report's) laid out beforehand with the report's fonts (glyphs,
//   widths, places, pages), then drawn with QPdfWriter/QPainter on the same pages: the frame
//   and its page number, the header row, each page's cells as one glyph run, the grid, the
//   signatures; its page count is checked to be the export's.
// The export's store reads are also measured apart against the raw range read of the same
// clockings (BM_LectureExport).
#include "database/database_helper.h"
#include "fichier_bench.h"
#include "memoire_bench.h"
#include "services/auth_service.h"
#include "services/export_service.h"
#include "sqlite_brut.h"
#include "trace_sqlite.h"
#include "usine_bench.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextLayout>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "support/await.h"
#include "support/zip_lu.h"

#include <array>
#include <chrono>
#include <malloc.h>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

using horloge = std::chrono::steady_clock;

double secondesDepuis(horloge::time_point debut)
{
    return std::chrono::duration<double>(horloge::now() - debut).count();
}

// Freed memory goes back to the system first, so that each export starts from what it needs.
void remettrePic()
{
    malloc_trim(0);
    bench::remettreHauteMarque();
}

struct Periode
{
    DateHeure debut;
    DateHeure fin;
};

// Last year, or last month.
Periode periode(int annee)
{
    const QDate aujourdhui = QDate::currentDate();
    if (annee) {
        const int a = aujourdhui.year() - 1;
        return {DateHeure::local(a, 1, 1), DateHeure::local(a, 12, 31, 18)};
    }
    const QDate mois = aujourdhui.addMonths(-1);
    return {DateHeure::local(mois.year(), mois.month(), 1),
            DateHeure::local(mois.year(), mois.month(), mois.daysInMonth(), 18)};
}

// The days the exports read: from the first (included) to the day after the last (excluded).
std::pair<QByteArray, QByteArray> bornes(const Periode &p)
{
    return {p.debut.jour().toLatin1(), p.fin.date().addDays(1).toString(QStringLiteral("yyyy-MM-dd")).toLatin1()};
}

enum Format { csv, csvSemaine, excel, pdf };

QCoro::Task<QString> exporter(int format, Periode p)
{
    switch (format) {
    case csv:
        return ExportService::genererCsv(p.debut, p.fin);
    case csvSemaine:
        return ExportService::genererCsvSemaine(p.debut, p.fin);
    case excel:
        return ExportService::genererExcel(p.debut, p.fin);
    default:
        return ExportService::genererPdf(p.debut, p.fin);
    }
}

QByteArray lireFichier(const QString &chemin)
{
    QFile f(chemin);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("unreadable file");
    return f.readAll();
}

// ---- The floor's reads ----

// The groups, the workers in order, their memberships and the period's clockings, through the
// C library.
void lireBrut(bench::SqliteBrut &brut, const Periode &p)
{
    const auto [premier, apres] = bornes(p);
    brut.lire("SELECT * FROM groupes_fonction WHERE supprime = 0", {});
    brut.lire("SELECT * FROM travailleurs WHERE supprime = 0 AND archive = 0 AND en_ordre = 1 ORDER BY nom, prenom", {});
    brut.lire("SELECT travailleur_id, groupe_id FROM travailleur_groupes", {});
    brut.lirePointages(premier, apres);
}

// ---- The floor's writes ----

void ecrireOctets(const QString &chemin, const QByteArray &octets)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly) || fichier.write(octets) != octets.size() || !fichier.commit())
        throw std::runtime_error("the floor's file could not be written");
}

// A sheet's cells as texts, row by row, every row as wide as the first; "" for a blank cell.
class Feuille
{
public:
    explicit Feuille(const QByteArray &xml)
    {
        QXmlStreamReader x(xml);
        qsizetype ligne = -1;
        qsizetype cellules = 0;
        bool dansTexte = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == QLatin1String("row")) {
                if (ligne == 0)
                    m_colonnes = int(cellules);
                else if (ligne > 0 && cellules != m_colonnes)
                    throw std::runtime_error("a row of the sheet is not as wide as the first");
                ++ligne;
                cellules = 0;
            } else if (x.isStartElement() && x.name() == QLatin1String("c")) {
                m_debuts.push_back(quint32(m_textes.size()));
                m_textes.append('\0');
                ++cellules;
            } else if (x.isStartElement() && x.name() == QLatin1String("t")) {
                dansTexte = true;
            } else if (x.isEndElement() && x.name() == QLatin1String("t")) {
                dansTexte = false;
            } else if (x.isCharacters() && dansTexte) {
                // The text goes before the cell's NUL.
                m_textes.chop(1);
                m_textes += x.text().toUtf8();
                m_textes.append('\0');
            }
        }
        if (x.hasError() || ligne < 1 || cellules != m_colonnes)
            throw std::runtime_error("the export's sheet could not be read back");
    }
    int colonnes() const { return m_colonnes; }
    qsizetype lignes() const { return qsizetype(m_debuts.size()) / m_colonnes; }
    const char *texte(qsizetype ligne, int colonne) const
    {
        return m_textes.constData() + m_debuts[size_t(ligne * m_colonnes + colonne)];
    }
    QString chaine(qsizetype ligne, int colonne) const { return QString::fromUtf8(texte(ligne, colonne)); }

private:
    int m_colonnes = 0;
    QByteArray m_textes;
    std::vector<quint32> m_debuts;
};

// The workbook as the export writes it: one sheet "Pointages", the header row in bold white on
// green, each other cell a text (a blank one in the text format), then the column widths.
void ecrireClasseur(const QString &chemin, const Feuille &f)
{
    static const double largeurs[] = {16, 16, 18, 20, 13, 9, 10, 10, 10, 10, 10};
    const QByteArray nom = QFile::encodeName(chemin);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook *classeur = workbook_new_opt(nom.constData(), &options);
    if (!classeur)
        throw std::runtime_error("libxlsxwriter could not open the floor's workbook");
    lxw_worksheet *feuille = workbook_add_worksheet(classeur, "Pointages");
    lxw_format *entete = workbook_add_format(classeur);
    format_set_bold(entete);
    format_set_pattern(entete, LXW_PATTERN_SOLID);
    format_set_bg_color(entete, 0x1B5E20);
    format_set_font_color(entete, 0xFFFFFF);
    lxw_format *vide = nullptr;
    bool ecrit = true;
    for (qsizetype r = 0; r < f.lignes(); ++r) {
        for (int c = 0; c < f.colonnes(); ++c) {
            const char *texte = f.texte(r, c);
            if (*texte) {
                ecrit = worksheet_write_string(feuille, lxw_row_t(r), lxw_col_t(c), texte, r ? nullptr : entete) == LXW_NO_ERROR && ecrit;
                continue;
            }
            if (!vide) {
                vide = workbook_add_format(classeur);
                format_set_num_format_index(vide, 49);
            }
            ecrit = worksheet_write_blank(feuille, lxw_row_t(r), lxw_col_t(c), vide) == LXW_NO_ERROR && ecrit;
        }
    }
    for (int c = 0; c < f.colonnes() && c < 11; ++c)
        worksheet_set_column(feuille, lxw_col_t(c), lxw_col_t(c), largeurs[c], nullptr);
    if (workbook_close(classeur) != LXW_NO_ERROR || !ecrit)
        throw std::runtime_error("libxlsxwriter could not write the floor's workbook");
}

// The report's pages laid out beforehand: every text's glyphs, width and height in its font,
// every row's eight texts, the columns and the pages, as the export places them.
struct PlanPdf
{
    struct Texte
    {
        QList<QGlyphRun> glyphes;
        qreal largeur = 0;
        qreal hauteur = 0;
    };
    QRectF page;
    qreal rangEntete = 0, blocGauche = 0, blocDroit = 0, hTitre = 0, hSousTitre = 0, hPeriode = 0, hGenere = 0;
    qreal hauteurPied = 0, hautCorps = 0, hLigneEntete = 0, hLigne = 0, hSignature = 0, ascentSignature = 0;
    QFont fSignature;
    Texte titre, sousTitre, periode, genere, marque;
    QList<Texte> numeros; // "Page i/n"
    QList<Texte> entetes;
    QList<Texte> textes;  // the rows' distinct texts
    QList<std::array<int, 8>> lignes;
    QList<qreal> largeurs;
    int parPage = 0;
    int pagesTableau = 0;
    bool signatureSeule = false;
};

QFont policePdf(qreal taille, bool gras = false)
{
    QFont f(QStringLiteral("Liberation Sans"));
    f.setPointSizeF(taille);
    f.setBold(gras);
    f.setStyleStrategy(QFont::PreferMatch);
    return f;
}

void reglerPdf(QPdfWriter &pdf)
{
    pdf.setResolution(72);
    pdf.setCreator(QStringLiteral("Tavelin"));
    pdf.setTitle(QStringLiteral("Rapport de pointage"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(40, 40, 40, 40),
                                  QPageLayout::Point));
}

PlanPdf planifierPdf(const Feuille &f, const Periode &p)
{
    for (const char *fichier : {"LiberationSans-Regular.ttf", "LiberationSans-Bold.ttf"})
        QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/liberation2/") + QLatin1String(fichier));
    QByteArray rien;
    QBuffer tampon(&rien);
    tampon.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&tampon);
    reglerPdf(pdf);
    auto poser = [&](const QString &texte, const QFont &police) {
        QTextLayout mise(texte, police, &pdf);
        mise.beginLayout();
        const QTextLine ligne = mise.createLine();
        mise.endLayout();
        return PlanPdf::Texte{mise.glyphRuns(), ligne.naturalTextWidth(), ligne.height()};
    };
    auto hauteur = [&](const QFont &police) { return QFontMetricsF(police, &pdf).height(); };
    const QFont fTitre = policePdf(22, true), fSousTitre = policePdf(14), fPeriode = policePdf(10),
                fGenere = policePdf(9), fPied = policePdf(8), fEntete = policePdf(8, true), fCellule = policePdf(7);
    PlanPdf plan;
    plan.fSignature = policePdf(10);
    plan.page = QRectF(QPointF(0, 0), pdf.pageLayout().paintRect(QPageLayout::Point).size());
    plan.hTitre = hauteur(fTitre);
    plan.hSousTitre = hauteur(fSousTitre);
    plan.hPeriode = hauteur(fPeriode);
    plan.hGenere = hauteur(fGenere);
    plan.blocGauche = plan.hTitre + plan.hSousTitre;
    plan.blocDroit = plan.hPeriode + plan.hGenere;
    plan.rangEntete = std::max(plan.blocGauche, plan.blocDroit);
    plan.hautCorps = plan.rangEntete + 4 + 16 + 8;
    plan.hauteurPied = hauteur(fPied);
    plan.hLigneEntete = hauteur(fEntete) + 8;
    plan.hLigne = hauteur(fCellule) + 6;
    plan.hSignature = 30 + hauteur(plan.fSignature) + 30 + 1;
    plan.ascentSignature = QFontMetricsF(plan.fSignature, &pdf).ascent();

    auto date = [](const QDate &d) { return d.toString(QStringLiteral("dd/MM/yyyy")); };
    plan.titre = poser(QStringLiteral("BRELVANE"), fTitre);
    plan.sousTitre = poser(QStringLiteral("Rapport de pointage"), fSousTitre);
    plan.periode = poser(QStringLiteral("Période : ") + date(p.debut.date()) + QStringLiteral(" - ") + date(p.fin.date()), fPeriode);
    const QDateTime maintenant = QDateTime::currentDateTime();
    plan.genere = poser(QStringLiteral("Généré le ") + date(maintenant.date()) + QStringLiteral(" à ")
                            + maintenant.time().toString(QStringLiteral("HH:mm")), fGenere);
    plan.marque = poser(QStringLiteral("Tavelin Brelvane"), fPied);
    QList<qreal> largeursEntetes;
    for (const char *entete : {"Nom", "Groupe", "Date", "Arrivée", "Fin", "Pause(min)", "Travaillé", "Récup"}) {
        plan.entetes.append(poser(QString::fromUtf8(entete), fEntete));
        largeursEntetes.append(QFontMetricsF(fEntete, &pdf).horizontalAdvance(QString::fromUtf8(entete)) + 8);
    }

    // The workbook's columns: surname, first name, company, group, day, arrival, end, pause,
    // worked, balance, weekly hours; the report's: "surname first name", group, day to balance.
    QHash<QString, int> index;
    QList<qreal> largeursTextes;
    const QFontMetricsF mesureCellule(fCellule, &pdf);
    auto texte = [&](const QString &t) {
        auto it = index.constFind(t);
        if (it == index.constEnd()) {
            it = index.insert(t, int(plan.textes.size()));
            plan.textes.append(poser(t, fCellule));
            largeursTextes.append(mesureCellule.horizontalAdvance(t));
        }
        return *it;
    };
    for (qsizetype r = 1; r < f.lignes(); ++r)
        plan.lignes.append({texte(f.chaine(r, 0) + QLatin1Char(' ') + f.chaine(r, 1)), texte(f.chaine(r, 3)),
                            texte(f.chaine(r, 4)), texte(f.chaine(r, 5)), texte(f.chaine(r, 6)), texte(f.chaine(r, 7)),
                            texte(f.chaine(r, 8)), texte(f.chaine(r, 9))});
    plan.largeurs = largeursEntetes;
    for (const auto &ligne : std::as_const(plan.lignes))
        for (int c = 0; c < 8; ++c)
            plan.largeurs[c] = std::max(plan.largeurs[c], largeursTextes.at(ligne[c]) + 6);
    qreal total = 0;
    for (qreal l : std::as_const(plan.largeurs))
        total += l;
    if (total > plan.page.width())
        throw std::runtime_error("the floor cuts no text: the plant's cells fit the page");
    for (qreal &l : plan.largeurs)
        l = l * plan.page.width() / total;

    const qreal basCorps = plan.page.height() - plan.hauteurPied - 4;
    plan.parPage = std::max(1, int((basCorps - plan.hautCorps - plan.hLigneEntete) / plan.hLigne));
    plan.pagesTableau = std::max<int>(1, int((plan.lignes.size() + plan.parPage - 1) / plan.parPage));
    const qsizetype derniere = plan.lignes.size() - qsizetype(plan.pagesTableau - 1) * plan.parPage;
    plan.signatureSeule = plan.hautCorps + plan.hLigneEntete + derniere * plan.hLigne + plan.hSignature > basCorps;
    const int nbPages = plan.pagesTableau + (plan.signatureSeule ? 1 : 0);
    for (int i = 1; i <= nbPages; ++i)
        plan.numeros.append(poser(QStringLiteral("Page %1/%2").arg(i).arg(nbPages), fPied));
    return plan;
}

// Draws the laid-out report into `chemin`; gives its page count.
int dessinerPdf(const QString &chemin, const PlanPdf &plan)
{
    QSaveFile fichier(chemin);
    if (!fichier.open(QIODevice::WriteOnly))
        throw std::runtime_error("the floor's report could not be opened");
    QPdfWriter pdf(&fichier);
    reglerPdf(pdf);
    QPainter p;
    if (!p.begin(&pdf))
        throw std::runtime_error("the floor's report could not be drawn");
    const QRectF &page = plan.page;
    const QColor bleu(21, 101, 192);
    auto dessiner = [&](const PlanPdf::Texte &t, QPointF origine, const QColor &couleur) {
        p.setPen(couleur);
        for (const QGlyphRun &run : t.glyphes)
            p.drawGlyphRun(origine, run);
    };
    auto cadre = [&](int numero) {
        const qreal yG = (plan.rangEntete - plan.blocGauche) / 2;
        dessiner(plan.titre, QPointF(0, yG + (plan.hTitre - plan.titre.hauteur) / 2), Qt::black);
        dessiner(plan.sousTitre, QPointF(0, yG + plan.hTitre + (plan.hSousTitre - plan.sousTitre.hauteur) / 2),
                 QColor(97, 97, 97));
        const qreal yD = (plan.rangEntete - plan.blocDroit) / 2;
        dessiner(plan.periode, QPointF(page.width() - plan.periode.largeur, yD + (plan.hPeriode - plan.periode.hauteur) / 2),
                 Qt::black);
        dessiner(plan.genere,
                 QPointF(page.width() - plan.genere.largeur, yD + plan.hPeriode + (plan.hGenere - plan.genere.hauteur) / 2),
                 QColor(117, 117, 117));
        p.fillRect(QRectF(0, plan.rangEntete + 4 + 7, page.width(), 2), bleu);
        const QColor gris(158, 158, 158);
        const qreal yPied = page.height() - plan.hauteurPied;
        dessiner(plan.marque, QPointF(0, yPied + (plan.hauteurPied - plan.marque.hauteur) / 2), gris);
        const PlanPdf::Texte &n = plan.numeros.at(numero - 1);
        dessiner(n, QPointF(page.width() - n.largeur, yPied + (plan.hauteurPied - n.hauteur) / 2), gris);
    };
    // A page's texts of one colour as one run (one font: the texts of the plant have every glyph).
    QList<quint32> indices;
    QList<QPointF> positions;
    QRawFont police;
    auto placer = [&](const PlanPdf::Texte &t, int c, qreal x, qreal y, qreal h, qreal marge) {
        const qreal gauche = x + marge;
        const qreal largeur = plan.largeurs.at(c) - 2 * marge;
        const QPointF origine(c == 0 ? gauche : gauche + largeur / 2 - t.largeur / 2, y + h / 2 - t.hauteur / 2);
        for (const QGlyphRun &run : t.glyphes) {
            police = run.rawFont();
            indices.append(run.glyphIndexes());
            for (const QPointF &position : run.positions())
                positions.append(position + origine);
        }
    };
    auto vider = [&](const QColor &couleur) {
        p.setPen(couleur);
        QGlyphRun run;
        run.setRawFont(police);
        run.setGlyphIndexes(indices);
        run.setPositions(positions);
        p.drawGlyphRun(QPointF(0, 0), run);
        indices.clear();
        positions.clear();
    };
    for (int i = 0; i < plan.pagesTableau; ++i) {
        if (i > 0)
            pdf.newPage();
        cadre(i + 1);
        const qreal haut = plan.hautCorps;
        p.fillRect(QRectF(0, haut, page.width(), plan.hLigneEntete), bleu);
        qreal x = 0;
        for (int c = 0; c < 8; ++c) {
            placer(plan.entetes.at(c), c, x, haut, plan.hLigneEntete, 4);
            x += plan.largeurs.at(c);
        }
        vider(Qt::white);
        const qsizetype premiere = qsizetype(i) * plan.parPage;
        const int lignes = int(std::min<qsizetype>(plan.parPage, plan.lignes.size() - premiere));
        qreal y = haut + plan.hLigneEntete;
        for (int r = 0; r < lignes; ++r) {
            const auto &ligne = plan.lignes.at(premiere + r);
            x = 0;
            for (int c = 0; c < 8; ++c) {
                placer(plan.textes.at(ligne[c]), c, x, y, plan.hLigne, 3);
                x += plan.largeurs.at(c);
            }
            y += plan.hLigne;
        }
        vider(Qt::black);
        p.setPen(QPen(Qt::black, 1));
        const qreal bas = haut + plan.hLigneEntete + lignes * plan.hLigne;
        p.drawLine(QPointF(0, haut), QPointF(page.width(), haut));
        for (int r = 0; r <= lignes; ++r) {
            const qreal yLigne = haut + plan.hLigneEntete + r * plan.hLigne;
            p.drawLine(QPointF(0, yLigne), QPointF(page.width(), yLigne));
        }
        x = 0;
        p.drawLine(QPointF(0, haut), QPointF(0, bas));
        for (qreal l : plan.largeurs) {
            x += l;
            p.drawLine(QPointF(x, haut), QPointF(x, bas));
        }
    }
    const qsizetype derniere = plan.lignes.size() - qsizetype(plan.pagesTableau - 1) * plan.parPage;
    qreal y = plan.hautCorps + plan.hLigneEntete + derniere * plan.hLigne;
    if (plan.signatureSeule) {
        pdf.newPage();
        cadre(plan.pagesTableau + 1);
        y = plan.hautCorps;
    }
    y += 30;
    p.setFont(plan.fSignature);
    p.setPen(Qt::black);
    const qreal xDroite = page.width() - std::max(150.0, QFontMetricsF(plan.fSignature, &pdf).horizontalAdvance(QStringLiteral("Signature travailleur :")));
    p.drawText(QPointF(0, y + plan.ascentSignature), QStringLiteral("Signature employeur :"));
    p.drawText(QPointF(xDroite, y + plan.ascentSignature), QStringLiteral("Signature travailleur :"));
    y += plan.hSignature - 31;
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(QPointF(0, y), QPointF(150, y));
    p.drawLine(QPointF(xDroite, y), QPointF(xDroite + 150, y));
    if (!p.end() || !fichier.commit())
        throw std::runtime_error("the floor's report could not be written");
    return plan.numeros.size();
}

// The pages of a PDF file, by its page objects.
qsizetype pagesPdf(const QByteArray &octets)
{
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page\\b"));
    qsizetype n = 0;
    for (auto it = page.globalMatch(QString::fromLatin1(octets)); it.hasNext(); it.next())
        ++n;
    return n;
}

// ---- The cases ----

// The floor's write of one format, its data prepared beforehand from the export's file.
class EcriturePlancher
{
public:
    EcriturePlancher(int format, const QString &fichierExport, const Periode &p) : m_format(format)
    {
        m_chemin = QFileInfo(fichierExport).absolutePath() + QStringLiteral("/plancher.") + QFileInfo(fichierExport).suffix();
        if (format == csv || format == csvSemaine) {
            m_octets = lireFichier(fichierExport);
            return;
        }
        // The cells of the workbook of the period, the export's own.
        const QString classeur = format == excel ? fichierExport : test::await(ExportService::genererExcel(p.debut, p.fin));
        m_feuille.emplace(test::entreeZip(classeur, QStringLiteral("xl/worksheets/sheet1.xml")));
        if (format == pdf)
            m_plan.emplace(planifierPdf(*m_feuille, p));
    }

    void ecrire()
    {
        switch (m_format) {
        case csv:
        case csvSemaine:
            ecrireOctets(m_chemin, m_octets);
            break;
        case excel:
            ecrireClasseur(m_chemin, *m_feuille);
            break;
        default:
            m_pages = dessinerPdf(m_chemin, *m_plan);
            break;
        }
    }

    // What the floor wrote differs from the export's file (its cells, or its pages): a reason.
    std::optional<std::string> ecart(const QString &fichierExport) const
    {
        if (m_format == excel
            && test::entreeZip(m_chemin, QStringLiteral("xl/worksheets/sheet1.xml"))
                   != test::entreeZip(fichierExport, QStringLiteral("xl/worksheets/sheet1.xml")))
            return "the floor's sheet is not the export's";
        if (m_format == pdf && pagesPdf(lireFichier(fichierExport)) != m_pages)
            return "the floor's report has not the export's pages";
        return std::nullopt;
    }

private:
    int m_format;
    QString m_chemin;
    QByteArray m_octets;
    std::optional<Feuille> m_feuille;
    std::optional<PlanPdf> m_plan;
    int m_pages = 0;
};

void BM_Export(benchmark::State &state)
{
    const int format = int(state.range(0));
    const bool annee = state.range(1) != 0;
    const Periode p = periode(int(state.range(1)));
    static const char *noms[] = {"CSV", "CSV semaine", "Excel", "PDF"};
    bench::Cibles cibles(state, std::string(noms[format]) + (annee ? ", année" : ", mois"));
    long picKo = 0;
    long hausseKo = 0;
    qint64 octets = 0;
    long instructions = 0;
    double totalLectureBrute = 0;
    double totalEcritureBrute = 0;
    bench::Paires paires;
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    // An untimed pair first: the export's first run is the process's, its floor's data is
    // prepared from the file it wrote.
    QString chemin = test::await(exporter(format, p));
    EcriturePlancher plancher(format, chemin, p);
    lireBrut(brut, p);
    plancher.ecrire();
    for (auto _ : state) {
        remettrePic();
        const long avant = bench::statusKo("VmRSS:");
        const long instructionsAvant = bench::instructionsSql().load();
        const auto t0 = horloge::now();
        chemin = test::await(exporter(format, p));
        const double exportS = secondesDepuis(t0);
        instructions += bench::instructionsSql().load() - instructionsAvant;
        const long pic = bench::statusKo("VmHWM:");
        picKo = std::max(picKo, pic);
        hausseKo = std::max(hausseKo, pic - avant);
        octets = QFileInfo(chemin).size();
        // Its floor right after, in the same iteration.
        const auto t1 = horloge::now();
        lireBrut(brut, p);
        const auto t2 = horloge::now();
        plancher.ecrire();
        const double lectureS = std::chrono::duration<double>(t2 - t1).count();
        const double ecritureS = secondesDepuis(t2);
        totalLectureBrute += lectureS;
        totalEcritureBrute += ecritureS;
        paires.ajouter(exportS * 1000.0, (lectureS + ecritureS) * 1000.0);
        state.SetIterationTime(exportS);
    }
    if (const auto ecart = plancher.ecart(chemin))
        state.SkipWithError(ecart->c_str());
    const auto iterations = double(state.iterations());
    paires.publier(state, cibles, "export_ms", "raw_ms", "ratio", annee ? std::optional(1.5) : std::nullopt);
    state.counters["raw_read_ms"] = totalLectureBrute * 1000.0 / iterations;
    state.counters["raw_write_ms"] = totalEcritureBrute * 1000.0 / iterations;
    cibles.sansCible("peak_MiB", double(picKo) / 1024.0);
    cibles.sansCible("rise_MiB", double(hausseKo) / 1024.0);
    state.counters["file_MiB"] = double(octets) / 1048576.0;
    state.counters["statements"] = double(instructions) / iterations;
}
// Five timed pairs after the untimed one: the best of each is the figure.
BENCHMARK(BM_Export)
    ->ArgsProduct({{csv, csvSemaine, excel, pdf}, {0, 1}})
    ->ArgNames({"format", "annee"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Counts the rows a read hands over, keeping nothing.
class Compteur final : public LecteurPointages
{
public:
    void pointage(qsizetype, QDate, const PointageLu &) override { ++lues; }
    void oublier(qsizetype) override {}
    qint64 lues = 0;
};

// The reads of one export, timed against the raw read of the same clockings: the range of
// the period on the time index, worker, kind and time of each live clocking.
void BM_LectureExport(benchmark::State &state)
{
    const Periode p = periode(int(state.range(0)));
    const auto [premier, apres] = bornes(p);
    bench::SqliteBrut brut(DatabaseHelper::defaultFilePath());
    auto &db = DatabaseHelper::instance();
    qint64 lignesBrutes = 0;
    qint64 lues = 0;
    // What every export reads (ExportService's worker selection, then its period).
    const auto lire = [&] {
        test::await(db.getGroupes());
        const QList<Travailleur> travailleurs = test::await(db.getAllTravailleurs(false));
        const QHash<QString, QStringList> groupes = test::await(db.getGroupeIdsParTravailleur());
        QStringList ids;
        for (const Travailleur &t : travailleurs) {
            if (AuthService::instance().canSeeTravailleur(groupes.value(t.id())))
                ids.append(t.id());
        }
        auto compteur = std::make_shared<Compteur>();
        test::await(db.parcourirPointagesDesTravailleurs(p.debut, p.fin, ids, compteur));
        return compteur->lues;
    };
    // The untimed pair.
    brut.lirePointages(premier, apres);
    lire();
    bench::Paires paires;
    for (auto _ : state) {
        const auto t0 = horloge::now();
        lignesBrutes = brut.lirePointages(premier, apres);
        const auto t1 = horloge::now();
        lues = lire();
        const auto t2 = horloge::now();
        paires.ajouter(std::chrono::duration<double, std::milli>(t2 - t1).count(),
                       std::chrono::duration<double, std::milli>(t1 - t0).count());
        state.SetIterationTime(std::chrono::duration<double>(t2 - t1).count());
    }
    if (lues != lignesBrutes)
        state.SkipWithError("the export's reads and the raw read differ");
    bench::Cibles cibles(state, state.range(0) ? "année" : "mois");
    paires.publier(state, cibles, "read_ms", "raw_ms", "ratio", std::nullopt);
    state.counters["rows"] = double(lues);
}
BENCHMARK(BM_LectureExport)->Arg(0)->Arg(1)->ArgName("annee")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    bench::horsEcranParDefaut();
    QApplication app(argc, argv);
    Database *db = bench::usine::ouvrir(5);
    bench::installerTrace(*db);
    ExportService::setDossierSortie(QDir::temp().absoluteFilePath(QStringLiteral("tavelin-bench-export-sorties")));
    bench::connecterAdministrateur();

    return bench::lancer(argc, argv);
}
