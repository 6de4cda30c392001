// The main window's file commands over the real layout, parameter library and 7-Zip: opening by
// suffix, archives, the open and save dialogs, the recent menus, the project round trip and the
// files given on the command line.

#include "MainWindowHarness.h"

#include "../ui/kit/ModalWaiter.h"
#include "app/ProgramEntry.h"
#include "formats/MeshFileData.h"
#include "foundation/BusyWait.h"
#include "foundation/PathHelpers.h"
#include "foundation/Zip7z.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "scene/Layout3D.h"
#include "scene/ProjectContent.h"
#include "scene/ProjectInfo.h"
#include "tests/foundation/ZipBytes.h"
#include "tests/geometry/MeshFixtures.h"
#include "ui/params/ParamComboxUI.h"
#include "ui/params/ParamLock.h"
#include "ui/params/ParameterDialogUI.h"
#include "ui/state/AppState.h"
#include "ui/views/Layout3dCtrlUI.h"
#include "ui/views/PartTreeCtrlUI.h"

#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QToolButton>

#include <functional>
#include <map>
#include <mutex>
#include <new>

using namespace app_test;
using bvk::Layout3D;
using bvk::PartsManager;

namespace {

// The wordings are compared as whole strings, so a text changed in the program has to be changed
// here too; %1 takes the path of the file.
const char* const kArchiveFailed = "压缩文件解压失败或超时，未导入任何零件：%1";
const char* const kHeaderFailed = "工程文件写入失败：%1";
const char* const kClearQuestion = "是否要清空当前零件布局？";

// Runs a program to its end and returns its standard output as UTF-8. The checks are EXPECTs, so
// after a failed start, a timeout of two minutes or a non-zero exit code the caller still goes on
// with whatever was printed. An empty folder leaves the test's own working directory in place.
QString run(const QString& program, const QStringList& arguments, const QString& folder = QString())
{
    QProcess p;
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, arguments);
    EXPECT_TRUE(p.waitForFinished(120000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A copy of what the tests compare of a part, so that it stays valid after the scene lock is
// released and after the layout is cleared.
struct PartShape {
    QString name;
    bvk::Primitive<3, 2, float> box;
};

// Copies the parts by id while the scene lock is held; the map belongs to the caller, who can
// compare it with a later one without locking.
std::map<uint16_t, PartShape> partShapes()
{
    std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
    std::map<uint16_t, PartShape> out;
    for (const auto& p : PartsManager::parts())
        out[p.first] = PartShape{p.second.name, p.second.box};
    return out;
}

// Counts the requests whose text is exactly the given one, so a message shown twice gives 2 and
// one with another path gives 0.
int messagesWith(const ScriptedDialogAnswers& answers, const QString& text)
{
    int n = 0;
    for (const DialogRequest& r : answers.requests())
        n += r.text == text ? 1 : 0;
    return n;
}

// The settings these tests touch are singletons and globals that outlive a test, so they are reset
// before each one. The window is not built here: a test calls build() itself, after preparing the
// settings the window has to start with.
class ProjectFiles : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        ASSERT_TRUE(m_files.isValid());
        // Through these tests 0 stands for the layout page and 1 for the slice page.
        g_viewMode = 0;
        SliceSettings& slc = SliceSettings::instance();
        slc.variableThickness = 0;
        slc.thickness = 30;
        slc.mater.clear();
        LastSettings& last = LastSettings::instance();
        last.parts.clear();
        last.layts.clear();
        last.projs.clear();
    }
    void TearDown() override
    {
        // There is no window when a test stopped before build(). The layout is cleared and the
        // work waited for before the base class tears down, so nothing is still running on the
        // scene by then.
        if (m_window) {
            Layout3D::instance()->clear(true);
            gf_waitWhileBusy();
        }
        // The flag is global too; a test that broke off in the middle of an opening must not leave
        // it set for the next one.
        gf_setProjectOpening(false);
        g_viewMode = 0;
        MainWindowTest::TearDown();
    }

    // Only composes the path; nothing is created, so it serves for files that must be missing as
    // well.
    QString file(const QString& name) const { return m_files.filePath(name); }
    QString file(const char* name) const { return file(QString::fromUtf8(name)); }
    // Looked up by object name, so renaming the widget in the form breaks it.
    Layout3dCtrlUI* layoutCtrl() const { return child<Layout3dCtrlUI>("tab_layt_btm"); }
    // The bytes as the file name in the files folder; its path.
    QString writeBytes(const char* name, const QByteArray& bytes) const
    {
        // The file closes as the function returns, so its bytes are written out before the caller
        // hands the path on.
        const QString path = file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << name;
        EXPECT_EQ(f.write(bytes), bytes.size()) << name;
        return path;
    }

    // A closed cube of the given edge (mm) as a binary STL.
    void writeCube(const QString& path, float size, float x0 = 0.f)
    {
        // A failed ASSERT leaves only this helper, not the test that called it; the test then goes
        // on without the file.
        MeshFileData data;
        data.mesh = makeCube(size, x0);
        ASSERT_TRUE(data.saveMeshFile(path, 2)) << path.toStdString();
    }
    // Puts a set of the program's own into the library: with projectFlag 0 it is found under
    // gf_paramRowKey(name, 0), while sets that came with a project are looked up with 1. The
    // pointer passed to addParam stays owned here and is destroyed on return.
    void addSet(int type, const QString& name)
    {
        std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
        set->name = name;
        set->projectFlag = 0;
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(set.get(), true)) << name.toStdString();
    }
    static size_t partCount()
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        return PartsManager::parts().size();
    }
    // Folders the archive import left in the shared work folder.
    static QStringList unzipFolders()
    {
        // Matches by name alone, so a folder left behind by an earlier import would be counted as
        // well.
        return QDir(BufferSettings::instance().buffDir()).entryList({QStringLiteral("unzip-*")}, QDir::Dirs);
    }

    // Removed with the fixture object, which is after TearDown, so the files are still there while
    // the layout is being cleared.
    QTemporaryDir m_files;
};

TEST_F(ProjectFiles, OpenAndSaveDialogsOfferTheExactFilters)
{
    build();
    QStringList offered;
    // Takes the filters before closing the dialog; the same function serves the open dialog and
    // both save dialogs.
    auto readAndCancel = [&offered](QFileDialog* dialog) {
        offered = dialog->nameFilters();
        dialog->reject();
    };
    // Has to be set up before the command, which does not return until the dialog is closed.
    kit_test::whenModal<QFileDialog>(readAndCancel);
    m_window->execClickOpen_();
    // Joined into one string, the comparison covers the order of the filters as well as their
    // wording.
    EXPECT_EQ(offered.join(QStringLiteral(";;")),
              QStringLiteral("2D/3D Files (*.stl *.obj *.amf *.3mf *.off *.ply *.x3d *.3ds *.vtk *.slc *.cli);;"
                             "Layout (*.lyf);;Project (*.pjf);;Parameter (*.mpf)"));

    const struct {
        bool layoutPage;
        const char* filter;
    } saves[] = {{true, "Layout (*.lyf)"}, {false, "Project (*.pjf)"}};
    for (const auto& s : saves) {
        // The checked state of the layout button decides which document the save command writes: a
        // layout when checked, otherwise a project.
        m_window->form().btn_top_layout->setChecked(s.layoutPage);
        // Without this a dialog that never appeared would pass on the filters left from the step
        // before.
        offered.clear();
        kit_test::whenModal<QFileDialog>(readAndCancel);
        m_window->execClickSave_();
        EXPECT_EQ(offered, QStringList{QString::fromLatin1(s.filter)}) << s.filter;
    }
    // Cancelled: nothing written, nothing listed.
    EXPECT_TRUE(LastSettings::instance().layts.isEmpty());
    EXPECT_TRUE(LastSettings::instance().projs.isEmpty());
}

// A name typed without the document's suffix gets it, so that the file opens again as what it
// holds; the recent lists take the files written.
TEST_F(ProjectFiles, ASavedNameWithoutItsSuffixGetsItAndOpensAgain)
{
    build();
    // "job.v2" already has a dot, but .v2 is not the document's suffix, so .pjf is still added.
    // "CAPS.PJF" has the suffix in capitals and must stay as typed.
    const struct {
        bool layoutPage;
        const char* typed;
        const char* written;
    } saves[] = {
        {true, "plate", "plate.lyf"}, {false, "job", "job.pjf"}, {false, "job.v2", "job.v2.pjf"}, {false, "CAPS.PJF", "CAPS.PJF"}};
    for (const auto& c : saves) {
        m_window->form().btn_top_layout->setChecked(c.layoutPage);
        // accept() is protected in QFileDialog, so it is called by name through the meta object.
        kit_test::whenModal<QFileDialog>([&](QFileDialog* dialog) {
            dialog->selectFile(file(c.typed));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        m_window->execClickSave_();
        EXPECT_TRUE(QFileInfo(file(c.written)).isFile()) << c.typed;
        // Where a suffix was added, no second file may stand under the bare name. For "CAPS.PJF"
        // the typed and the written name are one file, so the check is left out.
        if (QLatin1String(c.typed) != QLatin1String(c.written)) {
            EXPECT_FALSE(QFileInfo::exists(file(c.typed))) << c.typed;
        }
        const LastSettings& last = LastSettings::instance();
        // The newest entry comes first. value(0) gives an empty string for an empty list, so a
        // missing entry fails the comparison instead of ending the program.
        EXPECT_EQ((c.layoutPage ? last.layts : last.projs).value(0), file(c.written)) << c.typed;
    }
    // Opening a project ends with a click on the slice button, so one click is the sign that
    // job.pjf was taken as a project.
    QSignalSpy slicePage(m_window->form().btn_top_slice, &QToolButton::clicked);
    g_viewMode = 0;
    m_window->execOpenFile_(file("job.pjf"));
    EXPECT_EQ(slicePage.count(), 1);
}

// Both spies count over the whole test. The slice count goes to 1 with UPPER.PJF and to 2 with
// lower.pjf, and must stay at 2 for everything opened afterwards.
TEST_F(ProjectFiles, SuffixDecidesWhatAFileOpensAsInAnyLetterCase)
{
    build();
    bvk::ProjectInfo info;
    info.bench = QStringLiteral("none");
    // A header and the (empty) layout tables.
    for (const char* name : {"UPPER.PJF", "lower.pjf"})
        ASSERT_TRUE(info.save(file(name)) && bvk::PartsManager::saveLayout(file(name), true));
    {
        // The suffix of a project over plain text, to show that the suffix alone does not bring up
        // the slice page.
        QFile text(file("plain.pjf"));
        ASSERT_TRUE(text.open(QIODevice::WriteOnly));
        text.write("thick=40\n");
    }
    QSignalSpy slicePage(m_window->form().btn_top_slice, &QToolButton::clicked);
    QSignalSpy layoutPage(m_window->form().btn_top_layout, &QToolButton::clicked);
    // A project opens from the layout page: the slice page is left first.
    g_viewMode = 1;
    m_window->execOpenFile_(file("UPPER.PJF"));
    EXPECT_EQ(layoutPage.count(), 1);
    EXPECT_EQ(slicePage.count(), 1);
    EXPECT_EQ(LastSettings::instance().projs.value(0), file("UPPER.PJF"));

    // Dropped alone it opens as a project too; a file that is no project only joins the list.
    g_viewMode = 0;
    m_window->execOpenFiles_({file("lower.pjf")});
    EXPECT_EQ(slicePage.count(), 2);
    // Still the one click from before: the view was already on the layout page, so there was no
    // slice page to leave.
    EXPECT_EQ(layoutPage.count(), 1);
    m_window->execOpenFile_(file("plain.pjf"));
    EXPECT_EQ(slicePage.count(), 2);
    EXPECT_EQ(LastSettings::instance().projs.value(0), file("plain.pjf"));
    // The opening flag has to be down again after a file that failed to open, not only after a
    // good one.
    EXPECT_FALSE(gf_projectOpening());

    // A mesh whose suffix is in capitals is a part; dropped with a project both are parts.
    writeCube(file("CUBE.STL"), 10.f);
    m_window->execOpenFile_(file("CUBE.STL"));
    EXPECT_EQ(partCount(), 1u);
    // The cube is added a second time, which takes the count from 1 to 2. lower.pjf gives no part,
    // because it holds no mesh, yet it is listed among the recent parts and not opened as a
    // project.
    m_window->execOpenFiles_({file("CUBE.STL"), file("lower.pjf")});
    EXPECT_EQ(partCount(), 2u);
    EXPECT_EQ(slicePage.count(), 2);
    EXPECT_TRUE(LastSettings::instance().parts.contains(file("CUBE.STL")));
    EXPECT_TRUE(LastSettings::instance().parts.contains(file("lower.pjf")));

    // Nothing at all: nothing happens.
    m_window->execOpenFile_(QString());
    m_window->execOpenFiles_({});
    EXPECT_EQ(partCount(), 2u);
}

// The set is exported and then removed from the library, so finding it again at the end proves
// that it was read from the file. The capital suffix checks the letter case on the way.
TEST_F(ProjectFiles, ParameterFileIsReadOnceTheParameterDialogClosed)
{
    build();
    UiSettings::instance().dest_appl = 0;
    addSet(Material, QStringLiteral("M1"));
    const std::string key = gf_paramRowKey(QStringLiteral("M1"), 0);
    const QString path = file("sets.MPF");
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    ASSERT_TRUE(library->exportParam(Material, key, path));
    ASSERT_TRUE(library->removeParam(Material, key));
    // The check inside the dialog runs only if the dialog appears; this flag keeps the test from
    // passing when it never did.
    bool shown = false;
    kit_test::whenModal<ParameterDialogUI>([&shown, library, key](ParameterDialogUI* dialog) {
        shown = true;
        // Still open: nothing read yet.
        EXPECT_EQ(library->find(Material, key), nullptr);
        // Dismissing the dialog is enough: the file is read after it closes, whatever way it was
        // closed.
        dialog->reject();
    });
    m_window->execOpenFile_(path);
    EXPECT_TRUE(shown);
    EXPECT_NE(library->find(Material, key), nullptr);
    EXPECT_EQ(partCount(), 0u);
}

// The edges tell where a part came from: 10 and 20 mm are the archive's files, 40 mm would be the
// stale one in the work folder. Needs the 7zz program on the search path.
TEST_F(ProjectFiles, ArchiveImportsItsFilesFromAFolderOfItsOwn)
{
    build();
    // The archive's a.stl is a 10 mm cube; a stale a.stl of 40 mm waits in the shared work folder.
    const QString source = file("src");
    ASSERT_TRUE(QDir().mkpath(source + QStringLiteral("/deep")));
    writeCube(source + QStringLiteral("/a.stl"), 10.f);
    writeCube(source + QStringLiteral("/deep/b.stl"), 20.f);
    const QString stale = gf_joinPath(BufferSettings::instance().buffDir(), QStringLiteral("a.stl"));
    writeCube(stale, 40.f);
    // No suffix of a format: the file goes to 7-Zip whatever it is called.
    const QString archive = file("parts.bundle");
    // Run from inside the source folder so that the archive stores relative names. The type is
    // given because the .bundle suffix does not tell 7-Zip which format to write.
    run(QStringLiteral("7zz"), {QStringLiteral("a"), QStringLiteral("-tzip"), archive, QStringLiteral("a.stl"),
                                QStringLiteral("deep/b.stl")},
        source);
    ScriptedDialogAnswers& asked = answers();

    m_window->execOpenFile_(archive);

    EXPECT_TRUE(asked.requests().empty());
    const auto parts = partShapes();
    ASSERT_EQ(parts.size(), 2u);
    std::map<QString, float> widths;
    // Width along x by part name. The file packed as deep/b.stl is expected under b.stl, without
    // its folder.
    for (const auto& p : parts)
        widths[p.second.name] = p.second.box.x1 - p.second.box.x0;
    EXPECT_NEAR(widths[QStringLiteral("a.stl")], 10.f, 1e-4f);
    EXPECT_NEAR(widths[QStringLiteral("b.stl")], 20.f, 1e-4f);
    // The import's own folder is gone afterwards, while the stale file, which is not the import's,
    // must survive.
    EXPECT_TRUE(unzipFolders().isEmpty());
    EXPECT_TRUE(QFileInfo(stale).isFile());
}

TEST_F(ProjectFiles, BrokenArchiveIsReportedAndImportsNothing)
{
    build();
    // One file starts with the signature of a zip entry followed by junk, the other has no
    // signature at all; both must end in the same message.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"broken.zip", QByteArray("PK\x03\x04", 4) + QByteArray(200, 'x')},
        {"notes.txt", QByteArray("not an archive at all\n")},
    };
    for (const auto& c : cases) {
        const QString path = writeBytes(c.name, c.bytes);
        ScriptedDialogAnswers& asked = answers();
        m_window->execOpenFile_(path);
        EXPECT_EQ(messagesWith(asked, utf8(kArchiveFailed).arg(path)), 1) << c.name;
        // front() of an empty list is undefined, so the test stops here if nothing was asked.
        ASSERT_FALSE(asked.requests().empty());
        EXPECT_EQ(asked.requests().front().type, 2);
        EXPECT_EQ(partCount(), 0u) << c.name;
        EXPECT_TRUE(unzipFolders().isEmpty()) << c.name;
    }
    // An empty archive lists nothing and is silent.
    const QString empty = file("empty.zip");
    {
        // The block closes the file, so that all 22 bytes are on disk before the archive is
        // opened. The 18 zero bytes after the signature declare no entries and no comment.
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The end-of-central-directory record alone.
        f.write(QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));
    }
    ScriptedDialogAnswers& asked = answers();
    m_window->execOpenFile_(empty);
    EXPECT_TRUE(asked.requests().empty());
    EXPECT_EQ(partCount(), 0u);
}

// An archive refused before extraction names its cause, not a file that could not be read.
TEST_F(ProjectFiles, RefusedArchivesNameTheirCauseAndImportNothing)
{
    build();
    std::vector<std::pair<QByteArray, QByteArray>> many;
    // The bound is inclusive on purpose: it makes one entry more than the limit, 55536 against the
    // 55535 named in the expected text.
    for (size_t i = 0; i <= bvk::Zip7z::kMaxExtractEntries; ++i)
        many.emplace_back("e" + QByteArray::number(qulonglong(i)) + ".stl", "solid x\nendsolid\n");
    // The first archive carries only 1000 bytes but declares 10 GiB, so its refusal rests on the
    // listed size. In its text the limit fills the first %1 and a new %1 is appended afterwards
    // for the path; were both there from the start, the first arg() call would fill both.
    const struct {
        const char* name;
        QByteArray bytes;
        QString text; // %1: the archive
    } cases[] = {
        {"bomb.zip", zip_bytes::zipWithEntry("bomb.stl", QByteArray(1000, '\0'), quint64(10) << 30),
         utf8("压缩文件要解压的内容超过 %1 的上限，未导入任何零件：").arg(gf_byteSizeText(bvk::Zip7z::kMaxExtractBytes, 0)) +
             QStringLiteral("%1")},
        {"many.zip", zip_bytes::zipWithEntries(many),
         utf8("压缩文件含有 55536 个文件，超过一次最多可导入的 55535 个零件，未导入任何零件：%1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = writeBytes(c.name, c.bytes);
        ScriptedDialogAnswers& asked = answers();
        m_window->execOpenFile_(path);
        // Exactly one message: the refusal must not be followed by the general one about a failed
        // extraction.
        ASSERT_EQ(asked.requests().size(), 1u);
        EXPECT_EQ(asked.requests().front().text.toStdString(), c.text.arg(path).toStdString());
        EXPECT_EQ(asked.requests().front().type, 2);
        EXPECT_EQ(partCount(), 0u);
        EXPECT_TRUE(unzipFolders().isEmpty());
    }

    // Too little free space, as the volume query answers it.
    const QString small = writeBytes("small.zip", zip_bytes::zipWithEntry("small.stl", QByteArray(1000, '\0'), 1000));
    bvk::Zip7z zip;
    zip.spaceQuery = [](const QString&, QString& root, qint64& available) {
        root = QStringLiteral("/full");
        available = 1000;
        return true;
    };
    zip.open(small, true);
    ASSERT_FALSE(zip.extractAll(m_files.path(), 60000));
    // The message is made from what the refused extraction left in the object, so it has to be
    // asked of the same one.
    EXPECT_EQ(LaminoraUI::archiveFailureText(small, zip).toStdString(),
              utf8("磁盘剩余空间不足（解压后须保留 512MB 空闲），无法解压，未导入任何零件：%1").arg(small).toStdString());
    // The log line says what stays spare besides what the archive lists and the volume has.
    EXPECT_TRUE(zip.refusal.endsWith(QStringLiteral("of which 536870912 are kept spare"))) << zip.refusal.toStdString();
}

// A missing file sits first, last and alone in the three lists, so each position is covered.
TEST_F(ProjectFiles, RecentMenusListExistingFilesAndBlankTheMissing)
{
    const QString layout = file("kept.lyf");
    const QString mesh = file("kept.stl");
    writeCube(mesh, 10.f);
    {
        // Left empty: the menu asks only whether the file exists. The mesh is a real cube, because
        // it is opened at the end.
        QFile f(layout);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    LastSettings& last = LastSettings::instance();
    last.layts = QStringList{file("gone.lyf"), layout};
    last.parts = QStringList{mesh, file("gone.stl")};
    last.projs = QStringList{file("gone.pjf")};
    // Built only now, because the menus are filled from the lists while the window is set up.
    build();

    // entries is what the saved list must have become, shown is what the menu offers. A missing
    // file turns into an empty string in its old place, so the other entries keep their positions,
    // and it gets no action.
    const struct {
        QMenu* menu;
        QStringList entries;
        QStringList shown;
    } menus[] = {
        {m_window->form().menu_layts, {QString(), layout}, {layout}},
        {m_window->form().menu_parts, {mesh, QString()}, {mesh}},
        {m_window->form().menu_projs, {QString()}, {}},
    };
    EXPECT_EQ(last.layts, menus[0].entries);
    EXPECT_EQ(last.parts, menus[1].entries);
    EXPECT_EQ(last.projs, menus[2].entries);
    for (const auto& m : menus) {
        QStringList shown;
        for (QAction* action : m.menu->actions()) {
            // The full path is read from the tool tip, which is what tells two files of the same
            // name apart.
            shown << action->toolTip();
            EXPECT_FALSE(action->icon().isNull());
        }
        EXPECT_EQ(shown, m.shown) << m.menu->objectName().toStdString();
    }
    // An entry opens its file.
    m_window->form().menu_parts->actions().front()->trigger();
    EXPECT_EQ(partCount(), 1u);
}

// The two paths fail for different reasons: one is an existing file that is no database, the other
// lies in a folder that does not exist.
TEST_F(ProjectFiles, FailedHeaderWriteIsReportedAndNothingElseIsWritten)
{
    build();
    const QString text = file("notes.pjf");
    const QByteArray content("these bytes are no database and must stay as they are\n");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    for (const QString& path : {text, file("no/such/folder/job.pjf")}) {
        ScriptedDialogAnswers& asked = answers();
        m_window->execSaveProject_(path);
        EXPECT_EQ(messagesWith(asked, utf8(kHeaderFailed).arg(path)), 1) << path.toStdString();
        ASSERT_FALSE(asked.requests().empty());
        EXPECT_EQ(asked.requests().front().type, 2);
    }
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The refused save must leave the bytes of a file it could not use as they were.
    EXPECT_EQ(f.readAll(), content);
    // Not even the first folder of the missing path may have been created.
    EXPECT_FALSE(QFileInfo::exists(file("no")));
}

// Starts each test with a built window, two parts, and a platform, material and slice plan chosen.
// The library also holds a second platform and material, which the tests switch to so that a value
// kept by chance is not taken for one read from the file.
class ProjectRoundTrip : public ProjectFiles {
protected:
    const QString mater = QString::fromUtf8("钛合金");
    const QString bench = QStringLiteral("A 1");
    // The plan's full name is the shown name, then the material and the thickness; with the
    // qualifier for this material and 30 set, the box shows just the part before the @.
    const QString plan = QString::fromUtf8("细@钛合金&30");

    void SetUp() override
    {
        ProjectFiles::SetUp();
        // After the base SetUp, which empties the material, and before build(), so that the window
        // starts with it.
        SliceSettings::instance().mater = mater;
        build();
        addSet(WorkBench, bench);
        addSet(WorkBench, QStringLiteral("B 2"));
        addSet(Material, mater);
        addSet(Material, QStringLiteral("CoCr"));
        addSet(SlicePlan, plan);
        const LaminoraForm& f = m_window->form();
        f.cmb_layt_bench->setCurrentIndex(f.cmb_layt_bench->findText(bench));
        f.cmb_slic_mater->setCurrentIndex(f.cmb_slic_mater->findText(mater));
        // The qualifier comes first, so that index 0 is the plan belonging to this material and
        // thickness.
        f.cmb_slic_param->setQualifier(gf_joinQualifier(mater, 30), true);
        f.cmb_slic_param->setCurrentIndex(0);
        g_slicePlanName = f.cmb_slic_param->currentText();
        writeCube(file("a.stl"), 10.f);
        // Another edge and another offset than a.stl, so that two parts exchanged on reading would
        // show in their boxes.
        writeCube(file("b.stl"), 20.f, 30.f);
        layoutCtrl()->importPartFiles({file("a.stl"), file("b.stl")});
        // The import may still be working when the call returns; saving or counting before it ends
        // would see too few parts.
        gf_waitWhileBusy();
        // Saved from the slice page, where the rows show their slice plans.
        g_viewMode = 1;
        if (auto* tree = qobject_cast<PartTreeCtrlUI*>(f.trw_ctrl_parts))
            tree->refreshRows();
    }

    // An open given up before anything changed: no slice page, and the parts, the platform
    // choice "B 2" among its items and the thickness as they were.
    void expectNothingOpened(const QSignalSpy& slicePage, const std::map<uint16_t, PartShape>& before, int benchItems,
                             int32_t thickness) const
    {
        const LaminoraForm& f = m_window->form();
        EXPECT_EQ(slicePage.count(), 0);
        EXPECT_FALSE(gf_projectOpening());
        const auto after = partShapes();
        // With equal sizes, finding every old id means that the ids are the same; only ids are
        // compared here, not the boxes.
        ASSERT_EQ(after.size(), before.size());
        for (const auto& p : before)
            EXPECT_EQ(after.count(p.first), 1u);
        EXPECT_EQ(f.cmb_layt_bench->currentText(), QStringLiteral("B 2"));
        // A platform set taken in from the project would add an item, so the count shows a partly
        // opened project even when the choice is unchanged.
        EXPECT_EQ(f.cmb_layt_bench->count(), benchItems);
        EXPECT_EQ(SliceSettings::instance().thickness, thickness);
    }
};

// Checks the file first, with a program of its own, and then what opening it restores. The header
// stores names as decimal UTF-16 code units: "A 1" becomes 65,32,49. The expected text ends in two
// line breaks, the header's own and the one sqlite3 prints after a row.
TEST_F(ProjectRoundTrip, SavedProjectReopensWithItsPartsPlatformMaterialAndThickness)
{
    const LaminoraForm& f = m_window->form();
    // Checked before saving: a choice that was never made would otherwise make the comparisons
    // after opening meaningless.
    ASSERT_EQ(f.cmb_layt_bench->currentText(), bench);
    ASSERT_EQ(f.cmb_slic_mater->currentText(), mater);
    ASSERT_EQ(f.cmb_slic_param->currentText(), QString::fromUtf8("细"));
    const auto before = partShapes();
    ASSERT_EQ(before.size(), 2u);
    const QString project = file("job.pjf");
    m_window->execSaveProject_(project);
    gf_waitWhileBusy();

    // What the file holds, read by the sqlite3 program.
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {project, QStringLiteral("SELECT config FROM EntryIndex;")}),
              QStringLiteral("mater=38043,21512,37329\nbench=65,32,49\nparam=\nthick=30\nminZ=0\nmaxZ=0\n\n"));
    // The library holds two platforms and two materials, so a count of 1 shows that only the
    // chosen set is saved.
    for (const char* table : {"WorkBench", "Material", "SlicePlan"})
        EXPECT_EQ(run(QStringLiteral("sqlite3"), {project, QStringLiteral("SELECT count(*) FROM %1;").arg(table)})
                      .trimmed(),
                  QStringLiteral("1"))
            << table;

    // The program's state goes elsewhere.
    Layout3D::instance()->clear(true);
    f.cmb_layt_bench->setCurrentIndex(f.cmb_layt_bench->findText(QStringLiteral("B 2")));
    f.cmb_slic_mater->setCurrentIndex(f.cmb_slic_mater->findText(QStringLiteral("CoCr")));
    SliceSettings::instance().thickness = 50;
    // The box is in millimetres and the setting in thousandths of them: 50 goes with 0.05, and the
    // 30 from the file must come back as 0.03.
    f.spb_slic_thick->setValue(0.05);
    ASSERT_EQ(partCount(), 0u);

    QSignalSpy slicePage(f.btn_top_slice, &QToolButton::clicked);
    answers();
    m_window->execOpenFile_(project);
    gf_waitWhileBusy();

    EXPECT_EQ(slicePage.count(), 1);
    EXPECT_FALSE(gf_projectOpening());
    EXPECT_EQ(LastSettings::instance().projs.value(0), project);
    const auto after = partShapes();
    ASSERT_EQ(after.size(), before.size());
    for (const auto& p : before) {
        // Parts are matched by id, so a project has to bring its parts back under the ids they
        // had.
        const auto found = after.find(p.first);
        ASSERT_NE(found, after.end()) << p.first;
        EXPECT_EQ(found->second.name, p.second.name);
        const bvk::Primitive<3, 2, float>& a = p.second.box;
        const bvk::Primitive<3, 2, float>& b = found->second.box;
        const float was[] = {a.x0, a.x1, a.y0, a.y1, a.z0, a.z1};
        const float is[] = {b.x0, b.x1, b.y0, b.y1, b.z0, b.z1};
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(was[i], is[i], 1e-6) << p.first << " " << i;
    }
    // The platform is expected under the name of a project set, since the library still has its
    // own "A 1"; the material is expected under its plain name.
    EXPECT_EQ(f.cmb_layt_bench->currentText(), gf_projectParamName(bench));
    EXPECT_EQ(f.cmb_slic_mater->currentText(), mater);
    EXPECT_EQ(SliceSettings::instance().thickness, 30);
    EXPECT_NEAR(f.spb_slic_thick->value(), 0.03, 1e-9);
    // The project's sets came in as project sets.
    EXPECT_NE(bvk::ParamLibManager::instance()->find(WorkBench, gf_paramRowKey(bench, 1)), nullptr);
    EXPECT_NE(bvk::ParamLibManager::instance()->find(SlicePlan, gf_paramRowKey(plan, 1)), nullptr);
}

TEST_F(ProjectRoundTrip, DecliningTheClearQuestionChangesNothing)
{
    const LaminoraForm& f = m_window->form();
    const QString project = file("job.pjf");
    m_window->execSaveProject_(project);
    gf_waitWhileBusy();
    // Chosen after saving, so that opening the project would visibly switch it back to "A 1".
    f.cmb_layt_bench->setCurrentIndex(f.cmb_layt_bench->findText(QStringLiteral("B 2")));
    const auto before = partShapes();
    const int benchItems = f.cmb_layt_bench->count();

    QSignalSpy slicePage(f.btn_top_slice, &QToolButton::clicked);
    ScriptedDialogAnswers& asked = answers();
    // Answers no to the question whether the current layout should be cleared.
    asked.reply(false);
    m_window->execOpenProject_(project);

    EXPECT_EQ(messagesWith(asked, utf8(kClearQuestion)), 1);
    expectNothingOpened(slicePage, before, benchItems, 30);
    // Key 1 is the project's copy of the platform: its sets must not enter the library before the
    // question is answered.
    EXPECT_EQ(bvk::ParamLibManager::instance()->find(WorkBench, gf_paramRowKey(bench, 1)), nullptr);
}

// A project refused while it is read (no project, or a read that throws half way through its
// tables) once ended the program or said nothing. The cause is on the message line, and the
// layout, the library with the open project's sets, the choices and the page stay as they were;
// no question is asked.
TEST_F(ProjectRoundTrip, AProjectRefusedWhileItIsReadChangesNothing)
{
    const LaminoraForm& f = m_window->form();
    const QString project = file("job.pjf");
    m_window->execSaveProject_(project);
    gf_waitWhileBusy();
    // The sets of an open project, and choices that differ from the file's.
    bvk::ParamLibManager* library = bvk::ParamLibManager::instance();
    // Puts the project's platform into the library as a set of an already open project, which a
    // failed opening must not remove.
    ASSERT_TRUE(library->importProjectParams(WorkBench, project));
    f.cmb_layt_bench->setCurrentIndex(f.cmb_layt_bench->findText(QStringLiteral("B 2")));
    // Differs from the 30 in the file, so that a header applied too early would show.
    SliceSettings::instance().thickness = 50;
    const auto before = partShapes();
    const int benchItems = f.cmb_layt_bench->count();
    const std::string openSet = gf_paramRowKey(bench, 1);
    ASSERT_NE(library->find(WorkBench, openSet), nullptr);
    const QString notes = writeBytes("notes.pjf", "thick=40\n");

    // The reader replaces the reading of one parameter table. In the second case it reads the
    // other tables as usual and throws at the slice plans, as if memory had run out; the first
    // case needs none, because the file itself is unreadable as a project.
    const struct {
        const char* name;
        QString path;
        ProjectTableReader reader;
        QString message;
    } cases[] = {
        {"no project", notes, nullptr, utf8("[ notes.pjf ] 导入失败：文件内容不是PJF格式")},
        {"memory taken", project,
         [](ParamKeyList& sets, int type, const QString& path) {
             if (type == SlicePlan)
                 throw std::bad_alloc();
             return sets.loadFromDatabase(type, path);
         },
         utf8("[ job.pjf ] 导入失败：文件过大（%1），可用内存不足以读取")
             .arg(gf_byteSizeText(quint64(gf_fileSize(project)), 1))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QSignalSpy slicePage(f.btn_top_slice, &QToolButton::clicked);
        ScriptedDialogAnswers& asked = answers();
        gf_setProjectTableReader(c.reader);
        m_window->execOpenProject_(c.path);
        // Taken back at once, since the reader is set globally and would otherwise also fail later
        // openings.
        gf_setProjectTableReader(nullptr);
        gf_waitWhileBusy();

        // The cause goes to the message line at the bottom of the window and not into a dialog,
        // hence no requests below.
        EXPECT_EQ(f.lbl_btm_mesg->text(), c.message);
        EXPECT_TRUE(asked.requests().empty());
        expectNothingOpened(slicePage, before, benchItems, 50);
        // The sets of the open project are still there, and none of the refused one's plans were
        // added.
        EXPECT_NE(library->find(WorkBench, openSet), nullptr);
        EXPECT_EQ(library->find(SlicePlan, gf_paramRowKey(plan, 1)), nullptr);
    }
}

// Quitting says when the layout or its plans differ from what was last saved or opened; the
// selection and a change undone back to the saved state are no changes.
TEST_F(ProjectRoundTrip, QuittingSaysWhenTheLayoutOrItsPlansHaveUnsavedChanges)
{
    const QString unsaved = utf8("布局或切片规划有未保存的更改，确定要退出 [ Laminora ] 吗？");
    const QString plain = utf8("确定要退出 [ Laminora ] 吗？");
    // Tries to close the window, answers no so that it stays open for the next try, and returns
    // the question's text; an empty string means that nothing was asked.
    const auto quitAsks = [this]() {
        ScriptedDialogAnswers& asked = answers();
        asked.reply(false);
        EXPECT_FALSE(m_window->close());
        return asked.requests().empty() ? QString() : asked.requests().front().text;
    };
    EXPECT_EQ(quitAsks(), unsaved) << "imported parts were never saved";
    const QString project = file("job.pjf");
    m_window->execSaveProject_(project);
    gf_waitWhileBusy();
    EXPECT_EQ(quitAsks(), plain);

    // A changed plan, a part moved by 1 along x, and a new thickness. Each starts from the saved
    // state, because the loop opens the project again after every change.
    const std::vector<std::function<void()>> changes = {
        [] {
            std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
            PartsManager::setParam(0, QStringLiteral("other"));
        },
        [] {
            std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
            PartsManager::translatePart(PartsManager::kFirstPartId, {1.f, 0.f, 0.f});
        },
        [this] {
            // No plan at 0.05 mm and the project's plans replaced: both asked, both confirmed.
            ScriptedDialogAnswers& asked = answers();
            asked.reply(true);
            asked.reply(true);
            m_window->form().spb_slic_thick->setValue(0.05);
            EXPECT_EQ(asked.requests().size(), 2u);
        },
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE(i);
        changes[i]();
        EXPECT_EQ(quitAsks(), unsaved);
        // The layout is not empty, so opening asks whether to clear it; this yes lets the opening
        // go on.
        answers().reply(true);
        m_window->execOpenProject_(project);
        gf_waitWhileBusy();
        EXPECT_EQ(quitAsks(), plain) << "the project just opened";
    }
    {
        // The block releases the scene lock before the window is asked to close.
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::setSelected(PartsManager::kFirstPartId, true);
    }
    EXPECT_EQ(quitAsks(), plain) << "a selection is no change";
}

// The result keeps the order of the arguments. The first one is skipped as the program's name,
// though the same path counts when it comes again at the end; the flag, the folder and the missing
// file drop out.
TEST(ProgramFiles, OnlyArgumentsNamingFilesAreOpened)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a.stl"));
    const QString b = dir.filePath(QStringLiteral("b c.pjf"));
    for (const QString& path : {a, b}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The program's own name is no file to open even when it names one.
    EXPECT_EQ(gf_fileArguments({a, QStringLiteral("--flag"), b, dir.path(), dir.filePath(QStringLiteral("gone.stl")), a}),
              (QStringList{b, a}));
    EXPECT_TRUE(gf_fileArguments({a}).isEmpty());
    EXPECT_TRUE(gf_fileArguments({}).isEmpty());
}

// Starts the probe as a process of its own and reads from its output what was asked and how it
// ended.
TEST(ProgramFiles, AFileGivenToTheProgramIsOpenedAfterStart)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("app")));
    // An archive that is none: its opening shows the failure, which the probe prints.
    const QString broken = dir.filePath(QStringLiteral("broken.zip"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04 and nothing that 7-Zip could read");
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The offscreen platform leaks its screen when the application object goes.
    env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
    p.setProcessEnvironment(env);
    // The name carries this process's id, so that two test runs at the same time do not pass the
    // same one.
    p.start(QStringLiteral(LAM_START_PROBE),
            {dir.filePath(QStringLiteral("app")),
             QStringLiteral("LamFiles ") + QString::number(QCoreApplication::applicationPid()),
             QStringLiteral("shot=") + dir.filePath(QStringLiteral("shot.png")), broken});
    ASSERT_TRUE(p.waitForFinished(240000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("ASK 2 ") + utf8(kArchiveFailed).arg(broken))) << out.toStdString();
    // A file that cannot be opened must not keep the program from ending normally.
    EXPECT_TRUE(out.contains(QStringLiteral("EXIT 0"))) << out.toStdString();
}

} // namespace
