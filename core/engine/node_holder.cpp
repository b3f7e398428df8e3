#include "engine/node_holder.h"

#include "engine/matrix_convert.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"

namespace Quarvex::Shatter {

// Classes a node's object may convert to, tested in this order: the generic
// mesh class, the triangle mesh, the poly mesh and the patch object.
static const Class_ID kMeshClasses[] = {Class_ID(16, 0), Class_ID(9, 0), Class_ID(0x5d21369a, 0),
                                        Class_ID(0x1030, 0)};

NodeHolder::NodeHolder(INode* n) : kind(kNone), node(n) {
  if (n == nullptr) return;
  Object* obj = n->EvalWorldState(GetCOREInterface()->GetTime()).obj;
  if (obj == nullptr) return;
  if (obj->IsShapeObject()) {
    kind = kShape;
  } else if (obj->IsParticleSystem()) {
    kind = kParticles;
  } else {
    for (const Class_ID& id : kMeshClasses) {
      if (obj->CanConvertToType(id)) {
        kind = kMesh;
        break;
      }
    }
  }
}

QVMatrix4 NodeHolder::getTransform(TimeValue t) const {
  if (!isSet()) return QVMatrix4(true);
  return matrixFromHost(node->GetObjectTM(t));
}

}  // namespace Quarvex::Shatter
