#pragma once

// Measuring picked geometry: information about one pick, the distance or angle between two,
// the circle through three and the wall thickness under a face region. It changes no part;
// after each click it signals its panel, which asks for resultText.

#include "operations/Function3D.h"

#include <QString>

#include <vector>

namespace bvk {

// The circle through three picks: three points, or three faces of a cylinder or a sphere.
struct CircleFit {
    std::vector<Point<2, float>> outline; // the unit circle, 90 points once built
    PickRecord p1, p2, p3;
    float matrix[16];
    Point<3, float> centre;    // x above 1e20: none
    Point<3, float> reference; // a point on the circle the radius is measured to
    float radius = 0.0f;
    int kind = 1; // 1 three points, 8 cylinder, 16 sphere

    CircleFit();
    // Picks and centre emptied; the outline stays.
    void reset();
    bool hasCentre() const { return centre.x <= 1e20f; }
    // After the third pick. False, centre none, when the picks leave the circle undefined
    // (collinear points, parallel normals).
    bool compute();
};

class MeasurePart3D : public Function3D
{
    Q_OBJECT

public:
    // The pick kind the single and circle picks use; the view-state switches follow it.
    static int pickKind;

    int mode = 0; // 0 single pick, 1 two picks, 2 circle
    PickRecord single;
    bool isInfo = true; // mode 0: information, else wall thickness
    PickRecord pickA, pickB;
    int kindA = 1;
    int kindB = 1;
    bool isDist = true; // mode 1: distance, else angle
    CircleFit circle;

    static MeasurePart3D* instance(QObject* parent = nullptr);

    void setInfoMode(int kind);
    void setThickMode(int kind);
    void setTwoPickMode(int kindOfA, int kindOfB, bool distance);
    void setCircleMode(int kind);

    // Empty while the picks of the mode are incomplete.
    QString resultText();
    // Empty while pick A or B has no normal.
    QString twoPickText();

    void resetData() override;
    void updateFaces(bool isOk) override;
    bool isMultiSelect() override;
    void draw() override;

signals:
    void syncInfo(bool isOk);
    void syncDist(bool isBeg, bool isEnd);
    void syncCirc(bool is1st, bool is2nd, bool is3rd);

private:
    explicit MeasurePart3D(QObject* parent);
    // The face pick reset and the view switches set for the current pick kind.
    void followPickKind(int kind);
    void beginMode(int newMode, int kind, float angle);
};

} // namespace bvk

// label, a blank after a one-character label, ": ", value, and a line feed when asked.
QString gf_measureLine(const QString& label, const QString& value, bool newline);
// "(x, y, z)" with 3 decimals.
QString gf_measurePoint(const bvk::Point<3, float>& p);
// "(n.x, n.y, n.z, -(n . p))" of the plane through p with unit normal n.
QString gf_measurePlane(const bvk::Point<3, float>& n, const bvk::Point<3, float>& p);
// The information lines of a pick of kind; empty when the record holds nothing of that kind.
QString gf_pickInfoText(const bvk::PickRecord& pick, int kind);
// Smallest distance from a picked face along its inward normal to an opposite face (normals
// within 60 degrees of opposite), vertices under matrix; 0 when nothing is hit.
float gf_wallThickness(const bvk::Mesh3D& mesh, const float matrix[16], const std::vector<uint32_t>& faces);
// Distance of p from the line through a along the unit direction d.
float gf_pointLineDistance3f(const bvk::Point<3, float>& p, const bvk::Point<3, float>& a,
                             const bvk::Point<3, float>& d);
