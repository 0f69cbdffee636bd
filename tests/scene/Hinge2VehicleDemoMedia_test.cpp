// The scene with media files missing or unusable (empty, a directory, a
// FIFO, a vertex far out, every face dropped): each prints its message and
// why, the scene is built without what needs it, as for a missing file, and
// nothing crashes while it runs. Every case builds its scene in a temporary
// working directory holding a copy of Media/ with those files changed.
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

using scene_test::Damage;
using scene_test::TestScene;

// These texts are matched verbatim against the captured output, including the different wording
// for the truck and trailer. A change to a message in the scene has to be made here too.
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
// Every load message the scene test knows. Whatever a row does not list in its own messages must
// be absent from the output, so a new message constant belongs here as well or its stray
// appearance goes unnoticed.
const char* const allMessages[] = {wheelMessage, carMessage,        truckMessage,      trailerMessage, forkliftMessage,
                                   forksMessage, trainWheelMessage, locomotiveMessage, wagonMessage,   wagon2Message};

// What the 80 kg blocks are expected to be: absent, built by decomposition, or put together from
// three boxes when their own model cannot be used.
enum class Blocks { none, decomposed, threeBoxes };

// One row: which files are changed, and the scene that must come out of it. The names in missing
// carry no directory. The counts are totals for the whole scene, not differences from the full
// one.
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
    Damage damage = Damage::missing;    // what stands in place of the files
    // The line after the last message (or anywhere without one) saying why.
    const char* reason = nullptr;
};

// gtest finds this overload by the argument's type and prints the row's name in place of its raw
// bytes.
void PrintTo(const MissingMedia& c, std::ostream* out) { *out << c.name; }

// The full scene has 26 vehicles, 5 of them drivable. The trailer counts as a vehicle but not as a
// drivable one, so losing it gives 25 and 5, while losing the truck gives 25 and 4; either loss
// removes the hitch. With no media at all, car, truck, trailer and forklift go: 26 - 4 = 22, with
// 2 drivable left. That row does not list the forks message, so the test also demands that it
// stays unprinted when the forklift itself is absent.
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

// A file that is there but unusable is treated like a missing one: the scene
// of that missing-file case, its messages, then the line saying why.
struct DamagedMedia {
    const char* name;
    // Must equal the name of a row in cases exactly: a name that matches none adds no test and
    // gives no error.
    const char* likeMissing;  // the case above it must match
    Damage damage;
    const char* reason;
};

// Only the damage and the reason are stated here; the expected counts and messages come from the
// missing-file row. The paths are relative, as the scene opens them from its temporary working
// directory.
const DamagedMedia damagedCases[] = {
    {"carEmpty", "car", Damage::empty, "\"./Media/car/car.obj\" is empty."},
    {"carDirectory", "car", Damage::directory, "\"./Media/car/car.obj\" is a directory, not a file."},
    {"carFifo", "car", Damage::fifo, "\"./Media/car/car.obj\" is a FIFO, not a regular file."},
    {"carFarVertex", "car", Damage::farVertex,
     "\"./Media/car/car.obj\" has a vertex at (1e+38, 0, 0), beyond +-1e+06."},
    {"truckFarVertex", "truck", Damage::farVertex,
     "\"./Media/truck/engine/truckEngine.obj\" has a vertex at (1e+38, 0, 0), beyond +-1e+06."},
    {"forkliftFacesDropped", "forklift", Damage::facesDropped,
     "\"./Media/forklift/forklift.obj\" has no triangles to build from."},
    {"forksEmpty", "forks", Damage::empty, "\"./Media/forklift/forks.obj\" is empty."},
    {"woodenBlockFarVertex", "woodenBlock", Damage::farVertex,
     "\"./Media/wooddenBlock/wooddenBlock.obj\" has a vertex at (1e+38, 0, 0), beyond +-1e+06."},
    {"woodenBlockDirectory", "woodenBlock", Damage::directory,
     "\"./Media/wooddenBlock/wooddenBlock.obj\" is a directory, not a file."},
    {"wheelEmpty", "wheel", Damage::empty, "\"./Media/wheel/wheel.obj\" is empty."},
    {"wheelDirectory", "wheel", Damage::directory, "\"./Media/wheel/wheel.obj\" is a directory, not a file."},
    {"wagon2Empty", "wagon2", Damage::empty, "\"./Media/train/wagon2/trainWagon2.obj\" is empty."},
    {"groundFifo", "ground", Damage::fifo,
     "Error in TextureHelper::Get(...). File: \"./Media/ground.jpg\" is a FIFO, not a regular file."},
};

// Joins the plain rows with one copy per damaged row. For example, carEmpty copies the car row, so
// it still expects 25 vehicles, 4 drivable ones and the car message, and replaces just the name,
// the damage and the reason.
std::vector<MissingMedia> allCases() {
    std::vector<MissingMedia> all(std::begin(cases), std::end(cases));
    for (const DamagedMedia& damaged : damagedCases) {
        for (const MissingMedia& missing : cases) {
            if (std::string(missing.name) != damaged.likeMissing) continue;
            MissingMedia c = missing;
            c.name = damaged.name;
            c.damage = damaged.damage;
            c.reason = damaged.reason;
            all.push_back(c);
        }
    }
    return all;
}

// Finds bodies by mass, since Bullet stores the inverse. Static bodies have an inverse of 0 and
// are passed over before the division; the tolerance absorbs the rounding of inverting twice. The
// result keeps the world's order, on which expectThreeBoxBlocks relies for its positions.
std::vector<btRigidBody*> bodiesOfMass(btDynamicsWorld* world, btScalar mass) {
    std::vector<btRigidBody*> found;
    for (int i = 0; i < world->getNumCollisionObjects(); ++i) {
        btRigidBody* body = btRigidBody::upcast(world->getCollisionObjectArray()[i]);
        if (body && body->getInvMass() > 0 && std::abs(1 / body->getInvMass() - mass) < 1e-3f) found.push_back(body);
    }
    return found;
}

// Checks the shape of the first block in detail, then that the other blocks share it and that each
// one starts in its place. A failed ASSERT here leaves this helper only, not the test that called
// it.
void expectThreeBoxBlocks(const std::vector<btRigidBody*>& blocks) {
    ASSERT_EQ(blocks.size(), 20u);
    const btCollisionShape* shape = blocks[0]->getCollisionShape();
    ASSERT_EQ(shape->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(shape);
    ASSERT_EQ(compound->getNumChildShapes(), 3);
    ASSERT_EQ(compound->getChildShape(0)->getShapeType(), BOX_SHAPE_PROXYTYPE);
    const btVector3 body = static_cast<const btBoxShape*>(compound->getChildShape(0))->getHalfExtentsWithMargin();
    // Half the block's length, taken from the shape itself. The other sizes are checked as
    // multiples of it first, and its absolute value is checked against the forklift model further
    // down.
    const btScalar X = body.x();
    EXPECT_NEAR_VEC(body, btVector3(X, X / 2, X / 2), 1e-4f);
    EXPECT_NEAR_VEC(compound->getChildTransform(0).getOrigin(), btVector3(0, 0, 0), 1e-6f);
    for (int end = 1; end <= 2; ++end) {
        SCOPED_TRACE(end);
        ASSERT_EQ(compound->getChildShape(end)->getShapeType(), BOX_SHAPE_PROXYTYPE);
        EXPECT_NEAR_VEC(static_cast<const btBoxShape*>(compound->getChildShape(end))->getHalfExtentsWithMargin(),
                        btVector3(X / 14, 0.7f * X, 0.7f * X), 1e-4f);
        // The end boxes are centred 0.8X from the middle and are X/14 thick to each side, so they
        // reach from about 0.73X to 0.87X, inside the body's length. Across it they stand out,
        // 0.7X against the body's 0.5X.
        EXPECT_NEAR_VEC(compound->getChildTransform(end).getOrigin(), btVector3(end == 1 ? -0.8f : 0.8f, 0, 0) * X,
                        1e-5f);
    }
    // X is 0.875 of the forklift's fitted width (3 high).
    btTriangleMeshEx forklift;
    // Read from the source tree and not from the working directory, so the reference width comes
    // from the original model whatever the row changed in its copy.
    ASSERT_TRUE(forklift.loadObj(QUORVEL_SOURCE_DIR "/Media/forklift/forklift.obj"));
    forklift.scaleToHeight(3);
    EXPECT_NEAR(X, 0.875f * forklift.getExtents().x(), 1e-4f);
    // Two rows of ten at z = 15, 3X apart from x = -20 - 15X.
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        // Compares pointers: all blocks must use one shape object, not equal copies.
        EXPECT_EQ(blocks[i]->getCollisionShape(), shape);
        // The stored start is used because it does not move with the body when the world is
        // stepped.
        const btTransform start = static_cast<btDefaultMotionState*>(blocks[i]->getMotionState())->m_startWorldTrans;
        // The cast comes before the subtraction because i is unsigned, and 0 - 5 would wrap
        // around. Blocks 0 and 1 get x = -20 - 15X, blocks 18 and 19 get -20 + 12X. Within a pair
        // the odd block starts 1.5X higher; the end boxes are 1.4X tall, which leaves a gap of
        // 0.1X between the two.
        const btScalar x = -20 + 3 * X * (int(i / 2) - 5);
        EXPECT_NEAR_VEC(start.getOrigin(), btVector3(x, (i % 2) ? 3 + 1.5f * X : 3, 15), 1e-3f);
    }
}

class MissingMediaTest : public ::testing::TestWithParam<MissingMedia> {};

TEST_P(MissingMediaTest, ReportsEachMissingFileBuildsTheRestAndRuns) {
    const MissingMedia& c = GetParam();
    std::string output;
    std::unique_ptr<TestScene> scene(scene_test::makeSceneWithout(c.missing, &output, c.noMediaAtAll, c.damage));
    ASSERT_NE(scene, nullptr) << "no GL context";
    // The call takes no scene: the held keys are state outside it, and a key left down by an
    // earlier test would otherwise drive this one.
    scene_test::resetHeldKeys();

    // Each search starts where the last message was found, which enforces the order. A message
    // that is not found leaves the position alone, so the ones after it are still checked.
    size_t at = 0;
    for (const char* message : c.messages) {
        SCOPED_TRACE(message);
        const size_t found = output.find(std::string(message) + "\n", at);
        EXPECT_NE(found, std::string::npos) << output;
        if (found != std::string::npos) at = found;
    }
    for (const char* message : allMessages) {
        bool expected = false;
        // Compares pointers, not text. That works because the rows and allMessages hold the same
        // constants; a literal typed directly into a row might not be recognised as expected.
        for (const char* m : c.messages) expected = expected || m == message;
        if (!expected) {
            EXPECT_EQ(output.find(message), std::string::npos) << message << "\n" << output;
        }
    }
    if (c.reason) {
        // The reason must follow directly on the last message. For carEmpty that is the car.obj
        // message, a newline, then the line saying the file is empty. A row without messages, such
        // as groundFifo, looks for the reason line alone.
        const std::string line =
            (c.messages.empty() ? std::string() : std::string(c.messages.back()) + "\n") + c.reason + "\n";
        EXPECT_NE(output.find(line), std::string::npos) << line << "\n" << output;
    }
    EXPECT_NE(output.find(sceneHelpText), std::string::npos) << "set-up went to its end";

    // Road vehicles always roll on dynamic wheels of a sensible size, made
    // from the wheel model or from the cylinder standing in for it.
    for (int i = 0; i < scene->drivableVehicles.size(); ++i) {
        const std::string name = scene->drivableVehicleNames[i];
        // rfind with position 0 can match only at the start of the name, so this skips the trains.
        if (name.rfind("train", 0) == 0) continue;
        SCOPED_TRACE(name);
        btHinge2Vehicle* vehicle = scene->drivableVehicles[i];
        ASSERT_GT(vehicle->steeredWheels.size(), 0);
        for (btRigidBody* wheel : {vehicle->steeredWheels[0], vehicle->otherWheels[0]}) {
            EXPECT_GT(wheel->getInvMass(), 0) << "a static wheel cannot turn";
            btVector3 lo, hi;
            // With the identity transform the box is the shape's own, untouched by how the wheel
            // stands in the world, and its height is the wheel's diameter.
            wheel->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            EXPECT_GT(hi.y() - lo.y(), 0.5f);
            EXPECT_LT(hi.y() - lo.y(), 2.5f);
        }
    }

    EXPECT_EQ(scene->allVehicles.size(), c.vehicles);
    EXPECT_EQ(scene->drivableVehicles.size(), c.drivable);
    // The wheels' btHinge2Constraint joints have another constraint type, so they do not add to
    // this count.
    EXPECT_EQ(scene_test::countConstraints(scene->world, HINGE_CONSTRAINT_TYPE), c.hitches);
    EXPECT_EQ(scene_test::countConstraints(scene->world, SLIDER_CONSTRAINT_TYPE), c.forks);
    // forkRecords is not a member of the scene. Checking it beside the slider count shows a record
    // that has no slider, such as one left over from a scene already deleted.
    EXPECT_EQ(forkRecords.size(), c.forks);
    const std::vector<btRigidBody*> blocks = bodiesOfMass(scene->world, 80);
    switch (c.blocks) {
        case Blocks::none:
            EXPECT_EQ(blocks.size(), 0u);
            break;
        case Blocks::decomposed:
            ASSERT_EQ(blocks.size(), 20u);
            // The drawer's record has a footprint for decomposed blocks and none for the three
            // boxes, which tells the two builds apart on the drawing side too.
            EXPECT_NE(scene->texturedDrawer()->getShapeRecord(blocks[0]->getCollisionShape())->footprint, nullptr);
            break;
        case Blocks::threeBoxes:
            expectThreeBoxBlocks(blocks);
            EXPECT_EQ(scene->texturedDrawer()->getShapeRecord(blocks[0]->getCollisionShape())->footprint, nullptr);
            break;
    }

    // The test relies on the ground being the first object added to the world.
    btRigidBody* ground = btRigidBody::upcast(scene->world->getCollisionObjectArray()[0]);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->isStaticObject());
    EXPECT_FLOAT_EQ(ground->getFriction(), 0.75f);
    EXPECT_EQ(scene->texturedDrawer()->getShapeRecord(ground->getCollisionShape())->footprint != nullptr,
              c.texturedGround);

    // The first drivable vehicle, if any, is what the camera follows.
    EXPECT_EQ(scene->activeVehicle, 0);
    // Keeps a row without drivable vehicles from indexing an empty array; the lowest count in the
    // table is 2.
    if (c.drivable > 0) {
        EXPECT_EQ(scene->getActiveVehicle(), scene->drivableVehicles[0]);
    }

    // Two seconds of driving and drawing, in both render modes.
    scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
    scene_test::simulate(*scene, 1.0f);
    scene->frameTime = 1.0f / 60.0f;
    // Frames 0 to 4 are drawn in the starting mode and 5 to 9 in the other; the second r after the
    // loop switches back. Up stays held throughout.
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 5) scene->onKeyDown('r', 0, 0);
        scene->stepAndDraw();
    }
    scene->onKeyDown('r', 0, 0);
    scene->onSpecialKeyUp(GLUT_KEY_UP, 0, 0);
    // F4 acts on release, so key-up alone is enough. One release per drivable vehicle must come
    // round to the first again: with four, 0, 1, 2, 3 and back to 0.
    for (int press = 0; press < c.drivable; ++press) scene->onSpecialKeyUp(GLUT_KEY_F4, 0, 0);
    EXPECT_EQ(scene->activeVehicle, 0);
    scene_test::simulate(*scene, 1.0f);
    EXPECT_TRUE(scene_test::worldIsFinite(scene->world));

    // The ground holds every body that started on it.
    for (int i = 0; i < scene->allVehicles.size(); ++i) {
        SCOPED_TRACE(i);
        // Goes through allVehicles, so the trailer and the other vehicles that cannot be driven
        // are checked as well.
        EXPECT_GT(scene->allVehicles[i]->getChassis()->getCenterOfMassPosition().y(), -1.0f);
    }
}

// The row names become part of the test names, so they must be unique and made of letters, digits
// or underscores. That holds for damaged rows as well as plain ones.
INSTANTIATE_TEST_SUITE_P(Scene, MissingMediaTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<MissingMedia>& info) { return info.param.name; });

// Without a usable wheel model every road vehicle once stood on static,
// massless wheels and could not move; on the stand-in cylinders each drives.
class StandInWheelsTest : public ::testing::TestWithParam<Damage> {};

// Drives the three road vehicles one after another in a single scene, once for each way of making
// wheel.obj unusable.
TEST_P(StandInWheelsTest, EveryRoadVehicleDrivesForwardOnTheCylinders) {
    std::string output;
    std::unique_ptr<TestScene> scene(scene_test::makeSceneWithout({"wheel.obj"}, &output, false, GetParam()));
    ASSERT_NE(scene, nullptr) << "no GL context";
    scene_test::resetHeldKeys();
    EXPECT_NE(output.find("Wheels: a plain cylinder 0.75 across and 0.3 wide"), std::string::npos) << output;
    ASSERT_EQ(scene->drivableVehicles.size(), 5);
    scene_test::simulate(*scene, 1.0f);  // settle
    // Each wheel stands in at the size the vehicle fits a wheel model to.
    const struct {
        const char* name;
        // 0 means the height is not checked, as for the truck.
        btScalar wheelHeight;
    } roadVehicles[] = {{"car", 0.75f}, {"truck", 0.0f}, {"forklift", 1.5f}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(roadVehicles[i].name);
        // The loop addresses vehicles by index, so a changed order has to stop the test here
        // before the wrong wheel is measured.
        ASSERT_STREQ(scene->drivableVehicleNames[i], roadVehicles[i].name);
        btHinge2Vehicle* vehicle = scene->drivableVehicles[i];
        if (roadVehicles[i].wheelHeight > 0) {
            btVector3 lo, hi;
            vehicle->steeredWheels[0]->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            EXPECT_NEAR(hi.y() - lo.y(), roadVehicles[i].wheelHeight, 0.1f);
        }
        // Set directly instead of through F4. It must come before the key press, because the keys
        // act on the active vehicle, and Up is released again before the next round changes it.
        scene->activeVehicle = i;
        btRigidBody* chassis = vehicle->getChassis();
        const btVector3 start = chassis->getCenterOfMassPosition();
        const btVector3 heading = chassis->getWorldTransform().getBasis().getColumn(2);
        scene->onSpecialKeyDown(GLUT_KEY_UP, 0, 0);
        scene_test::simulate(*scene, 3.0f);
        scene->onSpecialKeyUp(GLUT_KEY_UP, 0, 0);
        const btVector3 moved = chassis->getCenterOfMassPosition() - start;
        // Projects the movement on the direction the chassis faced at the start. Sliding sideways
        // adds nothing and reversing counts as negative, so distance alone does not pass.
        EXPECT_GT(moved.dot(heading), 1.5f) << "driven forward";
        EXPECT_GT(chassis->getCenterOfMassPosition().y(), 0.0f) << "still above the ground";
        scene_test::simulate(*scene, 1.0f);
    }
    EXPECT_TRUE(scene_test::worldIsFinite(scene->world));
}

INSTANTIATE_TEST_SUITE_P(Scene, StandInWheelsTest, ::testing::Values(Damage::missing, Damage::empty, Damage::directory),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             return scene_test::damageName(info.param);
                         });

// --vehicle: the scene starts on the vehicle of that name, or on the first
// one, with a message, when that vehicle's model did not load.
TEST(StartVehicleTest, TheNamedVehicleIsActiveFromTheStart) {
    const struct {
        const char* name;
        std::set<std::string> missing;
        // The index after the vehicles that failed to load have dropped out of the list. In the
        // full scene train1 is number 3; without the forklift it moves up to 2, and without the
        // car the truck becomes 0.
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
        // The scene has to be built while this object exists, since it opens its media by relative
        // path. Locals are destroyed in reverse order: first the scene, then this, then the media
        // directory it refers to.
        scene_test::WorkingDirectory inside(media.path());
        std::string output;
        std::unique_ptr<TestScene> scene(scene_test::makeScene(&output, c.name));
        ASSERT_NE(scene, nullptr) << "no GL context";
        EXPECT_EQ(scene->activeVehicle, c.active);
        ASSERT_NE(scene->getActiveVehicle(), nullptr);
        if (c.name[0]) {
            // In the one reported row the car is missing, so the first vehicle left is the truck.
            EXPECT_STREQ(scene->drivableVehicleNames[scene->activeVehicle], c.reported ? "truck" : c.name);
        }
        const std::string message = std::string("The ") + c.name +
                                    " is not in the scene (its model did not load); starting on the first vehicle.";
        // Checks both directions: the message must appear in the reported row and must not appear
        // in the others.
        EXPECT_EQ(output.find(message) != std::string::npos, c.reported) << output;
        // The follow camera's lower limit is that of the active chassis.
        const btScalar before = scene->minCameraDistance;
        scene->updateMinCameraDistance();
        EXPECT_FLOAT_EQ(scene->minCameraDistance, before);
    }
}

}  // namespace
