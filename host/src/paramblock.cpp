#include "host/paramblock.h"

#include "host/parammap.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include "host/control.h"
#include <stdexcept>

#include "host/classdesc.h"
#include "host/hold.h"
#include "host/main_thread.h"
#include "host/node.h"

namespace {

enum Kind { kNone, kInt, kFloat, kP3, kP4, kM3, kStr, kRef };

Kind kind_of(ParamType2 t) {
  switch (fp_base_type(t)) {
    case TYPE_INT:
    case TYPE_BOOL:
    case TYPE_TIMEVALUE:
    case TYPE_RADIOBTN_INDEX:
    case TYPE_INDEX:
    case TYPE_bool:
    case TYPE_DWORD:
    case TYPE_ENUM:
      return kInt;
    case TYPE_FLOAT:
    case TYPE_ANGLE:
    case TYPE_PCNT_FRAC:
    case TYPE_WORLD:
    case TYPE_COLOR_CHANNEL:
      return kFloat;
    case TYPE_POINT3:
    case TYPE_RGBA:
    case TYPE_HSV:
    case TYPE_COLOR:
      return kP3;
    case TYPE_POINT4:
    case TYPE_FRGBA:
      return kP4;
    case TYPE_MATRIX3:
      return kM3;
    case TYPE_STRING:
    case TYPE_FILENAME:
    case TYPE_TSTR:
    case TYPE_NAME:
      return kStr;
    case TYPE_INODE:
    case TYPE_TEXMAP:
    case TYPE_MTL:
    case TYPE_REFTARG:
    case TYPE_PBLOCK2:
    case TYPE_CONTROL:
    case TYPE_OBJECT:
      return kRef;
    default:
      return kNone;
  }
}

// Whether target fits a reference parameter of type t.
bool ref_fits(ParamType2 t, ReferenceTarget* r) {
  if (!r) return true;
  switch (fp_base_type(t)) {
    case TYPE_INODE: return dynamic_cast<INode*>(r) != nullptr;
    case TYPE_TEXMAP: return dynamic_cast<Texmap*>(r) != nullptr;
    case TYPE_MTL: return dynamic_cast<Mtl*>(r) != nullptr;
    case TYPE_PBLOCK2: return dynamic_cast<IParamBlock2*>(r) != nullptr;
    case TYPE_CONTROL: return dynamic_cast<Control*>(r) != nullptr;
    case TYPE_OBJECT: return dynamic_cast<Object*>(r) != nullptr;
    default: return true;
  }
}

bool keyable(Kind k) { return k == kInt || k == kFloat || k == kP3; }

IParamBlock2::Key key_of(const IParamBlock2::Entry& e) {
  IParamBlock2::Key k;
  k.i = e.i;
  k.f = e.f;
  k.p = e.p;
  return k;
}

// The value of a keyed entry at t, narrowing valid.
IParamBlock2::Key key_value(const IParamBlock2::Entry& e, Kind kind, TimeValue t, Interval& valid) {
  const auto& keys = e.keys;
  auto hi = keys.lower_bound(t);
  if (hi == keys.end()) {
    const auto last = std::prev(keys.end());
    valid &= Interval(last->first, TIME_PosInfinity);
    return last->second;
  }
  if (hi->first == t) {
    valid &= Interval(t, t);
    return hi->second;
  }
  if (hi == keys.begin()) {
    valid &= Interval(TIME_NegInfinity, hi->first);
    return hi->second;
  }
  const auto lo = std::prev(hi);
  valid &= Interval(t, t);
  const float u = static_cast<float>(t - lo->first) / static_cast<float>(hi->first - lo->first);
  IParamBlock2::Key k;
  k.f = lo->second.f + (hi->second.f - lo->second.f) * u;
  k.p = lo->second.p + (hi->second.p - lo->second.p) * u;
  k.i = kind == kInt ? static_cast<int>(std::lround(lo->second.i + (hi->second.i - lo->second.i) * u)) : lo->second.i;
  return k;
}

constexpr USHORT kDescChunk = 0x0001;
constexpr USHORT kParamChunk = 0x0002;

// Keeps the targets of some entries alive while they are replaced, until an
// undo record has taken them over.
class KeepRefs {
 public:
  explicit KeepRefs(const std::vector<IParamBlock2::Entry>& e) {
    for (auto& x : e)
      if (x.r) {
        x.r->KeepAlive();
        held_.push_back(x.r);
      }
  }
  ~KeepRefs() {
    for (ReferenceTarget* r : held_) r->ReleaseKeepAlive();
  }
  KeepRefs(const KeepRefs&) = delete;
  KeepRefs& operator=(const KeepRefs&) = delete;

 private:
  std::vector<ReferenceTarget*> held_;
};

}  // namespace

INode* PB2Value::node() const { return dynamic_cast<INode*>(r); }

PBAccessor::~PBAccessor() = default;
void PBAccessor::Get(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue, Interval&) {}
void PBAccessor::Set(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue) {}
MSTR PBAccessor::GetLocalName(ReferenceMaker*, ParamID, int) { return MSTR(); }
void PBAccessor::DeleteThis() {}

PBValidator::~PBValidator() = default;
BOOL PBValidator::Validate(PB2Value&) { return TRUE; }
BOOL PBValidator::Validate(PB2Value& v, ReferenceMaker*, ParamID, int) { return Validate(v); }
void PBValidator::DeleteThis() {}

ParamMap2UserDlgProc::~ParamMap2UserDlgProc() = default;
void ParamMap2UserDlgProc::SetThing(ReferenceTarget*) {}
void ParamMap2UserDlgProc::Update(TimeValue) {}

// -------------------------------------------------------------- descriptor

ParamDef& ParamDefBuilder::Def() const { return d_->params_.at(static_cast<std::size_t>(index_)); }
ParamDefBuilder& ParamDefBuilder::Default(int v) {
  Def().def_i = v;
  Def().def_f = static_cast<float>(v);
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Default(bool v) { return Default(v ? 1 : 0); }
ParamDefBuilder& ParamDefBuilder::Default(float v) {
  Def().def_f = v;
  Def().def_i = static_cast<int>(v);
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Default(const Point3& v) {
  Def().def_p = v;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Default(const Point4& v) {
  Def().def_p4 = v;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Default(const Matrix3& v) {
  Def().def_m = v;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Default(const MCHAR* v) {
  Def().def_s = v ? v : L"";
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Range(int lo, int hi) {
  Def().has_range = true;
  Def().range_low_i = lo;
  Def().range_high_i = hi;
  Def().range_low_f = static_cast<float>(lo);
  Def().range_high_f = static_cast<float>(hi);
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Range(float lo, float hi) {
  Def().has_range = true;
  Def().range_low_f = lo;
  Def().range_high_f = hi;
  Def().range_low_i = static_cast<int>(lo);
  Def().range_high_i = static_cast<int>(hi);
  return *this;
}
ParamDefBuilder& ParamDefBuilder::TabSize(int n) {
  Def().tab_size = n > 0 ? n : 0;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Ui(MapID map, ControlType2 ctrl, std::initializer_list<int> ids, int editType,
                                     float scale) {
  ParamDef& d = Def();
  d.ui_map = map;
  d.ctrl_type = ctrl;
  d.ctrl_ids.assign(ids.begin(), ids.end());
  d.edit_type = editType;
  d.spin_scale = scale;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Spinner(MapID map, EditSpinnerType editType, int editId, int spinId, float scale) {
  return Ui(map, TYPE_SPINNER, {editId, spinId}, editType, scale);
}
ParamDefBuilder& ParamDefBuilder::Items(std::initializer_list<StringResID> ids) {
  Def().items.assign(ids.begin(), ids.end());
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Tooltip(StringResID id) {
  Def().tooltip = id;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Prompt(StringResID id) {
  Def().prompt = id;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Accessor(PBAccessor* a) {
  Def().accessor = a;
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Validator(PBValidator* v) {
  Def().validator = v;
  return *this;
}

namespace {

// Every live block descriptor, registered with a class or not.
struct DescRegistry {
  std::mutex lock;
  std::vector<ParamBlockDesc2*> all;
};

DescRegistry& descriptors() {
  static DescRegistry r;
  return r;
}

}  // namespace

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const MCHAR* name, StringResID lname, ClassDesc2* c, int fl, int ver,
                                 int ref)
    : ID(id), int_name(name ? name : L""), local_name(lname), cd(c), flags(fl), version(ver), ref_no(ref) {
  if (cd) cd->AddParamBlockDesc(this);
  DescRegistry& r = descriptors();
  std::lock_guard<std::mutex> g(r.lock);
  r.all.push_back(this);
}

ParamBlockDesc2::~ParamBlockDesc2() {
  if (cd) cd->RemoveParamBlockDesc(this);
  DescRegistry& r = descriptors();
  std::lock_guard<std::mutex> g(r.lock);
  std::erase(r.all, this);
}

namespace host {

void ForgetStickyDefaults() {
  DescRegistry& r = descriptors();
  std::lock_guard<std::mutex> g(r.lock);
  for (ParamBlockDesc2* d : r.all)
    for (int i = 0; i < d->Count(); ++i) d->GetParamDefByIndex(i).has_sticky = false;
}

}  // namespace host

ParamBlockDesc2& ParamBlockDesc2::AddMap(MapID id, int dlg, StringResID title, int fl, int rollup,
                                         ParamMap2UserDlgProc* proc) {
  maps.push_back(Map{id, dlg, title, fl, rollup, proc});
  return *this;
}

ParamDefBuilder ParamBlockDesc2::AddParam(ParamID id, const MCHAR* name, ParamType2 type, int fl,
                                          StringResID lname) {
  if (IDtoIndex(id) >= 0) throw std::logic_error("parameter id used twice in one block descriptor");
  ParamDef d;
  d.ID = id;
  d.int_name = name ? name : L"";
  d.type = type;
  d.flags = fl;
  d.local_name = lname;
  params_.push_back(std::move(d));
  return ParamDefBuilder(this, static_cast<int>(params_.size()) - 1);
}

void ParamBlockDesc2::SetUserDlgProc(MapID map, ParamMap2UserDlgProc* proc) {
  for (auto& m : maps)
    if (m.id == map) m.proc = proc;
  // An open rollout takes the procedure at once.
  if (cd)
    if (IParamMap2* live = cd->GetParamMap(this, map)) live->SetUserDlgProc(proc);
}

void ParamBlockDesc2::InvalidateUI(ParamID id) {
  if (!cd) return;
  for (const Map& m : maps)
    if (IParamMap2* live = cd->GetParamMap(this, m.id)) live->Invalidate(id);
}

ParamMap2UserDlgProc* ParamBlockDesc2::GetUserDlgProc(MapID map) const {
  const Map* m = GetMap(map);
  return m ? m->proc : nullptr;
}

const ParamBlockDesc2::Map* ParamBlockDesc2::GetMap(MapID map) const {
  for (auto& m : maps)
    if (m.id == map) return &m;
  return nullptr;
}


int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (params_[i].ID == id) return static_cast<int>(i);
  return -1;
}

ParamID ParamBlockDesc2::IndextoID(int index) const {
  return index >= 0 && index < Count() ? params_[static_cast<std::size_t>(index)].ID : -1;
}

int ParamBlockDesc2::NameToIndex(const MCHAR* name) const {
  if (!name) return -1;
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (params_[i].int_name == name) return static_cast<int>(i);
  return -1;
}

ParamDef& ParamBlockDesc2::GetParamDef(ParamID id) {
  const int i = IDtoIndex(id);
  if (i < 0) throw std::out_of_range("no parameter with this id in the block descriptor");
  return params_[static_cast<std::size_t>(i)];
}

// ------------------------------------------------------------------- block

namespace {

class PBRestore : public RestoreObj {
 public:
  PBRestore(IParamBlock2* pb, int pi, std::vector<IParamBlock2::Entry> before)
      : pb_(pb), pi_(pi), before_(std::move(before)), after_(pb->Entries(pi)) {
    pb_->KeepAlive();
    for (auto* v : {&before_, &after_})
      for (auto& e : *v)
        if (e.r) e.r->KeepAlive();
  }
  ~PBRestore() override {
    for (auto* v : {&before_, &after_})
      for (auto& e : *v)
        if (e.r) e.r->ReleaseKeepAlive();
    pb_->ReleaseKeepAlive();
  }
  void Restore(int) override { Put(before_); }
  void Redo() override { Put(after_); }
  MSTR Description() override { return MSTR(L"Parameter Change"); }

 private:
  void Put(const std::vector<IParamBlock2::Entry>& e) {
    pb_->WriteEntries(pi_, e);
    // The owner hears it as a change of this parameter.
    pb_->AnnounceChange(pb_->IndextoID(pi_), 0);
  }
  IParamBlock2* pb_;
  int pi_;
  std::vector<IParamBlock2::Entry> before_, after_;
};

}  // namespace

struct IParamBlock2::PostLoad : public PostLoadCallback {
  explicit PostLoad(IParamBlock2* b) : pb(b) {}
  void proc(ILoad*) override {
    // Pointers that are not references were patched blindly: keep only those
    // that are what the parameter holds.
    for (int pi = 0; pi < pb->NumParams(); ++pi) {
      const ParamDef& d = pb->desc_->GetParamDefByIndex(pi);
      if (kind_of(d.type) != kRef || !(d.flags & P_NO_REF)) continue;
      for (auto& e : pb->values_[static_cast<std::size_t>(pi)])
        if (!ref_fits(d.type, e.r)) e.r = nullptr;
    }
  }
  IParamBlock2* pb;
};

IParamBlock2::IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) : desc_(desc), owner_(owner) {
  if (!desc_) return;
  values_.resize(static_cast<std::size_t>(desc_->Count()));
  for (int pi = 0; pi < desc_->Count(); ++pi) {
    const ParamDef& d = desc_->GetParamDefByIndex(pi);
    values_[static_cast<std::size_t>(pi)].assign(d.IsTab() ? static_cast<std::size_t>(d.tab_size) : 1,
                                                 DefaultEntry(d));
  }
}

IParamBlock2::~IParamBlock2() {
  // Open rollouts outlive a deleted block: they show nothing from now on.
  for (auto [id, m] : std::map<MapID, IParamMap2*>(maps_))
    if (m) m->SetParamBlock(nullptr);
}

Class_ID IParamBlock2::ClassID() { return ParamBlock2ClassID; }
SClass_ID IParamBlock2::SuperClassID() { return PARAMETER_BLOCK2_CLASS_ID; }
void IParamBlock2::GetClassName(MSTR& s, bool) const { s = L"ParamBlock2"; }

ReferenceMaker* IParamBlock2::GetOwner() {
  const auto deps = Dependents();
  if (owner_ && std::find(deps.begin(), deps.end(), owner_) != deps.end()) return owner_;
  return deps.empty() ? nullptr : deps.front();
}

ParamType2 IParamBlock2::GetParameterType(ParamID id) const {
  const int pi = IDtoIndex(id);
  return pi < 0 ? TYPE_VOID : desc_->GetParamDefByIndex(pi).type;
}

MSTR IParamBlock2::GetLocalName(ParamID id, int tabIndex) {
  const int pi = IDtoIndex(id);
  if (pi < 0) return MSTR();
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  if (d.accessor && (d.flags & P_COMPUTED_NAME)) return d.accessor->GetLocalName(GetOwner(), id, tabIndex);
  return d.int_name;
}

IParamBlock2::Entry IParamBlock2::DefaultEntry(const ParamDef& d) const {
  Entry e;
  e.i = d.def_i;
  e.f = d.def_f;
  e.p = d.def_p;
  e.p4 = d.def_p4;
  e.m = d.def_m;
  e.s = d.def_s;
  if (d.has_sticky) {
    e.i = d.sticky_i;
    e.f = d.sticky_f;
    e.p = d.sticky_p;
    e.s = d.sticky_s;
  }
  return e;
}

bool IParamBlock2::HoldsRefs(int pi) const {
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  return kind_of(d.type) == kRef && !(d.flags & P_NO_REF);
}

bool IParamBlock2::Find(ParamID id, int tabIndex, int& pi, bool) {
  pi = IDtoIndex(id);
  if (pi < 0) return false;
  const auto& v = values_[static_cast<std::size_t>(pi)];
  return tabIndex >= 0 && tabIndex < static_cast<int>(v.size());
}

int IParamBlock2::RefSlot(int pi, int tabIndex) const {
  int slot = 0;
  for (int q = 0; q < pi; ++q)
    if (HoldsRefs(q)) slot += static_cast<int>(values_[static_cast<std::size_t>(q)].size());
  return slot + tabIndex;
}

int IParamBlock2::NumRefs() {
  if (!desc_) return 0;
  return RefSlot(NumParams(), 0);
}

RefTargetHandle IParamBlock2::GetReference(int i) {
  if (!desc_ || i < 0) return nullptr;
  for (int pi = 0; pi < NumParams(); ++pi) {
    if (!HoldsRefs(pi)) continue;
    const auto& v = values_[static_cast<std::size_t>(pi)];
    if (i < static_cast<int>(v.size())) return v[static_cast<std::size_t>(i)].r;
    i -= static_cast<int>(v.size());
  }
  return nullptr;
}

void IParamBlock2::SetReference(int i, RefTargetHandle rtarg) {
  if (!desc_ || i < 0) return;
  for (int pi = 0; pi < NumParams(); ++pi) {
    if (!HoldsRefs(pi)) continue;
    auto& v = values_[static_cast<std::size_t>(pi)];
    if (i < static_cast<int>(v.size())) {
      v[static_cast<std::size_t>(i)].r = rtarg;
      return;
    }
    i -= static_cast<int>(v.size());
  }
}

void IParamBlock2::WriteEntries(int pi, std::vector<Entry> entries) {
  auto& cur = values_.at(static_cast<std::size_t>(pi));
  if (!HoldsRefs(pi)) {
    cur = std::move(entries);
    return;
  }
  std::vector<ReferenceTarget*> dropped;
  for (auto& e : cur)
    if (e.r && std::find(dropped.begin(), dropped.end(), e.r) == dropped.end()) dropped.push_back(e.r);
  for (ReferenceTarget* r : dropped) r->KeepAlive();
  theHold.Suspend();
  for (int j = static_cast<int>(cur.size()) - 1; j >= 0; --j)
    if (values_[static_cast<std::size_t>(pi)][static_cast<std::size_t>(j)].r)
      ReplaceReference(RefSlot(pi, j), nullptr, FALSE);
  std::vector<ReferenceTarget*> want(entries.size());
  for (std::size_t j = 0; j < entries.size(); ++j) {
    want[j] = entries[j].r;
    entries[j].r = nullptr;
  }
  values_[static_cast<std::size_t>(pi)] = std::move(entries);
  for (std::size_t j = 0; j < want.size(); ++j)
    if (want[j]) ReplaceReference(RefSlot(pi, static_cast<int>(j)), want[j], FALSE);
  theHold.Resume();
  for (ReferenceTarget* r : dropped) r->ReleaseKeepAlive();
}

BOOL IParamBlock2::CanReference(int i, RefTargetHandle rtarg) {
  if (!desc_ || i < 0) return FALSE;
  for (int pi = 0; pi < NumParams(); ++pi) {
    if (!HoldsRefs(pi)) continue;
    const int n = static_cast<int>(values_[static_cast<std::size_t>(pi)].size());
    if (i < n) return ref_fits(desc_->GetParamDefByIndex(pi).type, rtarg) ? TRUE : FALSE;
    i -= n;
  }
  return FALSE;
}

void IParamBlock2::AnnounceChange(ParamID id, int tabIndex) {
  last_id_ = id;
  last_tab_ = tabIndex;
  ShowInMaps(id);
  if (notify_) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void IParamBlock2::Changed(int pi, int tabIndex, std::vector<Entry> before) {
  if (theHold.Holding()) theHold.Put(new PBRestore(this, pi, std::move(before)));
  last_id_ = IndextoID(pi);
  last_tab_ = tabIndex;
  ShowInMaps(last_id_);
  if (notify_) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

BOOL IParamBlock2::Store(ParamID id, TimeValue t, int tabIndex, PB2Value v, ParamType2 given) {
  ::host::detail::CheckUIThread("IParamBlock2::SetValue");
  int pi;
  if (!Find(id, tabIndex, pi, true)) return FALSE;
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  const Kind k = kind_of(d.type);
  if (k != kind_of(given)) return FALSE;
  if (k == kRef && !ref_fits(d.type, v.r)) return FALSE;
  ReferenceMaker* owner = GetOwner();
  Point3 p3;
  Point4 p4;
  Matrix3 m3;
  MSTR s;
  if (k == kP3) p3 = *v.p, v.p = &p3;
  if (k == kP4) p4 = *v.p4, v.p4 = &p4;
  if (k == kM3) m3 = *v.m, v.m = &m3;
  if (d.validator && !d.validator->Validate(v, owner, id, tabIndex)) return FALSE;
  if (d.accessor) d.accessor->Set(v, owner, id, tabIndex, t);
  if (!(d.flags & P_RESET_DEFAULT) && !d.IsTab() && (k == kInt || k == kFloat || k == kP3 || k == kStr)) {
    ParamDef& sticky = desc_->GetParamDefByIndex(pi);
    sticky.has_sticky = true;
    sticky.sticky_i = d.def_i;
    sticky.sticky_f = d.def_f;
    sticky.sticky_p = d.def_p;
    sticky.sticky_s = d.def_s;
    if (k == kInt) sticky.sticky_i = v.i;
    if (k == kFloat) sticky.sticky_f = v.f;
    if (k == kP3) sticky.sticky_p = *v.p;
    if (k == kStr) sticky.sticky_s = v.s ? v.s : L"";
  }
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  std::vector<Entry> next = before;
  Entry& e = next[static_cast<std::size_t>(tabIndex)];
  const bool keying = Animating() && (d.flags & P_ANIMATABLE);
  if (keyable(k) && (keying || !e.keys.empty())) {
    Key nk;
    if (k == kInt) nk.i = v.i;
    if (k == kFloat) nk.f = v.f;
    if (k == kP3) nk.p = *v.p;
    if (keying) {
      if (e.keys.empty() && t != 0) e.keys[0] = key_of(e);
      Key& slot = e.keys[t];
      if (k == kInt) slot.i = nk.i;
      if (k == kFloat) slot.f = nk.f;
      if (k == kP3) slot.p = nk.p;
    } else if (auto it = e.keys.find(t); it != e.keys.end()) {
      if (k == kInt) it->second.i = nk.i;
      if (k == kFloat) it->second.f = nk.f;
      if (k == kP3) it->second.p = nk.p;
    } else {
      // Outside animate mode a change moves the whole track.
      Interval iv = FOREVER;
      const Key now = key_value(e, k, t, iv);
      for (auto& [kt, kv] : e.keys) {
        if (k == kInt) kv.i += nk.i - now.i;
        if (k == kFloat) kv.f += nk.f - now.f;
        if (k == kP3) kv.p += nk.p - now.p;
      }
    }
    WriteEntries(pi, std::move(next));
    Changed(pi, tabIndex, std::move(before));
    return TRUE;
  }
  switch (k) {
    case kInt: e.i = v.i; break;
    case kFloat: e.f = v.f; break;
    case kP3: e.p = *v.p; break;
    case kP4: e.p4 = *v.p4; break;
    case kM3: e.m = *v.m; break;
    case kStr: e.s = v.s ? v.s : L""; break;
    case kRef: e.r = v.r; break;
    default: return FALSE;
  }
  WriteEntries(pi, std::move(next));
  if (k == kRef && HoldsRefs(pi) && values_[static_cast<std::size_t>(pi)][static_cast<std::size_t>(tabIndex)].r != v.r) {
    // The reference was refused (it would close a loop).
    WriteEntries(pi, before);
    return FALSE;
  }
  Changed(pi, tabIndex, std::move(before));
  return TRUE;
}

BOOL IParamBlock2::Fetch(ParamID id, TimeValue t, int tabIndex, PB2Value& v, Interval& ivalid, ParamType2 wanted) {
  ::host::detail::CheckUIThread("IParamBlock2::GetValue");
  int pi;
  if (!Find(id, tabIndex, pi, false)) return FALSE;
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  const Kind k = kind_of(d.type);
  if (k != kind_of(wanted)) return FALSE;
  const Entry& stored = values_[static_cast<std::size_t>(pi)][static_cast<std::size_t>(tabIndex)];
  Entry keyed;
  const Entry* ep = &stored;
  if (keyable(k) && !stored.keys.empty()) {
    const Key kv = key_value(stored, k, t, ivalid);
    keyed.i = kv.i;
    keyed.f = kv.f;
    keyed.p = kv.p;
    ep = &keyed;
  }
  const Entry& e = *ep;
  switch (k) {
    case kInt: v.i = e.i; break;
    case kFloat: v.f = e.f; break;
    case kP3: *v.p = e.p; break;
    case kP4: *v.p4 = e.p4; break;
    case kM3: *v.m = e.m; break;
    case kStr: v.s = e.s.data(); break;
    case kRef: v.r = e.r; break;
    default: return FALSE;
  }
  if (d.accessor) d.accessor->Get(v, GetOwner(), id, tabIndex, t, ivalid);
  return TRUE;
}

BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, int& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_INT)) return FALSE;
  out = v.i;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, float& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_FLOAT)) return FALSE;
  out = v.f;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point3& out, Interval& iv, int tab) {
  PB2Value v;
  Point3 p;
  v.p = &p;
  if (!Fetch(id, t, tab, v, iv, TYPE_POINT3)) return FALSE;
  out = *v.p;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Point4& out, Interval& iv, int tab) {
  PB2Value v;
  Point4 p;
  v.p4 = &p;
  if (!Fetch(id, t, tab, v, iv, TYPE_POINT4)) return FALSE;
  out = *v.p4;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Matrix3& out, Interval& iv, int tab) {
  PB2Value v;
  Matrix3 m;
  v.m = &m;
  if (!Fetch(id, t, tab, v, iv, TYPE_MATRIX3)) return FALSE;
  out = *v.m;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, const MCHAR*& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_STRING)) return FALSE;
  str_scratch_ = v.s ? v.s : L"";
  out = str_scratch_.data();
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, ReferenceTarget*& out, Interval& iv, int tab) {
  PB2Value v;
  if (!Fetch(id, t, tab, v, iv, TYPE_REFTARG)) return FALSE;
  out = v.r;
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, INode*& out, Interval& iv, int tab) {
  ReferenceTarget* r = nullptr;
  if (!GetValue(id, t, r, iv, tab)) return FALSE;
  out = dynamic_cast<INode*>(r);
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Texmap*& out, Interval& iv, int tab) {
  ReferenceTarget* r = nullptr;
  if (!GetValue(id, t, r, iv, tab)) return FALSE;
  out = dynamic_cast<Texmap*>(r);
  return TRUE;
}
BOOL IParamBlock2::GetValue(ParamID id, TimeValue t, Mtl*& out, Interval& iv, int tab) {
  ReferenceTarget* r = nullptr;
  if (!GetValue(id, t, r, iv, tab)) return FALSE;
  out = dynamic_cast<Mtl*>(r);
  return TRUE;
}

BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, int x, int tab) {
  PB2Value v;
  v.i = x;
  return Store(id, t, tab, v, TYPE_INT);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, float x, int tab) {
  PB2Value v;
  v.f = x;
  return Store(id, t, tab, v, TYPE_FLOAT);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point3& x, int tab) {
  PB2Value v;
  Point3 p = x;
  v.p = &p;
  return Store(id, t, tab, v, TYPE_POINT3);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Point4& x, int tab) {
  PB2Value v;
  Point4 p = x;
  v.p4 = &p;
  return Store(id, t, tab, v, TYPE_POINT4);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const Matrix3& x, int tab) {
  PB2Value v;
  Matrix3 m = x;
  v.m = &m;
  return Store(id, t, tab, v, TYPE_MATRIX3);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, const MCHAR* x, int tab) {
  PB2Value v;
  v.s = x;
  return Store(id, t, tab, v, TYPE_STRING);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, ReferenceTarget* x, int tab) {
  PB2Value v;
  v.r = x;
  return Store(id, t, tab, v, TYPE_REFTARG);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, INode* x, int tab) {
  return SetValue(id, t, static_cast<ReferenceTarget*>(x), tab);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Texmap* x, int tab) {
  return SetValue(id, t, static_cast<ReferenceTarget*>(x), tab);
}
BOOL IParamBlock2::SetValue(ParamID id, TimeValue t, Mtl* x, int tab) {
  return SetValue(id, t, static_cast<ReferenceTarget*>(x), tab);
}

int IParamBlock2::GetInt(ParamID id, TimeValue t, int tab) {
  int v = 0;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
float IParamBlock2::GetFloat(ParamID id, TimeValue t, int tab) {
  float v = 0.0f;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Point3 IParamBlock2::GetPoint3(ParamID id, TimeValue t, int tab) {
  Point3 v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Matrix3 IParamBlock2::GetMatrix3(ParamID id, TimeValue t, int tab) {
  Matrix3 v;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
const MCHAR* IParamBlock2::GetStr(ParamID id, TimeValue t, int tab) {
  const MCHAR* v = nullptr;
  Interval iv = FOREVER;
  return GetValue(id, t, v, iv, tab) ? v : nullptr;
}
INode* IParamBlock2::GetINode(ParamID id, TimeValue t, int tab) {
  INode* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Texmap* IParamBlock2::GetTexmap(ParamID id, TimeValue t, int tab) {
  Texmap* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
Mtl* IParamBlock2::GetMtl(ParamID id, TimeValue t, int tab) {
  Mtl* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}
ReferenceTarget* IParamBlock2::GetReferenceTarget(ParamID id, TimeValue t, int tab) {
  ReferenceTarget* v = nullptr;
  Interval iv = FOREVER;
  GetValue(id, t, v, iv, tab);
  return v;
}

int IParamBlock2::Count(ParamID id) {
  const int pi = IDtoIndex(id);
  return pi < 0 ? 0 : static_cast<int>(values_[static_cast<std::size_t>(pi)].size());
}

void IParamBlock2::ZeroCount(ParamID id) { SetCount(id, 0); }

void IParamBlock2::SetCount(ParamID id, int n) {
  const int pi = IDtoIndex(id);
  if (pi < 0 || n < 0) return;
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  if (!d.IsTab()) return;
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  std::vector<Entry> next = before;
  Entry fresh = DefaultEntry(d);
  next.resize(static_cast<std::size_t>(n), fresh);
  WriteEntries(pi, std::move(next));
  Changed(pi, 0, std::move(before));
}

int IParamBlock2::Delete(ParamID id, int start, int num) {
  const int pi = IDtoIndex(id);
  if (pi < 0 || !desc_->GetParamDefByIndex(pi).IsTab()) return 0;
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  const int n = static_cast<int>(before.size());
  if (start < 0 || start >= n || num <= 0) return n;
  num = std::min(num, n - start);
  std::vector<Entry> next = before;
  next.erase(next.begin() + start, next.begin() + start + num);
  WriteEntries(pi, std::move(next));
  Changed(pi, start, std::move(before));
  return Count(id);
}

int IParamBlock2::Resize(ParamID, int) { return 1; }

template <class T>
int IParamBlock2::InsertT(ParamID id, int start, int num, const T* el) {
  const int pi = IDtoIndex(id);
  if (pi < 0 || num <= 0 || !el) return Count(id);
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  if (!d.IsTab()) return Count(id);
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  start = std::clamp(start, 0, static_cast<int>(before.size()));
  std::vector<Entry> add(static_cast<std::size_t>(num), DefaultEntry(d));
  const Kind k = kind_of(d.type);
  for (int j = 0; j < num; ++j) {
    Entry& e = add[static_cast<std::size_t>(j)];
    if constexpr (std::is_same_v<T, int>) {
      if (k == kInt) e.i = el[j]; else if (k == kFloat) e.f = static_cast<float>(el[j]); else return Count(id);
    } else if constexpr (std::is_same_v<T, float>) {
      if (k != kFloat) return Count(id);
      e.f = el[j];
    } else if constexpr (std::is_same_v<T, Point3>) {
      if (k != kP3) return Count(id);
      e.p = el[j];
    } else if constexpr (std::is_same_v<T, INode*>) {
      if (fp_base_type(d.type) != TYPE_INODE) return Count(id);
      e.r = el[j];
    } else if constexpr (std::is_same_v<T, const MCHAR*>) {
      if (k != kStr) return Count(id);
      e.s = el[j] ? el[j] : L"";
    }
  }
  std::vector<Entry> next = before;
  next.insert(next.begin() + start, add.begin(), add.end());
  WriteEntries(pi, std::move(next));
  Changed(pi, start, std::move(before));
  return Count(id);
}

template <class T>
int IParamBlock2::AppendT(ParamID id, int num, const T* el) {
  return InsertT(id, Count(id), num, el);
}

int IParamBlock2::Append(ParamID id, int num, const int* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, const float* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, const Point3* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, INode* const* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Append(ParamID id, int num, const MCHAR* const* el, int) { return AppendT(id, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, const int* el) { return InsertT(id, start, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, const float* el) { return InsertT(id, start, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, const Point3* el) { return InsertT(id, start, num, el); }
int IParamBlock2::Insert(ParamID id, int start, int num, INode* const* el) { return InsertT(id, start, num, el); }

void IParamBlock2::ResetAll(BOOL, BOOL) {
  for (int pi = 0; pi < NumParams(); ++pi) Reset(IndextoID(pi));
}

void IParamBlock2::Reset(ParamID id, int tabIndex, BOOL, BOOL) {
  const int pi = IDtoIndex(id);
  if (pi < 0) return;
  const ParamDef& d = desc_->GetParamDefByIndex(pi);
  std::vector<Entry> before = values_[static_cast<std::size_t>(pi)];
  const KeepRefs keep(before);
  std::vector<Entry> next = before;
  if (tabIndex >= 0 && tabIndex < static_cast<int>(next.size()))
    next[static_cast<std::size_t>(tabIndex)] = DefaultEntry(d);
  else
    next.assign(d.IsTab() ? static_cast<std::size_t>(d.tab_size) : 1, DefaultEntry(d));
  WriteEntries(pi, std::move(next));
  Changed(pi, tabIndex < 0 ? 0 : tabIndex, std::move(before));
}

Control* IParamBlock2::GetController(ParamID, int) { return nullptr; }
IParamMap2* IParamBlock2::GetMap(MapID map) {
  auto it = maps_.find(map);
  return it == maps_.end() ? nullptr : it->second;
}

void IParamBlock2::SetMap(IParamMap2* m, MapID map) {
  if (m)
    maps_[map] = m;
  else
    maps_.erase(map);
}

void IParamBlock2::ShowInMaps(ParamID id) {
  for (auto [map_id, m] : std::map<MapID, IParamMap2*>(maps_))
    if (m) m->Invalidate(id);
}

RefResult IParamBlock2::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                                         BOOL) {
  // A referenced value changed: the owner hears it as a change of that
  // parameter.
  for (int pi = 0; pi < NumParams(); ++pi) {
    if (!HoldsRefs(pi)) continue;
    const auto& v = values_[static_cast<std::size_t>(pi)];
    for (std::size_t j = 0; j < v.size(); ++j)
      if (v[j].r == hTarget) {
        last_id_ = IndextoID(pi);
        last_tab_ = static_cast<int>(j);
        (void)message;
        return REF_SUCCEED;
      }
  }
  return REF_SUCCEED;
}

RefTargetHandle IParamBlock2::Clone(RemapDir& remap) {
  auto* c = new IParamBlock2(desc_, nullptr);
  for (int pi = 0; pi < NumParams(); ++pi) {
    std::vector<Entry> e = values_[static_cast<std::size_t>(pi)];
    if (HoldsRefs(pi))
      for (auto& x : e) x.r = remap.CloneRef(x.r);
    c->WriteEntries(pi, std::move(e));
  }
  BaseClone(this, c, remap);
  return c;
}

IOResult IParamBlock2::Save(ISave* isave) {
  if (!desc_) return IO_ERROR;
  ULONG nb = 0;
  isave->BeginChunk(kDescChunk);
  const std::uint32_t sc = desc_->cd ? desc_->cd->SuperClassID() : 0;
  const Class_ID cid = desc_->cd ? desc_->cd->ClassID() : Class_ID(0, 0);
  const std::uint32_t head[3] = {sc, cid.PartA(), cid.PartB()};
  isave->Write(head, sizeof(head), &nb);
  isave->WriteValue(static_cast<std::int16_t>(desc_->ID));
  isave->WriteValue(static_cast<std::int32_t>(desc_->version));
  isave->EndChunk();
  for (int pi = 0; pi < NumParams(); ++pi) {
    const ParamDef& d = desc_->GetParamDefByIndex(pi);
    const auto& v = values_[static_cast<std::size_t>(pi)];
    isave->BeginChunk(kParamChunk);
    isave->WriteValue(static_cast<std::int16_t>(d.ID));
    isave->WriteValue(static_cast<std::int32_t>(d.type));
    isave->WriteValue(static_cast<std::int32_t>(v.size()));
    for (const Entry& e : v) {
      switch (kind_of(d.type)) {
        case kInt: isave->WriteValue(static_cast<std::int32_t>(e.i)); break;
        case kFloat: isave->WriteValue(e.f); break;
        case kP3: {
          const float f[3] = {e.p.x, e.p.y, e.p.z};
          isave->Write(f, sizeof(f), &nb);
          break;
        }
        case kP4: {
          const float f[4] = {e.p4.x, e.p4.y, e.p4.z, e.p4.w};
          isave->Write(f, sizeof(f), &nb);
          break;
        }
        case kM3: {
          float f[12];
          for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) f[r * 3 + c] = e.m.GetRow(r)[c];
          isave->Write(f, sizeof(f), &nb);
          break;
        }
        case kStr: {
          const std::u16string u = host::wide_to_utf16(e.s.str());
          isave->WriteValue(static_cast<std::uint32_t>(u.size()));
          std::vector<std::uint8_t> b;
          for (char16_t ch : u) {
            b.push_back(static_cast<std::uint8_t>(ch & 0xff));
            b.push_back(static_cast<std::uint8_t>(ch >> 8));
          }
          if (!b.empty()) isave->Write(b.data(), static_cast<ULONG>(b.size()), &nb);
          break;
        }
        case kRef:
          if (d.flags & P_NO_REF) {
            const bool live = !dynamic_cast<INode*>(e.r) || host::IsLiveNode(static_cast<INode*>(e.r));
            isave->WriteValue(static_cast<std::int32_t>(e.r && live ? isave->GetRefID(e.r) : -1));
          }
          break;
        default: break;
      }
      if (keyable(kind_of(d.type))) {
        isave->WriteValue(static_cast<std::uint32_t>(e.keys.size()));
        for (const auto& [kt, kv] : e.keys) {
          const std::int32_t ti = kt;
          const std::int32_t ki = kv.i;
          const float kf[4] = {kv.f, kv.p.x, kv.p.y, kv.p.z};
          isave->WriteValue(ti);
          isave->WriteValue(ki);
          isave->Write(kf, sizeof(kf), &nb);
        }
      }
    }
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult IParamBlock2::Load(ILoad* iload) {
  IOResult res;
  ULONG nb = 0;
  std::vector<bool> seen;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kDescChunk) {
      std::uint32_t head[3];
      std::int16_t bid = 0;
      std::int32_t ver = 0;
      if (iload->Read(head, sizeof(head), &nb) != IO_OK || iload->ReadValue(bid) != IO_OK ||
          iload->ReadValue(ver) != IO_OK)
        return IO_ERROR;
      auto* cd = dynamic_cast<ClassDesc2*>(host::FindClassDesc(head[0], Class_ID(head[1], head[2])));
      ParamBlockDesc2* desc = cd ? cd->GetParamBlockDescByID(bid) : nullptr;
      if (!desc) {
        iload->ReportError(L"a parameter block names a class or block the host does not know");
        return IO_ERROR;
      }
      if (desc_) return IO_ERROR;
      desc_ = desc;
      seen.assign(static_cast<std::size_t>(desc_->Count()), false);
      values_.assign(static_cast<std::size_t>(desc_->Count()), {});
      for (int pi = 0; pi < desc_->Count(); ++pi) {
        const ParamDef& d = desc_->GetParamDefByIndex(pi);
        values_[static_cast<std::size_t>(pi)].assign(d.IsTab() ? static_cast<std::size_t>(d.tab_size) : 1,
                                                     DefaultEntry(d));
      }
    } else if (iload->CurChunkID() == kParamChunk) {
      if (!desc_) return IO_ERROR;
      std::int16_t id = 0;
      std::int32_t type = 0, count = 0;
      if (iload->ReadValue(id) != IO_OK || iload->ReadValue(type) != IO_OK || iload->ReadValue(count) != IO_OK)
        return IO_ERROR;
      const int pi = IDtoIndex(id);
      if (pi >= 0) {
        // A parameter saved twice would move storage that backpatches point into.
        if (seen[static_cast<std::size_t>(pi)]) return IO_ERROR;
        seen[static_cast<std::size_t>(pi)] = true;
        const ParamDef& d = desc_->GetParamDefByIndex(pi);
        const Kind k = kind_of(d.type);
        if (type != d.type || count < 0 || (!d.IsTab() && count != 1)) return IO_ERROR;
        static constexpr ULONG sizes[] = {0, 4, 4, 12, 16, 48, 4, 0};
        const ULONG unit = (k == kRef ? ((d.flags & P_NO_REF) ? 4 : 0) : sizes[k]) + (keyable(k) ? 4 : 0);
        if (unit && static_cast<std::uint64_t>(unit) * static_cast<std::uint32_t>(count) > iload->BytesLeftInChunk())
          return IO_ERROR;
        // Referenced entries take no bytes here; their slots live in the block's
        // reference list, four bytes each, so the file bounds their number.
        if (k == kRef && !(d.flags & P_NO_REF) && static_cast<std::uint64_t>(count) * 4 > iload->FileLength())
          return IO_ERROR;
        auto& v = values_[static_cast<std::size_t>(pi)];
        v.assign(static_cast<std::size_t>(count), DefaultEntry(d));
        for (Entry& e : v) {
          IOResult r = IO_OK;
          switch (k) {
            case kInt: {
              std::int32_t x = 0;
              r = iload->ReadValue(x);
              e.i = x;
              break;
            }
            case kFloat: r = iload->ReadValue(e.f); break;
            case kP3: {
              float f[3];
              r = iload->Read(f, sizeof(f), &nb);
              e.p = Point3(f[0], f[1], f[2]);
              break;
            }
            case kP4: {
              float f[4];
              r = iload->Read(f, sizeof(f), &nb);
              e.p4 = Point4(f[0], f[1], f[2], f[3]);
              break;
            }
            case kM3: {
              float f[12];
              r = iload->Read(f, sizeof(f), &nb);
              for (int row = 0; row < 4; ++row) e.m.SetRow(row, Point3(f[row * 3], f[row * 3 + 1], f[row * 3 + 2]));
              break;
            }
            case kStr: {
              std::uint32_t n = 0;
              r = iload->ReadValue(n);
              if (r != IO_OK || static_cast<std::uint64_t>(n) * 2 > iload->BytesLeftInChunk()) return IO_ERROR;
              std::vector<std::uint8_t> b(static_cast<std::size_t>(n) * 2);
              if (n) r = iload->Read(b.data(), static_cast<ULONG>(b.size()), &nb);
              std::u16string u;
              for (std::size_t j = 0; j + 1 < b.size(); j += 2) u += static_cast<char16_t>(b[j] | (b[j + 1] << 8));
              e.s = MSTR(host::utf16_to_wide(u));
              break;
            }
            case kRef:
              e.r = nullptr;
              if (d.flags & P_NO_REF) {
                std::int32_t rid = -1;
                r = iload->ReadValue(rid);
                if (r == IO_OK && rid >= 0) iload->RecordBackpatch(rid, reinterpret_cast<void**>(&e.r));
              }
              break;
            default: break;
          }
          if (r != IO_OK) return IO_ERROR;
          if (keyable(k)) {
            std::uint32_t nk = 0;
            if (iload->ReadValue(nk) != IO_OK || static_cast<std::uint64_t>(nk) * 24 > iload->BytesLeftInChunk())
              return IO_ERROR;
            for (std::uint32_t q = 0; q < nk; ++q) {
              std::int32_t ti = 0, ki = 0;
              float kf[4];
              if (iload->ReadValue(ti) != IO_OK || iload->ReadValue(ki) != IO_OK ||
                  iload->Read(kf, sizeof(kf), &nb) != IO_OK)
                return IO_ERROR;
              Key kv;
              kv.i = ki;
              kv.f = kf[0];
              kv.p = Point3(kf[1], kf[2], kf[3]);
              e.keys[ti] = kv;
            }
          }
        }
      }
    }
    iload->CloseChunk();
  }
  if (res != IO_END || !desc_) return IO_ERROR;
  if (!post_load_) post_load_ = std::make_unique<PostLoad>(this);
  iload->RegisterPostLoadCallback(post_load_.get());
  return IO_OK;
}

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return desc ? new IParamBlock2(desc, owner) : nullptr;
}

namespace host {
bool ParamTypeAccepts(ParamType2 pt, ParamType2 given) { return kind_of(pt) == kind_of(given); }
}  // namespace host
