#pragma once
// The stitching of neighbouring scan fields: seam design, wave shape and size, stitching width
// and overlaps. The item keeps no record; the contour extension is held to 0.4 x the smaller
// stitching width, and the six-laser switch exists only in the shoe-mould scenario.
#include <QWidget>

struct ScrapSection;

namespace Ui {
class ScrapSliceItemUI;
}

class ScrapSliceItemUI : public QWidget {
    Q_OBJECT
public:
    explicit ScrapSliceItemUI(QWidget* parent = nullptr);
    ~ScrapSliceItemUI() override;

    void showScrap(const ScrapSection& section);
    void saveScrap(ScrapSection& section);
    // The stitching width's caption with its unit.
    QString widthLabel() const;

public slots:
    // Only the user's choice of a design runs it, never a show.
    void execChangeMode_(int index);
    void execChangeSize_(double value = 0);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    Ui::ScrapSliceItemUI* ui;
};
