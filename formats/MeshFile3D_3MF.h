#pragma once

#include "formats/MeshFile3D_Interface.h"

#include <cstddef>
#include <string>

namespace bvk {

class Zip7z;

// 3MF packages: a zip of the content-types part, the package relationships and one model
// part. Writes one mesh as one object; reads every mesh object of the model part, moves each
// by its build item and merges them. Materials, colours, components and metadata are not read.
class MeshFile3D_3MF : public MeshFile3D_Interface
{
public:
    MeshFile3D_3MF();

    int formatType() const override;
    bool isAscii() const override { return true; }
    // A zip archive; anything else is refused.
    bool detectMode() override;
    // Extracts the model part into the work folder and reads it: the part the package
    // relationships name, else the entry named "3dmodel" (suffix "model" first).
    bool readText() override;
    // Packs the three parts beside the target, then puts the archive in its place.
    bool writeText() override;
    void parseText() override;
    void formatText() override;
    QString workFolder() const override { return workDir; }

    QString workDir;

private:
    // The listed entry of the model part; the count of entries when there is none.
    size_t modelEntry(Zip7z& zip) const;
};

} // namespace bvk

// The content-types part and the package relationships part of a 3MF package into out.
void gf_write3mfContentTypes(std::string& out);
void gf_write3mfRels(std::string& out);
