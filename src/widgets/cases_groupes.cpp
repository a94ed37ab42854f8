/*
 * Makes one checkbox per function group in a column and keeps every box in step with the caller's
 * selection. A click calls basculer for its group, then re-reads estChoisi for every box. A toggle
 * that also changes other groups therefore shows on all boxes at once.
 */
#include "widgets/cases_groupes.h"

#include "models/texte_controle.h"

#include <QCheckBox>
#include <QVBoxLayout>

#include <memory>

QList<QCheckBox *> casesGroupes(const QList<GroupeFonction> &groupes, std::function<bool(const QString &)> estChoisi,
                                std::function<void(const QString &)> basculer, QWidget *parent,
                                QVBoxLayout *colonne)
{
    // Filled as the boxes are made; each click reads it whole.
    auto cases = std::make_shared<QList<QCheckBox *>>();
    for (const GroupeFonction &g : groupes) {
        auto *c = new QCheckBox(TexteControle::pourAffichage(g.nom()), parent);
        c->setObjectName(QStringLiteral("groupe_") + g.id());
        c->setProperty("groupeId", g.id());
        c->setChecked(estChoisi(g.id()));
        // The shared list is captured by value, so each lambda also sees the boxes added after it.
        // The connection is tied to parent.
        QObject::connect(c, &QCheckBox::clicked, parent, [cases, estChoisi, basculer, id = g.id()]() {
            basculer(id);
            for (QCheckBox *autre : std::as_const(*cases))
                autre->setChecked(estChoisi(autre->property("groupeId").toString()));
        });
        cases->append(c);
        colonne->addWidget(c);
    }
    return *cases;
}
