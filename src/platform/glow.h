// Shared glow textures and the additive glow stamp.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/image.h"

namespace platform {

// Premultiplied pixels of the three textures (32 x 32, 96 x 96 and 160 x 160).
std::vector<uint8_t> DotPixels();
std::vector<uint8_t> GlowPixels();
std::vector<uint8_t> VignettePixels();

// The textures, each made on first request and kept for the rest of the run: a soft white dot
// for particles, a radial white glow, and a dark red vignette that grows towards the corners.
const Image& DotImage();
const Image& GlowImage();
const Image& VignetteImage();
// An opaque white 3 x 3 image and its centre pixel as a sub-image.
const Image& WhiteImage();
const Image& WhiteSubImage();

// An additive stamp of the glow image centred at (x, y), 2 x radius wide, tinted by c's R, G, B
// (its alpha is ignored) and scaled by alpha; nothing when alpha <= 0 or radius < 0.5.
void DrawGlow(const Image& dst, Color c, float x, float y, double radius, double alpha);

}  // namespace platform
