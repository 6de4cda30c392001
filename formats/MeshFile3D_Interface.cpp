#include "formats/MeshFile3D_Interface.h"

#include "foundation/TsanHints.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bvk {

size_t MeshFile3D_Interface::removeFacesOutOfRange(Mesh3D& m)
{
    const uint32_t count = uint32_t(std::min<size_t>(m.vertices.size(), UINT32_MAX));
    size_t kept = 0;
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const Mesh3D::Face& f = m.faces[i];
        if (f.corners[0] >= count || f.corners[1] >= count || f.corners[2] >= count)
            continue;
        if (kept != i)
            m.faces[kept] = f;
        ++kept;
    }
    const size_t removed = m.faces.size() - kept;
    m.faces.resize(kept);
    return removed;
}

void MeshFile3D_Interface::reportFacesOutOfRange(size_t removed) const
{
    if (removed > 0)
        reportError(QStringLiteral("[%1] Face Indices Out of Range").arg(qulonglong(removed)));
}

bool MeshFile3D_Interface::keepFinitePositions()
{
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y) || !std::isfinite(v.position.z)) {
            reportCrashedData(true);
            mesh.clear();
            return false;
        }
    }
    return true;
}

bool MeshFile3D_Interface::appendChecked(const Mesh3D& part)
{
    if (part.vertices.size() >= size_t(Mesh3D::kNoVertex) - mesh.vertices.size()) {
        reportError(QStringLiteral("Too many vertices for one mesh"));
        mesh.clear();
        return false;
    }
    mesh.append(part);
    return true;
}

void MeshFile3D_Interface::checkData()
{
    reportFacesOutOfRange(removeFacesOutOfRange(mesh));

    // Scales within rounding of 1, and scales near 0 that would collapse the mesh, change nothing.
    if (std::fabs(scale) >= 0.001f && std::fabs(double(scale) - 1.0) >= 1e-6) {
        for (Mesh3D::Vertex& v : mesh.vertices) {
            v.position.x *= scale;
            v.position.y *= scale;
            v.position.z *= scale;
        }
    }
    mesh.updateBox();

    MutexGuard lock(mutex);
    mesh.saveBlobFile(digest, false);
}

bool MeshFile3D_Interface::prepareSave()
{
    if (mode == 0)
        return false;
    mesh.computeNormals();
    return true;
}

void MeshFile3D_Interface::clear()
{
    FileXD_Interface::clear();
    mesh.clear();
}

} // namespace bvk
