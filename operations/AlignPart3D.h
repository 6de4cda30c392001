#pragma once

// Align: places a part so that a picked flat face region of it lies on a reference (a face
// region picked on any part, or one of the world axis planes through the origin) at an offset
// along the reference normal, facing along it or, with flip, against it. Single-select; no job:
// execute composes the alignment onto the part's transform on the GUI thread.

#include "geometry/Mesh3D.h"
#include "operations/Function3D.h"

namespace bvk {

class AlignPart3D : public Function3D
{
    Q_OBJECT

public:
    PickRecord subject;   // the face region to move; edge holds two corners of the clicked face
    PickRecord reference; // a picked face region, or one axis plane of planesMesh
    // Unit squares: faces 0, 1 in the YZ plane, 2, 3 in the XZ plane, 4, 5 in the XY plane.
    Mesh3D planesMesh;
    float matrix[16];
    // 0 picking the subject, 1 picking a reference face, 2, 3, 4 the X, Y, Z axis plane.
    int mode = 0;
    float planeScale = 0;
    float offset = 0;
    bool showPlanes = false;
    bool flip = false;

    static AlignPart3D* instance(QObject* parent = nullptr);

    // 0, 1, 2 the X, Y, Z axis plane; 3 a face to be picked.
    void setReference(int index);
    void setOffset(float offset, bool flip);
    // matrix from the two picks (identity until both exist); redraw repaints.
    void updateMatrix(bool redraw);

    void resetData() override;
    void updateFaces(bool isOk) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;

public slots:
    void setSubject();

signals:
    // isSr: the subject is the stage; isOk: that stage's pick is complete.
    void syncData(bool isSr, bool isOk);

private:
    explicit AlignPart3D(QObject* parent);
};

} // namespace bvk
