/*
 * Keeps one process-wide directory of class descriptors, from which objects are found and created
 * by superclass and class id, and opens and closes the parameter rollouts of descriptors that own
 * parameter blocks. The built-in classes join the directory on the first registration or lookup,
 * ahead of the registered ones. A descriptor removes itself when destroyed. BeginEditParams
 * records the rollouts it opens, and EndEditParams with the same object closes them.
 */
#include "host/classdesc.h"

#include "host/dialog.h"
#include "host/parammap.h"

#include <algorithm>
#include <mutex>

#include "host/checker_map.h"
#include "host/control.h"
#include "host/helper.h"
#include "host/iparamb.h"
#include "host/keyctrl.h"
#include "host/keyframe_classes.h"
#include "host/light.h"
#include "host/modifier.h"
#include "host/mtl.h"
#include "host/paramblock.h"
#include "host/polyobj.h"
#include "host/position_control.h"
#include "host/prs_control.h"
#include "host/shape.h"
#include "host/triobj.h"
#include "host/wsm.h"

ClassDesc::ClassDesc() = default;
// Leaving the directory here keeps it from holding a pointer to a destroyed descriptor.
ClassDesc::~ClassDesc() { host::UnregisterClassDesc(this); }
int ClassDesc::BeginCreate(Interface*) { return 0; }
int ClassDesc::EndCreate(Interface*) { return 0; }
BOOL ClassDesc::OkToCreate(Interface*) { return TRUE; }
const MCHAR* ClassDesc::NonLocalizedClassName() { return ClassName(); }
const MCHAR* ClassDesc::InternalName() { return nullptr; }
HINSTANCE ClassDesc::HInstance() { return nullptr; }

void ClassDesc::AddInterface(FPInterface* fpi) {
  // Null and repeated interfaces are ignored, so indexes follow the order of first addition.
  if (fpi && std::find(interfaces_.begin(), interfaces_.end(), fpi) == interfaces_.end()) interfaces_.push_back(fpi);
}

FPInterface* ClassDesc::GetInterfaceAt(int i) const {
  return i >= 0 && i < NumInterfaces() ? interfaces_[static_cast<std::size_t>(i)] : nullptr;
}

ClassDesc2::ClassDesc2() = default;
ClassDesc2::~ClassDesc2() {
  // The block descriptors are not owned and may live longer, so their back pointers are cleared.
  for (ParamBlockDesc2* d : pbdescs_) d->cd = nullptr;
}

void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
  if (pbd && std::find(pbdescs_.begin(), pbdescs_.end(), pbd) == pbdescs_.end()) pbdescs_.push_back(pbd);
}

void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) { std::erase(pbdescs_, pbd); }

ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) const {
  return i >= 0 && i < NumParamBlockDescs() ? pbdescs_[static_cast<std::size_t>(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(short id) const {
  for (ParamBlockDesc2* d : pbdescs_)
    if (d->ID == id) return d;
  return nullptr;
}

void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
  if (!owner) return;
  // Each block marked P_AUTO_CONSTRUCT is created and placed in the owner's reference slot ref_no;
  // the other blocks are left to the owner.
  for (ParamBlockDesc2* d : pbdescs_)
    if (d->flags & P_AUTO_CONSTRUCT) owner->ReplaceReference(d->ref_no, CreateParameterBlock2(d, owner));
}

void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
  // The count rises even without an object, because EndEditParams lowers it in that case too.
  ++edit_count_;
  if (!obj) return;
  for (ParamBlockDesc2* d : pbdescs_) {
    if (!(d->flags & P_AUTO_UI)) continue;
    // The block is looked up on the edited object by descriptor ID; an object without that block
    // gets no rollout for it.
    IParamBlock2* pb = obj->GetParamBlockByID(d->ID);
    if (!pb) continue;
    for (const ParamBlockDesc2::Map& m : d->maps) {
      // A title id of 0 leaves the rollout with an empty title.
      wchar_t title[256] = L"";
      if (m.title) LoadStringW(HInstance(), static_cast<UINT>(m.title), title, 256);
      // A procedure set on the map entry wins over the one the descriptor keeps for that map id.
      ParamMap2UserDlgProc* proc = m.proc ? m.proc : d->GetUserDlgProc(m.id);
      if (IParamMap2* map = CreateCPParamMap2(m.id, pb, ip, HInstance(), MAKEINTRESOURCE(m.dlg_template), title,
                                              static_cast<DWORD>(m.rollup_flags), proc))
        open_maps_.push_back({obj, d, map});
    }
  }
}

void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker* obj, ULONG, Animatable*) {
  if (edit_count_ > 0) --edit_count_;
  // The records leave open_maps_ before any rollout is destroyed, so a GetParamMap or InvalidateUI
  // call made during the teardown can't return or touch a closing map.
  std::vector<OpenMap> closing;
  std::erase_if(open_maps_, [&](const OpenMap& m) {
    if (m.obj != obj) return false;
    closing.push_back(m);
    return true;
  });
  for (const OpenMap& m : closing) {
    // The descriptor's procedure goes with its rollout (DeleteThis).
    for (ParamBlockDesc2::Map& entry : m.desc->maps)
      if (entry.id == m.map->GetMapID() && entry.proc == m.map->GetUserDlgProc()) entry.proc = nullptr;
    DestroyCPParamMap2(m.map);
  }
}

IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* pbd, short map_id) {
  for (const OpenMap& m : open_maps_)
    if (m.desc == pbd && m.map->GetMapID() == map_id) return m.map;
  return nullptr;
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd) {
  // A null descriptor means all open rollouts.
  for (const OpenMap& m : open_maps_)
    if (!pbd || m.desc == pbd) m.map->Invalidate();
}

namespace {

// Descriptor for a class that has a default constructor. The name pointer is kept, not copied, so
// it must outlive the descriptor; string literals do.
template <class T>
class BuiltinDesc : public ClassDesc2 {
 public:
  BuiltinDesc(const MCHAR* name, SClass_ID sc, Class_ID cid) : name_(name), sc_(sc), cid_(cid) {}
  int IsPublic() override { return 0; }
  // The conversion to Animatable* must come before the one to void*, because CreateClassInstance
  // casts the void* straight back to Animatable*. With multiple bases a plain T* could be a
  // different address.
  void* Create(BOOL) override { return static_cast<Animatable*>(new T); }
  const MCHAR* ClassName() override { return name_; }
  SClass_ID SuperClassID() override { return sc_; }
  Class_ID ClassID() override { return cid_; }
  const MCHAR* Category() override { return L""; }

 private:
  const MCHAR* name_;
  SClass_ID sc_;
  Class_ID cid_;
};

// Supplies the default constructor that BuiltinDesc needs, giving a block with neither descriptor
// nor owner.
class EmptyParamBlock : public IParamBlock2 {
 public:
  EmptyParamBlock() : IParamBlock2(nullptr, nullptr) {}
};

struct Entry {
  ClassDesc* cd;
  HINSTANCE module;
};

struct Directory {
  // Recursive, because descriptor constructors and virtual methods run while it is held and may
  // call back into the directory on the same thread.
  std::recursive_mutex lock;
  std::vector<Entry> entries;
  bool builtins = false;
};

Directory& dir() {
  // Allocated and never freed, so that descriptors destroyed at program exit can still unregister.
  static Directory* d = new Directory;
  return *d;
}

// The caller must hold the directory lock, which guards the flag and the entries.
void ensure_builtins() {
  auto& d = dir();
  if (d.builtins) return;
  // Set before the descriptors are built, so that a nested call returns at once and does not enter
  // the initialization of these statics a second time.
  d.builtins = true;
  static BuiltinDesc<host::Matrix3Control> m3(L"Matrix3 Controller", CTRL_MATRIX3_CLASS_ID, MATRIX3_CONTROL_CLASS_ID);
  static BuiltinDesc<host::BezierFloatControl> bezf(L"Bezier Float", CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID);
  static BuiltinDesc<EmptyParamBlock> pb(L"ParamBlock2", PARAMETER_BLOCK2_CLASS_ID, ParamBlock2ClassID);
  static BuiltinDesc<IParamBlock> pb1(L"ParamBlock", PARAMETER_BLOCK_CLASS_ID, ParamBlockClassID);
  static BuiltinDesc<host::BezierPositionControl> pos(L"Position XYZ", CTRL_POSITION_CLASS_ID, IPOS_CONTROL_CLASS_ID);
  static BuiltinDesc<IDerivedObject> dob(L"Derived Object", GEN_DERIVOB_CLASS_ID, derivObjClassID);
  static BuiltinDesc<TriObject> tri(L"Editable Mesh", GEOMOBJECT_CLASS_ID, triObjectClassID);
  static BuiltinDesc<PolyObject> poly(L"Editable Poly", GEOMOBJECT_CLASS_ID, polyObjectClassID);
  static BuiltinDesc<PatchObject> patch(L"Editable Patch", GEOMOBJECT_CLASS_ID, patchObjectClassID);
  static BuiltinDesc<GravityObject> gravity(L"Gravity", WSM_OBJECT_CLASS_ID, GRAVITY_CLASS_ID);
  static BuiltinDesc<StdMat> stdmat(L"Standard", MATERIAL_CLASS_ID, DMTL_CLASS_ID);
  static BuiltinDesc<MultiMtl> multimtl(L"Multi/Sub-Object", MATERIAL_CLASS_ID, MULTI_CLASS_ID);
  static BuiltinDesc<host::OmniLight> omni(L"Omni Light", LIGHT_CLASS_ID, OMNI_LIGHT_CLASS_ID);
  static BuiltinDesc<host::CheckerMap> checker(L"Checker", TEXMAP_CLASS_ID, checkerClassID);
  static BuiltinDesc<host::TCBPositionControl> tcbpos(L"TCB Position", CTRL_POSITION_CLASS_ID,
                                                      TCBINTERP_POSITION_CLASS_ID);
  static BuiltinDesc<host::TCBRotationControl> tcbrot(L"TCB Rotation", CTRL_ROTATION_CLASS_ID,
                                                      TCBINTERP_ROTATION_CLASS_ID);
  static BuiltinDesc<host::TCBScaleControl> tcbscl(L"TCB Scale", CTRL_SCALE_CLASS_ID, TCBINTERP_SCALE_CLASS_ID);
  static BuiltinDesc<host::PRSControl> prs(L"Position/Rotation/Scale", CTRL_MATRIX3_CLASS_ID, PRS_CONTROL_CLASS_ID);
  static BuiltinDesc<host::PointHelperObject> point(L"Point", HELPER_CLASS_ID, POINTHELP_CLASS_ID);
  static BuiltinDesc<SplineShape> spline(L"Editable Spline", SHAPE_CLASS_ID, splineShapeClassID);
  // A new built-in needs both its static above and a place in this list; without the latter it
  // can't be found.
  for (ClassDesc* cd : std::initializer_list<ClassDesc*>{&m3, &bezf, &pb, &pb1, &pos, &dob, &tri, &poly, &patch,
                                                         &gravity, &stdmat, &multimtl, &omni, &checker, &tcbpos,
                                                         &tcbrot, &tcbscl, &prs, &point, &spline})
    d.entries.push_back(Entry{cd, nullptr});
  // The vector of keyframe descriptors is built once and never freed. Like the other built-ins,
  // they are entered with a null module.
  static std::vector<ClassDesc*>* keyframed = [] {
    auto* v = new std::vector<ClassDesc*>;
    host::AddKeyframeClasses(*v);
    return v;
  }();
  for (ClassDesc* cd : *keyframed) d.entries.push_back(Entry{cd, nullptr});
}

}  // namespace

namespace host {

void RegisterClassDesc(ClassDesc* cd, HINSTANCE module) {
  if (!cd) return;
  auto& d = dir();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  // The built-ins go in first, and lookups return the first match, so a later descriptor with the
  // same ids does not replace a built-in one.
  ensure_builtins();
  for (auto& e : d.entries)
    if (e.cd == cd) return;
  d.entries.push_back(Entry{cd, module});
}

void UnregisterClassDesc(ClassDesc* cd) {
  auto& d = dir();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  std::erase_if(d.entries, [cd](const Entry& e) { return e.cd == cd; });
}

ClassDesc* FindClassDesc(SClass_ID sclass, Class_ID cid) {
  auto& d = dir();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  ensure_builtins();
  for (auto& e : d.entries)
    if (e.cd->SuperClassID() == sclass && e.cd->ClassID() == cid) return e.cd;
  return nullptr;
}

ClassDesc* FindClassDescByName(const MCHAR* name) {
  if (!name) return nullptr;
  auto& d = dir();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  ensure_builtins();
  for (auto& e : d.entries) {
    const MCHAR* in = e.cd->InternalName();
    const MCHAR* cn = e.cd->ClassName();
    // Either name may match and a null name is skipped. The first entry that matches wins, so a
    // class name shared by several descriptors gives the earliest.
    if ((in && MSTR(in) == name) || (cn && MSTR(cn) == name)) return e.cd;
  }
  return nullptr;
}

std::vector<ClassDesc*> ClassDescs() {
  auto& d = dir();
  std::lock_guard<std::recursive_mutex> g(d.lock);
  ensure_builtins();
  // Callers get a copy of the list and can walk it without the lock.
  std::vector<ClassDesc*> out;
  for (auto& e : d.entries) out.push_back(e.cd);
  return out;
}

Animatable* CreateClassInstance(SClass_ID sclass, Class_ID cid, bool loading) {
  ClassDesc* cd = FindClassDesc(sclass, cid);
  // The lock is already released here, so Create runs outside it. Create must return a pointer
  // converted to Animatable* first, as BuiltinDesc does. An unknown pair of ids gives null.
  return cd ? static_cast<Animatable*>(cd->Create(loading ? TRUE : FALSE)) : nullptr;
}

}  // namespace host
