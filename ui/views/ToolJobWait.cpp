/*
 * Polls gf_backgroundJobRunning while a job runs, then calls the one stored callback; a newer
 * request replaces it.
 */
#include "ui/views/ToolJobWait.h"

#include "foundation/TaskRunners.h"

#include <QTimer>

namespace {
// The job's own finished signal arrives before its thread has ended, so the end polls instead.
constexpr int kPollMs = 20;
} // namespace

ToolJobWait::ToolJobWait(QObject* parent) : QObject(parent), m_timer(new QTimer(this))
{
    m_timer->setInterval(kPollMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (gf_backgroundJobRunning())
            return;
        m_timer->stop();
        // Moved out and cleared before the call, so an end that calls endWhenIdle again does not
        // lose its new callback.
        std::function<void()> end = std::move(m_end);
        m_end = nullptr;
        if (end)
            end();
    });
}

void ToolJobWait::endWhenIdle(std::function<void()> end)
{
    // With no job running, an older waiting end is dropped unrun.
    if (!gf_backgroundJobRunning()) {
        cancel();
        end();
        return;
    }
    m_end = std::move(end);
    m_timer->start();
}

void ToolJobWait::cancel()
{
    m_timer->stop();
    m_end = nullptr;
}

bool ToolJobWait::waiting() const
{
    return m_timer->isActive();
}
