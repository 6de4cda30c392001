/*
 * Measures triangle soups into boxed items, moves the items into a grid or onto an arc through
 * their matrices, and writes the placed triangles into one soup. items[i] belongs to soups[i] from
 * gf_layoutItemsFromSoups through to gf_appendLaidOut. The layouts read the boxes but leave them
 * as measured, so a second layout adds its moves to those of the first.
 */
#include "geometry/LayoutItem.h"

#include "geometry/Math3D.h"

#include <algorithm>
#include <cmath>

using bvk::LayoutItem;
using bvk::Point;
using bvk::Primitive;
using bvk::TriangleSoup;

namespace {

// The offset acts after what m already does, so m neither scales nor turns it.
void composeTranslation(float m[16], float x, float y, float z)
{
    const float t[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    gf_multMatrix4(m, t);
}

float boxHalfWidth(const Primitive<3, 2, float>& box)
{
    return box.isEmpty() ? 0.0f : (box.x1 - box.x0) / 2;
}

float boxHalfHeight(const Primitive<3, 2, float>& box)
{
    return box.isEmpty() ? 0.0f : (box.y1 - box.y0) / 2;
}

} // namespace

void gf_layoutItemsFromSoups(const std::vector<TriangleSoup>& soups, std::vector<LayoutItem>& items, float height)
{
    if (soups.empty())
        return;
    items.assign(soups.size(), LayoutItem());
    for (size_t i = 0; i < soups.size(); ++i)
        items[i].box.addSoup(soups[i]);
    // Without a usable height the items keep identity matrices and their boxes as measured.
    if (!std::isfinite(height) || std::fabs(height) < 0.001)
        return;
    float tallest = -1e20f;
    for (const LayoutItem& item : items)
        tallest = std::max(tallest, item.box.isEmpty() ? 0.0f : item.box.y1 - item.box.y0);
    // Flat or empty soups only: there is no height to scale to.
    if (tallest < 0.001f)
        return;
    const float s = height / tallest;
    const float scale[16] = {s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Boxes are scaled along with the matrices so that the layouts see the final sizes: tallest 4
    // and height 2 give s = 0.5.
    for (LayoutItem& item : items) {
        gf_multMatrix4(item.matrix, scale);
        // Scaling the sentinels of an empty box below 1e20 would make it look full.
        if (item.box.isEmpty())
            continue;
        item.box.x0 *= s;
        item.box.y0 *= s;
        item.box.x1 *= s;
        item.box.y1 *= s;
    }
}

void gf_appendLaidOut(TriangleSoup& soup, const std::vector<TriangleSoup>& soups, const std::vector<LayoutItem>& items)
{
    if (items.size() < soups.size())
        return;
    size_t total = soup.size();
    for (const TriangleSoup& s : soups)
        total += s.size();
    soup.reserve(total);
    for (size_t i = 0; i < soups.size(); ++i)
        TriangleSoup::appendTransformed(soup, soups[i], items[i].matrix);
}

void gf_layoutInGrid(std::vector<LayoutItem>& items, int columns, float columnGap, int rows, float rowGap)
{
    if (columns <= 0 || rows <= 0 || int64_t(columns) * rows != int64_t(items.size()))
        return;
    float x = 0.0f;
    for (int i = 0; i < columns; ++i) {
        float widest = 0.0f;
        float y = 0.0f;
        for (int j = 0; j < rows; ++j) {
            LayoutItem& item = items[size_t(i) * size_t(rows) + size_t(j)];
            const float w = boxHalfWidth(item.box);
            const float v = boxHalfHeight(item.box);
            // Later columns share their left edge; the first stays centred.
            if (i > 0 && std::fabs(x + w) >= 0.001)
                composeTranslation(item.matrix, x + w, 0, 0);
            widest = std::max(widest, w);
            if (j > 0 && std::fabs(y - v) >= 0.001)
                composeTranslation(item.matrix, 0, y - v, 0);
            // y becomes the top edge of the next row. Half heights 1 and 2 with a gap of 0.5 put
            // the second centre at -3.5 and the next edge at -6.
            y = y - rowGap - v;
            if (j > 0)
                y -= v;
        }
        // Column 0 is centred on x = 0, so only half its width counts; later columns add both
        // halves. Half widths 2 and 1.5 with a gap of 1 take x from 0 to 3 to 7.
        const float next = x + columnGap + widest;
        x = i == 0 ? next : next + widest;
    }
}

void gf_layoutOnArc(std::vector<LayoutItem>& items, float radius, const float centre[2], bool half)
{
    const size_t n = items.size();
    if (n < 2)
        return;
    // The half circle has n - 1 steps so that both ends are filled; the full circle has n, or the
    // last item would land on the first.
    const double step = half ? 3.1415926536 / double(n - 1) : 6.2831853072 / double(n);
    for (size_t k = 0; k < n; ++k) {
        LayoutItem& item = items[k];
        const Primitive<3, 2, float>& box = item.box;
        const float bx = box.isEmpty() ? 0.0f : (box.x0 + box.x1) / 2;
        const float by = box.isEmpty() ? 0.0f : (box.y0 + box.y1) / 2;
        // Box centre to the top of the circle, turn into place, then move to the centre.
        const float tx = -bx;
        const float ty = radius - by;
        if (std::fabs(tx) >= 0.001 || std::fabs(ty) >= 0.001)
            composeTranslation(item.matrix, tx, ty, 0);
        // Positive angles turn counterclockwise, from the top to 9 o'clock for the first item;
        // three items on the half circle get 90, 0 and -90 degrees.
        const double angle = 1.5707963268 - double(k) * step;
        if (std::fabs(angle) >= 0.001) {
            float r[16];
            gf_rotationZ(r, angle);
            gf_multMatrix4(item.matrix, r);
        }
        if (std::fabs(centre[0]) >= 0.001 || std::fabs(centre[1]) >= 0.001)
            composeTranslation(item.matrix, centre[0], centre[1], 0);
    }
}

void gf_arrayGrid3d(std::vector<Point<3, float>>& points, int nx, float dx, int ny, float dy, int nz, float dz)
{
    points.clear();
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return;
    points.reserve(size_t(nx) * size_t(ny) * size_t(nz));
    // Offset (i, j, k) lands at index (i * ny + j) * nz + k.
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k)
                points.emplace_back(float(i) * dx, float(j) * dy, float(k) * dz);
}
