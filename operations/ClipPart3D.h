#pragma once

// Cuts one part by an axis plane into halves named "clip_" + its base name, optionally capped.
// The same object serves the clip panel (showPlane: the plane as a quad, execute applies) and
// the section preview panel (the part shown clipped, or one slice layer; never applied).

#include "operations/Function3D.h"

#include "external/cgal/CgalMesh3D.h"
#include "scene/MeshData3D.h"

#include <utility>

namespace bvk {

struct Mesh3D;

class ClipPart3D : public Function3D
{
    Q_OBJECT

public:
    // X, Y, Z: a·x + b·y + c·z + d = 0, the kept and visible side positive.
    SectionPlane planes[3];
    std::vector<Point<3, float>> quad; // preview corners, cut axis coordinate 0
    float position[3] = {0, 0, 0};     // mm; the quad's translation, the active axis the cut
    int step = 0;                      // preview step of a layer part
    bool is3D = true;
    bool keepBoth = false;
    bool showPlane = false;
    bool fillSection = false;

    static ClipPart3D* instance(QObject* parent = nullptr);

    void setShowPlane(bool show);
    void setPlane(int axis, bool enabled, bool reverse, float pos);
    float setStep(int value);
    std::pair<float, float> planeRange(int axis);
    std::pair<int, int> stepRange();

    void resetData() override;
    void updateParts() override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;

    // The part's mesh in world space cut at position (mm, truncated to whole micrometres)
    // across axis; with cap the cut is closed on both halves. False when neither half has faces.
    static bool clipPart(Mesh3D& above, Mesh3D& below, Part3D* part, float position, int axis, bool cap);
    // The same for a mesh under the column-major matrix m, outside the scene lock. With cap
    // the mesh must be a solid: each half is its intersection with a box on that side of the
    // plane, through the booleans' float rounding and checks, so that only the points the cut
    // makes are rounded; fault then says why a cut failed (a half the plane misses is empty,
    // no failure).
    static bool clipMesh(Mesh3D& above, Mesh3D& below, const Mesh3D& mesh, const float m[16], float position, int axis,
                         bool cap, CgalMesh3D::Fault* fault = nullptr);
    // The cut at a height from integer micrometre vertices (axis already swapped to z). flipCaps
    // reverses the caps, for a frame that is mirrored back afterwards.
    static bool cutMesh(Mesh3D& above, Mesh3D& below, const Mesh3D& mesh, const std::vector<IntVertex>& vertices,
                        float position, bool cap, bool flipCaps = false);

signals:
    void syncData(int dim);

private:
    explicit ClipPart3D(QObject* parent);
};

} // namespace bvk
