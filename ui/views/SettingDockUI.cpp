/*
 * Builds the settings panel, four stacked pages for display, mouse, slicing and file links, and
 * moves values between its widgets and the program's settings singletons. loadSettings copies the
 * singletons into the widgets; execClickSave_ copies many of them back and writes them to disk.
 * Colours, preview size, the dental and layer-thickness boxes and the cache, library and 7z paths
 * do not wait for Save: their handlers act on the live objects at once. Texts come from
 * retranslateForm and initTexts, which run again on a language change. The constructor's order
 * matters, because later steps use lists, items and bindings made by earlier ones.
 */
#include "ui/views/SettingDockUI.h"

#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsFiles.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "formats/FormatRegistry.h"
#include "params/ParamLibManager.h"
#include "supports/EStageBridge.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FileDialogs.h"
#include "ui/kit/FileTypeLinker.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/Pickers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/Translations.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/panels/Modify3dFuncUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace {

// Message kinds handed to MessageDialogUI. kMessageWarning also selects the message title that
// colorItemName borrows as the second word of item 4.
constexpr int kMessageInfo = 0;
constexpr int kMessageWarning = 1;
constexpr int kMessageError = 2;
// Languages are numbered 0 to 27. The same number is the row in cmb_ui_lang, the stored tr_lang
// and the argument of loadTranslations, so the order of the rows must not change.
constexpr int kLanguageCount = 28;
// Icon index of a linked kind: mesh formats, slice formats, the program's own documents.
constexpr int kMeshIcon = 1;
constexpr int kSliceIcon = 2;
constexpr int kDocumentIcon = 3;

// The words of the colour item names that belong to this dock; the others come from the region
// table, the standard buttons and the message titles.
const char* const kGridRuler = QT_TRANSLATE_NOOP("SettingDockUI", "网格标尺");
const char* const kPlatform = QT_TRANSLATE_NOOP("SettingDockUI", "平台");

// Translates for the free functions here, which have no tr() of their own. The context string must
// stay equal to the one in the QT_TRANSLATE_NOOP markers, or the lookup falls back to the source
// text.
QString dockText(const char* source)
{
    return QCoreApplication::translate("SettingDockUI", source);
}

// The four bytes red, green, blue, alpha of a stored colour, and back.
void colorToBytes(uint32_t colour, uint8_t rgba[4])
{
    // Red sits in the lowest byte: 0x80402010 gives red 0x10, green 0x20, blue 0x40 and alpha
    // 0x80. The cast to uint8_t drops the higher bytes left after each shift.
    for (int i = 0; i < 4; ++i)
        rgba[i] = uint8_t(colour >> (8 * i));
}

uint32_t bytesToColor(const uint8_t rgba[4])
{
    // Each byte is widened to uint32_t before its shift. Left as uint8_t it would be promoted to
    // signed int, and an alpha of 128 or more shifted by 24 would not fit there.
    return uint32_t(rgba[0]) | uint32_t(rgba[1]) << 8 | uint32_t(rgba[2]) << 16 | uint32_t(rgba[3]) << 24;
}

// The same file, whatever way the two paths spell it (links, "..", a trailing separator).
bool sameFile(const QString& a, const QString& b)
{
    // An unset path matches nothing, not even another unset one; without this test QFileInfo would
    // be asked about an empty name.
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QFileInfo first(a);
    const QFileInfo second(b);
    // canonicalFilePath resolves links but returns an empty string for a file that does not exist,
    // so two missing files would compare equal. A missing file is therefore compared by its
    // absolute path with "." and ".." removed: /a/b/../param.db becomes /a/param.db.
    const QString x = first.exists() ? first.canonicalFilePath() : QDir::cleanPath(first.absoluteFilePath());
    const QString y = second.exists() ? second.canonicalFilePath() : QDir::cleanPath(second.absoluteFilePath());
    return x == y;
}

// Makes a named spin box owned by page. The name is the one that style sheets and child searches
// see.
QDoubleSpinBox* doubleSpin(QWidget* page, const char* name, int decimals, double min, double max)
{
    auto* box = new QDoubleSpinBox(page);
    box->setObjectName(QLatin1String(name));
    // The decimals go first because setRange rounds its bounds to the current number of decimals.
    // At Qt's default of 2, the bounds 0.0001 and 0.9999 of spb_tplg_err would become 0.00 and
    // 1.00.
    box->setDecimals(decimals);
    box->setRange(min, max);
    return box;
}

// Whole-number counterpart of doubleSpin. setValue clamps to the range, so a stored value outside
// it is shown as the nearest bound.
QSpinBox* intSpin(QWidget* page, const char* name, int min = 0, int max = 99)
{
    auto* box = new QSpinBox(page);
    box->setObjectName(QLatin1String(name));
    box->setRange(min, max);
    return box;
}

// Makes a child of page with the given object name. For the link boxes the name carries meaning:
// collectLinkBoxes selects by it and initStyles reads the file extension from its last three
// letters.
template <class Widget>
Widget* named(QWidget* page, const char* name)
{
    auto* widget = new Widget(page);
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// A page of the settings stack, made without a parent: the stack takes it.
QWidget* stackPage(const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    return page;
}

// The pages' grids: 5 pixels between columns, 3 between rows, column 1 stretched.
QGridLayout* pageGrid(QWidget* page = nullptr)
{
    // Given a page, the grid becomes that page's layout. Without one it has no parent yet, and the
    // caller must nest it with addLayout, which takes ownership.
    auto* grid = page ? new QGridLayout(page) : new QGridLayout;
    grid->setHorizontalSpacing(5);
    grid->setVerticalSpacing(3);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setColumnStretch(1, 1);
    return grid;
}

// Lines up widgets that share one grid cell or one strip of the dock. The layout is returned
// without a parent, so the caller has to pass it to addLayout. Items keep the order of the list,
// which is what later setStretch and insertStretch indices count on.
QHBoxLayout* row(std::initializer_list<QWidget*> widgets)
{
    auto* layout = new QHBoxLayout;
    layout->setSpacing(5);
    for (QWidget* w : widgets)
        layout->addWidget(w);
    return layout;
}

} // namespace

// The kind is used directly as the table index, so the suffixes must stay in the order of the Doc
// constants, starting at DocLayout. An unknown kind gives an empty string rather than null, so the
// result can always be wrapped in QLatin1String.
const char* gf_docFileSuffix(int kind)
{
    static const char* const suffixes[] = {"lyf", "pjf", "mpf"};
    return kind >= DocLayout && kind <= DocParameter ? suffixes[kind] : "";
}

// Indexed and bounded like gf_docFileSuffix. The words are not translated; initStyles shows them
// as tooltips of the three document boxes.
const char* gf_docKindName(int kind)
{
    static const char* const names[] = {"Layout", "Project", "Parameter"};
    return kind >= DocLayout && kind <= DocParameter ? names[kind] : "";
}

// Accepts a path only if all its characters are below 128. An empty path, which the folder
// handlers get when nothing was chosen, is refused without a message, so callers need no separate
// test for a cancelled dialog.
bool gf_checkAsciiPath(const QString& path)
{
    if (path.isEmpty())
        return false;
    for (const QChar c : path) {
        // The first offending character ends the scan, so the user sees one message however many
        // there are. Characters outside the basic plane are caught too, since both of their
        // surrogate halves are far above 128.
        if (c.unicode() >= 128) {
            MessageDialogUI::showMessage(dockText(QT_TRANSLATE_NOOP("SettingDockUI", "为确保软件兼容性，请使用纯英文路径")),
                                         kMessageError, 0);
            return false;
        }
    }
    return true;
}

// The scenario number is also the row in cmb_dest_appl and the value stored in dest_appl, so names
// may be appended but not reordered. The table holds source strings and tr() runs on each call,
// which lets the text follow a language change.
QString SettingDockUI::domainName(int scenario)
{
    static const char* const names[] = {QT_TR_NOOP("教育/科研"), QT_TR_NOOP("齿科"), QT_TR_NOOP("工业"),
                                        QT_TR_NOOP("鞋模")};
    if (scenario < 0 || scenario > 3)
        return QString();
    return tr(names[scenario]);
}

// Couples an item number with its key and the address of the live setting, so writing through
// field changes the colour in use. Numbers 1 to 5 belong to the platform, 6 to 15 to parts and 16
// to 18 to supports; colorItemName relies on the same grouping, and a new item has to be added in
// both places.
SettingDockUI::ColorItem SettingDockUI::colorItem(int item)
{
    BaseSettings& base = BaseSettings::instance();
    PartSettings& part = PartSettings::instance();
    SprtSettings& sprt = SprtSettings::instance();
    const ColorItem items[kColorItems] = {
        {"grid_color", &GridSettings::instance().color},
        {"base_idle", &base.idle},
        {"base_actv", &base.actv},
        {"base_bolt", &base.bolt},
        {"base_warn", &base.warn},
        {"base_bid", &base.bid},
        {"part_pick", &part.pick},
        {"part_idle", &part.idle},
        {"part_back", &part.back},
        {"part_edge", &part.edge},
        {"part_face", &part.face},
        {"part_subj", &part.subj},
        {"part_tool", &part.tool},
        {"part_box", &part.box},
        {"part_dump", &part.dump},
        {"part_vert", &part.vert},
        {"sprt_actv", &sprt.actv},
        {"sprt_idle", &sprt.idle},
        {"sprt_face", &sprt.face},
    };
    // A number out of range yields a null field, which callers test before they read or write a
    // colour.
    if (item < 0 || item >= kColorItems)
        return {"", nullptr};
    return items[item];
}

// Builds a name from a group word and a detail word, borrowing words that are already translated
// elsewhere where it can. Item 9, for example, joins the name of region type 2 with the word for
// edge line.
QString SettingDockUI::colorItemName(int item)
{
    // Second words of the platform, part and support items, in item order; null: a shared word.
    static const char* const seconds[] = {
        nullptr,           nullptr,           QT_TR_NOOP("激活"),   QT_TR_NOOP("螺钉"), nullptr,
        QT_TR_NOOP("编号"), QT_TR_NOOP("选取"), nullptr,             QT_TR_NOOP("背面"), QT_TR_NOOP("边线"),
        QT_TR_NOOP("选取面"), QT_TR_NOOP("目标"), QT_TR_NOOP("工具"), QT_TR_NOOP("包围盒"), QT_TR_NOOP("副本"),
        QT_TR_NOOP("顶点"), QT_TR_NOOP("激活"), nullptr,             QT_TR_NOOP("目标面"),
    };
    if (item < 0 || item >= kColorItems)
        return QString();
    // The grid ruler is the one item with a single word, so it never reaches the joining below.
    if (item == 0)
        return dockText(kGridRuler);
    // The bounds 5 and 15 are the last platform item and the last part item of colorItem.
    // Inserting an item in that table shifts them.
    const QString first = item <= 5 ? dockText(kPlatform) : gf_regionTypeText(item <= 15 ? 2 : 1);
    // The entries still null here are 1, 4, 7 and 17. Item 4 takes the title of a warning message,
    // and the three idle colours take the word of the Default button.
    QString second;
    if (seconds[item])
        second = tr(seconds[item]);
    else if (item == 4)
        second = gf_messageTitle(kMessageWarning);
    else
        second = gf_buttonText(BtnDefault);
    // The order and joining of the two words are the language's.
    return tr("%1%2").arg(first, second);
}

// The form comes first, then the page bindings that initConnects walks through, then the link
// boxes that initStyles labels. initTexts fills the combos before loadSettings selects rows in
// them, since an index cannot be set in an empty combo. Loading before initConnects keeps the
// first fill from triggering handlers that write settings or load a language.
SettingDockUI::SettingDockUI(QWidget* parent) : QWidget(parent)
{
    setupForm();
    StackWidgetUI::bindPage(stkw_set, btn_show, tab_show);
    StackWidgetUI::bindPage(stkw_set, btn_mouse, tab_mouse);
    StackWidgetUI::bindPage(stkw_set, btn_slice, tab_slice);
    StackWidgetUI::bindPage(stkw_set, btn_link, tab_link);
    collectLinkBoxes();
    initTexts();
    initStyles();
    loadSettings();
    initConnects();

    // Shows the display page by raising the button's own signal. execChangeSet_ reads sender(),
    // which would be null in a plain call.
    emit btn_show->clicked(false);
    // The colour button and the link boxes are not filled by loadSettings, so their starting state
    // is set here by the same code that serves the user.
    execChangeColorIndex_(0);
    execClickLinkDefault_();
    // The clipping engine choice is hidden from the user, yet its combo is still loaded and saved
    // with the other settings, so the stored value is carried through.
    lbl_clip_core->hide();
    cmb_clip_core->hide();
}

SettingDockUI::~SettingDockUI() = default;

// Creates the widgets and layouts and sets their fixed properties. Translatable texts are only
// registered here, and retranslateForm applies them at the end, so the same list serves later
// language changes.
void SettingDockUI::setupForm()
{
    setObjectName(QStringLiteral("SettingDockUI"));
    resize(502, 310);
    // Remembers the untranslated source text beside the label. Keeping a translated text instead
    // would leave nothing to look up when the language changes again.
    const auto label = [this](QWidget* page, const char* name, const char* text) {
        auto* l = named<QLabel>(page, name);
        m_labels.emplace_back(l, text);
        return l;
    };
    // A null text leaves the box out of the translation list: its caption is set elsewhere, as for
    // the file extensions, or is a fixed word.
    const auto check = [this](QWidget* page, const char* name, const char* text) {
        auto* box = named<QCheckBox>(page, name);
        if (text)
            m_checkTexts.emplace_back(box, text);
        return box;
    };

    auto* column = new QVBoxLayout(this);
    column->setSpacing(5);
    column->setContentsMargins(0, 0, 0, 0);
    btn_show = named<QPushButton>(this, "btn_show");
    btn_mouse = named<QPushButton>(this, "btn_mouse");
    btn_slice = named<QPushButton>(this, "btn_slice");
    btn_link = named<QPushButton>(this, "btn_link");
    column->addLayout(row({btn_show, btn_mouse, btn_slice, btn_link}));

    gpb_set = named<QGroupBox>(this, "gpb_set");
    auto* groupColumn = new QVBoxLayout(gpb_set);
    groupColumn->setSpacing(0);
    groupColumn->setContentsMargins(3, 3, 3, 3);
    stkw_set = new StackWidgetUI(gpb_set);
    stkw_set->setObjectName(QStringLiteral("stkw_set"));
    groupColumn->addWidget(stkw_set);
    column->addWidget(gpb_set);

    btn_link_files = named<QPushButton>(this, "btn_link_files");
    btn_default = named<QPushButton>(this, "btn_default");
    ckb_multi_app = check(this, "ckb_multi_app", QT_TR_NOOP("多实例程序"));
    QLabel* spacer = named<QLabel>(this, "label_24");
    btn_save = named<QPushButton>(this, "btn_save");
    btn_close = named<QPushButton>(this, "btn_close");
    auto* bottom = row({btn_link_files, btn_default, ckb_multi_app, spacer, btn_save, btn_close});
    // Index 3 is the empty label; it takes the spare width and pushes Save and Close to the right
    // edge.
    bottom->setStretch(3, 1);
    column->addLayout(bottom);

    // Display page.
    tab_show = stackPage("tab_show");
    auto* show = pageGrid(tab_show);
    cmb_ui_lang = named<QComboBox>(tab_show, "cmb_ui_lang");
    btn_ui_font = named<QPushButton>(tab_show, "btn_ui_font");
    lbl_ui_font = named<QLabel>(tab_show, "lbl_ui_font");
    cmb_ui_color = named<QComboBox>(tab_show, "cmb_ui_color");
    btn_ui_color = named<QPushButton>(tab_show, "btn_ui_color");
    cmb_gpu = named<QComboBox>(tab_show, "cmb_gpu");
    spb_wgt_wscl = doubleSpin(tab_show, "spb_wgt_wscl", 2, 0.75, 9.99);
    spb_edge_angle = doubleSpin(tab_show, "spb_edge_angle", 1, 5.0, 85.0);
    lbl_deg = named<QLabel>(tab_show, "lbl_deg");
    spb_tplg_err = doubleSpin(tab_show, "spb_tplg_err", 4, 0.0001, 0.9999);
    lbl_mm = named<QLabel>(tab_show, "lbl_mm");
    ckb_dental = check(tab_show, "ckb_dental", QT_TR_NOOP("齿科简易专用版"));
    ckb_slc_multi = check(tab_show, "ckb_slc_multi", nullptr);
    show->addWidget(label(tab_show, "label", QT_TR_NOOP("软件语言")), 0, 0);
    show->addWidget(cmb_ui_lang, 0, 1);
    show->addWidget(label(tab_show, "label_2", QT_TR_NOOP("显示字体")), 1, 0);
    show->addWidget(btn_ui_font, 1, 1);
    show->addWidget(lbl_ui_font, 1, 2);
    show->addWidget(label(tab_show, "label_3", QT_TR_NOOP("更改颜色")), 2, 0);
    show->addWidget(cmb_ui_color, 2, 1);
    show->addWidget(btn_ui_color, 2, 2);
    show->addWidget(label(tab_show, "label_4", QT_TR_NOOP("图形渲染")), 3, 0);
    show->addLayout(row({cmb_gpu, label(tab_show, "label_7", QT_TR_NOOP("悬浮框宽度")), spb_wgt_wscl}), 3, 1);
    show->addWidget(label(tab_show, "label_5", QT_TR_NOOP("边线角度")), 4, 0);
    show->addLayout(
        row({spb_edge_angle, lbl_deg, label(tab_show, "label_6", QT_TR_NOOP("拓扑误差")), spb_tplg_err}), 4, 1);
    show->addWidget(lbl_mm, 4, 2);
    show->addLayout(row({ckb_dental, ckb_slc_multi}), 5, 1);

    // Mouse page.
    tab_mouse = stackPage("tab_mouse");
    auto* mouseColumn = new QVBoxLayout(tab_mouse);
    mouseColumn->setSpacing(3);
    mouseColumn->setContentsMargins(0, 0, 0, 0);
    auto* mouse = pageGrid();
    // This grid holds two label-and-field pairs per row, so the second field column stretches as
    // well as column 1.
    mouse->setColumnStretch(3, 1);
    lbl_gl_scale = named<QLabel>(tab_mouse, "lbl_gl_scale");
    lbl_gl_rotate = named<QLabel>(tab_mouse, "lbl_gl_rotate");
    lbl_gl_move = named<QLabel>(tab_mouse, "lbl_gl_move");
    spb_ms_scalar = doubleSpin(tab_mouse, "spb_ms_scalar", 3, 0.1, 9.9);
    spb_ms_rotate = doubleSpin(tab_mouse, "spb_ms_rotate", 3, 0.1, 9.9);
    spb_ms_motion = doubleSpin(tab_mouse, "spb_ms_motion", 3, 0.1, 9.9);
    spb_ms_pick = intSpin(tab_mouse, "spb_ms_pick");
    mouse->addWidget(lbl_gl_scale, 0, 0);
    mouse->addWidget(spb_ms_scalar, 0, 1);
    mouse->addWidget(lbl_gl_rotate, 0, 2);
    mouse->addWidget(spb_ms_rotate, 0, 3);
    mouse->addWidget(lbl_gl_move, 1, 0);
    mouse->addWidget(spb_ms_motion, 1, 1);
    mouse->addWidget(label(tab_mouse, "label_9", QT_TR_NOOP("拾取")), 1, 2);
    mouse->addLayout(row({spb_ms_pick, label(tab_mouse, "label_12", QT_TR_NOOP("像素"))}), 1, 3);
    mouseColumn->addLayout(mouse);
    auto* habits = pageGrid();
    cmb_ms_habit = named<QComboBox>(tab_mouse, "cmb_ms_habit");
    spb_prvw_size = intSpin(tab_mouse, "spb_prvw_size", 99, 999);
    spb_obj2_layer = intSpin(tab_mouse, "spb_obj2_layer");
    cmb_dest_appl = named<QComboBox>(tab_mouse, "cmb_dest_appl");
    ckb_easy_param = check(tab_mouse, "ckb_easy_param", QT_TR_NOOP("简易工艺参数"));
    ckb_data_check = check(tab_mouse, "ckb_data_check", QT_TR_NOOP("数据检查"));
    txt_save_dir = named<QLineEdit>(tab_mouse, "txt_save_dir");
    txt_save_dir->setReadOnly(true);
    btn_save_dir = named<QPushButton>(tab_mouse, "btn_save_dir");
    habits->addWidget(label(tab_mouse, "label_10", QT_TR_NOOP("操作习惯")), 0, 0);
    habits->addWidget(cmb_ms_habit, 0, 1);
    habits->addWidget(label(tab_mouse, "label_21", QT_TR_NOOP("预览尺寸")), 1, 0);
    habits->addLayout(row({spb_prvw_size, label(tab_mouse, "label_22", QT_TR_NOOP("二维间隔层数")), spb_obj2_layer}),
                      1, 1);
    habits->addWidget(label(tab_mouse, "label_23", QT_TR_NOOP("应用场景")), 2, 0);
    habits->addLayout(row({cmb_dest_appl, ckb_easy_param, ckb_data_check}), 2, 1);
    habits->addWidget(label(tab_mouse, "lbl_save_dir", QT_TR_NOOP("默认路径")), 3, 0);
    habits->addLayout(row({txt_save_dir, btn_save_dir}), 3, 1);
    mouseColumn->addLayout(habits);

    // Slicing page.
    tab_slice = stackPage("tab_slice");
    auto* slice = pageGrid(tab_slice);
    txt_lib_file = named<QLineEdit>(tab_slice, "txt_lib_file");
    btn_lib_file = named<QPushButton>(tab_slice, "btn_lib_file");
    txt_buff_dir = named<QLineEdit>(tab_slice, "txt_buff_dir");
    btn_buff_dir = named<QPushButton>(tab_slice, "btn_buff_dir");
    txt_7z_exe = named<QLineEdit>(tab_slice, "txt_7z_exe");
    btn_7z_exe = named<QPushButton>(tab_slice, "btn_7z_exe");
    // The paths can be changed only through the buttons beside them, so each new one passes
    // through the checks and the saving in its handler.
    for (QLineEdit* edit : {txt_lib_file, txt_buff_dir, txt_7z_exe})
        edit->setReadOnly(true);
    spb_clean_days = intSpin(tab_slice, "spb_clean_days");
    spb_clean_size = intSpin(tab_slice, "spb_clean_size");
    ckb_write_safe = check(tab_slice, "ckb_write_safe", QT_TR_NOOP("写保护"));
    btn_clean_info = named<QPushButton>(tab_slice, "btn_clean_info");
    spb_cpu_core = intSpin(tab_slice, "spb_cpu_core");
    ckb_ignore_hide = check(tab_slice, "ckb_ignore_hide", QT_TR_NOOP("取消隐藏零件切片"));
    btn_restore = named<QPushButton>(tab_slice, "btn_restore");
    spb_jump_speed = doubleSpin(tab_slice, "spb_jump_speed", 1, 500.0, 99999.9);
    lbl_mm_s = named<QLabel>(tab_slice, "lbl_mm_s");
    ckb_hang_parts = check(tab_slice, "ckb_hang_parts", QT_TR_NOOP("允许零件悬空"));
    lbl_clip_core = label(tab_slice, "lbl_clip_core", QT_TR_NOOP("裁剪引擎"));
    cmb_clip_core = named<QComboBox>(tab_slice, "cmb_clip_core");
    QLabel* gigabytes = named<QLabel>(tab_slice, "label_17");
    gigabytes->setText(QStringLiteral("GB"));
    slice->addWidget(label(tab_slice, "label_13", QT_TR_NOOP("参数文件")), 0, 0);
    slice->addWidget(txt_lib_file, 0, 1);
    slice->addWidget(btn_lib_file, 0, 2);
    slice->addWidget(label(tab_slice, "label_14", QT_TR_NOOP("切片缓存")), 1, 0);
    slice->addWidget(txt_buff_dir, 1, 1);
    slice->addWidget(btn_buff_dir, 1, 2);
    slice->addWidget(label(tab_slice, "label_19", QT_TR_NOOP("压缩工具")), 2, 0);
    slice->addWidget(txt_7z_exe, 2, 1);
    slice->addWidget(btn_7z_exe, 2, 2);
    slice->addWidget(label(tab_slice, "label_15", QT_TR_NOOP("自动清理")), 3, 0);
    slice->addLayout(row({spb_clean_days, label(tab_slice, "label_16", QT_TR_NOOP("天")), spb_clean_size, gigabytes,
                          ckb_write_safe}),
                     3, 1);
    slice->addWidget(btn_clean_info, 3, 2);
    slice->addWidget(label(tab_slice, "label_18", QT_TR_NOOP("多核加速")), 4, 0);
    slice->addLayout(row({spb_cpu_core, ckb_ignore_hide}), 4, 1);
    slice->addWidget(btn_restore, 4, 2);
    slice->addWidget(label(tab_slice, "label_11", QT_TR_NOOP("跳转速度")), 5, 0);
    slice->addLayout(row({spb_jump_speed, lbl_mm_s, ckb_hang_parts}), 5, 1);
    slice->addWidget(lbl_clip_core, 6, 0);
    slice->addWidget(cmb_clip_core, 6, 1);

    // Link page. The boxes are made in the order they are linked.
    tab_link = stackPage("tab_link");
    auto* linkColumn = new QVBoxLayout(tab_link);
    linkColumn->setSpacing(3);
    linkColumn->setContentsMargins(0, 0, 0, 0);
    auto* links = pageGrid();
    // Column 0 holds the row captions and pageGrid already stretches column 1, so this gives the
    // five box columns equal shares.
    for (int c = 2; c <= 5; ++c)
        links->setColumnStretch(c, 1);
    ckb_link_lyf = check(tab_link, "ckb_link_lyf", nullptr);
    ckb_link_x3d = check(tab_link, "ckb_link_x3d", nullptr);
    ckb_link_amf = check(tab_link, "ckb_link_amf", nullptr);
    ckb_link_slc = check(tab_link, "ckb_link_slc", nullptr);
    ckb_link_vtk = check(tab_link, "ckb_link_vtk", nullptr);
    ckb_link_3ds = check(tab_link, "ckb_link_3ds", nullptr);
    ckb_link_stl = check(tab_link, "ckb_link_stl", nullptr);
    ckb_link_off = check(tab_link, "ckb_link_off", nullptr);
    ckb_link_obj = check(tab_link, "ckb_link_obj", nullptr);
    ckb_link_3mf = check(tab_link, "ckb_link_3mf", nullptr);
    ckb_link_ply = check(tab_link, "ckb_link_ply", nullptr);
    ckb_link_pjf = check(tab_link, "ckb_link_pjf", nullptr);
    ckb_link_cli = check(tab_link, "ckb_link_cli", nullptr);
    ckb_link_mpf = check(tab_link, "ckb_link_mpf", nullptr);
    btn_estg_cmd = named<QPushButton>(tab_link, "btn_estg_cmd");
    btn_estg_cmd->setText(QStringLiteral("ES-CMD"));
    btn_estg_lib = named<QPushButton>(tab_link, "btn_estg_lib");
    btn_estg_lib->setText(QStringLiteral("ES-LIB"));
    ckb_estg_show = check(tab_link, "ckb_estg_show", nullptr);
    ckb_estg_show->setText(QStringLiteral("ES-ON"));
    // Made without the check helper because initTexts supplies its text. It needs three states to
    // show that only some of the link boxes are ticked.
    ckb_link_all = named<QCheckBox>(tab_link, "ckb_link_all");
    ckb_link_all->setTristate(true);
    btn_link_default = named<QPushButton>(tab_link, "btn_link_default");
    links->addWidget(label(tab_link, "label_25", QT_TR_NOOP("三维模型")), 0, 0);
    // Rows and columns as seen on the page, with null for an empty cell. The position here has no
    // effect on the linking order, which follows the creation of the boxes above.
    QWidget* const grid[5][5] = {
        {ckb_link_stl, ckb_link_obj, ckb_link_amf, ckb_link_3mf, ckb_link_3ds},
        {ckb_link_off, ckb_link_ply, ckb_link_x3d, ckb_link_vtk, nullptr},
        {ckb_link_cli, ckb_link_slc, nullptr, nullptr, nullptr},
        {ckb_link_lyf, ckb_link_pjf, nullptr, btn_estg_cmd, btn_estg_lib},
        {ckb_link_mpf, nullptr, nullptr, nullptr, ckb_estg_show},
    };
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 5; ++c) {
            // Shifted by one column to leave room for the captions. Row 1 has no caption because
            // it continues the mesh formats of row 0.
            if (grid[r][c])
                links->addWidget(grid[r][c], r, c + 1);
        }
    }
    links->addWidget(label(tab_link, "label_26", QT_TR_NOOP("二维切片")), 2, 0);
    links->addWidget(label(tab_link, "label_27", QT_TR_NOOP("布局工程")), 3, 0);
    links->addWidget(label(tab_link, "label_28", QT_TR_NOOP("参数共享")), 4, 0);
    linkColumn->addLayout(links);
    auto* linkRow = row({ckb_link_all, btn_link_default});
    // The stretch goes between the two widgets, holding the select-all box at the left and the
    // default button at the right.
    linkRow->insertStretch(1, 1);
    linkColumn->addLayout(linkRow);

    for (QWidget* page : {tab_show, tab_mouse, tab_slice, tab_link})
        stkw_set->addWidget(page);
    // Has to follow the last use of the two helpers, or the labels registered after it would stay
    // blank until the next language change.
    retranslateForm();
    stkw_set->setCurrentIndex(1);
}

// Sets the texts that belong to the form itself, looking up each stored source string again. It
// can be repeated as often as the language changes; texts taken from shared tables are left to
// initTexts.
void SettingDockUI::retranslateForm()
{
    for (const auto& entry : m_labels)
        entry.first->setText(tr(entry.second));
    for (const auto& entry : m_checkTexts)
        entry.first->setText(tr(entry.second));
    btn_show->setText(tr("显示"));
    btn_mouse->setText(tr("交互"));
    btn_slice->setText(tr("切片"));
    btn_link->setText(tr("关联"));
}

// Finds the file type boxes by name instead of listing them again. The result follows the order of
// creation, and everything that ticks, counts or links file types works on this list. A new box
// joins it if it is a direct child of tab_link and has "link" in its name.
void SettingDockUI::collectLinkBoxes()
{
    m_linkBoxes.clear();
    for (QCheckBox* box : tab_link->findChildren<QCheckBox*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The select-all box also has "link" in its name and must be left out, or it would be
        // counted as a file type. ckb_estg_show lives on the same page and is dropped by the name
        // test.
        if (box != ckb_link_all && box->objectName().contains(QLatin1String("link")))
            m_linkBoxes.push_back(box);
    }
}

// Sets the texts that come from shared word tables and fills the combos. changeEvent calls it
// again for a new language, so nothing here may depend on being run only once.
void SettingDockUI::initTexts()
{
    gf_setupButton(btn_default, BtnDefault, 24, true);
    gf_setupButton(btn_link_default, BtnDefault, 24, true);
    gf_setupButton(btn_link_files, BtnApply, 24, true);
    gf_setupButton(btn_save, BtnSave, 24, true);
    gf_setupButton(btn_close, BtnClose, 0, true);
    for (QPushButton* button : {btn_7z_exe, btn_buff_dir, btn_lib_file, btn_save_dir})
        gf_setupButton(button, BtnSet, 24, false);

    ckb_link_all->setText(Modify3dFuncUI::selectAllText(true));
    lbl_gl_rotate->setText(gf_buttonText(BtnRotate));
    lbl_gl_scale->setText(gf_buttonText(BtnScale));
    lbl_gl_move->setText(gf_buttonText(BtnMove));
    ckb_slc_multi->setText(tr("可变层厚"));

    // The map key is the number of the entry. Rows stay in key order, which is why loadSettings
    // can use a stored number as a row index.
    ComboItemMap languages;
    for (int i = 0; i < kLanguageCount; ++i)
        languages.insert(i, gf_languageName(i));
    gf_fillComboFromMap(cmb_ui_lang, languages, -1, false);
    ComboItemMap colours;
    // execChangeColorIndex_ and execClickChangeColor_ read this key back as the combo's data and
    // hand it to colorItem.
    for (int i = 0; i < kColorItems; ++i)
        colours.insert(i, colorItemName(i));
    gf_fillComboFromMap(cmb_ui_color, colours, -1, false);
    gf_fillComboFromMap(cmb_gpu, {{0, tr("速度最快")}, {1, tr("质量较高")}, {2, tr("体验最佳")}}, -1, false);
    ComboItemMap scenarios;
    for (int i = 0; i <= 3; ++i)
        scenarios.insert(i, domainName(i));
    gf_fillComboFromMap(cmb_dest_appl, scenarios, -1, false);
    gf_fillComboFromMap(cmb_clip_core, {{0, QStringLiteral("ClipperLib")}, {1, QStringLiteral("Polygonica")}}, -1,
                        false);
    // Row 0 reads middle button rotates, right button moves; row 1 swaps the two buttons.
    // loadSettings and execClickSave_ map row 0 to gl.mouse being true.
    const QString habit = QStringLiteral("%1->%2;  %3->%4");
    const QString middle = gf_bracketed(tr("中键"));
    const QString right = gf_bracketed(tr("右键"));
    const QString rotate = gf_buttonText(BtnRotate);
    const QString move = gf_buttonText(BtnMove);
    gf_fillComboFromMap(cmb_ms_habit,
                        {{0, habit.arg(middle, rotate, right, move)}, {1, habit.arg(right, rotate, middle, move)}}, -1,
                        false);

    gf_setChildTooltips(this);
    // Set after the general tooltip pass so that this text is the one that stays.
    // execClickRestore_ also inserts it into its question, so it must read well after "确定要".
    btn_restore->setToolTip(tr("恢复自动备份的参数配置"));
}

// Sets sizes, icons, units and ranges once, in the constructor. It needs the list from
// collectLinkBoxes, and it must run before loadSettings so that values are clamped to the final
// ranges.
void SettingDockUI::initStyles()
{
    gf_setChildHeights(this, 30);
    // The pages are children of the stack, not of the dock, so each one is handled by its own
    // call.
    for (QWidget* page : {tab_show, tab_mouse, tab_slice, tab_link})
        gf_setChildHeights(page, 30);
    gpb_set->setStyleSheet(gf_groupBoxStyleSheet(0));

    gf_setupButton(btn_clean_info, BtnIconSizeOnly, 24, false);
    gf_setupButton(btn_restore, BtnIconSizeOnly, 24, false);
    gf_setButtonIcon(btn_clean_info, QStringLiteral("msg_info"), 0);
    gf_setButtonIcon(btn_restore, QStringLiteral("restart"), 0);

    lbl_deg->setText(QString::fromUtf8(gf_unitSymbol(2)));
    lbl_mm->setText(QString::fromUtf8(gf_unitSymbol(6)));
    lbl_mm_s->setText(QString::fromUtf8(gf_unitSymbol(8)));
    gf_setChildDoubleSpinRanges(tab_mouse, 3, 9.9, 0.1, 1.0);
    // The upper bound depends on the machine: with 8 threads a stored 12 is shown as 8. The inner
    // max keeps the range valid if Qt reports fewer than one.
    spb_cpu_core->setRange(1, std::max(1, QThread::idealThreadCount()));
    spb_jump_speed->setDecimals(1);
    spb_jump_speed->setRange(500.0, 99999.9);

    for (QPushButton* button : {btn_show, btn_mouse, btn_slice, btn_link}) {
        button->setIconSize(QSize(16, 16));
        button->setCheckable(true);
    }

    const QString sheet = gf_cachedStyleSheet(QStringLiteral("QCheckBox_link"), [](StyleSheetBuilder& b) {
        b.beginRule();
        b.addFont(gf_styleWord(0), 24);
        b.endRule();
    });
    for (QCheckBox* box : m_linkBoxes) {
        // The last three letters of the object name are the extension, so ckb_link_stl gives stl.
        // A box for an extension of another length would need a different rule.
        const QString extension = box->objectName().right(3);
        box->setText(extension);
        box->setStyleSheet(sheet);
        // The lookup takes a path, so a dummy file name is put in front of the extension.
        const int id = gf_formatTypeOfPath(QStringLiteral("x.") + extension);
        // A box whose extension is no registered format gets neither tooltip nor icon index here.
        // The program's own document types receive theirs in the next loop.
        if (id == kFormatNone)
            continue;
        box->setToolTip(gf_formatDisplayName(id));
        // The icon index travels with the box as a dynamic property, because the linker is given
        // only the box and the program path.
        box->setProperty("index", gf_formatHas(id, kMeshFormat) ? kMeshIcon : kSliceIcon);
    }
    const std::pair<QCheckBox*, int> documents[] = {
        {ckb_link_lyf, DocLayout}, {ckb_link_pjf, DocProject}, {ckb_link_mpf, DocParameter}};
    for (const auto& doc : documents) {
        doc.first->setText(QLatin1String(gf_docFileSuffix(doc.second)));
        doc.first->setToolTip(QLatin1String(gf_docKindName(doc.second)));
        doc.first->setProperty("index", kDocumentIcon);
    }

    // The list type is spelled out because the entries are of different widget classes, and a
    // plain braced list could not settle on one element type.
    for (QWidget* widget : std::initializer_list<QWidget*>{btn_estg_cmd, btn_estg_lib, ckb_estg_show, ckb_data_check})
        widget->setStyleSheet(gf_hiddenStyleSheet(QStringLiteral("QAbstractButton")));
    btn_link_default->setFixedWidth(2 * btn_close->width() + 1);
}

// Copies the stored settings into the widgets, in the constructor and again after a reset or a
// restore. On those later runs the connections are live: a changed language row loads that
// translation, and a changed preview size goes through execChangePreviewSize_. The check boxes
// stay quiet, since setChecked does not emit clicked.
void SettingDockUI::loadSettings()
{
    const UiSettings& ui = UiSettings::instance();
    const GlSettings& gl = GlSettings::instance();
    const PartSettings& part = PartSettings::instance();
    const SliceSettings& slc = SliceSettings::instance();
    const BufferSettings& buff = BufferSettings::instance();
    cmb_ui_lang->setCurrentIndex(ui.tr_lang);
    btn_ui_font->setText(gf_installedFontFamily(ui.font_name));
    ckb_dental->setChecked(ui.dental);
    ckb_easy_param->setChecked(ui.easy_param);
    cmb_dest_appl->setCurrentIndex(ui.dest_appl);
    txt_save_dir->setText(ui.save_dir);
    spb_wgt_wscl->setValue(ui.wgt_wscl);
    lbl_ui_font->setText(QString::number(ui.font_size));
    ckb_data_check->setChecked(ui.data_check);
    ckb_multi_app->setChecked(ui.multi_app);
    spb_edge_angle->setValue(part.edge_agl);
    spb_tplg_err->setValue(part.tplg_err);
    spb_obj2_layer->setValue(part.lyr_step);
    cmb_gpu->setCurrentIndex(gl.gpu);
    spb_ms_rotate->setValue(gl.turn);
    spb_ms_motion->setValue(gl.move);
    spb_ms_scalar->setValue(gl.zoom);
    spb_ms_pick->setValue(gl.bit);
    spb_prvw_size->setValue(gl.prvw_size);
    // The flag is turned into a row: true is row 0, where the middle button rotates.
    cmb_ms_habit->setCurrentIndex(gl.mouse ? 0 : 1);
    txt_lib_file->setText(buff.lib_db);
    txt_buff_dir->setText(buff.dir);
    txt_7z_exe->setText(buff.exe_7z);
    spb_clean_days->setValue(buff.days);
    spb_clean_size->setValue(buff.storage);
    spb_cpu_core->setValue(slc.cpu_core);
    spb_jump_speed->setValue(slc.jump_speed);
    ckb_ignore_hide->setChecked(slc.ignore_hide);
    ckb_hang_parts->setChecked(slc.hang_parts);
    ckb_slc_multi->setChecked(slc.variableThickness);
    ckb_write_safe->setChecked(slc.write_safe);
    cmb_clip_core->setCurrentIndex(slc.clip_core);
    ckb_estg_show->setChecked(SprtSettings::instance().show_estg);
}

// Check boxes are connected through clicked, which only a user's click raises, so code may call
// setChecked without setting off a handler. valueChanged and currentIndexChanged also fire when
// code changes the value.
void SettingDockUI::initConnects()
{
    // Takes the page buttons from the stack's bindings, so a page bound in the constructor is
    // connected without a line of its own.
    for (const StackWidgetUI::Binding& binding : stkw_set->bindings())
        connect(binding.first, &QAbstractButton::clicked, this, &SettingDockUI::execChangeSet_);
    connect(btn_default, &QPushButton::clicked, this, &SettingDockUI::execClickDefault_);
    connect(btn_save, &QPushButton::clicked, this, &SettingDockUI::execClickSave_);
    connect(btn_close, &QPushButton::clicked, this, &SettingDockUI::closeDock);
    // A language takes effect as soon as it is picked, without waiting for Save.
    connect(cmb_ui_lang, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [](int index) { loadTranslations(index); });
    connect(btn_ui_font, &QPushButton::clicked, this, &SettingDockUI::execChangeFont_);
    connect(cmb_ui_color, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &SettingDockUI::execChangeColorIndex_);
    connect(btn_ui_color, &QPushButton::clicked, this, &SettingDockUI::execClickChangeColor_);
    connect(ckb_dental, &QCheckBox::clicked, this, &SettingDockUI::execClickDental_);
    connect(ckb_slc_multi, &QCheckBox::clicked, this, &SettingDockUI::execClickDental_);
    connect(spb_prvw_size, QOverload<int>::of(&QSpinBox::valueChanged), this, &SettingDockUI::execChangePreviewSize_);
    connect(btn_buff_dir, &QPushButton::clicked, this, &SettingDockUI::execChangeBuffDir_);
    connect(btn_lib_file, &QPushButton::clicked, this, &SettingDockUI::execChangeParamDir_);
    connect(btn_7z_exe, &QPushButton::clicked, this, &SettingDockUI::execChangeZipTool_);
    connect(btn_restore, &QPushButton::clicked, this, &SettingDockUI::execClickRestore_);
    connect(btn_save_dir, &QPushButton::clicked, this, &SettingDockUI::execChangeSaveDir_);
    for (QCheckBox* box : m_linkBoxes)
        connect(box, &QCheckBox::clicked, this, &SettingDockUI::execClickLinkSfix_);
    connect(btn_link_default, &QPushButton::clicked, this, &SettingDockUI::execClickLinkDefault_);
    connect(ckb_link_all, &QCheckBox::clicked, this, &SettingDockUI::execClickLinkAll_);
    connect(btn_link_files, &QPushButton::clicked, this, &SettingDockUI::execClickLinkFiles_);
    // Both buttons share one slot, which tells them apart by sender().
    connect(btn_estg_cmd, &QPushButton::clicked, this, &SettingDockUI::execClickEstage_);
    connect(btn_estg_lib, &QPushButton::clicked, this, &SettingDockUI::execClickEstage_);
}

// Switches to the page of the clicked button. It depends on sender(), so it has to be reached
// through a signal.
void SettingDockUI::execChangeSet_()
{
    const QObject* current = sender();
    // Every bound button is marked against the one clicked, and only then is the stack asked which
    // page is checked.
    for (const StackWidgetUI::Binding& binding : stkw_set->bindings())
        gf_markFoldButton(binding.first, current);
    if (QWidget* page = stkw_set->checkedPage())
        stkw_set->setCurrentWidget(page);
    // The two buttons take turns in the bottom row: linking files on the link page, restoring
    // defaults on the others.
    btn_link_files->setVisible(btn_link->isChecked());
    btn_default->setVisible(!btn_link->isChecked());
}

// Resets the settings once the user confirms, then refreshes the widgets from them. A refusal
// changes nothing.
void SettingDockUI::execClickDefault_()
{
    if (!MessageDialogUI::askConfirm(tr("确定要恢复默认设置吗？"), kMessageWarning, BtnOk, 0))
        return;
    gf_resetSettings();
    loadSettings();
    // loadSettings does not touch the colour button, so its swatch is refreshed separately. The
    // argument is ignored; the current row of the combo counts.
    execChangeColorIndex_(0);
    emit syncUser();
}

// Copies the widgets into the live settings and then writes everything to disk. Values whose
// handlers store them at once, such as the dental flag, the preview size and the 7z path, are not
// copied again here. The copying precedes the write because gf_saveSettings takes no values and
// works from the settings objects.
void SettingDockUI::execClickSave_()
{
    UiSettings& ui = UiSettings::instance();
    GlSettings& gl = GlSettings::instance();
    PartSettings& part = PartSettings::instance();
    SliceSettings& slc = SliceSettings::instance();
    BufferSettings& buff = BufferSettings::instance();
    ui.easy_param = ckb_easy_param->isChecked();
    ui.dest_appl = int8_t(cmb_dest_appl->currentIndex());
    ui.save_dir = txt_save_dir->text();
    ui.wgt_wscl = float(spb_wgt_wscl->value());
    part.edge_agl = float(spb_edge_angle->value());
    part.tplg_err = float(spb_tplg_err->value());
    part.lyr_step = spb_obj2_layer->value();
    gl.gpu = cmb_gpu->currentIndex();
    gl.turn = float(spb_ms_rotate->value());
    gl.move = float(spb_ms_motion->value());
    gl.zoom = float(spb_ms_scalar->value());
    // The spin box allows 0 to 99, which fits in int8_t; a maximum above 127 would need a wider
    // field.
    gl.bit = int8_t(spb_ms_pick->value());
    gl.mouse = cmb_ms_habit->currentIndex() == 0;
    ui.data_check = ckb_data_check->isChecked();
    ui.multi_app = ckb_multi_app->isChecked();
    buff.days = spb_clean_days->value();
    buff.storage = spb_clean_size->value();
    slc.cpu_core = spb_cpu_core->value();
    slc.jump_speed = float(spb_jump_speed->value());
    slc.ignore_hide = ckb_ignore_hide->isChecked();
    slc.hang_parts = ckb_hang_parts->isChecked();
    slc.variableThickness = ckb_slc_multi->isChecked();
    slc.write_safe = ckb_write_safe->isChecked();
    slc.clip_core = int8_t(cmb_clip_core->currentIndex());
    SprtSettings::instance().show_estg = ckb_estg_show->isChecked();
    // The dental scenario works with the simplified parameters only.
    if (ui.dest_appl == kScenarioDental)
        ui.easy_param = true;
    // A failed write names the configuration file and returns, so the success message below is
    // shown only after the settings have reached the disk.
    if (!gf_saveSettings()) {
        MessageDialogUI::showMessage(tr("软件配置保存失败: %1").arg(gf_bracketed(gf_configFilePath(false))),
                                     kMessageError, 0);
        return;
    }
    MessageDialogUI::showMessage(tr("软件配置已经生效, 部分功能需要重启软件才能生效"), kMessageInfo, 0);
}

// Shows the colour of the chosen item on the button. The parameter is unused so that callers
// without an index can pass 0. With no row selected the data converts to 0, which is the grid
// colour.
void SettingDockUI::execChangeColorIndex_(int)
{
    const ColorItem item = colorItem(cmb_ui_color->currentData().toInt());
    if (!item.field)
        return;
    uint8_t rgba[4];
    colorToBytes(*item.field, rgba);
    // The stored alpha is replaced by 255, so a translucent colour still shows its full tone on
    // the button.
    gf_setColorButton(btn_ui_color, QColor(rgba[0], rgba[1], rgba[2], 255), 0);
}

// Edits the chosen colour in place: the stored value is unpacked into bytes, the picker changes
// them, and they are packed back through the pointer into the live setting. The new colour is used
// at once and does not wait for Save.
void SettingDockUI::execClickChangeColor_()
{
    const ColorItem item = colorItem(cmb_ui_color->currentData().toInt());
    if (!item.field)
        return;
    uint8_t rgba[4];
    colorToBytes(*item.field, rgba);
    // When the picker returns false the bytes are dropped and the setting keeps its old value.
    if (!gf_pickColor(btn_ui_color, rgba))
        return;
    *item.field = bytesToColor(rgba);
    updateLayoutView(false);
}

void SettingDockUI::execChangeFont_()
{
    gf_pickAppFont(btn_ui_font, lbl_ui_font);
}

// Brings the select-all box into line after a single box was clicked. With 14 boxes, 13 ticked
// gives the partial state, 14 the checked one and 0 the unchecked one.
void SettingDockUI::execClickLinkSfix_()
{
    int checked = 0;
    for (const QCheckBox* box : m_linkBoxes)
        checked += box->isChecked() ? 1 : 0;
    Qt::CheckState state = Qt::PartiallyChecked;
    if (checked == int(m_linkBoxes.size()))
        state = Qt::Checked;
    else if (checked == 0)
        state = Qt::Unchecked;
    // setCheckState does not emit clicked, so execClickLinkAll_ is not called and the single boxes
    // keep their ticks.
    ckb_link_all->setCheckState(state);
}

// Runs after Qt has already advanced the three-state box, whose clicks go from unchecked to
// partial to checked and round again.
void SettingDockUI::execClickLinkAll_()
{
    // Partial counts as "tick all". From unchecked the click arrives here as partial and from
    // partial as checked, so both tick everything; from checked it arrives as unchecked and clears
    // everything.
    const bool all = ckb_link_all->checkState() != Qt::Unchecked;
    for (QCheckBox* box : m_linkBoxes)
        box->setChecked(all);
    // Replaces the partial state left by the click. Without this the box would claim a mixed
    // selection while all the others are ticked.
    ckb_link_all->setCheckState(all ? Qt::Checked : Qt::Unchecked);
}

// Ticks every file type except STL. Nothing is linked until execClickLinkFiles_ runs.
void SettingDockUI::execClickLinkDefault_()
{
    for (QCheckBox* box : m_linkBoxes)
        box->setChecked(true);
    ckb_link_stl->setChecked(false);
    // One box is off and the rest are on, so the partial state is set directly instead of
    // counting.
    ckb_link_all->setCheckState(Qt::PartiallyChecked);
}

void SettingDockUI::execClickLinkFiles_()
{
    // The links are written into this user's desktop settings: no administrator is needed, and
    // other users keep theirs.
    if (!MessageDialogUI::askConfirm(tr("文件类型只为当前用户关联，其他用户的关联保持不变，确定要关联吗？"), kMessageWarning,
                                     BtnOk, 0))
        return;
    // Native separators turn the slashes Qt uses into backslashes on Windows, the form that
    // desktop settings there expect.
    const QString program = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    QStringList failed;
    {
        // The block ends the linker's life before a result message opens, so it is not held while
        // a dialog waits for the user.
        FileTypeLinker linker(QStringLiteral("laminora"));
        // Boxes that are not ticked are passed too, and the linker receives the box itself. One
        // failure does not stop the others; the extensions that failed are collected for a single
        // message.
        for (QCheckBox* box : m_linkBoxes) {
            if (!linker.applyLink(box, program))
                failed << box->text();
        }
        linker.release();
    }
    if (failed.isEmpty()) {
        MessageDialogUI::showMessage(tr("所选文件类型已经关联"), kMessageInfo, 0);
        return;
    }
    MessageDialogUI::showMessage(tr("以下文件类型关联失败: %1").arg(failed.join(QStringLiteral(", "))), kMessageError, 0);
}

// Stores the location of an external tool for one of two buttons. A cancelled dialog returns an
// empty path and keeps the old value. No save call is made here.
void SettingDockUI::execClickEstage_()
{
    SprtSettings& sprt = SprtSettings::instance();
    if (sender() == btn_estg_cmd) {
        const QString path = gf_getOpenFileName(gf_fileFilter(QStringLiteral("e-StageCMD"), QStringLiteral("exe")));
        if (!path.isEmpty())
            sprt.estg_cmd = path;
    } else if (sender() == btn_estg_lib) {
        // The user picks the parameter file, but its folder is what gets stored.
        const QString path = gf_getOpenFileName(gf_fileFilter(QStringLiteral("e-Stage Parameter"), bvk::eStageParamName()));
        if (!path.isEmpty())
            sprt.estg_lib = gf_fileDir(path);
    }
}

// Keeps the dental version and variable layer thickness from being on together. Both boxes lead
// here, and an accepted change is stored and announced at once.
void SettingDockUI::execClickDental_(bool)
{
    if (ckb_dental->isChecked() && ckb_slc_multi->isChecked()) {
        // Unticks the box just clicked, which restores the pair as it was before. setChecked emits
        // no clicked signal, so this slot is not entered a second time.
        if (auto* box = qobject_cast<QCheckBox*>(sender()))
            box->setChecked(false);
        MessageDialogUI::showMessage(
            tr("%1不支持%2").arg(gf_bracketed(ckb_dental->text()), gf_bracketed(ckb_slc_multi->text())),
            kMessageError, 0);
        return;
    }
    // Both flags are written although only one can have changed; the other gets the value it
    // already shows.
    UiSettings::instance().dental = ckb_dental->isChecked();
    SliceSettings::instance().variableThickness = ckb_slc_multi->isChecked();
    emit syncUser();
}

// Runs for each change of the spin box, so the preview follows without Save. The range of 99 to
// 999 fits in int16_t.
void SettingDockUI::execChangePreviewSize_(int value)
{
    GlSettings::instance().prvw_size = int16_t(value);
    emit syncUser();
}

// Changes the slice cache folder and saves straight away. A cancelled dialog or a path with
// characters beyond ASCII leaves the old folder in place.
void SettingDockUI::execChangeBuffDir_()
{
    const QString folder = gf_getExistingDirectory();
    if (!gf_checkAsciiPath(folder))
        return;
    txt_buff_dir->setText(folder);
    BufferSettings::instance().setDir(folder);
    gf_saveAllSettings();
}

// Moves the parameter library to param.db in the chosen folder. The checks come before anything is
// removed, and the text field is updated only after the library has its new path.
void SettingDockUI::execChangeParamDir_()
{
    const QString folder = gf_getExistingDirectory();
    if (!gf_checkAsciiPath(folder))
        return;
    const QString path = gf_joinPath(folder, QStringLiteral("param"), QStringLiteral("db"));
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    // Overwriting the library in use would delete the open file while its sets stay in memory.
    if (sameFile(path, library->libraryPath())) {
        MessageDialogUI::showMessage(tr("所选文件夹中的参数库正在使用，请选择其他文件夹"), kMessageError, 0);
        return;
    }
    // The question appears only if the file exists. Declining skips just the removal: the library
    // path is still switched, to the file that is already there.
    if (gf_fileExists(path) &&
        MessageDialogUI::askConfirm(tr("目标文件夹下已经存在同名参数库文件，是否覆盖？"), kMessageWarning, BtnOk, 0))
        gf_removeFile(path);
    library->setLibraryPath(path);
    txt_lib_file->setText(path);
    gf_saveAllSettings();
}

void SettingDockUI::execChangeZipTool_()
{
    const QString path = gf_getOpenFileName(gf_fileFilter(QStringLiteral("7z"), QStringLiteral("exe")));
    if (path.isEmpty())
        return;
    txt_7z_exe->setText(path);
    BufferSettings::instance().exe_7z = path;
    gf_saveAllSettings();
}

// Brings back the automatically saved parameters once the user agrees. The question is built from
// the button's tooltip, so the two always use the same words.
void SettingDockUI::execClickRestore_()
{
    if (!MessageDialogUI::askConfirm(tr("确定要%1吗？").arg(btn_restore->toolTip()), kMessageWarning, BtnOk, 0))
        return;
    // Nothing is reloaded if the restore fails, so the widgets and the library keep their current
    // state.
    if (!gf_restoreFixedSettings())
        return;
    loadSettings();
    // The widgets cover only the settings; the parameter library keeps its sets in memory and has
    // to be told to read them again.
    bvk::ParamLibManager::instance()->reloadAll();
    gf_sendMessage(tr("参数配置已经恢复"), false);
}

// Only fills the text field. The folder reaches the settings when execClickSave_ reads it, unlike
// the cache and library folders.
void SettingDockUI::execChangeSaveDir_()
{
    const QString folder = gf_getExistingDirectory();
    if (!folder.isEmpty())
        txt_save_dir->setText(folder);
}

// Renews the texts when a translation is loaded, first those of the form and then those from the
// shared tables, the same order as in the constructor.
void SettingDockUI::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange) {
        retranslateForm();
        initTexts();
        return;
    }
    if (event->type() == QEvent::FontChange) {
        ensurePolished();
        return;
    }
    QWidget::changeEvent(event);
}
