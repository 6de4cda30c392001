#include "scene/AfterJobUpdate.h"

#include "foundation/BusyWait.h"
#include "foundation/TaskRunners.h"

namespace bvk {

AfterJobUpdate::AfterJobUpdate(std::function<void()> update, QObject* parent)
    : QObject(parent), m_update(std::move(update))
{
    // Queued: finished is emitted on the job's thread once its work has returned.
    connect(SynchMP::instance(), &SynchMP::finished, this, &AfterJobUpdate::jobEnded, Qt::QueuedConnection);
}

void AfterJobUpdate::request()
{
    if (gf_backgroundJobActive()) {
        m_pending = true;
        return;
    }
    m_pending = false;
    m_update();
}

void AfterJobUpdate::jobEnded()
{
    // A job started since keeps the request for its own end.
    if (m_pending)
        request();
}

} // namespace bvk
