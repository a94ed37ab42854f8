#pragma once

#include <QCoroTask>
#include "services/update_service.h"
#include "widgets/overlay.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;

// State of the update dialog: download in progress, share received, last failure.
class UpdateDialogState : public QObject
{
    Q_OBJECT

public:
    explicit UpdateDialogState(QString url, QObject *parent = nullptr);
    UpdateDialogState(QString version, QString changelog, QString url, QObject *parent = nullptr);

    // The release offered: the one the dialog opened with, or the one a second reading of
    // the feed gave after its file had been replaced on the server.
    const QString &version() const { return m_version; }
    const QString &changelog() const { return m_changelog; }
    const QString &url() const { return m_url; }

    bool downloading() const { return m_downloading; }
    const std::optional<double> &progress() const { return m_progress; }
    const std::optional<QString> &error() const { return m_error; }
    // The line shown while downloading: "Téléchargement en cours..." until a first report.
    QString texteProgression() const;

    // Downloads and starts the installer (the process then ends). On failure the error
    // holds the failure's text and the download can be tried again. A file that is not the
    // one announced has the feed read again, once: a release it offers in its place becomes
    // the one offered (`offreChangee`). Never throws.
    QCoro::Task<> mettreAJour();
    // Stops the download under way: nothing of it is kept, and `annule` follows once it has
    // stopped.
    void annuler();

Q_SIGNALS:
    void changed();
    void annule();
    void offreChangee();

private:
    QString m_version;
    QString m_changelog;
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

    QString version() const { return m_state->version(); }
    QString changelog() const { return m_state->changelog(); }
    QString url() const { return m_state->url(); }
    UpdateDialogState *state() const { return m_state; }

private:
    void actualiser();
    void montrerOffre();

    QString m_version;
    QString m_changelog;
    QString m_url;
    UpdateDialogState *m_state;
    QLabel *m_titre = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    QLabel *m_progressionTexte;
    QProgressBar *m_barre;
    QLabel *m_erreur;
    QPushButton *m_plusTard;
    QPushButton *m_mettreAJour;
    QPushButton *m_annuler;
};
