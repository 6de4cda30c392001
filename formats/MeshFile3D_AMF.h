#pragma once

#include "formats/MeshFile3D_Interface.h"

class XmlStream;
class XmlTextFinder;

namespace bvk {

// One "instance" of a constellation: rotations in degrees, then a move, in file units.
struct AmfInstance
{
    float deltax = 0.f, deltay = 0.f, deltaz = 0.f;
    float rx = 0.f, ry = 0.f, rz = 0.f;

    // Column-major: turns about x, then y, then z, then moves; angles below 0.001 radians and
    // moves below 0.001 are left out.
    void matrix(float m[16]) const;
};

// AMF as XML text (mode 1) or as a zip holding that text under the archive's own file name
// (mode 2). Writes one mesh as one object with one volume; reads every object and, when the
// file has constellations, one placed copy per instance.
class MeshFile3D_AMF : public MeshFile3D_Interface
{
public:
    MeshFile3D_AMF();

    int formatType() const override;
    // Zip when the file starts like one, else text; never refuses.
    bool detectMode() override;
    bool readBinary() override;
    bool writeBinary() override;
    void parseText() override;
    void parseBinary() override { parseText(); }
    void formatText() override;
    void formatBinary() override { formatText(); }
    QString workFolder() const override { return workDir; }

    QString workDir;
};

} // namespace bvk

// The text of the element the cursor stands in into values[c - 'x']; false for a c that
// is not x, y or z and for an element without text.
bool gf_readAmfCoordinate(float values[3], XmlStream& stream, char c);
// Fills instance from the elements up to the end tag of "instance"; a reader of many instances
// passes the finder it keeps for that tag.
void gf_readAmfInstance(bvk::AmfInstance& instance, XmlStream& stream, XmlTextFinder* instanceEnd = nullptr);
