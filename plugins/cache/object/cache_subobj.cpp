// The cache object's sub-object levels: the element selection of "Elements"
// and the trigger gizmo of "Gizmo", with the centres and axes the host's
// transform tools start from.
#include "object/cache_subobj.h"

#include "common/gizmo_cube.h"
#include "file/reader_registry.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/viewexp.h"
#include "object/cache_object.h"

namespace QuarvexTools {

// ------------------------------------------------------------------ modes

void qvCacheCommandModes::Begin(BaseObject* obj, IObjParam* ip) {
  // Ending first makes a second Begin replace the earlier selection mode instead of leaking it.
  End(ip);
  gizmo_.Begin(obj, ip);
  select_ = new SelectModBoxCMode(obj, ip);
}

void qvCacheCommandModes::End(IObjParam* ip) {
  gizmo_.End(ip);
  // A repeated End stops here, because the first one left select_ null.
  if (!select_) return;
  // The host has to let go of the mode before it is deleted, or it could go on using a freed
  // object. With a null ip only the deletion happens.
  if (ip) ip->DeleteMode(select_);
  delete select_;
  select_ = nullptr;
}

XFormModes qvCacheCommandModes::Elements() const {
  XFormModes modes;
  modes.select = select_;
  return modes;
}

qvCacheCommandModes& CacheCommandModes() {
  static qvCacheCommandModes modes;
  return modes;
}

// The host's level belongs to whichever object is being edited, so for another object the answer
// is 0.
int qvCache_obj::subObjectLevel() {
  Interface* ip = GetCOREInterface();
  return ip->GetCurEditObject() == this ? ip->GetSubObjectLevel() : 0;
}

void qvCache_obj::ActivateSubobjSel(int level, XFormModes& modes) {
  if (level == 1) modes = CacheCommandModes().Elements();
  if (level == 2) modes = CacheCommandModes().Gizmo();
  notifySubObjectChange();
}

// ------------------------------------------------------------------ element selection

void qvCache_obj::SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL) {
  // The undo record copies the set, so it has to be made before the loop changes it.
  holdSelection();
  // hitInfo carries the element index. Unless all is set, the loop ends after the first hit.
  for (HitRecord* h = hitRec; h; h = all ? h->Next() : nullptr) {
    const int i = static_cast<int>(h->hitInfo);
    if (selected)
      elementSelection.insert(i);
    else
      elementSelection.erase(i);
  }
  refreshSelection(true);
}

void qvCache_obj::SelectAll(int) {
  holdSelection();
  elementSelection.clear();
  qvCacheReader* r = qvCacheRegistry::readerOf(playback.get());
  // Without a readable cache the selection stays empty. The indices come in ascending order, so
  // inserting at the end is the right hint for the set.
  if (r && !r->hasError())
    for (int i = 0; i < r->getNumNodes(); ++i) elementSelection.insert(elementSelection.end(), i);
  refreshSelection(true);
}

void qvCache_obj::InvertSelection(int) {
  holdSelection();
  qvCacheReader* r = qvCacheRegistry::readerOf(playback.get());
  // Built only from indices the cache has, so stale ones drop out: {1, 7} with four elements
  // becomes {0, 2, 3}.
  std::set<int> inverted;
  if (r && !r->hasError())
    for (int i = 0; i < r->getNumNodes(); ++i)
      if (!elementSelection.count(i)) inverted.insert(inverted.end(), i);
  elementSelection.swap(inverted);
  refreshSelection(true);
}

// ------------------------------------------------------------------ gizmo

void qvCache_obj::Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL) {
  MoveGizmo(gizmoController, t, partm, tmAxis, val);
}

void qvCache_obj::Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin) {
  RotateGizmo(gizmoController, t, partm, tmAxis, val, localOrigin);
}

void qvCache_obj::Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin) {
  ScaleGizmo(gizmoController, t, partm, tmAxis, val, localOrigin);
}

// ------------------------------------------------------------------ centres and axes

bool qvCache_obj::selectedElementsCentre(TimeValue t, INode* node, Point3& centre) {
  qvCacheReader* r = elementReader(t);
  if (!r) return false;
  Point3 sum;
  int count = 0;
  for (int i : elementSelection) {
    // An element without a box is left out of both the sum and the count, so it does not pull the
    // average towards the origin.
    if (!elementBox(*r, i)) continue;
    sum += elementBoxMeshes[static_cast<std::size_t>(i)]->getBoundingBox().Center() * node->GetObjectTM(t);
    ++count;
  }
  // centre is written only when something was counted. The callers use the return value to tell an
  // empty selection from a centre at the origin.
  if (count > 0) centre = sum / static_cast<float>(count);
  return count > 0;
}

void qvCache_obj::GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext*) {
  if (!cb || !node) return;
  if (subObjectLevel() == 2) {
    ensureGizmoController();
    // The controller's value is in object space, and the node's object transform takes it to world
    // space.
    cb->Center(GizmoControllerValue(gizmoController, t).GetTrans() * node->GetObjectTM(t), 0);
    return;
  }
  Point3 centre;
  if (selectedElementsCentre(t, node, centre)) cb->Center(centre, 0);
}

void qvCache_obj::GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext*) {
  if (!cb || !node) return;
  if (subObjectLevel() == 2) {
    ensureGizmoController();
    cb->TM(GizmoControllerValue(gizmoController, t) * node->GetObjectTM(t), 0);
    return;
  }
  if (!elementReader(t)) return;
  Matrix3 tm = node->GetObjectTM(t);
  Point3 centre;
  // Only the position moves to the selection's centre; rotation and scale stay the node's. With no
  // usable selection the axis stays at the object's own origin, whereas GetSubObjectCenters then
  // reports no centre.
  if (selectedElementsCentre(t, node, centre)) tm.SetTrans(centre);
  cb->TM(tm, 0);
}

}  // namespace QuarvexTools
