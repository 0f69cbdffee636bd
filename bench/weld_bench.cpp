// Welding 20,000 points, as a large model gives it to the decomposition:
// the grid weld against the plain quadratic scan, on a triangle soup (every
// corner stored on its own, so each position repeats), on a mesh whose
// vertices are all distinct, and with the coarse decimation tolerance.
#include <benchmark/benchmark.h>

#include <cmath>

#include "decomposition/btHACDInputMesh.h"

namespace {

const int kPoints = 20000;

// A latitude-longitude sphere of radius 1 with about `targetPoints` points.
// With `soup` every triangle corner is its own point.
btHACDInputMesh sphere(int targetPoints, bool soup) {
    btHACDInputMesh mesh;
    const int rings = soup ? 82 : 100, segments = soup ? 82 : 200;
    auto at = [&](int r, int s) {
        const double theta = M_PI * r / rings, phi = 2 * M_PI * s / segments;
        return btHACDInputMesh::Point(std::sin(theta) * std::cos(phi), std::cos(theta),
                                      std::sin(theta) * std::sin(phi));
    };
    for (int r = 0; r < rings && static_cast<int>(mesh.points.size()) < targetPoints; ++r)
        for (int s = 0; s < segments && static_cast<int>(mesh.points.size()) < targetPoints; ++s) {
            if (soup) {
                const long base = static_cast<long>(mesh.points.size());
                mesh.points.push_back(at(r, s));
                mesh.points.push_back(at(r + 1, s));
                mesh.points.push_back(at(r + 1, s + 1));
                mesh.triangles.push_back(btHACDInputMesh::Triangle(base, base + 1, base + 2));
            } else {
                mesh.points.push_back(at(r, s));
                const long i = static_cast<long>(mesh.points.size() - 1);
                if (s > 0 && r > 0) {
                    mesh.triangles.push_back(btHACDInputMesh::Triangle(i - segments - 1, i - 1, i));
                    mesh.triangles.push_back(btHACDInputMesh::Triangle(i - segments - 1, i, i - segments));
                }
            }
        }
    while (static_cast<int>(mesh.points.size()) < targetPoints) mesh.points.push_back(mesh.points.back());
    return mesh;
}

void weld(benchmark::State& state, bool soup, double tolerance, bool grid) {
    const btHACDInputMesh input = sphere(kPoints, soup);
    size_t points = 0, triangles = 0;
    for (auto _ : state) {
        btHACDInputMesh mesh = input;
        grid ? mesh.weld(tolerance) : mesh.weldDirect(tolerance);
        points = mesh.points.size();
        triangles = mesh.triangles.size();
        benchmark::DoNotOptimize(mesh.points.data());
    }
    state.counters["points_in"] = static_cast<double>(input.points.size());
    state.counters["points_out"] = static_cast<double>(points);
    state.counters["triangles_out"] = static_cast<double>(triangles);
}

const double kCoincident = 1.0 / 8388608.0;  // 2^-23
const double kDecimation = 0.1 * 3 * 0.05;   // factor 0.1 over a unit sphere, shrunk 20x

}  // namespace

BENCHMARK_CAPTURE(weld, soup_direct, true, kCoincident, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(weld, soup_grid, true, kCoincident, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(weld, distinct_direct, false, kCoincident, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(weld, distinct_grid, false, kCoincident, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(weld, decimate_direct, false, kDecimation, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(weld, decimate_grid, false, kDecimation, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
