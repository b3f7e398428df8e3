/*
 * Holds a triangle mesh as parallel arrays and keeps them in step while it is resized, compacted,
 * cloned or flipped. Faces index verts, while map faces index the vertices of their own channel.
 * The Delete methods for faces and vertices build keep masks, and CompactFaces and CompactVerts
 * shift the survivors down in order. CheckNormals builds the per-corner normals of the spec from
 * its parent mesh, so geometry and smoothing groups must be in place first. buildNormals fills a
 * separate, simpler cache, and the resizing and compacting methods clear normalsBuilt_ to mark
 * that cache stale.
 */
#include "host/mesh.h"

#include "host/mesh_adjacency.h"
#include "host/render_items.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>
#include <string>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>

namespace {
constexpr Point3 kWhite(1.0f, 1.0f, 1.0f);

// Negative counts become zero here, before a cast to an unsigned size could turn them into huge
// ones.
int Clamp0(int n) { return n > 0 ? n : 0; }

// Room for n elements in an array that holds too little: new room of many
// megabytes has its pages mapped on all cores first (one write to each of
// its 4 KiB pages), so that the fill that follows, on one thread, does not
// take every page fault in turn. What the array held is given up unless
// keep is set.
template <class T>
void MakeRoom(std::vector<T>& v, int n, bool keep) {
  constexpr std::size_t kPage = 4096, kMin = std::size_t(1) << 20;
  const std::size_t bytes = std::size_t(Clamp0(n)) * sizeof(T);
  // Below 1 MiB the ordinary vector growth is left to do the work; with 12-byte elements the limit
  // is reached at 87,382 of them. Only the capacity changes here, so the caller still has to
  // resize or assign.
  if (std::size_t(Clamp0(n)) <= v.capacity() || bytes < kMin) return;
  // Swapping with an empty vector frees the old block before the new one is reserved, so the two
  // are not held at once.
  if (!keep) std::vector<T>().swap(v);
  // Kept arrays grow geometrically, as the vector itself would: meshes built
  // a face at a time would otherwise copy and map the whole array each time.
  v.reserve(std::max(std::size_t(n), v.capacity() + v.capacity() / 2));
  // Writing starts past the live elements, so kept data is not touched. The page count rounds up:
  // 10,000 bytes of room give 3 pages, written at offsets 0, 4096 and 8192.
  unsigned char* room = reinterpret_cast<unsigned char*>(v.data() + v.size());
  const std::size_t roomBytes = (v.capacity() - v.size()) * sizeof(T);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, (roomBytes + kPage - 1) / kPage, 64),
                    [room, roomBytes](const tbb::blocked_range<std::size_t>& r) {
                      // The write goes through a volatile pointer so that the compiler cannot drop
                      // it as a store nobody reads.
                      for (std::size_t p = r.begin(); p < r.end(); ++p)
                        if (p * kPage < roomBytes) static_cast<volatile unsigned char*>(room)[p * kPage] = 0;
                    });
}

// Small union-find over the corners around one vertex.
int FindRoot(std::vector<int>& parent, int i) {
  while (parent[i] != i) {
    // Points i at its grandparent on the way up, which shortens the chain for later searches.
    parent[i] = parent[parent[i]];
    i = parent[i];
  }
  return i;
}
}  // namespace

// ---- Face, MeshMap ----

int Face::GetEdgeIndex(DWORD a, DWORD b) const {
  for (int k = 0; k < 3; ++k) {
    // Edge k runs from corner k to the next one, so edge 2 closes the triangle from corner 2 to
    // corner 0. Direction does not matter to the match, and the first matching edge wins.
    const DWORD p = v[k], q = v[(k + 1) % 3];
    if ((p == a && q == b) || (p == b && q == a)) return k;
  }
  return -1;
}

void MeshMap::setNumVerts(int n, bool keep) {
  if (keep) tv.resize(Clamp0(n));
  else tv.assign(Clamp0(n), UVVert());
}

void MeshMap::setNumFaces(int n, bool keep, int /*oldCt*/) {
  if (keep) tf.resize(Clamp0(n));
  else tf.assign(Clamp0(n), TVFace());
}

// ---- MeshNormalSpec ----

void MeshNormalSpec::SetNumFaces(int n) {
  MakeRoom(faces_, n, true);
  faces_.resize(Clamp0(n));
}

// Changes room, not the count, except that without keep the faces are dropped. Mesh::setNumFaces
// relies on this: FAlloc(n, false) followed by SetNumFaces(n) leaves n fresh faces.
void MeshNormalSpec::FAlloc(int n, bool keep) {
  if (!keep) faces_.clear();
  MakeRoom(faces_, n, keep);
  faces_.reserve(Clamp0(n));
}

void MeshNormalSpec::SetNumNormals(int n) {
  MakeRoom(normals_, n, true);
  normals_.resize(Clamp0(n));
  // The explicit bits must cover the same ids as the normals; the 1 keeps the bits already set.
  explicit_.SetSize(GetNumNormals(), 1);
}

void MeshNormalSpec::NAlloc(int n, bool keep) {
  if (!keep) {
    normals_.clear();
    explicit_.SetSize(0);
  }
  MakeRoom(normals_, n, keep);
  normals_.reserve(Clamp0(n));
}

int MeshNormalSpec::GetNormalIndex(int face, int corner) const {
  if (face < 0 || face >= GetNumFaces() || corner < 0 || corner > 2) return -1;
  return faces_[face].GetNormalID(corner);
}

Point3 MeshNormalSpec::GetNormal(int face, int corner) const {
  const int id = GetNormalIndex(face, corner);
  return id >= 0 && id < GetNumNormals() ? normals_[id] : Point3();
}

void MeshNormalSpec::SetNormal(int face, int corner, const Point3& n) {
  if (face < 0 || face >= GetNumFaces() || corner < 0 || corner > 2) return;
  int id = faces_[face].GetNormalID(corner);
  // A corner without a valid id gets a new normal at the end of the list. One with a valid id has
  // that normal overwritten in place, so other corners that share the id change with it.
  if (id < 0 || id >= GetNumNormals()) {
    id = GetNumNormals();
    SetNumNormals(id + 1);
  }
  normals_[id] = n;
  faces_[face].SpecifyNormalID(corner, id);
}

// The explicit bit belongs to the normal, not the corner, so a normal shared with an unselected
// face becomes explicit for that face too. A null faceSel means every face. Passing false for
// value clears explicit bits but leaves the corners' specified bits set.
void MeshNormalSpec::MakeNormalsExplicit(bool useSel, const BitArray* faceSel, bool value) {
  for (int f = 0; f < GetNumFaces(); ++f) {
    if (useSel && faceSel && !(*faceSel)[f]) continue;
    for (int k = 0; k < 3; ++k) {
      const int id = faces_[f].GetNormalID(k);
      if (id < 0 || id >= GetNumNormals()) continue;
      SetNormalExplicit(id, value);
      if (value) faces_[f].SetSpecified(k);
    }
  }
}

// The parent stays attached, so a later CheckNormals can rebuild everything from the mesh.
void MeshNormalSpec::Clear() {
  faces_.clear();
  normals_.clear();
  explicit_.SetSize(0);
  flags_ = 0;
}

// Works in stages: drop unused normals and renumber the rest, group the corners left without one
// by vertex and smoothing group, then append one averaged normal per group. Survivors keep the
// lowest ids, and the new ones follow by vertex.
void MeshNormalSpec::CheckNormals() {
  // Face f and corner k index both this spec and the parent below, so the counts must agree first.
  if (parent_) SetNumFaces(parent_->getNumFaces());
  const int nf = GetNumFaces();
  const int nn = GetNumNormals();
  // Every loop over faces or vertices below runs on all cores and gives what
  // the loop in order would: each writes its own slots, and whatever depends
  // on order (new normal ids, sums) is kept in that order.
  auto eachFace = [nf](auto&& body) {
    tbb::parallel_for(tbb::blocked_range<int>(0, nf, 4096), [&](const tbb::blocked_range<int>& r) {
      for (int f = r.begin(); f < r.end(); ++f) body(f);
    });
  };

  // Which normals survive: those of specified corners (and, without a mesh
  // to compute from, those of any corner). Invalid ids lose their corner's
  // specified bit.
  std::vector<char> keep(nn, parent_ ? 0 : 1);
  eachFace([&](int fi) {
    MeshNormalFace& f = faces_[fi];
    for (int k = 0; k < 3; ++k) {
      const int id = f.GetNormalID(k);
      const bool valid = id >= 0 && id < nn;
      if (!valid) {
        f.SetNormalID(k, -1);
        f.SetSpecified(k, false);
      } else if (f.GetSpecified(k) || !parent_) {
        // Faces on different threads may mark the same normal, which would be a data race with
        // plain stores. Relaxed order is enough, because the flags are read only after the
        // parallel loop has finished.
        std::atomic_ref<char>(keep[id]).store(1, std::memory_order_relaxed);
      }
    }
  });
  std::vector<int> remap(nn, -1);
  std::vector<Point3> normals;
  BitArray expl;
  normals.reserve(nn);
  for (int i = 0; i < nn; ++i) {
    if (!keep[i]) continue;
    // Keeping normals 0 and 2 out of four gives remap {0, -1, 1, -1}.
    remap[i] = static_cast<int>(normals.size());
    normals.push_back(normals_[i]);
  }
  expl.SetSize(static_cast<int>(normals.size()));
  for (int i = 0; i < nn; ++i)
    if (remap[i] >= 0 && explicit_[i]) expl.Set(remap[i]);
  eachFace([&](int fi) {
    MeshNormalFace& f = faces_[fi];
    for (int k = 0; k < 3; ++k) {
      const int id = f.GetNormalID(k);
      // A corner whose normal was dropped becomes -1 here, and that is what marks it for computing
      // below.
      if (id >= 0) f.SetNormalID(k, remap[id]);
    }
  });

  if (parent_) {
    const Mesh& m = *parent_;
    const int nv = m.getNumVerts();
    std::vector<Point3> fn(nf);
    eachFace([&](int f) { fn[f] = m.FaceNormal(f, true); });
    // Each corner weighs its face's normal by the corner's angle, so the
    // result does not depend on how a flat region is triangulated.
    auto cornerWeight = [&m, &fn, nv](int f, int k) {
      const ::Face& fc = m.faces[f];
      // A face with a missing vertex has no normal to weigh.
      if (fn[f] == Point3() || fc.v[0] >= static_cast<DWORD>(nv) || fc.v[1] >= static_cast<DWORD>(nv) ||
          fc.v[2] >= static_cast<DWORD>(nv))
        return 0.0f;
      const Point3& p = m.verts[fc.v[k]];
      const Point3 a = (m.verts[fc.v[(k + 1) % 3]] - p).Normalize();
      const Point3 b = (m.verts[fc.v[(k + 2) % 3]] - p).Normalize();
      // The weight is the angle between the two edges leaving the corner: a square corner split
      // into two 45 degree parts counts the same as one of 90. Rounding can push the dot product
      // just past 1, where acos would return NaN, hence the clamp.
      return std::acos(std::clamp(DotProd(a, b), -1.0f, 1.0f));
    };
    auto eachVert = [nv](auto&& body) {
      tbb::parallel_for(tbb::blocked_range<int>(0, nv, 2048), [&](const tbb::blocked_range<int>& r) { body(r); });
    };

    // Corners still without a normal, grouped by vertex, each vertex's in
    // corner order.
    std::vector<int> start(nv + 1, 0);
    eachFace([&](int f) {
      for (int k = 0; k < 3; ++k)
        if (faces_[f].GetNormalID(k) < 0 && m.faces[f].v[k] < static_cast<DWORD>(nv))
          std::atomic_ref<int>(start[m.faces[f].v[k] + 1]).fetch_add(1, std::memory_order_relaxed);
    });
    // Counts were stored one slot up, so after the running sum start[v] to start[v + 1] bounds the
    // corners of vertex v. Counts of 2, 0 and 3 give start {0, 2, 2, 5}.
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<int> corners(start[nv]);
    {
      // A second copy serves as write cursors, because start is still needed as the bounds. Each
      // fetch_add hands out a different slot, so threads meeting at one vertex do not overwrite
      // each other.
      std::vector<int> fill(start.begin(), start.end() - 1);
      eachFace([&](int f) {
        for (int k = 0; k < 3; ++k) {
          if (faces_[f].GetNormalID(k) >= 0) continue;
          const DWORD v = m.faces[f].v[k];
          if (v < static_cast<DWORD>(nv))
            corners[std::atomic_ref<int>(fill[v]).fetch_add(1, std::memory_order_relaxed)] = f * 3 + k;
        }
      });
    }
    // The threads filled each vertex's range in no fixed order. Sorting restores it, and with it
    // the group numbers and the rounding of the sums from run to run.
    eachVert([&](const tbb::blocked_range<int>& r) {
      for (int v = r.begin(); v < r.end(); ++v) std::sort(corners.begin() + start[v], corners.begin() + start[v + 1]);
    });

    // Corners whose faces share a smoothing group join; one representative
    // per group bit. Each corner gets its group's number around the vertex,
    // the groups numbered as they first appear.
    std::vector<int> cornerGroup(corners.size());
    std::vector<int> firstNormal(nv + 1, 0);
    eachVert([&](const tbb::blocked_range<int>& r) {
      std::vector<int> parent, groupOf;
      for (int v = r.begin(); v < r.end(); ++v) {
        const int b = start[v], e = start[v + 1];
        if (b == e) continue;
        const int d = e - b;
        parent.resize(d);
        std::iota(parent.begin(), parent.end(), 0);
        // Holds, for each smoothing bit, the position within this vertex's range of the first
        // corner that has it.
        int firstWithBit[32];
        std::fill(std::begin(firstWithBit), std::end(firstWithBit), -1);
        for (int i = 0; i < d; ++i) {
          // A group value of 0 has no bits, so such a corner joins nobody and gets a normal of its
          // own, which makes the face look flat.
          const DWORD sg = m.faces[corners[b + i] / 3].smGroup;
          // The group bits it has, lowest first.
          for (std::uint32_t bits = static_cast<std::uint32_t>(sg); bits != 0; bits &= bits - 1) {
            const int bit = std::countr_zero(bits);
            // Joining is transitive. With group values 1, 2 and 3 on three corners, the first two
            // share no bit, but the third has both and links all of them into one group.
            if (firstWithBit[bit] < 0) firstWithBit[bit] = i;
            else parent[FindRoot(parent, i)] = FindRoot(parent, firstWithBit[bit]);
          }
        }
        groupOf.assign(d, -1);
        int groups = 0;
        for (int i = 0; i < d; ++i) {
          int& g = groupOf[FindRoot(parent, i)];
          if (g < 0) g = groups++;
          cornerGroup[b + i] = g;
        }
        firstNormal[v + 1] = groups;
      }
    });
    // Turns groups per vertex into offsets, again counted one slot up. With 10 normals kept and 1,
    // 2 and 1 groups on three vertices, their new normals start at 10, 11 and 13, so the threads
    // below write to separate slots.
    std::partial_sum(firstNormal.begin(), firstNormal.end(), firstNormal.begin());
    const int kept = static_cast<int>(normals.size());
    normals.resize(std::size_t(kept) + std::size_t(firstNormal[nv]));
    // A group's normal sums its corners' weighted face normals in corner order.
    eachVert([&](const tbb::blocked_range<int>& r) {
      std::vector<Point3> sums;
      for (int v = r.begin(); v < r.end(); ++v) {
        const int b = start[v], e = start[v + 1];
        if (b == e) continue;
        const int first = kept + firstNormal[v];
        sums.assign(std::size_t(firstNormal[v + 1] - firstNormal[v]), Point3());
        for (int i = b; i < e; ++i) {
          const int c = corners[i];
          sums[cornerGroup[i]] += fn[c / 3] * cornerWeight(c / 3, c % 3);
          faces_[c / 3].SetNormalID(c % 3, first + cornerGroup[i]);
        }
        for (std::size_t g = 0; g < sums.size(); ++g) normals[first + g] = sums[g].Normalize();
      }
    });
    // Corners of faces with an index outside the vertex array get their face's normal.
    const bool anyLeft = tbb::parallel_reduce(
        tbb::blocked_range<int>(0, nf, 4096), false,
        [&](const tbb::blocked_range<int>& r, bool found) {
          for (int f = r.begin(); f < r.end() && !found; ++f)
            found = faces_[f].GetNormalID(0) < 0 || faces_[f].GetNormalID(1) < 0 || faces_[f].GetNormalID(2) < 0;
          return found;
        },
        std::logical_or<bool>());
    // Done on one thread, since each corner appends to the list and takes its id from the current
    // size.
    if (anyLeft)
      for (int f = 0; f < nf; ++f)
        for (int k = 0; k < 3; ++k)
          if (faces_[f].GetNormalID(k) < 0) {
            faces_[f].SetNormalID(k, static_cast<int>(normals.size()));
            normals.push_back(fn[f].Normalize());
          }
    flags_ |= MESH_NORMAL_NORMALS_COMPUTED;
  } else {
    // Nothing to compute from: a corner without a normal gets a zero one.
    for (MeshNormalFace& f : faces_)
      for (int k = 0; k < 3; ++k)
        if (f.GetNormalID(k) < 0) {
          f.SetNormalID(k, static_cast<int>(normals.size()));
          normals.emplace_back();
        }
  }
  // The old list is replaced only now, because the survivors were copied out of it above. The
  // explicit bits are then stretched to cover the added normals while those of the survivors stay.
  normals_ = std::move(normals);
  expl.SetSize(GetNumNormals(), 1);
  explicit_ = std::move(expl);
  flags_ |= MESH_NORMAL_NORMALS_BUILT;
}

// ---- Mesh ----

Mesh::Mesh() = default;
Mesh::~Mesh() = default;

Mesh::Mesh(const Mesh& o) { CopyFrom(o); }
Mesh::Mesh(Mesh&& o) noexcept { Adopt(std::move(o)); }

Mesh& Mesh::operator=(const Mesh& o) {
  if (this != &o) CopyFrom(o);
  return *this;
}

Mesh& Mesh::operator=(Mesh&& o) noexcept {
  // Without this test a self-assignment would end in Adopt clearing the very mesh it had just
  // filled.
  if (this != &o) Adopt(std::move(o));
  return *this;
}

void Mesh::CopyFrom(const Mesh& o) {
  verts = o.verts;
  faces = o.faces;
  vertSel = o.vertSel;
  faceSel = o.faceSel;
  edgeSel = o.edgeSel;
  selLevel = o.selLevel;
  dispFlags = o.dispFlags;
  maps_ = o.maps_;
  for (int i = 0; i < NUM_HIDDENMAPS; ++i) hiddenMaps_[i] = o.hiddenMaps_[i];
  vData_ = o.vData_;
  normalSpec_.reset();
  if (o.normalSpec_) {
    // The spec is copied deeply and pointed at this mesh; otherwise CheckNormals on the copy would
    // compute from the source.
    normalSpec_ = std::make_unique<MeshNormalSpec>(*o.normalSpec_);
    normalSpec_->SetParent(this);
  }
  faceNormals_ = o.faceNormals_;
  vertNormals_ = o.vertNormals_;
  normalsBuilt_ = o.normalsBuilt_;
}

void Mesh::Adopt(Mesh&& o) noexcept {
  verts = std::move(o.verts);
  faces = std::move(o.faces);
  vertSel = std::move(o.vertSel);
  faceSel = std::move(o.faceSel);
  edgeSel = std::move(o.edgeSel);
  selLevel = o.selLevel;
  dispFlags = o.dispFlags;
  maps_ = std::move(o.maps_);
  for (int i = 0; i < NUM_HIDDENMAPS; ++i) hiddenMaps_[i] = std::move(o.hiddenMaps_[i]);
  vData_ = std::move(o.vData_);
  normalSpec_ = std::move(o.normalSpec_);
  // The spec still points at the mesh it came from, which may be about to go away.
  if (normalSpec_) normalSpec_->SetParent(this);
  faceNormals_ = std::move(o.faceNormals_);
  vertNormals_ = std::move(o.vertNormals_);
  normalsBuilt_ = o.normalsBuilt_;
  // Leave the source a valid empty mesh.
  o.verts.clear();
  o.faces.clear();
  o.vertSel.SetSize(0);
  o.faceSel.SetSize(0);
  o.edgeSel.SetSize(0);
  o.maps_.clear();
  for (MeshMap& m : o.hiddenMaps_) m.Clear();
  o.vData_.clear();
  o.faceNormals_.clear();
  o.vertNormals_.clear();
  o.normalsBuilt_ = false;
}

// Vertex data channels follow the count whatever synchSel says, with 0 for new vertices; the
// selection follows only when synchSel is set. Map vertices are left alone, since their count is
// independent of this one.
bool Mesh::setNumVerts(int n, bool keep, bool synchSel) {
  n = Clamp0(n);
  MakeRoom(verts, n, keep);
  if (keep) verts.resize(n);
  else verts.assign(n, Point3());
  if (synchSel) vertSel.SetSize(n, keep ? 1 : 0);
  for (auto& ch : vData_)
    if (ch) {
      if (keep) ch->resize(n, 0.0f);
      else ch->assign(n, 0.0f);
    }
  normalsBuilt_ = false;
  return true;
}

bool Mesh::setNumFaces(int n, bool keep, bool synchSel) {
  n = Clamp0(n);
  MakeRoom(faces, n, keep);
  if (keep) faces.resize(n);
  else faces.assign(n, Face());
  if (synchSel) {
    faceSel.SetSize(n, keep ? 1 : 0);
    // Three bits per face: edge k of face f is bit 3 * f + k.
    edgeSel.SetSize(3 * n, keep ? 1 : 0);
  }
  for (MeshMap& m : maps_)
    if (m.IsUsed()) m.setNumFaces(n, keep);
  for (MeshMap& m : hiddenMaps_)
    if (m.IsUsed()) m.setNumFaces(n, keep);
  if (normalSpec_) {
    // Emptying the spec first makes SetNumFaces create fresh entries instead of keeping the old
    // normal ids.
    if (!keep) normalSpec_->FAlloc(n, false);
    normalSpec_->SetNumFaces(n);
  }
  normalsBuilt_ = false;
  return true;
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
  Box3 b;
  if (tm) {
    // Each point is transformed before it is added, which gives a tighter box than transforming
    // the corners of the untransformed one.
    for (const Point3& p : verts) b += p * *tm;
  } else {
    for (const Point3& p : verts) b += p;
  }
  return b;
}

// Unnormalized, the result is as long as twice the triangle's area, which buildNormals uses as a
// weight. A vertex index out of range gives a zero vector, but f itself must be valid.
Point3 Mesh::FaceNormal(int f, bool normalize) const {
  const Face& fc = faces[f];
  const DWORD nv = static_cast<DWORD>(verts.size());
  if (fc.v[0] >= nv || fc.v[1] >= nv || fc.v[2] >= nv) return Point3();
  const Point3 n = (verts[fc.v[1]] - verts[fc.v[0]]) ^ (verts[fc.v[2]] - verts[fc.v[0]]);
  return normalize ? n.Normalize() : n;
}

void Mesh::buildNormals() {
  const int nf = getNumFaces();
  faceNormals_.assign(nf, Point3());
  vertNormals_.assign(verts.size(), Point3());
  for (int f = 0; f < nf; ++f) {
    const Point3 n = FaceNormal(f, false);
    faceNormals_[f] = n.Normalize();
    // Besides skipping triangles without area, this protects the next line: FaceNormal returns
    // zero for a face with an index out of range, so the indices used there are valid.
    if (n == Point3()) continue;
    for (DWORD v : faces[f].v) vertNormals_[v] += n;
  }
  for (Point3& n : vertNormals_) n = n.Normalize();
  normalsBuilt_ = true;
}

void Mesh::CheckChannel(int mp) {
  if (mp < -NUM_HIDDENMAPS || mp >= MAX_MESHMAPS)
    throw std::out_of_range("map channel " + std::to_string(mp) + " is outside -2..99");
}

void Mesh::setNumMaps(int n, bool keep) {
  if (n < 0 || n > MAX_MESHMAPS)
    throw std::out_of_range("map channel count " + std::to_string(n) + " is outside 0..100");
  // Shrinking with keep drops the channels at the top. Without keep the hidden channels are
  // emptied as well, although n does not count them.
  if (keep) {
    maps_.resize(n);
  } else {
    maps_.assign(n, MeshMap());
    for (MeshMap& m : hiddenMaps_) m.Clear();
  }
}

bool Mesh::mapSupport(int mp) const {
  if (mp < -NUM_HIDDENMAPS || mp >= getNumMaps()) return false;
  return Map(mp).IsUsed();
}

void Mesh::setMapSupport(int mp, bool support) {
  CheckChannel(mp);
  // Turning off a channel that does not exist must not create it. Turning one on grows the list
  // just far enough: channel 3 on a mesh with 2 channels makes 4, and channel 2 stays unused.
  if (mp >= getNumMaps()) {
    if (!support) return;
    setNumMaps(mp + 1, true);
  }
  MeshMap& m = Map(mp);
  if (!support) {
    m.Clear();
    return;
  }
  if (m.IsUsed()) return;
  m.flags = MESHMAP_USED | (mp == 0 ? MESHMAP_VERTCOLOR : (mp > 0 ? MESHMAP_TEXTURE : 0));
  // Each mesh vertex gets one map vertex: white for channel 0 and the hidden ones, its own
  // position for the others. The map faces can therefore start out with the same indices as the
  // mesh faces.
  if (mp <= 0) m.tv.assign(verts.size(), kWhite);
  else m.tv = verts;
  m.tf.resize(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f)
    m.tf[f] = TVFace(faces[f].v[0], faces[f].v[1], faces[f].v[2]);
}

void Mesh::ApplyUVWMap(int type, float utile, float vtile, float, int uflip, int vflip, int, int,
                       const Matrix3& tm, int mp) {
  if (type != MAP_PLANAR) return;
  setMapSupport(mp, true);
  MeshMap& m = Map(mp);
  m.tv.resize(verts.size());
  for (std::size_t i = 0; i < verts.size(); ++i) {
    const Point3 p = verts[i] * tm;
    // Maps -1..1 in the space of tm to 0..utile. With p.x = 0.5 and utile = 2, u is 1.5, and
    // flipped it is 0.5. Existing coordinates of the channel are overwritten.
    float u = (p.x + 1.0f) * 0.5f * utile, v = (p.y + 1.0f) * 0.5f * vtile;
    if (uflip) u = utile - u;
    if (vflip) v = vtile - v;
    m.tv[i] = UVVert(u, v, 0.0f);
  }
  m.tf.resize(faces.size());
  for (std::size_t f = 0; f < faces.size(); ++f) m.tf[f] = TVFace(faces[f].v[0], faces[f].v[1], faces[f].v[2]);
}

// Negative numbers select hidden channels, counted from the end: -1 is the last of them. The
// returned reference dies when the channel list is reallocated, so setMapSupport grows the list
// before it calls this.
MeshMap& Mesh::Map(int mp) {
  if (mp < -NUM_HIDDENMAPS || mp >= getNumMaps())
    throw std::out_of_range("map channel " + std::to_string(mp) + " does not exist (the mesh has " +
                            std::to_string(getNumMaps()) + " channels)");
  return mp < 0 ? hiddenMaps_[mp + NUM_HIDDENMAPS] : maps_[mp];
}

const MeshMap& Mesh::Map(int mp) const { return const_cast<Mesh*>(this)->Map(mp); }

void Mesh::setNumMapVerts(int mp, int n, bool keep) {
  if (!mapSupport(mp)) setMapSupport(mp, true);
  Map(mp).setNumVerts(n, keep);
}

void Mesh::setNumMapFaces(int mp, int n, bool keep, int oldCt) {
  if (!mapSupport(mp)) setMapSupport(mp, true);
  Map(mp).setNumFaces(n, keep, oldCt);
}

// Null stands for an unused channel as well as for one without vertices. The pointer holds until
// the channel is next resized.
UVVert* Mesh::mapVerts(int mp) {
  if (!mapSupport(mp)) return nullptr;
  MeshMap& m = Map(mp);
  return m.tv.empty() ? nullptr : m.tv.data();
}

TVFace* Mesh::mapFaces(int mp) {
  if (!mapSupport(mp)) return nullptr;
  MeshMap& m = Map(mp);
  return m.tf.empty() ? nullptr : m.tf.data();
}

bool Mesh::vDataSupport(int ch) const {
  return ch >= 0 && ch < static_cast<int>(vData_.size()) && vData_[ch].has_value();
}

void Mesh::setVDataSupport(int ch, bool support) {
  if (ch < 0 || ch >= kMaxVData)
    throw std::out_of_range("vertex data channel " + std::to_string(ch) + " is outside 0..99");
  if (!support) {
    freeVData(ch);
    return;
  }
  if (ch >= static_cast<int>(vData_.size())) vData_.resize(ch + 1);
  // A channel already in use keeps its values; a new one starts at 0 for every vertex.
  if (!vData_[ch]) vData_[ch].emplace(verts.size(), 0.0f);
}

float* Mesh::vertexFloat(int ch) {
  if (!vDataSupport(ch) || vData_[ch]->empty()) return nullptr;
  return vData_[ch]->data();
}

const float* Mesh::vertexFloat(int ch) const {
  if (!vDataSupport(ch) || vData_[ch]->empty()) return nullptr;
  return vData_[ch]->data();
}

void Mesh::freeVData(int ch) {
  // Only the contents go; the slot stays, so the numbers of the other channels do not shift.
  if (vDataSupport(ch)) vData_[ch].reset();
}

void Mesh::freeAllVData() { vData_.clear(); }

void Mesh::SpecifyNormals() {
  if (!normalSpec_) {
    normalSpec_ = std::make_unique<MeshNormalSpec>();
    normalSpec_->SetParent(this);
  }
}

void Mesh::FreeAll() { *this = Mesh(); }

// Expects one entry in keep per face. The write position does not pass the read position, so
// survivors can move down in place: {1, 0, 1} moves face 2 to slot 1 and leaves two faces.
void Mesh::CompactFaces(const std::vector<char>& keep) {
  const int nf = getNumFaces();
  // Selections whose size did not match the face count before are left as they were; the map
  // channels and the normal spec below are held to the same test.
  const bool syncFaceSel = faceSel.GetSize() == nf;
  const bool syncEdgeSel = edgeSel.GetSize() == 3 * nf;
  int out = 0;
  BitArray fs(nf), es(3 * nf);
  for (int f = 0; f < nf; ++f) {
    if (!keep[f]) continue;
    faces[out] = faces[f];
    if (faceSel[f]) fs.Set(out);
    for (int k = 0; k < 3; ++k)
      if (edgeSel[3 * f + k]) es.Set(3 * out + k);
    ++out;
  }
  faces.resize(out);
  if (syncFaceSel) {
    fs.SetSize(out, 1);
    faceSel = std::move(fs);
  }
  if (syncEdgeSel) {
    es.SetSize(3 * out, 1);
    edgeSel = std::move(es);
  }
  auto compactMap = [&](MeshMap& m) {
    if (!m.IsUsed() || m.getNumFaces() != nf) return;
    int o = 0;
    for (int f = 0; f < nf; ++f)
      if (keep[f]) m.tf[o++] = m.tf[f];
    m.tf.resize(o);
  };
  for (MeshMap& m : maps_) compactMap(m);
  for (MeshMap& m : hiddenMaps_) compactMap(m);
  if (normalSpec_ && normalSpec_->GetNumFaces() == nf) {
    int o = 0;
    for (int f = 0; f < nf; ++f)
      if (keep[f]) normalSpec_->Face(o++) = normalSpec_->Face(f);
    normalSpec_->SetNumFaces(o);
  }
  normalsBuilt_ = false;
}

void Mesh::CompactVerts(const std::vector<char>& keep) {
  const int nv = getNumVerts();
  // A face that still names a dropped vertex would end up at vertex 0, so callers must remove such
  // faces first or keep every vertex in use. Indices past the old vertex count are not changed.
  std::vector<DWORD> remap(nv, 0);
  const bool syncSel = vertSel.GetSize() == nv;
  BitArray vs(nv);
  int out = 0;
  for (int v = 0; v < nv; ++v) {
    if (!keep[v]) continue;
    remap[v] = static_cast<DWORD>(out);
    verts[out] = verts[v];
    if (vertSel[v]) vs.Set(out);
    for (auto& ch : vData_)
      if (ch && static_cast<int>(ch->size()) == nv) (*ch)[out] = (*ch)[v];
    ++out;
  }
  verts.resize(out);
  for (auto& ch : vData_)
    if (ch && static_cast<int>(ch->size()) == nv) ch->resize(out);
  if (syncSel) {
    vs.SetSize(out, 1);
    vertSel = std::move(vs);
  }
  for (Face& f : faces)
    for (DWORD& v : f.v)
      if (v < static_cast<DWORD>(nv)) v = remap[v];
  normalsBuilt_ = false;
}

void Mesh::DeleteFaceSet(const BitArray& del, BitArray* isoVerts) {
  const int nf = getNumFaces(), nv = getNumVerts();
  std::vector<char> keep(nf);
  std::vector<char> usedBefore(nv, 0), usedAfter(nv, 0);
  for (int f = 0; f < nf; ++f) {
    keep[f] = !del[f];
    for (DWORD v : faces[f].v)
      if (v < static_cast<DWORD>(nv)) {
        usedBefore[v] = 1;
        if (keep[f]) usedAfter[v] = 1;
      }
  }
  CompactFaces(keep);
  if (isoVerts) {
    isoVerts->SetSize(nv);
    // Reports vertices that lost their last face in this call; those no face used before are left
    // out. The vertices themselves stay, and the bits use their unchanged numbers.
    for (int v = 0; v < nv; ++v)
      if (usedBefore[v] && !usedAfter[v]) isoVerts->Set(v);
  }
}

void Mesh::DeleteVertSet(const BitArray& del) {
  const int nf = getNumFaces(), nv = getNumVerts();
  std::vector<char> keepFace(nf);
  for (int f = 0; f < nf; ++f)
    keepFace[f] = !(del[faces[f].v[0]] || del[faces[f].v[1]] || del[faces[f].v[2]]);
  // Faces go first, while their indices still match del; after that no remaining face names a
  // vertex about to be dropped.
  CompactFaces(keepFace);
  std::vector<char> keepVert(nv);
  for (int v = 0; v < nv; ++v) keepVert[v] = !del[v];
  CompactVerts(keepVert);
}

void Mesh::DeleteIsoVerts() {
  const int nv = getNumVerts();
  std::vector<char> used(nv, 0);
  for (const Face& f : faces)
    for (DWORD v : f.v)
      if (v < static_cast<DWORD>(nv)) used[v] = 1;
  CompactVerts(used);
}

void Mesh::DeleteIsoMapVerts() {
  auto clean = [](MeshMap& m) {
    if (!m.IsUsed()) return;
    const int n = m.getNumVerts();
    // Each channel numbers its vertices on its own, so each needs its own table. Unlike vertices
    // of the mesh, these are judged by the map faces alone.
    std::vector<DWORD> remap(n, 0);
    std::vector<char> used(n, 0);
    for (const TVFace& f : m.tf)
      for (DWORD t : f.t)
        if (t < static_cast<DWORD>(n)) used[t] = 1;
    int out = 0;
    for (int i = 0; i < n; ++i)
      if (used[i]) {
        remap[i] = static_cast<DWORD>(out);
        m.tv[out++] = m.tv[i];
      }
    m.tv.resize(out);
    for (TVFace& f : m.tf)
      for (DWORD& t : f.t)
        if (t < static_cast<DWORD>(n)) t = remap[t];
  };
  for (MeshMap& m : maps_) clean(m);
  for (MeshMap& m : hiddenMaps_) clean(m);
}

// Adds every face reachable from f to set, without clearing what is already there. Building the
// adjacency costs a pass over the whole mesh, so a caller with many queries should pass its own.
void Mesh::ElementFromFace(int f, BitArray& set, const AdjFaceList* adjacency) const {
  const int nf = getNumFaces();
  if (set.GetSize() != nf) set.SetSize(nf, 1);
  if (f < 0 || f >= nf) return;
  std::unique_ptr<AdjFaceList> own;
  if (!adjacency) {
    own = std::make_unique<AdjFaceList>(*this, AdjEdgeList(*this));
    adjacency = own.get();
  }
  // Kept apart from set, because faces already selected there would otherwise stop the walk.
  // Marking a face when it is pushed puts it on the stack only once.
  std::vector<char> seen(nf, 0);
  std::vector<int> stack = {f};
  seen[f] = 1;
  while (!stack.empty()) {
    const int cur = stack.back();
    stack.pop_back();
    set.Set(cur);
    for (DWORD n : (*adjacency)[cur].f)
      if (n != UNDEFINED && n < static_cast<DWORD>(nf) && !seen[n]) {
        seen[n] = 1;
        stack.push_back(static_cast<int>(n));
      }
  }
}

void Mesh::CloneFaces(const BitArray& fset) {
  const int nf = getNumFaces(), nv = getNumVerts();
  std::vector<int> picked;
  for (int f = 0; f < nf && f < fset.GetSize(); ++f)
    if (fset[f]) picked.push_back(f);
  if (picked.empty()) return;
  // New numbers for the used entries 0..count-1, ascending, from base on.
  auto renumber = [](std::vector<int>& map, int base) {
    int next = base;
    // Used entries take the next free number and the rest become -1: {1, 0, 1} with base 3 turns
    // into {3, -1, 4}, and the returned 5 is the new total.
    for (int& m : map)
      if (m) m = next++;
      else m = -1;
    return next;
  };
  std::vector<int> vmap(static_cast<std::size_t>(nv), 0);
  for (int f : picked)
    for (DWORD v : faces[f].v)
      if (v < static_cast<DWORD>(nv)) vmap[v] = 1;
  const int nvNew = renumber(vmap, nv);
  // Clones go behind the existing vertices, so the original faces keep their indices.
  setNumVerts(nvNew, true);
  for (int v = 0; v < nv; ++v) {
    if (vmap[v] < 0) continue;
    verts[vmap[v]] = verts[v];
    for (int ch = 0; ch < kMaxVData; ++ch)
      if (float* d = vDataSupport(ch) ? vertexFloat(ch) : nullptr) d[vmap[v]] = d[v];
  }
  const int count = static_cast<int>(picked.size());
  setNumFaces(nf + count, true);
  for (int i = 0; i < count; ++i) {
    // Taken by value, so that renumbering its corners leaves the original face unchanged.
    Face fc = faces[picked[i]];
    for (DWORD& v : fc.v)
      if (v < static_cast<DWORD>(nv)) v = static_cast<DWORD>(vmap[v]);
    faces[nf + i] = fc;
  }
  for (int mp = -NUM_HIDDENMAPS; mp < getNumMaps(); ++mp) {
    if (!mapSupport(mp)) continue;
    MeshMap& m = Map(mp);
    const int nt = m.getNumVerts();
    // Map vertices are cloned separately for each channel, since corners that share a mesh vertex
    // may use different map vertices and the other way round.
    std::vector<int> tmap(static_cast<std::size_t>(nt), 0);
    for (int f : picked)
      if (f < static_cast<int>(m.tf.size()))
        for (DWORD t : m.tf[f].t)
          if (t < static_cast<DWORD>(nt)) tmap[t] = 1;
    m.tv.resize(static_cast<std::size_t>(renumber(tmap, nt)));
    for (int t = 0; t < nt; ++t)
      if (tmap[t] >= 0) m.tv[tmap[t]] = m.tv[t];
    m.tf.resize(static_cast<std::size_t>(nf + count));
    for (int i = 0; i < count; ++i) {
      TVFace tf = m.tf[picked[i]];
      for (DWORD& t : tf.t)
        if (t < static_cast<DWORD>(nt) && tmap[t] >= 0) t = static_cast<DWORD>(tmap[t]);
      m.tf[nf + i] = tf;
    }
  }
  InvalidateGeomCache();
  InvalidateTopologyCache();
}

void Mesh::FlipNormal(int f) {
  if (f < 0 || f >= getNumFaces()) return;
  Face& fc = faces[f];
  // Swapping two corners reverses the winding, and the cross product in FaceNormal changes sign
  // with it. Everything stored per corner or per edge has to be swapped to match.
  std::swap(fc.v[1], fc.v[2]);
  // Sides 0 (v0-v1) and 2 (v2-v0) trade places; side 1 keeps its vertices.
  const int vis0 = fc.getEdgeVis(0), vis2 = fc.getEdgeVis(2);
  fc.setEdgeVis(0, vis2);
  fc.setEdgeVis(2, vis0);
  if (edgeSel.GetSize() == 3 * getNumFaces()) {
    const bool s0 = edgeSel[3 * f], s2 = edgeSel[3 * f + 2];
    edgeSel.Set(3 * f, s2);
    edgeSel.Set(3 * f + 2, s0);
  }
  auto flipMap = [f](MeshMap& m) {
    if (m.IsUsed() && f < m.getNumFaces()) std::swap(m.tf[f].t[1], m.tf[f].t[2]);
  };
  for (MeshMap& m : maps_) flipMap(m);
  for (MeshMap& m : hiddenMaps_) flipMap(m);
  if (normalSpec_ && f < normalSpec_->GetNumFaces()) {
    MeshNormalFace& nf = normalSpec_->Face(f);
    // The ids and specified bits move with their vertices; the normal vectors themselves are not
    // negated.
    const int id1 = nf.GetNormalID(1);
    const bool sp1 = nf.GetSpecified(1);
    nf.SetNormalID(1, nf.GetNormalID(2));
    nf.SetSpecified(1, nf.GetSpecified(2));
    nf.SetNormalID(2, id1);
    nf.SetSpecified(2, sp1);
  }
  normalsBuilt_ = false;
}
