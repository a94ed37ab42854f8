#pragma once

#include <QCoroTask>

#include <memory>

class HotePage;
class QWidget;

// Text typed in a field under `racine` and not saved since (a line or a multi-line text the
// user edited, not emptied): what leaving every screen would lose.
bool saisieEnCours(const QWidget *racine);

// Whether every screen of the page's stack may be left (a sign-out): true at once when no
// field holds such text, else the host's question, whose "Annuler" keeps them.
QCoro::Task<bool> quitterLesEcrans(std::shared_ptr<HotePage> hote);
