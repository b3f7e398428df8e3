// The two kinships removeRedundantVerts is usually called with, by flag.
#include "mesh/qvmesh.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex {

void QVMesh::removeRedundantVerts(int first, float lenTol, float planeTol, bool all, bool bySmGroup) {
  if (bySmGroup)
    removeRedundantVerts(first, lenTol, planeTol, all, QVSmGroupKinship());
  else
    removeRedundantVerts(first, lenTol, planeTol, all, Shatter::QVShatterFaceKinship());
}

}  // namespace Quarvex
