#pragma once

#include "foundation/MemoryHints.h"

#include <QMutex>
#include <QString>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

namespace bvk {

// Why a load gave no data, for the message the user gets; the first reason found is kept.
enum LoadFault : int32_t {
    LoadFine = 0,
    LoadUnreadable,    // missing, not a file, no read permission or the read failed
    LoadEmptyFile,     // a file of 0 bytes
    LoadNotThisFormat, // the content is not of the format its suffix names
    LoadDamaged,       // cut short or malformed records
    LoadNonFinite,     // a coordinate that is not a finite number
    LoadTooLarge,      // more vertices than one mesh can index
    LoadNoData,        // read whole, but no facets or layers in it
    LoadUnknownFormat, // no format reads the suffix (set by the dispatcher)
    LoadOutOfMemory,   // the read would take more memory than the machine has free
    LoadArchiveTooLarge, // an archive lists more to extract than the extraction limit
    LoadNoSpace,       // the extraction would leave too little free space on the disk
    LoadArchiveLies,   // the extracted files grew past the sizes the archive lists
    LoadWideText,      // text in UTF-16, which the format does not take
    LoadNegativeCount, // a record's count of items is negative
    LoadOversizePolygon, // a polygon names more corners than its record holds
    LoadIndexOutOfRange, // faces name vertices past the vertex count
    LoadIllegalName,   // the file name holds a character that file names may not hold
    LoadUncountedRecords, // the file holds more records than its count says
};


// Base of every file format. It owns the raw content, its digest, the path, unit scale and
// text or binary mode, and runs every load and save through one fixed order of virtual steps;
// a format decides whether a file is its own, parses fileData and formats data back into it.
// Formats report only to the debug log and never throw. One object serves one load or save.
class FileXD_Interface
{
public:
    FileXD_Interface();
    FileXD_Interface(const FileXD_Interface&) = delete;
    FileXD_Interface& operator=(const FileXD_Interface&) = delete;

    // The FileFormatType id of the class.
    virtual int formatType() const = 0;
    virtual bool isAscii() const { return mode == 1; }
    // The path's suffix names this class's format.
    virtual bool suffixMatches() const;
    // Checks and caches what a load produced; runs after every load attempt.
    virtual void checkData() = 0;
    virtual bool prepareSave() = 0;
    virtual void finishSave() {}
    // Inspects the file (or simply decides) and sets mode; false: not this format or unreadable.
    virtual bool detectMode() = 0;
    // The most memory a load of a file of this size takes at once, a multiple of the size: a
    // file that needs more than the free memory is refused before it is read.
    virtual quint64 loadBytesNeeded(quint64 fileBytes) const { return 3 * fileBytes; }
    virtual bool readText();
    virtual bool readBinary();
    virtual bool writeText();
    virtual bool writeBinary();
    virtual void parseText() {}
    virtual void formatText() {}
    virtual void parseBinary() {}
    virtual void formatBinary() {}
    // Removes the work folder made by makeWorkFolder.
    virtual ~FileXD_Interface();
    virtual bool isEmpty() const { return fileData.empty(); }
    virtual void clear();
    virtual QString workFolder() const { return QString(); }

    // True when data was parsed and is not empty. A content already in the mesh cache gives
    // false with the digest set and nothing parsed.
    bool loadFile(const QString& path);
    // mode 1 text, 2 binary; true when the file was written.
    bool saveFile(const QString& path, int mode);

    // One debug-log line: upper-case suffix, " Error: ", message.
    void reportError(const QString& message) const;
    // The file ended before the announced records, or a record is malformed (LoadDamaged).
    void reportCrashedData(bool vertexPart);
    // Keeps fault as the load's reason unless an earlier one was found.
    void noteFault(LoadFault fault);
    // A tolerant reader left faces out of what it loads, for reason (the first one is kept); a
    // load left with nothing is refused for that reason.
    void noteLeftOut(size_t faces, LoadFault reason);
    // scale from the unit name a file declares, in any letter case.
    void setUnitScale(const std::string& unit);
    // A folder of this object's own in the "buff" folder of the buffer folder, empty when
    // that folder is missing; removed with its content by the destructor.
    QString makeWorkFolder();

    std::string fileData;
    std::string digest; // gf_contentDigest of fileData after a read; the mesh-cache key
    QString filePath;
    float scale = 1.0f;
    int32_t mode = 0; // 0 unset, 1 text, 2 binary
    LoadFault loadFault = LoadFine; // after a load that gave nothing: why
    size_t facesLeftOut = 0;        // faces a load left out (noteLeftOut)
    LoadFault leftOutReason = LoadFine;
    QMutex mutex;     // held while checkData writes the cache file

protected:
    // The whole file at path in text mode into fileData, as readText reads filePath.
    bool readTextOf(const QString& path);
    // Length of fileData without the zero bytes a text read leaves where CR LF became LF.
    size_t textLength() const;
    // Set by a format whose parse steps only read fileData: the load driver then computes
    // the digest beside the parse instead of before it.
    bool parseKeepsData = false;
    // Set by a format whose binary parse reads the content through contentData and contentSize:
    // a large binary file is then read into a list of its own that no thread clears first, and
    // its digest follows the read piece by piece.
    bool contentApart = false;
    // The content as read: the list of its own, or fileData.
    const char* contentData() const;
    size_t contentSize() const;
    // True once the digest running beside the parse found the content in the mesh cache; a
    // parse may stop early, its result is dropped anyway.
    bool parseDropped() const { return m_dropParse.load(std::memory_order_relaxed); }
    // For a parse that has taken from fileData all it needs: waits for the digest beside it and
    // frees the content, so that what the parse builds next never shares memory with it. False
    // when the content is in the mesh cache (the parse's result is dropped).
    bool releaseFileData();
    // Waits for the digest beside the parse and keeps the content; false when the content is in
    // the mesh cache.
    bool awaitDigest();

private:
    bool loadChecked();
    // False (with the reason in the debug log) when the load would need more than the free memory.
    bool roomToLoad(quint64 fileBytes) const;
    bool parseAndDigest();
    void joinDigest();
    // readBinary of a large file for a format with contentApart; the digest starts with the read.
    bool readContentDigesting(size_t length);
    // Keeps the digest found and whether the mesh cache holds its content (on the digest's thread).
    void noteDigest(std::string found);

    QString m_workFolder;
    std::atomic<bool> m_dropParse{false};
    std::thread m_digest; // the digest beside the read or the parse, while it runs
    UnfilledVector<char> m_content; // the content of a format with contentApart
    bool m_cached = false; // what that digest found; read after the join
};

} // namespace bvk

// The free physical memory a load may count on, in bytes (0: unknown, no check). Tests replace
// it; the default reads the system's figure.
using LoadMemorySource = quint64 (*)();
void gf_setLoadMemorySource(LoadMemorySource source);
// What that source gives now.
quint64 gf_loadMemoryAvailable();

// The mesh-cache key of a file's content read by the format of id formatType: 32 lower-case
// hex digits of the MD5 of the content followed by the format's suffix, so that the same bytes
// read as two formats are two cache entries.
std::string gf_contentDigest(const char* data, size_t size, int formatType);
