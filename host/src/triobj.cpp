/*
 * Wraps a mesh as a scene object and stores it in files. The object methods mostly pass their work
 * to the mesh, and those that draw, pick or snap first set the node's transform in the graphics
 * window. Save and Load wrap one outer chunk around the chunks that SaveMesh and LoadMesh handle,
 * and the field order in these two must stay the same. LoadMesh fills a local mesh and moves it
 * into place only after its checks, so a refused file leaves the old mesh alone.
 */
#include "host/triobj.h"

#include "host/node.h"
#include "host/ui_color.h"
#include "host/viewexp.h"

#include "host/polyobj.h"
#include "host/scene_io.h"

TriObject::TriObject() = default;
TriObject::~TriObject() = default;

Class_ID TriObject::ClassID() { return triObjectClassID; }
void TriObject::GetClassName(MSTR& s, bool) const { s = L"Editable Mesh"; }
void TriObject::InitNodeName(MSTR& s) { s = L"Mesh"; }

BOOL TriObject::IsSubClassOf(Class_ID classID) {
  return classID == triObjectClassID || classID == defObjectClassID || classID == mapObjectClassID ? TRUE : FALSE;
}

int TriObject::CanConvertToType(Class_ID obtype) {
  return IsSubClassOf(obtype) || obtype == polyObjectClassID ? 1 : 0;
}

Object* TriObject::ConvertToType(TimeValue, Class_ID obtype) {
  // For its own types the object returns itself, while a poly request makes a new object. A caller
  // must compare the result with the source before deleting it.
  if (IsSubClassOf(obtype)) return this;
  if (obtype == polyObjectClassID) {
    auto* p = new PolyObject;
    p->mesh = mesh;
    // The converted object holds for the same times as this one.
    p->CopyValidity(*this);
    return p;
  }
  return nullptr;
}

// The channel mask has no effect here: the whole mesh is assigned to a new object.
Object* TriObject::MakeShallowCopy(ChannelMask) {
  auto* t = new TriObject;
  t->mesh = mesh;
  t->CopyValidity(*this);
  return t;
}

void TriObject::ShallowCopy(Object* fromOb, ChannelMask channels) {
  // The mesh is taken whole whatever channels says. A source of another type leaves it unchanged,
  // though the base class still gets its call.
  if (auto* t = dynamic_cast<TriObject*>(fromOb)) mesh = t->mesh;
  Object::ShallowCopy(fromOb, channels);
}

int TriObject::IsDeformable() { return 1; }
int TriObject::NumPoints() { return mesh.getNumVerts(); }
// An index outside the mesh reads as a default point, and SetPoint ignores such an index.
Point3 TriObject::GetPoint(int i) { return i >= 0 && i < mesh.getNumVerts() ? mesh.getVert(i) : Point3(); }
void TriObject::SetPoint(int i, const Point3& p) {
  if (i >= 0 && i < mesh.getNumVerts()) mesh.setVert(i, p);
}

void TriObject::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) { box = mesh.getBoundingBox(tm); }
void TriObject::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box = mesh.getBoundingBox(); }

void TriObject::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  // With no node the box is left in object space.
  if (!inode) {
    box = mesh.getBoundingBox();
    return;
  }
  const Matrix3 tm = inode->GetObjectTM(t);
  box = mesh.getBoundingBox(&tm);
}

int TriObject::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
  // Without a view, a node or a graphics window nothing is drawn, and the result is 0 all the
  // same.
  GraphicsWindow* gw = vpt && inode ? vpt->getGW() : nullptr;
  if (!gw) return 0;
  // The vertices are in object space, so the transform must be set before the mesh draws.
  gw->setTransform(inode->GetObjectTM(t));
  const DWORD c = inode->GetWireColor();
  // A selected node takes the selection colour in place of its wire colour. Wire components go
  // from 0..255 to 0..1, so 51 becomes 0.2.
  gw->setColor(LINE_COLOR, inode->Selected() ? GetUIColor(COLOR_SELECTION)
                                             : Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f,
                                                      GetBValue(c) / 255.0f));
  mesh.render(gw, gw->getMaterial(), nullptr, COMP_ALL);
  return 0;
}

int TriObject::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
  GraphicsWindow* gw = vpt && inode && p ? vpt->getGW() : nullptr;
  if (!gw) return 0;
  HitRegion hr;
  MakeHitRegion(hr, type, crossing, 4, p);
  gw->setTransform(inode->GetObjectTM(t));
  // Of the flags, only the abort-on-first-hit bit is handed on to the mesh.
  return mesh.select(gw, gw->getMaterial(), &hr, flags & HIT_ABORTONHIT);
}

void TriObject::Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) {
  GraphicsWindow* gw = vpt && inode ? vpt->getGW() : nullptr;
  if (!gw) return;
  const Matrix3 tm = inode->GetObjectTM(t);
  gw->setTransform(tm);
  mesh.snap(gw, snap, p, tm);
}

RefTargetHandle TriObject::Clone(RemapDir& remap) {
  auto* t = new TriObject;
  t->mesh = mesh;
  t->CopyValidity(*this);
  BaseClone(this, t, remap);
  return t;
}

namespace {
// These ids are written into files. Changing one would make the loader pass over data saved under
// the old number.
constexpr USHORT kMeshChunk = 0x2000;
constexpr USHORT kVertsChunk = 0x2010;
constexpr USHORT kFacesChunk = 0x2020;
constexpr USHORT kMapChunk = 0x2030;
constexpr USHORT kSelLevelChunk = 0x2040;
// Optional: meshes saved before it and meshes without specified normals have none.
constexpr USHORT kNormalsChunk = 0x2050;
}  // namespace

IOResult TriObject::Save(ISave* isave) {
  isave->BeginChunk(kMeshChunk);
  // The result is held until the chunk is closed, so begin and end stay paired even when saving
  // fails.
  const IOResult r = host::SaveMesh(isave, mesh);
  isave->EndChunk();
  return r;
}

IOResult TriObject::Load(ILoad* iload) {
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    // Chunks with other ids are passed over. If LoadMesh refuses the data, loading stops with the
    // present mesh untouched.
    if (iload->CurChunkID() == kMeshChunk && host::LoadMesh(iload, mesh) != IO_OK) return IO_ERROR;
    iload->CloseChunk();
  }
  // The loop also ends on a read error, so only IO_END counts as success.
  return res == IO_END ? IO_OK : IO_ERROR;
}

TriObject* CreateNewTriObject() { return new TriObject; }

namespace host {

IOResult SaveMesh(ISave* isave, const Mesh& mesh) {
  ULONG nb = 0;
  isave->BeginChunk(kVertsChunk);
  // Each count goes before its data, so that the loader can test it against the chunk's size
  // before it allocates.
  isave->WriteValue(static_cast<std::uint32_t>(mesh.getNumVerts()));
  for (const Point3& p : mesh.verts) {
    // Copying into a plain array fixes the record at 12 bytes, whatever the layout of the point
    // type.
    const float f[3] = {p.x, p.y, p.z};
    isave->Write(f, sizeof(f), &nb);
  }
  isave->EndChunk();
  isave->BeginChunk(kFacesChunk);
  isave->WriteValue(static_cast<std::uint32_t>(mesh.getNumFaces()));
  for (const Face& f : mesh.faces) {
    // Five 32-bit words make the 20 bytes per face that LoadMesh reckons with.
    const std::uint32_t w[5] = {f.v[0], f.v[1], f.v[2], f.smGroup, f.flags};
    isave->Write(w, sizeof(w), &nb);
  }
  isave->EndChunk();
  isave->BeginChunk(kSelLevelChunk);
  isave->WriteValue(static_cast<std::uint32_t>(mesh.selLevel));
  isave->EndChunk();
  // Hidden maps have negative numbers, so the loop starts below zero; maps without support get no
  // chunk.
  for (int mp = -NUM_HIDDENMAPS; mp < mesh.getNumMaps(); ++mp) {
    if (!mesh.mapSupport(mp)) continue;
    const MeshMap& m = mesh.Map(mp);
    isave->BeginChunk(kMapChunk);
    // Written as signed, because hidden maps have negative numbers.
    isave->WriteValue(static_cast<std::int32_t>(mp));
    isave->WriteValue(static_cast<std::uint32_t>(m.getNumVerts()));
    isave->WriteValue(static_cast<std::uint32_t>(m.getNumFaces()));
    for (const UVVert& p : m.tv) {
      const float f[3] = {p.x, p.y, p.z};
      isave->Write(f, sizeof(f), &nb);
    }
    for (const TVFace& f : m.tf) isave->Write(f.t, sizeof(f.t), &nb);
    isave->EndChunk();
  }
  // A mesh without specified normals gives null here and gets no normals chunk.
  if (const MeshNormalSpec* spec = mesh.GetSpecifiedNormals()) {
    isave->BeginChunk(kNormalsChunk);
    isave->WriteValue(static_cast<std::uint32_t>(spec->GetNumFaces()));
    isave->WriteValue(static_cast<std::uint32_t>(spec->GetNumNormals()));
    for (int i = 0; i < spec->GetNumNormals(); ++i) {
      const Point3& n = spec->Normal(i);
      const float f[3] = {n.x, n.y, n.z};
      isave->Write(f, sizeof(f), &nb);
      isave->WriteValue(static_cast<std::uint8_t>(spec->GetNormalExplicit(i) ? 1 : 0));
    }
    for (int i = 0; i < spec->GetNumFaces(); ++i) {
      const MeshNormalFace& face = spec->Face(i);
      const std::int32_t ids[3] = {face.GetNormalID(0), face.GetNormalID(1), face.GetNormalID(2)};
      isave->Write(ids, sizeof(ids), &nb);
      isave->WriteValue(face.GetSpecifiedBits());
    }
    isave->EndChunk();
  }
  return IO_OK;
}

namespace {

// A normal is 12 bytes and its explicit byte; a face three ids and its specified bits.
constexpr std::uint64_t kNormalBytes = 13;
constexpr std::uint64_t kNormalFaceBytes = 13;

// Reads in the order SaveMesh writes: both counts, the normals, then the faces. An error part way
// leaves m half filled, which does no harm to the caller because LoadMesh passes its local mesh.
IOResult LoadNormals(ILoad* iload, Mesh& m) {
  ULONG nb = 0;
  std::uint32_t nf = 0, nn = 0;
  // The size constants are 64-bit, so the products cannot wrap: 4 normals and 2 faces need 52 + 26
  // = 78 bytes. The test comes before the allocations, so a damaged count cannot ask for huge
  // arrays.
  if (iload->ReadValue(nf) != IO_OK || iload->ReadValue(nn) != IO_OK ||
      nn * kNormalBytes + nf * kNormalFaceBytes > iload->BytesLeftInChunk())
    return IO_ERROR;
  // This must come first, because the pointer fetched next is used without a null test.
  m.SpecifyNormals();
  MeshNormalSpec& spec = *m.GetSpecifiedNormals();
  spec.NAlloc(static_cast<int>(nn), false);
  spec.SetNumNormals(static_cast<int>(nn));
  for (std::uint32_t i = 0; i < nn; ++i) {
    float f[3];
    std::uint8_t isExplicit = 0;
    if (iload->Read(f, sizeof(f), &nb) != IO_OK || iload->ReadValue(isExplicit) != IO_OK) return IO_ERROR;
    spec.Normal(static_cast<int>(i)) = Point3(f[0], f[1], f[2]);
    spec.SetNormalExplicit(static_cast<int>(i), isExplicit != 0);
  }
  spec.FAlloc(static_cast<int>(nf), false);
  spec.SetNumFaces(static_cast<int>(nf));
  for (std::uint32_t i = 0; i < nf; ++i) {
    std::int32_t ids[3];
    std::uint8_t bits = 0;
    if (iload->Read(ids, sizeof(ids), &nb) != IO_OK || iload->ReadValue(bits) != IO_OK) return IO_ERROR;
    MeshNormalFace& face = spec.Face(static_cast<int>(i));
    for (int k = 0; k < 3; ++k) {
      // With 4 normals the ids -1 to 3 are accepted. Comparing in 64 bits keeps a large nn from
      // turning negative.
      if (ids[k] < -1 || ids[k] >= static_cast<std::int64_t>(nn)) return IO_ERROR;
      face.SetNormalID(k, ids[k]);
    }
    face.SetSpecifiedBits(bits);
  }
  return IO_OK;
}

}  // namespace

IOResult LoadMesh(ILoad* iload, Mesh& mesh) {
  Mesh m;
  ULONG nb = 0;
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    switch (iload->CurChunkID()) {
      case kVertsChunk: {
        std::uint32_t n = 0;
        // The product is taken in 64 bits: in 32 bits, 357913942 vertices times 12 would wrap to 8
        // and pass the test.
        if (iload->ReadValue(n) != IO_OK || static_cast<std::uint64_t>(n) * 12 > iload->BytesLeftInChunk())
          return IO_ERROR;
        m.setNumVerts(static_cast<int>(n));
        for (std::uint32_t i = 0; i < n; ++i) {
          float f[3];
          if (iload->Read(f, sizeof(f), &nb) != IO_OK) return IO_ERROR;
          m.verts[i] = Point3(f[0], f[1], f[2]);
        }
        break;
      }
      case kFacesChunk: {
        std::uint32_t n = 0;
        if (iload->ReadValue(n) != IO_OK || static_cast<std::uint64_t>(n) * 20 > iload->BytesLeftInChunk())
          return IO_ERROR;
        m.setNumFaces(static_cast<int>(n));
        for (std::uint32_t i = 0; i < n; ++i) {
          std::uint32_t w[5];
          if (iload->Read(w, sizeof(w), &nb) != IO_OK) return IO_ERROR;
          // The vertex numbers are stored unchecked, because the vertex chunk may come later; the
          // loop after the last chunk tests them.
          m.faces[i].setVerts(w[0], w[1], w[2]);
          m.faces[i].smGroup = w[3];
          m.faces[i].flags = w[4];
        }
        break;
      }
      case kSelLevelChunk: {
        std::uint32_t l = 0;
        if (iload->ReadValue(l) != IO_OK) return IO_ERROR;
        m.selLevel = l;
        break;
      }
      case kMapChunk: {
        std::int32_t mp = 0;
        std::uint32_t nv = 0, nf = 0;
        if (iload->ReadValue(mp) != IO_OK || iload->ReadValue(nv) != IO_OK || iload->ReadValue(nf) != IO_OK)
          return IO_ERROR;
        // The map number must be in range before it is used as an index. A map vertex takes 12
        // bytes for three floats, and a map face 12 for three indices.
        if (mp < -NUM_HIDDENMAPS || mp >= MAX_MESHMAPS ||
            static_cast<std::uint64_t>(nv) * 12 + static_cast<std::uint64_t>(nf) * 12 > iload->BytesLeftInChunk())
          return IO_ERROR;
        // Grows the map list only when needed: map 3 on a mesh with 2 maps raises the number to 4.
        // Hidden maps have negative numbers and do not count towards it.
        if (mp >= m.getNumMaps()) m.setNumMaps(mp + 1, true);
        m.setMapSupport(mp, true);
        m.setNumMapVerts(mp, static_cast<int>(nv));
        m.setNumMapFaces(mp, static_cast<int>(nf));
        // The reference is taken after support and both sizes are set, so it is not held across a
        // resize.
        MeshMap& map = m.Map(mp);
        for (std::uint32_t i = 0; i < nv; ++i) {
          float f[3];
          if (iload->Read(f, sizeof(f), &nb) != IO_OK) return IO_ERROR;
          map.tv[i] = UVVert(f[0], f[1], f[2]);
        }
        for (std::uint32_t i = 0; i < nf; ++i)
          if (iload->Read(map.tf[i].t, sizeof(map.tf[i].t), &nb) != IO_OK) return IO_ERROR;
        break;
      }
      case kNormalsChunk:
        if (LoadNormals(iload, m) != IO_OK) return IO_ERROR;
        break;
      // Unknown chunks are skipped, so one added to the format later does not stop this loader.
      default: break;
    }
    iload->CloseChunk();
  }
  // A read error also ends the loop, and a mesh cut short that way must not be accepted.
  if (res != IO_END) return IO_ERROR;
  // Faces must name vertices that exist; a damaged file is refused whole.
  const auto nv = static_cast<DWORD>(m.getNumVerts());
  // The indices are unsigned, so one upper bound per corner is enough. In a mesh with no vertices
  // every face fails.
  for (const Face& f : m.faces)
    if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) return IO_ERROR;
  // Map faces index their own map's vertices, so each map is tested against its own count and not
  // the mesh's.
  for (int mp = -NUM_HIDDENMAPS; mp < m.getNumMaps(); ++mp) {
    if (!m.mapSupport(mp)) continue;
    const MeshMap& map = m.Map(mp);
    const auto mv = static_cast<DWORD>(map.getNumVerts());
    for (const TVFace& f : map.tf)
      if (f.t[0] >= mv || f.t[1] >= mv || f.t[2] >= mv) return IO_ERROR;
  }
  // The one place where the caller's mesh changes; each error return comes before it.
  mesh = std::move(m);
  return IO_OK;
}

}  // namespace host
