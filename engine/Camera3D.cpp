/*
 * Converts between world space and the viewport, and finds the nearest quad a ray hits. The camera
 * looks along its local +z, and viewport coordinates run from 0 to 1 with 0.5 in the middle.
 * ViewportPointToRay makes the ray, Raycast offers it to the colliders under a root, and each
 * collider tests it in its own local space.
 */
#include "engine/Camera3D.h"

#include <cmath>

#include "engine/DisplayObject.h"
#include "engine/Transform3D.h"

namespace engine {

namespace {
glm::mat4 WorldOf(const DisplayObject& object) {
    auto* t = object.GetComponent<Transform3D>();
    return t ? t->WorldMatrix() : glm::mat4(1);
}
}  // namespace

std::optional<float> QuadCollider::Intersect(const Ray& ray) const {
    glm::mat4 world = WorldOf(Owner());
    // A flattened transform, such as one with a zero scale, has no inverse and cannot be hit.
    if (std::abs(glm::determinant(world)) < 1e-12f) return std::nullopt;
    glm::mat4 toLocal = glm::inverse(world);
    glm::vec3 origin = glm::vec3(toLocal * glm::vec4(ray.Origin, 1));
    // The zero w keeps translation out of a direction. It is not normalised, so the parameter t
    // means the same in both spaces.
    glm::vec3 direction = glm::vec3(toLocal * glm::vec4(ray.Direction, 0));
    // The quad lies in the local plane z = 0, which a parallel ray never crosses.
    if (std::abs(direction.z) < 1e-9f) return std::nullopt;
    float t = -origin.z / direction.z;  // in local parameter, which is the world parameter too
    if (t < 0) return std::nullopt;
    glm::vec3 p = origin + direction * t;
    if (std::abs(p.x) > Size.x / 2 || std::abs(p.y) > Size.y / 2) return std::nullopt;
    // The affine map keeps the ray parameter, so the world distance is t times |Direction|.
    return t * glm::length(ray.Direction);
}

glm::mat4 Camera3D::CameraToWorld() const {
    // Scale does not apply to a camera.
    auto* t = Owner().GetComponent<Transform3D>();
    if (!t) return glm::mat4(1);
    glm::mat4 world = t->WorldMatrix();
    glm::vec3 position(world[3]);
    // Normalising the axes removes the scale but keeps rotation and position.
    glm::vec3 x = glm::normalize(glm::vec3(world[0])), y = glm::normalize(glm::vec3(world[1])),
              z = glm::normalize(glm::vec3(world[2]));
    return glm::mat4(glm::vec4(x, 0), glm::vec4(y, 0), glm::vec4(z, 0), glm::vec4(position, 1));
}

glm::mat4 Camera3D::WorldToCamera() const { return glm::inverse(CameraToWorld()); }

glm::vec3 Camera3D::WorldToViewportPoint(glm::vec3 world) const {
    glm::vec3 c = glm::vec3(WorldToCamera() * glm::vec4(world, 1));
    float tanHalf = std::tan(glm::radians(FieldOfView) / 2);
    // A point level with the camera would divide by zero, so the centre with depth 0 is returned.
    if (std::abs(c.z) < 1e-9f) return {0.5f, 0.5f, 0};
    // With a 90 degree field of view and aspect 2, camera-space (5, 0, 10) gives 5 / 20 = 0.25,
    // hence viewport x 0.625.
    float ndcX = c.x / (c.z * tanHalf * Aspect);
    float ndcY = c.y / (c.z * tanHalf);
    return {(ndcX + 1) / 2, (ndcY + 1) / 2, c.z};
}

Ray Camera3D::ViewportPointToRay(glm::vec2 viewport) const {
    float tanHalf = std::tan(glm::radians(FieldOfView) / 2);
    // Undoes the projection at depth 1: viewport x 0.625 with those settings gives 0.25 * 2 = 0.5
    // sideways.
    glm::vec3 direction((viewport.x * 2 - 1) * tanHalf * Aspect, (viewport.y * 2 - 1) * tanHalf, 1);
    glm::mat4 toWorld = CameraToWorld();
    Ray ray;
    ray.Origin = glm::vec3(toWorld[3]);
    ray.Direction = glm::normalize(glm::vec3(toWorld * glm::vec4(direction, 0)));
    return ray;
}

std::optional<RayHit> Camera3D::Raycast(const Ray& ray, DisplayObject& root) const {
    std::optional<RayHit> best;
    glm::vec3 forward = glm::normalize(glm::vec3(CameraToWorld()[2]));
    root.Visit([&](DisplayObject& object) {
        if (!object.ActiveSelf()) return false;
        for (auto* quad : object.GetComponents<QuadCollider>()) {
            if (!quad->Enabled()) continue;
            auto distance = quad->Intersect(ray);
            if (!distance) continue;
            glm::vec3 point = ray.Origin + glm::normalize(ray.Direction) * *distance;
            // Clipping uses depth along the view axis, not distance along the ray, which is longer
            // away from the centre.
            float depth = glm::dot(point - glm::vec3(CameraToWorld()[3]), forward);
            if (depth < NearClip || depth > FarClip) continue;
            // Strictly nearer wins, so of two quads at equal distance the first visited is kept.
            if (!best || *distance < best->Distance) best = RayHit{&object, quad, *distance, point};
        }
        return true;
    });
    return best;
}

}  // namespace engine
