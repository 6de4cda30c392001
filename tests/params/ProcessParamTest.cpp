/*
 * Checks the text form of a parameter set and of the records inside it. The common path sets
 * fields in memory, writes them as key=value lines with textOf, reads those into a second object
 * with readText and compares the two texts. A golden text fixes what both a newly constructed set
 * and a reset one must write. A table of odd inputs pins how single fields react to missing,
 * malformed or too large values. Copying, the two-column row form and key counts are checked on
 * top of that.
 */
#include "params/ProcessParam.h"

#include "ParamTexts.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using bvk::ProcessParam;

namespace {

// LAM_TEST_DATA has to be a string literal, because the path is built by joining adjacent literals
// at compile time. The open is checked with EXPECT since the ASSERT macros need a function
// returning void; if the file is missing, the failure is recorded and the comparison goes on with
// empty bytes.
QByteArray goldenReset()
{
    QFile file(QStringLiteral(LAM_TEST_DATA "/params/slice_plan_reset.cfg"));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The pointers lead into p itself, so they are valid only while p lives. Plans of different types
// are seen through their common base here, which lets one loop check the mask fields they share.
std::vector<ScanPlan*> plansOf(ProcessParam& p)
{
    return {&p.init, &p.nrml, &p.sprt, &p.upsk, &p.dwsk};
}

} // namespace

TEST(ProcessParam, ResetTextMatchesGolden)
{
    ProcessParam p;
    expectSameLines(goldenReset(), textOf(p));
    // The record counts in KeyCountsAndNames explain this number: 38 + 50 + 43 + 2 * 48 + 32 + 10
    // = 269, which leaves four keys for the set itself. Adding a key to a record changes both
    // places.
    EXPECT_EQ(keyCount(p), 273);
}

TEST(ProcessParam, WriteReadWriteKeepsText)
{
    ProcessParam p;
    // Non-ASCII characters, a space, @ and & are mixed so that a loss in the name's text form
    // shows up when q.name is compared.
    p.name = QString::fromUtf8("标准 1@PA12&100");
    p.projectFlag = 1;
    p.date = 20260102;
    p.slic.scale[0] = 1.002f;
    p.slic.scale[1] = 0.998f;
    p.slic.scale[2] = 1.5f;
    p.slic.liwgt.hole[0] = 1200;
    p.slic.liwgt.hole[2] = -3;
    // 65535 does not fit a signed 16-bit integer and would come back as -1 if it passed through
    // one; 40000 below probes the same for split.
    p.slic.erase = 65535;
    p.slic.keep_ccw = -1;
    p.slic.piece = false;
    p.init.fill.aglist = {0.f, 67.5f, 135.f};
    p.nrml.fill.split = 40000;
    p.nrml.shell.laser.power = 275.5f;
    p.sprt.noskn = true;
    p.upsk.fill.angle = 12.345f;
    p.dwsk.begdir = 2;
    p.scrp.size[1] = 4000;
    p.scrp.wave = 3;
    p.init_layer = -3;
    const QByteArray first = textOf(p);

    ProcessParam q;
    readText(q, first);
    // Equal texts cover all written keys at once but only show that the second write repeats the
    // first. The field checks after it confirm that values really arrived in q.
    expectSameLines(first, textOf(q));
    EXPECT_EQ(q.name, p.name);
    EXPECT_EQ(q.init.fill.aglist, p.init.fill.aglist);
    EXPECT_EQ(q.slic.erase, 65535);

    const QByteArray reset = textOf(ProcessParam());
    ProcessParam r;
    readText(r, reset);
    expectSameLines(reset, textOf(r));
}

TEST(ProcessParam, PrefixIsPutBeforeEveryKey)
{
    const QByteArray text = textOf(ProcessParam(), "job_");
    // Splitting text that ends in a newline yields an empty last piece, so empty pieces are let
    // through.
    for (const QByteArray& line : text.split('\n')) {
        EXPECT_TRUE(line.isEmpty() || line.startsWith("job_")) << line.toStdString();
    }
    // The leading newline ties the match to the start of a line; without it a longer key with the
    // same ending would also match.
    EXPECT_TRUE(text.contains("\njob_nrml_shell_power=100\n"));
    EXPECT_TRUE(text.contains("\njob_init_layer=5\n"));
}

TEST(ProcessParam, EdgeReads)
{
    // A case prepares a new set with before, reads text into it and asks holds about the result.
    // std::function is needed because the lambdas have different types.
    struct Case {
        const char* text;
        std::function<void(ProcessParam&)> before;
        std::function<bool(const ProcessParam&)> holds;
    };
    const auto none = [](ProcessParam&) {};
    // A new set has scale 1,1,1, which hides how zeros are filled in. Starting from zeros, reading
    // 2 gives 2,2,1: Y follows X and Z falls back to 1. A zero X also pulls Y along, so 0,1,1 ends
    // as 0,0,1.
    const auto zeroScale = [](ProcessParam& p) { std::fill(std::begin(p.slic.scale), std::end(p.slic.scale), 0.f); };
    // A zero X size ends as 5000 and a zero Y takes the X value: 3000 read over zeros gives
    // 3000,3000, while 0,7 gives 5000,7.
    const auto zeroSize = [](ProcessParam& p) { p.scrp.size[0] = p.scrp.size[1] = 0; };
    const auto scaleIs = [](float x, float y, float z) {
        return [=](const ProcessParam& p) { return p.slic.scale[0] == x && p.slic.scale[1] == y && p.slic.scale[2] == z; };
    };
    const auto sizeIs = [](int x, int y) {
        return [=](const ProcessParam& p) { return p.scrp.size[0] == x && p.scrp.size[1] == y; };
    };
    // Integers too large for their field wrap instead of clamping: 70000 - 65536 = 4464, 300 - 256
    // = 44, 65537 becomes 1, and 4294967296 has 32 zero low bits, so the flag reads false. Text
    // that is no number leaves the default, while 2.5mm yields its leading 2.5. An empty element
    // in an angle list is skipped, and a fourth value for a list of three is ignored.
    const Case cases[] = {
        {"slic_scale=2", none, scaleIs(2, 1, 1)},
        {"slic_scale=2", zeroScale, scaleIs(2, 2, 1)},
        {"slic_scale=0,1,1", none, scaleIs(0, 0, 1)},
        {"slic_scale=", zeroScale, scaleIs(0, 0, 1)},
        {"scrp_size=0,0", none, sizeIs(5000, 5000)},
        {"scrp_size=3000", zeroSize, sizeIs(3000, 3000)},
        {"scrp_size=0,7", none, sizeIs(5000, 7)},
        {"init_layer=abc", none, [](const ProcessParam& p) { return p.init_layer == 5; }},
        {"other=1", none, [](const ProcessParam& p) { return p.init_layer == 5; }},
        {"init_layer=-3", none, [](const ProcessParam& p) { return p.init_layer == -3; }},
        {"slic_outin=70000", none, [](const ProcessParam& p) { return p.slic.outin == 4464; }},
        {"slic_piece=2", none, [](const ProcessParam& p) { return p.slic.piece; }},
        {"slic_piece=4294967296", none, [](const ProcessParam& p) { return !p.slic.piece; }},
        {"slic_area=abc", none, [](const ProcessParam& p) { return p.slic.area == 0.02f; }},
        {"slic_area=2.5mm", none, [](const ProcessParam& p) { return p.slic.area == 2.5f; }},
        {"slic_block=", none, [](const ProcessParam& p) { return p.slic.block == 50000; }},
        {"slic_stit_step=300", none, [](const ProcessParam& p) { return p.slic.stit_step == 44; }},
        {"init_fill_aglist=0,90,,45", none,
         [](const ProcessParam& p) { return p.init.fill.aglist == std::vector<float>{0.f, 90.f, 45.f}; }},
        {"init_fill_split=65537", none, [](const ProcessParam& p) { return p.init.fill.split == 1; }},
        {"sprt_freq=abc", none, [](const ProcessParam& p) { return p.sprt.freq == 2; }},
        {"upsk_length=abc", none, [](const ProcessParam& p) { return p.upsk.length == 2.f; }},
        {"nrml_whole_cntr=1", none, [](const ProcessParam& p) { return !p.nrml.whole_cntr; }},
        {"dwsk_mask_first_cntr=-2", none, [](const ProcessParam& p) { return p.dwsk.mask.first_cntr == -2; }},
        {"nrml_shell_power=350", none, [](const ProcessParam& p) { return p.nrml.shell.laser.power == 350.f; }},
        {"slic_liwgt_hole=5,6,7,8", none,
         [](const ProcessParam& p) { return p.slic.liwgt.hole[0] == 5 && p.slic.liwgt.hole[2] == 7; }},
    };
    // Each case gets its own set, so no value leaks into the next one. The text is printed on
    // failure, but slic_scale=2 occurs twice and is told apart only by its starting state.
    for (const Case& c : cases) {
        ProcessParam p;
        c.before(p);
        readText(p, c.text);
        EXPECT_TRUE(c.holds(p)) << c.text;
    }
}

TEST(ProcessParam, EmptyListReadsReplaceTheAngleList)
{
    ProcessParam p;
    p.init.fill.aglist = {1.f, 2.f};
    // Unlike the fixed lists, where an empty value keeps what they hold, a list of variable length
    // is emptied by it. Otherwise a saved empty list could not be read back over a filled one.
    readText(p, "init_fill_aglist=");
    EXPECT_TRUE(p.init.fill.aglist.empty());

    p.init.fill.aglist = {0.f, 67.5f};
    EXPECT_TRUE(textOf(p).contains("\ninit_fill_aglist=0,67.5\n"));
}

TEST(ProcessParam, ResetDefaults)
{
    ProcessParam p;
    p.name = QStringLiteral("x@y&1");
    p.date = 20250505;
    p.projectFlag = 1;
    p.slic.liwgt.hole[1] = 9;
    p.scrp.size[0] = 1234;
    p.slic.scale[2] = 3.f;
    p.nrml.fill.aglist = {5.f};
    p.nrml.mask.first_cntr = 3;
    // The fields changed above include plain values, fixed lists and an angle list, since a reset
    // has to treat these kinds differently.
    p.resetDefaults();
    EXPECT_TRUE(p.name.isEmpty());
    EXPECT_EQ(p.date, 0);
    EXPECT_EQ(p.projectFlag, 0);
    // Empty list values assign nothing, so the reset empties the fixed lists first: a used set
    // comes back as a new one.
    EXPECT_EQ(p.slic.liwgt.hole[1], 0);
    EXPECT_EQ(p.scrp.size[0], 5000);
    EXPECT_EQ(p.scrp.size[1], 5000);
    EXPECT_EQ(p.slic.scale[2], 1.f);
    EXPECT_TRUE(p.nrml.fill.aglist.empty());
    for (ScanPlan* plan : plansOf(p)) {
        EXPECT_EQ(plan->mask.first_cntr, 1);
        EXPECT_TRUE(plan->mask.smpl_vert);
    }

    expectSameLines(goldenReset(), textOf(p));

    // A missing key is not the same as a reset: reading an empty text leaves these flags false,
    // although resetDefaults turns smpl_vert on.
    ProcessParam q;
    readText(q, "");
    for (ScanPlan* plan : plansOf(q))
        EXPECT_FALSE(plan->mask.smpl_vert);
    EXPECT_FALSE(q.slic.piece);
}

TEST(ProcessParam, CopyFrom)
{
    ProcessParam source;
    source.name = QStringLiteral("S@M&50");
    source.date = 20260101;
    source.init.fill.aglist = {10.f, 20.f};
    source.upsk.fill.aglist = {30.f};
    source.slic.liwgt.thick = 700;
    source.scrp.mode = 2;
    source.nrml.shell.thick = 400;
    source.sprt.solid = true;
    source.init_layer = 9;

    ProcessParam target;
    ASSERT_TRUE(target.copyFrom(&source));
    expectSameLines(textOf(source), textOf(target));
    // One source list grows and the other is cleared after the copy. The target must still hold
    // two and one angles, which proves that it shares no list with the source.
    source.init.fill.aglist.push_back(99.f);
    source.upsk.fill.aglist.clear();
    EXPECT_EQ(target.init.fill.aglist.size(), 2u);
    EXPECT_EQ(target.upsk.fill.aglist.size(), 1u);

    // The text is taken before the refused copies, so that a copy which fails after changing part
    // of the target is noticed.
    const QByteArray before = textOf(target);
    bvk::Parameter device(PrintDevice);
    EXPECT_FALSE(target.copyFrom(&device));
    // A plain set that only carries the slice-plan id has no plan to copy.
    bvk::Parameter plainPlan(SlicePlan);
    plainPlan.name = QStringLiteral("plain");
    EXPECT_FALSE(target.copyFrom(&plainPlan));
    EXPECT_FALSE(target.copyFrom(nullptr));
    EXPECT_EQ(before, textOf(target));
}

TEST(ProcessParam, RowRoundTrip)
{
    ProcessParam p;
    p.name = QStringLiteral("Std@PA12&100");
    p.slic.outin = 70;
    std::vector<std::string> row(2);
    p.saveRow(row);
    EXPECT_EQ(row[0], "std@pa12&100");

    ProcessParam q;
    EXPECT_EQ(q.loadRow(row), "std@pa12&100");
    // The row key is lower case, so the original spelling can only come back from the
    // configuration text in the second column.
    EXPECT_EQ(q.name, p.name);
    EXPECT_EQ(q.slic.outin, 70);
}

TEST(SliceSection, Defaults)
{
    SliceSection fresh;
    SliceSection reset;
    reset.resetDefaults();
    EXPECT_EQ(reset.outin, 0);
    EXPECT_EQ(reset.inout, 0);
    // These two fields are the ones in which a reset section may differ from a new one. Taking
    // them over makes the remaining text comparable.
    reset.outin = fresh.outin;
    reset.inout = fresh.inout;
    EXPECT_EQ(textOf(reset), textOf(fresh));

    SliceSection set;
    set.setDefaults();
    EXPECT_EQ(textOf(set), textOf(fresh));
    EXPECT_TRUE(set.piece);

    SliceSection copy;
    set.liwgt.dist = 123;
    set.scale[1] = 2.f;
    copy.copyFrom(set);
    EXPECT_EQ(textOf(copy), textOf(set));
}

// A record made by its constructor is the record read from an empty text.
TEST(ScanPlanRecords, ConstructedEqualsReadFromEmpty)
{
    const auto check = [](auto fresh, bool fixedLists, const char* what) {
        decltype(fresh) read;
        // Start from other values so that reading has to set every field; fixed lists
        // keep what they hold when their value is empty, so they start as constructed.
        if (!fixedLists) {
            KeyValueConfig odd;
            // Putting a 7 in front of each value changes them all: 0 becomes 70, 100 becomes 7100
            // and an empty value becomes 7. A field that the later empty read forgets to set then
            // keeps its odd value and fails.
            QByteArray text = textOf(fresh).replace('=', "=7");
            odd.parse(text);
            read.readConfig(odd, std::string());
        }
        readText(read, "");
        SCOPED_TRACE(what);
        expectSameLines(textOf(fresh), textOf(read));
    };
    check(FillPlan(), false, "fill");
    check(MaskPlan(), false, "mask");
    check(LaserScanItem(), false, "item");
    check(ScanPlan(), false, "scan");
    check(ShellPlan(), false, "shell");
    check(NormalPlan(), false, "normal");
    check(SupportPlan(), false, "support");
    check(SkinPlan(), false, "skin");
    check(LightweightGrid(), true, "grid");
    check(ScrapSection(), true, "scrap");
}

TEST(ScanPlanRecords, KeyCountsAndNames)
{
    // Exact counts make an added or lost key fail here. The 38 keys of a ScanPlan take in 17 for
    // fill and 6 for the mask; a NormalPlan has 12 more, eight of them the shell keys listed in
    // the next test.
    EXPECT_EQ(keyCount(FillPlan()), 17);
    EXPECT_EQ(keyCount(MaskPlan()), 6);
    EXPECT_EQ(keyCount(LaserScanItem()), 5);
    EXPECT_EQ(keyCount(ScanPlan()), 38);
    EXPECT_EQ(keyCount(NormalPlan()), 50);
    EXPECT_EQ(keyCount(SupportPlan()), 43);
    EXPECT_EQ(keyCount(SkinPlan()), 48);
    EXPECT_EQ(keyCount(SliceSection()), 32);
    EXPECT_EQ(keyCount(ScrapSection()), 10);

    const QByteArray text = textOf(ProcessParam());
    for (const char* key : {"init_fill_aglist=", "init_mask_first_cntr=", "init_hatch_power=", "nrml_shell_thick=",
                            "sprt_noskn=", "dwsk_begdir=", "slic_liwgt_thick=", "upsk_refer=", "scrp_size="})
        EXPECT_TRUE(text.contains(QByteArray("\n") + key)) << key;
}

TEST(ScanPlanRecords, ShellKeysAlwaysWritten)
{
    NormalPlan plan;
    plan.shell.thick = 0;
    plan.shell.laser.speed = 800.f;
    const QByteArray text = textOf(plan, "nrml_");
    // The block is searched as one piece, so the order of the eight keys is checked too. A
    // thickness of 0 must not drop the shell keys, or the other shell values would be lost on
    // saving.
    EXPECT_TRUE(text.contains("nrml_shell_power=100\nnrml_shell_speed=800\nnrml_shell_ringx=0\n"
                              "nrml_shell_repeat=1\nnrml_shell_skyw=0\nnrml_shell_thick=0\n"
                              "nrml_shell_ovlap=0\nnrml_shell_freq=0\n"));
}

TEST(ScanPlanRecords, AssignCopiesLists)
{
    ScanPlan source;
    source.fill.aglist = {1.f, 2.f};
    source.outer.power = 55.f;
    ScanPlan copy;
    copy.assign(source);
    source.fill.aglist[0] = 9.f;
    EXPECT_EQ(copy.fill.aglist, (std::vector<float>{1.f, 2.f}));
    EXPECT_EQ(copy.outer.power, 55.f);

    SkinPlan skin;
    skin.fill.aglist = {3.f};
    skin.area = 0.5f;
    // The copy has to carry both the nested angle list and area, so an assign that handled only
    // part of the record would fail.
    SkinPlan skinCopy;
    skinCopy.assign(skin);
    skin.fill.aglist.clear();
    EXPECT_EQ(skinCopy.fill.aglist, std::vector<float>{3.f});
    EXPECT_EQ(skinCopy.area, 0.5f);
}
