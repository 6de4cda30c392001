#pragma once

// Mesh editing of one part: mode 0 deletes or reverses marked faces, mode 1 closes selected
// boundary loops with flat caps, mode 2 simplifies the whole mesh. Results are built in world
// coordinates and replace the part's mesh with an identity transform.
//
// Threads: the panel, the picks and execute run on the GUI thread and alone touch the
// operation's members. execute copies what the job needs into a ModifyJob; the job reads the
// part's mesh by id under the scene lock.

#include "operations/EdgeLoop.h"
#include "operations/Function3D.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace bvk {

// What one mesh-edit job works on: the operation's values as execute found them.
struct ModifyJob {
    int partId = 0;
    int mode = 0;
    bool deleteFaces = false;
    float ratio = 0.0f;
    std::vector<uint32_t> faces; // the marked faces (mode 0)
    std::vector<EdgeLoop> loops; // the selected loops, in order (mode 1)
};

class ModifyPart3D : public Function3D
{
    Q_OBJECT

public:
    std::map<uint32_t, int> faces; // marked faces of pickedPart (mode 0), value always 1
    std::vector<EdgeLoop> loops;   // boundary loops of pickedPart in world mm (mode 1)
    Point<3, float> pointA;        // the two picked points of mode 1; empty when x > 1e20
    Point<3, float> pointB;
    int mode = 0;
    float ratio = 0.0f; // mode 2: the panel's percentage x 0.01
    bool multiSelect = true;
    bool deleteFaces = false; // mode 0: delete, else reverse
    bool pickPoints = false;  // mode 1: the two-point join or split pick is on

    static ModifyPart3D* instance(QObject* parent = nullptr);

    // clear(), then the mode's picking: faces in mode 0, loops found in mode 1, none in mode 2.
    void setMode(int value);
    void setPickEnabled(bool on);
    // Whether the panel should ask before executing; strict asks only for what may harm.
    bool needsConfirm(bool strict);
    // (outer, selected) per loop, in order.
    void edgeLoopStates(std::vector<std::pair<bool, bool>>& out) const;
    void selectEdgeLoop(int index, bool on);
    void selectAllEdgeLoops(bool on);
    // Closed loops only: outer or inner.
    void setEdgeLoopDir(int index, bool outer);
    // Mode 1: pickedPart := the first selected 3D part and loops := its boundary loops.
    size_t findEdgeLoops();
    // With pointA and pointB: join two loops or split one.
    bool splitOrJoinLoops();
    void compactLoops();
    // With multiSelect a list already wholly marked is unmarked, else added; without, it
    // replaces the marks.
    void addFaces(const std::vector<uint32_t>& list);
    // Colour-id pick of the loops under pos: a click toggles the loop's selection, a hover
    // sets its highlight. False (not handled) in mode 0, while picking points or without loops.
    bool pickLoop(CameraGL* camera, const QPoint& pos, bool click);
    // job := the part's id and copies of mode, deleteFaces, ratio, the marked faces and the
    // selected loops (GUI thread).
    void prepareJob(ModifyJob& job, int partId) const;
    // The edited mesh of the job's part in world coordinates (background thread); true when it
    // has vertices and faces.
    static bool editMesh(const ModifyJob& job, Mesh3D& out);

    void resetData() override;
    void updateFaces(bool isOk) override;
    void draw() override;
    void execute(bool backup) override;
    bool isEmpty() override;
    void keyPress(QKeyEvent* event) override;
    bool pressLeft(CameraGL* camera, const QPoint& pos) override;
    bool hoverMove(CameraGL* camera, const QPoint& pos) override;

signals:
    void delFaces(bool isBak);
    void syncEdge(bool isAll);

private:
    explicit ModifyPart3D(QObject* parent);
    // Mode 2 takes the first selected mesh part, the others the picked one.
    Part3D* targetPart();
    bool hasSelectedLoop() const;
};

} // namespace bvk
