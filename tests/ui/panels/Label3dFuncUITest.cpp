// The text label panel: the six label settings written by refresh, Return re-placing pending
// labels, the swatch colour and the font family picked through the font seam. The font is
// pinned to a family Debian ships, since the default one is absent there.

#include "foundation/WorkSettings.h"
#include "operations/LabelPart3D.h"
#include "scene/CameraGL.h"
#include "tests/ui/panels/PanelBench.h"
#include "ui/kit/Pickers.h"
#include "ui/panels/Label3dFuncUI.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <cmath>

class Label3dFuncUITest : public PanelTest
{
protected:
    bvk::LabelPart3D* op = nullptr;
    Label3dFuncUI* panel = nullptr;

    void SetUp() override
    {
        PanelTest::SetUp();
        FuncSettings& s = FuncSettings::instance();
        s.label_text = QStringLiteral("A12");
        s.label_font = QStringLiteral("DejaVu Sans");
        s.label_bold = false;
        s.label_italic = false;
        s.label_depth = 0.1f;
        s.label_sunken = false;
        PartSettings::instance().subj = 0x0000ffu; // red
        PartSettings::instance().tool = 0xff0000u; // blue
        op = bvk::LabelPart3D::instance();
        op->clear();
        panel = addPanel<Label3dFuncUI>(QStringLiteral("标签"));
    }
    void TearDown() override
    {
        gf_setFontDialogHook(nullptr);
        op->clear();
        PanelTest::TearDown();
        bvk::LabelPart3D::labelMesh().clear();
    }
    QPushButton* button(const char* name) { return child<QPushButton>(panel, name); }
    // One label pending on the top of a 40 x 20 x 10 box seen from above, one pixel a
    // millimetre (faces 2 and 3 are its top).
    void placePendingLabel()
    {
        Part3D* box = addMesh(boxMesh({0, 0, 0}, {40, 20, 10}), "box.stl");
        bvk::CameraGL camera(3);
        camera.resize(600, 400, 1000);
        camera.setView(0);
        ASSERT_TRUE(op->placeLabel(box, {2, 3}, {20, 10, 10}, 30, 10, camera));
        ASSERT_EQ(op->labels.size(), 1u);
    }
    // The placement's scale in the label's plane.
    static float scaleOf(const bvk::LabelRecord& r)
    {
        const float* m = r.placement;
        return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
    }
};

TEST_F(Label3dFuncUITest, StartsFromTheSettings)
{
    EXPECT_EQ(button("btn_font")->text(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(child<QLineEdit>(panel, "txt_label")->text(), QStringLiteral("A12"));
    EXPECT_DOUBLE_EQ(child<QDoubleSpinBox>(panel, "spb_depth")->value(), 0.1);
    EXPECT_TRUE(child<QRadioButton>(panel, "rdb_raised")->isChecked());
    EXPECT_FALSE(button("btn_bold")->isChecked());
    EXPECT_EQ(child<QLabel>(panel, "lbl_mm")->text(), QStringLiteral("mm"));
}

TEST_F(Label3dFuncUITest, RefreshWritesTheSixSettings)
{
    host->choose(panel);
    struct Case {
        const char* text;
        double depth;
        bool bold, italic, sunken;
    };
    const Case cases[] = {{"L-01", 0.5, true, false, true}, {"XY", 12.25, false, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        child<QLineEdit>(panel, "txt_label")->setText(QString::fromUtf8(c.text));
        child<QDoubleSpinBox>(panel, "spb_depth")->setValue(c.depth);
        button("btn_bold")->setChecked(c.bold);
        button("btn_italic")->setChecked(c.italic);
        child<QRadioButton>(panel, c.sunken ? "rdb_sunken" : "rdb_raised")->setChecked(true);
        // B and I wait for the refresh.
        EXPECT_NE(FuncSettings::instance().label_text, QString::fromUtf8(c.text));
        host->btn_update->click();
        const FuncSettings& s = FuncSettings::instance();
        EXPECT_EQ(s.label_text, QString::fromUtf8(c.text));
        EXPECT_EQ(s.label_font, QStringLiteral("DejaVu Sans"));
        EXPECT_FLOAT_EQ(s.label_depth, float(c.depth));
        EXPECT_EQ(s.label_bold, c.bold);
        EXPECT_EQ(s.label_italic, c.italic);
        EXPECT_EQ(s.label_sunken, c.sunken);
        EXPECT_TRUE(bvk::LabelPart3D::labelMesh().isPresent());
    }
}

TEST_F(Label3dFuncUITest, ReturnReplacesPendingLabelsWithTheNewText)
{
    host->choose(panel);
    ASSERT_NO_FATAL_FAILURE(placePendingLabel());
    const float widthBefore = bvk::LabelPart3D::labelMesh().box.x1 - bvk::LabelPart3D::labelMesh().box.x0;
    const float scaleBefore = scaleOf(op->labels.begin()->second);

    QLineEdit* text = child<QLineEdit>(panel, "txt_label");
    text->setText(QStringLiteral("A123456"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(FuncSettings::instance().label_text, QStringLiteral("A123456"));
    // Still pending, placed again for the longer text: a wider mesh shrunk into the same box.
    ASSERT_EQ(op->labels.size(), 1u);
    EXPECT_FALSE(op->isEmpty());
    const float widthAfter = bvk::LabelPart3D::labelMesh().box.x1 - bvk::LabelPart3D::labelMesh().box.x0;
    EXPECT_GT(widthAfter, widthBefore * 1.5f);
    EXPECT_LT(scaleOf(op->labels.begin()->second), scaleBefore);
}

// Typed without Return, the text shown is the text the pending label and the next one carry.
TEST_F(Label3dFuncUITest, TypedTextIsEngravedWithoutReturn)
{
    host->choose(panel);
    ASSERT_NO_FATAL_FAILURE(placePendingLabel());
    const size_t verticesBefore = bvk::LabelPart3D::labelMesh().vertices.size();

    QLineEdit* text = child<QLineEdit>(panel, "txt_label");
    text->selectAll();
    QTest::keyClicks(text, QStringLiteral("L6"));
    EXPECT_EQ(text->text(), QStringLiteral("L6"));
    EXPECT_EQ(FuncSettings::instance().label_text, QStringLiteral("L6"));
    const size_t typed = bvk::LabelPart3D::labelMesh().vertices.size();
    EXPECT_NE(typed, verticesBefore);
    // The same mesh as a refresh of that text builds.
    host->btn_update->click();
    EXPECT_EQ(bvk::LabelPart3D::labelMesh().vertices.size(), typed);
    EXPECT_EQ(op->labels.size(), 1u);
}

TEST_F(Label3dFuncUITest, SwatchColourFollowsSunkenOrRaised)
{
    QPushButton reference;
    struct Case {
        const char* radio;
        bool sunken;
    };
    for (const Case& c : {Case{"rdb_sunken", true}, Case{"rdb_raised", false}, Case{"rdb_sunken", true}}) {
        SCOPED_TRACE(c.radio);
        child<QRadioButton>(panel, c.radio)->click();
        EXPECT_EQ(FuncSettings::instance().label_sunken, c.sunken);
        gf_setColorButton(&reference, FuncUI_Interface::pickColour(c.sunken), 0);
        EXPECT_EQ(button("btn_color")->styleSheet(), reference.styleSheet());
    }
    EXPECT_NE(FuncUI_Interface::pickColour(true), FuncUI_Interface::pickColour(false));
}

TEST_F(Label3dFuncUITest, AFontFromTheDialogIsStoredAsItsFamilyOnly)
{
    host->choose(panel);
    QFont offered;
    gf_setFontDialogHook([&offered](QFont& font) {
        offered = font;
        font = QFont(QStringLiteral("DejaVu Serif"), 31);
        font.setBold(true);
        font.setItalic(true);
        return true;
    });
    button("btn_font")->click();
    EXPECT_EQ(offered.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(button("btn_font")->text(), QStringLiteral("DejaVu Serif"));
    // Stored by the next refresh only, and without the dialog's style.
    EXPECT_EQ(FuncSettings::instance().label_font, QStringLiteral("DejaVu Sans"));
    host->btn_update->click();
    EXPECT_EQ(FuncSettings::instance().label_font, QStringLiteral("DejaVu Serif"));
    EXPECT_FALSE(FuncSettings::instance().label_bold);
    EXPECT_FALSE(FuncSettings::instance().label_italic);

    // A cancelled dialog changes nothing.
    gf_setFontDialogHook([](QFont& font) {
        font = QFont(QStringLiteral("DejaVu Sans Mono"));
        return false;
    });
    button("btn_font")->click();
    EXPECT_EQ(button("btn_font")->text(), QStringLiteral("DejaVu Serif"));
}
