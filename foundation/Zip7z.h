#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QProcess;

namespace bvk {

// One line of a 7-Zip listing.
struct Zip7zEntry
{
    QString dateTime;
    QString name;
    quint64 size = 0;
    quint64 packedSize = 0;
    // False when the listing gives no size (bzip2 and other streams that do not store it).
    bool sizeKnown = true;

    // "E:\" + name, so that the file-name helpers find the entry's file name and base name.
    QString pseudoPath() const;
};

// Why an extraction was refused or stopped.
enum class Zip7zRefusal {
    None,
    TooLarge,       // more to extract than maxExtractBytes
    NoSpace,        // less than kSpareBytes would stay free on the output volume
    Grew,           // the output grew past the sizes the archive lists
    TooManyEntries, // more entries to extract at once than maxExtractEntries
    WildcardName,   // a name holds * or ?, which 7-Zip would expand
};

// Lists, extracts and creates archives by running the 7-Zip console program synchronously.
// Archives come from other people: an extraction is refused before it starts when the listed
// sizes of what it writes exceed maxExtractBytes or would leave less than kSpareBytes free on
// the output volume, and it is stopped (its output removed) once the files it writes grow past
// their listed sizes, which some formats let lie. An entry listed without a size (a bzip2
// stream) may grow up to those two limits. Extracting all is refused, before it starts, for an
// archive of more than maxExtractEntries entries. Entries of one name in different folders are
// all extracted into one folder, the later ones renamed by 7-Zip.
class Zip7z : public QObject
{
    Q_OBJECT
public:
    static constexpr quint64 kMaxExtractBytes = quint64(4) << 30;
    static constexpr quint64 kSpareBytes = quint64(512) << 20;
    // As many files as a layout has part ids (10001 to 65535): an archive import makes a part of
    // every file it extracts.
    static constexpr size_t kMaxExtractEntries = 55535;
    // Root and bytes free of the volume holding a path (gf_volumeSpace's form).
    using SpaceQuery = std::function<bool(const QString& path, QString& root, qint64& available)>;

    explicit Zip7z(QObject* parent = nullptr);
    ~Zip7z() override;

    void open(const QString& archive, bool list);
    size_t findEntry(const QString& baseName) const;
    QString extractEntry(size_t index, int timeout);
    QString extractFile(const QString& baseName, int timeout);
    bool extractAll(const QString& folder, int timeout);
    bool compress(const QString& path, int timeout);
    // Adds the files at the archive root in one run: an archive is rewritten on every run, so
    // adding many files one by one costs time in the square of their number.
    bool compressFiles(const QStringList& paths, int timeout);
    // compressFiles for names relative to folder, stored under those same relative names (no
    // folder entries). Names that are absolute or climb out of folder refuse the whole list.
    bool compressIn(const QString& folder, const QStringList& names, int timeout);
    bool compressIn(const QString& folder, const QString& name, int timeout)
    {
        return compressIn(folder, QStringList{name}, timeout);
    }
    // True when the program ended in time with an exit code below 2 (0 success, 1 warning).
    bool run(const QStringList& arguments, int timeout);
    // Exit code of the last run; -1 when it did not start, crashed or was given up.
    int exitCode() const { return m_exitCode; }

    // The configured program (setting "exe_7z"); when that file does not exist, 7zz or 7z from PATH.
    static QString programPath();

    QString archive;
    QByteArray log;
    QString outputFolder;
    // Deflate level of the compress runs (7-Zip's -mx switch, 0 to 9); -1 leaves 7-Zip's default.
    int level = -1;
    std::vector<Zip7zEntry> entries;
    quint64 maxExtractBytes = kMaxExtractBytes;
    size_t maxExtractEntries = kMaxExtractEntries;
    SpaceQuery spaceQuery; // empty: gf_volumeSpace
    // Why the last extraction was refused or stopped; empty when it was not.
    QString refusal;
    Zip7zRefusal refusalKind = Zip7zRefusal::None;

private slots:
    void execReadLog_();

private:
    QStringList compressArguments() const;
    void parseListing();
    void logResult();
    // False, with the refusal, when bytes more would not fit the limit or the free space of
    // folder. limit: what the output may grow to, bytes itself unless sizes are unknown; past
    // it the run stops for the reason over gives.
    bool roomFor(quint64 bytes, bool unknownSizes, const QString& folder, quint64& limit, Zip7zRefusal& over);
    void refuse(Zip7zRefusal kind, const QString& text);
    // 7-Zip expands * and ? in every name it is given: false, with the refusal, for such a name.
    bool literalName(const QString& name);
    // Waits for the run to end; false when the time is up or the watched output outgrew its limit.
    bool waitWatched(int timeout);
    quint64 watchedBytes() const;
    // The output an extraction writes: one file (when named) or the files of a folder.
    void watch(const QString& folder, const QString& file, quint64 limit, Zip7zRefusal kind);
    void removeWatched() const;

    QString m_title;
    QString m_watchFolder;
    QString m_watchFile;
    quint64 m_watchLimit = 0;
    // What passing the limit means: the listing lied (sizes known) or a limit of its own.
    Zip7zRefusal m_watchKind = Zip7zRefusal::Grew;
    QSet<QString> m_filesBefore;
    int m_operation = 0;
    int m_exitCode = -1;
    QProcess* m_process = nullptr;
};

} // namespace bvk

// True when the file begins with the four bytes P, K, 3, 4.
bool gf_isZipFile(const QString& path);
