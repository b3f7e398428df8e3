/*
 * Ties the modifier to the host's reference, sub-animation and cloning systems. Its state hangs on
 * two pointers, the parameter block and the gizmo controller, which are set through
 * ReplaceReference so that the host tracks the dependency; SetReference only stores what the host
 * passes. The constructor creates both, and loading or cloning then puts others in their place.
 */
#include "modifier/QVClusterMod.h"

#include "host/control.h"
#include "host/triobj.h"
#include "modifier/clusters_classdesc.h"
#include "modifier/clusters_strings.h"

namespace Kzt::Max {

namespace {

constexpr int kRefBlock = 0;
constexpr int kRefGizmo = 1;
constexpr int kSubGizmo = 1;

}  // namespace

QVClusterMod::QVClusterMod(bool loading) : fitPending(!loading) {
  GetClustersParamBlockDesc();
  GetQVClustersModDesc()->MakeAutoParamBlocks(this);
  ReplaceReference(kRefGizmo, NewDefaultMatrix3Controller());
}

// The references are dropped here because the host clears them through this class's SetReference,
// which no longer answers once the base destructors run.
QVClusterMod::~QVClusterMod() { DeleteAllRefs(); }

void QVClusterMod::DeleteThis() { delete this; }

void QVClusterMod::GetClassName(MSTR& s, bool) const {
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  s = name ? name : L"";
}

SClass_ID QVClusterMod::SuperClassID() { return OSM_CLASS_ID; }
Class_ID QVClusterMod::ClassID() { return kClustersModClassID; }

const MCHAR* QVClusterMod::GetObjectName(bool) const {
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  return name ? name : L"";
}

int QVClusterMod::NumSubs() { return 2; }

Animatable* QVClusterMod::SubAnim(int i) {
  if (i == 0) return pblock;
  if (i == kSubGizmo) return gizmoControl;
  return nullptr;
}

MSTR QVClusterMod::SubAnimName(int i, bool) { return i == kSubGizmo ? MSTR(L"Gizmo") : MSTR(L""); }

int QVClusterMod::SubNumToRefNum(int subNum) { return subNum == kSubGizmo ? kRefGizmo : -1; }

BOOL QVClusterMod::AssignController(Animatable* control, int subAnim) {
  if (subAnim != kSubGizmo) return FALSE;
  auto* controller = dynamic_cast<Control*>(control);
  // A null or an object of another type is refused before the reference is touched, so the present
  // gizmo controller stays in place.
  if (!controller) return FALSE;
  ReplaceReference(kRefGizmo, controller);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CONTROLREF_CHANGE);
  return TRUE;
}

int QVClusterMod::NumParamBlocks() { return 1; }
IParamBlock2* QVClusterMod::GetParamBlock(int) { return pblock; }
IParamBlock2* QVClusterMod::GetParamBlockByID(short id) { return pblock && pblock->ID() == id ? pblock : nullptr; }

int QVClusterMod::NumRefs() { return 2; }

RefTargetHandle QVClusterMod::GetReference(int i) {
  if (i == kRefBlock) return pblock;
  if (i == kRefGizmo) return gizmoControl;
  return nullptr;
}

// A null or an object of the wrong type stores null, so users of either pointer must allow for
// null.
void QVClusterMod::SetReference(int i, RefTargetHandle rtarg) {
  if (i == kRefBlock) pblock = dynamic_cast<IParamBlock2*>(rtarg);
  if (i == kRefGizmo) gizmoControl = dynamic_cast<Control*>(rtarg);
}

// The block and the gizmo are references the host saves; nothing else is kept.
IOResult QVClusterMod::Save(ISave* isave) { return Modifier::Save(isave); }
IOResult QVClusterMod::Load(ILoad* iload) { return Modifier::Load(iload); }

// The constructor's own block and controller are replaced by clones made through remap, which
// keeps objects shared within one cloning operation shared among the copies. BaseClone comes last,
// when both references are in place.
RefTargetHandle QVClusterMod::Clone(RemapDir& remap) {
  auto* copy = new QVClusterMod(true);
  copy->ReplaceReference(kRefBlock, remap.CloneRef(pblock));
  copy->ReplaceReference(kRefGizmo, remap.CloneRef(gizmoControl));
  BaseClone(this, copy, remap);
  return copy;
}

// Selection is among the inputs because elements take their selected flag from the mesh's face
// selection, so a change there can regroup clusters.
ChannelMask QVClusterMod::ChannelsUsed() { return GEOM_CHANNEL | SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL; }
ChannelMask QVClusterMod::ChannelsChanged() { return GEOM_CHANNEL | VERTCOLOR_CHANNEL; }
Class_ID QVClusterMod::InputType() { return triObjectClassID; }
// Elements are sets of face and vertex indices, so clusters depend on the numbering and
// connectivity of the mesh below.
BOOL QVClusterMod::DependOnTopology(ModContext&) { return TRUE; }

}  // namespace Kzt::Max
