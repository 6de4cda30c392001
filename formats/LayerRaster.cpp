#include "formats/LayerRaster.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <climits>

LayerRaster::LayerRaster(int32_t width, int32_t height, int32_t level, const QColor& fillColor,
                         const QColor& backgroundColor)
    : fill(fillColor), background(backgroundColor), outWidth(width), outHeight(height)
{
    const int32_t k = gf_supersamplingFactor(level);
    // Sizes no picture can have stay within int32 rather than overflow; drawing then gives a
    // null picture.
    canvasWidth = int32_t(std::min<int64_t>(int64_t(k) * width, INT32_MAX));
    canvasHeight = int32_t(std::min<int64_t>(int64_t(k) * height, INT32_MAX));
    originX = int32_t(float(canvasWidth) * 0.5f);
    originY = int32_t(float(canvasHeight) * 0.5f);
}

int32_t gf_supersamplingFactor(int32_t level)
{
    return std::clamp(level, 1, 3);
}

int gf_layerThreadCount()
{
    return std::max(1, int(std::thread::hardware_concurrency()));
}

void gf_renderLayerImage(QImage& out, const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines,
                         int32_t level, float scale, float dpi)
{
    const int32_t k = gf_supersamplingFactor(level);
    QImage canvas(std::max(raster.canvasWidth, 0), std::max(raster.canvasHeight, 0), QImage::Format_RGB32);
    const int dotsPerMetre = int(dpi / 25.4f * 1000.0f);
    canvas.setDotsPerMeterX(dotsPerMetre);
    canvas.setDotsPerMeterY(dotsPerMetre);
    canvas.fill(raster.background);
    if (!canvas.isNull()) {
        QPainter painter(&canvas);
        painter.setWindow(0, 0, raster.canvasWidth, raster.canvasHeight);
        painter.setRenderHint(QPainter::Antialiasing, level >= 1);
        const float p = float(k) * scale;
        const QPen pen(QBrush(raster.fill), qreal(k), Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin);
        for (const bvk::Polyline<2, float>& polyline : polylines) {
            if (polyline.points.size() < (polyline.isClosed() ? 3u : 2u))
                continue;
            QPainterPath path;
            path.setFillRule(Qt::OddEvenFill);
            bool first = true;
            for (const bvk::Point<2, float>& q : polyline.points) {
                const QPointF at(p * q.x + float(raster.originX), p * q.y + float(raster.originY));
                if (first)
                    path.moveTo(at);
                else
                    path.lineTo(at);
                first = false;
            }
            if (polyline.isClosed()) {
                path.closeSubpath();
                const bool outer = (polyline.kind & bvk::kPolylineCcw) != 0;
                painter.fillPath(path, QBrush(outer ? raster.fill : raster.background, Qt::SolidPattern));
            }
            painter.strokePath(path, pen);
        }
    }
    if (k >= 2)
        out = canvas.scaled(raster.outWidth, raster.outHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    else
        out = canvas;
}
