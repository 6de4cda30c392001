#pragma once

// Sets the worker count of parallel runs for one scope and puts the old count back.

#include "foundation/TaskRunners.h"

#include <cstdint>

class ThreadCount
{
public:
    explicit ThreadCount(uint8_t n) : m_saved(bvk::SynchMP::instance()->threadCount) { set(n); }
    ~ThreadCount() { set(m_saved); }
    ThreadCount(const ThreadCount&) = delete;
    ThreadCount& operator=(const ThreadCount&) = delete;
    static void set(uint8_t n) { bvk::SynchMP::instance()->threadCount = n; }

private:
    uint8_t m_saved;
};
