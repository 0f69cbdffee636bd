/*
 * Draws Bullet collision shapes with OpenGL, either as display lists compiled once per shape or as
 * a textured mesh attached in the shape's place. What is known about a shape sits in a record
 * reached through the shape's user pointer; the drawer makes it on first need and frees it in its
 * destructor. A draw call enters drawShapeInPass, which picks the mesh if the render mode allows
 * one and otherwise goes on to drawing by shape type, where compound children can come back
 * through drawChildShape. addDrawnBounds repeats the same choices to compute bounds, so a change
 * in what is drawn has to be made in both places. Making a record for a convex shape compiles
 * lists, which needs a current GL context.
 */
#include "render/GL_MyShapeDrawer.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseProxy.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <BulletCollision/CollisionShapes/btPolyhedralConvexShape.h>
#include <BulletCollision/CollisionShapes/btUniformScalingShape.h>
#include <GL/gl.h>
#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btTransform.h>

#include "mesh/TextureHelper.h"
#include "render/btCollisionObjectUserPointer.h"

// Used modulo 3: 0 draws convex shapes from the hull triangle list, 1 from the face list, and 2
// draws attached meshes, with the face list for convex shapes that have none.
int renderMode = 2;
// When set, compoundChildColor replaces the colour passed in by one from the table below, chosen
// by child index.
bool colorCompoundChildren = false;

const float compoundChildColors[NUM_COMPOUND_CHILD_COLORS][3] = {{1, 1, 1},
                                                                 {1, 0, 0},
                                                                 {0, 1, 0},
                                                                 {0, 0, 1},
                                                                 {1, 1, 0},
                                                                 {0.8f, 0.4f, 0.8f},
                                                                 {0.5f, 0.5f, 0.5f},
                                                                 {0.45f, 0.65f, 0.75f},
                                                                 {0.5f, 0.2f, 0},
                                                                 {0, 0.5f, 0},
                                                                 {0, 0, 0.5f},
                                                                 {0.75f, 0.75f, 0.25f},
                                                                 {0.75f, 0.5f, 0.25f},
                                                                 {0.4f, 0.4f, 0.4f},
                                                                 {0.4f, 0, 0},
                                                                 {0, 0.4f, 0},
                                                                 {0, 0, 0.4f},
                                                                 {0.4f, 0.4f, 0},
                                                                 {0.4f, 0.2f, 0}};

namespace {

// The application dims the object colour by this factor for the in-shadow pass.
const float SHADOW_PASS_DIMMING = 0.3f;
// What a textured mesh is modulated by in the in-shadow pass, and the volumes' colour.
const float SHADOW_COLOR[3] = {0.2f, 0.2f, 0.2f};

// Relies on the order of Bullet's shape type enumeration, where the convex types come first and
// CUSTOM_CONVEX_SHAPE_TYPE closes them. The casts to btConvexShape depend on this test.
inline bool isConvexCode(int code) { return code <= CUSTOM_CONVEX_SHAPE_TYPE; }

// renderMode modulo 3, also for negative values.
int renderModeKind() { return ((renderMode % 3) + 3) % 3; }

inline void vertex(const btVector3& v) { glVertex3d(v.x(), v.y(), v.z()); }
inline void normal(const btVector3& n) { glNormal3f(n.x(), n.y(), n.z()); }

// Texture matrix of the checker mapping (scale 0.025, 0.025, 1) or the
// identity; the matrix mode is left as it was.
void loadTextureMatrix(bool checker) {
    // glLoadIdentity and glScalef act on the current matrix, so the mode is saved, switched to the
    // texture matrix and put back; otherwise the caller's next matrix call would hit the texture
    // matrix.
    GLint mode = GL_MODELVIEW;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    if (checker) glScalef(0.025f, 0.025f, 1);
    glMatrixMode(mode);
}

// In the darkening pass a textured entry is modulated by the shadow colour
// and an untextured one takes its ambient colour.
class EntryShadowColors : public btFootPrintEntryListener {
public:
    explicit EntryShadowColors(ShadowColorListener* listener) : listener(listener) {}
    void beforeFootPrintEntry(unsigned int texId, const btMeshMaterial& material) override {
        const float shadow[4] = {SHADOW_COLOR[0], SHADOW_COLOR[1], SHADOW_COLOR[2], 1};
        listener->shadowColor(texId != 0 ? shadow : material.amb, texId != 0);
    }

private:
    // Not owned; it has to outlive this object, which drawShapeInPass keeps on the stack for one
    // draw.
    ShadowColorListener* listener;
};

}  // namespace

// The texture generation flag is read and set through a pointer, which starts out at this drawer's
// own flag.
GL_MyShapeDrawer::GL_MyShapeDrawer() : texGenActive(&ownTexGenActive) {}

GL_MyShapeDrawer::~GL_MyShapeDrawer() {
    for (int i = 0; i < shapeRecords.size(); ++i) delete shapeRecords[i];
    shapeRecords.clear();
    deleteAllFootPrints();
    deleteAllDisplayLists();  // the records' lists are registered there too
    deleteAllTextures();
}

// Compiles up to two lists for a convex shape: the hull triangles, and the true faces where they
// can be found. Faces come from the shape's polyhedron if it has one, else from a hull computed
// over the points of a convex hull shape. Other shapes, such as a sphere, keep faceList as it was
// and are drawn from the hull list. It runs after buildHullAndEdges because record.hull is its
// input.
void GL_MyShapeDrawer::compileLists(ShapeGraphicsRecord& record, const btCollisionShape* shape) {
    const int code = shape->getShapeType();

    record.hullList = glGenLists(1);
    // glGenLists returns 0 on failure; the shape then simply has no such list, and drawConvexHull
    // copes with that.
    if (record.hullList != 0) {
        glNewList(record.hullList, GL_COMPILE);
        drawHullTriangles(record.hull);
        glEndList();
        registerDisplayList(record.hullList);
    }

    // The cast holds because Bullet numbers its polyhedral types up to
    // CUSTOM_POLYHEDRAL_SHAPE_TYPE. The polyhedron is null unless polyhedral features were
    // initialised on the shape.
    const btConvexPolyhedron* poly = code <= CUSTOM_POLYHEDRAL_SHAPE_TYPE
                                         ? static_cast<const btPolyhedralConvexShape*>(shape)->getConvexPolyhedron()
                                         : nullptr;
    if (poly) {
        record.faceList = glGenLists(1);
        if (record.faceList == 0) return;
        const int nv = poly->m_vertices.size();
        // One index outside the vertex array rejects the whole face, so corner can index without a
        // check of its own.
        auto faceValid = [&](const btAlignedObjectArray<int>& f) {
            for (int k = 0; k < f.size(); ++k)
                if (f[k] < 0 || f[k] >= nv) return false;
            return true;
        };
        auto corner = [&](const btAlignedObjectArray<int>& f, int k) -> const btVector3& {
            return poly->m_vertices[f[k]];
        };
        glNewList(record.faceList, GL_COMPILE);
        bool open = false;
        for (int i = 0; i < poly->m_faces.size(); ++i) {
            const btAlignedObjectArray<int>& f = poly->m_faces[i].m_indices;
            // Triangles and quads share one GL_TRIANGLES block; larger faces wait for the second
            // loop, since each needs a glBegin of its own. Faces with fewer than three corners
            // fall out of both loops.
            if ((f.size() != 3 && f.size() != 4) || !faceValid(f)) continue;
            if (!open) {
                glBegin(GL_TRIANGLES);
                open = true;
            }
            normal(drawnTriangleNormal(corner(f, 0), corner(f, 1), corner(f, 2)));
            vertex(corner(f, 0));
            vertex(corner(f, 1));
            vertex(corner(f, 2));
            // A quad 0 1 2 3 is split into 0 1 2 and 2 3 0, each with its own normal, so a
            // slightly bent quad is still lit properly. A triangle, a quad and a hexagon thus give
            // 3 + 6 vertices in the block and one polygon of 6.
            if (f.size() == 4) {
                normal(drawnTriangleNormal(corner(f, 2), corner(f, 3), corner(f, 0)));
                vertex(corner(f, 2));
                vertex(corner(f, 3));
                vertex(corner(f, 0));
            }
        }
        if (open) glEnd();
        for (int i = 0; i < poly->m_faces.size(); ++i) {
            const btAlignedObjectArray<int>& f = poly->m_faces[i].m_indices;
            if (f.size() <= 4 || !faceValid(f)) continue;
            glBegin(GL_POLYGON);
            // One normal, taken from the first three corners, serves the whole polygon, which is
            // taken to be flat and convex as GL_POLYGON requires.
            normal(drawnTriangleNormal(corner(f, 0), corner(f, 1), corner(f, 2)));
            for (int k = 0; k < f.size(); ++k) vertex(corner(f, k));
            glEnd();
        }
        glEndList();
        registerDisplayList(record.faceList);
        return;
    }

    if (code != CONVEX_HULL_SHAPE_PROXYTYPE) return;
    const btConvexHullShape* hullShape = static_cast<const btConvexHullShape*>(shape);
    // Without this test the address of the first point would be taken from an empty array.
    if (hullShape->getNumPoints() <= 0) return;
    btConvexHullComputer computer;
    // The stride of a whole btVector3 steps over the unused fourth component; the two zeros ask
    // for no shrinking of the hull.
    computer.compute(&hullShape->getUnscaledPoints()->x(), sizeof(btVector3), hullShape->getNumPoints(), 0, 0);
    record.faceList = glGenLists(1);
    if (record.faceList == 0) return;

    // Each face is the loop of its edges from the face's first edge.
    struct FaceLoop {
        // Number of edges in the whole loop, which can exceed the four vertices kept below.
        int count;
        int vertices[4];  // a, b, c, d
    };
    // A loop cannot have more edges than the hull, so this bound ends a walk that fails to return
    // to its first edge.
    const int maxLoop = computer.edges.size();
    // Stores the source of the first edge, then the targets of the first three. A quad gives a, b,
    // c, d with count 4; a triangle gives a, b, c and a again with count 3, so the fourth entry
    // means something new only from four edges on.
    auto loopOf = [&](int face) {
        FaceLoop loop = {0, {0, 0, 0, 0}};
        const btConvexHullComputer::Edge* start = &computer.edges[computer.faces[face]];
        loop.vertices[0] = start->getSourceVertex();
        const btConvexHullComputer::Edge* e = start;
        do {
            if (loop.count < 3) loop.vertices[loop.count + 1] = e->getTargetVertex();
            ++loop.count;
            e = e->getNextEdgeOfFace();
        } while (e != start && loop.count <= maxLoop);
        return loop;
    };
    auto v = [&](int index) -> const btVector3& { return computer.vertices[index]; };

    // Faces of `corners` edges in one block, opened at the first such face.
    auto sweep = [&](int corners, GLenum mode) {
        // The block is opened at the first matching face, so a hull without such faces leaves no
        // empty glBegin and glEnd pair in the list.
        bool open = false;
        for (int i = 0; i < computer.faces.size(); ++i) {
            const FaceLoop loop = loopOf(i);
            if (loop.count != corners) continue;
            if (!open) {
                glBegin(mode);
                open = true;
            }
            const btVector3 &a = v(loop.vertices[0]), &b = v(loop.vertices[1]), &c = v(loop.vertices[2]);
            normal(drawnTriangleNormal(a, b, c));
            vertex(a);
            vertex(b);
            vertex(c);
            if (corners == 4) vertex(v(loop.vertices[3]));
        }
        if (open) glEnd();
    };

    glNewList(record.faceList, GL_COMPILE);
    // Triangles and quads are batched by mode first; polygons cannot share a block and follow one
    // by one.
    sweep(3, GL_TRIANGLES);
    sweep(4, GL_QUADS);
    for (int i = 0; i < computer.faces.size(); ++i) {
        const FaceLoop loop = loopOf(i);
        if (loop.count <= 4) continue;
        glBegin(GL_POLYGON);
        // loopOf kept only four vertices, so the edges are walked again here. Each edge gives its
        // source vertex, which makes a pentagon five vertices with none repeated.
        const btConvexHullComputer::Edge* start = &computer.edges[computer.faces[i]];
        normal(drawnTriangleNormal(v(loop.vertices[0]), v(loop.vertices[1]), v(loop.vertices[2])));
        const btConvexHullComputer::Edge* e = start;
        int guard = 0;
        do {
            vertex(v(e->getSourceVertex()));
            e = e->getNextEdgeOfFace();
        } while (e != start && ++guard <= maxLoop);
        glEnd();
    }
    glEndList();
    registerDisplayList(record.faceList);
}

// Records are stored through their ShapeHullCache base so that the pointer
// reads back correctly as either type.
ShapeGraphicsRecord* GL_MyShapeDrawer::findShapeRecord(const btCollisionShape* shape) {
    // A non-null user pointer is taken to be a record of this kind, so nothing else may be stored
    // there on shapes given to this drawer.
    void* pointer = shape ? shape->getUserPointer() : nullptr;
    return pointer ? static_cast<ShapeGraphicsRecord*>(static_cast<ShapeHullCache*>(pointer)) : nullptr;
}

// Returns the shape's record, making it on the first call; null comes back only for a null shape.
// The record belongs to shapeRecords, and the shape holds a plain pointer to it that is valid
// until the drawer is destroyed. As the first call for a convex shape compiles display lists, it
// must not happen between glBegin and glEnd or while another list is being compiled.
ShapeGraphicsRecord* GL_MyShapeDrawer::getShapeRecord(const btCollisionShape* shape) {
    if (!shape) return nullptr;
    if (ShapeGraphicsRecord* existing = findShapeRecord(shape)) return existing;
    const int code = shape->getShapeType();
    const bool convex = isConvexCode(code);
    ShapeGraphicsRecord* record =
        new ShapeGraphicsRecord(convex ? static_cast<const btConvexShape*>(shape) : nullptr);  // aligned allocator
    shapeRecords.push_back(record);
    // The cast to the base here mirrors the one in findShapeRecord. const_cast lets a shape that
    // is only being drawn receive its record.
    const_cast<btCollisionShape*>(shape)->setUserPointer(static_cast<ShapeHullCache*>(record));
    // Shapes that are not convex get a record too, but only to carry a mesh and its options; no
    // hull or list is built for them.
    if (convex) {
        buildHullAndEdges(*record, static_cast<const btConvexShape*>(shape));
        compileLists(*record, shape);
    }
    return record;
}

void GL_MyShapeDrawer::disableTexGen() {
    // The flag mirrors the GL state and saves redundant calls. Code that switches generation
    // without updating it would make this return too early.
    if (!*texGenActive) return;
    *texGenActive = false;
    // Without the reset, a mesh's own texture coordinates would be scaled by the checker's 0.025.
    loadTextureMatrix(false);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
}

void GL_MyShapeDrawer::setupTextureState() {
    if (!textureEnabled) {
        glDisable(GL_TEXTURE_2D);
        return;
    }
    // The texture is created at the first textured draw, when a GL context is sure to be needed
    // anyway, and again if its handle is 0.
    if (!textureInitialised || checkerTexture == 0) {
        createCheckerTexture();
        textureInitialised = true;
    }
    glEnable(GL_TEXTURE_2D);
    // Bound on every call, even if generation is already active, because a mesh drawn in between
    // may have bound another texture.
    glBindTexture(GL_TEXTURE_2D, checkerTexture);
    if (*texGenActive) return;
    // The object planes are set by the application's frame set-up.
    *texGenActive = true;
    loadTextureMatrix(true);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
}

// The shape must be non-null and convex. Render mode kind 0 wants the hull triangles, the others
// the faces; a shape without a face list falls back to its hull list, and one with neither draws
// nothing.
void GL_MyShapeDrawer::drawConvexHull(const btCollisionShape* shape) {
    const ShapeGraphicsRecord* record = getShapeRecord(shape);
    unsigned int list = renderModeKind() == 0 ? record->hullList : record->faceList;
    if (list == 0) list = record->hullList;
    if (list != 0) glCallList(list);
}

// Sends a child through the full choice again with the same pass, so a child of a compound can
// show its own attached mesh and still be darkened in pass 2.
void GL_MyShapeDrawer::drawChildShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color,
                                      int debugMode, const btVector3& worldBoundsMin, const btVector3& worldBoundsMax,
                                      int pass) {
    drawShapeInPass(m, shape, color, debugMode, worldBoundsMin, worldBoundsMax, pass);
}

btVector3 GL_MyShapeDrawer::compoundChildColor(int child, const btVector3& color, int pass) const {
    if (!colorCompoundChildren) return color;
    // The index wraps, so child NUM_COMPOUND_CHILD_COLORS is white again like child 0.
    const float* c = compoundChildColors[child % NUM_COMPOUND_CHILD_COLORS];
    btVector3 childColor(c[0], c[1], c[2]);
    // The table colour replaces one that was already dimmed by the caller, so it needs the same
    // factor: red (1, 0, 0) becomes (0.3, 0, 0).
    if (pass == 2) childColor *= SHADOW_PASS_DIMMING;
    return childColor;
}

// Pass 0 draws without the shadow colours, which belong to pass 2.
void GL_MyShapeDrawer::drawShape(const btScalar* m, const btCollisionShape* shape, const btVector3& color,
                                 int debugMode, const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) {
    drawShapeInPass(m, shape, color, debugMode, worldBoundsMin, worldBoundsMax, 0);
}

void GL_MyShapeDrawer::drawShapeInPass(const btScalar* m, const btCollisionShape* shape, const btVector3& color,
                                       int debugMode, const btVector3& worldBoundsMin, const btVector3& worldBoundsMax,
                                       int pass) {
    if (!shape) return;
    if (renderModeKind() == 2) {
        // Looks up without creating, so a shape that has no record is not given one just to learn
        // that it has no mesh.
        if (ShapeGraphicsRecord* record = findShapeRecord(shape)) {
            if (record->footprint || record->frameFootprint) {
                // Must come before the mesh is drawn, or generated checker coordinates would
                // override the mesh's own.
                disableTexGen();
                // Meshes carry their own textures, whatever the checker switch did.
                glEnable(GL_TEXTURE_2D);
                // With lighting on, glColor affects the material only while GL_COLOR_MATERIAL is
                // enabled. Pass 2 needs that for the shadow colour; elsewhere it is off so that
                // the mesh's materials are not overridden.
                if (pass == 2)
                    glEnable(GL_COLOR_MATERIAL);
                else
                    glDisable(GL_COLOR_MATERIAL);
                // Set here, not left by whatever was drawn before: a box
                // drawn in its own colour would tint the next mesh's shadow.
                if (pass == 2) glColor3f(SHADOW_COLOR[0], SHADOW_COLOR[1], SHADOW_COLOR[2]);
                glPushMatrix();
                // glMultMatrixf takes floats, so this compiles only where btScalar is float.
                glMultMatrixf(m);
                EntryShadowColors entryColors(shadowColorListener);
                btFootPrintEntryListener* entryListener = shadowColorListener ? &entryColors : nullptr;
                // A mesh set for this frame wins over the attached one, and the shape's own
                // options are then left out; the per-frame options apply in both cases.
                if (record->frameFootprint)
                    drawFootPrint(record->frameFootprint, record->frameGraphicsOptions, nullptr, pass == 2, stateOnly,
                                  entryListener);
                else
                    drawFootPrint(record->footprint, record->frameGraphicsOptions, &record->graphicsOptions, pass == 2,
                                  stateOnly, entryListener);
                glPopMatrix();
                // Shapes drawn after this one are coloured through glColor again.
                glEnable(GL_COLOR_MATERIAL);
                // The frame fields last for one draw and have to be set again before the next.
                record->frameFootprint = nullptr;
                record->frameGraphicsOptions = nullptr;
                return;
            }
            // Options set for a shape that turned out to have no mesh are dropped too, so they
            // cannot leak into a later draw.
            record->frameFootprint = nullptr;
            record->frameGraphicsOptions = nullptr;
        }
    }
    drawShapeByType(m, shape, color, debugMode, worldBoundsMin, worldBoundsMax, pass);
}

// The records answer getShapeCache, so the base's silhouettes use them.
void GL_MyShapeDrawer::drawShadowVolume(const btScalar* m, const btVector3& extrusion, const btCollisionShape* shape,
                                        const btVector3& worldBoundsMin, const btVector3& worldBoundsMax) {
    if (!shape) return;
    glColor3f(SHADOW_COLOR[0], SHADOW_COLOR[1], SHADOW_COLOR[2]);
    GL_ShapeDrawer::drawShadowVolume(m, extrusion, shape, worldBoundsMin, worldBoundsMax);
}

// The pointer leads into the record itself, so changes made through it show at the next draw of
// the attached mesh. It stays valid as long as the record does.
btMeshGraphicsOptions* GL_MyShapeDrawer::getShapeGraphicsOptions(btCollisionShape* shape) {
    ShapeGraphicsRecord* record = getShapeRecord(shape);
    return record ? &record->graphicsOptions : nullptr;
}

// Builds the mesh's footprint into the shape's record and remembers its bounding box. The box is
// keyed by the footprint pointer and not by the shape, so shapes that share the footprint through
// shareShapeGraphics find the same box.
void GL_MyShapeDrawer::attachShapeMesh(btCollisionShape* shape, const btTriangleMeshEx& mesh, bool flatNormals,
                                       const btVector3& scaling, const btAlignedObjectArray<btMeshMaterial*>* materials,
                                       const btAlignedObjectArray<unsigned int>* textures,
                                       const btAlignedObjectArray<int>* subParts) {
    ShapeGraphicsRecord* record = getShapeRecord(shape);
    if (!record) return;
    mesh.createMeshFootPrint(&record->footprint, scaling, flatNormals, materials, textures, subParts);
    // Every sub-part's vertices: the drawn ones are among them.
    bool any = false;
    LocalBox box = {btVector3(0, 0, 0), btVector3(0, 0, 0)};
    for (int s = 0; s < mesh.meshSubParts.size(); ++s) {
        const btAlignedObjectArray<btVector3>& verts = mesh.meshSubParts[s].verts;
        for (int i = 0; i < verts.size(); ++i) {
            // The scaling goes into the footprint as well, so the box is stored already scaled and
            // addDrawnBounds must not apply it again.
            const btVector3 p = verts[i] * scaling;
            if (!any) {
                // The first vertex replaces the zero box, which keeps the origin out unless the
                // mesh reaches it: x values 2 and 5 with scaling 2 give 4 to 10, not 0 to 10.
                box.min = box.max = p;
                any = true;
            }
            box.min.setMin(p);
            box.max.setMax(p);
        }
    }
    // A mesh without vertices stores no box.
    if (any) footprintBoxes[record->footprint] = box;
}

namespace {

// Grows [worldMin, worldMax] by the corners of the local box under frame
// (whose basis may scale); the first box sets it.
void addBox(const btTransform& frame, const btVector3& localMin, const btVector3& localMax, bool& any,
            btVector3& worldMin, btVector3& worldMax) {
    // Bits 0, 1 and 2 of i choose the maximum in x, y and z; i = 5 is max x, min y, max z. All
    // eight corners are needed because a rotated frame can make any of them the extreme one.
    for (int i = 0; i < 8; ++i) {
        const btVector3 corner(i & 1 ? localMax.x() : localMin.x(), i & 2 ? localMax.y() : localMin.y(),
                               i & 4 ? localMax.z() : localMin.z());
        const btVector3 p = frame * corner;
        if (!any) {
            worldMin = worldMax = p;
            any = true;
        }
        worldMin.setMin(p);
        worldMax.setMax(p);
    }
}

// A btTransform with a scale in its basis composes and maps points correctly, but its inverse()
// assumes a pure rotation and must not be used on it.
btTransform scalingFrame(const btVector3& scaling) {
    return btTransform(btMatrix3x3(scaling.x(), 0, 0, 0, scaling.y(), 0, 0, 0, scaling.z()), btVector3(0, 0, 0));
}

}  // namespace

// False means that the bounds are not known, and the output values are then not to be used. For a
// null shape they are not even written.
bool GL_MyShapeDrawer::drawnBounds(const btScalar* m, const btCollisionShape* shape, btVector3& worldMin,
                                   btVector3& worldMax) const {
    if (!shape) return false;
    btTransform frame;
    frame.setFromOpenGLMatrix(m);
    // This is the answer for a shape that adds no box, such as an empty compound: a single point
    // at its origin, with true returned.
    worldMin = worldMax = frame.getOrigin();
    return addDrawnBounds(frame, shape, true, worldMin, worldMax);
}

// As drawShapeInPass and drawShapeByType choose what to draw. The first box
// added replaces the initial one (top: nothing added yet).
bool GL_MyShapeDrawer::addDrawnBounds(const btTransform& frame, const btCollisionShape* shape, bool top,
                                      btVector3& worldMin, btVector3& worldMax) const {
    // Set once a box has been added. A nested call is told through top whether the caller already
    // has one, so it extends that box and does not restart it.
    bool any = !top;
    const int code = shape->getShapeType();
    if (renderModeKind() == 2) {
        const ShapeGraphicsRecord* record = findShapeRecord(shape);
        if (record && (record->footprint || record->frameFootprint)) {
            const btTriangleMeshExFootPrint* footprint = record->frameFootprint ? record->frameFootprint
                                                                                : record->footprint;
            const auto found = footprintBoxes.find(footprint);
            // A footprint with no stored box makes the bounds unknown; guessing the collision
            // shape's box could cut off the mesh that is really drawn.
            if (found == footprintBoxes.end()) return false;
            // drawFootPrint's frame: the per-draw scaling, then the shape's offset and scaling.
            const btMeshGraphicsOptions* optionsA = record->frameGraphicsOptions;
            const btMeshGraphicsOptions* optionsB = record->frameFootprint ? nullptr : &record->graphicsOptions;
            btTransform meshFrame = frame;
            // The order counts: the own scaling acts first, then the offset, then the per-draw
            // scaling. With own scaling 2, offset 1 and per-draw scaling 0.5, a vertex at x = 3
            // lands at (3 * 2 + 1) * 0.5 = 3.5.
            if (optionsA) meshFrame = meshFrame * scalingFrame(optionsA->scaling);
            if (optionsB) {
                meshFrame = meshFrame * btTransform(btMatrix3x3::getIdentity(), optionsB->offset);
                meshFrame = meshFrame * scalingFrame(optionsB->scaling);
            }
            addBox(meshFrame, found->second.min, found->second.max, any, worldMin, worldMax);
            return true;
        }
    }
    // An infinite plane has no finite box, and a custom convex shape is reported as unknown as
    // well.
    if (code == CUSTOM_CONVEX_SHAPE_TYPE || code == STATIC_PLANE_PROXYTYPE) return false;
    if (code == UNIFORM_SCALING_SHAPE_PROXYTYPE) {
        const btUniformScalingShape* scaling = static_cast<const btUniformScalingShape*>(shape);
        const btScalar f = scaling->getUniformScalingFactor();
        // Nothing is drawn without a child, so there is no box to add and no failure to report.
        if (!scaling->getChildShape()) return true;
        // The factor goes into the frame, so it also scales the offsets of anything nested below.
        return addDrawnBounds(frame * scalingFrame(btVector3(f, f, f)), scaling->getChildShape(), !any, worldMin,
                              worldMax);
    }
    if (code == COMPOUND_SHAPE_PROXYTYPE) {
        const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
        for (int i = 0; i < compound->getNumChildShapes(); ++i) {
            const btCollisionShape* child = compound->getChildShape(i);
            if (!child) continue;
            // One child with unknown bounds makes the whole compound unknown, because a box around
            // the others would be too small.
            if (!addDrawnBounds(frame * compound->getChildTransform(i), child, !any, worldMin, worldMax)) return false;
            any = true;
        }
        return true;
    }
    btVector3 localMin, localMax;
    // The box is taken in the shape's own frame and its corners are then transformed, which can
    // only be looser than the shape: a box from -1 to 1 turned by 45 degrees about z reaches about
    // 1.41, and a sphere gets the same slack.
    shape->getAabb(btTransform::getIdentity(), localMin, localMax);
    addBox(frame, localMin, localMax, any, worldMin, worldMax);
    return true;
}

void GL_MyShapeDrawer::attachShapeMeshWithMaterial(btCollisionShape* shape, const btTriangleMeshEx& mesh,
                                                   bool flatNormals, const btVector3& scaling,
                                                   btMeshMaterial* material) {
    // The array lives only for this call and holds the one material for attachShapeMesh to pass
    // on.
    btAlignedObjectArray<btMeshMaterial*> materials;
    materials.push_back(material);
    attachShapeMesh(shape, mesh, flatNormals, scaling, &materials);
}

void GL_MyShapeDrawer::attachShapeMeshWithTexture(btCollisionShape* shape, const btTriangleMeshEx& mesh,
                                                  bool flatNormals, const btVector3& scaling, unsigned int texId) {
    btAlignedObjectArray<unsigned int> textures;
    textures.push_back(texId);
    // The null stands for the materials, which come before the textures in the parameter order.
    attachShapeMesh(shape, mesh, flatNormals, scaling, nullptr, &textures);
}

void GL_MyShapeDrawer::attachShapeMeshWithMaterialAndTexture(btCollisionShape* shape, const btTriangleMeshEx& mesh,
                                                             bool flatNormals, const btVector3& scaling,
                                                             btMeshMaterial* material, unsigned int texId) {
    btAlignedObjectArray<btMeshMaterial*> materials;
    materials.push_back(material);
    btAlignedObjectArray<unsigned int> textures;
    textures.push_back(texId);
    attachShapeMesh(shape, mesh, flatNormals, scaling, &materials, &textures);
}

// Both shapes then refer to one footprint, while the options are copied, so later changes to the
// options of one do not reach the other. Missing records are created on both sides.
void GL_MyShapeDrawer::shareShapeGraphics(btCollisionShape* shape, btCollisionShape* source) {
    if (!shape || !source) return;
    ShapeGraphicsRecord* target = getShapeRecord(shape);
    ShapeGraphicsRecord* from = getShapeRecord(source);
    // The same shape was given twice, so there is nothing to copy.
    if (target == from) return;
    target->footprint = from->footprint;
    target->graphicsOptions = from->graphicsOptions;
}

// Gives the object the shape's footprint pointer and a copy of its options as they are now. The
// mesh itself is not duplicated, and later option changes on the shape do not follow.
void GL_MyShapeDrawer::copyShapeGraphicsToObject(btCollisionObject* object, btCollisionShape* shape) {
    if (!object || !shape) return;
    const ShapeGraphicsRecord* from = getShapeRecord(shape);
    btCollisionObjectUserPointer* target = btCollisionObjectUserPointer::getOrCreateUserPointer(object);
    target->footprint = from->footprint;
    target->graphicsOptions = from->graphicsOptions;
}

// Half the size of the shape's local bounding box, or zero for a null shape. The box's centre is
// lost: an extent from -1 to 3 gives 2, although the shape is not centred on its origin.
btVector3 GL_MyShapeDrawer::getShapeHalfExtents(const btCollisionShape* shape) {
    if (!shape) return btVector3(0, 0, 0);
    btVector3 aabbMin, aabbMax;
    shape->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    btVector3 half = (aabbMax - aabbMin) * btScalar(0.5);
    // The fourth component is no length, but btVector3 equality compares it too, so it is set to a
    // fixed value.
    half.setW(0);
    return half;
}
