#pragma once
// The slicing section of a slice plan: beam compensation, scaling, micro holes and blocks,
// contour stitching, thin walls, support contour simplification, 2D post-processing and the
// light-weight lattice infill. The item keeps no record; saving reports an uneven scale and
// switches unreasonable thin-wall settings off, and never refuses.
#include <QWidget>

struct SliceSection;

namespace Ui {
class SectSliceItemUI;
}

class SectSliceItemUI : public QWidget {
    Q_OBJECT
public:
    explicit SectSliceItemUI(QWidget* parent = nullptr);
    ~SectSliceItemUI() override;

    void showSection(const SliceSection& section);
    void saveSection(SliceSection& section);

public slots:
    void execChangeStitchErr_(int value);
    void execChangeBeamOffset_(int value);
    void execClickLightWeight_(bool checked);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();
    void setupRanges();
    void setupConnections();

    Ui::SectSliceItemUI* ui;
};
