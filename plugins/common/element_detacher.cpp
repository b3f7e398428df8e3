// The element detacher; compiled once per variant (see the header).
#include "element_detacher.h"

#include <cmath>
#include <map>
#include <utility>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "host/control.h"
#include "host/interface.h"
#include "host/triobj.h"
#include "host/win.h"

namespace QV_DETACHER_NAMESPACE {

// The mesh is an owning raw pointer, so the source is set to null; otherwise both destructors
// would delete the same mesh.
DetacherData::DetacherData(DetacherData&& o) noexcept
    : count(o.count), faces(std::move(o.faces)), mesh(std::exchange(o.mesh, nullptr)), tm(o.tm),
      centre(o.centre), scale(o.scale), useScale(o.useScale) {}

DetacherData& DetacherData::operator=(DetacherData&& o) noexcept {
  // Without this check a self-assignment would delete the mesh and then keep the dangling pointer.
  if (this != &o) {
    delete mesh;
    count = o.count;
    faces = std::move(o.faces);
    mesh = std::exchange(o.mesh, nullptr);
    tm = o.tm;
    centre = o.centre;
    scale = o.scale;
    useScale = o.useScale;
  }
  return *this;
}

DetacherData::~DetacherData() { delete mesh; }

namespace {

#ifdef QV_DETACHER_CLUSTERS
// The high bit means that the key is down at this moment; the low bit, about earlier presses, is
// masked out.
bool KeyDown(int vk) { return (GetAsyncKeyState(vk) & 0x8000) != 0; }

// The faces of the item in ascending order, out-of-range indices left out.
template <class Body>
void ForEachFace(const DetacherFaces& faces, int faceCount, Body&& body) {
  for (auto it = faces.lower_bound(0); it != faces.end() && *it < faceCount; ++it) body(*it);
}
void DropFace(DetacherFaces& faces, int f) { faces.erase(f); }
#else
template <class Body>
void ForEachFace(const DetacherFaces& faces, int faceCount, Body&& body) {
  // The bit array may be longer or shorter than the source's face list, so the walk stops at the
  // smaller size.
  const int n = std::min(faces.GetSize(), faceCount);
  for (int f = 0; f < n; ++f)
    if (faces[f]) body(f);
}
void DropFace(DetacherFaces& faces, int f) { faces.Clear(f); }
#endif

// The faces a set names that are not faces of the source.
int OutOfRange(const DetacherFaces& faces, int faceCount) {
#ifdef QV_DETACHER_CLUSTERS
  int n = 0;
  for (int f : faces)
    if (f < 0 || f >= faceCount) ++n;
  return n;
#else
  int n = 0;
  for (int f = faceCount; f < faces.GetSize(); ++f)
    if (faces[f]) ++n;
  return n;
#endif
}

// One map channel of a piece: h is its number, remap leads from a source map vertex to its number
// in the piece, and faces holds the map faces in the piece's numbering and face order.
struct Channel {
  int h = 0;
  std::map<DWORD, DWORD> remap;
  std::vector<TVFace> faces;
};

// A face is built only when its corners index vertices of the source, no
// two alike, and every active channel has a map face for it whose corners
// index that channel's map vertices.
bool FaceValid(const Mesh& src, int f, const std::vector<Channel>& channels) {
  const Face& face = src.faces[static_cast<std::size_t>(f)];
  const auto nv = static_cast<DWORD>(src.getNumVerts());
  if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[0] == face.v[2]) return false;
  if (face.v[0] >= nv || face.v[1] >= nv || face.v[2] >= nv) return false;
  for (const Channel& c : channels) {
    const MeshMap& map = src.Map(c.h);
    if (f >= map.getNumFaces()) return false;
    const auto nm = static_cast<DWORD>(map.getNumVerts());
    const TVFace& tf = map.tf[static_cast<std::size_t>(f)];
    if (tf.t[0] >= nm || tf.t[1] >= nm || tf.t[2] >= nm) return false;
  }
  return true;
}

// Gives each new index the next free number, since the size is read before the insertion, and
// returns the old number for a known one: 7, 3, 7 become 0, 1, 0.
DWORD Remap(std::map<DWORD, DWORD>& remap, DWORD from) {
  auto [it, added] = remap.emplace(from, static_cast<DWORD>(remap.size()));
  (void)added;
  return it->second;
}

bool Finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

}  // namespace

bool EscapeRequested() {
#ifdef QV_DETACHER_CLUSTERS
  // Escape counts only without a modifier key, so system shortcuts such as Ctrl+Shift+Esc do not
  // cancel the work.
  if (!KeyDown(VK_ESCAPE)) return false;
  for (int vk : {VK_LCONTROL, VK_RCONTROL, VK_LSHIFT, VK_RSHIFT, VK_MENU, VK_LWIN, VK_RWIN})
    if (KeyDown(vk)) return false;
  return true;
#else
  // Any non-zero result counts, so a press since the previous query is noticed even when the key
  // is up again.
  return GetAsyncKeyState(VK_ESCAPE) != 0;
#endif
}

// Sums signed tetrahedra between the origin and each face, where wf is six times a tetrahedron's
// volume. Its centre is a quarter of the corner sum, hence the factors 1/6 and 1/24. The corners
// (1,0,0), (0,1,0), (0,0,1) give wf = 1, volume 1/6 and centre 0.25 on each axis. Inward winding
// makes the volume negative but leaves the centre unchanged, as the signs cancel.
float meshVolumeCentroid(const Mesh& mesh, const Matrix3& tm, Point3& centroid) {
  float w = 0.0f;
  Point3 p(0.0f, 0.0f, 0.0f);
  const auto nv = static_cast<DWORD>(mesh.getNumVerts());
  for (const Face& f : mesh.faces) {
    if (f.v[0] >= nv || f.v[1] >= nv || f.v[2] >= nv) continue;
    const Point3 p0 = mesh.verts[f.v[0]] * tm, p1 = mesh.verts[f.v[1]] * tm, p2 = mesh.verts[f.v[2]] * tm;
    const float wf = DotProd(CrossProd(p1 - p0, p2 - p0), p0);
    w += wf;
    p += (p0 + p1 + p2) * wf;
  }
  const float volume = w * 0.16666667f;
  centroid = Point3(0.0f, 0.0f, 0.0f);
  if (volume != 0.0f) centroid = p * 0.041666668f * (1.0f / volume);
  // A flat or open piece can sum to no volume: its pivot goes to its box
  // centre rather than to a NaN.
  if ((volume == 0.0f || !Finite(centroid)) && mesh.getNumVerts() > 0) {
    const Box3 box = mesh.getBoundingBox(&tm);
    centroid = (box.pmin + box.pmax) * 0.5f;
  }
  return volume;
}

void transformMeshVerts(Mesh& mesh, const Matrix3& tm) {
  for (Point3& v : mesh.verts) v = v * tm;
}

// Filters the item's faces, renumbers what they use, fills a new mesh and moves it into pivot
// space. It writes to its own item and only reads the source. The mesh stays null when no face is
// left, and detachToNodes skips such items.
void Detacher::detachItem(const Mesh& src, DetacherData& item) {
  const int faceCount = src.getNumFaces();
  // Active channels, ascending; the hidden ones count like the others.
  std::vector<Channel> channels;
  // A channel without map vertices is left out, because FaceValid would otherwise reject every
  // face on its account.
  for (int h = -2; h < src.getNumMaps(); ++h)
    if (src.mapSupport(h) && src.getNumMapVerts(h) != 0) channels.push_back(Channel{h, {}, {}});

  // Face check: a face that names no source face, repeats a vertex or
  // indexes past a vertex array is dropped.
  item.count -= OutOfRange(item.faces, faceCount);
#ifdef QV_DETACHER_CLUSTERS
  item.faces.erase(item.faces.begin(), item.faces.lower_bound(0));
  item.faces.erase(item.faces.lower_bound(faceCount), item.faces.end());
#else
  if (item.faces.GetSize() > faceCount) item.faces.SetSize(faceCount, 1);
#endif
  // Bad faces are collected first and dropped after the walk, since erasing the current element
  // would invalidate the iterator of the set.
  std::vector<int> bad;
  ForEachFace(item.faces, faceCount, [&](int f) {
    if (!FaceValid(src, f, channels)) bad.push_back(f);
  });
  for (int f : bad) DropFace(item.faces, f);
  item.count -= static_cast<int>(bad.size());
  // The count must have started as the number of faces in the set, because it sizes the bit arrays
  // below: 10 faces with 2 out of range and 1 bad leave 7, and so 21 edge bits.
  if (item.count <= 0) return;

  item.mesh = new Mesh;
  Mesh& piece = *item.mesh;
  const auto reserve = static_cast<std::size_t>(item.count);
  for (Channel& c : channels) c.faces.reserve(reserve);
  std::map<DWORD, DWORD> vertMap;
  std::vector<Face> faces;
  faces.reserve(reserve);
  BitArray vertSel, edgeSel(3 * item.count), faceSel(item.count);
  std::vector<DWORD> selectedVerts;

#ifdef QV_DETACHER_CLUSTERS
  struct NormalCorner {
    int face, corner;
    Point3 normal;
  };
  const MeshNormalSpec* spec = src.GetSpecifiedNormals();
  const bool carryNormals = spec && spec->GetNumNormals() > 0;
  std::map<int, int> normalMap;
  std::vector<std::vector<NormalCorner>> normals;
#endif

  // The new face number n is the size of the list so far. Each visited face adds one entry to
  // faces and to each channel, so n is valid for all of them.
  ForEachFace(item.faces, faceCount, [&](int j) {
    const Face& sf = src.faces[static_cast<std::size_t>(j)];
    const int n = static_cast<int>(faces.size());
    Face pf = sf;
    for (int k = 0; k < 3; ++k) {
      const DWORD v = sf.v[k];
      const auto before = vertMap.size();
      pf.v[k] = Remap(vertMap, v);
      // Growth of the map marks the first visit to a vertex, so a vertex shared by several faces
      // is listed once.
      if (vertMap.size() != before && static_cast<int>(v) < src.VertSel().GetSize() && src.VertSel()[static_cast<int>(v)])
        selectedVerts.push_back(pf.v[k]);
      // Edge bits are numbered three per face: edge 2 of source face 4 is bit 14, and it becomes
      // bit 5 if that face is number 1 in the piece.
      const int e = 3 * j + k;
      if (e < src.EdgeSel().GetSize() && src.EdgeSel()[e]) edgeSel.Set(3 * n + k);
    }
#ifdef QV_DETACHER_CLUSTERS
    if (carryNormals && j < spec->GetNumFaces()) {
      const MeshNormalFace& nf = spec->Face(j);
      for (int k = 0; k < 3; ++k) {
        const int id = nf.GetNormalID(k);
        // Corners without a specified normal, or with an id outside the list, are not carried
        // over.
        if (!nf.GetSpecified(k) || id < 0 || id >= spec->GetNumNormals()) continue;
        auto [it, added] = normalMap.emplace(id, static_cast<int>(normalMap.size()));
        if (added) normals.emplace_back();
        normals[static_cast<std::size_t>(it->second)].push_back({n, k, spec->GetNormal(j, k)});
      }
    }
#endif
    if (j < src.FaceSel().GetSize() && src.FaceSel()[j]) faceSel.Set(n);
    faces.push_back(pf);
    for (Channel& c : channels) {
      const TVFace& tf = src.Map(c.h).tf[static_cast<std::size_t>(j)];
      c.faces.emplace_back(Remap(c.remap, tf.t[0]), Remap(c.remap, tf.t[1]), Remap(c.remap, tf.t[2]));
    }
  });

  const int nv = static_cast<int>(vertMap.size());
  piece.setNumVerts(nv, false, true);
  piece.setNumFaces(static_cast<int>(faces.size()), false, true);
  piece.setNumMaps(src.getNumMaps(), false);
  // Remap hands out 0 to nv - 1 without gaps, so each vertex slot is filled exactly once.
  for (const auto& [from, to] : vertMap) piece.verts[to] = src.verts[from];
  for (std::size_t f = 0; f < faces.size(); ++f) piece.faces[f] = faces[f];

#ifdef QV_DETACHER_CLUSTERS
  // Has to follow the vertices and faces, because CheckNormals builds default normals from them.
  // The carried normals then replace those at their own corners.
  if (!normals.empty()) {
    piece.SpecifyNormals();
    MeshNormalSpec& out = *piece.GetSpecifiedNormals();
    out.ClearFlag(MESH_NORMAL_NORMALS_BUILT | MESH_NORMAL_NORMALS_COMPUTED);
    out.SetParent(&piece);
    out.CheckNormals();
    std::size_t corners = 0;
    for (const auto& list : normals) corners += list.size();
    // Makes room for the largest case, one extra normal per carried corner, and keeps the normals
    // already built.
    out.NAlloc(out.GetNumNormals() + static_cast<int>(corners), true);
    for (const auto& list : normals)
      for (const NormalCorner& c : list) {
        out.SetNormal(c.face, c.corner, c.normal);
        out.Face(c.face).SetSpecified(c.corner, true);
      }
    out.MakeNormalsExplicit(false, nullptr, true);
    out.SetParent(nullptr);
  }
#endif

  // The vertex count is known only after the walk, so this array is sized here, unlike the edge
  // and face arrays.
  vertSel.SetSize(nv);
  for (DWORD v : selectedVerts) vertSel.Set(static_cast<int>(v));
  piece.VertSel() = vertSel;
  piece.EdgeSel() = edgeSel;
  piece.FaceSel() = faceSel;

  for (Channel& c : channels) {
    piece.setMapSupport(c.h, true);
    piece.setNumMapVerts(c.h, static_cast<int>(c.remap.size()), false);
    UVVert* out = piece.mapVerts(c.h);
    const MeshMap& in = src.Map(c.h);
    for (const auto& [from, to] : c.remap) out[to] = in.tv[from];
  }
  for (Channel& c : channels) {
    piece.setNumMapFaces(c.h, static_cast<int>(c.faces.size()), false, 0);
    TVFace* out = piece.mapFaces(c.h);
    for (std::size_t f = 0; f < c.faces.size(); ++f) out[f] = c.faces[f];
  }

  // Without scaling, item.tm is overwritten with a move to the piece's centroid. With scaling, the
  // caller's item.tm is kept and the vertices shrink or grow about the centre: centre 10, scale
  // 0.5 and x = 14 give x = 12.
  if (!item.useScale) {
    Point3 centroid;
    meshVolumeCentroid(piece, Matrix3(), centroid);
    item.tm = TransMatrix(centroid);
  } else {
    for (Point3& v : piece.verts) v = (v - item.centre) * item.scale + item.centre;
  }
  // Puts the vertices in pivot space; the node's transform undoes this later. A pivot at x = 5
  // turns x = 7 into 2.
  transformMeshVerts(piece, Inverse(item.tm));
  // The vertices were written directly, so cached data is dropped before the bounding box is built
  // again.
  piece.InvalidateGeomCache();
  piece.InvalidateTopologyCache();
  piece.buildBoundingBox();
}

// Cancelling is checked between items, so an item already begun is finished. Escape counts only
// while the host's main window is in front, and one worker's cancel reaches the others through the
// group.
void Detacher::operator()(const tbb::blocked_range<int>& range) const {
  const HWND main = mainWindow_;
  for (int i = range.begin(); i < range.end(); ++i) {
    if (EscapeRequested() && GetForegroundWindow() == main) {
      group_->cancel_group_execution();
      return;
    }
    if (group_->is_group_execution_cancelled()) return;
    detachItem(*source_, (*items_)[static_cast<std::size_t>(i)]);
  }
}

// Builds the meshes in parallel, then creates the nodes one by one on the calling thread in item
// order. Items without a mesh, or whose object or node cannot be made, are skipped, so the result
// may be shorter than the list.
INodeTab detachToNodes(const Mesh& source, std::vector<DetacherData>& items, const Matrix3& objTM,
                       const MCHAR* nameBase, INode* sourceNode, bool& cancelled) {
  cancelled = false;
  // The result is dropped on purpose: the query clears the record of an earlier press, so an
  // Escape from before the start does not cancel this run.
  GetAsyncKeyState(VK_ESCAPE);
  Interface* ip = GetCOREInterface();
  tbb::task_group_context group;
  if (!items.empty()) {
    tbb::parallel_for(tbb::blocked_range<int>(0, static_cast<int>(items.size()), 1),
                      Detacher(&source, &items, &group, ip->GetMAXHWnd()), tbb::auto_partitioner(), group);
  }
  INodeTab result;
  cancelled = group.is_group_execution_cancelled();
  if (cancelled) {
    // No node exists yet at this point. The pointers are set to null so that the items'
    // destructors do not delete the meshes again.
    for (DetacherData& item : items) {
      delete item.mesh;
      item.mesh = nullptr;
    }
    return result;
  }
  // With animation off, setting the transform does not create keys. ResumeAnimate has to be
  // reached on each path from here.
  SuspendAnimate();
  AnimateOff();
  Mtl* mtl = sourceNode ? sourceNode->GetMtl() : nullptr;
  result.Resize(static_cast<int>(items.size()));
  for (DetacherData& item : items) {
    if (!item.mesh) continue;
    TriObject* obj = CreateNewTriObject();
    if (!obj) {
      delete item.mesh;
      item.mesh = nullptr;
      continue;
    }
    obj->GetMesh() = *item.mesh;
    delete item.mesh;
    item.mesh = nullptr;
    // Vectors multiply from the left, so the pivot move applies first: a pivot at x = 5 under an
    // object moved by 100 puts the node at x = 105.
    const Matrix3 nodeTM = item.tm * objTM;
    INode* node = ip->CreateObjectNode(obj);
    if (!node) {
      // No node took the object over, so it is freed here.
      obj->DeleteThis();
      continue;
    }
    node->SetNodeTM(0, nodeTM);
    MSTR name(nameBase ? nameBase : L"");
    ip->MakeNameUnique(name);
    node->SetName(name);
    if (sourceNode) {
      node->CopyProperties(sourceNode);
      if (mtl) node->SetMtl(mtl);
    }
    result.Append(1, &node);
  }
  ResumeAnimate();
  return result;
}

}  // namespace QV_DETACHER_NAMESPACE
