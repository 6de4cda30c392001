// Triangle soups to indexed meshes.
#include "bv_pmp/bv_pmp.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <cstdint>

namespace bv::common {
namespace {

// Sizes v for n entries without touching them, asking for transparent huge pages first, so
// the parallel fill takes one page fault per 2 MB instead of per 4 KB. T must construct to
// nothing (Eigen fixed vectors do).
template <class T>
void size_for_parallel_fill(std::vector<T>& v, size_t n)
{
    v.reserve(n);
#if defined(__linux__)
    constexpr uintptr_t huge = uintptr_t(1) << 21;
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + huge - 1) & ~(huge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(v.data()) + n * sizeof(T)) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
    v.resize(n);
}

} // namespace

bool remove_duplicated_v(const float* xyz, unsigned int count, xMesh& mesh)
{
    const size_t tris = xyz == nullptr ? 0 : size_t(count) / 9;
    std::vector<Eigen::Vector3f> points;
    std::vector<xMesh::Face> faces;
    size_for_parallel_fill(points, 3 * tris);
    size_for_parallel_fill(faces, tris);
    if (tris > 0) {
        tbb::parallel_for(
            tbb::blocked_range<size_t>(0, tris, 1),
            [&](const tbb::blocked_range<size_t>& r) {
                for (size_t i = r.begin(); i != r.end(); ++i) {
                    const float* t = xyz + 9 * i;
                    for (size_t k = 0; k < 3; ++k)
                        points[3 * i + k] = Eigen::Vector3f(t[3 * k], t[3 * k + 1], t[3 * k + 2]);
                    faces[i] = xMesh::Face(3 * i, 3 * i + 1, 3 * i + 2);
                }
            },
            tbb::auto_partitioner());
    }
    mesh.move_in(points, faces);
    // Welds equal corners by sorting and drops triangles that lose a corner.
    mesh.garbage_collection();
    return true;
}

void mesh_cylinder(const Eigen::Vector3f&, const Eigen::Vector3f&, float, float, xMesh&)
{
}

} // namespace bv::common
