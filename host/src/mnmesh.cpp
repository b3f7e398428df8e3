#include "host/mnmesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "polygon_triangulate.h"

namespace {

// Grid cell of a coordinate; huge coordinates share the outermost cells.
std::int64_t cell_of(float x, float size) {
  const double c = std::floor(static_cast<double>(x) / size);
  return static_cast<std::int64_t>(std::clamp(c, -4.0e18, 4.0e18));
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
  // Half-edges grouped by their start vertex, in face order.
  const std::size_t nv = v_.size();
  std::vector<int> first(nv + 1, 0);
  for (MNFace& f : f_) {
    f.edg.assign(static_cast<std::size_t>(f.deg), -1);
    if (f.GetFlag(MN_DEAD)) continue;
    for (int c : f.vtx) ++first[static_cast<std::size_t>(c) + 1];
  }
  for (std::size_t i = 0; i < nv; ++i) first[i + 1] += first[i];
  struct Half {
    int face, side, to;
  };
  std::vector<Half> halves(static_cast<std::size_t>(first[nv]));
  std::vector<int> fill(first.begin(), first.end() - 1);
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    const MNFace& f = f_[fi];
    if (f.GetFlag(MN_DEAD)) continue;
    for (int k = 0; k < f.deg; ++k) {
      const int a = f.vtx[static_cast<std::size_t>(k)];
      halves[static_cast<std::size_t>(fill[static_cast<std::size_t>(a)]++)] =
          Half{static_cast<int>(fi), k, f.vtx[static_cast<std::size_t>((k + 1) % f.deg)]};
    }
  }
  e_.reserve(halves.size() / 2 + 1);
  for (std::size_t fi = 0; fi < f_.size(); ++fi) {
    MNFace& f = f_[fi];
    if (f.GetFlag(MN_DEAD)) continue;
    for (int k = 0; k < f.deg; ++k) {
      if (f.edg[static_cast<std::size_t>(k)] >= 0) continue;
      const int a = f.vtx[static_cast<std::size_t>(k)];
      const int b = f.vtx[static_cast<std::size_t>((k + 1) % f.deg)];
      MNEdge ne;
      ne.v1 = a;
      ne.v2 = b;
      ne.f1 = static_cast<int>(fi);
      const int id = static_cast<int>(e_.size());
      f.edg[static_cast<std::size_t>(k)] = id;
      // The first later face running back along it shares it.
      for (int h = first[static_cast<std::size_t>(b)]; h < first[static_cast<std::size_t>(b) + 1]; ++h) {
        const Half& back = halves[static_cast<std::size_t>(h)];
        if (back.to != a) continue;
        int& slot = f_[static_cast<std::size_t>(back.face)].edg[static_cast<std::size_t>(back.side)];
        if (slot >= 0) continue;
        slot = id;
        ne.f2 = back.face;
        break;
      }
      e_.push_back(ne);
    }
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

  std::vector<MNVert> nv;
  nv.reserve(v_.size());
  for (std::size_t i = 0; i < v_.size(); ++i)
    if (vmap[i] >= 0) nv.push_back(v_[i]);
  std::vector<MNEdge> ne;
  ne.reserve(e_.size());
  for (std::size_t i = 0; i < e_.size(); ++i) {
    if (emap[i] < 0) continue;
    MNEdge e = e_[i];
    e.v1 = remap(vmap, e.v1);
    e.v2 = remap(vmap, e.v2);
    e.f1 = remap(fmap, e.f1);
    e.f2 = remap(fmap, e.f2);
    ne.push_back(e);
  }
  std::vector<MNFace> nf;
  nf.reserve(f_.size());
  for (std::size_t i = 0; i < f_.size(); ++i) {
    if (fmap[i] < 0) continue;
    MNFace f = std::move(f_[i]);
    for (int& c : f.vtx) c = remap(vmap, c);
    for (int& e : f.edg) e = remap(emap, e);
    nf.push_back(std::move(f));
  }
  for (MNMap& m : maps_) {
    if (!m.used) continue;
    std::vector<MNMapFace> mf;
    mf.reserve(nf.size());
    for (std::size_t i = 0; i < f_.size() && i < m.f.size(); ++i)
      if (fmap[i] >= 0) mf.push_back(std::move(m.f[i]));
    m.f = std::move(mf);
  }
  v_ = std::move(nv);
  e_ = std::move(ne);
  f_ = std::move(nf);
  Counts();
}

bool MNMesh::WeldBorderVerts(float thresh, DWORD flag) {
  vfac_built_ = false;
  if (!(thresh >= 0.0f) || !std::isfinite(thresh)) return false;
  if (!edges_built_) BuildEdges();
  const std::size_t nv = v_.size();
  // The edges at each vertex as it was; a welded vertex stands for a group
  // of them, chained through next. Edge ends always name group heads.
  std::vector<int> first(nv + 1, 0);
  for (const MNEdge& e : e_) {
    if (e.GetFlag(MN_DEAD)) continue;
    ++first[static_cast<std::size_t>(e.v1) + 1];
    ++first[static_cast<std::size_t>(e.v2) + 1];
  }
  for (std::size_t i = 0; i < nv; ++i) first[i + 1] += first[i];
  std::vector<int> edges(static_cast<std::size_t>(first[nv]));
  {
    std::vector<int> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < e_.size(); ++i) {
      const MNEdge& e = e_[i];
      if (e.GetFlag(MN_DEAD)) continue;
      edges[static_cast<std::size_t>(fill[static_cast<std::size_t>(e.v1)]++)] = static_cast<int>(i);
      edges[static_cast<std::size_t>(fill[static_cast<std::size_t>(e.v2)]++)] = static_cast<int>(i);
    }
  }
  std::vector<int> next(nv, -1), tail(nv);
  for (std::size_t i = 0; i < nv; ++i) tail[i] = static_cast<int>(i);
  // Calls fn(edge) for every live edge at group v until it returns true.
  auto each_edge = [&](int v, auto&& fn) {
    for (int m = v; m >= 0; m = next[static_cast<std::size_t>(m)])
      for (int h = first[static_cast<std::size_t>(m)]; h < first[static_cast<std::size_t>(m) + 1]; ++h) {
        const int e = edges[static_cast<std::size_t>(h)];
        if (!e_[static_cast<std::size_t>(e)].GetFlag(MN_DEAD) && fn(e)) return true;
      }
    return false;
  };
  auto on_border = [&](int v) { return each_edge(v, [&](int e) { return e_[static_cast<std::size_t>(e)].f2 < 0; }); };
  auto edge_to = [&](int v, int x) {
    int found = -1;
    each_edge(v, [&](int e) {
      if (e_[static_cast<std::size_t>(e)].OtherVert(v) != x) return false;
      found = e;
      return true;
    });
    return found;
  };

  // Welds keep every edge to at most two faces: a and b may not share an
  // edge, and every neighbour they share must be reached by two open edges
  // running against each other, which become one.
  std::vector<std::pair<int, int>> joins;
  auto weld = [&](int a, int b) {
    if (edge_to(a, b) >= 0) return false;
    joins.clear();
    const bool refused = each_edge(b, [&](int eb) {
      const MNEdge& E2 = e_[static_cast<std::size_t>(eb)];
      const int x = E2.OtherVert(b);
      const int ea = edge_to(a, x);
      if (ea < 0) return false;
      const MNEdge& E1 = e_[static_cast<std::size_t>(ea)];
      const bool against = (E1.v1 == a) == (E2.v1 == x);
      if (E1.f2 >= 0 || E2.f2 >= 0 || !against) return true;
      joins.push_back({ea, eb});
      return false;
    });
    if (refused) return false;
    each_edge(b, [&](int eb) {
      const MNEdge& E2 = e_[static_cast<std::size_t>(eb)];
      for (int fi : {E2.f1, E2.f2}) {
        if (fi < 0) continue;
        for (int& c : f_[static_cast<std::size_t>(fi)].vtx)
          if (c == b) c = a;
      }
      return false;
    });
    for (auto [ea, eb] : joins) {
      MNEdge& E1 = e_[static_cast<std::size_t>(ea)];
      MNEdge& E2 = e_[static_cast<std::size_t>(eb)];
      E1.f2 = E2.f1;
      for (int& e : f_[static_cast<std::size_t>(E2.f1)].edg)
        if (e == eb) e = ea;
      E1.flags |= E2.flags & ~MN_DEAD;
      E2.SetFlag(MN_DEAD);
    }
    each_edge(b, [&](int eb) {
      MNEdge& E2 = e_[static_cast<std::size_t>(eb)];
      if (E2.v1 == b) E2.v1 = a;
      if (E2.v2 == b) E2.v2 = a;
      return false;
    });
    next[static_cast<std::size_t>(tail[static_cast<std::size_t>(a)])] = b;
    tail[static_cast<std::size_t>(a)] = tail[static_cast<std::size_t>(b)];
    MNVert& va = v_[static_cast<std::size_t>(a)];
    MNVert& vb = v_[static_cast<std::size_t>(b)];
    va.p = (va.p + vb.p) * 0.5f;
    va.flags |= vb.flags & ~MN_DEAD;
    vb.SetFlag(MN_DEAD);
    return true;
  };

  // Candidates sorted by grid cell; a cell's members are one run.
  const float size = thresh > 0.0f ? thresh : 1.0f;
  struct Cell {
    std::uint64_t key;
    int v;
  };
  std::vector<Cell> cells;
  std::vector<int> candidates;
  for (std::size_t i = 0; i < nv; ++i) {
    const MNVert& v = v_[i];
    if (v.GetFlag(MN_DEAD) || !v.GetFlag(flag) || !on_border(static_cast<int>(i))) continue;
    candidates.push_back(static_cast<int>(i));
    cells.push_back({cell_key(cell_of(v.p.x, size), cell_of(v.p.y, size), cell_of(v.p.z, size)), static_cast<int>(i)});
  }
  std::sort(cells.begin(), cells.end(),
            [](const Cell& l, const Cell& r) { return l.key != r.key ? l.key < r.key : l.v < r.v; });
  // Where each cell's run starts, by open addressing on the key.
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
  const float threshSq = thresh * thresh;
  bool any = false;
  for (int a : candidates) {
    if (v_[static_cast<std::size_t>(a)].GetFlag(MN_DEAD) || !on_border(a)) continue;
    const Point3 p = v_[static_cast<std::size_t>(a)].p;
    const std::int64_t cx = cell_of(p.x, size), cy = cell_of(p.y, size), cz = cell_of(p.z, size);
    bool open = true;
    for (std::int64_t dx = -1; dx <= 1 && open; ++dx)
      for (std::int64_t dy = -1; dy <= 1 && open; ++dy)
        for (std::int64_t dz = -1; dz <= 1 && open; ++dz) {
          const std::uint64_t key = cell_key(cx + dx, cy + dy, cz + dz);
          const int run = runAt[slot_of(key)];
          if (run < 0) continue;
          for (std::size_t i = static_cast<std::size_t>(run); i < cells.size() && cells[i].key == key; ++i) {
            const int b = cells[i].v;
            if (b == a || v_[static_cast<std::size_t>(b)].GetFlag(MN_DEAD)) continue;
            if (LengthSquared(v_[static_cast<std::size_t>(b)].p - p) > threshSq || !on_border(b)) continue;
            if (!weld(a, b)) continue;
            any = true;
            // A vertex whose edges all closed has nothing left to weld.
            if (!on_border(a)) open = false;
            if (!open) break;
          }
        }
  }
  Counts();
  return any;
}

void MNMesh::InvalidateTopoCache(bool) {
  edges_built_ = false;
  vfac_built_ = false;
}

void MNMesh::FillInMesh() {
  if (!edges_built_) BuildEdges();
}
