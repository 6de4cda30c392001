#pragma once

// One job folder of the slice cache: its name, info table, part table and size.dat.

#include <QDate>
#include <QMap>
#include <QString>

#include <cstdint>
#include <string>

class KeyValueConfig;

struct SliceBufferEntry {
    QString folder;
    uint64_t contourBytes = 0;
    uint64_t scanBytes = 0;
    int32_t date = 0;
    int32_t time = 0;
    int32_t layerCount = 0;
    bool projectParams = false;
    int32_t thickness = 0; // um
    int32_t minZ = 0; // um: the multi-thickness start height a reopened job restores
    QString bench;
    QString material;
    QMap<QString, int> partCounts; // part file base name -> parts of the job from it

    SliceBufferEntry() = default;
    // A new job's entry; thickness, material, platform and start height are the caller's.
    explicit SliceBufferEntry(int layers) : layerCount(layers) {}

    // "layer", "mater", "thick", "minZ", "bench", each after prefix; texts as UTF-16 units.
    void writeInfo(KeyValueConfig& kv, const std::string& prefix) const;
    // The same keys back; a missing key or one without leading digits gives its default
    // (layer 100, thick 30, minZ 0, empty texts).
    void readInfo(KeyValueConfig& kv, const std::string& prefix);

    // Fills the entry from a job folder (name of 12 digits yyMMddHHmmss): info table, part
    // table without meshes, size.dat. A damaged or missing file leaves that part at its
    // defaults. False, nothing read, when the name is not a job name.
    bool read(const QString& folderPath);
    // The info keys of the first row of the database's "EntryIndex"; false when it cannot be
    // opened or holds no row.
    bool readInfoDb(const QString& dbPath);

    int partCount() const;
    // The day of `date` (yyMMdd in the 2000s); invalid for a date that does not exist.
    QDate jobDate() const;
    // No part, or no bytes in either layer folder.
    bool isEmpty() const { return partCount() == 0 || contourBytes + scanBytes == 0; }
};

// True for a job folder name: exactly 12 decimal digits.
bool gf_isJobFolderName(const QString& name);
