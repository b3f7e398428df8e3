// The build: a chain of stages, each starting from a cached copy of the
// previous stage's mesh, rerun only where the dirty mask says.
#include "host/interface.h"
#include "host/paramblock.h"
#include "object/qvTrace_obj.h"
#include "object/trace_param_ids.h"

void qvTrace_obj::BuildMesh(TimeValue t) {
  ivalid = FOREVER;
  AccumulateParamValidity(kWidth, t, ParamKind::Float, ivalid);
  AccumulateParamValidity(kLength, t, ParamKind::Float, ivalid);
  BuildPlaceholderPlane(t);
}

Interval qvTrace_obj::ObjectValidity(TimeValue t) {
  UpdateMesh(t);
  return ivalid;
}

void qvTrace_obj::ReloadAndUpdate() {
  forceUpdate = true;
  const TimeValue t = GetCOREInterface()->GetTime();
  ivalid.SetEmpty();
  dirtyMask = kDirtyAll;
  previous.shellMask = 0;
  previous.selectMask = 0;
  UpdateMesh(t);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  GetCOREInterface()->RedrawViews(t, REDRAW_NORMAL);
  forceUpdate = false;
}

int qvTrace_obj::Changed(ULONG) {
  ReloadAndUpdate();
  return 1;
}

int qvTrace_obj::InteriorBorderChains(std::vector<BorderChain>& chains) const {
  chains.clear();
  const Mesh* m = StageMesh(TraceStageMesh::Optimize);
  return m ? ExtractBorderChains(*m, chains) : 0;
}
