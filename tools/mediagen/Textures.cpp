/*
 * Paints four images texel by texel from layered noise and simple geometry, and returns them by
 * value. Each painter loops over its whole image, picks a base colour, then tints or darkens it
 * with masks built from smoothstep, fract or plain thresholds. The ground and trailer painters
 * make a second pass over the finished background, for grass strokes and lettering, so that pass
 * has to come last. Noise seeds are fixed constants, and changing one alters the pattern.
 */
#include "Textures.h"

#include <algorithm>
#include <cmath>

#include "Geometry.h"

namespace mediagen {
namespace {

// Eased ramp, 0 up to e0 and 1 from e1 on, flat at both ends so masks show no hard edge. The edges
// must differ, since their difference is the divisor. For example, smoothstep(0.55, 0.7, 0.6) has
// t = 1/3 and gives about 0.26.
double smoothstep(double e0, double e1, double x) {
    double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// Using floor keeps the result in 0..1 for negative input too: -0.25 gives 0.75.
double fract(double x) { return x - std::floor(x); }

// 5 x 7 capitals for the trailer lettering.
const char* glyph(char c) {
    // Each string holds 35 characters, row by row from the top, so column gx of row gy is at gy *
    // 5 + gx. A letter without a case here comes out blank.
    switch (c) {
        case 'Q':
            return ".###.#...##...##...##.#.##..#..##.#";
        case 'U':
            return "#...##...##...##...##...##...#.###.";
        case 'O':
            return ".###.#...##...##...##...##...#.###.";
        case 'R':
            return "####.#...##...#####.#.#..#..#.#...#";
        case 'V':
            return "#...##...##...##...##...#.#.#...#..";
        case 'E':
            return "######....#....####.#....#....#####";
        case 'L':
            return "#....#....#....#....#....#....#####";
        default:
            return "...................................";
    }
}

}  // namespace

Image groundTexture() {
    const int size = 512;
    Image img(size, size);
    const Color dark{0.17, 0.29, 0.08}, mid{0.29, 0.43, 0.14}, light{0.43, 0.54, 0.19};
    const Color dry{0.53, 0.50, 0.28}, earth{0.40, 0.31, 0.20};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double base = tileableFbm(x, y, size, 4, 6, 0.55, 11);
            double fine = tileableFbm(x, y, size, 64, 3, 0.6, 23);
            double patch = tileableFbm(x, y, size, 2, 4, 0.5, 37);
            // Stretches the middle of the noise range, 0.3 to 0.7, over the whole dark-mid-light
            // ramp. A base of 0.4 gives t = 0.25, halfway between dark and mid.
            double t = std::clamp((base - 0.3) / 0.4, 0.0, 1.0);
            Color c = t < 0.5 ? mix(dark, mid, t * 2) : mix(mid, light, (t - 0.5) * 2);
            c = mix(c, dry, 0.45 * smoothstep(0.55, 0.7, patch));
            // Earth starts at a higher patch value (0.66) than dry grass (0.55), so bare spots get
            // a dry fringe.
            c = mix(c, earth, 0.8 * smoothstep(0.66, 0.74, patch) * (0.6 + 0.4 * fine));
            img.at(x, y) = scaled(c, 0.8 + 0.4 * fine);
        }
    }
    // Blades of grass: short strokes, lighter or darker than the turf.
    Random rng(7);
    for (int i = 0; i < 14000; ++i) {
        int x0 = rng.below(size), y0 = rng.below(size);
        double angle = rng.uniform() * 2 * kPi;
        int len = 3 + rng.below(5);
        double shade = rng.uniform() < 0.5 ? 0.72 : 1.3;
        for (int s = 0; s < len; ++s) {
            int x = x0 + static_cast<int>(std::lround(std::cos(angle) * s));
            int y = y0 + static_cast<int>(std::lround(std::sin(angle) * s));
            // A stroke begun near the border can step past it, so at() has to accept coordinates
            // outside 0..size - 1. Writing through the reference lets crossing strokes build on
            // each other.
            Color& p = img.at(x, y);
            // The blend weight is 0.8 at the root and falls towards 0.2, so the blade fades out at
            // its tip.
            p = mix(p, scaled(p, shade), 0.6 * (1 - static_cast<double>(s) / len) + 0.2);
        }
    }
    return img;
}

Image wheelTexture() {
    const int w = 256, h = 512;
    Image img(w, h);
    const Color rubber{0.09, 0.09, 0.10};
    for (int row = 0; row < h; ++row) {
        // Row 0 is the top of the image and has the highest v, so the tyre band fills rows 0 to
        // 255.
        const double v = 1.0 - (row + 0.5) / h;
        for (int x = 0; x < w; ++x) {
            const double u = (x + 0.5) / w;
            Color c;
            if (v >= 0.5) {
                double grain = tileableFbm(x, row, 256, 16, 3, 0.5, 5);
                c = scaled(rubber, 0.85 + 0.3 * grain);
                if (v > 0.64 && v < 0.86) {
                    // Tread: chevron grooves and a sipe across each block.
                    double t = (v - 0.75) / 0.11;
                    // t runs from -1 to 1 across the tread, and its absolute value mirrors the
                    // slant about v = 0.75 to form the chevron. fract makes the pattern meet
                    // itself where u wraps from 1 to 0.
                    double chevron = fract(u + 0.35 * std::fabs(t));
                    bool groove = chevron < 0.12 || std::fabs(t) > 0.94;
                    // The block between grooves covers 0.12 to 1 of the pitch, so 0.56 puts the
                    // sipe in its middle.
                    bool sipe = std::fabs(fract(u + 0.35 * std::fabs(t)) - 0.56) < 0.025 && std::fabs(t) < 0.8;
                    if (groove)
                        c = scaled(c, 0.35);
                    else if (sipe)
                        c = scaled(c, 0.6);
                    else
                        c = scaled(c, 1.25);
                } else if (v > 0.9 && v < 0.95) {
                    // Raised lettering band on the outer sidewall.
                    bool mark = fract(u * 3) < 0.55 && std::fabs(v - 0.925) < 0.015;
                    if (mark) c = {0.3, 0.3, 0.31};
                } else if (std::fabs(v - 0.57) < 0.004 || std::fabs(v - 0.965) < 0.004) {
                    c = scaled(c, 1.6);
                }
            } else {
                // Rim face: a five-spoke alloy wheel, axis at (0.5, 0.25).
                double ry = (u - 0.5) / 0.5, rz = (v - 0.25) / 0.25;
                // rho is 1 where the wheel's circle touches the edges of the lower half; the
                // corners beyond it take the darker rim shade.
                double rho = std::sqrt(ry * ry + rz * rz);
                double phi = std::atan2(rz, ry);
                double brushed = 0.9 + 0.1 * tileableNoise(phi * 20 / kPi, rho * 3, 1000, 9);
                Color silver = scaled(Color{0.78, 0.79, 0.82}, brushed);
                Color gap{0.06, 0.06, 0.07};
                if (rho > 0.86) {
                    c = scaled(silver, rho > 0.95 ? 0.8 : 1.0);
                } else if (rho < 0.28) {
                    c = silver;
                    for (int k = 0; k < 5; ++k) {
                        // The half step of kPi / 5 sets the bolts at angles midway between the
                        // spokes.
                        double a = 2 * kPi * k / 5 + kPi / 5;
                        double dy = ry - 0.17 * std::cos(a), dz = rz - 0.17 * std::sin(a);
                        if (dy * dy + dz * dz < 0.035 * 0.035) c = {0.35, 0.35, 0.37};
                    }
                    if (rho < 0.1) c = {0.5, 0.5, 0.55};
                } else {
                    // Spokes widen towards the hub.
                    double width = 0.16 + 0.22 * (0.86 - rho);
                    // Angle to the nearest spoke centre, at most 36 degrees. Multiplied by rho it
                    // becomes an arc length, comparable with width. At rho 0.28 the half width is
                    // about 0.144, or 29 degrees, so gaps stay open right down to the hub.
                    double d = std::fabs(std::remainder(phi, 2 * kPi / 5));
                    double shade = 0.8 + 0.2 * std::cos(d * 6);
                    c = d * rho < width * 0.5 ? scaled(silver, shade) : gap;
                }
            }
            img.at(x, row) = c;
        }
    }
    return img;
}

Image woodTexture() {
    const int size = 256;
    Image img(size, size);
    const Color lightWood{0.80, 0.60, 0.37}, darkWood{0.52, 0.33, 0.17};
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double warp = tileableFbm(x, y, size, 2, 4, 0.5, 41);
            // 14 must stay a whole number: the sine then completes full cycles over the height and
            // the rings join at the top and bottom edges.
            double rings = static_cast<double>(y) / size * 14 + 2.5 * warp;
            double line = 0.5 + 0.5 * std::sin(2 * kPi * rings);
            // Dividing x by 32 but y by only 1.5 draws the noise out into long fibres along x. x /
            // 32 spans 0 to 8, matching the period passed.
            double fibre = tileableNoise(x / 32.0, y / 1.5, size / 32, 43);
            // Cubing narrows the dark rings: a line of 0.5 contributes only about 0.09.
            double t = std::pow(line, 3.0) * 0.75 + 0.25 * fibre;
            Color c = mix(lightWood, darkWood, t);
            img.at(x, y) = scaled(c, 0.92 + 0.12 * tileableFbm(x, y, size, 8, 3, 0.5, 47));
        }
    }
    return img;
}

Image trailerTexture() {
    const int w = 512, h = 128;
    Image img(w, h);
    const Color white{0.93, 0.93, 0.91}, blue{0.10, 0.24, 0.58}, red{0.75, 0.12, 0.10};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // Corrugated panel: every 16 texels a shadowed and a lit rib edge.
            int rib = x % 16;
            double shade = rib == 0 ? 0.78 : rib == 1 ? 1.04 : 0.97 + 0.03 * std::cos(rib / 16.0 * 2 * kPi);
            Color c = scaled(white, shade);
            if (y >= 84 && y < 98) c = scaled(blue, shade);
            if (y >= 101 && y < 104) c = scaled(red, shade);
            // Grime is zero down to row 112 and strongest at the bottom row, where it darkens the
            // panel by up to a quarter.
            double grime = smoothstep(112, 127, y) * (0.5 + 0.5 * tileableFbm(x, y, 128, 8, 3, 0.5, 53));
            img.at(x, y) = scaled(c, 1 - 0.25 * grime);
        }
    }
    const char* word = "QUORVEL";
    // letters must match the length of word. Pitch is five glyph columns plus one blank, 42
    // texels.
    const int scale = 7, letters = 7, pitch = 6 * scale;
    // The last letter's blank column is left out when centring: the word is 7 * 42 - 7 = 287 wide
    // and starts at x = 112. It fills rows 20 to 68, clear of the stripes from row 84.
    const int x0 = (w - (letters * pitch - scale)) / 2, y0 = 20;
    for (int i = 0; i < letters; ++i) {
        const char* g = glyph(word[i]);
        for (int gy = 0; gy < 7; ++gy) {
            for (int gx = 0; gx < 5; ++gx) {
                if (g[gy * 5 + gx] != '#') continue;
                int px = x0 + i * pitch + gx * scale, py = y0 + gy * scale;
                for (int y = py; y < py + scale; ++y) {
                    // Letter texels replace the panel colour, so the rib shadow at every 16th
                    // column is applied again to keep the corrugation visible through the word.
                    for (int x = px; x < px + scale; ++x) img.at(x, y) = scaled(blue, x % 16 == 0 ? 0.8 : 1.0);
                }
            }
        }
    }
    return img;
}

}  // namespace mediagen
