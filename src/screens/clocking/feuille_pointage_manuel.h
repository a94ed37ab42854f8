#pragma once

#include "models/pointage.h"
#include "models/travailleur.h"
#include "screens/clocking/pointage_manuel_page.h"
#include "widgets/overlay.h"

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QTime>

#include <functional>
#include <optional>
#include <utility>

class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

// The sheet that writes one worker's whole day: arrival, pause lines, end of day, or absent
// or technical unemployment. Closes with a PointageManuelResult; a dismissal gives nothing.
class FeuillePointageManuel : public BottomSheet
{
    Q_OBJECT

public:
    FeuillePointageManuel(QColor couleurGroupe, const Travailleur &travailleur, const QList<Pointage> &existants,
                          PointageManuelPageState::Saisie saisie, QWidget *parent = nullptr);

    const PointageManuelPageState::Saisie &saisie() const { return m_saisie; }

    // Opens the time picker for a field, on its value or 08:00; cancelling keeps the value.
    QCoro::Task<> choisirHeure(QTime actuelle, std::function<void(QTime)> appliquer);

private:
    QPushButton *champHeure(const QString &nom, QColor couleur, std::optional<QTime> valeur, const QString &placeholder,
                            std::function<void(QTime)> appliquer, QWidget *parent);
    void construirePauses();
    void actualiserChamps();
    void terminer(bool absent, bool chomage);

    PointageManuelPageState::Saisie m_saisie;
    bool m_pickerOuvert = false;
    QPushButton *m_arrivee = nullptr;
    QPushButton *m_fin = nullptr;
    QToolButton *m_effacerFin = nullptr;
    QWidget *m_pauses = nullptr;
    QVBoxLayout *m_pausesLayout = nullptr;
    // Start and end fields of each line shown.
    QList<std::pair<QPushButton *, QPushButton *>> m_champsPauses;
};

// The batch sheet: the eligible and excluded counts and the four actions. Closes with the
// chosen kind as an int (TypePointage::Valeur); a dismissal gives nothing.
class FeuilleLot : public BottomSheet
{
    Q_OBJECT

public:
    FeuilleLot(QColor couleurGroupe, int eligibles, int exclus, QWidget *parent = nullptr);
};
