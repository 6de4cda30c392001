#pragma once
// One laser scan row of a scan plan: power, outer-ring power, speed and scan count, with the
// energy density they give at the plan's hatch spacing and the parameter's layer thickness.
// The row keeps no record: the owner shows one into it and saves it back.
#include <QWidget>

#include <cstdint>

struct LaserScanItem;

namespace Ui {
class LaserScanItemUI;
}

class LaserScanItemUI : public QWidget {
    Q_OBJECT
public:
    explicit LaserScanItemUI(QWidget* parent = nullptr);
    ~LaserScanItemUI() override;

    void showItem(const LaserScanItem& item);
    // Leaves skyw alone.
    void saveItem(LaserScanItem& item) const;
    void setTitle(const QString& text);
    QString title() const;
    int titleWidth() const;
    void setTitleWidth(int width);
    void refreshEnergy();
    double energy() const;
    double hatchSpacing() const { return m_spacing; }

    // The layer thickness in µm that every row divides by (at least 1).
    static void setCurrentThickness(int um);
    static int currentThickness();
    // Empties the copy/paste buffer shared by every row.
    static void clearClipboard();

    // The owner writes it before refreshEnergy: 0.5 for regions scanned on every other layer.
    float scanFactor = 1.f;

public slots:
    void execClickCopy_();
    void execClickPaste_();
    void updateEnergy(double value);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    Ui::LaserScanItemUI* ui;
    // Until the owner passes a fill distance, the plan's default spacing.
    double m_spacing = 0.1;
};
