#pragma once

#include <QCoroTask>
#include "services/update_service.h"
#include "widgets/overlay.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

// State of the update dialog: download in progress, share received, last failure.
class UpdateDialogState : public QObject
{
    Q_OBJECT

public:
    explicit UpdateDialogState(QString url, QObject *parent = nullptr);

    bool downloading() const { return m_downloading; }
    const std::optional<double> &progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }
    // The line shown while downloading: "Téléchargement en cours..." until a first report.
    QString texteProgression() const;

    // Downloads and starts the installer (the process then ends). On failure the error
    // holds the failure's text and the download can be tried again. Never throws.
    QCoro::Task<> mettreAJour();
    // Stops the download under way: nothing of it is kept, and `annule` follows once it has
    // stopped.
    void annuler();

Q_SIGNALS:
    void changed();
    void annule();

private:
    QString m_url;
    std::shared_ptr<UpdateService::Annulation> m_annulation;
    bool m_downloading = false;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
};

// Modal offer of a newer build over the screen stack. Neither a tap outside nor Escape
// closes it; while the installer downloads its only button is "Annuler", which stops the
// download and closes it.
class UpdateDialog : public ModalDialog
{
    Q_OBJECT

public:
    UpdateDialog(QString version, QString changelog, QString url, QWidget *parent = nullptr);

    QString version() const { return m_version; }
    QString changelog() const { return m_changelog; }
    QString url() const { return m_url; }
    UpdateDialogState *state() const { return m_state; }

private:
    void actualiser();

    QString m_version;
    QString m_changelog;
    QString m_url;
    UpdateDialogState *m_state;
    QLabel *m_progressionTexte;
    QProgressBar *m_barre;
    QLabel *m_erreur;
    QPushButton *m_plusTard;
    QPushButton *m_mettreAJour;
    QPushButton *m_annuler;
};
