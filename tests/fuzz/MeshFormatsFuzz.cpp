// Feeds arbitrary bytes through the load driver of one mesh format, chosen at build time by
// MESH_FORMAT (a FileFormatType id: OBJ, OFF, PLY, 3DS or VTK). The first byte picks a head
// that steers the input past the format's own checks (0 keeps the bytes as they are). An
// accepted mesh may only name its own vertices, every position must be finite, and the
// digest must be that of the file as the format read it.
#include "FormatFuzzScratch.h"

#include "formats/FormatRegistry.h"
#include "formats/MeshFile3D_3DS.h"
#include "formats/MeshFile3D_OBJ.h"
#include "formats/MeshFile3D_OFF.h"
#include "formats/MeshFile3D_PLY.h"
#include "formats/MeshFile3D_VTK.h"

#include <cstring>
#include <type_traits>

#ifndef MESH_FORMAT
#error "MESH_FORMAT names the format under test"
#endif

namespace {

using Format = std::conditional_t<
    MESH_FORMAT == kFormatObj, bvk::MeshFile3D_OBJ,
    std::conditional_t<MESH_FORMAT == kFormatOff, bvk::MeshFile3D_OFF,
                       std::conditional_t<MESH_FORMAT == kFormatPly, bvk::MeshFile3D_PLY,
                                          std::conditional_t<MESH_FORMAT == kFormat3ds, bvk::MeshFile3D_3DS,
                                                             bvk::MeshFile3D_VTK>>>>;

// Heads that pass each format's detection: none for OBJ, the keyword for OFF, the first lines
// of the text and binary forms for PLY and VTK, and the main chunk spanning the file for 3DS.
QByteArray steer(QByteArray bytes, uint8_t pick)
{
    switch (MESH_FORMAT) {
    case kFormatOff:
        if (pick % 2)
            bytes.prepend("OFF\n");
        break;
    case kFormatPly: {
        static const char* heads[] = {"", "ply\nformat ascii 1.0\n", "ply\nformat binary_little_endian 1.0\n",
                                      "ply\nformat binary_big_endian 1.0\n"};
        bytes.prepend(heads[pick % 4]);
        break;
    }
    case kFormatVtk: {
        static const char* heads[] = {"", "# vtk DataFile Version 2.0\nf\nASCII\nDATASET POLYDATA\nPOINTS ",
                                      "# vtk DataFile Version 2.0\nf\nBINARY\nDATASET POLYDATA\nPOINTS "};
        bytes.prepend(heads[pick % 3]);
        break;
    }
    case kFormat3ds:
        if (pick % 2) {
            QByteArray head(6, '\0');
            const uint16_t id = 0x4D4D;
            const uint32_t length = uint32_t(bytes.size() + 6);
            std::memcpy(head.data(), &id, 2);
            std::memcpy(head.data() + 2, &length, 4);
            bytes.prepend(head);
        }
        break;
    default:
        break;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzz::Scratch scratch(gf_formatSuffix(MESH_FORMAT));
    if (size == 0)
        return 0;
    const QByteArray bytes = steer(QByteArray(reinterpret_cast<const char*>(data + 1), int(size - 1)), data[0]);
    if (!gf_writeBinaryFile(bytes, scratch.file))
        std::abort();
    Format format;
    fuzz::checkLoad(format, format.loadFile(scratch.file), bytes);
    return 0;
}
