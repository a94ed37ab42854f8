#include "services/classeur_xlsx.h"

#include "models/texte_controle.h"
#include "services/export_exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace {
const QString &erreurGeneration()
{
    static const QString texte = QStringLiteral("Erreur lors de la génération Excel");
    return texte;
}
} // namespace

struct ClasseurXlsx::Etat
{
    QTemporaryDir dossier;
    QByteArray chemin;
    QByteArray tmp;
    lxw_workbook *classeur = nullptr;
    lxw_worksheet *feuille = nullptr;
    lxw_format *texteVide = nullptr;
};

ClasseurXlsx::ClasseurXlsx(const QString &nomFeuille)
    : m_etat(std::make_unique<Etat>())
{
    if (!m_etat->dossier.isValid())
        throw ExportException(erreurGeneration());
    m_etat->chemin = QFile::encodeName(m_etat->dossier.filePath(QStringLiteral("classeur.xlsx")));
    m_etat->tmp = QFile::encodeName(m_etat->dossier.path());
    lxw_workbook_options options{};
    options.tmpdir = m_etat->tmp.data();
    // Each row goes to the temporary folder once the next one starts (cells then carry
    // their text themselves, not an index into shared strings).
    options.constant_memory = LXW_TRUE;
    m_etat->classeur = workbook_new_opt(m_etat->chemin.constData(), &options);
    if (!m_etat->classeur)
        throw ExportException(erreurGeneration());
    // Naming the first sheet means the default "Sheet1" is never created.
    m_etat->feuille = workbook_add_worksheet(m_etat->classeur, nomFeuille.toUtf8().constData());
    if (!m_etat->feuille)
        throw ExportException(erreurGeneration());
}

ClasseurXlsx::~ClasseurXlsx()
{
    // An unfinished workbook still frees its memory; the temporary folder goes with it.
    if (m_etat && m_etat->classeur)
        workbook_close(m_etat->classeur);
}

void ClasseurXlsx::entetes(const QStringList &titres, quint32 fond, quint32 texte)
{
    lxw_format *format = workbook_add_format(m_etat->classeur);
    format_set_bold(format);
    format_set_pattern(format, LXW_PATTERN_SOLID);
    format_set_bg_color(format, lxw_color_t(fond));
    format_set_font_color(format, lxw_color_t(texte));
    for (int c = 0; c < titres.size(); ++c) {
        if (worksheet_write_string(m_etat->feuille, 0, lxw_col_t(c), titres.at(c).toUtf8().constData(), format)
            != LXW_NO_ERROR)
            throw ExportException(erreurGeneration());
    }
}

QString ClasseurXlsx::texteDeCellule(const QString &valeur)
{
    // Past this libxlsxwriter refuses the cell (and Excel could not open it): one long text
    // would cost everyone the whole file.
    if (valeur.size() <= longueurMaxCellule)
        return valeur;
    QString coupe = valeur.left(longueurMaxCellule - 1);
    if (coupe.back().isHighSurrogate())
        coupe.chop(1);
    return coupe + QChar(0x2026);
}

void ClasseurXlsx::texte(int ligne, int colonne, const QString &valeur)
{
    textePrepare(ligne, colonne, preparer(valeur));
}

QByteArray ClasseurXlsx::preparer(const QString &valeur)
{
    return texteDeCellule(TexteControle::pourAffichage(valeur)).toUtf8();
}

void ClasseurXlsx::textePrepare(int ligne, int colonne, const QByteArray &prepare)
{
    if (prepare.isEmpty()) {
        // libxlsxwriter writes no empty string: the cell is written blank, formatted as text
        // ("@"), so that it is there and takes text as the others do.
        if (!m_etat->texteVide) {
            m_etat->texteVide = workbook_add_format(m_etat->classeur);
            if (!m_etat->texteVide)
                throw ExportException(erreurGeneration());
            format_set_num_format_index(m_etat->texteVide, 49);
        }
        if (worksheet_write_blank(m_etat->feuille, lxw_row_t(ligne), lxw_col_t(colonne), m_etat->texteVide)
            != LXW_NO_ERROR)
            throw ExportException(erreurGeneration());
        return;
    }
    if (worksheet_write_string(m_etat->feuille, lxw_row_t(ligne), lxw_col_t(colonne), prepare.constData(), nullptr)
        != LXW_NO_ERROR)
        throw ExportException(erreurGeneration());
}

void ClasseurXlsx::nombre(int ligne, int colonne, double valeur)
{
    if (worksheet_write_number(m_etat->feuille, lxw_row_t(ligne), lxw_col_t(colonne), valeur, nullptr)
        != LXW_NO_ERROR)
        throw ExportException(erreurGeneration());
}

void ClasseurXlsx::largeur(int colonne, double largeur)
{
    worksheet_set_column(m_etat->feuille, lxw_col_t(colonne), lxw_col_t(colonne), largeur, nullptr);
}

QByteArray ClasseurXlsx::terminer()
{
    lxw_workbook *classeur = m_etat->classeur;
    m_etat->classeur = nullptr;
    if (!classeur || workbook_close(classeur) != LXW_NO_ERROR)
        throw ExportException(erreurGeneration());
    QFile fichier(QString::fromLocal8Bit(m_etat->chemin));
    if (!fichier.open(QIODevice::ReadOnly))
        throw ExportException(erreurGeneration());
    const QByteArray octets = fichier.readAll();
    if (octets.isEmpty())
        throw ExportException(erreurGeneration());
    return octets;
}
