// The main window's message line after real jobs behind the real progress window: a refused
// operation leaves its red error there instead of the green completion notice, and an import
// names every file it could not read together with the reason.

#include "MainWindowHarness.h"

#include "foundation/TaskRunners.h"
#include "scene/Layout3D.h"
#include "scene/PartsManager.h"
#include "tests/formats/FormatFixtures.h"
#include "tests/operations/BoxMeshes.h"
#include "ui/views/Function3dToolUI.h"
#include "ui/views/MenuToolButtonUI.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QThread>

#include <mutex>

using namespace app_test;

namespace {

class MessageLine : public MainWindowTest {
protected:
    void TearDown() override
    {
        while (gf_backgroundJobRunning())
            QThread::msleep(1);
        QCoreApplication::processEvents();
        bvk::Layout3D::instance()->clear(false);
        bvk::Layout3D::instance()->waitForPass();
        MainWindowTest::TearDown();
    }

    const LaminoraForm& ui() const { return m_window->form(); }
    // What the line shows once the queued lines of the ended job have arrived.
    QString shownText() const
    {
        QCoreApplication::processEvents();
        return ui().lbl_btm_mesg->text();
    }
    bool shownRed() const { return ui().lbl_btm_mesg->styleSheet().contains(QLatin1String("#ff0000")); }

    static bvk::Part3D* addPart(bvk::Mesh3D mesh, const char* name)
    {
        bvk::Part3D* part = bvk::Layout3D::instance()->addPart(mesh, QString::fromUtf8(name), false);
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        if (part)
            part->computeBox(part->box, part->trfm);
        return part;
    }
    static size_t partCount()
    {
        std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
        size_t n = 0;
        bvk::PartsManager::forEachPart(0, [&n](bvk::Part3D*) { ++n; });
        return n;
    }
    // The menu entry of a tool-strip split button, as the user picks it from the drop-down.
    static QAction* menuEntry(MenuToolButtonUI* strip, int code)
    {
        for (QAction* action : strip->menu()->actions())
            if (action->whatsThis() == QString::number(code))
                return action;
        return nullptr;
    }
    template <typename T>
    T* functionChild(const char* name) const
    {
        return ui().tab_tool_func3d->findChild<T*>(QLatin1String(name));
    }
    // Selects only part and clicks the boolean page's pick button.
    void pick(bvk::Part3D* part, const char* button)
    {
        {
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            bvk::PartsManager::setSelected(0, false);
            bvk::PartsManager::setSelected(part->id, true);
        }
        QTest::mouseClick(functionChild<QPushButton>(button), Qt::LeftButton);
    }
};

TEST_F(MessageLine, BooleanEndsOnItsRefusalOrOnTheCompletionNotice)
{
    const struct {
        const char* what;
        bool closedTool;
        bool refused;
    } cases[] = {{"open tool part", false, true}, {"two closed parts", true, false}};
    build();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bvk::Layout3D::instance()->clear(false);
        bvk::Part3D* subject = addPart(boxMesh({0, 0, 0}, {10, 10, 10}), "subject");
        bvk::Part3D* tool = addPart(c.closedTool ? boxMesh({5, 2.5f, 2.5f}, {15.5f, 7.5f, 7.5f}) : openBox(5), "tool");
        ASSERT_TRUE(subject && tool);
        ui().lbl_btm_mesg->clear();

        QAction* entry = menuEntry(ui().cmb_bool_menu, 6);
        ASSERT_NE(entry, nullptr);
        entry->trigger();
        pick(subject, "btn_subj");
        pick(tool, "btn_tool");
        QTest::mouseClick(functionChild<QRadioButton>("rdb_union"), Qt::LeftButton);
        auto* function = qobject_cast<Function3dToolUI*>(ui().tab_tool_func3d);
        ASSERT_NE(function, nullptr);
        QTest::mouseClick(function->form().btn_okay, Qt::LeftButton);

        const QString shown = shownText();
        if (c.refused) {
            EXPECT_EQ(shown.toStdString(), "布尔运算失败：零件 [ tool.3d ] 不是封闭的实体（有开口或自相交），零件保持不变");
            EXPECT_TRUE(shownRed());
            EXPECT_EQ(partCount(), 2u) << "a refused boolean keeps both parts";
        } else {
            EXPECT_TRUE(shown.startsWith(utf8("操作完成，总计耗时"))) << shown.toStdString();
            EXPECT_FALSE(shownRed());
        }
        EXPECT_FALSE(ui().lbl_btm_mesg->isHidden());
        emit ui().btn_tool_close->clicked(false);
    }
}

TEST_F(MessageLine, ImportNamesEveryRefusedFileAndWhy)
{
    build();
    const QString dir = m_dir.filePath(QStringLiteral("files"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const auto file = [&dir](const char* name, const QByteArray& bytes) {
        const QString path = dir + QLatin1Char('/') + QLatin1String(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    };
    const QString good = file("good.stl", binaryStl(twoTriangles(), 2));
    const QString cut = file("cut.stl", binaryStl(twoTriangles(), 5));
    const QString empty = file("empty.obj", QByteArray());
    const QString notes = file("notes.obj", QByteArray("# written by hand\n"));

    // One file, as a drop or the open dialog hands it over.
    m_window->execOpenFile_(cut);
    EXPECT_EQ(shownText().toStdString(), "[ cut.stl ] 导入失败：文件数据已损坏或不完整");
    EXPECT_TRUE(shownRed());
    EXPECT_EQ(partCount(), 0u);

    // Several: the good one comes in, each refused one is named with its reason.
    m_window->execOpenFiles_({empty, good, notes});
    EXPECT_EQ(shownText().toStdString(), "[ empty.obj ] 导入失败：文件为空；[ notes.obj ] 导入失败：文件中没有三角面片");
    EXPECT_TRUE(shownRed());
    EXPECT_EQ(partCount(), 1u);

    // Past three refused files the rest are counted.
    QStringList many;
    for (int i = 0; i < 5; ++i)
        many << file(QStringLiteral("bad%1.stl").arg(i).toUtf8().constData(), QByteArray("x"));
    m_window->execOpenFiles_(many);
    const QString shown = shownText();
    EXPECT_TRUE(shown.startsWith(utf8("[ bad0.stl ] 导入失败：文件数据已损坏或不完整；[ bad1.stl ]"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(utf8("；另有2个文件导入失败"))) << shown.toStdString();
    EXPECT_EQ(partCount(), 1u);

    // A good import still ends on the completion notice.
    m_window->execOpenFile_(good);
    EXPECT_TRUE(shownText().startsWith(utf8("操作完成，总计耗时"))) << shownText().toStdString();
    EXPECT_FALSE(shownRed());
    EXPECT_EQ(partCount(), 2u);
}

} // namespace
