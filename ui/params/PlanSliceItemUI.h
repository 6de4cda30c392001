#pragma once
// One scan plan of a slice plan: the fill, the transition between contours and fill, and the
// three laser rows (outer contour, inner contour, fill line). The item keeps no record: the
// owner shows a plan into it and saves it back; the fill-type, size and transition rules run as
// the controls change, during a show as well.
#include <QWidget>

#include <vector>

class QComboBox;
class QLineEdit;
class LaserScanItemUI;
struct ScanPlan;

namespace Ui {
class PlanSliceItemUI;
}

// Direction modes: rotate and random, and with full also perpendicular, constant and cycle.
void gf_fillDirectionModeCombo(QComboBox* combo, bool full);
// Layer parity: all, even, odd layers.
void gf_fillLayerParityCombo(QComboBox* combo);
// Comma-separated angles (a piece that is no number reads 0); an empty text gives fallback alone.
void gf_parseAngleList(QLineEdit* edit, std::vector<float>& list, float fallback);

class PlanSliceItemUI : public QWidget {
    Q_OBJECT
public:
    explicit PlanSliceItemUI(QWidget* parent = nullptr);
    ~PlanSliceItemUI() override;

    void showPlan(const ScanPlan& plan);
    // May warn about a dynamic split below size / spacing; saving goes on.
    void savePlan(ScanPlan& plan);
    void setScanFactor(float factor);
    void setRegionMode(bool initialLayers);
    void setupForInitialLayers();
    void setupForSupport();
    void hideSpacer();
    QString fillSizeLabel() const;
    QString maskFirstLabel() const;

    LaserScanItemUI* hatchRow() const;
    LaserScanItemUI* outerRow() const;
    LaserScanItemUI* innerRow() const;

signals:
    void fillDistUpdated(double value);

public slots:
    void execChangeFillCell_(int index = 0);
    void execChangeFillDist_(double value);
    void execChangeMaskMode_(int index = 0);
    void execChangeFillSize_(double value = 0);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();
    bool scanOrderAllowed() const;

    Ui::PlanSliceItemUI* ui;
};
