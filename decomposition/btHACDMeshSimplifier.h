#pragma once
// Simplification of a mesh too big for HACD, by vertex clustering: the box
// of the mesh is cut into n x n x n equal cells, the vertices in each cell
// merge into their mean, and triangles that collapse (two corners in one
// cell) or repeat another are dropped. The coarsest features kept are about
// one cell wide; the grid is made coarser until the triangle count fits.
// Deterministic: the same mesh always gives the same copy.
#include <cstddef>

class btHACDInputMesh;

class btHACDMeshSimplifier {
public:
    // Simplifies `mesh` in place to at most maxTriangles triangles (when it
    // has more) and returns the number of cells per axis used (0: unchanged).
    static int simplify(btHACDInputMesh& mesh, std::size_t maxTriangles);

    // One clustering pass on a grid of `cells` per axis.
    static void cluster(btHACDInputMesh& mesh, int cells);
};
