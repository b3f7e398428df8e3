/*
 * Hands out one drag callback, built on the first call and tied to kConnSize.
 */
#include "connectivity_create.h"

#include "qv_connectivity_obj.h"
#include "rigid_param_ids.h"

DragCreateOf<QV_CONNECTIVITY_OBJ>& ConnectivityCreateCallBack() {
  static DragCreateOf<QV_CONNECTIVITY_OBJ> cb(DragSize{kConnSize, 0.0f, WireColour::Black});
  return cb;
}
