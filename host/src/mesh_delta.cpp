#include "host/mesh_delta.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The indices a copy keeps, ascending, and each one's new number: a detach
// of a few faces from a large mesh costs what it copies, not the mesh.
// Cleared, it keeps its room for the next copy.
class KeptIndices {
 public:
  void clear() {
    kept_.clear();
    number_.clear();
    low_ = 0;
  }
  void add(int i) { kept_.push_back(i); }
  void seal() {
    if (kept_.empty()) return;
    const auto [lo, hi] = std::minmax_element(kept_.begin(), kept_.end());
    low_ = *lo;
    const std::size_t span = static_cast<std::size_t>(*hi - *lo) + 1;
    if (span > 4 * kept_.size() + 64) {
      std::sort(kept_.begin(), kept_.end());
      kept_.erase(std::unique(kept_.begin(), kept_.end()), kept_.end());
      return;
    }
    // Close together, as a piece's indices mostly are: numbered in one
    // pass over their span instead of sorted.
    number_.assign(span, -1);
    for (int i : kept_) number_[static_cast<std::size_t>(i - low_)] = 0;
    kept_.clear();
    for (std::size_t k = 0; k < span; ++k)
      if (number_[k] == 0) {
        number_[k] = static_cast<int>(kept_.size());
        kept_.push_back(low_ + static_cast<int>(k));
      }
  }
  const std::vector<int>& kept() const { return kept_; }
  int size() const { return static_cast<int>(kept_.size()); }
  // The new number of a kept index.
  int operator()(int i) const {
    if (!number_.empty()) return number_[static_cast<std::size_t>(i - low_)];
    return static_cast<int>(std::lower_bound(kept_.begin(), kept_.end(), i) - kept_.begin());
  }

 private:
  std::vector<int> kept_;
  int low_ = 0;
  std::vector<int> number_;
};

// What one thread's copies reuse: an explode copies thousands of pieces one
// after another, and each would otherwise allocate these lists anew.
struct ExtractScratch {
  std::vector<int> faces;
  KeptIndices verts, other;
};

// Out of line, so a copy looks the thread's scratch up once and not after
// every call that may allocate.
[[gnu::noinline]] ExtractScratch& ThreadScratch() {
  thread_local ExtractScratch scratch;
  return scratch;
}

// For each bit of sel that belongs to a kept index (stride bits per index:
// an edge selection has three per face), calls set(new number, bit within
// the index), in ascending order. Only the kept indices' span of sel is
// read, so a piece of a large mesh costs its own bits.
template <class Set>
void CopySelected(const BitArray& sel, const std::vector<int>& kept, int stride, Set&& set) {
  std::size_t at = 0;
  sel.ForEachSetIn(stride * kept.front(), stride * (kept.back() + 1), [&](int bit) {
    const int index = bit / stride;
    while (at < kept.size() && kept[at] < index) ++at;
    if (at < kept.size() && kept[at] == index) set(static_cast<int>(at), bit - stride * index);
  });
}

}  // namespace

void ExtractFaces(const Mesh& m, const BitArray& faceSet, Mesh& out) {
  ExtractScratch& scratch = ThreadScratch();
  const int nv = m.getNumVerts();
  std::vector<int>& faces = scratch.faces;
  faces.clear();
  faceSet.ForEachSetIn(0, m.getNumFaces(), [&](int f) { faces.push_back(f); });
  const int nfOut = static_cast<int>(faces.size());
  KeptIndices& verts = scratch.verts;
  verts.clear();
  for (int f : faces)
    for (DWORD v : m.faces[f].v)
      if (v < static_cast<DWORD>(nv)) verts.add(static_cast<int>(v));
  verts.seal();

  // The arrays are filled as they are made, each at its size, so a piece's
  // mesh holds no room beyond its data.
  Mesh r;
  r.selLevel = m.selLevel;
  r.verts.reserve(static_cast<std::size_t>(verts.size()));
  for (int v : verts.kept()) r.verts.push_back(m.verts[v]);
  r.vertSel.SetSize(verts.size());
  if (verts.size() > 0)
    CopySelected(m.vertSel, verts.kept(), 1, [&](int i, int) { r.vertSel.Set(i); });
  r.faces.reserve(faces.size());
  for (int f : faces) {
    Face fc = m.faces[f];
    for (DWORD& v : fc.v) v = v < static_cast<DWORD>(nv) ? static_cast<DWORD>(verts(static_cast<int>(v))) : v;
    r.faces.push_back(fc);
  }
  r.faceSel.SetSize(nfOut);
  r.edgeSel.SetSize(3 * nfOut);
  if (nfOut > 0) {
    CopySelected(m.faceSel, faces, 1, [&](int i, int) { r.faceSel.Set(i); });
    CopySelected(m.edgeSel, faces, 3, [&](int i, int k) { r.edgeSel.Set(3 * i + k); });
  }

  // Channels: each keeps the map vertices its copied faces use.
  const int nf = m.getNumFaces();
  KeptIndices& tverts = scratch.other;
  r.setNumMaps(m.getNumMaps());
  for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch) {
    if (!m.mapSupport(ch)) continue;
    const MeshMap& src = m.Map(ch);
    if (src.getNumFaces() != nf) continue;
    MeshMap& dst = r.Map(ch);
    dst.flags = src.flags;
    const int nt = src.getNumVerts();
    tverts.clear();
    for (int f : faces)
      for (DWORD t : src.tf[f].t)
        if (t < static_cast<DWORD>(nt)) tverts.add(static_cast<int>(t));
    tverts.seal();
    dst.tv.reserve(static_cast<std::size_t>(tverts.size()));
    for (int t : tverts.kept()) dst.tv.push_back(src.tv[t]);
    dst.tf.resize(faces.size());
    for (std::size_t i = 0; i < faces.size(); ++i)
      for (int k = 0; k < 3; ++k) {
        const DWORD t = src.tf[faces[i]].t[k];
        dst.tf[i].t[k] = t < static_cast<DWORD>(nt) ? static_cast<DWORD>(tverts(static_cast<int>(t))) : 0;
      }
  }

  // Specified normals: the normals the copied corners use.
  if (const MeshNormalSpec* spec = m.GetSpecifiedNormals(); spec && spec->GetNumFaces() == nf) {
    r.SpecifyNormals();
    MeshNormalSpec& dst = *r.GetSpecifiedNormals();
    const int nn = spec->GetNumNormals();
    KeptIndices& normals = scratch.other;
    normals.clear();
    for (int f : faces)
      for (int k = 0; k < 3; ++k) {
        const int id = spec->GetNormalIndex(f, k);
        if (id >= 0 && id < nn) normals.add(id);
      }
    normals.seal();
    dst.SetNumFaces(nfOut);
    dst.SetNumNormals(normals.size());
    for (int i = 0; i < normals.size(); ++i) {
      const int id = normals.kept()[static_cast<std::size_t>(i)];
      dst.Normal(i) = spec->Normal(id);
      if (spec->GetNormalExplicit(id)) dst.SetNormalExplicit(i, true);
    }
    for (std::size_t i = 0; i < faces.size(); ++i) {
      const MeshNormalFace& s = spec->Face(faces[i]);
      MeshNormalFace& d = dst.Face(static_cast<int>(i));
      for (int k = 0; k < 3; ++k) {
        const int id = s.GetNormalID(k);
        d.SetNormalID(k, id >= 0 && id < nn ? normals(id) : -1);
      }
      d.SetSpecifiedBits(s.GetSpecifiedBits());
    }
    dst.SetFlag(spec->GetFlags());
  }

  // Vertex data channels.
  for (int ch = 0; ch < Mesh::kMaxVData; ++ch) {
    if (!m.vDataSupport(ch)) continue;
    r.setVDataSupport(ch);
    const float* src = m.vertexFloat(ch);
    float* dst = r.vertexFloat(ch);
    if (src && dst)
      for (int i = 0; i < verts.size(); ++i) dst[i] = src[verts.kept()[static_cast<std::size_t>(i)]];
  }
  out = std::move(r);
}

void MapDelta::VCreate(const UVVert* v, int num) {
  if (v && num > 0) verts.insert(verts.end(), v, v + num);
}

void MapDelta::FCreate(const TVFace* f, int num) {
  if (f && num > 0) faces.insert(faces.end(), f, f + num);
}

bool MeshDelta::IsEmpty() const {
  if (result_.has_value() || !default_maps_.empty()) return false;
  for (const auto& [mp, md] : maps_)
    if (!md.IsEmpty()) return false;
  return true;
}

Mesh& MeshDelta::Result(const Mesh& m) {
  if (!result_) result_ = m;
  return *result_;
}

void MeshDelta::Detach(const Mesh& m, Mesh* out, const BitArray& set, bool faces, bool del, bool elem) {
  // Earlier operations of this delta have already changed the mesh.
  const Mesh& cur = result_ ? *result_ : m;
  const int nf = cur.getNumFaces(), nv = cur.getNumVerts();
  if (faces && !del) {
    // A copy alone: the set's faces past the mesh are skipped by the copy.
    if (out) ExtractFaces(cur, set, *out);
    return;
  }
  BitArray fset(nf);
  if (faces) {
    fset = set;
    fset.SetSize(nf, 1);
  } else {
    for (int f = 0; f < nf; ++f) {
      const DWORD* v = cur.faces[f].v;
      auto in = [&](DWORD i) { return static_cast<int>(i) < set.GetSize() && set[static_cast<int>(i)]; };
      if (in(v[0]) && in(v[1]) && in(v[2])) fset.Set(f);
    }
  }
  if (out) ExtractFaces(cur, fset, *out);
  if (!del || fset.IsEmpty()) return;

  Mesh& r = Result(m);
  if (elem) {
    // Clone every vertex the set shares with the other faces; the clones
    // come after every vertex the mesh has so far.
    std::vector<char> inSet(nv, 0), inRest(nv, 0);
    for (int f = 0; f < nf; ++f)
      for (DWORD v : r.faces[f].v)
        if (v < static_cast<DWORD>(nv)) (fset[f] ? inSet : inRest)[v] = 1;
    std::vector<int> clone(nv, -1);
    int next = nv;
    for (int v = 0; v < nv; ++v)
      if (inSet[v] && inRest[v]) clone[v] = next++;
    if (next == nv) return;
    r.setNumVerts(next, true);
    for (int v = 0; v < nv; ++v) {
      if (clone[v] < 0) continue;
      r.verts[clone[v]] = r.verts[v];
      if (r.vertSel[v]) r.vertSel.Set(clone[v]);
      for (int ch = 0; ch < Mesh::kMaxVData; ++ch)
        if (float* d = r.vDataSupport(ch) ? r.vertexFloat(ch) : nullptr) d[clone[v]] = d[v];
    }
    for (int f = 0; f < nf; ++f) {
      if (!fset[f]) continue;
      for (DWORD& v : r.faces[f].v)
        if (v < static_cast<DWORD>(nv) && clone[v] >= 0) v = static_cast<DWORD>(clone[v]);
    }
  } else {
    BitArray iso;
    r.DeleteFaceSet(fset, &iso);
    r.DeleteVertSet(iso);
    // Faces made earlier moved down with the deleted ones.
    std::vector<int> below(static_cast<std::size_t>(nf) + 1, 0);
    for (int f = 0; f < nf; ++f) below[static_cast<std::size_t>(f) + 1] = below[static_cast<std::size_t>(f)] + (fset[f] ? 1 : 0);
    std::vector<int> kept;
    for (int f : created_)
      if (f < nf && !fset[f]) kept.push_back(f - below[static_cast<std::size_t>(f)]);
    created_ = std::move(kept);
  }
}

void MeshDelta::FCreate(const Face* f, int num) {
  if (!f || num <= 0 || (!base_ && !result_)) return;
  Mesh& r = result_ ? *result_ : Result(*base_);
  const int nf = r.getNumFaces();
  r.setNumFaces(nf + num, true);
  for (int i = 0; i < num; ++i) {
    r.faces[static_cast<std::size_t>(nf + i)] = f[i];
    created_.push_back(nf + i);
  }
}

void MeshDelta::Apply(Mesh& m) {
  if (result_) m = std::move(*result_);
  result_.reset();
  for (auto& [mp, md] : maps_) {
    if (md.IsEmpty() || mp < -NUM_HIDDENMAPS || mp >= MAX_MESHMAPS) continue;
    if (!m.mapSupport(mp)) {
      // The new map vertices were numbered from an empty channel.
      m.setMapSupport(mp, true);
      m.Map(mp).tv.clear();
      m.Map(mp).tf.assign(static_cast<std::size_t>(m.getNumFaces()), TVFace());
    }
    MeshMap& map = m.Map(mp);
    map.tv.insert(map.tv.end(), md.verts.begin(), md.verts.end());
    map.tf.resize(static_cast<std::size_t>(m.getNumFaces()));
    for (std::size_t i = 0; i < created_.size() && i < md.faces.size(); ++i)
      if (created_[i] < m.getNumFaces()) map.tf[static_cast<std::size_t>(created_[i])] = md.faces[i];
  }
  maps_.clear();
  created_.clear();
  for (int mp : default_maps_) {
    if (mp < -NUM_HIDDENMAPS || mp >= MAX_MESHMAPS) continue;
    if (mp < m.getNumMaps()) m.setMapSupport(mp, false);
    m.setMapSupport(mp, true);
  }
  default_maps_.clear();
}

namespace {

// Gives `to` the channels, vertex data and normal spec that `like` has and it lacks.
void AddMissingChannels(Mesh& to, const Mesh& like) {
  if (like.getNumMaps() > to.getNumMaps()) to.setNumMaps(like.getNumMaps(), true);
  for (int ch = -NUM_HIDDENMAPS; ch < like.getNumMaps(); ++ch)
    if (like.mapSupport(ch) && !to.mapSupport(ch)) to.setMapSupport(ch);
  for (int ch = 0; ch < Mesh::kMaxVData; ++ch)
    if (like.vDataSupport(ch) && !to.vDataSupport(ch)) to.setVDataSupport(ch);
  if (like.GetSpecifiedNormals() && !to.GetSpecifiedNormals()) {
    to.SpecifyNormals();
    to.GetSpecifiedNormals()->SetNumFaces(to.getNumFaces());
  }
}

}  // namespace

void MeshDelta::AttachMesh(const Mesh& m, const Mesh& attachment, const Matrix3& relativeTransform, int matOffset) {
  Mesh r = std::move(Result(m));
  Mesh a = attachment;
  AddMissingChannels(r, a);
  AddMissingChannels(a, r);

  const int nv = r.getNumVerts(), nf = r.getNumFaces();
  const int av = a.getNumVerts(), af = a.getNumFaces();
  r.setNumVerts(nv + av, true);
  r.setNumFaces(nf + af, true);
  for (int v = 0; v < av; ++v) {
    r.verts[nv + v] = a.verts[v] * relativeTransform;
    if (a.vertSel[v]) r.vertSel.Set(nv + v);
  }
  for (int f = 0; f < af; ++f) {
    Face fc = a.faces[f];
    for (DWORD& v : fc.v) v += static_cast<DWORD>(nv);
    if (matOffset != 0) fc.setMatID(static_cast<MtlID>(fc.getMatID() + matOffset));
    r.faces[nf + f] = fc;
    if (a.faceSel[f]) r.faceSel.Set(nf + f);
    for (int k = 0; k < 3; ++k)
      if (a.edgeSel[3 * f + k]) r.edgeSel.Set(3 * (nf + f) + k);
  }

  for (int ch = -NUM_HIDDENMAPS; ch < r.getNumMaps(); ++ch) {
    if (!r.mapSupport(ch)) continue;
    MeshMap& dst = r.Map(ch);
    const MeshMap& src = a.Map(ch);
    const DWORD base = static_cast<DWORD>(dst.getNumVerts());
    dst.tv.insert(dst.tv.end(), src.tv.begin(), src.tv.end());
    dst.tf.resize(static_cast<std::size_t>(nf));
    for (TVFace t : src.tf) {
      for (DWORD& i : t.t) i += base;
      dst.tf.push_back(t);
    }
    dst.tf.resize(static_cast<std::size_t>(nf + af));
  }

  for (int ch = 0; ch < Mesh::kMaxVData; ++ch) {
    if (!r.vDataSupport(ch)) continue;
    float* dst = r.vertexFloat(ch);
    const float* src = a.vertexFloat(ch);
    if (dst && src)
      for (int v = 0; v < av; ++v) dst[nv + v] = src[v];
  }

  if (MeshNormalSpec* dst = r.GetSpecifiedNormals()) {
    const MeshNormalSpec& src = *a.GetSpecifiedNormals();
    const int nn = dst->GetNumNormals();
    dst->SetNumNormals(nn + src.GetNumNormals());
    for (int i = 0; i < src.GetNumNormals(); ++i) {
      dst->Normal(nn + i) = relativeTransform.VectorTransform(src.Normal(i)).Normalize();
      dst->SetNormalExplicit(nn + i, src.GetNormalExplicit(i));
    }
    dst->SetNumFaces(nf + af);
    for (int f = 0; f < af && f < src.GetNumFaces(); ++f) {
      const MeshNormalFace& s = src.Face(f);
      MeshNormalFace& d = dst->Face(nf + f);
      for (int k = 0; k < 3; ++k) d.SetNormalID(k, s.GetNormalID(k) >= 0 ? s.GetNormalID(k) + nn : -1);
      d.SetSpecifiedBits(s.GetSpecifiedBits());
    }
  }
  r.InvalidateGeomCache();
  result_ = std::move(r);
}
