#pragma once

// The parameter-study panel: copies the selected part onto a grid, each copy bound to its own
// variant of the part's slice plan (contour and fill power, contour and fill speed, hatch
// spacing), stored in the library as project sets.

#include "ui/panels/FuncUI_Interface.h"

class QLabel;

class StudyFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit StudyFuncUI(QWidget* parent = nullptr);
    ~StudyFuncUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;

    // Columns and rows of the study grid for count parts: the square root rounded up, rows
    // only as many as needed.
    static void gridShape(int count, int& columns, int& rows);
    // Removes the library's slice-plan variants of an earlier study: project sets whose base
    // name is a number. Other project sets stay.
    static void removeStudyVariants();

protected slots:
    void execToggleOption_(bool checked);
    void execUpdateCount_(int value);

protected:
    void changeEvent(QEvent* event) override;

private:
    // Contour power, contour speed, fill power, fill speed, spacing (the nesting order): the
    // count box's value when its dimension is checked, else 1.
    void effectiveCounts(int n[5]) const;

    struct Form;
    Form* ui = nullptr;
};
