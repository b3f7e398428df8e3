/*
 * Sizes a new cache object's icon from two snapped points. The first stays in the shared callback
 * between calls, so obj must point at the object being created before the host calls proc.
 */
#include "object/cache_create.h"

#include "host/viewexp.h"
#include "object/cache_object.h"
#include "object/cache_params.h"

namespace QuarvexTools {

int qvCache_objCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (msg == MOUSE_ABORT) return CREATE_ABORT;
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  if (!vpt || !obj) return CREATE_CONTINUE;
  if (point == 0) {
    obj->suspendSnap = TRUE;
    p0 = vpt->SnapPoint(m, m, nullptr, 0);
    mat.SetTrans(p0);
    return CREATE_CONTINUE;
  }
  if (point == 1) {
    p1 = vpt->SnapPoint(m, m, nullptr, 0);
    size = 2.0f * Length(p1 - p0);
    // Written on moves as well as on the click, so the icon grows during the drag; a distance of 3
    // units stores 6.
    if (obj->pblock2) obj->pblock2->SetValue(kIconSize, 0, size);
    if (msg == MOUSE_POINT) {
      obj->suspendSnap = FALSE;
      return CREATE_STOP;
    }
  }
  return CREATE_CONTINUE;
}

qvCache_objCreateCallBack& CacheCreateCallBack() {
  static qvCache_objCreateCallBack callback;
  return callback;
}

}  // namespace QuarvexTools
