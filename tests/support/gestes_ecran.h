#pragma once

#include <QString>

class QWidget;

namespace test {

// Clicks the button named `nom` under `dans` (a test failure when there is none).
void cliquer(QWidget &dans, const char *nom);
// Taps the card of the worker `travailleurId` under `dans`, as a mouse does (a test failure when
// there is none).
void toucherCarte(QWidget &dans, const QString &travailleurId);

} // namespace test
