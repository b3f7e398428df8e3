/*
 * Keeps the graph of makers and the targets they reference, and decides when a target is freed.
 * Each link is booked twice, in the maker's held_ and the target's dependents_, and
 * ReplaceReference changes both together with the maker's own slot. Messages and enumeration climb
 * through dependents, while the loop test descends through held targets. A target goes when its
 * last dependent and last keep-alive are gone; undo records take keep-alives to delay that. The
 * remap directory at the end copies such graphs without duplicating shared targets.
 */
#include "host/ref.h"

#include <algorithm>
#include <array>
#include <unordered_set>

#include "host/hold.h"

// ---------------------------------------------------------------- Animatable

Animatable::Animatable() = default;
Animatable::~Animatable() = default;
// The object is gone when this returns, so callers such as MaybeAutoDelete must not touch it
// afterwards.
void Animatable::DeleteThis() { delete this; }
Class_ID Animatable::ClassID() { return Class_ID(0, 0); }
SClass_ID Animatable::SuperClassID() { return 0; }
void Animatable::GetClassName(MSTR& s, bool) const { s = MSTR(); }
int Animatable::NumSubs() { return 0; }
Animatable* Animatable::SubAnim(int) { return nullptr; }
MSTR Animatable::SubAnimName(int, bool) { return MSTR(); }
int Animatable::SubNumToRefNum(int) { return -1; }
BOOL Animatable::CanAssignController(int) { return FALSE; }
BOOL Animatable::AssignController(Animatable*, int) { return FALSE; }
int Animatable::NumParamBlocks() { return 0; }
IParamBlock2* Animatable::GetParamBlock(int) { return nullptr; }
IParamBlock2* Animatable::GetParamBlockByID(short) { return nullptr; }
void* Animatable::GetInterface(ULONG) { return nullptr; }
BaseInterface* Animatable::GetInterface(Interface_ID) { return nullptr; }
void Animatable::BeginEditParams(IObjParam*, ULONG, Animatable*) {}
void Animatable::EndEditParams(IObjParam*, ULONG, Animatable*) {}

// The reference system's private access to both sides' books.
struct RefSystemAccess {
  // Adds one entry per slot: a maker with two slots on the same target appears twice in each list,
  // and unlink removes one pair at a time. ever_referenced_ stays set after the link is dropped.
  static void link(ReferenceMaker* m, ReferenceTarget* t) {
    m->held_.push_back(t);
    t->dependents_.push_back(m);
    t->ever_referenced_ = true;
  }
  static void unlink(ReferenceMaker* m, ReferenceTarget* t) {
    if (auto it = std::find(m->held_.begin(), m->held_.end(), t); it != m->held_.end()) m->held_.erase(it);
    if (auto it = std::find(t->dependents_.begin(), t->dependents_.end(), m); it != t->dependents_.end())
      t->dependents_.erase(it);
  }
  // Writes the slot alone, with no booking, no loop test and no undo record.
  static void set(ReferenceMaker* m, int i, ReferenceTarget* t) { m->SetReference(i, t); }
  static bool depends(const ReferenceTarget* t, const ReferenceMaker* m) {
    return std::find(t->dependents_.begin(), t->dependents_.end(), m) != t->dependents_.end();
  }
};

namespace {

// The makers a walk over references has met. Most walks meet a handful
// (a node's creation, rename or move walks several times), so those are
// kept in place and only a long walk pays for a hash set.
class SeenMakers {
 public:
  bool contains(ReferenceMaker* m) const {
    if (count_ > kFew) return many_.count(m) > 0;
    return std::find(few_.begin(), few_.begin() + static_cast<std::ptrdiff_t>(count_), m) !=
           few_.begin() + static_cast<std::ptrdiff_t>(count_);
  }
  // False when m was met before.
  bool insert(ReferenceMaker* m) {
    if (count_ > kFew) return many_.insert(m).second;
    if (contains(m)) return false;
    if (count_ < kFew) {
      few_[count_++] = m;
      return true;
    }
    // The 17th distinct maker moves the 16 kept ones into the set. From then on count_ stays at 17
    // and only marks which container is in use.
    many_.insert(few_.begin(), few_.end());
    many_.insert(m);
    count_ = kFew + 1;
    return true;
  }

 private:
  static constexpr std::size_t kFew = 16;
  std::array<ReferenceMaker*, kFew> few_{};
  std::size_t count_ = 0;  // past kFew: the hash set holds them all
  std::unordered_set<ReferenceMaker*> many_;
};

}  // namespace

namespace {

// Undo record of one ReplaceReference; keeps both targets alive while it may
// still put them back.
class ReplaceRefRestore : public RestoreObj {
 public:
  ReplaceRefRestore(ReferenceMaker* m, int which, ReferenceTarget* oldt, ReferenceTarget* newt)
      : maker_(m), which_(which), old_(oldt), new_(newt) {
    if (old_) old_->KeepAlive();
    if (new_) new_->KeepAlive();
  }
  ~ReplaceRefRestore() override {
    if (old_) old_->ReleaseKeepAlive();
    if (new_) new_->ReleaseKeepAlive();
  }
  // Undo and redo go through ReplaceReference so the books follow the slot. delOld is FALSE
  // because this record still needs the target it takes out.
  void Restore(int) override { maker_->ReplaceReference(which_, old_, FALSE); }
  void Redo() override { maker_->ReplaceReference(which_, new_, FALSE); }
  MSTR Description() override { return MSTR(L"Replace Reference"); }

 private:
  ReferenceMaker* maker_;
  int which_;
  ReferenceTarget* old_;
  ReferenceTarget* new_;
};

}  // namespace

// ------------------------------------------------------------ ReferenceMaker

ReferenceMaker::ReferenceMaker() = default;

ReferenceMaker::~ReferenceMaker() {
  // The derived part is gone, so the books, not the slots, say what to drop.
  std::vector<ReferenceTarget*> held = std::move(held_);
  held_.clear();
  for (ReferenceTarget* t : held) {
    // Removes one entry per held link, so duplicates in held must still be there at this point.
    if (auto it = std::find(t->dependents_.begin(), t->dependents_.end(), this); it != t->dependents_.end())
      t->dependents_.erase(it);
  }
  // From here one hold per target is enough, however many slots named it.
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  // Deleting one target may drop the last reference to another of them:
  // hold them all first, then let each go.
  for (ReferenceTarget* t : held) t->KeepAlive();
  // If the first target in turn holds the second, freeing the first cannot free the second early:
  // our own hold keeps its count above zero until its turn comes.
  for (ReferenceTarget* t : held) t->ReleaseKeepAlive();
}

int ReferenceMaker::NumRefs() { return 0; }
RefTargetHandle ReferenceMaker::GetReference(int) { return nullptr; }
void ReferenceMaker::SetReference(int, RefTargetHandle) {}

// A bad index, a veto from CanReference or a loop fails before anything changes. Setting the
// target already in the slot succeeds without an undo record, and a null target skips the veto and
// loop tests.
RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld) {
  if (which < 0 || which >= NumRefs()) return REF_FAIL;
  ReferenceTarget* old = GetReference(which);
  if (old == newtarg) return REF_SUCCEED;
  if (newtarg && (!CanReference(which, newtarg) || ReferenceTarget::WouldLoop(this, newtarg))) return REF_FAIL;
  const bool holding = theHold.Holding();
  // The record must exist before the old link is dropped, as its keep-alive is what lets undo put
  // the old target back.
  if (holding) theHold.Put(new ReplaceRefRestore(this, which, old, newtarg));
  if (old) RefSystemAccess::unlink(this, old);
  SetReference(which, newtarg);
  if (newtarg) RefSystemAccess::link(this, newtarg);
  // While a hold is open the undo record decides when the old target may go, so delOld has no
  // effect here.
  if (old && delOld && !holding) old->MaybeAutoDelete();
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteReference(int which) { return ReplaceReference(which, nullptr, TRUE); }

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
  for (int i = 0; i < NumRefs(); ++i)
    if (GetReference(i)) ReplaceReference(i, nullptr, TRUE);
  return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefs() {
  DeleteAllRefsFromMe();
  if (IsRefTarget()) static_cast<ReferenceTarget*>(this)->DeleteAllRefsToMe();
  return REF_SUCCEED;
}

// Override to veto a target for a slot; ReplaceReference then returns REF_FAIL.
BOOL ReferenceMaker::CanReference(int, RefTargetHandle) { return TRUE; }

// Returns the lowest matching slot, or -1. Passing null finds the first empty slot.
int ReferenceMaker::FindRef(RefTargetHandle rtarg) {
  for (int i = 0; i < NumRefs(); ++i)
    if (GetReference(i) == rtarg) return i;
  return -1;
}

// The default result lets a propagating message travel on to this maker's own dependents.
RefResult ReferenceMaker::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage, BOOL) {
  return REF_SUCCEED;
}

IOResult ReferenceMaker::Save(ISave*) { return IO_OK; }
IOResult ReferenceMaker::Load(ILoad*) { return IO_OK; }
// Code here casts a maker to ReferenceTarget on the strength of this answer, so TRUE is reserved
// for classes derived from it.
BOOL ReferenceMaker::IsRefTarget() { return FALSE; }
BOOL ReferenceMaker::IsRefMaker() { return TRUE; }
// Answering FALSE makes WouldLoop ignore that link, so a cycle through it is allowed.
BOOL ReferenceMaker::IsRealDependency(ReferenceTarget*) { return TRUE; }

DependentEnumProc::~DependentEnumProc() = default;

// ----------------------------------------------------------- ReferenceTarget

ReferenceTarget::ReferenceTarget() = default;

// Slots are cleared directly and not through ReplaceReference, which could create an undo record
// pointing at the dying target. Every pass removes one entry from dependents_, so the loop ends.
ReferenceTarget::~ReferenceTarget() {
  // Makers that still reference this target lose the reference quietly.
  while (!dependents_.empty()) {
    ReferenceMaker* m = dependents_.front();
    bool cleared = false;
    for (int i = 0; i < m->NumRefs(); ++i)
      if (m->GetReference(i) == this) {
        RefSystemAccess::unlink(m, this);
        RefSystemAccess::set(m, i, nullptr);
        cleared = true;
        break;
      }
    // A booked maker whose slots no longer show this target must still be struck off, or the loop
    // would never finish.
    if (!cleared) RefSystemAccess::unlink(m, this);
  }
}

BOOL ReferenceTarget::IsRefTarget() { return TRUE; }
RefTargetHandle ReferenceTarget::Clone(RemapDir&) { return nullptr; }
void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir&) {
  if (!from || !to) return;
  // Editing and evaluation state stay with the original.
  const DWORD keep = A_MOD_DISABLED | A_MOD_DISABLED_INVIEWS;
  // Clearing first makes both flags match the source even where it has them off; the other flags
  // of the copy are untouched.
  to->ClearAFlag(keep);
  to->SetAFlag(from->GetAFlags() & keep);
}

// Returns a copy with each maker once, in order of first link, so callers can walk it while links
// change.
std::vector<ReferenceMaker*> ReferenceTarget::Dependents() const {
  std::vector<ReferenceMaker*> out;
  for (ReferenceMaker* m : dependents_)
    if (std::find(out.begin(), out.end(), m) == out.end()) out.push_back(m);
  return out;
}

namespace {
// Sends depth first. If B and C both reference A, and D references both, D hears a change of A
// once, by way of whichever comes first.
void deliver(ReferenceTarget* from, const Interval& changeInt, PartID partID, RefMessage message, SClass_ID sclass,
             BOOL propagate, RefTargetHandle hTarg, SeenMakers& seen) {
  if (!from->HasDependents()) return;
  const std::vector<ReferenceMaker*> deps = from->Dependents();
  for (ReferenceMaker* m : deps) {
    if (seen.contains(m)) continue;
    // A dependent that an earlier delivery removed does not hear it.
    if (!RefSystemAccess::depends(from, m)) continue;
    // Marked before the filters below, so a muted or non-matching maker is not tried again by
    // another path, and the message does not climb through it.
    seen.insert(m);
    if (m->RefMsgsDisabled()) continue;
    if (sclass != NOTIFY_ALL && m->SuperClassID() != sclass) continue;
    if (message == REFMSG_TEST_DEPENDENCY) m->SetAFlag(A_DEPENDENCY_TEST);
    // Each dependent gets its own copy. What it changes in pid reaches its dependents but not its
    // siblings.
    PartID pid = partID;
    // hTarg replaces the sender for direct dependents only; the recursion passes null, so higher
    // levels see the target just below them.
    const RefResult r = m->NotifyRefChanged(changeInt, hTarg ? hTarg : from, pid, message, propagate);
    const bool travel = message == REFMSG_TEST_DEPENDENCY || r == REF_SUCCEED;
    if (propagate && travel && m->IsRefTarget())
      deliver(static_cast<ReferenceTarget*>(m), changeInt, pid, message, sclass, propagate, nullptr, seen);
  }
}
}  // namespace

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                                            SClass_ID sclass, BOOL propagate, RefTargetHandle hTarg) {
  SeenMakers seen;
  // Marks the sender as met, so a cycle cannot bring the message back to it.
  seen.insert(this);
  deliver(this, changeInt, partID, message, sclass, propagate, hTarg, seen);
  return REF_SUCCEED;
}

// Visits this object first, then its dependents, depth first. Returns 1 if the callback halted the
// walk, else 0. DEP_ENUM_SKIP leaves out the dependents of that maker, though another path may
// still reach them.
int ReferenceTarget::DoEnumDependents(DependentEnumProc* dep) {
  if (!dep) return 0;
  SeenMakers seen;
  std::vector<ReferenceMaker*> stack{this};
  while (!stack.empty()) {
    ReferenceMaker* m = stack.back();
    stack.pop_back();
    if (!seen.insert(m)) continue;
    const int r = dep->proc(m);
    if (r == DEP_ENUM_HALT) return 1;
    if (r == DEP_ENUM_SKIP || !m->IsRefTarget()) continue;
    auto deps = static_cast<ReferenceTarget*>(m)->Dependents();
    // Pushed in reverse so that the first dependent is popped first.
    for (auto it = deps.rbegin(); it != deps.rend(); ++it) stack.push_back(*it);
  }
  return 0;
}

// Walks down from target looking for maker. If A holds B and B holds C, asking whether C may hold
// A goes A, B, C and answers true.
bool ReferenceTarget::WouldLoop(ReferenceMaker* maker, ReferenceTarget* target) {
  if (!maker || !target) return false;
  if (static_cast<ReferenceMaker*>(target) == maker) return true;
  SeenMakers seen;
  std::vector<ReferenceMaker*> stack{target};
  while (!stack.empty()) {
    ReferenceMaker* m = stack.back();
    stack.pop_back();
    if (m == maker) return true;
    if (!seen.insert(m)) continue;
    for (ReferenceTarget* t : m->HeldTargets())
      if (m->IsRealDependency(t)) stack.push_back(t);
  }
  return false;
}

RefResult ReferenceTarget::TestForLoop(const Interval&, RefMakerHandle hmaker) {
  return WouldLoop(hmaker, this) ? REF_FAIL : REF_SUCCEED;
}

RefResult ReferenceTarget::DeleteAllRefsToMe() {
  while (!dependents_.empty()) {
    ReferenceMaker* m = dependents_.front();
    const int i = m->FindRef(this);
    if (i >= 0) {
      // delOld is FALSE so this target is not freed while the loop still reads dependents_.
      m->ReplaceReference(i, nullptr, FALSE);
    } else {
      RefSystemAccess::unlink(m, this);
    }
  }
  return REF_SUCCEED;
}

RefResult ReferenceTarget::DeleteMe() {
  // Sent while the links still exist, since dependents could not be found afterwards.
  NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED);
  KeepAlive();
  DeleteAllRefsToMe();
  // Lowered by hand because ReleaseKeepAlive could free the object here, before the code below
  // uses it.
  --keep_alive_;
  if (theHold.Holding()) {
    // The undo records of the dropped references keep this target.
    MaybeAutoDelete();
    return REF_SUCCEED;
  }
  DeleteThis();
  return REF_SUCCEED;
}

// A target that was never referenced is left alone, so a new object survives until its first link
// has come and gone.
void ReferenceTarget::MaybeAutoDelete() {
  if (dependents_.empty() && keep_alive_ == 0 && ever_referenced_ && !TestAFlag(A_LOCK_TARGET)) DeleteThis();
}

void ReferenceTarget::ReleaseKeepAlive() {
  if (keep_alive_ > 0 && --keep_alive_ == 0) MaybeAutoDelete();
}

// ------------------------------------------------------------------ RemapDir

RemapDir::~RemapDir() = default;

RefTargetHandle RemapDir::FindMapping(RefTargetHandle from) {
  for (auto& [a, b] : map_)
    if (a == from) return b;
  return nullptr;
}

// Looks for an earlier copy first, so a target shared by two makers is cloned once and both copies
// share the clone.
RefTargetHandle RemapDir::CloneRef(RefTargetHandle oldTarg) {
  if (!oldTarg) return nullptr;
  if (RefTargetHandle m = FindMapping(oldTarg)) return m;
  RefTargetHandle c = oldTarg->Clone(*this);
  if (c) AddEntry(oldTarg, c);
  return c;
}

void RemapDir::AddEntry(RefTargetHandle hfrom, RefTargetHandle hto) {
  for (auto& e : map_)
    if (e.first == hfrom) {
      e.second = hto;
      return;
    }
  map_.emplace_back(hfrom, hto);
}

// Stores the address of the pointer, which must stay valid until Backpatch writes through it.
void RemapDir::PatchPointer(RefTargetHandle* patchThis, RefTargetHandle oldTarg) {
  if (patchThis) patches_.emplace_back(patchThis, oldTarg);
}

// A pointer to something that was not cloned is set to the original.
void RemapDir::Backpatch() {
  for (auto& [p, old] : patches_) {
    RefTargetHandle m = FindMapping(old);
    *p = m ? m : old;
  }
  patches_.clear();
}

void RemapDir::Clear() {
  map_.clear();
  patches_.clear();
}

void RemapDir::DeleteThis() { delete this; }

RemapDir* NewRemapDir(bool) { return new RemapDir; }

ReferenceTarget* CloneRefHierarchy(ReferenceTarget* rt) {
  RemapDir remap;
  ReferenceTarget* c = remap.CloneRef(rt);
  // Runs after the whole hierarchy is cloned, when every mapping it may need has been entered.
  remap.Backpatch();
  return c;
}
