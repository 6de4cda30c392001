#pragma once

// The settings page of the docked tool: display, mouse, slicing and storage settings, the file
// kinds linked to the program and the paths of the outside e-Stage program. It edits the
// process-wide settings records and keeps no copy: some widgets write their record at once,
// the rest are copied by Save, which then writes mutable.cfg. The three paths of the buffer
// settings are written at once into fixed.cfg and its backup. GUI thread only.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class StackWidgetUI;

// The program's own document kinds.
enum DocKind : int { DocLayout = 0, DocProject = 1, DocParameter = 2 };

// "lyf", "pjf", "mpf"; empty for any other kind.
const char* gf_docFileSuffix(int kind);
// "Layout", "Project", "Parameter"; empty for any other kind.
const char* gf_docKindName(int kind);
// False for an empty path (no message); true when every character is below 128; otherwise
// shows the error that only plain English paths are accepted and returns false.
bool gf_checkAsciiPath(const QString& path);

class SettingDockUI : public QWidget {
    Q_OBJECT

public:
    // One item of the colour combo: the settings key and the record field it edits.
    struct ColorItem {
        const char* key;
        uint32_t* field;
    };
    static constexpr int kColorItems = 19;

    explicit SettingDockUI(QWidget* parent = nullptr);
    ~SettingDockUI() override;

    // The translated name of an application scenario 0 to 3; empty for any other value.
    static QString domainName(int scenario);
    // The colour behind item 0 to 18 of the colour combo; a null field for any other item.
    static ColorItem colorItem(int item);
    // The item's name as the combo shows it.
    static QString colorItemName(int item);

    // The file-link boxes in the order they are linked.
    const std::vector<QCheckBox*>& linkBoxes() const { return m_linkBoxes; }

    QPushButton* btn_show = nullptr;
    QPushButton* btn_mouse = nullptr;
    QPushButton* btn_slice = nullptr;
    QPushButton* btn_link = nullptr;
    QGroupBox* gpb_set = nullptr;
    StackWidgetUI* stkw_set = nullptr;
    QWidget* tab_show = nullptr;
    QWidget* tab_mouse = nullptr;
    QWidget* tab_slice = nullptr;
    QWidget* tab_link = nullptr;
    QPushButton* btn_link_files = nullptr;
    QPushButton* btn_default = nullptr;
    QCheckBox* ckb_multi_app = nullptr;
    QPushButton* btn_save = nullptr;
    QPushButton* btn_close = nullptr;

    // Display page.
    QComboBox* cmb_ui_lang = nullptr;
    QPushButton* btn_ui_font = nullptr;
    QLabel* lbl_ui_font = nullptr;
    QComboBox* cmb_ui_color = nullptr;
    QPushButton* btn_ui_color = nullptr;
    QComboBox* cmb_gpu = nullptr;
    QDoubleSpinBox* spb_wgt_wscl = nullptr;
    QDoubleSpinBox* spb_edge_angle = nullptr;
    QLabel* lbl_deg = nullptr;
    QDoubleSpinBox* spb_tplg_err = nullptr;
    QLabel* lbl_mm = nullptr;
    QCheckBox* ckb_dental = nullptr;
    QCheckBox* ckb_slc_multi = nullptr;

    // Mouse page.
    QLabel* lbl_gl_scale = nullptr;
    QLabel* lbl_gl_rotate = nullptr;
    QLabel* lbl_gl_move = nullptr;
    QDoubleSpinBox* spb_ms_scalar = nullptr;
    QDoubleSpinBox* spb_ms_rotate = nullptr;
    QDoubleSpinBox* spb_ms_motion = nullptr;
    QSpinBox* spb_ms_pick = nullptr;
    QComboBox* cmb_ms_habit = nullptr;
    QSpinBox* spb_prvw_size = nullptr;
    QSpinBox* spb_obj2_layer = nullptr;
    QComboBox* cmb_dest_appl = nullptr;
    QCheckBox* ckb_easy_param = nullptr;
    QCheckBox* ckb_data_check = nullptr;
    QLineEdit* txt_save_dir = nullptr;
    QPushButton* btn_save_dir = nullptr;

    // Slicing page.
    QLineEdit* txt_lib_file = nullptr;
    QPushButton* btn_lib_file = nullptr;
    QLineEdit* txt_buff_dir = nullptr;
    QPushButton* btn_buff_dir = nullptr;
    QLineEdit* txt_7z_exe = nullptr;
    QPushButton* btn_7z_exe = nullptr;
    QSpinBox* spb_clean_days = nullptr;
    QSpinBox* spb_clean_size = nullptr;
    QCheckBox* ckb_write_safe = nullptr;
    QPushButton* btn_clean_info = nullptr;
    QSpinBox* spb_cpu_core = nullptr;
    QCheckBox* ckb_ignore_hide = nullptr;
    QPushButton* btn_restore = nullptr;
    QDoubleSpinBox* spb_jump_speed = nullptr;
    QLabel* lbl_mm_s = nullptr;
    QCheckBox* ckb_hang_parts = nullptr;
    QLabel* lbl_clip_core = nullptr;
    QComboBox* cmb_clip_core = nullptr;

    // Link page.
    QCheckBox* ckb_link_lyf = nullptr;
    QCheckBox* ckb_link_x3d = nullptr;
    QCheckBox* ckb_link_amf = nullptr;
    QCheckBox* ckb_link_slc = nullptr;
    QCheckBox* ckb_link_vtk = nullptr;
    QCheckBox* ckb_link_3ds = nullptr;
    QCheckBox* ckb_link_stl = nullptr;
    QCheckBox* ckb_link_off = nullptr;
    QCheckBox* ckb_link_obj = nullptr;
    QCheckBox* ckb_link_3mf = nullptr;
    QCheckBox* ckb_link_ply = nullptr;
    QCheckBox* ckb_link_pjf = nullptr;
    QCheckBox* ckb_link_cli = nullptr;
    QCheckBox* ckb_link_mpf = nullptr;
    QPushButton* btn_estg_cmd = nullptr;
    QPushButton* btn_estg_lib = nullptr;
    QCheckBox* ckb_estg_show = nullptr;
    QCheckBox* ckb_link_all = nullptr;
    QPushButton* btn_link_default = nullptr;

signals:
    void closeDock(bool checked = false);
    void syncUser();

public slots:
    void execChangeSet_();
    void execClickDefault_();
    void execClickSave_();
    void execChangeColorIndex_(int index = 0);
    void execClickChangeColor_();
    void execChangeFont_();
    void execClickLinkSfix_();
    void execClickLinkAll_();
    void execClickLinkDefault_();
    void execClickLinkFiles_();
    void execClickEstage_();
    void execClickDental_(bool checked = false);
    void execChangePreviewSize_(int value);
    void execChangeBuffDir_();
    void execChangeParamDir_();
    void execChangeZipTool_();
    void execClickRestore_();
    void execChangeSaveDir_();

protected:
    void changeEvent(QEvent* event) override;

private:
    void setupForm();
    void retranslateForm();
    void collectLinkBoxes();
    void initTexts();
    void initStyles();
    void loadSettings();
    void initConnects();

    // Labels with a fixed text, retranslated with the form.
    std::vector<std::pair<QLabel*, const char*>> m_labels;
    std::vector<std::pair<QCheckBox*, const char*>> m_checkTexts;
    std::vector<QCheckBox*> m_linkBoxes;
};
