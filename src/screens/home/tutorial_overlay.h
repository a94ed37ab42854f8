#pragma once

#include "widgets/overlay.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The seven-page tour of the application, as a modal layer over the whole screen stack. A tap
// outside and Escape do not close it: only "Terminer" does. Closing it marks the tour as seen.
class TutorialOverlay : public OverlayPanel
{
    Q_OBJECT

public:
    explicit TutorialOverlay(QWidget *parent = nullptr);

    // The settings key that remembers the tour was closed once ("1").
    static QString cleVue() { return QStringLiteral("tutorial_seen_v1"); }
    static int nombrePages();

    // Opens the tour unless it was closed before, and only while `contexte` is still shown;
    // completes when it is closed. Store errors reach the caller.
    static QCoro::Task<void> showIfFirstLaunch(QPointer<QWidget> contexte);
    // Opens the tour whatever the setting, while `contexte` is still shown.
    static QCoro::Task<void> showForced(QPointer<QWidget> contexte);

    int page() const { return m_page; }
    void suivant();
    void precedent();
    // Closes the tour (the "Terminer" button).
    void terminer();

private:
    static QCoro::Task<void> ouvrir(QPointer<QWidget> contexte);
    void afficherPage();

    int m_page = 0;
    QLabel *m_icone;
    QLabel *m_titre;
    QLabel *m_texte;
    QLabel *m_position;
    QPushButton *m_precedent;
    QPushButton *m_suivant;
    QPushButton *m_terminer;
};
