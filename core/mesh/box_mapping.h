// Box mapping: a mapping gizmo seen as six planar projections, one per face
// of the gizmo's box, in the order +X, -X, +Y, -Y, +Z, -Z.
#pragma once

#include <vector>

#include "host/geom.h"
#include "mesh/map_gizmo.h"
#include "math/qvmatrix4.h"

namespace Quarvex {

// The box face (0 to 5) serving a face with normal dir. dir is rewritten into
// the gizmo's space on the way; a zero dir counts as (0, 0, 1). Ties go to the
// lower axis.
int getBoxMapAxis(const QVMapGizmo& g, Point3& dir);

// Fills m (six matrices, each the identity on entry) with the inverse of
// (R_i * g.tm), R_i the rotation of box face i. Returns the result of the last
// inversion (false when the gizmo is singular; the matrices then stay as they
// were before inverting).
bool makeBoxMapMatrices(const QVMapGizmo& g, std::vector<QVMatrix4>& m);

}  // namespace Quarvex
