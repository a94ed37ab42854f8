#pragma once

namespace test {

// A small plant in the open store, for the tests that draw whole screens: three groups, six
// workers (one at work), a leave request waiting, an approved leave and a sick day, two absence
// notices and two document reminders, the account of the worker "travailleur-0"; the tutorial
// already seen.
void remplirMagasinExemple();

} // namespace test
