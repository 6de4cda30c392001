// Process-wide objects as the program entry finds them, and the live-set report after it returns.
// The first test reads the state before any test changes it; no test here changes it.

#include "params/CurrentParams.h"

#include "foundation/DateUnitColor.h"
#include "foundation/ProcessState.h"
#include "foundation/TaskRunners.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"

#include "ParamTexts.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

using namespace bvk;

namespace {

void expectDefaultRod(const RebarSettings& rod)
{
    const RebarSettings fresh;
    EXPECT_EQ(rod.size, fresh.size);
    EXPECT_EQ(rod.cone, fresh.cone);
    EXPECT_EQ(rod.height, fresh.height);
    EXPECT_EQ(rod.extend, fresh.extend);
    EXPECT_EQ(rod.edges, fresh.edges);
}

} // namespace

TEST(ProcessObjects, StateAtEntry)
{
    EXPECT_FALSE(UiSettings::instance().jobRunning);
    EXPECT_FALSE(ProcessState::instance().exitRequested);
    EXPECT_TRUE(ProcessState::instance().currentOperationTitle.isEmpty());

    // No partial layer range is active.
    const SliceSettings& slc = SliceSettings::instance();
    EXPECT_EQ(slc.rangeFrom, 1);
    EXPECT_EQ(slc.rangeTo, 1);
    EXPECT_TRUE(slc.order.empty());
    EXPECT_TRUE(slc.param.isEmpty() && slc.mater.isEmpty() && slc.jobDir.isEmpty());
    const uint32_t SliceSettings::*colours[] = {
        &SliceSettings::init_hatch, &SliceSettings::sprt_outer, &SliceSettings::sprt_hatch,
        &SliceSettings::nrml_outer, &SliceSettings::nrml_inner, &SliceSettings::nrml_hatch,
        &SliceSettings::upsk_outer, &SliceSettings::upsk_inner, &SliceSettings::upsk_hatch,
        &SliceSettings::dwsk_outer, &SliceSettings::dwsk_inner, &SliceSettings::dwsk_hatch,
        &SliceSettings::nrml_heart, &SliceSettings::nrml_jump,  &SliceSettings::skyw_jump,
    };
    for (const auto colour : colours)
        EXPECT_EQ(slc.*colour, 0xFF000000u);

    const BufferSettings& buff = BufferSettings::instance();
    EXPECT_TRUE(buff.dir.isEmpty() && buff.lib_db.isEmpty() && buff.exe_7z.isEmpty());
    EXPECT_TRUE(ScanColorMap::instance().colors().empty());
    const LastSettings& last = LastSettings::instance();
    EXPECT_TRUE(last.parts.isEmpty() && last.layts.isEmpty() && last.projs.isEmpty());

    // Unlocked and not recursive: a second lock from this thread fails.
    ASSERT_TRUE(resultMutex.tryLock());
    EXPECT_FALSE(resultMutex.tryLock());
    resultMutex.unlock();
}

TEST(ProcessObjects, CurrentSetsAtEntry)
{
    struct Case {
        int type;
        std::function<bool(Parameter*)> isItsClass;
    };
    const Case cases[] = {
        {PackFlat, [](Parameter* p) { return dynamic_cast<PkflatParam*>(p) != nullptr; }},
        {PackNest, [](Parameter* p) { return dynamic_cast<PknestParam*>(p) != nullptr; }},
        {StickSuprt, [](Parameter* p) { return typeid(*p) == typeid(StickParam); }},
        {TrussSuprt, [](Parameter* p) { return dynamic_cast<TrussParam*>(p) != nullptr; }},
        {TreeSuprt, [](Parameter* p) { return dynamic_cast<TreedParam*>(p) != nullptr; }},
        {GridSuprt, [](Parameter* p) { return dynamic_cast<NettyParam*>(p) != nullptr; }},
        {HollowShoes, [](Parameter* p) { return dynamic_cast<ShoesParam*>(p) != nullptr; }},
        {DentalScaff, [](Parameter* p) { return dynamic_cast<ScaffoldParam*>(p) != nullptr; }},
    };
    CurrentParams& current = g_currentParams();
    for (const Case& c : cases) {
        SCOPED_TRACE(gf_paramTableName(c.type));
        Parameter* p = current.ofType(c.type);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(c.isItsClass(p));
        EXPECT_EQ(p->type, c.type);
        EXPECT_TRUE(p->name.isEmpty());
        EXPECT_EQ(p->projectFlag, 0);
        EXPECT_EQ(p->date, 0);
        // As its plain constructor leaves it.
        const std::unique_ptr<Parameter> fresh(createParameter(c.type));
        EXPECT_EQ(textOf(*p), textOf(*fresh));
    }
    for (int type : {int(WorkBench), int(ExtraRebar), int(Material), int(SlicePlan), int(HollowMesh), 19, 25})
        EXPECT_EQ(current.ofType(type), nullptr) << type;

    const StickParam* sticks[] = {&current.stick, &current.truss, &current.tree, &current.net};
    for (const StickParam* s : sticks)
        expectDefaultRod(s->rebar);
    expectDefaultRod(current.tree.stump.rod);
}

// The current sets live from before the entry until after it returns, so the last deletion is
// reported exactly once, at exit; also when the program made and dropped sets of its own and had
// Qt build (and tear down at exit) its date and locale objects.
TEST(ProcessObjects, LastSetIsReportedOnceAfterTheEntryReturns)
{
    for (const QString& mode : {QString(), QStringLiteral("make")}) {
        SCOPED_TRACE(mode.toStdString());
        QProcess probe;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_FORCE_STDERR_LOGGING"), QStringLiteral("1"));
        probe.setProcessEnvironment(env);
        probe.start(QStringLiteral(LAM_ENTRY_PROBE), mode.isEmpty() ? QStringList() : QStringList{mode});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        const QString err = QString::fromUtf8(probe.readAllStandardError());
        const QString report = QStringLiteral("All parameter pointers were deleted");
        EXPECT_EQ(err.count(report), 1) << err.toStdString();
        const int entryEnd = err.indexOf(QStringLiteral("entry returns"));
        ASSERT_GE(entryEnd, 0) << err.toStdString();
        EXPECT_GT(err.indexOf(report), entryEnd) << err.toStdString();
    }
}
