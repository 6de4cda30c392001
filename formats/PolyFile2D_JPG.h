#pragma once

#include "formats/PolyFile2D_Interface.h"

#include <QString>
#include <QImage>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <string>

class QFile;

namespace bvk {

// Write-only layer pictures for masked-light printers, packed into a zip archive beside the
// save path (its suffix replaced by "zip"); the save path itself is never written. Kind 0: one
// raw file of packed grey rows (colour JPEG previews stay in the work folder); kind 1: grey
// JPEG pictures; kind 2: 8-bit run-length BMP pictures. Kinds 1 and 2 add index.txt first.
class PolyFile2D_JPG : public PolyFile2D_Interface
{
public:
    PolyFile2D_JPG();
    ~PolyFile2D_JPG() override;

    int formatType() const override;
    bool isAscii() const override { return false; }
    bool detectMode() override { return false; }
    // Packs what formatBinary wrote; false for an unknown kind, a missing work folder, a file
    // that could not be written, or a failed packing.
    bool writeBinary() override;
    // Draws the layers on `threads` workers; one writer saves them in ascending id. The raw
    // file is streamed to the work folder as the layers come, so only a few are held at a time.
    void formatBinary() override;
    QString workFolder() const override { return workDir; }
    // Nine comma-separated values: fill, background, width, height, dpi, pixels per mm,
    // supersampling level, image kind, grey levels. Missing or unreadable values take their
    // defaults (0, 0, 0, 0, 72, 1, 0, 0, 0).
    void setOptions(const std::string& options) override;

    QString workDir;
    QString imageSuffix;
    QStringList outFiles; // what goes into the archive, in order
    uint32_t fillColor = 0xFF000000u; // red in the lowest byte
    uint32_t bkgdColor = 0xFF000000u;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    float dpi = 0.f;
    int32_t ssaa = 0;
    int32_t rowBytes = 0;
    bool rawMode = false;
    bool bmpMode = false;
    uint8_t grayLevels = 0;
    int threads = 0; // 0: one per processor

private:
    bool writeIndexFile();
    void writeRawHeader();
    QString rawPath() const;

    int m_kind = 0;
    bool m_written = false;
    std::unique_ptr<QFile> m_raw;
};

} // namespace bvk

// Bytes of a raw row of an RGB32 picture: rowBytes bytes, 4 bits per pixel for 15 grey
// levels, 8 bits for 255, zeros for any other count.
void gf_appendRawRows(std::string& out, const QImage& picture, int rowBytes, uint8_t grayLevels);
