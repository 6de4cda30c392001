#include "formats/PolyFile2D_SVG.h"

#include "formats/FormatRegistry.h"
#include "formats/ZipPackage.h"
#include "foundation/DateUnitColor.h"
#include "foundation/PathHelpers.h"
#include "foundation/TextHelpers.h"
#include "foundation/XmlStream.h"

#include <QByteArrayList>
#include <QDir>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr int kButtonWidth = 70;
constexpr int kFontSize = 20;

std::string styleText(const QString& fill, const QString& stroke, int width)
{
    return QStringLiteral("fill:%1;stroke:%2;stroke-width:%3").arg(fill, stroke).arg(width).toStdString();
}

std::string pageName(int id)
{
    return QStringLiteral("%1.%2").arg(id).arg(QStringLiteral("svg")).toStdString();
}

} // namespace

namespace bvk {

PolyFile2D_SVG::PolyFile2D_SVG()
{
    workDir = makeWorkFolder();
}

int PolyFile2D_SVG::formatType() const
{
    return kFormatSvg;
}

void PolyFile2D_SVG::setOptions(const std::string& options)
{
    QByteArrayList pieces;
    gf_splitText(pieces, QByteArray::fromStdString(options), ',');
    if (pieces.size() < 3)
        return;
    qint64 offset = 0;
    offsetX = gf_parseInt64(pieces[0], offset) ? int32_t(std::clamp<qint64>(offset, INT32_MIN, INT32_MAX)) : 0;
    offsetY = gf_parseInt64(pieces[1], offset) ? int32_t(std::clamp<qint64>(offset, INT32_MIN, INT32_MAX)) : 0;
    double value = 1.0;
    scale = gf_parseDouble(pieces[2], value) ? float(value) : 1.0f;
}

void PolyFile2D_SVG::formatText()
{
    outFiles.clear();
    fileData.clear();
    m_pagesWritten = false;
    // Without a work folder the pages would land beside the root folder.
    if (workDir.isEmpty())
        return;
    bool allWritten = true;
    XmlStream xml(&fileData);
    xml.normalizeQuotes();

    QString page, label;
    xml.addDoctype("html");
    xml.beginPlainElement("html", true);
    xml.beginPlainElement("head", true);
    xml.addTextElement("title", "Slicing layers in SVG by Brenvik", true);
    xml.endElement(true);
    xml.beginPlainElement("body", true);
    for (const auto& entry : layers.layers) {
        gf_svgLayerNames(page, label, entry.first, entry.second.z);
        xml.beginElement("a", {{"href", page.toStdString()}}, true);
        xml.addTextElement("text", label.toStdString(), true);
        xml.endElement(false);
        xml.addBreak();
        fileData += '\n';
    }
    xml.endElement(true);
    xml.endElement(true);
    const QString index = gf_joinPath(workDir, QStringLiteral("index"), QStringLiteral("html"));
    if (gf_writeTextFile(fileData, index))
        outFiles.append(index);
    else
        allWritten = false;

    if (layers.layers.empty()) {
        m_pagesWritten = allWritten;
        return;
    }
    const int first = layers.layers.begin()->first;
    const int last = layers.layers.rbegin()->first;
    for (const auto& entry : layers.layers) {
        const int id = entry.first;
        const SliceLayers2D::Layer& layer = entry.second;
        if (layer.polylines.empty())
            continue;
        fileData.clear();
        xml.elements.clear();
        gf_svgLayerNames(page, label, id, layer.z);
        xml.addXmlDeclaration({{"version", "1.0"}, {"standalone", "no"}});
        xml.addDoctype("svg", {"-//W3C//DTD SVG 1.1//EN", "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd"});
        xml.beginElement("svg",
                         {{"width", "100%"},
                          {"height", "100%"},
                          {"version", "1.1"},
                          {"xmlns", "http://www.w3.org/2000/svg"},
                          {"xmlns:xlink", "http://www.w3.org/1999/xlink"}},
                         true);
        xml.addSvgButton("index.html", 5, kButtonWidth, "Home");
        if (id > first)
            xml.addSvgButton(pageName(id - 1), 80, kButtonWidth, "Prev");
        xml.addSvgText(155, 20, kFontSize, label.toStdString());
        if (id < last)
            xml.addSvgButton(pageName(id + 1), 370, kButtonWidth, "Next");
        gf_writeSvgArea(xml, layer.polylines, scale, offsetX, offsetY);
        for (const Polyline<2, float>& p : layer.polylines)
            gf_writeSvgShape(xml, p, scale, offsetX, offsetY);
        while (xml.endElement(true)) {
        }
        const QString path = gf_joinPath(workDir, page);
        if (gf_writeTextFile(fileData, path))
            outFiles.append(path);
        else
            allWritten = false;
    }
    m_pagesWritten = allWritten;
}

bool PolyFile2D_SVG::writeText()
{
    if (!m_pagesWritten)
        return false;
    return gf_zipFiles(workDir, filePath, outFiles);
}

} // namespace bvk

void gf_svgPagePoints(std::vector<bvk::Point<2, int>>& out, const std::vector<bvk::Point<2, float>>& points,
                      float scale, int32_t offsetX, int32_t offsetY)
{
    out.clear();
    out.reserve(points.size());
    for (const bvk::Point<2, float>& p : points) {
        const bvk::Point<2, int> q(gf_truncToInt32(std::round(scale * p.x + float(offsetX))),
                                   gf_truncToInt32(std::round(float(offsetY) - scale * p.y)));
        if (out.empty() || out.back().x != q.x || out.back().y != q.y)
            out.push_back(q);
    }
}

void gf_writeSvgShape(XmlStream& stream, const bvk::Polyline<2, float>& polyline, float scale, int32_t offsetX,
                      int32_t offsetY)
{
    const bool closed = polyline.isClosed();
    if (polyline.points.size() < (closed ? 3u : 2u))
        return;
    std::vector<bvk::Point<2, int>> page;
    gf_svgPagePoints(page, polyline.points, scale, offsetX, offsetY);

    XmlAttributes attributes;
    if (page.size() == 2) {
        attributes = {{"x1", std::to_string(page[0].x)},
                      {"y1", std::to_string(page[0].y)},
                      {"x2", std::to_string(page[1].x)},
                      {"y2", std::to_string(page[1].y)}};
    } else {
        std::string points;
        for (const bvk::Point<2, int>& q : page)
            points += std::to_string(q.x) + ',' + std::to_string(q.y) + ' ';
        attributes = {{"points", points}};
    }
    std::string element;
    if (closed) {
        // The area is the layer's one path (gf_writeSvgArea); a loop only draws its outline.
        element = "polygon";
        const bool outer = (polyline.kind & bvk::kPolylineCcw) != 0;
        attributes.emplace_back("style", styleText(QStringLiteral("none"), outer ? gf_colorHexText(255, 0, 0)
                                                                                 : gf_colorHexText(0, 0, 255), 2));
    } else {
        element = page.size() == 2 ? "line" : "polyline";
        attributes.emplace_back("style", styleText(QStringLiteral("none"), gf_colorHexText(0, 208, 0), 2));
    }
    stream.addEmptyElement(element, attributes);
}

void gf_writeSvgArea(XmlStream& stream, const std::vector<bvk::Polyline<2, float>>& polylines, float scale,
                     int32_t offsetX, int32_t offsetY)
{
    std::string d;
    std::vector<bvk::Point<2, int>> page;
    for (const bvk::Polyline<2, float>& p : polylines) {
        if (!p.isClosed())
            continue;
        gf_svgPagePoints(page, p.points, scale, offsetX, offsetY);
        if (page.size() > 1 && page.front().x == page.back().x && page.front().y == page.back().y)
            page.pop_back();
        if (page.size() < 3)
            continue;
        // Outer loops wind one way and holes the other, whatever way they were stored: the
        // nonzero rule then fills the union of the parts' solids, in any order of the loops.
        double twiceArea = 0;
        for (size_t i = 0; i < page.size(); ++i) {
            const bvk::Point<2, int>& a = page[i];
            const bvk::Point<2, int>& b = page[(i + 1) % page.size()];
            twiceArea += double(a.x) * double(b.y) - double(b.x) * double(a.y);
        }
        const bool outer = (p.kind & bvk::kPolylineCcw) != 0;
        if (twiceArea == 0)
            continue;
        if ((twiceArea > 0) != outer)
            std::reverse(page.begin(), page.end());
        for (size_t i = 0; i < page.size(); ++i)
            d += (i == 0 ? "M" : i == 1 ? " L" : " ") + std::to_string(page[i].x) + ',' + std::to_string(page[i].y);
        d += " Z ";
    }
    if (d.empty())
        return;
    stream.addEmptyElement("path", {{"d", d},
                                    {"style", styleText(gf_colorHexText(128, 128, 128), QStringLiteral("none"), 0) +
                                                  ";fill-rule:nonzero"}});
}

void gf_svgLayerNames(QString& page, QString& label, int id, float z)
{
    page = QString::fromStdString(pageName(id));
    label = QStringLiteral("L%1(%2)").arg(id).arg(double(z), 0, 'f', 3);
}

bool gf_zipFiles(const QString& workDir, const QString& savePath, const QStringList& files, int level)
{
    if (workDir.isEmpty() || files.isEmpty())
        return false;
    // A new archive put in place whole: 7-Zip would add to an existing one, mixing in stale
    // pages, and a failed run would leave half an archive.
    const QDir folder(workDir);
    QStringList names;
    for (const QString& file : files)
        names.append(folder.relativeFilePath(file));
    QString error;
    return bvk::gf_packZipEntries(gf_replaceSuffix(savePath, QStringLiteral("zip")), workDir, names, error, level);
}
