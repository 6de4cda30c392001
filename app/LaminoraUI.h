#pragma once

// The program's main window: one central widget with floating panels (the two main views, the
// left button column, the head strip with its menu bar, the control column, the tool frame, the
// assist stack, the part preview, the layout/slice switch, the status strip and the tool-menu
// strip). The constructor builds and dresses the form in a fixed order, stepping the splash,
// then shows the window and offers to restore the layout an abnormal exit left behind. Closing
// asks first; a confirmed exit marks it clean and saves the settings. GUI thread only.

#include <QMainWindow>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

class QAbstractButton;
class QAction;
class QDoubleSpinBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QStackedWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QVBoxLayout;
class MenuToolButtonUI;
class ParamComboxUI;
class SplashUI;
class StackWidgetUI;
class ToolUI_Interface;
class WidgetGL_Interface;
namespace bvk {
class Zip7z;
}

// Every object of the main window's form under its object name, in creation order.
struct LaminoraForm {
    // Actions.
    QAction* actn_file_open = nullptr;
    QAction* actn_file_save = nullptr;
    QAction* actn_save_part = nullptr;
    QAction* actn_save_slice = nullptr;
    QAction* actn_preference = nullptr;
    QAction* actn_close = nullptr;
    QAction* actn_about = nullptr;
    QAction* actn_contact = nullptr;
    QAction* actn_update = nullptr;
    QAction* actn_manual = nullptr;
    QAction* actn_param_bench = nullptr;
    QAction* actn_param_device = nullptr;
    QAction* actn_param_pkflat = nullptr;
    QAction* actn_param_rebar = nullptr;
    QAction* actn_param_truss = nullptr;
    QAction* actn_param_timing = nullptr;
    QAction* actn_param_material = nullptr;
    QAction* actn_param_slice = nullptr;
    QAction* actn_param_hollow = nullptr;
    QAction* actn_param_stick = nullptr;
    QAction* actn_undo = nullptr;
    QAction* actn_redo = nullptr;
    QAction* actn_load_buff = nullptr;
    QAction* actn_clean_buff = nullptr;
    QAction* actn_show_axis = nullptr;
    QAction* actn_show_ruler = nullptr;
    QAction* actn_show_jump = nullptr;
    QAction* actn_show_mark = nullptr;
    QAction* actn_show_viewGL = nullptr;
    QAction* actn_param_pknest = nullptr;
    QAction* actn_param_treed = nullptr;
    QAction* actn_param_netty = nullptr;
    QAction* actn_param_shoes = nullptr;
    QAction* actn_param_scaffold = nullptr;
    QAction* actn_param_dlp_goo = nullptr;
    QAction* actn_license = nullptr;

    QWidget* wgt_main = nullptr;
    // Main views.
    QStackedWidget* stkw_gl = nullptr;
    WidgetGL_Interface* glw_layt3d = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    WidgetGL_Interface* glw_slic2d = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    // Layout/slice switch.
    QWidget* wgt_top_btns = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QToolButton* btn_top_layout = nullptr;
    QToolButton* btn_top_slice = nullptr;
    WidgetGL_Interface* glw_pick3d = nullptr;
    // Left column.
    QWidget* wgt_left = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    QLabel* lbl_logo = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    QPushButton* btn_left_undo = nullptr;
    QPushButton* btn_left_redo = nullptr;
    QPushButton* btn_left_open = nullptr;
    QPushButton* btn_left_trfm3d = nullptr;
    QPushButton* btn_left_dntl3d = nullptr;
    QPushButton* btn_left_sprt3d = nullptr;
    QPushButton* btn_left_func3d = nullptr;
    QPushButton* btn_left_dist2d = nullptr;
    QPushButton* btn_left_play2d = nullptr;
    QPushButton* btn_left_time2d = nullptr;
    QPushButton* btn_left_revw2d = nullptr;
    QPushButton* btn_left_dock = nullptr;
    QGridLayout* gridLayout = nullptr;
    QPushButton* btn_cam_front = nullptr;
    QPushButton* btn_cam_top = nullptr;
    QPushButton* btn_cam_bottom = nullptr;
    QPushButton* btn_cam_right = nullptr;
    QPushButton* btn_cam_left = nullptr;
    QPushButton* btn_cam_iso = nullptr;
    QPushButton* btn_cam_back = nullptr;
    QPushButton* btn_cam_cw90 = nullptr;
    QPushButton* btn_cam_fit = nullptr;
    QPushButton* btn_cam_ccw90 = nullptr;
    QVBoxLayout* verticalLayout_5 = nullptr;
    QLabel* lbl_left_ruler = nullptr;
    QFrame* line_left = nullptr;
    // Head strip.
    QWidget* wgt_head = nullptr;
    QHBoxLayout* horizontalLayout_3 = nullptr;
    QMenuBar* bar_head_menu = nullptr;
    QMenu* menu_file = nullptr;
    QMenu* menu_parts = nullptr;
    QMenu* menu_layts = nullptr;
    QMenu* menu_projs = nullptr;
    QMenu* menu_edit = nullptr;
    QMenu* menu_param = nullptr;
    QMenu* menu_show = nullptr;
    QMenu* menu_help = nullptr;
    QLabel* lbl_head_title = nullptr;
    // Control column.
    QGroupBox* gpb_right = nullptr;
    QVBoxLayout* verticalLayout_4 = nullptr;
    QLabel* lbl_ctrl_title = nullptr;
    QFrame* line_right = nullptr;
    QStackedWidget* stkw_ctrl_top = nullptr;
    QWidget* tab_layt_top = nullptr;
    QGridLayout* gridLayout_2 = nullptr;
    QLabel* lbl_ctrl_bench = nullptr;
    ParamComboxUI* cmb_layt_bench = nullptr;
    QPushButton* btn_layt_bench_view = nullptr;
    QLabel* label_2 = nullptr;
    QHBoxLayout* horizontalLayout_5 = nullptr;
    QLineEdit* txt_layt_sizeX = nullptr;
    QLineEdit* txt_layt_sizeY = nullptr;
    QLineEdit* txt_layt_sizeZ = nullptr;
    QLabel* lbl_mm_1 = nullptr;
    QWidget* tab_slic_top = nullptr;
    QGridLayout* gridLayout_3 = nullptr;
    QLabel* lbl_slc_thick = nullptr;
    QHBoxLayout* horizontalLayout_6 = nullptr;
    QDoubleSpinBox* spb_slic_thick = nullptr;
    QLabel* lbl_mm_2 = nullptr;
    QLabel* label_4 = nullptr;
    ParamComboxUI* cmb_slic_mater = nullptr;
    QPushButton* btn_slic_mater_view = nullptr;
    QLabel* lbl_slc_param = nullptr;
    ParamComboxUI* cmb_slic_param = nullptr;
    QPushButton* btn_slic_param_view = nullptr;
    QTreeWidget* trw_ctrl_parts = nullptr;
    QStackedWidget* stkw_ctrl_btm = nullptr;
    QWidget* tab_layt_btm = nullptr;
    QWidget* tab_slic_btm = nullptr;
    QStackedWidget* stkw_help = nullptr;
    // Tool frame.
    QGroupBox* gpb_tool = nullptr;
    QVBoxLayout* verticalLayout_6 = nullptr;
    QHBoxLayout* horizontalLayout_4 = nullptr;
    QLabel* lbl_tool_title = nullptr;
    QPushButton* btn_tool_close = nullptr;
    StackWidgetUI* stkw_tool = nullptr;
    ToolUI_Interface* tab_tool_trfm3d = nullptr;
    ToolUI_Interface* tab_tool_dntl3d = nullptr;
    ToolUI_Interface* tab_tool_revw2d = nullptr;
    ToolUI_Interface* tab_tool_sprt3d = nullptr;
    ToolUI_Interface* tab_tool_func3d = nullptr;
    ToolUI_Interface* tab_tool_dock = nullptr;
    // Status strip.
    QWidget* wgt_btm_status = nullptr;
    QHBoxLayout* horizontalLayout_7 = nullptr;
    QLabel* lbl_btm_mesg = nullptr;
    QSlider* sld_path_dots = nullptr;
    QSpinBox* spb_path_dots = nullptr;
    // Tool-menu strip.
    QWidget* wgt_tool_menu = nullptr;
    QHBoxLayout* horizontalLayout_8 = nullptr;
    QToolButton* btn_trfm_move = nullptr;
    QToolButton* btn_trfm_rotate = nullptr;
    QToolButton* btn_trfm_scale = nullptr;
    QFrame* line_tool_6 = nullptr;
    QToolButton* btn_sprt_stick = nullptr;
    MenuToolButtonUI* cmb_sprt_menu = nullptr;
    QFrame* line_tool = nullptr;
    QToolButton* btn_place_packing = nullptr;
    MenuToolButtonUI* cmb_place_menu = nullptr;
    QFrame* line_tool_7 = nullptr;
    QToolButton* btn_bool_fortify = nullptr;
    MenuToolButtonUI* cmb_bool_menu = nullptr;
    QFrame* line_tool_2 = nullptr;
    QToolButton* btn_copy_array = nullptr;
    MenuToolButtonUI* cmb_copy_menu = nullptr;
    QFrame* line_tool_3 = nullptr;
    QToolButton* btn_make_create = nullptr;
    MenuToolButtonUI* cmb_make_menu = nullptr;
    QFrame* line_tool_4 = nullptr;
    QToolButton* btn_edit_repair = nullptr;
    MenuToolButtonUI* cmb_edit_menu = nullptr;
    QFrame* line_tool_5 = nullptr;
    QToolButton* btn_geom_measure = nullptr;
    MenuToolButtonUI* cmb_geom_menu = nullptr;
    QLabel* lbl_menu_spacing = nullptr;
};

// Initial geometry of the floating panels for a window of width W and height H, a logo of width
// L and a menu bar of size-hint height h.
struct MainPanelGeometry {
    QRect right;    // gpb_right
    QRect views;    // stkw_gl
    QRect head;     // wgt_head
    QRect topBtns;  // wgt_top_btns
    QRect toolMenu; // wgt_tool_menu
};
// rightNeed: the width the right panel's rows need, taken up to half the window.
MainPanelGeometry gf_mainPanelGeometry(int width, int height, int logoWidth, int menuHeight, int rightNeed = 0);
// The logo label's size for a logo picture: 72 wide, the height in proportion (truncated). An
// empty picture gives an empty size.
QSize gf_logoLabelSize(const QSize& picture);

// Menus and actions: the sixteen parameter actions of the form with their parameter types, in
// the order the text pass and the dialog step take them.
std::vector<std::pair<QAction*, int>> gf_paramActions(const LaminoraForm& form);
// The translated text of a tool-strip command by its code (the button's or action's what's-this).
QString gf_stripCommandText(int code);
// View commands: the ruler label for a ruler step in millimetres, micrometres below 0.99 mm
// ("500μm"), else millimetres with one decimal ("1.0mm").
QString gf_rulerLabel(double step);

class LaminoraUI : public QMainWindow {
    Q_OBJECT

public:
    // splash may be null: then no steps are shown and nothing is finished.
    explicit LaminoraUI(SplashUI* splash, QWidget* parent = nullptr);
    ~LaminoraUI() override;

    // The main window; null before it is built and after it is destroyed.
    static LaminoraUI* instance();

    const LaminoraForm& form() const { return *ui; }

    static void setupUi(LaminoraUI* window);
    // The message of an archive import that brought no parts, with the reason zip gives.
    static QString archiveFailureText(const QString& filePath, const bvk::Zip7z& zip);
    void retranslateUi();
    void initToolButtons();
    // The strip's buttons and menu entries take their texts again in the current language.
    void retranslateToolButtons();
    // How the tool strip shows its buttons: texts under the icons with faces at least the
    // screen's face width, or just as wide as their texts; or icons alone (the texts their
    // tooltips), narrower and closer together.
    enum class StripForm { Wide, Narrow, Icons };
    // The first form in that order in which every button fits the strip's width side by side.
    StripForm fitToolStrip();
    // Places the floating panels for the window's size and the right panel's rows.
    void placePanels();
    void initTexts();
    void initStyles();
    void initTitle();

    // Page 2 the slice page, page 3 the layout page.
    void showControlPage(int page);
    // Clears menu and fills it with one action per existing file of list; a missing file's
    // entry becomes "" (the list keeps its length).
    void fillRecentMenu(QMenu* menu, QStringList& list, const QString& iconName);

public slots:
    void execUpdateHelpPos_();
    void execClickOpen_();
    void execClickSave_();
    void execClickUnReDo_();
    void ctrlMenuButtonClicked_();

protected slots:
    void toolMenuButtonClicked_(bool checked);

public slots:
    void execChangeToolMenu_(const QAbstractButton* pButn, bool checked);
    void execChangeCamView_();
    // The close action (menu or Escape); Escape that closed a popup list is no request to quit.
    void execTriggerClose_();
    void execShowPathDots_(bool checked);
    void execChangePathDotsNum_(int value);
    void execViewPathDots_(int value);
    void execShowMessage_(QString sMsg, bool isErr = false);
    void execOpenFiles_(QStringList filePaths);
    void execOpenFile_(QString filePath);
    void execOpenProject_(QString filePath);
    void execSaveProject_(QString filePath);
    void execUpdateLayoutBox_();
    // The user's change of the layer thickness (the box) or of the material (the list): asked
    // for where it would leave the parts without a plan or replace the plans of a project,
    // given back on Cancel, and the shown slice result, made for the old values, dropped.
    void execUpdateSliceFilter_(double value);
    void execChangeSliceMaterial_(int index);
    void execUpdateSliceFilter_();
    void execSyncSliceFilter_(bool isSyn);
    void execUpdateSliceParam_(int value);
    void execUpdateSliceParam_();
    void execUpdateRulerGL_();
    void execTriggerShowMenu_();
    void execTriggerEstimate_();
    void execCleanSliceBuffers_(bool checked);
    void execLoadSliceBuffer_(const void* pBuf);
    void execAutoProcDone_();
    void execTogglePlayLayer_(bool checked);
    void execChangeToolSize_(int wth, int hgt);
    void execTriggerToolButton_();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // A language change reaches the window before the dialogs it owns and the panels whose
    // texts it copies: those texts are taken again once the children have theirs.
    bool event(QEvent* event) override;

private:
    void createDialogs();
    void connectSignals();
    // Parts of the connection step, each beside the commands it wires: files and projects,
    // the slice filter, cache and automatic chain, the actions and tool buttons.
    void connectFileCommands();
    void connectSliceCommands();
    void connectActions();
    void afterShow();
    void offerRecovery();

    LaminoraForm* ui = nullptr;
    QTimer* m_messageTimer = nullptr;
    // The strip faces' width for the primary screen (gf_menuButtonFaceWidth); 0 before the
    // strip's buttons are set up.
    int m_stripFaceWidth = 0;

    // Files and projects: an archive's files imported as parts through a folder of their own;
    // the project written into the file, false when something was refused or failed.
    void importArchive(const QString& filePath);
    bool saveProject(const QString& filePath);

    // The user's material and thickness from the controls, confirmed and applied, or the
    // settings shown again.
    void changeSliceFilter();
    bool confirmSliceFilter(const QString& material, int thickness);
    // While a confirmed change is applied the plan list that follows asks nothing more; while a
    // declined one is taken back it changes no part's plan.
    enum class FilterChange { None, Confirmed, Restoring };
    FilterChange m_filterChange = FilterChange::None;
};
