#pragma once

// Text labels: a line of text fitted into a rubber-band rectangle on a part's surface, reading
// upright as the camera saw it, raised above the surface or cut into it. Labels stay pending,
// one per part, until execute replaces each labelled part's mesh in one job. All labels share
// one process-wide label mesh (the text as a solid centred on the origin, about -1 to +1 in Z)
// and draw it under their own placement.

#include "geometry/Mesh3D.h"
#include "operations/Function3D.h"

#include <cstdint>
#include <map>
#include <vector>

namespace bvk {

class CameraGL;
class GlMeshBuffer;

struct LabelRecord {
    Part3D* part = nullptr;          // null until fitted
    float placement[16];             // label mesh to world
    std::vector<uint32_t> faces;     // the part's faces under the rectangle
    Point<3, float> normal;          // their area-weighted unit normal, world
    int32_t viewport[4] = {0, 0, 0, 0}; // x, y, width, height of the camera at placing
    float camera[16];                // projection x view at placing
    float rotation[16];              // +Z onto the normal, the label's up to the camera's up
    Point<3, float> hit;             // surface point under the rectangle's centre
    int32_t rectWidth = 0;           // pixels
    int32_t rectHeight = 0;
    float thickness = 0;             // Z extent given when applied, fixed at placing

    LabelRecord();
    // part, normal and thickness from the faces (scene lock held by the caller): a raised
    // label is depth thick; an engraved one reaches through the whole patch and depth beyond.
    void fit(Part3D* owner, bool sunken, float depth);
    // Turns the label about the normal, in steps of 3 degrees, so that its up is perpendicular
    // to side and points to up.
    void orient(const Point<3, float>& up, const Point<3, float>& side);
    // placement := the label mesh scaled to fill 80 % of the rectangle in its tighter direction,
    // Z scaled by the thickness, turned and moved onto the hit point; identity without a label
    // mesh.
    void place(float zScale, bool repaint);
    // out := the part with this label (world coordinates): the text united with a solid part
    // into one solid (raised; appended to a part that is no solid) or cut depth deep
    // (engraved: subtracted from a solid part, sewn into the picked faces of one that is no
    // solid). False, out unusable, when the part, its faces or its mesh entry are missing
    // or a step of the union or the engraving fails (then failure says which one).
    bool apply(Mesh3D& out, bool sunken, float depth, QString* failure);
};

class LabelPart3D : public Function3D
{
    Q_OBJECT

public:
    std::map<uint16_t, LabelRecord> labels; // pending labels by part id

    static LabelPart3D* instance(QObject* parent = nullptr);
    static Mesh3D& labelMesh();
    static GlMeshBuffer& labelBuffer();
    // The label mesh from the label settings; false, mesh kept, for an empty text or glyphs
    // that cannot be built.
    static bool buildTextMesh();
    // Places every pending label again with the current depth, then repaints.
    void rebuildLabels();

    void resetData() override;
    void updateParts() override;
    bool pickInRect(CameraGL* camera) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;
    void keyPress(QKeyEvent* event) override;

    // The label of part from a pick of its faces under a rectangle of the given pixel size,
    // seen by camera (no GL needed): inserted or moved, fitted, oriented and placed. False
    // without faces or label mesh.
    bool placeLabel(Part3D* part, const std::vector<uint32_t>& faces, const Point<3, float>& hit, int rectWidth,
                    int rectHeight, const CameraGL& camera);

private:
    explicit LabelPart3D(QObject* parent);
};

} // namespace bvk
