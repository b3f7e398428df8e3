#pragma once
// Affine decomposition of a host transform into translation, rotation,
// stretch and sign, for blending transforms part by part.
//
// The parts rebuild the matrix, in row-vector order, as
//   Inverse(u) * ScaleMatrix(k) * u * q * ScaleMatrix(f, f, f) * TransMatrix(t)
// with quaternion matrices from Quat::MakeMatrix: the stretch k acts along
// the axes of the rotation u, then the rotation q, the sign f and the
// translation t follow.
//
// The core library decomposes its own 4 x 4 transforms with a routine of its
// own (the same rotation, the stretch on the other side): the host stays free
// of the core, and the core's results do not depend on the host's routine. A
// core test holds the two against each other.
#include "host/geom.h"
#include "host/matrix3.h"
#include "host/quat.h"

struct AffineParts {
  Point3 t;  // translation
  Quat q;    // essential rotation
  Quat u;    // stretch rotation
  Point3 k;  // stretch factors, >= 0
  float f = 1.0f;  // sign of the determinant: +1 or -1
};

// Decomposes A (polar decomposition by singular values). The stretch frame
// is chosen closest to the identity, so a plain axis scale gives u = identity
// and k = the three scales in x, y, z order. A singular A gives zero stretch
// factors along its collapsed axes and f = +1.
void decomp_affine(const Matrix3& A, AffineParts* parts);
