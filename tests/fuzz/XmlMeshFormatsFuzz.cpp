// Feeds arbitrary text to the parser of one XML mesh format (chosen when building: 3MF model
// part, AMF or X3D), in memory with no archive and no file.
#include "FormatFuzzScratch.h"

#include "formats/MeshFile3D_3MF.h"
#include "formats/MeshFile3D_AMF.h"
#include "formats/MeshFile3D_X3D.h"

#include <cstdint>

#ifndef LAM_FUZZ_FORMAT
#error "LAM_FUZZ_FORMAT names the format class"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(fuzz::quiet), true);
    (void)silenced;
    bvk::LAM_FUZZ_FORMAT file;
    file.fileData.assign(reinterpret_cast<const char*>(data), size);
    file.mode = 1;
    file.parseText();
    fuzz::checkMesh(file.mesh);
    return 0;
}
