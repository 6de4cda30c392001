#pragma once

// The align panel: picks the subject face, the reference (a picked face or an axis plane),
// the facing and the distance along the reference normal for the align operation.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class AlignPart3D;
}

class Align3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Align3dFuncUI(QWidget* parent = nullptr);
    ~Align3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override { executeAndReset(backup); }
    void reset() override;
    void activate() override;
    bool hasCancel() override { return true; }

protected slots:
    void execChangeRefer_();
    void execChangeOption_(double value);
    void execSyncData_(bool isSr, bool isOk);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::AlignPart3D* align() const;

    struct Form;
    Form* ui = nullptr;
};
