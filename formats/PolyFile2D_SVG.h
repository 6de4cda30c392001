#pragma once

#include "formats/PolyFile2D_Interface.h"
#include "geometry/Point.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

class XmlStream;

namespace bvk {

// Write-only: one SVG 1.1 page per layer with Home, Prev and Next buttons and an index.html
// linking every page, written into the object's work folder and packed into a zip archive
// beside the save path (its suffix replaced by "zip"). The save path itself is never written.
class PolyFile2D_SVG : public PolyFile2D_Interface
{
public:
    PolyFile2D_SVG();

    int formatType() const override;
    bool isAscii() const override { return true; }
    bool detectMode() override { return false; }
    // Packs the pages; false when a page could not be written or the archive was not made.
    bool writeText() override;
    // Writes the index and the layer pages into the work folder.
    void formatText() override;
    QString workFolder() const override { return workDir; }
    // "offsetX,offsetY,scale,"; fewer than three values change nothing.
    void setOptions(const std::string& options) override;

    QString workDir;
    int32_t offsetX = 0; // added to every scaled x
    int32_t offsetY = 0; // every scaled y is subtracted from it
    QStringList outFiles; // index first, then the layer pages in ascending id

private:
    bool m_pagesWritten = false;
};

} // namespace bvk

// Page coordinates of millimetre points: X = scale x + offsetX, Y = offsetY - scale y, each
// rounded to the nearest integer; a point landing on the one kept before it is dropped.
void gf_svgPagePoints(std::vector<bvk::Point<2, int>>& out, const std::vector<bvk::Point<2, float>>& points,
                      float scale, int32_t offsetX, int32_t offsetY);
// The layer's area: one path of every closed loop, outer loops and holes wound opposite ways,
// filled by the nonzero rule, so that a hole shows only where no other solid lies; nothing
// when no loop has area on the page.
void gf_writeSvgArea(XmlStream& stream, const std::vector<bvk::Polyline<2, float>>& polylines, float scale,
                     int32_t offsetX, int32_t offsetY);
// One polygon, polyline or line element for a closed polyline of 3 or more points or an open
// one of 2 or more; nothing otherwise. Loops draw their outline only: the area is the path's.
void gf_writeSvgShape(XmlStream& stream, const bvk::Polyline<2, float>& polyline, float scale, int32_t offsetX,
                      int32_t offsetY);
// Page file name "<id>.svg" and label "L<id>(<z with three decimals>)".
void gf_svgLayerNames(QString& page, QString& label, int id, float z);
// Packs files into the zip archive of savePath's name with the suffix "zip", replacing any
// archive there whole; false, with the old archive left as it was, when workDir is empty or
// 7-Zip fails. level: the deflate level, -1 for 7-Zip's default.
bool gf_zipFiles(const QString& workDir, const QString& savePath, const QStringList& files, int level = -1);
