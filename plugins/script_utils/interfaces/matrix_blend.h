#pragma once
// Blending of two transforms by their affine parts: translation, stretch
// and scale linearly, the rotations along the short arc.
#include "host/matrix3.h"

namespace Kzt::Max {

// m1 at blend 0, m2 at 1; blend is not clamped (the linear parts
// extrapolate). The determinant's sign is taken from the nearer input, so
// a mirrored and a plain transform blend to an invertible one.
Matrix3 BlendMatrices(const Matrix3& m1, const Matrix3& m2, float blend);

}  // namespace Kzt::Max
