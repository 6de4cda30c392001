// The shoe-mould panel on a 10 mm block standing at the origin: the order of Okay's checks, the
// height it computes or takes from the box, and the bottom-face pick status.

#include "foundation/WorkSettings.h"
#include "operations/ShoesPart3D.h"
#include "params/ParamLibManager.h"
#include "params/ShoesParam.h"
#include "tests/operations/ResultChecks.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/panels/Shoes3dFuncUI.h"

#include <QDoubleSpinBox>

#include <algorithm>

class Shoes3dFuncUITest : public PanelTest
{
protected:
    bvk::ShoesPart3D* op = nullptr;
    Shoes3dFuncUI* panel = nullptr;
    Part3D* block = nullptr;
    QTemporaryDir library;

    void SetUp() override
    {
        PanelTest::SetUp();
        ASSERT_TRUE(library.isValid());
        BufferSettings::instance().lib_db = library.filePath(QStringLiteral("param.db"));
        bvk::ShoesParam set;
        set.name = QStringLiteral("S1");
        set.thick = 2.0f;
        ASSERT_TRUE(bvk::ParamLibManager::instance()->addParam(&set, true));
        FuncSettings::instance().shoe_angle = false;
        op = bvk::ShoesPart3D::instance();
        op->clear();
        bvk::ShoesPart3D::faceTop = 0.0f;
        panel = addPanel<Shoes3dFuncUI>(QStringLiteral("鞋模"));
        block = addMesh(boxMesh({-5, -5, 0}, {5, 5, 10}), "block.stl");
        selectOnly({block});
        host->choose(panel);
    }
    void TearDown() override
    {
        op->clear();
        bvk::ShoesPart3D::faceTop = 0.0f;
        PanelTest::TearDown();
        delete bvk::ParamLibManager::instance();
    }
    QDoubleSpinBox* height() { return child<QDoubleSpinBox>(panel, "spb_min_fz"); }
    // The block's bottom (faces 0 and 1 of the box) as the picked base, its reference point at
    // point.
    void pickBottom(const P3& point)
    {
        op->pick.mesh = const_cast<bvk::Mesh3D*>(&meshOf(block));
        op->pick.faces = {0, 1};
        std::copy(block->trfm, block->trfm + 16, op->pick.matrix);
        op->pick.point = point;
        bvk::OperationState::instance().pickedPart = block;
    }
};

TEST_F(Shoes3dFuncUITest, AnOffOriginFaceIsRefusedBeforeAnyQuestion)
{
    pickBottom({5, 0, 0});
    ScriptedDialogAnswers answers;
    host->btn_okay->click();
    ASSERT_EQ(answers.requests().size(), 1u);
    const DialogRequest& message = answers.requests().front();
    EXPECT_EQ(message.ask, DialogAsk::Message);
    EXPECT_EQ(message.text, QStringLiteral("请先将模型位置归零，否则会导致计算偏差"));
    EXPECT_EQ(message.type, 2);
}

TEST_F(Shoes3dFuncUITest, HeightZeroAsksAndOkShowsTheComputedHeight)
{
    pickBottom({0, 0, 0});
    {
        ScriptedDialogAnswers answers;
        answers.reply(false);
        host->btn_okay->click();
        ASSERT_EQ(answers.requests().size(), 1u);
        const DialogRequest& ask = answers.requests().front();
        EXPECT_EQ(ask.ask, DialogAsk::Confirm);
        EXPECT_EQ(ask.text, QStringLiteral("为了准确起见，强烈推荐手动设置 [ 鞋面最小高度|mm ] ，否则软件将自动计算"));
        EXPECT_EQ(ask.type, 1);
        EXPECT_EQ(ask.buttons, int(BtnOk));
        EXPECT_EQ(height()->value(), 0.0);
    }
    ScriptedDialogAnswers answers;
    answers.reply(true);
    host->btn_okay->click();
    waitForJobs();
    ASSERT_GE(answers.requests().size(), 1u);
    // The lowest point above 1 mm is the block's top; the set's thick is taken off for the
    // operation.
    EXPECT_DOUBLE_EQ(height()->value(), 10.0);
    EXPECT_FLOAT_EQ(bvk::ShoesPart3D::param().thick, 2.0f);
}

TEST_F(Shoes3dFuncUITest, AHeightTakesTheThickOffWithoutAQuestion)
{
    // No bottom face: the checks end quietly after the height is written.
    struct Case {
        double box;
        float written;
    };
    const Case cases[] = {{1.0, 0.0f}, {2.0, 0.0f}, {5.5, 3.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.box);
        bvk::ShoesPart3D::faceTop = -1.0f;
        height()->setValue(c.box);
        ScriptedDialogAnswers answers;
        host->btn_okay->click();
        EXPECT_TRUE(answers.requests().empty());
        EXPECT_FLOAT_EQ(bvk::ShoesPart3D::faceTop, c.written);
    }
    // The adjust box reaches the operation through the process-wide option.
    child<QCheckBox>(panel, "ckb_adjust")->setChecked(true);
    host->btn_okay->click();
    EXPECT_TRUE(FuncSettings::instance().shoe_angle);
    EXPECT_TRUE(bvk::ShoesPart3D::alignBase);
}

TEST_F(Shoes3dFuncUITest, ANewBottomFaceZeroesTheHeightAndTicks)
{
    QLabel* status = child<QLabel>(panel, "lbl_subj_okay");
    height()->setValue(7.0);
    emit op->syncFace(true);
    EXPECT_EQ(height()->value(), 0.0);
    EXPECT_TRUE(hasPicture(status));
    height()->setValue(7.0);
    emit op->syncFace(false);
    EXPECT_EQ(height()->value(), 7.0);
    EXPECT_FALSE(hasPicture(status));
}

TEST_F(Shoes3dFuncUITest, TheAngleBoxStaysWithinItsRangeAndReachesTheOperation)
{
    QDoubleSpinBox* angle = child<QDoubleSpinBox>(panel, "spb_subj_angle");
    EXPECT_DOUBLE_EQ(angle->value(), 0.5);
    const std::pair<double, float> cases[] = {{3.0, 3.0f}, {0.0, 0.1f}, {12.0, 10.0f}};
    for (const auto& c : cases) {
        angle->setValue(c.first);
        EXPECT_FLOAT_EQ(bvk::OperationState::instance().growAngle, c.second) << c.first;
    }
    // A language change sets the box up again and keeps the lowest angle.
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(panel, &change);
    EXPECT_DOUBLE_EQ(angle->minimum(), 0.1);
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm")->text(), QStringLiteral("鞋面最小高度|mm"));
    EXPECT_EQ(child<QPushButton>(panel, "btn_view_param")->property("param_tag").toInt(), 12);
    expectPageRows({{panel, "shoes", true, false, false, true}});
}
