/*
 * Converts between the host's Mesh and flat arrays that hold three floats per point and three
 * indices per triangle. Map channels and specified normals share one map of channels, the normals
 * under a key of their own outside the host's channel range. MeshToBTMesh refills the caller's
 * containers, BTMeshToMesh resizes the host mesh and then fills it, and BTMeshToMeshOffset shifts
 * a copy of the vertices before taking that same path.
 */
#include "scene/mesh_transfer.h"

#include <cstddef>

using Quarvex::QV_BT_FaceInfo;
using Quarvex::QV_BT_MapChannel;
using Quarvex::QV_BT_Mesh;
using Quarvex::QV_BT_MeshData;

namespace {

void AppendPoint(std::vector<float>& values, const Point3& p) {
  values.push_back(p.x);
  values.push_back(p.y);
  values.push_back(p.z);
}

// Inverse of AppendPoint: point i lies at elements 3i to 3i + 2, so point 2 is read from 6, 7 and
// 8. The index must be below a third of the array's size.
Point3 PointAt(const std::vector<float>& values, std::size_t i) {
  return Point3(values[3 * i], values[3 * i + 1], values[3 * i + 2]);
}

}  // namespace

void MeshToBTMesh(const Mesh& mesh, QV_BT_MeshData& geometry, std::vector<QV_BT_FaceInfo>& faceRecords,
                  std::map<int, QV_BT_MapChannel>& channels) {
  const int numVerts = mesh.getNumVerts();
  const int numFaces = mesh.getNumFaces();
  geometry.verts.clear();
  geometry.verts.reserve(3 * static_cast<std::size_t>(numVerts));
  for (int i = 0; i < numVerts; ++i) AppendPoint(geometry.verts, mesh.getVert(i));

  // Resizing without clearing is enough here, because the loop below overwrites every index and
  // every field it hands over.
  geometry.faces.resize(3 * static_cast<std::size_t>(numFaces));
  faceRecords.resize(static_cast<std::size_t>(numFaces));
  for (int f = 0; f < numFaces; ++f) {
    const Face& face = mesh.faces[f];
    for (int k = 0; k < 3; ++k) geometry.faces[3 * f + k] = static_cast<int>(face.v[k]);
    QV_BT_FaceInfo& rec = faceRecords[f];
    // The masked bit is stored as it is, so a visible edge is any non-zero value and not
    // necessarily 1. BTMeshToMesh therefore compares with 0.
    rec.edgeVisibility[0] = static_cast<int>(face.flags & EDGE_A);
    rec.edgeVisibility[1] = static_cast<int>(face.flags & EDGE_B);
    rec.edgeVisibility[2] = static_cast<int>(face.flags & EDGE_C);
    // The material id occupies the upper bits of the flag word; the shift drops the edge bits
    // beneath it.
    rec.materialId = static_cast<int>(face.flags >> FACE_MATID_SHIFT);
    rec.smoothingGroups = static_cast<int>(face.smGroup);
  }

  // The loops below append to whatever a channel holds, so channels from an earlier call have to
  // go first.
  channels.clear();
  for (int mp = 0; mp < MAX_MESHMAPS; ++mp) {
    if (!mesh.mapSupport(mp)) continue;
    const MeshMap& map = mesh.Map(mp);
    QV_BT_MapChannel& channel = channels[mp];
    channel.faces.reserve(3 * static_cast<std::size_t>(map.getNumFaces()));
    for (const TVFace& tf : map.tf)
      for (int k = 0; k < 3; ++k) channel.faces.push_back(static_cast<int>(tf.t[k]));
    channel.verts.reserve(3 * static_cast<std::size_t>(map.getNumVerts()));
    for (const UVVert& uv : map.tv) AppendPoint(channel.verts, uv);
  }

  const MeshNormalSpec* normals = mesh.GetSpecifiedNormals();
  // A normal set with another face count could not be matched to the triangles face by face, so it
  // is left out and no normals channel appears.
  if (normals && normals->GetNumFaces() > 0 && normals->GetNumFaces() == numFaces) {
    QV_BT_MapChannel& channel = channels[QV_BT_Mesh::kNormalsChannel];
    channel.faces.clear();
    channel.verts.clear();
    for (int i = 0; i < normals->GetNumNormals(); ++i) AppendPoint(channel.verts, normals->Normal(i));
    for (int f = 0; f < numFaces; ++f)
      for (int k = 0; k < 3; ++k) channel.faces.push_back(normals->Face(f).GetNormalID(k));
  }
}

void BTMeshToMesh(Mesh& mesh, const QV_BT_MeshData& geometry, const std::vector<QV_BT_FaceInfo>& faceRecords,
                  const std::map<int, QV_BT_MapChannel>& channels) {
  const int numVerts = geometry.vertexCount();
  const int numFaces = geometry.faceCount();
  // Old channels would otherwise keep their support with blank faces.
  for (int mp = 0; mp < MAX_MESHMAPS; ++mp)
    if (mesh.mapSupport(mp) && !channels.count(mp)) mesh.setMapSupport(mp, false);
  if (!channels.count(QV_BT_Mesh::kNormalsChannel)) mesh.ClearSpecifiedNormals();

  // Vertex and face storage must have its new size before the loops below write into it by index.
  mesh.setNumVerts(numVerts);
  mesh.setNumFaces(numFaces);
  for (int i = 0; i < numVerts; ++i) mesh.setVert(i, PointAt(geometry.verts, static_cast<std::size_t>(i)));
  for (int f = 0; f < numFaces; ++f) {
    Face& face = mesh.faces[f];
    face.setVerts(&geometry.faces[3 * static_cast<std::size_t>(f)]);
    // Records may be fewer than faces: with 10 faces and 8 records, faces 8 and 9 get their
    // corners but no edge flags, material id or smoothing groups from here.
    if (static_cast<std::size_t>(f) >= faceRecords.size()) continue;
    const QV_BT_FaceInfo& rec = faceRecords[f];
    face.setEdgeVisFlags(rec.edgeVisibility[0] != 0, rec.edgeVisibility[1] != 0, rec.edgeVisibility[2] != 0);
    face.setMatID(static_cast<MtlID>(rec.materialId));
    face.setSmGroup(static_cast<DWORD>(rec.smoothingGroups));
  }

  for (const auto& [key, channel] : channels) {
    // This also passes over the normals channel, whose key is -1; it is handled after the loop.
    if (key < 0 || key >= MAX_MESHMAPS) continue;
    mesh.setMapSupport(key, true);
    const int mapVerts = channel.vertexCount();
    const int mapFaces = channel.faceCount();
    mesh.setNumMapVerts(key, mapVerts);
    mesh.setNumMapFaces(key, mapFaces);
    // The pointers are fetched only after both counts are set, because resizing can move the
    // arrays.
    UVVert* tv = mesh.mapVerts(key);
    TVFace* tf = mesh.mapFaces(key);
    for (int i = 0; i < mapVerts; ++i) tv[i] = PointAt(channel.verts, static_cast<std::size_t>(i));
    for (int f = 0; f < mapFaces; ++f) {
      const int* idx = &channel.faces[3 * static_cast<std::size_t>(f)];
      tf[f].setTVerts(static_cast<DWORD>(idx[0]), static_cast<DWORD>(idx[1]), static_cast<DWORD>(idx[2]));
    }
  }

  const auto normalsIt = channels.find(QV_BT_Mesh::kNormalsChannel);
  if (normalsIt == channels.end()) return;
  // The mesh has to be given a normal set before one can be asked for and filled.
  mesh.SpecifyNormals();
  MeshNormalSpec* normals = mesh.GetSpecifiedNormals();
  if (!normals) return;
  const QV_BT_MapChannel& channel = normalsIt->second;
  // Allocation comes before the count that uses it. Passing false lets the old contents go, which
  // is fine as every normal id and normal is written below.
  normals->FAlloc(channel.faceCount(), false);
  normals->SetNumFaces(channel.faceCount());
  normals->NAlloc(channel.vertexCount(), false);
  normals->SetNumNormals(channel.vertexCount());
  for (int f = 0; f < channel.faceCount(); ++f)
    for (int k = 0; k < 3; ++k) normals->Face(f).SpecifyNormalID(k, channel.faces[3 * static_cast<std::size_t>(f) + k]);
  for (int i = 0; i < channel.vertexCount(); ++i) {
    normals->Normal(i) = PointAt(channel.verts, static_cast<std::size_t>(i));
    // An explicit normal is kept as given; otherwise the host would compute it anew from the faces
    // and smoothing groups.
    normals->SetNormalExplicit(i, true);
  }
}

// A vertex at x = 12 with an offset of 10 ends at x = 2. Only positions are shifted; the normals
// are directions, so they pass through unchanged along with the face records and map channels.
void BTMeshToMeshOffset(const QV_BT_Mesh& btMesh, Mesh& mesh, const Point3& offset) {
  QV_BT_MeshData moved = btMesh.geometry;
  // The bound asks for three whole floats, so the loop never reaches past the end, and an empty
  // array is passed over.
  for (std::size_t i = 0; i + 2 < moved.verts.size(); i += 3) {
    moved.verts[i] -= offset.x;
    moved.verts[i + 1] -= offset.y;
    moved.verts[i + 2] -= offset.z;
  }
  BTMeshToMesh(mesh, moved, btMesh.faceInfo, btMesh.channels);
}
