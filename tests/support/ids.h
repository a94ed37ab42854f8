#pragma once

#include <QList>
#include <QStringList>

namespace test {

// The ids of records (anything with id()), in the list's order.
template<typename T>
QStringList ids(const QList<T> &liste)
{
    QStringList resultat;
    resultat.reserve(liste.size());
    for (const T &element : liste)
        resultat << element.id();
    return resultat;
}

} // namespace test
