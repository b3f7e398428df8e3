/*
 * Defines one mouse-creation callback, built on first use and shared by every later caller.
 */
#include "connectivity_object/connectivity_create.h"

#include "connectivity_object/qv_connectivity_obj.h"
#include "panel/rigid_param_ids.h"

DragCreateOf<QV_CONNECTIVITY_OBJ>& ConnectivityCreateCallBack() {
  static DragCreateOf<QV_CONNECTIVITY_OBJ> cb(DragSize{kConnSize, 0.0f, WireColour::Black});
  return cb;
}
