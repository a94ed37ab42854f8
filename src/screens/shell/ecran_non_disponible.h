#pragma once

#include <QWidget>

// A screen whose content is not built yet: a title bar and a French notice. Screens opened
// from the stack close with "Retour"; a root screen (home, personal space) offers the sign-out.
class EcranNonDisponible : public QWidget
{
    Q_OBJECT

public:
    enum class Sortie { retour, deconnexion };

    EcranNonDisponible(const QString &titre, Sortie sortie, QWidget *parent = nullptr);
};
