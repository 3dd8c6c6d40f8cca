/*
 * Builds an object's matrices from its position, angles and scale, and chains them through the
 * ancestors that have a Transform3D.
 */
#include "engine/Transform3D.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/DisplayObject.h"

namespace engine {

Transform3D* Transform3D::ParentTransform() const {
    for (DisplayObject* o = Owner().Parent(); o; o = o->Parent())
        if (auto* t = o->GetComponent<Transform3D>()) return t;
    return nullptr;
}

glm::mat4 Transform3D::RotationMatrix(glm::vec3 e) {
    glm::mat4 m(1);
    // Each glm::rotate multiplies on the right, so the product is Y * X * Z and a point is turned
    // about z first.
    if (e.y != 0) m = glm::rotate(m, glm::radians(e.y), {0, 1, 0});
    if (e.x != 0) m = glm::rotate(m, glm::radians(e.x), {1, 0, 0});
    if (e.z != 0) m = glm::rotate(m, glm::radians(e.z), {0, 0, 1});
    return m;
}

glm::mat4 Transform3D::LocalMatrix() const {
    // The fields are public and change without notice, so they are compared with the values last
    // used. The initial cache, an identity matrix, matches the default placement.
    if (LocalPosition != _madePosition || LocalEulerAngles != _madeAngles || LocalScale != _madeScale) {
        _made = glm::translate(glm::mat4(1), LocalPosition) * RotationMatrix(LocalEulerAngles) *
                glm::scale(glm::mat4(1), LocalScale);
        _madePosition = LocalPosition;
        _madeAngles = LocalEulerAngles;
        _madeScale = LocalScale;
    }
    return _made;
}

glm::mat4 Transform3D::WorldMatrix() const {
    glm::mat4 m = LocalMatrix();
    for (auto* p = ParentTransform(); p; p = p->ParentTransform()) m = p->LocalMatrix() * m;
    return m;
}

glm::vec3 Transform3D::WorldPosition() const { return glm::vec3(WorldMatrix()[3]); }

}  // namespace engine
