#pragma once

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSize>

// A transparent pixmap of `taille` logical pixels at `ratio` device pixels per pixel.
inline QPixmap pixmapTransparente(QSize taille, qreal ratio)
{
    QPixmap image((QSizeF(taille) * ratio).toSize());
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The image kept in `cache` under `cle`: drawn by `dessiner(QPainter &)` on a transparent
// pixmap of `taille` the first time, so that what many rows show is rasterised once. The
// cache is emptied past `limite` entries. The reference holds until the cache's next change.
template<typename Cle, typename Dessin>
const QPixmap &imageGardee(QHash<Cle, QPixmap> &cache, const Cle &cle, QSize taille, qreal ratio, qsizetype limite,
                           Dessin dessiner)
{
    auto it = cache.constFind(cle);
    if (it == cache.cend()) {
        if (cache.size() >= limite)
            cache.clear();
        QPixmap image = pixmapTransparente(taille, ratio);
        {
            QPainter peintre(&image);
            dessiner(peintre);
        }
        it = cache.insert(cle, image);
    }
    return *it;
}
