// Whether a point lies inside a closed mesh, by the crossing parity of rays.
#pragma once

#include "host/geom.h"

namespace Quarvex {
class QVMesh;
}

namespace Quarvex::Shatter {

// False outside the mesh's box (bounds inclusive) and for a mesh without a
// box. Otherwise two rays along (0, 0.6, 0.8) and (0.6, 0.8, 0) decide when
// their parities agree; a third along (0.6, 0, 0.8) settles a disagreement.
// tol is the merge distance of the hits. The mesh's box and triangle index
// must be built; nothing of the mesh changes, so workers may share it.
bool isPointInsideMesh(const Point3& p, const QVMesh& mesh, float tol);

}  // namespace Quarvex::Shatter
