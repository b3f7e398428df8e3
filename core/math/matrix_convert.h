#pragma once
// Host transforms as the engine keeps them: rows 0-3 of the Matrix3 become
// rows 0-3 of the 4x4, whose column 3 is (0, 0, 0, 1).
#include "host/matrix3.h"
#include "math/qvmatrix4.h"

namespace Quarvex::Shatter {

inline QVMatrix4 matrixFromHost(const Matrix3& m) {
  QVMatrix4 out(true);
  for (int r = 0; r < 4; ++r) {
    const Point3 row = m.GetRow(r);
    for (int c = 0; c < 3; ++c) out(r, c) = row[c];
  }
  return out;
}

}  // namespace Quarvex::Shatter
