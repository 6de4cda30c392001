#pragma once

// Qt 5 as shipped is not built with ThreadSanitizer, so the ordering that QMutex and
// QThread give is invisible to it. These hints state that ordering; they vanish in
// every other build.

#if defined(__SANITIZE_THREAD__)
#define LAM_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LAM_TSAN 1
#endif
#endif

#ifdef LAM_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#include <QMutex>

// Everything done before gf_tsanRelease(p) happens before what follows gf_tsanAcquire(p).
inline void gf_tsanAcquire(const void* p)
{
#ifdef LAM_TSAN
    __tsan_acquire(const_cast<void*>(p));
#else
    (void)p;
#endif
}

inline void gf_tsanRelease(const void* p)
{
#ifdef LAM_TSAN
    __tsan_release(const_cast<void*>(p));
#else
    (void)p;
#endif
}

namespace bvk
{
// QMutexLocker that ThreadSanitizer can follow.
class MutexGuard
{
public:
    explicit MutexGuard(QMutex& m) : m_mutex(m)
    {
        m_mutex.lock();
        gf_tsanAcquire(&m_mutex);
    }
    ~MutexGuard()
    {
        gf_tsanRelease(&m_mutex);
        m_mutex.unlock();
    }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    QMutex& m_mutex;
};
} // namespace bvk
