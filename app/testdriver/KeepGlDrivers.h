#pragma once

// For the processes of the whole-program tests under LeakSanitizer: the GL driver is unloaded
// when the last context goes, and its own leaks would then come from an unknown module that no
// suppression can name. Kept loaded, they are named (and suppressed as a system library's).

#include <cstring>
#include <dlfcn.h>
#include <link.h>

inline void gf_keepGlDriversLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}
