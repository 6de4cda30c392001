/*
 * Replaces a mesh by its offset surface and explains a refusal in words. set_ori_mesh_data reads
 * the record into the working mesh and points the engine at it; apply runs the engine on that mesh
 * and saves it to the record. Engine reasons pass through failure_of, which pairs the facade's
 * failure value with a diagnostic line, and apply adds grid and memory figures where they help the
 * caller choose another resolution.
 */
#include "FacadeSupport.h"

#include "bv_offset/bv_offset.h"

#include <cmath>
#include <string>

namespace bv {

struct mesh_offset::impl
{
    API_Mesh_3D record;
    TriMesh work;
    mesh_offset_impl engine;
    bool debug = false;
    std::string debug_path;
    Offset_Failure failure = Offset_Failure::none;
};

namespace {

struct FailureText
{
    mesh_offset::Offset_Failure failure;
    // Points at a string literal, so it stays valid after failure_of returns.
    const char* reason;
};

// The engine's reasons as the facade names them, with the diagnostic line of each.
FailureText failure_of(mesh_offset_impl::failure_reason reason)
{
    using F = mesh_offset::Offset_Failure;
    using R = mesh_offset_impl::failure_reason;
    switch (reason) {
    case R::no_mesh:
        return {F::no_mesh, "there is no mesh with faces to offset"};
    case R::bad_value:
        return {F::bad_value, "the offset must be a finite number"};
    case R::not_oriented:
        return {F::not_oriented, "the triangles do not turn one way (one is turned over, or a side has more than two)"};
    case R::empty:
        return {F::empty, "the offset leaves nothing of the mesh"};
    case R::unresolved:
        return {F::unresolved, "a part of what the offset leaves is thinner than the grid holds"};
    case R::not_closed:
        return {F::not_closed, "the offset surface would not close"};
    case R::too_fine:
        return {F::too_fine, "the outward offset is narrower than a cell of the finest grid the engine may use"};
    case R::too_large:
        return {F::too_large, "the sampling grid would take more memory than the machine has free"};
    // The default also catches none, so a failed run always gets a failure value and a line of
    // text.
    case R::no_grid:
    default:
        return {F::no_grid, "no sampling grid of that resolution can be made"};
    }
}

// Rounded up, in KB below 10 MB and in MB above.
std::string memory_text(uint64_t bytes)
{
    // Adding 1023 before the shift rounds up: 1 byte gives 1 KB. At 10240 KB the unit changes, so
    // 10485760 bytes print as 10 MB and one byte more, 10241 KB, as 11 MB.
    const uint64_t kb = (bytes + 1023) >> 10;
    return kb < 10240 ? std::to_string(kb) + " KB" : std::to_string((kb + 1023) >> 10) + " MB";
}

} // namespace

mesh_offset::mesh_offset() : d(new impl()) {}

mesh_offset::~mesh_offset()
{
    delete d;
}

void mesh_offset::set_debug_output(const std::string& path)
{
    d->debug = true;
    d->debug_path = path;
}

void mesh_offset::set_ori_mesh_data(API_Mesh_3D mesh)
{
    d->record = mesh;
    // Cleared before reading so that a record that cannot be read does not leave the previous mesh
    // to be offset.
    d->work.Clear();
    mix::read_record(d->work, d->record);
    if (d->debug)
        mix::write_debug_stl(d->work, d->debug_path);
    // The engine keeps only the address of the working mesh, which is why both live in the same
    // impl. A successful apply replaces that mesh, so a second apply without a new call here
    // offsets the offset surface.
    d->engine.set_ori_mesh_data(d->work);
}

bool mesh_offset::apply(float offset, float resolution)
{
    // Checked before the engine runs: a NaN resolution would otherwise quietly become the
    // smallest grid and replace the work mesh.
    if (!std::isfinite(offset) || !std::isfinite(resolution)) {
        d->failure = Offset_Failure::bad_value;
        return mix::report("mesh_offset::apply", "the offset and the resolution must be finite numbers");
    }
    // The engine leaves the work mesh as it was when it fails; an empty work mesh (an unreadable
    // record) fails there too, so nothing is written.
    if (!d->engine.apply(offset, resolution)) {
        // resolution_used() changes meaning with the reason: for too_fine it is the grid the
        // offset would need, for too_large the finest grid that fits in memory, and for unresolved
        // the grid that would hold the thin parts. In the last two cases 0 means there is no such
        // grid, hence the separate wordings below.
        const FailureText why = failure_of(d->engine.failure());
        d->failure = why.failure;
        if (why.failure == Offset_Failure::too_fine) {
            const std::string text = std::string(why.reason) + " (" + std::to_string(OffsetMeshPatch::MAX_FINE_RESOLUTION) +
                                     " cells a side); it would take " + std::to_string(d->engine.resolution_used());
            return mix::report("mesh_offset::apply", text.c_str());
        }
        if (why.failure == Offset_Failure::too_large) {
            const int grid = d->engine.resolution_used();
            const std::string text = std::string(why.reason) + " (it needs about " +
                                     memory_text(d->engine.memory_needed()) + ", " +
                                     memory_text(d->engine.memory_available()) + " are free); " +
                                     (grid > 0 ? "a grid of " + std::to_string(grid) + " cells a side would fit"
                                               : std::string("no grid fits"));
            return mix::report("mesh_offset::apply", text.c_str());
        }
        if (why.failure == Offset_Failure::unresolved) {
            const int grid = d->engine.resolution_used();
            const std::string text = std::string(why.reason) +
                                     (grid > 0 ? "; a grid of " + std::to_string(grid) + " cells a side would take it"
                                               : "; no grid of up to " +
                                                     std::to_string(OffsetMeshPatch::MAX_FINE_RESOLUTION) +
                                                     " cells a side takes it");
            return mix::report("mesh_offset::apply", text.c_str());
        }
        return mix::report("mesh_offset::apply", why.reason);
    }
    if (!data_convert::save_vcgmesh_to_3dmeshapi(d->work, d->record)) {
        // The working mesh already holds the offset surface at this point, although the record was
        // not written.
        d->failure = Offset_Failure::not_written;
        return false;
    }
    // Each way out of apply sets failure, so nothing has to be reset at its start.
    d->failure = Offset_Failure::none;
    return true;
}

mesh_offset::Offset_Failure mesh_offset::failure() const
{
    return d->failure;
}

int mesh_offset::resolution_used() const
{
    // A call refused for a non-finite argument never reaches the engine and so does not update
    // this number.
    return d->engine.resolution_used();
}

void mesh_offset::set_memory_limit(uint64_t bytes)
{
    d->engine.set_memory_limit(bytes);
}

} // namespace bv
