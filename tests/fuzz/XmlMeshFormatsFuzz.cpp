// Feeds arbitrary text to the parser of one XML mesh format (chosen when building: 3MF model
// part, AMF or X3D), in memory with no archive and no file. An accepted mesh may only name its
// own vertices and every position must be finite.
#include "formats/MeshFile3D_3MF.h"
#include "formats/MeshFile3D_AMF.h"
#include "formats/MeshFile3D_X3D.h"

#include <QtGlobal>

#include <cmath>
#include <cstdint>
#include <cstdlib>

#ifndef LAM_FUZZ_FORMAT
#error "LAM_FUZZ_FORMAT names the format class"
#endif

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    bvk::LAM_FUZZ_FORMAT file;
    file.fileData.assign(reinterpret_cast<const char*>(data), size);
    file.mode = 1;
    file.parseText();
    const bvk::Mesh3D& mesh = file.mesh;
    for (const bvk::Mesh3D::Face& f : mesh.faces)
        for (uint32_t c : f.corners)
            if (c >= mesh.vertices.size())
                std::abort();
    for (const bvk::Mesh3D::Vertex& v : mesh.vertices)
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z))
            std::abort();
    return 0;
}
