/*
 * Copies, moves, merges, resizes and clears meshes, with the flags word deciding which parts count
 * as valid. Copy construction and copy assignment both run through copyParts and differ only in
 * the parts they select, while both moves finish by resetting the source. Merging puts the other
 * mesh's records behind the existing ones and shifts each stored index by the old count of the
 * array it points into. It first clears the part bits and sets one again only after that part has
 * been merged. Vertices have no bit of their own, so they are always transferred.
 */
#include "mesh/qvmesh.h"

#include <algorithm>
#include <stdexcept>

#include "base/parallel.h"
#include "base/fresh_pages.h"
#include "mesh/fresh_room.h"

namespace Quarvex {

namespace {

// dst becomes a copy of src, one record per loop index.
template <class T, class A>
void parallelAssign(std::vector<T, A>& dst, const std::vector<T, A>& src) {
  freshRoom(dst, src.size());
  // The full size is set before the workers start, so each writes to existing slots at its own
  // indices and the vector cannot reallocate under them.
  dst.resize(src.size());
  parallelFor(0, static_cast<int>(src.size()), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) dst[i] = src[i];
  });
}

// dst becomes a copy of src, each map's faces and values copied on all cores.
template <class MapT>
void parallelAssignMaps(std::map<int, MapT>& dst, const std::map<int, MapT>& src) {
  // Drops maps whose channel src lacks. It would also empty src if both were the same container,
  // so callers rule out self-assignment first.
  dst.clear();
  for (const auto& [key, map] : src) {
    MapT& copy = dst[key];
    copy.name = map.name;
    parallelAssign(copy.faces, map.faces);
    parallelAssign(copy.verts, map.verts);
  }
}

template <class T, class A>
void release(std::vector<T, A>& v) {
  // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
  // capacity.
  std::vector<T, A>().swap(v);
}

// Gives a map n padding faces that point at one new default value.
template <class MapT>
void padMap(MapT& map, int n) {
  // Leaves before addVert, so a mesh without faces does not gain a value that no map face uses.
  if (n <= 0) return;
  // With 10 values and 4 faces, n = 2 adds value 10 and two faces (10, 10, 10), giving 6 faces.
  const int32_t value = map.addVert(typename std::decay_t<decltype(map.verts)>::value_type());
  map.faces.resize(map.faces.size() + static_cast<std::size_t>(n), QVTriple{value, value, value});
}

// Appends the maps of one family. A map that only one mesh has is padded
// for the other mesh's faces, so every map keeps one face per mesh face.
template <class MapT>
void appendFamily(std::map<int, MapT>& mine, const std::map<int, MapT>& theirs, int ownFaces, int theirFaces) {
  // Own maps go first: they take the matching map or padding. At this point mine holds no channel
  // taken from theirs, so nothing is appended twice.
  for (auto& [key, map] : mine) {
    const auto it = theirs.find(key);
    if (it != theirs.end())
      map.append(it->second);
    else
      padMap(map, theirFaces);
  }
  for (const auto& [key, map] : theirs) {
    if (mine.count(key)) continue;
    MapT& added = mine[key];
    // Padding comes before the append because this mesh's faces precede the other's. With ownFaces
    // = 4 it creates value 0, and append then shifts an incoming index 3 to 4.
    padMap(added, ownFaces);
    added.append(map);
    // append merges values and faces but not the name, so a newly made map has to take it here.
    added.setName(map.name);
  }
}

}  // namespace

QVMeshElement& QVMeshElement::operator=(const QVMeshElement& o) {
  if (this == &o) return *this;
  flags = o.flags;
  parallelAssign(polygons, o.polygons);
  return *this;
}

QVMesh::QVMesh(int buildFlags) : flags(buildFlags) {}

// Selects all parts whatever o's word says, so stale containers are copied too and remain marked
// stale by the copied word.
QVMesh::QVMesh(const QVMesh& o) {
  copyParts(o, kMeshAllParts);
  flags = o.flags;
}

QVMesh::QVMesh(QVMesh&& o) noexcept
    : verts(std::move(o.verts)),
      edges(std::move(o.edges)),
      faces(std::move(o.faces)),
      polygons(std::move(o.polygons)),
      elements(std::move(o.elements)),
      vertEdges(std::move(o.vertEdges)),
      vertFaces(std::move(o.vertFaces)),
      colorMaps(std::move(o.colorMaps)),
      uvwMaps(std::move(o.uvwMaps)),
      vnormalMaps(std::move(o.vnormalMaps)),
      box(o.box),
      flags(o.flags),
      vertIndex(std::move(o.vertIndex)),
      triIndex(std::move(o.triIndex)) {
  // The index object was made for o and has to refer to this mesh before o is emptied.
  if (triIndex) triIndex->rebind(*this);
  o.reset();
}

QVMesh::~QVMesh() = default;

// Leaves flags alone; both callers set the word after the copy. Parts not selected keep what they
// held.
void QVMesh::copyParts(const QVMesh& o, int32_t parts) {
  parallelAssign(verts, o.verts);
  if (parts & kMeshFaces) parallelAssign(faces, o.faces);
  if (parts & kMeshBox) box = o.box;
  if (parts & kMeshEdges) {
    parallelAssign(edges, o.edges);
    parallelAssign(vertEdges, o.vertEdges);
  }
  if (parts & kMeshPolygons) parallelAssign(polygons, o.polygons);
  if (parts & kMeshElements) parallelAssign(elements, o.elements);
  if (parts & kMeshVertFaces) parallelAssign(vertFaces, o.vertFaces);
  if (parts & kMeshUVWMaps) parallelAssignMaps(uvwMaps, o.uvwMaps);
  if (parts & kMeshColorMaps) parallelAssignMaps(colorMaps, o.colorMaps);
  if (parts & kMeshVNormalMaps) parallelAssignMaps(vnormalMaps, o.vnormalMaps);
  if (parts & kMeshVertIndex) vertIndex = o.vertIndex;
  // Each mesh owns its index, so it is cloned for this mesh instead of shared. A null index in o
  // also drops an old one here.
  if (parts & kMeshTriIndex) triIndex = o.triIndex ? o.triIndex->cloneFor(*this) : nullptr;
}

QVMesh& QVMesh::operator=(const QVMesh& o) {
  if (this == &o) return *this;
  // With o.flags = 0x6, for example, vertices, faces, edges and vertex edge lists are replaced,
  // while old polygons stay behind with a clear bit.
  copyParts(o, o.flags);
  flags = o.flags;
  return *this;
}

QVMesh& QVMesh::operator=(QVMesh&& o) noexcept {
  if (this == &o) return *this;
  const int32_t parts = o.flags;
  verts = std::move(o.verts);
  if (parts & kMeshFaces) faces = std::move(o.faces);
  if (parts & kMeshEdges) {
    edges = std::move(o.edges);
    vertEdges = std::move(o.vertEdges);
  }
  if (parts & kMeshPolygons) polygons = std::move(o.polygons);
  if (parts & kMeshElements) elements = std::move(o.elements);
  if (parts & kMeshVertFaces) vertFaces = std::move(o.vertFaces);
  if (parts & kMeshBox) box = o.box;
  if (parts & kMeshUVWMaps) {
    // Clearing before the swap hands o an empty container instead of this mesh's old maps.
    uvwMaps.clear();
    uvwMaps.swap(o.uvwMaps);
  }
  if (parts & kMeshColorMaps) {
    colorMaps.clear();
    colorMaps.swap(o.colorMaps);
  }
  if (parts & kMeshVNormalMaps) {
    vnormalMaps.clear();
    vnormalMaps.swap(o.vnormalMaps);
  }
  if (parts & kMeshVertIndex) vertIndex = std::move(o.vertIndex);
  if (parts & kMeshTriIndex) {
    triIndex = std::move(o.triIndex);
    if (triIndex) triIndex->rebind(*this);
  }
  flags = parts;
  // What o still holds was not taken; it must not claim parts it lost.
  o.reset();
  return *this;
}

void QVMesh::reset() noexcept {
  release(verts);
  release(edges);
  release(faces);
  release(polygons);
  release(elements);
  release(vertEdges);
  release(vertFaces);
  colorMaps.clear();
  uvwMaps.clear();
  vnormalMaps.clear();
  box.reset();
  flags = 0;
  vertIndex.clear();
  triIndex.reset();
}

QVMesh& QVMesh::append(const QVMesh& o) {
  // Inserting a vector's own range into itself is not allowed, and the shifts below need o
  // unchanged, so a self-merge works from a copy.
  if (&o == this) {
    const QVMesh copy(o);
    return append(copy);
  }
  // These counts are taken before anything grows and serve as index offsets: with V = 8, an
  // incoming corner 3 becomes 11.
  const int V = getNumVerts();
  const int E = static_cast<int>(edges.size());
  const int F = getNumFaces();
  const int P = static_cast<int>(polygons.size());
  const int32_t mergeable =
      kMeshFaces | kMeshEdges | kMeshPolygons | kMeshElements | kMeshBox | kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps;
  int32_t had = flags & mergeable;
  if (V == 0 && F == 0) {
    // An empty mesh has every part, whatever its word says: appending to it
    // must not drop o's faces. Stale leftovers go first.
    clearEdges(false);
    clearPolygons(false);
    clearElements(false);
    clearMaps(false);
    box.reset();
    had = mergeable;
  }
  // Uses the saved word because flags is cleared on the next line. For an empty mesh had holds
  // every mergeable bit, so o's word alone decides.
  const auto merged = [&](int32_t bit) { return (had & bit) && (o.flags & bit); };
  // Vertex index, triangle index and vertex face lists are not set again below, since the added
  // vertices make them stale.
  flags &= ~kMeshAllParts;

  verts.insert(verts.end(), o.verts.begin(), o.verts.end());

  const bool withFaces = merged(kMeshFaces);
  if (withFaces) {
    faces.insert(faces.end(), o.faces.begin(), o.faces.end());
    for (int f = F; f < getNumFaces(); ++f)
      for (int32_t& corner : faces[f].v) corner += V;
    flags |= kMeshFaces;
  }

  // Topology and maps refer to faces, so they merge only with the faces.
  if (withFaces && merged(kMeshEdges)) {
    edges.insert(edges.end(), o.edges.begin(), o.edges.end());
    // The lists may be shorter than the vertex array, so they are brought to V entries first;
    // otherwise o's lists would land on the wrong vertices.
    vertEdges.resize(static_cast<std::size_t>(V));
    vertEdges.insert(vertEdges.end(), o.vertEdges.begin(), o.vertEdges.end());
    // A negative side means the face has no edge there and must stay negative. Only the appended
    // faces are shifted, from F onwards.
    for (int f = F; f < getNumFaces(); ++f)
      for (int32_t& edge : faces[f].e)
        if (edge >= 0) edge += E;
    for (std::size_t i = static_cast<std::size_t>(E); i < edges.size(); ++i) {
      QVEdge& edge = edges[i];
      edge.v0 += V;
      edge.v1 += V;
      if (edge.face0 >= 0) edge.face0 += F;
      if (edge.face1 != -1) edge.face1 += F;  // an open border stays open
    }
    for (std::size_t v = static_cast<std::size_t>(V); v < vertEdges.size(); ++v)
      for (int& edge : vertEdges[v]) edge += E;
    flags |= kMeshEdges;
  }

  // The box depends on no face index, so it merges even when the faces do not.
  if (merged(kMeshBox)) {
    box.merge(o.box);
    flags |= kMeshBox;
  }

  const bool withPolygons = withFaces && merged(kMeshPolygons);
  if (withPolygons) {
    polygons.insert(polygons.end(), o.polygons.begin(), o.polygons.end());
    for (std::size_t p = static_cast<std::size_t>(P); p < polygons.size(); ++p)
      for (int& face : polygons[p].faces) face += F;
    // Faces point back at their polygon, so this link is shifted along with the polygons' face
    // lists. A negative value means no polygon and is kept.
    for (int f = F; f < getNumFaces(); ++f)
      if (faces[f].poly >= 0) faces[f].poly += P;
    flags |= kMeshPolygons;
  }

  if (withPolygons && merged(kMeshElements)) {
    const int firstElement = static_cast<int>(elements.size());
    elements.insert(elements.end(), o.elements.begin(), o.elements.end());
    for (std::size_t el = static_cast<std::size_t>(firstElement); el < elements.size(); ++el) {
      // The polygon number is shifted first, so the back link is written to the merged polygon.
      // With 2 elements here, o's first becomes element 2 and its polygons are set to that number.
      for (int& poly : elements[el].polygons) {
        poly += P;
        polygons[poly].element = static_cast<int32_t>(el);
      }
    }
    flags |= kMeshElements;
  }

  const int oFaces = o.getNumFaces();
  if (withFaces && merged(kMeshUVWMaps)) {
    // F is the count saved at the start; getNumFaces() already includes o's faces by now and would
    // pad too much.
    appendFamily(uvwMaps, o.uvwMaps, F, oFaces);
    flags |= kMeshUVWMaps;
  }
  if (withFaces && merged(kMeshColorMaps)) {
    appendFamily(colorMaps, o.colorMaps, F, oFaces);
    flags |= kMeshColorMaps;
  }
  if (withFaces && merged(kMeshVNormalMaps)) {
    appendFamily(vnormalMaps, o.vnormalMaps, F, oFaces);
    flags |= kMeshVNormalMaps;
  }
  return *this;
}

int QVMesh::addFaces(int n, const QVFace& f) {
  const int before = getNumFaces();
  if (n > 0) {
    const QVFace fill(f);  // f may be one of our own faces
    faces.resize(faces.size() + static_cast<std::size_t>(n), fill);
  } else if (n < 0) {
    // Removing more faces than exist stops at zero: 3 faces with n = -5 leave none.
    faces.resize(static_cast<std::size_t>(std::max(0, before + n)));
  }
  // The maps follow the real change, not n: in the case of 3 faces and n = -5 they lose 3.
  const int delta = getNumFaces() - before;
  const QVTriple zero{0, 0, 0};
  const auto resizeFamily = [&](auto& family) {
    for (auto& entry : family) {
      auto& map = entry.second;
      // The new map faces refer to value 0 and no value is added for them, unlike in padMap.
      map.setNumFaces(std::max(0, map.getNumFaces() + delta), true, zero);
    }
  };
  if (flags & kMeshUVWMaps) resizeFamily(uvwMaps);
  if (flags & kMeshVNormalMaps) resizeFamily(vnormalMaps);
  if (flags & kMeshColorMaps) resizeFamily(colorMaps);
  return before;
}

void QVMesh::addFace(int v0, int v1, int v2, int smGroup) { addFaces(1, QVFace(v0, v1, v2, smGroup)); }

void QVMesh::setNumFaces(int n, bool keep) {
  // A negative count would turn into a huge size in the cast below; throwing here leaves the mesh
  // unchanged.
  if (n < 0) throw std::invalid_argument("QVMesh::setNumFaces: negative face count");
  if (!keep) faces.clear();
  faces.resize(static_cast<std::size_t>(n));
}

void QVMesh::setNumVerts(int n, bool keep) {
  if (n < 0) throw std::invalid_argument("QVMesh::setNumVerts: negative vertex count");
  if (!keep) verts.clear();
  verts.resize(static_cast<std::size_t>(n));
}

// Both containers share one bit, so they are released together. Passing false leaves the word
// alone for a caller such as append that rewrites it afterwards.
void QVMesh::clearEdges(bool updateFlags) {
  release(edges);
  release(vertEdges);
  if (updateFlags) flags &= ~kMeshEdges;
}

void QVMesh::clearElements(bool updateFlags) {
  release(elements);
  if (updateFlags) flags &= ~kMeshElements;
}

// The vertex face lists hold (face, corner) pairs, so they cannot outlive the faces and lose their
// bit with them.
void QVMesh::clearFaces(bool updateFlags) {
  release(faces);
  release(vertFaces);
  if (updateFlags) flags &= ~(kMeshFaces | kMeshVertFaces);
}

void QVMesh::clearMaps(bool updateFlags) {
  uvwMaps.clear();
  colorMaps.clear();
  vnormalMaps.clear();
  if (updateFlags) flags &= ~(kMeshUVWMaps | kMeshColorMaps | kMeshVNormalMaps);
}

void QVMesh::clearPolygons(bool updateFlags) {
  release(polygons);
  if (updateFlags) flags &= ~kMeshPolygons;
}

void QVMesh::clearVertFaces(bool updateFlags) {
  release(vertFaces);
  if (updateFlags) flags &= ~kMeshVertFaces;
}

void QVMesh::clearVerts() { release(verts); }

void QVMesh::clearBBox(bool updateFlags) {
  box.reset();
  if (updateFlags) flags &= ~kMeshBox;
}

void QVMesh::clearVNormals(bool updateFlags) {
  vnormalMaps.clear();
  if (updateFlags) flags &= ~kMeshVNormalMaps;
}

}  // namespace Quarvex
