/*
 * Supplies the steps that mesh formats share between parsing and a finished mesh: dropping faces
 * with bad indices, refusing non-finite positions, merging parts and scaling. Dropped faces add up
 * in m_facesOutOfRange while a file is parsed, and checkData turns the sum into one report. A
 * format that merges several parts must check the indices of each part first, because they are
 * only meaningful against that part's own vertices.
 */
#include "formats/MeshFile3D_Interface.h"

#include "formats/MeshLists3D.h"
#include "geometry/MeshBlob.h"

#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

namespace bvk {

namespace {

// Faces one hand-out of the range check takes.
constexpr size_t kFacesPerPiece = 65536;

} // namespace

void MeshFile3D_Interface::removeFacesOutOfRange(Mesh3D& m)
{
    const uint32_t count = uint32_t(std::min<size_t>(m.vertices.size(), UINT32_MAX));
    const auto outside = [count](const Mesh3D::Face& f) {
        return f.corners[0] >= count || f.corners[1] >= count || f.corners[2] >= count;
    };
    // Nearly every load has none: they are looked for on the workers, and only a list that has
    // one is compacted, on one thread.
    std::atomic<bool> any{false};
    // The flag only ever turns from false to true, so relaxed access is enough here: a worker that
    // sees it late merely tests a few more faces.
    gf_runRanges(m.faces.size(), kFacesPerPiece, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end && !any.load(std::memory_order_relaxed); ++i) {
            if (outside(m.faces[i]))
                any.store(true, std::memory_order_relaxed);
        }
    });
    if (!any.load())
        return;
    // Compacts in place and keeps the order. With face 1 of 0..3 bad, faces 2 and 3 move to slots
    // 1 and 2; kept never passes i, so no unread face is overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < m.faces.size(); ++i) {
        const Mesh3D::Face& f = m.faces[i];
        if (outside(f))
            continue;
        if (kept != i)
            m.faces[kept] = f;
        ++kept;
    }
    // Has to come before the resize, which would make the difference zero.
    m_facesOutOfRange += m.faces.size() - kept;
    m.faces.resize(kept);
}

// Returns false in every case, so that callers can hand the refusal straight on.
bool MeshFile3D_Interface::refuseCrashedVertices()
{
    noteFault(LoadNonFinite);
    reportCrashedData(true);
    mesh.clear();
    return false;
}

bool MeshFile3D_Interface::keepFinitePositions()
{
    for (const Mesh3D::Vertex& v : mesh.vertices) {
        if (!gf_finitePoint(v.position))
            return refuseCrashedVertices();
    }
    return true;
}

bool MeshFile3D_Interface::appendChecked(const Mesh3D& part)
{
    // Written as a subtraction so that no sum can overflow. Equality is refused too, which keeps
    // the merged count below kNoVertex and that value free as a marker.
    if (part.vertices.size() >= size_t(Mesh3D::kNoVertex) - mesh.vertices.size()) {
        reportError(QStringLiteral("Too many vertices for one mesh"));
        noteFault(LoadTooLarge);
        mesh.clear();
        return false;
    }
    mesh.append(part);
    return true;
}

void MeshFile3D_Interface::checkData()
{
    removeFacesOutOfRange(mesh);
    if (m_facesOutOfRange > 0)
        reportError(QStringLiteral("[%1] Face Indices Out of Range").arg(qulonglong(m_facesOutOfRange)));
    noteLeftOut(m_facesOutOfRange, LoadIndexOutOfRange);
    // Reset after the report, so that a second call does not count the same faces again.
    m_facesOutOfRange = 0;

    // Scales within rounding of 1, and scales near 0 that would collapse the mesh, change nothing.
    if (std::fabs(scale) >= 0.001f && std::fabs(double(scale) - 1.0) >= 1e-6) {
        // With a scale of 25.4, a coordinate of 2 becomes 50.8.
        for (Mesh3D::Vertex& v : mesh.vertices) {
            v.position.x *= scale;
            v.position.y *= scale;
            v.position.z *= scale;
        }
    }
    // Must follow the scaling, since the box has to match the final positions.
    mesh.updateBox();

    // A large mesh's file is written beside the steps that follow the load.
    MutexGuard lock(mutex);
    // Comes last because the saved mesh must already be filtered and scaled.
    gf_saveMeshBlobFileLater(mesh, digest);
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
    m_facesOutOfRange = 0;
}

// Only counts and leaves the lists as they are. A five-corner polygon with one bad index adds 3; a
// list of fewer than three corners adds nothing.
void MeshFile3D_Interface::countFacesOutOfRange(const MeshLists3D& lists)
{
    const int64_t count = int64_t(lists.vertices.size());
    for (const std::vector<int>& list : lists.faces) {
        const bool outside = std::any_of(list.begin(), list.end(), [count](int i) { return i < 0 || i >= count; });
        // A polygon of n corners stands for the n - 2 triangles it would have given.
        if (outside && list.size() >= 3)
            m_facesOutOfRange += list.size() - 2;
    }
}

void MeshFile3D_Interface::noteBadCounts(const MeshLists3D& lists)
{
    if (lists.negativeCounts > 0)
        reportError(QStringLiteral("[%1] Faces with a negative corner count").arg(qulonglong(lists.negativeCounts)));
    if (lists.oversizeCounts > 0)
        reportError(QStringLiteral("[%1] Faces with more corners than their line holds").arg(qulonglong(lists.oversizeCounts)));
    noteLeftOut(lists.negativeCounts, LoadNegativeCount);
    noteLeftOut(lists.oversizeCounts, LoadOversizePolygon);
}

bool MeshFile3D_Interface::fromLists(const MeshLists3D& lists)
{
    // Tested first, so a refused file gets no face counts reported from here.
    if (!gf_finitePoints(lists.vertices))
        return refuseCrashedVertices();
    noteBadCounts(lists);
    countFacesOutOfRange(lists);
    mesh.fromIndexedLists(lists.vertices, lists.faces);
    return true;
}

} // namespace bvk
