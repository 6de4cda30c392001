// The export page: the file types and encodings it offers, the option texts the slice writers read,
// and exports read back by programs of their own (Python's image reader, admesh, sqlite3); the
// parameter list keeps every material a listed set needs.

#include "ui/views/ExportDockUI.h"
#include "formats/FormatRegistry.h"
#include "formats/MeshFileData.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/PathHelpers.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkFolders.h"
#include "foundation/WorkSettings.h"
#include "params/BenchParam.h"
#include "params/ParamLibManager.h"
#include "params/Parameter.h"
#include "scene/Bench3D.h"
#include "slicing/ExportJobs.h"
#include "slicing/LayersManager.h"
#include "slicing/SliceLayer.h"
#include "slicing/Slicer2D.h"
#include "tests/scene/LayoutFixtures.h"
#include "tests/slicing/SlicingFixtures.h"
#include "tests/ui/kit/KitTestApp.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/params/ParamComboxUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

using bvk::Slicer2D;

namespace {

// Standard output of a program; the test fails when it does not end well.
QString run(const QString& program, const QStringList& args)
{
    // waitForFinished() is also false when the program cannot be started, so a missing tool fails
    // the test here. EXPECT does not leave the function: whatever was printed is still returned,
    // and the caller's own checks then run on it.
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Debian's interpreter, where the packaged image reader lives, even when another python3 is first
// on the path.
QString systemPython()
{
    // With neither interpreter present the result is an empty string, and run() then reports the
    // failure.
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Handles events while it waits, unlike a plain sleep, so that signals the job sends to this
// thread are delivered during the export. It gives up after five minutes without reporting it, and
// the caller's checks on the written files have to show that.
void waitForJob()
{
    QElapsedTimer timer;
    timer.start();
    while (gf_backgroundJobRunning() && timer.elapsed() < 300000) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
}

// The item data in list order, so a comparison covers both which ids are offered and their
// sequence. An item without data would read as 0, which is also a valid format id.
std::vector<int> comboData(const QComboBox* box)
{
    std::vector<int> out;
    for (int i = 0; i < box->count(); ++i)
        out.push_back(box->itemData(i).toInt());
    return out;
}

// Runs the export page without a file dialog. The path question is replaced by a function that
// records what was asked and returns the text in answer, so a test sets answer first and then
// clicks export; an empty answer plays the user who cancels. The build platform, the job folder
// and the layer store are process-wide, so SetUp() replaces them and TearDown() puts them back.
class ExportDock : public Document {
protected:
    QTemporaryDir outDir;
    QTemporaryDir jobDir;
    bvk::BenchParam bench;
    // The global platform pointer is aimed at the member above, which dies with the fixture, so
    // the former pointer is kept here and restored.
    const bvk::BenchParam* savedBench = nullptr;
    std::vector<std::pair<bool, QString>> asked; // (folder, filter) of every path question
    QString answer;

    // The base class prepares its document first. The progress window is requested here, on the
    // GUI thread and before any job runs, because widgets may only be created there. The settings
    // are filled completely and then published.
    void SetUp() override
    {
        Document::SetUp();
        ProgressDialogUI::instance(nullptr);
        Slicer2D::instance();
        FuncSettings::instance().resetDefaults();
        SliceSettings& s = SliceSettings::instance();
        s.thickness = 30;
        s.jobDir = jobDir.path();
        gf_publishSettings();
        bench.resetDefaults(); // 140 x 140 x 120
        savedBench = bvk::currentBenchParam;
        bvk::currentBenchParam = &bench;
        // The function captures this fixture, so it must not stay installed after the test;
        // TearDown() removes it.
        ExportDockUI::setPathAsker([this](bool folder, const QString& filter) {
            asked.emplace_back(folder, filter);
            return answer;
        });
    }
    // Waiting comes first, because a running job may still use the platform, the job folder and
    // the layers that the next lines take away. The base class is torn down last, in the reverse
    // order of SetUp().
    void TearDown() override
    {
        waitForJob();
        ExportDockUI::setPathAsker(nullptr);
        bvk::currentBenchParam = savedBench;
        g_halfLayerExport = false;
        Slicer2D::instance()->contoursOnDisk = false;
        bvk::LayersManager::resetStore();
        SliceSettings::instance().jobDir.clear();
        FuncSettings::instance().resetDefaults();
        gf_publishSettings();
        Document::TearDown();
    }
    QString out(const char* name) const { return outDir.path() + QLatin1Char('/') + QLatin1String(name); }
    // The expected scale comes from the same function the program uses, in pixels per millimetre
    // for a picture of w by h pixels. The tests therefore check that the page passes on the right
    // size and platform, not the formula itself.
    float benchScale(int w, int h) const { return gf_fitImageScale(w, h, bench.box()); }
    // Selects by the stored id and not by position, so the tests don't depend on the order of the
    // list. The assertion leaves only this helper: the calling test goes on with the old selection
    // after a failure.
    static void choose(QComboBox* box, int data)
    {
        const int index = box->findData(data);
        ASSERT_GE(index, 0) << data;
        box->setCurrentIndex(index);
    }
    // A 10 mm square as the part's contour on layers 1 to 3; each layer's contour.
    static std::vector<bvk::Contour<2, int>> squareLayers(const Part3D* part)
    {
        // Coordinates are in micrometres, so 10000 is the 10 mm side. Layer n is stored under the
        // part's id, and its contour is also returned at index n - 1.
        std::vector<bvk::Contour<2, int>> contours;
        for (int n = 1; n <= 3; ++n) {
            bvk::Contour<2, int> c;
            bvk::Polygon<2, int> square;
            square.outer = slicing_test::square(0, 0, 10000, bvk::kPolylineOuter, int16_t(part->id));
            c.polygons.push_back(square);
            bvk::LayersManager::addLayer(n).contours[part->id] = c;
            contours.push_back(c);
        }
        return contours;
    }
    // The slice file of every part in the format, as the user exports it from the page to
    // name; how many progress windows the job opened.
    int exportSliceFile(int format, const char* name)
    {
        // Slice mode is set before the format is chosen, since the slice formats are in the list
        // only in that mode. The recorder is attached just before the click and read after the job
        // has ended, so it counts this export alone; 0 means that no job was started. The page
        // lives until the job is done.
        ExportDockUI dock;
        dock.setPartMode(false);
        choose(dock.cmb_part_file, format);
        answer = out(name);
        QSignalSpy begins(bvk::SynchMP::instance(), &bvk::SynchMP::begin);
        dock.execClickExport_();
        waitForJob();
        return begins.size();
    }
};

TEST_F(ExportDock, EachFileTypeOffersItsEncodingsRowsAndExportWay)
{
    ExportDockUI dock;
    dock.setPartMode(true);
    // The ids run from 0 to 8 with 7 left out, which is the format that has no encodings in the
    // table further down.
    EXPECT_EQ(comboData(dock.cmb_part_file), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 8}));
    EXPECT_TRUE(dock.ckb_slc_zero->isHidden());
    dock.setPartMode(false);
    EXPECT_EQ(comboData(dock.cmb_part_file), (std::vector<int>{9, 10, 11, 12, 13}));
    EXPECT_EQ(dock.cmb_part_file->itemText(0), gf_formatFilterText(9));

    // Each case names a slice format, the encodings expected for it in list order, the one option
    // row that may be visible, and whether the format dictates how parts are exported.
    const struct {
        int id;
        std::vector<int> encodings;
        const char* row; // extra row shown, or none
        bool fixedWay;   // all parts into one file, both combos disabled
    } cases[] = {
        // SLC last: choosing the current type changes nothing.
        {10, {1, 2, 8}, "", false},
        {11, {16}, "wgt_slic_svg", true},
        {12, {4}, "wgt_slic_jpg", true},
        {13, {1}, "wgt_slic_goo", true},
        {9, {1}, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Both combos are set to the opposite of what a fixed way demands. For SVG the objects
        // must go from 1 to 0 and the mode from 0 to 1, while CLI must leave 1 and 0 alone.
        // Setting an index works on a disabled combo as well, so each case starts the same.
        dock.cmb_part_obj->setCurrentIndex(1);
        dock.cmb_part_mode->setCurrentIndex(0);
        // Attached after the two presets, so only the change of the file type can fill it.
        QSignalSpy resized(&dock, &ExportDockUI::updateDock);
        choose(dock.cmb_part_file, c.id);
        EXPECT_EQ(comboData(dock.cmb_part_format), c.encodings);
        EXPECT_EQ(ExportDockUI::encodingsOf(c.id), c.encodings);
        // An empty name in the table matches none of the rows, so all three must then be hidden.
        for (QWidget* row : {dock.wgt_slic_svg, dock.wgt_slic_jpg, dock.wgt_slic_goo})
            EXPECT_EQ(!row->isHidden(), row->objectName() == QLatin1String(c.row)) << row->objectName().toStdString();
        EXPECT_EQ(dock.cmb_part_obj->isEnabled(), !c.fixedWay);
        EXPECT_EQ(dock.cmb_part_obj->currentIndex(), c.fixedWay ? 0 : 1);
        EXPECT_EQ(dock.cmb_part_mode->currentIndex(), c.fixedWay ? 1 : 0);
        // Only SLC and CLI, ids 9 and 10, offer the hatch option.
        EXPECT_EQ(dock.ckb_slc_hatch->isHidden(), c.id > 10);
        ASSERT_FALSE(resized.isEmpty());
        EXPECT_TRUE(resized.last().at(0).toBool());
    }
    // The part formats, 3DS never, and nothing for an id beyond the slice formats.
    const std::vector<std::vector<int>> parts = {{1, 8}, {8}, {4, 8}, {16}, {8}, {1, 8}, {8}, {}, {1, 8}};
    for (int id = 0; id < 9; ++id)
        EXPECT_EQ(ExportDockUI::encodingsOf(id), parts[size_t(id)]) << id;
    EXPECT_TRUE(ExportDockUI::encodingsOf(14).empty());
    // Encodings 8 and 16 must give write mode 1, the others mode 2. The conditional binds weaker
    // than the or, so both comparisons belong to its condition.
    for (int flag : {1, 2, 4, 8, 16})
        EXPECT_EQ(ExportDockUI::writeModeOf(flag), flag == 8 || flag == 16 ? 1 : 2) << flag;
}

// Runs without the fixture, because the lookup is static and needs no page. It goes through the
// whole registry, so a format added there without a row on the export page fails here with its
// suffix. The "none" id and a negative id must be refused.
TEST(ExportDockRows, EveryFormatOfTheRegistryHasItsRow)
{
    for (int id = 0; id < kFormatCount; ++id)
        EXPECT_TRUE(ExportDockUI::hasFormatRow(id)) << gf_formatSuffix(id).toStdString();
    EXPECT_FALSE(ExportDockUI::hasFormatRow(kFormatNone));
    EXPECT_FALSE(ExportDockUI::hasFormatRow(-1));
}

TEST_F(ExportDock, OptionTextsAreWhatTheSliceWritersRead)
{
    ExportDockUI dock;
    dock.setPartMode(false);
    // %g keeps six significant digits. The options are compared as text, so the expected number
    // has to be printed in the same way as the page prints it.
    const QString scale = QString::asprintf("%g", double(benchScale(800, 600)));
    const struct {
        int w, h;
    } pages[] = {{1600, 900}, {1601, 901}};
    // The odd size must give the same first two numbers, 820 and 430, as the even one. Only the
    // third, the scale, is expected to follow the exact width and height.
    for (const auto& p : pages) {
        SCOPED_TRACE(p.w);
        dock.spb_svg_width->setValue(p.w);
        dock.spb_svg_height->setValue(p.h);
        MeshFileData record;
        ASSERT_TRUE(dock.fillSliceOptions(record, kFormatSvg, 16));
        EXPECT_EQ(QString::fromStdString(record.options),
                  QStringLiteral("820,430,%1,").arg(QString::asprintf("%g", double(benchScale(p.w, p.h)))));
        // Filling the options also stores the chosen values in the settings, which is how a page
        // opened later finds them again.
        EXPECT_EQ(FuncSettings::instance().svg_width, p.w);
        EXPECT_EQ(FuncSettings::instance().svg_height, p.h);
    }

    // The layer images with the defaults: white fill, black background, 800 x 600 at 72 DPI, no
    // anti-aliasing, JPG, 16 grey levels.
    MeshFileData jpg;
    // The colours are decimal ARGB values: 4294967295 is 0xFFFFFFFF, opaque white, and 4278190080
    // is 0xFF000000, opaque black. The grey levels are written as the highest value, so 16 levels
    // appear as 15. The comma after the last value is part of the text.
    ASSERT_TRUE(dock.fillSliceOptions(jpg, kFormatJpg, 4));
    EXPECT_EQ(QString::fromStdString(jpg.options),
              QStringLiteral("4294967295,4278190080,800,600,72,%1,0,1,15,").arg(scale));

    // CLI: only the 16-bit encoding carries scale and platform origin.
    for (int flag : {1, 2, 8}) {
        SCOPED_TRACE(flag);
        MeshFileData cli;
        // Text left over from an earlier use must be replaced. For encodings 1 and 8 the result
        // has to be empty, which a call that merely left the record alone would not give.
        cli.options = "stale";
        ASSERT_TRUE(dock.fillSliceOptions(cli, kFormatCli, flag));
        // The platform is 140 mm wide and centred on zero, so its corner lies at -70, -70. The
        // scale is the one for 65535 pixels, the largest unsigned 16-bit coordinate.
        const QString expected =
            flag == 2 ? QStringLiteral("%1,-70,-70,").arg(QString::asprintf("%g", double(benchScale(65535, 65535))))
                      : QString();
        EXPECT_EQ(QString::fromStdString(cli.options), expected);
    }
    MeshFileData slc;
    ASSERT_TRUE(dock.fillSliceOptions(slc, kFormatSlc, 1));
    EXPECT_TRUE(slc.options.empty());
}

TEST_F(ExportDock, ChosenGreyLevelsAndLayerZeroSurviveIntoTheNextPage)
{
    {
        // This page lives only in the inner block. The one created afterwards shares nothing with
        // it but the stored settings, so what it shows has been through them.
        ExportDockUI dock;
        dock.setPartMode(false);
        choose(dock.cmb_part_file, kFormatJpg);
        dock.cmb_jpg_code->setCurrentIndex(0);
        EXPECT_TRUE(dock.cmb_jpg_gray->isEnabled());
        choose(dock.cmb_jpg_gray, 255);
        MeshFileData record;
        ASSERT_TRUE(dock.fillSliceOptions(record, kFormatJpg, 4));
        // The last three values are anti-aliasing off, picture code 0 and the highest grey value
        // 255. The later page shows the same choices as BIN and 256.
        EXPECT_TRUE(QString::fromStdString(record.options).endsWith(QLatin1String(",0,0,255,")));
        // An SVG export stores layer-zero off: the box is unchecked for it.
        choose(dock.cmb_part_file, kFormatSvg);
        ASSERT_TRUE(dock.fillSliceOptions(record, kFormatSvg, 16));
    }
    EXPECT_EQ(FuncSettings::instance().jpg_gray, 255);
    EXPECT_FALSE(FuncSettings::instance().slc_zero);
    ExportDockUI again;
    EXPECT_EQ(again.cmb_jpg_gray->currentText(), QStringLiteral("256"));
    EXPECT_EQ(again.cmb_jpg_code->currentText(), QStringLiteral("BIN"));
    again.setPartMode(false);
    // The box is read after switching to slice mode, where the stored "off" of the SVG export must
    // still hold.
    EXPECT_FALSE(again.ckb_slc_zero->isChecked());
}

TEST_F(ExportDock, GooWithoutAnyParameterSetWritesNothing)
{
    ExportDockUI dock;
    dock.setPartMode(false);
    choose(dock.cmb_part_file, kFormatGoo);
    // This test uses whatever library is set for the process and not one of its own, so it can
    // only speak about an empty choice when that library holds no GOO set.
    if (dock.cmb_goo_param->count() != 0)
        GTEST_SKIP() << "the library holds GOO sets";
    MeshFileData record;
    EXPECT_FALSE(dock.fillSliceOptions(record, kFormatGoo, 1));
    answer = out("x.goo");
    dock.execClickExport_();
    // The refusal comes before the path question. The user is not asked for a file that would not
    // be written.
    EXPECT_TRUE(asked.empty());
    EXPECT_FALSE(QFile::exists(answer));
}

// Layer pictures named .jpg and SVG pages named .svg of one base both go into <base>.zip, which
// no file dialog asked about: an archive there is replaced only when the user agrees.
TEST_F(ExportDock, AnArchiveOfTheSameBaseIsReplacedOnlyWhenTheUserAgrees)
{
    Part3D* cube = add(10, 0, "cube.stl");
    ASSERT_NE(cube, nullptr);
    squareLayers(cube);
    const QString archive = out("plate.zip");
    // A file that cannot be opened gives an empty array, so the check for emptiness below covers a
    // missing archive as well as an empty one.
    auto readAll = [](const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // The first export finds no archive and starts without a question; its bytes are kept as the
    // reference for both later attempts.
    EXPECT_EQ(exportSliceFile(kFormatJpg, "plate.jpg"), 1);
    const QByteArray pictures = readAll(archive);
    ASSERT_FALSE(pictures.isEmpty());
    {
        // The scripted answers replace the real dialog for the length of this block only, so the
        // second set below starts with its own empty list of requests. After a "no" no job may
        // start and the archive must be unchanged to the byte.
        ScriptedDialogAnswers answers;
        answers.reply(false);
        EXPECT_EQ(exportSliceFile(kFormatSvg, "plate.svg"), 0);
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_TRUE(answers.requests()[0].text.contains(archive)) << answers.requests()[0].text.toStdString();
        EXPECT_EQ(readAll(archive), pictures);
    }
    ScriptedDialogAnswers answers;
    answers.reply(true);
    EXPECT_EQ(exportSliceFile(kFormatSvg, "plate.svg"), 1);
    EXPECT_EQ(answers.requests().size(), 1u);
    // The archive now holds the SVG pages, so its content has to differ from the pictures written
    // first.
    EXPECT_NE(readAll(archive), pictures);
}

TEST_F(ExportDock, LayerImagesOfATenMillimetreCubeOpenInPythonsImageReader)
{
    // The cube's slices: a 10 mm square on every layer.
    Part3D* cube = add(10, 0, "cube.stl");
    ASSERT_NE(cube, nullptr);
    squareLayers(cube);
    EXPECT_EQ(exportSliceFile(kFormatJpg, "cube.jpg"), 1); // behind the progress window
    // One question, for a file and not a folder. The name given ends in .jpg, while the pictures
    // are looked for in the .zip of the same base.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].first);
    const QString archive = out("cube.zip");
    ASSERT_TRUE(QFile::exists(archive));
    // Every picture: 800 x 600, black around a white square of about 10 mm at the page's scale.
    const QString script = QStringLiteral("import io, sys, zipfile\n"
                                          "from PIL import Image\n"
                                          "z = zipfile.ZipFile(sys.argv[1])\n"
                                          "names = [n for n in z.namelist() if n.lower().endswith('.jpg')]\n"
                                          "print(len(names))\n"
                                          "for n in names:\n"
                                          "    im = Image.open(io.BytesIO(z.read(n))).convert('L')\n"
                                          "    white = sum(1 for v in im.getdata() if v > 200)\n"
                                          "    print(im.size[0], im.size[1], white, im.getpixel((0, 0)))\n");
    // The script prints the number of pictures and then one line for each: width, height, count of
    // bright pixels and the grey value of the top left corner. Three layers therefore make four
    // lines.
    const QStringList lines = run(systemPython(), {QStringLiteral("-c"), script, archive})
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("3"));
    // The side of the square in pixels. The tolerance of four sides allows about one pixel along
    // each edge: at 4 pixels per millimetre the side is 40, so 1600 bright pixels are expected,
    // give or take 160.
    const double side = 10.0 * double(benchScale(800, 600));
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList v = lines[i].split(QLatin1Char(' '));
        ASSERT_EQ(v.size(), 4) << lines[i].toStdString();
        EXPECT_EQ(v[0].toInt(), 800);
        EXPECT_EQ(v[1].toInt(), 600);
        EXPECT_NEAR(v[2].toDouble(), side * side, side * 4) << lines[i].toStdString();
        // JPEG is lossy, so black and white are not exact. The corner only has to be darker than
        // 50, as the script counts everything above 200 as white.
        EXPECT_LT(v[3].toInt(), 50);
    }
}

TEST_F(ExportDock, SliceFileExportFromLayerFilesLeavesTheShownScanPaths)
{
    // Three layers of a cube with a planned path each; the contours are also on disk, where the
    // export reads them from.
    Part3D* cube = add(10, 0, "cube.stl");
    ASSERT_NE(cube, nullptr);
    ASSERT_TRUE(QDir().mkpath(gf_jobContourDir(jobDir.path())));
    // The same tag goes into the path and into the layer's order list, which names the paths by
    // tag.
    const uint64_t tag = ScanTag::make(cube->id, 0, 1, 0, 1, 0);
    const std::vector<bvk::Contour<2, int>> contours = squareLayers(cube);
    for (int n = 1; n <= 3; ++n) {
        SliceLayer& layer = *bvk::LayersManager::findLayer(n);
        LayerScanPath path;
        path.tag = tag;
        // The last point moves with the layer number, so no two layers hold the same path.
        path.points = {{0, 0, 2}, {10000, 0, 1}, {10000, 1000 * n, 1}};
        // The box is derived from the points and has to be updated after they are set; the layer's
        // dot count likewise follows after the path has been added.
        path.updateBox();
        layer.paths.push_back(path);
        layer.order = {tag};
        layer.countMaxDots();
        std::string bytes;
        // The file gets the same contour that is in memory, taken from index n - 1 for layer n.
        gf_encodeContourRecord(bytes, contours[size_t(n - 1)], int16_t(cube->id));
        ASSERT_TRUE(gf_writeBinaryFile(bytes, gf_contourLayerFile(n)));
    }
    // Switched on only after every layer file has been written, because from then on the contours
    // are expected on disk. TearDown() switches it off again.
    Slicer2D::instance()->contoursOnDisk = true;
    // The slice view shows layer 2's planned paths.
    const int viewMode = g_sliceViewMode.load();
    g_sliceViewMode = 2;
    Slicer2D::instance()->showLayer(2);
    // A copy of the list, taken before the export. It holds plain pointers into the layer's own
    // paths, as the next two checks confirm, so it stays usable only while the layer keeps them.
    const std::vector<LayerScanPath*> shown = bvk::LayersManager::displayList();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_EQ(shown[0], &bvk::LayersManager::findLayer(2)->paths.front());

    const int windows = exportSliceFile(kFormatCli, "cube.cli");
    g_sliceViewMode = viewMode;
    EXPECT_EQ(windows, 1); // behind the progress window
    MeshFileData back;
    // The file is read back by the program's own reader, and the three layers must all be in it.
    ASSERT_GE(back.loadMeshFile(out("cube.cli")), 1);
    EXPECT_EQ(back.layers.layers.size(), 3u);
    // Compares addresses and not contents: the display must still point at the same path objects.
    // An export that rebuilt or dropped the layers' paths while reading contours from the files
    // would fail here.
    EXPECT_EQ(bvk::LayersManager::displayList(), shown) << "the view lost its scan paths to the export";
}

TEST_F(ExportDock, PartExportAsStlOpensInAdmeshWithThePartsFacets)
{
    add(10, 0, "cube.stl");
    ExportDockUI dock;
    dock.setPartMode(true);
    choose(dock.cmb_part_file, kFormatStl);
    choose(dock.cmb_part_format, 1);
    // One part with "one file per part": still a file question, not a folder one.
    dock.cmb_part_mode->setCurrentIndex(0);
    // Set before the click, because the page asks for the path during the click. The export is
    // expected to be finished when the call returns, as the file is examined straight away.
    answer = out("part.stl");
    dock.execClickExport_();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].first);
    EXPECT_EQ(asked[0].second, gf_formatFilterText(kFormatStl));
    const QString report = run(QStringLiteral("admesh"), {answer});
    const QRegularExpression facets(QStringLiteral("Number of facets\\s*:\\s*(\\d+)"));
    const QRegularExpressionMatch m = facets.match(report);
    ASSERT_TRUE(m.hasMatch()) << report.toStdString();
    // A cube has six faces of two triangles each, which makes 12 facets.
    EXPECT_EQ(m.captured(1).toInt(), 12);

    // "选取" exports only the selected part; "所有" merges both.
    Part3D* second = add(10, 20, "second.stl");
    ASSERT_NE(second, nullptr);
    PartsManager::setSelected(second->id, true);
    dock.cmb_part_mode->setCurrentIndex(1);
    // Object choice 1 takes only the selected part, so 12 facets remain although two cubes are in
    // the document. Choice 0 takes both, and with the mode at "one file" they end up in a single
    // file of 24.
    const struct {
        int objects;
        const char* file;
        int facets;
    } merged[] = {{1, "selected.stl", 12}, {0, "all.stl", 24}};
    for (const auto& c : merged) {
        SCOPED_TRACE(c.file);
        dock.cmb_part_obj->setCurrentIndex(c.objects);
        answer = out(c.file);
        dock.execClickExport_();
        const QRegularExpressionMatch n = facets.match(run(QStringLiteral("admesh"), {answer}));
        ASSERT_TRUE(n.hasMatch());
        EXPECT_EQ(n.captured(1).toInt(), c.facets);
    }
    PartsManager::setSelected(second->id, false);

    // Two parts one by one: a folder, one file each.
    dock.cmb_part_obj->setCurrentIndex(0);
    dock.cmb_part_mode->setCurrentIndex(0);
    asked.clear();
    answer = out("each");
    ASSERT_TRUE(QDir().mkpath(answer));
    dock.execClickExport_();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].first);
    EXPECT_EQ(QDir(answer).entryList(QDir::Files).size(), 2);
    // A cancelled question writes nothing.
    asked.clear();
    // The empty answer stands for a cancelled dialog. The question is asked once and the export
    // ends there.
    answer.clear();
    dock.execClickExport_();
    EXPECT_EQ(asked.size(), 1u);
}

// The library in a file of its own with a material and two slice plans that need it.
class ExportDockParams : public ExportDock {
protected:
    QTemporaryDir libDir;
    // The library path is process-wide and the temporary library is deleted with the fixture, so
    // the former path is kept and set again in TearDown().
    QString savedLib;

    void SetUp() override
    {
        ExportDock::SetUp();
        savedLib = BufferSettings::instance().lib_db;
        // An empty library of its own (a missing file would be made with the starter sets).
        const QString lib = libDir.filePath(QStringLiteral("lib.db"));
        // Opening for writing creates a file of zero bytes, which SQLite accepts as an empty
        // database.
        ASSERT_TRUE(QFile(lib).open(QIODevice::WriteOnly));
        bvk::ParamLibManager::instance()->setLibraryPath(lib);
        // The materials are added before the plans that name them. In a plan's name the part
        // between @ and & is its material: Fine@Ti&30 needs Ti and is shown on the page as
        // Fine|Ti|30.
        for (const char* name : {"Ti", "Co"})
            addSet(Material, name);
        for (const char* name : {"Fine@Ti&30", "Fast@Ti&60", "Base@Co&30"})
            addSet(SlicePlan, name);
    }
    void TearDown() override
    {
        bvk::ParamLibManager::instance()->setLibraryPath(savedLib);
        ExportDock::TearDown();
    }
    // The set is owned here and deleted on return; the library gets only a plain pointer for the
    // length of the call. A failed assertion ends this helper and not SetUp(), so the tests check
    // the number of names again.
    static void addSet(int type, const char* name)
    {
        std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
        set->name = QString::fromUtf8(name);
        set->projectFlag = 0;
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(set.get(), false)) << name;
    }
    // Each entry as type number and name, for example 8:Ti for a material and 9:Fine|Ti|30 for a
    // slice plan. The type matters because sets of different types share the list.
    static QStringList listed(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << QStringLiteral("%1:%2").arg(list->item(i)->data(Qt::UserRole).toInt()).arg(list->item(i)->text());
        return out;
    }
    // The handler is called directly after the type is chosen, so the names are filled in without
    // relying on the combo's signal.
    static void pickPlans(ExportDockUI& dock)
    {
        dock.showParamPage();
        choose(dock.cmb_param_type, SlicePlan);
        dock.execChangeParamType_();
    }
};

TEST_F(ExportDockParams, AddingAPlanListsItsMaterialWhichCannotBeRemovedFirst)
{
    ExportDockUI dock;
    pickPlans(dock);
    ASSERT_EQ(dock.cmb_param_name->count(), 3);
    // findText() gives -1 for an unknown name, which would clear the selection; the assertion
    // below stops the test in that case.
    dock.cmb_param_name->setCurrentIndex(dock.cmb_param_name->findText(QStringLiteral("Fine|Ti|30")));
    ASSERT_GE(dock.cmb_param_name->currentIndex(), 0);
    dock.execClickParamAdd_();
    dock.execClickParamAdd_(); // no twin
    // One plan brings its material along, placed before it. The second click on add must change
    // nothing.
    EXPECT_EQ(listed(dock.lsw_params), (QStringList{QStringLiteral("8:Ti"), QStringLiteral("9:Fine|Ti|30")}));

    ScriptedDialogAnswers answers;
    // Row 0 is the material that the listed plan still needs, so the removal is refused with one
    // message and both rows stay.
    dock.lsw_params->setCurrentRow(0);
    dock.execClickParamDel_();
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_EQ(answers.requests()[0].type, 2);
    EXPECT_TRUE(answers.requests()[0].text.startsWith(QStringLiteral("检测到其他导出参数依赖当前选取的")));
    EXPECT_EQ(dock.lsw_params->count(), 2);
    // The plan first, then its material.
    dock.lsw_params->setCurrentRow(1);
    dock.execClickParamDel_();
    dock.lsw_params->setCurrentRow(0);
    dock.execClickParamDel_();
    EXPECT_EQ(dock.lsw_params->count(), 0);
    // Still the one message from the refused attempt: removing the plan first frees the material,
    // and neither step raises another.
    EXPECT_EQ(answers.requests().size(), 1u);
}

TEST_F(ExportDockParams, AddAllListsTheMaterialOfEverySetAndTheFileHoldsThemAll)
{
    ExportDockUI dock;
    pickPlans(dock);
    // The selected name must not matter here, since adding all takes every plan in the combo.
    dock.cmb_param_name->setCurrentIndex(dock.cmb_param_name->findText(QStringLiteral("Fine|Ti|30")));
    dock.execClickParamAll_();
    const QStringList items = listed(dock.lsw_params);
    EXPECT_TRUE(items.contains(QStringLiteral("8:Ti")));
    EXPECT_TRUE(items.contains(QStringLiteral("8:Co")));
    // Three plans and two materials. Ti is needed by two of the plans but is listed once.
    EXPECT_EQ(items.size(), 5);

    ScriptedDialogAnswers answers;
    answer = out("sets.mpf");
    dock.execClickExport_();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].second, gf_fileFilter(QStringLiteral("Param File"), QStringLiteral("mpf")));
    // The success message is caught by the scripted answers, so no window waits for a click and
    // its text can be checked.
    ASSERT_EQ(answers.requests().size(), 1u);
    EXPECT_TRUE(answers.requests()[0].text.contains(QStringLiteral("已经导出到文件")))
        << answers.requests()[0].text.toStdString();
    // The exported file is itself a SQLite database, so a separate program can count what it
    // holds.
    const QString materials =
        run(QStringLiteral("sqlite3"), {answer, QStringLiteral("SELECT id FROM Material ORDER BY id;")});
    EXPECT_EQ(materials.split(QLatin1Char('\n'), Qt::SkipEmptyParts).size(), 2) << materials.toStdString();
    EXPECT_EQ(run(QStringLiteral("sqlite3"), {answer, QStringLiteral("SELECT count(*) FROM SlicePlan;")}).trimmed(),
              QStringLiteral("3"));
}

TEST_F(ExportDockParams, QueriesFilterTheNamesAndAnEmptyOrStarQueryRestoresThem)
{
    ExportDockUI dock;
    pickPlans(dock);
    // Matches Fine|Ti|30 and Fast|Ti|60 through their material, but not Base|Co|30.
    dock.txt_param_query->setText(QStringLiteral("Ti"));
    dock.execQueryParams_();
    EXPECT_EQ(dock.cmb_param_name->count(), 2);
    // The letters need not be neighbours: F and s occur in this order in Fast. Fine|Ti|30 has no s
    // and Base|Co|30 has no F, so a single name remains.
    dock.txt_param_query->setText(QStringLiteral("Fs"));
    dock.execQueryParams_();
    ASSERT_EQ(dock.cmb_param_name->count(), 1);
    EXPECT_EQ(dock.cmb_param_name->itemText(0), QStringLiteral("Fast|Ti|60"));
    for (const char* query : {"", "*"}) {
        dock.txt_param_query->setText(QLatin1String(query));
        dock.execQueryParams_();
        EXPECT_EQ(dock.cmb_param_name->count(), 3) << query;
    }
}


TEST_F(ExportDockParams, GooOptionsAreTheChosenSetWithItsPlatformTotalsAndScale)
{
    // The set is in the library before the page is created, so that its combo has exactly this one
    // to offer. The cube gives the volume and weight something to count.
    addSet(DlpGooProj, "Printer");
    add(10, 0, "cube.stl");
    ExportDockUI dock;
    dock.setPartMode(false);
    choose(dock.cmb_part_file, kFormatGoo);
    ASSERT_EQ(dock.cmb_goo_param->count(), 1);
    MeshFileData record;
    ASSERT_TRUE(dock.fillSliceOptions(record, kFormatGoo, 1));
    QByteArray text = QByteArray::fromStdString(record.options);
    KeyValueConfig config;
    ASSERT_TRUE(config.parse(text));
    // A key that is missing or not a number reads as -1, which none of the values expected below
    // can match.
    const auto real = [&config](const char* key) { return gf_toFloat(config.valueOf(key), -1.f); };
    // The printer's own display and height (the set's 100 x 100 x 100 mm), not the build
    // platform's 140 x 140 x 120 mm: the header must say what the pictures are drawn at.
    EXPECT_FLOAT_EQ(real("hx_platform"), 100.f);
    EXPECT_FLOAT_EQ(real("vy_platform"), 100.f);
    EXPECT_FLOAT_EQ(real("lz_platform"), 100.f);
    const float volume = bvk::PartsManager::totalVolume();
    // A cube of 10 mm has 10 x 10 x 10 = 1000 cubic millimetres. The tolerance allows for summing
    // the facets in single precision.
    EXPECT_NEAR(volume, 1000.f, 1.f);
    EXPECT_NEAR(real("total_volume"), volume, 0.01f);
    // The factor 0.001 turns cubic millimetres into cubic centimetres, so 1000 of them at 7.68
    // weigh 7.68.
    EXPECT_NEAR(real("total_weight"), volume * 7.68f * 0.001f, 0.001f);
    const int w = gf_toInt(config.valueOf("hx_resolution"), 0);
    const int h = gf_toInt(config.valueOf("vy_resolution"), 0);
    // The scale is pixels across the display divided by its 100 mm. A width of 2000 pixels, for
    // example, would have to give 20.
    EXPECT_NEAR(real("scalar_xy"), float(w) / 100.f, 1e-3f);
}

} // namespace
