#pragma once

// What opening a project reads from its file before anything of the program changes: the
// header and the parameter sets of the build platforms, slice plans and materials. A file
// refused at any point of the read thus leaves the library and the open project as they were.

#include "params/ParamKeyList.h"
#include "scene/ProjectInfo.h"

#include <QString>

namespace bvk {

struct ProjectContent {
    ProjectInfo info;
    ParamKeyList benches;   // WorkBench
    ParamKeyList plans;     // SlicePlan
    ParamKeyList materials; // Material

    // False, the record empty and the cause told on the message line, when the file is missing,
    // empty or no project, or the read threw (the free memory ran out, a read broke off). A
    // missing parameter table leaves its list empty.
    bool read(const QString& path);
    // The header and the three parameter tables into the database at path (the fresh temporary
    // file of a project save, Layout3D::saveProject); false when a write failed.
    bool writeTables(const QString& path) const;
};

} // namespace bvk

// Reads one parameter table of a project file (ParamKeyList::loadFromDatabase). Tests put a
// reader that throws in its place; null restores it.
using ProjectTableReader = bool (*)(ParamKeyList& sets, int type, const QString& path);
void gf_setProjectTableReader(ProjectTableReader reader);
