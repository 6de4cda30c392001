// The lattice hollowing view on its own: the cell mesh and the picture picked through real file
// dialogs (played by a timer) into the working copy, the cache hit, what changes nothing, the
// picture of each set and of an imported set, and the branch size.

#include "HollowCellFixtures.h"

#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "params/HollowParam.h"
#include "ui/kit/ProgressDialogUI.h"
#include "ui/params/HollowParamViewUI.h"

#include <QDir>
#include <QDirIterator>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace hollow_test;

namespace {

QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Gives each test its own temporary folder, a shown and editable view, and a spy on the message
// hub. The spy is made before the view, so messages() also covers whatever the view sends while it
// is being built and first shown.
class HollowView : public ::testing::Test {
protected:
    // An ASSERT that fails here skips the test body, but TearDown still runs, so TearDown has to
    // cope with members that are still null.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(QDir().mkpath(bufferDir()));
        // The buffer settings are one object for the whole process. They have to point into the
        // temporary folder before the view exists, or cells picked by a test would be cached in
        // whatever folder was set before.
        BufferSettings::instance().setDir(bufferDir());
        BufferSettings::instance().makeDirs(false);
        LastSettings::instance().dir = m_dir.path();
        // The progress window makes the status messages reach the hub.
        m_progress = ProgressDialogUI::instance(nullptr);
        // Argument 0 of a recorded signal is the text and argument 1 is the error flag.
        m_messages = std::make_unique<QSignalSpy>(bvk::SynchMP::instance(), &bvk::SynchMP::sendMessage);
        m_view = std::make_unique<HollowParamViewUI>();
        m_view->setReadOnly(false);
        m_view->show();
    }
    void TearDown() override
    {
        // Undone in reverse order: the view, then the spy, then the progress window. The shared
        // buffer folder is reset last, so the view never sees an empty one. Deleting a null
        // m_progress does nothing.
        m_view.reset();
        m_messages.reset();
        delete m_progress;
        BufferSettings::instance().setDir(QString());
    }

    QString path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    QString bufferDir() const { return m_dir.filePath(QStringLiteral("buffer")); }
    // A mesh folder that does not exist yet reads as an empty list, so the count can be taken at
    // any time.
    QStringList cacheFiles() const { return QDir(bufferDir() + QStringLiteral("/mesh")).entryList(QDir::Files); }

    template <class T>
    T* child(const char* name) const
    {
        // A non-fatal check, because ASSERT_NE cannot be used in a function that returns a value.
        // The missing name is therefore reported before the caller uses the null pointer.
        T* found = m_view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QString text(const char* name) const { return child<QLineEdit>(name)->text(); }
    // A label that never got a pixmap and one holding a null pixmap both count as showing nothing.
    bool showsPicture() const
    {
        const QPixmap* shown = child<QLabel>("lbl_image")->pixmap();
        return shown && !shown->isNull();
    }
    // Dereferences the pixmap, so assert showsPicture() first. The test pictures have a single
    // colour, which makes one pixel enough to tell them apart.
    QRgb shownColour() const { return child<QLabel>("lbl_image")->pixmap()->toImage().pixel(1, 1); }
    // The view's own working copy, not a snapshot: picks show up here without saveParam(), and the
    // next pick or loadParam() changes what it holds. Copy a value out before comparing it across
    // picks.
    const bvk::HollowParam* work() const { return static_cast<const bvk::HollowParam*>(m_view->workingParam()); }

    void pickMesh(const QString& file, QStringList* filters = nullptr)
    {
        // The answer has to be armed before the click. The click opens a modal dialog and returns
        // only once that dialog is closed, so an answer armed afterwards would come too late.
        pickAtDialog(file, filters);
        QTest::mouseClick(child<QPushButton>("btn_mesh_file"), Qt::LeftButton);
    }
    void pickImage(const QString& file, QStringList* filters = nullptr)
    {
        pickAtDialog(file, filters);
        QTest::mouseClick(child<QPushButton>("btn_image_file"), Qt::LeftButton);
    }
    // Also fails the test if a recorded message carries the error flag. A test that expects a
    // refusal must read m_messages directly.
    QStringList messages() const
    {
        QStringList out;
        for (const QList<QVariant>& m : *m_messages) {
            EXPECT_FALSE(m[1].toBool());
            out << m[0].toString();
        }
        return out;
    }

    QTemporaryDir m_dir;
    ProgressDialogUI* m_progress = nullptr;
    std::unique_ptr<QSignalSpy> m_messages;
    std::unique_ptr<HollowParamViewUI> m_view;
};

TEST_F(HollowView, APickedCellShowsItsSizeAndTrianglesAndTheCacheHitGivesTheSame)
{
    writeCellStl(path("cell.stl"));
    QStringList filters;
    pickMesh(path("cell.stl"), &filters);
    ASSERT_EQ(filters.size(), 1);
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("2D/3D Files ("))) << filters[0].toStdString();
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.stl")));
    EXPECT_TRUE(filters[0].contains(QStringLiteral("*.cli")));

    // One decimal per side, joined by the multiplication sign U+00D7 rather than the letter x:
    // 10.0×10.0×5.0.
    const QString size = QStringLiteral("10.0") + QChar(0x00D7) + QStringLiteral("10.0") + QChar(0x00D7) +
                         QStringLiteral("5.0");
    EXPECT_EQ(text("txt_mesh_file"), path("cell.stl"));
    EXPECT_EQ(text("txt_total_size"), size);
    EXPECT_EQ(text("txt_faces"), QStringLiteral("1200"));
    EXPECT_EQ(messages(), QStringList{utf8(" [ 网格数据 ] 已经更新")});
    EXPECT_EQ(work()->faces, 1200);
    EXPECT_FALSE(work()->mesh.empty());
    // Decodes the stored bytes again, so the blob is shown to hold the whole cell and not merely
    // to be non-empty.
    bvk::Mesh3D stored;
    ASSERT_TRUE(work()->loadCellMesh(stored));
    EXPECT_EQ(stored.faces.size(), 1200u);
    ASSERT_EQ(cacheFiles().size(), 1);

    // The same content under another name: a cache hit, and the same result.
    ASSERT_TRUE(QFile::copy(path("cell.stl"), path("again.STL")));
    MeshFileData probe;
    ASSERT_EQ(probe.loadMeshFile(path("again.STL")), 1);
    // A copy, since the second pick writes into the same working parameter and a reference would
    // be compared with itself.
    const std::string firstBlob = work()->mesh;
    m_messages->clear();
    pickMesh(path("again.STL"));
    EXPECT_EQ(text("txt_mesh_file"), path("again.STL"));
    EXPECT_EQ(text("txt_total_size"), size);
    EXPECT_EQ(text("txt_faces"), QStringLiteral("1200"));
    EXPECT_EQ(messages(), QStringList{utf8(" [ 网格数据 ] 已经更新")});
    EXPECT_EQ(work()->mesh, firstBlob);
    // Still one file: the cache goes by content, so neither the new name nor the upper-case suffix
    // adds an entry.
    EXPECT_EQ(cacheFiles().size(), 1);
}

// One good cell is picked first, and each later pick must leave that cell's bytes, size, count and
// shown path as they were. The loop never picks a good file again, so a change made by one row
// would also fail the rows after it.
TEST_F(HollowView, ASliceFileABrokenFileOrACancelChangesNothingAndARefusalSaysWhy)
{
    writeCellStl(path("cell.stl"));
    pickMesh(path("cell.stl"));
    ASSERT_EQ(work()->faces, 1200);
    writeSliceFile(path("layers.cli"));
    // Ends inside the first facet, after two of a vertex's three coordinates.
    writeBytes(path("broken.stl"), QByteArray("solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n"));
    writeBytes(path("part.xyz"), QByteArray("1 2 3\n"));

    const std::string blob = work()->mesh;
    const float sizeZ = work()->sizeZ;
    const struct {
        const char* name;
        const char* told; // the error line, empty: nothing is said
    } picks[] = {
        {"layers.cli", "[ layers.cli ] 导入失败：文件中没有三角面片"},
        {"broken.stl", "[ broken.stl ] 导入失败：文件数据已损坏或不完整"},
        {"part.xyz", "[ part.xyz ] 导入失败：不支持此文件格式"},
        {"", ""},
    };
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.name);
        m_messages->clear();
        // An empty name becomes an empty path, which pickAtDialog answers by cancelling.
        pickMesh(*pick.name ? path(pick.name) : QString());
        EXPECT_EQ(work()->mesh, blob);
        EXPECT_EQ(work()->faces, 1200);
        EXPECT_FLOAT_EQ(work()->sizeZ, sizeZ);
        EXPECT_EQ(text("txt_mesh_file"), path("cell.stl"));
        EXPECT_EQ(text("txt_faces"), QStringLiteral("1200"));
        if (*pick.told) {
            // Must be fatal, because the lines below read entry 0.
            ASSERT_EQ(m_messages->count(), 1);
            EXPECT_EQ(m_messages->at(0).at(0).toString().toStdString(), pick.told);
            EXPECT_TRUE(m_messages->at(0).at(1).toBool());
        } else {
            EXPECT_TRUE(messages().isEmpty());
        }
    }
}

// The stored format is lower-cased while the path box keeps the name as picked: cell.PNG gives the
// format png.
TEST_F(HollowView, APictureInCapitalsIsStoredLowerCaseAndShown)
{
    bvk::HollowParam stored;
    stored.name = QStringLiteral("Gyroid");
    m_view->loadParam(&stored);
    EXPECT_FALSE(showsPicture());

    writePicture(path("cell.PNG"), Qt::red);
    QStringList filters;
    pickImage(path("cell.PNG"), &filters);
    EXPECT_EQ(filters, QStringList{QStringLiteral("Images (*.jpg *.png *.bmp)")});
    EXPECT_EQ(work()->format, "png");
    EXPECT_FALSE(work()->image.empty());
    EXPECT_EQ(text("txt_image_file"), path("cell.PNG"));
    ASSERT_TRUE(showsPicture());
    EXPECT_EQ(shownColour(), QColor(Qt::red).rgb());
    EXPECT_EQ(messages(), QStringList{utf8(" [ 预览图片 ] 已经更新")});

    // An empty picture file, or a cancel: the set keeps its picture and its suffix.
    writeBytes(path("blank.jpg"), QByteArray());
    // Neither case sends a message: unlike a refused cell, an empty picture file is passed over
    // silently.
    for (const QString& file : {path("blank.jpg"), QString()}) {
        m_messages->clear();
        pickImage(file);
        EXPECT_EQ(work()->format, "png");
        EXPECT_EQ(text("txt_image_file"), path("cell.PNG"));
        EXPECT_TRUE(messages().isEmpty());
    }

    // Shown again: the set's name with the stored suffix.
    bvk::HollowParam copy;
    // A separate object, because work() points into the view and loadParam() would otherwise be
    // handed the very parameter it is about to replace.
    ASSERT_TRUE(copy.copyFrom(work()));
    m_view->loadParam(&copy);
    EXPECT_EQ(text("txt_image_file"), QStringLiteral("Gyroid.png"));
    // No cell was picked in this test, so the name comes from the set alone: Gyroid plus .3d.
    EXPECT_EQ(text("txt_mesh_file"), QStringLiteral("Gyroid.3d"));
    EXPECT_TRUE(showsPicture());
}

// Loads A, B, then A again. B must clear the label, and the last load shows that clearing it did
// not cost A its stored picture.
TEST_F(HollowView, ASetWithoutAPictureShowsNoneAfterOneWithAPicture)
{
    writePicture(path("blue.png"), Qt::blue);
    bvk::HollowParam withPicture;
    withPicture.name = QStringLiteral("A");
    ASSERT_TRUE(withPicture.setImageFile(path("blue.png")));
    bvk::HollowParam without;
    without.name = QStringLiteral("B");

    m_view->loadParam(&withPicture);
    ASSERT_TRUE(showsPicture());
    EXPECT_EQ(shownColour(), QColor(Qt::blue).rgb());
    m_view->loadParam(&without);
    EXPECT_FALSE(showsPicture());
    m_view->loadParam(&withPicture);
    EXPECT_TRUE(showsPicture());
}

// Everything under a folder, for telling that nothing was written.
QStringList entriesUnder(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    // QDirIterator promises no order, so the lists are sorted to make two walks of an unchanged
    // folder compare equal.
    out.sort();
    return out;
}

TEST_F(HollowView, AnImportedSetNamedOutsideTheFolderShowsItsPictureAndWritesNothing)
{
    writePicture(path("green.png"), Qt::green);
    bvk::HollowParam imported;
    ASSERT_TRUE(imported.setImageFile(path("green.png")));
    // With the file gone, the picture shown below can come only from the bytes kept in the set.
    ASSERT_TRUE(QFile::remove(path("green.png")));
    imported.name = QStringLiteral("../x");
    // Written after setImageFile(), so that call cannot replace it. The view shows name, dot and
    // format joined as plain text: ../x and png/../../y give ../x.png/../../y.
    imported.format = "png/../../y";
    // The buffer folder sits one below the test folder: "../x" there would land in the test folder.
    const QStringList before = entriesUnder(m_dir.path());
    // The parent and working folders are shared with other programs: only names the hostile
    // texts could make.
    const QStringList hostile{QStringLiteral("x*"), QStringLiteral("y*")};
    const QStringList aroundBefore = QDir(m_dir.path() + QStringLiteral("/..")).entryList(hostile);
    const QStringList hereBefore = QDir::current().entryList(hostile);

    m_view->loadParam(&imported);
    ASSERT_TRUE(showsPicture());
    EXPECT_EQ(shownColour(), QColor(Qt::green).rgb());
    EXPECT_EQ(text("txt_image_file"), QStringLiteral("../x.png/../../y"));
    EXPECT_EQ(entriesUnder(m_dir.path()), before);
    EXPECT_EQ(QDir(m_dir.path() + QStringLiteral("/..")).entryList(hostile), aroundBefore);
    EXPECT_EQ(QDir::current().entryList(hostile), hereBefore);
}

TEST_F(HollowView, BranchSizeIsRaisedToItsMinimumAndTheRestIsKept)
{
    bvk::HollowParam stored;
    stored.leaf = 0.f;
    stored.faces = 36;
    stored.sizeX = 2.f;
    stored.sizeY = 3.f;
    stored.sizeZ = 4.3f;
    // Not a real mesh. The faces and size shown must therefore come from the set's own fields, and
    // the save must carry the bytes through unread.
    stored.mesh = "cell bytes";
    m_view->loadParam(&stored);
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>("spb_leaf_size")->value(), 0.001);
    EXPECT_EQ(text("txt_faces"), QStringLiteral("36"));
    EXPECT_EQ(text("txt_total_size"), QStringLiteral("2.0") + QChar(0x00D7) + QStringLiteral("3.0") + QChar(0x00D7) +
                                          QStringLiteral("4.3"));
    ASSERT_TRUE(m_view->saveParam());
    EXPECT_FLOAT_EQ(work()->leaf, 0.001f);
    EXPECT_EQ(work()->mesh, "cell bytes");
    EXPECT_EQ(work()->faces, 36);
    EXPECT_TRUE(messages().isEmpty());
}

// Pins the form's fixed measures. The two file buttons carry an icon and no text, so an icon that
// fails to load would leave them blank.
TEST_F(HollowView, FormSizes)
{
    EXPECT_EQ(m_view->sizeHint().width(), 650);
    EXPECT_EQ(child<QLabel>("lbl_image")->size(), QSize(140, 140));
    for (const char* name : {"btn_mesh_file", "btn_image_file"}) {
        QPushButton* button = child<QPushButton>(name);
        EXPECT_TRUE(button->text().isEmpty()) << name;
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_EQ(button->iconSize(), QSize(24, 24)) << name;
        EXPECT_EQ(button->width(), 40) << name;
    }
    EXPECT_EQ(child<QLabel>("lbl_mm_1")->text(), QStringLiteral("mm"));
    EXPECT_EQ(child<QLabel>("lbl_mm_2")->text(), QStringLiteral("mm"));
}

} // namespace
