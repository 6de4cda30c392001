/*
 * Repairs a mesh through an xmesh_fix driver and translates its outcome into the facade's own
 * failure and report types. The constructor reads the record into a working mesh and hands that to
 * the driver; auto_fix runs the repair and saves the same working mesh back to the record. The
 * failure and report kept in impl describe the latest auto_fix, so read them after it.
 */
#include "FacadeSupport.h"

#include "bv_pmp/bv_pmp.h"

namespace bv {

struct mesh_fix::impl
{
    API_Mesh_3D record;
    xMesh work;
    xmesh_fix driver;
    bool debug = false;
    std::string debug_path;
    mesh_fix::AutoFix_Failure failure = mesh_fix::AutoFix_Failure::none;
    mesh_fix::AutoFix_Report report;
};

mesh_fix::mesh_fix(API_Mesh_3D mesh) : d(new impl())
{
    d->record = mesh;
    mix::read_record(d->work, d->record);
    d->driver.set_ori_xmesh(d->work);
}

mesh_fix::~mesh_fix()
{
    delete d;
}

bool mesh_fix::auto_fix(const AutoFix_Parameters& params)
{
    // Both results are reset first, so a second run cannot show the reason or the counts of the
    // one before.
    d->failure = AutoFix_Failure::none;
    d->report = AutoFix_Report();
    // A repair that failed has given back the mesh it was given: nothing is written back, as
    // for an emptied mesh.
    if (!d->driver.auto_fix(params.remove_small_parts, params.small_part_size, params.close_holes,
                            params.small_hole_size, params.fix_non_manifold, params.non_manifold_offset,
                            params.fix_self_intersections, params.decimate, params.cell_size)) {
        // Only the four edge counts are carried over after a failed repair; the removal, merge and
        // cavity figures keep the values of a fresh report.
        const xmesh_fix::fix_report& r = d->driver.report;
        d->report.open_edges = uint32_t(r.open_edges);
        d->report.non_manifold_edges = uint32_t(r.non_manifold_edges);
        d->report.open_edges_left = uint32_t(r.open_edges_left);
        d->report.non_manifold_edges_left = uint32_t(r.non_manifold_edges_left);
        using F = xmesh_fix::fix_failure;
        switch (d->driver.failure) {
        case F::no_mesh: d->failure = AutoFix_Failure::no_mesh; break;
        case F::open: d->failure = AutoFix_Failure::open; break;
        case F::non_manifold: d->failure = AutoFix_Failure::non_manifold; break;
        case F::self_intersecting: d->failure = AutoFix_Failure::self_intersecting; break;
        case F::inward: d->failure = AutoFix_Failure::inward; break;
        case F::emptied: d->failure = AutoFix_Failure::emptied; break;
        case F::degenerate: d->failure = AutoFix_Failure::degenerate; break;
        // The driver has already returned false here, so a reason of none is passed on as error: a
        // caller never sees a failed repair paired with none.
        case F::none:
        case F::error: d->failure = AutoFix_Failure::error; break;
        }
        return false;
    }
    // The report is filled only after the save, so not_written comes with a fresh report although
    // the working mesh has already been repaired.
    if (!save_xmesh_to_3dmeshapi(d->work, d->record)) {
        d->failure = AutoFix_Failure::not_written;
        return false;
    }
    const xmesh_fix::fix_report& r = d->driver.report;
    d->report.removed_fragments = uint32_t(r.removed_fragments);
    d->report.removed_faces = uint32_t(r.removed_faces);
    d->report.merged_shells = uint32_t(r.merged_shells);
    d->report.merged_volume = r.merged_volume;
    d->report.filled_cavities = uint32_t(r.filled_cavities);
    d->report.filled_volume = r.filled_volume;
    d->report.turned_shells = uint32_t(r.turned_shells);
    d->report.kept_cavities = uint32_t(r.kept_cavities);
    return true;
}

mesh_fix::AutoFix_Report mesh_fix::report() const
{
    return d->report;
}

mesh_fix::AutoFix_Failure mesh_fix::failure() const
{
    return d->failure;
}

void mesh_fix::set_debug_path(const std::string& path)
{
    d->debug = true;
    d->debug_path = path;
}

} // namespace bv
