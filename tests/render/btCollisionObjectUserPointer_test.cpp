/*
 * Checks the graphics record kept behind a collision object's user pointer, from its creation on
 * first access to its explicit deletion. Most calls go through static functions that take the
 * object, find or make its record and then work on it; reading the user value is the exception and
 * makes none. Bullet does not free a user pointer, so each test that makes a record deletes it
 * before the object goes. Materials and footprints are only pointed to and outlive the record.
 * Attaching a mesh needs a GL context, so that test has a fixture of its own, which also empties
 * the footprint registry.
 */
#include "render/btCollisionObjectUserPointer.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include "support/GlTestContext.h"
#include "support/PhysicsWorld.h"

namespace {

using Record = btCollisionObjectUserPointer;

// The GL-free operations need no display.
TEST(CollisionObjectUserPointerTest, NullObjectIsIgnored) {
    EXPECT_EQ(Record::getOrCreateUserPointer(nullptr), nullptr);
    EXPECT_EQ(Record::getGraphicsOptions(nullptr), nullptr);
    EXPECT_EQ(Record::getUserValue(nullptr), 0);
    // These three return nothing, so the check is simply that the calls come back.
    Record::setUserValue(nullptr, 3);
    Record::deleteUserPointer(nullptr);
    Record::shareObjectGraphics(nullptr, nullptr);
}

TEST(CollisionObjectUserPointerTest, GetUserValueNeverCreatesARecord) {
    btCollisionObject object;
    // A missing record reads as 0, the same as a null object. Reading must not allocate, or a mere
    // query would leave a record that someone has to delete.
    EXPECT_EQ(Record::getUserValue(&object), 0);
    EXPECT_EQ(object.getUserPointer(), nullptr);
}

TEST(CollisionObjectUserPointerTest, RecordIsCreatedOnFirstAccessWithInitialValues) {
    btCollisionObject object;
    // Setting a value is the first access here, so this call makes the record. It is then read
    // through the raw pointer, so that no other accessor can create it.
    Record::setUserValue(&object, 17);
    Record* record = static_cast<Record*>(object.getUserPointer());
    ASSERT_NE(record, nullptr);
    // The record holds btVector3 members, which Bullet's SIMD code expects at 16-byte boundaries.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 16, 0u);
    EXPECT_EQ(record->userValue, 17);
    EXPECT_EQ(record->footprint, nullptr);
    // A tolerance of 0 asks for the exact initial values.
    EXPECT_NEAR_VEC(record->graphicsOptions.offset, btVector3(0, 0, 0), 0);
    EXPECT_NEAR_VEC(record->graphicsOptions.scaling, btVector3(1, 1, 1), 0);
    EXPECT_EQ(record->graphicsOptions.materialArray.size(), 0);
    EXPECT_EQ(record->graphicsOptions.textureArray.size(), 0);
    EXPECT_FALSE(record->graphicsOptions.disableSpecularOnTexture);
    EXPECT_FALSE(record->graphicsOptions.avoidGlNormalizeCallsWhenScaling);
    EXPECT_EQ(Record::getUserValue(&object), 17);
    // Later accesses find the same record instead of replacing it, so pointers into it stay good
    // until it is deleted.
    EXPECT_EQ(Record::getOrCreateUserPointer(&object), record);
    EXPECT_EQ(Record::getGraphicsOptions(&object), &record->graphicsOptions);
    Record::deleteUserPointer(&object);
    // Deleting also clears the object's pointer, which is what makes the second delete below find
    // nothing.
    EXPECT_EQ(object.getUserPointer(), nullptr);
    Record::deleteUserPointer(&object);  // nothing left to delete
}

// Guards against the record deleting materials or the footprint it only points to.
TEST(CollisionObjectUserPointerTest, DeletingARecordLeavesMaterialsAndFootprintAlive) {
    btMeshMaterial* material = new btMeshMaterial();
    btTriangleMeshExFootPrint* footprint = new btTriangleMeshExFootPrint();
    {
        // The inner scope ends the object as well as its record before the material and footprint
        // are used again.
        btCollisionObject object;
        Record::getGraphicsOptions(&object)->materialArray.push_back(material);
        Record::getOrCreateUserPointer(&object)->footprint = footprint;
        Record::deleteUserPointer(&object);
    }
    material->darken(0.1f);  // still usable (the address sanitizer checks it)
    EXPECT_EQ(footprint->size(), 0);
    // The test made both and still owns them, so it frees them itself.
    delete material;
    delete footprint;
}

TEST(CollisionObjectUserPointerTest, ShareObjectGraphicsCopiesDeeply) {
    btCollisionObject source, object;
    btMeshMaterial material;
    btTriangleMeshExFootPrint footprint;
    Record::getOrCreateUserPointer(&source)->footprint = &footprint;
    btMeshGraphicsOptions* sourceOptions = Record::getGraphicsOptions(&source);
    sourceOptions->materialArray.push_back(&material);
    sourceOptions->textureArray.push_back(5);
    sourceOptions->scaling.setValue(2, 2, 2);

    // The first object receives and the second gives.
    Record::shareObjectGraphics(&object, &source);
    Record* record = Record::getOrCreateUserPointer(&object);
    // The footprint and the materials are shared by pointer. What is copied are the arrays and
    // vectors that hold the options.
    EXPECT_EQ(record->footprint, &footprint);
    ASSERT_EQ(record->graphicsOptions.materialArray.size(), 1);
    EXPECT_EQ(record->graphicsOptions.materialArray[0], &material);
    EXPECT_NEAR_VEC(record->graphicsOptions.scaling, btVector3(2, 2, 2), 0);

    // Changes every copied option on the receiving side. The source must still show one material,
    // texture 5 and scaling 2, which fails if the two records share an array.
    record->graphicsOptions.materialArray.push_back(nullptr);
    record->graphicsOptions.textureArray[0] = 9;
    record->graphicsOptions.scaling.setValue(3, 3, 3);
    EXPECT_EQ(sourceOptions->materialArray.size(), 1);
    EXPECT_EQ(sourceOptions->textureArray[0], 5u);
    EXPECT_NEAR_VEC(sourceOptions->scaling, btVector3(2, 2, 2), 0);

    // A null source must leave the receiver as it is, not clear its footprint or options.
    Record::shareObjectGraphics(&object, nullptr);  // ignored
    EXPECT_EQ(record->footprint, &footprint);
    // Copying onto itself must not empty the arrays before they are read, so texture 9 has to
    // survive.
    Record::shareObjectGraphics(&object, &object);  // itself: unchanged
    EXPECT_EQ(record->graphicsOptions.textureArray[0], 9u);

    Record::deleteUserPointer(&object);
    Record::deleteUserPointer(&source);
}

// A one-triangle mesh with one sub-part.
void buildTriangle(btTriangleMeshEx& mesh) {
    btMeshSubPart part;
    part.verts.push_back(btVector3(0, 0, 0));
    part.verts.push_back(btVector3(1, 0, 0));
    part.verts.push_back(btVector3(0, 1, 0));
    for (int i = 0; i < 3; ++i) part.inds.push_back(i);
    part.vertsSubmesh = 0;
    // The attachments that pass no texture are expected to keep this id.
    part.texId = 3;
    mesh.meshSubParts.push_back(part);
    // The part was pushed straight into the array, so the flag is set by hand.
    mesh.meshInterfaceDirty = true;
}

class CollisionObjectMeshTest : public quorvel_test::GlTest {
protected:
    // Deleting a record leaves its footprint registered, so the registry is emptied here. Display
    // lists can only be deleted while a GL context is current.
    void TearDown() override {
        deleteAllFootPrints();
        deleteAllDisplayLists();
    }
};

TEST_F(CollisionObjectMeshTest, AttachmentsBuildAFootprintAndResetTheOptions) {
    btTriangleMeshEx mesh;
    buildTriangle(mesh);
    btMeshMaterial material;
    // Differs from the 0.25 expected without a material, so the footprint shows which of the two
    // it took.
    material.amb[0] = 0.75f;
    // A material or texture that is passed replaces the part's own, and one that is not leaves it
    // alone. The four variants cover each combination, for example ambient 0.25 with texture 8
    // when only the texture is given.
    struct Case {
        const char* name;
        int variant;
        float ambient;
        unsigned int texId;
    } cases[] = {
        {"plain", 0, 0.25f, 3},
        {"material", 1, 0.75f, 3},
        {"texture", 2, 0.25f, 8},
        {"material and texture", 3, 0.75f, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        btCollisionObject object;
        btMeshGraphicsOptions* options = Record::getGraphicsOptions(&object);
        // Stale options go in first, so that the reset shows: the texture entry must vanish and
        // scaling 4 must return to 1.
        options->textureArray.push_back(1);
        options->scaling.setValue(4, 4, 4);
        const btVector3 scaling(1, 1, 1);
        switch (c.variant) {
            case 0:
                Record::attachMesh(&object, mesh, true, scaling);
                break;
            case 1:
                Record::attachMeshWithMaterial(&object, mesh, true, scaling, &material);
                break;
            case 2:
                Record::attachMeshWithTexture(&object, mesh, true, scaling, 8);
                break;
            case 3:
                Record::attachMeshWithMaterialAndTexture(&object, mesh, true, scaling, &material, 8);
                break;
        }
        Record* record = Record::getOrCreateUserPointer(&object);
        ASSERT_NE(record->footprint, nullptr);
        // Stops the case unless there is exactly one entry for the one sub-part, as the checks
        // below index it.
        ASSERT_EQ(record->footprint->size(), 1);
        // GL never hands out 0 as a display list name, so 0 would mean that no list was made.
        EXPECT_NE((*record->footprint)[0].displayList, 0u);
        EXPECT_FLOAT_EQ((*record->footprint)[0].material.amb[0], c.ambient);
        EXPECT_EQ((*record->footprint)[0].texId, c.texId);
        EXPECT_EQ(record->graphicsOptions.textureArray.size(), 0);
        EXPECT_NEAR_VEC(record->graphicsOptions.scaling, btVector3(1, 1, 1), 0);
        // The footprint belongs to the registry, not to the record.
        btTriangleMeshExFootPrint* footprint = record->footprint;
        Record::deleteUserPointer(&object);
        EXPECT_EQ(footprint->size(), 1);
    }
    // Every attachment registered a footprint of its own although the mesh was the same, and all
    // four are still there after their records were deleted.
    EXPECT_EQ(registeredFootPrints().size(), 4);
    // A null object must be turned away before anything is registered, or the footprint would
    // belong to no object.
    Record::attachMesh(nullptr, mesh, true, btVector3(1, 1, 1));
    EXPECT_EQ(registeredFootPrints().size(), 4);
}

}  // namespace
