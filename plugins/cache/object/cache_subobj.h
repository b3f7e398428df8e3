#pragma once
// The command modes of the cache object's sub-object levels: the box
// selection mode of "Elements" and the gizmo's move, rotate, scale and
// squash modes of "Gizmo". Made when the object's editing begins, deleted
// when it ends; one object is edited at a time.
#include "common/gizmo_command_modes.h"
#include "host/cmdmode.h"

namespace QuarvexTools {

class qvCacheCommandModes {
 public:
  qvCacheCommandModes() = default;
  qvCacheCommandModes(const qvCacheCommandModes&) = delete;
  qvCacheCommandModes& operator=(const qvCacheCommandModes&) = delete;

  void Begin(BaseObject* obj, IObjParam* ip);
  void End(IObjParam* ip);
  // The modes of level 1 (select only) and level 2 (no select); all null
  // outside an edit.
  XFormModes Elements() const;
  XFormModes Gizmo() const { return gizmo_.Modes(); }

 private:
  GizmoCommandModes gizmo_;
  SelectModBoxCMode* select_ = nullptr;
};

qvCacheCommandModes& CacheCommandModes();

}  // namespace QuarvexTools
