#pragma once
// A 3D placement for objects of the projected column: position, Euler rotation in degrees and
// scale, relative to the nearest ancestor that has a Transform3D. Left-handed, y up, z forward.

#include <string_view>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace engine {

class Transform3D : public ComponentOf<Transform3D> {
public:
    std::string_view TypeName() const override { return "Transform3D"; }

    // Position relative to the parent transform.
    glm::vec3 LocalPosition{0};
    // Rotation in degrees, applied z first, then x, then y.
    glm::vec3 LocalEulerAngles{0};
    // Scale relative to the parent transform.
    glm::vec3 LocalScale{1};

    // The nearest ancestor's Transform3D, or null.
    Transform3D* ParentTransform() const;
    // Local to parent.
    glm::mat4 LocalMatrix() const;
    // Local to world.
    glm::mat4 WorldMatrix() const;
    // World position of the origin.
    glm::vec3 WorldPosition() const;
    // Turns the object by `degrees` about its local axes (added to the Euler angles).
    void Rotate(glm::vec3 degrees) { LocalEulerAngles += degrees; }
    // A rotation matrix from Euler angles in degrees (z, then x, then y).
    static glm::mat4 RotationMatrix(glm::vec3 eulerDegrees);

private:
    // The last local matrix with the placement it was made from: most objects stand still.
    mutable glm::vec3 _madePosition{0}, _madeAngles{0}, _madeScale{1};
    mutable glm::mat4 _made{1};
};

}  // namespace engine
