#include "foundation/BusyWait.h"

#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"

#include <QCoreApplication>

void gf_waitWhileBusy()
{
    while (UiSettings::instance().jobRunning.load()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        gf_msleep(20);
    }
}
