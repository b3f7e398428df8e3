#pragma once
// Helpers of the Rigid modifier's bake to keyed scene objects, shared by the
// bake of live bodies and the bake of pending body records.
#include <vector>

#include <glm/mat4x4.hpp>

#include "host/matrix3.h"
#include "simulation/body.h"
#include "simulation/mesh_controller.h"

// Rows 0 to 3 of the result are the first three entries of columns 0 to 3.
Matrix3 Mat4ToMatrix3(const glm::mat4& m);

// Whether the body is gone at frame offset n: before its life with a state
// before it that is not present, or from its life end with a state after it
// that is not present.
bool BodyGoneAt(const Quarvex::QV_BT_Body_Data& body, float n);

// The kind of the bodies that replaced the body: -1 when it never was
// replaced, 1 when new fragments (or the captured mesh) replaced it, 0 when
// pieces of itself did.
int BodyEndKind(const Quarvex::QV_BT_Body_Data& body);

// The body whose track places body at n: the walk to the parent goes on
// while the current body has a parent, n is before its life end and it is
// gone at n. parents[i] is the index of body i's parent (-1 for none); the
// walk stops at an index outside the list or at a body it passed already.
int PlacingBody(const std::vector<const Quarvex::QV_BT_Body_Data*>& bodies, const std::vector<int>& parents,
                int body, float n);

// The faces of a pending record: those of every piece of the compound at
// its own index, piece after piece.
std::vector<int> PendingBodyFaceIds(const Quarvex::QV_BT_Body_Data& record,
                                    const std::vector<std::vector<int>>& compounds,
                                    const std::vector<Quarvex::QV_BT_PendingPiece>& shapes);
