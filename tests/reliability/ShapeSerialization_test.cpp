// The scene's own shape classes written through Bullet's serializer (as the
// world dump on '=' does) and read back with Bullet's importer. Run in the
// sanitizer build, this also checks the writes themselves.
#include <BulletWorldImporter/btBulletWorldImporter.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/PhysicsWorld.h"
#include "vehicle/btWheelCylinderShape.h"
#include "vehicle/btWheelShape.h"
#include "vehicle/btWheelSimpleShape.h"
#include "vehicle/btWheelTrainShape.h"

namespace {

struct ShapeCase {
    const char* name;
    std::function<btCollisionShape*()> make;
    int importedType;  // broadphase type of the shape the importer rebuilds
};
void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class ShapeSerializationTest : public ::testing::TestWithParam<ShapeCase> {};

// Serializes a world holding one body of the shape; the buffer it returns is
// what the world dump writes to its file.
std::string serializeWorldWith(btCollisionShape* shape) {
    quorvel_test::PhysicsWorld physics;
    btRigidBody body(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, shape));
    physics.world()->addRigidBody(&body);
    btDefaultSerializer serializer(5 * 1024 * 1024);
    physics.world()->serialize(&serializer);
    physics.world()->removeRigidBody(&body);
    return std::string(reinterpret_cast<const char*>(serializer.getBufferPointer()),
                       static_cast<size_t>(serializer.getCurrentBufferSize()));
}

// Guards against the cylinder wheel's inline base serializer writing its
// 8-byte-aligned record in place at the 4-byte offsets of Bullet's file
// layout (undefined behaviour the sanitizer build aborts on).
TEST_P(ShapeSerializationTest, WorldDumpReadsBackTheShape) {
    std::unique_ptr<btCollisionShape> shape(GetParam().make());
    std::string buffer = serializeWorldWith(shape.get());
    ASSERT_GT(buffer.size(), 12u);
    EXPECT_EQ(buffer.compare(0, 7, "BULLETf"), 0);

    btBulletWorldImporter importer(nullptr);
    ASSERT_TRUE(importer.loadFileFromMemory(buffer.data(), static_cast<int>(buffer.size())));
    bool found = false;
    for (int i = 0; i < importer.getNumCollisionShapes(); ++i)
        found |= importer.getCollisionShapeByIndex(i)->getShapeType() == GetParam().importedType;
    EXPECT_TRUE(found) << "no shape of type " << GetParam().importedType << " among "
                       << importer.getNumCollisionShapes();
    importer.deleteAllData();
}

INSTANTIATE_TEST_SUITE_P(
    SceneShapes, ShapeSerializationTest,
    ::testing::Values(
        ShapeCase{"cylinderWheel", [] { return new btWheelCylinderShape(btVector3(0.2f, 0.4f, 0.4f)); },
                  CYLINDER_SHAPE_PROXYTYPE},
        ShapeCase{"tyreWheel", [] { return new btWheelShape(0.4f, 0.3f); }, MULTI_SPHERE_SHAPE_PROXYTYPE},
        ShapeCase{"simpleWheel", [] { return new btWheelSimpleShape(0.4f, 0.3f); }, MULTI_SPHERE_SHAPE_PROXYTYPE},
        ShapeCase{"trainWheel", [] { return new btWheelTrainShape(0.5f, 0.3f); }, COMPOUND_SHAPE_PROXYTYPE}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

// The cylinder comes back with the half extents it was written with.
TEST(ShapeSerialization, CylinderWheelKeepsItsSize) {
    btWheelCylinderShape shape(btVector3(0.2f, 0.4f, 0.4f));
    std::string buffer = serializeWorldWith(&shape);
    btBulletWorldImporter importer(nullptr);
    ASSERT_TRUE(importer.loadFileFromMemory(buffer.data(), static_cast<int>(buffer.size())));
    ASSERT_EQ(importer.getNumCollisionShapes(), 1);
    const btCylinderShape* read = static_cast<const btCylinderShape*>(importer.getCollisionShapeByIndex(0));
    ASSERT_EQ(read->getShapeType(), CYLINDER_SHAPE_PROXYTYPE);
    EXPECT_EQ(read->getUpAxis(), 0);
    EXPECT_NEAR_VEC(read->getHalfExtentsWithMargin(), shape.getHalfExtentsWithMargin(), 1e-5f);
    importer.deleteAllData();
}

}  // namespace
