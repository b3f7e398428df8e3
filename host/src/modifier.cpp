/*
 * Keeps a stack of modifiers over a base object and evaluates it into the final object. An
 * IDerivedObject holds modifiers and their contexts in two parallel lists, where slot 0 is the top
 * of the stack and the highest slot is applied first. Eval() runs the stack and caches the result;
 * stack edits and change messages from references drop that cache. Edits made under an active hold
 * leave undo records that carry the removed slot's context. Loading puts local data aside until
 * the references are connected, since only the modifier itself can read it.
 */
#include "host/modifier.h"

#include <algorithm>

#include "host/cmdmode.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/scene_io.h"
#include "host/win.h"

LocalModData::~LocalModData() = default;
void* LocalModData::GetInterface(ULONG) { return nullptr; }

ModContext::ModContext() : tm(new Matrix3()), box(new Box3()) {}
// The context takes ownership of the three pointers: the destructor deletes them, so they must
// come from new and belong to no other context.
ModContext::ModContext(Matrix3* t, Box3* b, LocalModData* ld) : tm(t), box(b), localData(ld) {}
ModContext::ModContext(const ModContext& mc)
    : tm(mc.tm ? new Matrix3(*mc.tm) : nullptr),
      box(mc.box ? new Box3(*mc.box) : nullptr),
      localData(mc.localData ? mc.localData->Clone() : nullptr) {}
ModContext::~ModContext() {
  delete tm;
  delete box;
  delete localData;
}

ModContextEnumProc::~ModContextEnumProc() = default;
ISubObjType::~ISubObjType() = default;

GenSubObjType::GenSubObjType(const MCHAR* nm, const MCHAR* imageFile, int imageIndex)
    : name_(nm ? nm : L""), image_file_(imageFile ? imageFile : L""), image_index_(imageIndex) {}
GenSubObjType::GenSubObjType(int nameResId, const MCHAR* imageFile, int imageIndex)
    : image_file_(imageFile ? imageFile : L""), image_index_(imageIndex), name_res_id_(nameResId) {}
GenSubObjType::~GenSubObjType() = default;
const MCHAR* GenSubObjType::GetName() { return name_.data(); }
int GenSubObjType::GetImageIndex() { return image_index_; }

SubObjAxisCallback::~SubObjAxisCallback() = default;
int SubObjAxisCallback::Type() { return 0; }

// ------------------------------------------------------------------ Modifier

Modifier::Modifier() = default;
Modifier::~Modifier() = default;
SClass_ID Modifier::SuperClassID() { return OSM_CLASS_ID; }
ChannelMask Modifier::ChannelsUsed() { return OBJ_CHANNELS; }
ChannelMask Modifier::ChannelsChanged() { return OBJ_CHANNELS; }
Class_ID Modifier::InputType() { return defObjectClassID; }
// A modifier with animated parameters has to override this, because FOREVER puts no limit of its
// own on how long a cached result is reused.
Interval Modifier::LocalValidity(TimeValue) { return FOREVER; }
void Modifier::NotifyInputChanged(const Interval&, PartID, RefMessage, ModContext*) {}
BOOL Modifier::DependOnTopology(ModContext&) { return FALSE; }
BOOL Modifier::ChangesSelType() { return FALSE; }
BOOL Modifier::HasUVW() { return FALSE; }
void Modifier::SetGenUVW(BOOL) {}
void Modifier::NotifyPreCollapse(INode*, IDerivedObject*, int) {}
void Modifier::NotifyPostCollapse(INode*, Object*, IDerivedObject*, int) {}
// Writing nothing is a valid answer. The block saved for the slot then holds just its wrapper
// chunk, and on loading the default below leaves the data pointer null, so the context stays
// unchanged.
IOResult Modifier::SaveLocalData(ISave*, LocalModData*) { return IO_OK; }
IOResult Modifier::LoadLocalData(ILoad*, LocalModData**) { return IO_OK; }
int Modifier::Display(TimeValue, INode*, ViewExp*, int, ModContext*) { return 0; }
void Modifier::GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box, ModContext*) { box.Init(); }
int Modifier::HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*, ModContext*) { return 0; }

namespace {
// Save() and Load() find their data by these ids, so a changed value means that existing data is
// no longer recognised.
constexpr USHORT kModFlagsChunk = 0x4000;
constexpr USHORT kDobCountChunk = 0x4100;
constexpr USHORT kDobContextChunk = 0x4110;
constexpr USHORT kDobLocalDataChunk = 0x4120;
}  // namespace

IOResult Modifier::Save(ISave* isave) {
  isave->BeginChunk(kModFlagsChunk);
  // The bits are stored inverted, set meaning off, so zero stands for a fully enabled modifier.
  // One that is enabled but off in the views gives 0 | 2 = 2.
  const std::uint32_t f = (IsEnabled() ? 0u : 1u) | (IsEnabledInViews() ? 0u : 2u);
  isave->WriteValue(f);
  isave->EndChunk();
  return IO_OK;
}

// If the flags chunk is already open, it is read and left open for the caller to close. Otherwise
// the method walks the chunks itself and, on a flags chunk, calls itself to take the first path;
// chunks with other ids are skipped.
IOResult Modifier::Load(ILoad* iload) {
  // Called by subclasses from within their own loop, or on its own.
  if (iload->CurChunkID() == kModFlagsChunk && iload->CurChunkType() == DATA_CHUNK) {
    std::uint32_t f = 0;
    if (iload->ReadValue(f) != IO_OK) return IO_ERROR;
    if (f & 1) SetAFlag(A_MOD_DISABLED); else ClearAFlag(A_MOD_DISABLED);
    if (f & 2) SetAFlag(A_MOD_DISABLED_INVIEWS); else ClearAFlag(A_MOD_DISABLED_INVIEWS);
    return IO_OK;
  }
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kModFlagsChunk && Modifier::Load(iload) != IO_OK) return IO_ERROR;
    iload->CloseChunk();
  }
  return res == IO_END ? IO_OK : IO_ERROR;
}

// Finds the stacks through the modifier's dependents, as the same modifier can sit in several of
// them. A false return from proc ends the whole enumeration, not just the current stack.
void Modifier::EnumModContexts(ModContextEnumProc* proc) {
  if (!proc) return;
  for (ReferenceMaker* m : Dependents()) {
    auto* d = dynamic_cast<IDerivedObject*>(m);
    if (!d) continue;
    for (int i = 0; i < d->NumModifiers(); ++i)
      if (d->GetModifier(i) == this && d->GetModContext(i))
        if (!proc->proc(d->GetModContext(i))) return;
  }
}

// Searches by context pointer, not by modifier: a shared modifier occurs in several stacks, while
// a context is owned by a single slot. Without a match the results stay nullptr and -1.
void Modifier::GetIDerivedObject(ModContext* mc, IDerivedObject*& derObj, int& modIndex) {
  derObj = nullptr;
  modIndex = -1;
  for (ReferenceMaker* m : Dependents()) {
    auto* d = dynamic_cast<IDerivedObject*>(m);
    if (!d) continue;
    for (int i = 0; i < d->NumModifiers(); ++i)
      if (d->GetModContext(i) == mc) {
        derObj = d;
        modIndex = i;
        return;
      }
  }
}

// The second message is needed because IDerivedObject::NotifyRefChanged() acts on REFMSG_CHANGE
// alone, and that is what drops results cached in the old state. The flag changes first, so a
// dependent that evaluates at once sees the new state.
void Modifier::EnableMod() {
  ClearAFlag(A_MOD_DISABLED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_MODIFIER_ENABLE_CHANGED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}
void Modifier::DisableMod() {
  SetAFlag(A_MOD_DISABLED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_MODIFIER_ENABLE_CHANGED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}
void Modifier::EnableModInViews() {
  ClearAFlag(A_MOD_DISABLED_INVIEWS);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_MODIFIER_ENABLE_CHANGED);
}
void Modifier::DisableModInViews() {
  SetAFlag(A_MOD_DISABLED_INVIEWS);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_MODIFIER_ENABLE_CHANGED);
}

// ------------------------------------------------------------ IDerivedObject

struct IDerivedObject::LocalDataLoader : public PostLoadCallback {
  explicit LocalDataLoader(IDerivedObject* d) : dob(d) {}
  void proc(ILoad* iload) override {
    // Local data is read by its modifier, which is only known once the
    // references are connected.
    for (std::size_t i = 0; i < dob->pending_local_.size(); ++i) {
      auto& bytes = dob->pending_local_[i];
      if (bytes.empty() || i >= dob->mods_.size()) continue;
      Modifier* mod = dob->mods_[i];
      if (!mod) continue;
      // The block was written as one wrapping chunk, so that chunk is opened first and the
      // modifier then reads what lies inside it.
      host::MemoryLoad sub(bytes);
      LocalModData* ld = nullptr;
      if (sub.OpenChunk() != IO_OK || mod->LoadLocalData(&sub, &ld) != IO_OK) {
        delete ld;
        iload->ReportError(L"a modifier could not read its local data");
        return;
      }
      ModContext* mc = dob->mcs_[i].get();
      // Ownership passes to the context, whose previous data is freed first. Without a context to
      // take it, the new data is deleted.
      if (mc && ld) {
        delete mc->localData;
        mc->localData = ld;
      } else {
        delete ld;
      }
    }
    dob->pending_local_.clear();
  }
  IDerivedObject* dob;
};

IDerivedObject::IDerivedObject() = default;

IDerivedObject::~IDerivedObject() { FreeCache(); }

Class_ID IDerivedObject::ClassID() { return derivObjClassID; }
SClass_ID IDerivedObject::SuperClassID() { return GEN_DERIVOB_CLASS_ID; }
void IDerivedObject::GetClassName(MSTR& s, bool) const { s = L"Derived Object"; }

Modifier* IDerivedObject::GetModifier(int index) const {
  return index >= 0 && index < NumModifiers() ? mods_[static_cast<std::size_t>(index)] : nullptr;
}

ModContext* IDerivedObject::GetModContext(int index) const {
  return index >= 0 && index < NumModifiers() ? mcs_[static_cast<std::size_t>(index)].get() : nullptr;
}

// Undo record of one stack edit: which modifier sits where, and the mod
// context while the slot is out of the stack.
class ModifierStackRestore : public RestoreObj {
 public:
  // Both objects are kept alive as long as the record exists, because undo and redo need them even
  // after the stack has let go.
  ModifierStackRestore(IDerivedObject* d, int index, Modifier* mod, bool added)
      : d_(d), index_(index), mod_(mod), added_(added) {
    d_->KeepAlive();
    mod_->KeepAlive();
  }
  ~ModifierStackRestore() override {
    // The context goes first, while the modifier that its local data belongs to is still held.
    mc_.reset();
    mod_->ReleaseKeepAlive();
    d_->ReleaseKeepAlive();
  }
  void Restore(int) override { added_ ? Take() : Put(); }
  void Redo() override { added_ ? Put() : Take(); }
  void Taken(std::unique_ptr<ModContext> mc) { mc_ = std::move(mc); }
  MSTR Description() override { return MSTR(added_ ? L"Add Modifier" : L"Delete Modifier"); }

 private:
  // The context moves between slot and record, so it has one owner at a time and comes back with
  // its local data.
  void Take() { mc_ = d_->RemoveSlot(index_); }
  void Put() {
    if (mc_) d_->InsertSlot(index_, mod_, std::move(mc_));
  }
  IDerivedObject* d_;
  int index_;
  Modifier* mod_;
  bool added_;
  std::unique_ptr<ModContext> mc_;
};

// The lists are widened by an empty slot before the reference is made. SetReference() writes to an
// existing slot, so without this it would overwrite the modifier there or ignore an index past the
// end. Reference 0 is the base object, so slot 2 is reference 3.
void IDerivedObject::InsertSlot(int index, Modifier* mod, std::unique_ptr<ModContext> mc) {
  index = std::clamp(index, 0, NumModifiers());
  theHold.Suspend();
  mods_.insert(mods_.begin() + index, nullptr);
  mcs_.insert(mcs_.begin() + index, std::move(mc));
  const bool ok = ReplaceReference(index + 1, mod) == REF_SUCCEED;
  // If the reference is refused, both lists shrink back together. The context was already moved
  // into its list, so it is destroyed here.
  if (!ok) {
    mods_.erase(mods_.begin() + index);
    mcs_.erase(mcs_.begin() + index);
  }
  theHold.Resume();
  InvalidateCache();
  if (!ok) return;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_MODIFIER_ADDED);
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

std::unique_ptr<ModContext> IDerivedObject::RemoveSlot(int index) {
  if (index < 0 || index >= NumModifiers()) return nullptr;
  theHold.Suspend();
  Modifier* mod = mods_[static_cast<std::size_t>(index)];
  // Dropping the reference could delete the modifier, so it is held until the slot is gone and the
  // dependents have been told.
  if (mod) mod->KeepAlive();
  // The reference is cleared before the slot is erased; afterwards index + 1 would name the next
  // modifier.
  ReplaceReference(index + 1, nullptr, FALSE);
  mods_.erase(mods_.begin() + index);
  std::unique_ptr<ModContext> mc = std::move(mcs_[static_cast<std::size_t>(index)]);
  mcs_.erase(mcs_.begin() + index);
  theHold.Resume();
  InvalidateCache();
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  // A modifier that nothing else holds goes now unless an undo record keeps it.
  if (mod) mod->ReleaseKeepAlive();
  return mc;
}

// Takes ownership of mc once mod is known to be non-null, and fills in a missing matrix or box.
// Position 0 puts the modifier on top.
void IDerivedObject::AddModifier(Modifier* mod, ModContext* mc, int before) {
  if (!mod) return;
  before = std::clamp(before, 0, NumModifiers());
  if (!mc) {
    // The box of what the modifier receives, at the current time.
    const TimeValue t = GetCOREInterface()->GetTime();
    Box3 box;
    // Evaluated before the insertion, while slot numbers still describe the old stack. With three
    // modifiers and before = 1, slots 2 and 1 are run; after the insertion they are slots 3 and 2,
    // directly below the new one.
    ObjectState os = EvalBelow(t, before);
    if (os.obj) os.obj->GetDeformBBox(t, box, nullptr, TRUE);
    mc = new ModContext(new Matrix3(), new Box3(box), nullptr);
  }
  if (!mc->tm) mc->tm = new Matrix3();
  if (!mc->box) mc->box = new Box3();
  const int count = NumModifiers();
  InsertSlot(before, mod, std::unique_ptr<ModContext>(mc));
  // An unchanged count means that InsertSlot() refused the modifier, so there is nothing to undo.
  if (NumModifiers() != count + 1) return;
  if (theHold.Holding()) theHold.Put(new ModifierStackRestore(this, before, mod, true));
}

void IDerivedObject::DeleteModifier(int index) {
  if (index < 0 || index >= NumModifiers()) return;
  Modifier* mod = GetModifier(index);
  ModifierStackRestore* rec = nullptr;
  if (mod && theHold.Holding()) {
    // Made before the removal, so that the record already holds the modifier when the slot lets it
    // go.
    rec = new ModifierStackRestore(this, index, mod, false);
    theHold.Put(rec);
  }
  std::unique_ptr<ModContext> mc = RemoveSlot(index);
  if (rec) rec->Taken(std::move(mc));
}

// Takes ownership of mc if the index is valid; otherwise the pointer stays with the caller.
void IDerivedObject::SetModContext(int index, ModContext* mc) {
  if (index < 0 || index >= NumModifiers() || !mc) return;
  if (!mc->tm) mc->tm = new Matrix3();
  if (!mc->box) mc->box = new Box3();
  mcs_[static_cast<std::size_t>(index)].reset(mc);
}

void IDerivedObject::ReferenceObject(Object* pob) {
  ReplaceReference(0, pob);
  InvalidateCache();
}

Object* IDerivedObject::FindBaseObject() { return obj_ ? obj_->FindBaseObject() : nullptr; }

// Looks for a directly dependent node first, then climbs through derived objects stacked on this
// one. If several nodes share the object, the first one found is returned.
INode* IDerivedObject::FindNode() {
  for (ReferenceMaker* m : Dependents())
    if (auto* n = dynamic_cast<INode*>(m)) return n;
  for (ReferenceMaker* m : Dependents())
    if (auto* d = dynamic_cast<IDerivedObject*>(m))
      if (INode* n = d->FindNode()) return n;
  return nullptr;
}

// Deletes the owned copy only if it has gained no dependents and no lock. The member is cleared
// before the deletion, so a nested call cannot delete the copy twice.
void IDerivedObject::FreeCache() {
  if (cache_owned_) {
    Object* o = cache_owned_;
    cache_owned_ = nullptr;
    if (!o->HasDependents() && !o->IsObjectLocked()) o->DeleteThis();
  }
  cache_ = ObjectState();
  cached_ = false;
}

void IDerivedObject::InvalidateCache() { FreeCache(); }

namespace {
// Drops a pipeline copy that nothing else holds.
void drop_temp(Object* o) {
  if (o && !o->HasDependents() && !o->IsObjectLocked()) o->DeleteThis();
}
}  // namespace

// Applies the slots from the highest index down to stop, which means upwards through the stack.
// *owned receives the result only if it is a temporary of this run, which the caller must then
// release; it stays null if the object from below comes through untouched.
ObjectState IDerivedObject::Run(TimeValue t, int stop, Object** owned) {
  *owned = nullptr;
  if (!obj_) return ObjectState();
  ObjectState os = obj_->Eval(t);
  Object* cur = os.obj;
  bool own = false;
  INode* node = FindNode();
  for (int i = NumModifiers() - 1; i >= stop; --i) {
    Modifier* mod = mods_[static_cast<std::size_t>(i)];
    ModContext* mc = mcs_[static_cast<std::size_t>(i)].get();
    if (!mod || !mc || !mod->IsEnabled() || !cur) continue;
    const Class_ID in = mod->InputType();
    if (!cur->IsSubClassOf(in) && cur->CanConvertToType(in)) {
      Object* conv = cur->ConvertToType(t, in);
      if (conv && conv != cur) {
        // The converted object takes over its source's channel validities, so the result does not
        // outlast the object it was made from.
        for (int c = 0; c < NUM_OBJ_CHANS; ++c) conv->UpdateValidity(c, cur->ChannelValidity(t, c));
        if (own) drop_temp(cur);
        cur = conv;
        own = true;
      }
    }
    if (!own) {
      // The modifier works on a copy: the object below stays as it is.
      Object* copy = cur->MakeShallowCopy(mod->ChannelsChanged());
      if (!copy) continue;
      cur = copy;
      own = true;
    }
    os.obj = cur;
    mod->ModifyObject(t, *mc, &os, node);
    // The modifier may have put a different object into the state. The old copy is dropped, and
    // the new one counts as a temporary only if nothing refers to it or locks it.
    if (os.obj != cur) {
      drop_temp(cur);
      cur = os.obj;
      own = cur && !cur->HasDependents() && !cur->IsObjectLocked();
    }
    if (cur) {
      const Interval lv = mod->LocalValidity(t);
      const ChannelMask changed = mod->ChannelsChanged();
      for (int c = 0; c < NUM_OBJ_CHANS; ++c)
        if (changed & ChannelNumToMask(c)) cur->UpdateValidity(c, lv);
    }
  }
  os.obj = cur;
  if (own) *owned = cur;
  return os;
}

// Reuses the cached state while t lies in its validity. A result without an object is given NEVER,
// so the next call runs the stack again.
ObjectState IDerivedObject::Eval(TimeValue t) {
  if (cached_ && cache_valid_.InInterval(t)) return cache_;
  FreeCache();
  ++evaluations_;
  Object* owned = nullptr;
  cache_ = Run(t, 0, &owned);
  cache_owned_ = owned;
  cache_valid_ = cache_.obj ? cache_.obj->ObjectValidity(t) : NEVER;
  cached_ = true;
  return cache_;
}

void IDerivedObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
  box.Init();
  const ObjectState os = Eval(t);
  // The comparison prevents endless recursion when the state holds this derived object itself.
  if (os.obj && os.obj != this) os.obj->GetWorldBoundBox(t, inode, vpt, box);
}

// The result is borrowed: the next evaluation or invalidation may delete it. Index 0 asks for the
// whole stack and so goes through the normal cache.
ObjectState IDerivedObject::EvalBelow(TimeValue t, int index) {
  if (index <= 0) return Eval(t);
  // Results below the top are not cached; keep the copy alive in the cache
  // slot until the next evaluation.
  FreeCache();
  Object* owned = nullptr;
  ObjectState os = Run(t, index, &owned);
  cache_owned_ = owned;
  cache_ = os;
  // The cache slot now holds a partial result, so the next Eval() has to run the full stack.
  cached_ = false;
  return os;
}

Interval IDerivedObject::ObjectValidity(TimeValue t) {
  Eval(t);
  return cache_valid_;
}

int IDerivedObject::NumRefs() { return 1 + NumModifiers(); }

RefTargetHandle IDerivedObject::GetReference(int i) {
  if (i == 0) return obj_;
  return GetModifier(i - 1);
}

// Reference i is modifier slot i - 1. An index past the list is ignored, so slots must exist
// before their references are set.
void IDerivedObject::SetReference(int i, RefTargetHandle rtarg) {
  if (i == 0) {
    obj_ = dynamic_cast<Object*>(rtarg);
  } else if (i - 1 < NumModifiers() && i > 0) {
    mods_[static_cast<std::size_t>(i - 1)] = dynamic_cast<Modifier*>(rtarg);
  }
}

BOOL IDerivedObject::CanReference(int i, RefTargetHandle rtarg) {
  if (!rtarg) return TRUE;
  if (i == 0) return dynamic_cast<Object*>(rtarg) ? TRUE : FALSE;
  return dynamic_cast<Modifier*>(rtarg) ? TRUE : FALSE;
}

RefResult IDerivedObject::NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                           RefMessage message, BOOL) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  InvalidateCache();
  // A new base object changes the input of the whole stack, so the modifier in each slot is told.
  if (hTarget == obj_) {
    for (int i = 0; i < NumModifiers(); ++i)
      if (Modifier* m = GetModifier(i)) m->NotifyInputChanged(changeInt, partID, message, GetModContext(i));
    return REF_SUCCEED;
  }
  for (int k = 0; k < NumModifiers(); ++k) {
    if (GetModifier(k) != hTarget) continue;
    // The modifiers above the changed one receive a new input.
    const PartID changed = partID & static_cast<Modifier*>(hTarget)->ChannelsChanged();
    // Higher slots lie below the change and keep their input: a change in slot 2 is reported to
    // slots 1 and 0, but not to slot 3.
    for (int i = k - 1; i >= 0; --i)
      if (Modifier* m = GetModifier(i)) m->NotifyInputChanged(changeInt, changed, message, GetModContext(i));
    break;
  }
  return REF_SUCCEED;
}

// Slots are created before the references, since SetReference() cannot add them. Contexts are
// copied deeply, so the clone's local data is its own.
RefTargetHandle IDerivedObject::Clone(RemapDir& remap) {
  auto* d = new IDerivedObject;
  d->mods_.resize(mods_.size(), nullptr);
  for (const auto& mc : mcs_) d->mcs_.push_back(std::make_unique<ModContext>(*mc));
  d->ReplaceReference(0, remap.CloneRef(obj_));
  for (std::size_t i = 0; i < mods_.size(); ++i)
    d->ReplaceReference(static_cast<int>(i) + 1, remap.CloneRef(mods_[i]));
  BaseClone(this, d, remap);
  return d;
}

IOResult IDerivedObject::Save(ISave* isave) {
  // The count comes first because Load() sizes its lists from it. Contexts follow in slot order
  // and carry no index.
  isave->BeginChunk(kDobCountChunk);
  isave->WriteValue(static_cast<std::uint32_t>(mods_.size()));
  isave->EndChunk();
  for (std::size_t i = 0; i < mods_.size(); ++i) {
    const ModContext& mc = *mcs_[i];
    isave->BeginChunk(kDobContextChunk);
    float f[18];
    const Box3 b = mc.box ? *mc.box : Box3();
    const Matrix3 m = mc.tm ? *mc.tm : Matrix3();
    // Values 0 to 5 are the box corners and 6 to 17 the matrix rows: row 2, column 1 lands at 6 +
    // 2 * 3 + 1 = 13.
    f[0] = b.pmin.x, f[1] = b.pmin.y, f[2] = b.pmin.z, f[3] = b.pmax.x, f[4] = b.pmax.y, f[5] = b.pmax.z;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c) f[6 + r * 3 + c] = m.GetRow(r)[c];
    ULONG nb = 0;
    isave->Write(f, sizeof(f), &nb);
    isave->EndChunk();
    if (mods_[i] && mc.localData) {
      // The modifier's own chunks, kept as one block so that loading can hand
      // them to the modifier once it is known.
      host::MemorySave sub;
      sub.BeginChunk(0);
      const IOResult r = mods_[i]->SaveLocalData(&sub, mc.localData);
      sub.EndChunk();
      if (r != IO_OK) return IO_ERROR;
      isave->BeginChunk(kDobLocalDataChunk);
      // Not every slot has a block, so each block begins with its slot number.
      isave->WriteValue(static_cast<std::uint32_t>(i));
      const auto& bytes = sub.Bytes();
      isave->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &nb);
      isave->EndChunk();
    }
  }
  return IO_OK;
}

IOResult IDerivedObject::Load(ILoad* iload) {
  IOResult res;
  std::size_t next = 0;
  ULONG nb = 0;
  while ((res = iload->OpenChunk()) == IO_OK) {
    switch (iload->CurChunkID()) {
      case kDobCountChunk: {
        std::uint32_t n = 0;
        // The count must meet an empty stack, and the limit keeps a damaged value from causing a
        // huge allocation.
        if (iload->ReadValue(n) != IO_OK || n > 100000 || !mods_.empty()) return IO_ERROR;
        mods_.assign(n, nullptr);
        mcs_.clear();
        for (std::uint32_t i = 0; i < n; ++i) mcs_.push_back(std::make_unique<ModContext>());
        pending_local_.assign(n, {});
        break;
      }
      case kDobContextChunk: {
        float f[18];
        if (next >= mcs_.size() || iload->Read(f, sizeof(f), &nb) != IO_OK) return IO_ERROR;
        ModContext& mc = *mcs_[next++];
        *mc.box = Box3(Point3(f[0], f[1], f[2]), Point3(f[3], f[4], f[5]));
        for (int r = 0; r < 4; ++r) mc.tm->SetRow(r, Point3(f[6 + r * 3], f[6 + r * 3 + 1], f[6 + r * 3 + 2]));
        break;
      }
      case kDobLocalDataChunk: {
        std::uint32_t i = 0;
        if (iload->ReadValue(i) != IO_OK || i >= pending_local_.size()) return IO_ERROR;
        const ULONG n = iload->BytesLeftInChunk();
        std::vector<std::uint8_t> bytes(n);
        if (n && iload->Read(bytes.data(), n, &nb) != IO_OK) return IO_ERROR;
        std::vector<std::uint8_t> whole = std::move(bytes);
        pending_local_[i] = std::move(whole);
        break;
      }
      default: break;
    }
    iload->CloseChunk();
  }
  // Contexts are matched by arrival, so fewer of them than the count announced is an error.
  if (res != IO_END || next != mcs_.size()) return IO_ERROR;
  // The derived object owns the loader and iload gets a plain pointer, so the object must still
  // exist when the callbacks run.
  if (!loader_) loader_ = std::make_unique<LocalDataLoader>(this);
  iload->RegisterPostLoadCallback(loader_.get());
  return IO_OK;
}

IDerivedObject* CreateDerivedObject(Object* pob) {
  auto* d = new IDerivedObject;
  if (pob) d->ReferenceObject(pob);
  return d;
}

namespace host {
namespace {
std::vector<std::wstring>& pass_failures() {
  static std::vector<std::wstring> failures;
  return failures;
}
}  // namespace

void NotePassFailure(const std::wstring& text) { pass_failures().push_back(text); }
const std::vector<std::wstring>& PassFailures() { return pass_failures(); }

IDerivedObject* GetDerivedObject(INode* node) {
  if (!node) return nullptr;
  Object* o = node->GetObjectRef();
  return IsDerivedObject(o) ? static_cast<IDerivedObject*>(o) : nullptr;
}

// Puts the modifier on top of the node's stack, creating the stack if there is none. The returned
// context still belongs to its slot; null means that the modifier was not added.
ModContext* ApplyModifier(INode* node, Modifier* mod) {
  if (!node || !mod) return nullptr;
  IDerivedObject* d = GetDerivedObject(node);
  if (!d) {
    Object* base = node->GetObjectRef();
    // The derived object refers to the base before the node switches over, so the base keeps a
    // dependent throughout.
    d = CreateDerivedObject(base);
    node->SetObjectRef(d);
  }
  d->AddModifier(mod, nullptr, 0);
  return d->GetModifier(0) == mod ? d->GetModContext(0) : nullptr;
}

}  // namespace host

CommandMode::~CommandMode() = default;
void CommandMode::EnterMode() {}
void CommandMode::ExitMode() {}
ModBoxCMode::~ModBoxCMode() = default;
