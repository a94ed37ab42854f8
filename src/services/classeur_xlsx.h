#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// A one-sheet workbook written with libxlsxwriter into a private temporary folder, then
// handed back as bytes (the caller writes them atomically where they belong). Rows are
// streamed to disk as the next one starts, so a large sheet never sits in memory: write
// rows in increasing order. Any failure throws ExportException.
class ClasseurXlsx
{
public:
    explicit ClasseurXlsx(const QString &nomFeuille);
    ~ClasseurXlsx();
    ClasseurXlsx(const ClasseurXlsx &) = delete;
    ClasseurXlsx &operator=(const ClasseurXlsx &) = delete;

    // Row 0: the titles in bold, on a solid fill (RGB colours).
    void entetes(const QStringList &titres, quint32 fond = 0x1B5E20, quint32 texte = 0xFFFFFF);
    // What a cell holds at most, in UTF-16 units (Excel's limit of 32,767 characters).
    static constexpr qsizetype longueurMaxCellule = 32767;
    // A text longer than a cell holds is cut, ending with "…".
    static QString texteDeCellule(const QString &valeur);
    // Always a text cell, whatever the text looks like (a date, a number, "=1+1"); a text
    // too long for a cell is cut (texteDeCellule); an empty text is a blank cell in the text
    // format ("@").
    void texte(int ligne, int colonne, const QString &valeur);
    // What texte() writes for `valeur`, as UTF-8 (empty: a blank cell), made once for a text
    // that many cells hold; textePrepare() writes it.
    static QByteArray preparer(const QString &valeur);
    void textePrepare(int ligne, int colonne, const QByteArray &prepare);
    void nombre(int ligne, int colonne, double valeur);
    void largeur(int colonne, double largeur);

    // Closes the workbook and returns the file's bytes.
    QByteArray terminer();

private:
    struct Etat;
    std::unique_ptr<Etat> m_etat;
};
