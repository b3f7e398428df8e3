#pragma once
// Moves a host mesh into the simulation's mesh form and back, keeping what
// the simulation carries through: positions, triangles, per-face edge
// visibility, material id and smoothing mask, map channels 0 to 99 and the
// specified normals (channel -1).
#include <map>
#include <vector>

#include "host/mesh.h"
#include "simulation/mesh_record.h"

// Overwrites the three parts from mesh. Specified normals are taken only
// when they cover exactly the mesh's faces.
void MeshToBTMesh(const Mesh& mesh, Quarvex::QV_BT_MeshData& geometry,
                  std::vector<Quarvex::QV_BT_FaceInfo>& faceRecords,
                  std::map<int, Quarvex::QV_BT_MapChannel>& channels);

// Replaces mesh by the three parts. Channels and specified normals the parts
// do not hold are dropped from mesh, so none is left out of step with the new faces.
void BTMeshToMesh(Mesh& mesh, const Quarvex::QV_BT_MeshData& geometry,
                  const std::vector<Quarvex::QV_BT_FaceInfo>& faceRecords,
                  const std::map<int, Quarvex::QV_BT_MapChannel>& channels);

// BTMeshToMesh of btMesh with offset subtracted from every vertex (btMesh
// itself is not changed): puts a piece's centre at its object's origin.
void BTMeshToMeshOffset(const Quarvex::QV_BT_Mesh& btMesh, Mesh& mesh, const Point3& offset);
