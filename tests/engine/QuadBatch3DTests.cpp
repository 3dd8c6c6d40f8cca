// Projected plate quads: culling of back faces and of quads behind the camera, back-to-front
// order, and one geometry call when every layer shares an atlas page.

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "FakeRenderer.h"
#include "engine/Camera3D.h"
#include "engine/DisplayObject.h"
#include "engine/QuadBatch3D.h"
#include "engine/Transform3D.h"

using namespace engine;

namespace {

// Places quads in front of a camera, batches them and reads the resulting draw list. The camera
// sits untransformed at the origin and sees quads at positive z; its 90 degree view and aspect of
// 1 make the visible half-width equal to the distance. Each test calls Begin with the camera and
// target size, then Add for each quad, then End if it needs the drawn vertices. Layers carry a
// number in their red channel, which lets a test tell from the vertices which layer was drawn
// where.
struct QuadBatchScene : ::testing::Test {
    DisplayObject root{"World"};
    Camera3D* camera = nullptr;
    FakeTexture page{64, 64, false};
    FakeTexture other{64, 64, false};

    void SetUp() override {
        auto& c = root.AddChild("Camera");
        c.AddComponent<Transform3D>();
        camera = &c.AddComponent<Camera3D>();
        camera->FieldOfView = 90;
        camera->Aspect = 1;
    }
    static glm::mat4 At(glm::vec3 position, float yawDegrees = 0) {
        return glm::rotate(glm::translate(glm::mat4(1), position), glm::radians(yawDegrees), glm::vec3(0, 1, 0));
    }
    QuadLayer Layer(platform::Texture* texture, std::uint8_t red) {
        QuadLayer layer;
        layer.Frame.Texture = texture;
        layer.Color = {red, 0, 0, 255};
        return layer;
    }
};

TEST_F(QuadBatchScene, AQuadFacingTheCameraProjectsAroundTheCentre) {
    QuadBatch3D batch;
    batch.Begin(*camera, 100, 200);
    const QuadLayer layers[] = {Layer(&page, 1)};
    ASSERT_TRUE(batch.Add(At({0, 0, 10}), {2, 2}, layers));
    DrawList list;
    batch.End(list);
    ASSERT_EQ(list.Commands().size(), 1u);
    const auto& v = list.Commands()[0].Vertices;
    ASSERT_EQ(v.size(), 4u);
    // At distance 10 with a 90° view, 2 units span a tenth of the picture: 10 x 20 pixels.
    EXPECT_NEAR(v[0].X, 45, 1e-3);  // lower-left
    // Output y runs downwards, so the lower corner has the larger value: the centre of the
    // 200-pixel height is 100, and half of the quad's 20 pixels gives 110 and 90.
    EXPECT_NEAR(v[0].Y, 110, 1e-3);
    EXPECT_NEAR(v[2].X, 55, 1e-3);  // upper-right
    EXPECT_NEAR(v[2].Y, 90, 1e-3);
}

TEST_F(QuadBatchScene, BackFacesAndQuadsBehindTheCameraAreLeftOut) {
    QuadBatch3D batch;
    batch.Begin(*camera, 100, 100);
    const QuadLayer layers[] = {Layer(&page, 1)};
    EXPECT_FALSE(batch.Add(At({0, 0, 10}, 180), {2, 2}, layers));  // turned away
    EXPECT_FALSE(batch.Add(At({0, 0, -10}, 180), {2, 2}, layers));  // behind, though facing us
    EXPECT_TRUE(batch.Add(At({3, 0, 10}, 10), {2, 2}, layers));     // turned a little: still seen
    EXPECT_EQ(batch.KeptCount(), 1u);
    EXPECT_EQ(batch.CulledCount(), 2u);
    // The flag is changed after Begin and affects the next Add: the same turned quad that was
    // refused above is now kept.
    batch.CullBackFaces = false;
    EXPECT_TRUE(batch.Add(At({0, 0, 10}, 180), {2, 2}, layers));
}

TEST_F(QuadBatchScene, QuadsWhollyOutsideTheTargetAreLeftOut) {
    QuadBatch3D batch;
    batch.Begin(*camera, 100, 100);
    const QuadLayer layers[] = {Layer(&page, 1)};
    // At distance 10 the view spans x in -10..10; a 2-unit quad centred at 12 lies beyond the right edge.
    EXPECT_FALSE(batch.Add(At({12, 0, 10}), {2, 2}, layers));
    EXPECT_FALSE(batch.Add(At({0, -12, 10}), {2, 2}, layers));
    // The quad spans x from 9 to 11 and the view ends at 10, so part of it still shows.
    EXPECT_TRUE(batch.Add(At({10, 0, 10}), {2, 2}, layers));  // half inside
    // A layer reaching past its quad keeps the quad when that layer is what shows.
    const QuadLayer wide[] = {Layer(&page, 2), {{&page}, {3, 0, 0, 255}, {-2.0f, -0.5f}, {0.5f, 0.5f}}};
    // The quad itself spans 10.5 to 12.5, wholly past the edge at 10. Its second layer extends
    // further left, back into the view, so culling has to measure the layers and not just the
    // quad.
    EXPECT_TRUE(batch.Add(At({11.5f, 0, 10}), {2, 2}, wide));
    EXPECT_EQ(batch.KeptCount(), 2u);
    EXPECT_EQ(batch.CulledCount(), 2u);
}

TEST_F(QuadBatchScene, EqualDepthsKeepTheirOrderAcrossFrames) {
    QuadBatch3D batch;
    DrawList list;
    // The same batch serves both rounds, so quads left over from the first would show up as extra
    // vertices in the second.
    for (int frame = 0; frame < 2; ++frame) {
        batch.Begin(*camera, 100, 100);
        for (std::uint8_t i = 0; i < 20; ++i) {
            const QuadLayer layers[] = {Layer(&page, i)};
            // All twenty quads lie at depth 8, with x cycling through -2 to 2, so depth gives no
            // order and four quads share each position. Drawing order must then be the order of
            // adding.
            batch.Add(At({static_cast<float>(i % 5) - 2, 0, 8}), {0.5f, 0.5f}, layers);
        }
        list.Clear();
        batch.End(list);
        ASSERT_EQ(list.Commands().size(), 1u);
        const auto& v = list.Commands()[0].Vertices;
        ASSERT_EQ(v.size(), 80u);
        // Each quad has four vertices, hence 80 in total, and v[q * 4] is the first vertex of quad
        // q. Its red value is the index it was added with.
        for (std::size_t q = 0; q < 20; ++q) EXPECT_EQ(v[q * 4].Color.R, q) << "frame " << frame;
    }
}

TEST_F(QuadBatchScene, FartherQuadsAreDrawnFirstAndLayersInOrder) {
    QuadBatch3D batch;
    batch.Begin(*camera, 100, 100);
    const QuadLayer nearLayers[] = {Layer(&page, 10), Layer(&page, 11)};
    const QuadLayer farLayers[] = {Layer(&page, 20), Layer(&page, 21)};
    // The near quad is added first on purpose: without sorting, its layers 10 and 11 would come
    // out ahead of 20 and 21.
    batch.Add(At({0, 0, 5}), {1, 1}, nearLayers);
    batch.Add(At({0, 0, 9}), {1, 1}, farLayers);
    DrawList list;
    batch.End(list);
    ASSERT_EQ(list.Commands().size(), 1u) << "one atlas page, one call";
    const auto& v = list.Commands()[0].Vertices;
    ASSERT_EQ(v.size(), 16u);
    // Four layers of four vertices each: the far quad's two layers fill vertices 0 to 7, the near
    // quad's 8 to 15. Sorting moves whole quads and leaves the layers inside them in order.
    EXPECT_EQ(v[0].Color.R, 20);
    EXPECT_EQ(v[4].Color.R, 21);
    EXPECT_EQ(v[8].Color.R, 10);
    EXPECT_EQ(v[12].Color.R, 11);
}

TEST_F(QuadBatchScene, LayersOnOtherTexturesSplitTheCalls) {
    QuadBatch3D batch;
    batch.Begin(*camera, 100, 100);
    const QuadLayer layers[] = {Layer(&page, 1), Layer(&other, 2)};
    batch.Add(At({0, 0, 5}), {1, 1}, layers);
    batch.Add(At({1, 0, 6}), {1, 1}, layers);
    DrawList list;
    batch.End(list);
    // Drawn back to front, the textures alternate: page, other, page, other. No neighbours match,
    // so there are four calls; grouping by texture would save calls but break the order of depth
    // and layers.
    EXPECT_EQ(list.Commands().size(), 4u);
    EXPECT_EQ(list.QuadCount(), 4u);
}

}  // namespace
