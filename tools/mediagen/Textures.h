#pragma once
// The procedural textures of the shipped media.
#include "Image.h"

namespace mediagen {

// Grass with earth patches, seamless, 512 x 512; one tile covers 8 x 8
// units of ground.
Image groundTexture();

// Road wheel atlas, 256 x 512: the upper half (v 0.5..1) is the tyre band,
// one tread pitch per unit of u, inner sidewall at v 0.5, outer at v 1; the
// lower half (v 0..0.5) is the rim face seen along the axle.
Image wheelTexture();

// Seamless wood grain running along u, 256 x 256.
Image woodTexture();

// Side panel of the box trailer, 512 x 128, mapped once over each side.
Image trailerTexture();

}  // namespace mediagen
