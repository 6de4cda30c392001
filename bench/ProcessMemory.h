// The process's memory figures from /proc, for the benchmarks that report a peak.
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

// A line of /proc/self/status in MB ("VmRSS:" the present size, "VmHWM:" the high-water mark).
inline double gf_statusMb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0)
            return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
    }
    return 0;
}

// Sets the high-water mark back to the present size.
inline void gf_resetPeakMemory()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
