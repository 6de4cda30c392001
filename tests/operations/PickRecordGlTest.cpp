// Drawing a face pick: the normals are rescaled only under a part matrix that scales.

#include <GL/glew.h>

#include "geometry/Mesh3D.h"
#include "operations/Function3D.h"
#include "tests/scene/GlFixture.h"

namespace {

// Draws a one-triangle pick record under several part matrices and reads the GL state and a pixel
// back, in a fixture that adds nothing to GlFixture.
class PickDraw : public GlFixture
{
};

} // namespace

TEST_F(PickDraw, NormalizeOnlyUnderAScalingMatrix)
{
    bvk::Mesh3D mesh;
    mesh.assignLists({{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, std::vector<bvk::Mesh3D::Face>(1));
    mesh.faces[0].corners[0] = 0;
    mesh.faces[0].corners[1] = 1;
    mesh.faces[0].corners[2] = 2;
    mesh.rebuildTopology(nullptr);
    bvk::PickRecord record;
    record.mesh = &mesh;
    record.faces = {0};
    struct Row {
        float matrix[16];
        bool normalize;
    };
    // Column-major, so the translation (20, 5, 0) sits in elements 12 to 14. The second row is a
    // quarter turn about Z: its entries differ from the identity, yet its axes keep length 1.
    const Row rows[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 20, 5, 0, 1}, false},
        {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false},
        {{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}, true},
    };
    usePixelProjection();
    for (const Row& row : rows) {
        std::copy(row.matrix, row.matrix + 16, record.matrix);
        clear(gf_rgba(0, 0, 0));
        record.draw(0x00FF00u, 4);
        // Read after draw returns, so this relies on draw leaving the flag as it set it.
        EXPECT_EQ(glIsEnabled(GL_NORMALIZE) == GL_TRUE, row.normalize);
    }
    // An empty record draws nothing.
    record.faces.clear();
    clear(gf_rgba(0, 0, 0));
    record.draw(0x00FF00u, 4);
    // The matrix still doubles, so mesh point (5, 5) would land here, inside the triangle.
    EXPECT_EQ(pixel(10, 10), gf_rgba(0, 0, 0));
}
