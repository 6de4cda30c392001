// The main window's command surface: the actions and menus of the head bar, the tool-menu strip
// with its command codes, the three text passes and where every action and button leads.

#include "MainWindowHarness.h"

#include "../ui/kit/HostDriver.h"

#include "params/Parameter.h"
#include "slicing/Slicer2D.h"
#include "ui/kit/AboutDialogUI.h"
#include "ui/kit/ContactDialogUI.h"
#include "ui/kit/KitIcons.h"
#include "ui/kit/LicenseDialogUI.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/MenuToolButtonUI.h"

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <vector>

using namespace app_test;

namespace {

// Renders the icon at a fixed 24 by 24 so that two icons loaded separately can be compared by
// their pixels; their cache keys would differ even for the same picture.
QImage iconImage(const QIcon& icon)
{
    return icon.pixmap(QSize(24, 24)).toImage();
}

// The icon file of the program's resources under name (a missing picture gives a null icon).
QImage resourceIcon(const char* name)
{
    return iconImage(QIcon(gf_iconResource(QLatin1String(name))));
}

// Object names of a menu's entries, "|" for a bar.
QStringList entryNames(const QMenu* menu)
{
    // An entry that opens a submenu is listed under the submenu's object name, since the action
    // standing for it is made by QMenu and is not the one the form names.
    QStringList names;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            names << QStringLiteral("|");
        else
            names << (a->menu() ? a->menu()->objectName() : a->objectName());
    }
    return names;
}

// One expected action of the window. The order of the rows matters as well: the names are compared
// as a list with the window's children, so a new action needs its row at the place where it is
// created.
struct ActionRow {
    const char* name;
    const char* shortcut;
    int check; // -1 not checkable, 0 unchecked, 1 checked
    const char* icon; // null: given by a pass, not by the form
};

// In creation order.
const ActionRow kActions[] = {
    {"actn_file_open", "Ctrl+O", -1, "file_open"},   {"actn_file_save", "Ctrl+S", -1, "file_save"},
    {"actn_save_part", "", -1, "part_3d"},           {"actn_save_slice", "", -1, "param_slice"},
    {"actn_preference", "", -1, "setting"},          {"actn_close", "Esc", -1, "close"},
    {"actn_about", "", -1, "information"},           {"actn_contact", "", -1, "contact_us"},
    {"actn_update", "", -1, "update"},               {"actn_manual", "", -1, "user_manual"},
    {"actn_param_bench", "", -1, nullptr},           {"actn_param_device", "", -1, nullptr},
    {"actn_param_pkflat", "", -1, nullptr},          {"actn_param_rebar", "", -1, nullptr},
    {"actn_param_truss", "", -1, nullptr},           {"actn_param_timing", "", -1, nullptr},
    {"actn_param_material", "", -1, nullptr},        {"actn_param_slice", "", -1, nullptr},
    {"actn_param_hollow", "", -1, nullptr},          {"actn_param_stick", "", -1, nullptr},
    {"actn_undo", "Ctrl+Z", -1, "undo"},             {"actn_redo", "Ctrl+Y", -1, "redo"},
    {"actn_load_buff", "", -1, "load"},              {"actn_clean_buff", "", -1, "clear"},
    {"actn_show_axis", "", 1, "xyz"},                {"actn_show_ruler", "", 1, "part_measure"},
    {"actn_show_jump", "", 0, "path_jump"},          {"actn_show_mark", "", 0, "path_mark"},
    {"actn_show_viewGL", "", 0, "xray"},             {"actn_param_pknest", "", -1, nullptr},
    {"actn_param_treed", "", -1, nullptr},           {"actn_param_netty", "", -1, nullptr},
    {"actn_param_shoes", "", -1, nullptr},           {"actn_param_scaffold", "", -1, nullptr},
    {"actn_param_dlp_goo", "", -1, nullptr},         {"actn_license", "", -1, "open_source"},
};

// The code is held as a number here, but the widgets carry it as decimal text in whatsThis, so the
// tests convert it before they compare: 82 becomes "82".
struct StripRow {
    int code;
    const char* text;
    const char* icon;
};

// Each menu button's entries in order.
const struct {
    // Object name of the menu button. The order of its entries counts, because the first one is
    // also what the button's face shows and runs.
    const char* menu;
    std::vector<StripRow> entries;
} kStripMenus[] = {
    {"cmb_sprt_menu", {{82, "桁架", "truss_suprt"}, {83, "树形", "tree_suprt"}, {84, "网络", "grid_suprt"},
                       {85, "外部", "e_stage"}}},
    {"cmb_place_menu", {{31, "翻转", "part_minz"}, {32, "散列", "part_rect"}, {4, "对齐", "part_place"},
                        {17, "支架", "part_scaffold"}}},
    {"cmb_bool_menu", {{11, "标签", "part_label"}, {6, "布尔", "part_bool"}, {8, "打孔", "part_hole"},
                       {19, "剥离", "part_exfoliate"}}},
    {"cmb_copy_menu", {{33, "镜像", "mirror"}, {9, "抽取", "part_extract"}, {34, "参数", "param_array"}}},
    {"cmb_make_menu", {{18, "分裂", "part_spilt"}, {36, "合并", "part_merge"}, {7, "裁剪", "part_sect"}}},
    {"cmb_edit_menu", {{15, "拉伸", "part_stretch"}, {13, "修改", "part_modify"}, {37, "镂空", "part_simplify"},
                       {16, "鞋模", "edit_shoe"}}},
    {"cmb_geom_menu", {{38, "透视", "xray"}, {39, "计数", "part_count"}, {40, "属性", "part_weight"},
                       {41, "碰撞", "part_collide"}}},
};

// Buttons with a single command and no menu. No code occurs twice in this table and kStripMenus
// taken together, which is needed because all of these commands end in one slot and are told apart
// by the code.
const struct {
    const char* button;
    StripRow row;
} kStripButtons[] = {
    {"btn_trfm_move", {71, "平移", "3d_move"}},         {"btn_trfm_rotate", {72, "旋转", "3d_rotate"}},
    {"btn_trfm_scale", {73, "缩放", "3d_scale"}},       {"btn_sprt_stick", {81, "立柱", "support"}},
    {"btn_place_packing", {3, "排样", "part_pack"}},    {"btn_bool_fortify", {10, "拉杆", "part_rib"}},
    {"btn_copy_array", {5, "阵列", "part_array"}},      {"btn_make_create", {35, "创建", "part_create"}},
    {"btn_edit_repair", {14, "修复", "part_repair"}},   {"btn_geom_measure", {12, "测量", "part_measure"}},
};

// The parameter actions with their types, texts and icon names.
const struct {
    // The type cannot be taken from the row's position: the types run from 0 to 14 and then go to
    // 16, so the last row, at index 15, has type 16.
    const char* action;
    int type;
    const char* text;
    const char* icon;
} kParamActions[] = {
    {"actn_param_bench", 0, "基板平台", "part_group"},     {"actn_param_pkflat", 1, "扁平排样", "part_pack"},
    {"actn_param_pknest", 2, "嵌套排样", "part_nest"},     {"actn_param_rebar", 3, "加强拉杆", "part_rib"},
    {"actn_param_stick", 4, "立柱支撑", "support"},        {"actn_param_truss", 5, "桁架支撑", "truss_suprt"},
    {"actn_param_treed", 6, "树形支撑", "tree_suprt"},     {"actn_param_netty", 7, "网络支撑", "grid_suprt"},
    {"actn_param_material", 8, "粉末材料", "material"},    {"actn_param_slice", 9, "切片规划", "param_slice"},
    {"actn_param_device", 10, "设备环境", "param_device"}, {"actn_param_hollow", 11, "网格镂空", "part_simplify"},
    {"actn_param_shoes", 12, "鞋模镂空", "edit_shoe"},     {"actn_param_scaffold", 13, "齿科支架", "part_scaffold"},
    {"actn_param_dlp_goo", 14, "数字光刻", "param_dlp"},   {"actn_param_timing", 16, "时间预估", "timer"},
};

// Adds to the window fixture a lookup of actions by name and a key press that can set off
// shortcuts. Both work on m_window, so a test has to call build() before it uses them.
class MenusActions : public MainWindowTest {
protected:
    QAction* action(const char* name) const { return child<QAction>(name); }

    // Presses a key combination on the window the way a user does: it must be the active one.
    void press(int key, Qt::KeyboardModifiers mods)
    {
        // Qt matches a window shortcut only while its window is active; without this line the key
        // would reach the window but not the action.
        QApplication::setActiveWindow(m_window.get());
        // keyClick sends the press and the release. The cast is needed because the tables keep
        // their keys as plain int.
        QTest::keyClick(m_window.get(), static_cast<Qt::Key>(key), mods);
    }
};

} // namespace

TEST_F(MenusActions, ActionsCarryTheirIconsShortcutsAndChecksAndStayEnabled)
{
    LaminoraUI* window = build();
    QStringList created;
    // Direct children come in the order of their creation, which is what kActions lists. Actions
    // that belong to other widgets are left out by the search option, and the prefix drops those
    // with other names.
    for (QAction* a : window->findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (a->objectName().startsWith(QLatin1String("actn_")))
            created << a->objectName();
    }
    QStringList expected;
    for (const ActionRow& row : kActions)
        expected << QLatin1String(row.name);
    // A comparison of the whole lists: an extra, missing or moved action fails here, before the
    // details of the rows are looked at.
    EXPECT_EQ(created, expected);
    for (const ActionRow& row : kActions) {
        SCOPED_TRACE(row.name);
        QAction* a = action(row.name);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->parent(), window);
        // An empty text gives an empty key sequence, so rows with "" demand that the action has no
        // shortcut.
        EXPECT_EQ(a->shortcut(), QKeySequence(QLatin1String(row.shortcut)));
        // The one number covers two properties: -1 expects neither checkable nor checked, 0
        // checkable but off, and 1 checkable and on.
        EXPECT_EQ(a->isCheckable(), row.check >= 0);
        EXPECT_EQ(a->isChecked(), row.check == 1);
        EXPECT_TRUE(a->isEnabled());
        // The rows without an icon name are the parameter actions; their pictures are compared in
        // the text pass test through kParamActions.
        if (row.icon) {
            EXPECT_EQ(iconImage(a->icon()), resourceIcon(row.icon));
        }
    }
    // Undo and redo wear their buttons' icons.
    EXPECT_EQ(action("actn_undo")->icon().cacheKey(), child<QPushButton>("btn_left_undo")->icon().cacheKey());
    // Equal cache keys mean that action and button share one icon, which is stricter than looking
    // the same.
    EXPECT_EQ(action("actn_redo")->icon().cacheKey(), child<QPushButton>("btn_left_redo")->icon().cacheKey());
    // Two null icons would also have equal keys, so this makes sure that there is a picture behind
    // the match.
    EXPECT_FALSE(action("actn_undo")->icon().isNull());
}

TEST_F(MenusActions, FiveMenusListTheirEntriesAndBarsInOrder)
{
    build();
    auto* bar = child<QMenuBar>("bar_head_menu");
    QStringList menus;
    // Name and title are joined into one string for each menu, so that a title on the wrong menu
    // fails just as a wrong order does.
    for (QAction* a : bar->actions())
        menus << a->menu()->objectName() + QLatin1Char('=') + a->menu()->title();
    EXPECT_EQ(menus, (QStringList{utf8("menu_file=文件(&F)"), utf8("menu_edit=编辑(&E)"), utf8("menu_param=参数(&P)"),
                                  utf8("menu_show=显示(&S)"), utf8("menu_help=帮助(&H)")}));
    // The expected lists are written as one text with single spaces, where "|" is a word of its
    // own and matches what entryNames gives for a separator.
    const auto split = [](const char* names) { return QString::fromLatin1(names).split(QLatin1Char(' ')); };
    EXPECT_EQ(entryNames(child<QMenu>("menu_file")),
              split("actn_file_open menu_parts menu_layts menu_projs | actn_file_save actn_save_part actn_save_slice | "
                    "actn_preference | actn_close"));
    EXPECT_EQ(entryNames(child<QMenu>("menu_edit")), split("actn_undo actn_redo | actn_load_buff actn_clean_buff"));
    EXPECT_EQ(entryNames(child<QMenu>("menu_param")),
              split("actn_param_bench actn_param_pkflat actn_param_pknest | actn_param_rebar actn_param_stick "
                    "actn_param_netty actn_param_truss actn_param_treed | actn_param_material actn_param_slice "
                    "actn_param_device actn_param_dlp_goo | actn_param_timing actn_param_hollow actn_param_shoes "
                    "actn_param_scaffold"));
    EXPECT_EQ(entryNames(child<QMenu>("menu_show")),
              split("actn_show_axis actn_show_ruler actn_show_viewGL | actn_show_jump actn_show_mark"));
    EXPECT_EQ(entryNames(child<QMenu>("menu_help")), split("actn_about actn_contact actn_manual actn_update actn_license"));
    EXPECT_EQ(child<QMenu>("menu_parts")->title(), utf8("最近零件"));
    EXPECT_EQ(child<QMenu>("menu_layts")->title(), utf8("最近布局"));
    EXPECT_EQ(child<QMenu>("menu_projs")->title(), utf8("最近工程"));
}

TEST_F(MenusActions, TextPassesNameActionsLabelsAndTooltips)
{
    build();
    // These 20 rows and the 16 of kParamActions together cover the 36 actions of kActions.
    const std::pair<const char*, const char*> texts[] = {
        {"actn_file_open", "打开"},  {"actn_file_save", "保存"},   {"actn_save_part", "导出零件"},
        {"actn_save_slice", "导出切片"}, {"actn_preference", "首选项"}, {"actn_close", "关闭"},
        {"actn_about", "关于软件"},  {"actn_contact", "联系我们"}, {"actn_update", "更新版本"},
        {"actn_manual", "用户手册"}, {"actn_license", "开源许可"}, {"actn_undo", "撤销"},
        {"actn_redo", "重做"},       {"actn_load_buff", "加载缓存"}, {"actn_clean_buff", "清理缓存"},
        {"actn_show_axis", "坐标系"}, {"actn_show_ruler", "刻度尺"}, {"actn_show_jump", "跳转线"},
        {"actn_show_mark", "标刻线"}, {"actn_show_viewGL", "预览窗"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(action(t.first)->text(), utf8(t.second)) << t.first;
    // Parameter actions get both text and icon from their type, not from the form, so both are
    // checked here on the built window.
    for (const auto& p : kParamActions) {
        SCOPED_TRACE(p.action);
        EXPECT_EQ(action(p.action)->text(), utf8(p.text));
        EXPECT_EQ(iconImage(action(p.action)->icon()), resourceIcon(p.icon));
    }
    const std::pair<const char*, const char*> labels[] = {
        {"lbl_mm_1", "mm"},   {"lbl_ctrl_bench", "基板平台"}, {"lbl_slc_thick", "层厚"},
        {"lbl_slc_param", "参数"}, {"label_2", "布局尺寸"},     {"label_4", "材料"},
    };
    for (const auto& l : labels)
        EXPECT_EQ(child<QLabel>(l.first)->text(), utf8(l.second)) << l.first;
    // The thickness box dressed its unit label.
    EXPECT_EQ(child<QLabel>("lbl_mm_2")->text(), QStringLiteral("mm"));
    // The buttons show icons in place of words, so their tooltips carry the same texts as the undo
    // and redo actions.
    EXPECT_EQ(child<QPushButton>("btn_left_undo")->toolTip(), utf8("撤销"));
    EXPECT_EQ(child<QPushButton>("btn_left_redo")->toolTip(), utf8("重做"));
    EXPECT_EQ(child<QToolButton>("btn_top_layout")->text(), utf8("布局"));
    EXPECT_EQ(child<QToolButton>("btn_top_layout")->toolTip(), utf8("布局"));
    EXPECT_EQ(child<QToolButton>("btn_top_slice")->toolTip(), utf8("切片"));
}

// Needs no window: a bare action is dressed directly, which separates a fault in
// gf_dressParamAction from one in how the window calls it.
TEST_F(MenusActions, ParamActionIsDressedFromItsType)
{
    for (const auto& p : kParamActions) {
        SCOPED_TRACE(p.action);
        // A new action in each round, so a text or icon left unset cannot be covered by that of
        // the type before.
        QAction plain;
        gf_dressParamAction(&plain, p.type);
        // Checked against the program's own type name and then against the table: the first keeps
        // the two functions in step, the second fixes the wording itself.
        EXPECT_EQ(plain.text(), gf_paramTypeName(p.type));
        EXPECT_EQ(plain.text(), utf8(p.text));
        EXPECT_EQ(iconImage(plain.icon()), resourceIcon(p.icon));
    }
}

TEST_F(MenusActions, StripButtonsCarryCodesTextsIconsAndTheFaceWidth)
{
    LaminoraUI* window = build();
    // A strip wide enough for every face with its text: the faces are the screen's face width,
    // or as wide as their texts need.
    window->show();
    // The window shows itself maximised; that state is taken off first so that the fixed size
    // decides how much room the strip gets.
    window->setWindowState(Qt::WindowNoState);
    window->setFixedSize(3000, 1000);
    QApplication::processEvents();
    // The expected width comes from the same function and the same screen that the strip is said
    // to use, so the test holds on any screen size.
    const int face = gf_menuButtonFaceWidth(QGuiApplication::primaryScreen()->geometry().width());
    for (const auto& b : kStripButtons) {
        SCOPED_TRACE(b.button);
        auto* button = child<QToolButton>(b.button);
        EXPECT_EQ(button->whatsThis(), QString::number(b.row.code));
        EXPECT_EQ(button->text(), utf8(b.row.text));
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
        // Minimum and maximum agree, so the button's width is fixed.
        EXPECT_EQ(button->minimumWidth(), button->maximumWidth());
        // The larger of the two widths wins: with a face width of 60, a button whose text needs 72
        // would be 72 wide, and one that needs 50 would stay at 60.
        EXPECT_EQ(button->minimumWidth(), std::max(face, button->sizeHint().width()));
        EXPECT_EQ(button->iconSize(), QSize(24, 24));
        EXPECT_EQ(iconImage(button->icon()), resourceIcon(b.row.icon));
    }
    for (const auto& m : kStripMenus) {
        SCOPED_TRACE(m.menu);
        auto* menu = child<MenuToolButtonUI>(m.menu);
        const QList<QAction*> entries = menu->menu()->actions();
        // Has to hold before the loop, which uses one index for both lists and would read past the
        // end of the shorter one.
        ASSERT_EQ(entries.size(), static_cast<int>(m.entries.size()));
        for (int i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i]->whatsThis(), QString::number(m.entries[i].code));
            EXPECT_EQ(entries[i]->text(), utf8(m.entries[i].text));
            EXPECT_EQ(iconImage(entries[i]->icon()), resourceIcon(m.entries[i].icon));
            // The entries have no QObject parent, so they are not deleted along with a parent
            // object; code that changes their lifetime has to keep that in mind.
            EXPECT_EQ(entries[i]->parent(), nullptr);
        }
        // The face shows the first entry.
        QToolButton* faceButton = menu->faceButton();
        EXPECT_EQ(faceButton->whatsThis(), QString::number(m.entries[0].code));
        EXPECT_EQ(faceButton->text(), utf8(m.entries[0].text));
        EXPECT_EQ(faceButton->maximumWidth(), std::max(face, faceButton->sizeHint().width()));
        EXPECT_EQ(faceButton->iconSize(), QSize(24, 24));
    }
    Q_UNUSED(window);
}

TEST_F(MenusActions, EveryStripCommandReachesTheToolButtonSlot)
{
    LaminoraUI* window = build();
    // disconnect returns true only if this very connection existed. That proves the wiring without
    // running the command, at the price of cutting it, which does no harm as the next test builds
    // its own window.
    for (const auto& b : kStripButtons)
        EXPECT_TRUE(QObject::disconnect(child<QToolButton>(b.button), &QToolButton::clicked, window,
                                        &LaminoraUI::execTriggerToolButton_))
            << b.button;
    for (const auto& m : kStripMenus) {
        // Goes through the entries themselves, so a command that can be reached only by opening
        // the menu is covered too.
        for (QAction* entry : child<MenuToolButtonUI>(m.menu)->menu()->actions())
            EXPECT_TRUE(QObject::disconnect(entry, &QAction::triggered, window, &LaminoraUI::execTriggerToolButton_))
                << m.menu << " " << entry->whatsThis().toStdString();
    }
}

TEST_F(MenusActions, FacesRunTheirFirstEntryAndAMenuChoiceLeavesTheFace)
{
    build();
    const std::pair<const char*, const char*> faces[] = {{"cmb_sprt_menu", "82"}, {"cmb_copy_menu", "33"}};
    for (const auto& f : faces) {
        SCOPED_TRACE(f.first);
        auto* menu = child<MenuToolButtonUI>(f.first);
        QAction* first = menu->menu()->actions().front();
        QAction* last = menu->menu()->actions().back();
        // Fixes the starting point: without the expected code on the first entry, the comparisons
        // below would say nothing about the face.
        ASSERT_EQ(first->whatsThis(), QLatin1String(f.second));
        // What the command slot sees as its sender's code.
        QStringList codes;
        // The connection lasts as long as the window, but codes lasts for one round of the loop,
        // so these two entries must not be triggered again after the round. The window's own
        // command slot remains connected and runs as well.
        QObject::connect(first, &QAction::triggered, m_window.get(), [&codes, first] { codes << first->whatsThis(); });
        QObject::connect(last, &QAction::triggered, m_window.get(), [&codes, last] { codes << last->whatsThis(); });
        // The click on the face has to come out as the triggered signal of the first entry, which
        // adds the first code to the list.
        menu->faceButton()->click();
        last->trigger();
        // Two codes in this order and no more: 82 and then 85 for the support menu, 33 and then 34
        // for the copy menu.
        EXPECT_EQ(codes, (QStringList{QLatin1String(f.second), last->whatsThis()}));
        // Choosing the last entry does not move it to the face, so a later click there still runs
        // the first command.
        EXPECT_EQ(menu->faceButton()->whatsThis(), QLatin1String(f.second));
    }
}

TEST_F(MenusActions, ActionsAndButtonsReachTheirSlots)
{
    LaminoraUI* window = build();
    using Check = std::function<bool()>;
    // Looked up as QAbstractButton so that one helper serves push buttons and tool buttons alike.
    const auto button = [this](const char* name) { return child<QAbstractButton>(name); };
    auto* dock = child<DockedToolUI>("tab_tool_dock");
    ASSERT_NE(dock, nullptr);
    // Each row holds its disconnect call in a function, because the signal and slot types differ
    // from row to row and could not share a plain table. Nothing is cut until the loop below runs
    // the rows, and a failure then prints the row's name.
    const std::pair<const char*, Check> rows[] = {
        {"open", [&] { return QObject::disconnect(button("btn_left_open"), &QAbstractButton::clicked, window, &LaminoraUI::execClickOpen_); }},
        {"undo", [&] { return QObject::disconnect(button("btn_left_undo"), &QAbstractButton::clicked, window, &LaminoraUI::execClickUnReDo_); }},
        {"redo", [&] { return QObject::disconnect(button("btn_left_redo"), &QAbstractButton::clicked, window, &LaminoraUI::execClickUnReDo_); }},
        {"layout", [&] { return QObject::disconnect(button("btn_top_layout"), &QAbstractButton::clicked, window, &LaminoraUI::ctrlMenuButtonClicked_); }},
        {"slice", [&] { return QObject::disconnect(button("btn_top_slice"), &QAbstractButton::clicked, window, &LaminoraUI::ctrlMenuButtonClicked_); }},
        {"time", [&] { return QObject::disconnect(button("btn_left_time2d"), &QAbstractButton::clicked, window, &LaminoraUI::execTriggerEstimate_); }},
        {"play", [&] { return QObject::disconnect(button("btn_left_play2d"), &QAbstractButton::toggled, window, &LaminoraUI::execTogglePlayLayer_); }},
        {"save", [&] { return QObject::disconnect(action("actn_file_save"), &QAction::triggered, window, &LaminoraUI::execClickSave_); }},
        {"part", [&] { return QObject::disconnect(action("actn_save_part"), &QAction::triggered, dock, &DockedToolUI::toSavePart); }},
        {"slices", [&] { return QObject::disconnect(action("actn_save_slice"), &QAction::triggered, dock, &DockedToolUI::toSaveSlice); }},
        {"settings", [&] { return QObject::disconnect(action("actn_preference"), &QAction::triggered, dock, &DockedToolUI::toSetting); }},
        {"buffer", [&] { return QObject::disconnect(action("actn_load_buff"), &QAction::triggered, dock, &DockedToolUI::toBuffer); }},
        {"clean", [&] { return QObject::disconnect(action("actn_clean_buff"), &QAction::triggered, window, &LaminoraUI::execCleanSliceBuffers_); }},
        {"close", [&] { return QObject::disconnect(action("actn_close"), &QAction::triggered, window, &LaminoraUI::execTriggerClose_); }},
    };
    for (const auto& row : rows)
        EXPECT_TRUE(row.second()) << row.first;
    // The five display switches share one slot, so a single check with changing action names is
    // enough.
    for (const char* show : {"actn_show_axis", "actn_show_ruler", "actn_show_jump", "actn_show_mark", "actn_show_viewGL"})
        EXPECT_TRUE(QObject::disconnect(action(show), &QAction::triggered, window, &LaminoraUI::execTriggerShowMenu_))
            << show;
    // The camera buttons carry their directions; the fit button none.
    const std::pair<const char*, int> cameras[] = {
        {"btn_cam_top", 0},  {"btn_cam_bottom", 1}, {"btn_cam_front", 2}, {"btn_cam_back", 3},  {"btn_cam_left", 4},
        {"btn_cam_right", 5}, {"btn_cam_iso", 6},   {"btn_cam_cw90", 7},  {"btn_cam_ccw90", 8}, {"btn_cam_fit", -1},
    };
    for (const auto& c : cameras) {
        SCOPED_TRACE(c.first);
        const QVariant tag = button(c.first)->property("glcam_tag");
        // A missing property must be told apart from direction 0: toInt() of an invalid value is
        // also 0, which would make the fit button look like btn_cam_top. It is therefore turned
        // into -1 first.
        EXPECT_EQ(tag.isValid() ? tag.toInt() : -1, c.second);
        EXPECT_TRUE(QObject::disconnect(button(c.first), &QAbstractButton::clicked, window, &LaminoraUI::execChangeCamView_));
    }
    // The measuring switch of the slice view follows its button.
    auto* dist = button("btn_left_dist2d");
    // Toggled twice: the first shows that the switch follows the button on, the second that it
    // follows it off. g_sliceDistTool is global, so the second toggle also leaves it off for the
    // tests that follow.
    dist->toggle();
    EXPECT_TRUE(g_sliceDistTool.load());
    dist->toggle();
    EXPECT_FALSE(g_sliceDistTool.load());
}

TEST_F(MenusActions, UndoRedoAndOpenActAsTheirButtonsByActionAndShortcut)
{
    LaminoraUI* window = build();
    const struct {
        const char* action;
        const char* button;
        int key;
    } relays[] = {
        {"actn_undo", "btn_left_undo", Qt::Key_Z},
        {"actn_redo", "btn_left_redo", Qt::Key_Y},
        {"actn_file_open", "btn_left_open", Qt::Key_O},
    };
    // The buttons' commands are left out: only what reaches the button counts here (the open
    // command would show a file dialog).
    auto* open = child<QPushButton>("btn_left_open");
    // An assertion, because the test must not go on with the command still connected: the file
    // dialog would open on the first trigger.
    ASSERT_TRUE(QObject::disconnect(open, &QPushButton::clicked, window, &LaminoraUI::execClickOpen_));
    ASSERT_TRUE(QObject::disconnect(child<QPushButton>("btn_left_undo"), &QPushButton::clicked, window,
                                    &LaminoraUI::execClickUnReDo_));
    ASSERT_TRUE(QObject::disconnect(child<QPushButton>("btn_left_redo"), &QPushButton::clicked, window,
                                    &LaminoraUI::execClickUnReDo_));
    for (const auto& r : relays) {
        SCOPED_TRACE(r.action);
        // Listens on the button, not on the action, so a count means that the action was passed on
        // as a click.
        QSignalSpy clicked(child<QPushButton>(r.button), &QPushButton::clicked);
        action(r.action)->trigger();
        ASSERT_EQ(clicked.size(), 1);
        EXPECT_FALSE(clicked.front().front().toBool());
        // The tables hold the letter only; Ctrl is added here and gives the shortcuts Ctrl+Z,
        // Ctrl+Y and Ctrl+O.
        press(r.key, Qt::ControlModifier);
        // One click from the trigger and one from the shortcut. A 1 would mean that the key did
        // not get through, a 3 that it counted twice.
        EXPECT_EQ(clicked.size(), 2);
    }
}

// A held key comes as one press and then presses marked as repeats. The keys that open a dialog
// (a file dialog, the exit question) act once: the X server repeats a key held while the dialog
// is still opening. Undo and redo repeat.
TEST_F(MenusActions, HeldKeysOpenTheirDialogsOnceWhileUndoAndRedoRepeat)
{
    LaminoraUI* window = build();
    // acts is the number of triggers expected from four presses of a held key: 1 where repeats are
    // ignored, 4 where each press counts.
    const struct {
        const char* action;
        int key;
        Qt::KeyboardModifiers mods;
        int acts;
    } held[] = {
        {"actn_file_open", Qt::Key_O, Qt::ControlModifier, 1}, {"actn_file_save", Qt::Key_S, Qt::ControlModifier, 1},
        {"actn_close", Qt::Key_Escape, Qt::NoModifier, 1},     {"actn_undo", Qt::Key_Z, Qt::ControlModifier, 4},
        {"actn_redo", Qt::Key_Y, Qt::ControlModifier, 4},
    };
    for (const auto& h : held) {
        SCOPED_TRACE(h.action);
        // Only the triggers count here: the commands would show their dialogs.
        QObject::disconnect(action(h.action), &QAction::triggered, nullptr, nullptr);
        // Must come after the disconnect above, which cuts all receivers of the signal and would
        // silence the spy as well.
        QSignalSpy triggered(action(h.action), &QAction::triggered);
        QApplication::setActiveWindow(window);
        // The first press is a real one and the next three are marked as repeats; one release
        // follows after the loop, as when a user lets go of the key.
        for (int press = 0; press < 4; ++press)
            QTest::simulateEvent(window, true, h.key, h.mods, QString(), press > 0);
        QTest::simulateEvent(window, false, h.key, h.mods, QString(), false);
        EXPECT_EQ(triggered.size(), h.acts);
    }
}

TEST_F(MenusActions, CloseAsksFirstByActionAndEscape)
{
    build();
    // No reply is scripted, so each question is refused. That is what lets the second attempt find
    // the window still open.
    ScriptedDialogAnswers& asked = answers();
    action("actn_close")->trigger();
    press(Qt::Key_Escape, Qt::NoModifier);
    // One question from the action and one from Escape. A refusal must not stop the next attempt
    // from asking again.
    ASSERT_EQ(asked.requests().size(), 2u);
    for (const DialogRequest& r : asked.requests()) {
        EXPECT_EQ(r.ask, DialogAsk::Confirm);
        // Only the beginning is compared, so the rest of the question can change without failing
        // this test.
        EXPECT_TRUE(r.text.startsWith(utf8("确定要退出"))) << r.text.toStdString();
    }
    // Refused: the window stays.
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_FALSE(ProcessState::instance().exitRequested);
}

TEST_F(MenusActions, ToolCloseHidesOnlyTheFourMarkedButtons)
{
    build();
    const char* marked[] = {"btn_left_trfm3d", "btn_left_sprt3d", "btn_left_func3d", "btn_left_dock"};
    const char* kept[] = {"btn_left_dntl3d", "btn_left_revw2d"};
    // A new window starts with its tool panel closed, so the marked buttons must already be hidden
    // before any of them is used.
    for (const char* name : marked)
        EXPECT_FALSE(child<QPushButton>(name)->isVisible()) << name;
    // Opened one after the other, then closed: the same again, every button unchecked.
    for (const char* name : marked) {
        auto* b = child<QPushButton>(name);
        // The state is set first and the signal sent by hand, as setChecked alone does not emit
        // clicked.
        b->setChecked(true);
        emit b->clicked(true);
        EXPECT_TRUE(b->isVisible()) << name;
    }
    // Opened last, so this unmarked button belongs to the open tool when the panel closes: it has
    // to lose its check and yet stay visible.
    auto* review = child<QPushButton>("btn_left_revw2d");
    review->setChecked(true);
    emit review->clicked(true);
    // The page decides whether the two unmarked buttons show; shown, closing the tool leaves them.
    for (const char* name : kept)
        child<QPushButton>(name)->show();
    // Closing goes through the panel's own button, the same way a user takes, and not through the
    // button of the open tool.
    emit child<QPushButton>("btn_tool_close")->clicked(false);
    for (const char* name : marked) {
        EXPECT_FALSE(child<QPushButton>(name)->isVisible()) << name;
        EXPECT_FALSE(child<QPushButton>(name)->isChecked()) << name;
    }
    for (const char* name : kept) {
        EXPECT_TRUE(child<QPushButton>(name)->isVisible()) << name;
        EXPECT_FALSE(child<QPushButton>(name)->isChecked()) << name;
    }
    EXPECT_FALSE(child<QGroupBox>("gpb_tool")->isVisible());
    // The operation ends a little after the panel is hidden, so the code is polled while events
    // run instead of being read once.
    QTRY_COMPARE(bvk::currentOperationType, 0);
}

TEST_F(MenusActions, InformationActionsOpenTheirPages)
{
    build();
    {
        // One cancel for each of the two pages, in the order in which they open. The block ends
        // the driver before the licence dialog, which is closed by the timer below instead.
        kit_test::HostDriver driver({kit_test::pressCancel, kit_test::pressCancel});
        action("actn_about")->trigger();
        action("actn_contact")->trigger();
        // Both entries are read by index next, so the count has to be right first.
        ASSERT_EQ(driver.showings().size(), 2u);
        // The pages are shared instances, so comparing pointers shows that the action opened this
        // very page and not another of the same type.
        EXPECT_EQ(driver.showings()[0].page, AboutDialogUI::instance(nullptr));
        EXPECT_EQ(driver.showings()[1].page, ContactDialogUI::instance(nullptr));
    }
    // The notices are a dialog of their own.
    QString shown;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown] {
        // Until the dialog is up there is no modal widget and the tick does nothing; the timer
        // repeats, so a later tick finds it. Name and title are noted before the dialog is closed.
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = modal->objectName() + QLatin1Char('/') + modal->windowTitle();
            modal->close();
        }
    });
    // Started before the trigger, because the trigger returns only once the dialog is closed; the
    // ticks come from the event loop that the dialog runs meanwhile.
    closer.start(20);
    action("actn_license")->trigger();
    // If no modal dialog had appeared, shown would still be empty and differ from the expected
    // name and title.
    EXPECT_EQ(shown, LicenseDialogUI::instance(nullptr)->objectName() + QLatin1Char('/') + utf8("开源许可"));
}

TEST_F(MenusActions, LanguageChangeRedressesMenusActionsAndTheStrip)
{
    build();
    kit_test::MarkingTranslator marking;
    // The marking translator puts "T:" before each source text, so a text that was not set again
    // after the language change stands out by the missing mark.
    QCoreApplication::installTranslator(&marking);
    QApplication::processEvents();
    // The texts are copied while the translator is in place, since its removal sets them back. The
    // samples come from different places: a menu title, form actions, a parameter action, a
    // submenu, a strip button and the face of a strip menu.
    const QString file = child<QMenu>("menu_file")->title();
    const QString part = action("actn_save_part")->text();
    const QString close = action("actn_close")->text();
    const QString bench = action("actn_param_bench")->text();
    const QString recent = child<QMenu>("menu_parts")->title();
    const QString move = child<QToolButton>("btn_trfm_move")->text();
    const QString truss = child<MenuToolButtonUI>("cmb_sprt_menu")->faceButton()->text();
    const QString about = action("actn_about")->text();
    QCoreApplication::removeTranslator(&marking);
    // The removal sends language change events too, and they must be handled before the plain
    // texts are checked.
    QApplication::processEvents();
    EXPECT_EQ(file, utf8("T:文件(&F)"));
    EXPECT_EQ(part, utf8("T:导出零件"));
    EXPECT_EQ(close, utf8("T:关闭"));
    // The text of a parameter action comes from its type name, so this also shows that the name is
    // translated when it is asked for and not kept from the start.
    EXPECT_EQ(bench, utf8("T:基板平台"));
    EXPECT_EQ(recent, utf8("T:最近零件"));
    // The strip and the information actions follow the language too.
    EXPECT_EQ(move, utf8("T:平移"));
    EXPECT_EQ(truss, utf8("T:桁架"));
    EXPECT_EQ(about, utf8("T:关于软件"));
    // And back.
    EXPECT_EQ(child<QMenu>("menu_file")->title(), utf8("文件(&F)"));
    // Back to the plain text without a left-over mark: the texts are made anew from their source
    // and not from what was shown before.
    EXPECT_EQ(action("actn_param_bench")->text(), utf8("基板平台"));
    EXPECT_EQ(child<QToolButton>("btn_trfm_move")->text(), utf8("平移"));
    EXPECT_EQ(child<MenuToolButtonUI>("cmb_sprt_menu")->faceButton()->text(), utf8("桁架"));
    EXPECT_EQ(action("actn_about")->text(), utf8("关于软件"));
}
