// Affine decomposition M = T F R U K U^T of a 4 x 4 matrix, after Shoemake's
// polar matrix decomposition: a polar split M = Q S by Higham's scaled Newton
// iteration (with reflector-based fallbacks for rank-deficient matrices), a
// Jacobi eigen-decomposition of the stretch S, and the "snuggling" of the
// stretch rotation that picks, among the axis permutations, the quaternion
// closest to the identity.
#include <cmath>

#include "math/qvmatrix4.h"

namespace Quarvex {
namespace {

using HMatrix = float[4][4];

struct Quat {
  float x, y, z, w;
};

enum { X = 0, Y = 1, Z = 2, W = 3 };

constexpr double kSqrtHalf = 0.7071067811865475244;
// Convergence of the polar iteration, relative to the one-norm.
constexpr float kTolerance = 1.0e-6f;
// The iteration converges quadratically; this bound only guards against a
// matrix of non-finite elements.
constexpr int kMaxPolarIterations = 100;

Quat makeQuat(double x, double y, double z, double w) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z), static_cast<float>(w)};
}

Quat mul(const Quat& l, const Quat& r) {
  Quat q;
  q.w = l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z;
  q.x = l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y;
  q.y = l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z;
  q.z = l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x;
  return q;
}

Quat conj(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }

void setIdentity(HMatrix m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) m[i][j] = i == j ? 1.0f : 0.0f;
}

void copy3(HMatrix dst, const HMatrix src) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dst[i][j] = src[i][j];
}

void transpose3(HMatrix dst, const HMatrix src) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) dst[i][j] = src[j][i];
}

// Clears row and column 3 and sets [3][3] to 1.
void pad(HMatrix m) {
  for (int i = 0; i < 3; ++i) m[i][3] = m[3][i] = 0.0f;
  m[3][3] = 1.0f;
}

void mult3(const HMatrix a, const HMatrix b, HMatrix out) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
}

void cross(const float* a, const float* b, float* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

float dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void adjointTranspose(const HMatrix m, HMatrix out) {
  cross(m[1], m[2], out[0]);
  cross(m[2], m[0], out[1]);
  cross(m[0], m[1], out[2]);
}

// Largest absolute row sum (tpose false) or column sum (tpose true).
float matNorm(const HMatrix m, bool tpose) {
  float max = 0.0f;
  for (int i = 0; i < 3; ++i) {
    const float sum = tpose ? std::fabs(m[0][i]) + std::fabs(m[1][i]) + std::fabs(m[2][i])
                            : std::fabs(m[i][0]) + std::fabs(m[i][1]) + std::fabs(m[i][2]);
    if (max < sum) max = sum;
  }
  return max;
}
float normInf(const HMatrix m) { return matNorm(m, false); }
float normOne(const HMatrix m) { return matNorm(m, true); }

// Column of the element of largest magnitude, -1 for a zero matrix.
int findMaxCol(const HMatrix m) {
  float max = 0.0f;
  int col = -1;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      const float a = std::fabs(m[i][j]);
      if (a > max) {
        max = a;
        col = j;
      }
    }
  return col;
}

// Householder vector u that reflects v onto the z axis.
void makeReflector(const float* v, float* u) {
  float s = std::sqrt(dot3(v, v));
  u[0] = v[0];
  u[1] = v[1];
  u[2] = v[2] + (v[2] < 0.0f ? -s : s);
  s = std::sqrt(2.0f / dot3(u, u));
  u[0] *= s;
  u[1] *= s;
  u[2] *= s;
}

void reflectCols(HMatrix m, const float* u) {
  for (int i = 0; i < 3; ++i) {
    const float s = u[0] * m[0][i] + u[1] * m[1][i] + u[2] * m[2][i];
    for (int j = 0; j < 3; ++j) m[j][i] -= u[j] * s;
  }
}

void reflectRows(HMatrix m, const float* u) {
  for (int i = 0; i < 3; ++i) {
    const float s = dot3(u, m[i]);
    for (int j = 0; j < 3; ++j) m[i][j] -= u[j] * s;
  }
}

// Orthogonal factor of a matrix of rank 1 (or 0).
void doRank1(HMatrix m, HMatrix q) {
  setIdentity(q);
  const int col = findMaxCol(m);
  if (col < 0) return;
  float v1[3] = {m[0][col], m[1][col], m[2][col]};
  makeReflector(v1, v1);
  reflectCols(m, v1);
  float v2[3] = {m[2][0], m[2][1], m[2][2]};
  makeReflector(v2, v2);
  reflectRows(m, v2);
  if (m[2][2] < 0.0f) q[2][2] = -1.0f;
  reflectCols(q, v1);
  reflectRows(q, v2);
}

// Orthogonal factor of a matrix of rank 2 (falls back to rank 1).
void doRank2(HMatrix m, const HMatrix madjT, HMatrix q) {
  const int col = findMaxCol(madjT);
  if (col < 0) {
    doRank1(m, q);
    return;
  }
  float v1[3] = {madjT[0][col], madjT[1][col], madjT[2][col]};
  makeReflector(v1, v1);
  reflectCols(m, v1);
  float v2[3];
  cross(m[0], m[1], v2);
  makeReflector(v2, v2);
  reflectRows(m, v2);
  const float w = m[0][0], x = m[0][1], y = m[1][0], z = m[1][1];
  float c, s, d;
  setIdentity(q);
  if (w * z > x * y) {
    c = z + w;
    s = y - x;
    d = std::sqrt(c * c + s * s);
    c /= d;
    s /= d;
    q[0][0] = q[1][1] = c;
    q[1][0] = s;
    q[0][1] = -s;
  } else {
    c = z - w;
    s = y + x;
    d = std::sqrt(c * c + s * s);
    c /= d;
    s /= d;
    q[1][1] = c;
    q[0][0] = -c;
    q[0][1] = q[1][0] = s;
  }
  reflectCols(q, v1);
  reflectRows(q, v2);
}

// M = Q S with Q orthogonal and S symmetric positive semi-definite; returns
// the determinant of the last iterate (its sign is that of det M).
float polarDecomp(const HMatrix m, HMatrix q, HMatrix s) {
  HMatrix mk, madjTk, ek;
  transpose3(mk, m);
  float mOne = normOne(mk), mInf = normInf(mk);
  float det = 0.0f;
  for (int iteration = 0; iteration < kMaxPolarIterations; ++iteration) {
    adjointTranspose(mk, madjTk);
    det = dot3(mk[0], madjTk[0]);
    if (det == 0.0f) {
      HMatrix work, qk;
      copy3(work, mk);
      doRank2(work, madjTk, qk);
      copy3(mk, qk);
      break;
    }
    const float madjTOne = normOne(madjTk), madjTInf = normInf(madjTk);
    const float gamma = std::sqrt(std::sqrt((madjTOne * madjTInf) / (mOne * mInf)) / std::fabs(det));
    const float g1 = gamma * 0.5f;
    const float g2 = 0.5f / (gamma * det);
    copy3(ek, mk);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mk[i][j] = g1 * mk[i][j] + g2 * madjTk[i][j];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) ek[i][j] -= mk[i][j];
    const float eOne = normOne(ek);
    mOne = normOne(mk);
    mInf = normInf(mk);
    if (!(eOne > mOne * kTolerance)) break;
  }
  transpose3(q, mk);
  pad(q);
  mult3(mk, m, s);
  pad(s);
  for (int i = 0; i < 3; ++i)
    for (int j = i; j < 3; ++j) s[i][j] = s[j][i] = 0.5f * (s[i][j] + s[j][i]);
  return det;
}

// Eigenvalues of the symmetric S (returned) and its eigenvectors as the
// columns of U, by cyclic Jacobi rotations.
Point3 spectDecomp(const HMatrix s, HMatrix u) {
  static const int next[3] = {Y, Z, X};
  setIdentity(u);
  double diag[3] = {s[X][X], s[Y][Y], s[Z][Z]};
  double offD[3] = {s[Y][Z], s[Z][X], s[X][Y]};  // by the omitted index
  for (int sweep = 20; sweep > 0; --sweep) {
    const double sm = std::fabs(offD[X]) + std::fabs(offD[Y]) + std::fabs(offD[Z]);
    if (sm == 0.0) break;
    for (int i = Z; i >= X; --i) {
      const int p = next[i];
      const int q = next[p];
      const double fabsOffDi = std::fabs(offD[i]);
      const double g = 100.0 * fabsOffDi;
      if (fabsOffDi > 0.0) {
        const double h = diag[q] - diag[p];
        const double fabsh = std::fabs(h);
        double t;
        if (fabsh + g == fabsh) {
          t = offD[i] / h;
        } else {
          const double theta = 0.5 * h / offD[i];
          t = 1.0 / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
          if (theta < 0.0) t = -t;
        }
        const double c = 1.0 / std::sqrt(t * t + 1.0);
        const double sn = t * c;
        const double tau = sn / (c + 1.0);
        const double ta = t * offD[i];
        offD[i] = 0.0;
        diag[p] -= ta;
        diag[q] += ta;
        const double offDq = offD[q];
        offD[q] -= sn * (offD[p] + tau * offD[q]);
        offD[p] += sn * (offDq - tau * offD[p]);
        for (int j = Z; j >= X; --j) {
          const double a = u[j][p];
          const double b = u[j][q];
          u[j][p] = static_cast<float>(u[j][p] - sn * (b + tau * a));
          u[j][q] = static_cast<float>(u[j][q] + sn * (a - tau * b));
        }
      }
    }
  }
  return Point3(static_cast<float>(diag[X]), static_cast<float>(diag[Y]), static_cast<float>(diag[Z]));
}

// Quaternion of the rotation matrix m (column-vector form).
Quat quatFromMatrix(const HMatrix m) {
  Quat q;
  const double tr = double(m[X][X]) + m[Y][Y] + m[Z][Z];
  if (tr >= 0.0) {
    double s = std::sqrt(tr + m[W][W]);
    q.w = static_cast<float>(s * 0.5);
    s = 0.5 / s;
    q.x = static_cast<float>((m[Z][Y] - m[Y][Z]) * s);
    q.y = static_cast<float>((m[X][Z] - m[Z][X]) * s);
    q.z = static_cast<float>((m[Y][X] - m[X][Y]) * s);
    return q;
  }
  int h = X;
  if (m[Y][Y] > m[X][X]) h = Y;
  if (m[Z][Z] > m[h][h]) h = Z;
  // Cyclic (i, j, k) starting at the largest diagonal element.
  const int i = h, j = (h + 1) % 3, k = (h + 2) % 3;
  double s = std::sqrt((m[i][i] - (double(m[j][j]) + m[k][k])) + m[W][W]);
  float out[3];
  out[i] = static_cast<float>(s * 0.5);
  s = 0.5 / s;
  out[j] = static_cast<float>((m[i][j] + m[j][i]) * s);
  out[k] = static_cast<float>((m[k][i] + m[i][k]) * s);
  q.w = static_cast<float>((m[k][j] - m[j][k]) * s);
  q.x = out[0];
  q.y = out[1];
  q.z = out[2];
  return q;
}

inline void swapK(float* a, int i, int j) {
  a[3] = a[i];
  a[i] = a[j];
  a[j] = a[3];
}
inline void cycleK(float* a, bool p) {
  if (p) {
    a[3] = a[0];
    a[0] = a[1];
    a[1] = a[2];
    a[2] = a[3];
  } else {
    a[3] = a[2];
    a[2] = a[1];
    a[1] = a[0];
    a[0] = a[3];
  }
}
inline double sgn(bool negative, double v) { return negative ? -v : v; }

// Among the rotations that permute the stretch axes, the one that brings the
// stretch rotation q closest to the identity; permutes k to match.
Quat snuggle(Quat q, Point3& k) {
  Quat p;
  float ka[4] = {k.x, k.y, k.z, 0.0f};
  int turn = -1;
  if (ka[X] == ka[Y]) {
    turn = ka[X] == ka[Z] ? W : Z;
  } else {
    if (ka[X] == ka[Z])
      turn = Y;
    else if (ka[Y] == ka[Z])
      turn = X;
  }
  if (turn >= 0) {
    // Two or three equal factors: any rotation about the shared axis will do.
    const Quat qxtoz = makeQuat(0.0, kSqrtHalf, 0.0, kSqrtHalf);
    const Quat qytoz = makeQuat(kSqrtHalf, 0.0, 0.0, kSqrtHalf);
    const Quat qppmm = makeQuat(0.5, 0.5, -0.5, -0.5);
    const Quat qpppp = makeQuat(0.5, 0.5, 0.5, 0.5);
    const Quat qmpmm = makeQuat(-0.5, 0.5, -0.5, -0.5);
    const Quat qpppm = makeQuat(0.5, 0.5, 0.5, -0.5);
    const Quat q0001 = makeQuat(0.0, 0.0, 0.0, 1.0);
    const Quat q1000 = makeQuat(1.0, 0.0, 0.0, 0.0);
    Quat qtoz;
    switch (turn) {
      default:
        return conj(q);
      case X:
        q = mul(q, qtoz = qxtoz);
        swapK(ka, X, Z);
        break;
      case Y:
        q = mul(q, qtoz = qytoz);
        swapK(ka, Y, Z);
        break;
      case Z:
        qtoz = q0001;
        break;
    }
    q = conj(q);
    double mag[3];
    bool neg[3];
    mag[0] = double(q.z) * q.z + double(q.w) * q.w - 0.5;
    mag[1] = double(q.x) * q.z - double(q.y) * q.w;
    mag[2] = double(q.y) * q.z + double(q.x) * q.w;
    for (int i = 0; i < 3; ++i) {
      neg[i] = mag[i] < 0.0;
      if (neg[i]) mag[i] = -mag[i];
    }
    int win;
    if (mag[0] > mag[1])
      win = mag[0] > mag[2] ? 0 : 2;
    else
      win = mag[1] > mag[2] ? 1 : 2;
    switch (win) {
      case 0:
        p = neg[0] ? q1000 : q0001;
        break;
      case 1:
        p = neg[1] ? qppmm : qpppp;
        cycleK(ka, false);
        break;
      default:
        p = neg[2] ? qmpmm : qpppm;
        cycleK(ka, true);
        break;
    }
    const Quat qp = mul(q, p);
    const double t = std::sqrt(mag[win] + 0.5);
    p = mul(p, makeQuat(0.0, 0.0, -qp.z / t, qp.w / t));
    p = mul(qtoz, conj(p));
  } else {
    float qa[4] = {q.x, q.y, q.z, q.w};
    float pa[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    bool neg[4];
    bool par = false;
    for (int i = 0; i < 4; ++i) {
      neg[i] = qa[i] < 0.0f;
      if (neg[i]) qa[i] = -qa[i];
      par ^= neg[i];
    }
    // The two largest components, indices in hi and lo.
    int lo = qa[0] > qa[1] ? 0 : 1;
    int hi = qa[2] > qa[3] ? 2 : 3;
    if (qa[lo] > qa[hi]) {
      if (qa[lo ^ 1] > qa[hi]) {
        hi = lo;
        lo ^= 1;
      } else {
        std::swap(hi, lo);
      }
    } else {
      if (qa[hi ^ 1] > qa[lo]) lo = hi ^ 1;
    }
    const double all = (double(qa[0]) + qa[1] + qa[2] + qa[3]) * 0.5;
    const double two = (double(qa[hi]) + qa[lo]) * kSqrtHalf;
    const double big = qa[hi];
    if (all > two) {
      if (all > big) {
        for (int i = 0; i < 4; ++i) pa[i] = static_cast<float>(sgn(neg[i], 0.5));
        cycleK(ka, par);
      } else {
        pa[hi] = static_cast<float>(sgn(neg[hi], 1.0));
      }
    } else {
      if (two > big) {
        pa[hi] = static_cast<float>(sgn(neg[hi], kSqrtHalf));
        pa[lo] = static_cast<float>(sgn(neg[lo], kSqrtHalf));
        if (lo > hi) std::swap(hi, lo);
        if (hi == W) {
          static const int nextAxis[3] = {1, 2, 0};
          hi = nextAxis[lo];
          lo = 3 - hi - lo;
        }
        swapK(ka, hi, lo);
      } else {
        pa[hi] = static_cast<float>(sgn(neg[hi], 1.0));
      }
    }
    p = {-pa[0], -pa[1], -pa[2], pa[3]};
  }
  k = Point3(ka[X], ka[Y], ka[Z]);
  return p;
}

// The same rotation with w >= 0: QVQuat::toMatrix reads its angle from asin,
// which only covers that half.
void setWithPositiveW(QVQuat& out, const Quat& q) {
  if (q.w < 0.0f)
    out.set(-q.x, -q.y, -q.z, -q.w);
  else
    out.set(q.x, q.y, q.z, q.w);
}

}  // namespace

void QVMatrix4::decompose(QVAffineParts& out) const {
  HMatrix a;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) a[i][j] = m_(i, j);
  // Points are row vectors here, so the translation is row 3.
  out.t = Point3(a[3][0], a[3][1], a[3][2]);
  HMatrix q, s, u;
  const float det = polarDecomp(a, q, s);
  if (det < 0.0f) {
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) q[i][j] = -q[i][j];
    out.f = -1.0f;
  } else {
    out.f = 1.0f;
  }
  const Quat rotation = quatFromMatrix(q);
  Point3 k = spectDecomp(s, u);
  Quat stretch = quatFromMatrix(u);
  const Quat p = snuggle(stretch, k);
  stretch = mul(stretch, p);
  out.k = k;
  setWithPositiveW(out.q, rotation);
  setWithPositiveW(out.u, stretch);
}

}  // namespace Quarvex
