#include "screens/shell/update_dialog.h"

#include "services/update_service.h"
#include "widgets/etiquette.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include <cmath>
#include <exception>

UpdateDialogState::UpdateDialogState(QString url, QObject *parent)
    : QObject(parent), m_url(std::move(url))
{
}

QString UpdateDialogState::texteProgression() const
{
    if (!m_progress)
        return QStringLiteral("Téléchargement en cours...");
    // std::lround rounds halves away from zero.
    return QStringLiteral("Téléchargement %1 %").arg(std::lround(*m_progress * 100.0));
}

QCoro::Task<> UpdateDialogState::mettreAJour()
{
    if (m_downloading)
        co_return;
    m_downloading = true;
    m_error.reset();
    Q_EMIT changed();

    QPointer<UpdateDialogState> self(this);
    auto progression = [self](qint64 recus, qint64 total) {
        if (!self || total <= 0)
            return;
        self->m_progress = double(recus) / double(total);
        Q_EMIT self->changed();
    };
    std::optional<QString> echec;
    try {
        co_await UpdateService::installerWindowsUpdate(m_url, progression);
    } catch (const std::exception &e) {
        echec = QString::fromUtf8(e.what());
    } catch (...) {
        echec = QStringLiteral("Échec inattendu de la mise à jour");
    }
    if (!self || !echec)
        co_return; // on success the process is ending
    m_downloading = false;
    m_error = echec->isEmpty() ? QStringLiteral("Échec inattendu de la mise à jour") : *echec;
    Q_EMIT changed();
}

UpdateDialog::UpdateDialog(QString version, QString changelog, QString url, QWidget *parent)
    : ModalDialog(QString(), parent),
      m_version(std::move(version)),
      m_changelog(std::move(changelog)),
      m_url(std::move(url)),
      m_state(new UpdateDialogState(m_url, this))
{
    setBarrierDismissible(false);
    setPanelWidth(340);

    // The kit's title is text only; this one carries the icon.
    auto *ligneTitre = new QHBoxLayout;
    auto *icone = new Etiquette(panel());
    icone->setPixmap(materialPixmap(QStringLiteral("system_update"), QColor(0x21, 0x96, 0xF3), 24));
    auto *texteTitre = new Etiquette(QStringLiteral("Mise à jour v") + m_version, panel());
    texteTitre->setObjectName(QStringLiteral("titre"));
    texteTitre->setWordWrap(true);
    QFont f = texteTitre->font();
    f.setWeight(QFont::DemiBold);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    texteTitre->setFont(f);
    ligneTitre->addWidget(icone);
    ligneTitre->addWidget(texteTitre, 1);
    contentLayout()->addLayout(ligneTitre);

    if (!m_changelog.isEmpty()) {
        auto *notes = new Etiquette(m_changelog, panel());
        notes->setObjectName(QStringLiteral("changelog"));
        notes->setWordWrap(true);
        notes->setStyleSheet(QStringLiteral("font-size: 13px;"));
        contentLayout()->addWidget(notes);
    }
    m_progressionTexte = new Etiquette(panel());
    m_progressionTexte->setObjectName(QStringLiteral("progression"));
    m_barre = new QProgressBar(panel());
    m_barre->setTextVisible(false);
    m_erreur = new Etiquette(panel());
    m_erreur->setObjectName(QStringLiteral("erreur"));
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: #F44336; font-size: 12px;"));
    contentLayout()->addWidget(m_progressionTexte);
    contentLayout()->addWidget(m_barre);
    contentLayout()->addWidget(m_erreur);

    m_plusTard = addButton(QStringLiteral("Plus tard"), QVariant(), ButtonStyle::Text);
    m_mettreAJour = addActionButton(QStringLiteral("Mettre à jour"), [this]() { m_state->mettreAJour(); },
                                    ButtonStyle::Filled);
    m_mettreAJour->setIcon(materialIcon(QStringLiteral("download"), Qt::white));

    connect(m_state, &UpdateDialogState::changed, this, &UpdateDialog::actualiser);
    actualiser();
}

void UpdateDialog::actualiser()
{
    const bool enCours = m_state->downloading();
    m_progressionTexte->setVisible(enCours);
    m_barre->setVisible(enCours);
    m_progressionTexte->setText(m_state->texteProgression());
    if (const auto &p = m_state->progress()) {
        m_barre->setRange(0, 1000);
        m_barre->setValue(int(std::lround(*p * 1000.0)));
    } else {
        m_barre->setRange(0, 0); // moving without a value
    }
    const auto &erreur = m_state->error();
    m_erreur->setVisible(erreur.has_value());
    m_erreur->setText(erreur.value_or(QString()));
    m_plusTard->setVisible(!enCours);
    m_mettreAJour->setVisible(!enCours);
}
