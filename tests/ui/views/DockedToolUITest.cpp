// The docked tool's page switching and announcements, and the slice-buffer rows: their texts,
// state icons, summary, and the rows dropped together with the entries on a refresh.

#include "foundation/SettingsSnapshot.h"
#include "foundation/TextHelpers.h"
#include "foundation/TaskRunners.h"
#include "foundation/WorkSettings.h"
#include "slicing/BuffersManager.h"
#include "tests/ui/kit/KitTestApp.h"
#include "ui/params/StackWidgetUI.h"
#include "ui/state/AppState.h"
#include "ui/views/BufferDockUI.h"
#include "ui/views/DockedToolUI.h"
#include "ui/views/ExportDockUI.h"
#include "ui/views/SettingDockUI.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <vector>

#include <gtest/gtest.h>

using bvk::BuffersManager;

namespace {

// Builds a cache entry without touching the disk. The date is a yymmdd number, so 260126 gives the
// folder /cache/260126120000 and is shown as 2026-01-26. The two byte counts decide the size and
// the state icon of a row, and the part counts are taken by value so that callers can pass a
// braced list.
SliceBufferEntry makeEntry(int date, uint64_t contours, uint64_t scans, QMap<QString, int> parts)
{
    SliceBufferEntry e(120);
    e.folder = QStringLiteral("/cache/%1120000").arg(date);
    e.date = date;
    e.contourBytes = contours;
    e.scanBytes = scans;
    e.thickness = 30;
    e.material = QStringLiteral("钛合金");
    e.bench = QStringLiteral("M290");
    e.partCounts = std::move(parts);
    return e;
}

// Records the four signals through which the tool talks to its frame. Recording starts at
// construction, so a test that wants to ignore the effects of an earlier slot calls that slot
// first and creates this afterwards.
struct Announcements {
    explicit Announcements(DockedToolUI& tool)
        : icons(&tool, &ToolUI_Interface::changeIcon), titles(&tool, &ToolUI_Interface::changeTitle),
          sizes(&tool, &ToolUI_Interface::changeFixSize), toggles(&tool, &ToolUI_Interface::toggleTool)
    {
    }
    // An empty string means that no title was announced; the check keeps last() from being called
    // on an empty list.
    QString lastTitle() const { return titles.isEmpty() ? QString() : titles.last().at(0).toString(); }
    QSignalSpy icons;
    QSignalSpy titles;
    QSignalSpy sizes;
    QSignalSpy toggles;
};

class DockedTool : public ::testing::Test {
protected:
    // The view mode and the manager outlive a test, so both are put back here. The manager's run
    // has to end before its list is cleared, because the run works on that list from its own
    // thread.
    void TearDown() override
    {
        g_viewMode = 0;
        BuffersManager::instance()->waitForRun();
        BuffersManager::instance()->entries.clear();
    }
};

// Waits for the background job (a dock's rescan) and delivers its buffLoaded().
void waitForRescan()
{
    // The loop only sleeps and handles no events, so a result queued for this thread waits until
    // processEvents() below. After 60 seconds the wait gives up and returns normally, which leaves
    // it to the caller's expectations to notice a job that hangs.
    QElapsedTimer t;
    t.start();
    while (gf_backgroundJobRunning() && t.elapsed() < 60000)
        QThread::msleep(2);
    QCoreApplication::processEvents();
}

// Five slots share three pages, because the three export slots open the same one. isHidden() reads
// the widget's own flag, so the check works although the tool is never put on screen.
TEST_F(DockedTool, NothingIsShownOrAnnouncedBeforeTheFirstSlot)
{
    DockedToolUI tool;
    EXPECT_TRUE(tool.wgt_hide_tools->isHidden());
    EXPECT_TRUE(tool.currentIcon().isNull());
    EXPECT_EQ(tool.stkw_dock->count(), 3);
    EXPECT_EQ(tool.stkw_dock->bindings().size(), 5u);
}

TEST_F(DockedTool, EachSlotShowsItsPageWithItsTitleAndOpensTheTool)
{
    const struct {
        void (DockedToolUI::*slot)();
        const char* title;
        int page; // 0 export, 1 settings, 2 buffer
    } cases[] = {
        {&DockedToolUI::toSaveSlice, "导出切片数据", 0}, {&DockedToolUI::toSavePart, "导出零件数据", 0},
        {&DockedToolUI::toSaveParam, "导出参数设置", 0}, {&DockedToolUI::toSetting, "软件配置选项", 1},
        {&DockedToolUI::toBuffer, "管理切片缓存", 2},
    };
    // An empty temporary folder stands in for the cache, so opening the buffer page scans nothing
    // of the user's. The setting is process-wide: it is published after the change, and emptied
    // and published again at the end, before the folder is deleted.
    QTemporaryDir buffer;
    BufferSettings::instance().dir = buffer.path();
    gf_publishSettings();
    DockedToolUI tool;
    Announcements spy(tool);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Only the toggles are cleared for each case, so the assertion below proves that this slot
        // opened the tool. Titles and sizes keep growing and are read from their last record; a
        // slot that announced no title would leave the previous one, which differs in every case.
        spy.toggles.clear();
        (tool.*c.slot)();
        BuffersManager::instance()->waitForRun();
        EXPECT_EQ(spy.lastTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(tool.stkw_dock->currentIndex(), c.page);
        ASSERT_FALSE(spy.toggles.isEmpty());
        EXPECT_TRUE(spy.toggles.last().at(0).toBool());
        // The announcement carries width and height. A page whose size hint is 300 high must be
        // announced as 560 by 350.
        const QList<QVariant> size = spy.sizes.last();
        EXPECT_EQ(size.at(0).toInt(), 560);
        // The page, the tool's margins of 5 px around it, the frame's 40.
        EXPECT_EQ(size.at(1).toInt(), tool.stkw_dock->currentWidget()->sizeHint().height() + 10 + 40);
    }
    // A rescan started by the buffer page may still be reading the folder, so it has to finish
    // before the setting is emptied and the temporary folder goes away.
    while (gf_backgroundJobRunning())
        QThread::msleep(2);
    BufferSettings::instance().dir.clear();
    gf_publishSettings();
}

TEST_F(DockedTool, SliceThenPartSwitchesTheExportModeTitleAndIcon)
{
    DockedToolUI tool;
    Announcements spy(tool);
    tool.toSaveSlice();
    EXPECT_FALSE(tool.tab_save->partMode());
    EXPECT_EQ(spy.lastTitle(), QStringLiteral("导出切片数据"));
    // QIcon has no equality operator. Copies of one icon share the cache key, so equal keys show
    // that the tool reports the very icon of the checked button.
    EXPECT_EQ(tool.currentIcon().cacheKey(), tool.rdb_save_slice->icon().cacheKey());
    tool.toSavePart();
    EXPECT_TRUE(tool.tab_save->partMode());
    EXPECT_EQ(spy.lastTitle(), QStringLiteral("导出零件数据"));
    EXPECT_EQ(tool.currentIcon().cacheKey(), tool.rdb_save_part->icon().cacheKey());
    EXPECT_TRUE(tool.rdb_save_part->isChecked());
}

TEST_F(DockedTool, PartExportIsIgnoredWhileTheSliceViewIsShown)
{
    DockedToolUI tool;
    tool.toSaveSlice();
    // Created after the slice page was opened, so the three counts below start at zero and their
    // sum stays zero only if the refused slot emits none of these signals.
    Announcements spy(tool);
    g_viewMode = 1;
    tool.toSavePart();
    EXPECT_EQ(spy.titles.count() + spy.toggles.count() + spy.sizes.count(), 0);
    EXPECT_FALSE(tool.tab_save->partMode());
    EXPECT_TRUE(tool.rdb_save_slice->isChecked());
}

TEST_F(DockedTool, EveryPageCloseButtonHidesTheToolWithoutChangingPage)
{
    DockedToolUI tool;
    tool.toSetting();
    Announcements spy(tool);
    // All three pages exist at once inside the stack, so the buttons of pages that are not in
    // front can be clicked too. The settings page was opened first and must still be the current
    // one after each click.
    for (QPushButton* close : {tool.tab_save->btn_close, tool.tab_setting->btn_close, tool.tab_buffer->btn_close}) {
        spy.toggles.clear();
        close->click();
        ASSERT_EQ(spy.toggles.count(), 1);
        EXPECT_FALSE(spy.toggles.last().at(0).toBool());
        EXPECT_EQ(tool.stkw_dock->currentWidget(), tool.tab_setting);
    }
    EXPECT_EQ(spy.titles.count(), 0);
}

TEST_F(DockedTool, SettingsChangeAndLoadRequestsReachTheToolSignals)
{
    DockedToolUI tool;
    QSignalSpy sync(&tool, &DockedToolUI::syncSets);
    std::vector<const void*> load;
    QObject::connect(&tool, &DockedToolUI::loadBuffer, [&load](const void* p) { load.push_back(p); });
    emit tool.tab_setting->syncUser();
    EXPECT_EQ(sync.count(), 1);
    auto& entries = tool.tab_buffer->entries;
    // The entry goes straight into the dock's list and the rows are built from it, without a scan.
    // The list is complete before execShowBuffs_() runs, because a row refers to its entry by
    // address.
    entries.push_back(makeEntry(260126, 10, 20, {{QStringLiteral("A"), 1}}));
    tool.tab_buffer->execShowBuffs_();
    tool.tab_buffer->lsw_buffs->setCurrentRow(0);
    tool.tab_buffer->btn_load->click();
    ASSERT_EQ(load.size(), 1u);
    // The signal hands on the address of the dock's own entry and not of a copy, so a receiver may
    // use it only while the dock keeps that entry.
    EXPECT_EQ(load.back(), static_cast<const void*>(&entries.front()));
}

TEST_F(DockedTool, BufferRowShowsDatePartsSizeAndState)
{
    // The size is the sum of both counts: 1000 + 2048 = 3048 bytes, and 3048 / 1024 = 2.98 is
    // shown as 3.0KB. Contours with scans give the ok icon, contours alone the warning, and
    // neither the error. The parts text adds up the copies, 2 + 1 = 3.
    const struct {
        uint64_t contours;
        uint64_t scans;
        const char* size;
        const char* icon;
    } cases[] = {
        {1000, 2048, "3.0KB", "msg_ok"},
        {512, 0, "512B", "msg_warn"},
        {0, 0, "0B", "msg_err"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.icon);
        SliceBufferEntry e = makeEntry(260126, c.contours, c.scans, {{QStringLiteral("A"), 2}, {QStringLiteral("B"), 1}});
        BuffItemDockUI row(&e);
        EXPECT_EQ(row.lbl_date->text(), QStringLiteral("2026-01-26"));
        EXPECT_EQ(row.lbl_parts->text(), QStringLiteral("3"));
        EXPECT_EQ(row.lbl_size->text(), QString::fromUtf8(c.size));
        const QPixmap expected(QStringLiteral(":/icons/%1.png").arg(QLatin1String(c.icon)));
        // pixmap() may be a null pointer when the label has no picture. Without the icon resource
        // the row must have no picture either, and the images are compared only when the icon can
        // be loaded.
        EXPECT_EQ(row.lbl_state->pixmap() != nullptr && !row.lbl_state->pixmap()->isNull(), !expected.isNull());
        if (!expected.isNull())
            EXPECT_EQ(row.lbl_state->pixmap()->toImage(), expected.toImage());
    }
    // A row without an entry stays blank, and asking it for details must return without reading
    // through the null pointer.
    BuffItemDockUI none(nullptr);
    EXPECT_TRUE(none.lbl_date->text().isEmpty());
    none.execShowInfo_();
}

TEST_F(DockedTool, SummaryListsThePartsInKeyOrderWithoutATrailingLineFeed)
{
    const SliceBufferEntry e = makeEntry(260126, 10, 20, {{QStringLiteral("B"), 1}, {QStringLiteral("A"), 2}});
    const QStringList lines = BuffItemDockUI::infoText(e).split(QLatin1Char('\n'));
    // Five general lines and one for each of the two parts make seven. A line feed at the end
    // would add an eighth, empty element to the split. The parts were given as B, A and come out
    // as A, B because QMap sorts by key.
    ASSERT_EQ(lines.size(), 7);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("切片层厚")));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("μm")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("总  层  数")));
    EXPECT_TRUE(lines[4].contains(QStringLiteral("3")));
    EXPECT_EQ(lines[5], QStringLiteral("=> A") + gf_bracketed(QStringLiteral("2")));
    EXPECT_EQ(lines[6], QStringLiteral("=> B") + gf_bracketed(QStringLiteral("1")));
    // The summary is empty when the job holds no bytes, and also when it has bytes but no parts.
    EXPECT_TRUE(BuffItemDockUI::infoText(makeEntry(260126, 0, 0, {{QStringLiteral("A"), 1}})).isEmpty());
    EXPECT_TRUE(BuffItemDockUI::infoText(makeEntry(260126, 5, 5, {})).isEmpty());
}

TEST_F(DockedTool, RefreshDropsTheRowsWithTheEntriesSoLoadNeverPassesAFreedOne)
{
    QTemporaryDir buffer;
    BufferSettings::instance().dir = buffer.path();
    gf_publishSettings();
    BufferDockUI dock;
    int loads = 0;
    QObject::connect(&dock, &BufferDockUI::loadBuffer, [&loads](const void*) { ++loads; });
    auto& entries = dock.entries;
    entries.push_back(makeEntry(260126, 10, 20, {{QStringLiteral("A"), 1}}));
    entries.push_back(makeEntry(260125, 10, 0, {{QStringLiteral("B"), 1}}));
    dock.execShowBuffs_();
    ASSERT_EQ(dock.lsw_buffs->count(), 2);
    EXPECT_EQ(dock.lsw_buffs->item(1)->data(Qt::UserRole).toString(), entries.back().folder);
    // A row is selected before the refresh, so the load below would have an entry to pass on if
    // the row outlived it.
    dock.lsw_buffs->setCurrentRow(1);
    // Rows and entries go at once, before the scan has answered. Between this call and the answer
    // a click on load finds no row and emits nothing.
    dock.refreshEntries();
    EXPECT_EQ(dock.lsw_buffs->count(), 0);
    dock.execClickLoad_();
    EXPECT_EQ(loads, 0);
    // The rescan of the empty folder comes back with no rows.
    waitForRescan();
    EXPECT_EQ(dock.lsw_buffs->count(), 0);
    dock.execClickLoad_();
    EXPECT_EQ(loads, 0);
    BufferSettings::instance().dir.clear();
    gf_publishSettings();
}

} // namespace

// The rows stay usable while the cache cleans itself (after a slicing run, from the Edit menu):
// the cleaning rebuilds the manager's list on its thread, never the dock's.
TEST_F(DockedTool, RowsOutliveACleaningRunThatDeletesTheirJobs)
{
    QTemporaryDir buffer;
    BufferSettings::instance().dir = buffer.path();
    gf_publishSettings();
    // Two job folders without info or size: listed, and deleted by the cleaning as empty.
    for (const char* name : {"260126100000", "260125100000"})
        ASSERT_TRUE(QDir(buffer.path()).mkdir(QLatin1String(name)));
    BufferDockUI dock;
    dock.refreshEntries();
    waitForRescan();
    ASSERT_EQ(dock.lsw_buffs->count(), 2);
    // The cleaning run deletes both folders while the dock still shows their rows. From here on
    // the rows describe jobs that are no longer on disk and can rely only on the dock's own
    // entries.
    ASSERT_TRUE(BuffersManager::instance()->start(false));
    BuffersManager::instance()->waitForRun();
    EXPECT_FALSE(QFileInfo::exists(buffer.path() + QStringLiteral("/260126100000")));
    // The pointer is not reset between the rows, so it is the folder comparison at the end of the
    // loop that tells the second load from the first.
    const void* loaded = nullptr;
    QObject::connect(&dock, &BufferDockUI::loadBuffer, [&loaded](const void* p) { loaded = p; });
    for (int row = 0; row < 2; ++row) {
        auto* item = qobject_cast<BuffItemDockUI*>(dock.lsw_buffs->itemWidget(dock.lsw_buffs->item(row)));
        ASSERT_NE(item, nullptr);
        // An empty job: the details show nothing (and read only the dock's own entry).
        item->btn_info->click();
        EXPECT_TRUE(BuffItemDockUI::infoText(*item->entry()).isEmpty());
        dock.lsw_buffs->setCurrentRow(row);
        dock.btn_load->click();
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(static_cast<const SliceBufferEntry*>(loaded)->folder, dock.lsw_buffs->item(row)->data(Qt::UserRole).toString());
    }
    BufferSettings::instance().dir.clear();
    gf_publishSettings();
}
