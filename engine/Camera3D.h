#pragma once
// A perspective camera over the 3D objects below a root: projection to viewport points, rays
// through viewport points and ray hits against plate quads.

#include <optional>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/Component.h"

namespace engine {

class DisplayObject;

// A half-line: origin and unit direction in world space.
struct Ray {
    glm::vec3 Origin{0};
    glm::vec3 Direction{0, 0, 1};
};

// A flat rectangle of `Size` in the local x-y plane of its object's Transform3D, centred on its origin.
class QuadCollider : public ComponentOf<QuadCollider> {
public:
    std::string_view TypeName() const override { return "QuadCollider"; }
    // Width and height in local units.
    glm::vec2 Size{1, 1};
    // Distance along the ray where it meets the quad, or none (either face counts).
    std::optional<float> Intersect(const Ray& ray) const;
};

// What a ray met first.
struct RayHit {
    DisplayObject* Object = nullptr;
    QuadCollider* Collider = nullptr;
    float Distance = 0;
    glm::vec3 Point{0};
};

// Needs a Transform3D on the same object for its placement (identity when there is none).
class Camera3D : public ComponentOf<Camera3D> {
public:
    std::string_view TypeName() const override { return "Camera3D"; }
    // Vertical field of view in degrees.
    float FieldOfView = 60;
    // Width over height of the picture.
    float Aspect = 1;
    // Nearest distance drawn and hit.
    float NearClip = 0.3f;
    // Farthest distance drawn and hit.
    float FarClip = 1000;
    // Size in pixels of the picture the camera draws into; 0 draws nothing. The UI renderer draws
    // the Sprite3D objects under the camera's parent into it, for a RawImage whose SourceCamera it is.
    int TargetWidth = 0;
    int TargetHeight = 0;

    // Camera to world.
    glm::mat4 CameraToWorld() const;
    // World to camera (camera looks along +z, y up).
    glm::mat4 WorldToCamera() const;
    // Viewport point of a world point: x, y in [0, 1] from the lower-left, z the depth along the view.
    glm::vec3 WorldToViewportPoint(glm::vec3 world) const;
    // The ray from the camera through viewport point (x, y).
    Ray ViewportPointToRay(glm::vec2 viewport) const;
    // The nearest active QuadCollider under `root` that `ray` meets between the clip distances.
    std::optional<RayHit> Raycast(const Ray& ray, DisplayObject& root) const;
};

}  // namespace engine
