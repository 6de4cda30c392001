#pragma once

// The slice cache: the job folders of the buffer folder, rescanned and cleaned on the manager's
// own thread (start) or rescanned into a caller's list as the background job (loadEntries).
//
// Threads: instance, start, loadEntries and reading `entries` on the GUI thread; run on the
// manager's thread; loadEntries' scan on the background job thread. `entries` has no lock: the
// callers start one scan at a time and read it after the thread ended. The buffer dock keeps a
// list of its own, so a cleaning run never frees the entries its rows point to.

#include "slicing/SliceBufferEntry.h"

#include <QDate>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <list>

namespace bvk {

class BuffersManager : public QThread
{
    Q_OBJECT
public:
    // Today's date for the age rule; tests install a fixed one (null: the system clock).
    using TodayFn = QDate (*)();

    static BuffersManager* instance(QObject* parent = nullptr);
    ~BuffersManager() override;

    // False while the thread still runs; otherwise takes the buffer settings and the current job
    // folder and starts the rescan and cleaning.
    bool start(bool purgeProjectJobs);
    // Rebuilds `entries` from the buffer folder, newest first.
    void scanFolder();
    // Rebuilds `into` from the buffer folder as the background job; buffLoaded() when done. The
    // list must outlive the job and stay untouched until buffLoaded(). False when refused.
    bool loadEntries(std::list<SliceBufferEntry>& into);

    // Returns when the thread has ended; what it did is then visible here.
    void waitForRun();

    static void setToday(TodayFn fn);

    std::list<SliceBufferEntry> entries;
    std::atomic<bool> stopRequested{false};
    bool purgeProjectJobs = false;

signals:
    void buffLoaded();

protected:
    void run() override;

private:
    explicit BuffersManager(QObject* parent);
    // The settings the scan and the cleaning read, taken on the GUI thread before they start.
    void captureSettings();
    void scanInto(std::list<SliceBufferEntry>& into) const;
    // Deletes one job folder, only when it is a real folder right inside the buffer folder and
    // not the current job.
    void removeJob(const SliceBufferEntry& entry) const;

    QString m_bufferDir;   // canonical, empty when it is unset or a root
    QString m_currentJob;  // canonical current job folder, never deleted
    int32_t m_days = 7;
    int32_t m_storage = 5; // GiB
};

} // namespace bvk
