#pragma once

#include <QCoroTask>

#include <memory>

class HotePage;
class QWidget;

// Input under way that is not typed text (days chosen on a grid for a request not sent yet): the
// widget that holds it sets this property to the sentence the sign-out question says of it,
// and back to an empty text once it is sent or cleared.
inline constexpr char proprieteSaisieEnCours[] = "kitSaisieEnCours";

// Text typed in a field under `racine` and not saved since (a line or a multi-line text the
// user edited, not emptied), or a widget under it marked with proprieteSaisieEnCours: what
// leaving every screen would lose.
bool saisieEnCours(const QWidget *racine);

// Whether every screen of the page's stack may be left (a sign-out): true at once when no
// field holds such text, else the host's question, whose "Annuler" keeps them.
QCoro::Task<bool> quitterLesEcrans(std::shared_ptr<HotePage> hote);
