#pragma once
// RGB images, tileable value noise and the PNG/JPEG writers for the
// generated textures. All randomness is a fixed integer hash of the pixel
// lattice and a seed, so images are identical on every run.
#include <cstdint>
#include <string>
#include <vector>

namespace mediagen {

struct Color {
    double r = 0, g = 0, b = 0;  // 0..1
};

Color mix(Color a, Color b, double t);
Color scaled(Color c, double s);

class Image {
public:
    Image(int width, int height) : width(width), height(height), pixels(static_cast<size_t>(width) * height) {}

    // Row 0 is the top row of the file; texture v = 0 is the bottom row.
    Color& at(int x, int y) { return pixels[static_cast<size_t>(wrap(y, height)) * width + wrap(x, width)]; }
    const Color& at(int x, int y) const {
        return pixels[static_cast<size_t>(wrap(y, height)) * width + wrap(x, width)];
    }
    void fillRect(int x0, int y0, int x1, int y1, Color c);  // half-open, wraps

    // 8-bit RGB bytes, rows top to bottom.
    std::vector<unsigned char> bytes() const;
    bool writePng(const std::string& path) const;
    bool writeJpeg(const std::string& path, int quality) const;

    const int width, height;

private:
    static int wrap(int i, int n) { return ((i % n) + n) % n; }
    std::vector<Color> pixels;
};

// Integer hash of a lattice point, uniform in [0, 1).
double hash01(int x, int y, uint32_t seed);

// Value noise in [0, 1) that repeats every `period` lattice cells in x and
// y; (x, y) are in lattice units.
double tileableNoise(double x, double y, int period, uint32_t seed);

// Sum of octaves of tileableNoise over an image of `size` pixels, starting
// with `basePeriod` cells across; every period divides size, so it tiles.
double tileableFbm(double px, double py, int size, int basePeriod, int octaves, double gain, uint32_t seed);

// A small seeded generator for scattering details.
class Random {
public:
    explicit Random(uint32_t seed) : state(seed * 2654435761u + 1u) {}
    uint32_t next();
    double uniform() { return next() / 4294967296.0; }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }

private:
    uint32_t state;
};

}  // namespace mediagen
