/*
 * Keeps the contact form's name, kind and description as they are set. The wait returned by
 * delaiMs is one file-level value: 10000 ms until setDelaiMs changes it.
 */
#include "screens/formulaire_contact.h"

namespace {
// Shared by every instance: a setDelaiMs call changes what each later delaiMs call returns.
int g_delaiMs = 10000;
}

const QList<FormulaireContactState::TypeDemande> &FormulaireContactState::typesDemande()
{
    static const QList<TypeDemande> types;
    return types;
}

FormulaireContactState::FormulaireContactState(QObject *parent) : QObject(parent) {}
void FormulaireContactState::setNom(const QString &nom) { m_nom = nom; }
void FormulaireContactState::setType(const QString &type) { m_type = type; }
void FormulaireContactState::setDescription(const QString &description) { m_description = description; }
QCoro::Task<> FormulaireContactState::envoyer() { co_return; }
int FormulaireContactState::delaiMs() { return g_delaiMs; }
void FormulaireContactState::setDelaiMs(int ms) { g_delaiMs = ms; }

FormulaireContactDialog::FormulaireContactDialog(QWidget *parent)
    : ModalDialog(QString(), parent), m_state(new FormulaireContactState(this))
{
}
void FormulaireContactDialog::actualiser() {}

namespace FormulaireContact {
QCoro::Task<void> ouvrir(QPointer<QWidget>) { co_return; }
} // namespace FormulaireContact
