#include "params/StarterLibrary.h"

#include "foundation/WorkSettings.h"
#include "params/ParamKeyList.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <memory>

namespace {

// Plain ASCII names: they end up in file names of exports and projects.
const char* const kPlatform = "Starter-Platform";
const char* const kMaterial = "Starter-Material";
const char* const kPlan = "Starter-Plan";
const char* const kDevice = "Starter-Laser";
const char* const kMaskedLight = "Starter-Resin-Printer";

// Every step of both roads finds a set: arranging (flat packing, nesting), supports (stick,
// truss, tree, net and the tree's rebars), slicing and scan planning (material, plan, laser
// device), the masked-light printer file and the print-time estimate.
const struct {
    int type;
    const char* name;
} kPlainSets[] = {
    {WorkBench, kPlatform},
    {PackFlat, "Starter-Flat-Packing"},
    {PackNest, "Starter-Nesting"},
    {ExtraRebar, "Starter-Rebar"},
    {StickSuprt, "Starter-Stick"},
    {TrussSuprt, "Starter-Truss"},
    {TreeSuprt, "Starter-Tree"},
    {GridSuprt, "Starter-Net"},
    {Material, kMaterial},
    {DlpGooProj, kMaskedLight},
    {TimeEstimate, "Starter-Time-Estimate"},
};

// The thickness a fresh start slices at, so that the plan and device set are listed at once.
int defaultThickness()
{
    SliceSettings defaults;
    defaults.resetDefaults();
    return defaults.thickness;
}

} // namespace

QString gf_starterSetName(int type)
{
    const QString qualifier = gf_joinQualifier(QLatin1String(kMaterial), defaultThickness());
    switch (type) {
    case SlicePlan: return gf_joinParamName(QLatin1String(kPlan), qualifier);
    case PrintDevice: return gf_joinParamName(QLatin1String(kDevice), qualifier);
    default: break;
    }
    for (const auto& set : kPlainSets)
        if (set.type == type)
            return QLatin1String(set.name);
    return QString();
}

std::vector<int> gf_starterSetTypes()
{
    std::vector<int> types;
    for (const auto& set : kPlainSets)
        types.push_back(set.type);
    types.push_back(SlicePlan);
    types.push_back(PrintDevice);
    std::sort(types.begin(), types.end());
    return types;
}

bool gf_writeStarterLibrary(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return false;
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    const QString temporary = target.absoluteFilePath() + QStringLiteral(".%1.part")
                                                              .arg(QUuid::createUuid().toString(QUuid::Id128));
    bool written = true;
    for (int type : gf_starterSetTypes()) {
        std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
        set->resetDefaults();
        set->checkedName(gf_starterSetName(type), false);
        set->touchDate();
        written = written && gf_saveParamSets(type, {set.get()}, temporary);
    }
    // Another start may have made the library meanwhile: its file is kept.
    if (!written || !QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}
