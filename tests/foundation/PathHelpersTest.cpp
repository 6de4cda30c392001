/*
 * Checks path and name handling, whole-file reads and writes, folder operations and the disk space
 * test against real temporary folders. Most tests work in a QTemporaryDir of their own, which
 * removes its contents when the test ends, and look at the disk independently through the helpers
 * below. Besides the results, they check what a failed or refused call leaves behind: old data
 * kept, no stray files. The tests of large files also change the process-wide thread count and put
 * it back at their end.
 */
#include "foundation/PathHelpers.h"
#include "foundation/TaskRunners.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Reads through QFile, not through the functions under test. The marker tells a file that cannot
// be opened from an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the file or replaces its contents. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// n bytes of a linear congruential sequence from seed.
QByteArray noiseBytes(size_t n, uint32_t seed)
{
    // QByteArray counts in int, so n must fit into one.
    QByteArray bytes(int(n), '\0');
    uint32_t state = seed;
    for (char& c : bytes) {
        // The unsigned arithmetic wraps at 2^32. The top byte is taken because the low bits of
        // such a sequence repeat after short periods. The same seed gives the same bytes, so a
        // failure can be repeated.
        state = state * 1664525u + 1013904223u;
        c = char(state >> 24);
    }
    return bytes;
}

} // namespace

// These work on the text alone; the paths need not exist. Only the last dot starts a suffix, so
// "x.tar.gz" has the base "x.tar". Asking for a suffix gives it in lower case, while replacing the
// base name keeps its case. Joining does not look for a slash already there, hence "/a//b".
TEST(PathHelpers, Names)
{
    struct Case { const char* what; QString got; QString want; };
    const Case cases[] = {
        {"join", gf_joinPath("/a", "b", ""), "/a/b"},
        {"join suffix", gf_joinPath("/a", "b", "stl"), "/a/b.stl"},
        {"join no check", gf_joinPath("/a/", "b"), "/a//b"},
        {"dir", gf_fileDir("/d/e/f.stl"), "/d/e"},
        {"name", gf_fileName("/d/e/f.tar.gz"), "f.tar.gz"},
        {"base", gf_baseName("x.tar.gz"), "x.tar"},
        {"suffix", gf_fileSuffix("X.STL"), "stl"},
        {"no suffix", gf_fileSuffix("/d/README"), ""},
        {"replace suffix", gf_replaceSuffix("/d/a.b.c", "stl"), "/d/a.b.stl"},
        {"replace base", gf_replaceBaseName("/d/a.b.c", "z"), "/d/z.c"},
        {"replace base keeps case", gf_replaceBaseName("/d/a.STL", "z"), "/d/z.STL"},
        {"replace base no suffix", gf_replaceBaseName("/d/a", "z"), "/d/z"},
        {"backslashes", gf_toBackslashes("C:/a/b"), "C:\\a\\b"},
        {"filter", gf_fileFilter("网格", "stl"), "网格 (*.stl)"},
        {"filters", gf_joinFilters({"A (*.a)", "B (*.b)"}), "A (*.a);;B (*.b)"},
        {"no filters", gf_joinFilters({}), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want) << c.what;
}

// The next unit starts only above its limit, not at it: 1048576 bytes are still 1024.00KB, and one
// byte more gives 1.00MB. GB is the last unit, so 5 * 2^40 bytes read 5120GB. The precision is
// ignored for plain bytes.
TEST(PathHelpers, ByteSizeText)
{
    struct Case { quint64 bytes; int precision; const char* text; };
    const Case cases[] = {
        {0, 2, "0B"},
        {1024, 1, "1024B"},
        {1536, 1, "1.5KB"},
        {1048576, 2, "1024.00KB"},
        {1048577, 2, "1.00MB"},
        {1073741824, 0, "1024MB"},
        {1073741825, 1, "1.0GB"},
        {quint64(5) << 40, 0, "5120GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_byteSizeText(c.bytes, c.precision), QString(c.text)) << c.bytes;
}

// The length is passed separately, and zero bytes give the digest of the empty message.
TEST(PathHelpers, Md5Hex)
{
    EXPECT_EQ(gf_md5Hex("", 0), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(gf_md5Hex("abc", 3), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
}

TEST(PathHelpers, FilesAndFolders)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path() + "/d";
    const QString file = dir + "/f.txt";

    // QDir takes an empty path as the current folder, so each function has to turn it away itself;
    // otherwise the removal below could reach the folder the test runs in.
    EXPECT_FALSE(gf_dirExists(""));
    EXPECT_FALSE(gf_fileExists(""));
    gf_removeFile("");
    gf_removeDir("");
    gf_makeDir("");

    gf_makeDir(tmp.path() + "/x/y"); // one level only
    EXPECT_FALSE(gf_dirExists(tmp.path() + "/x"));

    gf_makeDir(dir);
    ASSERT_TRUE(gf_dirExists(dir));
    putFile(file, "12345");
    EXPECT_TRUE(gf_fileExists(file));
    // A path that exists but is a file does not count as a folder.
    EXPECT_FALSE(gf_dirExists(file));
    EXPECT_EQ(gf_fileSize(file), 5);

    gf_makeDir(dir); // exists, no clear: contents stay
    EXPECT_TRUE(gf_fileExists(file));
    // With the second argument set, the contents go but the folder is there afterwards.
    gf_makeDir(dir, true);
    EXPECT_TRUE(gf_dirExists(dir));
    EXPECT_FALSE(gf_fileExists(file));

    putFile(file, "a");
    gf_removeFile(file);
    EXPECT_FALSE(gf_fileExists(file));

    putFile(file, "a");
    // The folder still holds a file, so the removal has to be recursive.
    gf_removeDir(dir);
    EXPECT_FALSE(gf_dirExists(dir));
}

// The target is replaced, not merged: "old" must be gone after the move, while the source's
// subfolders arrive whole.
TEST(PathHelpers, RenameDir)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString from = tmp.path() + "/from", to = tmp.path() + "/to";
    QDir().mkpath(from + "/sub");
    QDir().mkpath(to);
    putFile(from + "/sub/a", "A");
    putFile(to + "/old", "O");

    EXPECT_TRUE(gf_renameDir(from, to));
    EXPECT_FALSE(gf_dirExists(from));
    EXPECT_EQ(fileBytes(to + "/sub/a"), QByteArray("A"));
    EXPECT_FALSE(gf_fileExists(to + "/old"));

    // Cases that would destroy the data to be moved leave everything alone.
    gf_renameDir(to, to);
    EXPECT_EQ(fileBytes(to + "/sub/a"), QByteArray("A"));
    // The source lies inside the target, so clearing the target first would delete what is to be
    // moved.
    gf_renameDir(to + "/sub", to);
    EXPECT_EQ(fileBytes(to + "/sub/a"), QByteArray("A"));
    // A missing source has to be noticed before the existing target is touched.
    EXPECT_FALSE(gf_renameDir(tmp.path() + "/absent", to));
    EXPECT_EQ(fileBytes(to + "/sub/a"), QByteArray("A"));
}

TEST(PathHelpers, FailedRenameKeepsTheTarget)
{
    // A folder on another file system cannot be renamed into this one.
    QTemporaryDir other(QStringLiteral("/dev/shm/lam-rename-XXXXXX"));
    QTemporaryDir tmp;
    if (!other.isValid() || !tmp.isValid())
        GTEST_SKIP() << "no second file system";
    const QString from = other.path() + "/from", to = tmp.path() + "/to";
    QDir().mkpath(from);
    QDir().mkpath(to);
    putFile(from + "/a", "A");
    putFile(to + "/old", "O");
    // The device numbers tell whether the two folders really lie on different file systems. If the
    // temporary folder is in shared memory too, the rename could succeed and the test would prove
    // nothing, so it is skipped.
    struct stat a {}, b {};
    if (::stat(QFile::encodeName(from).constData(), &a) != 0 || ::stat(QFile::encodeName(to).constData(), &b) != 0 ||
        a.st_dev == b.st_dev)
        GTEST_SKIP() << "same file system";
    EXPECT_FALSE(gf_renameDir(from, to));
    // Both sides must be as before: the target's old contents in place and the source complete.
    EXPECT_EQ(fileBytes(to + "/old"), QByteArray("O"));
    EXPECT_EQ(fileBytes(from + "/a"), QByteArray("A"));
    // Hidden entries are listed as well, so an old target set aside under a dotted name would show
    // up here.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"to"}));
}

TEST(PathHelpers, ReadWholeFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString hundred = tmp.path() + "/h.bin";
    // The values 0 to 99 include zero, line feed and carriage return, so a reader that stops at a
    // zero or translates line ends gives other bytes.
    QByteArray bytes;
    for (int i = 0; i < 100; ++i)
        bytes += char(i);
    putFile(hundred, bytes);
    const QString crlf = tmp.path() + "/w.cfg";
    putFile(crlf, "a=1\r\nb=2\r\nc=3\r\n");
    // Only a CR directly before a LF is dropped. Of the two in "\r\r\n" the first stays, and so
    // does the one at the very end.
    const QString loneCr = tmp.path() + "/cr.txt";
    putFile(loneCr, "a\rb\r\r\n\r");
    const QString empty = tmp.path() + "/e";
    putFile(empty, "");

    using Reader = bool (*)(QByteArray&, const QString&, size_t);
    // The text and binary readers share one signature, so a single table drives both. A limit of 0
    // means no limit, and an empty file counts as a failed read, just like a missing one.
    struct Case { const char* what; Reader read; QString path; size_t max; bool ok; QByteArray out; };
    const Case cases[] = {
        {"max 4", gf_readBinaryFile, hundred, 4, true, bytes.left(4)},
        {"max 0 reads all", gf_readBinaryFile, hundred, 0, true, bytes},
        {"max above length", gf_readBinaryFile, hundred, 1000, true, bytes},
        {"binary keeps CR", gf_readBinaryFile, crlf, 0, true, "a=1\r\nb=2\r\nc=3\r\n"},
        {"text drops CR, no trailing zeros", gf_readTextFile, crlf, 0, true, "a=1\nb=2\nc=3\n"},
        {"text keeps a CR not before LF", gf_readTextFile, loneCr, 0, true, "a\rb\r\n\r"},
        {"empty file", gf_readBinaryFile, empty, 0, false, ""},
        {"missing file", gf_readTextFile, tmp.path() + "/none", 0, false, ""},
        {"empty path", gf_readBinaryFile, "", 0, false, ""},
    };
    for (const Case& c : cases) {
        // A successful read must replace the old contents. Failing reads start with an empty
        // buffer, so these cases do not settle whether a failure clears it.
        QByteArray out = c.ok ? QByteArray("stale") : QByteArray();
        EXPECT_EQ(c.read(out, c.path, c.max), c.ok) << c.what;
        EXPECT_EQ(out, c.out) << c.what;
    }
}

TEST(PathHelpers, WriteWholeFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + "/f.cfg";

    EXPECT_FALSE(gf_writeTextFile("x", ""));
    EXPECT_FALSE(gf_writeBinaryFile("x", ""));
    // Text writes put CR LF on disk, and a text read gives the LF text back.
    EXPECT_TRUE(gf_writeTextFile("a=1\nb=2\n\nc", path));
    EXPECT_EQ(fileBytes(path), QByteArray("a=1\r\nb=2\r\n\r\nc"));
    QByteArray back;
    EXPECT_TRUE(gf_readTextFile(back, path));
    EXPECT_EQ(back, QByteArray("a=1\nb=2\n\nc"));
    // The length is given because the literal starts with a zero byte, where a C string would end.
    EXPECT_TRUE(gf_writeBinaryFile(QByteArray("\0\1\2", 3), path));
    EXPECT_EQ(fileBytes(path), QByteArray("\0\1\2", 3));
    // Writing nothing succeeds and empties the existing file. The binary reader would report such
    // a file as a failure, so its size is checked instead.
    EXPECT_TRUE(gf_writeBinaryFile(QByteArray(), path));
    EXPECT_EQ(gf_fileSize(path), 0);

    // A write that cannot be done leaves nothing behind.
    EXPECT_FALSE(gf_writeBinaryFile("x", tmp.path() + "/nofolder/f"));
    EXPECT_FALSE(gf_fileExists(tmp.path() + "/nofolder/f"));
    // The whole file is replaced through a temporary: no stray files remain.
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"f.cfg"});
}

// Appending creates a missing file but not a missing folder. An empty text is refused before any
// file is created, and line feeds are written as they are, unlike in a text write.
TEST(PathHelpers, AppendToFile)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + "/log.txt";
    EXPECT_FALSE(gf_appendToFile("x", ""));
    EXPECT_FALSE(gf_appendToFile("", path));
    EXPECT_FALSE(gf_fileExists(path));
    EXPECT_TRUE(gf_appendToFile("ab", path));
    EXPECT_TRUE(gf_appendToFile("c\n", path));
    EXPECT_EQ(fileBytes(path), QByteArray("abc\n"));
    EXPECT_FALSE(gf_appendToFile("x", tmp.path() + "/nofolder/log.txt"));
}

TEST(PathHelpers, WorkFileIsCreatedOrTruncated)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString path = tmp.path() + "/1.ctr";
    EXPECT_FALSE(gf_writeWorkFile("x", 1, ""));
    EXPECT_TRUE(gf_writeWorkFile("\0\1\2\3\n", 5, path));
    EXPECT_EQ(fileBytes(path), QByteArray("\0\1\2\3\n", 5)); // no text translation
    // The second write is shorter than the first, so leftover bytes would show if the file were
    // not truncated.
    EXPECT_TRUE(gf_writeWorkFile("ab", 2, path));
    EXPECT_EQ(fileBytes(path), QByteArray("ab"));
    // Zero bytes are a valid write here, unlike in appending.
    EXPECT_TRUE(gf_writeWorkFile("", 0, path));
    EXPECT_EQ(gf_fileSize(path), 0);
    EXPECT_FALSE(gf_writeWorkFile("x", 1, tmp.path() + "/nofolder/1.ctr"));
    EXPECT_EQ(QDir(tmp.path()).entryList(QDir::Files), QStringList{"1.ctr"});
#if defined(__linux__)
    // A write the device refuses leaves no file behind.
    if (QFileInfo::exists("/dev/full")) {
        // Writes to /dev/full fail for lack of space. The link lets the function open it under a
        // name in the temporary folder, and removing that name deletes the link, not the device.
        const QString full = tmp.path() + "/full";
        ASSERT_TRUE(QFile::link("/dev/full", full));
        EXPECT_FALSE(gf_writeWorkFile("abc", 3, full));
        // This check follows links: one left behind would lead to the existing device and count as
        // existing.
        EXPECT_FALSE(QFileInfo::exists(full));
    }
#endif
}

TEST(PathHelpers, MemoryAndDiskSpace)
{
    EXPECT_GT(gf_availableMemory(), 0u);

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QString root = "unset";
    // With a limit of 0 each volume that answers is large enough, so the check runs through to the
    // last one.
    EXPECT_TRUE(gf_checkDiskSpace(root, tmp.path(), 0));
    EXPECT_EQ(root, QString("/")); // the system volume is tested last
    // No volume has 2^40 GiB free: the first volume tested is the path's own.
    root = "unset";
    // The folder does not exist yet, so its volume has to be found through a parent that does. The
    // limit is 2^70 bytes, which wraps to 0 in 64 bits: a plain multiplication would let every
    // volume pass.
    EXPECT_FALSE(gf_checkDiskSpace(root, tmp.path() + "/not/yet/made", quint64(1) << 40));
    EXPECT_TRUE(tmp.path().startsWith(root)) << root.toStdString();
    // Without a path only the system volume is tested.
    EXPECT_FALSE(gf_checkDiskSpace(root, "", quint64(1) << 40));
    EXPECT_EQ(root, QString("/"));
}

// Injected volumes: which one fails, and which root is named.
TEST(PathHelpers, DiskSpaceThroughInjectedQuery)
{
    // The call below asks for 2 GiB. The short volumes have 1.5 GiB, which fails only if the
    // fraction is not rounded up.
    const qint64 GiB = qint64(1) << 30;
    struct Case {
        qint64 app;    // free bytes of the path's volume; -1: the query fails
        qint64 system; // free bytes of "/"; -1: the query fails
        bool enough;
        const char* root;
    } const cases[] = {
        {GiB * 3 / 2, 5 * GiB, false, "/data"}, // the path's volume is short: "/" is never asked
        {5 * GiB, GiB * 3 / 2, false, "/"},
        {5 * GiB, 2 * GiB, true, "/"}, // exactly the limit is enough
        {-1, 5 * GiB, true, "/"},
        {GiB, -1, false, "/data"},
        {-1, -1, true, "unset"}, // nothing could be asked: the start goes on
    };
    for (const Case& c : cases) {
        // Records the paths in the order they are asked, to prove that the check stops at the
        // first short volume.
        QStringList asked;
        const VolumeSpaceQuery query = [&](const QString& path, QString& root, qint64& available) {
            asked << path;
            const bool system = path == "/";
            const qint64 free = system ? c.system : c.app;
            // A failed query leaves root and available untouched, so "unset" is still there when
            // both queries fail.
            if (free < 0)
                return false;
            root = system ? "/" : "/data";
            available = free;
            return true;
        };
        QString root = "unset";
        EXPECT_EQ(gf_checkDiskSpace(root, "/data/app", 2, query), c.enough) << c.app << " " << c.system;
        EXPECT_EQ(root, QString(c.root)) << c.app << " " << c.system;
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_EQ(asked.first(), QString("/data/app"));
        // One query when the path's own volume is short, otherwise two. A failed first query does
        // not end the check: with -1 for the path's volume, "/" is still asked.
        EXPECT_EQ(asked.size(), QString(c.root) == "/data" && !c.enough ? 1 : 2);
    }
}

// Slashes, backslashes, colons and control characters each become an underscore. A pair of dots
// becomes one underscore, taken from the left, so "...x" turns into "_.x"; a single leading dot is
// replaced as well. In "..\\..\\y" two pairs and two backslashes give four. An empty name becomes
// "_", so the result is never empty in these cases.
TEST(PathHelpers, SafeFileBaseNameStaysInItsFolder)
{
    const struct {
        const char* name;
        const char* safe;
    } cases[] = {
        {"part", "part"},
        {"a_1", "a_1"},
        {"零件", "零件"},
        {"", "_"},
        {"..", "_"},
        {".hidden", "_hidden"},
        {"...x", "_.x"},
        {"a..b", "a_b"},
        {"../x", "__x"},
        {"..\\..\\y", "____y"},
        {"c:/win", "c__win"},
        {"tab\there\nnow", "tab_here_now"},
        {"del\x7f", "del_"},
    };
    // The names are decoded as UTF-8, so letters outside ASCII are compared as characters and must
    // pass unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(gf_safeFileBaseName(QString::fromUtf8(c.name)), QString::fromUtf8(c.safe)) << c.name;
}

// A large file is read in pieces side by side: the same bytes on any thread count, into either
// kind of buffer, and a limit still reads only the start.
TEST(PathHelpers, LargeFilesReadInPiecesAreWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.bin"));
    // The length is 9449529 bytes, an odd number, so equal pieces of an even size leave a shorter
    // one at the end. Noise makes swapped or repeated pieces visible, which a constant fill would
    // hide.
    const QByteArray bytes = noiseBytes((size_t(9) << 20) + 12345, 1);
    putFile(path, bytes);
    // The count belongs to the shared instance, so it is kept here and restored after the loop for
    // the tests that follow.
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        SCOPED_TRACE(int(threads));
        bvk::SynchMP::instance()->threadCount = threads;
        std::string text;
        ASSERT_TRUE(gf_readBinaryFile(text, path, 0));
        // Compared inside EXPECT_TRUE, so that a mismatch does not print megabytes of noise.
        EXPECT_TRUE(text == bytes.toStdString());
        QByteArray array;
        ASSERT_TRUE(gf_readBinaryFile(array, path, 0));
        EXPECT_TRUE(array == bytes);
        // 7 bytes past 8 MiB, so the read ends off any round boundary. The string still holds the
        // longer whole file from before and has to shrink to the limit.
        const size_t limit = (size_t(8) << 20) + 7;
        ASSERT_TRUE(gf_readBinaryFile(text, path, limit));
        EXPECT_TRUE(text == bytes.left(int(limit)).toStdString());
    }
    bvk::SynchMP::instance()->threadCount = saved;
}

// A read into room nobody cleared tells how far the bytes read without a gap reach, in
// ascending order, ending where the read ends: a digest that follows it hashes exactly the
// bytes read.
TEST(PathHelpers, ReadIntoRoomTellsTheReadPrefixInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString small = dir.filePath(QStringLiteral("small.bin"));
    const QString large = dir.filePath(QStringLiteral("large.bin"));
    const QByteArray bytes = noiseBytes((size_t(9) << 20) + 12345, 3);
    putFile(large, bytes);
    putFile(small, bytes.left(100));
    // Here room is the space offered and got the expected return value: the bytes read, which may
    // be fewer than the room, or -1 when the file cannot be opened.
    struct Case {
        const char* what;
        QString path;
        size_t room;
        qint64 got;
    };
    const qint64 all = bytes.size();
    const Case cases[] = {
        {"small file whole", small, 100, 100},
        {"room beyond a small file", small, 200, 100},
        {"large file in pieces", large, size_t(all), all},
        {"large file shorter than the room", large, size_t(all) + (size_t(5) << 20), all},
        {"large file's start", large, size_t(8) << 20, qint64(8) << 20},
        {"missing file", dir.filePath(QStringLiteral("none.bin")), 100, -1},
    };
    const uint8_t saved = bvk::SynchMP::instance()->threadCount;
    for (uint8_t threads : {1, 8}) {
        bvk::SynchMP::instance()->threadCount = threads;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", threads " + std::to_string(threads));
            // The buffer holds a fixed byte instead of file data, so a stretch left unread differs
            // from the noise in the comparison below.
            std::vector<char> room(c.room, '\x5A');
            std::vector<size_t> reached;
            // The callback appends to a plain vector without a lock, so it relies on the calls not
            // overlapping, even when eight threads read.
            const qint64 got = gf_readFileInto(c.path, room.data(), c.room, [&](size_t end) { reached.push_back(end); });
            ASSERT_EQ(got, c.got);
            if (got < 0) {
                // A read that fails to open the file must not report any progress.
                EXPECT_TRUE(reached.empty());
                continue;
            }
            EXPECT_EQ(std::memcmp(room.data(), bytes.constData(), size_t(got)), 0);
            ASSERT_FALSE(reached.empty());
            // Sorted and without equal neighbours together mean strictly rising: 4, 4, 8 would
            // pass this check but not the next one.
            EXPECT_TRUE(std::is_sorted(reached.begin(), reached.end()));
            EXPECT_TRUE(std::adjacent_find(reached.begin(), reached.end()) == reached.end());
            // The last report is the end of the data, not of the room: with 5 MiB of extra room it
            // is still 9449529.
            EXPECT_EQ(reached.back(), size_t(got));
        }
    }
    bvk::SynchMP::instance()->threadCount = saved;
}
