#pragma once

// Topology repair: per defect kind a list of parts to repair, their boxes drawn in the layout
// view, and one background job that repairs every listed mesh entry once.

#include "operations/Function3D.h"

#include "geometry/Primitive.h"

#include <cstdint>
#include <map>

namespace bvk {

// Mesh defect kinds; the same bits are the mesh entries' problem flags and Mesh3D::autoFix's
// switches.
enum RepairDefect : int {
    DEFECT_NORMAL = 1,
    DEFECT_HOLE = 2,
    DEFECT_MANIFOLD = 4,
    DEFECT_OVERLAP = 8,
};

class RepairPart3D : public Function3D
{
    Q_OBJECT

public:
    // kind -> part id -> the part's world box when it was listed (a snapshot).
    using DefectLists = std::map<int, std::map<uint16_t, Primitive<3, 2, float>>>;
    DefectLists defects;
    // Kinds whose boxes are drawn.
    int viewKinds = 0;

    static RepairPart3D* instance(QObject* parent = nullptr);

    // The lists rebuilt from the visible, selected top-level parts whose entries carry problem
    // flags; sheets and inward meshes (type 0) are skipped, and kind 1 is never set by a scan.
    void scanDefects();
    // The visible, selected top-level 3D parts put into or taken out of kind's list.
    void addParts(int kind);
    void removeParts(int kind);
    // Empties every kind sharing no bit with kinds.
    void filterDefects(int kinds);
    // Listed parts per kind; 1, 2, 4 and 8 always present.
    void defectCounts(std::map<int, int>& out);
    void setViewKinds(int kinds);

    void resetData() override;
    void draw() override;
    // One background job over the lists as they are now (the panel rescans them at once);
    // nothing when no kind is listed.
    void execute(bool backup) override;

    // The job's body (background thread, also called directly by tests): each mesh entry of the
    // listed parts repaired once with the OR of its parts' kinds and rebound to every part of
    // it. A repair that throws, empties the mesh or opens a closed one keeps the entry and
    // sends one error line. True when any part was rebound. Without lists: the current ones.
    bool runRepairJob();
    bool runRepairJob(const DefectLists& lists);

private:
    explicit RepairPart3D(QObject* parent);
    void eraseEmptyKinds();
};

} // namespace bvk
