// The 3D camera: projection, rays through viewport points and the nearest plate hit.

#include <gtest/gtest.h>

#include "engine/Camera3D.h"
#include "engine/DisplayObject.h"
#include "engine/Transform3D.h"

using namespace engine;

namespace {

// Sets a camera with a 60 degree field of view and a square picture at the origin, looking along
// +z, with an otherwise empty tree around it. The tests project world points to viewport
// coordinates from 0 to 1, turn viewport points back into rays, and cast rays at plates placed in
// the tree. Each test starts from its own root, so plates never carry over.
struct CameraScene : ::testing::Test {
    DisplayObject root{"World"};
    Camera3D* camera = nullptr;
    void SetUp() override {
        auto& c = root.AddChild("Camera");
        c.AddComponent<Transform3D>();
        camera = &c.AddComponent<Camera3D>();
        camera->FieldOfView = 60;
        camera->Aspect = 1;
    }
    // Plates are 2 by 2, so an unturned one reaches one unit from its position in x and y.
    DisplayObject& Plate(const std::string& name, glm::vec3 position, glm::vec3 rotation = {0, 0, 0}) {
        auto& p = root.AddChild(name);
        auto& t = p.AddComponent<Transform3D>();
        t.LocalPosition = position;
        t.LocalEulerAngles = rotation;
        p.AddComponent<QuadCollider>().Size = {2, 2};
        return p;
    }
};

TEST_F(CameraScene, ProjectsPointsToTheViewport) {
    auto centre = camera->WorldToViewportPoint({0, 0, 10});
    EXPECT_NEAR(centre.x, 0.5f, 1e-5);
    EXPECT_NEAR(centre.y, 0.5f, 1e-5);
    EXPECT_NEAR(centre.z, 10, 1e-5);
    // Half of the 60 degree angle is 30, so at depth 10 the view ends at 10 * tan 30, about 5.77
    // units from the centre.
    float edge = 10 * std::tan(glm::radians(30.0f));
    auto top = camera->WorldToViewportPoint({0, edge, 10});
    EXPECT_NEAR(top.y, 1, 1e-5);
    auto right = camera->WorldToViewportPoint({edge, 0, 10});
    EXPECT_NEAR(right.x, 1, 1e-5);
}

TEST_F(CameraScene, ViewportRaysRoundTrip) {
    Ray ray = camera->ViewportPointToRay({0.8f, 0.3f});
    // Any point along the ray must project back to where the ray began in the viewport; 7 is just
    // one such distance.
    auto back = camera->WorldToViewportPoint(ray.Origin + ray.Direction * 7.0f);
    EXPECT_NEAR(back.x, 0.8f, 1e-4);
    EXPECT_NEAR(back.y, 0.3f, 1e-4);
}

TEST_F(CameraScene, NearestPlateIsHitAndGapsMiss) {
    Plate("Far", {0, 0, 20});
    auto& near = Plate("Near", {0, 0, 10});
    Plate("Side", {5, 0, 5});
    // Far was added before Near, so taking the first match in tree order would give the wrong
    // plate.
    auto hit = camera->Raycast(camera->ViewportPointToRay({0.5f, 0.5f}), root);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Object, &near);
    EXPECT_NEAR(hit->Distance, 10, 1e-4);
    // This ray moves about 0.52 right and down per unit of depth: at depth 5 it is near (2.6,
    // -2.6), while Side covers x from 4 to 6.
    EXPECT_FALSE(camera->Raycast(camera->ViewportPointToRay({0.95f, 0.05f}), root)) << "a gap between plates";
    near.SetActive(false);
    EXPECT_EQ(camera->Raycast(camera->ViewportPointToRay({0.5f, 0.5f}), root)->Object->Name(), "Far");
}

TEST_F(CameraScene, TurnedParentsMovePlates) {
    auto& holder = root.AddChild("Holder");
    auto& t = holder.AddComponent<Transform3D>();
    t.LocalPosition = {0, 0, 10};
    t.LocalEulerAngles = {0, 90, 0};
    auto& plate = holder.AddChild("Plate");
    plate.AddComponent<Transform3D>().LocalPosition = {0, 0, -3};  // turned to x = -3
    plate.AddComponent<QuadCollider>().Size = {2, 2};
    auto world = plate.GetComponent<Transform3D>()->WorldPosition();
    EXPECT_NEAR(world.x, -3, 1e-4);
    EXPECT_NEAR(world.z, 10, 1e-4);
    // The plate's face now looks along x: a ray along z grazes it edge-on and misses.
    EXPECT_FALSE(camera->Raycast(Ray{{-3, 0, 0}, {0, 0, 1}}, root));
    // From x = -10 along +x the ray meets the turned plate face-on at x = -3.
    auto hit = camera->Raycast(Ray{{-10, 0, 10}, {1, 0, 0}}, root);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->Object, &plate);
}

}  // namespace
