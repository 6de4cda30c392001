#pragma once

#include "formats/MeshFile3D_Interface.h"

#include <string>
#include <thread>

namespace bvk {

// STL in its text and binary forms. Both readers collect a triangle soup that becomes an
// indexed mesh with equal corners merged; normals in a file are never read, the writers
// store the recomputed face normals.
class MeshFile3D_STL : public MeshFile3D_Interface
{
public:
    MeshFile3D_STL();
    ~MeshFile3D_STL() override;

    int formatType() const override;
    quint64 loadBytesNeeded(quint64 fileBytes) const override;
    // Binary when the file is exactly as long as its facet count asks; otherwise text when the
    // first 1104 bytes hold no zero byte and start with "solid" or name a "facet" (any case).
    bool detectMode() override;
    // Word by word, keywords in any case; a damaged or cut-off facet refuses the whole file.
    void parseText() override;
    void formatText() override;
    // A large binary file's read starts the weld's threads beside it.
    bool readBinary() override;
    void parseBinary() override;
    void formatBinary() override;

    // The 80 header bytes that start both written forms.
    static const std::string& headerText();

private:
    void joinWeldThreads();

    std::thread m_weldThreads; // starts the weld's threads during the read
};

} // namespace bvk
