#include "params/StarterLibrary.h"

#include "foundation/WorkSettings.h"
#include "params/ParamKeyList.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"
#include "params/ProcessParam.h"
#include "params/TimingParam.h"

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
const char* const kResinPlan = "Starter-Resin-Plan";
const char* const kDevice = "Starter-Laser";
const char* const kMaskedLight = "Starter-Resin-Printer";

// Every step of both roads finds a set: arranging (flat packing, nesting), supports (stick,
// truss, tree, net and the tree's rebars), slicing and scan planning (material, plan, laser
// device), the masked-light printer file, the print-time estimate and the shoe-mould hollowing.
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
    {HollowShoes, "Starter-Shoes"},
};

// The thickness a fresh start slices at, so that the plan and device set are listed at once.
int defaultThickness()
{
    SliceSettings defaults;
    defaults.resetDefaults();
    return defaults.thickness;
}

QString starterQualifier()
{
    return gf_joinQualifier(QLatin1String(kMaterial), defaultThickness());
}

// The class's defaults under the name, dated today.
std::unique_ptr<bvk::Parameter> starterSet(int type, const QString& name)
{
    std::unique_ptr<bvk::Parameter> set(bvk::createParameter(type));
    set->resetDefaults();
    set->checkedName(name, false);
    set->touchDate();
    return set;
}

} // namespace

QString gf_starterSetName(int type)
{
    const QString qualifier = starterQualifier();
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

QString gf_starterResinPlanName()
{
    return gf_joinParamName(QLatin1String(kResinPlan), starterQualifier());
}

std::vector<std::unique_ptr<bvk::Parameter>> gf_starterSets(int type)
{
    std::vector<std::unique_ptr<bvk::Parameter>> sets;
    const QString name = gf_starterSetName(type);
    if (name.isEmpty())
        return sets;
    sets.push_back(starterSet(type, name));
    if (type == SlicePlan) {
        std::unique_ptr<bvk::Parameter> resin = starterSet(type, gf_starterResinPlanName());
        auto& plan = static_cast<bvk::ProcessParam&>(*resin);
        plan.slic.outin = 0;
        plan.slic.inout = 0;
        sets.push_back(std::move(resin));
    }
    if (type == TimeEstimate) {
        // A layer's length is its busiest laser's time in seconds: 1000 ms per second.
        static_cast<bvk::TimingParam&>(*sets.front()).scan_coeff = 1000.f;
    }
    return sets;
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
        const std::vector<std::unique_ptr<bvk::Parameter>> sets = gf_starterSets(type);
        std::vector<const bvk::Parameter*> held;
        for (const auto& set : sets)
            held.push_back(set.get());
        written = written && gf_saveParamSets(type, held, temporary);
    }
    // Another start may have made the library meanwhile: its file is kept.
    if (!written || !QFile::rename(temporary, path)) {
        QFile::remove(temporary);
        return false;
    }
    return true;
}
