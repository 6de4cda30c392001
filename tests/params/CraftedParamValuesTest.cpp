// Crafted values in parameter files, one table of set type x key x bad value: a value that is not
// finite takes the key's default, one beyond its range the nearer end, a real in an integer key
// that no 32-bit value holds the default; every such value gets a log line naming the file, the
// set and the key, and the read one message for the user.

#include "foundation/SqliteTable.h"
#include "foundation/TaskRunners.h"
#include "params/BenchParam.h"
#include "params/DlpGooParam.h"
#include "params/MaterialParam.h"
#include "params/ParamKeyList.h"
#include "params/ParamNames.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

using namespace bvk;

namespace {

QStringList& paramLog()
{
    static QStringList log;
    return log;
}

void collectParamLog(QtMsgType, const QMessageLogContext&, const QString& message)
{
    static std::mutex mutex;
    const std::lock_guard<std::mutex> lock(mutex);
    paramLog().append(message);
}

// A parameter file whose one table of the type holds one set with the given config text.
QString writeSet(const QTemporaryDir& dir, int type, const std::string& config)
{
    const QString file = dir.filePath(QStringLiteral("crafted.mpf"));
    QFile::remove(file);
    std::unique_ptr<Parameter> set(createParameter(type));
    SqliteTable table;
    set->describeTable(table);
    EXPECT_TRUE(table.open(file));
    EXPECT_TRUE(table.createTable());
    EXPECT_TRUE(table.insertRow({"crafted", "name=99,114,97,102,116,101,100\n" + config}));
    table.close();
    return file;
}

template <class T>
const T& only(const ParamKeyList& list)
{
    const Parameter* set = list.find("crafted");
    EXPECT_NE(set, nullptr);
    static const T none;
    const T* typed = dynamic_cast<const T*>(set);
    return typed ? *typed : none;
}

} // namespace

TEST(CraftedParamValues, BadValuesTakeTheirDefaultOrRangeWithALogLineAndANotice)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        int type;
        const char* key;
        const char* value;
        std::function<bool(const ParamKeyList&)> holds;
        int replaced; // values the log and the notice count
    };
    const Case cases[] = {
        {WorkBench, "size", "nan,inf,-inf",
         [](const ParamKeyList& l) {
             const BenchParam& b = only<BenchParam>(l);
             return b.sizeX == 140.f && b.sizeY == 140.f && b.sizeZ == 120.f;
         },
         3},
        {WorkBench, "size", "-1e9,250,1e9",
         [](const ParamKeyList& l) {
             const BenchParam& b = only<BenchParam>(l);
             return b.sizeX == 0.1f && b.sizeY == 250.f && b.sizeZ == 9999.9f;
         },
         2},
        {WorkBench, "shape", "1e308", [](const ParamKeyList& l) { return only<BenchParam>(l).shape == 0; }, 1},
        {WorkBench, "galva", "nan", [](const ParamKeyList& l) { return only<BenchParam>(l).galva == 1; }, 1},
        {WorkBench, "radius", "inf", [](const ParamKeyList& l) { return only<BenchParam>(l).radius == 5.f; }, 1},
        {DlpGooProj, "hx_platform", "-1e9", [](const ParamKeyList& l) { return only<DlpGooParam>(l).hx_platform == 0.f; }, 1},
        {DlpGooProj, "lz_platform", "nan", [](const ParamKeyList& l) { return only<DlpGooParam>(l).lz_platform == 100.f; }, 1},
        {DlpGooProj, "hx_resolution", "1e308",
         [](const ParamKeyList& l) { return only<DlpGooParam>(l).hx_resolution == 1920; }, 1},
        {DlpGooProj, "total_weight", "-5", [](const ParamKeyList& l) { return only<DlpGooParam>(l).total_weight == 0.f; }, 1},
        {Material, "price", "-1e9", [](const ParamKeyList& l) { return only<MaterialParam>(l).price == 0.f; }, 1},
        // Sound values pass without a word.
        {Material, "price", "12.5", [](const ParamKeyList& l) { return only<MaterialParam>(l).price == 12.5f; }, 0},
        {WorkBench, "shape", "1", [](const ParamKeyList& l) { return only<BenchParam>(l).shape == 1; }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gf_paramTableName(c.type)) + " " + c.key + "=" + c.value);
        const QString file = writeSet(dir, c.type, std::string(c.key) + "=" + c.value + "\n");
        paramLog().clear();
        const QtMessageHandler previous = qInstallMessageHandler(collectParamLog);
        QSignalSpy messages(SynchMP::instance(), &SynchMP::sendMessage);
        ParamKeyList list;
        const bool loaded = list.loadFromDatabase(c.type, file);
        qInstallMessageHandler(previous);
        ASSERT_TRUE(loaded);
        EXPECT_TRUE(c.holds(list));
        int lines = 0;
        for (const QString& line : paramLog())
            lines += line.contains(file) && line.contains(QStringLiteral("[crafted]")) && line.contains(QLatin1String(c.key));
        EXPECT_EQ(lines, c.replaced) << paramLog().join('\n').toStdString();
        if (c.replaced == 0) {
            EXPECT_EQ(messages.count(), 0);
            continue;
        }
        ASSERT_EQ(messages.count(), 1);
        EXPECT_EQ(messages.at(0).at(0).toString().toStdString(),
                  QString::fromUtf8("[ crafted.mpf ] 中有 %1 个参数值无效或超出范围，已改用默认值或范围内最近的值（表 %2）")
                      .arg(c.replaced)
                      .arg(QLatin1String(gf_paramTableName(c.type)))
                      .toStdString());
        EXPECT_TRUE(messages.at(0).at(1).toBool());
    }
}
