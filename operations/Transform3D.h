#pragma once

// The transform gizmo: moves, scales and rotates the selected parts by typed values or by
// dragging the handles drawn at the centre of the selection. While the user drags, a pending
// matrix previews the parts; it is composed onto them on release, on the tool's OK and before
// the next drag begins. GUI thread only.

#include "geometry/Mesh3D.h"
#include "operations/Function3D.h"
#include "scene/GlMeshBuffer.h"

#include <QPoint>

#include <cstdint>
#include <vector>

namespace bvk {

class Transform3D : public Function3D
{
    Q_OBJECT

public:
    enum : uint8_t {
        ModeMove = 1,
        ModeScale = 2,
        ModeRotate = 4,
        HandleX = 8,
        HandleY = 16,
        HandleZ = 32,
    };

    std::vector<Part3D*> parts; // visible, selected mesh parts at any level
    float matrix[16];           // pending transform; identity when nothing is pending
    Point<3, float> values;     // move (mm), scale factors or unit rotation axis, by mode
    Point<3, float> pivot;      // gizmo centre, world mm
    QPoint pressPos;
    QPoint pivotPos;
    float axisDirs[3][2] = {};  // unit screen directions of X, Y and Z at the press
    uint8_t flags = ModeMove;   // mode bits | handle bits
    float angle = 0;            // degrees, signed
    bool hasSlice = false;      // slice parts refuse scaling and rotation off Z
    bool changed = false;
    int64_t ringIndex = 0;
    bool ballActive = false;
    std::vector<Point<3, float>> rings[3];
    GlMeshBuffer* axisArrow = nullptr; // the platform's, not owned
    float ringMatrix[16];
    Mesh3D tubeMesh;
    Mesh3D ballMesh;
    Mesh3D arrowMesh;
    Mesh3D cornerMesh;
    // Handle colours in hit order: X, Y, Z, XY, XZ, YZ, ball.
    uint32_t colours[7] = {};

    static Transform3D* instance(QObject* parent = nullptr);

    // mode: mode and handle bits; v: x, y, z and the angle in degrees.
    void applyValues(int mode, const float v[4]);
    // Rebuilds matrix from values, angle and flags; syncData when notify, else updateGL.
    void applyTransform(bool notify);

    void updateParts() override;
    bool isMultiSelect() override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    void clear() override;
    bool isEmpty() override;
    bool pressLeft(CameraGL* camera, const QPoint& pos) override;
    bool hoverMove(CameraGL* camera, const QPoint& pos) override;
    bool dragLeft(CameraGL* camera, const QPoint& pos) override;
    bool releaseButton(CameraGL* camera, const QPoint& pos) override;

signals:
    void syncData();

private:
    explicit Transform3D(QObject* parent);

    int mode() const { return flags & (ModeMove | ModeScale | ModeRotate); }
    // matrix := identity; pivot := the centre of the selection box, or the origin.
    void resetPending();
    // The colour-id test of the handles under pos: flags and ballActive.
    bool hitTest(CameraGL* camera, const QPoint& pos);
    void uploadBuffers();
    void drawHandles(bool pickColours);
    void drawGizmo();
    // parts re-taken from partIds, dropping parts deleted meanwhile.
    void dropMissingParts();

    std::vector<uint16_t> m_partIds;
    GlMeshBuffer m_arrowBuffer;
    GlMeshBuffer m_cornerBuffer;
    GlMeshBuffer m_tubeBuffer;
    GlMeshBuffer m_ballBuffer;
};

} // namespace bvk
