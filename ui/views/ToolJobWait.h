#pragma once

// Ends a tool's operation only once the background job has finished: a tool hidden while its
// generation or design still runs must not tear the operation down under that job. The end
// waits on a short timer and is dropped when the tool is shown again first. GUI thread only.

#include <QObject>

#include <functional>

class QTimer;

class ToolJobWait : public QObject {
public:
    explicit ToolJobWait(QObject* parent);

    // Runs end now when no background job runs, else once it has ended.
    void endWhenIdle(std::function<void()> end);
    // Drops a waiting end.
    void cancel();
    bool waiting() const;

private:
    QTimer* m_timer = nullptr;
    std::function<void()> m_end;
};
