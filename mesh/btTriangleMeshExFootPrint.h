#pragma once
// Render form of a btTriangleMeshEx: one display list per compiled sub-part
// with its material and texture, drawn with per-object graphics options.
// Every footprint and display list made by createMeshFootPrint is entered in
// a global registry and released all together at shutdown.
//
// No GL header here; every operation except btMeshGraphicsOptions' needs a
// current GL context.
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include "mesh/btMeshMaterial.h"
#include "mesh/btTriangleMeshEx.h"

struct btTriangleMeshEx::btMeshSubPartFootPrint {
    unsigned int displayList = 0;  // 0 = nothing to draw
    btMeshMaterial material;       // copy of the sub-part's material or its override
    unsigned int texId = 0;        // sub-part's texture or its override; 0 = none
};
typedef btTriangleMeshEx::btMeshSubPartFootPrint btMeshSubPartFootPrint;

// The entries in build order. Destruction frees the entry storage only: the
// display lists belong to the display-list registry.
class btTriangleMeshExFootPrint : public btAlignedObjectArray<btMeshSubPartFootPrint> {
public:
    btTriangleMeshExFootPrint() = default;
    virtual ~btTriangleMeshExFootPrint() = default;
};

// Per-object draw settings, a value type. The arrays hold pointers and ids
// (materials are not owned); copying copies the arrays.
ATTRIBUTE_ALIGNED16(struct) btMeshGraphicsOptions {
    BT_DECLARE_ALIGNED_ALLOCATOR();

    btVector3 offset;   // translation applied before drawing
    btVector3 scaling;  // scale applied before drawing
    // Per footprint entry (position in the footprint): null / 0 = no override.
    btAlignedObjectArray<btMeshMaterial*> materialArray;
    btAlignedObjectArray<unsigned int> textureArray;
    bool disableSpecularOnTexture;          // keep the single specular colour mode
    bool avoidGlNormalizeCallsWhenScaling;  // never switch GL_NORMALIZE on for scaled drawing

    btMeshGraphicsOptions();
    btMeshGraphicsOptions(const btMeshGraphicsOptions& other);
    btMeshGraphicsOptions& operator=(const btMeshGraphicsOptions& other);

    // Back to offset 0, scaling 1, empty arrays (storage released), flags off.
    void reset();
    void print() const;
};

// Immediate-mode triangles of sub-part s, vertices scaled component-wise
// (normals come from the unscaled positions). False when s is out of range
// or has no triangles or no vertices; nothing is drawn then.
bool drawMeshSubPart(const btTriangleMeshEx& mesh, int s, const btVector3& scaling, bool flatNormals);

// Draws every entry with a display list. optionsA (per draw) overrides
// optionsB (the object's own) which overrides the entry; either may be null.
// In colour-material mode untextured entries get their ambient colour as the
// current colour instead of a material, and textured ones the colour current
// at the call. stateOnly: every texture, colour and
// material change as drawn, but no display list called.
// Told the texture and material of each entry just before it is drawn.
class btFootPrintEntryListener {
public:
    virtual void beforeFootPrintEntry(unsigned int texId, const btMeshMaterial& material) = 0;

protected:
    ~btFootPrintEntryListener() = default;
};

void drawFootPrint(const btTriangleMeshExFootPrint* footPrint, const btMeshGraphicsOptions* optionsA,
                   const btMeshGraphicsOptions* optionsB, bool colorMaterialMode, bool stateOnly = false,
                   btFootPrintEntryListener* listener = nullptr);

// Registries. register* ignore duplicates (and list 0 / null).
void registerDisplayList(unsigned int list);
void deleteAllDisplayLists();  // glDeleteLists of each, then empty
void registerFootPrint(btTriangleMeshExFootPrint* footPrint);
void deleteAllFootPrints();  // delete each footprint, then empty
const btAlignedObjectArray<unsigned int>& registeredDisplayLists();
const btAlignedObjectArray<btTriangleMeshExFootPrint*>& registeredFootPrints();
