#pragma once

// Shared helpers of the scan-path tests: a scripted random source, plain slice plans, parts
// and square contours.

#include "foundation/TextHelpers.h"
#include "params/ProcessParam.h"
#include "scene/Part3D.h"
#include "slicing/ScanPlanner.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace scanplan_test {

using Pt = bvk::Point<2, int>;

// Draws the listed values in turn (repeating the last one) on the thread that installs it.
class ScriptedDraws {
public:
    explicit ScriptedDraws(std::vector<float> values)
        : m_values(std::move(values)), m_scope(RandomUnitSource{&ScriptedDraws::draw, this})
    {
    }
    size_t drawn() const { return m_next; }

private:
    static float draw(void* context)
    {
        auto* self = static_cast<ScriptedDraws*>(context);
        const size_t i = std::min(self->m_next, self->m_values.size() - 1);
        ++self->m_next;
        return self->m_values[i];
    }
    std::vector<float> m_values;
    size_t m_next = 0;
    RandomUnitScope m_scope;
};

// A plan without initial layers, skins, borders, inner fill or fast islands.
inline void makePlain(bvk::ProcessParam& p)
{
    p.init_layer = 0;
    for (ScanPlan* plan : {static_cast<ScanPlan*>(&p.init), static_cast<ScanPlan*>(&p.nrml),
                           static_cast<ScanPlan*>(&p.sprt), static_cast<ScanPlan*>(&p.upsk),
                           static_cast<ScanPlan*>(&p.dwsk)}) {
        plan->mask.mode = 0;
        plan->mask.freq = 0;
        plan->mask.smpl_vert = false;
        plan->fill.belt = 0;
        plan->fill.multi = 0;
        plan->fill.poly = 1;
        plan->fill.aglstp = 1;
        plan->hatch.repeat = 1;
        plan->outer.repeat = 1;
        plan->inner.repeat = 1;
    }
    p.upsk.refer = 0;
    p.dwsk.refer = 0;
    p.nrml.shell.thick = 0;
    p.nrml.fast_area = 0.f;
    p.sprt.freq = 0;
    p.sprt.solid = false;
    p.sprt.link = false;
    p.sprt.noskn = false;
}

// A top mesh part; type 7 solid, 1 shell, 0 sheet.
inline bvk::Part3D makePart(uint16_t id, uint8_t type)
{
    bvk::Part3D part(id);
    part.dim = bvk::DimMesh;
    part.tag = type;
    return part;
}

// Counter-clockwise rectangle polygon.
inline bvk::Polygon<2, int> rectangle(int x, int y, int w, int h)
{
    bvk::Polygon<2, int> polygon;
    polygon.outer.points = {Pt(x, y), Pt(x + w, y), Pt(x + w, y + h), Pt(x, y + h)};
    polygon.outer.kind = bvk::kPolylineOuter;
    polygon.outer.normalize();
    return polygon;
}

inline bvk::Contour<2, int> rectangleContour(int x, int y, int w, int h)
{
    bvk::Contour<2, int> c;
    c.polygons.push_back(rectangle(x, y, w, h));
    c.refreshBox(false);
    return c;
}

// Net area of the contour's closed loops in square micrometres.
inline double netArea(const bvk::Contour<2, int>& c)
{
    double a = 0;
    for (const bvk::Polygon<2, int>& polygon : c.polygons) {
        std::vector<const bvk::Polyline<2, int>*> loops{&polygon.outer};
        for (const auto& hole : polygon.holes)
            loops.push_back(&hole);
        for (const bvk::Polyline<2, int>* loop : loops) {
            const auto& pts = loop->points;
            double s = 0;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Pt& p = pts[i];
                const Pt& q = pts[(i + 1) % pts.size()];
                s += double(p.x) * q.y - double(q.x) * p.y;
            }
            a += s / 2;
        }
    }
    return a;
}

// |area| of every pass of a record (a pass starts at a flag-2 point), in square micrometres.
inline std::vector<double> passAreas(const LayerScanPath& record)
{
    std::vector<double> out;
    std::vector<Pt> ring;
    auto flush = [&] {
        double s = 0;
        for (size_t i = 0; i + 1 < ring.size(); ++i)
            s += double(ring[i].x) * ring[i + 1].y - double(ring[i + 1].x) * ring[i].y;
        if (ring.size() > 2)
            out.push_back(std::fabs(s / 2));
        ring.clear();
    };
    for (const LayerScanPoint& p : record.points) {
        if (p.flag == 2)
            flush();
        ring.emplace_back(p.x, p.y);
    }
    flush();
    return out;
}

} // namespace scanplan_test
