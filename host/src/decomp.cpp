#include "host/decomp.h"

#include <Eigen/Dense>

#include <algorithm>
#include <array>

void decomp_affine(const Matrix3& A, AffineParts* parts) {
  Eigen::Matrix3d m;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m(i, j) = A[i][j];
  const double det = m.determinant();
  const double f = det < 0.0 ? -1.0 : 1.0;
  m *= f;

  // m = U S V^T: the stretch is U S U^T (applied first in row order) and the
  // rotation U V^T. Both U and V are kept proper rotations.
  Eigen::JacobiSVD<Eigen::Matrix3d> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
  Eigen::Matrix3d U = svd.matrixU(), V = svd.matrixV();
  Eigen::Vector3d s = svd.singularValues();
  if (U.determinant() < 0.0) {
    U.col(2) = -U.col(2);
    V.col(2) = -V.col(2);
  }
  const Eigen::Matrix3d Q = U * V.transpose();

  // The stretch rotation's rows are U's columns. Any order and signs of them
  // (with the factors in step) give the same stretch; take the proper one
  // closest to the identity.
  std::array<int, 3> perm = {0, 1, 2};
  Eigen::Matrix3d best = U.transpose();
  Eigen::Vector3d bestK = s;
  double bestTrace = -1e300;
  do {
    for (int signs = 0; signs < 8; ++signs) {
      Eigen::Matrix3d R;
      Eigen::Vector3d k;
      for (int i = 0; i < 3; ++i) {
        R.row(i) = U.col(perm[i]).transpose() * ((signs >> i) & 1 ? -1.0 : 1.0);
        k(i) = s(perm[i]);
      }
      if (R.determinant() < 0.0) continue;
      const double tr = R.trace();
      if (tr > bestTrace + 1e-12) {
        bestTrace = tr;
        best = R;
        bestK = k;
      }
    }
  } while (std::next_permutation(perm.begin(), perm.end()));

  Matrix3 qm, um;
  for (int i = 0; i < 3; ++i) {
    qm.SetRow(i, Point3(Q(i, 0), Q(i, 1), Q(i, 2)));
    um.SetRow(i, Point3(best(i, 0), best(i, 1), best(i, 2)));
  }
  parts->t = A.GetTrans();
  parts->q = QuatFromMatrix(qm);
  parts->u = QuatFromMatrix(um);
  parts->k = Point3(bestK(0), bestK(1), bestK(2));
  parts->f = static_cast<float>(f);
}
