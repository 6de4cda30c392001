#pragma once

// The shoe-mould panel: the shoe parameter set, the face-growing angle of the bottom-face pick,
// the minimum height of the upper (0: the program finds it) and whether the model is first
// turned to align its bottom outline. Okay checks the pick before hollowing.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class ShoesPart3D;
}

class Shoes3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Shoes3dFuncUI(QWidget* parent = nullptr);
    ~Shoes3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void activate() override { activateAndReset(); }
    bool hasBackup() override { return true; }

protected slots:
    void execSyncFace_(bool isOk);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bvk::ShoesPart3D* shoes() const;

    struct Form;
    Form* ui = nullptr;
};
