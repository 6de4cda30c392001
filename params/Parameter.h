#pragma once

#include "foundation/KeyValueConfig.h"
#include "params/ParamNames.h"

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class SqliteTable;

// Parameter types; each enumerator's name is also its database table name.
enum E_PARAM_CATALOG : int32_t {
    WorkBench = 0,
    PackFlat = 1,
    PackNest = 2,
    ExtraRebar = 3,
    StickSuprt = 4,
    TrussSuprt = 5,
    TreeSuprt = 6,
    GridSuprt = 7,
    Material = 8,
    SlicePlan = 9,
    PrintDevice = 10,
    HollowMesh = 11,
    HollowShoes = 12,
    DentalScaff = 13,
    DlpGooProj = 14,
    CrossMark = 15,
    TimeEstimate = 16,
    LaserParam = 17,
    PackWrapper = 18,
    BinaryResource = 19,
};
Q_DECLARE_METATYPE(E_PARAM_CATALOG)

// Catalogue ids past the parameter types: display names only, for labels elsewhere.
constexpr int kLayerThicknessName = 20; // "切片层厚"
constexpr int kParameterName = 21;      // "参数"
// Ids 0 .. kParamCatalogSize - 1 have a catalogue entry.
constexpr int kParamCatalogSize = 22;

namespace bvk {

// Root of every typed parameter set: name, date, type id and project flag,
// the key=value configuration and the database row.
class Parameter {
public:
    explicit Parameter(int type);
    virtual ~Parameter();
    Parameter(const Parameter&) = delete;

    // False for a null set or one of another type.
    virtual bool copyFrom(const Parameter* other);
    virtual void writeConfig(KeyValueConfig& config, const std::string& prefix) const;
    virtual void readConfig(KeyValueConfig& config, const std::string& prefix);
    virtual void resetDefaults();
    // Names the table after the type and declares the text columns "id" and "config".
    virtual void describeTable(SqliteTable& table) const;
    // Column 0 is the stored key (returned as is), column 1 the configuration text.
    virtual std::string loadRow(std::vector<std::string>& row);
    virtual void saveRow(std::vector<std::string>& row) const;
    // Renames the set; the error text, empty on success.
    virtual QString checkedName(const QString& newName, bool check);
    virtual std::string rowKey() const;

    void copyBase(const Parameter& other);
    QString dateText() const;
    void touchDate();
    QString qualifier() const;
    QString baseName() const;
    void setQualifier(const QString& qualifier);
    QString listText() const;
    QString fileName(const std::string& suffix) const;

    QString name;
    int32_t date = 0; // yyyymmdd
    int8_t type;
    uint8_t projectFlag = 0;

protected:
    // Lets a class's copyFrom assign itself whole once the types matched, so no member
    // can be left out of the copy.
    Parameter& operator=(const Parameter&) = default;
    // Reads an empty configuration: every member its key's default, the name empty,
    // date and flag 0. The classes' constructors start from it.
    void readDefaults();
};

// A new set of the catalogue's class for the id, owned by the caller. Ids 15, 17 and ids
// outside the catalogue give a plain set.
Parameter* createParameter(int type);

} // namespace bvk

// Catalogue name (the table name), "" outside 0-19.
const char* gf_paramTableName(int type);
QString gf_paramTypeName(int type);
const char* gf_paramIconName(int type);
bool gf_isLibraryType(int type);
bool gf_isQualifiedType(int type);

// Editor captions: the translation (context QObject) of labels[index]; empty outside the list.
QString gf_translatedLabel(const char* const* labels, int count, int index);
template <int N>
QString gf_translatedLabel(const char* const (&labels)[N], int index)
{
    return gf_translatedLabel(labels, N, index);
}

