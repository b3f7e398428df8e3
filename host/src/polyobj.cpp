/*
 * Implements the editable poly and patch objects, both of which hold a Mesh. They share the
 * helpers that copy the mesh into a new object and that save or load it as one chunk. Conversion
 * hands back the object itself when it already has the wanted type, and otherwise a new TriObject.
 */
#include "host/polyobj.h"

#include "host/scene_io.h"
#include "host/triobj.h"

namespace {
// Written into saved files. Under a different value, old mesh chunks would be skipped and the load
// would still return IO_OK.
constexpr USHORT kMeshChunk = 0x2000;

// T needs a mesh member and CopyValidity. The caller gets a new heap object that carries the
// source's validity along with its geometry.
template <class T>
T* copy_with_validity(Object& from, const Mesh& m) {
  auto* o = new T;
  o->mesh = m;
  o->CopyValidity(from);
  return o;
}

IOResult load_mesh_chunk(ILoad* iload, Mesh& mesh) {
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    // The ID is tested first, so chunks of other kinds are closed unread and loading goes on with
    // the next one.
    if (iload->CurChunkID() == kMeshChunk && host::LoadMesh(iload, mesh) != IO_OK) return IO_ERROR;
    iload->CloseChunk();
  }
  // IO_END is the normal way out of the loop; any other result is a failure.
  return res == IO_END ? IO_OK : IO_ERROR;
}

IOResult save_mesh_chunk(ISave* isave, const Mesh& mesh) {
  isave->BeginChunk(kMeshChunk);
  const IOResult r = host::SaveMesh(isave, mesh);
  isave->EndChunk();
  return r;
}
}  // namespace

PolyObject::PolyObject() = default;
PolyObject::~PolyObject() = default;
Class_ID PolyObject::ClassID() { return polyObjectClassID; }
void PolyObject::GetClassName(MSTR& s, bool) const { s = L"Editable Poly"; }
BOOL PolyObject::IsSubClassOf(Class_ID id) {
  return id == polyObjectClassID || id == defObjectClassID || id == mapObjectClassID ? TRUE : FALSE;
}
int PolyObject::CanConvertToType(Class_ID id) { return IsSubClassOf(id) || id == triObjectClassID ? 1 : 0; }
// The result may be this very object, so a caller must compare pointers before it deletes what it
// got.
Object* PolyObject::ConvertToType(TimeValue, Class_ID id) {
  if (IsSubClassOf(id)) return this;
  if (id == triObjectClassID) return copy_with_validity<TriObject>(*this, mesh);
  return nullptr;
}
int PolyObject::IsDeformable() { return 1; }
int PolyObject::NumPoints() { return mesh.getNumVerts(); }
Point3 PolyObject::GetPoint(int i) { return i >= 0 && i < mesh.getNumVerts() ? mesh.getVert(i) : Point3(); }
void PolyObject::SetPoint(int i, const Point3& p) {
  if (i >= 0 && i < mesh.getNumVerts()) mesh.setVert(i, p);
}
// The mesh and validity are copied here, then BaseClone gets the old and new objects to deal with
// the base class part.
RefTargetHandle PolyObject::Clone(RemapDir& remap) {
  auto* o = copy_with_validity<PolyObject>(*this, mesh);
  BaseClone(this, o, remap);
  return o;
}
IOResult PolyObject::Save(ISave* isave) { return save_mesh_chunk(isave, mesh); }
IOResult PolyObject::Load(ILoad* iload) { return load_mesh_chunk(iload, mesh); }

PatchObject::PatchObject() = default;
PatchObject::~PatchObject() = default;
Class_ID PatchObject::ClassID() { return patchObjectClassID; }
void PatchObject::GetClassName(MSTR& s, bool) const { s = L"Editable Patch"; }
// Unlike PolyObject, this does not answer to mapObjectClassID.
BOOL PatchObject::IsSubClassOf(Class_ID id) { return id == patchObjectClassID || id == defObjectClassID ? TRUE : FALSE; }
int PatchObject::CanConvertToType(Class_ID id) { return IsSubClassOf(id) || id == triObjectClassID ? 1 : 0; }
Object* PatchObject::ConvertToType(TimeValue, Class_ID id) {
  if (IsSubClassOf(id)) return this;
  if (id == triObjectClassID) return copy_with_validity<TriObject>(*this, mesh);
  return nullptr;
}
int PatchObject::IsDeformable() { return 1; }
int PatchObject::NumPoints() { return mesh.getNumVerts(); }
Point3 PatchObject::GetPoint(int i) { return i >= 0 && i < mesh.getNumVerts() ? mesh.getVert(i) : Point3(); }
// An index out of range is ignored, and GetPoint answers it with a default point.
void PatchObject::SetPoint(int i, const Point3& p) {
  if (i >= 0 && i < mesh.getNumVerts()) mesh.setVert(i, p);
}
RefTargetHandle PatchObject::Clone(RemapDir& remap) {
  auto* o = copy_with_validity<PatchObject>(*this, mesh);
  BaseClone(this, o, remap);
  return o;
}
IOResult PatchObject::Save(ISave* isave) { return save_mesh_chunk(isave, mesh); }
IOResult PatchObject::Load(ILoad* iload) { return load_mesh_chunk(iload, mesh); }
