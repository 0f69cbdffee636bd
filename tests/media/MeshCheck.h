/*
 * Measures how far a triangle mesh is from being a set of closed, outward-facing shells. checkSoup
 * first merges nearby points, then drops degenerate triangles, and from the rest collects directed
 * edges and joins corners into connected shells. Edge balance and signed volumes are computed only
 * after that pass, because both need the complete edge map and the final shell roots. Triangle
 * indices must be valid for the point list, as they are not range-checked.
 */
#pragma once
// Well-formedness of a triangle soup: closed, consistently wound outward,
// no degenerate triangles. Positions are welded on a 1e-6 grid first, as
// the convex decomposition welds coincident vertices.
#include <array>
#include <cmath>
#include <map>
#include <numeric>
#include <string>
#include <tuple>
#include <vector>

namespace media_test {

struct P3 {
    double x = 0, y = 0, z = 0;
};

struct Soup {
    std::vector<P3> points;
    std::vector<std::array<int, 3>> triangles;
};

struct SoupReport {
    int weldedPoints = 0;
    int degenerate = 0;        // triangles of (nearly) zero area or repeated corners
    int unmatchedEdges = 0;    // directed edges without an opposite partner
    int components = 0;        // connected shells after welding
    int inwardComponents = 0;  // shells whose signed volume is not positive
    double volume = 0;
};

inline SoupReport checkSoup(const Soup& soup) {
    SoupReport r;
    std::map<std::tuple<long long, long long, long long>, int> ids;
    std::vector<int> weld(soup.points.size());
    std::vector<P3> welded;
    for (size_t i = 0; i < soup.points.size(); ++i) {
        const P3& p = soup.points[i];
        // Rounding picks a grid cell, not a distance: 0 and 0.0000004 share cell 0, while
        // 0.0000004 and 0.0000006 land in cells 0 and 1.
        auto key = std::make_tuple(std::llround(p.x * 1e6), std::llround(p.y * 1e6), std::llround(p.z * 1e6));
        auto it = ids.find(key);
        if (it == ids.end()) {
            it = ids.emplace(key, static_cast<int>(welded.size())).first;
            welded.push_back(p);
        }
        weld[i] = it->second;
    }
    r.weldedPoints = static_cast<int>(welded.size());
    std::vector<int> parent(welded.size());
    std::iota(parent.begin(), parent.end(), 0);
    // Union-find root lookup that shortens the chain as it walks, so later lookups stay quick.
    auto find = [&](int a) {
        while (parent[a] != a) a = parent[a] = parent[parent[a]];
        return a;
    };
    std::map<std::pair<int, int>, int> edges;
    std::vector<std::array<int, 3>> tris;
    for (const auto& t : soup.triangles) {
        std::array<int, 3> w = {weld[t[0]], weld[t[1]], weld[t[2]]};
        const P3 &a = welded[w[0]], &b = welded[w[1]], &c = welded[w[2]];
        double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
        double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
        // The cross product's length is twice the area, so the limit 2e-8 means an area of 1e-8.
        if (w[0] == w[1] || w[1] == w[2] || w[0] == w[2] || std::sqrt(nx * nx + ny * ny + nz * nz) < 2e-8) {
            ++r.degenerate;
            continue;
        }
        tris.push_back(w);
        for (int k = 0; k < 3; ++k) {
            ++edges[{w[k], w[(k + 1) % 3]}];
            parent[find(w[k])] = find(w[(k + 1) % 3]);
        }
    }
    for (const auto& [edge, count] : edges) {
        auto back = edges.find({edge.second, edge.first});
        int opposite = back == edges.end() ? 0 : back->second;
        // An edge used twice one way and once the other adds 1 from each direction, 2 in total.
        if (opposite != count) r.unmatchedEdges += std::abs(count - opposite);
    }
    std::map<int, double> componentVolume;
    for (const auto& w : tris) {
        const P3 &a = welded[w[0]], &b = welded[w[1]], &c = welded[w[2]];
        // Signed volume of the tetrahedron from the origin to this triangle; over a closed shell
        // the sum does not depend on where the origin lies.
        double v = (a.x * (b.y * c.z - b.z * c.y) - a.y * (b.x * c.z - b.z * c.x) + a.z * (b.x * c.y - b.y * c.x)) / 6;
        componentVolume[find(w[0])] += v;
        r.volume += v;
    }
    r.components = static_cast<int>(componentVolume.size());
    for (const auto& [root, v] : componentVolume) {
        // Written as a negation so that a NaN volume counts as inward too.
        if (!(v > 0)) ++r.inwardComponents;
    }
    return r;
}

}  // namespace media_test
