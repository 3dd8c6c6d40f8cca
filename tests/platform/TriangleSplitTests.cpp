/*
 * Checks that cutting large triangles into small ones changes nothing visible: area, winding,
 * texture coordinates and colours must match the source. The result is a flat list of vertices,
 * three per triangle, which the tests walk and measure. Limits apply both to a piece's extent on
 * screen and to the texels it spans, so the splitter also needs the texture's size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/TriangleSplit.h"

namespace {

using platform::SplitLargeTriangles;
using platform::Vertex;

// Half the cross product of two sides. The sign tells which way the corners turn: the first
// triangle of the big quad gives +1036800.
double Area(const Vertex& a, const Vertex& b, const Vertex& c) {
    return ((b.X - a.X) * (c.Y - a.Y) - (c.X - a.X) * (b.Y - a.Y)) / 2.0;
}

// A full-screen quad of a 1440 x 2560 picture, in the corner order that SDL's blitter fails on.
std::vector<Vertex> BigQuad() {
    const platform::Rgba8 white{255, 255, 255, 255};
    return {{0, 1920, white, 0, 1}, {0, 0, white, 0, 0}, {1080, 0, white, 1, 0}, {1080, 1920, white, 1, 1}};
}

TEST(TriangleSplit, LargeTrianglesArePiecesWithinTheLimitsCoveringTheSameArea) {
    const auto quad = BigQuad();
    const int indices[] = {0, 1, 2, 0, 2, 3};
    std::vector<Vertex> out;
    SplitLargeTriangles(quad, indices, 1440, 2560, out);
    ASSERT_EQ(out.size() % 3, 0u);
    // Two uncut triangles would be exactly 6 vertices, so more than that proves that a cut was
    // made.
    EXPECT_GT(out.size(), 6u);
    double area = 0;
    for (std::size_t i = 0; i < out.size(); i += 3) {
        const Vertex &a = out[i], &b = out[i + 1], &c = out[i + 2];
        // Winding is kept: every piece turns the same way as its source triangle.
        EXPECT_GT(Area(a, b, c), 0);
        area += Area(a, b, c);
        for (const Vertex* p : {&a, &b, &c})
            for (const Vertex* q : {&a, &b, &c}) {
                EXPECT_LE(std::max(std::abs(p->X - q->X), std::abs(p->Y - q->Y)), 256.0f);
                // Scaling by the texture size turns U and V into texels. At 1440 / 1080 = 1.33
                // texels per pixel, 256 pixels span about 341.
                EXPECT_LE(std::max(std::abs(p->U - q->U) * 1440, std::abs(p->V - q->V) * 2560), 512.0f);
            }
        // Texture coordinates follow the positions (the quad maps x to u and y to v linearly).
        for (const Vertex* p : {&a, &b, &c}) {
            EXPECT_NEAR(p->U, p->X / 1080.0f, 1e-5);
            EXPECT_NEAR(p->V, p->Y / 1920.0f, 1e-5);
        }
    }
    // The pieces must add up to both source triangles, 2073600 in all; a lost or doubled piece
    // would change the sum.
    EXPECT_NEAR(std::abs(area), 1080.0 * 1920.0, 1.0);
}

TEST(TriangleSplit, SmallTrianglesAndUnindexedInputPassThrough) {
    const platform::Rgba8 red{255, 0, 0, 128};
    const std::vector<Vertex> glyph = {{10, 10, red, 0.1f, 0.1f}, {40, 10, red, 0.12f, 0.1f}, {40, 50, red, 0.12f, 0.13f}};
    std::vector<Vertex> out;
    // An empty index list means that the vertices are taken in order, three at a time. The glyph
    // spans 30 x 40 pixels and about 20 x 31 texels, well under the limits, so it must not be cut.
    SplitLargeTriangles(glyph, {}, 1024, 1024, out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1].X, 40);
    EXPECT_EQ(out[2].Color.A, 128);
}

TEST(TriangleSplit, ColoursAreInterpolatedAtTheCuts) {
    const std::vector<Vertex> gradient = {{0, 0, {0, 0, 0, 255}, 0, 0}, {2000, 0, {200, 100, 0, 255}, 1, 0},
                                          {0, 10, {0, 0, 0, 255}, 0, 0.01f}};
    std::vector<Vertex> out;
    SplitLargeTriangles(gradient, {}, 16, 16, out);
    ASSERT_GT(out.size(), 3u);
    // Red rises from 0 to 200 over 2000 pixels, so a cut at X = 500 should have 50. The tolerance
    // covers rounding to whole bytes.
    for (const Vertex& v : out) EXPECT_NEAR(v.Color.R, v.X / 2000.0f * 200.0f, 1.5f);
}

}  // namespace
