#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QFile>
#include <QHash>
#include <QString>
#include <QVariant>

#include <sqlite3.h>

#include <initializer_list>
#include <stdexcept>

// The raw SQLite floor of a benchmark: the same rows read through the C library on a
// connection of its own, every column of every row touched, nothing kept.
namespace bench {

class SqliteBrut
{
public:
    explicit SqliteBrut(const QString &fichier)
    {
        if (sqlite3_open_v2(QFile::encodeName(fichier).constData(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
    }
    ~SqliteBrut()
    {
        for (sqlite3_stmt *s : std::as_const(m_requetes))
            sqlite3_finalize(s);
        sqlite3_close(m_db);
    }
    SqliteBrut(const SqliteBrut &) = delete;
    SqliteBrut &operator=(const SqliteBrut &) = delete;

    // Steps the statement with the texts bound in order; gives the number of rows.
    qint64 lire(const char *sql, std::initializer_list<QByteArray> textes)
    {
        QVariantList valeurs;
        for (const QByteArray &texte : textes)
            valeurs.append(texte);
        return lireValeurs(sql, valeurs);
    }

    // The same with values of any kind bound in order (texts, integers, null); the texts of
    // column `colonne` of each row are added to `textes` when given.
    qint64 lireValeurs(const char *sql, const QVariantList &valeurs, QByteArrayList *textes = nullptr, int colonne = 0)
    {
        sqlite3_stmt *&requete = m_requetes[QByteArray(sql)];
        if (!requete && sqlite3_prepare_v2(m_db, sql, -1, &requete, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        int i = 0;
        for (const QVariant &v : valeurs) {
            ++i;
            if (v.isNull())
                sqlite3_bind_null(requete, i);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong)
                sqlite3_bind_int64(requete, i, v.toLongLong());
            else {
                const QByteArray texte = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                sqlite3_bind_text(requete, i, texte.constData(), int(texte.size()), SQLITE_TRANSIENT);
            }
        }
        qint64 lignes = 0;
        const int colonnes = sqlite3_column_count(requete);
        int etat;
        while ((etat = sqlite3_step(requete)) == SQLITE_ROW) {
            ++lignes;
            if (textes)
                textes->append(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(requete, colonne)),
                                          sqlite3_column_bytes(requete, colonne)));
            for (int c = 0; c < colonnes; ++c) {
                switch (sqlite3_column_type(requete, c)) {
                case SQLITE_INTEGER:
                    m_somme += sqlite3_column_int64(requete, c);
                    break;
                case SQLITE_FLOAT:
                    m_somme += qint64(sqlite3_column_double(requete, c));
                    break;
                case SQLITE_NULL:
                    break;
                default:
                    m_somme += sqlite3_column_bytes(requete, c) + *sqlite3_column_text(requete, c);
                    break;
                }
            }
        }
        sqlite3_reset(requete);
        sqlite3_clear_bindings(requete);
        if (etat != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return lignes;
    }

    // The clockings from `premier` (included) to `apres` (excluded), both "yyyy-MM-dd...": the
    // floor of the store's reads of a period.
    qint64 lirePointages(const QByteArray &premier, const QByteArray &apres)
    {
        return lire("SELECT travailleur_id, type, horodatage FROM pointages "
                    "WHERE horodatage >= ? AND horodatage < ? AND supprime = 0",
                    {premier, apres});
    }

    // What the reads touched, so that nothing is left out by the optimiser.
    qint64 somme() const { return m_somme; }

private:
    sqlite3 *m_db = nullptr;
    QHash<QByteArray, sqlite3_stmt *> m_requetes;
    qint64 m_somme = 0;
};

} // namespace bench
