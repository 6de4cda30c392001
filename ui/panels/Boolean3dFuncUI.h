#pragma once

// The boolean panel: takes the target and the tool part from the selection and applies union,
// intersection or difference; also the part-list icon texts and the same-part error.

#include "ui/panels/FuncUI_Interface.h"

namespace bvk {
class BooleanPart3D;
}

class Boolean3dFuncUI : public FuncUI_Interface {
    Q_OBJECT

public:
    explicit Boolean3dFuncUI(QWidget* parent = nullptr);
    ~Boolean3dFuncUI() override;

    // Icon name and text of a part kind: 0 support, 1 difference, 2 union, 3 intersection;
    // other kinds leave both as they were.
    static void toolIconText(QString& icon, QString& text, int kind);
    // The error that the two picks name one part, through the message line.
    static void reportSamePart(const QString& first, const QString& second);
    // Shows a two-part pick's answer (1 picked, 2 the same part as the other slot) on its status.
    static void showPickResult(QLabel* status, int result, const QString& first, const QString& second);

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    void execute(bool backup) override;
    void reset() override;
    void activate() override { activateAndReset(); }
    bool hasCancel() override { return true; }
    bool hasBackup() override { return true; }

protected slots:
    void execClickSelect_();

protected:
    void changeEvent(QEvent* event) override;

private:
    bvk::BooleanPart3D* boolean() const;

    struct Form;
    Form* ui = nullptr;
};
