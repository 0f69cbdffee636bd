/*
 * Thins a mesh to a triangle limit by laying a grid over its bounding box and merging the vertices
 * of each cell into their mean. simplify() picks the grid and runs cluster() on a fresh copy for
 * each try, so means are not averaged again. Points must be finite and triangle indices in range,
 * as cluster() tests neither.
 */
#include "decomposition/btHACDMeshSimplifier.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "decomposition/btHACDInputMesh.h"

namespace {

double coord(const btHACDInputMesh::Point& p, int axis) { return axis == 0 ? p.X() : axis == 1 ? p.Y() : p.Z(); }

}  // namespace

void btHACDMeshSimplifier::cluster(btHACDInputMesh& mesh, int cells) {
    if (mesh.points.empty() || cells < 1) return;
    double lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = coord(mesh.points[0], a);
    for (const auto& p : mesh.points)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], coord(p, a));
            hi[a] = std::max(hi[a], coord(p, a));
        }
    auto cellOf = [&](const btHACDInputMesh::Point& p) {
        std::uint64_t key = 0;
        // Each axis is divided by its own extent, so cells need not be cubes, and a flat axis uses
        // cell 0 instead of dividing by zero. With 4 cells over 0 to 2, x = 1.2 gives 2, and x = 2
        // gives 4, clamped to 3.
        for (int a = 0; a < 3; ++a) {
            const double extent = hi[a] - lo[a];
            long c = extent > 0 ? long((coord(p, a) - lo[a]) / extent * cells) : 0;
            c = std::min<long>(std::max<long>(c, 0), cells - 1);
            // Cell numbers act as digits in base cells: 1, 2, 3 with 4 cells give 16 + 8 + 3 = 27.
            key = key * std::uint64_t(cells) + std::uint64_t(c);
        }
        return key;
    };

    // Clusters are numbered in the order their first vertex comes.
    std::unordered_map<std::uint64_t, long> clusterOfCell;
    std::vector<long> remap(mesh.points.size());
    std::vector<btHACDInputMesh::Point> sums;
    std::vector<long> counts;
    for (std::size_t i = 0; i < mesh.points.size(); ++i) {
        // For a known cell emplace keeps the old number. A new count starts at 0 because the
        // shared code below adds the first vertex too.
        auto inserted = clusterOfCell.emplace(cellOf(mesh.points[i]), long(sums.size()));
        if (inserted.second) {
            sums.push_back(btHACDInputMesh::Point(0, 0, 0));
            counts.push_back(0);
        }
        const long c = inserted.first->second;
        remap[i] = c;
        sums[c] += mesh.points[i];
        ++counts[c];
    }
    for (std::size_t c = 0; c < sums.size(); ++c) sums[c] /= double(counts[c]);

    struct TriangleHash {
        std::size_t operator()(const std::array<long, 3>& t) const {
            return std::hash<long>()(t[0]) * 31u * 31u + std::hash<long>()(t[1]) * 31u + std::hash<long>()(t[2]);
        }
    };
    std::unordered_set<std::array<long, 3>, TriangleHash> seen;
    std::vector<btHACDInputMesh::Triangle> kept;
    for (const auto& t : mesh.triangles) {
        const long a = remap[t.X()], b = remap[t.Y()], c = remap[t.Z()];
        if (a == b || b == c || a == c) continue;
        // The same three clusters in any order and orientation are one face.
        std::array<long, 3> sorted = {a, b, c};
        std::sort(sorted.begin(), sorted.end());
        // The first triangle keeps its orientation; after (1, 2, 3) a later (3, 2, 1) is dropped.
        if (!seen.insert(sorted).second) continue;
        kept.push_back(btHACDInputMesh::Triangle(a, b, c));
    }
    mesh.points = std::move(sums);
    mesh.triangles = std::move(kept);
}

// Returns 0 when the mesh is left alone, which a limit of 0 also causes, else the cells per axis
// used.
int btHACDMeshSimplifier::simplify(btHACDInputMesh& mesh, std::size_t maxTriangles) {
    if (mesh.triangles.size() <= maxTriangles || maxTriangles == 0) return 0;
    // A closed surface on an n-grid keeps about c n^2 triangles: start from
    // c = 2, then correct n by the square root of what the last pass missed,
    // so that a pass or two of the whole mesh are enough.
    int cells = std::max(2, int(std::sqrt(double(maxTriangles) / 2)));
    for (;;) {
        btHACDInputMesh copy;
        copy.points = mesh.points;
        copy.triangles = mesh.triangles;
        cluster(copy, cells);
        if (copy.triangles.size() <= maxTriangles || cells <= 1) {
            mesh.points = std::move(copy.points);
            mesh.triangles = std::move(copy.triangles);
            return cells;
        }
        const double scale = 0.97 * std::sqrt(double(maxTriangles) / double(copy.triangles.size()));
        // Losing at least one cell per pass ensures an end, since a single cell leaves no
        // triangles. A limit of 5000 starts at 50 cells; if 8000 triangles remain, 50 * 0.97 *
        // sqrt(0.625) gives 38.
        cells = std::max(1, std::min(cells - 1, int(cells * scale)));
    }
}
