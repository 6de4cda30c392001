/*
 * Runs the 7-Zip console program through its wrapper on archives built in a temporary folder, and
 * compares the files, listings, refusals and log lines that result. The fixture skips its tests
 * where the program is absent and gathers Qt's messages in a shared list, from which a test can
 * tell whether 7-Zip was run. A wrapper is first opened on an archive path, with true to list the
 * entries or false to create a new archive, and later calls work on that path. Size, space and
 * entry limits are set on the wrapper before extracting.
 */
#include "foundation/Zip7z.h"

#include "foundation/SettingsSnapshot.h"
#include "foundation/WorkSettings.h"
#include "tests/foundation/ZipBytes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// Lives outside the fixture because Qt's message handler is a plain function without access to an
// object. It outlasts a single test, so SetUp empties it.
QStringList s_messages;

void collectMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    s_messages << message;
}

// Replaces a file that exists, since opening with WriteOnly alone truncates it; the cut archive
// test relies on this. A short write counts as failure.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as empty, so comparing the result with non-empty bytes also
// catches a missing file.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Bytes that look random and hardly compress, yet are the same in every run. Each step multiplies
// and adds modulo 2^32 and keeps the top 8 bits, because the low bits of such a sequence repeat
// after short periods. The first step gives 3554416254, whose top byte is 211.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    quint32 x = 12345;
    for (char& c : bytes) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return bytes;
}

class Zip7zTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping returns before the handler is installed, so a skipped test leaves Qt's messages
        // alone.
        if (bvk::Zip7z::programPath().isEmpty())
            GTEST_SKIP() << "7-Zip console program not installed";
        ASSERT_TRUE(dir.isValid());
        s_messages.clear();
        previous = qInstallMessageHandler(collectMessage);
    }
    // Runs after a skipped or failed SetUp as well. The stored handler is then still null, which
    // makes Qt use its default one, so the null initial value is needed.
    void TearDown() override { qInstallMessageHandler(previous); }

    // A folder "pack" with a name holding a blank, a nested model file and binary data.
    QString makeFolder()
    {
        const QString root = dir.filePath("pack");
        // Only these two subfolders are made. An entry added to the file table under another
        // folder needs its own line here, or writing it fails.
        EXPECT_TRUE(QDir().mkpath(root + "/3D"));
        EXPECT_TRUE(QDir().mkpath(root + "/sub"));
        // Files already in the folder that are not in the table stay, so a test may add one of its
        // own and then call pack, which comes through here again.
        for (auto it = files.begin(); it != files.end(); ++it)
            EXPECT_TRUE(writeFile(root + "/" + it->first, it->second));
        return root;
    }

    // The folder packed into a new archive of that name.
    QString pack(const QString& name)
    {
        const QString archive = dir.filePath(name);
        bvk::Zip7z zip;
        // A new archive has nothing to list yet, hence false.
        zip.open(archive, false);
        EXPECT_TRUE(zip.compress(makeFolder(), 300000));
        return archive;
    }

    QTemporaryDir dir;
    QtMessageHandler previous = nullptr;
    // The names are chosen for what can go wrong on a command line: one holds a blank and one
    // starts like a switch. The others lie in subfolders, and the 70000 bytes hardly compress.
    const std::map<QString, QByteArray> files = {
        {"a b.txt", "hello with blank\n"},
        {"3D/3dmodel.model", "<model/>"},
        {"sub/data.bin", pattern(70000)},
        {"-o.txt", "dash"},
    };
};

TEST_F(Zip7zTest, RoundTrip)
{
    const QString archive = pack("out.zip");
    const QString folder = dir.filePath("pack");
    EXPECT_TRUE(s_messages.contains(QString("7-ZIP: Compress dir [%1] to archive [%2] succeeded").arg(folder, archive)));
    EXPECT_TRUE(gf_isZipFile(archive));

    bvk::Zip7z zip;
    zip.open(archive, true);
    EXPECT_TRUE(s_messages.contains(QString("7-ZIP: List file items of archive [%1] succeeded").arg(archive)));
    std::map<QString, quint64> listed;
    for (const bvk::Zip7zEntry& e : zip.entries) {
        // The listing may use backslashes (0x5c), so they become slashes (0x2f) to match the
        // table. The copy is needed because replace changes the string it is called on.
        listed[QString(e.name).replace(QLatin1Char(0x5c), QLatin1Char(0x2f))] = e.size;
        EXPECT_EQ(e.dateTime.size(), 19) << e.dateTime.toStdString();
    }
    for (auto it = files.begin(); it != files.end(); ++it) {
        // Checked before the lookup below, since indexing the map with a missing name would add it
        // with size 0. The names begin with pack/ because compressing a folder stores the folder
        // itself as well.
        ASSERT_TRUE(listed.count("pack/" + it->first)) << it->first.toStdString();
        EXPECT_EQ(listed["pack/" + it->first], quint64(it->second.size())) << it->first.toStdString();
    }

    // The search ignores case and accepts a part of the name. When nothing matches it returns the
    // number of entries, one past the last index, so the result must be checked before it is used.
    const size_t model = zip.findEntry("3DMODEL");
    ASSERT_LT(model, zip.entries.size());
    EXPECT_TRUE(zip.entries[model].name.endsWith("3dmodel.model"));
    EXPECT_EQ(zip.findEntry("nothing"), zip.entries.size());

    zip.outputFolder = dir.filePath("one");
    const QString single = zip.extractFile("A B", 300000);
    // The entry is stored as pack/a b.txt, but the file lands directly in the output folder:
    // extraction drops the folder part.
    EXPECT_EQ(single, zip.outputFolder + "/a b.txt");
    EXPECT_EQ(readFile(single), files.at("a b.txt"));
    // A name that looks like a switch stays a name.
    const QString dashed = zip.extractFile("-o", 300000);
    EXPECT_EQ(dashed, zip.outputFolder + "/-o.txt");
    EXPECT_EQ(readFile(dashed), files.at("-o.txt"));
    EXPECT_TRUE(zip.extractFile("absent", 300000).isEmpty());
    // This index is what a failed search returns, so passing such a result straight on gives an
    // empty path and not an access past the end.
    EXPECT_TRUE(zip.extractEntry(zip.entries.size(), 300000).isEmpty());

    const QString all = dir.filePath("all");
    ASSERT_TRUE(zip.extractAll(all, 300000));
    // Files from the subfolders are looked for by their bare names, because extracting everything
    // also puts them side by side in one folder.
    for (auto it = files.begin(); it != files.end(); ++it)
        EXPECT_EQ(readFile(all + "/" + QFileInfo(it->first).fileName()), it->second) << it->first.toStdString();
    // Only the target folder receives files.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("a b.txt")));
}

TEST_F(Zip7zTest, CompressInStoresRelativeNamesAndStaysInItsFolder)
{
    const QString folder = makeFolder();
    const QString archive = dir.filePath("rel.zip");
    bvk::Zip7z zip;
    zip.open(archive, false);
    // Refused before 7-Zip runs: names outside the folder and wildcards.
    for (const QString& name : {folder + "/a b.txt", QString("../pack/a b.txt"), QString("sub/../../x"),
                                QString("*.txt"), QString()})
        EXPECT_FALSE(zip.compressIn(folder, name, 300000)) << name.toStdString();
    // A started compress run would have created the archive, so its absence shows that the names
    // were turned down first. Among them, ../pack/a b.txt leads back into the folder and is
    // refused all the same.
    EXPECT_FALSE(QFileInfo::exists(archive));

    // The second run adds to the archive made by the first, so both names must be listed
    // afterwards.
    for (const QString& name : {QString("3D/3dmodel.model"), QString("-o.txt")})
        ASSERT_TRUE(zip.compressIn(folder, name, 300000)) << name.toStdString();
    EXPECT_EQ(zip.exitCode(), 0);
    zip.open(archive, true);
    QStringList names;
    for (const bvk::Zip7zEntry& e : zip.entries)
        names << QString(e.name).replace(QLatin1Char(0x5c), QLatin1Char(0x2f));
    // Sorting makes the comparison independent of the listing order; the dash sorts before the
    // digit 3.
    names.sort();
    // No folder entries, and a name like a switch is a name.
    EXPECT_EQ(names, QStringList({"-o.txt", "3D/3dmodel.model"}));
    EXPECT_TRUE(QFileInfo::exists(folder + "/-o.txt"));
}

TEST_F(Zip7zTest, WildcardNamesAreRefused)
{
    // Written before pack is called, so the file is packed along with the usual ones.
    ASSERT_TRUE(writeFile(makeFolder() + "/star*.txt", "star"));
    bvk::Zip7z zip;
    zip.open(pack("w.zip"), true);
    const size_t star = zip.findEntry("star*");
    ASSERT_LT(star, zip.entries.size());
    zip.outputFolder = dir.filePath("w");
    // 7-Zip takes a star in a name as a pattern, so asking for this entry could bring out others
    // as well. It is refused before even the output folder is made.
    EXPECT_TRUE(zip.extractEntry(star, 300000).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(zip.outputFolder));
    // Refused for the name, which callers tell the user, not as an unreadable archive.
    EXPECT_EQ(zip.refusalKind, bvk::Zip7zRefusal::WildcardName);
    EXPECT_TRUE(zip.refusal.contains(QStringLiteral("star*.txt"))) << zip.refusal.toStdString();

    // Packing above logged a compress line, which the loop below would otherwise mistake for a run
    // on the wildcard path.
    s_messages.clear();
    EXPECT_FALSE(zip.compress(dir.filePath("*.txt"), 300000));
    // The wrapper still holds the entries of w.zip at this point; a refused open must drop them,
    // so that nobody works with the listing of another archive.
    zip.open(dir.filePath("*.zip"), true);
    EXPECT_TRUE(zip.entries.empty());
    EXPECT_EQ(zip.refusalKind, bvk::Zip7zRefusal::WildcardName);
    for (const QString& m : s_messages)
        EXPECT_FALSE(m.startsWith("7-ZIP: Compress")) << m.toStdString();
}

TEST_F(Zip7zTest, ManyFilesInOneRunLandAtTheRoot)
{
    const QString root = makeFolder();
    // The files come from two folders, but each is stored under its bare name: sub/data.bin
    // becomes data.bin.
    const QStringList paths{root + "/a b.txt", root + "/sub/data.bin", root + "/-o.txt"};
    bvk::Zip7z zip;
    zip.open(dir.filePath("many.zip"), false);
    ASSERT_TRUE(zip.compressFiles(paths, 300000));
    zip.open(dir.filePath("many.zip"), true);
    QStringList names;
    for (const bvk::Zip7zEntry& e : zip.entries)
        names.append(e.name);
    names.sort();
    EXPECT_EQ(names, (QStringList{"-o.txt", "a b.txt", "data.bin"}));

    // One name 7-Zip would expand refuses the whole list before anything runs.
    zip.open(dir.filePath("none.zip"), false);
    EXPECT_FALSE(zip.compressFiles({root + "/a b.txt", root + "/*.txt"}, 300000));
    // An empty list is refused as well and leaves no archive behind.
    EXPECT_FALSE(zip.compressFiles({}, 300000));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("none.zip")));
}

TEST_F(Zip7zTest, CorruptArchivesFail)
{
    const QString garbage = dir.filePath("garbage.zip");
    ASSERT_TRUE(writeFile(garbage, pattern(4000)));
    // The first byte of the pattern is 211, not the letter P, so the signature check fails despite
    // the file's extension.
    EXPECT_FALSE(gf_isZipFile(garbage));
    ASSERT_TRUE(writeFile(dir.filePath("f.txt"), "x"));
    bvk::Zip7z zip;
    zip.open(garbage, true);
    EXPECT_TRUE(zip.entries.empty());
    EXPECT_FALSE(zip.extractAll(dir.filePath("g"), 300000));
    // 7-Zip updates an archive that already exists, so it must first read the garbage and fails on
    // it.
    EXPECT_FALSE(zip.compress(dir.filePath("f.txt"), 300000));
    EXPECT_FALSE(zip.log.isEmpty());
    // The log names the meaning of the exit code, not just the bare failure.
    EXPECT_TRUE(s_messages.last().endsWith("failed due to [Fatal error]")) << s_messages.last().toStdString();

    // A real archive cut short: the entries may still list, but extraction fails.
    const QString archive = pack("cut.zip");
    QByteArray bytes = readFile(archive);
    // A zip keeps its central directory at the end of the file, so the half that is kept has lost
    // it.
    ASSERT_TRUE(writeFile(archive, bytes.left(bytes.size() / 2)));
    zip.open(archive, true);
    EXPECT_FALSE(zip.extractAll(dir.filePath("cut"), 300000));
}

TEST_F(Zip7zTest, ExistingFileIsNotOverwrittenAndDoesNotHang)
{
    bvk::Zip7z zip;
    zip.open(pack("o.zip"), true);
    zip.outputFolder = dir.filePath("o");
    ASSERT_TRUE(QDir().mkpath(zip.outputFolder));
    ASSERT_TRUE(writeFile(zip.outputFolder + "/a b.txt", "mine"));
    // Left to itself, 7-Zip would ask on the console whether to overwrite, and nobody is there to
    // answer. The call has to come back with an empty path and leave the present file as it was.
    EXPECT_TRUE(zip.extractFile("a b", 300000).isEmpty());
    EXPECT_EQ(readFile(zip.outputFolder + "/a b.txt"), QByteArray("mine"));
}

TEST_F(Zip7zTest, SolidArchiveListsEveryEntryWithItsWholeName)
{
    const QString folder = dir.filePath("solid");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The two blanks in a row must survive the parsing of the listing; splitting a line at blanks
    // would lose one.
    ASSERT_TRUE(writeFile(folder + "/two  blanks.txt", "one"));
    ASSERT_TRUE(writeFile(folder + "/b.txt", "two"));
    const QString archive = dir.filePath("s.7z");
    // Files after the first of a solid block are listed without a packed size.
    ASSERT_EQ(QProcess::execute(bvk::Zip7z::programPath(), {"a", "-t7z", "-ms=on", "--", archive, folder}), 0);
    bvk::Zip7z zip;
    zip.open(archive, true);
    std::map<QString, quint64> listed;
    for (const bvk::Zip7zEntry& e : zip.entries)
        listed[e.name] = e.size;
    // The folder is an entry of its own with size 0. Both files hold 3 bytes, and the one listed
    // without a packed size must not lose its size or a part of its name.
    EXPECT_EQ(listed, (std::map<QString, quint64>{{"solid", 0}, {"solid/two  blanks.txt", 3}, {"solid/b.txt", 3}}));
}

TEST_F(Zip7zTest, OpenWithoutArchiveDoesNotRun)
{
    bvk::Zip7z zip;
    zip.open(QString(), true);
    EXPECT_TRUE(zip.entries.empty());
    // No log line at all means that 7-Zip was not asked; the extraction that follows must stay
    // just as silent.
    EXPECT_TRUE(s_messages.isEmpty());
    EXPECT_FALSE(zip.extractAll(dir.filePath("x"), 300000));
    EXPECT_TRUE(s_messages.isEmpty());
}

TEST_F(Zip7zTest, MissingConfiguredProgramFallsBackToPath)
{
    // A reference into the shared settings, so assigning to it changes them for the whole process.
    QString& configured = BufferSettings::instance().exe_7z;
    const QString saved = configured;
    configured = "C:/Laminora/7-Zip/7z.exe";
    gf_publishSettings();
    const QString program = bvk::Zip7z::programPath();
    // Restored and published again before anything is checked, so even a failing check leaves the
    // settings as later tests expect them.
    configured = saved;
    gf_publishSettings();
    EXPECT_FALSE(program.isEmpty());
    // Only the start of the name is compared, which also admits variants such as 7za or 7zz.
    EXPECT_TRUE(QFileInfo(program).fileName().startsWith("7z"));
}

// A small archive whose entry truly expands to 8 MiB: extraction is refused before 7-Zip runs
// when that is over the limit or leaves too little free space, and works otherwise.
TEST_F(Zip7zTest, ListedSizesOverTheLimitOrTheFreeSpaceAreNotExtracted)
{
    const QByteArray zeros(8 << 20, '\0');
    const QString archive = dir.filePath("bomb.zip");
    ASSERT_TRUE(writeFile(archive, zip_bytes::zipWithEntry("model.stl", zeros, quint64(zeros.size()))));
    // The 8388608 zero bytes must shrink below 65536, so the size of the archive itself gives no
    // hint of what it expands to.
    ASSERT_LT(QFileInfo(archive).size(), 64 << 10);
    // The least free space that suffices: the entry itself plus the reserve that must remain. One
    // byte less is refused and exactly this much is accepted, as the last two rows show.
    const quint64 needed = quint64(zeros.size()) + bvk::Zip7z::kSpareBytes;
    struct Case {
        const char* name;
        quint64 limit;
        qint64 free; // -1: the volume's own
        bool extracts;
    };
    const Case cases[] = {
        {"within the limit", bvk::Zip7z::kMaxExtractBytes, -1, true},
        {"over the limit", 4 << 20, -1, false},
        {"over the free space", bvk::Zip7z::kMaxExtractBytes, qint64(needed) - 1, false},
        {"just within the free space", bvk::Zip7z::kMaxExtractBytes, qint64(needed), true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row runs through extractFile and extractAll, so both have to respect the limits.
        // The running number gives the eight runs a folder each.
        for (bool all : {false, true}) {
            const QString out = dir.filePath(QStringLiteral("out%1").arg(++run));
            ASSERT_TRUE(QDir().mkpath(out));
            bvk::Zip7z zip;
            zip.outputFolder = out;
            zip.maxExtractBytes = c.limit;
            // Without a query of its own the wrapper asks the real volume; the replacement reports
            // a made-up amount, so the test does not depend on the disk.
            if (c.free >= 0)
                zip.spaceQuery = [&c](const QString&, QString& root, qint64& available) {
                    root = QStringLiteral("/test");
                    available = c.free;
                    return true;
                };
            zip.open(archive, true);
            ASSERT_EQ(zip.entries.size(), 1u);
            EXPECT_EQ(zip.entries[0].size, quint64(zeros.size()));
            // Drops the line that opening logged, leaving only what the extraction says.
            s_messages.clear();
            const bool extracted = all ? zip.extractAll(out, 60000) : !zip.extractFile("model", 60000).isEmpty();
            EXPECT_EQ(extracted, c.extracts);
            EXPECT_EQ(zip.refusal.isEmpty(), c.extracts) << zip.refusal.toStdString();
            // The expected kind follows from the row: a lowered limit means too large, and
            // otherwise the free space is what failed.
            EXPECT_EQ(zip.refusalKind, c.extracts ? bvk::Zip7zRefusal::None
                                       : c.limit < bvk::Zip7z::kMaxExtractBytes ? bvk::Zip7zRefusal::TooLarge
                                                                               : bvk::Zip7zRefusal::NoSpace);
            const QStringList files = QDir(out).entryList(QDir::Files);
            if (c.extracts) {
                EXPECT_EQ(files, QStringList{"model.stl"});
                EXPECT_EQ(QFileInfo(out + "/model.stl").size(), zeros.size());
            } else {
                // Refused before 7-Zip ran: no file, no extraction in the log.
                EXPECT_TRUE(files.isEmpty());
                EXPECT_TRUE(s_messages.filter("7-ZIP: The archive lists").size() == 1) << s_messages.join('\n').toStdString();
                EXPECT_TRUE(s_messages.filter("Extract").isEmpty());
            }
        }
    }
}

// A gzip file lists 1 KiB but holds 64 MiB: the run is stopped once its output outgrows the
// listing, and what it wrote is removed.
TEST_F(Zip7zTest, AnEntryGrowingPastItsListedSizeIsStoppedAndRemoved)
{
    const QByteArray zeros(64 << 20, '\0');
    const QString archive = dir.filePath("liar.stl.gz");
    // A gzip file states its unpacked size in its last four bytes and 7-Zip lists that number.
    // Here it says 1024 while 67108864 bytes come out, so a check before the run has nothing to
    // object to.
    ASSERT_TRUE(writeFile(archive, zip_bytes::gzipWithSize("liar.stl", zeros, 1024)));
    const QString out = dir.filePath("out");
    ASSERT_TRUE(QDir().mkpath(out));
    // A file that was there before the run: the clean-up may remove only what the run itself
    // wrote.
    ASSERT_TRUE(writeFile(out + "/kept.txt", "there before"));
    bvk::Zip7z zip;
    zip.open(archive, true);
    ASSERT_EQ(zip.entries.size(), 1u);
    ASSERT_EQ(zip.entries[0].size, 1024u);
    // Opening also logged a line with the archive's path, which would upset the count of such
    // lines below.
    s_messages.clear();
    EXPECT_FALSE(zip.extractAll(out, 60000));
    EXPECT_TRUE(zip.refusal.contains("grow past")) << zip.refusal.toStdString();
    EXPECT_EQ(zip.refusalKind, bvk::Zip7zRefusal::Grew);
    // The refusal is logged once, with the archive.
    EXPECT_EQ(s_messages.filter("7-ZIP: The extracted files grow past").size(), 1) << s_messages.join('\n').toStdString();
    EXPECT_EQ(s_messages.filter(archive).size(), 1) << s_messages.join('\n').toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"kept.txt"});

    // The same again for a single entry, which goes to the output folder of the wrapper.
    zip.outputFolder = out;
    EXPECT_TRUE(zip.extractFile("liar", 60000).isEmpty());
    EXPECT_TRUE(zip.refusal.contains("grow past")) << zip.refusal.toStdString();
    EXPECT_EQ(QDir(out).entryList(QDir::Files), QStringList{"kept.txt"});
}

// A bzip2 stream lists no size (7-Zip's listing leaves it empty): it is extracted, bounded by
// the limit and the free space instead of its listing, which once stopped every such archive at
// "grow past the 0 bytes".
TEST_F(Zip7zTest, AStreamWithoutAListedSizeIsBoundedByTheLimits)
{
    // Hexadecimal digits double the 300000 bytes to 600000 characters, the size both limits below
    // are measured against.
    const QByteArray text = pattern(300000).toHex();
    const QString source = dir.filePath("model.stl");
    ASSERT_TRUE(writeFile(source, text));
    const QString archive = dir.filePath("model.stl.bz2");
    ASSERT_EQ(QProcess::execute(bvk::Zip7z::programPath(), {"a", "-tbzip2", "--", archive, source}), 0);
    struct Case {
        const char* name;
        quint64 limit;
        qint64 free; // -1: the volume's own
        bvk::Zip7zRefusal refusal;
    };
    // Both failing rows leave room for 100000 of the 600000 characters, once through the limit and
    // once through the free space that remains after the reserve.
    const Case cases[] = {
        {"within the limits", bvk::Zip7z::kMaxExtractBytes, -1, bvk::Zip7zRefusal::None},
        {"over the limit", 100000, -1, bvk::Zip7zRefusal::TooLarge},
        {"over the free space", bvk::Zip7z::kMaxExtractBytes, qint64(bvk::Zip7z::kSpareBytes) + 100000,
         bvk::Zip7zRefusal::NoSpace},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QStringLiteral("bz%1").arg(++run));
        ASSERT_TRUE(QDir().mkpath(out));
        bvk::Zip7z zip;
        zip.maxExtractBytes = c.limit;
        if (c.free >= 0)
            zip.spaceQuery = [&c](const QString&, QString& root, qint64& available) {
                root = QStringLiteral("/test");
                available = c.free;
                return true;
            };
        zip.open(archive, true);
        ASSERT_EQ(zip.entries.size(), 1u);
        // The flag tells a size that was not listed from a real size of 0, which would allow no
        // output at all.
        EXPECT_FALSE(zip.entries[0].sizeKnown);
        const bool extracted = zip.extractAll(out, 60000);
        EXPECT_EQ(extracted, c.refusal == bvk::Zip7zRefusal::None) << zip.refusal.toStdString();
        EXPECT_EQ(zip.refusalKind, c.refusal);
        if (extracted) {
            EXPECT_EQ(readFile(out + "/model.stl"), text);
        } else {
            // Whatever came out before the stop must be gone again.
            EXPECT_TRUE(QDir(out).entryList(QDir::Files).isEmpty());
        }
    }
}

// Two entries of one name in different folders: both come out into the one folder, the second
// under a name of its own, instead of a question that failed the whole extraction.
TEST_F(Zip7zTest, EntriesOfOneNameInTwoFoldersBothComeOut)
{
    const QString archive = dir.filePath("twins.zip");
    ASSERT_TRUE(writeFile(archive, zip_bytes::zipWithEntries({{"left/part.stl", "left"}, {"right/part.stl", "right"}})));
    const QString out = dir.filePath("twins");
    ASSERT_TRUE(QDir().mkpath(out));
    bvk::Zip7z zip;
    zip.open(archive, true);
    ASSERT_EQ(zip.entries.size(), 2u);
    ASSERT_TRUE(zip.extractAll(out, 60000));
    // The contents are compared and not the names, since the test does not fix which new name the
    // second file gets.
    QStringList contents;
    for (const QString& name : QDir(out).entryList(QDir::Files))
        contents << QString::fromLatin1(readFile(out + "/" + name));
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"left", "right"}));
}

// An archive of more entries than the limit is refused after its listing, before anything is
// written, with its count named: the archive of one entry past a layout's part ids was once
// extracted whole (17 s here under the sanitizers) and every file imported.
TEST_F(Zip7zTest, MoreEntriesThanTheLimitAreRefusedBeforeAnyIsWritten)
{
    struct Case {
        const char* name;
        size_t entries;
        size_t limit;
        bool refused;
    };
    // The limit itself is still allowed: two entries pass a limit of two and three do not. The
    // last row uses the default limit with one entry more.
    const Case cases[] = {
        {"at a limit of its own", 2, 2, false},
        {"one past a limit of its own", 3, 2, true},
        {"one past the part ids", bvk::Zip7z::kMaxExtractEntries + 1, bvk::Zip7z::kMaxExtractEntries, true},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<QByteArray, QByteArray>> entries;
        // Numbered names keep the entries apart, so each one extracted adds exactly one file.
        for (size_t i = 0; i < c.entries; ++i)
            entries.emplace_back("e" + QByteArray::number(qulonglong(i)) + ".stl", "solid x\nendsolid\n");
        const QByteArray bytes = zip_bytes::zipWithEntries(entries);
        const QString archive = dir.filePath(QStringLiteral("many%1.zip").arg(++run));
        ASSERT_TRUE(writeFile(archive, bytes));
        const QString out = dir.filePath(QStringLiteral("many%1").arg(run));
        ASSERT_TRUE(QDir().mkpath(out));
        ASSERT_TRUE(writeFile(out + "/kept.txt", "there before"));
        bvk::Zip7z zip;
        zip.open(archive, true);
        ASSERT_EQ(zip.entries.size(), c.entries);
        // Set after opening: the listing is read in full, and the count is compared only when
        // extraction is asked for.
        zip.maxExtractEntries = c.limit;
        s_messages.clear();
        // A generous guard: refused, the run takes no time at all.
        const bool extracted = zip.extractAll(out, 600000);
        EXPECT_EQ(extracted, !c.refused) << zip.refusal.toStdString();
        const QStringList there = QDir(out).entryList(QDir::Files);
        if (c.refused) {
            EXPECT_EQ(zip.refusalKind, bvk::Zip7zRefusal::TooManyEntries);
            // In the second row the message must contain 3, the number of entries found, and not
            // just the limit of 2.
            EXPECT_TRUE(zip.refusal.contains(QString::number(c.entries))) << zip.refusal.toStdString();
            EXPECT_EQ(s_messages.filter("7-ZIP: The archive lists").size(), 1) << s_messages.join('\n').toStdString();
            EXPECT_EQ(there.size(), 1);
            EXPECT_TRUE(there.contains("kept.txt"));
        } else {
            EXPECT_EQ(zip.refusalKind, bvk::Zip7zRefusal::None);
            // The extracted files plus kept.txt, so 3 files for the first row.
            EXPECT_EQ(there.size(), int(c.entries) + 1);
        }
        EXPECT_EQ(readFile(archive), bytes);
    }
}

// Uses no fixture because neither check starts 7-Zip, so it also runs where the program is not
// installed.
TEST(Zip7zEntry, PseudoPathAndZipSignature)
{
    bvk::Zip7zEntry entry;
    entry.name = "3D\\3dmodel.model";
    EXPECT_EQ(entry.pseudoPath(), QString("E:\\3D\\3dmodel.model"));

    QTemporaryDir dir;
    struct Case
    {
        QByteArray bytes;
        bool zip;
    };
    // Only the full four-byte signature of a local file header counts. Three bytes are too few,
    // and PK 05 06, with which an empty zip begins, is not accepted; an empty or missing file is
    // not a zip either.
    const Case cases[] = {{"PK\x03", false}, {QByteArray("PK\x03\x04rest", 8), true}, {"PK\x05\x06", false}, {"", false}};
    for (const Case& c : cases) {
        const QString path = dir.filePath("s.bin");
        ASSERT_TRUE(writeFile(path, c.bytes));
        EXPECT_EQ(gf_isZipFile(path), c.zip) << c.bytes.toHex().toStdString();
    }
    EXPECT_FALSE(gf_isZipFile(dir.filePath("missing")));
}

} // namespace

TEST_F(Zip7zTest, LevelReachesTheCompressRuns)
{
    // Text that deflate shrinks at any level above 0; stored at level 0.
    QByteArray text;
    // Gives 55580 bytes in 4000 lines that differ only in their number, so compression has much to
    // gain.
    for (int i = 0; i < 4000; ++i)
        text += QByteArray::number(i % 97) + " layer line\n";
    const QString root = dir.filePath("text");
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_TRUE(writeFile(root + "/t.txt", text));
    struct Case {
        int level;
        bool stored;
    };
    // 7-Zip's levels run from 0 to 9. The values -1 and 12 lie outside that range and must still
    // give a valid, compressed archive.
    for (const Case& c : {Case{-1, false}, Case{0, true}, Case{1, false}, Case{9, false}, Case{12, false}}) {
        // The variable picks the method and is not a number of files: 1 uses compress, 2 uses
        // compressIn, and each packs the same single file.
        for (int files = 1; files <= 2; ++files) {
            const QString archive = dir.filePath(QString("level%1_%2.zip").arg(c.level).arg(files));
            bvk::Zip7z zip;
            zip.level = c.level;
            zip.open(archive, false);
            ASSERT_TRUE(files == 1 ? zip.compress(root + "/t.txt", 300000) : zip.compressIn(root, "t.txt", 300000));
            const qint64 size = QFileInfo(archive).size();
            // A stored file keeps its 55580 bytes and gains the zip headers, so the archive is
            // larger than the text; a compressed one must stay below a third, 18526 bytes.
            if (c.stored)
                EXPECT_GT(size, text.size()) << c.level;
            else
                EXPECT_LT(size, text.size() / 3) << c.level;
            zip.open(archive, true);
            ASSERT_EQ(zip.entries.size(), 1u) << c.level;
            EXPECT_EQ(zip.entries[0].size, quint64(text.size())) << c.level;
        }
    }
}
