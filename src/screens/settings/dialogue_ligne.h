#pragma once

#include "widgets/overlay.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <optional>

class QLineEdit;

// The console's row form: one monospace field per column, labelled with its name, in a
// scrolling area; "Annuler" (or a tap outside) and "Enregistrer". A null value shows as an
// empty field.
class DialogueLigne : public ModalDialog
{
    Q_OBJECT

public:
    DialogueLigne(const QString &titre, const QStringList &colonnes, const QVariantList &initiales,
                  QWidget *parent = nullptr);

    QList<QLineEdit *> champs() const { return m_champs; }
    QLineEdit *champ(const QString &colonne) const;
    // Column -> the field's text, every column (an empty field gives "").
    QMap<QString, QString> valeurs() const;

    // Opens over `contexte` and completes once closed: the texts after "Enregistrer", nothing
    // when cancelled. `initiales` are by position in `colonnes` (empty for a new row).
    static QCoro::Task<std::optional<QMap<QString, QString>>> ouvrir(QWidget *contexte, QStringList colonnes,
                                                                    QString titre, QVariantList initiales = {});

private:
    QStringList m_colonnes;
    QList<QLineEdit *> m_champs;
};
