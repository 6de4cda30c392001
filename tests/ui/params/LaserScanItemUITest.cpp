/*
 * Checks one row of laser scan settings: the energy density it shows, what it saves, copy and
 * paste between rows, and which controls each scenario shows. A record goes in through showItem(),
 * the row works out the energy from its boxes and the fill distance given to updateEnergy(), and
 * saveItem() writes the boxes back. The scenario, the layer thickness and the clipboard are shared
 * by all rows, while the fill distance and scanFactor belong to one row.
 */
#include "SliceItemHarness.h"

#include "params/ScanPlan.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

using namespace slice_test;

namespace {

class LaserScanItem_ : public SliceItemTest {
protected:
    void SetUp() override
    {
        // The base prepares the harness that add() puts the row into, so it has to run first.
        SliceItemTest::SetUp();
        m_row = add<LaserScanItemUI>();
    }
    QDoubleSpinBox* box(const char* name) const { return child<QDoubleSpinBox>(m_row, name); }

    LaserScanItemUI* m_row = nullptr;
};

LaserScanItem record(float power, float speed, float ringx, int repeat)
{
    LaserScanItem item;
    item.power = power;
    item.speed = speed;
    item.ringx = ringx;
    // Narrowed to eight bits, so pass repeat counts of at most 127.
    item.repeat = int8_t(repeat);
    return item;
}

} // namespace

// The expected energy is factor × power × 1000 / (thickness × speed × spacing). The first case
// gives 200 × 1000 / (30 × 1000 × 0.1) = 66.667. In scenarios 2 and 3 the ring power is added, so
// 300 W gives 100. The last case works out to 999900000 and shows the limit of 10000.
TEST_F(LaserScanItem_, EnergyDensityFollowsPowerSpeedSpacingThicknessAndScenario)
{
    const struct {
        float power, ringx, speed;
        double spacing;
        int thickness;
        float factor;
        int scenario;
        double energy;
    } cases[] = {
        {200, 0, 1000, 0.1, 30, 1.f, 0, 66.667},
        {200, 0, 1000, 0.1, 30, 0.5f, 0, 33.333},
        {200, 100, 1000, 0.1, 30, 1.f, 2, 100.000},
        {200, 100, 1000, 0.1, 30, 1.f, 3, 100.000},
        // The ring power counts only where the scenario shows it.
        {200, 100, 1000, 0.1, 30, 1.f, 0, 66.667},
        {200, 100, 1000, 0.1, 30, 1.f, 1, 66.667},
        {300, 0, 1200, 0.08, 40, 1.f, 0, 78.125},
        // A speed of 0 shows 0, not an unbounded value.
        {200, 0, 0, 0.1, 30, 1.f, 0, 0.0},
        // The box's range limits what is shown.
        {9999, 0, 0.1, 0.1, 1, 1.f, 0, 10000.0},
    };
    for (const auto& c : cases) {
        // Set anew for each case because scenario and thickness outlive the row. showItem() comes
        // last, when every input of the energy is in place.
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        LaserScanItemUI::setCurrentThickness(c.thickness);
        m_row->scanFactor = c.factor;
        m_row->updateEnergy(c.spacing);
        m_row->showItem(record(c.power, c.speed, c.ringx, 1));
        EXPECT_NEAR(m_row->energy(), c.energy, 5e-4)
            << c.power << " W " << c.ringx << " W " << c.speed << " mm/s " << c.spacing << " mm " << c.thickness
            << " um factor " << c.factor << " scenario " << c.scenario;
    }
}

// The limit itself is excluded: 0.001 is ignored and 0.0011 is taken. An ignored distance leaves
// both the spacing and the energy as they were. The last energy, about 6060.6, stays below the
// box's limit of 10000.
TEST_F(LaserScanItem_, FillDistancesOfAMicrometreOrLessAreIgnored)
{
    m_row->updateEnergy(0.1);
    m_row->showItem(record(200, 1000, 0, 1));
    ASSERT_NEAR(m_row->energy(), 66.667, 5e-4);
    m_row->updateEnergy(0.001);
    EXPECT_DOUBLE_EQ(m_row->hatchSpacing(), 0.1);
    EXPECT_NEAR(m_row->energy(), 66.667, 5e-4);
    m_row->updateEnergy(-1.0);
    EXPECT_DOUBLE_EQ(m_row->hatchSpacing(), 0.1);
    m_row->updateEnergy(0.0011);
    EXPECT_DOUBLE_EQ(m_row->hatchSpacing(), 0.0011);
    EXPECT_NEAR(m_row->energy(), 200. * 1000. / (30. * 1000. * 0.0011), 5e-4);
}

TEST_F(LaserScanItem_, TypedValuesRecomputeTheEnergyAndSaveKeepsTheFlag)
{
    showHost();
    m_row->updateEnergy(0.1);
    LaserScanItem item = record(200, 1000, 50, 3);
    item.skyw = true;
    m_row->showItem(item);
    typeInto(box("spb_speed"), QStringLiteral("500"));
    // Half the speed doubles 66.667. The ring power of 50 is not counted here, as it would give
    // 166.667.
    EXPECT_NEAR(m_row->energy(), 133.333, 5e-4);
    typeInto(box("spb_power"), QStringLiteral("100"));
    EXPECT_NEAR(m_row->energy(), 66.667, 5e-4);

    // Starts with values unlike those in the boxes, so each of the four must really be written.
    // The flag is the exception: saveItem() leaves it as the target has it, first true and then
    // false, although the shown record had it set.
    LaserScanItem saved = record(1, 1, 1, 1);
    saved.skyw = true;
    m_row->saveItem(saved);
    EXPECT_FLOAT_EQ(saved.power, 100.f);
    EXPECT_FLOAT_EQ(saved.speed, 500.f);
    EXPECT_FLOAT_EQ(saved.ringx, 50.f);
    EXPECT_EQ(saved.repeat, 3);
    EXPECT_TRUE(saved.skyw);
    saved.skyw = false;
    m_row->saveItem(saved);
    EXPECT_FALSE(saved.skyw);
}

TEST_F(LaserScanItem_, CopyInOneRowPastesTheFourValuesWithTheOtherRowsOwnEnergy)
{
    auto* other = add<LaserScanItemUI>();
    showHost();
    m_row->updateEnergy(0.1);
    other->updateEnergy(0.05);
    // Half the factor and half the spacing cancel out, so after the paste this row shows the same
    // 66.667 as the first. Before it, 50 W at 800 mm/s gives 20.833.
    other->scanFactor = 0.5f;
    other->showItem(record(50, 800, 0, 1));
    const double before = other->energy();

    // Nothing copied yet: the paste changes nothing.
    QTest::mouseClick(child<QPushButton>(other, "btn_paste"), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(other->energy(), before);

    m_row->showItem(record(200, 1000, 30, 2));
    QTest::mouseClick(child<QPushButton>(m_row, "btn_copy"), Qt::LeftButton);
    QTest::mouseClick(child<QPushButton>(other, "btn_paste"), Qt::LeftButton);
    LaserScanItem pasted;
    other->saveItem(pasted);
    EXPECT_FLOAT_EQ(pasted.power, 200.f);
    EXPECT_FLOAT_EQ(pasted.speed, 1000.f);
    EXPECT_FLOAT_EQ(pasted.ringx, 30.f);
    EXPECT_EQ(pasted.repeat, 2);
    EXPECT_NEAR(other->energy(), 0.5 * 200. * 1000. / (30. * 1000. * 0.05), 5e-4);
    EXPECT_NEAR(m_row->energy(), 66.667, 5e-4);

    // Emptied when the slice-plan view shows another parameter.
    LaserScanItemUI::clearClipboard();
    other->showItem(record(50, 800, 0, 1));
    QTest::mouseClick(child<QPushButton>(other, "btn_paste"), Qt::LeftButton);
    other->saveItem(pasted);
    EXPECT_FLOAT_EQ(pasted.power, 50.f);
    EXPECT_EQ(pasted.repeat, 1);
}

TEST_F(LaserScanItem_, ScenarioDecidesWhichControlsAreShown)
{
    const struct {
        int scenario;
        bool repeatAndClipboard, ringPower;
        const char* shot;
    } cases[] = {
        {0, true, false, "laser_item_normal"},
        {1, false, false, "laser_item_dental"},
        {2, true, true, "laser_item_industrial"},
        {3, true, true, nullptr},
    };
    m_row->setTitle(utf8("填充线"));
    m_row->updateEnergy(0.1);
    m_row->showItem(record(200, 1000, 100, 2));
    for (const auto& c : cases) {
        UiSettings::instance().dest_appl = int8_t(c.scenario);
        // Hidden and shown again so that the row applies the new scenario. isVisible() is also
        // true only while the host is shown.
        m_host->hide();
        showHost();
        EXPECT_EQ(child<QSpinBox>(m_row, "spb_repeat")->isVisible(), c.repeatAndClipboard) << c.scenario;
        EXPECT_EQ(child<QPushButton>(m_row, "btn_copy")->isVisible(), c.repeatAndClipboard) << c.scenario;
        EXPECT_EQ(child<QPushButton>(m_row, "btn_paste")->isVisible(), c.repeatAndClipboard) << c.scenario;
        EXPECT_EQ(box("spb_ringx")->isVisible(), c.ringPower) << c.scenario;
        if (c.shot)
            shot(QString::fromLatin1(c.shot));
    }
    // Hidden controls are still saved as they show.
    LaserScanItem saved;
    m_row->saveItem(saved);
    EXPECT_EQ(saved.repeat, 2);
    EXPECT_FLOAT_EQ(saved.ringx, 100.f);
}

TEST_F(LaserScanItem_, UnitsAndTitleWidth)
{
    EXPECT_EQ(child<QLabel>(m_row, "lbl_W")->text(), utf8("功率|W"));
    EXPECT_EQ(child<QLabel>(m_row, "lbl_mm_s")->text(), utf8("速度|mm/s"));
    EXPECT_EQ(child<QLabel>(m_row, "lbl_J_mm3")->text(), utf8("能量密度|J/mm^3"));
    EXPECT_EQ(child<QSpinBox>(m_row, "spb_repeat")->toolTip(), utf8("扫描次数"));
    m_row->setTitle(utf8("外轮廓"));
    EXPECT_GT(m_row->titleWidth(), 0);
    // The label takes exactly the given width, whatever width its title asks for.
    m_row->setTitleWidth(120);
    EXPECT_EQ(child<QLabel>(m_row, "lbl_type")->width(), 120);
}
