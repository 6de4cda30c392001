#pragma once

// One row of the slice control panel's list of layer-thickness ranges (variable thickness): a
// thickness, a slice plan of that thickness and the height range it covers. The panel chains the
// rows over the layout height and lets each one write itself into the slicing settings just
// before its range is sliced. GUI thread only.

#include <QGroupBox>
#include <QString>

class QAbstractSlider;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class ParamComboxUI;

class ThickItemCtrlUI : public QGroupBox {
    Q_OBJECT

public:
    struct Form {
        QLabel* label = nullptr;
        QDoubleSpinBox* spb_thick = nullptr;
        QLabel* lbl_mm_1 = nullptr;
        QLabel* lbl_mm_2 = nullptr;
        QDoubleSpinBox* spb_minZ = nullptr;
        QLabel* lbl_param = nullptr;
        ParamComboxUI* cmb_param = nullptr;
        QPushButton* btn_view = nullptr;
        QDoubleSpinBox* spb_maxZ = nullptr;
    };

    explicit ThickItemCtrlUI(QWidget* parent = nullptr);
    ~ThickItemCtrlUI() override;

    // Thickness, plan name and range into the slicing settings; the range starts at the running
    // top when a multi-range run has produced layers already. A zero thickness or a range whose
    // end is not above its start is refused: false, the settings left as they were, and the
    // reason in *why when given.
    bool applyToSettings(QString* why = nullptr);
    double rangeEnd() const;
    // Above 0.001 mm the end is fixed at mm (no rangeChanged); otherwise it stays editable.
    void setRangeEnd(double mm);
    // A smaller end is raised to the start without a rangeChanged.
    void setRangeStart(double mm);
    void setPlanName(const QString& name);

    const Form& form() const { return m_ui; }

signals:
    // The operator changed the range end.
    void rangeChanged(double value);

public slots:
    // Lists the slice plans of the current material and this row's thickness.
    void execChangeThick_(double value = 0.0);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyFormTexts();
    void initTexts();

    Form m_ui;
};

// Why a range cannot be sliced (thicknesses and heights in um), or an empty text.
QString gf_sliceRangeProblem(int thickness, int from, int to);

// Range, then value (clamped), with no valueChanged reaching anyone.
void gf_setSliderSilently(QAbstractSlider* slider, int value, int min, int max);
