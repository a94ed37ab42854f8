#include "services/sync_resultats.h"

#include <QJsonValue>

ErreurSync::ErreurSync(PanneSync panne, const QString &raison)
    : std::runtime_error(raison.toStdString())
    , m_panne(panne)
    , m_raison(raison)
{
}

EchecSync echecDe(const std::exception_ptr &e)
{
    try {
        std::rethrow_exception(e);
    } catch (const ErreurSync &erreur) {
        return {erreur.panne(), erreur.raison()};
    } catch (const std::exception &erreur) {
        // The store's errors, and whatever else a step of this side throws, carry their text.
        return {PanneSync::Locale, QString::fromUtf8(erreur.what())};
    } catch (...) {
        return {PanneSync::Locale, QStringLiteral("Erreur inconnue")};
    }
}

QString nomMembre(MembreSync membre)
{
    switch (membre) {
    case MembreSync::Groupes:
        return QStringLiteral("groupes");
    case MembreSync::Travailleurs:
        return QStringLiteral("travailleurs");
    case MembreSync::Pointages:
        return QStringLiteral("pointages");
    case MembreSync::Bovins:
        return QStringLiteral("bovins");
    case MembreSync::JoursFeries:
        return QStringLiteral("joursFeries");
    case MembreSync::Notifications:
        return QStringLiteral("notifications");
    case MembreSync::NotificationsVisa:
        return QStringLiteral("notificationsVisa");
    case MembreSync::Absences:
        return QStringLiteral("absences");
    case MembreSync::Parametres:
        return QStringLiteral("parametres");
    case MembreSync::Utilisateurs:
        return QStringLiteral("utilisateurs");
    }
    return {};
}

QJsonObject SyncPushResult::toJson() const
{
    QJsonObject objet = reponse;
    for (MembreSync m : membresSync) {
        QString cle = nomMembre(m);
        cle[0] = cle[0].toUpper();
        objet.insert(QStringLiteral("local") + cle, envoyesDe(m));
    }
    return objet;
}

int SyncPullResult::refusees() const
{
    int n = 0;
    for (const CompteursSync &c : membres)
        n += c.refused;
    return n;
}

SyncPullResult SyncPullResult::depuisCompteurs(const QVariantMap &compteurs)
{
    SyncPullResult r;
    for (MembreSync m : membresSync) {
        const QString nom = nomMembre(m);
        CompteursSync &c = r.de(m);
        c.inserted = compteurs.value(nom + QStringLiteral("Inserted")).toInt();
        c.updated = compteurs.value(nom + QStringLiteral("Updated")).toInt();
        c.skipped = compteurs.value(nom + QStringLiteral("Skipped")).toInt();
        c.refused = compteurs.value(nom + QStringLiteral("Refused")).toInt();
    }
    r.comptesEnConflit = compteurs.value(QStringLiteral("utilisateursEnConflit")).toInt();
    return r;
}

SyncPullResult SyncPullResult::echoue(EchecSync echec)
{
    SyncPullResult r;
    r.echec = std::move(echec);
    return r;
}

QVariantMap SyncPullResult::toMap() const
{
    if (!ok())
        return {{QStringLiteral("error"), echec.raison}};
    QVariantMap carte;
    for (MembreSync m : membresSync) {
        const QString nom = nomMembre(m);
        const CompteursSync &c = de(m);
        carte.insert(nom + QStringLiteral("Inserted"), c.inserted);
        carte.insert(nom + QStringLiteral("Updated"), c.updated);
        carte.insert(nom + QStringLiteral("Skipped"), c.skipped);
        if (c.refused > 0)
            carte.insert(nom + QStringLiteral("Refused"), c.refused);
    }
    if (comptesEnConflit > 0)
        carte.insert(QStringLiteral("utilisateursEnConflit"), comptesEnConflit);
    return carte;
}

SyncFullReplaceResult SyncFullReplaceResult::echoue(EchecSync echec)
{
    SyncFullReplaceResult r;
    r.echec = std::move(echec);
    return r;
}

QVariantMap SyncFullReplaceResult::toMap() const
{
    if (!ok())
        return {{QStringLiteral("error"), echec.raison}};
    return {{QStringLiteral("push"), push->toJson().toVariantMap()}, {QStringLiteral("pull"), pull->toMap()}};
}
