#pragma once
// Which objects each ray of the screenshot can reach, found per tile of the
// image instead of per ray. Every ray of the image leaves the eye (or, in
// orthographic mode, the eye plane) through its pixel, so the rays that can
// touch a box are those whose pixel lies where the box projects onto the
// image: each object's box is projected once per capture and entered in the
// tiles that its projection covers (a pixel more on every side). A ray then
// walks its tile's list, which holds every object whose box any ray of the
// tile can touch, in list order.
//
// The boxes are the caller's (the ones its own bounds test uses); an object
// whose box reaches too close to the eye plane, or one the projection
// cannot place (non-finite, a degenerate view), is entered in every tile.
#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btVector3.h>

#include <vector>

class RaycastTiles {
public:
    // Pixels on a side of a tile.
    static const int tileSize = 8;

    // The image's rays, as the screenshot makes them: pixel (k, r) has
    // u = (width / 2 - k) * stepX, v = (r - height / 2) * stepY; in
    // perspective its ray goes from eye to eye + u X + v Y + farPlane Z,
    // orthographic from eye - farPlane Z + u X + v Y to that plus
    // 2 farPlane Z.
    struct View {
        bool ortho = false;
        btVector3 eye, axisX, axisY, axisZ;
        float stepX = 0, stepY = 0, farPlane = 0;
        int width = 0, height = 0;
    };
    struct Box {
        bool present = false;  // else never a candidate
        btVector3 min, max;
    };

    // The lists of this view for these boxes (one per object of the list,
    // in its order).
    void build(const View& view, const std::vector<Box>& boxes);

    // Indices of the candidates of pixel (k, r), ascending; count of them.
    const int* candidates(int k, int r, int& count) const {
        const int tile = (r / tileSize) * columns + k / tileSize;
        count = offsets[size_t(tile) + 1] - offsets[size_t(tile)];
        return indices.data() + offsets[size_t(tile)];
    }

    int tileCount() const { return columns * rows; }
    // Objects entered in every tile (for the record).
    int everywhereCount() const { return everywhere; }

private:
    // Tiles [first, last] across and up that the box's rays may use, or
    // false when it is never reached; all tiles when it cannot be placed.
    // toCamera: the inverse of the camera's basis (X, Y, Z as columns), or
    // null when it has none.
    bool tilesOf(const View& view, const btMatrix3x3* toCamera, const Box& box, int& firstColumn, int& lastColumn,
                 int& firstRow, int& lastRow) const;

    int columns = 0, rows = 0, everywhere = 0;
    std::vector<int> offsets;  // per tile, into indices; one more at the end
    std::vector<int> indices;
    // Per box, the tiles it is entered in (columns then rows, first and last).
    std::vector<int> spans;
};
