// The operation base: which signals reach which operation, the shared state it resets, the pick
// record, the matrix helpers and the execute pattern's job start.

#include "foundation/BusyWait.h"
#include "foundation/TaskRunners.h"
#include "foundation/TsanHints.h"
#include "geometry/Math3D.h"
#include "operations/ArrayPart3D.h"
#include "operations/ClipPart3D.h"
#include "operations/CountPart3D.h"
#include "operations/OperationDispatch.h"
#include "operations/Transform3D.h"
#include "scene/MeshData3D.h"
#include "tests/operations/OperationFixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

using bvk::Function3D;
using bvk::OperationState;
using bvk::PickRecord;

namespace {

// The job's entry and the GUI thread's clears go into one log; Qt's queue orders them, which the
// race checker does not see, so they are written under a lock it does.
void appendLog(std::vector<std::string>& log, const char* entry)
{
    // One lock serves every log passed in. It is built on the first call, and C++ makes that
    // initialisation of a local static thread-safe, so the job and the GUI thread may both arrive
    // first.
    static QMutex lock;
    bvk::MutexGuard guard(lock);
    log.push_back(entry);
}

class ProbeOp : public Function3D
{
public:
    int partsCalls = 0;
    int faceCalls = 0;
    int hoverCalls = 0;
    int clearCalls = 0;
    int rectCalls = 0;
    bool lastAppend = false;
    bool multi = false;
    // Not owned and optional. A job and its queued clears may still write to it, so the vector has
    // to live until waitForJobs has returned.
    std::vector<std::string>* log = nullptr;

    ProbeOp(int type, int flags) : Function3D(type, flags, nullptr) {}

    void updateParts() override { ++partsCalls; }
    void updateFaces(bool) override { ++faceCalls; }
    void updateHover(bool) override { ++hoverCalls; }
    bool isMultiSelect() override { return multi; }
    void clear() override
    {
        ++clearCalls;
        if (log)
            appendLog(*log, "clear");
        // The base version still runs after the count, so a probe resets the shared state as an
        // operation without its own clear would.
        Function3D::clear();
    }
    void beginRectPick(bool append) override { lastAppend = append; }
    // The camera is ignored, which lets tests pass nullptr. The fixed true becomes the result that
    // finishRectPick and releaseButton hand back.
    bool pickInRect(bvk::CameraGL*) override
    {
        ++rectCalls;
        return true;
    }
};

enum Signal { Select, Added, Deleted, Clicked, Hovered };

// Emits on the Layout3D singleton. The argument of partsChanged tells the two cases apart: true
// stands for a deletion, false for an addition. Callers read the counters straight afterwards, so
// the slots must run within the emit.
void emitSignal(Signal s)
{
    bvk::Layout3D* layout = bvk::Layout3D::instance();
    switch (s) {
    case Select: emit layout->selectChanged(); break;
    case Added: emit layout->partsChanged(false); break;
    case Deleted: emit layout->partsChanged(true); break;
    case Clicked: emit layout->faceClicked(true); break;
    case Hovered: emit layout->faceHovered(true); break;
    }
}

// Compares element by element with an absolute tolerance. A tolerance of 0 asks for equal values,
// where 0 and -0 still count as equal.
bool near(const float a[16], const float b[16], float tol)
{
    for (int i = 0; i < 16; ++i) {
        if (std::fabs(a[i] - b[i]) > tol)
            return false;
    }
    return true;
}

const float kI[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

} // namespace

class Function3DTest : public OperationTest
{
};

TEST_F(Function3DTest, SlotsRunOnlyForTheCurrentTypeAndTheirFlags)
{
    struct Row {
        int flags;
        int current; // the current id while the signal arrives; the probe has id 7
        Signal signal;
        int parts, faces, hovers, clears;
    };
    // Flag 1 lets a selection through to updateParts, 2 a click to updateFaces, 4 a hover to
    // updateHover, and each needs the probe's id to be current: {7, 0, Hovered} has all three
    // flags and still gets nothing. A deletion needs no flag, only the id, as {0, 7, Deleted}
    // clears and {7, 3, Deleted} does not. An addition reaches no hook.
    const Row rows[] = {
        {1, 7, Select, 1, 0, 0, 0},  {1, 0, Select, 0, 0, 0, 0},  {1, 3, Select, 0, 0, 0, 0},
        {0, 7, Select, 0, 0, 0, 0},  {2, 7, Clicked, 0, 1, 0, 0}, {1, 7, Clicked, 0, 0, 0, 0},
        {4, 7, Hovered, 0, 0, 1, 0}, {2, 7, Hovered, 0, 0, 0, 0}, {7, 0, Hovered, 0, 0, 0, 0},
        {7, 7, Added, 0, 0, 0, 0},   {0, 7, Added, 0, 0, 0, 0},   {0, 7, Deleted, 0, 0, 0, 1},
        {7, 7, Deleted, 0, 0, 0, 1}, {7, 3, Deleted, 0, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "flags " << row.flags << " current " << row.current << " signal "
                                        << row.signal);
        // A new probe for each row, so the counters start at zero and hold the effect of one
        // signal.
        ProbeOp probe(7, row.flags);
        // Set directly and not through activate, whose own selection handling could add calls to
        // the counts.
        bvk::currentOperationType = row.current;
        emitSignal(row.signal);
        EXPECT_EQ(probe.partsCalls, row.parts);
        EXPECT_EQ(probe.faceCalls, row.faces);
        EXPECT_EQ(probe.hoverCalls, row.hovers);
        EXPECT_EQ(probe.clearCalls, row.clears);
    }
}

TEST_F(Function3DTest, OperationsSharingAnIdReactTogether)
{
    ProbeOp flat(bvk::FUNC_PACKING, 0);
    ProbeOp nest(bvk::FUNC_PACKING, 0);
    // Only nest becomes the current operation, but the dispatch compares type ids and not the
    // current pointer, so flat is cleared by the same deletion.
    nest.activate();
    EXPECT_EQ(OperationState::instance().current, &nest);
    emitSignal(Deleted);
    EXPECT_EQ(flat.clearCalls, 1);
    EXPECT_EQ(nest.clearCalls, 1);
}

TEST_F(Function3DTest, CountFollowsTheSelectionWhileNoOperationIsCurrent)
{
    bvk::CountPart3D* count = bvk::CountPart3D::instance();
    count->mode = 2;
    QSignalSpy data(count, &bvk::CountPart3D::syncData);
    Part3D* a = add(10, 0, "a.stl");
    PartsManager::setSelected(a->id, true);
    bvk::currentOperationType = 0;
    emitSignal(Select);
    EXPECT_EQ(data.count(), 1);
    EXPECT_EQ(OperationState::instance().pickedPart, a);
    // Another operation is current now, so the next selection change must pass the count by. The
    // spy adds up over the whole test, which is why its count stays at 1.
    bvk::currentOperationType = bvk::FUNC_TRANSFORM;
    emitSignal(Select);
    EXPECT_EQ(data.count(), 1);
    // Cleared on deletion while no operation is current.
    bvk::currentOperationType = 0;
    emitSignal(Deleted);
    EXPECT_EQ(OperationState::instance().pickedPart, nullptr);
    // The count operation is a singleton that outlives this test, so the mode is put back for the
    // tests after it.
    count->mode = 0;
}

TEST_F(Function3DTest, TitlesFollowTheTable)
{
    struct Row {
        int type;
        const char* shortTitle;
        const char* fullTitle;
    };
    // Ids with no entry, whether below, between or above the named ones or negative, give two
    // empty strings and not a null or a neighbour's title.
    const Row rows[] = {
        {0, "", ""},           {1, "", ""},           {2, "支撑", "处理支撑"}, {3, "排样", "自动排样"},
        {16, "", ""},          {17, "支架", "支架处理"}, {20, "抽壳", "等距抽壳"}, {21, "过滤", "过滤尖角"},
        {22, "合并", "拓扑合并"}, {23, "", ""},          {-1, "", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Function3D::shortTitle(row.type), QString::fromUtf8(row.shortTitle)) << row.type;
        EXPECT_EQ(Function3D::fullTitle(row.type), QString::fromUtf8(row.fullTitle)) << row.type;
    }
}

TEST_F(Function3DTest, BeginFunctionResetsTheSharedStateButKeepsPickOnClick)
{
    bvk::FacePick3D& pick = bvk::FacePick3D::instance();
    // Every field gets a value that differs from its reset value first, otherwise the checks after
    // beginFunction would pass without any reset.
    pick.filter = 1;
    pick.part = 10001;
    pick.face = 3;
    pick.edgeA = 1;
    pick.hit = {1, 2, 3};
    GlSettings::instance().clipPlane[3] = -4;
    ViewState& view = ViewState::instance();
    view.multiSelect = 0;
    view.pickCursor = 1;
    view.faceEvents = 1;
    view.facePick = 1;
    view.edgePick = 1;
    Part3D* a = add(10, 0, "a.stl");
    a->colorMode = 2;

    Function3D::beginFunction(bvk::FUNC_CLIP);
    EXPECT_EQ(OperationState::instance().currentType, bvk::FUNC_CLIP);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_CLIP);
    EXPECT_EQ(pick.filter, 4);
    // The empty pick is part 0, face -1, edgeA 255 and a huge hit.x. Zero would not do for a face
    // or a corner, since both are counted from 0.
    EXPECT_EQ(pick.part, 0);
    EXPECT_EQ(pick.face, -1);
    EXPECT_EQ(pick.edgeA, 255);
    EXPECT_GT(pick.hit.x, 1e20f);
    EXPECT_EQ(GlSettings::instance().clipPlane[3], 1.0);
    EXPECT_EQ(a->colorMode, 0);
    EXPECT_EQ(view.multiSelect, 1);
    EXPECT_EQ(view.pickCursor, 0);
    EXPECT_EQ(view.faceEvents, 0);
    EXPECT_EQ(view.edgePick, 0);
    // The one view flag that survives: it was set to 1 above like faceEvents and edgePick, which
    // both went to 0.
    EXPECT_EQ(view.facePick, 1);

    // Attached only after beginFunction, so the single repaint counted below comes from
    // endFunction.
    QSignalSpy repaint(doc, &Layout3D::updateGL);
    Function3D::endFunction();
    EXPECT_EQ(bvk::currentOperationType, 0);
    EXPECT_EQ(repaint.count(), 1);
}

TEST_F(Function3DTest, SetAngleStoresTheCosineAndTurnsFacePickingOn)
{
    OperationState& state = OperationState::instance();
    EXPECT_EQ(state.growCos, 0.0f);
    ProbeOp op(9, 0);
    // Angles are in degrees and kept along with their cosine: 0 gives 1 and 60 gives 0.5. A larger
    // angle therefore means a smaller growCos.
    op.setAngle(0);
    EXPECT_EQ(state.growCos, 1.0f);
    EXPECT_EQ(ViewState::instance().faceEvents, 1);
    op.setAngle(60);
    EXPECT_NEAR(state.growCos, 0.5f, 1e-6f);
    EXPECT_EQ(state.growAngle, 60.0f);
}

TEST_F(Function3DTest, ActivatingASingleSelectOperationKeepsTheFirstPart)
{
    for (const bool autoJob : {false, true}) {
        SCOPED_TRACE(autoJob);
        // Drops the records of the previous round. Pointers to them end here, and each round takes
        // new ones from add.
        PartsManager::parts().clear();
        Part3D* a = add(10, 0, "a.stl");
        Part3D* b = add(10, 20, "b.stl");
        Part3D* c = add(10, 40, "c.stl");
        selectOnly({a, b, c});
        DentSettings::instance().auto_job = autoJob;
        ProbeOp op(8, 1);
        // Attached after selectOnly, so only signals sent by activate are counted.
        QSignalSpy selection(doc, &Layout3D::selectChanged);
        op.activate();
        EXPECT_EQ(OperationState::instance().current, &op);
        EXPECT_EQ(ViewState::instance().multiSelect, 0);
        EXPECT_TRUE(a->slct);
        // Without auto_job, activation cuts the selection a, b, c down to a and announces it,
        // which reaches updateParts through flag 1. With auto_job all three stay selected and no
        // signal is sent.
        EXPECT_EQ(bool(b->slct), autoJob);
        EXPECT_EQ(bool(c->slct), autoJob);
        EXPECT_EQ(selection.isEmpty(), autoJob);
        if (!autoJob)
            EXPECT_GE(op.partsCalls, 1);
    }
    // The settings object is shared by all tests, so the last round's true must not stay behind.
    DentSettings::instance().auto_job = false;
}

TEST_F(Function3DTest, MultiSelectOperationKeepsTheSelection)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    selectOnly({a, b});
    ProbeOp op(8, 1);
    // The answer of isMultiSelect is read during activate, so it has to be set before that call.
    op.multi = true;
    op.activate();
    EXPECT_EQ(ViewState::instance().multiSelect, 1);
    EXPECT_TRUE(a->slct);
    EXPECT_TRUE(b->slct);
}

TEST_F(Function3DTest, RubberBandReachesTheOperationOnlyWithoutMultiSelect)
{
    ProbeOp op(12, 0);
    op.activate();
    const QRect band(10, 10, 30, 20);
    ViewState::instance().multiSelect = 0;
    // One release runs the whole path: beginRectPick stores the append flag, the band becomes
    // pickRect, and pickInRect is called once and uses up rectPending.
    EXPECT_TRUE(bvk::OperationDispatch::releaseButton(nullptr, QPoint(40, 30), &band, true));
    EXPECT_TRUE(op.lastAppend);
    EXPECT_EQ(op.rectCalls, 1);
    EXPECT_EQ(OperationState::instance().pickRect, band);
    EXPECT_FALSE(OperationState::instance().rectPending);
    // Consumed: a second finish finds nothing pending.
    EXPECT_FALSE(op.finishRectPick(nullptr));
    EXPECT_EQ(op.rectCalls, 1);
    // No band: nothing for the operation.
    EXPECT_FALSE(bvk::OperationDispatch::releaseButton(nullptr, QPoint(40, 30), nullptr, false));
    EXPECT_EQ(op.rectCalls, 1);
}

TEST_F(Function3DTest, PickSelectedPartFillsTheSlot)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    Part3D* slot = nullptr;
    PartsManager::setSelected(0, false);
    // The result tells the cases apart: 0 for nothing selected, the second argument (1 or 2 here)
    // otherwise. The slot is left alone when there is nothing to put in it.
    EXPECT_EQ(gf_pickSelectedPart(slot, 1, nullptr), 0);
    EXPECT_EQ(slot, nullptr);
    selectOnly({b});
    EXPECT_EQ(gf_pickSelectedPart(slot, 1, nullptr), 1);
    EXPECT_EQ(slot, b);
    EXPECT_EQ(b->colorMode, 1);
    Part3D* tool = nullptr;
    // The third argument names a part that is already taken. The selected part b is that one, so
    // tool stays null although the call returns 2.
    EXPECT_EQ(gf_pickSelectedPart(tool, 2, slot), 2);
    EXPECT_EQ(tool, nullptr);
    // Filling an occupied slot hands it over: a replaces b, and b loses the colour mode it was
    // given when it was picked.
    selectOnly({a});
    EXPECT_EQ(gf_pickSelectedPart(slot, 1, nullptr), 1);
    EXPECT_EQ(slot, a);
    EXPECT_EQ(b->colorMode, 0);
}

TEST(MatrixHelpers, RotateOntoTurnsFromOntoTo)
{
    float m[16];
    gf_rotateOnto(m, {0, 0, 1}, {0, 0, 1}, {1, 0, 0});
    EXPECT_TRUE(near(m, kI, 0));
    // Opposite directions have a zero cross product and so define no axis. The third vector
    // supplies it: half a turn about x negates y and z.
    gf_rotateOnto(m, {0, 0, 1}, {0, 0, -1}, {1, 0, 0});
    const float halfTurnX[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
    EXPECT_TRUE(near(m, halfTurnX, 1e-6f));

    // A fixed seed, so a failing index can be run again.
    std::mt19937 random(66);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    auto unit = [&] {
        // Three normally distributed coordinates scaled to length 1 spread evenly over the sphere,
        // while uniform coordinates would favour the corners of a cube.
        bvk::Point<3, float> p(normal(random), normal(random), normal(random));
        p.normalize(1.0f);
        return p;
    };
    for (int i = 0; i < 200; ++i) {
        const bvk::Point<3, float> from = unit();
        const bvk::Point<3, float> to = unit();
        // A half-turn axis perpendicular to from.
        bvk::Point<3, float> axis = gf_cross3f(from, unit());
        // The cross product of two unit vectors is shorter than 1 unless they are perpendicular,
        // so it is brought to unit length before it serves as an axis.
        axis.normalize(1.0f);
        gf_rotateOnto(m, from, to, axis);
        const bvk::Point<3, float> got = gf_transformPoint4(m, from);
        EXPECT_NEAR(got.x, to.x, 1e-5f) << i;
        EXPECT_NEAR(got.y, to.y, 1e-5f) << i;
        EXPECT_NEAR(got.z, to.z, 1e-5f) << i;
    }
}

TEST(MatrixHelpers, ScaleAndTranslateDropWhatIsBelowTheirThresholds)
{
    struct Row {
        bvk::Point<3, float> s;
        bool applied;
    };
    // A scale is dropped as a whole in two cases: every factor is within 0.001 of 1, as in
    // {1.0005, 0.9995, 1}, or one factor is smaller than 0.001 in size, as in {2, -0.0009, 2},
    // which would flatten the part. Exactly 0.001 is applied, and so is the mirroring -1.
    const Row scales[] = {
        {{2, 2, 2}, true},         {{1.0005f, 0.9995f, 1}, false}, {{1.002f, 1, 1}, true},
        {{0.0005f, 1, 1}, false},  {{2, -0.0009f, 2}, false},      {{-1, 1, 1}, true},
        {{0.001f, 0.001f, 1}, true},
    };
    for (const Row& row : scales) {
        float m[16];
        std::copy(kI, kI + 16, m);
        // A translation already in the matrix shows the order: the scale acts after it, so a
        // factor of 2 turns 3 into 6.
        m[12] = 3;
        gf_scaleMatrix(m, row.s);
        EXPECT_EQ(!near(m, kI, 0) && (m[0] != 1 || m[5] != 1 || m[10] != 1), row.applied)
            << row.s.x << " " << row.s.y << " " << row.s.z;
        if (row.applied) {
            EXPECT_FLOAT_EQ(m[0], row.s.x);
            EXPECT_FLOAT_EQ(m[12], 3 * row.s.x);
        }
    }
    float m[16];
    std::copy(kI, kI + 16, m);
    gf_translateMatrix(m, {0.0009f, -0.0009f, 0.0005f});
    EXPECT_TRUE(near(m, kI, 0));
    // The z step of 0.001 just reaches the threshold, while the steps of the call before were all
    // under it and left the matrix untouched.
    gf_translateMatrix(m, {0.0009f, 0, 0.001f});
    EXPECT_FLOAT_EQ(m[14], 0.001f);
}

class PickRecordTest : public OperationTest
{
protected:
    Part3D* cube = nullptr;

    void SetUp() override
    {
        OperationTest::SetUp();
        cube = add(10, 0, "cube.stl");
        ASSERT_NE(cube, nullptr);
        bvk::MeshData3D* entry = cube->meshEntry(true);
        ASSERT_NE(entry, nullptr);
        // Kinds 8 and 16 go from the clicked face to its neighbours, so the topology is built
        // before the first pick.
        entry->mesh.rebuildTopology(nullptr);
    }
    // The bottom face 0 of the cube (corners 0, 2, 3), hit inside it, edge from corner 0 to 1.
    void seed(bool withEdge)
    {
        bvk::FacePick3D& pick = bvk::FacePick3D::instance();
        pick.part = cube->id;
        pick.face = 0;
        pick.triangle.v[0] = {0, 0, 0};
        pick.triangle.v[1] = {0, 10, 0};
        pick.triangle.v[2] = {10, 10, 0};
        pick.normal = {0, 0, -1};
        // Inside the triangle, since x is less than y, and away from the face's centre (5, 5), so
        // a record that kept the hit can be told from one that was centred.
        pick.hit = {2, 5, 0};
        // edgeA alone decides whether there is an edge: 255 means none, whatever edgeB holds.
        // Otherwise the edge runs from (0, 0, 0) to (0, 10, 0).
        pick.edgeA = withEdge ? 0 : 255;
        pick.edgeB = 1;
    }
};

TEST_F(PickRecordTest, KindsAndTheirEmptiness)
{
    // Has to come before seed, because beginFunction empties the pick that seed fills in.
    Function3D::beginFunction(bvk::FUNC_MEASURE);
    ProbeOp op(12, 0);
    // With 15 degrees the growth takes in the second, coplanar triangle of the bottom but none of
    // the sides, which stand at 90 degrees. Kinds 8 and 16 therefore end with two faces.
    op.setAngle(15);
    struct Row {
        int kind;
        bool withEdge;
        bool filled;
        size_t faces;
    };
    // Kind 2 needs an edge. Without one the record counts as empty, even though the clicked face
    // is still listed in faces.
    const Row rows[] = {
        {1, false, true, 1}, {2, false, false, 1}, {2, true, true, 1},
        {4, false, true, 1}, {8, false, true, 2},  {16, true, true, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind << " edge " << row.withEdge);
        seed(row.withEdge);
        PickRecord record;
        EXPECT_EQ(record.pick(row.kind, false), row.filled);
        EXPECT_EQ(record.isEmpty(row.kind), !row.filled);
        EXPECT_EQ(record.faces.size(), row.faces);
        if (row.kind == 2 && row.withEdge) {
            // For an edge the point is its middle, (0 + 10) / 2 = 5, and normal holds the
            // direction of the edge, here +y, not that of a face.
            EXPECT_FLOAT_EQ(record.point.y, 5.0f);
            EXPECT_FLOAT_EQ(record.normal.y, 1.0f);
        } else if (row.filled) {
            EXPECT_FLOAT_EQ(record.point.x, 2.0f);
            EXPECT_FLOAT_EQ(record.normal.z, -1.0f);
        }
    }
    // A region centred: the box centre of the bottom face and its outward normal.
    seed(false);
    PickRecord region;
    // With true the point is the centre of the region's box, (5, 5), where false would keep the
    // hit at x = 2.
    ASSERT_TRUE(region.pick(8, true));
    EXPECT_FLOAT_EQ(region.point.x, 5.0f);
    EXPECT_FLOAT_EQ(region.point.y, 5.0f);
    EXPECT_NEAR(region.normal.z, -1.0f, 1e-6f);
    EXPECT_NEAR(region.area(), 100.0f, 1e-3f);

    // A point pick with the hit gone is empty; so is every kind after the part was deleted.
    seed(false);
    bvk::FacePick3D::instance().hit.x = bvk::FacePick3D::kEmpty;
    PickRecord point;
    EXPECT_FALSE(point.pick(1, false));
    // Seeded before the removal because seed reads cube->id, and cube must not be used once the
    // part is gone. The stored id then finds no part, which leaves the record empty with area 0.
    seed(false);
    {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        PartsManager::removePart(cube->id);
    }
    PickRecord gone;
    EXPECT_FALSE(gone.pick(4, false));
    EXPECT_TRUE(gone.isEmpty(4));
    EXPECT_EQ(gone.area(), 0.0f);
}

TEST_F(PickRecordTest, AreaFollowsThePartMatrix)
{
    // The bottom face grows from 10 x 10 to 20 x 30, so its area becomes 600 and not 100. The
    // normal stays at -z because z is not scaled.
    const float scale[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cube->applyMatrix(scale);
    Function3D::beginFunction(bvk::FUNC_MEASURE);
    ProbeOp op(12, 0);
    op.setAngle(15);
    seed(false);
    PickRecord record;
    ASSERT_TRUE(record.pick(16, false));
    EXPECT_NEAR(record.area(), 600.0f, 1e-2f);
    bvk::Primitive<3, 2, float> box;
    bvk::Point<3, float> n;
    gf_facesBoxAndNormal(box, n, *record.mesh, record.matrix, record.faces);
    EXPECT_FLOAT_EQ(box.x1, 20.0f);
    EXPECT_FLOAT_EQ(box.y1, 30.0f);
    EXPECT_NEAR(n.z, -1.0f, 1e-6f);
}

// The execute pattern's job start; run also under LAM_SANITIZE=thread.
class OperationJobTest : public OperationTest
{
};

TEST_F(OperationJobTest, RefusedStartClearsTheBusyFlagAndOpensNoProgress)
{
    std::atomic<bool> release{false};
    // Occupies the background job slot until release is set, so the startJob below is refused. The
    // lambda refers to a local, so the job has to end before this function does.
    ASSERT_TRUE(gf_startBackgroundJob([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    ProbeOp op(14, 0);
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    std::atomic<bool> ran{false};
    const size_t before = PartsManager::historyPaths().size();
    EXPECT_FALSE(op.startJob(
        [&ran] {
            ran = true;
            return true;
        },
        0, true));
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_FALSE(begun);
    // Must come before waitForJobs, which would otherwise wait for a job that never ends.
    release = true;
    waitForJobs();
    // Checked after the first job has ended: a refused job is dropped, not queued to run later.
    EXPECT_FALSE(ran);
    EXPECT_EQ(op.clearCalls, 0);
    EXPECT_EQ(size_t(PartsManager::historyPaths().size()), before);
    ASSERT_GE(messages.count(), 1);
    EXPECT_TRUE(messages.last().at(1).toBool());
}

TEST_F(OperationJobTest, AChangingJobLeavesOneSnapshotAndClearsAfterItsDeletion)
{
    Part3D* a = add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    // Copied because the job deletes the part and b dangles afterwards.
    const int removed = b->id;
    ProbeOp op(14, 0);
    std::vector<std::string> log;
    op.log = &log;
    op.activate();
    OperationState::instance().title = QStringLiteral("拓扑修复");
    QString shown;
    // No context object is given, so the lambda runs in the emitting thread and stays connected
    // until the disconnect below. That must happen before the local shown goes away.
    QObject::connect(hub, &bvk::SynchMP::update, [&shown](QString msg, bool) { shown = msg; });
    const size_t before = PartsManager::historyPaths().size();
    ASSERT_TRUE(op.startJob(
        [removed, &log] {
            appendLog(log, "job");
            Layout3D::instance()->removeParts({removed});
            return true;
        },
        0, true));
    EXPECT_TRUE(begun);
    waitForJobs();
    QObject::disconnect(hub, &bvk::SynchMP::update, nullptr, nullptr);
    EXPECT_EQ(shown, QStringLiteral("正在处理拓扑修复"));
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    // The job returned true, which reports a change, and that adds exactly one entry to the
    // history.
    EXPECT_EQ(size_t(PartsManager::historyPaths().size()), before + 1);
    EXPECT_EQ(PartsManager::findPart(uint16_t(removed)), nullptr);
    EXPECT_NE(PartsManager::findPart(a->id), nullptr);
    // The deletion's execClear_, then the job's own closing clear, both on this thread.
    const std::vector<std::string> expected = {"job", "clear", "clear"};
    EXPECT_EQ(log, expected);
}

// The clear that a deletion queues reaches the GUI thread while its job still runs and changes
// the map; under LAM_SANITIZE=thread this shows a walk of the map without the scene lock.
TEST_F(OperationJobTest, ADeletionsClearWhileItsJobStillChangesTheMapHoldsTheSceneLock)
{
    add(10, 0, "a.stl");
    Part3D* b = add(10, 20, "b.stl");
    const int removed = b->id;
    ProbeOp op(14, 0);
    op.activate();
    std::atomic<bool> cleared{false};
    ASSERT_TRUE(op.startJob(
        [removed, &cleared] {
            Layout3D::instance()->removeParts({removed});
            QElapsedTimer guard;
            guard.start();
            // Keeps the job alive until the GUI thread has seen the clear. The limit of 20 seconds
            // lets a run where no clear arrives fail instead of hang.
            while (!cleared && guard.elapsed() < 20000) {
                std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
                // Adds a group and removes it again, so the map changes in every round but ends up
                // as it was.
                PartsManager::removePart(PartsManager::createGroup(QStringLiteral("g"))->id);
            }
            return true;
        },
        0, true));
    QElapsedTimer guard;
    guard.start();
    // The clear is queued for this thread, so it arrives only while events are processed here. The
    // job cannot end meanwhile, as it waits for cleared.
    while (op.clearCalls == 0 && guard.elapsed() < 20000) {
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    EXPECT_TRUE(gf_backgroundJobActive());
    cleared = true;
    waitForJobs();
    // The deletion's clear, then the job's own.
    EXPECT_EQ(op.clearCalls, 2);
    EXPECT_EQ(PartsManager::findPart(uint16_t(removed)), nullptr);
}

// A job may remove the parts a part list would keep: selection changes that come while it runs
// reach updateParts once, after the job.
TEST_F(OperationJobTest, SelectionChangesDuringAJobReachThePartListOnceAfterIt)
{
    selectOnly({add(10, 0, "a.stl")});
    ProbeOp op(14, bvk::FollowSelection);
    op.activate();
    // Delivers what activation may have queued, so it does not count towards the calls measured
    // from here on.
    QCoreApplication::processEvents();
    const int before = op.partsCalls;
    std::atomic<bool> release{false};
    ASSERT_TRUE(gf_startBackgroundJob([&release] {
        while (!release)
            QThread::msleep(1);
    }));
    emit doc->selectChanged();
    emit doc->selectChanged();
    EXPECT_EQ(op.partsCalls, before);
    release = true;
    waitForJobs();
    // Two signals were held back during the job and are merged into a single call after it.
    EXPECT_EQ(op.partsCalls, before + 1);
    // With no job running the list follows at once again.
    emit doc->selectChanged();
    EXPECT_EQ(op.partsCalls, before + 2);
}

// A panel activated while a job runs lists its parts, and single-select ones pick theirs, only
// after the job: the job may remove them, and the list kept the removed record's address.
TEST_F(OperationJobTest, APanelActivatedDuringAJobListsItsPartsAfterIt)
{
    using Kept = std::function<std::vector<Part3D*>(Function3D*)>;
    // Clip keeps its part in the shared pickedPart, while transform and array have lists of their
    // own, so each panel brings its own way to read what it kept.
    const Kept picked = [](Function3D*) {
        Part3D* p = OperationState::instance().pickedPart;
        return p ? std::vector<Part3D*>{p} : std::vector<Part3D*>{};
    };
    const struct {
        const char* name;
        std::function<Function3D*()> make;
        Kept kept;
        size_t after; // parts kept once the job has ended
    } panels[] = {
        {"transform", [] { return static_cast<Function3D*>(bvk::Transform3D::instance()); },
         [](Function3D* f) { return static_cast<bvk::Transform3D*>(f)->parts; }, 1},
        {"array",
         [] {
             bvk::ArrayPart3D* array = bvk::ArrayPart3D::instance();
             array->arrayMode = true;
             return static_cast<Function3D*>(array);
         },
         [](Function3D* f) { return static_cast<bvk::ArrayPart3D*>(f)->parts; }, 1},
        {"clip", [] { return static_cast<Function3D*>(bvk::ClipPart3D::instance()); }, picked, 1},
    };
    // Takes the scene lock because the job thread may be changing the map. Only addresses are
    // collected, and allLive compares them without following a kept pointer that may be stale.
    const auto live = [] {
        std::lock_guard<std::recursive_mutex> scene(Layout3D::sceneLock());
        std::vector<Part3D*> out;
        for (auto& p : PartsManager::parts())
            out.push_back(&p.second);
        return out;
    };
    const auto allLive = [&live](const std::vector<Part3D*>& kept) {
        const std::vector<Part3D*> records = live();
        for (Part3D* p : kept) {
            if (std::find(records.begin(), records.end(), p) == records.end())
                return false;
        }
        return true;
    };
    for (const auto& panel : panels) {
        SCOPED_TRACE(panel.name);
        Part3D* a = add(10, 0, "a.stl");
        Part3D* b = add(10, 20, "b.stl");
        selectOnly({a, b});
        const uint16_t removed = a->id;
        Function3D* op = panel.make();
        // Hand-over between the two threads: at 0 the job waits, 1 lets it remove the part, it
        // sets 2 when that is done, and 3 lets it end.
        std::atomic<int> step{0};
        ASSERT_TRUE(gf_startBackgroundJob([&step, removed] {
            while (step == 0)
                QThread::msleep(1);
            Layout3D::instance()->removeParts({removed});
            step = 2;
            while (step == 2)
                QThread::msleep(1);
        }));
        // Called at step 0, with the job running and both parts still there: a panel that listed
        // its parts now would keep the address of a, which is about to go.
        op->activate();
        step = 1;
        QElapsedTimer guard;
        guard.start();
        // Sleeps without processing events, so nothing queued by the removal can tidy up the panel
        // before the check.
        while (step != 2 && guard.elapsed() < 60000)
            QThread::msleep(1);
        ASSERT_EQ(step.load(), 2);
        // The job has removed a: whatever the panel keeps is a live record.
        EXPECT_TRUE(allLive(panel.kept(op)));
        step = 3;
        waitForJobs();
        const std::vector<Part3D*> kept = panel.kept(op);
        // Only b is left of the two selected parts, so each panel must have picked up exactly that
        // one when the job ended.
        EXPECT_EQ(kept.size(), panel.after);
        EXPECT_TRUE(allLive(kept));
        EXPECT_EQ(PartsManager::findPart(removed), nullptr);
        // The panels are singletons and the next round reuses the shared state, so the pointer is
        // dropped before its part is removed.
        OperationState::instance().pickedPart = nullptr;
        removeAllParts();
        resetOperationState();
    }
}

TEST_F(OperationJobTest, AJobThatChangesNothingLeavesNoSnapshot)
{
    ProbeOp op(14, 0);
    const size_t before = PartsManager::historyPaths().size();
    QSignalSpy repaint(doc, &Layout3D::updateGL);
    QSignalSpy messages(hub, &bvk::SynchMP::sendMessage);
    // Returning false means nothing was changed: no snapshot and no clear, but the view is still
    // repainted and the busy flag taken back.
    ASSERT_TRUE(op.startJob([] { return false; }, 0, false));
    waitForJobs();
    EXPECT_FALSE(GlSettings::instance().sceneBusy);
    EXPECT_EQ(size_t(PartsManager::historyPaths().size()), before);
    EXPECT_GE(repaint.count(), 1);
    EXPECT_EQ(op.clearCalls, 0);
    // A job that gave no reason of its own: the plain notice that nothing changed.
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QString::fromUtf8("没有零件被改变"));
    EXPECT_TRUE(messages.at(0).at(1).toBool());

    // One that said why is not told over.
    messages.clear();
    ASSERT_TRUE(op.startJob(
        [] {
            // The message is sent from inside the job, and its presence holds back the general
            // notice, so exactly one message arrives.
            emit bvk::SynchMP::instance()->sendMessage(QStringLiteral("why"), true);
            return false;
        },
        0, false));
    waitForJobs();
    ASSERT_EQ(messages.count(), 1);
    EXPECT_EQ(messages.at(0).at(0).toString(), QStringLiteral("why"));
}
