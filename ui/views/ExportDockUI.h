#pragma once

// The export page of the docked tool: the meshes of the parts, the cached slice layers of the parts
// (with the option texts the slice writers read) or a list of library parameter sets, written into
// files the user picks. Part and slice exports run as the background job behind the progress
// window; parameter sets are written at once. GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class DlpGooParamViewUI;
class ParamComboxUI;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QSpinBox;
class QStackedWidget;
struct MeshFileData;

class ExportDockUI : public QWidget {
    Q_OBJECT

public:
    enum class Page { Part, Param };
    // Asks for a file (folder false, with filter) or a folder; an empty answer cancels.
    using PathAsker = std::function<QString(bool folder, const QString& filter)>;

    explicit ExportDockUI(QWidget* parent = nullptr);
    ~ExportDockUI() override;

    // Part export (true) or slice export (false) on the part page; starts on the first file type.
    void setPartMode(bool part);
    void showParamPage();

    bool partMode() const { return m_partMode; }
    Page page() const;
    QSize sizeHint() const override;

    // The encoding flags a file type offers, ascending; none for unknown or read-only types.
    static std::vector<int> encodingsOf(int format);
    // Write mode of an encoding flag: 1 text, 2 binary.
    static int writeModeOf(int encoding);
    // Fills the record's option text for the slice format from the page (and stores the page's
    // choices in the settings); false when the export cannot go on (GOO without a parameter set).
    bool fillSliceOptions(MeshFileData& record, int format, int encoding);
    // Whether the page has its row (options widget, option filler) for the format id.
    static bool hasFormatRow(int format);
    // Lists the material that the chosen qualified set needs (once).
    void addMaterialDependency();

    // Replaces the file and folder dialogs (tests); an empty function restores them.
    static void setPathAsker(PathAsker asker);

    // Form.
    QStackedWidget* stkw_save = nullptr;
    QWidget* tab_part = nullptr;
    QWidget* tab_param = nullptr;
    QLabel* lbl_part_file = nullptr;
    QComboBox* cmb_part_file = nullptr;
    QLabel* label_2 = nullptr;
    QComboBox* cmb_part_obj = nullptr;
    QLabel* lbl_part_format = nullptr;
    QComboBox* cmb_part_format = nullptr;
    QLabel* label_4 = nullptr;
    QComboBox* cmb_part_mode = nullptr;
    QLabel* lbl_part_space = nullptr;
    QCheckBox* ckb_slc_hatch = nullptr;
    QWidget* wgt_slic_goo = nullptr;
    QLabel* lbl_goo_param = nullptr;
    ParamComboxUI* cmb_goo_param = nullptr;
    QPushButton* btn_goo_param = nullptr;
    QWidget* wgt_slic_svg = nullptr;
    QLabel* lbl_svg_size = nullptr;
    QSpinBox* spb_svg_width = nullptr;
    QSpinBox* spb_svg_height = nullptr;
    QLabel* lbl_px_1 = nullptr;
    QPushButton* btn_svg_screen = nullptr;
    QWidget* wgt_slic_jpg = nullptr;
    QLabel* lbl_jpg_size = nullptr;
    QSpinBox* spb_jpg_width = nullptr;
    QSpinBox* spb_jpg_height = nullptr;
    QLabel* lbl_px_2 = nullptr;
    QLabel* label_6 = nullptr;
    QPushButton* btn_jpg_fill = nullptr;
    QDoubleSpinBox* spb_jpg_dpi = nullptr;
    QLabel* label = nullptr;
    QLabel* label_7 = nullptr;
    QPushButton* btn_jpg_bkgd = nullptr;
    QLabel* lbl_jpg_ssaa = nullptr;
    QComboBox* cmb_jpg_ssaa = nullptr;
    QLabel* label_11 = nullptr;
    QComboBox* cmb_jpg_code = nullptr;
    QLabel* lbl_jpg_gray = nullptr;
    QComboBox* cmb_jpg_gray = nullptr;
    QLabel* label_3 = nullptr;
    QComboBox* cmb_param_type = nullptr;
    QLabel* lbl_param_text = nullptr;
    QComboBox* cmb_param_name = nullptr;
    QPushButton* btn_param_add = nullptr;
    QLabel* label_5 = nullptr;
    QLineEdit* txt_param_query = nullptr;
    QPushButton* btn_param_all = nullptr;
    QPushButton* btn_param_del = nullptr;
    QPushButton* btn_param_clear = nullptr;
    QListWidget* lsw_params = nullptr;
    QCheckBox* ckb_slc_zero = nullptr;
    QLabel* label_8 = nullptr;
    QPushButton* btn_export = nullptr;
    QPushButton* btn_close = nullptr;

signals:
    void updateDock(bool checked = true);

public slots:
    void execChangePartType_(int index = 0);
    void execChangeJpgColor_();
    void execFitSvgScreen_();
    void execChangeJpgCode_(int index);
    void execClickExport_();
    void execChangeParamType_(int index = 0);
    void execClickParamAdd_();
    void execClickParamAll_();
    void execClickParamDel_();
    void execQueryParams_();

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setupForm();
    void retranslateForm();
    void initTexts();
    void initStyles();
    void initConnects();
    void exportParts();
    void exportSlices();
    void exportParams();
    QString askPath(bool folder, const QString& filter) const;
    // The material named by a qualified set's list text, listed unless it already is.
    void addMaterialOf(const QString& listText);

    // The page's part of a format, keyed by its registry id: the row of options shown for it
    // and the filler of its option text (either may be null).
    using OptionFiller = bool (ExportDockUI::*)(MeshFileData& record, int encoding);
    struct FormatRow {
        int id;
        QWidget* ExportDockUI::*options;
        OptionFiller fill;
    };
    static const FormatRow* formatRow(int format);
    bool fillCliOptions(MeshFileData& record, int encoding);
    bool fillSvgOptions(MeshFileData& record, int encoding);
    bool fillJpgOptions(MeshFileData& record, int encoding);
    bool fillGooOptions(MeshFileData& record, int encoding);

    bool m_partMode = true;
    // The slice record the running export job reads; replaced only once no job runs.
    std::unique_ptr<MeshFileData> m_record;
};

// The first item of the list with the type id and text, or null.
QListWidgetItem* gf_findParamListItem(QListWidget* list, int type, const QString& text);
// Appends an item for a library parameter set unless one with the type and text is listed.
void gf_addParamListItem(QListWidget* list, int type, const QString& text, const std::string& key);
// The writable file formats that have the trait (FormatTrait), filter text shown, id as data;
// index 0 chosen.
void gf_fillFormatCombo(QComboBox* box, unsigned trait);
