#pragma once
// The force law of the suite's Bomb object: the linear and angular velocity
// a bomb node gives a body at a position. The bomb is recognised by its class
// and read by parameter id; no function of the Bomb plug-in is called.
#include <glm/vec4.hpp>

#include "host/geom.h"

class INode;

namespace Quarvex {

// Whether the node's object reference (not one reached through modifiers) is
// a bomb: the Bomb object, or the helper class treated alike.
bool IsBombNode(INode* node);

// For a body at position (scene units) at the absolute frame, with the
// world's sub-steps per frame: writes linear and angular (x, y, z, 0) when the
// bomb pushes, else leaves them. Chaos and spin draw from the host runtime's
// rand, chaos first. A body at the blast centre, or on a cylindrical bomb's
// axis, has no direction and gets no linear push.
void ComputeBombImpulse(float frame, INode* bomb, int subSteps, const Point3& position, glm::vec4& linear,
                        glm::vec4& angular);

}  // namespace Quarvex
