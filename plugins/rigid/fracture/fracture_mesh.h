#pragma once
// One fracture of a piece mesh by a short-lived engine of the core library,
// for demolition into fragments.
#include <glm/vec3.hpp>

#include "simulation/mesh_record.h"

namespace Quarvex {

// Voronoi fracture of mesh into fragmentCount cells with the engine's
// defaults, the new faces of materialId, the centre gizmo moved by offset.
// True when mesh now holds the fragments. Any failure of the engine (its
// creation included), or a result without new faces, gives false and a mesh
// without faces or vertices; the engine is always freed.
// Whatever the engine throws is said on the listener (see SayWhyNoFragments).
bool FractureMesh(QV_BT_Mesh& mesh, int fragmentCount, float bias, int materialId, const glm::vec3& offset);

// One line on the listener: "Demolition: a piece made no fragments: " and
// why; the same line again in a row is not repeated.
void SayWhyNoFragments(const char* why);

}  // namespace Quarvex
