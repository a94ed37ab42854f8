#pragma once

#include "models/resume_travailleur.h"
#include "models/travailleur.h"

namespace test {

// The summary a list reads of this worker: the same fields of the whole record.
inline ResumeTravailleur resumeDe(const Travailleur &t)
{
    return ResumeTravailleur(t.id(), t.nom(), t.prenom(), t.heuresHebdo(), t.societe(), t.statutParticulier(),
                             t.archive());
}

} // namespace test
