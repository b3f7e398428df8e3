// Utils.blendMatrices.
#include "interfaces/matrix_blend.h"

#include "host/decomp.h"
#include "host/mxs_value.h"
#include "host/quat.h"
#include "interfaces/mxs_interfaces.h"

namespace Kzt::Max {

Matrix3 BlendMatrices(const Matrix3& m1, const Matrix3& m2, float blend) {
  const float w = blend;
  AffineParts a, b;
  decomp_affine(m1, &a);
  decomp_affine(m2, &b);
  const Point3 t = a.t * (1.0f - w) + b.t * w;
  Quat q2 = b.q;
  // A quaternion and its negative are the same rotation; choosing the sign nearer to a.q keeps
  // Slerp off the long way round.
  q2.MakeClosest(a.q);
  const Quat q = Slerp(a.q, q2, w);
  Quat u2 = b.u;
  u2.MakeClosest(a.u);
  const Quat u = Slerp(a.u, u2, w);
  const Point3 k = a.k * (1.0f - w) + b.k * w;
  // A blended sign would pass through 0 and collapse the matrix.
  const float f = w <= 0.5f ? a.f : b.f;
  const Matrix3 stretch = u.ToMatrix();
  // Row vectors apply from left to right: into the stretch axes, scale, back out, rotate, mirror,
  // move. Changing the order would no longer undo decomp_affine.
  return Inverse(stretch) * ScaleMatrix(k) * stretch * q.ToMatrix() * ScaleMatrix(Point3(f, f, f)) *
         TransMatrix(t);
}

Value* QVMxs_Utils::blendMatrices(Matrix3& m1, Matrix3& m2, float blend) {
  return new Matrix3Value(BlendMatrices(m1, m2, blend));
}

}  // namespace Kzt::Max
