/*
 * Carries the trace object's life cycle and its answers to the host: construction with a parameter
 * block, cloning, naming, and release of the cached stages. A new object gets a texture size
 * derived from the system unit, while one made for loading or cloning keeps the stored value.
 * Cloning hands over a clone of the block and leaves the mesh validity empty, so the copy builds
 * its own mesh. The stage resets work on the grid and the cached meshes, and the destructor runs
 * both.
 */
#include "object/qvTrace_obj.h"

#include "host/classdesc.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/iparamb.h"
#include "host/paramblock.h"
#include "host/parammap.h"
#include "host/units.h"
#include "object/trace_classdesc.h"
#include "object/trace_create.h"
#include "object/trace_param_ids.h"
#include "object/trace_strings.h"
#include "stages/placeholder_plane.h"

namespace {

// texmapSize for a new object: a fixed size in the unit of the scene (300 cm,
// 3 m, 100 in, ...) expressed in system units.
float InitialTexmapSize() {
  int type = UNITS_INCHES;
  float scale = 1.0f;
  GetSystemUnitInfo(&type, &scale);
  double factor = 0.0;
  // Each factor is a length in the named unit, divided by scale below: centimetres with scale 10
  // give 300 / 10 = 30 system units.
  switch (type) {
    case UNITS_INCHES: factor = 100.0; break;
    case UNITS_FEET: factor = 8.33333; break;
    case UNITS_MILES: factor = 0.00157828; break;
    case UNITS_MILLIMETERS: factor = 3000.0; break;
    case UNITS_CENTIMETERS: factor = 300.0; break;
    case UNITS_METERS: factor = 3.0; break;
    case UNITS_KILOMETERS: factor = 0.003; break;
    // An unknown type returns 100 as it stands, without dividing by scale.
    default: return 100.0f;
  }
  // One system unit is `scale` units of the type: the same length is fewer
  // system units the larger the unit.
  return static_cast<float>(factor / static_cast<double>(scale));
}

}  // namespace

qvTrace_obj::qvTrace_obj(bool loading) {
  GetQVTraceObjDesc()->MakeAutoParamBlocks(this);
  if (!loading && pblock2) {
    // With animation suspended and off, the size is stored as a plain value rather than as a key
    // at time 0.
    SuspendAnimate();
    AnimateOff();
    pblock2->SetValue(kTexmapSize, 0, InitialTexmapSize());
    ResumeAnimate();
  }
  SetAFlag(A_OBJ_CREATING);
}

qvTrace_obj::~qvTrace_obj() {
  ResetStageData();
  ResetStageMeshes();
}

void qvTrace_obj::DeleteThis() { delete this; }

Class_ID qvTrace_obj::ClassID() { return QVTRACE_CLASS_ID; }

void qvTrace_obj::GetClassName(MSTR& s, bool) const {
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  s = name ? name : L"";
}

IParamBlock2* qvTrace_obj::GetParamBlock(int) { return pblock2; }

IParamBlock2* qvTrace_obj::GetParamBlockByID(short id) {
  return pblock2 && pblock2->ID() == id ? pblock2 : nullptr;
}

RefTargetHandle qvTrace_obj::Clone(RemapDir& remap) {
  auto* copy = new qvTrace_obj(true);
  copy->ReplaceReference(0, remap.CloneRef(pblock2));
  copy->ivalid.SetEmpty();
  BaseClone(this, copy, remap);
  return copy;
}

CreateMouseCallBack* qvTrace_obj::GetCreateMouseCallBack() {
  // The callback is one shared object, so it is pointed at this object before it is handed out.
  TraceCreateCallBack().SetObj(this);
  return &TraceCreateCallBack();
}

const MCHAR* qvTrace_obj::GetObjectName(bool) const {
  const MCHAR* name = GetString(IDS_CLASS_NAME);
  return name ? name : L"";
}

BOOL qvTrace_obj::HasUVW() { return TRUE; }
void qvTrace_obj::SetGenUVW(BOOL) {}

void qvTrace_obj::InitNodeName(MSTR& s) {
  const MCHAR* name = GetString(IDS_INTERNAL_NAME);
  s = name ? name : L"";
}

int qvTrace_obj::IntersectRay(TimeValue, Ray&, float&, Point3&) { return 0; }

void qvTrace_obj::InvalidateUI() { GetQVTraceParamBlockDesc()->InvalidateUI(); }

void qvTrace_obj::ResetStageData() { ResetGridData(grid); }

void qvTrace_obj::ResetStageMeshes() {
  ResetGridMesh(grid);
  for (auto& m : stageMeshes) m.reset();
}

void qvTrace_obj::BuildPlaceholderPlane(TimeValue t) {
  const float w = pblock2 ? pblock2->GetFloat(kWidth, t) : 0.0f;
  const float l = pblock2 ? pblock2->GetFloat(kLength, t) : 0.0f;
  ::BuildPlaceholderPlane(mesh, w, l);
}
