#pragma once
// The view of a masked-light printer's export settings: the printer and its images, and two
// layer profiles (bottom and normal layers) edited through one set of widgets, one page at a
// time. Read-only leaves the page buttons usable, so a set can be browsed page by page.
#include "ui/params/ParamViewUI_Interface.h"

class QComboBox;
class QLabel;

namespace bvk {
struct DlpLayerProfile;
}

namespace Ui {
class DlpGooParamViewUI;
}

class DlpGooParamViewUI : public ParamViewUI_Interface {
    Q_OBJECT
public:
    explicit DlpGooParamViewUI(QWidget* parent = nullptr);
    ~DlpGooParamViewUI() override;

    void updateTexts() override;
    void setupRanges() override;
    void setupConnections() override;
    // The profile of the current page, then the printer settings.
    void showParam() override;
    // Never refuses.
    bool saveParam() override;
    void setReadOnly(bool readOnly) override;
    QSize sizeHint() const override;

    // Off, 1 x, 2 x, 3 x. index -1 keeps the current item; an index past the items selects the first.
    static void fillAntiAliasCombo(QLabel* label, QComboBox* combo, int index);
    // "16" and "256", index as above.
    static void fillGreyLevelCombo(QLabel* label, QComboBox* combo, int index);

    bool showsBottomPage() const { return m_bottomPage; }

protected:
    void changeEvent(QEvent* event) override;

protected slots:
    // Static time needs no switch-off time; its stored value is kept.
    void execChangeDelayMode_(int index);
    // A page button: the page being left is stored first, unless the view is read-only.
    void execChangeTechView_();

private:
    bvk::DlpLayerProfile& currentProfile();
    void showProfile(const bvk::DlpLayerProfile& profile);
    void saveProfile(bvk::DlpLayerProfile& profile) const;

    Ui::DlpGooParamViewUI* ui;
    bool m_bottomPage = false;
};
