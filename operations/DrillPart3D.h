#pragma once

// Surface drilling: a plain, slot, counterbore or countersink hole into the face region the
// operator clicks. The hole body is built closed in a local frame (origin at the drilling point,
// +z into the part, from z = -2 so the subtraction leaves no skin), placed by a matrix and
// subtracted from the part by the layout document's boolean job.

#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "operations/Function3D.h"

namespace bvk {

class DrillPart3D : public Function3D
{
    Q_OBJECT

public:
    Mesh3D holeMesh;
    PickRecord pick;
    float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    bool isMid = false;

    static DrillPart3D* instance(QObject* parent = nullptr);

    // The part's box diagonal without a set depth, limited by the point of a cone of angle
    // degrees when one is set; 0 without a part and no depth.
    static float holeDepth(Part3D* part, float diameter, float depth, float angle);
    // Standing on z = 0 up to height; tapering by angle degrees per side, else a prism. Always
    // capped at height, at z = 0 only with capBase. Appends.
    static void makeTaperedBody(TriangleSoup& soup, int sides, float diameter, float height, float angle,
                                bool capBase);

    // The builders replace holeMesh and place it; false, the old body kept, when refused.
    bool makePlainHole(int sides, float diameter, float depth, float angle);
    bool makeSlotHole(int sides, float diameter, float depth, float angle, float width, float length);
    bool makeSunkHole(int sides, float diameter, float depth, float angle, float headDiameter, float headDepth);
    bool makeConeHole(int sides, float diameter, float depth, float angle, float headDiameter, float headDepth);
    void placeTool(bool redraw);

    ~DrillPart3D() override = default;
    void resetData() override;
    void updateFaces(bool isOk) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;

signals:
    void syncData();

public slots:
    void setOption(bool mid);

private:
    explicit DrillPart3D(QObject* parent);
    bool finish(const TriangleSoup& soup);
    bool finishHeaded(TriangleSoup& soup, int sides, float diameter, float depth, float angle, float headDepth);

    bool m_drilling = false; // execute's job runs; the views paint behind its progress
};

} // namespace bvk
