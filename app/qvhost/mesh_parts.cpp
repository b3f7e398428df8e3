#include "mesh_parts.h"

#include <vector>

#include "host/mesh_adjacency.h"

namespace qvhost {

Mesh ExtractFaces(const Mesh& src, const std::vector<int>& faces) {
  Mesh out(src);
  BitArray drop(src.getNumFaces());
  drop.SetAll();
  for (int f : faces) drop.Clear(f);
  out.DeleteFaceSet(drop);
  out.DeleteIsoVerts();
  out.DeleteIsoMapVerts();
  return out;
}

std::vector<int> FaceElements(const Mesh& mesh, int* count) {
  // One adjacency for the whole mesh: linear in its faces.
  const FaceElementList elements(mesh, AdjFaceList(mesh, AdjEdgeList(mesh)));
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
