#pragma once

// The create panel: new parts from numbers (primitive solids and sheets, 3D text, display
// digits, a calibration grid, an array of lattice cells from the library). No operation: the
// geometry kernel's builders make the mesh and the layout document adds it as a part.

#include "ui/panels/FuncUI_Interface.h"

class ParamComboxUI;

namespace bvk {
struct Mesh3D;
}

class Create3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Create3dFuncUI(QWidget* parent = nullptr);
    ~Create3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;

    // The input checks of execute; a failed one shows its error.
    bool checkInputs();
    // The comma-separated numbers of the current primitive page.
    std::string primitiveText() const;

protected slots:
    void execChangeShape_(int index);
    void execChangeTextAlign_(int index);
    void execChangeTextFont_();
    void execChangeUnitShape_(int index);
    void execUpdateUnitSize_(int value);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Cuts the lattice array to its own box shrunk by 0.001 mm; false (mesh unusable) when the
    // intersection fails.
    static bool trimToInnerBox(bvk::Mesh3D& mesh);

    struct Form;
    Form* ui = nullptr;
};

// The error that a value is unreasonable: the value's name followed by "设置不合理".
void gf_reportBadSetting(const QString& name);
// The combo's lattice cell repeated nx x ny x nz times at the cell size pitch, the first cell's
// box minimum at the origin; one cell stays where it is stored. False without a set or cell.
bool gf_buildLatticeArray(bvk::Mesh3D& mesh, ParamComboxUI* combo, int nx, int ny, int nz);
