// Creating a world object in a viewport: press where it stands, drag to
// its size, release. The node gets a random wire colour.
#include "common/drag_create.h"
#include "panel/rigid_param_ids.h"
#include "world_object/qv_bullet_obj.h"

namespace {

DragCreateOf<QV_BULLET_OBJ> g_createCallBack(DragSize{kWorldSize, 0.0f, WireColour::Random});

}  // namespace

CreateMouseCallBack* QV_BULLET_OBJ::GetCreateMouseCallBack() {
  g_createCallBack.SetObj(this);
  return &g_createCallBack;
}
