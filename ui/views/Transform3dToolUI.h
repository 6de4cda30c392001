#pragma once

// The move, rotate and scale tool: the value side of the transform gizmo. Its fields write the
// pending transform of bvk::Transform3D (totals, not increments) and the gizmo's changes come
// back through the operation's syncData. The main window picks the page by clicking one of the
// hidden mode buttons. GUI thread only.

#include "ui/views/ToolUI_Interface.h"

class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class StackWidgetUI;
class ToolJobWait;

namespace bvk {
class Transform3D;
}

class Transform3dToolUI : public ToolUI_Interface {
    Q_OBJECT

public:
    struct Form {
        QGroupBox* gpb_menu = nullptr;
        QRadioButton* rdb_rotate = nullptr;
        QRadioButton* rdb_translate = nullptr;
        QRadioButton* rdb_scale = nullptr;
        QButtonGroup* trfm_group = nullptr;
        QGroupBox* gpb_item = nullptr;
        StackWidgetUI* stkw_trfm = nullptr;
        QWidget* tab_rotate = nullptr;
        QWidget* tab_translate = nullptr;
        QWidget* tab_scale = nullptr;
        QRadioButton* rdb_rotX = nullptr;
        QRadioButton* rdb_rotY = nullptr;
        QRadioButton* rdb_rotZ = nullptr;
        QRadioButton* rdb_rotV = nullptr;
        QButtonGroup* rot_group = nullptr;
        QLineEdit* txt_rot_vdir = nullptr;
        QDoubleSpinBox* spb_rot_angle = nullptr;
        QLabel* lbl_rot_unit = nullptr;
        QSlider* sld_rot_angle = nullptr;
        QCheckBox* ckb_trsX = nullptr;
        QCheckBox* ckb_trsY = nullptr;
        QCheckBox* ckb_trsZ = nullptr;
        QDoubleSpinBox* spb_disX = nullptr;
        QDoubleSpinBox* spb_disY = nullptr;
        QDoubleSpinBox* spb_disZ = nullptr;
        QLabel* lbl_dis_unit1 = nullptr;
        QLabel* lbl_dis_unit2 = nullptr;
        QLabel* lbl_dis_unit3 = nullptr;
        QCheckBox* ckb_sclX = nullptr;
        QCheckBox* ckb_sclY = nullptr;
        QCheckBox* ckb_sclZ = nullptr;
        QDoubleSpinBox* spb_sclX = nullptr;
        QDoubleSpinBox* spb_sclY = nullptr;
        QDoubleSpinBox* spb_sclZ = nullptr;
        QLabel* label = nullptr;
        QPushButton* btn_okay = nullptr;
        QPushButton* btn_cancel = nullptr;
        QPushButton* btn_close = nullptr;
    };

    explicit Transform3dToolUI(QWidget* parent = nullptr);
    ~Transform3dToolUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    int fixedWidth() const override { return 420; }
    int fixedHeight() const override;
    QIcon currentIcon() const override;
    void resetTool() override;
    // The mode button of a command code: 71 move, 72 rotate, 73 scale; other codes do nothing.
    void clickModeByCode(int code);

    const Form& form() const { return m_ui; }

public slots:
    void execChangeType_();
    void execChangeDist_(double value = 0.0);
    void execChangeAngle_(double value = 0.0);
    void execChangeAxis_(bool checked = false);
    void execChangeUserAxis_();
    void execChangeScalar_(double value = 0.0);
    void execSyncData_();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    // Starts or continues a rotation about axis; resetAngle zeroes both angle fields first.
    void applyRotation(int mode, float x, float y, float z, bool resetAngle);
    QRadioButton* checkedModeButton() const;

    Form m_ui;
    bvk::Transform3D* m_op = nullptr;
    ToolJobWait* m_wait = nullptr;
};
