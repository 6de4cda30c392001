#pragma once

// The array and mirror panels: both drive the array operation, each in its own mode.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class ArrayPart3D;
}

// Copies of the selected parts on a grid along X and Y, or on a circle.
class Array3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Array3dFuncUI(QWidget* parent = nullptr);
    ~Array3dFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override { executeOperation(backup); }
    void reset() override { clearOperation(); }
    void activate() override;

protected slots:
    void execChangeType_(bool checked);
    void execToggleType_(bool checked);
    void execUpdateArray_(double value);
    void execSyncData_(double disXy, double disZ);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::ArrayPart3D* array() const;

    struct Form;
    Form* ui = nullptr;
};

// One mirrored copy of the first selected part, across the chosen axes.
class Mirror3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Mirror3dFuncUI(QWidget* parent = nullptr);
    ~Mirror3dFuncUI() override;

    // "%1|-%1" with the axis letter right-aligned in two characters.
    static QString axisText(const QString& axis);

    void initTexts() override;
    void initConnects() override;
    void execute(bool backup) override { executeOperation(backup); }
    void activate() override;

protected slots:
    void execUpdateDir_(bool checked);

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::ArrayPart3D* array() const;

    struct Form;
    Form* ui = nullptr;
};
