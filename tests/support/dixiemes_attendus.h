#pragma once

#include <QString>
#include <QtGlobal>

namespace test {

// What a figure of `minutes` / `parts` minutes reads in hours with one decimal, halves away
// from zero, by long division: the remainder against half the divisor. The reference the
// figures' sweeps compare the screens with.
inline QString dixiemesAttendus(qint64 minutes, qint64 parts = 1)
{
    const qint64 a = minutes < 0 ? -minutes : minutes;
    const qint64 d = 6 * parts;
    const qint64 q = a / d + (2 * (a % d) >= d ? 1 : 0);
    const QString texte = QString::number(q / 10) + QLatin1Char('.') + QString::number(q % 10);
    return q != 0 && minutes < 0 ? QStringLiteral("-") + texte : texte;
}

} // namespace test
