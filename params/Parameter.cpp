/*
 * Provides the common part of a parameter set, its name, date and project flag, along with the
 * catalogue of set types and the factory for their classes. A set travels to a database row as key
 * plus config text: saveRow calls writeConfig, loadRow calls readConfig, and the base versions of
 * both pass the same key description, so the two directions agree. The name carries the qualifier
 * inside it, so the naming methods split and join that one string instead of keeping separate
 * fields.
 */
#include "params/Parameter.h"

#include "foundation/DateUnitColor.h"
#include "foundation/SqliteTable.h"
#include "params/BenchParam.h"
#include "params/BinaryParam.h"
#include "params/DeviceParam.h"
#include "params/DlpGooParam.h"
#include "params/HollowParam.h"
#include "params/MaterialParam.h"
#include "params/NettyParam.h"
#include "params/PackParams.h"
#include "params/ParamKeys.h"
#include "params/ProcessParam.h"
#include "params/ScaffoldParam.h"
#include "params/ShoesParam.h"
#include "params/TimingParam.h"
#include "params/TreedParam.h"
#include "params/TrussParam.h"
#include "params/WrapperParam.h"

#include <QCoreApplication>
#include <QDate>
#include <QDebug>

#include <atomic>

namespace {

// One row of the table that is indexed by type id, so the order of rows must follow the ids in
// E_PARAM_CATALOG. The display text is marked for translation there and translated when asked for.
struct CatalogEntry {
    const char* table;
    const char* display;
    const char* icon;
    bool library; // its sets live in the parameter library
};

// Ids kLayerThicknessName and kParameterName have display names only.
const CatalogEntry kCatalog[kParamCatalogSize] = {
    {"WorkBench", QT_TRANSLATE_NOOP("QObject", "基板平台"), "part_group", true},
    {"PackFlat", QT_TRANSLATE_NOOP("QObject", "扁平排样"), "part_pack", true},
    {"PackNest", QT_TRANSLATE_NOOP("QObject", "嵌套排样"), "part_nest", true},
    {"ExtraRebar", QT_TRANSLATE_NOOP("QObject", "加强拉杆"), "part_rib", true},
    {"StickSuprt", QT_TRANSLATE_NOOP("QObject", "立柱支撑"), "support", true},
    {"TrussSuprt", QT_TRANSLATE_NOOP("QObject", "桁架支撑"), "truss_suprt", true},
    {"TreeSuprt", QT_TRANSLATE_NOOP("QObject", "树形支撑"), "tree_suprt", true},
    {"GridSuprt", QT_TRANSLATE_NOOP("QObject", "网络支撑"), "grid_suprt", true},
    {"Material", QT_TRANSLATE_NOOP("QObject", "粉末材料"), "material", true},
    {"SlicePlan", QT_TRANSLATE_NOOP("QObject", "切片规划"), "param_slice", true},
    {"PrintDevice", QT_TRANSLATE_NOOP("QObject", "设备环境"), "param_device", true},
    {"HollowMesh", QT_TRANSLATE_NOOP("QObject", "网格镂空"), "part_simplify", true},
    {"HollowShoes", QT_TRANSLATE_NOOP("QObject", "鞋模镂空"), "edit_shoe", true},
    {"DentalScaff", QT_TRANSLATE_NOOP("QObject", "齿科支架"), "part_scaffold", true},
    {"DlpGooProj", QT_TRANSLATE_NOOP("QObject", "数字光刻"), "param_dlp", true},
    {"CrossMark", QT_TRANSLATE_NOOP("QObject", "十字识别"), "", false},
    {"TimeEstimate", QT_TRANSLATE_NOOP("QObject", "时间预估"), "timer", true},
    {"LaserParam", QT_TRANSLATE_NOOP("QObject", "激光扫描"), "", false},
    {"PackWrapper", QT_TRANSLATE_NOOP("QObject", "参数总成"), "", true},
    {"BinaryResource", QT_TRANSLATE_NOOP("QObject", "附属资源"), "", false},
    {"", QT_TRANSLATE_NOOP("QObject", "切片层厚"), "", false},
    {"", QT_TRANSLATE_NOOP("QObject", "参数"), "", false},
};

// Null for ids outside the catalogue, which the callers turn into an empty text or false.
const CatalogEntry* catalogEntry(int type)
{
    return type >= 0 && type < kParamCatalogSize ? &kCatalog[type] : nullptr;
}

// Atomic so that sets made and dropped on worker threads keep the count right.
std::atomic<int> s_liveSets{0};

// The type is the argument of the library's update signal, queued across threads.
[[maybe_unused]] const int s_catalogMetaType = qRegisterMetaType<E_PARAM_CATALOG>("E_PARAM_CATALOG");

// A key added here is both written and read, since writeConfig and readConfig pass this same
// description.
const auto baseKeys = [](auto& r, auto& v) {
    v.text("name", r.name);
    v.integer("date", r.date, 0);
    // "type" holds the project flag; the type id is fixed by the table or the caller.
    v.integer("type", r.projectFlag, 0);
};

} // namespace

namespace bvk {

Parameter::Parameter(int type) : type(int8_t(type))
{
    ++s_liveSets;
}

Parameter::~Parameter()
{
    // The decrement and its result are one atomic step, so of several threads dropping sets only
    // the one that reaches 0 prints. The message can come again whenever the count returns to 0.
    if (--s_liveSets == 0)
        qDebug("All parameter pointers were deleted");
}

bool Parameter::copyFrom(const Parameter* other)
{
    // copyBase leaves the type alone, so a set of another type is refused instead of being
    // converted.
    if (!other || other->type != type)
        return false;
    copyBase(*other);
    return true;
}

void Parameter::writeConfig(KeyValueConfig& config, const std::string& prefix) const
{
    gf_writeKeys(*this, config, prefix, baseKeys);
}

void Parameter::readConfig(KeyValueConfig& config, const std::string& prefix)
{
    gf_readKeys(*this, config, prefix, baseKeys);
}

void Parameter::resetDefaults()
{
    // The defaults come first: the cleared flag and today's date have to overwrite whatever they
    // hold.
    readDefaults();
    projectFlag = 0;
    touchDate();
}

void Parameter::readDefaults()
{
    gf_readRecordDefaults(*this);
}

void Parameter::describeTable(SqliteTable& table) const
{
    table.clear();
    table.tableName = gf_paramTableName(type);
    // The order counts: loadRow and saveRow use position 0 for the key and 1 for the config text.
    table.addColumn(4, "id");
    table.addColumn(4, "config");
}

std::string Parameter::loadRow(std::vector<std::string>& row)
{
    // A short row reads as if its missing columns were empty.
    QByteArray text = row.size() > 1 ? QByteArray::fromStdString(row[1]) : QByteArray();
    KeyValueConfig config;
    config.parse(text);
    // Rows come from library, parameter and project files: their values are checked.
    const ParamFileScope fromFile;
    readConfig(config, std::string());
    // The key as stored in the row, not one worked out again from the name just read.
    return row.empty() ? std::string() : row[0];
}

void Parameter::saveRow(std::vector<std::string>& row) const
{
    if (row.size() < 2)
        row.resize(2);
    row[0] = rowKey();
    KeyValueConfig config;
    writeConfig(config, std::string());
    QByteArray text;
    config.format(text);
    row[1] = text.toStdString();
}

QString Parameter::checkedName(const QString& newName, bool check)
{
    // Unchecked, newName is the full name, qualifier included.
    if (!check) {
        name = newName;
        return QString();
    }
    const QString error = gf_paramNameError(newName);
    if (!error.isEmpty())
        return error;
    // Checked, newName is the base name alone and the present qualifier is kept: "fine@PA&60"
    // renamed to "coarse" becomes "coarse@PA&60". A refused name has returned above, leaving the
    // set as it was.
    name = gf_joinParamName(newName, qualifier());
    return QString();
}

std::string Parameter::rowKey() const
{
    return gf_paramRowKey(name, int8_t(projectFlag));
}

void Parameter::copyBase(const Parameter& other)
{
    name = other.name;
    date = other.date;
    projectFlag = other.projectFlag;
}

QString Parameter::dateText() const
{
    return gf_dateFromNumber(uint32_t(date)).toString(gf_dateTimeFormat(2, '-', 0, 0));
}

void Parameter::touchDate()
{
    // The decimal digits read year, month, day, so a later day is a larger number.
    date = QDate::currentDate().toString(QStringLiteral("yyyyMMdd")).toInt();
}

QString Parameter::qualifier() const
{
    return gf_splitParamName(name).second;
}

QString Parameter::baseName() const
{
    const QString base = gf_splitParamName(name).first;
    // Only the shown name gets the prefix; the stored one stays as it is.
    return projectFlag == 1 ? gf_projectParamName(base) : base;
}

void Parameter::setQualifier(const QString& qualifier)
{
    // An empty qualifier also drops the '@': "fine@PA&60" becomes "fine".
    name = gf_joinParamName(gf_splitParamName(name).first, qualifier);
}

QString Parameter::listText() const
{
    const auto parts = gf_splitParamName(name);
    if (!gf_isQualifiedType(type))
        return parts.first;
    const auto qual = gf_splitQualifier(parts.second);
    // Always three fields: "fine@PA&60" gives "fine|PA|60", and "fine" without a qualifier gives
    // "fine||0".
    return parts.first + QLatin1Char('|') + qual.first + QLatin1Char('|') + QString::number(qual.second);
}

QString Parameter::fileName(const std::string& suffix) const
{
    return baseName() + QLatin1Char('.') + QString::fromStdString(suffix);
}

// The caller owns the new set. Ids without a class of their own get a plain Parameter, so the
// result is not null and copyOf uses it unchecked.
Parameter* createParameter(int type)
{
    switch (type) {
    case WorkBench:
        return new BenchParam();
    case PackFlat:
        return new PkflatParam();
    case PackNest:
        return new PknestParam();
    case ExtraRebar:
        return new RebarParam();
    case StickSuprt:
        return new StickParam();
    case TrussSuprt:
        return new TrussParam();
    case TreeSuprt:
        return new TreedParam();
    case GridSuprt:
        return new NettyParam();
    case Material:
        return new MaterialParam();
    case SlicePlan:
        return new ProcessParam();
    case PrintDevice:
        return new DeviceParam();
    case HollowMesh:
        return new HollowParam();
    case HollowShoes:
        return new ShoesParam();
    case DentalScaff:
        return new ScaffoldParam();
    case DlpGooProj:
        return new DlpGooParam();
    case TimeEstimate:
        return new TimingParam();
    case PackWrapper:
        return new WrapperParam();
    case BinaryResource:
        return new BinaryParam();
    default:
        // CrossMark, LaserParam and ids outside the catalogue.
        return new Parameter(type);
    }
}

} // namespace bvk

const char* gf_paramTableName(int type)
{
    const CatalogEntry* e = catalogEntry(type);
    return e ? e->table : "";
}

QString gf_paramTypeName(int type)
{
    const CatalogEntry* e = catalogEntry(type);
    return e ? QCoreApplication::translate("QObject", e->display) : QString();
}

const char* gf_paramIconName(int type)
{
    const CatalogEntry* e = catalogEntry(type);
    return e ? e->icon : "";
}

bool gf_isLibraryType(int type)
{
    const CatalogEntry* e = catalogEntry(type);
    return e && e->library;
}

bool gf_isQualifiedType(int type)
{
    // Sets of these types are told apart by a qualifier as well; listNamesFor filters on it and
    // listText shows it as fields.
    return type == SlicePlan || type == PrintDevice || type == LaserParam || type == PackWrapper;
}

QString gf_translatedLabel(const char* const* labels, int count, int index)
{
    // An index out of range gives an empty text; labels must hold at least count entries.
    if (index < 0 || index >= count)
        return QString();
    return QCoreApplication::translate("QObject", labels[index]);
}
