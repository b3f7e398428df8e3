/*
 * Compares two meshes index by index and reports only the first difference, so the same geometry
 * stored in another order counts as different.
 */
#include "support/serial_parallel.h"

namespace qvtest {

::testing::AssertionResult sameMesh(const Quarvex::QVMesh& a, const Quarvex::QVMesh& b, bool withFaceFlags) {
  // Both counts must match before the loops below, which index b up to a's size.
  if (a.verts.size() != b.verts.size())
    return ::testing::AssertionFailure() << "vertex counts " << a.verts.size() << " and " << b.verts.size();
  if (a.faces.size() != b.faces.size())
    return ::testing::AssertionFailure() << "face counts " << a.faces.size() << " and " << b.faces.size();
  for (std::size_t i = 0; i < a.verts.size(); ++i)
    if (!(a.verts[i].pos == b.verts[i].pos)) return ::testing::AssertionFailure() << "vertex " << i << " moved";
  for (std::size_t i = 0; i < a.faces.size(); ++i) {
    if (a.faces[i].v != b.faces[i].v) return ::testing::AssertionFailure() << "face " << i << " has other corners";
    // Flags count only on request; a face differing in both is reported for its corners.
    if (withFaceFlags && a.faces[i].flags != b.faces[i].flags)
      return ::testing::AssertionFailure() << "face " << i << " has other flags";
  }
  return ::testing::AssertionSuccess();
}

}  // namespace qvtest
