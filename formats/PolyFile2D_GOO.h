#pragma once

#include "formats/PolyFile2D_Interface.h"
#include "params/DlpGooParam.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QSaveFile;

namespace bvk {

// Write-only GOO printer file of masked-light resin printers: a 195481-byte header with the
// printer and exposure settings, one record and one run-length-coded grey picture per layer,
// and an 11-byte end mark. All numbers little-endian.
class PolyFile2D_GOO : public PolyFile2D_Interface
{
public:
    PolyFile2D_GOO();
    ~PolyFile2D_GOO() override;

    int formatType() const override;
    bool isAscii() const override { return false; }
    bool detectMode() override { return false; }
    // Opens a temporary file beside the save path, where formatBinary streams the file.
    bool prepareSave() override;
    // Layers are drawn on `threads` workers and appended in order: streamed to the file that
    // prepareSave opened, so only a few layers are held at a time, or into fileData whole when
    // no file is open.
    void formatBinary() override;
    // Puts the streamed file in place of the save path whole; a failed write leaves it as it was.
    bool writeBinary() override;
    // A key=value text of a DlpGooParam written without key prefix.
    void setOptions(const std::string& options) override;

    DlpGooParam gooParam;
    int threads = 0; // 0: one per processor

private:
    void writeHeader(uint32_t layerCount, int32_t bottomLayers, const std::vector<const SliceLayers2D::Layer*>& stack);
    // Moves fileData to the open file once it holds at least `least` bytes.
    void flush(size_t least);

    std::unique_ptr<QSaveFile> m_out;
    bool m_outFailed = false;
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
// Run-length coder of grey values fed in picture order; runs cross rows.
struct GooRunCoder {
    std::string& out;
    uint8_t value = 0;
    uint64_t run = 0;

    void add(uint8_t v, uint64_t count)
    {
        if (count == 0)
            return;
        if (v != value || run == 0) {
            gf_appendGooRun(out, value, run);
            value = v;
            run = 0;
        }
        run += count;
    }
    // Values of a row; only [begin, end) may differ from outside, which is all `rest`.
    void addRow(const uint8_t* values, int32_t begin, int32_t end, int32_t width, uint8_t rest);
    void finish() { gf_appendGooRun(out, value, run); }
};
// The run-length data of a picture: grey values row by row from the top, runs crossing rows.
// check is the plain byte sum of the data.
void gf_gooPictureData(std::string& out, uint8_t& check, const QImage& picture);
// The plain byte sum of a picture's data.
uint8_t gf_gooCheck(const std::string& data);
// The grey value written for each drawn share under the grey-level choice: levels 2 to 255
// keep that many evenly spaced values (16 levels: multiples of 17), each share going to the
// nearest; any other count keeps all 256. True when the table is not the identity.
bool gf_gooGreyLevels(uint8_t (&table)[256], int levels);
// Pixels per millimetre of the layer pictures in X and Y: the resolution over the platform size
// in each axis, which is what a printer reading the header takes a pixel for; scalar_xy in both
// for a set without a platform size.
void gf_gooPixelScales(const bvk::DlpGooParam& param, float& scaleX, float& scaleY);
// A side x side preview of the stack as 16-bit pixels (5 red, 6 green, 5 blue bits, little-endian),
// rows from the top: the layers' areas seen from above, fitted to the picture, higher layers
// lighter. All zero for a stack without areas.
void gf_gooPreview(char* out, int side, const std::vector<const bvk::SliceLayers2D::Layer*>& stack);
// b layers of the bottom profile and n - b of the common one, b clamped to 0..n, truncated.
uint32_t gf_gooPrintSeconds(const bvk::DlpGooParam& param, uint32_t layerCount);
