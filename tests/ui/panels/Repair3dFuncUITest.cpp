// The repair panel on an open box, an inside-out cube and a holed solid: counts after a refresh,
// the row switches, the repair mask on Okay and the view mask kept across the repair. The open
// box has too few faces for its open edges to count as a solid, so only a hand entry lists it.

#include "operations/RepairPart3D.h"
#include "tests/scene/SceneMeshes.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Repair3dFuncUI.h"

#include <QLineEdit>

using bvk::RepairPart3D;

class Repair3dFuncUITest : public PanelTest
{
protected:
    Repair3dFuncUI* panel = nullptr;
    Part3D* open = nullptr;
    Part3D* inward = nullptr;
    Part3D* holed = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        RepairPart3D::instance()->resetData();
        RepairPart3D::instance()->viewKinds = 0;
        open = addMesh(openBox(20), "open.stl");
        inward = addMesh(boxMesh({40, 0, 0}, {50, 10, 10}, true), "inward.stl");
        // At the origin, so that the missing face leaves the volume positive.
        bvk::Mesh3D solid = makeBipyramid(20);
        solid.faces.pop_back();
        holed = addMesh(std::move(solid), "holed.stl");
        ASSERT_TRUE(open && inward && holed);
        selectOnly({open, inward, holed});
        panel = addPanel<Repair3dFuncUI>(QStringLiteral("修复"));
    }
    void TearDown() override
    {
        RepairPart3D::instance()->resetData();
        PanelTest::TearDown();
    }
    // The page opened (which keeps one selected part), then all three inspected by the update
    // button.
    void openPage()
    {
        host->choose(panel);
        selectOnly({open, inward, holed});
        host->btn_update->click();
    }
    QString count(const char* name) { return child<QLineEdit>(panel, name)->text(); }
    QCheckBox* check(const char* name) { return child<QCheckBox>(panel, name); }
    QPushButton* button(const char* name) { return child<QPushButton>(panel, name); }
    static const bvk::Mesh3D& meshOf(uint16_t id) { return PartsManager::findPart(id)->meshEntry(false)->mesh; }
};

TEST_F(Repair3dFuncUITest, PageAndRefreshShowTheCounts)
{
    EXPECT_TRUE(count("txt_nrml").isEmpty());
    expectPageRows({{panel, "repair", true, false, true, false}});
    openPage();

    // Only the holed solid is found by a scan; the others need hand entries.
    const struct {
        const char* count;
        const char* check;
        const char* add;
        const char* del;
        const char* view;
        const char* shown;
    } rows[] = {
        {"txt_nrml", "ckb_normal", "btn_add_nrml", "btn_del_nrml", "btn_view_nrml", "0"},
        {"txt_hole", "ckb_hole", "btn_add_hole", "btn_del_hole", "btn_view_hole", "1"},
        {"txt_manifold", "ckb_manifold", "btn_add_manifold", "btn_del_manifold", "btn_view_manifold", "0"},
        {"txt_overlap", "ckb_overlap", "btn_add_overlap", "btn_del_overlap", "btn_view_overlap", "0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.count);
        EXPECT_EQ(count(row.count), QString::fromLatin1(row.shown));
        EXPECT_EQ(check(row.check)->isChecked(), QString::fromLatin1(row.shown) != QStringLiteral("0"));
        // A refresh never disables a row.
        EXPECT_TRUE(button(row.add)->isEnabled());
        EXPECT_TRUE(button(row.del)->isEnabled());
        EXPECT_TRUE(button(row.view)->isEnabled());
        EXPECT_EQ(button(row.add)->width(), 55);
        EXPECT_TRUE(button(row.add)->text().isEmpty());
        EXPECT_FALSE(button(row.add)->toolTip().isEmpty());
        EXPECT_TRUE(button(row.view)->isCheckable());
    }
}

TEST_F(Repair3dFuncUITest, ClearingABoxDisablesItsRowAndHidesItsHighlight)
{
    openPage();
    button("btn_view_hole")->click();
    EXPECT_EQ(RepairPart3D::instance()->viewKinds, 2);

    check("ckb_hole")->click();
    EXPECT_FALSE(button("btn_add_hole")->isEnabled());
    EXPECT_FALSE(button("btn_del_hole")->isEnabled());
    EXPECT_FALSE(button("btn_view_hole")->isEnabled());
    EXPECT_FALSE(button("btn_view_hole")->isChecked());
    EXPECT_EQ(RepairPart3D::instance()->viewKinds, 0);

    check("ckb_hole")->click();
    EXPECT_TRUE(button("btn_add_hole")->isEnabled());
    EXPECT_TRUE(button("btn_view_hole")->isEnabled());
    EXPECT_FALSE(button("btn_view_hole")->isChecked());
}

TEST_F(Repair3dFuncUITest, AddAndDeleteFollowTheSelection)
{
    openPage();
    selectOnly({inward});
    button("btn_add_nrml")->click();
    EXPECT_EQ(count("txt_nrml"), QStringLiteral("1"));
    // Deleting a part not in the list, and adding with nothing selected, change nothing.
    selectOnly({open});
    button("btn_del_nrml")->click();
    EXPECT_EQ(count("txt_nrml"), QStringLiteral("1"));
    selectOnly({});
    button("btn_add_overlap")->click();
    EXPECT_EQ(count("txt_overlap"), QStringLiteral("0"));
    selectOnly({inward});
    button("btn_del_nrml")->click();
    EXPECT_EQ(count("txt_nrml"), QStringLiteral("0"));
}

TEST_F(Repair3dFuncUITest, OkayRepairsOnlyTheCheckedKindsAndKeepsTheViewMask)
{
    openPage();
    const uint16_t openId = open->id, inwardId = inward->id;
    selectOnly({inward});
    button("btn_add_nrml")->click();
    selectOnly({open});
    button("btn_add_hole")->click();
    ASSERT_EQ(count("txt_hole"), QStringLiteral("2"));
    selectOnly({open, inward, holed});
    check("ckb_normal")->click();
    ASSERT_TRUE(check("ckb_normal")->isChecked());
    check("ckb_hole")->click();
    button("btn_view_manifold")->click();
    ASSERT_EQ(RepairPart3D::instance()->viewKinds, 4);
    const bvk::MeshData3D* openEntry = PartsManager::findPart(openId)->meshEntry(false);
    ASSERT_NEAR(meshOf(inwardId).signedVolume(), -1000.0, 0.01);

    host->btn_okay->click();
    waitForJobs();
    EXPECT_NEAR(meshOf(inwardId).signedVolume(), 1000.0, 0.01);
    // The hole kind was not repaired: the box keeps its entry.
    EXPECT_EQ(PartsManager::findPart(openId)->meshEntry(false), openEntry);
    // The inspection that follows Okay: the holed solid is listed again, the cube no more.
    EXPECT_EQ(count("txt_hole"), QStringLiteral("1"));
    EXPECT_EQ(count("txt_nrml"), QStringLiteral("0"));
    EXPECT_TRUE(check("ckb_hole")->isChecked());
    EXPECT_EQ(RepairPart3D::instance()->viewKinds, 4);
}
