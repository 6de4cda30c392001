#pragma once

// The machine's load beside the figures: other work on the cores slows the many-thread runs.

#include <cstdio>

// Prints "load average: ..." from /proc/loadavg.
inline void gf_printLoad()
{
    if (FILE* load = std::fopen("/proc/loadavg", "r")) {
        char text[64] = {};
        if (std::fgets(text, sizeof(text), load))
            std::printf("load average: %s", text);
        std::fclose(load);
    }
}
