// Parameter block descriptors: the builder of each parameter's definition,
// the registry of live descriptors and the lookups by id, index and name, with
// the do-nothing defaults of the accessor, validator and dialog hooks.
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "host/classdesc.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/parammap.h"

// Null when r is null and also when it refers to something other than a node.
INode* PB2Value::node() const { return dynamic_cast<INode*>(r); }

PBAccessor::~PBAccessor() = default;
void PBAccessor::Get(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue, Interval&) {}
void PBAccessor::Set(PB2Value&, ReferenceMaker*, ParamID, int, TimeValue) {}
MSTR PBAccessor::GetLocalName(ReferenceMaker*, ParamID, int) { return MSTR(); }
void PBAccessor::DeleteThis() {}

PBValidator::~PBValidator() = default;
BOOL PBValidator::Validate(PB2Value&) { return TRUE; }
// Forwards to the short form, so a validator that overrides only that one is reached through
// either call.
BOOL PBValidator::Validate(PB2Value& v, ReferenceMaker*, ParamID, int) { return Validate(v); }
void PBValidator::DeleteThis() {}

ParamMap2UserDlgProc::~ParamMap2UserDlgProc() = default;
void ParamMap2UserDlgProc::SetThing(ReferenceTarget*) {}
void ParamMap2UserDlgProc::Update(TimeValue) {}

// Looks the definition up by index on each use, so a builder stays usable after a later AddParam
// has grown params_. An index out of range throws.
ParamDef& ParamDefBuilder::Def() const { return d_->params_.at(static_cast<std::size_t>(index_)); }
// Sets the int and the float default together, so either field can be read whatever the
// parameter's type.
ParamDefBuilder& ParamDefBuilder::Default(int v) {
  Def().def_i = v;
  Def().def_f = static_cast<float>(v);
  return *this;
}
ParamDefBuilder& ParamDefBuilder::Default(bool v) { return Default(v ? 1 : 0); }
// The int default is cut toward zero: 2.7 gives 2 and -2.7 gives -2.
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
// Fills both pairs of limits, as Default does for values, because a spinner reads the int or the
// float pair depending on the parameter's type.
ParamDefBuilder& ParamDefBuilder::Range(int lo, int hi) {
  Def().has_range = true;
  Def().range_low_i = lo;
  Def().range_high_i = hi;
  Def().range_low_f = static_cast<float>(lo);
  Def().range_high_f = static_cast<float>(hi);
  return *this;
}
// The int limits lose their fractions: 0.5 to 9.5 becomes 0 to 9.
ParamDefBuilder& ParamDefBuilder::Range(float lo, float hi) {
  Def().has_range = true;
  Def().range_low_f = lo;
  Def().range_high_f = hi;
  Def().range_low_i = static_cast<int>(lo);
  Def().range_high_i = static_cast<int>(hi);
  return *this;
}
// A negative size becomes 0, which matters because Load converts tab_size to an unsigned length.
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
// The order of the ids is fixed: the edit field comes first and the spinner second, and ParamMap
// finds them by these positions.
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
  // Guards all; take it before reading or changing the list.
  std::mutex lock;
  std::vector<ParamBlockDesc2*> all;
};

// Built on first use, so a descriptor that is itself a static object finds the registry ready in
// its constructor. The registry is then also destroyed after that descriptor, whose destructor
// still needs it.
DescRegistry& descriptors() {
  static DescRegistry r;
  return r;
}

}  // namespace

// The class is optional: with a null cd the descriptor joins only the registry, and the map
// functions below then have no open rollouts to reach.
ParamBlockDesc2::ParamBlockDesc2(BlockID id, const MCHAR* name, StringResID lname, ClassDesc2* c, int fl, int ver,
                                 int ref)
    : ID(id), int_name(name ? name : L""), local_name(lname), cd(c), flags(fl), version(ver), ref_no(ref) {
  if (cd) cd->AddParamBlockDesc(this);
  DescRegistry& r = descriptors();
  std::lock_guard<std::mutex> g(r.lock);
  r.all.push_back(this);
}

// Leaves both lists the constructor joined, so neither keeps a pointer to a dead descriptor.
ParamBlockDesc2::~ParamBlockDesc2() {
  if (cd) cd->RemoveParamBlockDesc(this);
  DescRegistry& r = descriptors();
  std::lock_guard<std::mutex> g(r.lock);
  std::erase(r.all, this);
}

namespace host {

// Clears only the has_sticky flags. The lock is held for the whole walk, so no descriptor can join
// or leave the list meanwhile.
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
  // Lookups by id stop at the first match, so a second parameter with the same id could never be
  // reached by it.
  if (IDtoIndex(id) >= 0) throw std::logic_error("parameter id used twice in one block descriptor");
  ParamDef d;
  d.ID = id;
  d.int_name = name ? name : L"";
  d.type = type;
  d.flags = fl;
  d.local_name = lname;
  params_.push_back(std::move(d));
  // The builder is bound to the entry just added, which is the last index.
  return ParamDefBuilder(this, static_cast<int>(params_.size()) - 1);
}

// Stores the procedure in the map's description as well, where GetUserDlgProc finds it whether or
// not a rollout is open.
void ParamBlockDesc2::SetUserDlgProc(MapID map, ParamMap2UserDlgProc* proc) {
  for (auto& m : maps)
    if (m.id == map) m.proc = proc;
  // An open rollout takes the procedure at once.
  if (cd)
    if (IParamMap2* live = cd->GetParamMap(this, map)) live->SetUserDlgProc(proc);
}

// Asks the class for the open map of each described rollout and skips those that are closed.
// Without a class there is nothing to ask.
void ParamBlockDesc2::InvalidateUI(ParamID id) {
  if (!cd) return;
  for (const Map& m : maps)
    if (IParamMap2* live = cd->GetParamMap(this, m.id)) live->Invalidate(id);
}

ParamMap2UserDlgProc* ParamBlockDesc2::GetUserDlgProc(MapID map) const {
  const Map* m = GetMap(map);
  return m ? m->proc : nullptr;
}

// Returns a pointer into maps itself, or null when no map has this id.
const ParamBlockDesc2::Map* ParamBlockDesc2::GetMap(MapID map) const {
  for (auto& m : maps)
    if (m.id == map) return &m;
  return nullptr;
}


// The index is the order of the AddParam calls, and the block's values_ is laid out in the same
// order. An unknown id gives -1, which callers must test before indexing.
int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (params_[i].ID == id) return static_cast<int>(i);
  return -1;
}

// With 3 parameters only 0 to 2 are valid; other indexes give -1.
ParamID ParamBlockDesc2::IndextoID(int index) const {
  return index >= 0 && index < Count() ? params_[static_cast<std::size_t>(index)].ID : -1;
}

int ParamBlockDesc2::NameToIndex(const MCHAR* name) const {
  if (!name) return -1;
  for (std::size_t i = 0; i < params_.size(); ++i)
    if (params_[i].int_name == name) return static_cast<int>(i);
  return -1;
}

// Throws for an unknown id, unlike IDtoIndex, because a reference has no way to say that nothing
// was found.
ParamDef& ParamBlockDesc2::GetParamDef(ParamID id) {
  const int i = IDtoIndex(id);
  if (i < 0) throw std::out_of_range("no parameter with this id in the block descriptor");
  return params_[static_cast<std::size_t>(i)];
}
