#pragma once

// What the kernel tells of the mapping that holds an address (/proc/self/smaps).

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// The glibc allocator's own heaps, which the sanitizers replace.
#if defined(__GLIBC__) && defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
constexpr bool kGlibcHeaps = true;
#else
constexpr bool kGlibcHeaps = false;
#endif

// The VmFlags of the mapping holding address, or "" when none holds it.
std::string mappingFlags(const void* address)
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        uintptr_t begin = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> begin >> dash >> end && dash == '-') {
            inside = begin <= at && at < end;
            continue;
        }
        if (inside && line.compare(0, 8, "VmFlags:") == 0)
            return line.substr(8) + " ";
    }
    return std::string();
}

bool hugePagesAsked(const void* address)
{
    return mappingFlags(address).find(" hg ") != std::string::npos;
}

} // namespace
