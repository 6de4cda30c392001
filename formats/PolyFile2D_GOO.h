#pragma once

#include "formats/PolyFile2D_Interface.h"
#include "params/DlpGooParam.h"

#include <QImage>

#include <cstdint>
#include <string>

namespace bvk {

// Write-only GOO printer file of masked-light resin printers: a 195481-byte header with the
// printer and exposure settings, one record and one run-length-coded grey picture per layer,
// and an 11-byte end mark. All numbers little-endian.
class PolyFile2D_GOO : public PolyFile2D_Interface
{
public:
    int formatType() const override;
    bool isAscii() const override { return false; }
    bool detectMode() override { return false; }
    // The whole file in fileData; layers are drawn on `threads` workers and appended in order.
    void formatBinary() override;
    // A key=value text of a DlpGooParam written without key prefix.
    void setOptions(const std::string& options) override;

    DlpGooParam gooParam;
    int threads = 0; // 0: one per processor

private:
    void writeHeader(uint32_t layerCount, int32_t bottomLayers);
};

} // namespace bvk

constexpr int kGooHeaderSize = 195481;
constexpr int kGooRecordSize = 66;
constexpr uint32_t kGooLongestRun = 268435455; // 28 bits
// 07 00 00 00 'D' 'L' 'P' 00 and CR LF.
extern const char gooMagic[8];
extern const char gooDelimiter[2];

// One run of value v and length L; runs longer than 28 bits go out as several chunks, a run
// of length 0 writes nothing.
void gf_appendGooRun(std::string& out, uint8_t v, uint64_t length);
// The run-length data of a picture: grey values row by row from the top, runs crossing rows.
// check is the plain byte sum of the data.
void gf_gooPictureData(std::string& out, uint8_t& check, const QImage& picture);
// b layers of the bottom profile and n - b of the common one, b clamped to 0..n, truncated.
uint32_t gf_gooPrintSeconds(const bvk::DlpGooParam& param, uint32_t layerCount);
