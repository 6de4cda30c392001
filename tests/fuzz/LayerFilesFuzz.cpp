// Feeds arbitrary bytes to the three layer-file readers: contour records, scan files and the
// sort index. Whatever they accept must write back to a prefix-stable form and read again the same.
#include "slicing/LayersManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>

// Each reader gets the whole input in turn, and one SliceLayer takes first the contours, then the
// scan paths. Accepted data is encoded, read again and compared, while a refused contour or scan
// input must leave its container empty. A broken rule aborts, which libFuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);

    SliceLayer layer;
    if (layer.readContours(bytes, size)) {
        std::string out;
        for (const auto& c : layer.contours) {
            std::string one;
            gf_encodeContourRecord(one, c.second, int16_t(c.first));
            // A record is two bytes longer than the contour's own byteSize.
            if (one.size() != c.second.byteSize() + 2)
                std::abort();
            out += one;
        }
        SliceLayer again;
        if (!again.readContours(out.data(), out.size()) || again.contours.size() != layer.contours.size())
            std::abort();
    } else if (!layer.contours.empty()) {
        std::abort();
    }
    // The lookup by key searches the original input, not the re-encoded copy, so it must agree
    // with readContours.
    for (const auto& c : layer.contours) {
        bvk::Contour<2, int> found;
        if (!gf_findPartContour(found, c.first, bytes, size))
            std::abort();
    }

    if (layer.readScanPaths(bytes, size)) {
        std::string out;
        gf_encodeScanPaths(out, layer.paths);
        SliceLayer again;
        std::string twice;
        if (!again.readScanPaths(out.data(), out.size()))
            std::abort();
        gf_encodeScanPaths(twice, again.paths);
        // The two encodings are compared with each other, not with the input.
        if (twice != out || again.maxDots != layer.maxDots)
            std::abort();
    } else if (!layer.paths.empty()) {
        std::abort();
    }

    std::map<int32_t, std::vector<uint64_t>> orders;
    // The result is ignored: even what a failed parse leaves in the map, or an empty map, must
    // survive the round trip.
    gf_parseSortIndex(orders, bytes, size);
    std::string out;
    gf_encodeSortIndex(out, orders);
    std::map<int32_t, std::vector<uint64_t>> again;
    if (!gf_parseSortIndex(again, out.data(), out.size()) || again != orders)
        std::abort();
    return 0;
}
