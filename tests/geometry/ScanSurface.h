#pragma once

// The surface of a scanned, roughly round shape: the radius factor of its bumps at latitude theta
// and longitude phi (radians), relative height bump. The repair fixtures and the support scenes
// build their scans on it.

#include <cmath>

inline float scanBumpScale(float theta, float phi, float bump)
{
    return 1.f + bump * (std::sin(7.f * phi) * std::cos(5.f * theta) + 0.3f * std::sin(31.f * phi + 3.f * theta));
}
