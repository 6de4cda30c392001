#pragma once

// The support design tool: chooses the support family of bvk::Support3D (stick, truss, tree,
// grid) or the outside program e-Stage, sets the design switches and the parameter set, offers
// the hand edits, the display switches and the horizontal x-ray cut, and starts Analyse and
// Generate, which run as the background job behind the progress window. The dental tool embeds
// a second instance with a fixed family; both drive the one operation. GUI thread only.

#include "ui/views/ToolUI_Interface.h"

#include <QStringList>

#include <functional>

class ParamComboxUI;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class ToolJobWait;

namespace bvk {
class Support3D;
class SprtGenerator_;
}

class Support3dToolUI : public ToolUI_Interface {
    Q_OBJECT

public:
    struct Form {
        QGroupBox* gpb_menu = nullptr;
        QButtonGroup* menu_group = nullptr;
        QRadioButton* rdb_stick = nullptr;
        QRadioButton* rdb_truss = nullptr;
        QRadioButton* rdb_tree = nullptr;
        QRadioButton* rdb_grid = nullptr;
        QRadioButton* rdb_stage = nullptr;
        QGroupBox* gpb_item = nullptr;
        QCheckBox* ckb_stick_grid = nullptr;
        QCheckBox* ckb_stick_edge = nullptr;
        QCheckBox* ckb_find_low = nullptr;
        QCheckBox* ckb_stage_thick = nullptr;
        QLabel* lbl_param = nullptr;
        ParamComboxUI* cmb_param = nullptr;
        QPushButton* btn_param_sync = nullptr;
        QCheckBox* ckb_stage_share = nullptr;
        QButtonGroup* hand_group = nullptr;
        QRadioButton* rdb_hand_add = nullptr;
        QComboBox* cmb_add_type = nullptr;
        QPushButton* btn_poly_okay = nullptr;
        QCheckBox* ckb_smpl_edge = nullptr;
        QRadioButton* rdb_hand_pick = nullptr;
        QComboBox* cmb_pick_type = nullptr;
        QPushButton* btn_pick_inv = nullptr;
        QPushButton* btn_clear_hand = nullptr;
        QCheckBox* ckb_stick_hang = nullptr;
        QLabel* lbl_view = nullptr;
        QCheckBox* ckb_view_grid = nullptr;
        QCheckBox* ckb_view_edge = nullptr;
        QCheckBox* ckb_view_frame = nullptr;
        QCheckBox* ckb_xray = nullptr;
        QSlider* sld_xray = nullptr;
        QDoubleSpinBox* spb_xray = nullptr;
        QLabel* lbl_space = nullptr;
        QPushButton* btn_analyse = nullptr;
        QPushButton* btn_generate = nullptr;
        QPushButton* btn_clear = nullptr;
        QPushButton* btn_close = nullptr;
    };

    // Starts e-Stage's editor: program and argument list, no shell; the result is not checked.
    using EditorLauncher = std::function<void(const QString& program, const QStringList& arguments)>;

    explicit Support3dToolUI(QWidget* parent = nullptr);
    ~Support3dToolUI() override;

    void initTexts() override;
    void initStyles() override;
    void initConnects() override;
    int fixedWidth() const override;
    int fixedHeight() const override;
    QIcon currentIcon() const override;
    void resetTool() override;

    // Ids 81 to 85 click stick, truss, tree, grid or e-Stage; other ids do nothing.
    void openSupportType(int id);
    // The dental tool's own instance: 0 stick, 1 truss, 2 grid, with the option boxes fixed.
    void setDentalType(int type);
    // The support step of the automatic dental job; ends with autoProcDone.
    void runAutoStep();
    QRadioButton* currentTypeButton() const;
    void showDesignControls(bool show);

    const Form& form() const { return m_ui; }
    bool isStandalone() const { return m_standalone; }

    // The editor of an e-Stage command program: every "cmd.exe" becomes "gui.exe", ignoring case.
    static QString eStageEditorPath(const QString& commandPath);
    // The error of a generate that found nothing on an open mesh: repair first.
    static QString openMeshText();
    // The error of a generate with no part selected and no design to use.
    static QString noPartText();
    // The notice of a generate whose parts need no support: nothing was made.
    static QString nothingNeededText();
    // What Analyse says when overhang got no support (area in mm², one decimal), worded by the
    // hanging-supports switch: a warning with them off, a message line with them on; said from
    // kUncoveredShown mm² on.
    static QString uncoveredText(float area, bool hanging = false);
    // What follows it: where the largest bare overhang of the generator's last Analyse lies (mm,
    // one decimal), its area and, when known, why no support reached it: the part under it with
    // hanging supports off, or too little room above the part for the family's shortest column.
    static QString widestBareText(const bvk::SprtGenerator_& gen, bool hanging);
    static constexpr float kUncoveredShown = 1.0f;
    // Replaces the launcher (tests); an empty function restores QProcess::startDetached.
    static void setEditorLauncher(EditorLauncher launcher);

signals:
    void autoProcDone();

protected slots:
    void execChangeType_();
    void execChangeParam_(int index = 0);
    void execChangeHandType_(int index = 0);
    void execChangeAddType_(int index = 0);
    void execClickViewParam_(bool noDlg = false);
    void execClickAnalyse_();
    void execClickGenerate_();
    void execToggleView_(bool checked = false);
    void execToggleXray_(bool checked = false);
    void execChangeXray_(double value = 0.0);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildForm();
    void syncViewFlags();
    // The frame check box's text for the chosen family (truss or tree).
    QString frameText() const;
    // The e-Stage parameter files of the configured folder, the last one used made current.
    void listEStageParams();

    Form m_ui;
    bvk::Support3D* m_op = nullptr;
    ToolJobWait* m_wait = nullptr;
    bool m_standalone = true;
};
