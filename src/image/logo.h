#pragma once

#include <QString>
#include <QWidget>

// The company logo drawn at `height` logical pixels, its width following the picture's
// proportions. When the picture cannot be loaded, `fallback` is returned in its place, or an
// empty image view without one. The result (and the fallback, used or not) belongs to the
// caller's parent: an unused fallback is deleted.
QWidget *logoImage(qreal height, QWidget *fallback = nullptr);

// The same mark drawn light, for the primary colour of title bars.
QWidget *logoImageSurFonce(qreal height, QWidget *fallback = nullptr);

// Same, from another picture (tests: a missing one).
QWidget *logoImageDepuis(const QString &chemin, qreal height, QWidget *fallback = nullptr);

// The resource path of the logo picture.
QString cheminLogo();
