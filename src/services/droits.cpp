/*
 * Maps each Action to a rule on AuthService's signed-in account. Most actions follow whether the
 * account may see a given tab. Hiding groups and administering accounts need the admin flag;
 * deletions also allow the superadmin. The staff import also allows any signed-in account that
 * sees every group. estAdmin is false when nobody is signed in.
 */
#include "services/droits.h"

#include "services/auth_service.h"

namespace {

bool estAdmin(const AuthService &auth)
{
    const auto &compte = auth.utilisateurCourant();
    return compte && compte->estAdmin();
}

} // namespace

bool Droits::autorise(Action action)
{
    const AuthService &auth = AuthService::instance();
    switch (action) {
    case Action::GererTravailleurs:
        return auth.canSeeOnglet(QStringLiteral("gestion_travailleurs"));
    case Action::SupprimerTravailleurs:
    case Action::SupprimerGroupes:
        return estAdmin(auth) || auth.estSuperAdmin();
    case Action::GererNonEnOrdre:
        return auth.canSeeOnglet(QStringLiteral("non_en_ordre"));
    case Action::GererGroupes:
        return auth.canSeeOnglet(QStringLiteral("gestion_groupes"));
    case Action::MasquerGroupes:
    case Action::AdministrerComptes:
        return estAdmin(auth);
    case Action::ImporterPersonnel:
        return estAdmin(auth) || (auth.utilisateurCourant() && auth.voitTousLesGroupes());
    case Action::DeciderConges:
        return auth.canSeeOnglet(AuthService::ongletApprobationConges);
    case Action::PlanifierAbsences:
        return auth.canSeeOnglet(QStringLiteral("absences"));
    }
    // Reached only for a value outside the enum's listed cases, which is refused.
    return false;
}

QString Droits::refus()
{
    return QStringLiteral("Action non autorisée pour ce compte.");
}
