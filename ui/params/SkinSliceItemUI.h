#pragma once
// One skin plan (up-skin or down-skin) of a slice plan: the skin recognition settings, and the
// scan plan at the head of the skin plan through an embedded plan item. A reference layer count
// of 0 switches the plan off; the item shows that as its check box unchecked.
#include <QWidget>

class PlanSliceItemUI;
struct SkinPlan;

namespace Ui {
class SkinSliceItemUI;
}

class SkinSliceItemUI : public QWidget {
    Q_OBJECT
public:
    explicit SkinSliceItemUI(QWidget* parent = nullptr);
    ~SkinSliceItemUI() override;

    // withSkin false shows or saves the scan plan alone.
    void showSkin(const SkinPlan& plan, bool withSkin);
    void saveSkin(SkinPlan& plan, bool withSkin);
    void setRegionName(const QString& name);
    QString regionName() const;
    PlanSliceItemUI* planItem() const;

public slots:
    void execToggleEnable_(bool checked);

protected:
    void changeEvent(QEvent* event) override;

private:
    void updateTexts();

    Ui::SkinSliceItemUI* ui;
    QString m_region;
};
