// The slice review tool over a hand-made analysis result: the rows it lists with their state
// pictures, the layer list of flagged layers and neighbours, jumping, stepping and playing.

#include "tests/scene/WidgetApp.h"

#include "slicing/LayerReview.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/views/Review2dToolUI.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Fills the LayerReview singleton with small part tables, lets Review2dToolUI::showAnalysis() turn
// them into a layer list and warning rows, then drives the buttons and checks what comes out. Tool
// and tests share that singleton, so the fixture clears it before and after each of its tests, and
// layers have to be filled and compared before showAnalysis() reads them. Two results are kept
// apart: layerList() is the sequence that Next and play walk through, while lsw_layers holds the
// rows for the operator.
class Review : public ::testing::Test {
protected:
    void SetUp() override
    {
        gf_ensureWidgetApplication();
        LayerReview::instance().clear();
        LayerReview::instance().used = LayerReviewSettings{true, 5.0f, true, 10.0f};
    }
    void TearDown() override { LayerReview::instance().clear(); }

    // Layers 1..30: part 1 everywhere, part 2 only in layers from..to.
    static void partInLayers(int from, int to)
    {
        // Part 1 has the same numbers in each layer, so part 2 coming and going is the sole
        // difference between neighbours. With 10 and 20 the changes lie between 9 and 10 and
        // between 20 and 21.
        LayerReview& review = LayerReview::instance();
        for (int layer = 1; layer <= 30; ++layer) {
            LayerReviewEntry& e = review[layer];
            e.parts[1] = PartLayerStats{1, 0, 100.0f};
            if (layer >= from && layer <= to)
                e.parts[2] = PartLayerStats{1, 0, 50.0f};
        }
        // Has to follow the loop: a layer can be judged only once the entries on both sides of it
        // are filled in.
        review.compareNeighbours();
    }
    static std::vector<int> listedIds(const Review2dToolUI& tool)
    {
        // The visible content of a row is a widget laid over the item, so the layer number is read
        // from the item's user data.
        std::vector<int> ids;
        for (int i = 0; i < tool.form().lsw_layers->count(); ++i)
            ids.push_back(tool.form().lsw_layers->item(i)->data(Qt::UserRole).toInt());
        return ids;
    }
    static std::vector<int> shown(const QSignalSpy& spy)
    {
        std::vector<int> ids;
        for (const QList<QVariant>& call : spy)
            ids.push_back(call.at(0).toInt());
        return ids;
    }

    ScriptedDialogAnswers m_answers;
};

} // namespace

TEST_F(Review, APartStartingAndEndingListsItsNeighboursAndOnlyTheLastLayerAsWarning)
{
    partInLayers(10, 20);
    Review2dToolUI tool;
    tool.showAnalysis();
    // Layers 10 and 20 are flagged, and each brings its two neighbours: 9, 10, 11 and 19, 20, 21.
    // Only 20 also gets a row.
    EXPECT_EQ(tool.layerList(), (std::vector<int>{9, 10, 11, 19, 20, 21}));
    EXPECT_EQ(listedIds(tool), std::vector<int>{20});
    auto* row = qobject_cast<LayerItemToolUI*>(tool.form().lsw_layers->itemWidget(tool.form().lsw_layers->item(0)));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->form().btn_id->text(), QStringLiteral("20"));
    // These three pictures belong to state 2: the layer matches layer 19 and differs from layer
    // 21.
    EXPECT_EQ(row->form().lbl_stat->property("picture").toString(), QStringLiteral("msg_warn"));
    EXPECT_EQ(row->form().lbl_prev->property("picture").toString(), QStringLiteral("msg_ok"));
    EXPECT_EQ(row->form().lbl_next->property("picture").toString(), QStringLiteral("msg_err"));

    // Without one-sided changes nothing is listed, and the operator is told.
    tool.form().ckb_warning->click();
    EXPECT_TRUE(listedIds(tool).empty());
    ASSERT_EQ(m_answers.requests().size(), 1u);
    EXPECT_EQ(m_answers.requests()[0].text, QString::fromUtf8("未查询到突变层数据"));
}

// Bit 0 marks a difference to the previous layer and bit 1 one to the next. The status picture
// turns to msg_err only when both are set, so 1 and 2 stay warnings and 3 = 1 + 2 is an error.
TEST(LayerItemPictures, StateBitsChooseThePictures)
{
    struct Case { int state; const char* stat; const char* prev; const char* next; };
    const Case cases[] = {
        {0, "msg_warn", "msg_ok", "msg_ok"},
        {1, "msg_warn", "msg_err", "msg_ok"},
        {2, "msg_warn", "msg_ok", "msg_err"},
        {3, "msg_err", "msg_err", "msg_err"},
    };
    for (const Case& c : cases) {
        QString stat, prev, next;
        LayerItemToolUI::statePictures(c.state, stat, prev, next);
        EXPECT_EQ(stat, QLatin1String(c.stat)) << c.state;
        EXPECT_EQ(prev, QLatin1String(c.prev)) << c.state;
        EXPECT_EQ(next, QLatin1String(c.next)) << c.state;
    }
}

TEST_F(Review, RowButtonsAskForTheLayerAndItsNeighbours)
{
    LayerItemToolUI row(15, nullptr);
    QSignalSpy asked(&row, &LayerItemToolUI::viewLayer);
    row.form().btn_prev->click();
    row.form().btn_id->click();
    row.form().btn_next->click();
    EXPECT_EQ(shown(asked), (std::vector<int>{14, 15, 16}));
    // No state was given to this row, so its status label has no picture; a null pointer and an
    // empty pixmap both count as none.
    EXPECT_TRUE(row.form().lbl_stat->pixmap() == nullptr || row.form().lbl_stat->pixmap()->isNull());
}

TEST_F(Review, NextStepsThroughTheListAndAJumpMovesTheIndex)
{
    // Only layer 1 differs from a neighbour: listed with its neighbours 0 and 2.
    LayerReview& review = LayerReview::instance();
    for (int layer = 1; layer <= 5; ++layer)
        review[layer].parts[1] = PartLayerStats{1, 0, 100.0f};
    review[1].parts[2] = PartLayerStats{1, 0, 50.0f};
    review.compareNeighbours();
    Review2dToolUI tool;
    tool.showAnalysis();
    ASSERT_EQ(tool.layerList(), (std::vector<int>{0, 1, 2}));
    QSignalSpy layers(&tool, &Review2dToolUI::changeLayer);
    // Five clicks for three entries: the last two emit nothing, so stepping stops at the end and
    // does not wrap round.
    for (int i = 0; i < 5; ++i)
        tool.form().btn_next->click();
    EXPECT_EQ(shown(layers), (std::vector<int>{0, 1, 2}));

    // A jump to a listed layer makes it the next step; an unlisted one keeps the index.
    layers.clear();
    tool.execClickLayer_(1);
    tool.execClickLayer_(7);
    // The jump to 1 put the index on position 1 of {0, 1, 2}. Layer 7 was emitted as well but is
    // not in the list, so these two steps give 1 and 2.
    tool.execClickNext_();
    tool.execClickNext_();
    EXPECT_EQ(shown(layers), (std::vector<int>{1, 7, 1, 2}));
}

TEST_F(Review, PlayingStepsEverySecondAndStopsItselfAtTheEnd)
{
    partInLayers(10, 20);
    Review2dToolUI tool;
    EXPECT_FALSE(tool.playTimer()->isActive());
    tool.showAnalysis();
    QSignalSpy layers(&tool, &Review2dToolUI::changeLayer);
    tool.form().btn_play->click();
    EXPECT_TRUE(tool.playTimer()->isActive());
    EXPECT_EQ(tool.playTimer()->interval(), 1000);
    // The slot is called directly, as no event loop runs here to let the timer fire. Six calls use
    // up the six entries and leave the button checked; only the seventh finds nothing left and
    // ends the play.
    for (int i = 0; i < 6; ++i)
        tool.execTimeOut_();
    EXPECT_TRUE(tool.form().btn_play->isChecked());
    tool.execTimeOut_();
    EXPECT_FALSE(tool.form().btn_play->isChecked());
    EXPECT_FALSE(tool.playTimer()->isActive());
    EXPECT_EQ(shown(layers), (std::vector<int>{9, 10, 11, 19, 20, 21}));

    // Playing again at the end starts from the first entry.
    layers.clear();
    tool.form().btn_play->click();
    tool.execTimeOut_();
    EXPECT_EQ(shown(layers), std::vector<int>{9});
    // Play is a toggle: the second click stops the timer although the list is not finished.
    tool.form().btn_play->click();
    EXPECT_FALSE(tool.playTimer()->isActive());

    // With an empty list playing stops at the first timeout.
    LayerReview::instance().clear();
    tool.showAnalysis();
    tool.form().btn_play->click();
    tool.execTimeOut_();
    EXPECT_FALSE(tool.form().btn_play->isChecked());
}

TEST_F(Review, AnalysingWithoutLayersListsNothingAndTheChecksFollowTheBoxes)
{
    Review2dToolUI tool;
    // The boxes start out checked, so one click turns a check off and disables its limit with it.
    tool.form().ckb_area->click();
    EXPECT_FALSE(tool.form().spb_area_err->isEnabled());
    tool.form().ckb_poly->click();
    EXPECT_FALSE(tool.form().spb_poly_min->isEnabled());
    tool.form().btn_analyse->click();
    EXPECT_FALSE(LayerReviewSettings::instance().areaCheck);
    EXPECT_FALSE(LayerReviewSettings::instance().countCheck);
    EXPECT_TRUE(tool.layerList().empty());
    EXPECT_EQ(tool.form().lsw_layers->count(), 0);
    ASSERT_FALSE(m_answers.requests().empty());
    EXPECT_EQ(m_answers.requests().back().text, QString::fromUtf8("未查询到突变层数据"));

    // Show announces the tool's icon, title and frame size.
    QSignalSpy title(&tool, &ToolUI_Interface::changeTitle);
    QSignalSpy size(&tool, &ToolUI_Interface::changeFixSize);
    tool.show();
    ASSERT_EQ(title.count(), 1);
    EXPECT_EQ(title.at(0).at(0).toString(), QString::fromUtf8("切片分析"));
    ASSERT_EQ(size.count(), 1);
    EXPECT_EQ(size.at(0).at(0).toInt(), 480);
    EXPECT_EQ(size.at(0).at(1).toInt(), 400);
}
