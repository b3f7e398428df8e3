#include "host/mnmesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include "polygon_triangulate.h"

namespace {

// Grid cell of a coordinate; huge coordinates share the outermost cells.
std::int64_t cell_of(float x, float size) {
  const double c = std::floor(static_cast<double>(x) / size);
  return static_cast<std::int64_t>(std::clamp(c, -4.0e18, 4.0e18));
}

// body(i) for every i in [0, count) on all workers, in stretches of at
// least grain; each body writes only what belongs to its own i.
template <class Body>
void each_index(int count, int grain, const Body& body) {
  if (count <= 0) return;
  tbb::parallel_for(tbb::blocked_range<int>(0, count, grain), [&](const tbb::blocked_range<int>& r) {
    for (int i = r.begin(); i < r.end(); ++i) body(i);
  });
}

std::uint64_t cell_key(std::int64_t x, std::int64_t y, std::int64_t z) {
  auto mix = [](std::uint64_t h, std::int64_t v) {
    return (h ^ static_cast<std::uint64_t>(v)) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
  };
  return mix(mix(mix(0xCBF29CE484222325ull, x), y), z);
}

}  // namespace

int MNFace::EdgeIndex(int e) const {
  for (int k = 0; k < deg && k < static_cast<int>(edg.size()); ++k)
    if (edg[static_cast<std::size_t>(k)] == e) return k;
  return -1;
}

int MNFace::VertIndex(int v) const {
  for (int k = 0; k < deg; ++k)
    if (vtx[static_cast<std::size_t>(k)] == v) return k;
  return -1;
}

MNMap* MNMesh::M(int mp) {
  const int i = mp + NUM_HIDDENMAPS;
  if (i < 0 || i >= static_cast<int>(maps_.size())) return nullptr;
  return &maps_[static_cast<std::size_t>(i)];
}

void MNMesh::Counts() {
  numv = static_cast<int>(v_.size());
  nume = static_cast<int>(e_.size());
  numf = static_cast<int>(f_.size());
}

void MNMesh::SetFromTri(const Mesh& from) {
  const int nv = from.getNumVerts();
  const int nf = from.getNumFaces();
  v_.assign(static_cast<std::size_t>(nv), MNVert());
  f_.assign(static_cast<std::size_t>(nf), MNFace());
  for (int i = 0; i < nv; ++i) {
    v_[static_cast<std::size_t>(i)].p = from.verts[static_cast<std::size_t>(i)];
    if (from.vertSel[i]) v_[static_cast<std::size_t>(i)].SetFlag(MN_SEL);
  }
  for (int i = 0; i < nf; ++i) {
    const Face& src = from.faces[static_cast<std::size_t>(i)];
    MNFace& f = f_[static_cast<std::size_t>(i)];
    f.deg = 3;
    f.vtx = {static_cast<int>(src.v[0]), static_cast<int>(src.v[1]), static_cast<int>(src.v[2])};
    f.visedg = {src.getEdgeVis(0) != 0, src.getEdgeVis(1) != 0, src.getEdgeVis(2) != 0};
    f.smGroup = src.smGroup;
    f.material = src.getMatID();
    if (from.faceSel[i]) f.SetFlag(MN_SEL);
    // A corner naming no vertex makes the face unusable.
    for (int c : f.vtx)
      if (c < 0 || c >= nv) f.SetFlag(MN_DEAD);
  }
  maps_.assign(static_cast<std::size_t>(std::max(0, from.getNumMaps()) + NUM_HIDDENMAPS), MNMap());
  for (int mp = -NUM_HIDDENMAPS; mp < from.getNumMaps(); ++mp) {
    if (!from.mapSupport(mp)) continue;
    const MeshMap& src = from.Map(mp);
    MNMap& m = maps_[static_cast<std::size_t>(mp + NUM_HIDDENMAPS)];
    m.used = true;
    m.tv = src.tv;
    m.f.assign(static_cast<std::size_t>(nf), MNMapFace());
    for (int i = 0; i < nf && i < src.getNumFaces(); ++i) {
      const TVFace& tf = src.tf[static_cast<std::size_t>(i)];
      m.f[static_cast<std::size_t>(i)].tv = {static_cast<int>(tf.t[0]), static_cast<int>(tf.t[1]),
                                             static_cast<int>(tf.t[2])};
    }
  }
  Counts();
  BuildEdges();
  // An edge is selected when a side of it is.
  if (from.edgeSel.GetSize() == 3 * nf) {
    for (int i = 0; i < nf; ++i)
      for (int k = 0; k < 3; ++k)
        if (from.edgeSel[3 * i + k]) {
          const int e = f_[static_cast<std::size_t>(i)].edg[static_cast<std::size_t>(k)];
          if (e >= 0) e_[static_cast<std::size_t>(e)].SetFlag(MN_SEL);
        }
  }
}

void MNMesh::BuildEdges() {
  e_.clear();
  // Half-edges grouped by their start vertex, in face order; each face side
  // knows its half (at[base[f] + side]), and each half its edge once made.
  const std::size_t nv = v_.size();
  std::vector<int> first(nv + 1, 0), base(f_.size() + 1, 0);
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    MNFace& f = f_[fi];
    f.edg.assign(static_cast<std::size_t>(f.deg), -1);
    base[fi + 1] = base[fi];
    if (f.GetFlag(MN_DEAD)) continue;
    base[fi + 1] += f.deg;
    for (int c : f.vtx) ++first[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t i = 0; i < nv; ++i) first[i + 1] += first[i];
  std::vector<int> to(static_cast<std::size_t>(first[nv])), at(static_cast<std::size_t>(base.back()));
  std::vector<int> edgeOf(to.size(), -1);
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (std::size_t fi = 0; fi < f_.size(); ++fi) {
      const MNFace& f = f_[fi];
      if (f.GetFlag(MN_DEAD)) continue;
      for (int k = 0; k < f.deg; ++k) {
        const int h = fill[static_cast<std::size_t>(f.vtx[static_cast<std::size_t>(k)])]++;
        to[static_cast<std::size_t>(h)] = f.vtx[static_cast<std::size_t>((k + 1) % f.deg)];
        at[static_cast<std::size_t>(base[fi] + k)] = h;
      }
    }
  }
  std::vector<int> faceOf(to.size());
  for (std::size_t fi = 0; fi < f_.size(); ++fi)
    for (int k = base[fi]; k < base[fi + 1]; ++k) faceOf[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])] = static_cast<int>(fi);
  e_.reserve(to.size() / 2 + 1);
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    const MNFace& f = f_[fi];
    for (int k = 0; k < base[fi + 1] - base[fi]; ++k) {
      const int h = at[static_cast<std::size_t>(base[fi] + k)];
      if (edgeOf[static_cast<std::size_t>(h)] >= 0) continue;
      const int a = f.vtx[static_cast<std::size_t>(k)];
      const int b = to[static_cast<std::size_t>(h)];
      MNEdge ne;
      ne.v1 = a;
      ne.v2 = b;
      ne.f1 = static_cast<int>(fi);
      const int id = static_cast<int>(e_.size());
      edgeOf[static_cast<std::size_t>(h)] = id;
      // The first later face running back along it shares it.
      for (int back = first[static_cast<std::size_t>(b)]; back < first[static_cast<std::size_t>(b) + 1]; ++back) {
        if (to[static_cast<std::size_t>(back)] != a || edgeOf[static_cast<std::size_t>(back)] >= 0) continue;
        edgeOf[static_cast<std::size_t>(back)] = id;
        ne.f2 = faceOf[static_cast<std::size_t>(back)];
        break;
      }
      e_.push_back(ne);
    }
  }
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    MNFace& f = f_[fi];
    for (int k = 0; k < base[fi + 1] - base[fi]; ++k)
      f.edg[static_cast<std::size_t>(k)] = edgeOf[static_cast<std::size_t>(at[static_cast<std::size_t>(base[fi] + k)])];
  }
  edges_built_ = true;
  vfac_built_ = false;
  Counts();
}

void MNMesh::OutToTri(Mesh& out) const {
  std::vector<int> newIndex(v_.size(), -1);
  int nv = 0;
  for (std::size_t i = 0; i < v_.size(); ++i)
    if (!v_[i].GetFlag(MN_DEAD)) newIndex[i] = nv++;
  // Each live face's triangles as corner triples.
  std::vector<std::vector<std::array<int, 3>>> split(f_.size());
  int nt = 0;
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    const MNFace& f = f_[fi];
    if (f.GetFlag(MN_DEAD) || f.deg < 3) continue;
    split[fi] = Triangles(f);
    nt += static_cast<int>(split[fi].size());
  }

  out.FreeAll();
  out.setNumVerts(nv);
  out.setNumFaces(nt);
  out.vertSel.SetSize(nv);
  out.faceSel.SetSize(nt);
  out.edgeSel.SetSize(3 * nt);
  for (std::size_t i = 0; i < v_.size(); ++i) {
    if (newIndex[i] < 0) continue;
    out.verts[static_cast<std::size_t>(newIndex[i])] = v_[i].p;
    if (v_[i].GetFlag(MN_SEL)) out.vertSel.Set(newIndex[i]);
  }
  const int channels = std::max(0, MNum());
  out.setNumMaps(channels, false);
  for (int mp = -NUM_HIDDENMAPS; mp < channels; ++mp) {
    const MNMap& m = maps_[static_cast<std::size_t>(mp + NUM_HIDDENMAPS)];
    if (!m.used) continue;
    out.setMapSupport(mp, true);
    out.Map(mp).tv = m.tv;
    out.Map(mp).tf.assign(static_cast<std::size_t>(nt), TVFace());
  }

  auto edge_selected = [&](const MNFace& f, int side) {
    if (!edges_built_ || side >= static_cast<int>(f.edg.size())) return false;
    const int e = f.edg[static_cast<std::size_t>(side)];
    return e >= 0 && e < static_cast<int>(e_.size()) && e_[static_cast<std::size_t>(e)].GetFlag(MN_SEL);
  };
  int t = 0;
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    const MNFace& f = f_[fi];
    for (const std::array<int, 3>& corner : split[fi]) {
      Face& tri = out.faces[static_cast<std::size_t>(t)];
      for (int c = 0; c < 3; ++c) {
        const int vi = f.vtx[static_cast<std::size_t>(corner[c])];
        tri.v[c] = static_cast<DWORD>(vi >= 0 && vi < static_cast<int>(newIndex.size()) ? std::max(0, newIndex[static_cast<std::size_t>(vi)]) : 0);
      }
      // A triangle side from corner a to the next corner of the face is a
      // side of the face (side a); any other is a hidden diagonal.
      for (int s = 0; s < 3; ++s) {
        const int a = corner[s], b = corner[(s + 1) % 3];
        const int real = (a + 1) % f.deg == b ? a : -1;
        const bool vis = real >= 0 && f.visedg[static_cast<std::size_t>(real)];
        tri.setEdgeVis(s, vis ? EDGE_VIS : EDGE_INVIS);
        if (real >= 0 && edge_selected(f, real)) out.edgeSel.Set(3 * t + s);
      }
      tri.smGroup = f.smGroup;
      tri.setMatID(f.material);
      if (f.GetFlag(MN_SEL)) out.faceSel.Set(t);
      for (int mp = -NUM_HIDDENMAPS; mp < channels; ++mp) {
        const MNMap& m = maps_[static_cast<std::size_t>(mp + NUM_HIDDENMAPS)];
        if (!m.used || fi >= m.f.size() || static_cast<int>(m.f[fi].tv.size()) != f.deg) continue;
        const std::vector<int>& tv = m.f[fi].tv;
        out.Map(mp).tf[static_cast<std::size_t>(t)] =
            TVFace(static_cast<DWORD>(tv[static_cast<std::size_t>(corner[0])]),
                   static_cast<DWORD>(tv[static_cast<std::size_t>(corner[1])]),
                   static_cast<DWORD>(tv[static_cast<std::size_t>(corner[2])]));
      }
      ++t;
    }
  }
}

std::vector<std::array<int, 3>> MNMesh::Triangles(const MNFace& f) const {
  std::vector<std::array<int, 3>> fan;
  for (int k = 1; k + 1 < f.deg; ++k) fan.push_back({0, k, k + 1});
  if (f.deg <= 3) return fan;
  // A fan is right when every triangle of it turns the face's way; a face
  // that is not convex as seen from its first corner is cut by ear clipping.
  std::vector<Point3> corners;
  corners.reserve(static_cast<std::size_t>(f.deg));
  for (int c : f.vtx) corners.push_back(v_[static_cast<std::size_t>(c)].p);
  Point3 n(0, 0, 0);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const Point3& a = corners[k];
    const Point3& b = corners[(k + 1) % corners.size()];
    n += Point3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
  }
  bool folds = false;
  for (const auto& t : fan)
    if (DotProd(CrossProd(corners[static_cast<std::size_t>(t[1])] - corners[0],
                          corners[static_cast<std::size_t>(t[2])] - corners[0]),
                n) <= 0.0f)
      folds = true;
  if (!folds || LengthSquared(n) == 0.0f) return fan;
  std::vector<std::array<int, 3>> ears;
  if (!host::detail::TriangulatePolygon(host::detail::ProjectAlong(corners, n), ears)) return fan;
  return ears;
}

void MNMesh::ClearVFlags(DWORD fl) {
  for (MNVert& v : v_) v.ClearFlag(fl);
}
void MNMesh::ClearEFlags(DWORD fl) {
  for (MNEdge& e : e_) e.ClearFlag(fl);
}
void MNMesh::ClearFFlags(DWORD fl) {
  for (MNFace& f : f_) f.ClearFlag(fl);
}

void MNMesh::ComputeCenter(int ff, Point3& ctr) const {
  const MNFace& f = f_[static_cast<std::size_t>(ff)];
  ctr = Point3(0, 0, 0);
  if (f.deg <= 0) return;
  for (int k = 0; k < f.deg; ++k) ctr += v_[static_cast<std::size_t>(f.vtx[static_cast<std::size_t>(k)])].p;
  ctr /= static_cast<float>(f.deg);
}

Point3 MNMesh::GetFaceNormal(int ff, bool nrmlz) const {
  const MNFace& f = f_[static_cast<std::size_t>(ff)];
  Point3 n(0, 0, 0);
  if (f.deg < 3) return n;
  const Point3& p0 = v_[static_cast<std::size_t>(f.vtx[0])].p;
  for (int k = 1; k + 1 < f.deg; ++k) {
    const Point3& a = v_[static_cast<std::size_t>(f.vtx[static_cast<std::size_t>(k)])].p;
    const Point3& b = v_[static_cast<std::size_t>(f.vtx[static_cast<std::size_t>(k + 1)])].p;
    n += CrossProd(a - p0, b - p0);
  }
  if (nrmlz) {
    const float len = Length(n);
    if (len > 0.0f) n /= len;
  }
  return n;
}

bool MNMesh::DeleteFlaggedFaces(DWORD deathflags, DWORD) {
  if (!edges_built_) BuildEdges();
  bool any = false;
  std::vector<char> used_before(v_.size(), 0), used_after(v_.size(), 0);
  for (MNFace& f : f_) {
    if (f.GetFlag(MN_DEAD)) continue;
    const bool dies = (f.flags & deathflags) != 0;
    for (int c : f.vtx) (dies ? used_before : used_after)[static_cast<std::size_t>(c)] = 1;
    if (dies) {
      f.SetFlag(MN_DEAD);
      any = true;
    }
  }
  if (!any) return false;
  auto dead_face = [&](int fi) { return fi < 0 || f_[static_cast<std::size_t>(fi)].GetFlag(MN_DEAD); };
  for (MNEdge& e : e_) {
    if (e.GetFlag(MN_DEAD)) continue;
    const bool d1 = dead_face(e.f1), d2 = dead_face(e.f2);
    if (d1 && d2) {
      e.SetFlag(MN_DEAD);
    } else if (d1) {
      std::swap(e.v1, e.v2);
      e.f1 = e.f2;
      e.f2 = -1;
    } else if (d2) {
      e.f2 = -1;
    }
  }
  for (std::size_t i = 0; i < v_.size(); ++i)
    if (used_before[i] && !used_after[i]) v_[i].SetFlag(MN_DEAD);
  return true;
}

void MNMesh::CollapseDeadStructs() {
  vfac_built_ = false;
  std::vector<int> vmap(v_.size(), -1), emap(e_.size(), -1), fmap(f_.size(), -1);
  int n = 0;
  for (std::size_t i = 0; i < v_.size(); ++i)
    if (!v_[i].GetFlag(MN_DEAD)) vmap[i] = n++;
  n = 0;
  for (std::size_t i = 0; i < e_.size(); ++i)
    if (!e_[i].GetFlag(MN_DEAD)) emap[i] = n++;
  n = 0;
  for (std::size_t i = 0; i < f_.size(); ++i)
    if (!f_[i].GetFlag(MN_DEAD)) fmap[i] = n++;
  auto remap = [](const std::vector<int>& m, int i) {
    return i >= 0 && i < static_cast<int>(m.size()) ? m[static_cast<std::size_t>(i)] : -1;
  };

  // In place: what stays moves down over what died.
  std::size_t w = 0;
  for (std::size_t i = 0; i < v_.size(); ++i)
    if (vmap[i] >= 0) v_[w++] = v_[i];
  v_.resize(w);
  w = 0;
  for (std::size_t i = 0; i < e_.size(); ++i) {
    if (emap[i] < 0) continue;
    MNEdge& e = e_[w++];
    e = e_[i];
    e.v1 = remap(vmap, e.v1);
    e.v2 = remap(vmap, e.v2);
    e.f1 = remap(fmap, e.f1);
    e.f2 = remap(fmap, e.f2);
  }
  e_.resize(w);
  w = 0;
  for (std::size_t i = 0; i < f_.size(); ++i) {
    if (fmap[i] < 0) continue;
    MNFace& f = f_[w++];
    if (&f != &f_[i]) f = std::move(f_[i]);
    for (int& c : f.vtx) c = remap(vmap, c);
    for (int& e : f.edg) e = remap(emap, e);
  }
  f_.resize(w);
  for (MNMap& m : maps_) {
    if (!m.used) continue;
    w = 0;
    for (std::size_t i = 0; i < fmap.size() && i < m.f.size(); ++i)
      if (fmap[i] >= 0) {
        if (w != i) m.f[w] = std::move(m.f[i]);
        ++w;
      }
    m.f.resize(std::min(w, m.f.size()));
  }
  Counts();
}

bool MNMesh::WeldBorderVerts(float thresh, DWORD flag) {
  vfac_built_ = false;
  if (!(thresh >= 0.0f) || !std::isfinite(thresh)) return false;
  if (!edges_built_) BuildEdges();
  const int nv = static_cast<int>(v_.size());
  auto vert = [&](int v) -> MNVert& { return v_[static_cast<std::size_t>(v)]; };
  auto edge = [&](int e) -> MNEdge& { return e_[static_cast<std::size_t>(e)]; };
  auto weldable = [&](int v) { return v >= 0 && v < nv && !vert(v).GetFlag(MN_DEAD) && vert(v).GetFlag(flag); };
  std::vector<int> open;
  for (int i = 0; i < static_cast<int>(e_.size()); ++i) {
    const MNEdge& e = edge(i);
    if (e.GetFlag(MN_DEAD) || e.f2 >= 0 || e.f1 < 0 || e.v1 == e.v2 || !weldable(e.v1) || !weldable(e.v2)) continue;
    open.push_back(i);
  }
  if (open.size() < 2) return false;

  // Vertex -> edges tables (compressed rows): open edges by start and by
  // end, and all live edges by either end.
  auto rows = [&](const std::vector<int>& list, auto&& ends, std::vector<int>& first, std::vector<int>& items) {
    first.assign(static_cast<std::size_t>(nv) + 1, 0);
    for (int e : list) ends(e, [&](int v) { ++first[static_cast<std::size_t>(v) + 1]; });
    for (int i = 0; i < nv; ++i) first[static_cast<std::size_t>(i) + 1] += first[static_cast<std::size_t>(i)];
    items.resize(static_cast<std::size_t>(first[static_cast<std::size_t>(nv)]));
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (int e : list) ends(e, [&](int v) { items[static_cast<std::size_t>(fill[static_cast<std::size_t>(v)]++)] = e; });
  };
  std::vector<int> outFirst, outEdges, inFirst, inEdges, atFirst, atEdges;
  rows(open, [&](int e, auto&& add) { add(edge(e).v1); }, outFirst, outEdges);
  rows(open, [&](int e, auto&& add) { add(edge(e).v2); }, inFirst, inEdges);
  {
    std::vector<int> live;
    live.reserve(e_.size());
    for (int i = 0; i < static_cast<int>(e_.size()); ++i)
      if (!edge(i).GetFlag(MN_DEAD) && edge(i).v1 >= 0 && edge(i).v2 >= 0) live.push_back(i);
    rows(live, [&](int e, auto&& add) { add(edge(e).v1); add(edge(e).v2); }, atFirst, atEdges);
  }
  // The far end of each edge in a vertex's row of all edges.
  std::vector<int> atOther(atEdges.size());
  each_index(nv, 4096, [&](int v) {
    for (int h = atFirst[static_cast<std::size_t>(v)]; h < atFirst[static_cast<std::size_t>(v) + 1]; ++h)
      atOther[static_cast<std::size_t>(h)] = edge(atEdges[static_cast<std::size_t>(h)]).OtherVert(v);
  });
  auto each = [](const std::vector<int>& first, const std::vector<int>& items, int v, auto&& fn) {
    for (int h = first[static_cast<std::size_t>(v)]; h < first[static_cast<std::size_t>(v) + 1]; ++h)
      fn(items[static_cast<std::size_t>(h)]);
  };

  const float threshSq = thresh * thresh;
  auto near = [&](int p, int q) { return LengthSquared(vert(p).p - vert(q).p) <= threshSq; };
  // Open edges sorted by the grid cell of their start; a cell is one run.
  // Cells twice the threshold wide: a point's partners lie in its own cell
  // or the next one on the nearer side, along each axis.
  const float size = thresh > 0.0f ? 2.0f * thresh : 1.0f;
  struct Cell {
    std::uint64_t key;
    int e;
  };
  auto key_of = [&](const Point3& p) { return cell_key(cell_of(p.x, size), cell_of(p.y, size), cell_of(p.z, size)); };
  // Each (key, edge) is unique, so the sorts on all workers below give the
  // one order.
  std::vector<Cell> cells(open.size());
  each_index(static_cast<int>(open.size()), 4096, [&](int i) {
    const int e = open[static_cast<std::size_t>(i)];
    cells[static_cast<std::size_t>(i)] = {key_of(vert(edge(e).v1).p), e};
  });
  tbb::parallel_sort(cells.begin(), cells.end(),
                     [](const Cell& l, const Cell& r) { return l.key != r.key ? l.key < r.key : l.e < r.e; });
  std::size_t slots = 16;
  while (slots < 2 * cells.size()) slots *= 2;
  std::vector<int> runAt(slots, -1);
  auto slot_of = [&](std::uint64_t key) {
    std::size_t h = static_cast<std::size_t>(key ^ (key >> 29)) & (slots - 1);
    while (runAt[h] >= 0 && cells[static_cast<std::size_t>(runAt[h])].key != key) h = (h + 1) & (slots - 1);
    return h;
  };
  for (std::size_t i = 0; i < cells.size(); ++i)
    if (i == 0 || cells[i].key != cells[i - 1].key) runAt[slot_of(cells[i].key)] = static_cast<int>(i);

  // Whether the border goes on alike from x and from y: an open edge
  // leaving x and one arriving at y whose far ends meet.
  auto continues = [&](int x, int y) {
    bool found = false;
    each(outFirst, outEdges, x, [&](int n) {
      if (found) return;
      each(inFirst, inEdges, y, [&](int p) { found = found || near(edge(n).v2, edge(p).v1); });
    });
    return found;
  };
  // Pairs of open edges running against each other with both ends within
  // the threshold, each scored by how many of its two neighbouring border
  // edges pair up as well: where several pieces meet along one edge, the
  // partner of an edge is the one from the same opening.
  struct Pair {
    int score, e, f;
  };
  // Found on all workers, each over its own stretch of the open edges; the
  // sort below puts them in one order whatever the order of the stretches.
  std::vector<Pair> pairs;
  {
    constexpr int kStretch = 2048;
    const int stretches = (static_cast<int>(open.size()) + kStretch - 1) / kStretch;
    std::vector<std::vector<Pair>> found(static_cast<std::size_t>(stretches));
    each_index(stretches, 1, [&](int s) {
      const std::size_t last = std::min(open.size(), static_cast<std::size_t>(s + 1) * kStretch);
      for (std::size_t i = static_cast<std::size_t>(s) * kStretch; i < last; ++i) {
        const int e = open[i];
        const int a = edge(e).v1, b = edge(e).v2;
        const Point3& pb = vert(b).p;
        const std::int64_t c[3] = {cell_of(pb.x, size), cell_of(pb.y, size), cell_of(pb.z, size)};
        int side[3];
        for (int k = 0; k < 3; ++k)
          side[k] = static_cast<double>(pb[k]) - static_cast<double>(c[k]) * size < 0.5 * size ? -1 : 1;
        for (int corner = 0; corner < 8; ++corner) {
          const std::uint64_t key = cell_key(c[0] + ((corner & 1) ? side[0] : 0), c[1] + ((corner & 2) ? side[1] : 0),
                                             c[2] + ((corner & 4) ? side[2] : 0));
          const int run = runAt[slot_of(key)];
          if (run < 0) continue;
          for (std::size_t j = static_cast<std::size_t>(run); j < cells.size() && cells[j].key == key; ++j) {
            const int f = cells[j].e;
            const MNEdge& F = edge(f);
            if (f <= e || F.f1 == edge(e).f1 || !near(F.v1, b) || !near(F.v2, a)) continue;
            found[static_cast<std::size_t>(s)].push_back(
                {(continues(b, F.v1) ? 1 : 0) + (continues(F.v2, a) ? 1 : 0), e, f});
          }
        }
      }
    });
    std::size_t total = 0;
    for (const auto& f : found) total += f.size();
    pairs.reserve(total);
    for (const auto& f : found) pairs.insert(pairs.end(), f.begin(), f.end());
  }
  if (pairs.empty()) return false;
  tbb::parallel_sort(pairs.begin(), pairs.end(), [](const Pair& l, const Pair& r) {
    if (l.score != r.score) return l.score > r.score;
    return l.e != r.e ? l.e < r.e : l.f < r.f;
  });

  // Vertices that weld form groups (union-find; the lowest index heads a
  // group, its members chained through next). No group holds both ends of
  // an edge, so nothing collapses. A first round also keeps two groups
  // joined by at most one edge of two faces or two open ones running
  // against each other, so that a crack kept between pieces that weld
  // elsewhere keeps its own vertices on either side; a second round zips
  // what is left, where such a crack reaches the surface along an edge and
  // that edge gets the faces of both sides.
  std::vector<int> head(static_cast<std::size_t>(nv)), next(static_cast<std::size_t>(nv), -1),
      tail(static_cast<std::size_t>(nv));
  for (int i = 0; i < nv; ++i) head[static_cast<std::size_t>(i)] = tail[static_cast<std::size_t>(i)] = i;
  auto find = [&](int v) {
    while (head[static_cast<std::size_t>(v)] != v) {
      head[static_cast<std::size_t>(v)] = head[static_cast<std::size_t>(head[static_cast<std::size_t>(v)])];
      v = head[static_cast<std::size_t>(v)];
    }
    return v;
  };
  std::vector<int> partner(e_.size(), -1);
  auto unzipped = [&](int e) { return edge(e).f2 < 0 && partner[static_cast<std::size_t>(e)] < 0; };
  // Whether groups g and h may become one, group from counted as to. The
  // groups next to g are stamped with the edge that reaches them (-2 for
  // more than one).
  std::vector<int> stampOf(static_cast<std::size_t>(nv), -1), edgeTo(static_cast<std::size_t>(nv), -1);
  int stamp = 0;
  bool strict = true;
  auto may_unite = [&](int g, int h, int from, int to) {
    if (g == h) return true;
    auto grp = [&](int v) {
      const int r = find(v);
      return r == from ? to : r;
    };
    ++stamp;
    for (int m = g; m >= 0; m = next[static_cast<std::size_t>(m)])
      for (int k = atFirst[static_cast<std::size_t>(m)]; k < atFirst[static_cast<std::size_t>(m) + 1]; ++k) {
        const auto X = static_cast<std::size_t>(grp(atOther[static_cast<std::size_t>(k)]));
        if (static_cast<int>(X) == h) return false;
        edgeTo[X] = stampOf[X] == stamp ? -2 : atEdges[static_cast<std::size_t>(k)];
        stampOf[X] = stamp;
      }
    for (int m = h; m >= 0; m = next[static_cast<std::size_t>(m)])
      for (int k = atFirst[static_cast<std::size_t>(m)]; k < atFirst[static_cast<std::size_t>(m) + 1]; ++k) {
        const auto Y = static_cast<std::size_t>(grp(atOther[static_cast<std::size_t>(k)]));
        if (static_cast<int>(Y) == g) return false;
        if (!strict || stampOf[Y] != stamp) continue;
        const int x = edgeTo[Y], y = atEdges[static_cast<std::size_t>(k)];
        const bool against = x >= 0 && (grp(edge(x).v1) == g) != (grp(edge(y).v1) == h);
        if (x < 0 || !unzipped(x) || !unzipped(y) || !against) return false;
      }
    return true;
  };
  auto unite = [&](int g, int h) {
    if (g == h) return;
    if (h < g) std::swap(g, h);
    head[static_cast<std::size_t>(h)] = g;
    next[static_cast<std::size_t>(tail[static_cast<std::size_t>(g)])] = h;
    tail[static_cast<std::size_t>(g)] = tail[static_cast<std::size_t>(h)];
  };
  auto zip = [&](int e, int f) {
    partner[static_cast<std::size_t>(e)] = f;
    partner[static_cast<std::size_t>(f)] = e;
  };
  bool any = false;
  for (int round = 0; round < 2; ++round, strict = false) {
    for (const Pair& pr : pairs) {
      if (!unzipped(pr.e) || !unzipped(pr.f)) continue;
      const int ga = find(edge(pr.e).v1), gb = find(edge(pr.e).v2);
      const int ga2 = find(edge(pr.f).v2), gb2 = find(edge(pr.f).v1);
      if (ga == gb || ga == gb2 || ga2 == gb || ga2 == gb2) continue;
      if (!may_unite(ga, ga2, -1, -1) || !may_unite(gb, gb2, std::max(ga, ga2), std::min(ga, ga2))) continue;
      unite(ga, ga2);
      unite(gb, gb2);
      zip(pr.e, pr.f);
      any = true;
    }
  }
  if (!any) return false;
  // Open edges that the welds left running against each other between the
  // same two vertices close too.
  {
    std::vector<std::pair<std::uint64_t, int>> ends;
    for (int e : open)
      if (unzipped(e))
        ends.push_back({(static_cast<std::uint64_t>(find(edge(e).v1)) << 32) | static_cast<std::uint32_t>(find(edge(e).v2)), e});
    std::sort(ends.begin(), ends.end());
    for (const auto& [key, e] : ends) {
      if (!unzipped(e)) continue;
      const std::uint64_t back = (key << 32) | (key >> 32);
      auto at = std::lower_bound(ends.begin(), ends.end(), std::make_pair(back, -1));
      for (; at != ends.end() && at->first == back; ++at)
        if (at->second != e && unzipped(at->second) && edge(at->second).f1 != edge(e).f1) {
          zip(e, at->second);
          break;
        }
    }
  }

  // Each group becomes its head, at the members' mean, with their flags.
  std::vector<int> root(static_cast<std::size_t>(nv));
  for (int v = 0; v < nv; ++v) root[static_cast<std::size_t>(v)] = find(v);
  each_index(nv, 4096, [&](int v) {
    if (root[static_cast<std::size_t>(v)] != v || next[static_cast<std::size_t>(v)] < 0) return;
    Point3 sum(0, 0, 0);
    int members = 0;
    for (int m = v; m >= 0; m = next[static_cast<std::size_t>(m)], ++members) {
      sum += vert(m).p;
      if (m == v) continue;
      vert(v).flags |= vert(m).flags & ~MN_DEAD;
      vert(m).SetFlag(MN_DEAD);
    }
    vert(v).p = sum / static_cast<float>(members);
  });
  auto rooted = [&](int& c) {
    if (c >= 0 && c < nv) c = root[static_cast<std::size_t>(c)];
  };
  each_index(static_cast<int>(f_.size()), 4096, [&](int i) {
    MNFace& f = f_[static_cast<std::size_t>(i)];
    if (f.GetFlag(MN_DEAD)) return;
    for (int& c : f.vtx) rooted(c);
  });
  each_index(static_cast<int>(e_.size()), 4096, [&](int i) {
    MNEdge& E = edge(i);
    if (E.GetFlag(MN_DEAD)) return;
    rooted(E.v1);
    rooted(E.v2);
  });
  // The lower edge of a pair stays and takes the other's face.
  const int ne = static_cast<int>(e_.size());
  each_index(ne, 4096, [&](int i) {
    const int f = partner[static_cast<std::size_t>(i)];
    if (f <= i) return;
    MNEdge& E = edge(i);
    MNEdge& F = edge(f);
    E.f2 = F.f1;
    E.flags |= F.flags & ~MN_DEAD;
    F.SetFlag(MN_DEAD);
  });
  each_index(static_cast<int>(f_.size()), 4096, [&](int fi) {
    for (int& k : f_[static_cast<std::size_t>(fi)].edg) {
      if (k < 0 || k >= ne) continue;
      const int p = partner[static_cast<std::size_t>(k)];
      if (p >= 0 && p < k && edge(k).f1 == fi) k = p;
    }
  });
  Counts();
  return true;
}

void MNMesh::InvalidateTopoCache(bool) {
  edges_built_ = false;
  vfac_built_ = false;
}

void MNMesh::FillInMesh() {
  if (!edges_built_) BuildEdges();
}
