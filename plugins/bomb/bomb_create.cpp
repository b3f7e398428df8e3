#include "bomb_create.h"

#include "bomb_param_ids.h"
#include "qvBomb_obj.h"

DragCreateOf<qvBomb_obj>& BombCreateCallBack() {
  // The range reaches 20 units past the drag.
  static DragCreateOf<qvBomb_obj> cb(DragSize{kBombRange, 20.0f, WireColour::Random});
  return cb;
}
