// The settings dock: what Default and Save write into mutable.cfg, the dental and variable
// thickness switches, the path checks and the library switch, and the file kinds linked in a
// temporary desktop home.

#include "foundation/PathHelpers.h"
#include "foundation/SettingsFiles.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "params/ParamLibManager.h"
#include "tests/ui/kit/DesktopHome.h"
#include "tests/ui/kit/KitTestApp.h"
#include "tests/ui/kit/ModalWaiter.h"
#include "tests/ui/kit/PermissionGuard.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/views/SettingDockUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Builds SettingDockUI over freshly reset settings, works its widgets, and compares the widgets,
// the settings singletons and the files under a temporary application folder. The dock loads its
// widgets when it is built, so a test sets the records first. Choices such as the mouse and
// slicing values reach the records at Save, while the folder buttons and the dental and variable
// thickness switches act at once. Messages and questions go to ScriptedDialogAnswers, folder
// dialogs to chooseFolder(). A file that cannot be opened reads as "<missing>", which keeps it
// apart from an empty one.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// ASSERT_ macros return from the function they stand in and need it to be void. A failure here
// marks the test as failed, but the caller carries on.
void writeAll(const QString& path, const QByteArray& bytes)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The settings files end their lines with CR LF.
QList<QByteArray> lines(const QString& path)
{
    // Splitting at LF leaves the CR on each line, which trimmed() takes off; a file ending in a
    // line break also gives one empty last entry.
    QList<QByteArray> result = readAll(path).split('\n');
    for (QByteArray& line : result)
        line = line.trimmed();
    return result;
}

// The next folder dialog chooses folder (it must exist).
void chooseFolder(const QString& folder)
{
    // Has to be set up before the click that opens the dialog, since that click returns only when
    // the dialog is closed. The folder is captured by value because the handler runs after this
    // function has returned.
    kit_test::whenModal<QFileDialog>([folder](QFileDialog* dialog) {
        dialog->selectFile(folder);
        // accept() is protected in QFileDialog but public in QDialog; the call is virtual, so
        // QFileDialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
    });
}

// A fresh settings set whose files live in a temporary application folder.
class SettingDock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_root.isValid());
        ASSERT_TRUE(QDir().mkpath(path("app")));
        // Read before the reset and replaced after it, so the original folder is kept and the
        // temporary one stands whatever the reset does to this field.
        m_appDir = UiSettings::instance().appDir;
        gf_resetSettings();
        UiSettings::instance().appDir = path("app");
        LastSettings::instance().dir = m_root.path();
    }
    void TearDown() override
    {
        gf_resetSettings();
        // Paths set by a test lie in m_root, which is deleted with the fixture, so they must not
        // stay behind in the singletons.
        BufferSettings::instance().lib_db.clear();
        BufferSettings::instance().dir.clear();
        SliceSettings::instance().variableThickness = 0;
        UiSettings::instance().appDir = m_appDir;
    }

    QString path(const QString& relative) const { return m_root.path() + QLatin1Char('/') + relative; }
    QString mutableCfg() const { return path("app/config/mutable.cfg"); }
    // Holds the buffer folder and the library path, written as soon as either is chosen rather
    // than at Save.
    QString fixedCfg() const { return path("app/config/fixed.cfg"); }
    // The paths as fixed.cfg holds them.
    static BufferSettings storedFixed()
    {
        // A fresh record leaves BufferSettings::instance() alone, so a comparison shows what
        // reached the file and not what is in memory.
        BufferSettings record;
        gf_loadFixedSettings(record);
        return record;
    }

    QTemporaryDir m_root;
    QString m_appDir;
};

// Kinds -1 and 4 lie outside the tables and give empty strings. Kind 3 has a scenario but no
// document kind. EXPECT_STREQ tells a null pointer from "", so the two functions must return an
// empty string rather than null.
TEST(SettingDockNames, DocumentKindsAndScenarios)
{
    struct Case {
        int kind;
        const char* suffix;
        const char* name;
        const char* scenario;
    } const cases[] = {
        {-1, "", "", ""},
        {0, "lyf", "Layout", "教育/科研"},
        {1, "pjf", "Project", "齿科"},
        {2, "mpf", "Parameter", "工业"},
        {3, "", "", "鞋模"},
        {4, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_STREQ(gf_docFileSuffix(c.kind), c.suffix);
        EXPECT_STREQ(gf_docKindName(c.kind), c.name);
        EXPECT_EQ(SettingDockUI::domainName(c.kind), QString::fromUtf8(c.scenario));
    }
}

// An empty path is refused silently; a path with a character outside ASCII is refused with one
// message. Spaces, digits and underscores are accepted.
TEST(SettingDockNames, AsciiPathCheck)
{
    struct Case {
        const char* path;
        bool ok;
        bool error;
    } const cases[] = {
        {"", false, false},
        {"/tmp/buffer dir/x_1", true, false},
        {"/tmp/切片缓存", false, true},
        {"/tmp/caf\xc3\xa9", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ScriptedDialogAnswers answers;
        EXPECT_EQ(gf_checkAsciiPath(QString::fromUtf8(c.path)), c.ok);
        ASSERT_EQ(answers.requests().size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(answers.requests()[0].text, QStringLiteral("为确保软件兼容性，请使用纯英文路径"));
            EXPECT_EQ(answers.requests()[0].type, 2);
        }
    }
}

TEST_F(SettingDock, ColourItemsNameTheirKeysWithTheirDefaults)
{
    struct Case {
        const char* name;
        const char* key;
        uint8_t rgba[4];
    } const cases[SettingDockUI::kColorItems] = {
        {"网格标尺", "grid_color", {128, 128, 128, 255}}, {"平台默认", "base_idle", {176, 176, 176, 255}},
        {"平台激活", "base_actv", {140, 170, 200, 127}},  {"平台螺钉", "base_bolt", {0, 0, 0, 255}},
        {"平台警告", "base_warn", {230, 140, 240, 127}},  {"平台编号", "base_bid", {128, 0, 128, 255}},
        {"零件选取", "part_pick", {240, 96, 0, 255}},     {"零件默认", "part_idle", {0, 128, 128, 255}},
        {"零件背面", "part_back", {128, 128, 128, 255}},  {"零件边线", "part_edge", {0, 0, 0, 255}},
        {"零件选取面", "part_face", {0, 208, 0, 255}},    {"零件目标", "part_subj", {0, 0, 255, 255}},
        {"零件工具", "part_tool", {255, 0, 0, 255}},      {"零件包围盒", "part_box", {255, 255, 0, 255}},
        {"零件副本", "part_dump", {128, 128, 128, 255}},  {"零件顶点", "part_vert", {255, 255, 255, 255}},
        {"支撑激活", "sprt_actv", {170, 170, 255, 255}},  {"支撑默认", "sprt_idle", {128, 0, 128, 255}},
        {"支撑目标面", "sprt_face", {255, 51, 153, 255}},
    };
    SettingDockUI dock;
    ASSERT_EQ(dock.cmb_ui_color->count(), SettingDockUI::kColorItems);
    for (int i = 0; i < SettingDockUI::kColorItems; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.key);
        EXPECT_EQ(dock.cmb_ui_color->itemText(i), QString::fromUtf8(c.name));
        EXPECT_EQ(dock.cmb_ui_color->itemData(i).toInt(), i);
        const SettingDockUI::ColorItem item = SettingDockUI::colorItem(i);
        EXPECT_STREQ(item.key, c.key);
        ASSERT_NE(item.field, nullptr);
        // Red is the lowest byte and alpha the highest: base_actv with 140, 170, 200, 127 becomes
        // 0x7FC8AA8C. The cast on alpha is needed because 255 << 24 does not fit a signed int, to
        // which a uint8_t is promoted.
        const uint32_t expected = c.rgba[0] | c.rgba[1] << 8 | c.rgba[2] << 16 | uint32_t(c.rgba[3]) << 24;
        EXPECT_EQ(*item.field, expected);
    }
    // The 19 items have the indexes 0 to 18, so 19 is the first one past the end and gives a null
    // field.
    EXPECT_EQ(SettingDockUI::colorItem(19).field, nullptr);
    // The swatch shows the chosen item's colour without its alpha.
    dock.cmb_ui_color->setCurrentIndex(2);
    // Item 2 is base_actv: 140, 170, 200 is 8c, aa, c8 in hexadecimal, and its alpha of 127 does
    // not appear.
    EXPECT_TRUE(dock.btn_ui_color->styleSheet().contains(QLatin1String("#8caac8"), Qt::CaseInsensitive))
        << dock.btn_ui_color->styleSheet().toStdString();
}

TEST_F(SettingDock, DefaultThenSaveWritesTheCompiledDefaults)
{
    // These values differ from the defaults and are set before the dock is built, so that Default
    // has something to change.
    GlSettings::instance().gpu = 0;
    UiSettings::instance().easy_param = false;
    UiSettings::instance().dest_appl = 2;
    SliceSettings::instance().cpu_core = 1;
    GlSettings::instance().prvw_size = 50;
    SettingDockUI dock;
    QSignalSpy sync(&dock, &SettingDockUI::syncUser);
    // A stored value outside the widget's range is shown clamped.
    EXPECT_EQ(dock.spb_prvw_size->value(), 99);
    EXPECT_EQ(dock.cmb_gpu->currentIndex(), 0);

    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        dock.btn_default->click();
        EXPECT_EQ(GlSettings::instance().gpu, 0);
        EXPECT_EQ(dock.cmb_gpu->currentIndex(), 0);
        EXPECT_FALSE(QFile::exists(mutableCfg()));
    }

    ScriptedDialogAnswers answers;
    answers.reply(true);
    dock.btn_default->click();
    EXPECT_GE(sync.count(), 1);
    // Default alone writes no file.
    EXPECT_FALSE(QFile::exists(mutableCfg()));
    // Default has to reload the widgets, since Save copies from them; a stale combo would write
    // the old gpu 0 back.
    EXPECT_EQ(dock.cmb_gpu->currentIndex(), 2);
    dock.btn_save->click();

    const QList<QByteArray> saved = lines(mutableCfg());
    // Worked out from this machine's thread count, as the default depends on it and a fixed number
    // would fail elsewhere.
    const QByteArray cores = "slc_cpu_core=" + QByteArray::number(gf_cpuCoreDefault(QThread::idealThreadCount()));
    for (const QByteArray& line : {QByteArray("gl_gpu=2"), QByteArray("ui_easy_param=1"), QByteArray("ui_dest_appl=1"),
                                   QByteArray("ui_tr_lang=0"), QByteArray("gl_prvw_size=320"), cores})
        EXPECT_TRUE(saved.contains(line)) << line.toStdString() << "\n" << readAll(mutableCfg()).toStdString();

    ASSERT_EQ(answers.requests().size(), 2u);
    EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Confirm);
    EXPECT_EQ(answers.requests()[0].text, QStringLiteral("确定要恢复默认设置吗？"));
    EXPECT_EQ(answers.requests()[1].text, QStringLiteral("软件配置已经生效, 部分功能需要重启软件才能生效"));
    EXPECT_EQ(answers.requests()[1].type, 0);
}

// Scenario 1 stores easy_param as true although the box is unchecked. The other three store what
// the box says, tried with true for 0 and with false for 2 and 3.
TEST_F(SettingDock, DentalScenarioForcesSimplifiedParameters)
{
    struct Case {
        int scenario;
        bool easyChecked;
        bool stored;
    } const cases[] = {{1, false, true}, {2, false, false}, {0, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        SettingDockUI dock;
        dock.cmb_dest_appl->setCurrentIndex(c.scenario);
        dock.ckb_easy_param->setChecked(c.easyChecked);
        ScriptedDialogAnswers answers;
        dock.btn_save->click();
        EXPECT_EQ(UiSettings::instance().dest_appl, c.scenario);
        EXPECT_EQ(UiSettings::instance().easy_param, c.stored);
        // The box shows the forced value only after the next load.
        EXPECT_EQ(dock.ckb_easy_param->isChecked(), c.easyChecked);
        EXPECT_TRUE(lines(mutableCfg()).contains("ui_easy_param=" + QByteArray::number(int(c.stored))));
    }
}

TEST_F(SettingDock, SaveCopiesTheSaveWidgetsOnly)
{
    SettingDockUI dock;
    // Index 0 means mouse = true: the flag is false before Save, and the file holds gl_mouse=1
    // after it.
    dock.cmb_ms_habit->setCurrentIndex(0);
    dock.spb_ms_rotate->setValue(2.5);
    dock.spb_ms_pick->setValue(9);
    dock.spb_edge_angle->setValue(33.3);
    dock.spb_clean_days->setValue(3);
    dock.spb_jump_speed->setValue(100.0); // below the range: clamped to 500
    dock.ckb_hang_parts->setChecked(true);
    dock.ckb_estg_show->setChecked(true);
    dock.cmb_clip_core->setCurrentIndex(1);
    // Nothing reaches the records before Save.
    EXPECT_FALSE(GlSettings::instance().mouse);
    EXPECT_FLOAT_EQ(GlSettings::instance().turn, 0.3f);

    ScriptedDialogAnswers answers;
    dock.btn_save->click();
    EXPECT_TRUE(GlSettings::instance().mouse);
    EXPECT_FLOAT_EQ(GlSettings::instance().turn, 2.5f);
    EXPECT_EQ(GlSettings::instance().bit, 9);
    EXPECT_FLOAT_EQ(PartSettings::instance().edge_agl, 33.3f);
    EXPECT_EQ(BufferSettings::instance().days, 3);
    EXPECT_FLOAT_EQ(SliceSettings::instance().jump_speed, 500.f);
    EXPECT_TRUE(SliceSettings::instance().hang_parts);
    EXPECT_TRUE(SprtSettings::instance().show_estg);
    EXPECT_EQ(SliceSettings::instance().clip_core, 1);
    EXPECT_TRUE(lines(mutableCfg()).contains("gl_mouse=1"));
}

TEST_F(SettingDock, UnwritableSettingsFileIsReportedNotConfirmed)
{
    SettingDockUI dock;
    // A folder where the file should be: the write cannot land.
    ASSERT_TRUE(QDir().mkpath(mutableCfg()));
    ScriptedDialogAnswers answers;
    dock.btn_save->click();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].type, 2);
    EXPECT_NE(answers.requests()[0].text, QStringLiteral("软件配置已经生效, 部分功能需要重启软件才能生效"));
}

// The two switches exclude each other, so both orders are tried. The first click takes effect at
// once, without Save, and sends syncUser; the second is undone, shows a message and leaves the
// records and the signal count as they were.
TEST_F(SettingDock, DentalEditionRefusesVariableThickness)
{
    struct Case {
        const char* first;
        const char* second;
    } const cases[] = {{"ckb_dental", "ckb_slc_multi"}, {"ckb_slc_multi", "ckb_dental"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Each pass leaves one of the two switched on, so both are cleared before the next dock
        // loads them.
        UiSettings::instance().dental = false;
        SliceSettings::instance().variableThickness = 0;
        SettingDockUI dock;
        QSignalSpy sync(&dock, &SettingDockUI::syncUser);
        auto* first = dock.findChild<QCheckBox*>(QLatin1String(c.first));
        auto* second = dock.findChild<QCheckBox*>(QLatin1String(c.second));
        ASSERT_TRUE(first && second);
        ScriptedDialogAnswers answers;
        first->click();
        EXPECT_EQ(sync.count(), 1);
        const bool dental = UiSettings::instance().dental;
        const bool variable = SliceSettings::instance().variableThickness;
        EXPECT_NE(dental, variable);

        second->click();
        EXPECT_FALSE(second->isChecked());
        EXPECT_TRUE(first->isChecked());
        EXPECT_EQ(sync.count(), 1);
        EXPECT_EQ(UiSettings::instance().dental, dental);
        EXPECT_EQ(bool(SliceSettings::instance().variableThickness), variable);
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].text, QStringLiteral(" [ 齿科简易专用版 ] 不支持 [ 可变层厚 ] "));
        EXPECT_EQ(answers.requests()[0].type, 2);
    }
}

TEST_F(SettingDock, NonAsciiBufferFolderIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(path("切片缓存")));
    ASSERT_TRUE(QDir().mkpath(path("buffer")));
    BufferSettings::instance().dir = path("old");
    SettingDockUI dock;
    {
        ScriptedDialogAnswers answers;
        chooseFolder(path("切片缓存"));
        dock.btn_buff_dir->click();
        // The refusal comes before anything is stored: record, text field and fixed.cfg all stay
        // as they were.
        EXPECT_EQ(BufferSettings::instance().dir, path("old"));
        EXPECT_EQ(dock.txt_buff_dir->text(), path("old"));
        EXPECT_FALSE(QFile::exists(fixedCfg()));
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].text, QStringLiteral("为确保软件兼容性，请使用纯英文路径"));
    }
    ScriptedDialogAnswers answers;
    chooseFolder(path("buffer"));
    dock.btn_buff_dir->click();
    EXPECT_TRUE(answers.requests().empty());
    EXPECT_EQ(BufferSettings::instance().dir, path("buffer"));
    EXPECT_EQ(dock.txt_buff_dir->text(), path("buffer"));
    // An accepted folder is stored straight away, without Save: in the record and in fixed.cfg,
    // which has an identical copy in fixcfg.bak. The mutable.cfg file is written as well.
    EXPECT_EQ(storedFixed().dir, path("buffer"));
    EXPECT_EQ(readAll(path("app/fixcfg.bak")), readAll(fixedCfg()));
    EXPECT_TRUE(QFile::exists(mutableCfg()));
}

TEST_F(SettingDock, TheLibraryInUseIsNeverOverwritten)
{
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    const QString active = path("lib/param.db");
    // Not a real database: the bytes are a marker that shows whether the file was overwritten.
    writeAll(active, "the library in use");
    BufferSettings::instance().lib_db = active;
    // A second name for the same folder. Comparing path texts would miss that lib-link/param.db is
    // the library in use, so the links have to be resolved.
    ASSERT_TRUE(QFile::link(path("lib"), path("lib-link")));
    SettingDockUI dock;

    // The same folder, however it is reached: refused before any question.
    for (const QString& folder : {path("lib"), path("lib-link")}) {
        SCOPED_TRACE(folder.toStdString());
        ScriptedDialogAnswers answers;
        chooseFolder(folder);
        dock.btn_lib_file->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        // A message and not a question: the user gets no chance to agree to this overwrite.
        EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Message);
        EXPECT_EQ(answers.requests()[0].type, 2);
        EXPECT_EQ(readAll(active), QByteArray("the library in use"));
        EXPECT_EQ(library->libraryPath(), active);
        EXPECT_EQ(dock.txt_lib_file->text(), active);
        EXPECT_FALSE(QFile::exists(fixedCfg()));
    }

    // Another folder's library of that name is replaced once the user agrees.
    const QString other = path("other/param.db");
    writeAll(other, "an old library");
    ScriptedDialogAnswers answers;
    answers.reply(true);
    chooseFolder(path("other"));
    dock.btn_lib_file->click();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].text, QStringLiteral("目标文件夹下已经存在同名参数库文件，是否覆盖？"));
    // The new content is whatever the library writes, so the test only asks that the old bytes are
    // gone and that the library left behind keeps its own.
    EXPECT_NE(readAll(other), QByteArray("an old library"));
    EXPECT_EQ(readAll(active), QByteArray("the library in use"));
    EXPECT_EQ(library->libraryPath(), other);
    EXPECT_EQ(dock.txt_lib_file->text(), other);
    EXPECT_EQ(storedFixed().lib_db, other);
}

TEST_F(SettingDock, LinkBoxesAndTheirSelection)
{
    SettingDockUI dock;
    struct Case {
        const char* text;
        const char* tooltip;
        int index;
    } const cases[] = {
        {"lyf", "Layout", 3}, {"x3d", nullptr, 1}, {"amf", nullptr, 1}, {"slc", nullptr, 2}, {"vtk", nullptr, 1},
        {"3ds", nullptr, 1},  {"stl", "STereo-Lithography", 1},         {"off", nullptr, 1}, {"obj", nullptr, 1},
        {"3mf", nullptr, 1},  {"ply", nullptr, 1}, {"pjf", "Project", 3}, {"cli", "Common Layer Interface", 2},
        {"mpf", "Parameter", 3},
    };
    const std::vector<QCheckBox*>& boxes = dock.linkBoxes();
    ASSERT_EQ(boxes.size(), 14u);
    // The cases stand in the order of linkBoxes(). A null tooltip in the table means that the box
    // must have one, whatever its text.
    for (size_t i = 0; i < boxes.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.text);
        EXPECT_EQ(boxes[i]->text(), QLatin1String(c.text));
        EXPECT_EQ(boxes[i]->property("index").toInt(), c.index);
        EXPECT_FALSE(boxes[i]->toolTip().isEmpty());
        if (c.tooltip) {
            EXPECT_EQ(boxes[i]->toolTip(), QLatin1String(c.tooltip));
        }
        EXPECT_EQ(boxes[i]->isChecked(), boxes[i] != dock.ckb_link_stl);
    }
    EXPECT_EQ(dock.ckb_link_all->checkState(), Qt::PartiallyChecked);

    // From partial a click checks all the kinds, from checked it clears them. Partial comes from a
    // mix in the single boxes and is not a step of the clicks here.
    dock.ckb_link_all->click();
    EXPECT_EQ(dock.ckb_link_all->checkState(), Qt::Checked);
    EXPECT_TRUE(std::all_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); }));
    dock.ckb_link_obj->click();
    EXPECT_EQ(dock.ckb_link_all->checkState(), Qt::PartiallyChecked);
    dock.ckb_link_all->click();
    EXPECT_EQ(dock.ckb_link_all->checkState(), Qt::Checked);
    dock.ckb_link_all->click();
    EXPECT_EQ(dock.ckb_link_all->checkState(), Qt::Unchecked);
    EXPECT_TRUE(std::none_of(boxes.begin(), boxes.end(), [](QCheckBox* b) { return b->isChecked(); }));
    dock.btn_link_default->click();
    EXPECT_EQ(dock.ckb_link_all->checkState(), Qt::PartiallyChecked);
    EXPECT_FALSE(dock.ckb_link_stl->isChecked());
    EXPECT_TRUE(dock.ckb_link_mpf->isChecked());

    // Apply shows only on the link page, Default everywhere else.
    dock.btn_link->click();
    EXPECT_EQ(dock.stkw_set->currentWidget(), dock.tab_link);
    // isHidden() rather than isVisible(): the dock itself is not shown in this test, so
    // isVisible() would be false for its children on either page.
    EXPECT_FALSE(dock.btn_link_files->isHidden());
    EXPECT_TRUE(dock.btn_default->isHidden());
    dock.btn_slice->click();
    EXPECT_EQ(dock.stkw_set->currentWidget(), dock.tab_slice);
    EXPECT_TRUE(dock.btn_link_files->isHidden());
    EXPECT_FALSE(dock.btn_default->isHidden());
}

// The dock's links written into a temporary desktop home.
class SettingDockLinks : public SettingDock {
protected:
    void SetUp() override
    {
        // The base part comes first: it checks that m_root is usable before a desktop home is made
        // inside it.
        SettingDock::SetUp();
        m_home = std::make_unique<kit_test::DesktopHome>(path("desktop"));
    }
    void TearDown() override
    {
        // Goes before the base TearDown(), in the reverse order of SetUp(), while the folder it
        // lies in still exists.
        m_home.reset();
        SettingDock::TearDown();
    }

    // Only stl and pjf checked, then Apply with the note confirmed.
    std::vector<DialogRequest> linkStlAndPjf()
    {
        SettingDockUI dock;
        // Sets each box, since the dock starts with stl unchecked and the other kinds checked.
        for (QCheckBox* box : dock.linkBoxes())
            box->setChecked(box == dock.ckb_link_stl || box == dock.ckb_link_pjf);
        ScriptedDialogAnswers answers;
        answers.reply(true);
        dock.btn_link_files->click();
        return answers.requests();
    }

    std::unique_ptr<kit_test::DesktopHome> m_home;
};

TEST_F(SettingDockLinks, CheckedKindsOpenWithTheProgram)
{
    const std::vector<DialogRequest> requests = linkStlAndPjf();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].ask, DialogAsk::Confirm);
    EXPECT_TRUE(requests[0].text.contains(QStringLiteral("当前用户"))) << requests[0].text.toStdString();
    EXPECT_EQ(requests[1].text, QStringLiteral("所选文件类型已经关联"));
    EXPECT_EQ(requests[1].type, 0);
    // Each linked kind gets a desktop entry of its own, named after its suffix, as the default for
    // its MIME type: a general one for stl, a private x- type for pjf.
    EXPECT_EQ(m_home->defaultFor("model/stl"), QStringLiteral("brenvik.laminora.stl.desktop"));
    EXPECT_EQ(m_home->defaultFor("application/x-laminora-pjf"), QStringLiteral("brenvik.laminora.pjf.desktop"));
    // Unchecked kinds that were never linked leave no entry.
    EXPECT_FALSE(QFile::exists(m_home->path("data/applications/brenvik.laminora.obj.desktop")));
}

// The boxes keep their start state, in which thirteen kinds are checked, so going on after the
// refusal would leave files behind.
TEST_F(SettingDockLinks, DeclinedNoteLinksNothing)
{
    SettingDockUI dock;
    ScriptedDialogAnswers answers;
    answers.reply(false);
    dock.btn_link_files->click();
    EXPECT_EQ(answers.requests().size(), 1u);
    EXPECT_TRUE(QDir(m_home->path("data")).isEmpty());
    EXPECT_TRUE(QDir(m_home->path("config")).isEmpty());
}

TEST_F(SettingDockLinks, ReadOnlyConfigFolderReportsTheFailedKinds)
{
    ASSERT_TRUE(QFile::setPermissions(m_home->path("config"), QFile::ReadOwner | QFile::ExeOwner));
    std::vector<DialogRequest> requests;
    {
        // Permission bits do not stop a superuser, so without an active guard the links could
        // succeed under such an account. It ends with the block, before the results are checked.
        kit_test::WithoutPermissionOverride guard;
        ASSERT_TRUE(guard.active());
        requests = linkStlAndPjf();
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].type, 2);
    EXPECT_NE(requests[1].text, QStringLiteral("所选文件类型已经关联"));
    // Both kinds failed and are named at the end of the message, in the order of linkBoxes().
    EXPECT_TRUE(requests[1].text.endsWith(QStringLiteral("stl, pjf"))) << requests[1].text.toStdString();
}

} // namespace
