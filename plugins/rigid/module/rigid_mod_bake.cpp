// Bake to objects. Until the bake itself is built the button makes no
// objects and never deletes the source.
#include "host/node.h"
#include "qv_rigid_mod.h"

bool QV_RIGID_MOD::BakeLiveBodies(INodeTab&) { return false; }
bool QV_RIGID_MOD::BakePendingBodies(INodeTab&) { return false; }
