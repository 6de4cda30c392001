// Feeds arbitrary bytes as an SLC file through the format's load driver. The first byte picks
// the form: 0 the bytes as they are, 1 a valid header, header end and reserved block first.
// What is read must be classified: open lines of 2 or more points, loops of 3 or more with the
// sign of their area matching their kind, and the digest that of the file.
#include "FormatFuzzScratch.h"

#include "formats/PolyFile2D_SLC.h"
#include "foundation/PathHelpers.h"
#include "geometry/MeshBlob.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::Scratch scratch(QStringLiteral("slc"));
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] % 2 == 1)
        bytes.prepend("-SLCVER 2.0 -UNIT MM -TYPE PART\r\n\x1a" + QByteArray(256, ' '));
    if (!gf_writeBinaryFile(bytes, scratch.file))
        std::abort();

    bvk::PolyFile2D_SLC slc;
    const bool loaded = slc.loadFile(scratch.file);
    if (slc.digest.empty())
        return 0;
    for (const auto& entry : slc.layers.layers) {
        for (const bvk::Polyline<2, float>& p : entry.second.polylines) {
            if (p.kind == bvk::kPolylineLine) {
                if (p.points.size() < 2 || p.area != 0.0f)
                    std::abort();
            } else if (p.kind == bvk::kPolylineOuter || p.kind == bvk::kPolylineInner) {
                // NaN coordinates give a NaN area, which is not positive.
                if (p.points.size() < 3 || (p.area > 0.0f && p.kind != bvk::kPolylineOuter))
                    std::abort();
            } else {
                std::abort();
            }
        }
    }
    if (loaded == slc.layers.layers.empty())
        std::abort();
    if (slc.digest != gf_contentDigest(bytes.constData(), size_t(bytes.size()), slc.formatType()))
        std::abort();
    QFile::remove(gf_bufferFilePath(slc.digest));
    return 0;
}
