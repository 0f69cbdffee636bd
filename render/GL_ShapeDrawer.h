#pragma once

// OpenGL 1.x immediate-mode drawing of Bullet collision shapes, with a hull
// cache per convex shape that also carries the edges needed for shadow volumes.
// This header includes no GL header; the source does.

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

class btCollisionShape;
class btConvexShape;

// One undirected hull edge with the unit normals of its two faces (w = 0).
// An edge seen by only one face keeps the negated normal as its second one.
struct HullEdge {
    btVector3 normals[2];
    int vertices[2];  // indices into the hull's vertex array
};

// Reduced hull of one convex shape, built once and kept in the shape's user pointer.
ATTRIBUTE_ALIGNED16(struct) ShapeHullCache {
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit ShapeHullCache(const btConvexShape* shape) : hull(shape) {}

    btShapeHull hull;
    btAlignedObjectArray<HullEdge> edges;
};

// The silhouette edges of the hull swept by extrusion: edge(a, b) with the
// hull vertex numbers of each, ordered so that the quads below wind alike.
template <class Edge>
void forEachSilhouetteEdge(const ShapeHullCache& cache, const btVector3& extrusion, Edge edge) {
    if (cache.hull.numVertices() <= 0) return;
    for (int i = 0; i < cache.edges.size(); ++i) {
        const HullEdge& e = cache.edges[i];
        const btScalar d0 = e.normals[0].dot(extrusion);
        const btScalar d1 = e.normals[1].dot(extrusion);
        // A face exactly parallel to the extrusion gives 0: not a silhouette.
        if (!(d0 * d1 < 0)) continue;
        const int q = d0 < 0 ? 1 : 0;
        edge(e.vertices[q], e.vertices[1 - q]);
    }
}

// The side quads of the hull's shadow volume swept by extrusion, in the
// hull's frame: quad(a, b, b + extrusion, a + extrusion) for every silhouette
// edge a-b, wound alike. Shared by the immediate-mode and the batched passes,
// which must cover the same pixels.
template <class Quad>
void forEachSilhouetteQuad(const ShapeHullCache& cache, const btVector3& extrusion, Quad quad) {
    const btVector3* vtx = cache.hull.getVertexPointer();
    forEachSilhouetteEdge(cache, extrusion, [&](int ia, int ib) {
        const btVector3& a = vtx[ia];
        const btVector3& b = vtx[ib];
        quad(a, b, b + extrusion, a + extrusion);
    });
}

// Draws the triangles Bullet reports for a concave shape, in the shape's frame.
class GlDrawcallback : public btTriangleCallback {
public:
    explicit GlDrawcallback(bool wireframe = false) : wireframe(wireframe) {}
    ~GlDrawcallback() override = default;

    // Wireframe: red p0-p1, green p2-p1, blue p2-p0. Solid: both windings, no normal.
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override;

    bool wireframe;
};

// Told where each piece of a shadow volume lies just before its sides are
// drawn: the world box of the convex or concave shape and the world vector
// its silhouette is swept by. The render pass sets the scissor box by it.
class ShadowPieceListener {
public:
    // False: nothing of the piece can show, and its sides are not drawn.
    virtual bool beforeShadowPiece(const btVector3& worldMin, const btVector3& worldMax,
                                   const btVector3& worldSweep) = 0;
    // The piece's frame is not rigid (a scaling wrapper): no box is known.
    virtual void beforeUnboundedShadowPiece() = 0;

protected:
    ~ShadowPieceListener() = default;
};

// Told, before each draw of the lit pass, the colour the darkening pass
// would give its fragments, so that one pass can write both (see
// ShadowDarkeningTarget). The texture flag holds for both colours: whether
// the fragments are modulated by the bound texture.
class ShadowColorListener {
public:
    // In shadow: colour (unlit), times the texture when textured.
    virtual void shadowColor(const float color[4], bool textured) = 0;
    // Drawn alike lit and in shadow (unlit lines).
    virtual void sameInShadow(bool textured) = 0;

protected:
    ~ShadowColorListener() = default;
};

class GL_ShapeDrawer {
public:
    GL_ShapeDrawer();
    // Frees every hull cache and the checker texture; needs the GL context that
    // drew. Shapes keep their (now dangling) user pointers: do not draw them again.
    virtual ~GL_ShapeDrawer();

    GL_ShapeDrawer(const GL_ShapeDrawer&) = delete;
    GL_ShapeDrawer& operator=(const GL_ShapeDrawer&) = delete;

    // m: column-major OpenGL matrix of the object (btTransform::getOpenGLMatrix).
    // debugMode: btIDebugDraw bits; 0x1 hides convex solids and draws concave
    // triangles as coloured edges, 0x2000 draws boxes as a world-space outline.
    // Concave shapes draw only the triangles inside the world bounds.
    virtual void drawShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                           const btVector3& worldBoundsMin, const btVector3& worldBoundsMax);

    // Shadow-volume sides: silhouette edges of the hull swept by extrusion
    // (in the shape's own frame). Sets no colour or other GL state.
    virtual void drawShadowVolume(const btScalar* m, const btVector3& extrusion, const btCollisionShape* shape,
                                  const btVector3& worldBoundsMin, const btVector3& worldBoundsMax);

    // The hull cache of a convex shape, built on first use and stored in the
    // shape's user pointer (which therefore belongs to the drawer). Virtual so
    // that a drawer with a richer record never stores a bare cache.
    virtual ShapeHullCache* getShapeCache(const btConvexShape* shape);

    // Sphere about the local origin; normals equal positions (length = radius).
    static void drawTessellatedSphere(btScalar radius, int lats, int longs);

    unsigned int getCheckerTexture() const { return checkerTexture; }
    int getNumShapeCaches() const { return shapeCaches.size(); }

protected:
    // The dispatch by shape type that drawShape and the textured drawer share.
    // pass is handed through to drawChildShape and compoundChildColor only.
    void drawShapeByType(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                         const btVector3& worldBoundsMin, const btVector3& worldBoundsMax, int pass);
    // What a drawer does its own way within that dispatch: children of
    // scaling wrappers and compounds and the spheres of a multi-sphere (here
    // through drawShape), the colour of compound child i, and convex shapes
    // without a polyhedron (here the cached hull's triangles).
    virtual void drawChildShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                                const btVector3& worldBoundsMin, const btVector3& worldBoundsMax, int pass);
    virtual btVector3 compoundChildColor(int child, const btVector3& color, int pass) const;
    virtual void drawConvexHull(const btCollisionShape* shape);

    // Drawing rules shared with the textured drawer; none touches the matrix stack
    // unless it says so.
    virtual void setupTextureState();  // checker texture, texture matrix, object-linear generation
    void createCheckerTexture();
    // Normal of the triangle (a, b, c) as drawn: normalize((c - a) x (b - a)),
    // which points inward for a triangle counter-clockwise seen from outside.
    static btVector3 drawnTriangleNormal(const btVector3& a, const btVector3& b, const btVector3& c);
    static void drawBoxTriangles(const btCollisionShape* box);
    static void drawStaticPlaneCross(const btCollisionShape* plane);
    // Fans of every face of the shape's polyhedron; false when it has none.
    static bool drawPolyhedronFaces(const btCollisionShape* shape);
    static void drawHullTriangles(const btShapeHull& hull);
    // World-space outlines of codes 19 and 0 (with fast wireframe), from m directly.
    // stateOnly: only the colour and line state the outline sets.
    static void drawCustomConvexOutline(const btScalar* m, const btCollisionShape* shape, bool stateOnly);
    static void drawBoxOutline(const btScalar* m, const btCollisionShape* box);
    static void drawConcaveTriangles(const btCollisionShape* shape, bool wireframe, const btVector3& worldBoundsMin,
                                     const btVector3& worldBoundsMax);
    // Whether fragments drawn now are textured: 2D texturing on and a texture bound.
    static bool boundTextureShows();
    // What the darkening pass dims a shape's colour by.
    static constexpr float shadowDimming = 0.3f;
    // Builds the hull with the shape's margin and its edge list.
    static void buildHullAndEdges(ShapeHullCache& cache, const btConvexShape* shape);
    static void drawSilhouetteQuads(const ShapeHullCache& cache, const btVector3& extrusion);

    btAlignedObjectArray<ShapeHullCache*> shapeCaches;  // owned
    unsigned int checkerTexture;

public:
    // Draw ordinary shapes with the checker texture (written by the application).
    bool textureEnabled;
    // Told of every shadow-volume piece while set; not owned.
    ShadowPieceListener* shadowPieceListener;
    // Told the in-shadow colour of every draw while set (lit pass only); not owned.
    ShadowColorListener* shadowColorListener;
    // While set, drawShape makes every state change it would make (colour,
    // texture, texture mapping, materials) but draws nothing: an object left
    // out of a pass still leaves the colour the next one may draw in. Only
    // the normal and texture coordinate of a mesh's last vertex are not left.
    bool stateOnly;

protected:
    bool textureInitialised;  // texture state set up once

private:
    // Whether the piece is to be drawn.
    bool notifyShadowPiece(const btCollisionShape* shape, const btVector3& extrusion) const;

    // World frame of the shadow-volume piece being drawn, composed through
    // compounds and scaling wrappers while a listener is set.
    btTransform shadowPieceFrame;
    int shadowPieceDepth;
};
