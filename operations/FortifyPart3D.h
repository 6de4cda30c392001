#pragma once

// Tie rods: straight reinforcing rods placed between two clicked points of a part (on its
// surface or on rods already placed), previewed while the second point is chosen, kept pending
// per part until execute fuses each part's rods into one mesh and either merges it into the
// part or adds it as the part's child.

#include "geometry/Mesh3D.h"
#include "geometry/TriangleSoup.h"
#include "operations/Function3D.h"

#include <cstdint>
#include <map>

namespace bvk {

class Parameter;
struct RebarSettings;

// One pending rod, world coordinates. key is its map key and its pick colour.
struct TieRod {
    Mesh3D mesh;
    Point<3, float> a;
    Point<3, float> b;
    uint16_t key = 0;
    bool selected = false;
    bool hovered = false;

    // The point of the axis under the pixel, from the pixel distances to both projected ends.
    Point<3, float> pointUnder(CameraGL* camera, const QPoint& pixel) const;
    // a + (b - a) dA / (dA + dB); a when both distances are 0 (both ends under the pointer).
    static Point<3, float> pointAt(const Point<3, float>& a, const Point<3, float>& b, int dA, int dB);
};

using TieRodMap = std::map<uint16_t, TieRod>;

// The rod being placed: its three pieces (end piece A narrowing towards +z, the open unit body,
// end piece B narrowing towards -z), their placements and the click state.
struct RodPreview {
    TriangleSoup pieceA;
    TriangleSoup body;
    TriangleSoup pieceB;
    float matrixA[16];
    float bodyMatrix[16];
    float matrixB[16];
    Point<3, float> first;  // x above 1e20: none
    Point<3, float> second;
    const TieRod* firstTarget = nullptr; // the rod a click landed on, null for the surface
    const TieRod* secondTarget = nullptr;
    float endLength = 0.0f; // the tapered length inside each end point
    bool armed = false;     // a first point is set, the second awaited
    bool valid = false;     // the preview is long enough to build

    RodPreview();
    void setSegments(const RebarSettings& s);
    // Both points none, both targets null, armed and valid off.
    void reset();
    bool hasFirst() const;
    // While armed: the second point and the placements; valid when the body keeps a length.
    void hover(const Point<3, float>& q);
    // True when the rod is to be committed (the points stay for it).
    bool click(const Point<3, float>& q, const TieRod* target);
    // The rod between the two points: body and both ends, one welded mesh with face normals.
    bool buildMesh(Mesh3D& out) const;
};

// R turns +z onto p2 - p1 (a half turn about +x for the opposite direction); bodyLength is
// |p2 - p1| - 2 endLength.
void gf_rodFrame(float R[16], float& bodyLength, const Point<3, float>& p1, const Point<3, float>& p2,
                 float endLength);

class FortifyPart3D : public Function3D
{
    Q_OBJECT

public:
    RodPreview preview;
    std::map<uint16_t, TieRodMap> rods; // by part id; only parts that carry rods
    bool merge = true; // written by the panel: merge into the part, else a child part

    static FortifyPart3D* instance(QObject* parent = nullptr);

    // The rod settings of p (a rod parameter set), the defaults for null or another type.
    void setRodParam(const Parameter* p);
    // The preview's rod into pickedPart's rods; false, nothing changed, when it does not build.
    bool commitRod();
    // The rod of pickedPart under the pixel (a colour-id pass); a click toggles its selection.
    TieRod* pickRod(CameraGL* camera, const QPoint& pixel, bool click);
    // The first of 10, 15, 20, ... that is no key yet; 0 when none is left.
    static uint16_t nextKey(const TieRodMap& partRods);
    // The union of the rods in key order. False, out untouched, when a rod does not convert, a
    // union fails or its result does not read back.
    static bool fuseRods(Mesh3D& out, const TieRodMap& partRods);
    // fuseRods, then the merged part or the child part. A failed fusion leaves the part as it
    // is and reports. Background job.
    static bool applyRods(uint16_t partId, const TieRodMap& partRods, bool mergeIntoPart);

    ~FortifyPart3D() override = default;
    void resetData() override;
    void updateParts() override;
    void updateFaces(bool isOk) override;
    void updateHover(bool isOk) override;
    void activate() override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;
    void keyPress(QKeyEvent* event) override;
    bool pressLeft(CameraGL* camera, const QPoint& pos) override;
    bool hoverMove(CameraGL* camera, const QPoint& pos) override;

private:
    explicit FortifyPart3D(QObject* parent);
};

} // namespace bvk
