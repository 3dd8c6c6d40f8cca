// The column's layout numbers; expected values computed by hand from the layout rules.
#include "game/ColumnGeometry.h"

#include <gtest/gtest.h>

#include "base/Exceptions.h"

namespace {

// Absorbs rounding in the sines and products while still catching a wrong factor.
constexpr double Tolerance = 1e-9;

// Each side is pixels / 128 × 2.12, independent of the other: 192 pixels give 1.5 × 2.12 = 3.18.
TEST(BoardGeometryTests, PlateSizeScalesThePictureBy2Point12Per128Pixels) {
    const PlateExtent square = ColumnGeometry::PlateSize(128, 128);
    EXPECT_NEAR(square.Width, 2.12, Tolerance);
    EXPECT_NEAR(square.Height, 2.12, Tolerance);
    const PlateExtent wide = ColumnGeometry::PlateSize(256, 192);
    EXPECT_NEAR(wide.Width, 4.24, Tolerance);
    EXPECT_NEAR(wide.Height, 3.18, Tolerance);
}

TEST(BoardGeometryTests, ColumnOfTenRingsOf36Plates) {
    // The plates are chords of the circle: half a width, 1.06, divided by the sine of half a
    // plate's 10 degrees gives 12.162.
    const double radius = ColumnGeometry::Radius(2.12, 36);
    EXPECT_NEAR(radius, 12.162136040410049, Tolerance);
    // Three quarters of the plate size, 2.12 × 0.75, so neighbouring rings overlap.
    const double pitch = ColumnGeometry::Pitch(2.12);
    EXPECT_NEAR(pitch, 1.59, Tolerance);
    const double height = ColumnGeometry::ColumnHeight(pitch, 10);
    EXPECT_NEAR(height, 15.9, Tolerance);

    const ColumnVector holder = ColumnGeometry::HolderPosition(3.0, -2.0, radius, height);
    EXPECT_NEAR(holder.X, 3.0, Tolerance);
    EXPECT_NEAR(holder.Y, -2.0, Tolerance);
    EXPECT_NEAR(holder.Z, 50.27762289635443, Tolerance);

    const RenderTargetExtent target = ColumnGeometry::RenderTargetSize(radius, height, 1000.7);
    EXPECT_EQ(target.Width, 1143);  // 1142.38... × 1000.7 / 1000, floored
    EXPECT_EQ(target.Height, 1000);
}

// The angle is 10 × position + 5 × ring and is not wrapped at 360: ring 9, position 33 gives 330 +
// 45 = 375. X is -radius × sine and Z is -radius × cosine. Rings are centred on height 0, so ring
// 0 of ten lies 4.5 × 1.59 = 7.155 below and ring 9 as far above.
TEST(BoardGeometryTests, PlatesTurnTenDegreesPerPositionAndFivePerRing) {
    const double radius = ColumnGeometry::Radius(2.12, 36);
    struct Case {
        int ring, position;
        double angle, x, y, z;
    };
    const Case cases[]{
        {0, 0, 0.0, 0.0, -7.155, -radius},          // faces the camera
        {1, 1, 15.0, -3.1477924363858816, -5.565, -11.747721304273133},
        {0, 9, 90.0, -radius, -7.155, 0.0},          // a growing angle moves to the camera's left
        {9, 33, 375.0, -3.1477924363858816, 7.155, -11.747721304273133},  // a full turn plus 15°
    };
    for (const Case& c : cases) {
        const PlatePlacement placement = ColumnGeometry::Place(c.ring, c.position, 36, 10, radius, 1.59, 0.0, 0.0);
        EXPECT_NEAR(placement.AngleDegrees, c.angle, Tolerance) << c.ring << "/" << c.position;
        EXPECT_NEAR(placement.Position.X, c.x, Tolerance) << c.ring << "/" << c.position;
        EXPECT_NEAR(placement.Position.Y, c.y, Tolerance) << c.ring << "/" << c.position;
        EXPECT_NEAR(placement.Position.Z, c.z, Tolerance) << c.ring << "/" << c.position;
    }
    // The last two arguments move the column's centre and are simply added to X and Y.
    const PlatePlacement shifted = ColumnGeometry::Place(0, 0, 36, 10, radius, 1.59, 4.0, 1.0);
    EXPECT_NEAR(shifted.Position.X, 4.0, Tolerance);
    EXPECT_NEAR(shifted.Position.Y, 1.0 - 7.155, Tolerance);
}

// One plate would give a half angle of 180 degrees, whose sine is zero, and zero plates leave
// nothing to divide the circle by; both are refused before the arithmetic.
TEST(BoardGeometryTests, RingsNeedPlates) {
    EXPECT_THROW(ColumnGeometry::Radius(2.12, 1), base::ArgumentException);
    EXPECT_THROW(ColumnGeometry::PlateAngle(0, 0, 0), base::ArgumentException);
}

}  // namespace
