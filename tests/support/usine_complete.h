#pragma once

namespace test {

// A plant with one of everything, in the open store: the administrator ("admin",
// "Motdepasse-1"), the group "g1", its worker "t1" (Marie Dupont) with a clocking "p1" and a
// leave "a1", a cattle count and the companies; more of it when asked.
struct Usine
{
    // A second account ("chef", "Motdepasse-2") and a second worker of "g1" ("t2", Luc Martin)
    // with his clocking "p2".
    bool deuxiemeTravailleur = false;
    // Local-only columns holding values the default would not give back, and the tables a
    // plain plant leaves empty: a second group "g2" that t1 is also in, the first group's order
    // and mask, t1 not in order, a leave waiting that an account asked for, the incidents, a
    // read notice, a holiday.
    bool toutesLesTables = false;
};
void remplirUsine(const Usine &usine = {});

} // namespace test
