// The scene with media files missing: each missing file prints its message
// and the scene is built without what needs it, and nothing crashes while it
// runs. Every case builds its scene in a temporary working directory holding
// a copy of Media/ without the files removed.
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <GL/freeglut.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "mesh/btTriangleMeshEx.h"
#include "render/GL_MyShapeDrawer.h"
#include "support/PhysicsWorld.h"
#include "vehicle/ForkRecord.h"

namespace {

using scene_test::TestScene;

const char* const wheelMessage = "Error. Can't load file \"wheel.obj\"";
const char* const carMessage = "Error. Can't load file \"car.obj\"";
const char* const truckMessage = "Error. I can't load \"truckEngine.obj\"";
const char* const trailerMessage = "Error. I can't load \"truckTrailer.obj\"";
const char* const forkliftMessage = "Error. Can't load file \"forklift.obj\"";
const char* const forksMessage = "Error. Can't load file \"forks.obj\"";
const char* const trainWheelMessage = "Error. Can't load file \"trainWheel.obj\"";
const char* const locomotiveMessage = "Error. Can't load file \"trainLocomotive.obj\"";
const char* const wagonMessage = "Error. Can't load file \"trainWagon.obj\"";
const char* const wagon2Message = "Error. Can't load file \"trainWagon2.obj\"";
const char* const allMessages[] = {wheelMessage, carMessage,        truckMessage,      trailerMessage, forkliftMessage,
                                   forksMessage, trainWheelMessage, locomotiveMessage, wagonMessage,   wagon2Message};

enum class Blocks { none, decomposed, threeBoxes };

struct MissingMedia {
    const char* name;
    std::set<std::string> missing;
    bool noMediaAtAll;
    int vehicles;  // allVehicles
    int drivable;  // drivableVehicles
    int hitches;   // truck-trailer hinge
    int forks;     // fork records and sliders
    Blocks blocks;
    bool texturedGround;
    std::vector<const char*> messages;  // printed, in this order; the others are not
};

void PrintTo(const MissingMedia& c, std::ostream* out) { *out << c.name; }

const MissingMedia cases[] = {
    {"forklift", {"forklift.obj"}, false, 25, 4, 1, 0, Blocks::none, true, {forkliftMessage}},
    {"forks", {"forks.obj"}, false, 26, 5, 1, 0, Blocks::none, true, {forksMessage}},
    {"woodenBlock", {"wooddenBlock.obj"}, false, 26, 5, 1, 1, Blocks::threeBoxes, true, {}},
    {"ground", {"ground.jpg"}, false, 26, 5, 1, 1, Blocks::decomposed, false, {}},
    {"car", {"car.obj"}, false, 25, 4, 1, 1, Blocks::decomposed, true, {carMessage}},
    {"truck", {"truckEngine.obj"}, false, 25, 4, 0, 1, Blocks::decomposed, true, {truckMessage}},
    {"trailer", {"truckTrailer.obj"}, false, 25, 5, 0, 1, Blocks::decomposed, true, {trailerMessage}},
    {"truckAndTrailer",
     {"truckEngine.obj", "truckTrailer.obj"},
     false,
     24,
     4,
     0,
     1,
     Blocks::decomposed,
     true,
     {truckMessage, trailerMessage}},
    {"wheel", {"wheel.obj"}, false, 26, 5, 1, 1, Blocks::decomposed, true, {wheelMessage}},
    {"trainModels",
     {"trainWheel.obj", "trainLocomotive.obj", "trainWagon.obj", "trainWagon2.obj"},
     false,
     26,
     5,
     1,
     1,
     Blocks::decomposed,
     true,
     {trainWheelMessage, locomotiveMessage, wagonMessage, wagon2Message}},
    {"wagon2", {"trainWagon2.obj"}, false, 26, 5, 1, 1, Blocks::decomposed, true, {wagon2Message}},
    {"everything",
     {},
     true,
     22,
     2,
     0,
     0,
     Blocks::none,
     false,
     {wheelMessage, carMessage, truckMessage, trailerMessage, forkliftMessage, trainWheelMessage, locomotiveMessage,
      wagonMessage, wagon2Message}},
};

std::vector<btRigidBody*> bodiesOfMass(btDynamicsWorld* world, btScalar mass) {
    std::vector<btRigidBody*> found;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (body && body->getInvMass() > 0 && std::abs(1 / body->getInvMass() - mass) < 1e-3f) found.push_back(body);
    }
    return found;
}

void expectThreeBoxBlocks(const std::vector<btRigidBody*>& blocks) {
    ASSERT_EQ(blocks.size(), 20u);
    const btCollisionShape* shape = blocks[0]->getCollisionShape();
    ASSERT_EQ(shape->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
    ASSERT_EQ(compound->getNumChildShapes(), 3);
    ASSERT_EQ(compound->getChildShape(0)->getShapeType(), BOX_SHAPE_PROXYTYPE);
    const btVector3 body = static_cast<const btBoxShape*>(compound->getChildShape(0))->getHalfExtentsWithMargin();
    const btScalar X = body.x();
    EXPECT_NEAR_VEC(body, btVector3(X, X / 2, X / 2), 1e-4f);
    EXPECT_NEAR_VEC(compound->getChildTransform(0).getOrigin(), btVector3(0, 0, 0), 1e-6f);
    for (int end = 1; end <= 2; ++end) {
        SCOPED_TRACE(end);
        ASSERT_EQ(compound->getChildShape(end)->getShapeType(), BOX_SHAPE_PROXYTYPE);
        EXPECT_NEAR_VEC(static_cast<const btBoxShape*>(compound->getChildShape(end))->getHalfExtentsWithMargin(),
                        btVector3(X / 14, 0.7f * X, 0.7f * X), 1e-4f);
        EXPECT_NEAR_VEC(compound->getChildTransform(end).getOrigin(), btVector3(end == 1 ? -0.8f : 0.8f, 0, 0) * X,
                        1e-5f);
    }
    // X is 0.875 of the forklift's fitted width (3 high).
    btTriangleMeshEx forklift;
    ASSERT_TRUE(forklift.loadObj(QUORVEL_SOURCE_DIR "/Media/forklift/forklift.obj"));
    forklift.scaleToHeight(3);
    EXPECT_NEAR(X, 0.875f * forklift.getExtents().x(), 1e-4f);
    // Two rows of ten at z = 15, 3X apart from x = -20 - 15X.
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(blocks[i]->getCollisionShape(), shape);
        const btTransform start = static_cast<btDefaultMotionState*>(blocks[i]->getMotionState())->m_startWorldTrans;
        const btScalar x = -20 + 3 * X * (int(i / 2) - 5);
        EXPECT_NEAR_VEC(start.getOrigin(), btVector3(x, (i % 2) ? 3 + 1.5f * X : 3, 15), 1e-3f);
    }
}

class MissingMediaTest : public ::testing::TestWithParam<MissingMedia> {};

TEST_P(MissingMediaTest, ReportsEachMissingFileBuildsTheRestAndRuns) {
    const MissingMedia& c = GetParam();
    std::string output;
    std::unique_ptr<TestScene> scene(scene_test::makeSceneWithout(c.missing, &output, c.noMediaAtAll));
    ASSERT_NE(scene, nullptr) << "no GL context";
    scene_test::resetHeldKeys();

    size_t at = 0;
    for (const char* message : c.messages) {
        SCOPED_TRACE(message);
        const size_t found = output.find(std::string(message) + "\n", at);
        EXPECT_NE(found, std::string::npos) << output;
        if (found != std::string::npos) at = found;
    }
    for (const char* message : allMessages) {
        bool expected = false;
        for (const char* m : c.messages) expected = expected || m == message;
        if (!expected) {
            EXPECT_EQ(output.find(message), std::string::npos) << message << "\n" << output;
        }
    }
    EXPECT_NE(output.find(sceneHelpText), std::string::npos) << "set-up went to its end";

    EXPECT_EQ(scene->allVehicles.size(), c.vehicles);
    EXPECT_EQ(scene->drivableVehicles.size(), c.drivable);
    EXPECT_EQ(scene_test::countConstraints(scene->world, HINGE_CONSTRAINT_TYPE), c.hitches);
    EXPECT_EQ(scene_test::countConstraints(scene->world, SLIDER_CONSTRAINT_TYPE), c.forks);
    EXPECT_EQ(forkRecords.size(), c.forks);
    const std::vector<btRigidBody*> blocks = bodiesOfMass(scene->world, 80);
    switch (c.blocks) {
        case Blocks::none:
            EXPECT_EQ(blocks.size(), 0u);
            break;
        case Blocks::decomposed:
            ASSERT_EQ(blocks.size(), 20u);
            EXPECT_NE(scene->texturedDrawer()->getShapeRecord(blocks[0]->getCollisionShape())->footprint, nullptr);
            break;
        case Blocks::threeBoxes:
            expectThreeBoxBlocks(blocks);
            EXPECT_EQ(scene->texturedDrawer()->getShapeRecord(blocks[0]->getCollisionShape())->footprint, nullptr);
            break;
    }

    btRigidBody* ground = btRigidBody::upcast(scene->world->getCollisionObjectArray()[0]);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->isStaticObject());
    EXPECT_FLOAT_EQ(ground->getFriction(), 0.75f);
    EXPECT_EQ(scene->texturedDrawer()->getShapeRecord(ground->getCollisionShape())->footprint != nullptr,
              c.texturedGround);

    // The first drivable vehicle, if any, is what the camera follows.
    EXPECT_EQ(scene->activeVehicle, 0);
    if (c.drivable > 0) {
        EXPECT_EQ(scene->getActiveVehicle(), scene->drivableVehicles[0]);
    }

    // Two seconds of driving and drawing, in both render modes.
    scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    scene_test::simulate(*scene, 1.0f);
    scene->frameTime = 1.0f / 60.0f;
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 5) scene->onKeyDown('r', 0, 0);
        scene->stepAndDraw();
    }
    scene->onKeyDown('r', 0, 0);
    scene->onSpecialKeyUp(GLUT_KEY_UP, 0, 0);
    for (int press = 0; press < c.drivable; ++press) scene->onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
    EXPECT_EQ(scene->activeVehicle, 0);
    scene_test::simulate(*scene, 1.0f);
    EXPECT_TRUE(scene_test::worldIsFinite(scene->world));

    // The ground holds every body that started on it.
    for (int i = 0; i < scene->allVehicles.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(scene->allVehicles[i]->getChassis()->getCenterOfMassPosition().y(), -1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Scene, MissingMediaTest, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<MissingMedia>& info) { return info.param.name; });

// --vehicle: the scene starts on the vehicle of that name, or on the first
// one, with a message, when that vehicle's model did not load.
TEST(StartVehicleTest, TheNamedVehicleIsActiveFromTheStart) {
    const struct {
        const char* name;
        std::set<std::string> missing;
        int active;
        bool reported;
    } cases[] = {
        {"", {}, 0, false},
        {"forklift", {}, 2, false},
        {"train2", {}, 4, false},
        {"truck", {"car.obj"}, 0, false},
        {"train1", {"forklift.obj"}, 2, false},
        {"car", {"car.obj"}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scene_test::MediaDirectory media(c.missing);
        scene_test::WorkingDirectory inside(media.path());
        std::string output;
        std::unique_ptr<TestScene> scene(scene_test::makeScene(&output, c.name));
        ASSERT_NE(scene, nullptr) << "no GL context";
        EXPECT_EQ(scene->activeVehicle, c.active);
        ASSERT_NE(scene->getActiveVehicle(), nullptr);
        if (c.name[0]) {
            EXPECT_STREQ(scene->drivableVehicleNames[scene->activeVehicle], c.reported ? "truck" : c.name);
        }
        const std::string message = std::string("The ") + c.name +
                                    " is not in the scene (its model did not load); starting on the first vehicle.";
        EXPECT_EQ(output.find(message) != std::string::npos, c.reported) << output;
        // The follow camera's lower limit is that of the active chassis.
        const btScalar before = scene->minCameraDistance;
        scene->updateMinCameraDistance();
        EXPECT_FLOAT_EQ(scene->minCameraDistance, before);
    }
}

}  // namespace
