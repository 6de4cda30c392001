#pragma once

// Drawing of slice layers into grey pictures for the masked-light printer outputs, and the
// ordered parallel loop that lets workers draw and encode whole layers while one writer takes
// them in layer order, so the output bytes do not depend on the number of threads.

#include "foundation/TaskRunners.h"
#include "geometry/Polyline.h"

#include <QColor>
#include <QImage>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Canvas of one layer picture: k times the output size, k the supersampling factor.
struct LayerRaster {
    LayerRaster(int32_t width, int32_t height, int32_t level, const QColor& fill, const QColor& background);

    QColor fill;       // solid areas and open lines
    QColor background; // canvas and holes
    int32_t outWidth = 0;
    int32_t outHeight = 0;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    float originX = 0; // canvas point of the layer origin: the canvas centre, halves kept
    float originY = 0;
};

// The level clamped to 1..3; level 0 draws at factor 1 without antialiasing.
int32_t gf_supersamplingFactor(int32_t level);

// One finished output row from the top: share[x] is the fill colour's part of pixel x, 0 for
// background up to 255 for fill; every pixel outside [begin, end) is 0.
using LayerRowSink = std::function<void(int32_t y, const uint8_t* share, int32_t begin, int32_t end)>;
// Draws one layer's polylines (millimetres, scale pixels per millimetre of the output, the
// origin at the picture's centre) row by row at the output size, without a canvas. The lit area
// is the union of the solid areas whatever the order of the polylines: a closed polyline is an
// outer loop (solid inside) or a hole (kind flag), and a pixel is solid where more outer loops
// than holes surround it, so a part standing in another part's hole stays. Closed outlines are
// not stroked, so edges stay where the contours put them; an open polyline is a band one output
// pixel wide (square caps, bevel joins). Level 1 and up measure each pixel's covered area,
// level 0 samples pixel centres. False, with no row given, for an empty size or rows that
// cannot be had.
bool gf_drawLayerRows(const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines, int32_t level,
                      float scale, const LayerRowSink& sink);
// The same with a scale of its own in each axis: pixels that are not square.
bool gf_drawLayerRows(const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines, int32_t level,
                      float scaleX, float scaleY, const LayerRowSink& sink);
// The colour of a share: fill and background mixed per channel, rounded.
QRgb gf_mixLayerColour(const LayerRaster& raster, uint8_t share);
// The drawn layer as an RGB32 picture of the output size; a null picture when it cannot be
// had. Larger y goes lower in the picture.
void gf_renderLayerImage(QImage& out, const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines,
                         int32_t level, float scale, float dpi);
// The same picture in 8-bit grey, byte for byte what Qt's conversion of the RGB32 picture to
// Format_Grayscale8 gives, drawn without the colour picture.
void gf_renderLayerGrey(QImage& out, const LayerRaster& raster, const std::vector<bvk::Polyline<2, float>>& polylines,
                        int32_t level, float scale, float dpi);
// (11 red + 16 green + 5 blue) >> 5 of an RGB32 pixel.
inline uint8_t gf_greyOfPixel(QRgb p)
{
    return uint8_t((11u * uint32_t(qRed(p)) + 16u * uint32_t(qGreen(p)) + 5u * uint32_t(qBlue(p))) >> 5);
}
// Threads for drawing layers when the caller names none: the CPU-core setting.
int gf_layerThreadCount();

// The progress of a layer writer on the shared progress counters: it runs over the layers,
// and the user may cancel.
class LayerProgress
{
public:
    explicit LayerProgress(int layerCount);
    // done layers are written; false once the user cancelled.
    bool step(int done);
    bool cancelled() const;
};

// Calls produce(i) for i in 0..count-1 on at most `threads` threads and consume(i, result) on
// the calling thread in ascending i. The threads are the shared workers (the core setting bounds
// them), the calling thread among them, or threads of its own while another thread drives those.
// At most `ahead` results (2 x threads for 0) wait at any time. consume answering false stops
// the loop; the answer is false then. One thread runs everything here.
template <class Result, class Produce, class Consume>
bool gf_runLayersInOrder(int count, int threads, Produce&& produce, Consume&& consume, int ahead = 0)
{
    threads = std::min(threads, count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) {
            Result r = produce(i);
            if (!consume(i, r))
                return false;
        }
        return true;
    }
    const int window = ahead > 0 ? ahead : 2 * threads;
    std::vector<std::optional<Result>> parked(static_cast<size_t>(window));
    std::mutex mutex;
    std::condition_variable ready, room;
    int handed = 0, consumed = 0;
    bool stop = false;
    // With the lock held: when the window has room for one more layer, takes the next index,
    // makes its result without the lock and parks it, the lock held again on return. False,
    // nothing done, once the loop stops or every index is taken, or while the window is full.
    auto makeOne = [&](std::unique_lock<std::mutex>& lock) {
        if (stop || handed >= count || handed >= consumed + window)
            return false;
        const int i = handed++;
        lock.unlock();
        Result made = produce(i);
        lock.lock();
        parked[size_t(i % window)].emplace(std::move(made));
        return true;
    };
    auto work = [&]() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex);
            room.wait(lock, [&] { return stop || handed >= count || handed < consumed + window; });
            if (!makeOne(lock))
                return;
            lock.unlock();
            // Only the calling thread waits for results.
            ready.notify_one();
        }
    };
    bool ok = true;
    int next = 0;
    // The calling thread's part: the results in order, and while the next one is not made, a
    // layer of its own when the window has room. It ends the loop for every worker, also when an
    // item throws here.
    auto collect = [&]() {
        struct Ending {
            std::mutex& mutex;
            bool& stop;
            std::condition_variable& room;
            ~Ending()
            {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    stop = true;
                }
                room.notify_all();
            }
        } const ending{mutex, stop, room};
        for (; next < count && ok; ++next) {
            std::optional<Result>& slot = parked[size_t(next % window)];
            Result r;
            {
                std::unique_lock<std::mutex> lock(mutex);
                while (!slot.has_value()) {
                    if (!makeOne(lock))
                        ready.wait(lock);
                }
                r = std::move(*slot);
                slot.reset();
                consumed = next + 1;
            }
            // One result taken makes room for one more: waking every worker for it costs the
            // calling thread a wake-up of each.
            room.notify_one();
            ok = consume(next, r);
        }
    };
    const std::thread::id caller = std::this_thread::get_id();
    bvk::PlainTaskMP task;
    task.job = [&](int32_t) {
        if (std::this_thread::get_id() == caller)
            collect();
        else
            work();
    };
    std::vector<int> items(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t)
        items[size_t(t)] = t;
    task.setItems(items);
    if (gf_runParallelShared(&task)) {
        // The workers may have taken every item when they could make all the layers unread.
        collect();
        return ok;
    }
    std::vector<std::thread> pool;
    pool.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    collect();
    for (std::thread& t : pool)
        t.join();
    return ok;
}
