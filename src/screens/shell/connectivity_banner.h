#pragma once

#include "services/sync_engine.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;

// The strip's registration with the sync engine; what it shows is read from the engine at
// each change: its online flag, then the last cycle's failure and a wrong clock, when any.
class ConnectivityBannerState : public QObject
{
    Q_OBJECT
public:
    // The process engine unless a test gives another.
    explicit ConnectivityBannerState(SyncEngine *engine = nullptr, QObject *parent = nullptr);
    ~ConnectivityBannerState() override;

    // The engine's listener: asks for a rebuild.
    void onChanged();

    // False once the engine is gone.
    bool enLigne() const;
    QString texte() const;
    QColor couleurBandeau() const;
    QColor couleurPoint() const;

Q_SIGNALS:
    void changed();

private:
    QPointer<SyncEngine> m_engine;
    SyncEngine::ListenerId m_listener = 0;
};

// "Connecté" / "Hors ligne" on a strip the width of the window, under every screen and
// dialog of the root window, followed by what the user must know of the synchronisation
// ("Connecté — Échec de la synchronisation : …", "… — L'horloge de ce poste avance de …").
class ConnectivityBanner : public QWidget
{
    Q_OBJECT
public:
    explicit ConnectivityBanner(QWidget *parent = nullptr);
    // Tests: a banner following another engine.
    explicit ConnectivityBanner(SyncEngine *engine, QWidget *parent = nullptr);

    ConnectivityBannerState *state() const { return m_state; }
    // What the strip says, whole (the label may show it cut).
    QString texte() const;
    QColor couleurBandeau() const;
    // How many times the strip was rebuilt from the engine (tests).
    int reconstructions() const { return m_reconstructions; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void reconstruire();
    // A long reason is cut to the strip's width (whole in the tooltip): the strip never makes
    // the window wider.
    void montrerTexte();

    ConnectivityBannerState *m_state;
    QWidget *m_point;
    QLabel *m_texte;
    QString m_complet;
    int m_reconstructions = 0;
};
