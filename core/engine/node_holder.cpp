#include "engine/node_holder.h"

#include "engine/matrix_convert.h"

namespace Quarvex::Shatter {

// Scene nodes cannot be evaluated yet: every node is held as kind none, so it
// contributes nothing (see kClassifiesNodes).
NodeHolder::NodeHolder(INode* n) : kind(kNone), node(n) {}

QVMatrix4 NodeHolder::getTransform(TimeValue) const { return QVMatrix4(true); }

}  // namespace Quarvex::Shatter
