/*
 * Builds a tool panel of six groups of functions from one static table, and runs whichever
 * function is showing. A group button selects a row of radio buttons, and a checked radio selects
 * the function page. The page stack holds bindings for one group at a time, so code that walks the
 * radios must bind a group first. Three pages belong to the tool itself and are run by page name,
 * while the others delegate to their panel object. Both the constructor and every show end in
 * execChangeType_, which sets the visible buttons, the panel height and the operation title.
 */
#include "ui/views/Function3dToolUI.h"

#include "foundation/WorkSettings.h"
#include "operations/Function3D.h"
#include "operations/MergePart3D.h"
#include "params/Parameter.h"
#include "scene/Layout3D.h"
#include "scene/OperationScene.h"
#include "scene/PartsManager.h"
#include "ui/kit/AutoProcessRun.h"
#include "ui/kit/ComboFills.h"
#include "ui/kit/FormWalkers.h"
#include "ui/kit/MessageDialogUI.h"
#include "ui/kit/StandardButtons.h"
#include "ui/kit/StyleSheets.h"
#include "ui/panels/Adjust3dFuncUI.h"
#include "ui/panels/Align3dFuncUI.h"
#include "ui/panels/Array3dFuncUI.h"
#include "ui/panels/Boolean3dFuncUI.h"
#include "ui/panels/Clip3dFuncUI.h"
#include "ui/panels/Count2dFuncUI.h"
#include "ui/panels/Create3dFuncUI.h"
#include "ui/panels/Drill3dFuncUI.h"
#include "ui/panels/Exfoliate3dFuncUI.h"
#include "ui/panels/Extract3dFuncUI.h"
#include "ui/panels/Fortify3dFuncUI.h"
#include "ui/panels/GeometryFuncUI.h"
#include "ui/panels/Hollow3dFuncUI.h"
#include "ui/panels/Label3dFuncUI.h"
#include "ui/panels/Measure3dFuncUI.h"
#include "ui/panels/Modify3dFuncUI.h"
#include "ui/panels/Packing3dFuncUI.h"
#include "ui/panels/PreviewFuncUI.h"
#include "ui/panels/Repair3dFuncUI.h"
#include "ui/panels/Scaffold3dFuncUI.h"
#include "ui/panels/Shoes3dFuncUI.h"
#include "ui/panels/Split3dFuncUI.h"
#include "ui/panels/Stretch3dFuncUI.h"
#include "ui/panels/StudyFuncUI.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/ToolFormParts.h"
#include "ui/views/ToolJobWait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <functional>

using bvk::Function3D;

namespace {

// Height that initStyles gives to the children of the button row, the menu and all stacked pages.
constexpr int kRowHeight = 30;

// The values are indexes into kShownOrder, kBindOrder, kGroupPages, the menu stack and the local
// button arrays, so a new group or another order must be applied to all of them together.
enum Group { GPlace, GGeom, GEdit, GMake, GBool, GCopy, GCount };

// One row of the page table, in stack order. title: a fixed form text; else fullTitle(func) or,
// with paramType set, the parameter type's name.
struct PageRow {
    // Object name of the page. page(), execClickOkay_ and runAutoStep find pages by this text, so
    // a rename must be repeated there.
    const char* page;
    std::function<FuncUI_Interface*()> make; // empty for the tool's own pages
    Group group;
    const char* radio;
    // Base name of a PNG in the icon resources; "xray" becomes ":/icons/xray.png".
    const char* icon;
    const char* title;
    int func;
    int paramType;
    // Key that openFunction searches for. It is unrelated to the row's position: the merge page
    // has id 36 but stack index 15.
    int id;
    // Initial radio state. One row per group is set, which gives every group a page to show when
    // it is first opened.
    bool checked;
};

// Gives the table a factory instead of a widget, so building the static table creates no panels.
// The panel starts without a parent and gets one when buildForm adds it to the stack.
template <class P>
std::function<FuncUI_Interface*()> panel()
{
    return [] { return new P(nullptr); };
}

// A row's position is also its index in m_ui.pages and in the function stack. Inserting or moving
// a row shifts the numbers used in kShownOrder and kBindOrder, which must then be updated. Append
// new rows to keep the existing numbers valid.
const std::vector<PageRow>& pageRows()
{
    // Built on the first call and shared afterwards. Titles are stored as marked source text and
    // translated in initTexts, so a later language change still takes effect.
    static const std::vector<PageRow> rows = {
        {"tab_place_adjust", panel<Adjust3dFuncUI>(), GPlace, "rdb_place_adjust", "part_minz",
         QT_TRANSLATE_NOOP("Function3dToolUI", "旋转调整"), 0, 0, 31, false},
        {"tab_place_hash", {}, GPlace, "rdb_place_hash", "part_rect",
         QT_TRANSLATE_NOOP("Function3dToolUI", "散列摆放"), 0, 0, 32, false},
        {"tab_place_pack", panel<Packing3dFuncUI>(), GPlace, "rdb_place_pack", "part_pack",
         QT_TRANSLATE_NOOP("Function3dToolUI", "自动排样"), 0, 0, 3, true},
        {"tab_place_scaffold", panel<Scaffold3dFuncUI>(), GPlace, "rdb_place_scaffold", "part_scaffold", nullptr,
         bvk::FUNC_SCAFFOLD, 0, 17, false},
        {"tab_place_align", panel<Align3dFuncUI>(), GPlace, "rdb_place_align", "part_place",
         QT_TRANSLATE_NOOP("Function3dToolUI", "对齐摆放"), 0, 0, 4, false},
        {"tab_geom_count", panel<Count2dFuncUI>(), GGeom, "rdb_geom_count", "part_count",
         QT_TRANSLATE_NOOP("Function3dToolUI", "统计个数"), 0, 0, 39, true},
        {"tab_geom_preview", panel<PreviewFuncUI>(), GGeom, "rdb_geom_preview", "xray",
         QT_TRANSLATE_NOOP("Function3dToolUI", "透视检查"), 0, 0, 38, false},
        {"tab_geom_collide", {}, GGeom, "rdb_geom_collide", "part_collide",
         QT_TRANSLATE_NOOP("Function3dToolUI", "碰撞检测"), 0, 0, 41, false},
        {"tab_geom_measure", panel<Measure3dFuncUI>(), GGeom, "rdb_geom_measure", "part_measure", nullptr,
         bvk::FUNC_MEASURE, 0, 12, false},
        {"tab_geom_detail", panel<GeometryFuncUI>(), GGeom, "rdb_geom_detail", "part_weight",
         QT_TRANSLATE_NOOP("Function3dToolUI", "预估质量"), 0, 0, 40, false},
        {"tab_make_clip", panel<Clip3dFuncUI>(), GMake, "rdb_make_clip", "part_sect", nullptr, bvk::FUNC_CLIP, 0, 7, false},
        {"tab_edit_repair", panel<Repair3dFuncUI>(), GEdit, "rdb_edit_repair", "part_repair", nullptr, bvk::FUNC_REPAIR,
         0, 14, true},
        {"tab_edit_stretch", panel<Stretch3dFuncUI>(), GEdit, "rdb_edit_stretch", "part_stretch", nullptr,
         bvk::FUNC_STRETCH, 0, 15, false},
        {"tab_edit_modify", panel<Modify3dFuncUI>(), GEdit, "rdb_edit_modify", "part_modify", nullptr, bvk::FUNC_MODIFY,
         0, 13, false},
        {"tab_make_create", panel<Create3dFuncUI>(), GMake, "rdb_make_create", "part_create",
         QT_TRANSLATE_NOOP("Function3dToolUI", "创建零件"), 0, 0, 35, true},
        {"tab_make_merge", {}, GMake, "rdb_make_merge", "part_merge",
         QT_TRANSLATE_NOOP("Function3dToolUI", "合并零件"), 0, 0, 36, false},
        {"tab_make_split", panel<Split3dFuncUI>(), GMake, "rdb_make_split", "part_spilt", nullptr, bvk::FUNC_SPLIT, 0, 18,
         false},
        {"tab_edit_hollow", panel<Hollow3dFuncUI>(), GEdit, "rdb_edit_hollow", "part_simplify", nullptr, 0,
         HollowMesh, 37, false},
        {"tab_edit_shoes", panel<Shoes3dFuncUI>(), GEdit, "rdb_edit_shoes", "edit_shoe", nullptr, 0, HollowShoes, 16,
         false},
        {"tab_bool_operate", panel<Boolean3dFuncUI>(), GBool, "rdb_bool_operate", "part_bool", nullptr,
         bvk::FUNC_BOOLEAN, 0, 6, false},
        {"tab_bool_exfoliate", panel<Exfoliate3dFuncUI>(), GBool, "rdb_bool_exfoliate", "part_exfoliate", nullptr,
         bvk::FUNC_EXFOLIATE, 0, 19, false},
        {"tab_bool_drill", panel<Drill3dFuncUI>(), GBool, "rdb_bool_drill", "part_hole", nullptr, bvk::FUNC_DRILL, 0, 8,
         false},
        {"tab_bool_label", panel<Label3dFuncUI>(), GBool, "rdb_bool_label", "part_label", nullptr, bvk::FUNC_LABEL, 0,
         11, false},
        {"tab_bool_fortify", panel<Fortify3dFuncUI>(), GBool, "rdb_bool_fortify", "part_rib", nullptr,
         bvk::FUNC_FORTIFY, 0, 10, true},
        {"tab_copy_array", panel<Array3dFuncUI>(), GCopy, "rdb_copy_array", "part_array", nullptr, bvk::FUNC_ARRAY, 0, 5,
         true},
        {"tab_copy_mirror", panel<Mirror3dFuncUI>(), GCopy, "rdb_copy_mirror", "mirror",
         QT_TRANSLATE_NOOP("Function3dToolUI", "镜像复制"), 0, 0, 33, false},
        {"tab_copy_extract", panel<Extract3dFuncUI>(), GCopy, "rdb_copy_extract", "part_extract", nullptr,
         bvk::FUNC_EXTRACT, 0, 9, false},
        {"tab_copy_study", panel<StudyFuncUI>(), GCopy, "rdb_copy_study", "param_array",
         QT_TRANSLATE_NOOP("Function3dToolUI", "参数测试"), 0, 0, 34, false},
    };
    return rows;
}

// Stack indexes of each group's radio buttons, left to right on the group page.
const std::vector<int> kShownOrder[GCount] = {
    {2, 0, 1, 4, 3}, {5, 8, 6, 9, 7}, {11, 12, 13, 17, 18}, {14, 15, 16, 10}, {23, 22, 19, 21, 20}, {24, 25, 26, 27},
};
// Stack indexes of each group in binding order: the first checked one wins.
const std::vector<int> kBindOrder[GCount] = {
    {0, 4, 1, 2, 3}, {5, 9, 8, 6, 7}, {17, 18, 11, 12, 13}, {14, 15, 16, 10}, {21, 22, 19, 23, 20}, {24, 25, 26, 27},
};

// Each name must be "tab_" plus the group button's name without "btn_", because the constructor
// derives the page from the button.
const char* const kGroupPages[GCount] = {"tab_place", "tab_geom", "tab_edit", "tab_make", "tab_bool", "tab_copy"};

// A named layout on owner with its spacing and margins.
template <class L>
L* namedLayout(QWidget* owner, const char* name, int spacing, const QMargins& margins)
{
    // Passing the owner to the constructor installs the layout on it, so an owner can be given one
    // such layout.
    auto* layout = new L(owner);
    layout->setObjectName(QLatin1String(name));
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

} // namespace

// The order matters: the group pages must be bound before initStyles and initConnects, which walk
// those bindings, and the slots must be connected before the first clicked signal is emitted.
Function3dToolUI::Function3dToolUI(QWidget* parent) : ToolUI_Interface(parent)
{
    buildForm();
    m_wait = new ToolJobWait(this);
    // Pairs each group button with its page by name: "btn_make" loses four characters, leaving
    // "make", and the lookup is for "tab_make".
    for (QPushButton* b : {m_ui.btn_bool, m_ui.btn_edit, m_ui.btn_geom, m_ui.btn_make, m_ui.btn_place, m_ui.btn_copy})
        StackWidgetUI::bindPage(m_ui.stkw_menu, b, m_ui.stkw_menu->findChild<QWidget*>(
                                                       QLatin1String("tab_") + b->objectName().mid(4)));
    initTexts();
    initStyles();
    initConnects();
    // Emitting the signal runs execChangeMenu_ with the place button as sender, without the toggle
    // that click() would make on a checkable button.
    emit m_ui.btn_place->clicked(false);
    // Both menus start hidden. Hidden buttons still respond to click(), so openFunction and
    // runAutoStep can switch pages without showing them.
    m_ui.wgt_menu->hide();
    m_ui.gpb_menu->hide();
}

Function3dToolUI::~Function3dToolUI() = default;

// Stacks the menu, the group pages, the function pages and the button row from top to bottom. The
// group pages must exist before the table loop, because each radio is created as a child of its
// group's page.
void Function3dToolUI::buildForm()
{
    auto* column = namedLayout<QVBoxLayout>(this, "verticalLayout", 5, QMargins(5, 5, 5, 5));

    m_ui.wgt_menu = gf_namedChild<QWidget>(this, "wgt_menu");
    auto* grid = namedLayout<QGridLayout>(m_ui.wgt_menu, "gridLayout_3", 5, QMargins(0, 0, 0, 0));
    m_ui.btn_place = gf_namedChild<QPushButton>(m_ui.wgt_menu, "btn_place");
    m_ui.btn_bool = gf_namedChild<QPushButton>(m_ui.wgt_menu, "btn_bool");
    m_ui.btn_copy = gf_namedChild<QPushButton>(m_ui.wgt_menu, "btn_copy");
    m_ui.btn_make = gf_namedChild<QPushButton>(m_ui.wgt_menu, "btn_make");
    m_ui.btn_edit = gf_namedChild<QPushButton>(m_ui.wgt_menu, "btn_edit");
    m_ui.btn_geom = gf_namedChild<QPushButton>(m_ui.wgt_menu, "btn_geom");
    grid->addWidget(m_ui.btn_place, 0, 0);
    grid->addWidget(m_ui.btn_bool, 0, 1);
    grid->addWidget(m_ui.btn_copy, 0, 2);
    grid->addWidget(m_ui.btn_make, 1, 0);
    grid->addWidget(m_ui.btn_edit, 1, 1);
    grid->addWidget(m_ui.btn_geom, 1, 2);
    column->addWidget(m_ui.wgt_menu);

    m_ui.gpb_menu = gf_namedChild<QGroupBox>(this, "gpb_menu");
    auto* menuColumn = namedLayout<QVBoxLayout>(m_ui.gpb_menu, "verticalLayout_3", 0, QMargins(3, 5, 3, 5));
    m_ui.stkw_menu = gf_namedChild<StackWidgetUI>(m_ui.gpb_menu, "stkw_menu");
    menuColumn->addWidget(m_ui.stkw_menu);
    column->addWidget(m_ui.gpb_menu);
    // Kept until the radios exist; they are added to these rows only after the table loop.
    QHBoxLayout* groupRows[GCount] = {};
    for (int g = 0; g < GCount; ++g) {
        // Created without a parent; adding it to the stack below makes the stack its owner.
        auto* page = gf_namedChild<QWidget>(nullptr, kGroupPages[g]);
        groupRows[g] = new QHBoxLayout(page);
        groupRows[g]->setSpacing(5);
        m_ui.stkw_menu->addWidget(page);
    }
    m_ui.stkw_menu->setCurrentIndex(1);

    m_ui.gpb_func = gf_namedChild<QGroupBox>(this, "gpb_func");
    auto* funcColumn = namedLayout<QVBoxLayout>(m_ui.gpb_func, "verticalLayout_2", 0, QMargins(3, 3, 3, 3));
    m_ui.stkw_funcs = gf_namedChild<StackWidgetUI>(m_ui.gpb_func, "stkw_funcs");
    funcColumn->addWidget(m_ui.stkw_funcs);
    column->addWidget(m_ui.gpb_func);

    // Adds one stack page, one radio and one Page entry per row, all at the same index. Code
    // elsewhere relies on these three staying aligned.
    for (const PageRow& row : pageRows()) {
        Page p;
        // For the tool's own pages p.panel is left unset, and currentPanel then reports that there
        // is no panel to delegate to.
        if (row.make) {
            p.panel = row.make();
            p.panel->setObjectName(QLatin1String(row.page));
            p.page = p.panel;
        } else {
            p.page = gf_namedChild<QWidget>(nullptr, row.page);
        }
        m_ui.stkw_funcs->addWidget(p.page);
        // Radios with the same parent exclude each other, so parenting them to the group page
        // keeps one choice per group and lets each group remember its own.
        p.radio = gf_namedChild<QRadioButton>(m_ui.stkw_menu->widget(row.group), row.radio);
        p.radio->setIcon(QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(row.icon))));
        p.radio->setChecked(row.checked);
        m_ui.pages.push_back(p);
    }
    // Lays out the radios in display order, which differs from table order. The place group's {2,
    // 0, 1, 4, 3} shows packing, adjust, hash, align and scaffold.
    for (int g = 0; g < GCount; ++g)
        for (int index : kShownOrder[g])
            groupRows[g]->addWidget(m_ui.pages[size_t(index)].radio);

    // The three pages of the tool's own.
    auto* hash = new QHBoxLayout(page(QStringLiteral("tab_place_hash")));
    hash->setObjectName(QStringLiteral("horizontalLayout_9"));
    m_ui.lbl_mm = gf_namedChild<QLabel>(hash->parentWidget(), "lbl_mm");
    m_ui.spb_hash_dist = gf_namedChild<QDoubleSpinBox>(hash->parentWidget(), "spb_hash_dist");
    m_ui.spb_hash_dist->setDecimals(1);
    m_ui.spb_hash_dist->setValue(5.0);
    hash->addWidget(m_ui.lbl_mm);
    hash->addWidget(m_ui.spb_hash_dist, 1);

    auto* collide = new QHBoxLayout(page(QStringLiteral("tab_geom_collide")));
    collide->setObjectName(QStringLiteral("horizontalLayout_12"));
    m_ui.lbl_mm_2 = gf_namedChild<QLabel>(collide->parentWidget(), "lbl_mm_2");
    m_ui.spb_collide_err = gf_namedChild<QDoubleSpinBox>(collide->parentWidget(), "spb_collide_err");
    m_ui.spb_collide_err->setDecimals(1);
    // Set before the value because the box clamps to its range. The collision check therefore
    // receives a tolerance from 0.1 to 0.9 and never zero.
    m_ui.spb_collide_err->setRange(0.1, 0.9);
    m_ui.spb_collide_err->setValue(0.2);
    collide->addWidget(m_ui.lbl_mm_2);
    collide->addWidget(m_ui.spb_collide_err);

    auto* merge = new QHBoxLayout(page(QStringLiteral("tab_make_merge")));
    merge->setObjectName(QStringLiteral("horizontalLayout_10"));
    merge->addWidget(gf_namedChild<QLabel>(merge->parentWidget(), "label_6"));
    m_ui.cmb_merge_option = gf_namedChild<QComboBox>(merge->parentWidget(), "cmb_merge_option");
    merge->addWidget(m_ui.cmb_merge_option);

    m_ui.wgt_btns = gf_namedChild<QWidget>(this, "wgt_btns");
    auto* buttons = namedLayout<QHBoxLayout>(m_ui.wgt_btns, "horizontalLayout_7", 5, QMargins(0, 0, 0, 0));
    m_ui.ckb_backup = gf_namedChild<QCheckBox>(m_ui.wgt_btns, "ckb_backup");
    buttons->addWidget(m_ui.ckb_backup);
    // The label takes all spare width through its stretch of 1, which keeps the backup box at the
    // left and the buttons at the right.
    buttons->addWidget(gf_namedChild<QLabel>(m_ui.wgt_btns, "label"), 1);
    m_ui.btn_update = gf_namedChild<QPushButton>(m_ui.wgt_btns, "btn_update");
    m_ui.btn_okay = gf_namedChild<QPushButton>(m_ui.wgt_btns, "btn_okay");
    m_ui.btn_cancel = gf_namedChild<QPushButton>(m_ui.wgt_btns, "btn_cancel");
    m_ui.btn_close = gf_namedChild<QPushButton>(m_ui.wgt_btns, "btn_close");
    for (QPushButton* b : {m_ui.btn_update, m_ui.btn_okay, m_ui.btn_cancel, m_ui.btn_close})
        buttons->addWidget(b);
    column->addWidget(m_ui.wgt_btns);
}

// Finds a page by the object name given in the table, or returns null. It works only after the
// table loop of buildForm has filled m_ui.pages.
QWidget* Function3dToolUI::page(const QString& name) const
{
    for (const Page& p : m_ui.pages)
        if (p.page->objectName() == name)
            return p.page;
    return nullptr;
}

// Runs at construction and again on each language change, so everything in it has to be
// repeatable.
void Function3dToolUI::initTexts()
{
    ComboItemMap scopes;
    gf_supportScopeOptions(scopes);
    gf_fillComboFromMap(m_ui.cmb_merge_option, scopes, -1, false);
    m_ui.lbl_mm->setText(tr("间隔距离"));
    m_ui.lbl_mm_2->setText(tr("检测误差"));
    gf_setUnitLabel(m_ui.lbl_mm, 6);
    gf_setUnitLabel(m_ui.lbl_mm_2, 6);
    m_ui.ckb_backup->setText(tr("备份零件"));
    if (auto* label = page(QStringLiteral("tab_make_merge"))->findChild<QLabel*>(QStringLiteral("label_6")))
        label->setText(tr("选择合并对象"));
    gf_setupButton(m_ui.btn_update, BtnUpdate, 24, true);
    gf_setupButton(m_ui.btn_okay, BtnOk, 24, true);
    gf_setupButton(m_ui.btn_cancel, BtnCancel, 0, true);
    gf_setupButton(m_ui.btn_close, BtnClose, 0, true);
    const std::vector<PageRow>& rows = pageRows();
    // The same index addresses the row and its page. A fixed title wins, then a non-zero parameter
    // type, and otherwise the title comes from the function id.
    for (size_t i = 0; i < rows.size(); ++i) {
        const PageRow& row = rows[i];
        QString title;
        if (row.title != nullptr)
            title = tr(row.title);
        else if (row.paramType != 0)
            title = gf_paramTypeName(row.paramType);
        else
            title = Function3D::fullTitle(row.func);
        // This tooltip is more than a hint: execChangeType_ copies it as the title of the current
        // operation.
        m_ui.pages[i].radio->setToolTip(title);
    }
    gf_setChildTooltips(m_ui.wgt_menu);
    gf_setChildTooltips(m_ui.gpb_func);
    gf_setChildTooltips(m_ui.wgt_btns);
}

void Function3dToolUI::initStyles()
{
    gf_setChildHeights(m_ui.wgt_btns, kRowHeight);
    gf_setChildHeights(m_ui.wgt_menu, kRowHeight);
    for (int i = 0; i < m_ui.stkw_menu->count(); ++i)
        gf_setChildHeights(m_ui.stkw_menu->widget(i), kRowHeight);
    for (int i = 0; i < m_ui.stkw_funcs->count(); ++i)
        gf_setChildHeights(m_ui.stkw_funcs->widget(i), kRowHeight);
    m_ui.gpb_func->setStyleSheet(gf_groupBoxStyleSheet(0));
    m_ui.gpb_menu->setStyleSheet(gf_groupBoxStyleSheet(0));
    // Binding each group in turn is what lets the inner loop reach all radios. The last group
    // stays bound afterwards, until execChangeType_ binds the checked one.
    for (const StackWidgetUI::Binding& g : m_ui.stkw_menu->bindings()) {
        g.first->setIconSize(QSize(16, 16));
        g.first->setCheckable(true);
        bindMenuPages(g.first);
        for (const StackWidgetUI::Binding& f : m_ui.stkw_funcs->bindings())
            f.first->setIconSize(QSize(28, 28));
    }
}

// Must run once only, since a second run would connect every slot twice. The signal is clicked, so
// changing a check state from code does not switch pages.
void Function3dToolUI::initConnects()
{
    for (const StackWidgetUI::Binding& g : m_ui.stkw_menu->bindings()) {
        connect(g.first, &QAbstractButton::clicked, this, &Function3dToolUI::execChangeMenu_);
        bindMenuPages(g.first);
        for (const StackWidgetUI::Binding& f : m_ui.stkw_funcs->bindings())
            connect(f.first, &QAbstractButton::clicked, this, &Function3dToolUI::execChangeType_);
    }
    connect(m_ui.btn_update, &QPushButton::clicked, this, &Function3dToolUI::execClickUpdate_);
    connect(m_ui.btn_okay, &QPushButton::clicked, this, &Function3dToolUI::execClickOkay_);
    connect(m_ui.btn_cancel, &QPushButton::clicked, this, &Function3dToolUI::resetTool);
    connect(m_ui.btn_close, &QPushButton::clicked, this, &Function3dToolUI::toggleTool);
}

// Replaces the bindings of the function stack with the pages of one group, in kBindOrder. With
// null or an unknown button the stack is left without bindings.
void Function3dToolUI::bindMenuPages(QAbstractButton* group)
{
    m_ui.stkw_funcs->clearBindings();
    // Listed in the order of the Group values, because the position found here selects the row of
    // kBindOrder.
    const QAbstractButton* groups[GCount] = {m_ui.btn_place, m_ui.btn_geom, m_ui.btn_edit,
                                             m_ui.btn_make,  m_ui.btn_bool, m_ui.btn_copy};
    for (int g = 0; g < GCount; ++g)
        if (groups[g] == group)
            for (int index : kBindOrder[g])
                StackWidgetUI::bindPage(m_ui.stkw_funcs, m_ui.pages[size_t(index)].radio,
                                        m_ui.pages[size_t(index)].page);
}

// The first checked group button in binding order, or null when none is checked.
QAbstractButton* Function3dToolUI::checkedGroup() const
{
    for (const StackWidgetUI::Binding& g : m_ui.stkw_menu->bindings())
        if (g.first->isChecked())
            return g.first;
    return nullptr;
}

// The panel behind the visible page, or null for the tool's own pages and for an empty stack;
// callers must handle null.
FuncUI_Interface* Function3dToolUI::currentPanel() const
{
    QWidget* shown = m_ui.stkw_funcs->currentWidget();
    for (const Page& p : m_ui.pages)
        if (p.page == shown)
            return p.panel;
    return nullptr;
}

// Height of the visible page plus 60 for the rest of the tool: a page hint of 100 gives 160, and
// an empty stack gives 60.
int Function3dToolUI::fixedHeight() const
{
    const QWidget* shown = m_ui.stkw_funcs->currentWidget();
    return (shown ? shown->sizeHint().height() : 0) + 60;
}

QIcon Function3dToolUI::currentIcon() const
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QStringLiteral("3d_tool")));
}

// Affects panels only; on the tool's own pages nothing happens and the view is not updated.
void Function3dToolUI::resetTool()
{
    if (FuncUI_Interface* panel = currentPanel()) {
        panel->reset();
        updateLayoutView(false);
    }
}

// Depends on sender(), so it has to be reached through a button's signal. Called directly, it
// would mark the buttons against a null sender.
void Function3dToolUI::execChangeMenu_()
{
    const QObject* from = sender();
    for (const StackWidgetUI::Binding& g : m_ui.stkw_menu->bindings())
        gf_markFoldButton(g.first, from);
    if (QWidget* groupPage = m_ui.stkw_menu->checkedPage())
        m_ui.stkw_menu->setCurrentWidget(groupPage);
    execChangeType_();
}

// Brings the tool in line with the checked group and radio, then activates the page. It is also
// called when nothing was clicked, as on every show, so it must tolerate being repeated.
void Function3dToolUI::execChangeType_()
{
    // Needed before the loop, since the stack may still hold the bindings of another group. If no
    // group is checked, the loop finds nothing and the current page stays.
    bindMenuPages(checkedGroup());
    for (const StackWidgetUI::Binding& f : m_ui.stkw_funcs->bindings()) {
        if (!f.first->isChecked())
            continue;
        m_ui.stkw_funcs->setCurrentWidget(f.second);
        announce(f.first);
        bvk::OperationState::instance().title = f.first->toolTip();
        break;
    }
    QWidget* shown = m_ui.stkw_funcs->currentWidget();
    if (shown == nullptr)
        return;
    if (FuncUI_Interface* panel = currentPanel()) {
        const bool update = panel->hasUpdate();
        const bool okay = panel->hasOkay();
        const bool cancel = panel->hasCancel();
        const bool backup = panel->hasBackup();
        m_ui.btn_update->setVisible(update);
        m_ui.btn_okay->setVisible(okay);
        m_ui.btn_cancel->setVisible(cancel);
        m_ui.ckb_backup->setVisible(backup);
        // Close takes the place of Cancel, so exactly one of the two is offered for a panel.
        m_ui.btn_close->setVisible(!cancel);
        panel->activate();
    } else {
        m_ui.btn_okay->setVisible(true);
        m_ui.btn_update->setVisible(false);
        m_ui.btn_cancel->setVisible(false);
        m_ui.btn_close->setVisible(true);
        m_ui.ckb_backup->setVisible(shown->objectName() == QLatin1String("tab_make_merge"));
        // The tool's own pages have no panel to take over, so an operation left active by the
        // previous page is ended here.
        if (bvk::currentOperationType != 0)
            Function3D::endFunction();
    }
    // The group box follows the page: a hint of 80 gives a fixed height of 92. Without this the
    // box would keep the height of the page shown before.
    m_ui.gpb_func->setFixedHeight(shown->sizeHint().height() + 12);
    shown->updateGeometry();
    updateLayoutView(true);
}

// Handles the tool's own pages by object name first, then passes any other page to its panel. A
// new page without a panel needs its own branch here, or Okay does nothing on it.
void Function3dToolUI::execClickOkay_()
{
    QWidget* shown = m_ui.stkw_funcs->currentWidget();
    if (shown == nullptr)
        return;
    const QString name = shown->objectName();
    if (name == QLatin1String("tab_place_hash")) {
        std::vector<bvk::Part3D*> parts;
        bvk::PartsManager::listParts(parts, 50);
        bvk::Layout3D::instance()->arrangeInRows(parts, float(m_ui.spb_hash_dist->value()), true);
    } else if (name == QLatin1String("tab_make_merge")) {
        bvk::MergePart3D* merge = bvk::MergePart3D::instance();
        // The second entry maps to 3 and everything else to 1, including index -1 when nothing is
        // selected.
        merge->option = m_ui.cmb_merge_option->currentIndex() == 1 ? 3 : 1;
        merge->execute(false);
    } else if (name == QLatin1String("tab_geom_collide")) {
        QString message;
        // detectCollisions fills the message when it returns true; otherwise a fixed text reports
        // that nothing was found.
        if (bvk::Layout3D::instance()->detectCollisions(message, float(m_ui.spb_collide_err->value())))
            MessageDialogUI::showMessage(message, 2, 0);
        else
            MessageDialogUI::showMessage(tr("未检测到碰撞干涉"), 0, 0);
    } else if (FuncUI_Interface* panel = currentPanel()) {
        panel->execute(m_ui.ckb_backup->isChecked());
    }
}

void Function3dToolUI::execClickUpdate_()
{
    if (FuncUI_Interface* panel = currentPanel())
        panel->refresh();
}

// Opens a function by its table id as if the user had clicked it: id 36 finds row 15 in the make
// group, then clicks btn_make and the merge radio. An unknown id changes nothing.
void Function3dToolUI::openFunction(int id)
{
    const QAbstractButton* groups[GCount] = {m_ui.btn_place, m_ui.btn_geom, m_ui.btn_edit,
                                             m_ui.btn_make,  m_ui.btn_bool, m_ui.btn_copy};
    const std::vector<PageRow>& rows = pageRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id != id)
            continue;
        // The group goes first, because the radio's handler looks only at the pages of the checked
        // group. The array is const for comparison elsewhere, while the buttons themselves are
        // not.
        const_cast<QAbstractButton*>(groups[rows[i].group])->click();
        m_ui.pages[i].radio->click();
        return;
    }
}

// Runs the split panel directly, without switching to its page and without reading the backup box.
void Function3dToolUI::splitPickedParts()
{
    if (auto* split = qobject_cast<FuncUI_Interface*>(page(QStringLiteral("tab_make_split"))))
        split->execute(false);
}

// Performs at most one step of the automatic process per call, chosen by the step number and its
// option flags, by driving the same buttons a user would press.
void Function3dToolUI::runAutoStep()
{
    const DentSettings& dent = AutoProcessRun::state();
    // Copied before any click, so the branch taken cannot change if a handler alters the shared
    // state.
    const int step = dent.step;
    // Clicks the group before the radio for the same reason as openFunction. A page name that is
    // not in the table leaves the group's own choice in place.
    auto choose = [this](QPushButton* group, const char* pageName) {
        group->click();
        for (const Page& p : m_ui.pages)
            if (p.page->objectName() == QLatin1String(pageName))
                p.radio->click();
    };
    if (dent.exec_layt) {
        if (step == 2 && (dent.turn_part || dent.rot_minZ)) {
            // The options are loaded before the page is opened and Okay pressed, so the run uses
            // them. The cast gives null if the page is missing or of another type, and loading is
            // then skipped.
            if (auto* adjust = qobject_cast<Adjust3dFuncUI*>(page(QStringLiteral("tab_place_adjust"))))
                adjust->loadAutoOptions();
            choose(m_ui.btn_place, "tab_place_adjust");
            m_ui.btn_okay->click();
        } else if (step == 3 && dent.split_shell) {
            choose(m_ui.btn_make, "tab_make_split");
            // Selected after the page switch and before Okay, so the selection is in place when
            // the split starts.
            bvk::Layout3D::instance()->selectPart(0, true);
            m_ui.btn_okay->click();
        } else if (step == 4 && dent.fix_mesh) {
            choose(m_ui.btn_edit, "tab_edit_repair");
            m_ui.btn_okay->click();
        }
    }
    if (dent.exec_pack && step == 5) {
        if (auto* pack = qobject_cast<Packing3dFuncUI*>(page(QStringLiteral("tab_place_pack"))))
            pack->resetFlat();
        choose(m_ui.btn_place, "tab_place_pack");
        m_ui.btn_okay->click();
    }
    // Emitted even when no step matched or its option was off, so a listener that waits for it can
    // still move on.
    emit autoProcDone();
}

// Cancels the wait begun by hideEvent before activating the page; otherwise that delayed ending
// could close the function just started.
void Function3dToolUI::showEvent(QShowEvent* event)
{
    m_wait->cancel();
    event->accept();
    execChangeType_();
}

// Ending the function is handed to the wait object instead of being done here. Showing the tool
// again calls cancel on that object.
void Function3dToolUI::hideEvent(QHideEvent* event)
{
    event->accept();
    m_wait->endWhenIdle([] {
        // Read when the callback runs, and before endFunction, so the clip test does not depend on
        // what endFunction leaves in the global.
        const int type = bvk::currentOperationType;
        Function3D::endFunction();
        if (type == bvk::FUNC_CLIP)
            updatePreviewView(true);
    });
}

void Function3dToolUI::changeEvent(QEvent* event)
{
    switch (event->type()) {
    // Texts are set in code, so they must be set again here; this also renews the radio tooltips
    // that serve as operation titles.
    case QEvent::LanguageChange: initTexts(); break;
    case QEvent::FontChange: ensurePolished(); break;
    default: QWidget::changeEvent(event); break;
    }
}
