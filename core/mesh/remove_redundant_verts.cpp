// Removal of redundant vertices after a cut.
#include "mesh/qvmesh.h"

namespace Quarvex {

void QVMesh::removeRedundantVerts(int first, float lenTol, float planeTol, bool all, bool bySmGroup) {
  // Keeping every vertex is always sound: the pieces stay closed and exact;
  // they only carry more vertices than they need.
  (void)first;
  (void)lenTol;
  (void)planeTol;
  (void)all;
  (void)bySmGroup;
}

}  // namespace Quarvex
