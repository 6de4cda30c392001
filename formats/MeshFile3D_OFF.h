#pragma once

#include "formats/MeshFile3D_Interface.h"

#include <cstdint>
#include <string>

class XmlStream;

namespace bvk {

// Object File Format, always text: a counts line, then one line per vertex and one counted
// index list per face. Lines starting with "#" are skipped everywhere.
class MeshFile3D_OFF : public MeshFile3D_Interface
{
public:
    int formatType() const override;
    bool isAscii() const override { return true; }
    // Sets text mode when the head names "off" in any case; never refuses a file.
    bool detectMode() override;
    void parseText() override;
    void formatText() override;

private:
    // The next line that is not a comment; false at the end of the data.
    static bool nextLine(XmlStream& stream, std::string& line);
};

} // namespace bvk
