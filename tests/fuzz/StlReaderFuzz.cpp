// Feeds arbitrary bytes to the STL reader through an in-memory file.
#include "bv_core/bv_core.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

int memory_file()
{
    static const int fd = memfd_create("stl_fuzz", 0);
    return fd;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int fd = memory_file();
    if (fd < 0 || ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size))
        std::abort();
    bv::xMesh mesh;
    if (!bv::read_stl(mesh, "/proc/self/fd/" + std::to_string(fd))) {
        // A refused file leaves no mesh behind.
        if (mesh.num_v() != 0 || mesh.num_f() != 0)
            std::abort();
        return 0;
    }
    // A successful read yields faces whose corners name existing points.
    if (mesh.num_f() == 0)
        std::abort();
    for (size_t f = 0; f < mesh.num_f(); ++f)
        for (size_t k = 0; k < 3; ++k)
            if (mesh.fv(f, k) >= mesh.num_v())
                std::abort();
    return 0;
}
