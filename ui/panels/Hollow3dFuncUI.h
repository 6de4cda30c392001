#pragma once

// The hollow panel: turns the selected part into a shell and decides what becomes of its core
// (removed, a solid body or a lattice), or turns the whole part into a lattice. The lattice is
// the library's unit cell repeated over the part's box; the layout document runs the job.

#include "geometry/Mesh3D.h"
#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class Part3D;
}

class Hollow3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    // Above this many lattice triangles (cells times the cell's triangles) the lattice is
    // refused: its soup alone would take about 720 MB.
    static constexpr double kMaxLatticeTriangles = 20e6;

    // Emptied by each execute; the job that execute starts reads it on the background thread.
    static bvk::Mesh3D latticeMesh;

    explicit Hollow3dFuncUI(QWidget* parent = nullptr);
    ~Hollow3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    bool hasBackup() override { return true; }

    // Cells along an axis of extent (the part's box grown by 0.1 mm a side) for a cell of size
    // at scale; 0 when the scaled cell is below 0.001 mm.
    static int latticeCount(float extent, float cellSize, float scale);

protected slots:
    void execToggleShell_(bool checked);
    void execToggleHollow_(bool checked);
    void execChangeError_(double value);
    void execChangeShape_(int index);
    void execChangeInner_(int index);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The lattice over box for the current set; false with an error when it cannot be made.
    bool buildLattice(const bvk::Primitive<3, 2, float>& partBox);
    // step stays when the shell fits in the memory the machine has; else, with the user's yes,
    // it becomes the finest voxel size that fits. False when the user declines.
    bool shellStepInMemory(const bvk::Part3D* part, float& step);

    struct Form;
    Form* ui = nullptr;
};
