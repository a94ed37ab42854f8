/*
 * Builds the console's row form as a modal dialog and runs it as a coroutine. The constructor
 * makes one labelled line edit per column, in column order, and stores them in m_champs at the
 * same positions as m_colonnes; champ and valeurs rely on that pairing. ouvrir creates the dialog,
 * copies the field texts from inside the closed signal while the fields still exist, waits for
 * exec to finish, and returns those texts only when the closing result is true, which is the value
 * given to the "Enregistrer" button.
 */
#include "screens/settings/dialogue_ligne.h"
#include "widgets/cadre_ecran.h"
#include "widgets/champ_libelle.h"
#include "widgets/etiquette.h"
#include "widgets/theme.h"

#include "database/console_lignes.h"

#include <QFontDatabase>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

DialogueLigne::DialogueLigne(const QString &titre, const QStringList &colonnes, const QVariantList &initiales,
                             QWidget *parent)
    : ModalDialog(titre, parent)
    , m_colonnes(colonnes)
{
    setPanelWidth(460);
    auto *zone = new QScrollArea(panel());
    arretSiRienDAutre(zone);
    zone->setObjectName(QStringLiteral("zoneChamps"));
    zone->setWidgetResizable(true);
    zone->setFrameShape(QFrame::NoFrame);
    auto *contenu = new QWidget(zone);
    auto *colonne = new QVBoxLayout(contenu);
    colonne->setContentsMargins(0, 0, 8, 0);
    colonne->setSpacing(6);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    for (int i = 0; i < colonnes.size(); ++i) {
        auto *champ = new QLineEdit(contenu);
        champ->setObjectName(QStringLiteral("champ"));
        champ->setProperty("colonne", colonnes.at(i));
        champ->setFont(mono);
        // Initial values go by position. A column past the end of `initiales` gets an empty field,
        // so an empty list gives a blank form for a new row.
        champ->setText(i < initiales.size() ? console::texte(initiales.at(i)) : QString());
        Etiquette *etiquette = ajouterAvecLibelle(colonne, colonnes.at(i), champ);
        etiquette->setFont(mono);
        etiquette->setStyleSheet(QStringLiteral("color: " THEME_CSS_ON_SURFACE_VARIANT "; font-size: 11px;"));
        m_champs.append(champ);
    }
    colonne->addStretch(1);
    zone->setWidget(contenu);
    // The height grows by 56 per field and is capped at 420. For example, 3 columns give 176, and
    // 8 columns would give 456 but are held to 420, so the area scrolls instead.
    zone->setMinimumHeight(qMin(420, 56 * int(colonnes.size()) + 8));
    contentLayout()->addWidget(zone, 1);
    addButton(QStringLiteral("Annuler"), false);
    addButton(QStringLiteral("Enregistrer"), true, ButtonStyle::Filled);
}

QLineEdit *DialogueLigne::champ(const QString &colonne) const
{
    const qsizetype i = m_colonnes.indexOf(colonne);
    // An unknown column gives null. With a repeated column name, the first field is returned.
    return i < 0 ? nullptr : m_champs.at(i);
}

QMap<QString, QString> DialogueLigne::valeurs() const
{
    QMap<QString, QString> resultat;
    for (int i = 0; i < m_colonnes.size(); ++i) {
        const QString texte = m_champs.at(i)->text();
        // A null text becomes a non-null empty string, so each column maps to a real value.
        resultat.insert(m_colonnes.at(i), texte.isNull() ? QStringLiteral("") : texte);
    }
    return resultat;
}

QCoro::Task<std::optional<QMap<QString, QString>>> DialogueLigne::ouvrir(QWidget *contexte, QStringList colonnes,
                                                                        QString titre, QVariantList initiales)
{
    // The dialog is created without a parent and is shown over `contexte` by exec.
    auto *dialogue = new DialogueLigne(titre, colonnes, initiales);
    // Read as it closes: the layer and its fields go right after.
    auto textes = std::make_shared<std::optional<QMap<QString, QString>>>();
    QPointer<DialogueLigne> garde(dialogue);
    // The lambda's context is the dialog, so the connection ends with it. The QPointer check
    // guards the read of the fields.
    connect(dialogue, &OverlayPanel::closed, dialogue, [garde, textes](const QVariant &resultat) {
        if (garde && resultat.toBool())
            *textes = garde->valeurs();
    });
    co_await dialogue->exec(contexte);
    // The result is copied out of the shared holder before returning, because only the lambda and
    // this frame share it.
    auto copie = *textes;
    co_return copie;
}
