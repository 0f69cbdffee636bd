/*
 * Checks how the sub-parts of a triangle mesh become OpenGL display lists, and how a footprint, an
 * array of entries with a list, a texture and a material, is drawn. Tests of drawing record the GL
 * calls between startRecording() and stopRecording(), then examine their order and arguments or
 * the vertex blocks rebuilt from them. Some footprints are built from a mesh and others by hand,
 * which separates drawing from building. Footprints and lists enter shared registries that own
 * them until the fixture empties both after each test.
 */
#include "mesh/btTriangleMeshExFootPrint.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/GlCallRecorder.h"
#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

using namespace quorvel_test;

namespace {

// A sub-part owning one triangle (or none when empty), with a texture id.
btMeshSubPart triangleSubPart(bool empty, unsigned int texId, float ambient) {
    // An empty part still carries its texture and material, so a test can tell whether those
    // survive when there is nothing to draw. The triangle lies in the z = 0 plane with its normal
    // along +z.
    btMeshSubPart part;
    if (!empty) {
        part.verts.push_back(btVector3(0, 0, 0));
        part.verts.push_back(btVector3(1, 0, 0));
        part.verts.push_back(btVector3(0, 1, 0));
        part.inds.push_back(0);
        part.inds.push_back(1);
        part.inds.push_back(2);
    }
    part.vertsSubmesh = 0;  // patched by the caller to its own index
    part.texId = texId;
    // Only ambient red varies between parts, so that one number identifies which part a material
    // came from.
    part.material.amb[0] = ambient;
    return part;
}

// Sub-parts own their vertices; sub-part k has ambient red 0.1 * (k + 1) and texture 100 + k.
void buildMesh(btTriangleMeshEx& mesh, const std::vector<bool>& empty) {
    for (size_t k = 0; k < empty.size(); ++k) {
        btMeshSubPart part = triangleSubPart(empty[k], 100 + static_cast<unsigned int>(k), 0.1f * (k + 1));
        // vertsSubmesh is the index of the sub-part whose vertices are used, so a part that owns
        // its vertices must hold its own position in the array.
        part.vertsSubmesh = static_cast<int>(k);
        mesh.meshSubParts.push_back(part);
    }
    // The sub-parts were pushed straight into the array, so the mesh interface has to be marked as
    // out of date by hand.
    mesh.meshInterfaceDirty = true;
}

btVector3 position(const GlBlock::Corner& c) { return btVector3(c.position[0], c.position[1], c.position[2]); }
btVector3 normalOf(const GlBlock::Corner& c) { return btVector3(c.normal[0], c.normal[1], c.normal[2]); }

// A footprint of hand-made entries with real (empty) display lists.
btTriangleMeshExFootPrint* makeFootPrint(int entries) {
    btTriangleMeshExFootPrint* fp = new btTriangleMeshExFootPrint();
    for (int i = 0; i < entries; ++i) {
        btMeshSubPartFootPrint e;
        e.displayList = glGenLists(1);
        // A name from glGenLists() is not a display list until it has been compiled. An empty one
        // can be called and recorded without drawing anything.
        glNewList(e.displayList, GL_COMPILE);
        glEndList();
        registerDisplayList(e.displayList);
        e.texId = 0;
        // Ambient red is 0.5, 0.6, 0.7 and so on, away from the material default of 0.25, so an
        // entry's own material can be recognised.
        e.material.amb[0] = 0.5f + 0.1f * i;
        fp->push_back(e);
    }
    // The registry takes over the footprint here, and TearDown() frees it; the tests must not
    // delete it themselves.
    registerFootPrint(fp);
    return fp;
}

// Texture bound right before each glCallList, in call order.
std::vector<unsigned int> texturesPerCall(const std::vector<GlCallRecord>& records) {
    std::vector<unsigned int> out;
    // Texture 0 is a legitimate binding, so the starting value has to be something else to show
    // that nothing was bound yet.
    unsigned int bound = ~0u;
    for (const GlCallRecord& r : records) {
        // A binding stays in force until the next one, so a list called without a bind of its own
        // reports the texture it inherits.
        if (r.call == GlCall::BindTexture) bound = r.a;
        if (r.call == GlCall::CallList) out.push_back(bound);
    }
    return out;
}

// Ambient red last applied (material or colour) before each glCallList.
std::vector<double> ambientPerCall(const std::vector<GlCallRecord>& records) {
    std::vector<double> out;
    // No test uses a negative ambient, so -1 in the result means that none was applied before that
    // list.
    double ambient = -1;
    for (const GlCallRecord& r : records) {
        if (r.call == GlCall::Material && r.a == GL_AMBIENT) ambient = r.v[0];
        if (r.call == GlCall::CallList) out.push_back(ambient);
    }
    return out;
}

class FootPrintTest : public GlTest {
protected:
    // The registries outlive a single test. Tests that compare registry sizes rely on starting
    // from zero, so both are emptied here.
    void TearDown() override {
        deleteAllFootPrints();
        deleteAllDisplayLists();
    }
};

TEST_F(FootPrintTest, EmptySubPartGivesListZeroThatDrawingSkipsWithoutBindingItsTexture) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false, true, false});
    btTriangleMeshExFootPrint* fp = nullptr;
    mesh.createMeshFootPrint(&fp, btVector3(1, 1, 1), true);
    ASSERT_NE(fp, nullptr);
    // The empty sub-part keeps its place in the footprint, so entry numbers still match sub-part
    // numbers.
    ASSERT_EQ(fp->size(), 3);
    EXPECT_NE((*fp)[0].displayList, 0u);
    EXPECT_EQ((*fp)[1].displayList, 0u);
    EXPECT_EQ((*fp)[1].texId, 101u);
    EXPECT_NE((*fp)[2].displayList, 0u);
    // Three entries but two lists: the zero of the empty part is not registered.
    EXPECT_EQ(registeredDisplayLists().size(), 2);
    EXPECT_EQ(registeredFootPrints().size(), 1);

    startRecording();
    drawFootPrint(fp, nullptr, nullptr, false);
    const std::vector<GlCallRecord> records = stopRecording();
    EXPECT_EQ(countCalls(records, GlCall::CallList), 2);
    EXPECT_EQ(countCalls(records, GlCall::BindTexture, 101), 0);
    // The sequence goes from 100 straight to 102, because the entry without a list is skipped
    // before its texture is bound.
    EXPECT_EQ(texturesPerCall(records), (std::vector<unsigned int>{100, 102}));
}

TEST_F(FootPrintTest, SubPartListSkipsBadEntriesAndOverridesAreIndexedBySubPart) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false, false, false});
    btMeshMaterial special;
    special.amb[0] = 0.9f;
    // This override belongs to sub-part 0, which is not in the list of wanted parts, so its 0.7
    // must not appear.
    btMeshMaterial ignored;
    ignored.amb[0] = 0.7f;
    btAlignedObjectArray<btMeshMaterial*> materials;
    materials.push_back(&ignored);
    materials.push_back(nullptr);
    materials.push_back(&special);
    btAlignedObjectArray<unsigned int> textures;
    textures.push_back(7);
    textures.push_back(0);
    textures.push_back(9);
    btAlignedObjectArray<int> subParts;
    subParts.push_back(2);
    subParts.push_back(-1);
    subParts.push_back(7);

    btTriangleMeshExFootPrint* fp = nullptr;
    mesh.createMeshFootPrint(&fp, btVector3(1, 1, 1), true, &materials, &textures, &subParts);
    // Valid numbers here are 0 to 2, so -1 and 7 are dropped and only sub-part 2 remains. It
    // becomes entry 0 but takes the overrides at index 2, giving 0.9 and texture 9; indexing by
    // entry would give 0.7 and 7.
    ASSERT_EQ(fp->size(), 1);
    EXPECT_FLOAT_EQ((*fp)[0].material.amb[0], 0.9f);
    EXPECT_EQ((*fp)[0].texId, 9u);

    // A null or zero override keeps the sub-part's own values.
    btTriangleMeshExFootPrint* all = nullptr;
    mesh.createMeshFootPrint(&all, btVector3(1, 1, 1), true, &materials, &textures);
    ASSERT_EQ(all->size(), 3);
    // Sub-part 1 has a null material and a zero texture as overrides, so it keeps its own 0.1 * 2
    // = 0.2 and 100 + 1 = 101.
    EXPECT_FLOAT_EQ((*all)[1].material.amb[0], 0.2f);
    EXPECT_EQ((*all)[1].texId, 101u);
    EXPECT_EQ((*all)[0].texId, 7u);
}

TEST_F(FootPrintTest, NewFootPrintLeavesTheOldOneInTheRegistry) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false});
    btTriangleMeshExFootPrint* fp = nullptr;
    mesh.createMeshFootPrint(&fp, btVector3(1, 1, 1), true);
    // The next call overwrites fp without freeing what it pointed to. Other holders of the old
    // pointer can go on using it until the registry is emptied.
    btTriangleMeshExFootPrint* first = fp;
    mesh.createMeshFootPrint(&fp, btVector3(1, 1, 1), true);
    EXPECT_NE(fp, first);
    EXPECT_EQ(registeredFootPrints().size(), 2);
    EXPECT_EQ(first->size(), 1);  // still alive (the address sanitizer checks the access)
}

TEST_F(FootPrintTest, OptionsAOverrideOptionsBOverrideTheEntry) {
    btTriangleMeshExFootPrint* fp = makeFootPrint(3);
    btMeshMaterial a1, b0, b1;
    a1.amb[0] = 0.11f;
    b0.amb[0] = 0.22f;
    b1.amb[0] = 0.33f;
    btMeshGraphicsOptions A, B;
    // Entry 0 finds null and 0 in A and falls back to B: 0.22 and texture 3. Entry 1 takes 0.11
    // and texture 5 from A, although B offers 0.33. Entry 2 lies past the end of all four arrays
    // and keeps its own 0.5 + 0.2 = 0.7 and texture 0.
    A.textureArray.push_back(0);
    A.textureArray.push_back(5);
    B.textureArray.push_back(3);
    A.materialArray.push_back(nullptr);
    A.materialArray.push_back(&a1);
    B.materialArray.push_back(&b0);
    B.materialArray.push_back(&b1);

    startRecording();
    drawFootPrint(fp, &A, &B, false);
    const std::vector<GlCallRecord> records = stopRecording();
    EXPECT_EQ(texturesPerCall(records), (std::vector<unsigned int>{3, 5, 0}));
    const std::vector<double> ambient = ambientPerCall(records);
    ASSERT_EQ(ambient.size(), 3u);
    EXPECT_FLOAT_EQ(ambient[0], 0.22f);
    EXPECT_FLOAT_EQ(ambient[1], 0.11f);
    EXPECT_FLOAT_EQ(ambient[2], 0.7f);  // the entry's own
}

TEST_F(FootPrintTest, NormalizeIsOnOnlyWhileScaledEntriesAreDrawn) {
    btTriangleMeshExFootPrint* fp = makeFootPrint(2);
    // Scaling through the matrix also changes the length of the normals, which upsets lighting
    // unless GL_NORMALIZE is on. The unit scaling needs no such correction, and the avoid flag
    // suppresses it even when scaled.
    struct Case {
        const char* name;
        btVector3 scalingB;
        bool avoidB;
        int enables;
    } cases[] = {
        {"scaled", btVector3(2, 2, 2), false, 1},
        {"scaled, avoid flag", btVector3(2, 2, 2), true, 0},
        {"unscaled", btVector3(1, 1, 1), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btMeshGraphicsOptions B;
        B.scaling = c.scalingB;
        B.avoidGlNormalizeCallsWhenScaling = c.avoidB;
        // The state is off beforehand, so it must be off again after drawing, whichever case ran.
        glDisable(GL_NORMALIZE);
        startRecording();
        drawFootPrint(fp, nullptr, &B, false);
        const std::vector<GlCallRecord> records = stopRecording();
        EXPECT_EQ(countCalls(records, GlCall::Enable, GL_NORMALIZE), c.enables);
        EXPECT_FALSE(glIsEnabled(GL_NORMALIZE));
        if (c.enables) {
            // On before the first list, off after the last.
            bool on = false;
            // Replaying the records turns the order of calls into a state, so every list can be
            // checked against whether normalising was on at that moment.
            for (const GlCallRecord& r : records) {
                if (r.call == GlCall::Enable && r.a == GL_NORMALIZE) on = true;
                if (r.call == GlCall::Disable && r.a == GL_NORMALIZE) on = false;
                if (r.call == GlCall::CallList) {
                    EXPECT_TRUE(on);
                }
            }
            EXPECT_FALSE(on);
        }
    }
    // A's avoid flag wins over B's.
    btMeshGraphicsOptions A, B;
    B.scaling.setValue(2, 2, 2);
    // B's scaling alone would switch normalising on, as the first case shows, and B's own flag is
    // still false, so the zero below is due to A.
    A.avoidGlNormalizeCallsWhenScaling = true;
    startRecording();
    drawFootPrint(fp, &A, &B, false);
    EXPECT_EQ(countCalls(stopRecording(), GlCall::Enable, GL_NORMALIZE), 0);
}

TEST_F(FootPrintTest, ScalingAndOffsetAreAppliedInsideAPushedMatrix) {
    btTriangleMeshExFootPrint* fp = makeFootPrint(1);
    btMeshGraphicsOptions A, B;
    A.scaling.setValue(3, 3, 3);
    B.offset.setValue(1, 2, 3);
    startRecording();
    drawFootPrint(fp, &A, &B, false);
    const std::vector<GlCallRecord> records = stopRecording();
    // Stops the test before the fixed indices below could read past the end of the records.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records[0].call, GlCall::PushMatrix);
    EXPECT_EQ(records[1].call, GlCall::Scale);
    EXPECT_EQ(records[1].v[0], 3);
    // A's zero offset produces no call, so B's translation comes directly after A's scale. Since
    // GL multiplies each new matrix on the right, the offset is scaled as well: (1, 2, 3) moves
    // the mesh by (3, 6, 9).
    EXPECT_EQ(records[2].call, GlCall::Translate);
    EXPECT_EQ(records[2].v[1], 2);
    EXPECT_EQ(countCalls(records, GlCall::Scale), 1);  // B's unit scaling is not applied
    EXPECT_EQ(countCalls(records, GlCall::PopMatrix), 1);
}

TEST_F(FootPrintTest, ColourMaterialModeColoursUntexturedEntriesWithTheirAmbient) {
    // Entry 0 keeps texture 0 and takes the colour path, while entry 1 is given a texture and
    // takes the material path, so one draw covers both.
    btTriangleMeshExFootPrint* fp = makeFootPrint(2);
    (*fp)[1].texId = 42;
    startRecording();
    drawFootPrint(fp, nullptr, nullptr, true);
    const std::vector<GlCallRecord> records = stopRecording();
    // Entry 0: glColor4fv(amb), no material calls before its list.
    int firstList = -1;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].call == GlCall::CallList) {
            firstList = static_cast<int>(i);
            break;
        }
    ASSERT_GE(firstList, 0);
    bool coloured = false;
    // Only the calls ahead of the first list belong to entry 0. Material calls after it are
    // expected, because they serve entry 1.
    for (int i = 0; i < firstList; ++i) {
        EXPECT_NE(records[i].call, GlCall::Material);
        if (records[i].call == GlCall::Color) {
            coloured = true;
            EXPECT_FLOAT_EQ(records[i].v[0], (*fp)[0].material.amb[0]);
            EXPECT_FLOAT_EQ(records[i].v[3], (*fp)[0].material.amb[3]);
        }
    }
    EXPECT_TRUE(coloured);
    // Entry 1 is textured: its material is applied.
    EXPECT_GT(countCalls(records, GlCall::Material), 0);
    // Colour-material mode never switches the separate specular colour on.
    EXPECT_EQ(countCalls(records, GlCall::LightModel), 0);
}

TEST_F(FootPrintTest, SeparateSpecularColourIsSwitchedOnAndBack) {
    btTriangleMeshExFootPrint* fp = makeFootPrint(1);
    startRecording();
    drawFootPrint(fp, nullptr, nullptr, false);
    std::vector<GlCallRecord> records = stopRecording();
    // One call selects the separate specular colour, which adds highlights after texturing, and
    // the second sets the single colour back. Other drawing code therefore finds GL's initial
    // value again.
    ASSERT_EQ(countCalls(records, GlCall::LightModel, GL_LIGHT_MODEL_COLOR_CONTROL), 2);
    GLint control = 0;
    glGetIntegerv(GL_LIGHT_MODEL_COLOR_CONTROL, &control);
    EXPECT_EQ(control, GL_SINGLE_COLOR);

    btMeshGraphicsOptions B;
    // With this option the mode is left alone entirely, so not even the restoring call is made.
    B.disableSpecularOnTexture = true;
    startRecording();
    drawFootPrint(fp, nullptr, &B, false);
    EXPECT_EQ(countCalls(stopRecording(), GlCall::LightModel), 0);
}

TEST_F(FootPrintTest, FlatNormalsAreFaceNormalsOfTheUnscaledTriangle) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false});
    startRecording();
    EXPECT_TRUE(drawMeshSubPart(mesh, 0, btVector3(2, 3, 4), true));
    const std::vector<GlBlock> blocks = blocksOf(stopRecording());
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].corners.size(), 3u);
    // normalize((V2 - V1) x (V0 - V1)) for (0,0,0), (1,0,0), (0,1,0).
    const btVector3 expected = (btVector3(0, 1, 0) - btVector3(1, 0, 0)).cross(btVector3(0, 0, 0) - btVector3(1, 0, 0));
    // (-1, 1, 0) x (-1, 0, 0) gives (0, 0, 1), and all three corners carry it, since flat shading
    // uses one normal per triangle.
    for (const GlBlock::Corner& c : blocks[0].corners) EXPECT_NEAR_VEC(normalOf(c), expected.normalized(), 1e-6f);
    // The scaling is applied to the emitted positions themselves: (1, 0, 0) becomes (2, 0, 0) and
    // (0, 1, 0) becomes (0, 3, 0). These products are exact, hence the tolerance of 0.
    EXPECT_NEAR_VEC(position(blocks[0].corners[1]), btVector3(2, 0, 0), 0);
    EXPECT_NEAR_VEC(position(blocks[0].corners[2]), btVector3(0, 3, 0), 0);
}

TEST_F(FootPrintTest, SmoothNormalsAreSummedFaceNormals) {
    // Two triangles sharing the edge (0, 1): one in the z = 0 plane, a larger one tilted.
    btTriangleMeshEx mesh;
    btMeshSubPart part;
    part.verts.push_back(btVector3(0, 0, 0));
    part.verts.push_back(btVector3(1, 0, 0));
    part.verts.push_back(btVector3(0, 1, 0));
    part.verts.push_back(btVector3(0, 0, 3));
    // The second triangle runs along the shared edge in the opposite direction, which keeps the
    // winding of the two faces consistent.
    const int inds[6] = {0, 1, 2, 1, 0, 3};
    for (int i : inds) part.inds.push_back(i);
    part.vertsSubmesh = 0;
    mesh.meshSubParts.push_back(part);

    // The result is deliberately left unnormalised: its length is twice the triangle's area, which
    // is what weights a face in the sum.
    auto face = [&](int a, int b, int c) {
        const btVector3 &v0 = part.verts[a], &v1 = part.verts[b], &v2 = part.verts[c];
        return (v2 - v1).cross(v0 - v1);
    };
    const btVector3 f0 = face(0, 1, 2);
    const btVector3 f1 = face(1, 0, 3);
    startRecording();
    EXPECT_TRUE(drawMeshSubPart(mesh, 0, btVector3(1, 1, 1), false));
    const std::vector<GlBlock> blocks = blocksOf(stopRecording());
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].corners.size(), 6u);
    // f0 is (0, 0, 1) and f1 is (0, 3, 0), so the sum (0, 3, 1) gives about (0, 0.95, 0.32).
    // Normalising each face before adding would give about (0, 0.71, 0.71) instead, so this check
    // pins down the weighting by area.
    EXPECT_NEAR_VEC(normalOf(blocks[0].corners[0]), (f0 + f1).normalized(), 1e-6f);  // vertex 0
    // Corners follow the index list, so corner 2 is vertex 2 and corner 5 is vertex 3. Each
    // belongs to one triangle and keeps that face's normal.
    EXPECT_NEAR_VEC(normalOf(blocks[0].corners[2]), f0.normalized(), 1e-6f);         // vertex 2
    EXPECT_NEAR_VEC(normalOf(blocks[0].corners[5]), f1.normalized(), 1e-6f);         // vertex 3
}

TEST_F(FootPrintTest, TextureCoordinatesFollowTheirIndexList) {
    // Coordinates are emitted for all three corners or for none. They need an index for each
    // corner, taken from texcoordInds or from inds, and coordinates to refer to. In the last row
    // inds reaches 2 while only coordinates 0 and 1 exist.
    struct Case {
        const char* name;
        bool useInds;
        int texcoordCount;
        int texIndCount;
        bool emitted;
    } cases[] = {
        {"own index list", false, 2, 3, true},
        {"index list too short", false, 2, 2, false},
        {"no coordinates", false, 0, 3, false},
        {"inds as texcoord inds", true, 3, 0, true},
        {"inds as texcoord inds, fewer coordinates than vertices", true, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btTriangleMeshEx mesh;
        buildMesh(mesh, {false});
        btMeshSubPart& part = mesh.meshSubParts[0];
        part.useIndsAsTexcoordInds = c.useInds;
        part.texcoordsSubmesh = 0;
        for (int i = 0; i < c.texcoordCount; ++i) part.texcoords.push_back(btMeshTexcoord{0.25f * i, 0.5f});
        // Every corner points at coordinate 1, whose first component is 0.25. Corner 0 would show
        // 0 if the vertex indices were used by mistake.
        for (int i = 0; i < c.texIndCount; ++i) part.texcoordInds.push_back(1);
        startRecording();
        // Unusable texture coordinates do not fail the draw; the triangle is still emitted without
        // them.
        EXPECT_TRUE(drawMeshSubPart(mesh, 0, btVector3(1, 1, 1), true));
        const std::vector<GlCallRecord> records = stopRecording();
        EXPECT_EQ(countCalls(records, GlCall::TexCoord), c.emitted ? 3 : 0);
        if (c.emitted && !c.useInds) {
            const std::vector<GlBlock> blocks = blocksOf(records);
            EXPECT_FLOAT_EQ(blocks[0].corners[0].texcoord[0], 0.25f);
        }
    }
}

// Guards against reading outside the vertex array for a malformed model.
TEST_F(FootPrintTest, TrianglesWithIndicesOutsideTheVerticesAreDropped) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false});
    btMeshSubPart& part = mesh.meshSubParts[0];
    // 0, 5 and -1 form a second triangle with two indices outside 0..2, and the 1 after them
    // starts a third that is never completed. Of the seven indices only the first three can be
    // drawn.
    part.inds.push_back(0);
    part.inds.push_back(5);
    part.inds.push_back(-1);
    part.inds.push_back(1);  // an incomplete triangle too
    part.texcoordsSubmesh = 0;
    part.texcoords.push_back(btMeshTexcoord{0, 0});
    // Index 99 sits on a corner of the valid triangle and has no coordinate behind it. The
    // triangle must survive, since only bad vertex indices drop one.
    for (int i = 0; i < part.inds.size(); ++i) part.texcoordInds.push_back(i == 1 ? 99 : 0);
    startRecording();
    EXPECT_TRUE(drawMeshSubPart(mesh, 0, btVector3(1, 1, 1), false));
    const std::vector<GlBlock> blocks = blocksOf(stopRecording());
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].corners.size(), 3u);
}

TEST_F(FootPrintTest, SubPartDrawsWithTheVerticesItRefersTo) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false});
    btMeshSubPart second;
    second.inds.push_back(2);
    second.inds.push_back(1);
    second.inds.push_back(0);
    // This part has indices but no vertices, and borrows those of sub-part 0. Its indices run
    // backwards, so the first corner drawn is vertex 2 at (0, 1, 0).
    second.vertsSubmesh = 0;
    mesh.meshSubParts.push_back(second);
    startRecording();
    EXPECT_TRUE(drawMeshSubPart(mesh, 1, btVector3(1, 1, 1), true));
    const std::vector<GlBlock> blocks = blocksOf(stopRecording());
    ASSERT_EQ(blocks.size(), 1u);
    ASSERT_EQ(blocks[0].corners.size(), 3u);
    EXPECT_NEAR_VEC(position(blocks[0].corners[0]), btVector3(0, 1, 0), 0);
    // The mesh has two sub-parts, so 2 is just past the end. A number out of range returns false
    // and draws nothing.
    EXPECT_FALSE(drawMeshSubPart(mesh, 2, btVector3(1, 1, 1), true));
    EXPECT_FALSE(drawMeshSubPart(mesh, -1, btVector3(1, 1, 1), true));
}

TEST_F(FootPrintTest, ShutdownDeletesEveryListAndFootPrintOnce) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false, false});
    btTriangleMeshExFootPrint* fp = nullptr;
    mesh.createMeshFootPrint(&fp, btVector3(1, 1, 1), true);
    // fp now points to the second footprint, and the first is reachable only through the registry.
    // Two footprints with two lists each make the four lists expected below.
    mesh.createMeshFootPrint(&fp, btVector3(1, 1, 1), false);
    registerFootPrint(fp);  // duplicates are ignored
    registerDisplayList((*fp)[0].displayList);
    // 0 is not a display list, so registering it must leave the count unchanged.
    registerDisplayList(0);
    ASSERT_EQ(registeredFootPrints().size(), 2);
    ASSERT_EQ(registeredDisplayLists().size(), 4);
    // The names are copied first because deleting the lists also empties the registry they are
    // read from.
    std::vector<unsigned int> lists;
    for (int i = 0; i < registeredDisplayLists().size(); ++i) lists.push_back(registeredDisplayLists()[i]);

    startRecording();
    deleteAllFootPrints();
    deleteAllDisplayLists();
    const std::vector<GlCallRecord> records = stopRecording();
    for (unsigned int list : lists) {
        // The count is taken per name, so a list that is both in a footprint and registered again
        // must still be deleted only once.
        EXPECT_EQ(countCalls(records, GlCall::DeleteLists, list), 1);
        EXPECT_FALSE(glIsList(list));
    }
    EXPECT_EQ(registeredFootPrints().size(), 0);
    EXPECT_EQ(registeredDisplayLists().size(), 0);
    deleteAllFootPrints();  // a second shutdown deletes nothing again
    deleteAllDisplayLists();
}

TEST_F(FootPrintTest, CompiledListDrawsTheScaledTriangle) {
    btTriangleMeshEx mesh;
    buildMesh(mesh, {false});
    btTriangleMeshExFootPrint* fp = nullptr;
    mesh.createMeshFootPrint(&fp, btVector3(10, 20, 1), true);
    // GL feedback returns the vertices after transformation, which shows what the compiled list
    // really contains. No options are passed, so the 10 and 20 can only come from the scaling
    // given when the list was built.
    const std::vector<FeedbackPrimitive> fed = captureFeedback([&] { drawFootPrint(fp, nullptr, nullptr, true); });
    ASSERT_EQ(fed.size(), 1u);
    ASSERT_EQ(fed[0].vertices.size(), 3u);
    EXPECT_NEAR(fed[0].vertices[1][0], 10, 0.01);
    EXPECT_NEAR(fed[0].vertices[2][1], 20, 0.01);
}

TEST(GraphicsOptionsTest, DefaultsCopyAndReset) {
    btMeshGraphicsOptions options;
    EXPECT_NEAR_VEC(options.offset, btVector3(0, 0, 0), 0);
    EXPECT_NEAR_VEC(options.scaling, btVector3(1, 1, 1), 0);
    EXPECT_EQ(options.materialArray.size(), 0);
    EXPECT_FALSE(options.disableSpecularOnTexture);
    EXPECT_FALSE(options.avoidGlNormalizeCallsWhenScaling);

    btMeshMaterial material;
    options.materialArray.push_back(&material);
    options.textureArray.push_back(4);
    options.offset.setValue(1, 2, 3);
    options.avoidGlNormalizeCallsWhenScaling = true;
    btMeshGraphicsOptions copy(options);
    btMeshGraphicsOptions assigned;
    assigned = options;
    for (const btMeshGraphicsOptions* o : {&copy, &assigned}) {
        EXPECT_EQ(o->materialArray.size(), 1);
        // Copies hold the same material pointer, not a material of their own. The options only
        // borrow it: here it lives on the stack, so it must outlive their use and must not be
        // freed by them.
        EXPECT_EQ(o->materialArray[0], &material);
        EXPECT_EQ(o->textureArray[0], 4u);
        EXPECT_NEAR_VEC(o->offset, btVector3(1, 2, 3), 0);
        EXPECT_TRUE(o->avoidGlNormalizeCallsWhenScaling);
    }
    // The arrays themselves are separate, so changing an element of the copy leaves the original
    // at 4.
    copy.textureArray[0] = 8;
    EXPECT_EQ(options.textureArray[0], 4u);
    options.reset();
    EXPECT_EQ(options.materialArray.size(), 0);
    EXPECT_EQ(options.textureArray.size(), 0);
    EXPECT_NEAR_VEC(options.offset, btVector3(0, 0, 0), 0);
    EXPECT_FALSE(options.avoidGlNormalizeCallsWhenScaling);
}

TEST(GraphicsOptionsTest, PrintListsTheSetFields) {
    btMeshGraphicsOptions options;
    btMeshMaterial material;
    options.materialArray.push_back(nullptr);
    options.materialArray.push_back(&material);
    options.textureArray.push_back(0);
    options.textureArray.push_back(12);
    options.avoidGlNormalizeCallsWhenScaling = true;
    testing::internal::CaptureStdout();
    options.print();
    const std::string out = testing::internal::GetCapturedStdout();
    // A find() result of 0 means that the output begins with the offset line, not merely that it
    // contains it.
    EXPECT_EQ(out.find("offset:\t\t(0.00,0.00,0.00)\n"), 0u);
    EXPECT_NE(out.find("scaling:\t(1.00,1.00,1.00)\n"), std::string::npos);
    EXPECT_NE(out.find("disableSpecularOnTexture: false\n"), std::string::npos);
    EXPECT_NE(out.find("avoidGlNormalizeCallsWhenScaling: true\n"), std::string::npos);
    // Null materials and zero textures mean no override and are left out, while the remaining
    // slots keep their real index, here 1.
    EXPECT_EQ(out.find("materialArray[0]"), std::string::npos);
    EXPECT_NE(out.find("------materialArray[1]------\namb{"), std::string::npos);
    EXPECT_NE(out.find("-----------------------------\n"), std::string::npos);
    EXPECT_EQ(out.find("textureArray[0]"), std::string::npos);
    EXPECT_NE(out.find("textureArray[1]: 12\n"), std::string::npos);

    btMeshGraphicsOptions plain;
    testing::internal::CaptureStdout();
    plain.print();
    const std::string plainOut = testing::internal::GetCapturedStdout();
    // The avoid flag is printed only when it is set, whereas disableSpecularOnTexture appears
    // above even as false. Without materials there are no dashed separators either.
    EXPECT_EQ(plainOut.find("avoidGlNormalizeCallsWhenScaling"), std::string::npos);
    EXPECT_EQ(plainOut.find("-----"), std::string::npos);
}

}  // namespace
