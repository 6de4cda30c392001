#pragma once

#include "formats/PolyFile2D_Interface.h"

#include <cstdint>
#include <string>

namespace bvk {

// SLC contour stacks (version 2.0 and later, binary only). Boundaries carry no kind: a read
// stack is classified by closure and orientation. Hatch segments are written, one 2-vertex
// boundary each, only while the stack's hatch flag is set.
class PolyFile2D_SLC : public PolyFile2D_Interface
{
public:
    PolyFile2D_SLC();

    int formatType() const override;
    bool isAscii() const override { return false; }
    // Kinds from closure and orientation, then thickness and the cache file.
    void checkData() override;
    // The header end CR LF SUB within the first 2048 bytes.
    bool detectMode() override;
    // A record cut short, a count beyond the file or no termination record (a file cut short)
    // refuses the whole file; so do more than kMaxLayers layers.
    void parseBinary() override;
    // The base's steps; a stack without a positive layer thickness takes its most frequent
    // layer gap, and without one (fewer than two layers) is not written.
    bool prepareSave() override;
    // The termination record carries the z one layer thickness above the last layer.
    void formatBinary() override;
    // "type,package,": the type 0 PART, 1 SUPPORT, 2 WEB; a package replaces the one every
    // later save of the process writes.
    void setOptions(const std::string& options) override;

    // The text after "-PACKAGE", shared by every save of the process.
    static std::string slcPackageName();
    static void setSlcPackageName(const std::string& name);

    int32_t slcType = 0;

private:
    // False when the version is refused; otherwise scale and the offset of the sampling table.
    bool readHeader(size_t& dataStart);
};

} // namespace bvk
