#pragma once

// A GUI-thread update that walks the part map and keeps record addresses: the operation panels'
// part lists, the count list, the preview. A background job may remove records at any moment
// while it runs, so such an update runs only while no job runs: asked for during a job, it is
// held and runs once when the job's finished reaches the GUI thread (after the job's own
// partsChanged and the clears it queued). Several requests during one job run it once.

#include <QObject>

#include <functional>

namespace bvk {

class AfterJobUpdate : public QObject
{
    Q_OBJECT

public:
    AfterJobUpdate(std::function<void()> update, QObject* parent);

    // GUI thread: the update now when no background job runs, else once after the job.
    void request();
    bool isPending() const { return m_pending; }

private:
    void jobEnded();

    std::function<void()> m_update;
    bool m_pending = false;
};

} // namespace bvk
