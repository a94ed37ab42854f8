#pragma once

#include <QString>

namespace test {

// Makes a file that this process may read and not write, for as long as the object lives:
// read-only permissions for an ordinary user; for root, who writes through permissions, the
// file system's immutable flag. Check isValid() and skip when it is false (a file system or
// a container that refuses the flag).
class FichierNonModifiable
{
public:
    explicit FichierNonModifiable(const QString &chemin);
    ~FichierNonModifiable();
    FichierNonModifiable(const FichierNonModifiable &) = delete;
    FichierNonModifiable &operator=(const FichierNonModifiable &) = delete;

    bool isValid() const { return m_actif; }

private:
    QString m_chemin;
    bool m_actif = false;
    bool m_immuable = false;
};

} // namespace test
