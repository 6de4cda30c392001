// Feeds arbitrary bytes as an STL file through the format's load driver. The first byte picks
// the form: 0 the bytes as they are, 1 text (the words that make a file text go first),
// 2 binary with a facet count that fits the data. An accepted mesh may only name its own
// vertices, every position must be finite, and the digest must be that of the file.
#include "FormatFuzzScratch.h"

#include "formats/MeshFile3D_STL.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::Scratch scratch(QStringLiteral("stl"));
    if (size == 0)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), int(size - 1));
    if (data[0] % 3 == 1) {
        bytes.prepend("solid f\nouter loop ");
    } else if (data[0] % 3 == 2) {
        if (bytes.size() < 84)
            bytes.append(QByteArray(84 - bytes.size(), ' '));
        const uint32_t count = uint32_t((bytes.size() - 84) / 50);
        std::memcpy(bytes.data() + 80, &count, 4);
    }
    if (!gf_writeBinaryFile(bytes, scratch.file))
        std::abort();

    bvk::MeshFile3D_STL stl;
    fuzz::checkLoad(stl, stl.loadFile(scratch.file), bytes);
    return 0;
}
