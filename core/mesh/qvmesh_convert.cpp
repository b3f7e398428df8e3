// Conversion between the host's Mesh and QVMesh, with selections, edge
// visibility, map channels and specified normals.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <numeric>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "host/mesh.h"
#include "base/fresh_array.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

namespace {

constexpr int32_t kNeedsFaces = kMeshEdges | kMeshPolygons | kMeshElements | kMeshUVWMaps | kMeshVNormalMaps |
                                kMeshVertFaces | kMeshTriIndex | kMeshColorMaps;
constexpr QVTriple kNoMapFace{-1, -1, -1};

std::string channelName(const char* format, int channel) {
  char buf[32];
  std::snprintf(buf, sizeof buf, format, channel);
  return buf;
}

// Where host face i went: shift[i] faces were dropped before it, -1 when it
// was dropped itself. Empty when nothing was dropped (identity).
class FaceShift {
public:
  FaceShift() = default;
  explicit FaceShift(std::span<const char> dropped) {
    bool any = false;
    for (char d : dropped) any |= d != 0;
    if (!any) return;
    shift_.resize(dropped.size());
    int count = 0;
    for (std::size_t i = 0; i < dropped.size(); ++i) {
      if (dropped[i]) {
        shift_[i] = -1;
        ++count;
      } else {
        shift_[i] = count;
      }
    }
    dropped_ = count;
  }
  int dropped() const { return dropped_; }
  // The mesh face of host face i, or -1 for a dropped one.
  int target(int i) const {
    if (shift_.empty()) return i;
    return shift_[i] < 0 ? -1 : i - shift_[i];
  }

private:
  std::vector<int> shift_;
  int dropped_ = 0;
};

// Copies a host channel into a map sized for the kept faces.
template <class Map, class Convert>
void importChannel(const MeshMap& channel, Map& map, const FaceShift& shift, const Convert& convert) {
  const int nv = channel.getNumVerts();
  const int nf = channel.getNumFaces();
  map.setNumFaces(nf - shift.dropped(), true, kNoMapFace);
  map.setNumVerts(nv, true);
  parallelFor(0, nv, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) convert(channel.tv[i], *map.getVert(i));
  });
  parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const int j = shift.target(i);
      if (j < 0) continue;
      const TVFace& t = channel.tf[i];
      // A corner outside the channel's values would be read past its end
      // later; it takes the first value, as faces the map does not reach do
      // on export (the channel has values, or it is not taken).
      QVTriple ids;
      for (int k = 0; k < 3; ++k) ids[k] = t.t[k] < DWORD(nv) ? int(t.t[k]) : 0;
      map.setFace(j, ids);
    }
  });
}

// A channel is taken when it is on, has one face per host face and values.
bool channelUsable(const Mesh& mesh, int ch) {
  if (!mesh.mapSupport(ch)) return false;
  const MeshMap& m = mesh.Map(ch);
  return m.getNumFaces() == mesh.getNumFaces() && m.getNumVerts() != 0;
}

// Whether any i of [0, n) passes, looked for on all cores.
template <class Pass>
bool anyOf(int n, const Pass& pass) {
  std::atomic<bool> found{false};
  parallelFor(0, n, kGrainCheap, [&](const QVRange& r) {
    if (found.load(std::memory_order_relaxed)) return;
    for (int i = r.begin(); i < r.end(); ++i)
      if (pass(i)) {
        found.store(true, std::memory_order_relaxed);
        return;
      }
  });
  return found.load();
}

// Which records the host mesh gets: deleted faces and vertices stay out, and
// corners are renumbered past the vertices left out. Identity (no tables)
// for a purged mesh.
class ExportTable {
public:
  explicit ExportTable(const QVMesh& m) {
    const int nf = m.getNumFaces();
    const int nv = m.getNumVerts();
    const bool deadFace = anyOf(nf, [&](int i) { return m.faces[i].isDeleted(); });
    const bool deadVert = anyOf(nv, [&](int i) { return (m.verts[i].flags & kVertDeleted) != 0; });
    numFaces_ = nf;
    numVerts_ = nv;
    if (deadFace) {
      for (int i = 0; i < nf; ++i)
        if (!m.faces[i].isDeleted()) faces_.push_back(i);
      numFaces_ = static_cast<int>(faces_.size());
      remapFaces_ = true;
    }
    if (deadVert) {
      // A dead vertex that a written face still uses is written too.
      std::vector<char> used(std::size_t(nv), 0);
      for (const QVFace& f : m.faces) {
        if (f.isDeleted()) continue;
        for (int k = 0; k < 3; ++k)
          if (f.v[k] >= 0 && f.v[k] < nv) used[f.v[k]] = 1;
      }
      targets_.assign(std::size_t(nv), -1);
      for (int v = 0; v < nv; ++v) {
        if ((m.verts[v].flags & kVertDeleted) && !used[v]) continue;
        targets_[v] = static_cast<int>(verts_.size());
        verts_.push_back(v);
      }
      numVerts_ = static_cast<int>(verts_.size());
      remapVerts_ = true;
    }
  }
  int numFaces() const { return numFaces_; }
  int numVerts() const { return numVerts_; }
  int faceSource(int i) const { return remapFaces_ ? faces_[i] : i; }
  int vertSource(int i) const { return remapVerts_ ? verts_[i] : i; }
  int vertTarget(int v) const { return remapVerts_ && v >= 0 && v < int(targets_.size()) ? targets_[v] : v; }
  // Source face of every host face, or null for the identity.
  const std::vector<int>* faceSources() const { return remapFaces_ ? &faces_ : nullptr; }

private:
  bool remapFaces_ = false;
  bool remapVerts_ = false;
  int numFaces_ = 0;
  int numVerts_ = 0;
  std::vector<int> faces_;
  std::vector<int> verts_;
  std::vector<int> targets_;
};

// Runs body(i, first, second) for i in [0, n) on all cores, in chunks, then
// sets the bits the calls listed in first (second) in the first (second)
// set, in ascending order as one loop would (each set keeps the same form).
template <class Body>
void eachChunkInOrder(int n, BitArray& first, BitArray* second, const Body& body) {
  constexpr int kChunk = 1 << 14;
  const int chunks = (n + kChunk - 1) / kChunk;
  std::vector<std::vector<int>> found(static_cast<std::size_t>(chunks)), alsoFound(found.size());
  parallelFor(0, chunks, 1, [&](const QVRange& r) {
    for (int c = r.begin(); c < r.end(); ++c)
      for (int i = c * kChunk; i < std::min(n, (c + 1) * kChunk); ++i)
        body(i, found[static_cast<std::size_t>(c)], alsoFound[static_cast<std::size_t>(c)]);
  });
  for (const std::vector<int>& chunk : found)
    for (const int i : chunk) first.Set(i);
  if (second)
    for (const std::vector<int>& chunk : alsoFound)
      for (const int i : chunk) second->Set(i);
}

// The host mesh's normals specified and checked on a thread of their own.
// wait() hands on what the check threw; the destructor waits too, so the
// thread never outlives the mesh.
class HostNormalCheck {
public:
  explicit HostNormalCheck(Mesh& mesh) {
    mesh.SpecifyNormals();
    MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
    if (!spec) return;
    spec->SetParent(&mesh);
    thread_ = std::thread([this, spec] {
      try {
        spec->CheckNormals();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  }
  HostNormalCheck(const HostNormalCheck&) = delete;
  HostNormalCheck& operator=(const HostNormalCheck&) = delete;
  ~HostNormalCheck() {
    if (thread_.joinable()) thread_.join();
  }
  void wait() {
    if (thread_.joinable()) thread_.join();
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

private:
  std::thread thread_;
  std::exception_ptr failure_;
};

}  // namespace

QVMesh::QVMesh(Mesh& mesh, int buildFlags) : QVMesh(0) {
  // Every part but the vertex index and the box is made from the faces.
  if (buildFlags & kNeedsFaces) buildFlags |= kMeshFaces;
  // The host's normals are checked (made where the mesh has none) from the
  // host mesh alone, on loops of the host's own: that runs beside the
  // builds below, which only read the host mesh too.
  std::optional<HostNormalCheck> hostNormals;
  if (buildFlags & kMeshVNormalMaps) hostNormals.emplace(mesh);
  const int nv = mesh.getNumVerts();
  const int hostFaces = mesh.getNumFaces();
  const int faceCount = (buildFlags & kMeshFaces) ? hostFaces : 0;
  reserveFresh(verts, std::size_t(nv));
  verts.resize(std::size_t(nv));
  // Which host faces are left out, written for every face below.
  FreshArray<char> dropped{std::size_t(faceCount)};
  bool anyFaceDropped = false;

  const BitArray& vsel = mesh.VertSel();
  parallelFor(0, nv, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      verts[i] = QVVertex(mesh.verts[i]);
      if (vsel[i]) verts[i].flags |= kVertSelected;
    }
  });

  if (buildFlags & kMeshFaces) {
    const BitArray& fsel = mesh.FaceSel();
    std::atomic<bool> anyDropped{false};
    // The faces are made in place by the loop that fills them, so their
    // pages are first touched on all workers; nothing may leave the loop
    // before every face is made.
    growUnset(faces, std::size_t(faceCount));
    [&]() noexcept {
      parallelFor(0, faceCount, kGrainCheap, [&](const QVRange& r) {
        for (int i = r.begin(); i < r.end(); ++i) {
          const Face& hf = mesh.faces[i];
          QVFace& f = *::new (static_cast<void*>(faces.data() + i)) QVFace();
          const DWORD a = hf.v[0], b = hf.v[1], c = hf.v[2];
          // Degenerate triples and corners outside the vertex array are dropped.
          const bool drop = a == b || b == c || a == c || a >= DWORD(nv) || b >= DWORD(nv) || c >= DWORD(nv);
          dropped[std::size_t(i)] = drop ? 1 : 0;
          if (drop) {
            f.flags |= kFaceDeleted;
            anyDropped.store(true, std::memory_order_relaxed);
            continue;
          }
          f.v = {int(a), int(b), int(c)};
          f.flags = hf.flags & kFaceMatIDBits;
          f.smGroup = static_cast<int32_t>(hf.smGroup);
          if (fsel[i]) f.flags |= kFaceSelected;
          for (int s = 0; s < 3; ++s)
            if (hf.flags & (EDGE_A << s)) f.flags |= kFaceEdgeVis << s;
        }
      });
    }();
    anyFaceDropped = anyDropped.load();
    if (anyFaceDropped) removeDeletedFaces();
    flags |= kMeshFaces;
  }
  const std::span<const char> droppedFaces =
      anyFaceDropped ? std::span<const char>(dropped.data(), dropped.size()) : std::span<const char>();
  const FaceShift shift = anyFaceDropped ? FaceShift(droppedFaces) : FaceShift();

  // Large meshes build their edges and face lists from one gathering of
  // each vertex's corners, and so do smaller ones when the loops of that
  // build can run on all workers (the build in face order is serial).
  const bool allWorkers = schedulerInit().isActive() && !parallelSectionActive.load(std::memory_order_acquire);
  const bool edgesWithVertFaces =
      (buildFlags & kMeshEdges) && (buildFlags & kMeshVertFaces) &&
      (getNumFaces() >= kSortedEdgeBuildFaces || (allWorkers && getNumFaces() >= kParallelSortedEdgeFaces));
  if (edgesWithVertFaces)
    buildEdgesWithVertFaces(true);
  else if (buildFlags & kMeshEdges)
    buildEdges(true, true);
  if (buildFlags & kMeshPolygons) buildPolygons(true);
  if (buildFlags & kMeshElements) buildElements(true);
  if (buildFlags & kMeshBox) {
    const Box3 hb = mesh.getBoundingBox();
    if (hb.IsEmpty()) {
      buildBBox(true);
    } else {
      box.set(hb.pmin, hb.pmax);
      flags |= kMeshBox;
    }
  }
  if (buildFlags & kMeshVertIndex) {
    vertIndex.build(verts, 2);
    flags |= kMeshVertIndex;
  }
  if (buildFlags & kMeshTriIndex) buildTriangleIndex(true);

  if (hostNormals) {
    hostNormals->wait();
    importNormals(mesh, droppedFaces);
  }

  if (buildFlags & kMeshUVWMaps) {
    for (int ch = -NUM_HIDDENMAPS; ch < mesh.getNumMaps(); ++ch) {
      if (ch == 0 || !channelUsable(mesh, ch)) continue;
      QVMap<QVPoint3>& map = uvwMaps[ch];
      map.setName(channelName("uvwmap_%d", ch));
      importChannel(mesh.Map(ch), map, shift, [](const UVVert& p, QVPoint3& out) { out = QVPoint3(p.x, p.y, p.z); });
    }
    if (!uvwMaps.empty()) flags |= kMeshUVWMaps;
  }
  if (buildFlags & kMeshColorMaps) {
    if (channelUsable(mesh, 0)) {
      QVMap<QVColor>& map = colorMaps[0];
      map.setName(channelName("colormap_%d", 0));
      importChannel(mesh.Map(0), map, shift, [](const VertColor& p, QVColor& out) { out.set(p.x, p.y, p.z, 1.0f); });
    }
    if (!colorMaps.empty()) flags |= kMeshColorMaps;
  }
  if ((buildFlags & kMeshVertFaces) && !(edgesWithVertFaces && (flags & kMeshVertFaces))) buildVertFaces(true);
}

void QVMesh::importNormals(Mesh& mesh, std::span<const char> dropped) {
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (!spec) return;
  const int hostFaces = mesh.getNumFaces();
  const int nn = spec->GetNumNormals();
  if (spec->GetNumFaces() != hostFaces || nn == 0) return;

  const FaceShift shift(dropped);
  QVVNormalMap& map = vnormalMaps[0];
  map.setName("vnormals_0");
  // The map's faces and values are made in place by the loops that fill
  // them, on all workers; nothing that can throw runs between a growth and
  // the loop that makes its elements.
  FreshArray<int> start(std::size_t(nn) + 1, 0);
  map.faces.clear();
  map.verts.clear();
  growUnset(map.faces, std::size_t(hostFaces - shift.dropped()));
  // Each normal's corners in face order, without a lock: the map faces and
  // a count per normal first, then a scatter of the corners the map faces
  // name into one flat list, and each normal made with its slice of it.
  QVTriple* const mapFaces = map.faces.data();
  [&]() noexcept {
    parallelFor(0, hostFaces, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const int j = shift.target(i);
        if (j < 0) continue;
        QVTriple ids;
        for (int k = 0; k < 3; ++k) {
          int id = spec->GetNormalIndex(i, k);
          // An id outside the normal array names no normal.
          if (id >= nn) id = -1;
          ids[k] = id;
          if (id >= 0) std::atomic_ref<int>(start[std::size_t(id) + 1]).fetch_add(1, std::memory_order_relaxed);
        }
        ::new (static_cast<void*>(mapFaces + j)) QVTriple(ids);
      }
    });
  }();
  std::partial_sum(start.begin(), start.end(), start.begin());
  // Each normal is made with a list of its size, the corners are scattered
  // into the lists, and each list is put in face order.
  FreshArray<int> at(start.data(), std::size_t(nn));
  growUnset(map.verts, std::size_t(nn));
  QVVNormal* const normals = map.verts.data();
  // A list that cannot be had is given back once every normal is made.
  std::exception_ptr failure;
  std::atomic<bool> failed{false};
  [&]() noexcept {
    parallelFor(0, nn, kGrainCheap, [&](const QVRange& r) {
      for (int n = r.begin(); n < r.end(); ++n) {
        QVVNormal* made = ::new (static_cast<void*>(normals + n)) QVVNormal(spec->Normal(n), 0);
        const int count = start[std::size_t(n) + 1] - start[n];
        if (count == 0 || failed.load(std::memory_order_relaxed)) continue;
        try {
          made->corners.resize(std::size_t(count));
        } catch (...) {
          if (!failed.exchange(true)) failure = std::current_exception();
        }
      }
    });
  }();
  if (failure) std::rethrow_exception(failure);
  const int keptFaces = map.getNumFaces();
  parallelFor(0, keptFaces, kGrainCheap, [&](const QVRange& r) {
    for (int j = r.begin(); j < r.end(); ++j) {
      const QVTriple& ids = mapFaces[j];
      for (int k = 0; k < 3; ++k)
        if (const int id = ids[k]; id >= 0) {
          const int slot = std::atomic_ref<int>(at[std::size_t(id)]).fetch_add(1, std::memory_order_relaxed);
          normals[id].corners[std::size_t(slot - start[id])] = {j, k};
        }
    }
  });
  parallelFor(0, nn, kGrainCheap, [&](const QVRange& r) {
    for (int n = r.begin(); n < r.end(); ++n) {
      QVVNormal& normal = normals[n];
      // The scatter above fills a list in any order; face order it is.
      std::sort(normal.corners.begin(), normal.corners.end());
      for (const auto& c : normal.corners) normal.smoothing |= faces[c.first].smGroup;
    }
  });
  flags |= kMeshVNormalMaps;
}

bool QVMesh::toMesh(Mesh& mesh, bool elementSel, bool polygonSel, bool useEdges) {
  if (!(flags & kMeshFaces)) return false;

  // Selections spread down from elements and polygons (flags only added).
  const bool polygonStep = polygonSel && (flags & kMeshPolygons);
  if (elementSel && (flags & kMeshElements)) {
    for (const QVMeshElement& el : elements) {
      if (!(el.flags & kElementSelected)) continue;
      const int np = static_cast<int>(el.polygons.size());
      parallelFor(0, np, kGrainModerate, [&](const QVRange& r) {
        for (int k = r.begin(); k < r.end(); ++k) {
          QVPolygon& p = polygons[el.polygons[k]];
          if (polygonStep) {
            p.flags |= kPolygonSelected;
          } else {
            for (int fi : p.faces) faces[fi].flags |= kFaceSelected;
          }
        }
      });
    }
  }
  if (polygonStep) {
    for (const QVPolygon& p : polygons) {
      if (!(p.flags & kPolygonSelected)) continue;
      const int n = static_cast<int>(p.faces.size());
      parallelFor(0, n, kGrainCheap, [&](const QVRange& r) {
        for (int k = r.begin(); k < r.end(); ++k) faces[p.faces[k]].flags |= kFaceSelected;
      });
    }
  }

  const ExportTable table(*this);
  const int hv = table.numVerts();
  const int hf = table.numFaces();

  mesh.setNumFaces(hf, false, false);
  mesh.setNumVerts(hv, false, false);
  mesh.FaceSel().SetSize(hf, 0);
  mesh.VertSel().SetSize(hv, 0);
  mesh.EdgeSel().SetSize(3 * hf, 0);
  mesh.freeAllVData();

  // The vertices and their selection, then the faces with their selection,
  // side selection and visibility, each in one loop.
  eachChunkInOrder(hv, mesh.VertSel(), nullptr, [&](int i, std::vector<int>& selected, std::vector<int>&) {
    const QVVertex& v = verts[table.vertSource(i)];
    mesh.verts[i] = v.pos;
    if (v.flags & kVertSelected) selected.push_back(i);
  });

  const bool fromEdges = useEdges && (flags & kMeshEdges);
  const int ne = static_cast<int>(edges.size());
  auto sideFlags = [&](const QVFace& f, int s, bool& vis, bool& sel) {
    if (fromEdges) {
      const int ei = f.e[s];
      vis = ei >= 0 && ei < ne && (edges[ei].flags & kEdgeVisible);
      sel = ei >= 0 && ei < ne && (edges[ei].flags & kEdgeSelected);
    } else {
      vis = (f.flags & (kFaceEdgeVis << s)) != 0;
      sel = (f.flags & (kFaceEdgeSel << s)) != 0;
    }
  };
  eachChunkInOrder(hf, mesh.FaceSel(), &mesh.EdgeSel(), [&](int j, std::vector<int>& selected,
                                                           std::vector<int>& selectedSides) {
    const QVFace& f = faces[table.faceSource(j)];
    Face& h = mesh.faces[j];
    h.setVerts(DWORD(table.vertTarget(f.v[0])), DWORD(table.vertTarget(f.v[1])), DWORD(table.vertTarget(f.v[2])));
    h.flags = f.flags & kFaceMatIDBits;
    h.smGroup = f.smGroup < 0 ? 0 : DWORD(f.smGroup);
    if (f.flags & kFaceSelected) selected.push_back(j);
    for (int s = 0; s < 3; ++s) {
      bool vis, sel;
      sideFlags(f, s, vis, sel);
      if (vis) h.setEdgeVis(s, EDGE_VIS);
      if (sel) selectedSides.push_back(3 * j + s);
    }
  });

  if ((flags & kMeshVNormalMaps) && !vnormalMaps.empty())
    vnormalMaps.begin()->second.toMesh(mesh, table.faceSources());
  else
    mesh.ClearSpecifiedNormals();

  // Copies a map into a host channel, one map face per host face.
  auto exportChannel = [&](const auto& map, int ch, DWORD kindBit, auto convert) {
    mesh.setMapSupport(ch, true);
    if (!mesh.mapSupport(ch)) return;
    MeshMap& out = mesh.Map(ch);
    const int mv = map.getNumVerts();
    const int mf = map.getNumFaces();
    out.setNumFaces(hf, false, 0);
    out.setNumVerts(mv, false);
    parallelFor(0, mv, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) out.tv[i] = convert(*map.getVert(i));
    });
    parallelFor(0, hf, kGrainCheap, [&](const QVRange& r) {
      for (int i = r.begin(); i < r.end(); ++i) {
        const int src = table.faceSource(i);
        // A face the map does not reach gets the first value.
        const QVTriple t = src < mf ? *map.getFace(src) : QVTriple{0, 0, 0};
        out.tf[i] = TVFace(DWORD(t[0]), DWORD(t[1]), DWORD(t[2]));
      }
    });
    out.flags = (out.flags & ~MESHMAP_USER_BIT) | MESHMAP_USED | kindBit;
  };

  if (flags & kMeshUVWMaps) {
    const int lastKey = uvwMaps.empty() ? 0 : uvwMaps.rbegin()->first;
    for (const auto& [key, map] : uvwMaps) {
      const int ch = key == 0 ? lastKey + 1 : key;
      exportChannel(map, ch, MESHMAP_TEXTURE, [](const QVPoint3& p) { return UVVert(p.x, p.y, p.z); });
    }
  } else {
    mesh.setNumMaps(0, false);
  }
  if ((flags & kMeshColorMaps) && !colorMaps.empty()) {
    exportChannel(colorMaps.begin()->second, 0, MESHMAP_VERTCOLOR,
                  [](const QVColor& c) { return VertColor(c.x, c.y, c.z); });
  } else if (flags & kMeshColorMaps) {
    mesh.setMapSupport(0, true);
  }
  return true;
}

bool QVVNormalMap::toMesh(Mesh& mesh, const std::vector<int>* faceSources) const {
  MeshNormalSpec* spec = mesh.GetSpecifiedNormals();
  if (!spec) {
    mesh.SpecifyNormals();
    spec = mesh.GetSpecifiedNormals();
    if (!spec) return false;
  }
  spec->SetParent(&mesh);
  const int nf = mesh.getNumFaces();
  const int nn = getNumVerts();
  if (spec->GetNumFaces() != nf) {
    spec->FAlloc(nf, false);
    spec->SetNumFaces(nf);
  }
  if (spec->GetNumNormals() != nn) {
    spec->NAlloc(nn, false);
    spec->SetNumNormals(nn);
  }
  if (!spec->GetFaceArray() || !spec->GetNormalArray()) return false;

  parallelFor(0, nn, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) spec->Normal(i) = getVert(i)->normal;
  });
  const int mf = getNumFaces();
  parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      MeshNormalFace& out = spec->Face(i);
      out.Clear();
      const int src = faceSources ? (*faceSources)[i] : i;
      if (src >= mf) continue;
      const QVTriple& ids = *getFace(src);
      // Only corners that name a normal are marked specified.
      for (int k = 0; k < 3; ++k) {
        if (ids[k] < 0 || ids[k] >= nn) continue;
        out.SetNormalID(k, ids[k]);
        out.SetSpecified(k, true);
      }
    }
  });
  spec->SetFlag(MESH_NORMAL_NORMALS_BUILT);
  spec->SetAllExplicit(true);
  return true;
}

}  // namespace Quarvex
