/*
 * Gives each test its own GL context on an offscreen surface and a 256 by 256 framebuffer object,
 * so that drawing code can be judged by exact pixels. SetUp builds application, surface, context
 * and target in that order; TearDown undoes all but the application in reverse. The drawing and
 * reading helpers act on the current context, so they need a SetUp that ran to its end.
 */
#include "tests/scene/GlFixture.h"

#include <GL/glew.h>

#include "scene/GlHelpers.h"
#include "scene/GlMeshBuffer.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

namespace {

void ensureApplication()
{
    if (QGuiApplication::instance())
        return;
    // QGuiApplication keeps using argc and argv for as long as it lives, so they must not be
    // locals.
    static int argc = 1;
    static char name[] = "gltest";
    static char* argv[] = {name, nullptr};
    // Kept for the whole run: Qt's platform plugin must outlive every context.
    new QGuiApplication(argc, argv);
}

} // namespace

// Defined here, where the Qt types are complete: unique_ptr cannot delete a type that is only
// declared, as in the header.
GlFixture::GlFixture() = default;
GlFixture::~GlFixture() = default;

void GlFixture::SetUp()
{
    ensureApplication();
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"))
        << "GL tests need an X display (QT_QPA_PLATFORM=xcb under Xvfb)";

    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setProfile(QSurfaceFormat::CompatibilityProfile);
    format.setDepthBufferSize(24);
    format.setSamples(0);
    m_surface = std::make_unique<QOffscreenSurface>();
    m_surface->setFormat(format);
    m_surface->create();
    ASSERT_TRUE(m_surface->isValid()) << "no offscreen surface";
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(format);
    ASSERT_TRUE(m_context->create()) << "no GL context";
    ASSERT_TRUE(m_context->makeCurrent(m_surface.get())) << "GL context cannot be made current";
    ASSERT_EQ(m_context->format().profile() == QSurfaceFormat::CoreProfile, false)
        << "the fixed pipeline needs a compatibility context";
    ASSERT_TRUE(gf_initGlew()) << "GLEW did not start";

    QOpenGLFramebufferObjectFormat targetFormat;
    targetFormat.setAttachment(QOpenGLFramebufferObject::Depth);
    targetFormat.setSamples(0);
    targetFormat.setInternalTextureFormat(GL_RGBA8);
    m_target = std::make_unique<QOpenGLFramebufferObject>(kWidth, kHeight, targetFormat);
    ASSERT_TRUE(m_target->isValid()) << "framebuffer object incomplete";
    ASSERT_TRUE(m_target->bind());

    QOpenGLFunctions* f = m_context->functions();
    f->glViewport(0, 0, kWidth, kHeight);
    f->glEnable(GL_DEPTH_TEST);
    f->glDisable(GL_DITHER);
    f->glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Earlier programs' names live in other contexts: none may be flushed here.
    ASSERT_FALSE(gf_glGarbagePending());
}

void GlFixture::TearDown()
{
    // GL names belong to a context, so a flush with another one current would delete the wrong
    // objects. The null test covers a SetUp that stopped early, since TearDown still runs then.
    if (m_context && QOpenGLContext::currentContext() == m_context.get())
        gf_flushGlGarbage();
    // Freeing the framebuffer needs its context current, so it goes before doneCurrent().
    m_target.reset();
    if (m_context)
        m_context->doneCurrent();
    m_context.reset();
    m_surface.reset();
}

uint32_t GlFixture::pixel(int x, int y) const
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    m_context->functions()->glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return gf_rgba(rgba[0], rgba[1], rgba[2], rgba[3]);
}

void GlFixture::clear(uint32_t colour)
{
    QOpenGLFunctions* f = m_context->functions();
    // gf_rgba(20, 30, 40) clears to 20/255, 30/255, 40/255 and alpha 1, and pixel() then reads the
    // same number back.
    f->glClearColor((colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f,
                    (colour >> 24) / 255.0f);
    f->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void GlFixture::usePixelProjection()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, kWidth, 0, kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Point (3, 7) lands at (3.5, 7.5), the middle of its pixel, so rounding cannot push it to a
    // neighbour.
    glTranslatef(0.5f, 0.5f, 0.0f);
}
