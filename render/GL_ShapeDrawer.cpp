/*
 * Draws Bullet collision shapes with fixed-function OpenGL, as coloured solids, as outlines or as
 * the sides of shadow volumes. Drawing and shadow calls both walk down through scaling and
 * compound shapes, multiplying each child's matrix onto the GL stack, until they reach a leaf
 * whose type code picks the geometry. Convex leaves can share a reduced hull with an edge list,
 * built once per shape, owned by the drawer and found again through the shape's user pointer.
 * Child drawing, child colour, hull drawing and texture setup are separate steps that a derived
 * drawer can replace. Drawing needs a current GL context.
 */
#include "render/GL_ShapeDrawer.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConcaveShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>
#include <BulletCollision/CollisionShapes/btPolyhedralConvexShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btStaticPlaneShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <LinearMath/btTransform.h>

#include <cmath>
#include <vector>

namespace {

// Bits of debugMode as tested in drawShapeByType: the first replaces solids by triangle edges, the
// second affects boxes only.
const int WIREFRAME_BIT = 0x1;
const int FAST_WIREFRAME_BIT = 0x2000;

inline void vertex(const btVector3& v) { glVertex3d(v.x(), v.y(), v.z()); }

inline void normal(const btVector3& n) { glNormal3f(n.x(), n.y(), n.z()); }

// The child of a uniform-scaling shape; out receives the scale matrix
// diag(s, s, s, 1) it is drawn under.
const btCollisionShape* scaledChild(const btCollisionShape* shape, btScalar out[16]) {
    // The cast is unchecked, so callers test for the uniform-scaling type first. Entries 0, 5 and
    // 10 are the diagonal of the column-major matrix.
    const btUniformScalingShape* scaling = static_cast<const btUniformScalingShape*>(shape);
    for (int i = 0; i < 16; ++i) out[i] = 0;
    out[0] = out[5] = out[10] = scaling->getUniformScalingFactor();
    out[15] = 1;
    return scaling->getChildShape();
}

// These ranges rely on the order of Bullet's type enum. The uniform-scaling type falls inside the
// convex range and the static plane inside the concave one, so callers must treat those two before
// or apart from the range tests.
inline bool isConvexCode(int code) { return code <= CUSTOM_CONVEX_SHAPE_TYPE; }
inline bool isConcaveCode(int code) { return code > CONCAVE_SHAPES_START_HERE && code < CONCAVE_SHAPES_END_HERE; }

// Half extents of a convex internal shape including its margin.
btVector3 halfExtentsWithMargin(const btCollisionShape* shape) {
    // A box stores its dimensions with the margin already taken off, so it is added back: half
    // extent 1 with margin 0.04 is stored as 0.96 and comes out as 1 again.
    const btConvexInternalShape* convex = static_cast<const btConvexInternalShape*>(shape);
    const btScalar margin = convex->getMargin();
    return convex->getImplicitShapeDimensions() + btVector3(margin, margin, margin);
}

// World-space centre and half-extent axes of a shape's box, from its OpenGL matrix.
struct WorldBoxAxes {
    // Columns 0 to 2 of m are the box axes and column 3 its centre, so a corner is o ± dx ± dy ±
    // dz. The result is in the frame m maps into; for a compound child that is the parent's frame,
    // whose matrix is already on the GL stack.
    WorldBoxAxes(const btScalar* m, const btCollisionShape* shape) {
        const btVector3 h = halfExtentsWithMargin(shape);
        o.setValue(m[12], m[13], m[14]);
        dx = btVector3(m[0], m[1], m[2]) * h.x();
        dy = btVector3(m[4], m[5], m[6]) * h.y();
        dz = btVector3(m[8], m[9], m[10]) * h.z();
    }
    btVector3 o, dx, dy, dz;
};

}  // namespace

// Called back by processAllTriangles for each triangle it reports. Edges get fixed red, green and
// blue in place of the shape's colour; filled triangles send no normal and use the one current in
// GL.
void GlDrawcallback::processTriangle(btVector3* triangle, int, int) {
    if (wireframe) {
        glBegin(GL_LINES);
        glColor3f(1, 0, 0);
        vertex(triangle[0]);
        vertex(triangle[1]);
        glColor3f(0, 1, 0);
        vertex(triangle[2]);
        vertex(triangle[1]);
        glColor3f(0, 0, 1);
        vertex(triangle[2]);
        vertex(triangle[0]);
        glEnd();
    } else {
        // Both windings, so the triangle shows from either side.
        glBegin(GL_TRIANGLES);
        vertex(triangle[0]);
        vertex(triangle[1]);
        vertex(triangle[2]);
        vertex(triangle[2]);
        vertex(triangle[1]);
        vertex(triangle[0]);
        glEnd();
    }
}

// Makes no GL calls; the checker texture waits until setupTextureState first needs it.
GL_ShapeDrawer::GL_ShapeDrawer()
    : checkerTexture(0),
      textureEnabled(false),
      shadowPieceListener(nullptr),
      shadowColorListener(nullptr),
      stateOnly(false),
      textureInitialised(false),
      shadowPieceFrame(btTransform::getIdentity()),
      shadowPieceDepth(0) {}

GL_ShapeDrawer::~GL_ShapeDrawer() {
    // The caches came from btAlignedAlloc and placement new, so each needs an explicit destructor
    // call and btAlignedFree. The shapes are not touched and may already be gone; those still
    // alive keep a pointer to freed memory and must not be drawn again with it.
    for (int i = 0; i < shapeCaches.size(); ++i) {
        shapeCaches[i]->~ShapeHullCache();
        btAlignedFree(shapeCaches[i]);
    }
    shapeCaches.clear();
    // The flag says that texture state was set up, not that a texture exists. GL ignores the name
    // 0, so drawing without texturing is covered too. The context must still be current here.
    if (textureInitialised) glDeleteTextures(1, reinterpret_cast<const GLuint*>(&checkerTexture));
}

// The order of the factors fixes the sign: a = (0,0,0), b = (1,0,0), c = (0,1,0) gives (0,0,-1),
// the opposite of (b - a) x (c - a).
btVector3 GL_ShapeDrawer::drawnTriangleNormal(const btVector3& a, const btVector3& b, const btVector3& c) {
    btVector3 n = (c - a).cross(b - a);
    // The negated comparison also catches a NaN length, which would pass a plain "len <=
    // SIMD_EPSILON" test.
    const btScalar len = n.length();
    // A degenerate triangle has no direction; keep the default up normal.
    if (!(len > SIMD_EPSILON)) return btVector3(0, 1, 0);
    return n / len;
}

void GL_ShapeDrawer::createCheckerTexture() {
    const int size = 256;
    std::vector<GLubyte> image(size * size * 3);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Bit 4 changes after each 16 texels, giving 16 x 16 squares. Texel (20, 5) has bits 1
            // and 0 and is white; (20, 20) has 1 and 1 and is grey. The even number of squares
            // lets the pattern repeat without a seam.
            const GLubyte value = (((x >> 4) & 1) != ((y >> 4) & 1)) ? 255 : 180;
            GLubyte* texel = &image[(y * size + x) * 3];
            texel[0] = texel[1] = texel[2] = value;
        }
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    checkerTexture = name;
    glBindTexture(GL_TEXTURE_2D, name);
    // Modulating multiplies the texel by the lit colour, so white squares show the shape's colour
    // in full and grey ones about 0.71 of it.
    glTexEnvf(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, size, size, GL_RGB, GL_UNSIGNED_BYTE, image.data());
}

// Runs for each leaf shape, between the caller's glPushMatrix and glPopMatrix, and leaves its
// state set for the geometry that follows.
void GL_ShapeDrawer::setupTextureState() {
    // The checker texture is made at the first draw with texturing on, even when
    // texturing was switched on only after earlier draws.
    if (textureEnabled && checkerTexture == 0) createCheckerTexture();

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    // Coordinates come from object-space x and z, so the texture repeats after 1 / 0.025 = 40
    // units and one square is 2.5 units wide.
    glScalef(0.025f, 0.025f, 0.025f);
    // The caller's glPopMatrix must act on the modelview stack, so this mode has to be current
    // again before returning.
    glMatrixMode(GL_MODELVIEW);

    static const GLfloat planeS[4] = {1, 0, 0, 0};
    static const GLfloat planeT[4] = {0, 0, 1, 0};
    // Object-linear planes read the vertex before the modelview matrix is applied, so the pattern
    // moves with the shape. Height y plays no part, which stretches the squares into stripes on
    // upright faces.
    glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glEnable(GL_TEXTURE_GEN_R);
    textureInitialised = true;

    // Lets glColor3f set the material, without which lit shapes would ignore their colour.
    glEnable(GL_COLOR_MATERIAL);
    if (textureEnabled) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, checkerTexture);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

void GL_ShapeDrawer::drawBoxTriangles(const btCollisionShape* box) {
    const btVector3 h = halfExtentsWithMargin(box);
    // The bits of a corner's index give its signs: bit 0 negates x, bit 1 y and bit 2 z. Corner 5
    // is 101 in binary, hence (-x, +y, -z). The index table below depends on this numbering.
    const btVector3 c[8] = {btVector3(h.x(), h.y(), h.z()),   btVector3(-h.x(), h.y(), h.z()),
                            btVector3(h.x(), -h.y(), h.z()),  btVector3(-h.x(), -h.y(), h.z()),
                            btVector3(h.x(), h.y(), -h.z()),  btVector3(-h.x(), h.y(), -h.z()),
                            btVector3(h.x(), -h.y(), -h.z()), btVector3(-h.x(), -h.y(), -h.z())};
    static const int triangles[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0,
                                      7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < 36; t += 3) {
        const btVector3& a = c[triangles[t]];
        const btVector3& b = c[triangles[t + 1]];
        const btVector3& d = c[triangles[t + 2]];
        normal(drawnTriangleNormal(a, b, d));
        vertex(a);
        vertex(b);
        vertex(d);
    }
    glEnd();
}

// Draws lats + 1 strips from south to north. With lats = 10 a strip spans 18 degrees: the first
// runs from -108 to -90 and the last from 72 to 90.
void GL_ShapeDrawer::drawTessellatedSphere(btScalar radius, int lats, int longs) {
    for (int i = 0; i <= lats; ++i) {
        // The first band starts beyond the south pole; that is the tessellation.
        const btScalar lat0 = SIMD_PI * (btScalar(-0.5) + btScalar(i - 1) / lats);
        const btScalar z0 = radius * btSin(lat0);
        const btScalar zr0 = radius * btCos(lat0);
        const btScalar lat1 = SIMD_PI * (btScalar(-0.5) + btScalar(i) / lats);
        const btScalar z1 = radius * btSin(lat1);
        const btScalar zr1 = radius * btCos(lat1);
        glBegin(GL_QUAD_STRIP);
        // A closed ring needs longs + 1 vertex pairs, the last repeating the first; starting at j
        // - 1 only turns the ring by one step.
        for (int j = 0; j <= longs; ++j) {
            const btScalar lng = 2 * SIMD_PI * btScalar(j - 1) / longs;
            const btScalar x = btCos(lng);
            const btScalar y = btSin(lng);
            glNormal3f(x * zr1, y * zr1, z1);
            glVertex3f(x * zr1, y * zr1, z1);
            glNormal3f(x * zr0, y * zr0, z0);
            glVertex3f(x * zr0, y * zr0, z0);
        }
        glEnd();
    }
}

// The plane has no end, so it is shown as two 200-unit lines crossing at its point nearest the
// origin. Normal (0,1,0) with constant 2 puts the crossing at (0,2,0).
void GL_ShapeDrawer::drawStaticPlaneCross(const btCollisionShape* shape) {
    const btStaticPlaneShape* plane = static_cast<const btStaticPlaneShape*>(shape);
    const btVector3& n = plane->getPlaneNormal();
    const btVector3 p = n * plane->getPlaneConstant();
    btVector3 u0, u1;
    btPlaneSpace1(n, u0, u1);
    glBegin(GL_LINES);
    vertex(p + u0 * 100);
    vertex(p - u0 * 100);
    vertex(p + u1 * 100);
    vertex(p - u1 * 100);
    glEnd();
}

// The shape must be polyhedral. Returns false when no polyhedron was computed for it, which sends
// the caller to the reduced hull; true means the faces were handled, even if some were skipped.
bool GL_ShapeDrawer::drawPolyhedronFaces(const btCollisionShape* shape) {
    const btConvexPolyhedron* poly = static_cast<const btPolyhedralConvexShape*>(shape)->getConvexPolyhedron();
    if (!poly) return false;
    const int nv = poly->m_vertices.size();
    glBegin(GL_TRIANGLES);
    for (int f = 0; f < poly->m_faces.size(); ++f) {
        const btAlignedObjectArray<int>& ind = poly->m_faces[f].m_indices;
        if (ind.size() <= 2) continue;
        // Fans out from the first corner, which suits convex faces: five corners give (0,1,2),
        // (0,2,3) and (0,3,4).
        for (int v = 0; v + 2 < ind.size(); ++v) {
            const int i0 = ind[0], i1 = ind[v + 1], i2 = ind[v + 2];
            // A bad index drops just this triangle, not the rest of the face.
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= nv || i1 >= nv || i2 >= nv) continue;
            const btVector3& a = poly->m_vertices[i0];
            const btVector3& b = poly->m_vertices[i1];
            const btVector3& c = poly->m_vertices[i2];
            normal(drawnTriangleNormal(a, b, c));
            vertex(a);
            vertex(b);
            vertex(c);
        }
    }
    glEnd();
    return true;
}

void GL_ShapeDrawer::drawHullTriangles(const btShapeHull& hull) {
    // An empty hull, or one not built yet, returns before pointers are taken into empty arrays.
    if (hull.numTriangles() <= 0 || hull.numVertices() <= 0) return;
    const btVector3* vtx = hull.getVertexPointer();
    const unsigned int* idx = hull.getIndexPointer();
    glBegin(GL_TRIANGLES);
    for (int t = 0; t < hull.numTriangles(); ++t) {
        const btVector3& a = vtx[idx[t * 3]];
        const btVector3& b = vtx[idx[t * 3 + 1]];
        const btVector3& c = vtx[idx[t * 3 + 2]];
        normal(drawnTriangleNormal(a, b, c));
        vertex(a);
        vertex(b);
        vertex(c);
    }
    glEnd();
}

// Outlines the box's middle cross-section in its local x-y plane, leaving out dz. White colour,
// disabled lighting and line width 2 stay set for whatever is drawn next.
void GL_ShapeDrawer::drawCustomConvexOutline(const btScalar* m, const btCollisionShape* shape, bool stateOnly) {
    const WorldBoxAxes axes(m, shape);
    const btVector3 &o = axes.o, &dx = axes.dx, &dy = axes.dy;
    glColor3f(1, 1, 1);
    glDisable(GL_LIGHTING);
    glLineWidth(2);
    // Has to come after the state calls: a state-only draw must leave GL as the real one would.
    if (stateOnly) return;
    glBegin(GL_LINE_LOOP);
    vertex(o - dx - dy);
    vertex(o - dx + dy);
    vertex(o + dx + dy);
    vertex(o + dx - dy);
    glEnd();
}

void GL_ShapeDrawer::drawBoxOutline(const btScalar* m, const btCollisionShape* box) {
    const WorldBoxAxes axes(m, box);
    const btVector3 &o = axes.o, &dx = axes.dx, &dy = axes.dy, &dz = axes.dz;
    // The loop covers eight of the twelve edges in one path; the separate lines below add the
    // remaining four, so no edge is drawn twice.
    glBegin(GL_LINE_LOOP);
    vertex(o - dx - dy - dz);
    vertex(o + dx - dy - dz);
    vertex(o + dx + dy - dz);
    vertex(o - dx + dy - dz);
    vertex(o - dx + dy + dz);
    vertex(o + dx + dy + dz);
    vertex(o + dx - dy + dz);
    vertex(o - dx - dy + dz);
    glEnd();
    glBegin(GL_LINES);
    vertex(o + dx - dy - dz);
    vertex(o + dx - dy + dz);
    vertex(o + dx + dy - dz);
    vertex(o + dx + dy + dz);
    vertex(o - dx - dy - dz);
    vertex(o - dx + dy - dz);
    vertex(o - dx - dy + dz);
    vertex(o - dx + dy + dz);
    glEnd();
}

// Triangles outside the given bounds may be left out by the shape. Serves the lit pass and the
// shadow volume alike.
void GL_ShapeDrawer::drawConcaveTriangles(const btCollisionShape* shape, bool wireframe,
                                          const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) {
    GlDrawcallback callback(wireframe);
    static_cast<const btConcaveShape*>(shape)->processAllTriangles(&callback, worldBoundsMin, worldBoundsMax);
}

// Fills the reduced hull and lists each undirected edge once, with the normals of its two faces.
// The silhouette step works from this list.
void GL_ShapeDrawer::buildHullAndEdges(ShapeHullCache& cache, const btConvexShape* shape) {
    cache.hull.buildHull(shape->getMargin());
    const int nv = cache.hull.numVertices();
    const int ni = cache.hull.numIndices();
    // Without a full triangle the edge list stays empty.
    if (nv <= 0 || ni < 3) return;
    const btVector3* vtx = cache.hull.getVertexPointer();
    const unsigned int* idx = cache.hull.getIndexPointer();

    // One edge per index is the upper limit, so the list does not grow again; a closed hull fills
    // half of it.
    cache.edges.reserve(ni);
    // nv x nv table for constant-time lookup of an undirected edge; reduced
    // hulls are small enough for this.
    std::vector<int> table(size_t(nv) * size_t(nv), -1);
    for (int t = 0; t + 2 < ni; t += 3) {
        const int ti[3] = {int(idx[t]), int(idx[t + 1]), int(idx[t + 2])};
        if (ti[0] >= nv || ti[1] >= nv || ti[2] >= nv) continue;
        const btVector3& p0 = vtx[ti[0]];
        const btVector3& p1 = vtx[ti[1]];
        const btVector3& p2 = vtx[ti[2]];
        btVector3 faceNormal = (p1 - p0).cross(p2 - p0);
        const btScalar len = faceNormal.length();
        // A degenerate triangle gets a zero normal instead of a division by nearly zero.
        faceNormal = len > SIMD_EPSILON ? faceNormal / len : btVector3(0, 0, 0);
        faceNormal.setW(0);
        // Each pair follows the triangle's winding, and the stored edge keeps the direction of the
        // triangle that met it first.
        const int edgeOrder[3][2] = {{ti[2], ti[0]}, {ti[0], ti[1]}, {ti[1], ti[2]}};
        for (int e = 0; e < 3; ++e) {
            const int a = edgeOrder[e][0];
            const int b = edgeOrder[e][1];
            // Smaller index first makes both directions share an entry: with nv = 8, edges 5-2 and
            // 2-5 both give 8 * 2 + 5 = 21.
            int& entry = table[size_t(nv) * size_t(btMin(a, b)) + size_t(btMax(a, b))];
            if (entry < 0) {
                HullEdge edge;
                // Until a second triangle turns up, the edge holds two opposite normals, so a
                // border edge looks like one between faces turned away from each other.
                edge.normals[0] = faceNormal;
                edge.normals[1] = -faceNormal;
                edge.normals[1].setW(0);
                edge.vertices[0] = a;
                edge.vertices[1] = b;
                entry = cache.edges.size();
                cache.edges.push_back(edge);
            } else {
                // Replaces the placeholder. If more than two triangles share the edge, the last
                // one wins.
                cache.edges[entry].normals[1] = faceNormal;
            }
        }
    }
}

// The user pointer is the cache slot, and a non-null value is taken for a ShapeHullCache
// unchecked, so nothing else may be stored there. A later change to the shape's margin or size
// does not rebuild the hull.
ShapeHullCache* GL_ShapeDrawer::getShapeCache(const btConvexShape* shape) {
    btConvexShape* mutableShape = const_cast<btConvexShape*>(shape);
    if (void* cached = mutableShape->getUserPointer()) return static_cast<ShapeHullCache*>(cached);
    // The 16-byte alignment is for the vectors inside the cache; the destructor frees it to match.
    void* mem = btAlignedAlloc(sizeof(ShapeHullCache), 16);
    ShapeHullCache* cache = new (mem) ShapeHullCache(shape);
    shapeCaches.push_back(cache);
    mutableShape->setUserPointer(cache);
    buildHullAndEdges(*cache, shape);
    return cache;
}

// The extrusion must be in the shape's own frame. Emits the sides only, without caps, and the
// callback may issue nothing but vertex data between glBegin and glEnd.
void GL_ShapeDrawer::drawSilhouetteQuads(const ShapeHullCache& cache, const btVector3& extrusion) {
    if (cache.hull.numVertices() <= 0) return;
    glBegin(GL_QUADS);
    forEachSilhouetteQuad(cache, extrusion,
                          [](const btVector3& a, const btVector3& b, const btVector3& c, const btVector3& d) {
                              vertex(a);
                              vertex(b);
                              vertex(c);
                              vertex(d);
                          });
    glEnd();
}

void GL_ShapeDrawer::drawShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                               const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) {
    drawShapeByType(m, shape, color, debugMode, worldBoundsMin, worldBoundsMax, 0);
}

// Goes through the virtual drawShape and drops the pass; a drawer that dims children in a later
// pass must override this.
void GL_ShapeDrawer::drawChildShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color,
                                    int debugMode, const btVector3& worldBoundsMin, const btVector3& worldBoundsMax,
                                    int) {
    drawShape(m, shape, color, debugMode, worldBoundsMin, worldBoundsMax);
}

btVector3 GL_ShapeDrawer::compoundChildColor(int, const btVector3& color, int) const { return color; }

void GL_ShapeDrawer::drawConvexHull(const btCollisionShape* shape) {
    drawHullTriangles(getShapeCache(static_cast<const btConvexShape*>(shape))->hull);
}

// Handles outlines first, then containers, then leaves. Outlines apply m themselves and so return
// before it goes onto the GL stack; containers only recurse, leaving colour and texture state to
// the leaves.
void GL_ShapeDrawer::drawShapeByType(const btScalar* m, const btCollisionShape* shape, const btVector3& color,
                                     int debugMode, const btVector3& worldBoundsMin, const btVector3& worldBoundsMax,
                                     int pass) {
    if (!shape) return;
    const int code = shape->getShapeType();
    // Tested first because this code also lies in the convex range and would otherwise be drawn as
    // a hull.
    if (code == CUSTOM_CONVEX_SHAPE_TYPE) {
        drawCustomConvexOutline(m, shape, stateOnly);
        if (shadowColorListener) shadowColorListener->sameInShadow(boundTextureShows());
        return;
    }
    if (code == BOX_SHAPE_PROXYTYPE && (debugMode & FAST_WIREFRAME_BIT)) {
        if (shadowColorListener) shadowColorListener->sameInShadow(boundTextureShows());
        if (!stateOnly) drawBoxOutline(m, shape);
        return;
    }

    glPushMatrix();
    // Takes floats, so btScalar must be single precision here.
    glMultMatrixf(m);

    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE) {
        btScalar sm[16];
        const btCollisionShape* child = scaledChild(shape, sm);
        drawChildShape(sm, child, color, debugMode, worldBoundsMin, worldBoundsMax, pass);
        glPopMatrix();
        return;
    }
    if (code == COMPOUND_SHAPE_PROXYTYPE) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) {
            btScalar cm[16];
            // The child matrix is relative to the compound, whose own matrix is already on the
            // stack.
            compound->getChildTransform(i).getOpenGLMatrix(cm);
            drawChildShape(cm, compound->getChildShape(i), compoundChildColor(i, color, pass), debugMode,
                           worldBoundsMin, worldBoundsMax, pass);
        }
        glPopMatrix();
        return;
    }

    setupTextureState();
    glColor3f(color.x(), color.y(), color.z());
    // Reports the colour this leaf would have in shadow: its own times shadowDimming, with alpha
    // 1.
    if (shadowColorListener) {
        const btVector3 dimmed = color * shadowDimming;
        const float shadowed[4] = {float(dimmed.x()), float(dimmed.y()), float(dimmed.z()), 1};
        shadowColorListener->shadowColor(shadowed, textureEnabled && checkerTexture != 0);
    }
    // Colour, texture state and normal are set as for a real draw, and the matrix stack is
    // balanced, but no geometry goes out.
    if (stateOnly) {
        glNormal3f(0, 1, 0);
        glPopMatrix();
        return;
    }
    // With the wireframe bit set this switch is skipped, so of the leaves only concave ones other
    // than the plane still draw, as coloured edges.
    if (!(debugMode & WIREFRAME_BIT)) {
        switch (code) {
            case BOX_SHAPE_PROXYTYPE:
                drawBoxTriangles(shape);
                break;
            case SPHERE_SHAPE_PROXYTYPE:
                // For a Bullet sphere the margin is its full radius.
                drawTessellatedSphere(shape->getMargin(), 10, 10);
                break;
            case MULTI_SPHERE_SHAPE_PROXYTYPE: {
                const btMultiSphereShape* multi = static_cast<const btMultiSphereShape*>(shape);
                for (int i = multi->getSphereCount() - 1; i >= 0; --i) {
                    // A temporary that dies with this iteration, so whatever draws it must not
                    // keep its address.
                    btSphereShape sphere(multi->getSphereRadius(i));
                    btScalar tm[16];
                    btTransform(btQuaternion::getIdentity(), multi->getSpherePosition(i)).getOpenGLMatrix(tm);
                    drawChildShape(tm, &sphere, color, debugMode, worldBoundsMin, worldBoundsMax, pass);
                }
                break;
            }
            case STATIC_PLANE_PROXYTYPE:
                drawStaticPlaneCross(shape);
                break;
            default:
                if (isConvexCode(code)) {
                    // Polyhedral types come first in the enum, which makes this cast valid. True
                    // faces are preferred; the reduced hull stands in when there are none.
                    if (code <= CUSTOM_POLYHEDRAL_SHAPE_TYPE && drawPolyhedronFaces(shape)) break;
                    drawConvexHull(shape);
                }
                break;
        }
    }
    // Concave triangles send no normals, so they are lit as if facing up.
    glNormal3f(0, 1, 0);
    // The plane is in the concave range but was already drawn as a cross.
    if (isConcaveCode(code) && code != STATIC_PLANE_PROXYTYPE)
        drawConcaveTriangles(shape, (debugMode & WIREFRAME_BIT) != 0, worldBoundsMin, worldBoundsMax);
    glPopMatrix();
}

// The outline branches skip setupTextureState, so they depend on what earlier draws left behind; a
// texture shows only if texturing is enabled and a name is bound.
bool GL_ShapeDrawer::boundTextureShows() {
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    return glIsEnabled(GL_TEXTURE_2D) && bound != 0;
}

// Needs a listener, and shadowPieceFrame already set for this shape. A false result means the
// piece can be skipped.
bool GL_ShapeDrawer::notifyShadowPiece(const btCollisionShape* shape, const btVector3& extrusion) const {
    const btMatrix3x3& basis = shadowPieceFrame.getBasis();
    // This product is the identity for a pure rotation. A scale of 2 puts 4 on the diagonal, 3
    // away from 1 and far over the tolerance.
    const btMatrix3x3 gram = basis.transposeTimes(basis);
    bool rigid = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) rigid = rigid && std::fabs(gram[i][j] - (i == j ? 1 : 0)) < btScalar(1e-4);
    if (!rigid) {
        // A scaled frame gets no box; the listener is merely warned and the piece is drawn.
        shadowPieceListener->beforeUnboundedShadowPiece();
        return true;
    }
    btVector3 worldMin, worldMax;
    shape->getAabb(shadowPieceFrame, worldMin, worldMax);
    // The box is in world space, so the local extrusion is rotated back to match.
    return shadowPieceListener->beforeShadowPiece(worldMin, worldMax, basis * extrusion);
}

// Recurses like drawShapeByType, with the extrusion given in the frame that m maps from.
void GL_ShapeDrawer::drawShadowVolume(const btScalar* m, const btVector3& extrusion, const btCollisionShape* shape,
                                      const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) {
    if (!shape) return;
    const int code = shape->getShapeType();
    // The outermost call gets the object's world matrix, nested ones their parent's frame.
    const btTransform parentFrame = shadowPieceFrame;
    if (shadowPieceListener) {
        btTransform local;
        local.setFromOpenGLMatrix(m);
        // setFromOpenGLMatrix keeps any scale in the basis, which is how notifyShadowPiece
        // recognises scaled pieces.
        shadowPieceFrame = shadowPieceDepth == 0 ? local : parentFrame * local;
    }
    ++shadowPieceDepth;
    glPushMatrix();
    glMultMatrixf(m);
    // Must precede the convex test, whose range includes this type. The same extrusion is passed
    // on because uniform scaling does not turn its direction.
    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE) {
        btScalar sm[16];
        const btCollisionShape* child = scaledChild(shape, sm);
        drawShadowVolume(sm, extrusion, child, worldBoundsMin, worldBoundsMax);
    } else if (code == COMPOUND_SHAPE_PROXYTYPE) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = compound->getNumChildShapes() - 1; i >= 0; --i) {
            const btTransform& child = compound->getChildTransform(i);
            btScalar cm[16];
            child.getOpenGLMatrix(cm);
            // The transpose undoes the child's rotation. For a child turned 90 degrees about z,
            // (0,-10,0) becomes (-10,0,0).
            const btVector3 childExtrusion = child.getBasis().transpose() * extrusion;
            drawShadowVolume(cm, childExtrusion, compound->getChildShape(i), worldBoundsMin, worldBoundsMax);
        }
    } else if (isConvexCode(code)) {
        // The hull cache is made either way: caches are built on the first draw.
        const ShapeHullCache& cache = *getShapeCache(static_cast<const btConvexShape*>(shape));
        if (!shadowPieceListener || notifyShadowPiece(shape, extrusion)) drawSilhouetteQuads(cache, extrusion);
    } else if (isConcaveCode(code)) {
        if (!shadowPieceListener || notifyShadowPiece(shape, extrusion))
            drawConcaveTriangles(shape, false, worldBoundsMin, worldBoundsMax);
    }
    glPopMatrix();
    --shadowPieceDepth;
    // Gives the next sibling the same parent frame to start from.
    shadowPieceFrame = parentFrame;
}
