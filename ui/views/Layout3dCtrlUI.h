#pragma once

// The side panel of the layout page: adds, groups, deletes and clears parts, selects all or
// inverts the selection, shows the size and position of the selection and moves it by typed
// values, hangs support parts under their parts by name, applies the platform chosen in the
// main window, and in dental mode holds the choices of the automatic job and starts it. Every
// change goes to the layout document; the panel keeps no scene data. GUI thread only.

#include "geometry/Point.h"
#include "geometry/Primitive.h"

#include <QString>
#include <QStringList>
#include <QWidget>

class ParamComboxUI;
class QCheckBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace bvk {
class Layout3D;
}

class Layout3dCtrlUI : public QWidget {
    Q_OBJECT

public:
    struct Form {
        QPushButton* btn_process = nullptr;
        QPushButton* btn_set_sprt = nullptr;
        QCheckBox* ckb_all = nullptr;
        QPushButton* btn_inv = nullptr;
        QPushButton* btn_add_part = nullptr;
        QPushButton* btn_group_part = nullptr;
        QPushButton* btn_del_part = nullptr;
        QPushButton* btn_clear_part = nullptr;

        QGroupBox* gpb_part = nullptr;
        QLabel* label = nullptr;
        QLineEdit* txt_sizeX = nullptr;
        QLineEdit* txt_sizeY = nullptr;
        QLineEdit* txt_sizeZ = nullptr;
        QLabel* lbl_mm_1 = nullptr;
        QLabel* label_2 = nullptr;
        QLineEdit* txt_posX = nullptr;
        QLineEdit* txt_posY = nullptr;
        QLineEdit* txt_posZ = nullptr;
        QLabel* lbl_mm_2 = nullptr;
        QPushButton* btn_zero = nullptr;
        QPushButton* btn_centerXY = nullptr;
        QPushButton* btn_alignZ = nullptr;
        QPushButton* btn_allZ = nullptr;

        QGroupBox* gpb_dental = nullptr;
        QCheckBox* ckb_layout = nullptr;
        QCheckBox* ckb_layt_rot180 = nullptr;
        QCheckBox* ckb_layt_minZ = nullptr;
        QCheckBox* ckb_layt_dels = nullptr;
        QCheckBox* ckb_layt_split = nullptr;
        QCheckBox* ckb_layt_repair = nullptr;
        QCheckBox* ckb_pack = nullptr;
        ParamComboxUI* cmb_pack_param = nullptr;
        QPushButton* btn_pack_view = nullptr;
        QCheckBox* ckb_suprt = nullptr;
        ParamComboxUI* cmb_suprt_param = nullptr;
        QPushButton* btn_suprt_view = nullptr;
        QLabel* lbl_thickness = nullptr;
        QDoubleSpinBox* spb_slic_thick = nullptr;
        QLabel* lbl_mm_3 = nullptr;
        QLabel* label_4 = nullptr;
        ParamComboxUI* cmb_mater_param = nullptr;
        QPushButton* btn_mater_view = nullptr;
        QCheckBox* ckb_slice = nullptr;
        ParamComboxUI* cmb_slice_param = nullptr;
        QPushButton* btn_slice_view = nullptr;
        QCheckBox* ckb_save = nullptr;
        QLineEdit* txt_save_path = nullptr;
        QPushButton* btn_path_view = nullptr;
        QLabel* label_5 = nullptr;
        ParamComboxUI* cmb_device_param = nullptr;
        QPushButton* btn_device_view = nullptr;
    };

    explicit Layout3dCtrlUI(QWidget* parent = nullptr);
    ~Layout3dCtrlUI() override;

    const Form& form() const { return m_ui; }

    // Clears the layout after asking; false when a project was asked for and parts remain,
    // otherwise opens the file (a project's tables, or a layout added to the parts).
    bool openLayoutFile(const QString& path, bool forProject);
    // Imports mesh and slice files as parts behind the progress window; empty does nothing.
    void importPartFiles(const QStringList& paths);
    // The extents of all parts (0 without parts) into the three fields, 1 decimal.
    void showLayoutSize(QLineEdit* x, QLineEdit* y, QLineEdit* z);
    // Clears the layout without asking.
    void resetLayout();
    // The dental box follows the main window's material and layer thickness (micrometres).
    void applyParamFilter(const QString& material, int thickness);
    // The dental box shown in dental mode only; restore reloads its choices from the settings.
    void applyDentalMode(bool restore);

    // Where the position fields place a box: centre in x and y, bottom in z; the origin for an
    // empty box.
    static bvk::Point<3, float> placePoint(const bvk::Primitive<3, 2, float>& box);
    // The leading decimal number of a field; 0 when the text does not start with one.
    static float fieldValue(const QString& text);

signals:
    void syncParamFilter(bool isSyn = false);
    void autoProcDone();
    void splitOpenParts();

protected slots:
    void execClickAdd_();
    void execClickGroup_();
    void execClickProcess_();
    void execToggleDental_(bool checked);
    void execClickClear_(bool noSgl = false);
    void execUpdateBox_();
    void execChangePos_();
    void execClickZeroPos_();
    void execClickCenterXY_();
    void execClickAlignZ_();
    void execClickAllZ_();
    void execChangeParamFilter_(double value = 0.0);
    void execChangeSaveDir_();
    void execClickSetSuprt_();

public slots:
    void selectAll(bool checked);
    void setCheckState(Qt::CheckState i);
    void updateBench(int index);
    void delSelectedParts(bool noDlg = false);

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupUi();
    void retranslateUi();
    void initTexts();
    void initStyles();
    void initConnects();
    // The position and Z commands wait while a part operation holds the scene.
    static bool operationCurrent();
    static bool hasParts();

    Form m_ui;
    bvk::Layout3D* m_layout = nullptr;
};
