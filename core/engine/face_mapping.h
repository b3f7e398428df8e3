// Where every face of a fracture result came from, and its texture
// coordinates rebuilt from the input's: pieces of cut faces interpolate the
// input face's coordinates through barycentric weights, unchanged faces copy
// them, and inner faces are box-mapped through the mapping gizmo.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "mesh/shatter_face_data.h"
#include "host/geom.h"
#include "mesh/map_gizmo.h"
#include "base/parallel.h"
#include "mesh/qvmap.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// One map per result vertex: original face index -> the vertex's barycentric
// coordinates in that input face.
using BaryTable = std::vector<std::map<int, Point3>>;

// Original face index of a result face (-1 without shatter data). A face
// without a data map is given an empty one.
int originalFaceOf(QVFace& f);
// The input face a result face stems from: its shatter data's original face,
// or, fromFaceRecord, the input numbering kept in its smoothing-group field.
inline int sourceFaceOf(QVFace& f, bool fromFaceRecord) { return fromFaceRecord ? f.smGroup : originalFaceOf(f); }

// Fills table (sized to result's vertex count beforehand) for the faces of the
// range. Shared vertices are written by several faces, so drivers run it once
// over all faces on the calling thread.
struct BaryCoordsBody {
  QVMesh* result;
  const QVMesh* input;
  BaryTable* table;
  bool fromFaceRecord = false;
  void operator()(const QVRange& r) const;
};

// The same table as one BaryCoordsBody pass over all faces, built in
// parallel: each vertex fills its own map from the faces around it.
void fillBaryTable(QVMesh& result, const QVMesh& input, BaryTable& table, bool fromFaceRecord = false);

// Rebuilds every texture channel of result from input; nothing when result is
// already mapped or input is not. Afterwards result is marked mapped.
void applyUVWMapping(const QVMesh& input, QVMesh& result, const QVMapGizmo& gizmo, const BaryTable& table,
                     bool fromFaceRecord = false);

// Box-maps every face of mesh whose flags share a bit with mask, writing the
// face's own three values 3i..3i+2 of map.
void boxMapFaces(QVMesh& mesh, QVMap<QVPoint3>& map, const QVMapGizmo& gizmo, std::uint32_t mask);

// Material id of every inner face = materialId (taken to 16 bits).
void setInnerMaterial(int materialId, QVMesh& mesh);

// Copies the face's shatter data into out when the map holds one.
bool faceDataGet(const QVFaceDataMap& map, QVShatterFaceData& out);
// Stores value as the face's shatter data (overwriting one in place).
void faceDataSet(QVFaceDataMap& map, QVShatterFaceData value);

// Every index of t is one of f's corners.
inline bool sameCorners(const QVTriple& t, const QVFace& f) {
  auto corner = [&f](std::int32_t v) { return v == f.v[0] || v == f.v[1] || v == f.v[2]; };
  return corner(t[0]) && corner(t[1]) && corner(t[2]);
}

}  // namespace Quarvex::Shatter
