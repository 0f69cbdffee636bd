#pragma once
// The drawer the application uses: the shape drawer's rules plus meshes
// attached to shapes and objects (footprints), display lists per convex shape
// chosen by the render mode, coloured compound children and the dimmed
// in-shadow pass. No GL header here.
#include <LinearMath/btTransform.h>

#include <unordered_map>

#include "mesh/btTriangleMeshExFootPrint.h"
#include "render/GL_ShapeDrawer.h"

class btCollisionObject;
class btCollisionShape;

// 0 = reduced hulls, 1 = flat faces of the true hulls, 2 = attached meshes
// where a shape has one (flat faces otherwise); read modulo 3.
extern int renderMode;
// Draw the children of compounds in the colours of compoundChildColors.
extern bool colorCompoundChildren;
const int NUM_COMPOUND_CHILD_COLORS = 19;
extern const float compoundChildColors[NUM_COMPOUND_CHILD_COLORS][3];

// Per-shape graphics data, kept in the shape's user pointer. Hull, edges and
// display lists exist only for convex shapes; any shape can carry a mesh.
ATTRIBUTE_ALIGNED16(struct) ShapeGraphicsRecord : public ShapeHullCache {
    BT_DECLARE_ALIGNED_ALLOCATOR();

    explicit ShapeGraphicsRecord(const btConvexShape* convexShape) : ShapeHullCache(convexShape) {}

    unsigned int hullList = 0;                       // hull triangles
    unsigned int faceList = 0;                       // flat faces of the true convex hull; 0 if none
    btTriangleMeshExFootPrint* footprint = nullptr;  // the shape's own mesh; not owned
    btMeshGraphicsOptions graphicsOptions;
    // Set by the renderer for the object about to be drawn; cleared by the
    // next drawShapeInPass of this shape in render mode 2.
    btTriangleMeshExFootPrint* frameFootprint = nullptr;
    btMeshGraphicsOptions* frameGraphicsOptions = nullptr;
};

class GL_MyShapeDrawer : public GL_ShapeDrawer {
public:
    GL_MyShapeDrawer();
    // Frees the records, then every registered footprint, display list and
    // texture; needs the GL context. Shapes keep their (dangling) user pointers.
    ~GL_MyShapeDrawer() override;

    // Same as drawShapeInPass with pass 0: the records of this drawer must not
    // be mixed with the base drawer's hull caches in a shape's user pointer.
    void drawShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                   const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) override;
    // Sets the shadow colour (0.2, 0.2, 0.2), then draws the silhouette sides.
    void drawShadowVolume(const btScalar* m, const btVector3& extrusion, const btCollisionShape* shape,
                          const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) override;
    // pass 0: normal lit pass; pass 2: the dimmed in-shadow pass (meshes are
    // drawn in colour-material mode).
    virtual void drawShapeInPass(const btScalar* m, const btCollisionShape* shape, const btVector3& color,
                                 int debugMode, const btVector3& worldBoundsMin, const btVector3& worldBoundsMax,
                                 int pass);

    // World box of what drawShapeInPass(m, shape, ...) draws in the current
    // render mode: the attached meshes where they are drawn (their frame
    // footprints as set now), the shapes' boxes elsewhere. False when it is
    // not known: a mesh not attached through this drawer, a plane, an outline.
    bool drawnBounds(const btScalar* m, const btCollisionShape* shape, btVector3& worldMin,
                     btVector3& worldMax) const;

    // The shape's record, built (with its display lists) on first use.
    ShapeGraphicsRecord* getShapeRecord(const btCollisionShape* shape);
    // The shape's record if it has one (never builds one); null for a null shape.
    static ShapeGraphicsRecord* findShapeRecord(const btCollisionShape* shape);
    // The record is this drawer's hull cache: never store a bare cache.
    ShapeHullCache* getShapeCache(const btConvexShape* shape) override { return getShapeRecord(shape); }

    // --- Shape-level mesh attachment (records are created as needed, which
    // compiles display lists: a GL context must be current).

    // Options of the shape's own mesh; null for a null shape.
    btMeshGraphicsOptions* getShapeGraphicsOptions(btCollisionShape* shape);
    // New footprint of mesh into the record's footprint; options unchanged.
    // Override arrays are indexed by sub-part. Null shape: nothing.
    void attachShapeMesh(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                         const btVector3& scaling, const btAlignedObjectArray<btMeshMaterial*>* materials = nullptr,
                         const btAlignedObjectArray<unsigned int>* textures = nullptr,
                         const btAlignedObjectArray<int>* subParts = nullptr);
    void attachShapeMeshWithMaterial(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                     const btVector3& scaling, btMeshMaterial* material);
    void attachShapeMeshWithTexture(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                    const btVector3& scaling, unsigned int texId);
    void attachShapeMeshWithMaterialAndTexture(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                               const btVector3& scaling, btMeshMaterial* material, unsigned int texId);
    // shape draws source's footprint with a copy of its options. Null: nothing.
    void shareShapeGraphics(btCollisionShape* shape, btCollisionShape* source);
    // The object's record gets the shape's footprint and a copy of its options.
    void copyShapeGraphicsToObject(btCollisionObject* object, btCollisionShape* shape);
    // Half size of the shape's bounding box at the identity transform (margin
    // included, w = 0); zero for a null shape. Needs no GL context.
    static btVector3 getShapeHalfExtents(const btCollisionShape* shape);

    int getNumShapeRecords() const { return shapeRecords.size(); }

protected:
    // Children keep the pass, so that they are dimmed in the in-shadow pass too.
    void drawChildShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color, int debugMode,
                        const btVector3& worldBoundsMin, const btVector3& worldBoundsMax, int pass) override;
    // compoundChildColors when colorCompoundChildren is set, dimmed in pass 2.
    btVector3 compoundChildColor(int child, const btVector3& color, int pass) const override;
    // The record's display list chosen by the render mode.
    void drawConvexHull(const btCollisionShape* shape) override;
    // Checker texture and mapping for ordinary shapes, through *texGenActive.
    void setupTextureState() override;
    // Undoes the checker mapping before a mesh is drawn.
    void disableTexGen();
    void compileLists(ShapeGraphicsRecord& record, const btCollisionShape* shape);

    btAlignedObjectArray<ShapeGraphicsRecord*> shapeRecords;  // owned

    // Vertex bounds, in its own frame, of each footprint made by attachShapeMesh.
    struct LocalBox {
        btVector3 min, max;
    };
    std::unordered_map<const btTriangleMeshExFootPrint*, LocalBox> footprintBoxes;
    bool addDrawnBounds(const btTransform& frame, const btCollisionShape* shape, bool top, btVector3& worldMin,
                        btVector3& worldMax) const;

public:
    // The application's flag: texture matrix and coordinate generation are set
    // up for the checker texture. Points at a flag of the drawer's own until
    // the application installs the drawer.
    bool* texGenActive;

private:
    bool ownTexGenActive = false;
};
