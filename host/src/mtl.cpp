/*
 * Holds the leaf material with its one diffuse colour, and two containers, the multi-material and
 * the material library, that keep their entries as references. In both containers SetReference is
 * the only place that stores a non-null pointer, so slots are filled through ReplaceReference and
 * the list must be long enough beforehand. Saving writes a name chunk and then one chunk of the
 * class's own, and loading takes the chunks in whatever order they come. The helpers at the end
 * join two materials into one and wrap a mesh's face IDs to a material's slots.
 */
#include "host/mtl.h"

#include <algorithm>

#include "host/mesh.h"
#include "host/scene_io.h"

namespace {
constexpr USHORT kNameChunk = 0x4000;
constexpr USHORT kDiffuseChunk = 0x4010;
constexpr USHORT kSlotCountChunk = 0x4020;

// Reads a material's chunks: the name here, the others through other(id).
template <class Other>
IOResult LoadChunks(ILoad* iload, MtlBase& m, Other&& other) {
  IOResult r = IO_OK;
  // IO_END is the normal way out of this loop; any other result but IO_OK is passed on to the
  // caller as the failure.
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kNameChunk) {
      MSTR name;
      if (iload->ReadWString(name) != IO_OK) return IO_ERROR;
      m.SetName(name);
    } else if (other(iload->CurChunkID()) != IO_OK) {
      // An error leaves at once, with the chunk still open, so the load can't be carried on after
      // it.
      return IO_ERROR;
    }
    iload->CloseChunk();
  }
  return r == IO_END ? IO_OK : r;
}

IOResult SaveName(ISave* isave, const MSTR& name) {
  isave->BeginChunk(kNameChunk);
  const IOResult r = isave->WriteWString(name.data());
  isave->EndChunk();
  return r;
}
}  // namespace

MtlBase::MtlBase() = default;
MtlBase::~MtlBase() = default;

Mtl::Mtl() = default;
Mtl::~Mtl() = default;
SClass_ID Mtl::SuperClassID() { return MATERIAL_CLASS_ID; }
int Mtl::NumSubMtls() { return 0; }
Mtl* Mtl::GetSubMtl(int) { return nullptr; }
void Mtl::SetSubMtl(int, Mtl*) {}

// ------------------------------------------------------------------ StdMat

StdMat::StdMat() = default;
StdMat::~StdMat() = default;
Class_ID StdMat::ClassID() { return DMTL_CLASS_ID; }
void StdMat::GetClassName(MSTR& s, bool) const { s = L"Standard"; }

// The name and colour are copied by hand; BaseClone comes last, once the copy is complete.
RefTargetHandle StdMat::Clone(RemapDir& remap) {
  auto* copy = new StdMat;
  copy->SetName(GetName());
  copy->diffuse_ = diffuse_;
  BaseClone(this, copy, remap);
  return copy;
}

IOResult StdMat::Save(ISave* isave) {
  if (SaveName(isave, GetName()) != IO_OK) return IO_ERROR;
  isave->BeginChunk(kDiffuseChunk);
  const IOResult r = isave->WriteValue(diffuse_);
  isave->EndChunk();
  return r;
}

IOResult StdMat::Load(ILoad* iload) {
  return LoadChunks(iload, *this, [&](USHORT id) {
    Point3 c;
    // A chunk with an unknown id counts as success, so the loop closes it and goes on.
    if (id != kDiffuseChunk) return IO_OK;
    if (iload->ReadValue(c) != IO_OK) return IO_ERROR;
    // Set only after a full read, so a failed one leaves the old colour.
    diffuse_ = c;
    return IO_OK;
  });
}

// ------------------------------------------------------------------ MultiMtl

MultiMtl::MultiMtl() = default;
// The references go here, while subs_ and this class's overrides still exist; in a base destructor
// the virtual calls would no longer reach them.
MultiMtl::~MultiMtl() { DeleteAllRefsFromMe(); }
Class_ID MultiMtl::ClassID() { return MULTI_CLASS_ID; }
void MultiMtl::GetClassName(MSTR& s, bool) const { s = L"Multi/Sub-Object"; }
int MultiMtl::NumSubMtls() { return static_cast<int>(subs_.size()); }
Mtl* MultiMtl::GetSubMtl(int i) { return i >= 0 && i < NumSubMtls() ? subs_[static_cast<std::size_t>(i)] : nullptr; }
void MultiMtl::SetSubMtl(int i, Mtl* m) {
  if (i >= 0 && i < NumSubMtls()) ReplaceReference(i, m);
}

void MultiMtl::SetNumSubMtls(int n) {
  n = std::max(n, 0);
  // References past the new end are dropped before the resize, since GetReference and SetReference
  // ignore an index outside the list. Going from 5 slots to 3 deletes references 3 and 4.
  for (int i = n; i < NumSubMtls(); ++i) DeleteReference(i);
  subs_.resize(static_cast<std::size_t>(n), nullptr);
}

int MultiMtl::NumRefs() { return NumSubMtls(); }
RefTargetHandle MultiMtl::GetReference(int i) { return GetSubMtl(i); }
BOOL MultiMtl::CanReference(int i, RefTargetHandle rtarg) {
  return i >= 0 && i < NumSubMtls() && (!rtarg || dynamic_cast<Mtl*>(rtarg)) ? TRUE : FALSE;
}
void MultiMtl::SetReference(int i, RefTargetHandle rtarg) {
  if (i >= 0 && i < NumSubMtls()) subs_[static_cast<std::size_t>(i)] = dynamic_cast<Mtl*>(rtarg);
}

RefTargetHandle MultiMtl::Clone(RemapDir& remap) {
  auto* copy = new MultiMtl;
  copy->SetName(GetName());
  // The copy needs its slots first, or ReplaceReference would have nowhere to store the cloned
  // sub-materials. Empty slots stay null, so the numbering is kept.
  copy->SetNumSubMtls(NumSubMtls());
  for (int i = 0; i < NumSubMtls(); ++i)
    if (subs_[static_cast<std::size_t>(i)]) copy->ReplaceReference(i, remap.CloneRef(subs_[static_cast<std::size_t>(i)]));
  BaseClone(this, copy, remap);
  return copy;
}

// Only the name and the slot count are written here, not the sub-materials, which are references.
IOResult MultiMtl::Save(ISave* isave) {
  if (SaveName(isave, GetName()) != IO_OK) return IO_ERROR;
  isave->BeginChunk(kSlotCountChunk);
  const IOResult r = isave->WriteValue(static_cast<std::int32_t>(NumSubMtls()));
  isave->EndChunk();
  return r;
}

IOResult MultiMtl::Load(ILoad* iload) {
  return LoadChunks(iload, *this, [&](USHORT id) {
    std::int32_t n = 0;
    if (id != kSlotCountChunk) return IO_OK;
    // Each slot is one reference entry of four bytes in the scene file.
    if (iload->ReadValue(n) != IO_OK || n < 0 || static_cast<std::uint64_t>(n) * 4 > iload->FileLength())
      return IO_ERROR;
    // Makes the slots empty but present, because SetReference drops any index past the count.
    SetNumSubMtls(n);
    return IO_OK;
  });
}

StdMat* NewDefaultStdMat() { return new StdMat; }
MultiMtl* NewDefaultMultiMtl() { return new MultiMtl; }

// ------------------------------------------------------------------ helpers

void FitMeshIDsToMaterial(Mesh& mesh, Mtl* mtl) {
  // The modulo keeps every ID inside the slots: with 3 slots, ID 5 becomes 2. A material without
  // sub-materials counts as one slot, so every face gets ID 0.
  if (!mtl) return;
  const int n = std::max(mtl->NumSubMtls(), 1);
  for (Face& f : mesh.faces) f.setMatID(static_cast<MtlID>(f.getMatID() % n));
}

// Returns a new multi-material with the slots of m1 followed by those of m2; mat2Offset is what to
// add to the face IDs of the second mesh. With 3 slots in m1 and a plain m2, the offset is 3 and
// the result has 4 slots.
Mtl* CombineMaterials(Mtl* m1, Mtl* m2, int& mat2Offset) {
  auto* out = new MultiMtl;
  std::vector<Mtl*> slots;
  auto take = [&slots](Mtl* m) {
    const int n = m ? m->NumSubMtls() : 0;
    // A plain material, a null one or an empty multi-material takes one slot, so the offset is at
    // least 1.
    if (n == 0) {
      slots.push_back(m);
      return;
    }
    for (int i = 0; i < n; ++i) slots.push_back(m->GetSubMtl(i));
  };
  take(m1);
  mat2Offset = static_cast<int>(slots.size());
  take(m2);
  out->SetNumSubMtls(static_cast<int>(slots.size()));
  for (std::size_t i = 0; i < slots.size(); ++i)
    if (slots[i]) out->SetSubMtl(static_cast<int>(i), slots[i]);
  return out;
}

// ------------------------------------------------------------------ MtlBaseLib

MtlBaseLib::MtlBaseLib() = default;
MtlBaseLib::~MtlBaseLib() { DeleteAll(); }

// Returns the index of m, the existing one if it is already listed, so adding twice makes no
// second entry.
int MtlBaseLib::Add(MtlBase* m) {
  for (int i = 0; i < Count(); ++i)
    if (items_[static_cast<std::size_t>(i)] == m) return i;
  // The empty slot comes first because CanReference and SetReference refuse an index outside the
  // list.
  items_.push_back(nullptr);
  ReplaceReference(Count() - 1, m);
  return Count() - 1;
}

void MtlBaseLib::Remove(MtlBase* m) {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<std::size_t>(i)] != m) continue;
    // The reference books list targets, not slots, so the later entries
    // simply move down a slot.
    DeleteReference(i);
    items_.erase(items_.begin() + i);
    return;
  }
}

void MtlBaseLib::DeleteAll() {
  // Runs before the clear, while each index still leads to its entry.
  DeleteAllRefsFromMe();
  items_.clear();
}

int MtlBaseLib::NumRefs() { return Count(); }
RefTargetHandle MtlBaseLib::GetReference(int i) { return i >= 0 && i < Count() ? items_[static_cast<std::size_t>(i)] : nullptr; }
BOOL MtlBaseLib::CanReference(int i, RefTargetHandle rtarg) {
  return i >= 0 && i < Count() && (!rtarg || dynamic_cast<MtlBase*>(rtarg)) ? TRUE : FALSE;
}
void MtlBaseLib::SetReference(int i, RefTargetHandle rtarg) {
  if (i >= 0 && i < Count()) items_[static_cast<std::size_t>(i)] = dynamic_cast<MtlBase*>(rtarg);
}
