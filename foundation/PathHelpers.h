#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <string>

class QFileDevice;

// Paths use "/" as separator.

// folder + "/" + name, then "." + suffix when a suffix is given.
QString gf_joinPath(const QString& folder, const QString& name, const QString& suffix = QString());
// Absolute path of the folder holding the file.
QString gf_fileDir(const QString& path);
// File name with suffix, without folder.
QString gf_fileName(const QString& path);
// File name without its last suffix.
QString gf_baseName(const QString& path);
// name as one file name that stays in its folder: separators, "..", leading dots and control
// characters become "_", and an empty name "_".
QString gf_safeFileBaseName(const QString& name);
// Last suffix in lower case; empty when none.
QString gf_fileSuffix(const QString& path);
QString gf_replaceBaseName(const QString& path, const QString& baseName);
QString gf_replaceSuffix(const QString& path, const QString& suffix);
QString gf_toBackslashes(const QString& path);
// label + " (*.suffix)", a file-dialog filter entry.
QString gf_fileFilter(const QString& label, const QString& suffix);
// Filter entries joined by ";;".
QString gf_joinFilters(const QStringList& filters);

bool gf_fileExists(const QString& path);
void gf_removeFile(const QString& path);
qint64 gf_fileSize(const QString& path);
bool gf_dirExists(const QString& path);
// Creates one folder level; with clear, an existing folder is emptied.
void gf_makeDir(const QString& path, bool clear = false);
// Removes the folder with all its contents.
void gf_removeDir(const QString& path);
// Replaces the folder to by the folder from; when that fails, to is kept as it was. False on
// refusal (no from, one folder inside the other) or failure.
bool gf_renameDir(const QString& from, const QString& to);
// A fresh hidden name beside target (".<name>.<uuid>.part"), so that putting the finished file in
// place is a rename on the same volume. A long name is cut short in it, so that the temporary
// name and an SQLite journal beside it ("-journal") fit wherever the target's name fits.
QString gf_temporaryPathBeside(const QString& target);
// Renames from over to in one step (an existing to is replaced); false when that fails.
bool gf_renameOver(const QString& from, const QString& to);
// True when the file name of path is longer than the file system of its folder takes.
bool gf_fileNameTooLong(const QString& path);
// Puts the file's written bytes on disk and waits for that; false when the disk refused (a full
// disk found at write-back, a failing device) or the file does not open.
bool gf_syncFile(const QString& path);
// The same for an open file (a QSaveFile before its commit, whose own sync ignores a failure),
// its buffer written out first.
bool gf_syncOpenFile(QFileDevice& file);

// Why a save that writes a temporary file and renames it over its target failed.
enum class SaveFault { None, NameTooLong, InUse, Overtaken, Failed };

// One save of a file that writes a temporary file beside it and renames that over the target:
// made before the temporary file is written, it refuses a name too long for the folder and a
// file another save (of this or another process) is writing; commit then puts the temporary file
// in place once it is on disk, unless another save has put its own file there meanwhile. The
// refused save is told (fault) and its temporary file removed; the target is the other's, whole.
class FileSaveClaim
{
public:
    explicit FileSaveClaim(const QString& target);
    ~FileSaveClaim();
    FileSaveClaim(const FileSaveClaim&) = delete;
    FileSaveClaim& operator=(const FileSaveClaim&) = delete;

    // False (fault tells why) when the save may not write.
    bool claimed() const { return m_fault == SaveFault::None; }
    SaveFault fault() const { return m_fault; }
    // Syncs temporary to disk and renames it over the target; any failure removes temporary
    // (with its SQLite journal) and keeps the target as it was.
    bool commit(const QString& temporary);
    // The same without renaming: temporary and its journal go (a save that failed before).
    void abandon(const QString& temporary);

private:
    QString m_target;
    int m_fd = -1;
    bool m_existed = false;
    quint64 m_device = 0;
    quint64 m_inode = 0;
    SaveFault m_fault = SaveFault::None;
};

// Whole-file reads: at most max bytes (0: all); false for an empty path,
// an unopenable file or nothing read. Text reads turn CR LF into LF.
bool gf_readTextFile(QByteArray& out, const QString& path, size_t max = 0);
bool gf_readBinaryFile(QByteArray& out, const QString& path, size_t max = 0);
bool gf_readTextFile(std::string& out, const QString& path, size_t max = 0);
bool gf_readBinaryFile(std::string& out, const QString& path, size_t max = 0);
// Reads the file at path, up to n bytes from its start, into data (room for n bytes, which need
// not be cleared: the threads that read the pieces of a large file also fault its pages in).
// arrived, when given, is called each time the bytes read without a gap from the start reach
// further, with that end, in ascending order and one call at a time, from any reading thread.
// The bytes read (a file that ends early keeps the prefix before its first short piece), or -1
// when the file cannot be opened or read.
qint64 gf_readFileInto(const QString& path, char* data, size_t n, const std::function<void(size_t)>& arrived = nullptr);
// Whole-file writes: the file is replaced whole or left as it was. Text writes put every
// LF on disk as CR LF.
bool gf_writeTextFile(const QByteArray& bytes, const QString& path);
bool gf_writeBinaryFile(const QByteArray& bytes, const QString& path);
bool gf_writeTextFile(const std::string& bytes, const QString& path);
bool gf_writeBinaryFile(const std::string& bytes, const QString& path);
// A NUL-terminated text, so that literals pick neither buffer type.
inline bool gf_writeTextFile(const char* text, const QString& path) { return gf_writeTextFile(QByteArray(text), path); }
inline bool gf_writeBinaryFile(const char* text, const QString& path) { return gf_writeBinaryFile(QByteArray(text), path); }
// False for an empty path or empty bytes.
bool gf_appendToFile(const QByteArray& bytes, const QString& path);
// A work file of a run (layer files, pictures before packing): created or truncated and written
// without waiting for the disk, which the whole-file writes do for every file. A failed write
// removes the file. False for an empty path or a failed open or write.
bool gf_writeWorkFile(const char* data, size_t size, const QString& path);

// MD5 of the bytes as 32 lower-case hex digits.
QByteArray gf_md5Hex(const char* data, size_t length);
// "512B", "1.5KB", "2.00MB", "1.0GB" with the given number of decimals.
QString gf_byteSizeText(quint64 bytes, int precision);
// Available physical memory in bytes.
quint64 gf_availableMemory();
// Root and bytes free for the caller of the volume holding path; false when it cannot be queried.
using VolumeSpaceQuery = std::function<bool(const QString& path, QString& root, qint64& available)>;
// The query through QStorageInfo, found by the path's nearest existing ancestor.
bool gf_volumeSpace(const QString& path, QString& root, qint64& available);
// False when the volume of path or the system volume has less than gibibytes free;
// root names the volume tested last. A volume that cannot be queried counts as roomy.
// An empty query stands for gf_volumeSpace.
bool gf_checkDiskSpace(QString& root, const QString& path, quint64 gibibytes,
                       const VolumeSpaceQuery& query = VolumeSpaceQuery());
