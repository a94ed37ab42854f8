#pragma once

#include "database/magasin_parametres.h"
#include "widgets/progress_indicator.h"

#include "support/await.h"

#include <QCoreApplication>
#include <QTest>
#include <QWidget>

#include <algorithm>

namespace test {

inline bool chargeEnCours(const QWidget &fenetre)
{
    const QList<ProgressIndicator *> indicateurs = fenetre.findChildren<ProgressIndicator *>();
    return std::any_of(indicateurs.cbegin(), indicateurs.cend(), [](const ProgressIndicator *p) { return p->isVisible(); });
}

// Until the loads that the last action started are shown: the store answers jobs in order, so
// once an empty read has come back the jobs queued before it are done; a screen that still
// shows its progress indicator is still reading (a bound far above any slowness).
inline void laisserCharger(const QWidget &fenetre)
{
    for (int i = 0; i < 2; ++i) {
        test::await(MagasinParametres::instance().getParametre(QStringLiteral("tutorial_seen_v1")));
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(!chargeEnCours(fenetre), 60000);
    }
}

} // namespace test
