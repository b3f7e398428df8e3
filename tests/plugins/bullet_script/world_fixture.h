#pragma once
// Worlds and bodies for the script-world tests: a world of its own per test,
// boxes placed by their centre in the world's axes.
#include <gtest/gtest.h>

#include "world/script_world.h"

namespace qvtest {

// Object rows: identity axes scaled by s, translation t.
Quarvex::ObjectRows Rows(const btVector3& t, const btVector3& s = btVector3(1, 1, 1));

// A box of the given half extents centred at centre, as a box-shaped body.
void AddBoxBody(Quarvex::ScriptWorld& world, Quarvex::NodeHandle h, Quarvex::BodyType type, const btVector3& centre,
                const btVector3& half);

// The eight corners and twelve triangles of a box, wound outward.
void BoxMesh(const btVector3& min, const btVector3& max, std::vector<float>& vertices, std::vector<int>& indices);

// Steps the world n times by dt (one sub-step each).
void StepWorld(Quarvex::ScriptWorld& world, int n, float dt = 1.0f / 30.0f);

}  // namespace qvtest
