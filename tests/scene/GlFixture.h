#pragma once

// Real-GL test fixture: a compatibility-profile context on the X display of the test (Xvfb in
// the suite), GLEW started, drawing into a single-sample RGBA8 framebuffer object with depth
// that tests read back pixel by pixel. Programs using it are GL programs: name them
// <Name>GlTest.cpp (see lam_add_test in cmake/Laminora.cmake).
//
// The header carries no GL or Qt GL include, so tests may include <GL/glew.h> first.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

class GlFixture : public ::testing::Test
{
public:
    static constexpr int kWidth = 256;
    static constexpr int kHeight = 256;

protected:
    GlFixture();
    ~GlFixture() override;

    // Context current, GLEW started, framebuffer bound, viewport and identity matrices set.
    // Any failure fails the test: there is no skipping for want of a display.
    void SetUp() override;
    // Deletes the queued buffer names while this context is still current.
    void TearDown() override;

    // Colour of the pixel at GL window coordinates (origin bottom left): red in the lowest byte,
    // then green, blue and alpha.
    uint32_t pixel(int x, int y) const;
    // Clears colour and depth; colour as pixel() gives it.
    void clear(uint32_t colour);
    // Orthographic projection of one unit per pixel, integer points on pixel centres.
    void usePixelProjection();

private:
    std::unique_ptr<QOffscreenSurface> m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLFramebufferObject> m_target;
};

// Packs bytes the way pixel() answers.
constexpr uint32_t gf_rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}
