#include "engine/node_holder.h"

#include "math/matrix_convert.h"
#include "host/class_id.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"

namespace Quarvex::Shatter {

namespace {

// The classes a mesh-like object is asked to convert to, in this order.
const Class_ID kMeshLikeClasses[] = {
    Class_ID(16, 0),          // generic triangle mesh
    Class_ID(9, 0),           // triangle mesh object
    Class_ID(0x5d21369a, 0),  // poly object
    Class_ID(0x1030, 0),      // patch object
};

int classify(INode* node) {
  if (node == nullptr) return NodeHolder::kNone;
  // The host's current time, not the engine's: the kind is fixed when set.
  Object* obj = node->EvalWorldState(GetCOREInterface()->GetTime()).obj;
  if (obj == nullptr) return NodeHolder::kNone;
  if (obj->SuperClassID() == SHAPE_CLASS_ID) return NodeHolder::kShape;
  if (obj->IsParticleSystem()) return NodeHolder::kParticles;
  for (const Class_ID& id : kMeshLikeClasses)
    if (obj->CanConvertToType(id)) return NodeHolder::kMesh;
  return NodeHolder::kNone;
}

}  // namespace

NodeHolder::NodeHolder(INode* n) : kind(classify(n)), node(n) {}

QVMatrix4 NodeHolder::getTransform(TimeValue t) const {
  if (!isSet()) return QVMatrix4(true);
  return matrixFromHost(node->GetObjectTM(t));
}

}  // namespace Quarvex::Shatter
