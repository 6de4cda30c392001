/*
 * Fills a cutting job's options from a slicing section, one field after another, and adds the
 * application scenario from the published settings.
 */
#include "params/SliceCutSettings.h"

#include "foundation/SettingsSnapshot.h"

void gf_sliceCutOptions(bvk::SliceCutOptions& out, const SliceSection& section)
{
    out.area = section.area;
    out.fillet = section.fillet;
    out.block = section.block;
    out.outin = section.outin;
    out.inout = section.inout;
    out.thin_max = section.thin_max;
    out.thin_min = section.thin_min;
    out.miter_limit = section.miter_limit;
    out.smpl_poly = section.smpl_poly;
    out.cmps_clip = section.cmps_clip;
    out.stit_err = section.stit_err;
    out.stit_step = section.stit_step;
    out.max_dis = section.max_dis;
    out.spare_dis = section.spare_dis;
    out.vert_precs = section.vert_precs;
    out.piece = section.piece;
    out.keep_ccw = section.keep_ccw;
    // Not a section value: it comes from the settings published at the time of the call.
    out.dest_appl = gf_settingsSnapshot().destAppl;
}
