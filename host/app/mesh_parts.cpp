/*
 * Copies chosen faces into a mesh of their own, labels connected groups of faces, and appends one
 * mesh to another under a transform. Vertices, map vertices and specified normals are separate
 * index spaces, so each is renumbered on its own: extraction packs the used entries through a
 * fresh Remap per space, while appending shifts incoming indices by the count already in the
 * target. Extraction carries over each supported map channel, but appending handles channel 1
 * alone. Face indices are used unchecked, so callers must pass valid ones.
 */
#include "mesh_parts.h"

#include <numeric>

namespace qvhost {
namespace {

// Numbers old indices densely in order of first use; -1 in to_new marks one not yet met. Map(7),
// Map(2), Map(7) return 0, 1, 0 and leave to_old as {7, 2}, which then serves as the copy list for
// the data.
struct Remap {
  std::vector<int> to_new;
  std::vector<int> to_old;
  int Map(int old) {
    if (to_new[static_cast<size_t>(old)] < 0) {
      to_new[static_cast<size_t>(old)] = static_cast<int>(to_old.size());
      to_old.push_back(old);
    }
    return to_new[static_cast<size_t>(old)];
  }
  explicit Remap(int n) : to_new(static_cast<size_t>(n), -1) {}
};

// Finds the representative of i's group in a union-find forest, where a root is its own parent.
int find_root(std::vector<int>& parent, int i) {
  while (parent[static_cast<size_t>(i)] != i) {
    // Hooks i to its grandparent while walking, so later lookups take shorter paths; for a child
    // of the root this changes nothing.
    parent[static_cast<size_t>(i)] = parent[static_cast<size_t>(parent[static_cast<size_t>(i)])];
    i = parent[static_cast<size_t>(i)];
  }
  return i;
}

}  // namespace

// Output faces follow the order of the list, and a face listed twice appears twice, sharing its
// vertices. An empty list gives a mesh without faces or vertices.
Mesh ExtractFaces(const Mesh& src, const std::vector<int>& faces) {
  Mesh out;
  Remap verts(src.getNumVerts());
  out.setNumFaces(static_cast<int>(faces.size()));
  for (size_t i = 0; i < faces.size(); ++i) {
    // The whole face is copied and only its corners are rewritten, so whatever else Face holds
    // comes along.
    Face f = src.faces[static_cast<size_t>(faces[i])];
    for (int c = 0; c < 3; ++c) f.v[c] = static_cast<DWORD>(verts.Map(static_cast<int>(f.v[c])));
    out.faces[i] = f;
  }
  // The vertex count is known only once every face has been mapped, so sizing and copying wait
  // until here.
  out.setNumVerts(static_cast<int>(verts.to_old.size()));
  for (size_t i = 0; i < verts.to_old.size(); ++i) out.verts[i] = src.verts[static_cast<size_t>(verts.to_old[i])];

  out.setNumMaps(src.getNumMaps());
  for (int mp = 0; mp < src.getNumMaps(); ++mp) {
    if (!src.mapSupport(mp)) continue;
    const MeshMap& from = src.Map(mp);
    out.setMapSupport(mp, true);
    MeshMap& to = out.Map(mp);
    // Map faces index the channel's own vertices, so the mesh vertex numbering cannot be reused.
    Remap tv(from.getNumVerts());
    to.setNumFaces(static_cast<int>(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) {
      const TVFace& tf = from.tf[static_cast<size_t>(faces[i])];
      to.tf[i] = TVFace(static_cast<DWORD>(tv.Map(static_cast<int>(tf.t[0]))),
                        static_cast<DWORD>(tv.Map(static_cast<int>(tf.t[1]))),
                        static_cast<DWORD>(tv.Map(static_cast<int>(tf.t[2]))));
    }
    to.setNumVerts(static_cast<int>(tv.to_old.size()));
    for (size_t i = 0; i < tv.to_old.size(); ++i) to.tv[i] = from.tv[static_cast<size_t>(tv.to_old[i])];
  }

  if (const MeshNormalSpec* spec = src.GetSpecifiedNormals()) {
    out.SpecifyNormals();
    MeshNormalSpec* to = out.GetSpecifiedNormals();
    Remap normals(spec->GetNumNormals());
    to->SetNumFaces(static_cast<int>(faces.size()));
    for (size_t i = 0; i < faces.size(); ++i) {
      const MeshNormalFace& from = spec->Face(faces[i]);
      MeshNormalFace& f = to->Face(static_cast<int>(i));
      // Corners with a negative normal ID are skipped below and stay as Clear leaves them; passing
      // such an ID to Map would index out of range.
      f.Clear();
      for (int c = 0; c < 3; ++c)
        if (from.GetNormalID(c) >= 0) f.SetNormalID(c, normals.Map(from.GetNormalID(c)));
      f.SetSpecifiedBits(from.GetSpecifiedBits());
    }
    to->SetNumNormals(static_cast<int>(normals.to_old.size()));
    for (size_t i = 0; i < normals.to_old.size(); ++i) {
      to->Normal(static_cast<int>(i)) = spec->Normal(normals.to_old[i]);
      to->SetNormalExplicit(static_cast<int>(i), spec->GetNormalExplicit(normals.to_old[i]));
    }
  }
  return out;
}

// Faces belong to one element when a chain of shared vertex indices links them; vertices that
// merely coincide in position do not join. Elements are numbered from 0 in order of their first
// face: faces (0,1,2), (3,4,5), (2,6,7) give 0, 1, 0 and a count of 2. A null count is allowed.
std::vector<int> FaceElements(const Mesh& mesh, int* count) {
  std::vector<int> parent(static_cast<size_t>(mesh.getNumVerts()));
  std::iota(parent.begin(), parent.end(), 0);
  for (const Face& f : mesh.faces) {
    const int a = find_root(parent, static_cast<int>(f.v[0]));
    for (int c = 1; c < 3; ++c) {
      const int b = find_root(parent, static_cast<int>(f.v[c]));
      // The other root goes under a, so a remains a root and needs no new lookup for the third
      // corner.
      if (a != b) parent[static_cast<size_t>(b)] = a;
    }
  }
  std::vector<int> element_of_root(parent.size(), -1);
  std::vector<int> out(mesh.faces.size());
  int next = 0;
  for (size_t i = 0; i < mesh.faces.size(); ++i) {
    int& e = element_of_root[static_cast<size_t>(find_root(parent, static_cast<int>(mesh.faces[i].v[0])))];
    if (e < 0) e = next++;
    out[i] = e;
  }
  if (count) *count = next;
  return out;
}

// The old counts v0, f0 and n0 must be taken before anything grows, as they are the offsets for
// the incoming indices: with 8 vertices in dst, a source face (0,1,2) becomes (8,9,10). src must
// be a different mesh from dst, because its counts are read again after dst has grown.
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
      dst.setMapSupport(1, true);  // earlier faces get map faces onto vertex 0
      dst.Map(1).setNumVerts(1);
    }
    MeshMap& to = dst.Map(1);
    // When the channel was just turned on, base is 1, so vertex 0 stays reserved for the earlier
    // faces and an incoming map face (0,1,2) becomes (1,2,3).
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
      // Without source mapping, the new faces still need valid map indices, so all their corners
      // use map vertex 0.
      for (int i = 0; i < src.getNumFaces(); ++i) to.tf[static_cast<size_t>(f0 + i)] = TVFace(0, 0, 0);
    }
  }

  if (src_spec || dst.GetSpecifiedNormals()) {
    if (!dst.GetSpecifiedNormals()) dst.SpecifyNormals();
    MeshNormalSpec* to = dst.GetSpecifiedNormals();
    to->SetNumFaces(f0 + src.getNumFaces());
    for (int i = 0; i < src.getNumFaces(); ++i) {
      MeshNormalFace& f = to->Face(f0 + i);
      f.Clear();
      // A source without specified normals still gets its normal faces, left cleared, to keep the
      // face counts equal.
      if (!src_spec) continue;
      const MeshNormalFace& from = src_spec->Face(i);
      for (int c = 0; c < 3; ++c)
        if (from.GetNormalID(c) >= 0) f.SetNormalID(c, from.GetNormalID(c) + n0);
      f.SetSpecifiedBits(from.GetSpecifiedBits());
    }
    if (src_spec) {
      to->SetNumNormals(n0 + src_spec->GetNumNormals());
      for (int i = 0; i < src_spec->GetNumNormals(); ++i) {
        // Normals are directions, so they are transformed as vectors, without the translation, and
        // brought back to unit length in case tm scales.
        to->Normal(n0 + i) = tm.VectorTransform(src_spec->Normal(i)).Normalize();
        to->SetNormalExplicit(n0 + i, src_spec->GetNormalExplicit(i));
      }
    }
  }
}

}  // namespace qvhost
