/*
 * Runs an update install from a dialog. UpdateDialogState keeps three values: whether a download
 * is running, the progress fraction once a total size is known, and the last error. mettreAJour
 * starts UpdateService::installerWindowsUpdate, feeds its progress into that state and emits
 * changed on every step. UpdateDialog builds the widgets once and redraws them from the state in
 * actualiser on each changed. While a download runs, the dialog hides its buttons and refuses both
 * reject and the window's close.
 */
#include "screens/update_dialog.h"

#include "services/update_service.h"
#include "widgets/material_icon.h"
#include "widgets/overlay.h"

#include <QCloseEvent>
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
    // Progress stays unset until a positive total arrives, so a generic text shows first. After
    // that the fraction becomes a percentage, e.g. 0.456 gives "Téléchargement 46 %".
    if (!m_progress)
        return QStringLiteral("Téléchargement en cours...");
    // std::lround rounds halves away from zero.
    return QStringLiteral("Téléchargement %1 %").arg(std::lround(*m_progress * 100.0));
}

QCoro::Task<> UpdateDialogState::mettreAJour()
{
    // A second click during a download returns at once, so only one install runs at a time.
    if (m_downloading)
        co_return;
    m_downloading = true;
    m_error.reset();
    Q_EMIT changed();

    // The QPointer lets both the progress callback and the code after the await see that the state
    // was destroyed during the download, and stop before touching it.
    QPointer<UpdateDialogState> self(this);
    auto progression = [self](qint64 recus, qint64 total) {
        // A total of zero or less means the size is unknown. Progress then stays unset and the bar
        // keeps moving without a value.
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
    // On success the downloading flag is left true, so the buttons stay hidden and reject and
    // closeEvent keep refusing until the process ends.
    if (!self || !echec)
        co_return; // on success the process is ending
    m_downloading = false;
    // An exception with an empty message still gives the user a readable failure text.
    m_error = echec->isEmpty() ? QStringLiteral("Échec inattendu de la mise à jour") : *echec;
    Q_EMIT changed();
}

UpdateDialog::UpdateDialog(QString version, QString changelog, QString url, QWidget *parent)
    : QDialog(parent),
      m_version(std::move(version)),
      m_changelog(std::move(changelog)),
      m_url(std::move(url)),
      m_state(new UpdateDialogState(m_url, this))
{
    // The same text serves as the window title and as the bold heading beside the icon.
    const QString titre = QStringLiteral("Mise à jour v") + m_version;
    setWindowTitle(titre);
    setModal(true);

    auto *colonne = new QVBoxLayout(this);

    auto *ligneTitre = new QHBoxLayout;
    auto *icone = new QLabel(this);
    icone->setPixmap(materialPixmap(QStringLiteral("system_update"), QColor(0x21, 0x96, 0xF3), 24));
    auto *texteTitre = new QLabel(titre, this);
    texteTitre->setObjectName(QStringLiteral("titre"));
    QFont f = texteTitre->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    texteTitre->setFont(f);
    ligneTitre->addWidget(icone);
    ligneTitre->addWidget(texteTitre, 1);
    colonne->addLayout(ligneTitre);

    auto *contenu = new QWidget(this);
    // The fixed width makes the word-wrapped notes and error text wrap at 340 pixels instead of
    // widening the dialog.
    contenu->setFixedWidth(340);
    auto *colonneContenu = new QVBoxLayout(contenu);
    colonneContenu->setContentsMargins(0, 0, 0, 0);
    if (!m_changelog.isEmpty()) {
        auto *notes = new QLabel(m_changelog, contenu);
        notes->setObjectName(QStringLiteral("changelog"));
        notes->setWordWrap(true);
        notes->setStyleSheet(QStringLiteral("font-size: 13px;"));
        colonneContenu->addWidget(notes);
    }
    m_progressionTexte = new QLabel(contenu);
    m_progressionTexte->setObjectName(QStringLiteral("progression"));
    m_barre = new QProgressBar(contenu);
    m_barre->setTextVisible(false);
    m_erreur = new QLabel(contenu);
    m_erreur->setObjectName(QStringLiteral("erreur"));
    m_erreur->setWordWrap(true);
    m_erreur->setStyleSheet(QStringLiteral("color: #F44336; font-size: 12px;"));
    colonneContenu->addWidget(m_progressionTexte);
    colonneContenu->addWidget(m_barre);
    colonneContenu->addWidget(m_erreur);
    colonne->addWidget(contenu);

    auto *boutons = new QHBoxLayout;
    boutons->addStretch(1);
    m_plusTard = new QPushButton(QStringLiteral("Plus tard"), this);
    m_mettreAJour = new QPushButton(materialIcon(QStringLiteral("download")),
                                    QStringLiteral("Mettre à jour"), this);
    m_mettreAJour->setDefault(true);
    ModalDialog::styleButton(m_plusTard, ModalDialog::ButtonStyle::Text);
    ModalDialog::styleButton(m_mettreAJour, ModalDialog::ButtonStyle::Filled);
    m_mettreAJour->setIcon(materialIcon(QStringLiteral("download"), Qt::white));
    boutons->addWidget(m_plusTard);
    boutons->addWidget(m_mettreAJour);
    colonne->addLayout(boutons);

    connect(m_plusTard, &QPushButton::clicked, this, &UpdateDialog::reject);
    connect(m_mettreAJour, &QPushButton::clicked, this, [this]() { m_state->mettreAJour(); });
    // Every state change redraws the dialog. The direct call below shows the starting state: not
    // downloading and no error, so both buttons are visible and the bar is hidden.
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
        // A range of 0 to 1000 gives tenths of a percent: a fraction of 0.4567 sets the value to
        // 457.
        m_barre->setRange(0, 1000);
        m_barre->setValue(int(std::lround(*p * 1000.0)));
    } else {
        m_barre->setRange(0, 0); // moving without a value
    }
    const auto &erreur = m_state->error();
    m_erreur->setVisible(erreur.has_value());
    m_erreur->setText(erreur.value_or(QString()));
    // During a download both buttons are hidden, so the only way out left is the window's close,
    // which closeEvent refuses.
    m_plusTard->setVisible(!enCours);
    m_mettreAJour->setVisible(!enCours);
}

void UpdateDialog::reject()
{
    // Escape and "Plus tard" both end up here, and both are refused while the install runs.
    if (m_state->downloading())
        return;
    QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the dialog open while downloading; otherwise the normal close goes
    // ahead.
    if (m_state->downloading()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
