#pragma once

// The clip panel: one axis plane, its position (millimetres in the box, micrometres on the
// slider), the side or sides kept and whether the cut is capped; Okay cuts the picked part.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class ClipPart3D;
}

class Clip3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Clip3dFuncUI(QWidget* parent = nullptr);
    ~Clip3dFuncUI() override;

    // The position box gets the range shrunk by 0.005 mm at both ends and its middle, when the
    // range is at least 0.001 mm wide; the slider always follows the box in micrometres.
    void applyPlaneRange(const float range[2]);

    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void reset() override { clearOperation(); }
    void activate() override;
    bool hasBackup() override { return true; }

protected slots:
    void execChangeClip_(double value);
    void execSyncData_(int dim);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bvk::ClipPart3D* clip() const;
    // The body of execChangeClip_ for a given sender.
    void changeClip(QObject* source, double value);

    struct Form;
    Form* ui = nullptr;
};
