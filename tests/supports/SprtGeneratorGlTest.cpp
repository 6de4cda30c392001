// The generator's colour-id picking and overhang drawing in a real layout view under X.

#include <GL/glew.h>

#include "foundation/ViewSettings.h"
#include "scene/CameraGL.h"
#include "scene/PartsManager.h"
#include "scene/WidgetGL_Interface.h"
#include "tests/scene/WidgetApp.h"
#include "tests/supports/SupportDoubles.h"

#include <QImage>
#include <QTest>

#include <memory>

using namespace bvk;
using namespace supports_test;

namespace {

const uint32_t kFace = 0x0030C0E0u; // r 0xE0, g 0xC0, b 0x30

class GeneratorView : public WidgetGL_Interface
{
public:
    GeneratorView() : WidgetGL_Interface(0, nullptr) {}
    SprtGenerator_* gen = nullptr;

protected:
    void paintGL() override
    {
        camera->beginPaint();
        // Lit colours equal the current colour.
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const float white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        glDisable(GL_LIGHT0);
        gen->draw();
    }
};

// Three hand pivots with flat 20 mm square columns at x -100, 0 and 100, seen from above at
// one pixel a millimetre.
class SprtGeneratorGl : public SupportTest
{
protected:
    TestGenerator gen;
    std::unique_ptr<GeneratorView> view;
    CameraGL* camera = nullptr;
    uint16_t owner = 0;
    TestRegion* region = nullptr;

    void SetUp() override
    {
        SupportTest::SetUp();
        gf_ensureWidgetApplication();
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";
        SprtSettings::instance().face = kFace;
        SprtSettings::instance().sharedSupports = false;
        owner = PartsManager::createGroup("g")->id;
        SprtPart_* object = gen.newSupportPart();
        gen.supportMap[owner] = object;
        region = new TestRegion;
        region->setFlags(SprtPivot_::kHand);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        for (float x : {-100.0f, 0.0f, 100.0f}) {
            TestPivot* pivot = TestPivot::at({x, 0, 3}, {x, 0, 0}, SprtPivot_::kHand);
            const TriangleSoup soup = {{{{x - 10, -10, 3}, {x + 10, -10, 3}, {x + 10, 10, 3}}},
                                       {{{x - 10, -10, 3}, {x + 10, 10, 3}, {x - 10, 10, 3}}}};
            pivot->setColumnSoup(soup, identity);
            region->pivots.push_back(pivot);
        }
        object->freeRegions.push_back(region);
        gen.setHandType(1, 0);

        view = std::make_unique<GeneratorView>();
        view->gen = &gen;
        view->resize(600, 400);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        ASSERT_NE(view->context(), nullptr);
        camera = view->camera;
        camera->resize(600, 400, 1000);
        camera->setView(0);
    }
    void TearDown() override
    {
        if (view && view->context()) {
            view->makeCurrent();
            gen.clearAll();
            view->doneCurrent();
        }
        view.reset();
        gen.clearAll();
        PartsManager::removePart(owner);
        ViewState::instance().reset();
        SupportTest::TearDown();
    }
    QPoint at(const Point<3, float>& p)
    {
        int w[2];
        camera->project(w, p, true);
        return {w[0], w[1]};
    }
    uint32_t pickIdAt(const QPoint& q)
    {
        view->makeCurrent();
        camera->beginPick();
        gen.drawPickColors();
        uint32_t id = 0;
        const int p[2] = {q.x(), q.y()};
        camera->readPixel(id, p, true);
        view->doneCurrent();
        return id;
    }
    bool pressAt(const QPoint& q)
    {
        view->makeCurrent();
        const bool taken = gen.pressLeft(camera, q);
        view->doneCurrent();
        return taken;
    }
    std::vector<int> selection() const
    {
        std::vector<int> s;
        for (const SprtPivot_* p : region->pivots)
            s.push_back(p->selected);
        return s;
    }
};

TEST_F(SprtGeneratorGl, PixelUnderAPivotNamesItAndPressSelectsIt)
{
    const float xs[3] = {-100, 0, 100};
    for (uint32_t k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const QPoint q = at({xs[k - 1], 0, 3});
        EXPECT_EQ(pickIdAt(q), k);
        gen.clearHand();
        EXPECT_TRUE(pressAt(q));
        std::vector<int> want(3, 0);
        want[k - 1] = 1;
        EXPECT_EQ(selection(), want);
    }
    gen.clearHand();
    const QPoint background = at({50, 100, 0});
    EXPECT_EQ(pickIdAt(background), 0u);
    EXPECT_FALSE(pressAt(background));
    EXPECT_EQ(selection(), (std::vector<int>{0, 0, 0}));

    // Add mode picks nothing.
    gen.setHandType(0, 1);
    EXPECT_FALSE(pressAt(at({0, 0, 3})));
}

TEST_F(SprtGeneratorGl, OverhangFacesShowInTheFaceColour)
{
    const TriangleSoup soup = {{{{-30, 40, 8}, {30, 100, 8}, {30, 40, 8}}},
                               {{{-30, 40, 8}, {-30, 100, 8}, {30, 100, 8}}}};
    gen.overhangMesh.fromTriangleSoup(soup);
    const QPoint q = at({0, 70, 8});
    const QImage image = view->grabFramebuffer();
    const QRgb c = image.pixel(q.x(), q.y());
    EXPECT_EQ(qRed(c), 0xE0);
    EXPECT_EQ(qGreen(c), 0xC0);
    EXPECT_EQ(qBlue(c), 0x30);
    // The CPU copy is dropped once uploaded.
    EXPECT_TRUE(gen.overhangMesh.faces.empty());
    EXPECT_NE(gen.overhangBuffer.vao, 0u);
}

} // namespace
