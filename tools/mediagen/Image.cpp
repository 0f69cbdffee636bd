/*
 * Turns lattice coordinates and a seed into repeatable noise, and keeps pixels as doubles until
 * they are written out. tileableFbm sums octaves of tileableNoise, which blends four hash01 values
 * taken at wrapped lattice corners. Both writers go through bytes(), where colours are clamped, so
 * drawing code may leave 0..1 on the way. Random differs from the noise in that its values depend
 * on the order of calls.
 */
#include "Image.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>

namespace mediagen {

Color mix(Color a, Color b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

Color scaled(Color c, double s) { return {c.r * s, c.g * s, c.b * s}; }

void Image::fillRect(int x0, int y0, int x1, int y1, Color c) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) at(x, y) = c;
    }
}

std::vector<unsigned char> Image::bytes() const {
    std::vector<unsigned char> out;
    out.reserve(pixels.size() * 3);
    // Rounds to nearest: 0.5 becomes 127.5 and then 128.
    auto byte = [](double v) { return static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    for (const Color& c : pixels) {
        out.push_back(byte(c.r));
        out.push_back(byte(c.g));
        out.push_back(byte(c.b));
    }
    return out;
}

bool Image::writePng(const std::string& path) const {
    std::vector<unsigned char> data = bytes();
    return stbi_write_png(path.c_str(), width, height, 3, data.data(), width * 3) != 0;
}

bool Image::writeJpeg(const std::string& path, int quality) const {
    std::vector<unsigned char> data = bytes();
    return stbi_write_jpg(path.c_str(), width, height, 3, data.data(), quality) != 0;
}

double hash01(int x, int y, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return h / 4294967296.0;
}

double tileableNoise(double x, double y, int period, uint32_t seed) {
    const double fx = std::floor(x), fy = std::floor(y);
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    // The % operator keeps the sign, so -1 with period 4 needs the added period to reach 3.
    auto cell = [&](int cx, int cy) {
        return hash01(((cx % period) + period) % period, ((cy % period) + period) % period, seed);
    };
    auto smooth = [](double t) { return t * t * (3 - 2 * t); };
    const double tx = smooth(x - fx), ty = smooth(y - fy);
    const double a = cell(ix, iy), b = cell(ix + 1, iy), c = cell(ix, iy + 1), d = cell(ix + 1, iy + 1);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

double tileableFbm(double px, double py, int size, int basePeriod, int octaves, double gain, uint32_t seed) {
    double sum = 0, amplitude = 1, total = 0;
    int period = basePeriod;
    for (int o = 0; o < octaves; ++o) {
        const double cell = static_cast<double>(size) / period;
        sum += amplitude * tileableNoise(px / cell, py / cell, period, seed + 101u * o);
        total += amplitude;
        amplitude *= gain;
        period *= 2;
    }
    // Dividing by the summed weights keeps the range of a single octave; gain 0.5 over three
    // octaves sums to 1.75. At least one octave is required, or this is 0 / 0.
    return sum / total;
}

// A zero state would stay zero for good, while a nonzero one never reaches it.
uint32_t Random::next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

}  // namespace mediagen
