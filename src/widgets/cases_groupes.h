#pragma once

#include "models/groupe_fonction.h"

#include <QList>
#include <QString>

#include <functional>

class QCheckBox;
class QVBoxLayout;
class QWidget;

// One box a group, appended to `colonne` in the groups' order (named "groupe_<id>", the id in
// the property "groupeId"). A click goes to `basculer`, then every box shows `estChoisi` again:
// the choice may refuse a change (the last group stays).
QList<QCheckBox *> casesGroupes(const QList<GroupeFonction> &groupes, std::function<bool(const QString &)> estChoisi,
                                std::function<void(const QString &)> basculer, QWidget *parent,
                                QVBoxLayout *colonne);
