// The slice control panel over a small layout: the checks before slicing, ranges of different
// thickness sliced and exported one by one, the review gate and the export beside its project,
// the format versions, playing, and the automatic chain's export without a folder.

#include "tests/ui/views/ViewFixtures.h"

#include "foundation/DateUnitColor.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "foundation/UiSettings.h"
#include "foundation/ViewSettings.h"
#include "foundation/WorkSettings.h"
#include "foundation/Zip7z.h"
#include "params/ParamLibManager.h"
#include "scene/Bench3D.h"
#include "slicing/BuffersManager.h"
#include "slicing/ScanDataExporter.h"
#include "slicing/SliceLayer.h"
#include "tests/slicing/ScanExportChecks.h"
#include "tests/ui/kit/ModalWaiter.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/state/AppState.h"
#include "ui/views/Slice2dCtrlUI.h"
#include "ui/views/ThickItemCtrlUI.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <set>

namespace {

// Stands in for the desktop's file manager.
class RevealWatch : public QObject {
    Q_OBJECT
public:
    // A test compares the whole list with one path, so a folder revealed twice would fail it as
    // well.
    QStringList shown;
public slots:
    // QDesktopServices calls this by its name, "open", so it has to stay a slot with a single QUrl
    // argument. The scheme is stripped, so that entries compare directly with file system paths.
    void open(const QUrl& url) { shown << url.toLocalFile(); }
};

// Gives the tests a panel whose surroundings are scripted: time comes from m_now, desktop reveals
// go to m_reveal, program messages collect in m_lines and questions are answered by m_answers. The
// settings are shared singletons, so SetUp gives them known values and TearDown takes back what
// could reach into a later test.
class SliceCtrl : public ViewTest {
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        ASSERT_TRUE(m_out.isValid());
        QDir().mkpath(bufferDir());
        BufferSettings::instance().dir = bufferDir();
        BufferSettings::instance().lib_db = bufferDir() + QStringLiteral("/param.db");
        SliceSettings& s = SliceSettings::instance();
        // In micrometres: layers of 0.1 mm, which makes half a layer 50 um in the height checks.
        s.thickness = 100;
        s.mater = QStringLiteral("M");
        s.param.clear();
        s.jobDir.clear();
        s.hang_parts = false;
        s.multiSlice = false;
        s.variableThickness = 0;
        s.multiTop = 0;
        // Zero is none of the listed formats, so a panel built afterwards has to fill in its
        // default version.
        s.scan_vers = 0;
        s.view = 0;
        UiSettings::instance().dest_appl = 0;
        UiSettings::instance().data_check = false;
        DentSettings::instance().exec_slic = false;
        DentSettings::instance().exec_save = false;
        // Published after the last assignment, so that the settings snapshot holds the values
        // above.
        gf_publishSettings();
        // The review time is read from m_now in milliseconds: a test adds 3100 to let 3.1 s pass
        // without waiting.
        gf_setSliceReviewClock([this] { return m_now; });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_reveal, "open");
        // m_reveal serves as the context object of this connection, which gives TearDown a
        // receiver to disconnect by; the lambda itself only appends to m_lines.
        QObject::connect(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage, &m_reveal,
                         [this](const QString& text, bool) { m_lines << text; });
    }
    void TearDown() override
    {
        // Jobs end first, since one still running could use the handlers, layers and settings
        // taken away below.
        waitForJobs();
        // The null arguments match every signal and slot, so this drops the lambda connected with
        // m_reveal as its context.
        QObject::disconnect(bvk::SynchMP::instance(), nullptr, &m_reveal, nullptr);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // The clock lambda holds this fixture's pointer and must be gone before the fixture is.
        gf_setSliceReviewClock(nullptr);
        bvk::Slicer2D::instance()->waitForThread();
        bvk::BuffersManager::instance()->waitForRun();
        // The layers are dropped only after both waits, when the slicer thread and the buffer run
        // no longer work on them.
        bvk::Slicer2D::instance()->reset();
        g_partParams.clear();
        delete bvk::ParamLibManager::instance();
        ScanDataExporter::instance().reset(true);
        // A test may have pointed this at a script in m_out, a folder that disappears with the
        // fixture.
        BufferSettings::instance().exe_7z.clear();
        SliceSettings& s = SliceSettings::instance();
        s.variableThickness = 0;
        s.multiSlice = false;
        s.multiTop = 0;
        s.jobDir.clear();
        UiSettings::instance().data_check = false;
        gf_publishSettings();
        ViewTest::TearDown();
    }

    // A 2 mm cube with its lowest point at z (mm).
    Part3D* cubeAt(float z)
    {
        Part3D* part = add(2, 0, "cube");
        if (part && z != 0.0f) {
            PartsManager::translatePart(part->id, bvk::Point<3, float>(0, 0, z));
            // The box is computed again from the moved transform, under the scene lock because it
            // changes data of a part already in the scene.
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            part->computeBox(part->box, part->trfm);
        }
        return part;
    }
    // Plays the operator at the next save dialog: picks name in the output folder.
    void saveAs(const char* name)
    {
        // Built here and captured by value, because the callback runs when the dialog opens, after
        // this method has returned.
        const QString path = out(name);
        kit_test::whenModal<QFileDialog>([path](QFileDialog* d) {
            d->selectFile(path);
            // QFileDialog::accept() is protected while QDialog's is public; the call is virtual,
            // so the file dialog's own accept still runs.
            static_cast<QDialog*>(d)->accept();
        });
    }
    QString out(const char* name) const { return m_out.path() + QLatin1Char('/') + QLatin1String(name); }
    // Sorted names of plain files, without folders. A helper script that a test writes into the
    // output folder is listed too.
    QStringList outFiles() const { return QDir(m_out.path()).entryList(QDir::Files, QDir::Name); }
    static void press(Slice2dCtrlUI& panel, const char* slot)
    {
        ASSERT_TRUE(QMetaObject::invokeMethod(&panel, slot));
    }
    // True when a single message holds both the given text and the words for "has finished"; the
    // two in separate messages do not count.
    bool notified(const QString& what) const
    {
        for (const QString& line : m_lines)
            if (line.contains(what) && line.contains(QString::fromUtf8("已经完成")))
                return true;
        return false;
    }

    // Milliseconds. It moves only when a test adds to it.
    int64_t m_now = 1000000;
    QStringList m_lines;
    RevealWatch m_reveal;
    // The folder and its contents are removed when the fixture is destroyed.
    QTemporaryDir m_out;
    // Replies are used in the order they were queued, and the requests stay recorded for the whole
    // test, so a test with several steps compares counts.
    ScriptedDialogAnswers m_answers;
};

// An empty path means that no 7-Zip program was found; tests that need a real archive then skip
// instead of failing.
bool sevenZipMissing()
{
    return bvk::Zip7z::programPath().isEmpty();
}

} // namespace

// Each case builds a fresh layout with one defect, refuses the single question or message it
// brings, and expects that nothing was sliced. A defect has to pass the checks that come before
// its own, so the cases also depend on the order of the checks.
TEST_F(SliceCtrl, ChecksBeforeSlicingStopWithTheirTexts)
{
    // thickness 100 um: half a layer is 50 um.
    struct Case {
        const char* name;
        // Height of the cube's lowest point in millimetres: 0.051 is 51 um, one more than the 50
        // um allowed.
        float z;
        // Goes to hang_parts. With it on, a cube 0.5 mm up gets past the height check and reaches
        // the sheet body question.
        bool hang;
        int option; // cmb_option index
        // Points the cache setting at a folder the test does not create.
        bool noCache;
        // 1 sheet body, 2 assigned platform, 3 a support above its part, 4 a child part that is
        // no support, 5 far off the platform, 6 beyond the platform's extreme limits
        int tag;
        const char* text; // a support above its part: followed by the part's bracketed name
        int appl = 0;     // dest_appl
    };
    // The two cases with a support above its part differ only in dest_appl, 1 and 0, and expect
    // the same text.
    const Case cases[] = {
        {"one micrometre above half a layer", 0.051f, false, 2, false, 0, "零件布局未接触基板！"},
        {"no cache folder", 0.0f, false, 2, true, 0, "请先设置缓存文件夹！"},
        {"no cache folder while only planning", 0.0f, false, 1, true, 0, "请先设置缓存文件夹！"},
        {"floating allowed, then a sheet body declined", 0.5f, true, 2, false, 1,
         "检测到片体类型的零件，可能是支撑未正确设置，是否仍要继续？"},
        {"a part already on a platform declined", 0.05f, false, 2, false, 2,
         "检测到部分零件已经指定了打印平台，是否仍要继续？"},
        {"a support above its part, dental scenario, declined", 0.0f, false, 2, false, 3,
         "检测到以下零件支撑高度异常：", 1},
        {"a support above its part refused", 0.0f, false, 2, false, 3, "检测到以下零件支撑高度异常："},
        {"off the platform", 0.0f, false, 2, false, 5, "零件布局超出打印平台边界，请调整零件位置后重试"},
        {"a child part that is no support declined", 0.0f, false, 2, false, 4,
         "检测到存在非支撑属性的子零件，是否仍要继续？"},
        {"beyond the extreme limits declined", 0.0f, false, 2, false, 6,
         "检测到极限越界零件，可能导致打印失败，是否仍要继续？"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a defect of the previous one cannot bring up a question
        // first.
        doc->clear(false);
        Part3D* cube = cubeAt(c.z);
        ASSERT_NE(cube, nullptr);
        if (c.tag == 1)
            cube->tag = bvk::MeshData3D::TypeSheet;
        if (c.tag == 2)
            cube->bench = 1;
        // A 3 mm child in a 2 mm cube reaches above its part. The 1 mm child stays within it, so
        // only its tool value can raise a question.
        if (c.tag == 3 || c.tag == 4) {
            Part3D* child = PartsManager::addSubPart(makeCube(c.tag == 3 ? 3.0f : 1.0f), cube->id, -1);
            ASSERT_NE(child, nullptr);
            child->computeBox(child->box, child->trfm);
            child->tool = c.tag == 4 ? 1 : 0;
        }
        // Moved 5 m along x, with the box computed again so that checkParts() below sees the new
        // place.
        if (c.tag == 5) {
            PartsManager::translatePart(cube->id, bvk::Point<3, float>(5000, 0, 0));
            std::lock_guard<std::recursive_mutex> scene(bvk::Layout3D::sceneLock());
            cube->computeBox(cube->box, cube->trfm);
        }
        bvk::Bench3D::instance()->checkParts();
        // Put in by hand after checkParts(): the cube itself stays where it was, and this entry
        // alone has to bring up the question.
        if (c.tag == 6)
            bvk::Bench3D::instance()->crossedBands.push_back(0);
        UiSettings::instance().dest_appl = c.appl;
        QString text = QString::fromUtf8(c.text);
        if (c.tag == 3)
            text += QLatin1Char('\n') + gf_bracketed(cube->displayName(0));
        SliceSettings::instance().hang_parts = c.hang;
        BufferSettings::instance().dir = c.noCache ? bufferDir() + QStringLiteral("/missing") : bufferDir();
        Slice2dCtrlUI panel;
        panel.form().cmb_option->setCurrentIndex(c.option);
        // m_answers serves all cases, so requests and jobs are compared with their counts before
        // the click.
        const size_t asked = m_answers.requests().size();
        const uint64_t jobs = jobsStarted();
        m_answers.reply(false);
        panel.form().btn_slice->click();
        // Exactly one more: none would mean that the defect was missed, two that the panel went on
        // after the refusal.
        ASSERT_EQ(m_answers.requests().size(), asked + 1);
        EXPECT_EQ(m_answers.requests().back().text, text);
        // This counts jobs started, not jobs running, so even a job that had already ended would
        // show.
        EXPECT_EQ(jobsStarted(), jobs) << "nothing is sliced";
    }
    UiSettings::instance().dest_appl = 0;
}

TEST_F(SliceCtrl, HalfALayerAboveThePlatformPassesAndPlanningSkipsTheLayoutChecks)
{
    // Whole micrometres toward zero: 50.7 um above the platform counts as 50, half a layer.
    const float heights[] = {0.0507f, 0.05f};
    // One panel serves both heights, and the cube of the last one stays in the layout for the
    // accepted slicing at the end.
    Slice2dCtrlUI panel;
    for (const float z : heights) {
        SCOPED_TRACE(z);
        doc->clear(false);
        Part3D* cube = cubeAt(z);
        ASSERT_NE(cube, nullptr);
        // Marked only to make a question follow the height check.
        cube->tag = bvk::MeshData3D::TypeSheet;
        bvk::Bench3D::instance()->checkParts();
        // The sheet-body question is the first check after the height: the height passed.
        const size_t asked = m_answers.requests().size();
        m_answers.reply(false);
        panel.form().btn_slice->click();
        ASSERT_EQ(m_answers.requests().size(), asked + 1);
        EXPECT_EQ(m_answers.requests().back().text,
                  QString::fromUtf8("检测到片体类型的零件，可能是支撑未正确设置，是否仍要继续？"));
    }
    // Accepted, it slices; the layer controls then span the layers.
    m_answers.reply(true);
    // The layout still holds the cube at 0.05 mm, marked as a sheet body, so the same question
    // comes up and is now answered with yes.
    panel.form().btn_slice->click();
    waitForJobs();
    EXPECT_EQ(panel.form().spb_layer->maximum(), bvk::LayersManager::lastLayerIndex());
    // A 2 mm cube in layers of 0.1 mm gives at least 20.
    EXPECT_GE(panel.form().spb_layer->maximum(), 20);
    EXPECT_TRUE(notified(QString::fromUtf8("切片+规划")));
}

// SetUp leaves the version at 0, which the first panel replaces with its default, 20220610.
TEST_F(SliceCtrl, FormatVersionsAndTheMissingVersionDefault)
{
    Slice2dCtrlUI panel;
    EXPECT_EQ(SliceSettings::instance().scan_vers, 20220610);
    EXPECT_EQ(panel.form().cmb_format->currentText(), QStringLiteral("V-6"));
    QStringList texts;
    // Text and stored number are joined, so that one comparison covers both, their order and the
    // number of entries.
    for (int i = 0; i < panel.form().cmb_format->count(); ++i)
        texts << panel.form().cmb_format->itemText(i) + QLatin1Char('=') +
                     panel.form().cmb_format->itemData(i).toString();
    EXPECT_EQ(texts, QStringList({"V-3=20180516", "V-4=20200902", "V-5=20210702", "V-6=20220610", "V-7=20250227"}));
    // A version that is set but not in the list is treated unlike 0: the box falls back to its
    // first entry, while the stored number stays as it was.
    SliceSettings::instance().scan_vers = 20190101;
    Slice2dCtrlUI unlisted;
    EXPECT_EQ(unlisted.form().cmb_format->currentIndex(), 0);
    EXPECT_EQ(SliceSettings::instance().scan_vers, 20190101);
}

// The cube is split at 0.6 and 1.2 mm. The first range is accepted, sliced and exported; the
// refusal at the second ends the run, so the third is not asked about and only one archive and one
// project come out.
TEST_F(SliceCtrl, ThreeRangesWithADeclineAtTheSecondExportTheFirstOnly)
{
    if (sevenZipMissing())
        GTEST_SKIP() << "7-Zip console program not installed";
    Part3D* cube = cubeAt(0.0f);
    ASSERT_NE(cube, nullptr);
    cube->tag = bvk::MeshData3D::TypeSheet; // a question at every range
    bvk::Bench3D::instance()->checkParts();
    SliceSettings::instance().variableThickness = 1;
    Slice2dCtrlUI panel;
    for (int i = 0; i < 3; ++i)
        panel.form().btn_add_thick->click();
    ASSERT_EQ(panel.form().lsw_thicks->count(), 3);
    // The rows are widgets placed on the list's items; the cast gives null if an item holds
    // another kind of widget.
    const auto row = [&panel](int i) {
        return qobject_cast<ThickItemCtrlUI*>(panel.form().lsw_thicks->itemWidget(panel.form().lsw_thicks->item(i)));
    };
    // 0.05 mm, which appears as 50 in the exported file's name.
    row(0)->form().spb_thick->setValue(0.05);
    row(0)->form().spb_maxZ->setValue(0.6);
    row(1)->form().spb_maxZ->setValue(1.2);
    // Nothing sets the last row's end: it is the top of the 2 mm cube.
    EXPECT_DOUBLE_EQ(row(2)->rangeEnd(), 2.0);
    QSignalSpy projects(&panel, &Slice2dCtrlUI::saveProject);
    // One reply for each range that gets as far as its question. They and the save dialog's answer
    // are queued before the click, since dialogs can open while it runs.
    m_answers.reply(true).reply(false);
    saveAs("job.scan");
    panel.form().btn_slice->click();
    waitForJobs();

    ASSERT_EQ(m_answers.requests().size(), 2u);
    // Micrometres: the first row's 0.6 mm. The refused second range leaves the value in place.
    EXPECT_EQ(SliceSettings::instance().multiTop, 600) << "the second range starts on the first one's top";
    const QStringList files = outFiles();
    ASSERT_EQ(files.size(), 1) << files.join(QLatin1Char(' ')).toStdString();
    // The name is built from the chosen one, job, with the thickness in micrometres before it and
    // the format version at its end.
    EXPECT_TRUE(files[0].contains(QStringLiteral("_1_50_job_"))) << files[0].toStdString();
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("_V-6.scan"))) << files[0].toStdString();
    ASSERT_EQ(projects.size(), 1);
    // The project takes the name of the archive really written, with the suffix changed, not the
    // name picked in the dialog.
    EXPECT_EQ(projects[0][0].toString(), gf_replaceSuffix(out(files[0].toUtf8().constData()), QStringLiteral("pjf")));
    EXPECT_FALSE(notified(QString::fromUtf8("导出扫描数据"))) << "only the last range tells";
}

// The first export is stopped by the review gate, with a message naming the type view. After 3.1 s
// of review the same button writes the archive, asks for the project to be saved and reveals the
// folder.
TEST_F(SliceCtrl, ExportWaitsForThreeSecondsOfReviewThenWritesTheArchiveBesideItsProject)
{
    if (sevenZipMissing())
        GTEST_SKIP() << "7-Zip console program not installed";
    ASSERT_NE(cubeAt(0.0f), nullptr);
    bvk::Bench3D::instance()->checkParts();
    Slice2dCtrlUI panel;
    panel.form().btn_slice->click();
    waitForJobs();
    ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);
    // Switched on after slicing, so the gate concerns only the two exports below.
    UiSettings::instance().data_check = true;
    QSignalSpy projects(&panel, &Slice2dCtrlUI::saveProject);

    panel.form().btn_export->click();
    ASSERT_EQ(m_answers.requests().size(), 1u);
    EXPECT_TRUE(m_answers.requests()[0].text.contains(gf_bracketed(QString::fromUtf8("类型"))));
    EXPECT_EQ(m_answers.requests()[0].type, 2);

    // Holding the slider 3.1 s in the type colouring.
    panel.form().cmb_path_view->setCurrentIndex(1);
    // The slider's signals are emitted directly, with no mouse. The time between press and release
    // is counted: from 1000000 to 1003100 on the test clock, 3100 ms.
    emit panel.form().sld_layer->sliderPressed();
    m_now += 3100;
    emit panel.form().sld_layer->sliderReleased();
    EXPECT_EQ(panel.typeReviewMs(), 3100);
    saveAs("plate.scan");
    panel.form().btn_export->click();
    waitForJobs();

    const QStringList files = outFiles();
    ASSERT_EQ(files.size(), 1);
    const QString archive = out(files[0].toUtf8().constData());
    EXPECT_TRUE(files[0].contains(QStringLiteral("_plate_")));
    ASSERT_EQ(projects.size(), 1);
    EXPECT_EQ(projects[0][0].toString(), gf_replaceSuffix(archive, QStringLiteral("pjf")));
    // The folder is revealed, not the archive, and exactly once.
    EXPECT_EQ(m_reveal.shown, QStringList{QFileInfo(archive).absolutePath()});
    EXPECT_TRUE(notified(QString::fromUtf8("导出扫描数据")));

    // The archive holds the scan folder: the layer files and the job files of the version.
    const QString scanDir = bufferDir() + QStringLiteral("/scan");
    QStringList rest;
    // Returns the layer files and puts the names of the other files into rest, which must then be
    // just the job files of this version.
    const auto layers = scan_check::layerFiles(scanDir, rest);
    EXPECT_EQ(rest, scan_check::jobFiles(20220610));
    EXPECT_EQ(int(layers.size()), bvk::LayersManager::lastLayerIndex());
    // Checked on its own, because a listing that failed could otherwise pass for an empty archive.
    bool listedOk = false;
    EXPECT_EQ(scan_check::archiveEntries(archive, listedOk), scan_check::scanFolderEntries(scanDir));
    EXPECT_TRUE(listedOk);
}

// Both ways an export can fail, by the packer's exit code and by the operator's cancel, have to
// return false and leave no project request, no revealed folder, no finished notice and no
// archive.
TEST_F(SliceCtrl, CancelledOrFailedExportSavesNoProjectAndTellsNothing)
{
    ASSERT_NE(cubeAt(0.0f), nullptr);
    bvk::Bench3D::instance()->checkParts();
    Slice2dCtrlUI panel;
    panel.form().btn_slice->click();
    waitForJobs();
    QSignalSpy projects(&panel, &Slice2dCtrlUI::saveProject);
    // Drops the messages of the slicing, so that only the exports' are searched below.
    m_lines.clear();

    // A packer that fails.
    const QString fake = out("fail7z.sh");
    QFile script(fake);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nexit 2\n");
    // Closing writes the text out; Linux also refuses to run a file that is still open for
    // writing.
    script.close();
    // A newly written file has no execute permission. The second script is written into the same
    // file and keeps the one given here.
    QFile::setPermissions(fake, QFile::permissions(fake) | QFileDevice::ExeOwner);
    BufferSettings::instance().exe_7z = fake;
    gf_publishSettings();
    EXPECT_FALSE(panel.exportScanTo(out("a.scan"), true));

    // A slow packer, cancelled by the operator while it runs.
    script.open(QIODevice::WriteOnly);
    // Two seconds give the progress window time to open and be closed. The exit code is 0, so a
    // false result can come only from the cancel.
    script.write("#!/bin/sh\nsleep 2\nexit 0\n");
    script.close();
    // A yes is ready for a question that closing the progress window may bring.
    m_answers.reply(true);
    kit_test::whenModal<ProgressDialogUI>([](ProgressDialogUI* d) { d->close(); });
    EXPECT_FALSE(panel.exportScanTo(out("b.scan"), true));
    // The job may outlast the call, so it has to end before the output folder is examined.
    waitForJobs();

    EXPECT_EQ(projects.size(), 0);
    EXPECT_TRUE(m_reveal.shown.isEmpty());
    EXPECT_FALSE(notified(QString::fromUtf8("导出扫描数据")));
    // Only the script itself remains: neither export left an archive or a part of one.
    EXPECT_EQ(outFiles(), QStringList{QStringLiteral("fail7z.sh")});
    // An empty name does nothing at all.
    EXPECT_FALSE(panel.exportScanTo(QString(), true));
}

// The chain stands at the saving step with saving switched on and no folder set. It has to stop
// with one message, start no job and switch the automatic job off.
TEST_F(SliceCtrl, AutomaticExportWithoutAFolderStopsWithAMessage)
{
    Slice2dCtrlUI panel;
    DentSettings& dent = DentSettings::instance();
    dent.auto_job = true;
    dent.exec_save = true;
    dent.step = 8;
    dent.save_dir.clear();
    QSignalSpy projects(&panel, &Slice2dCtrlUI::saveProject);
    const uint64_t jobs = jobsStarted();
    panel.continueAutoProcess();
    ASSERT_EQ(m_answers.requests().size(), 1u);
    EXPECT_EQ(m_answers.requests()[0].type, 2);
    EXPECT_EQ(jobsStarted(), jobs);
    EXPECT_EQ(projects.size(), 0);
    // An empty folder joined with the file name would give a path in the root folder.
    EXPECT_FALSE(QFile::exists(QStringLiteral("/auto.scan")));
    EXPECT_FALSE(dent.auto_job);
}

// Nothing is sliced here: the layer range 1 to 3 is set on the controls by hand, which is enough
// for changing layers and playing.
TEST_F(SliceCtrl, PlayingStopsAtTheLastLayerAndLayersOutsideTheRangeAreIgnored)
{
    Slice2dCtrlUI panel;
    {
        // Keeps the panel from reacting to the spin box while the slider does not have the same
        // range yet.
        QSignalBlocker blocker(panel.form().spb_layer);
        panel.form().spb_layer->setRange(1, 3);
        panel.form().spb_layer->setValue(3);
    }
    gf_setSliderSilently(panel.form().sld_layer, 3, 1, 3);
    // 0 and 4 lie just outside 1 to 3 and leave the value at 3, while 2 moves the slider along
    // with the spin box.
    panel.changeLayer(0);
    panel.changeLayer(4);
    EXPECT_EQ(panel.form().spb_layer->value(), 3);
    panel.changeLayer(2);
    EXPECT_EQ(panel.form().sld_layer->value(), 2);

    // autoPlayDone has overloads, so the one with a bool is picked explicitly. The spy is attached
    // before playing starts and cannot miss the signal.
    QSignalSpy done(&panel, qOverload<bool>(&Slice2dCtrlUI::autoPlayDone));
    // Answers the interval prompt with yes and the value 50.
    m_answers.reply(true, 50);
    ASSERT_TRUE(panel.togglePlay(true));
    EXPECT_FALSE(panel.isEnabled());
    // Playing goes from layer 2 to 3 and ends; the 3000 ms are only the limit for waiting.
    ASSERT_TRUE(done.wait(3000));
    EXPECT_EQ(panel.form().spb_layer->value(), 3);
    // togglePlay() returns whether the panel is playing afterwards. The panel stays disabled until
    // this call, even though the last layer was reached.
    EXPECT_FALSE(panel.togglePlay(false));
    EXPECT_TRUE(panel.isEnabled());

    // A cancelled interval prompt does not start playing.
    EXPECT_FALSE(panel.togglePlay(true));
    EXPECT_FALSE(panel.isPlaying());
}

#include "Slice2dCtrlUITest.moc"

// The colour the legend (the slice page's assist tool) shows for a region and line kind.
uint32_t legendColour(uint8_t region, uint8_t kind)
{
    const SliceSettings& s = SliceSettings::instance();
    // A kind that is neither hatch nor outer takes the inner colour.
    const auto byKind = [kind](uint32_t hatch, uint32_t outer, uint32_t inner) {
        return kind == KindHatch ? hatch : kind == KindOuter ? outer : inner;
    };
    switch (region) {
    // This region, like the infill below, has one colour for all its kinds.
    case RegionInitial: return s.init_hatch;
    // There is no inner colour for supports; the 0 tells the test that the legend has nothing to
    // compare.
    case RegionSupport: return byKind(s.sprt_hatch, s.sprt_outer, 0);
    case RegionPart: return byKind(s.nrml_hatch, s.nrml_outer, s.nrml_inner);
    case RegionUpskin: return byKind(s.upsk_hatch, s.upsk_outer, s.upsk_inner);
    case RegionDownskin: return byKind(s.dwsk_hatch, s.dwsk_outer, s.dwsk_inner);
    case RegionInfill: return s.nrml_heart;
    default: return 0;
    }
}

// Slices once with the default colours by type and compares the paths with the legend, then
// switches to colouring by part and expects the paths already planned to be recoloured without
// slicing again.
TEST_F(SliceCtrl, PlannedPathsTakeTheColoursOfTheChosenColouring)
{
    SliceSettings& s = SliceSettings::instance();
    // Comes first because it also resets the thickness and the material, which are set again after
    // it.
    s.resetDefaults();
    s.thickness = 100;
    s.mater = QStringLiteral("M");
    s.view = 1; // by type, the default
    gf_publishSettings();
    // Emptied because the end of the test expects this part to have palette colour 0.
    ScanColorMap::instance().clear();
    Part3D* part = cubeAt(0.0f);
    ASSERT_NE(part, nullptr);
    bvk::Bench3D::instance()->checkParts();
    Slice2dCtrlUI panel;
    ASSERT_EQ(panel.form().cmb_path_view->currentIndex(), 1);
    panel.form().btn_slice->click();
    waitForJobs();
    ASSERT_GT(bvk::LayersManager::lastLayerIndex(), 0);

    // Counts real comparisons, so the test cannot pass on layers without paths or on regions the
    // legend lacks.
    size_t checked = 0;
    for (const auto& layer : bvk::LayersManager::layers()) {
        for (const LayerScanPath& path : layer.second.paths) {
            const uint32_t expected = legendColour(ScanTag::region(path.tag), ScanTag::kind(path.tag));
            EXPECT_NE(path.colour, kOpaqueBlack) << "layer " << layer.first;
            // For a pair without a legend colour only the check above applies: the path must not
            // be opaque black.
            if (expected != 0) {
                EXPECT_EQ(path.colour, expected) << "layer " << layer.first << " region "
                                                 << int(ScanTag::region(path.tag)) << " kind " << int(ScanTag::kind(path.tag));
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 0u);

    // Another colouring is used at once: by part, the part's palette colour.
    panel.form().cmb_path_view->setCurrentIndex(0);
    EXPECT_EQ(gf_settingsSnapshot().colorMode, 0);
    // ASSERT stops at the first wrong path instead of reporting it for all the others too.
    for (const auto& layer : bvk::LayersManager::layers())
        for (const LayerScanPath& path : layer.second.paths)
            ASSERT_EQ(path.colour, gf_paletteColor(0)) << "layer " << layer.first;
}

// The choice is held in three places: g_viewMode, GlSettings and g_sliceViewMode. On the slice
// page they change together; on the layout page only the last one does.
TEST_F(SliceCtrl, ViewChoiceOnTheSlicePageSetsTheViewModeEverywhere)
{
    Slice2dCtrlUI panel;
    const Slice2dCtrlUI::Form& f = panel.form();
    // On the slice page the choice is the page's mode for every reader.
    gf_setViewMode(1);
    f.rdb_plan_path->click();
    EXPECT_EQ(g_viewMode, 2);
    EXPECT_EQ(GlSettings::instance().viewMode, 2);
    EXPECT_EQ(g_sliceViewMode.load(), 2);
    f.rdb_slic_cntr->click();
    EXPECT_EQ(g_viewMode, 1);
    EXPECT_EQ(GlSettings::instance().viewMode, 1);
    EXPECT_EQ(g_sliceViewMode.load(), 1);
    // On the layout page the page keeps mode 0; the slicer keeps the choice for later.
    gf_setViewMode(0);
    f.rdb_plan_path->click();
    EXPECT_EQ(g_viewMode, 0);
    EXPECT_EQ(GlSettings::instance().viewMode, 0);
    EXPECT_EQ(g_sliceViewMode.load(), 2);
}
