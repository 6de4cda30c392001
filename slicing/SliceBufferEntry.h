#pragma once

// One job folder of the slice cache, as far as the slicer writes it: the keys of its info table.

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
    int32_t thickness = 0;
    int32_t minZ = 0; // um: the multi-thickness start height a reopened job restores
    QString bench;
    QString material;

    SliceBufferEntry() = default;
    // A new job's entry; thickness, material, platform and start height are the caller's.
    explicit SliceBufferEntry(int layers) : layerCount(layers) {}

    // "layer", "mater", "thick", "minZ", "bench", each after prefix; texts as UTF-16 units.
    void writeInfo(KeyValueConfig& kv, const std::string& prefix) const;
};
