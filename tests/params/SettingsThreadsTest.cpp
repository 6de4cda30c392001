// Workers colour scan paths, run the scan-plan rules and build cache paths while the GUI thread
// edits, saves and refills. Under ThreadSanitizer (LAM_SANITIZE=thread) this shows that no worker
// reads a settings record or a half-refilled colour map; in every build it shows that a
// published snapshot is never torn.

#include "foundation/DateUnitColor.h"
#include "foundation/KeyValueConfig.h"
#include "foundation/SettingsFiles.h"
#include "foundation/SettingsSnapshot.h"
#include "foundation/UiSettings.h"
#include "foundation/WorkSettings.h"
#include "geometry/MeshBlob.h"
#include "params/ProcessParam.h"
#include "params/SliceCutSettings.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kWorkers = 8;
constexpr int kEdits = 150;

// Round k of the GUI thread's edits; every field of one round derives from k.
void editRecords(const QString& root, int k)
{
    SliceSettings::instance().thickness = 30 + k;
    SliceSettings::instance().view = k % 4;
    UiSettings::instance().dest_appl = int8_t(k % 4);
    BufferSettings::instance().dir = root + QLatin1Char('/') + QString::number(k);
}

// The round a snapshot was published in, or -1 when its fields come from different rounds.
int roundOf(const SettingsSnapshot& s, const QString& root)
{
    const int k = s.layerThickness - 30;
    const bool whole = s.colorMode == k % 4 && s.destAppl == k % 4 &&
                       s.bufferDir == root + QLatin1Char('/') + QString::number(k);
    return whole ? k : -1;
}

} // namespace

TEST(SettingsThreads, WorkersReadWhileTheGuiThreadSaves)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString app = root.path() + QStringLiteral("/app");
    ASSERT_TRUE(QDir().mkpath(app));
    UiSettings::instance().appDir = app;
    gf_resetSettings();
    editRecords(root.path(), 0);
    ASSERT_TRUE(gf_saveSettings());
    gf_buildColorMap({});

    bvk::ProcessParam param;
    param.slic.liwgt.thick = 1;
    param.slic.liwgt.width = 10;
    param.slic.liwgt.dist = 100;
    const std::string digest = "df82f556322cf9469ed7190d37d0531b";

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> backwards{0};
    std::atomic<int> badColors{0};
    std::atomic<int> badPaths{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            int last = 0;
            for (int i = 0; !stop.load() || i < 200; ++i) {
                // A job's start: one copy, consistent and never older than the one before.
                const SettingsSnapshot s = gf_settingsSnapshot();
                const int k = roundOf(s, root.path());
                if (k < 0)
                    ++torn;
                else if (k < last)
                    ++backwards;
                last = std::max(last, k);

                const uint64_t tag = (uint64_t(i % 6) << 48) | (uint64_t(6) << 56) | uint64_t(w * 1000 + i);
                // Fresh keys take the inserting path of the map, known keys the reading one.
                const uint32_t colors[] = {gf_tagColor(tag), gf_colorOfId(uint32_t(50000 + w * 1000 + i % 500)),
                                           ScanColorMap::instance().lookup(RegionPart * 256 + KindOuter)};
                for (uint32_t c : colors) {
                    if ((c >> 24) != 0xffu)
                        ++badColors;
                }

                bvk::SliceCutOptions options;
                gf_sliceCutOptions(options, param.slic);
                (void)param.slic.liwgt.isActive();
                (void)param.nrml.fill.hatchAngle(i);
                (void)param.regionFlag(i % 6);
                int count = 0;
                (void)param.maxPlanCount(count);
                (void)param.scrp.jitteredWidth(i % 2);

                if (!gf_bufferFilePath(digest).startsWith(root.path() + QLatin1Char('/')))
                    ++badPaths;
            }
        });
    }

    for (int k = 1; k <= kEdits; ++k) {
        editRecords(root.path(), k);
        ASSERT_TRUE(gf_saveSettings());
        if (k % 10 == 0)
            gf_buildColorMap(k % 20 == 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>{1, 2, 3, uint32_t(k)});
        if (k % 50 == 0) { // more ids than the fixed palette holds: a generated palette
            std::vector<uint32_t> ids;
            for (uint32_t id = 0; id < 20; ++id)
                ids.push_back(uint32_t(k) * 100 + id);
            gf_buildColorMap(ids);
        }
    }
    stop = true;
    for (std::thread& t : workers)
        t.join();

    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(badColors.load(), 0);
    EXPECT_EQ(badPaths.load(), 0);
    EXPECT_EQ(roundOf(gf_settingsSnapshot(), root.path()), kEdits);
    // What was saved is what the workers saw last.
    KeyValueConfig cfg;
    gf_writeSettings(cfg);
    EXPECT_EQ(cfg.valueOf("slc_thick"), QByteArray::number(30 + kEdits));

    gf_resetSettings();
}
