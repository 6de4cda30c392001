#pragma once
// Lists of scan values (strip width, spacing, power, speed) and a layer interval. Bound to no
// parameter field: the slice-plan view keeps it hidden, and nothing reads its inputs.
#include <QGroupBox>

namespace Ui {
class AISliceItemUI;
}

class AISliceItemUI : public QGroupBox {
    Q_OBJECT
public:
    explicit AISliceItemUI(QWidget* parent = nullptr);
    ~AISliceItemUI() override;

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    Ui::AISliceItemUI* ui;
};
