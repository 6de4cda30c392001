// Feeds arbitrary bytes as a CLI file through the format's load driver. The first byte picks the
// form (0 the bytes as they are, 1 a text header first, 2 a binary header first) and, in its bit
// 2, whether hatch records are kept. What is read must be well formed: known kinds, loops of 3
// or more points, other polylines of 2 or more, hatches in whole segments only when kept, and
// the digest that of the file.
#include "FormatFuzzScratch.h"

#include "formats/PolyFile2D_CLI.h"
#include "foundation/PathHelpers.h"
#include "geometry/MeshBlob.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::Scratch scratch(QStringLiteral("cli"));
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] % 3 == 1)
        bytes.prepend("$$HEADERSTART\n$$ASCII\n$$UNITS/0.5\n$$HEADEREND\n");
    else if (data[0] % 3 == 2)
        bytes.prepend("$$HEADERSTART\n$$BINARY\n$$UNITS/2\n$$HEADEREND");
    const bool hatches = (data[0] & 4) != 0;
    if (!gf_writeBinaryFile(bytes, scratch.file))
        std::abort();

    bvk::PolyFile2D_CLI cli;
    cli.layers.flag = hatches ? 1 : 0;
    const bool loaded = cli.loadFile(scratch.file);
    if (cli.digest.empty())
        return 0;
    for (const auto& entry : cli.layers.layers) {
        for (const bvk::Polyline<2, float>& p : entry.second.polylines) {
            switch (p.kind) {
            case bvk::kPolylineHatch:
                if (!hatches || p.points.size() < 2 || p.points.size() % 2 != 0)
                    std::abort();
                break;
            case bvk::kPolylineUnset:
                if (p.points.size() < 2)
                    std::abort();
                break;
            case bvk::kPolylineOuter:
            case bvk::kPolylineInner:
                if (p.points.size() < 3)
                    std::abort();
                break;
            default:
                std::abort();
            }
        }
    }
    if (loaded == cli.layers.layers.empty())
        std::abort();
    QByteArray read = bytes;
    if (cli.isAscii()) {
        read.replace("\r\n", "\n");
        read.append(QByteArray(bytes.size() - read.size(), '\0'));
    }
    if (cli.digest != gf_contentDigest(read.constData(), size_t(read.size()), cli.formatType()))
        std::abort();
    // Every load parses: the next input may have the same content.
    QFile::remove(gf_bufferFilePath(cli.digest));
    return 0;
}
