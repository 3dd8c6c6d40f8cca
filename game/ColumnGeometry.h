#pragma once
// The numbers of the column's 3D layout, as pure functions for the play screen: world units,
// angles in degrees, the camera looking along +Z with a plate at angle 0 facing it.

// A point or offset in world units.
struct ColumnVector {
    double X = 0.0;
    double Y = 0.0;
    double Z = 0.0;
};

// Width and height of one plate in world units.
struct PlateExtent {
    double Width = 0.0;
    double Height = 0.0;
};

// Size in whole pixels of the texture the column camera draws into.
struct RenderTargetExtent {
    int Width = 0;
    int Height = 0;
};

// Where one plate sits: its turn about the vertical axis and its local position.
struct PlatePlacement {
    double AngleDegrees = 0.0;
    ColumnVector Position;
};

// Static holder of the column's layout formulas; no instances.
class ColumnGeometry {
public:
    ColumnGeometry() = delete;

    // Vertical field of view of the column camera.
    static constexpr double FieldOfViewDegrees = 25.0;
    // Pixels of the plate picture that make `PlateUnitsPer128Pixels` world units.
    static constexpr double PicturePixelsPerUnitStep = 128.0;
    // World units covered by 128 pixels of the plate picture.
    static constexpr double PlateUnitsPer128Pixels = 2.12;
    // Ring pitch as a share of the plate height (rings overlap by a quarter plate).
    static constexpr double PitchShare = 0.75;

    // Plate size from the pixel size of the plate template's picture.
    static PlateExtent PlateSize(double pictureWidthPixels, double pictureHeightPixels);
    // Radius at which `perimeters` plates of this width close a ring.
    static double Radius(double plateWidth, int perimeters);
    // Vertical distance between two rings.
    static double Pitch(double plateHeight);
    // Height of a column of `stacks` rings.
    static double ColumnHeight(double pitch, int stacks);
    // The column holder's position: in front of the camera so that a height of H + 1 just fills the view.
    static ColumnVector HolderPosition(double x0, double y0, double radius, double columnHeight);
    // Turn of plate (ring, position) about the vertical axis; growing angles move to the camera's left.
    static double PlateAngle(int ring, int position, int perimeters);
    // Angle and local position of plate (ring, position) for a plates container at (x0, y0).
    static PlatePlacement Place(int ring, int position, int perimeters, int stacks, double radius,
                                double pitch, double x0, double y0);
    // Render-target size from the height in pixels of the box around the plates' screen positions.
    static RenderTargetExtent RenderTargetSize(double radius, double columnHeight, double screenBoxHeight);
};
