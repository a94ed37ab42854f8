#include "support/zip_lu.h"

#include <QFile>

#include <zip.h>

namespace test {

QByteArray entreeZip(const QString &archive, const QString &nom)
{
    int erreur = 0;
    zip_t *zip = zip_open(QFile::encodeName(archive).constData(), ZIP_RDONLY, &erreur);
    if (!zip)
        return {};
    QByteArray octets;
    const QByteArray nomEntree = nom.toUtf8();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, nomEntree.constData(), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t *f = zip_fopen(zip, nomEntree.constData(), 0)) {
            octets.resize(qsizetype(st.size));
            const zip_int64_t lu = zip_fread(f, octets.data(), st.size);
            octets.resize(lu < 0 ? 0 : qsizetype(lu));
            zip_fclose(f);
        }
    }
    zip_discard(zip);
    return octets;
}

} // namespace test
