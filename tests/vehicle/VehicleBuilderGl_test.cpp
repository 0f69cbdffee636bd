// The builder attaches the chassis and wheel models to their shapes in the
// drawer (display lists: needs a GL context), once per new shape.
#include <gtest/gtest.h>

#include <memory>

#include "BuilderFixture.h"
#include "render/GL_MyShapeDrawer.h"
#include "support/GlTestContext.h"

namespace {

using vehicle_test::BuiltVehicles;

class VehicleBuilderGl : public quorvel_test::GlTest {};

TEST_F(VehicleBuilderGl, ModelsAreAttachedToNewShapesOnly) {
    BuiltVehicles b(btVector3(2, 1, 4), btVector3(0.3f, 1, 1));
    // Declared after the vehicles: its records go before the shapes do.
    std::unique_ptr<GL_MyShapeDrawer> drawer(new GL_MyShapeDrawer());
    b.context.drawer = drawer.get();

    BuiltVehicles::Options o;
    o.massCenterOffset = btVector3(0, -0.25f, 0);
    btHinge2Vehicle* first = b.build(o);
    btCollisionShape* chassisShape = first->getChassis()->getCollisionShape();
    btCollisionShape* wheelShape = first->steeredWheels[0]->getCollisionShape();
    ShapeGraphicsRecord* chassisRecord = drawer->getShapeRecord(chassisShape);
    ShapeGraphicsRecord* wheelRecord = drawer->getShapeRecord(wheelShape);
    ASSERT_NE(chassisRecord->footprint, nullptr);
    ASSERT_NE(wheelRecord->footprint, nullptr);
    EXPECT_EQ(chassisRecord->footprint->size(), b.chassisMesh.meshSubParts.size());
    EXPECT_NE((*chassisRecord->footprint)[0].displayList, 0u);
    EXPECT_NE((*wheelRecord->footprint)[0].displayList, 0u);
    // The model is drawn unshifted, at the model frame.
    EXPECT_NEAR_VEC(chassisRecord->graphicsOptions.offset, btVector3(0, 0, 0), 0);
    EXPECT_NEAR_VEC(chassisRecord->graphicsOptions.scaling, btVector3(1, 1, 1), 0);

    const int records = drawer->getNumShapeRecords();
    btTriangleMeshExFootPrint* chassisFootprint = chassisRecord->footprint;
    btTriangleMeshExFootPrint* wheelFootprint = wheelRecord->footprint;
    o.chassisShape = chassisShape;
    o.wheelShape = wheelShape;
    b.build(o);
    EXPECT_EQ(drawer->getNumShapeRecords(), records);
    EXPECT_EQ(chassisRecord->footprint, chassisFootprint);
    EXPECT_EQ(wheelRecord->footprint, wheelFootprint);
}

}  // namespace
