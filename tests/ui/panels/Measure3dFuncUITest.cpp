// The measuring panel on a 10 mm cube: which measurement and pick kinds its radios and combos
// give the operation, the ticks each signal moves, the result text and the circle hints.

#include "operations/MeasurePart3D.h"
#include "tests/ui/panels/PickBench.h"
#include "ui/panels/Measure3dFuncUI.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QPlainTextEdit>
#include <QRadioButton>

// Every test starts with the measuring page chosen and one cube to pick on. Tests drive the radios
// and combos, then read the shared operation's fields and the panel's own text and ticks, so both
// sides of the connection are checked.
class Measure3dFuncUITest : public PanelTest
{
protected:
    bvk::MeasurePart3D* op = nullptr;
    Measure3dFuncUI* panel = nullptr;
    Part3D* cube = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        op = bvk::MeasurePart3D::instance();
        panel = addPanel<Measure3dFuncUI>(QStringLiteral("测量"));
        cube = add(10, 0, "cube.stl");
        host->choose(panel);
    }
    void TearDown() override
    {
        // The operation is a shared instance that outlives the panel, so picks left here would
        // still be pending in the next test.
        op->clear();
        PanelTest::TearDown();
    }
    QString result() { return child<QPlainTextEdit>(panel, "txt_result")->toPlainText(); }
    // A status label counts as ticked when it shows a picture; its text plays no part.
    bool ticked(const char* name) { return hasPicture(child<QLabel>(panel, name)); }
    void chooseMode(const char* radio) { child<QRadioButton>(panel, radio)->click(); }
    // Selects by the item's data, not its position: kind 16 is the fifth entry of cmb_info but the
    // third of cmb_circ. A kind the combo lacks gives index -1 and clears the choice, and choosing
    // the current kind again sends no change signal.
    void chooseKind(const char* combo, int kind)
    {
        auto* box = child<QComboBox>(panel, combo);
        box->setCurrentIndex(box->findData(kind));
    }
    // Picks a point on face 2, part of the cube's top at z = 10. The address of the hit is good
    // only for the duration of the call.
    void clickAt(const P3& hit) { gf_clickFace(cube, 2, &hit); }
};

TEST_F(Measure3dFuncUITest, StartsInInformationModeOnAPointWithTheAngleOff)
{
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_info")->isChecked());
    EXPECT_FALSE(child<QDoubleSpinBox>(panel, "spb_angle")->isEnabled());
    EXPECT_EQ(bvk::OperationState::instance().growAngle, 0.0f);
    EXPECT_EQ(op->mode, 0);
    // Mode 0 serves both information and wall thickness, and isInfo tells the two apart.
    EXPECT_TRUE(op->isInfo);
    EXPECT_EQ(bvk::MeasurePart3D::pickKind, 1);
    EXPECT_EQ(bvk::currentOperationType, bvk::FUNC_MEASURE);
    // No okay, cancel or update: the host shows only its close button.
    EXPECT_FALSE(PanelHost::shown(host->btn_okay));
    EXPECT_FALSE(PanelHost::shown(host->btn_cancel));
    EXPECT_FALSE(PanelHost::shown(host->btn_update));
    EXPECT_TRUE(PanelHost::shown(host->btn_close));
    EXPECT_EQ(host->gpb_func->height(), 260 + 12);
    // The kinds each combo offers.
    const std::pair<const char*, std::vector<int>> combos[] = {
        {"cmb_info", {1, 2, 4, 8, 16}}, {"cmb_dist_beg", {1, 2, 8}}, {"cmb_dist_end", {1, 2, 8}},
        {"cmb_angl_beg", {2, 8}},       {"cmb_angl_end", {2, 8}},    {"cmb_thick", {4, 8, 16}},
        {"cmb_circ", {1, 8, 16}}};
    // Whole lists are compared, so the order of the entries counts as well as their kinds.
    for (const auto& combo : combos) {
        SCOPED_TRACE(combo.first);
        auto* box = child<QComboBox>(panel, combo.first);
        std::vector<int> data;
        for (int i = 0; i < box->count(); ++i)
            data.push_back(box->itemData(i).toInt());
        EXPECT_EQ(data, combo.second);
    }
}

TEST_F(Measure3dFuncUITest, RadiosAndCombosSetTheOperationsModeAndKinds)
{
    // One radio and combo choice with the state it should leave behind. Only the fields of the
    // row's own mode are compared; the others are filler.
    struct Row {
        const char* radio;
        const char* combo; // the combo changed after the radio, or null
        int kind;
        const char* combo2; // a second combo of the row, or null
        int kind2;
        // 0 is information or thickness, 1 is distance or angle, 2 is the circle.
        int mode;
        bool isInfo;     // mode 0
        int kindA, kindB; // mode 1
        bool isDist;     // mode 1
        // The surface the circle is measured on, which can differ from the kind a click picks: on
        // a sphere (16) the user picks planes, so pickKind is 8.
        int circleKind;  // mode 2
        // In mode 1 nothing has been picked yet, so this is the kind of the first pick: 2 for the
        // distance row and 8 for the angle row.
        int pickKind;
        float angle; // the operation's growing angle afterwards
        bool angleBox;
    };
    // The growing angle depends on the radio as well as the kind. Under information, 16 gives 15,
    // 8 gives 0.5 and 2 gives 0, while thickness gives 0.5 for both 16 and 4 and opens the angle
    // box only for 16.
    const Row rows[] = {
        {"rdb_info", "cmb_info", 16, nullptr, 0, 0, true, 0, 0, false, 0, 16, 15.0f, true},
        {"rdb_info", "cmb_info", 8, nullptr, 0, 0, true, 0, 0, false, 0, 8, 0.5f, true},
        {"rdb_info", "cmb_info", 2, nullptr, 0, 0, true, 0, 0, false, 0, 2, 0.0f, false},
        {"rdb_dist", "cmb_dist_beg", 2, "cmb_dist_end", 8, 1, false, 2, 8, true, 0, 2, 0.5f, false},
        {"rdb_angl", "cmb_angl_beg", 8, "cmb_angl_end", 2, 1, false, 8, 2, false, 0, 8, 0.5f, false},
        {"rdb_circ", "cmb_circ", 16, nullptr, 0, 2, false, 0, 0, false, 16, 8, 0.5f, false},
        {"rdb_circ", "cmb_circ", 1, nullptr, 0, 2, false, 0, 0, false, 1, 1, 0.5f, false},
        {"rdb_thick", "cmb_thick", 16, nullptr, 0, 0, false, 0, 0, false, 0, 16, 0.5f, true},
        {"rdb_thick", "cmb_thick", 4, nullptr, 0, 0, false, 0, 0, false, 0, 4, 0.5f, false},
    };
    for (const Row& row : rows) {
        // Kind and combo go into the trace because several rows share a radio.
        SCOPED_TRACE(std::string(row.radio) + " " + row.combo + " " + std::to_string(row.kind));
        chooseMode(row.radio);
        chooseKind(row.combo, row.kind);
        if (row.combo2)
            chooseKind(row.combo2, row.kind2);
        EXPECT_EQ(op->mode, row.mode);
        if (row.mode == 0)
            EXPECT_EQ(op->isInfo, row.isInfo);
        if (row.mode == 1) {
            EXPECT_EQ(op->kindA, row.kindA);
            EXPECT_EQ(op->kindB, row.kindB);
            EXPECT_EQ(op->isDist, row.isDist);
        }
        if (row.mode == 2)
            EXPECT_EQ(op->circle.kind, row.circleKind);
        EXPECT_EQ(bvk::MeasurePart3D::pickKind, row.pickKind);
        EXPECT_FLOAT_EQ(bvk::OperationState::instance().growAngle, row.angle);
        // Only the checked row's combos are enabled.
        EXPECT_TRUE(child<QComboBox>(panel, row.combo)->isEnabled());
        EXPECT_EQ(child<QComboBox>(panel, "cmb_info")->isEnabled(), std::string(row.radio) == "rdb_info");
        // Information and thickness share the one angle box, so it is compared only for their
        // rows.
        if (std::string(row.radio) == "rdb_info" || std::string(row.radio) == "rdb_thick")
            EXPECT_EQ(child<QDoubleSpinBox>(panel, "spb_angle")->isEnabled(), row.angleBox);
    }
    // Back to a point: the angle box goes off and the operation's angle to 0.
    chooseMode("rdb_info");
    // Kind 16 comes first to switch the box on and raise the angle, so that the move to kind 1 has
    // something to undo.
    chooseKind("cmb_info", 16);
    chooseKind("cmb_info", 1);
    EXPECT_FALSE(child<QDoubleSpinBox>(panel, "spb_angle")->isEnabled());
    EXPECT_EQ(bvk::OperationState::instance().growAngle, 0.0f);
}

TEST_F(Measure3dFuncUITest, TwoPointPicksShowTheOperationsTextUnchanged)
{
    chooseMode("rdb_dist");
    // The two hits differ only in x, from 0 to 10, which gives the distance of 10.000 expected
    // below.
    clickAt({0, 0, 10});
    EXPECT_TRUE(ticked("lbl_dist_beg"));
    EXPECT_FALSE(ticked("lbl_dist_end"));
    clickAt({10, 0, 10});
    EXPECT_TRUE(ticked("lbl_dist_beg"));
    EXPECT_TRUE(ticked("lbl_dist_end"));
    // Distance and angle both run as mode 1, so a pick signal has to tick the pair that belongs to
    // the checked radio.
    EXPECT_FALSE(ticked("lbl_angl_beg"));
    EXPECT_EQ(result(), op->resultText());
    EXPECT_TRUE(result().contains(QStringLiteral("距离: 10.000"))) << result().toStdString();
    saveShot(panel, QStringLiteral("measure_dist"));

    // A new measurement starts empty.
    chooseMode("rdb_info");
    EXPECT_TRUE(result().isEmpty());
    EXPECT_FALSE(ticked("lbl_dist_beg"));
    EXPECT_FALSE(ticked("lbl_dist_end"));
    clickAt({1, 2, 10});
    EXPECT_TRUE(ticked("lbl_info"));
    EXPECT_EQ(result(), QStringLiteral("点 : (1.000, 2.000, 10.000)"));
    saveShot(panel, QStringLiteral("measure_info"));
}

TEST_F(Measure3dFuncUITest, TheAngleModeTicksOnlyItsOwnStatuses)
{
    chooseMode("rdb_angl");
    chooseKind("cmb_angl_beg", 8);
    chooseKind("cmb_angl_end", 8);
    // Plane picks need no hit point. The first face fills the begin side and the second the end
    // side; they lie on perpendicular sides of the cube, hence 90.000.
    gf_clickFace(cube, 2);
    gf_clickFace(cube, 4);
    EXPECT_TRUE(ticked("lbl_angl_beg"));
    EXPECT_TRUE(ticked("lbl_angl_end"));
    EXPECT_FALSE(ticked("lbl_dist_beg"));
    EXPECT_FALSE(ticked("lbl_dist_end"));
    EXPECT_TRUE(result().contains(QStringLiteral("角度: 90.000"))) << result().toStdString();
    EXPECT_EQ(result(), op->resultText());
    saveShot(panel, QStringLiteral("measure_angle"));
}

TEST_F(Measure3dFuncUITest, CircleHintsNameTheKindAndThreePicksGiveTheCircle)
{
    chooseMode("rdb_circ");
    // The hint uses the same text box as the result, and it changes with the kind before anything
    // is picked.
    EXPECT_EQ(result(), QStringLiteral("选择测量圆形上任意三个不同的点"));
    chooseKind("cmb_circ", 8);
    EXPECT_EQ(result(), QStringLiteral("选择圆柱面上任意三个两两不平行的平面"));
    chooseKind("cmb_circ", 16);
    EXPECT_EQ(result(), QStringLiteral("选择球面上任意三个两两不平行的平面"));
    saveShot(panel, QStringLiteral("measure_circle"));

    // Back to points, since kind 16 would make the clicks below pick planes.
    chooseKind("cmb_circ", 1);
    // The three hits (10, 5, 10), (5, 10, 10) and (0, 5, 10) all lie 5 from (5, 5, 10), which
    // gives the centre and radius expected at the end.
    clickAt({10, 5, 10});
    EXPECT_TRUE(ticked("lbl_circ_1st"));
    EXPECT_FALSE(ticked("lbl_circ_2nd"));
    clickAt({5, 10, 10});
    clickAt({0, 5, 10});
    EXPECT_TRUE(ticked("lbl_circ_3rd"));
    EXPECT_EQ(result(), QStringLiteral("圆心: (5.000, 5.000, 10.000)\n半径: 5.000"));
}

TEST_F(Measure3dFuncUITest, WallThicknessTicksTheThicknessStatus)
{
    chooseMode("rdb_thick");
    chooseKind("cmb_thick", 8);
    gf_clickFace(cube, 2);
    EXPECT_TRUE(ticked("lbl_thick"));
    // Thickness shares mode 0 with information, so the information tick must stay off.
    EXPECT_FALSE(ticked("lbl_info"));
    EXPECT_TRUE(result().contains(QStringLiteral("WT"))) << result().toStdString();
    EXPECT_EQ(result(), op->resultText());
    saveShot(panel, QStringLiteral("measure_thick"));
}

TEST_F(Measure3dFuncUITest, TheLegendFollowsTheLanguage)
{
    auto* text = child<QPlainTextEdit>(panel, "txt_result");
    const QStringList lines = text->toolTip().split(QLatin1Char('\n'));
    // A fatal check, because the three lines are indexed right after it.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("P(x,y,z)=点(mm), C(x,y,z)=圆心坐标(mm)")));
    EXPECT_TRUE(lines[1].contains(QStringLiteral("D=距离(mm)")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("WT=壁厚(mm), Z=最小 Z 坐标(mm)")));
    // A language change rebuilds it from the re-translated radio texts.
    child<QRadioButton>(panel, "rdb_dist")->setText(QStringLiteral("D"));
    // Emptying the tip rules out a pass on the old text. With the radio reading D, a legend built
    // before the radios are translated would carry D in place of the proper word.
    text->setToolTip(QString());
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(panel, &change);
    EXPECT_TRUE(text->toolTip().contains(QStringLiteral("D=距离(mm)")));
}
