#pragma once

#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

// Keeps the keyboard on the same item of a list built again (on the same control of it, by
// the control's name), the item found by its key (its name by default). While the
// items are rebuilt the focus waits on `repli` (else on the list itself), whose keys still
// reach the screen (Escape); an item held disabled meanwhile (a write under way) gets it
// back at the next rebuild that finds it free.
class FocusReconstruit
{
public:
    // What tells an item apart from the others (its name by default).
    using Cle = std::function<QString(const QWidget *)>;

    explicit FocusReconstruit(QWidget *liste = nullptr, QWidget *repli = nullptr, Cle cle = {});

    // Before the items are dropped: notes the focused one (a named widget of the list).
    void noter();
    // After they are built and shown again (the old ones hidden or gone): the item of that
    // key takes the focus back.
    void rendre();

private:
    QWidget *attente() const;
    QString cleDe(const QWidget *w) const;

    QPointer<QWidget> m_liste;
    QPointer<QWidget> m_repli;
    QPointer<QWidget> m_ancien;
    Cle m_cle;
    QString m_nom;
    QString m_controle; // the focused control's name, inside the item
};

// Gives the keyboard to what answers it where `widget` is, once its focus has been lost (the
// focused widget deleted or hidden): the overlay on top, else the screen on top.
void rendreFocusPerdu(QWidget *widget);
