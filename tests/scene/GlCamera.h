#pragma once

// A real-GL fixture with an orthographic camera whose projection the tests repeat on the CPU,
// so that they can read the pixel where a world point lands. Include <GL/glew.h> first.

#include "geometry/Math3D.h"
#include "tests/geometry/MeshFixtures.h"
#include "tests/scene/GlFixture.h"

#include <utility>

struct Matrix {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

class GlCameraFixture : public GlFixture
{
protected:
    // Loads projection and view; returns where a world point lands in window pixels.
    void setCamera(const P3& eye, const P3& target, const P3& up, float halfSize)
    {
        gf_orthoMatrix(m_projection.m, -halfSize, halfSize, -halfSize, halfSize, -100, 100);
        gf_lookAtMatrix(m_view.m, eye, target, up);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(m_projection.m);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(m_view.m);
    }
    // Lit colours equal the current colour: only the global ambient light, at full strength,
    // on materials that follow the colour.
    static void lightByColourOnly()
    {
        glEnable(GL_COLOR_MATERIAL);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        const float white[4] = {1, 1, 1, 1};
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, white);
        glDisable(GL_LIGHT0);
    }
    // Window pixel of a world point under the camera.
    std::pair<int, int> project(const P3& p) const
    {
        float h[4] = {p.x, p.y, p.z, 1};
        gf_transformPoint4(h, m_view.m);
        gf_transformPoint4(h, m_projection.m);
        return {int((h[0] / h[3] + 1) * 0.5f * kWidth), int((h[1] / h[3] + 1) * 0.5f * kHeight)};
    }
    uint32_t pixelAt(const P3& p) const
    {
        const std::pair<int, int> w = project(p);
        return pixel(w.first, w.second);
    }

    Matrix m_projection;
    Matrix m_view;
};
