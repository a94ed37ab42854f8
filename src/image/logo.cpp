/*
 * Renders the logo from a compiled-in resource into a fixed-size QLabel: SVGs are painted at the
 * screen's pixel ratio, other images are smoothly scaled. cheminLogo registers the resource on its
 * first call, so each entry point goes through it before a path is read. logoImageDepuis owns the
 * fallback it is given: it returns it when rendering fails and deletes it otherwise.
 */
#include "image/logo.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <cmath>

// The resource lives in a static library: nothing would pull it in without this.
static void chargerRessources()
{
    Q_INIT_RESOURCE(image);
}

QString cheminLogo()
{
    // A static local's initialiser runs once, so the resource is registered on the first call
    // only.
    static const bool pret = (chargerRessources(), true);
    Q_UNUSED(pret);
    return QStringLiteral(":/image/logo.svg");
}

namespace {

// The picture rendered for the screen's pixel ratio; a null pixmap when it cannot be read.
QPixmap rendre(const QString &chemin, qreal height)
{
    if (height <= 0)
        return {};
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    if (chemin.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(chemin);
        if (!renderer.isValid() || renderer.defaultSize().isEmpty())
            return {};
        const QSizeF taille = renderer.defaultSize();
        // The width keeps the aspect ratio. For example, a 200x50 SVG at height 40 and ratio 2
        // gives 320x80 pixels. qMax keeps each side at least 1.
        const QSize pixels(qMax(1, int(std::lround(taille.width() * height / taille.height() * ratio))),
                           qMax(1, int(std::lround(height * ratio))));
        QPixmap pixmap(pixels);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        pixmap.setDevicePixelRatio(ratio);
        return pixmap;
    }
    QPixmap source(chemin);
    if (source.isNull())
        return {};
    QPixmap pixmap = source.scaledToHeight(qMax(1, int(std::lround(height * ratio))), Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QWidget *logoImageDepuis(const QString &chemin, qreal height, QWidget *fallback)
{
    const QPixmap pixmap = rendre(chemin, height);
    if (pixmap.isNull()) {
        if (fallback)
            return fallback;
        auto *vide = new QLabel;
        vide->setObjectName(QStringLiteral("logo"));
        return vide;
    }
    delete fallback;
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("logo"));
    label->setPixmap(pixmap);
    // The size is in logical pixels: 160x40 in the example above.
    label->setFixedSize(pixmap.deviceIndependentSize().toSize());
    return label;
}

QWidget *logoImage(qreal height, QWidget *fallback)
{
    return logoImageDepuis(cheminLogo(), height, fallback);
}

QWidget *logoImageSurFonce(qreal height, QWidget *fallback)
{
    // The light logo is in the same resource, so it must be loaded first.
    cheminLogo(); // loads the resources
    return logoImageDepuis(QStringLiteral(":/image/logo_clair.svg"), height, fallback);
}
