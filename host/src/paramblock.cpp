// The parameter block itself: its entries, their references, the one store
// and one fetch every typed accessor goes through, undo of each change,
// resets, rollouts and cloning.
#include <algorithm>
#include <map>
#include <stdexcept>

#include "host/control.h"
#include "host/hold.h"
#include "host/main_thread.h"
#include "host/parammap.h"
#include "paramblock_entries.h"

using namespace host::pb;

namespace {

// Undo record for one parameter, with full copies of its entries before and after. The constructor
// reads after_ from the block, so the new values must already be written when the record is made.
// The copies hold bare pointers, so the block and each target they name are kept alive until the
// record dies.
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

// Without a descriptor the block stays empty. Otherwise a plain parameter gets one entry, read at
// index 0, and a tab gets tab_size of them.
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

// owner_ is only compared, not followed, and counts only while it is among the dependents.
// Otherwise the first dependent stands in, as for a clone, which is made with no owner. A block
// nobody references yet gives null.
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
  // Sticky values live in the descriptor, so a value that Store remembers from one block becomes
  // the starting and reset value of each block sharing that descriptor.
  if (d.has_sticky) {
    e.i = d.sticky_i;
    e.f = d.sticky_f;
    e.p = d.sticky_p;
    e.s = d.sticky_s;
  }
  return e;
}

// P_NO_REF parameters keep a bare pointer: they take no reference slot, and WriteEntries just
// moves them in.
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

// Slots number the entries of reference parameters in parameter order and pass over the others.
// With a reference tab of 3, an int and a single reference, the last one is slot 3. Resizing a tab
// shifts the slots after it, so work out a slot right before use.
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

// Undoes RefSlot's numbering: with reference tabs of 3 and 2, slot 4 becomes 4 - 3 = 1, the second
// entry of the second tab.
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

// Replaces all entries of one parameter, references included, but adds no undo record; callers
// follow with Changed or AnnounceChange when the change should be heard. An index out of range
// throws.
void IParamBlock2::WriteEntries(int pi, std::vector<Entry> entries) {
  auto& cur = values_.at(static_cast<std::size_t>(pi));
  if (!HoldsRefs(pi)) {
    cur = std::move(entries);
    return;
  }
  std::vector<ReferenceTarget*> dropped;
  for (auto& e : cur)
    if (e.r && std::find(dropped.begin(), dropped.end(), e.r) == dropped.end()) dropped.push_back(e.r);
  // Clearing the slots could drop a target's last reference although the new entries name it
  // again, so each old target is held until the end.
  for (ReferenceTarget* r : dropped) r->KeepAlive();
  // Undo is left to PBRestore, so the ReplaceReference calls below must not record steps of their
  // own.
  theHold.Suspend();
  // Old references go first, while the old size still gives the right slots.
  for (int j = static_cast<int>(cur.size()) - 1; j >= 0; --j)
    if (values_[static_cast<std::size_t>(pi)][static_cast<std::size_t>(j)].r)
      ReplaceReference(RefSlot(pi, j), nullptr, FALSE);
  // The new entries go in with null references, then each target is attached through its slot.
  // Store afterwards compares the slot with what it asked for to see whether the target was taken.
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

// Turning notifications off silences only the dependents; the last-changed pair and the open
// rollouts still follow.
void IParamBlock2::AnnounceChange(ParamID id, int tabIndex) {
  last_id_ = id;
  last_tab_ = tabIndex;
  ShowInMaps(id);
  if (notify_) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Call it after WriteEntries, since PBRestore reads the new entries from the block itself.
void IParamBlock2::Changed(int pi, int tabIndex, std::vector<Entry> before) {
  if (theHold.Holding()) theHold.Put(new PBRestore(this, pi, std::move(before)));
  last_id_ = IndextoID(pi);
  last_tab_ = tabIndex;
  ShowInMaps(last_id_);
  if (notify_) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// The typed SetValue calls end here. The order is type check, validator, accessor, sticky default,
// write, then undo and messages, so a value refused by the type check or the validator returns
// before anything is stored.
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
  // Points and matrices are copied so that an accessor writing through the pointer doesn't reach
  // the caller's memory.
  if (k == kP3) p3 = *v.p, v.p = &p3;
  if (k == kP4) p4 = *v.p4, v.p4 = &p4;
  if (k == kM3) m3 = *v.m, v.m = &m3;
  if (d.validator && !d.validator->Validate(v, owner, id, tabIndex)) return FALSE;
  if (d.accessor) d.accessor->Set(v, owner, id, tabIndex, t);
  // Runs after the accessor, so it remembers the value as the accessor left it. The sticky fields
  // of the other kinds are set from the definition, because DefaultEntry takes all four together.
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
  // before holds bare pointers, and WriteEntries may drop the last reference to their targets,
  // which the undo record or the way back below still needs.
  const KeepRefs keep(before);
  std::vector<Entry> next = before;
  Entry& e = next[static_cast<std::size_t>(tabIndex)];
  const bool keying = Animating() && (d.flags & P_ANIMATABLE);
  // A parameter that already has keys is edited through them even outside animate mode, since
  // Fetch ignores its static value.
  if (keyable(k) && (keying || !e.keys.empty())) {
    Key nk;
    if (k == kInt) nk.i = v.i;
    if (k == kFloat) nk.f = v.f;
    if (k == kP3) nk.p = *v.p;
    if (keying) {
      // A first key away from time 0 also pins the static value at 0: a float of 5 set to 9 at t =
      // 100 gets the keys 0:5 and 100:9.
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
      // If the track reads 7 at t and 10 is set, each key rises by 3, so keys of 5 and 9 become 8
      // and 12.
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
    // No undo record has been made at this point, because Changed runs only after a successful
    // write.
    return FALSE;
  }
  Changed(pi, tabIndex, std::move(before));
  return TRUE;
}

// The typed GetValue calls end here. For points and matrices the caller must supply storage in v,
// which is written through. A string comes back as a pointer into the stored entry.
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
  // A keyed value is worked out for time t into a temporary entry, and key_value is handed ivalid.
  // A static value leaves ivalid as it came, apart from what the accessor does.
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

void IParamBlock2::ResetAll(BOOL, BOOL) {
  for (int pi = 0; pi < NumParams(); ++pi) Reset(IndextoID(pi));
}

// A valid tabIndex resets that one entry; a negative one resets the whole parameter and brings a
// tab back to tab_size entries. The write goes straight to WriteEntries, past validator and
// accessor, and can be undone like a Store.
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

// Loops over a copy of maps_, so a map that registers or unregisters through SetMap during the
// call can't break the iteration.
void IParamBlock2::ShowInMaps(ParamID id) {
  for (auto [map_id, m] : std::map<MapID, IParamMap2*>(maps_))
    if (m) m->Invalidate(id);
}

// If several entries hold the same target, the first one is noted as the last change.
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

// Entries are copied whole, so tabs keep their current size and keyed values their keys.
// References are cloned through remap and attached by WriteEntries on the clone, so the clone
// becomes their maker. Open rollouts stay with the source.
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

IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner) {
  return desc ? new IParamBlock2(desc, owner) : nullptr;
}

namespace host {
bool ParamTypeAccepts(ParamType2 pt, ParamType2 given) { return kind_of(pt) == kind_of(given); }
}  // namespace host
