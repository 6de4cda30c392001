// The build-platform view: derived platform sizes, the round shape, stitching, and the screws
// placed automatically, by coordinates, and edited.

#include "../kit/KitTestApp.h"

#include "params/BenchParam.h"
#include "ui/kit/DialogAnswers.h"
#include "ui/params/BenchParamViewUI.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Drives BenchParamViewUI through its named child widgets and checks how a bvk::BenchParam goes in
// and comes out. A test fills a parameter set with platform(), hands it to loadParam(), works the
// widgets, and calls saved(), which makes the view write its widgets to the working parameter and
// returns a copy of that. Buttons that ask for input are answered by a ScriptedDialogAnswers
// object, whose reply must be queued before the click because the click itself runs the question.
// Shape 0 is the square platform and shape 1 the round one.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

class BenchView : public ::testing::Test {
protected:
    template <class T>
    T* child(const char* name) const
    {
        T* found = m_view.findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QDoubleSpinBox* real(const char* name) const { return child<QDoubleSpinBox>(name); }
    QSpinBox* count(const char* name) const { return child<QSpinBox>(name); }
    QCheckBox* single() const { return child<QCheckBox>("ckb_single"); }
    QComboBox* bolts() const { return child<QComboBox>("cmb_bolts"); }
    QStringList boltTexts() const
    {
        QStringList out;
        for (int i = 0; i < bolts()->count(); ++i)
            out << bolts()->itemText(i);
        return out;
    }
    void click(const char* name) { QTest::mouseClick(child<QPushButton>(name), Qt::LeftButton); }
    // Sends key events instead of calling setValue, so the box goes through its own text handling;
    // "300" may show up as 3, 30 and 300 in turn.
    static void typeInto(QAbstractSpinBox* box, const QString& text)
    {
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    // A square grid of the given plates, stitched when single.
    static void platform(bvk::BenchParam& p, int numX, int numY, float sizeX, float sizeY, bool single)
    {
        // The reset comes first so that a field not named here has its default. Callers set shape,
        // bolts, gaps and the like after this call, as the reset would overwrite them.
        p.resetDefaults();
        p.numX = numX;
        p.numY = numY;
        p.sizeX = sizeX;
        p.sizeY = sizeY;
        p.single = single;
    }
    std::unique_ptr<bvk::BenchParam> saved()
    {
        // Until saveParam runs, edits in the widgets need not be in the working parameter. The
        // copy made from it is a separate object, so a later load or save leaves it alone.
        EXPECT_TRUE(m_view.saveParam());
        auto out = std::make_unique<bvk::BenchParam>();
        out->copyFrom(m_view.workingParam());
        return out;
    }

    BenchParamViewUI m_view;
};

TEST_F(BenchView, AutomaticScrewsSitAtTheCornersOrOnTheAxes)
{
    // Each screw sits half the plate minus screw radius minus margin from the centre. For 250 x
    // 200 with radius 3 and margin 5 that is 125 - 3 - 5 = 117 and 100 - 3 - 5 = 92, at the
    // corners; for the round plate it is 100 - 3 - 5 = 92 on the axes.
    const struct {
        int shape, numX;
        float sizeX, sizeY;
        QStringList expected;
    } cases[] = {
        {0, 1, 250.f, 200.f, {"-117 -92 ", "117 -92 ", "117 92 ", "-117 92 "}},
        // Round 2 x 1 of 100: a 200 x 200 plate.
        {1, 2, 100.f, 0.f, {"-92 0 ", "92 0 ", "0 92 ", "0 -92 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        bvk::BenchParam p;
        platform(p, c.numX, 1, c.sizeX, c.sizeY, true);
        p.shape = int8_t(c.shape);
        p.radius = 3.f;
        // This screw is absent from both expected lists, so the automatic placement replaces the
        // screws and does not add to them.
        p.bolts = {{1.f, 1.f, 3.f}};
        m_view.loadParam(&p);
        ScriptedDialogAnswers answers;
        answers.reply(true, 5.0);
        click("btn_auto");
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Real);
        EXPECT_EQ(answers.requests()[0].text, utf8("螺钉与平台边距"));
        EXPECT_EQ(answers.requests()[0].value.toDouble(), 0.0);
        EXPECT_EQ(boltTexts(), c.expected);

        // A cancelled margin keeps the screws.
        answers.reply(false);
        click("btn_auto");
        EXPECT_EQ(boltTexts(), c.expected);
    }
    // The last screws reach "bolts" in their order.
    const auto out = saved();
    ASSERT_EQ(out->bolts.size(), 4u);
    EXPECT_FLOAT_EQ(out->bolts[0].x, -92.f);
    EXPECT_FLOAT_EQ(out->bolts[3].y, -92.f);
}

TEST_F(BenchView, ScrewsByCoordinatesReadWhatNumbersThereAre)
{
    // At most two numbers are read, and one that is missing or unreadable counts as 0: "12.5"
    // gives 12.5 0, and the 3 in "1 2 3" is dropped. A cancelled or an empty answer adds nothing.
    const struct {
        bool accept;
        const char* text;
        const char* item; // null: nothing added
    } cases[] = {
        {true, "12.5", "12.5 0 "},
        {true, "abc def", "0 0 "},
        {true, "  -3   4.25 ", "-3 4.25 "},
        {true, "1 2 3", "1 2 "},
        {false, "7 7", nullptr},
        {true, "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bolts()->clear();
        ScriptedDialogAnswers answers;
        answers.reply(c.accept, utf8(c.text));
        click("btn_add");
        ASSERT_EQ(answers.requests().size(), 1u);
        EXPECT_EQ(answers.requests()[0].ask, DialogAsk::Text);
        EXPECT_EQ(answers.requests()[0].text, utf8("螺钉坐标(X Y)(ASCII)"));
        EXPECT_EQ(answers.requests()[0].value.toString(), QStringLiteral("0 0"));
        EXPECT_EQ(boltTexts(), c.item ? QStringList{utf8(c.item)} : QStringList{});
    }
}

TEST_F(BenchView, SavedScrewsFollowTheItemsAndKeepWhatTheyDoNotSay)
{
    bvk::BenchParam p;
    platform(p, 1, 1, 100.f, 100.f, true);
    p.radius = 4.f;
    p.bolts = {{1.f, 2.f, 4.f}, {3.f, 4.f, 4.f}, {5.f, 6.f, 4.f}};
    m_view.loadParam(&p);
    EXPECT_EQ(boltTexts(), (QStringList{"1 2 ", "3 4 ", "5 6 "}));
    // Each item is read number by number over the screw stored at the same index. "8 9 " leaves z
    // at 4, a third number replaces z, and "12" changes x only, so y stays 6.
    bolts()->setItemText(0, QStringLiteral("8 9 "));
    bolts()->setItemText(1, QStringLiteral("10 11 2.5"));
    bolts()->setItemText(2, QStringLiteral("12"));
    // This item has no stored screw behind it, so its unsaid z becomes 0 and not the platform's
    // radius of 4.
    bolts()->addItem(QStringLiteral("13 14 "));
    auto out = saved();
    ASSERT_EQ(out->bolts.size(), 4u);
    const float expected[4][3] = {{8.f, 9.f, 4.f}, {10.f, 11.f, 2.5f}, {12.f, 6.f, 4.f}, {13.f, 14.f, 0.f}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // The library copy reads z as the radius; the working copy keeps the saved value.
        const auto* work = static_cast<const bvk::BenchParam*>(m_view.workingParam());
        EXPECT_FLOAT_EQ(work->bolts[size_t(i)].x, expected[i][0]);
        EXPECT_FLOAT_EQ(work->bolts[size_t(i)].y, expected[i][1]);
        EXPECT_FLOAT_EQ(work->bolts[size_t(i)].z, expected[i][2]);
    }
    // Clearing drops every screw.
    click("btn_clear");
    EXPECT_TRUE(saved()->bolts.empty());
}

TEST_F(BenchView, RoundPlatformDerivesItsDepthAndLosesItsFillet)
{
    bvk::BenchParam p;
    platform(p, 2, 1, 100.f, 50.f, false);
    p.shape = 1;
    p.fillet = 7.f;
    m_view.loadParam(&p);
    // Two plates of 100 make a width of 200, and with one row the whole of it becomes the plate's
    // depth, in place of the stored 50.
    EXPECT_DOUBLE_EQ(real("spb_sizeY")->value(), 200.0);
    EXPECT_DOUBLE_EQ(real("spb_fillet")->value(), 0.0);
    for (const char* name : {"spb_sizeY", "spb_dimY", "spb_fillet"})
        EXPECT_FALSE(real(name)->isEnabled()) << name;

    // Typing the total width works backwards: 300 over 2 plates gives 150 each, and both depths
    // follow the new width.
    typeInto(real("spb_dimX"), QStringLiteral("300"));
    EXPECT_DOUBLE_EQ(real("spb_sizeX")->value(), 150.0);
    EXPECT_DOUBLE_EQ(real("spb_dimY")->value(), 300.0);
    EXPECT_DOUBLE_EQ(real("spb_sizeY")->value(), 300.0);

    // Back to square: the boxes are editable again.
    child<QComboBox>("cmb_shape")->setCurrentIndex(0);
    for (const char* name : {"spb_sizeY", "spb_dimY", "spb_fillet"})
        EXPECT_TRUE(real(name)->isEnabled()) << name;
    const auto out = saved();
    EXPECT_EQ(out->shape, 0);
    EXPECT_FLOAT_EQ(out->sizeX, 150.f);
    EXPECT_FLOAT_EQ(out->sizeY, 300.f);
}

TEST_F(BenchView, OnePlateIsAlwaysStitchedAndStitchingDecidesTheGaps)
{
    bvk::BenchParam p;
    platform(p, 1, 1, 100.f, 100.f, true);
    p.dynam = 2;
    m_view.loadParam(&p);
    // With one plate there is nothing to separate, so the box is checked and locked. The gaps are
    // locked with it, while dynamic stitching, which needs a stitched platform, stays available.
    EXPECT_TRUE(single()->isChecked());
    EXPECT_FALSE(single()->isEnabled());
    for (const char* name : {"spb_gapX", "spb_gapY", "spb_extrem"})
        EXPECT_FALSE(real(name)->isEnabled()) << name;
    EXPECT_DOUBLE_EQ(real("spb_gapX")->value(), 0.0);
    EXPECT_TRUE(child<QComboBox>("cmb_dynam")->isEnabled());
    EXPECT_TRUE(real("spb_scrap")->isEnabled());

    // 2 x 1: the box may be unchecked now but stays checked.
    count("spb_numX")->setValue(2);
    EXPECT_TRUE(single()->isEnabled());
    EXPECT_TRUE(single()->isChecked());
    // Unstitching turns dynamic stitching off and frees the gaps.
    QTest::mouseClick(single(), Qt::LeftButton);
    EXPECT_FALSE(single()->isChecked());
    EXPECT_EQ(child<QComboBox>("cmb_dynam")->currentIndex(), 0);
    EXPECT_FALSE(child<QComboBox>("cmb_dynam")->isEnabled());
    EXPECT_TRUE(real("spb_gapX")->isEnabled());
    // Back to 1 x 1 checks it again and zeroes the gaps.
    real("spb_gapX")->setValue(5.0);
    // The gap of 5 set just before is dropped here, since a gap has no meaning on a stitched
    // platform.
    count("spb_numX")->setValue(1);
    EXPECT_TRUE(single()->isChecked());
    EXPECT_DOUBLE_EQ(real("spb_gapX")->value(), 0.0);
}

TEST_F(BenchView, PlatformSizeFollowsSizesCountsAndShapeButNotAGapAlone)
{
    bvk::BenchParam p;
    platform(p, 2, 1, 100.f, 80.f, false);
    m_view.loadParam(&p);
    EXPECT_DOUBLE_EQ(real("spb_dimX")->value(), 200.0);
    EXPECT_DOUBLE_EQ(real("spb_dimY")->value(), 80.0);
    // Changing the gap does not recompute the total; the gap counts at the next size change, where
    // 2 x 90 + 10 gives 190.
    real("spb_gapX")->setValue(10.0);
    EXPECT_DOUBLE_EQ(real("spb_dimX")->value(), 200.0);
    real("spb_sizeX")->setValue(90.0);
    EXPECT_DOUBLE_EQ(real("spb_dimX")->value(), 190.0);

    // 6 x 999.9 with gaps of 999.9 is 10998.9 mm: the box stops at its maximum.
    bvk::BenchParam big;
    platform(big, 6, 1, 999.9f, 100.f, false);
    big.gapX = 999.9f;
    m_view.loadParam(&big);
    EXPECT_DOUBLE_EQ(real("spb_gapX")->value(), 999.9);
    EXPECT_DOUBLE_EQ(real("spb_dimX")->value(), 9999.9);
}

TEST_F(BenchView, AStoredGridIsShownAsStoredWhateverWasShownBefore)
{
    bvk::BenchParam first;
    platform(first, 2, 1, 100.f, 100.f, false);
    m_view.loadParam(&first);
    bvk::BenchParam second;
    // Going from 2 x 1 to 1 x 2 one count at a time would pass through 1 x 1, which checks the box
    // and zeroes the gaps. Loading must not let that step alter the stored values.
    platform(second, 1, 2, 100.f, 100.f, false);
    second.gapY = 5.f;
    m_view.loadParam(&second);
    EXPECT_FALSE(single()->isChecked());
    EXPECT_DOUBLE_EQ(real("spb_gapY")->value(), 5.0);
    EXPECT_DOUBLE_EQ(real("spb_dimY")->value(), 205.0);
    const auto out = saved();
    EXPECT_FALSE(out->single);
    EXPECT_FLOAT_EQ(out->gapY, 5.f);
}

TEST_F(BenchView, PowderLossStaysAFractionBelowOne)
{
    QDoubleSpinBox* powder = real("spb_powder");
    EXPECT_EQ(powder->decimals(), 2);
    EXPECT_DOUBLE_EQ(powder->minimum(), 0.1);
    EXPECT_DOUBLE_EQ(powder->maximum(), 0.99);
    // The range of the box limits what is saved even when nobody edits it: 5 and 1 come back as
    // 0.99, 0 as 0.1.
    const struct {
        float stored, saved;
    } cases[] = {{0.25f, 0.25f}, {5.f, 0.99f}, {1.f, 0.99f}, {0.f, 0.1f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        bvk::BenchParam p;
    platform(p, 1, 1, 100.f, 100.f, true);
        p.powder = c.stored;
        m_view.loadParam(&p);
        EXPECT_FLOAT_EQ(saved()->powder, c.saved);
    }
}

TEST_F(BenchView, EveryFieldRoundTripsAndTheImagePassesThrough)
{
    bvk::BenchParam p;
    // The platform is unstitched because on a stitched one the gaps are locked at 0 and could not
    // come back as 2 and 3.
    platform(p, 3, 2, 120.f, 110.f, false);
    p.sizeZ = 95.f;
    p.gapX = 2.f;
    p.gapY = 3.f;
    p.radius = 6.f;
    p.extrem = 4.f;
    p.fillet = 1.5f;
    p.scrap = 2.5f;
    p.scope = 33.f;
    p.pvxy = true;
    p.exsprt = true;
    p.boundary = true;
    p.exclip = true;
    p.galva = 3;
    p.order = 2;
    p.image = "png-bytes";
    m_view.loadParam(&p);
    const auto out = saved();
    EXPECT_EQ(out->numX, 3);
    EXPECT_EQ(out->numY, 2);
    EXPECT_FLOAT_EQ(out->sizeX, 120.f);
    EXPECT_FLOAT_EQ(out->sizeY, 110.f);
    EXPECT_FLOAT_EQ(out->sizeZ, 95.f);
    EXPECT_FLOAT_EQ(out->gapX, 2.f);
    EXPECT_FLOAT_EQ(out->gapY, 3.f);
    EXPECT_FLOAT_EQ(out->radius, 6.f);
    EXPECT_FLOAT_EQ(out->extrem, 4.f);
    EXPECT_FLOAT_EQ(out->fillet, 1.5f);
    EXPECT_FLOAT_EQ(out->scrap, 2.5f);
    EXPECT_FLOAT_EQ(out->scope, 33.f);
    EXPECT_FALSE(out->single);
    EXPECT_TRUE(out->pvxy);
    EXPECT_TRUE(out->exsprt && out->boundary && out->exclip);
    EXPECT_EQ(out->galva, 3);
    EXPECT_EQ(out->order, 2);
    EXPECT_EQ(out->dynam, 0);
    EXPECT_EQ(out->image, "png-bytes");
    // Three plates of 120 have two gaps of 2 between them: each plate with its gap is 122, and the
    // gap after the last is taken off, giving 364.
    EXPECT_DOUBLE_EQ(real("spb_dimX")->value(), 3 * 122.0 - 2.0);
}

TEST_F(BenchView, ShapeComboFillKeepsTheChoiceSilently)
{
    QComboBox combo;
    BenchParamViewUI::fillShapeCombo(&combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), utf8("方形"));
    EXPECT_EQ(combo.itemText(1), utf8("圆形"));
    EXPECT_EQ(combo.currentIndex(), 0);
    // Index 1 differs from the index a fresh fill selects, so a refill that lost the choice would
    // be noticed.
    combo.setCurrentIndex(1);
    QSignalSpy activated(&combo, QOverload<int>::of(&QComboBox::activated));
    BenchParamViewUI::fillShapeCombo(&combo);
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(activated.count(), 0);
}

TEST_F(BenchView, TextsUnitsAndTooltips)
{
    // A label carries its unit after a bar, while the powder loss, being a fraction, has none.
    EXPECT_EQ(child<QLabel>("lbl_dim")->text(), utf8("平台尺寸|mm"));
    EXPECT_EQ(child<QLabel>("lbl_gap")->text(), utf8("间隙|mm"));
    EXPECT_EQ(child<QLabel>("lbl_powder")->text(), utf8("粉末损耗"));
    EXPECT_EQ(single()->toolTip(), utf8("拼接平台"));
    EXPECT_EQ(child<QPushButton>("btn_add")->toolTip(), utf8("添加"));
    EXPECT_EQ(child<QPushButton>("btn_clear")->toolTip(), utf8("清空"));
    EXPECT_EQ(count("spb_galva")->toolTip(), utf8("单个子平台上的振镜个数，非总个数"));
    EXPECT_EQ(count("spb_galva")->maximum(), 4);
    EXPECT_EQ(count("spb_numY")->maximum(), 6);
    QComboBox* dynam = child<QComboBox>("cmb_dynam");
    ASSERT_EQ(dynam->count(), 4);
    EXPECT_EQ(dynam->itemText(0), utf8("关闭"));
    EXPECT_EQ(dynam->itemText(2), utf8("自动"));
    EXPECT_EQ(child<QComboBox>("cmb_pvxy")->count(), 2);
    EXPECT_DOUBLE_EQ(real("spb_sizeX")->maximum(), 999.9);
    EXPECT_DOUBLE_EQ(real("spb_dimX")->maximum(), 9999.9);
    EXPECT_DOUBLE_EQ(real("spb_extrem")->minimum(), 0.0);
}

} // namespace
