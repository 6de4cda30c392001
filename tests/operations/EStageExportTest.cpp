// The e-Stage run of the support operation against a stand-in program (EStageStub.cpp) that
// records how it was started and copies the part back, writes a log, crashes or does nothing.

#include "foundation/PathHelpers.h"
#include "operations/Support3D.h"
#include "scene/MeshData3D.h"
#include "supports/EStageBridge.h"
#include "tests/operations/OperationFixtures.h"

#include <QDir>
#include <QFile>

using bvk::Support3D;

namespace {

// Two entries, one with a SubInfo and one with an empty one. The expected message "A[x]\nB" shows
// that only a non-empty SubInfo is added in brackets.
const char* const kTwoErrors =
    "<?xml version=\"1.0\"?>\n<Log><Errors>"
    "<Error><Description>A</Description><SubInfo>x</SubInfo></Error>"
    "<Error><Description>B</Description><SubInfo></SubInfo></Error>"
    "</Errors></Log>";

} // namespace

// The stub runs as a separate process, so the tests steer it through environment variables, which
// a started program inherits, and learn what it did from the files it leaves. The operation and
// the settings are singletons that outlive a test: SetUp puts them into a known state and TearDown
// resets most of it.
class EStageExportTest : public OperationTest
{
protected:
    Support3D* op = nullptr;
    Part3D* a = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        op = Support3D::instance();
        op->generator = nullptr;
        op->noThickness = false;
        SprtSettings::instance().sharedSupports = false;
        SprtSettings::instance().estg_cmd = QStringLiteral(LAM_ESTAGE_STUB);
        ASSERT_TRUE(gf_writeBinaryFile("param bytes\n", path("chosen.eparam")));
        op->eStageParamFile = path("chosen.eparam");
        // Set in the test's own environment; the stub picks it up with getenv when it starts.
        qputenv("ESTAGE_STUB_RECORD", path("record.txt").toLocal8Bit());
        qputenv("ESTAGE_STUB_LOG", path("log.xml").toLocal8Bit());
        // With "none" the stub still records its start but returns nothing, so a test that expects
        // supports has to choose "copy" itself.
        stubMode("none");
        a = add(10, 0, "a.stl");
    }
    void TearDown() override
    {
        // The message is static and would otherwise still be there when the next test compares it
        // with an empty string.
        Support3D::lastEStageMessage.clear();
        op->eStageParamFile.clear();
        op->noThickness = false;
        SprtSettings::instance().sharedSupports = false;
        SprtSettings::instance().estg_cmd.clear();
        for (const char* name : {"ESTAGE_STUB_RECORD", "ESTAGE_STUB_LOG", "ESTAGE_STUB_MODE"})
            qunsetenv(name);
        OperationTest::TearDown();
    }
    static void stubMode(const char* mode) { qputenv("ESTAGE_STUB_MODE", mode); }
    // Stores the log the stub will hand out and switches the mode with it, since the stub reads
    // log.xml only in "log" mode. The bytes are copied unchanged, so a test decides the encoding.
    void stubLog(const QByteArray& bytes) const
    {
        ASSERT_TRUE(gf_writeBinaryFile(bytes, path("log.xml")));
        stubMode("log");
    }
    // The stub appends to its record, so this holds every run of the test so far; counting
    // "/cmd_file" counts the starts.
    QString record() const { return QString::fromUtf8(readAll(path("record.txt"))); }
    QString buff() const { return bufferDir() + QStringLiteral("/buff"); }
    // Null for no child as well as for several, so a non-null result proves that there is exactly
    // one. The childs list holds ids, which have to be looked up.
    static Part3D* onlyChild(const Part3D* part)
    {
        return part->childs.size() == 1 ? PartsManager::findPart(part->childs[0]) : nullptr;
    }
    // A missing part or mesh entry counts as 0 faces, so a comparison fails instead of crashing.
    static size_t faces(Part3D* part)
    {
        const bvk::MeshData3D* entry = part ? part->meshEntry(false) : nullptr;
        return entry ? entry->mesh.faces.size() : 0;
    }
};

TEST_F(EStageExportTest, CommandFileAndArgumentsAreExact)
{
    // The stub exits with 0, but in "none" mode it writes no s_part.stl, so the export reports
    // failure.
    EXPECT_FALSE(Support3D::exportToEStage({a}));
    const QString b = gf_toBackslashes(buff());
    // Each %1 is replaced by the same folder. The quotes enclose the /l: switch together with its
    // path, and the space after /c is part of the exact text.
    const QString command = QStringLiteral("\"%1\\estage_par.eparam\" \"%1\\part.stl\" \"%1\\s_part.stl\" "
                                           "\"/l:%1\\eStage_log.xml\" /c ")
                                .arg(b);
    EXPECT_EQ(readAll(buff() + QStringLiteral("/eStage_cmd.tmp")).toStdString(), command.toStdString());
    // The record lists each argument on its own line, then "--", the command file's bytes and
    // "==". Passing both values to one arg() call replaces them in a single pass, so a percent
    // sign in the command is not expanded again.
    EXPECT_EQ(record().toStdString(),
              QStringLiteral("/cmd_file\n%1\\eStage_cmd.tmp\n--\n%2\n==\n").arg(b, command).toStdString());
    EXPECT_EQ(readAll(buff() + QStringLiteral("/estage_par.eparam")), QByteArray("param bytes\n"));
    EXPECT_TRUE(gf_fileExists(buff() + QStringLiteral("/part.stl")));
    // Nothing came back and the log says nothing.
    EXPECT_EQ(Support3D::lastEStageMessage, QString());
    EXPECT_TRUE(a->childs.empty());
}

// In "copy" mode the stub returns the exported part unchanged, so the child must have as many
// faces as its parent. Each round adds a new part, because onlyChild accepts just one child.
TEST_F(EStageExportTest, CopiedPartComesBackAsSupportPart)
{
    stubMode("copy");
    for (bool noThickness : {false, true}) {
        Part3D* part = add(10, noThickness ? 20 : 0, noThickness ? "sheet.stl" : "shell.stl");
        op->noThickness = noThickness;
        ASSERT_TRUE(Support3D::exportToEStage({part})) << noThickness;
        Part3D* child = onlyChild(part);
        ASSERT_NE(child, nullptr) << noThickness;
        EXPECT_EQ(child->name, QStringLiteral("s_") + part->name);
        // The child's tag is 1 normally and 0 with noThickness.
        EXPECT_EQ(int(child->tag), noThickness ? 0 : 1);
        EXPECT_EQ(faces(child), faces(part));
        EXPECT_EQ(Support3D::lastEStageMessage, QString());
    }
}

TEST_F(EStageExportTest, SharedSupportsRunOnceUnderTheHighestTop)
{
    stubMode("copy");
    SprtSettings::instance().sharedSupports = true;
    // The tallest part stands in the middle of the list, so taking the first or the last one as
    // parent would fail the test.
    Part3D* tall = add(20, 20, "tall.stl");
    Part3D* low = add(5, 50, "low.stl");
    ASSERT_TRUE(Support3D::exportToEStage({a, tall, low}));
    EXPECT_EQ(record().count(QStringLiteral("/cmd_file")), 1);
    EXPECT_TRUE(a->childs.empty());
    EXPECT_TRUE(low->childs.empty());
    Part3D* child = onlyChild(tall);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(int(child->tag), 1);
    // The stub copies back what it was sent, so the sum shows that all three parts went into the
    // single run.
    EXPECT_EQ(faces(child), faces(a) + faces(tall) + faces(low));
}

// Both parts are run, and each run logs the same two errors, yet the message holds each error
// once. The count of 2 shows that the first failure did not end the loop.
TEST_F(EStageExportTest, FailuresAreListedOnceFromTheLog)
{
    stubLog(kTwoErrors);
    Part3D* b = add(10, 20, "b.stl");
    EXPECT_FALSE(Support3D::exportToEStage({a, b}));
    EXPECT_EQ(Support3D::lastEStageMessage, QStringLiteral("A[x]\nB"));
    EXPECT_EQ(record().count(QStringLiteral("/cmd_file")), 2);
    EXPECT_TRUE(a->childs.empty());
    EXPECT_TRUE(b->childs.empty());
}

TEST_F(EStageExportTest, LogNamesThePartByItsDisplayName)
{
    Part3D* bracket = add(10, 20, "bracket.stl");
    // The copy number appears in the display name: bracket.stl with copy 2 becomes bracket_2.stl.
    bracket->copyNo = 2;
    const QString stl = gf_toBackslashes(buff() + QStringLiteral("/part.stl"));
    // UTF-16 without "<?xml", as the Windows program may write it.
    const QString log = QStringLiteral("<Errors><Error><Description>can't read %1</Description>"
                                       "<SubInfo>%1</SubInfo></Error></Errors>")
                            .arg(stl);
    // Two bytes per UTF-16 unit in the machine's byte order, with no byte order mark in front, so
    // the reader must recognise the encoding without one.
    stubLog(QByteArray(reinterpret_cast<const char*>(log.utf16()), log.size() * 2));
    EXPECT_FALSE(Support3D::exportToEStage({bracket}));
    // Both mentions of the exchange file's path turn into the display name, and the apostrophe in
    // "can't" comes out as a double quote.
    EXPECT_EQ(Support3D::lastEStageMessage, QStringLiteral("can\"t read bracket_2.stl[bracket_2.stl]"));
}

TEST_F(EStageExportTest, MissingOrCrashingProgramFailsThatPart)
{
    // The first two cases use "copy" mode, so a stub started by mistake would produce a child and
    // be noticed. The crashing stub aborts before it writes a log, so the message stays empty
    // there too.
    struct Case {
        const char* name;
        QString program;
        const char* mode;
    } cases[] = {
        {"missing program", path("no-such-program"), "copy"},
        {"no program set", QString(), "copy"},
        {"crashing program", QStringLiteral(LAM_ESTAGE_STUB), "crash"},
    };
    for (const Case& c : cases) {
        SprtSettings::instance().estg_cmd = c.program;
        stubMode(c.mode);
        EXPECT_FALSE(Support3D::exportToEStage({a})) << c.name;
        EXPECT_TRUE(a->childs.empty()) << c.name;
        EXPECT_EQ(Support3D::lastEStageMessage, QString()) << c.name;
    }
    // One part's failure does not stop the next.
    SprtSettings::instance().estg_cmd = QStringLiteral(LAM_ESTAGE_STUB);
    stubMode("copy");
    Part3D* b = add(10, 20, "b.stl");
    // The null entry is the one that fails here; both real parts after it still get their
    // supports.
    EXPECT_TRUE(Support3D::exportToEStage({nullptr, a, b}));
    EXPECT_EQ(a->childs.size(), 1u);
    EXPECT_EQ(b->childs.size(), 1u);
}

TEST_F(EStageExportTest, NoExchangeFolderOrParameterFileRunsNothing)
{
    const QString copyFailed = QStringLiteral("临时参数拷贝异常，请先配置缓存路径！");
    stubMode("copy");
    op->eStageParamFile = path("missing.eparam");
    EXPECT_FALSE(Support3D::exportToEStage({a}));
    EXPECT_EQ(Support3D::lastEStageMessage, copyFailed);

    op->eStageParamFile = path("chosen.eparam");
    // The parameter file is valid again, so the missing folder is the only cause left for the same
    // message.
    ASSERT_TRUE(QDir(buff()).removeRecursively());
    EXPECT_FALSE(Support3D::exportToEStage({a}));
    EXPECT_EQ(Support3D::lastEStageMessage, copyFailed);
    // Covers both attempts: the stub records every start, so no record means it was never run.
    EXPECT_FALSE(gf_fileExists(path("record.txt")));
    EXPECT_TRUE(a->childs.empty());
}

// In "none" mode the stub writes no log, so an eStage_log.xml found after the run could only be
// the old one, whose errors would be taken for new ones.
TEST_F(EStageExportTest, ExchangeFolderIsEmptiedBeforeTheRun)
{
    ASSERT_TRUE(gf_writeBinaryFile("old", buff() + QStringLiteral("/eStage_log.xml")));
    ASSERT_TRUE(QDir().mkpath(buff() + QStringLiteral("/old/deep")));
    // The folders beside "buff" stay.
    ASSERT_TRUE(gf_writeBinaryFile("keep", bufferDir() + QStringLiteral("/part/keep.txt")));
    EXPECT_FALSE(Support3D::exportToEStage({a}));
    EXPECT_FALSE(gf_fileExists(buff() + QStringLiteral("/eStage_log.xml")));
    EXPECT_FALSE(QDir(buff() + QStringLiteral("/old")).exists());
    EXPECT_TRUE(gf_fileExists(bufferDir() + QStringLiteral("/part/keep.txt")));
}

TEST_F(EStageExportTest, RunRefusesEmptyMeshAndUnwritablePart)
{
    bvk::Mesh3D mesh;
    QString message = QStringLiteral("old");
    // An empty mesh fails without a reason, but the caller's old message is still cleared.
    EXPECT_FALSE(bvk::runEStage(mesh, message, path("chosen.eparam"), QStringLiteral("empty.stl")));
    EXPECT_EQ(message, QString());

    // A folder in the way of "part.stl" is no file to delete or write.
    ASSERT_TRUE(QDir().mkpath(buff() + QStringLiteral("/part.stl/x")));
    stubMode("copy");
    // Fills the mesh, so the second call gets past the empty check and fails at writing the file.
    ASSERT_TRUE(a->worldMesh(mesh, true));
    EXPECT_FALSE(bvk::runEStage(mesh, message, path("chosen.eparam"), QStringLiteral("a.stl")));
    EXPECT_EQ(message, QStringLiteral("无法保存缓存零件数据"));
    EXPECT_FALSE(gf_fileExists(path("record.txt")));
}
