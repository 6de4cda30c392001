#include "params/StarterLibrary.h"

#include "foundation/WorkSettings.h"
#include "params/ParamKeyList.h"
#include "params/ParamNames.h"
#include "params/Parameter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <memory>

namespace {

// Plain ASCII names: they end up in file names of exports and projects.
const char* const kPlatform = "Starter-Platform";
const char* const kMaterial = "Starter-Material";
const char* const kPlan = "Starter-Plan";
const char* const kDevice = "Starter-Laser";
const char* const kMaskedLight = "Starter-Resin-Printer";

const int kStarterTypes[] = {WorkBench, Material, SlicePlan, PrintDevice, DlpGooProj};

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
    case WorkBench: return QLatin1String(kPlatform);
    case Material: return QLatin1String(kMaterial);
    case SlicePlan: return gf_joinParamName(QLatin1String(kPlan), qualifier);
    case PrintDevice: return gf_joinParamName(QLatin1String(kDevice), qualifier);
    case DlpGooProj: return QLatin1String(kMaskedLight);
    default: return QString();
    }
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
    for (int type : kStarterTypes) {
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
