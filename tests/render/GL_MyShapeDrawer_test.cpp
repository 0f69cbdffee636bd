/*
 * Draws small Bullet shapes through GL_MyShapeDrawer and judges the result by the OpenGL calls
 * recorded on the way, with a few checks on real GL state, pixels and bounds. In the usual test a
 * shape's record is made on first use, optionally given a mesh, and drawn between startRecording
 * and stopRecording; small filters then pull lists, colours or corners out of the call log. The
 * globals renderMode and colorCompoundChildren steer what is drawn, so the fixture saves and
 * restores them. The last tests cover clean-up on destruction and the shadow colours the lit pass
 * reports to a listener.
 */
#include "render/GL_MyShapeDrawer.h"

#include <GL/gl.h>
#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mesh/TextureHelper.h"
#include "render/GlCallRecorder.h"
#include "render/btCollisionObjectUserPointer.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

using namespace quorvel_test;

namespace {

// Passed as the world bounds of every draw here; they are so wide that none of the test shapes
// comes near them.
const btVector3 kBoundsMin(-1e18f, -1e18f, -1e18f);
const btVector3 kBoundsMax(1e18f, 1e18f, 1e18f);
// The three channels differ, so swapped components would show, and each is an exact binary
// fraction, which lets colours be compared with tolerance 0.
const btVector3 kColor(0.25f, 0.5f, 0.75f);

// Returns a pointer to one static array, so it stays valid after the call and must not be freed.
// The array is filled again on each call, so a value written into it by a callee does not reach
// the next draw.
btScalar* identityMatrix() {
    static btScalar m[16];
    btTransform::getIdentity().getOpenGLMatrix(m);
    return m;
}

// Pass 0 is the lit pass and pass 2 the darkening one. The object colour goes through as given: a
// caller that wants the dimmed colour in pass 2 has to dim it itself, as the tests do with kColor
// * 0.3f.
std::vector<GlCallRecord> recordPass(GL_MyShapeDrawer& drawer, const btCollisionShape* shape, int pass = 0,
                                     const btVector3& color = kColor) {
    startRecording();
    drawer.drawShapeInPass(identityMatrix(), shape, color, 0, kBoundsMin, kBoundsMax, pass);
    return stopRecording();
}

// Keeps call order and repeats, so comparing with a one-element vector proves both which list was
// called and that it was called once.
std::vector<unsigned int> calledLists(const std::vector<GlCallRecord>& records) {
    std::vector<unsigned int> lists;
    for (const GlCallRecord& r : records)
        if (r.call == GlCall::CallList) lists.push_back(r.a);
    return lists;
}

// Returns the colours in the order they were set, without their alpha.
std::vector<btVector3> colours(const std::vector<GlCallRecord>& records) {
    std::vector<btVector3> out;
    for (const GlCallRecord& r : records)
        if (r.call == GlCall::Color) out.push_back(btVector3(r.v[0], r.v[1], r.v[2]));
    return out;
}

// Counts only vertices sent between glBegin and glEnd. A called display list adds nothing, so 0
// corners together with some called lists means that everything came from lists.
int totalCorners(const std::vector<GlCallRecord>& records) {
    int n = 0;
    for (const GlBlock& b : blocksOf(records)) n += static_cast<int>(b.corners.size());
    return n;
}

// The three low bits of i pick the sign on x, y and z: i = 5 (binary 101) gives (1, -1, 1).
// Passing false puts off the bounding box update, so the one recalcLocalAabb at the end is
// required before the hull is used.
void addCubePoints(btConvexHullShape& hull) {
    for (int i = 0; i < 8; ++i) hull.addPoint(btVector3(i & 1 ? 1 : -1, i & 2 ? 1 : -1, i & 4 ? 1 : -1), false);
    hull.recalcLocalAabb();
}

// A one-triangle mesh with n sub-parts.
void buildMesh(btTriangleMeshEx& mesh, int n = 1) {
    // Each sub-part gets its own copy of the same triangle, so parts can be given different
    // materials or textures while their geometry stays equal.
    for (int k = 0; k < n; ++k) {
        btMeshSubPart part;
        part.verts.push_back(btVector3(0, 0, 0));
        part.verts.push_back(btVector3(1, 0, 0));
        part.verts.push_back(btVector3(0, 1, 0));
        for (int i = 0; i < 3; ++i) part.inds.push_back(i);
        // Index of the sub-part whose vertices this one uses. Here each part names itself, and a
        // part copied to another position needs the index changed.
        part.vertsSubmesh = k;
        mesh.meshSubParts.push_back(part);
    }
    mesh.meshInterfaceDirty = true;
}

// Gives each test a fresh drawer and a fresh texture generation flag, and puts the global drawing
// switches back afterwards so that the order of the tests does not matter.
class MyShapeDrawerTest : public GlTest {
protected:
    void SetUp() override {
        // Has to come first: the lines below already call GL and build a drawer.
        GlTest::SetUp();
        // With lighting off the current colour reaches the pixels unchanged, which the test
        // reading back a pixel depends on.
        glDisable(GL_LIGHTING);
        savedRenderMode = renderMode;
        savedColorChildren = colorCompoundChildren;
        drawer.reset(new GL_MyShapeDrawer());
        // The drawer keeps only a pointer, so the fixture's flag shows what the drawer has
        // switched, and a test can also preset it.
        drawer->texGenActive = &texGenActive;
    }
    void TearDown() override {
        drawer.reset();  // releases footprints, lists and textures
        renderMode = savedRenderMode;
        colorCompoundChildren = savedColorChildren;
    }

    // Emptied in TearDown, so the drawer is gone before texGenActive is. As the later member, that
    // flag would otherwise end first while the drawer still pointed at it.
    std::unique_ptr<GL_MyShapeDrawer> drawer;
    bool texGenActive = false;
    int savedRenderMode = 2;
    bool savedColorChildren = false;
};

// Modes 1 and 2 draw a plain hull from its face list and mode 0 from its hull list. The values 3
// and -1 pin down what happens outside that range: 3 behaves like 0, and -1 like 1 and 2.
TEST_F(MyShapeDrawerTest, RenderModeChoosesTheHullOrTheFaceList) {
    btConvexHullShape hull;
    addCubePoints(hull);
    // The first getShapeRecord call for a shape compiles its lists, so the recording has to
    // surround exactly this call to see the geometry that goes into them.
    startRecording();
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&hull);
    const std::vector<GlCallRecord> compiled = stopRecording();
    ASSERT_NE(record->hullList, 0u);
    ASSERT_NE(record->faceList, 0u);
    // The true hull of a cube: six quads in one block.
    bool sawQuads = false;
    for (const GlBlock& b : blocksOf(compiled))
        if (b.mode == GL_QUADS) {
            sawQuads = true;
            // Six faces of four corners each: 6 * 4 = 24.
            EXPECT_EQ(b.corners.size(), 24u);
        }
    EXPECT_TRUE(sawQuads);

    struct Case {
        int mode;
        unsigned int list;
    } cases[] = {{0, record->hullList},
                 {1, record->faceList},
                 {2, record->faceList},
                 {3, record->hullList},
                 {-1, record->faceList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        renderMode = c.mode;
        EXPECT_EQ(calledLists(recordPass(*drawer, &hull)), std::vector<unsigned int>{c.list});
    }
}

// A hull inside a compound must be drawn from the record of the hull itself, with the same choice
// of list by mode as a hull drawn on its own.
TEST_F(MyShapeDrawerTest, DecompositionChildIsDrawnFromItsLists) {
    btConvexHullShape hull;
    addCubePoints(hull);
    btCompoundShape compound;
    compound.addChildShape(btTransform::getIdentity(), &hull);
    renderMode = 0;
    const std::vector<unsigned int> lists0 = calledLists(recordPass(*drawer, &compound));
    // Looked up only after the draw, so this also shows that drawing the compound made the child's
    // record and that the lookup finds that same one.
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&hull);
    EXPECT_EQ(lists0, std::vector<unsigned int>{record->hullList});
    renderMode = 2;
    EXPECT_EQ(calledLists(recordPass(*drawer, &compound)), std::vector<unsigned int>{record->faceList});
}

// A face list id of 0 means that there is none. Modes 1 and 2, which prefer the face list, then
// have to fall back to the hull list instead of drawing nothing.
TEST_F(MyShapeDrawerTest, CylinderHasNoFaceListSoEveryModeDrawsItsHull) {
    btCylinderShape cylinder(btVector3(1, 2, 1));
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&cylinder);
    EXPECT_EQ(record->faceList, 0u);
    ASSERT_NE(record->hullList, 0u);
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        renderMode = mode;
        EXPECT_EQ(calledLists(recordPass(*drawer, &cylinder)), std::vector<unsigned int>{record->hullList});
    }
}

TEST_F(MyShapeDrawerTest, ShapeWithAPolyhedronDrawsItsFacesDirectly) {
    btConvexHullShape hull;
    addCubePoints(hull);
    // Builds the polyhedron before the record is requested, so the shape already has its face data
    // when the record is made.
    hull.initializePolyhedralFeatures();
    ASSERT_NE(hull.getConvexPolyhedron(), nullptr);
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&hull);
    EXPECT_NE(record->faceList, 0u);
    renderMode = 1;
    const std::vector<GlCallRecord> records = recordPass(*drawer, &hull);
    // The record does have a face list, yet it must stay unused: the polyhedron's faces are sent
    // vertex by vertex, 6 * 2 * 3 = 36 corners.
    EXPECT_TRUE(calledLists(records).empty());
    EXPECT_EQ(totalCorners(records), 36);  // six faces of two triangles
}

// Child colours repeat with the child index, and 21 children are the fewest that include index 20.
// Children are drawn last to first, so entry i of the colours belongs to child 20 - i; c[18], for
// example, is child 2.
TEST_F(MyShapeDrawerTest, CompoundChildTwentyIsRed) {
    colorCompoundChildren = true;
    renderMode = 1;
    // One sphere serves all the children, so they differ only in index and position and the colour
    // can come only from the index.
    btSphereShape sphere(0.1f);
    btCompoundShape compound;
    for (int i = 0; i < 21; ++i)
        compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(i, 0, 0)), &sphere);
    const std::vector<btVector3> c = colours(recordPass(*drawer, &compound));
    ASSERT_EQ(c.size(), 21u);                                // children last to first
    EXPECT_NEAR_VEC(c[0], btVector3(1, 0, 0), 0);            // child 20 -> colour 1
    EXPECT_NEAR_VEC(c[1], btVector3(1, 1, 1), 0);            // child 19 -> colour 0
    EXPECT_NEAR_VEC(c[20], btVector3(1, 1, 1), 0);           // child 0
    EXPECT_NEAR_VEC(c[18], btVector3(0, 1, 0), 0);           // child 2
    EXPECT_NEAR_VEC(c[2], btVector3(0.4f, 0.2f, 0), 1e-6f);  // child 18

    // With the switch off, the children take the colour passed in for the whole object, unchanged.
    colorCompoundChildren = false;
    for (const btVector3& own : colours(recordPass(*drawer, &compound))) EXPECT_NEAR_VEC(own, kColor, 0);
}

// Guards against compound children showing undimmed in the in-shadow pass.
TEST_F(MyShapeDrawerTest, CompoundChildColoursAreDimmedInTheShadowPass) {
    // The caller dims only the object colour. Child colours are chosen inside the draw and need
    // their own factor of 0.3 there: child 1, drawn first, goes from red to (0.3, 0, 0), and child
    // 0 from white to 0.3 grey.
    colorCompoundChildren = true;
    renderMode = 1;
    btSphereShape sphere(0.1f);
    btCompoundShape compound;
    compound.addChildShape(btTransform::getIdentity(), &sphere);
    compound.addChildShape(btTransform::getIdentity(), &sphere);
    const std::vector<btVector3> c = colours(recordPass(*drawer, &compound, 2, kColor * 0.3f));
    ASSERT_EQ(c.size(), 2u);
    EXPECT_NEAR_VEC(c[0], btVector3(0.3f, 0, 0), 1e-6f);
    EXPECT_NEAR_VEC(c[1], btVector3(0.3f, 0.3f, 0.3f), 1e-6f);
}

// An attached mesh replaces the collision shape in mode 2, and only there. The compound has a box
// child, so drawing both by mistake would show up as extra corners.
TEST_F(MyShapeDrawerTest, ShapeWithAMeshDrawsOnlyTheMeshInMeshMode) {
    btBoxShape box(btVector3(1, 1, 1));
    btCompoundShape body;
    body.addChildShape(btTransform::getIdentity(), &box);
    btTriangleMeshEx mesh;
    buildMesh(mesh, 2);
    drawer->attachShapeMesh(&body, mesh, true, btVector3(1, 1, 1));
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&body);
    // An assertion that stops the test, since the footprint is dereferenced on the next lines.
    ASSERT_NE(record->footprint, nullptr);
    const std::vector<unsigned int> meshLists = {(*record->footprint)[0].displayList,
                                                 (*record->footprint)[1].displayList};

    renderMode = 2;
    std::vector<GlCallRecord> records = recordPass(*drawer, &body);
    // One list per sub-part, called in sub-part order.
    EXPECT_EQ(calledLists(records), meshLists);
    EXPECT_EQ(totalCorners(records), 0);  // the children are not drawn
    // The matrix stack must end at the depth it started from, or the transform of this shape would
    // carry over to the next one.
    EXPECT_EQ(countCalls(records, GlCall::PushMatrix), countCalls(records, GlCall::PopMatrix));

    renderMode = 1;  // collision shapes: the box child is drawn
    records = recordPass(*drawer, &body);
    EXPECT_TRUE(calledLists(records).empty());
    // A box is six faces of two triangles, so 36 corners.
    EXPECT_EQ(totalCorners(records), 36);
}

// Checks which mesh and which options are used when both the collision object and its shape have
// some. The shape's scaling of 2 serves as a marker: a recorded Scale call means that the shape's
// options took part in the draw.
TEST_F(MyShapeDrawerTest, ObjectFootprintWinsOverTheShapeFootprint) {
    renderMode = 2;
    btBoxShape box(btVector3(1, 1, 1));
    btTriangleMeshEx mesh;
    buildMesh(mesh);
    drawer->attachShapeMesh(&box, mesh, true, btVector3(1, 1, 1));
    drawer->getShapeGraphicsOptions(&box)->scaling.setValue(2, 2, 2);
    ShapeGraphicsRecord* record = drawer->getShapeRecord(&box);
    const unsigned int shapeList = (*record->footprint)[0].displayList;

    btCollisionObject object;
    // Creates a second footprint with its own display list, so the list id alone tells whether the
    // object's or the shape's mesh was drawn.
    btCollisionObjectUserPointer::attachMesh(&object, mesh, true, btVector3(1, 1, 1));
    btCollisionObjectUserPointer* objectRecord = btCollisionObjectUserPointer::getOrCreateUserPointer(&object);
    const unsigned int objectList = (*objectRecord->footprint)[0].displayList;

    // The renderer hands over the object's footprint: drawn with A = object options, no B.
    record->frameFootprint = objectRecord->footprint;
    // The frame slots are filled just before a draw and are good for that draw only, as the null
    // checks below show.
    record->frameGraphicsOptions = &objectRecord->graphicsOptions;
    std::vector<GlCallRecord> records = recordPass(*drawer, &box);
    EXPECT_EQ(calledLists(records), std::vector<unsigned int>{objectList});
    EXPECT_EQ(countCalls(records, GlCall::Scale), 0);
    EXPECT_EQ(record->frameFootprint, nullptr);
    EXPECT_EQ(record->frameGraphicsOptions, nullptr);

    // Only the shape has one: A = the object's options, B = the shape's (scaling 2).
    objectRecord->graphicsOptions.textureArray.push_back(77);
    // With no object footprint in the slot, the draw has to fall back to the one attached to the
    // shape.
    record->frameFootprint = nullptr;
    // Must be set again, because the previous draw cleared it.
    record->frameGraphicsOptions = &objectRecord->graphicsOptions;
    records = recordPass(*drawer, &box);
    EXPECT_EQ(calledLists(records), std::vector<unsigned int>{shapeList});
    EXPECT_EQ(countCalls(records, GlCall::Scale), 1);
    // The id 77 is only a label to look for. The mesh itself has no texture, so this bind can come
    // only from the object's options.
    EXPECT_EQ(countCalls(records, GlCall::BindTexture, 77), 1);
    EXPECT_EQ(record->frameGraphicsOptions, nullptr);
    // Releases the record hung on the object, which has to be done by hand while the object still
    // exists.
    btCollisionObjectUserPointer::deleteUserPointer(&object);
}

// The slots must be cleared even when the shape has no mesh and the options go unused. They hold
// borrowed pointers: left filled, this one would point at a local variable that is gone after the
// test.
TEST_F(MyShapeDrawerTest, FrameSlotsAreClearedAfterEveryMeshModeDraw) {
    renderMode = 2;
    btSphereShape sphere(1);
    btMeshGraphicsOptions options;
    ShapeGraphicsRecord* record = drawer->getShapeRecord(&sphere);
    record->frameGraphicsOptions = &options;
    const std::vector<GlCallRecord> records = recordPass(*drawer, &sphere);
    EXPECT_EQ(record->frameGraphicsOptions, nullptr);
    EXPECT_EQ(record->frameFootprint, nullptr);
    EXPECT_EQ(blocksOf(records).size(), 11u);  // no mesh: the sphere itself
}

// In the lit pass the mesh's own material has to count, so colour material is off when its list
// runs. In pass 2 it is on, so that the current colour takes effect. Either way it is on again
// after the draw, ready for the next shape.
TEST_F(MyShapeDrawerTest, MeshPassSetsColourMaterialAndLeavesItOn) {
    renderMode = 2;
    btBoxShape box(btVector3(1, 1, 1));
    btTriangleMeshEx mesh;
    buildMesh(mesh);
    drawer->attachShapeMesh(&box, mesh, true, btVector3(1, 1, 1));
    for (int pass : {0, 2}) {
        SCOPED_TRACE(pass);
        const std::vector<GlCallRecord> records = recordPass(*drawer, &box, pass);
        bool colourMaterialAtList = false;
        // Starts as on, so a pass 2 draw that makes no Enable call still counts as on, while pass
        // 0 must switch it off explicitly before its list.
        bool on = true;
        for (const GlCallRecord& r : records) {
            if (r.call == GlCall::Enable && r.a == GL_COLOR_MATERIAL) on = true;
            if (r.call == GlCall::Disable && r.a == GL_COLOR_MATERIAL) on = false;
            if (r.call == GlCall::CallList) colourMaterialAtList = on;
        }
        EXPECT_EQ(colourMaterialAtList, pass == 2);
        EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
    }
}

// The state calls of a record, in order: what a later draw can inherit.
std::vector<GlCallRecord> stateCalls(const std::vector<GlCallRecord>& records) {
    // Drops matrix, vertex and list calls, which a state-only draw may leave out.
    std::vector<GlCallRecord> out;
    for (const GlCallRecord& r : records)
        if (r.call == GlCall::Color || r.call == GlCall::BindTexture || r.call == GlCall::Enable ||
            r.call == GlCall::Disable || r.call == GlCall::Material || r.call == GlCall::LightModel ||
            r.call == GlCall::LineWidth || r.call == GlCall::Normal)
            out.push_back(r);
    return out;
}

// Exact comparison of the floats is right here, because both records come from the same
// computation on the same input.
bool sameCall(const GlCallRecord& x, const GlCallRecord& y) {
    return x.call == y.call && x.a == y.a && x.b == y.b && x.v[0] == y.v[0] && x.v[1] == y.v[1] &&
           x.v[2] == y.v[2] && x.v[3] == y.v[3];
}

// An object left out of the darkening pass must still leave GL in the state a real draw would, or
// the next object would look different depending on what was skipped. Each shape is drawn fully
// and then state-only, and the two sequences of state calls must match one by one.
TEST_F(MyShapeDrawerTest, StateOnlyDrawMakesTheSameStateChangesAndDrawsNothing) {
    drawer->textureEnabled = true;
    btBoxShape plainBox(btVector3(1, 1, 1));
    btBoxShape meshBox(btVector3(1, 1, 1));
    btSphereShape sphere(1);
    btCompoundShape compound;
    // Mixes a child with a mesh and one without, so in mode 2 the state also changes between the
    // two kinds within a single object.
    compound.addChildShape(btTransform::getIdentity(), &meshBox);
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(3, 0, 0)), &plainBox);
    // Two sub-parts: one untextured (its ambient becomes the colour), one textured (its material is applied).
    btTriangleMeshEx mesh;
    buildMesh(mesh, 2);
    mesh.meshSubParts[0].material.amb[0] = 0.9f;
    // Serves only as a nonzero id that makes the part count as textured; no image is needed, since
    // calls are compared and not pixels.
    mesh.meshSubParts[1].texId = 5;
    drawer->attachShapeMesh(&meshBox, mesh, true, btVector3(1, 1, 1));
    const btCollisionShape* shapes[] = {&plainBox, &meshBox, &sphere, &compound};
    for (int mode : {1, 2})
        for (const btCollisionShape* shape : shapes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", shape type " << shape->getShapeType());
            renderMode = mode;
            // Without this first draw, one-time set-up calls would appear in the drawn record but
            // not in the skipped one, and the counts would differ.
            recordPass(*drawer, shape, 2);  // makes the checker texture and the lists first
            const std::vector<GlCallRecord> drawn = recordPass(*drawer, shape, 2);
            drawer->stateOnly = true;
            const std::vector<GlCallRecord> skipped = recordPass(*drawer, shape, 2);
            // The same drawer serves the next shape and mode, which first need real draws again.
            drawer->stateOnly = false;
            EXPECT_EQ(countCalls(skipped, GlCall::Begin) + countCalls(skipped, GlCall::CallList), 0);
            EXPECT_GT(countCalls(drawn, GlCall::Begin) + countCalls(drawn, GlCall::CallList), 0);
            // Normals are per vertex in the drawn pass; compare the rest, then the last normal.
            std::vector<GlCallRecord> a = stateCalls(drawn), b = stateCalls(skipped);
            // Taken out of both sequences, since a real draw sends normals along with its vertices
            // and the two counts could not agree otherwise.
            auto notNormal = [](const GlCallRecord& r) { return r.call != GlCall::Normal; };
            std::vector<GlCallRecord> a2, b2;
            std::copy_if(a.begin(), a.end(), std::back_inserter(a2), notNormal);
            std::copy_if(b.begin(), b.end(), std::back_inserter(b2), notNormal);
            // Must hold before the loop, which indexes both vectors by the size of the first.
            ASSERT_EQ(a2.size(), b2.size());
            for (size_t i = 0; i < a2.size(); ++i) EXPECT_TRUE(sameCall(a2[i], b2[i])) << "state call " << i;
        }
}

// In the darkening pass a textured mesh is modulated by the shadow colour,
// whatever was drawn before it: an untextured mesh (whose ambient becomes
// the current colour), the same left out (state only), another colour left
// current, or nothing. Once it took the colour the object before it left, so
// a shadow on the ground came out red after a red box.
TEST_F(MyShapeDrawerTest, TexturedMeshIsDarkenedInTheShadowColourWhateverCameBefore) {
    // Compares real pixels, not calls, because the question is which current colour the texture
    // gets multiplied by.
    renderMode = 2;
    // Neither leftover depth values nor the winding of the triangle may hide it, and in the mixed
    // mesh the later, textured part must cover the untextured one at the same place.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // With both matrices at identity, positions are clip coordinates directly: only -1 to 1 on
    // each axis is visible.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    GLuint white = 0;
    glGenTextures(1, &white);
    glBindTexture(GL_TEXTURE_2D, white);
    // White times the current colour is the current colour, so the pixel read back shows exactly
    // what the texture was modulated by.
    const unsigned char texel[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    // The default minifying filter expects mipmaps. With only level 0 uploaded the texture would
    // be incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    // Before: an untextured mesh (colour = its ambient) out of view; then the textured one in view.
    btBoxShape before(btVector3(1, 1, 1)), textured(btVector3(1, 1, 1)), mixed(btVector3(1, 1, 1));
    btTriangleMeshEx beforeMesh, texturedMesh, mixedMesh;
    buildMesh(beforeMesh);
    const float ambient[4] = {0.8f, 0.2f, 0.4f, 1};
    for (int i = 0; i < 4; ++i) beforeMesh.meshSubParts[0].material.amb[i] = ambient[i];
    buildMesh(texturedMesh);
    texturedMesh.meshSubParts[0].texId = white;
    // One mesh of two parts: the untextured one first, then the textured one.
    buildMesh(mixedMesh);
    for (int i = 0; i < 4; ++i) mixedMesh.meshSubParts[0].material.amb[i] = ambient[i];
    mixedMesh.meshSubParts.push_back(texturedMesh.meshSubParts[0]);
    // The copied part named sub-part 0 of its old mesh. Here it sits at index 1 and has to refer
    // to its own vertices there.
    mixedMesh.meshSubParts[1].vertsSubmesh = 1;
    drawer->attachShapeMesh(&before, beforeMesh, true, btVector3(1, 1, 1));
    drawer->attachShapeMesh(&textured, texturedMesh, true, btVector3(1, 1, 1));
    drawer->attachShapeMesh(&mixed, mixedMesh, true, btVector3(1, 1, 1));
    btScalar away[16];
    // Moved by (5, 5, 0), the triangle starts at x = 5, well outside the visible -1 to 1: the
    // earlier object can change GL state but no pixels.
    btTransform(btQuaternion::getIdentity(), btVector3(5, 5, 0)).getOpenGLMatrix(away);

    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // What happens ahead of the tested draw. The first and last differ only in the current colour,
    // grey or red; the two in between draw the untextured mesh for real or state-only.
    enum Before { nothing, drawn, leftOut, redLeftCurrent };
    // Plays one such beginning, draws the tested shape in pass 2 and returns the red, green and
    // blue of one pixel inside its triangle.
    auto pixelAfter = [&](Before first, btCollisionShape* shape) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(first == redLeftCurrent ? 1 : 0.2f, first == redLeftCurrent ? 0 : 0.2f,
                  first == redLeftCurrent ? 0 : 0.2f);
        if (first == drawn || first == leftOut) {
            drawer->stateOnly = first == leftOut;
            drawer->drawShapeInPass(away, &before, kColor, 0, kBoundsMin, kBoundsMax, 2);
            // Has to be off again before the tested shape, which must really be drawn in every
            // case.
            drawer->stateOnly = false;
        }
        drawer->drawShapeInPass(identityMatrix(), shape, kColor, 0, kBoundsMin, kBoundsMax, 2);
        glFinish();
        unsigned char rgb[3] = {0, 0, 0};
        // The row read back is 3 bytes long, which fits the array without padding only at an
        // alignment of 1.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Six tenths across the viewport is 2 * 0.6 - 1 = 0.2 in clip coordinates. The point (0.2,
        // 0.2) lies inside the triangle (0,0), (1,0), (0,1), as 0.2 + 0.2 is below 1.
        glReadPixels(viewport[0] + viewport[2] * 6 / 10, viewport[1] + viewport[3] * 6 / 10, 1, 1, GL_RGB,
                     GL_UNSIGNED_BYTE, rgb);
        return std::vector<int>{rgb[0], rgb[1], rgb[2]};
    };
    for (const Before first : {nothing, drawn, leftOut, redLeftCurrent}) {
        SCOPED_TRACE(first);
        for (btCollisionShape* shape :
             {static_cast<btCollisionShape*>(&textured), static_cast<btCollisionShape*>(&mixed)}) {
            const std::vector<int> pixel = pixelAfter(first, shape);
            // 0.2 * 255 = 51, give or take 1 for rounding. Had the ambient of the earlier mesh
            // leaked in, red would be 0.8 * 255 = 204; had kColor been used, it would be about 64.
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixel[c], 51, 1) << "channel " << c;  // 0.2 of white
        }
    }
    glDeleteTextures(1, &white);
}

// The box the darkening pass tests an object by holds what it draws: the
// attached mesh with its offset and scaling, compound children, boxes.
TEST_F(MyShapeDrawerTest, DrawnBoundsHoldTheMeshOrTheShape) {
    btBoxShape box(btVector3(1, 2, 3));
    btTriangleMeshEx mesh;
    buildMesh(mesh);  // (0,0,0), (1,0,0), (0,1,0)
    btBoxShape meshBox(btVector3(0.1f, 0.1f, 0.1f));
    // The scale given here is applied to the vertices themselves, making the triangle 4 long on x
    // and y. The options below act on top of it at draw time.
    drawer->attachShapeMesh(&meshBox, mesh, true, btVector3(4, 4, 4));
    btMeshGraphicsOptions* options = drawer->getShapeGraphicsOptions(&meshBox);
    // The offset is not multiplied by the scaling: on x the mesh covers 10 + 2 * (0 to 4) = 10 to
    // 18, and with the object placed at 1 this becomes 11 to 19.
    options->offset.setValue(10, 0, 0);
    options->scaling.setValue(2, 2, 2);
    btCompoundShape compound;
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 100, 0)), &meshBox);
    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    btScalar at[16];
    btTransform(btQuaternion::getIdentity(), btVector3(1, 1, 1)).getOpenGLMatrix(at);
    // The same shape has different bounds in different modes: meshBox gives its mesh in mode 2 but
    // its own small box, 1 - 0.1 to 1 + 0.1, in mode 1. Inside the compound its mesh moves up by
    // 100, from 1..9 to 101..109 on y.
    struct Case {
        int mode;
        const btCollisionShape* shape;
        bool known;
        btVector3 min, max;
    } cases[] = {
        {2, &box, true, btVector3(0, -1, -2), btVector3(2, 3, 4)},
        // Mesh vertices scaled by 4 at attachment, then offset 10 and scaled 2 when drawn.
        {2, &meshBox, true, btVector3(11, 1, 1), btVector3(19, 9, 1)},
        {1, &meshBox, true, btVector3(0.9f, 0.9f, 0.9f), btVector3(1.1f, 1.1f, 1.1f)},
        {2, &compound, true, btVector3(11, 101, 1), btVector3(19, 109, 1)},
        {2, &plane, false, btVector3(0, 0, 0), btVector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", shape type " << c.shape->getShapeType());
        renderMode = c.mode;
        btVector3 lo, hi;
        ASSERT_EQ(drawer->drawnBounds(at, c.shape, lo, hi), c.known);
        // A plane is infinite and has no box. The function then returns false, and the output
        // vectors must not be read.
        if (!c.known) continue;
        // Convex boxes carry their collision margin.
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(lo[axis], c.min[axis], 0.05f) << "axis " << axis;
            EXPECT_NEAR(hi[axis], c.max[axis], 0.05f) << "axis " << axis;
        }
    }
}

// Shapes with the checker need generated texture coordinates and a scaled texture matrix; meshes
// bring their own coordinates and need both undone. The shared flag remembers which set-up is
// active, so the switch is made only when the kind of shape changes.
TEST_F(MyShapeDrawerTest, TextureGenerationIsHandedOverBetweenMeshesAndCheckerShapes) {
    renderMode = 2;
    drawer->textureEnabled = true;
    btBoxShape meshBox(btVector3(1, 1, 1));
    btBoxShape plainBox(btVector3(1, 1, 1));
    btTriangleMeshEx mesh;
    buildMesh(mesh);
    drawer->attachShapeMesh(&meshBox, mesh, true, btVector3(1, 1, 1));

    texGenActive = false;
    std::vector<GlCallRecord> records = recordPass(*drawer, &plainBox);
    EXPECT_TRUE(texGenActive);
    EXPECT_EQ(countCalls(records, GlCall::Enable, GL_TEXTURE_GEN_S), 1);
    EXPECT_GE(countCalls(records, GlCall::BindTexture, drawer->getCheckerTexture()), 1);
    GLfloat textureMatrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    // The checker's texture matrix scales x by 0.025 and leaves z at 1.
    EXPECT_FLOAT_EQ(textureMatrix[0], 0.025f);
    EXPECT_FLOAT_EQ(textureMatrix[10], 1);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    // Changing the texture matrix means leaving the modelview mode for a moment. If it were not
    // restored, later transforms would land on the wrong matrix stack.
    EXPECT_EQ(mode, GL_MODELVIEW);

    // Already set up: no second switch.
    records = recordPass(*drawer, &plainBox);
    EXPECT_EQ(countCalls(records, GlCall::Enable, GL_TEXTURE_GEN_S), 0);

    records = recordPass(*drawer, &meshBox);
    EXPECT_FALSE(texGenActive);
    EXPECT_EQ(countCalls(records, GlCall::Disable, GL_TEXTURE_GEN_S), 1);
    // Asks GL itself as well: the flag, the recorded call and the real state must agree.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    glGetFloatv(GL_TEXTURE_MATRIX, textureMatrix);
    // Back to identity, or the coordinates of the mesh would be shrunk by the checker's 0.025.
    EXPECT_FLOAT_EQ(textureMatrix[0], 1);

    records = recordPass(*drawer, &meshBox);
    EXPECT_EQ(countCalls(records, GlCall::Disable, GL_TEXTURE_GEN_S), 0);
}

// Guards against meshes losing their textures after a checker shape with texturing off.
TEST_F(MyShapeDrawerTest, MeshesKeepTexturingWhenTheCheckerIsOff) {
    renderMode = 2;
    drawer->textureEnabled = false;
    btBoxShape meshBox(btVector3(1, 1, 1));
    btBoxShape plainBox(btVector3(1, 1, 1));
    btTriangleMeshEx mesh;
    buildMesh(mesh);
    drawer->attachShapeMesh(&meshBox, mesh, true, btVector3(1, 1, 1));
    recordPass(*drawer, &plainBox);
    // Confirms that the plain box really left texturing off; otherwise the check after the mesh
    // would pass without proving anything.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    recordPass(*drawer, &meshBox);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// The call takes no object colour: the volume is drawn in a fixed 0.2 grey. The hull it extrudes
// must come from the shape's record, so there is one record and the base class's own cache stays
// empty.
TEST_F(MyShapeDrawerTest, ShadowVolumeUsesTheShadowColourAndTheRecordHull) {
    btCylinderShape cylinder(btVector3(1, 1, 1));
    startRecording();
    drawer->drawShadowVolume(identityMatrix(), btVector3(0.2f, -5, 0.1f), &cylinder, kBoundsMin, kBoundsMax);
    const std::vector<GlCallRecord> records = stopRecording();
    const std::vector<btVector3> c = colours(records);
    ASSERT_FALSE(c.empty());
    EXPECT_NEAR_VEC(c[0], btVector3(0.2f, 0.2f, 0.2f), 1e-6f);
    EXPECT_GT(totalCorners(records), 0);
    EXPECT_EQ(drawer->getNumShapeRecords(), 1);
    EXPECT_EQ(drawer->getNumShapeCaches(), 0);
}

// Guards against the base drawing rules storing a bare hull cache where a record belongs.
TEST_F(MyShapeDrawerTest, DrawShapeGoesThroughTheRecords) {
    renderMode = 0;
    btCylinderShape cylinder(btVector3(1, 1, 1));
    // Goes in through the base class interface on purpose, so its drawing code has to reach the
    // records through what the derived class overrides.
    GL_ShapeDrawer& base = *drawer;
    startRecording();
    base.drawShape(identityMatrix(), &cylinder, kColor, 0, kBoundsMin, kBoundsMax);
    const std::vector<GlCallRecord> records = stopRecording();
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&cylinder);
    EXPECT_EQ(calledLists(records), std::vector<unsigned int>{record->hullList});
    // Compares addresses: the cache that the base code asks for is the record itself, not a second
    // object for the same shape.
    EXPECT_EQ(drawer->getShapeCache(&cylinder), record);
    EXPECT_EQ(drawer->getNumShapeCaches(), 0);
}

// Null gives null and creates nothing. A plane, which has no convex hull, still gets a full record
// with usable options, only with an empty hull and no lists.
TEST_F(MyShapeDrawerTest, RecordsAreCreatedLazilyForAnyShape) {
    EXPECT_EQ(drawer->getShapeRecord(nullptr), nullptr);
    EXPECT_EQ(drawer->getShapeGraphicsOptions(nullptr), nullptr);
    btStaticPlaneShape plane(btVector3(0, 1, 0), 0);
    // Asking for the options is enough to create the record; the lookup after it must return the
    // same one, so the count at the end is 1.
    btMeshGraphicsOptions* options = drawer->getShapeGraphicsOptions(&plane);
    ASSERT_NE(options, nullptr);
    const ShapeGraphicsRecord* record = drawer->getShapeRecord(&plane);
    EXPECT_EQ(&record->graphicsOptions, options);
    EXPECT_EQ(record->hullList, 0u);
    EXPECT_EQ(record->faceList, 0u);
    EXPECT_EQ(record->hull.numTriangles(), 0);
    // The record's options hold btVector3 values, which Bullet's SIMD code expects at addresses
    // divisible by 16.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
    EXPECT_EQ(drawer->getNumShapeRecords(), 1);
}

TEST_F(MyShapeDrawerTest, ShareShapeGraphicsCopiesFootprintAndOptions) {
    btBoxShape source(btVector3(1, 1, 1));
    btBoxShape shape(btVector3(2, 2, 2));
    btTriangleMeshEx mesh;
    buildMesh(mesh);
    drawer->attachShapeMesh(&source, mesh, true, btVector3(1, 1, 1));
    drawer->getShapeGraphicsOptions(&source)->avoidGlNormalizeCallsWhenScaling = true;
    drawer->getShapeGraphicsOptions(&shape)->offset.setValue(1, 2, 3);

    // A null source must leave the target alone; the offset set just above is there to prove it.
    drawer->shareShapeGraphics(&shape, nullptr);
    EXPECT_EQ(drawer->getShapeRecord(&shape)->footprint, nullptr);
    EXPECT_NEAR_VEC(drawer->getShapeGraphicsOptions(&shape)->offset, btVector3(1, 2, 3), 0);

    drawer->shareShapeGraphics(&shape, &source);
    // The footprint is shared by pointer, so both shapes draw the same display lists.
    EXPECT_EQ(drawer->getShapeRecord(&shape)->footprint, drawer->getShapeRecord(&source)->footprint);
    btMeshGraphicsOptions* options = drawer->getShapeGraphicsOptions(&shape);
    EXPECT_TRUE(options->avoidGlNormalizeCallsWhenScaling);
    // The options, in contrast, are copied by value: changing the scaling here must not reach the
    // source, which keeps 1.
    options->scaling.setValue(3, 3, 3);
    EXPECT_NEAR_VEC(drawer->getShapeGraphicsOptions(&source)->scaling, btVector3(1, 1, 1), 0);
}

TEST_F(MyShapeDrawerTest, CopyShapeGraphicsToObject) {
    btBoxShape shape(btVector3(1, 1, 1));
    btTriangleMeshEx mesh;
    buildMesh(mesh);
    btMeshMaterial material;
    drawer->attachShapeMeshWithMaterial(&shape, mesh, true, btVector3(1, 1, 1), &material);
    drawer->getShapeGraphicsOptions(&shape)->textureArray.push_back(4);
    btCollisionObject object;
    drawer->copyShapeGraphicsToObject(&object, nullptr);
    // With no source shape, the object must not even be given a user record.
    EXPECT_EQ(object.getUserPointer(), nullptr);
    drawer->copyShapeGraphicsToObject(&object, &shape);
    // Returns the record that the copy has just hung on the object; the shared footprint checked
    // next shows that it is not a new, empty one.
    btCollisionObjectUserPointer* record = btCollisionObjectUserPointer::getOrCreateUserPointer(&object);
    EXPECT_EQ(record->footprint, drawer->getShapeRecord(&shape)->footprint);
    ASSERT_EQ(record->graphicsOptions.textureArray.size(), 1);
    EXPECT_EQ(record->graphicsOptions.textureArray[0], 4u);
    btCollisionObjectUserPointer::deleteUserPointer(&object);
}

// Each variant wraps its material or texture in a list with a single entry, and entry i overrides
// sub-part i. With a mesh of two parts, part 0 must change and part 1 keep its own values.
TEST_F(MyShapeDrawerTest, AttachmentVariantsPassOneEntryOverrideLists) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, 2);
    btMeshMaterial material;
    // Chosen to differ from the default green ambient of 0.25, which part 1 is expected to keep.
    material.amb[1] = 0.6f;
    btBoxShape a(btVector3(1, 1, 1)), b(btVector3(1, 1, 1)), c(btVector3(1, 1, 1));
    drawer->attachShapeMeshWithMaterial(&a, mesh, true, btVector3(1, 1, 1), &material);
    drawer->attachShapeMeshWithTexture(&b, mesh, true, btVector3(1, 1, 1), 12);
    drawer->attachShapeMeshWithMaterialAndTexture(&c, mesh, true, btVector3(1, 1, 1), &material, 13);
    const btTriangleMeshExFootPrint& fa = *drawer->getShapeRecord(&a)->footprint;
    const btTriangleMeshExFootPrint& fb = *drawer->getShapeRecord(&b)->footprint;
    const btTriangleMeshExFootPrint& fc = *drawer->getShapeRecord(&c)->footprint;
    EXPECT_FLOAT_EQ(fa[0].material.amb[1], 0.6f);
    EXPECT_FLOAT_EQ(fa[1].material.amb[1], 0.25f);  // only sub-part 0 is overridden
    EXPECT_EQ(fb[0].texId, 12u);
    EXPECT_EQ(fb[1].texId, 0u);
    EXPECT_EQ(fc[0].texId, 13u);
    EXPECT_FLOAT_EQ(fc[0].material.amb[1], 0.6f);
    // Attaching to a null shape must not leave an unowned footprint behind: the registry still
    // holds just those of a, b and c.
    drawer->attachShapeMesh(nullptr, mesh, true, btVector3(1, 1, 1));
    EXPECT_EQ(registeredFootPrints().size(), 3);
}

// The function is static and reads only the shape, so this test needs neither a drawer nor a GL
// context.
TEST(ShapeHalfExtentsTest, HalfSizeOfTheBoundingBoxIncludingTheMargin) {
    btBoxShape box(btVector3(1, 2, 3));
    btSphereShape sphere(0.5f);
    btCylinderShape cylinder(btVector3(1, 2, 1));
    struct Case {
        const btCollisionShape* shape;
        btVector3 expected;
    } cases[] = {
        {&box, btVector3(1, 2, 3)},
        {&sphere, btVector3(0.5f, 0.5f, 0.5f)},
        {&cylinder, btVector3(1, 2, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape->getName());
        const btVector3 h = GL_MyShapeDrawer::getShapeHalfExtents(c.shape);
        EXPECT_NEAR_VEC(h, c.expected, 1e-5f);
        // The unused fourth component must be a clean 0, not whatever the bounding box vectors
        // carried.
        EXPECT_EQ(h.w(), 0);
    }
    EXPECT_NEAR_VEC(GL_MyShapeDrawer::getShapeHalfExtents(nullptr), btVector3(0, 0, 0), 0);
}

// Uses a drawer in an inner scope instead of the fixture's, so that its destructor runs while
// calls are still being recorded.
TEST(TexturedDrawerShutdownTest, DeletesEveryFootprintListAndTextureOnce) {
    ASSERT_TRUE(ensureGlContext());
    // A 2 x 2 image for the texture registry.
    const std::string path = ::testing::TempDir() + "quorvel_drawer_texture.png";
    // Four RGB pixels of 3 bytes each; the row stride given to the writer is 2 * 3 = 6 bytes.
    const unsigned char pixels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    ASSERT_NE(stbi_write_png(path.c_str(), 2, 2, 3, pixels, 6), 0);

    std::vector<unsigned int> lists;
    unsigned int texture = 0;
    unsigned int checker = 0;
    startRecording();
    {
        GL_MyShapeDrawer drawer;
        bool flag = false;
        drawer.texGenActive = &flag;
        drawer.textureEnabled = true;
        // Declared after the drawer, the shapes are destroyed before it, so its clean-up has to
        // work from its own records and registries without touching them.
        btCylinderShape cylinder(btVector3(1, 1, 1));
        btConvexHullShape hull;
        addCubePoints(hull);
        btTriangleMeshEx mesh;
        buildMesh(mesh, 2);
        // Keeps whatever the texture loader prints out of the test output.
        testing::internal::CaptureStdout();
        texture = TextureHelper::Get(path.c_str());
        testing::internal::GetCapturedStdout();
        drawer.attachShapeMeshWithTexture(&cylinder, mesh, true, btVector3(1, 1, 1), texture);
        drawer.getShapeRecord(&hull);
        // Mode 1 ignores the attached mesh and draws the cylinder itself, the kind of draw that
        // uses the checker texture. It is therefore among the things to be released.
        renderMode = 1;
        drawer.drawShapeInPass(identityMatrix(), &cylinder, kColor, 0, kBoundsMin, kBoundsMax, 0);
        renderMode = 2;
        checker = drawer.getCheckerTexture();
        // Copied now, because the drawer empties the registry when it is destroyed at the end of
        // this scope.
        for (int i = 0; i < registeredDisplayLists().size(); ++i) lists.push_back(registeredDisplayLists()[i]);
    }
    const std::vector<GlCallRecord> records = stopRecording();
    // An id of 0 would mean that nothing was created, and the delete counts below would prove
    // nothing.
    ASSERT_NE(texture, 0u);
    ASSERT_NE(checker, 0u);
    // 1 for the cylinder, which has no face list, 2 for the cube and 2 for the mesh: 5.
    EXPECT_EQ(lists.size(), 5u);  // cylinder hull, cube hull and faces, two mesh sub-parts
    for (unsigned int list : lists) {
        // Exactly one delete each: 0 would be a leak, and 2 could destroy a list that had been
        // given the same id in the meantime.
        EXPECT_EQ(countCalls(records, GlCall::DeleteLists, list), 1);
        EXPECT_FALSE(glIsList(list));
    }
    EXPECT_EQ(countCalls(records, GlCall::DeleteTextures, texture), 1);
    EXPECT_EQ(countCalls(records, GlCall::DeleteTextures, checker), 1);
    EXPECT_EQ(registeredDisplayLists().size(), 0);
    EXPECT_EQ(registeredFootPrints().size(), 0);
    EXPECT_EQ(registeredTextures().size(), 0);
    // The path cache outlives the drawer, so an entry left in it would hand out the id of a
    // deleted texture on the next load.
    EXPECT_TRUE(TextureHelper::textureCache.empty());
    std::remove(path.c_str());
}

}  // namespace

namespace {

// What the lit pass tells of each draw's colour in shadow.
struct ShadowColorLog : ShadowColorListener {
    // One report from the drawer. When same is true the draw looks alike in shadow, no colour was
    // passed, and the zero colour is only filler.
    struct Entry {
        btVector3 color;
        bool textured;
        bool same;
    };
    std::vector<Entry> entries;
    void shadowColor(const float color[4], bool textured) override {
        // Copies the three values at once, so the log does not depend on how long the array passed
        // in lives. Alpha is dropped.
        entries.push_back({btVector3(color[0], color[1], color[2]), textured, false});
    }
    void sameInShadow(bool textured) override { entries.push_back({btVector3(0, 0, 0), textured, true}); }
};

}  // namespace

// The one-pass darkening takes each draw's shadow colour from the lit pass:
// for shapes it must be the colour the darkening pass draws them in (the
// dimmed object or child colour), textured as the checker is on or off.
TEST_F(MyShapeDrawerTest, LitPassTellsEachShapeItsColourInTheDarkeningPass) {
    // Each case is drawn twice: in pass 0 to collect what the listener is told, then in pass 2 to
    // see which colours are really set. Entry i must equal colour i exactly, so the lit pass has
    // to report in drawing order, with children last to first.
    btSphereShape sphere(0.1f);
    btBoxShape box(btVector3(1, 1, 1));
    btCompoundShape compound;
    compound.addChildShape(btTransform::getIdentity(), &sphere);
    compound.addChildShape(btTransform::getIdentity(), &box);
    struct Case {
        const char* name;
        const btCollisionShape* shape;
        bool childColours;
        bool checker;
    };
    const Case cases[] = {{"box", &box, false, false},
                          {"box, checker", &box, false, true},
                          {"compound", &compound, false, true},
                          {"compound, coloured children", &compound, true, false}};
    renderMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        colorCompoundChildren = c.childColours;
        drawer->textureEnabled = c.checker;
        ShadowColorLog log;
        drawer->shadowColorListener = &log;
        recordPass(*drawer, c.shape, 0);
        // Detached before the second draw, so only the lit pass is logged, and before the log goes
        // out of scope at the end of the iteration.
        drawer->shadowColorListener = nullptr;
        // Dimmed by hand as the renderer's darkening pass would get it, while the lit pass was
        // given the full kColor and has to arrive at the same value itself.
        const std::vector<btVector3> darkened = colours(recordPass(*drawer, c.shape, 2, kColor * 0.3f));
        // One report for each colour set; this also keeps the loop below within both vectors.
        ASSERT_EQ(log.entries.size(), darkened.size());
        for (size_t i = 0; i < darkened.size(); ++i) {
            EXPECT_NEAR_VEC(log.entries[i].color, darkened[i], 0);
            EXPECT_EQ(log.entries[i].textured, c.checker);
            EXPECT_FALSE(log.entries[i].same);
        }
    }
}

// A mesh's textured part is darkened to the shadow colour times its
// texture, an untextured one to its ambient colour.
TEST_F(MyShapeDrawerTest, LitPassTellsEachMeshPartItsColourInTheDarkeningPass) {
    renderMode = 2;
    GLuint texture = 0;
    // Only the id matters, as it makes the second part count as textured; no image is uploaded
    // because no pixels are read.
    glGenTextures(1, &texture);
    btBoxShape shape(btVector3(1, 1, 1));
    btTriangleMeshEx mesh;
    buildMesh(mesh, 2);
    const float ambient[4] = {0.8f, 0.2f, 0.4f, 1};
    for (int i = 0; i < 4; ++i) mesh.meshSubParts[0].material.amb[i] = ambient[i];
    mesh.meshSubParts[1].texId = texture;
    drawer->attachShapeMesh(&shape, mesh, true, btVector3(1, 1, 1));
    ShadowColorLog log;
    drawer->shadowColorListener = &log;
    recordPass(*drawer, &shape, 0);
    drawer->shadowColorListener = nullptr;
    // One entry per sub-part, in sub-part order: first the untextured part, then the textured one.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_NEAR_VEC(log.entries[0].color, btVector3(0.8f, 0.2f, 0.4f), 0);
    EXPECT_FALSE(log.entries[0].textured);
    // The fixed shadow grey, not a dimmed kColor, which would be (0.075, 0.15, 0.225). The texture
    // multiplies it later, so the flag has to be reported along with it.
    EXPECT_NEAR_VEC(log.entries[1].color, btVector3(0.2f, 0.2f, 0.2f), 0);
    EXPECT_TRUE(log.entries[1].textured);
    glDeleteTextures(1, &texture);
}
