// Feeds arbitrary bytes to the mesh and slice blob readers. Whatever they accept must write
// back to the same bytes, and an accepted mesh may only name its own vertices.
#include "foundation/TextHelpers.h"
#include "geometry/Mesh3D.h"
#include "geometry/SliceLayers2D.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string input(bytes, size);

    bvk::Mesh3D mesh;
    ByteReader in(bytes, size);
    if (mesh.fromBlob(in)) {
        for (const bvk::Mesh3D::Face& f : mesh.faces)
            for (uint32_t c : f.corners)
                if (c >= mesh.vertices.size())
                    std::abort();
        std::string out;
        mesh.toBlob(out);
        if (out != input.substr(0, in.position()))
            std::abort();
    } else if (!mesh.vertices.empty() || !mesh.faces.empty()) {
        std::abort();
    }

    bvk::SliceLayers2D stack;
    bvk::Mesh3D other;
    const uint8_t kind = stack.loadBlob(other, bytes, size);
    if (kind == 3) {
        std::string out;
        other.toBlob(out);
        if (out != input)
            std::abort();
    } else if (kind == 2) {
        // Layers come back in id order with repeated ids merged: the rewritten blob is stable.
        std::string out;
        stack.toBlob(out);
        bvk::SliceLayers2D again;
        std::string rewritten;
        if (again.loadBlob(other, out) != 2)
            std::abort();
        again.toBlob(rewritten);
        if (rewritten != out)
            std::abort();
    } else if (!stack.layers.empty() || !other.vertices.empty() || !other.faces.empty()) {
        std::abort();
    }
    return 0;
}
