#include "mesh_parts.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/mesh_adjacency.h"

namespace qvhost {

namespace {

// The indices the faces use out of an array of `limit` entries, numbered
// anew in their old order. pick(f, k) is corner k's index in face f; one at
// `limit` or above names nothing and keeps its number. A part that uses a
// good share of the array marks it directly; a small one sorts what it uses,
// so either way the cost follows the part, not the array.
class Renumbering {
public:
  template <class Pick>
  Renumbering(const std::vector<int>& faces, DWORD limit, const Pick& pick) : limit_(limit) {
    const std::size_t corners = 3 * faces.size();
    dense_ = corners * 8 >= limit;
    if (dense_) {
      newIndex_.assign(limit, kUnused);
      for (int f : faces)
        for (int k = 0; k < 3; ++k)
          if (const DWORD i = pick(f, k); i < limit) newIndex_[i] = 0;
      for (DWORD i = 0; i < limit; ++i)
        if (newIndex_[i] != kUnused) {
          newIndex_[i] = static_cast<DWORD>(old_.size());
          old_.push_back(i);
        }
      return;
    }
    old_.reserve(corners);
    for (int f : faces)
      for (int k = 0; k < 3; ++k)
        if (const DWORD i = pick(f, k); i < limit) old_.push_back(i);
    std::sort(old_.begin(), old_.end());
    old_.erase(std::unique(old_.begin(), old_.end()), old_.end());
  }

  // The old numbers of the new entries, in order.
  const std::vector<DWORD>& old() const { return old_; }
  DWORD operator()(DWORD i) const {
    if (i >= limit_) return i;
    if (dense_) return newIndex_[i];
    return static_cast<DWORD>(std::lower_bound(old_.begin(), old_.end(), i) - old_.begin());
  }

private:
  static constexpr DWORD kUnused = ~DWORD(0);
  DWORD limit_;
  bool dense_ = false;
  std::vector<DWORD> old_, newIndex_;
};

// Everything per vertex, face and corner runs in step with the mesh: the
// case the direct extraction covers.
bool inStep(const Mesh& m) {
  const int nf = m.getNumFaces(), nv = m.getNumVerts();
  if (m.vertSel.GetSize() != nv || m.faceSel.GetSize() != nf || m.edgeSel.GetSize() != 3 * nf) return false;
  for (int ch = 0; ch < Mesh::kMaxVData; ++ch)
    if (m.vDataSupport(ch)) return false;
  for (int mp = -NUM_HIDDENMAPS; mp < m.getNumMaps(); ++mp)
    if (m.Map(mp).IsUsed() && m.Map(mp).getNumFaces() != nf) return false;
  const MeshNormalSpec* spec = m.GetSpecifiedNormals();
  return !spec || spec->GetNumFaces() == nf;
}

}  // namespace

Mesh ExtractFacesByDeleting(const Mesh& src, const std::vector<int>& faces) {
  Mesh out(src);
  BitArray drop(src.getNumFaces());
  drop.SetAll();
  for (int f : faces) drop.Clear(f);
  out.DeleteFaceSet(drop);
  out.DeleteIsoVerts();
  out.DeleteIsoMapVerts();
  return out;
}

Mesh ExtractFaces(const Mesh& src, const std::vector<int>& chosen) {
  // Each face once, in the mesh's order, however they were listed.
  std::vector<int> faces;
  faces.reserve(chosen.size());
  for (int f : chosen)
    if (f >= 0 && f < src.getNumFaces()) faces.push_back(f);
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  if (!inStep(src)) return ExtractFacesByDeleting(src, faces);
  // Built from the chosen faces alone, so cutting a mesh into many parts
  // costs what the parts hold, not the whole mesh once per part.
  Mesh out;
  const int nf = static_cast<int>(faces.size());
  const Renumbering vertex(faces, static_cast<DWORD>(src.getNumVerts()),
                           [&](int f, int k) { return src.faces[static_cast<size_t>(f)].v[k]; });
  const std::vector<DWORD>& verts = vertex.old();
  out.setNumVerts(static_cast<int>(verts.size()));
  out.setNumFaces(nf);
  for (size_t i = 0; i < verts.size(); ++i) {
    out.verts[i] = src.verts[verts[i]];
    if (src.vertSel[static_cast<int>(verts[i])]) out.vertSel.Set(static_cast<int>(i));
  }
  for (int i = 0; i < nf; ++i) {
    const int f = faces[static_cast<size_t>(i)];
    Face& face = out.faces[static_cast<size_t>(i)] = src.faces[static_cast<size_t>(f)];
    for (DWORD& v : face.v) v = vertex(v);
    if (src.faceSel[f]) out.faceSel.Set(i);
    for (int k = 0; k < 3; ++k)
      if (src.edgeSel[3 * f + k]) out.edgeSel.Set(3 * i + k);
  }
  out.selLevel = src.selLevel;

  out.setNumMaps(src.getNumMaps());
  for (int mp = -NUM_HIDDENMAPS; mp < src.getNumMaps(); ++mp) {
    const MeshMap& from = src.Map(mp);
    MeshMap& to = out.Map(mp);
    if (!from.IsUsed()) {
      to = from;
      continue;
    }
    to.flags = from.flags;
    const Renumbering value(faces, static_cast<DWORD>(from.getNumVerts()),
                            [&](int f, int k) { return from.tf[static_cast<size_t>(f)].t[k]; });
    const std::vector<DWORD>& values = value.old();
    to.tv.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) to.tv[i] = from.tv[values[i]];
    to.tf.resize(static_cast<size_t>(nf));
    for (int i = 0; i < nf; ++i) {
      to.tf[static_cast<size_t>(i)] = from.tf[static_cast<size_t>(faces[static_cast<size_t>(i)])];
      for (DWORD& t : to.tf[static_cast<size_t>(i)].t) t = value(t);
    }
  }

  if (const MeshNormalSpec* from = src.GetSpecifiedNormals()) {
    out.SpecifyNormals();
    MeshNormalSpec& to = *out.GetSpecifiedNormals();
    to.SetFlag(from->GetFlags());
    // Only the normals the faces name, like the map values.
    const Renumbering normal(faces, static_cast<DWORD>(from->GetNumNormals()),
                             [&](int f, int k) { return static_cast<DWORD>(from->Face(f).GetNormalID(k)); });
    const std::vector<DWORD>& normals = normal.old();
    to.SetNumNormals(static_cast<int>(normals.size()));
    for (size_t i = 0; i < normals.size(); ++i) {
      to.Normal(static_cast<int>(i)) = from->Normal(static_cast<int>(normals[i]));
      to.SetNormalExplicit(static_cast<int>(i), from->GetNormalExplicit(static_cast<int>(normals[i])));
    }
    to.SetNumFaces(nf);
    for (int i = 0; i < nf; ++i) {
      MeshNormalFace& face = to.Face(i) = from->Face(faces[static_cast<size_t>(i)]);
      for (int k = 0; k < 3; ++k)
        if (face.GetNormalID(k) >= 0) face.SetNormalID(k, static_cast<int>(normal(static_cast<DWORD>(face.GetNormalID(k)))));
    }
  }
  return out;
}

std::vector<int> FaceElements(const Mesh& mesh, int* count) {
  // The faces meet across their sides as the host's edge list pairs them
  // (each side meets the earliest edge still open on its two ends that
  // another face opened), found here by bucketing the sides by their ends
  // instead of a list per vertex: linear in the faces.
  const int nf = mesh.getNumFaces();
  const DWORD nv = static_cast<DWORD>(mesh.getNumVerts());
  const std::uint32_t sides = 3 * static_cast<std::uint32_t>(nf);
  const auto ends = [&](std::uint32_t side, DWORD& a, DWORD& b) {
    const Face& f = mesh.faces[side / 3];
    a = f.v[side % 3];
    b = f.v[(side % 3 + 1) % 3];
    return a < nv && b < nv && a != b;
  };
  // Each side under its lower end, as (higher end, side), in side order.
  std::vector<std::uint32_t> start(static_cast<std::size_t>(nv) + 1, 0);
  DWORD a = 0, b = 0;
  for (std::uint32_t s = 0; s < sides; ++s)
    if (ends(s, a, b)) ++start[std::min(a, b) + 1];
  for (DWORD v = 0; v < nv; ++v) start[v + 1] += start[v];
  std::vector<std::uint64_t> bucket(start[nv]);
  {
    std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
    for (std::uint32_t s = 0; s < sides; ++s)
      if (ends(s, a, b)) bucket[at[std::min(a, b)]++] = (std::uint64_t{std::max(a, b)} << 32) | s;
  }
  // The face that met each side that opened an edge.
  std::vector<DWORD> partner(sides, UNDEFINED);
  std::vector<std::uint32_t> open;
  for (DWORD v = 0; v < nv; ++v) {
    const auto from = bucket.begin() + start[v], to = bucket.begin() + start[v + 1];
    std::sort(from, to);
    for (auto run = from; run != to;) {
      auto end = run;
      while (end != to && (*end >> 32) == (*run >> 32)) ++end;
      open.clear();
      for (auto it = run; it != end; ++it) {
        const auto side = static_cast<std::uint32_t>(*it);
        const auto met = std::find_if(open.begin(), open.end(), [&](std::uint32_t o) { return o / 3 != side / 3; });
        if (met == open.end()) {
          open.push_back(side);
          continue;
        }
        partner[*met] = side / 3;
        open.erase(met);
      }
      run = end;
    }
  }
  // Neighbours across each side, set edge by edge in the order the edges opened.
  AdjFaceList adjacent(nf);
  for (std::uint32_t s = 0; s < sides; ++s) {
    if (partner[s] == UNDEFINED) continue;
    ends(s, a, b);
    const int f0 = static_cast<int>(s / 3), f1 = static_cast<int>(partner[s]);
    const int s0 = mesh.faces[f0].GetEdgeIndex(a, b), s1 = mesh.faces[f1].GetEdgeIndex(a, b);
    if (s0 >= 0) adjacent[f0].f[s0] = partner[s];
    if (s1 >= 0) adjacent[f1].f[s1] = static_cast<DWORD>(f0);
  }
  const FaceElementList elements(mesh, adjacent);
  std::vector<int> out(elements.elem.begin(), elements.elem.end());
  if (count) *count = static_cast<int>(elements.count);
  return out;
}

void AppendMesh(Mesh& dst, const Mesh& src, const Matrix3& tm) {
  const int v0 = dst.getNumVerts();
  const int f0 = dst.getNumFaces();
  const bool dst_uv = dst.mapSupport(1);
  const MeshNormalSpec* src_spec = src.GetSpecifiedNormals();
  const int n0 = dst.GetSpecifiedNormals() ? dst.GetSpecifiedNormals()->GetNumNormals() : 0;

  dst.setNumVerts(v0 + src.getNumVerts(), true);
  for (int i = 0; i < src.getNumVerts(); ++i) dst.verts[static_cast<size_t>(v0 + i)] = tm.PointTransform(src.verts[static_cast<size_t>(i)]);
  dst.setNumFaces(f0 + src.getNumFaces(), true);
  for (int i = 0; i < src.getNumFaces(); ++i) {
    Face f = src.faces[static_cast<size_t>(i)];
    for (int c = 0; c < 3; ++c) f.v[c] += static_cast<DWORD>(v0);
    dst.faces[static_cast<size_t>(f0 + i)] = f;
  }

  if (src.mapSupport(1) || dst_uv) {
    if (!dst_uv) {
      dst.setMapSupport(1, true);
      // The earlier faces map onto one vertex at the origin.
      MeshMap& fresh = dst.Map(1);
      fresh.setNumVerts(f0 > 0 ? 1 : 0);
      fresh.setNumFaces(f0);
      for (int i = 0; i < f0; ++i) fresh.tf[static_cast<size_t>(i)] = TVFace(0, 0, 0);
    }
    MeshMap& to = dst.Map(1);
    const int base = to.getNumVerts();
    to.setNumFaces(f0 + src.getNumFaces(), true);
    if (src.mapSupport(1)) {
      const MeshMap& from = src.Map(1);
      to.setNumVerts(base + from.getNumVerts(), true);
      for (int i = 0; i < from.getNumVerts(); ++i) to.tv[static_cast<size_t>(base + i)] = from.tv[static_cast<size_t>(i)];
      for (int i = 0; i < src.getNumFaces(); ++i) {
        const TVFace& t = from.tf[static_cast<size_t>(i)];
        to.tf[static_cast<size_t>(f0 + i)] = TVFace(t.t[0] + static_cast<DWORD>(base), t.t[1] + static_cast<DWORD>(base),
                                                    t.t[2] + static_cast<DWORD>(base));
      }
    } else {
      for (int i = 0; i < src.getNumFaces(); ++i) to.tf[static_cast<size_t>(f0 + i)] = TVFace(0, 0, 0);
    }
  }

  if (src_spec || dst.GetSpecifiedNormals()) {
    if (!dst.GetSpecifiedNormals()) dst.SpecifyNormals();
    MeshNormalSpec* to = dst.GetSpecifiedNormals();
    to->SetNumFaces(f0 + src.getNumFaces());
    // Only the normals src's faces use, in order of first use.
    std::vector<int> new_id(src_spec ? static_cast<size_t>(src_spec->GetNumNormals()) : 0, -1);
    std::vector<int> used;
    for (int i = 0; i < src.getNumFaces(); ++i) {
      MeshNormalFace& f = to->Face(f0 + i);
      f.Clear();
      if (!src_spec) continue;
      const MeshNormalFace& from = src_spec->Face(i);
      for (int c = 0; c < 3; ++c) {
        const int id = from.GetNormalID(c);
        if (id < 0 || id >= static_cast<int>(new_id.size())) continue;
        if (new_id[static_cast<size_t>(id)] < 0) {
          new_id[static_cast<size_t>(id)] = n0 + static_cast<int>(used.size());
          used.push_back(id);
        }
        f.SetNormalID(c, new_id[static_cast<size_t>(id)]);
      }
      f.SetSpecifiedBits(from.GetSpecifiedBits());
    }
    to->SetNumNormals(n0 + static_cast<int>(used.size()));
    for (size_t k = 0; k < used.size(); ++k) {
      const int at = n0 + static_cast<int>(k);
      to->Normal(at) = tm.VectorTransform(src_spec->Normal(used[k])).Normalize();
      to->SetNormalExplicit(at, src_spec->GetNormalExplicit(used[k]));
    }
  }
}

}  // namespace qvhost
