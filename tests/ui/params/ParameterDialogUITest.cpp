// The parameter dialog on a temporary library: what the user does in it, checked in the
// library file with the sqlite3 program.

#include "ParamDialogHarness.h"

#include "tests/app/WidgetOverlaps.h"

#include "params/DeviceParam.h"
#include "params/MaterialParam.h"
#include "params/ParamKeyList.h"
#include "ui/kit/StyleSheets.h"
#include "ui/kit/WindowHelpers.h"
#include "ui/params/ParamLock.h"

#include <QGroupBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>

using namespace params_test;

namespace {

TEST_F(ParamDialogTest, AddedMaterialIsTypedSavedAndShownAgainAfterReopening)
{
    showType(Material);
    EXPECT_EQ(m_dialog->windowTitle(), utf8("管理 [ 粉末材料 ] 参数"));
    EXPECT_FALSE(thickness()->isVisible());
    EXPECT_FALSE(button("btn_template")->isVisible());
    add(QStringLiteral("316L"));
    EXPECT_EQ(list()->currentText(), QStringLiteral("316L"));
    ASSERT_TRUE(editing());

    auto* density = m_material->findChild<QDoubleSpinBox*>(QStringLiteral("spb_density"));
    typeInto(density, QStringLiteral("7.95"));
    {
        ScriptedDialogAnswers answers;
        click("btn_save");
        EXPECT_EQ(textsOf(answers), QStringList{utf8("参数 [ 316L ] 保存成功")});
    }
    EXPECT_FALSE(editing());
    const std::string row = config("Material", "316l");
    EXPECT_NE(row.find("density=7.95"), std::string::npos) << row;
    std::printf("316L config: %s", row.c_str());

    reopen();
    showType(Material);
    EXPECT_EQ(list()->currentText(), QStringLiteral("316L"));
    density = m_material->findChild<QDoubleSpinBox*>(QStringLiteral("spb_density"));
    EXPECT_DOUBLE_EQ(density->value(), 7.95);
    EXPECT_FALSE(editing());
    shot(QStringLiteral("material_page"));
}

TEST_F(ParamDialogTest, DeviceAddedUnderMaterialAndThicknessReachesMatchingCombosOnly)
{
    showType(Material);
    add(QStringLiteral("316L"));
    add(QStringLiteral("TC4"));

    // Forms elsewhere that pick devices of 316L at 30 and at 20 micrometres, and a material.
    ParamComboxUI same, other, material;
    same.setParamType(PrintDevice, true);
    same.setQualifier(QStringLiteral("316L&30"), true);
    other.setParamType(PrintDevice, true);
    other.setQualifier(QStringLiteral("316L&20"), true);
    material.setParamType(Material, true);
    QSignalSpy sameSpy(&same, QOverload<int>::of(&QComboBox::activated));
    QSignalSpy otherSpy(&other, QOverload<int>::of(&QComboBox::activated));

    showType(PrintDevice);
    EXPECT_TRUE(thickness()->isVisible());
    chooseQualifier(QStringLiteral("316L"), QStringLiteral("0.030"));
    EXPECT_EQ(list()->qualifier(), QStringLiteral("316L&30"));
    sameSpy.clear();
    otherSpy.clear();
    add(QStringLiteral("M1"));
    EXPECT_EQ(ids("PrintDevice"), "m1@316l&30\n");
    EXPECT_EQ(list()->currentText(), QStringLiteral("M1"));
    EXPECT_TRUE(editing());

    EXPECT_EQ(same.count(), 1);
    EXPECT_EQ(same.itemText(0), QStringLiteral("M1"));
    EXPECT_EQ(sameSpy.count(), 1);
    EXPECT_EQ(other.count(), 0);
    shot(QStringLiteral("device_page"));

    // A content update of a material refills no material list.
    showType(Material);
    QSignalSpy materialSpy(&material, QOverload<int>::of(&QComboBox::activated));
    QSignalSpy dialogMaterials(materials(), QOverload<int>::of(&QComboBox::activated));
    click("btn_edit");
    ASSERT_TRUE(editing());
    {
        ScriptedDialogAnswers answers;
        answers.reply(false); // the titanium hint of TC4
        click("btn_save");
    }
    EXPECT_EQ(materialSpy.count(), 0);
    EXPECT_EQ(dialogMaterials.count(), 0);
}

TEST_F(ParamDialogTest, QuickThicknessChangesRefilterOnceAfterTheDelay)
{
    showType(Material);
    add(QStringLiteral("316L"));
    showType(PrintDevice);
    ASSERT_TRUE(waitFor([&] { return !timerRunning(); }));
    QSignalSpy refills(list(), QOverload<int>::of(&QComboBox::activated));
    QElapsedTimer clock;
    clock.start();
    for (double mm : {0.035, 0.04, 0.045})
        thickness()->setValue(mm);
    EXPECT_EQ(refills.count(), 0);
    ASSERT_TRUE(waitFor([&] { return refills.count() > 0; }));
    EXPECT_GE(clock.elapsed(), 450); // a coarse timer may fire up to 5 % early
    EXPECT_FALSE(timerRunning());
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(list()->qualifier(), QStringLiteral("316L&45"));
}

TEST_F(ParamDialogTest, NewMaterialStaysEditableAfterTheRefills)
{
    showType(Material);
    add(QStringLiteral("316L"));
    ASSERT_TRUE(waitFor([&] { return !timerRunning(); }));
    QSignalSpy refills(list(), QOverload<int>::of(&QComboBox::activated));
    add(QStringLiteral("Inconel"));
    EXPECT_EQ(refills.count(), 1);
    // The material filter's delayed refresh leaves the unfiltered material list alone.
    EXPECT_TRUE(timerRunning());
    ASSERT_TRUE(waitFor([&] { return !timerRunning(); }));
    EXPECT_EQ(refills.count(), 1);
    EXPECT_EQ(list()->currentText(), QStringLiteral("Inconel"));
    EXPECT_TRUE(editing());
    // The next selection ends the editing again.
    emit list()->activated(0);
    EXPECT_FALSE(editing());
}

TEST_F(ParamDialogTest, FirstMaterialOfAnEmptyLibraryIsEditableAndFiltersThePlans)
{
    showType(Material);
    ASSERT_TRUE(waitFor([&] { return !timerRunning(); }));
    add(QStringLiteral("316L"));
    // The material list of the filter gets its first entry: its refill must not end the editing.
    ASSERT_TRUE(waitFor([&] { return !timerRunning(); }));
    EXPECT_EQ(list()->currentText(), QStringLiteral("316L"));
    EXPECT_TRUE(editing());
    EXPECT_TRUE(button("btn_save")->isEnabled());
    EXPECT_TRUE(button("btn_edit")->isChecked());

    // The plans are filtered by the material shown, without picking it again.
    showType(SlicePlan);
    ASSERT_TRUE(waitFor([&] { return !timerRunning(); }));
    EXPECT_EQ(materials()->currentText(), QStringLiteral("316L"));
    EXPECT_EQ(list()->qualifier(), QStringLiteral("316L&30"));
    add(QStringLiteral("Fine"));
    EXPECT_EQ(ids("SlicePlan"), "fine@316l&30\n");
    EXPECT_EQ(list()->currentText(), QStringLiteral("Fine"));
}

TEST_F(ParamDialogTest, ImportAsksAboutEachClashAndAddsTheRest)
{
    showType(Material);
    add(QStringLiteral("316L"));
    add(QStringLiteral("TC4"));
    const std::string tc4Before = config("Material", "tc4");

    // The file: two clashes and one new material, and a device of a type nobody listed yet.
    bvk::MaterialParam a, b, c;
    a.name = QStringLiteral("316L");
    a.density = 9.5f;
    b.name = QStringLiteral("TC4");
    b.density = 1.25f;
    c.name = QStringLiteral("AlSi10Mg");
    bvk::DeviceParam d;
    d.name = QStringLiteral("M2@316L&30");
    const QString file = path(QStringLiteral("import.mpf"));
    ASSERT_TRUE(gf_saveParamSets(Material, {&a, &b, &c}, file));
    ASSERT_TRUE(gf_saveParamSets(PrintDevice, {&d}, file));

    ScriptedDialogAnswers answers;
    answers.reply(true).reply(false);
    m_dialog->openFile(file);
    EXPECT_EQ(textsOf(answers), (QStringList{utf8("检测到参数重名冲突： [ 316L ] @ [ 粉末材料 ] ，是否替换本地参数？"),
                                             utf8("检测到参数重名冲突： [ TC4 ] @ [ 粉末材料 ] ，是否替换本地参数？"),
                                             utf8("所有参数已经导入完成")}));
    EXPECT_EQ(ids("Material"), "316l\ntc4\nalsi10mg\n");
    EXPECT_NE(config("Material", "316l").find("density=9.5"), std::string::npos);
    EXPECT_EQ(config("Material", "tc4"), tc4Before);
    EXPECT_EQ(ids("PrintDevice"), "m2@316l&30\n");
    EXPECT_EQ(list()->count(), 3);

    // A file that is no parameter file: nothing, no message.
    ScriptedDialogAnswers none;
    QFile junk(path(QStringLiteral("junk.mpf")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a database");
    junk.close();
    m_dialog->openFile(junk.fileName());
    m_dialog->openFile(QString());
    EXPECT_TRUE(none.requests().empty());
}

TEST_F(ParamDialogTest, ProjectSetsCanNeitherBeEditedNorDeleted)
{
    bvk::MaterialParam project;
    project.name = QStringLiteral("Job");
    project.projectFlag = 1;
    ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&project, true));
    showType(Material);
    ASSERT_TRUE(list()->currentText().contains(QLatin1Char('#')));
    const std::string before = dump();

    const QString locked = utf8("无法手动修改工程参数设置！");
    {
        ScriptedDialogAnswers answers;
        click("btn_edit");
        EXPECT_EQ(textsOf(answers), QStringList{locked});
        EXPECT_FALSE(button("btn_edit")->isChecked());
        EXPECT_FALSE(editing());
    }
    {
        ScriptedDialogAnswers answers;
        answers.reply(true);
        click("btn_del");
        EXPECT_EQ(textsOf(answers), QStringList{locked});
    }
    EXPECT_EQ(dump(), before);
    EXPECT_EQ(list()->count(), 1);

    // While a project is being opened the warning stays silent.
    gf_setProjectOpening(true);
    ScriptedDialogAnswers quiet;
    click("btn_edit");
    gf_setProjectOpening(false);
    EXPECT_TRUE(quiet.requests().empty());
}

TEST_F(ParamDialogTest, AddFailuresAreToldAndChangeNothing)
{
    showType(Material);
    add(QStringLiteral("ABC"));
    {
        ScriptedDialogAnswers answers;
        add(answers, QStringLiteral("abc"));
        EXPECT_EQ(textsOf(answers).value(1), utf8("参数名称 [ abc ] 已经存在（不区分大小写）！"));
    }
    EXPECT_EQ(ids("Material"), "abc\n");

    // A qualified type without any material sends the user to the material page first.
    delete m_dialog;
    ASSERT_TRUE(QFile::remove(libPath()));
    QFile(libPath()).open(QIODevice::WriteOnly);
    open();
    showType(PrintDevice);
    {
        ScriptedDialogAnswers answers;
        click("btn_add");
        EXPECT_EQ(textsOf(answers), QStringList{utf8("请先添加 [ 粉末材料 ] 参数")});
        EXPECT_EQ(page(), m_material);
    }

    // No library file: it is made on first use, with the starter sets, and the add goes on.
    ASSERT_TRUE(QFile::remove(libPath()));
    add(QStringLiteral("Fresh"));
    EXPECT_EQ(ids("Material"), "starter-material\nfresh\n");
    EXPECT_TRUE(editing());
    click("btn_cancel");

    // No library path at all: no prompt, and the message says where the path is set.
    BufferSettings::instance().lib_db.clear();
    ScriptedDialogAnswers answers;
    click("btn_add");
    EXPECT_EQ(textsOf(answers), QStringList{utf8("请先配置参数库路径\n位置：首选项 > 切片 > 参数文件")});
}

TEST_F(ParamDialogTest, DeleteAsksThenRemovesTheRow)
{
    showType(Material);
    add(QStringLiteral("316L"));
    add(QStringLiteral("Inconel"));
    list()->setCurrentText(QStringLiteral("316L"));
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        click("btn_del");
        EXPECT_EQ(textsOf(answers), QStringList{utf8("确定要删除参数 [ 316L ] 吗？")});
    }
    EXPECT_EQ(ids("Material"), "316l\ninconel\n");
    ScriptedDialogAnswers answers;
    answers.reply(true);
    click("btn_del");
    EXPECT_EQ(textsOf(answers).value(1), utf8("参数 [ 316L ] 删除成功"));
    EXPECT_EQ(ids("Material"), "inconel\n");
    EXPECT_EQ(list()->currentText(), QStringLiteral("Inconel"));
}

// A page that the screen has room for opens whole: the dialog is as tall as its rows and the
// page need, and the page's view does not scroll (the powder material's two rows were cut).
TEST_F(ParamDialogTest, EveryPageTheScreenHasRoomForOpensWithoutScrolling)
{
    auto* pages = child<QScrollArea>("scr_pages");
    const QRect room = gf_windowRoom(m_dialog);
    ASSERT_FALSE(room.isEmpty());
    int whole = 0;
    for (int type : {WorkBench, PackFlat, PackNest, ExtraRebar, StickSuprt, TrussSuprt, TreeSuprt, GridSuprt,
                     Material, SlicePlan, PrintDevice, HollowMesh, HollowShoes, DentalScaff, DlpGooProj,
                     TimeEstimate}) {
        SCOPED_TRACE(type);
        showType(type);
        QApplication::processEvents();
        if (m_dialog->height() >= room.height())
            continue; // a page taller than the screen scrolls on purpose
        ++whole;
        EXPECT_EQ(pages->verticalScrollBar()->maximum(), 0)
            << "page " << page()->sizeHint().height() << " px, view " << pages->viewport()->height() << " px";
        EXPECT_EQ(pages->horizontalScrollBar()->maximum(), 0);
    }
    EXPECT_GE(whole, 1);
}

// Every page, the slice plan's taller than the screen among them, opened as the main window
// opens it (hidden, under the program's style sheet): the dialog fits the screen's room, its rows
// lie one below the other and the button row lies whole below the page frame.
TEST_F(ParamDialogTest, EveryPageFitsTheScreenWithTheButtonRowWholeBelowThePage)
{
    QWidget main;
    main.setStyleSheet(applicationStyleSheet());
    delete m_dialog;
    open(false);
    m_dialog->setParent(&main, m_dialog->windowFlags());
    const QRect room = gf_windowRoom(m_dialog);
    ASSERT_FALSE(room.isEmpty());
    auto* frame = child<QGroupBox>("gpb_param");
    int scrolled = 0;
    // In the parameter menu's order, each page after the one before.
    for (int type : {WorkBench, PrintDevice, HollowMesh, HollowShoes, Material, PackFlat, PackNest, StickSuprt,
                     ExtraRebar, SlicePlan, TimeEstimate, TrussSuprt, TreeSuprt, GridSuprt, DentalScaff, DlpGooProj}) {
        SCOPED_TRACE(type);
        bool checked = false;
        // The dialog runs modal when opened hidden: the checks run inside it, then close it.
        QTimer::singleShot(0, m_dialog, [&] {
            checked = true;
            scrolled += child<QScrollArea>("scr_pages")->verticalScrollBar()->maximum() > 0;
            EXPECT_LE(m_dialog->height(), room.height());
            for (const auto& o : app_test::gf_overlappingSiblings(m_dialog))
                ADD_FAILURE() << o.first->objectName().toStdString() << " lies over "
                              << o.second->objectName().toStdString() << " by " << o.common.height() << " px";
            for (const char* name : {"btn_import", "btn_export", "btn_save", "btn_cancel", "btn_close"}) {
                const QRect b = button(name)->geometry();
                EXPECT_GT(b.top(), frame->geometry().bottom()) << name;
                EXPECT_LE(b.bottom(), m_dialog->rect().bottom()) << name;
            }
            m_dialog->close();
        });
        showType(type);
        EXPECT_TRUE(checked);
    }
    EXPECT_GE(scrolled, 1) << "no page taller than the screen was tried";
    m_dialog->setParent(nullptr, m_dialog->windowFlags());
}

TEST_F(ParamDialogTest, EveryWayOfClosingWhileEditingAsksToSaveFirst)
{
    QDoubleSpinBox* density = m_material->findChild<QDoubleSpinBox*>(QStringLiteral("spb_density"));
    ASSERT_NE(density, nullptr);
    const struct {
        const char* what;
        const char* name;
        std::function<void()> close;
    } paths[] = {
        {"title bar", "316L", [this] { m_dialog->close(); }},
        // Escape where the user typed: the box passes it on to the dialog.
        {"Escape in the edited box", "17-4PH", [density] { QTest::keyClick(density, Qt::Key_Escape); }},
        {"Escape on the dialog", "Inconel", [this] { QTest::keyClick(m_dialog, Qt::Key_Escape); }},
    };
    const QString question = utf8("当前参数处于编辑状态，是否先保存参数？");
    for (const auto& path : paths) {
        SCOPED_TRACE(path.what);
        m_dialog->show();
        showType(Material);
        add(utf8(path.name));
        // A new set is being edited, its edit button checked.
        ASSERT_TRUE(button("btn_edit")->isChecked());
        typeInto(density, QStringLiteral("8.5"));

        // The library file became unwritable: the save fails, the dialog stays, still editing.
        const QString saved = BufferSettings::instance().lib_db;
        BufferSettings::instance().lib_db = m_dir.path();
        {
            ScriptedDialogAnswers answers;
            answers.reply(true);
            path.close();
            EXPECT_EQ(textsOf(answers), (QStringList{question, utf8("参数 [ %1 ] 保存失败，请检查数据库配置或稍后重试")
                                                                    .arg(utf8(path.name))}));
        }
        EXPECT_TRUE(m_dialog->isVisible());
        EXPECT_TRUE(button("btn_edit")->isChecked());
        EXPECT_TRUE(editing());

        BufferSettings::instance().lib_db = saved;
        {
            ScriptedDialogAnswers answers;
            answers.reply(true);
            path.close();
            // Saved without the result message.
            EXPECT_EQ(textsOf(answers), QStringList{question});
        }
        EXPECT_FALSE(m_dialog->isVisible());
        EXPECT_NE(rowOf(Material, utf8(path.name)).find("density=8.5"), std::string::npos);
    }

    // Declined: the dialog closes and the edit is not stored.
    m_dialog->show();
    showType(Material);
    add(QStringLiteral("CoCr"));
    ASSERT_TRUE(button("btn_edit")->isChecked());
    typeInto(density, QStringLiteral("9.25"));
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        QTest::keyClick(density, Qt::Key_Escape);
        EXPECT_EQ(textsOf(answers), QStringList{question});
    }
    EXPECT_FALSE(m_dialog->isVisible());
    EXPECT_EQ(rowOf(Material, QStringLiteral("CoCr")).find("density=9.25"), std::string::npos);
}

} // namespace
