/*
 * Turns picture sizes and ring counts into the world positions of a column of plates, and into the
 * camera distance and texture size that show it. Results feed forward: plate size gives radius and
 * pitch, pitch gives column height, and these enter the holder, placement and texture formulas.
 * Nothing is stored, so callers must pass the same values to each.
 */
#include "game/ColumnGeometry.h"

#include <cmath>
#include <numbers>

#include "base/Exceptions.h"

namespace {
double Radians(double degrees) { return degrees * std::numbers::pi / 180.0; }
double TanHalfFieldOfView() { return std::tan(Radians(ColumnGeometry::FieldOfViewDegrees / 2.0)); }
}  // namespace

PlateExtent ColumnGeometry::PlateSize(double pictureWidthPixels, double pictureHeightPixels) {
    return {pictureWidthPixels / PicturePixelsPerUnitStep * PlateUnitsPer128Pixels,
            pictureHeightPixels / PicturePixelsPerUnitStep * PlateUnitsPer128Pixels};
}

double ColumnGeometry::Radius(double plateWidth, int perimeters) {
    // A single plate cannot close a ring: sin(180°) is 0 and the radius would be infinite.
    if (perimeters < 2) throw base::ArgumentException("A ring needs at least two plates.");
    // Each plate is a chord of the circle. With 6 plates the half angle is 30 degrees, its sine
    // 0.5, and the radius equals the plate width.
    return plateWidth / (2.0 * std::sin(Radians(180.0 / perimeters)));
}

double ColumnGeometry::Pitch(double plateHeight) { return PitchShare * plateHeight; }

double ColumnGeometry::ColumnHeight(double pitch, int stacks) { return pitch * stacks; }

ColumnVector ColumnGeometry::HolderPosition(double x0, double y0, double radius, double columnHeight) {
    // Adding the radius measures the view height at the nearest plates, not at the column's axis.
    return {x0, y0, radius + (columnHeight + 1.0) / (2.0 * TanHalfFieldOfView())};
}

double ColumnGeometry::PlateAngle(int ring, int position, int perimeters) {
    if (perimeters <= 0) throw base::ArgumentException("A ring needs at least one plate.");
    // Each ring turns half a plate step more than the previous one: with 12 plates, ring 1
    // position 2 stands at 60 + 15 = 75 degrees.
    return 360.0 / perimeters * position + 180.0 / perimeters * ring;
}

PlatePlacement ColumnGeometry::Place(int ring, int position, int perimeters, int stacks, double radius,
                                     double pitch, double x0, double y0) {
    const double angle = PlateAngle(ring, position, perimeters);
    const double a = Radians(angle);
    // (0, 0, -r) turned by `angle` about the vertical axis, added to the ring's centre.
    return {angle, {x0 - radius * std::sin(a), y0 + (ring + 0.5 - stacks / 2.0) * pitch, -radius * std::cos(a)}};
}

RenderTargetExtent ColumnGeometry::RenderTargetSize(double radius, double columnHeight, double screenBoxHeight) {
    const double tanHalf = TanHalfFieldOfView();
    const double width = 2.0 * radius / ((columnHeight * 0.5 / tanHalf + radius) * 2.0 * tanHalf) * screenBoxHeight;
    return {static_cast<int>(std::floor(width)), static_cast<int>(std::floor(screenBoxHeight))};
}
