// QVMesh: the core library's triangle mesh.
//
// It holds the vertex, edge and face records, the channel maps, the derived
// structures the algorithms need and the built-parts word (`flags`), one bit
// per derived part. A clear bit means the part is absent or stale: its
// container may still hold old data, and its builder rebuilds it on demand.
// Every operation that changes vertices, faces or connectivity clears the
// bits of the parts it makes stale.
//
// The records and containers are public: mesh operations across the library
// read and write them directly. No accessor checks its indices.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "mesh/qvbbox.h"
#include "mesh/qvmap.h"
#include "mesh/qvrecords.h"
#include "mesh/triangle_index.h"
#include "mesh/vertex_index.h"

namespace Quarvex {

// Built-parts word.
inline constexpr int32_t kMeshVertIndex = 0x1;
inline constexpr int32_t kMeshFaces = 0x2;
inline constexpr int32_t kMeshEdges = 0x4;  // edges and per-vertex edge lists
inline constexpr int32_t kMeshPolygons = 0x8;
inline constexpr int32_t kMeshElements = 0x10;
inline constexpr int32_t kMeshBox = 0x20;
inline constexpr int32_t kMeshUVWMaps = 0x40;
inline constexpr int32_t kMeshVNormalMaps = 0x80;
inline constexpr int32_t kMeshVertFaces = 0x100;
inline constexpr int32_t kMeshTriIndex = 0x200;
inline constexpr int32_t kMeshColorMaps = 0x400;
inline constexpr int32_t kMeshAllParts = 0x7FF;

inline constexpr int32_t kPolygonSelected = 0x2;
inline constexpr int32_t kElementSelected = 0x1;

// Faces joined across invisible edges.
struct QVPolygon {
  std::vector<int> faces;
  int32_t element = -1;  // -1 until elements are built
  int32_t flags = 0;
};

// Polygons joined across shared edges: one connected part of the mesh.
struct QVMeshElement {
  std::vector<int> polygons;
  int32_t flags = 0;

  QVMeshElement() = default;
  QVMeshElement(const QVMeshElement& o) = default;
  QVMeshElement(QVMeshElement&&) noexcept = default;
  QVMeshElement& operator=(QVMeshElement&&) noexcept = default;
  // Copies the polygon list with a loop of its own (serial inside a parallel
  // copy of a whole mesh).
  QVMeshElement& operator=(const QVMeshElement& o);
};

class QVMesh {
public:
  using VertFaceList = std::vector<std::pair<int, int>>;  // (face, corner)

  std::vector<QVVertex> verts;
  std::vector<QVEdge> edges;
  std::vector<QVFace> faces;
  std::vector<QVPolygon> polygons;
  std::vector<QVMeshElement> elements;
  std::vector<std::vector<int>> vertEdges;
  std::vector<VertFaceList> vertFaces;
  std::map<int, QVMap<QVColor>> colorMaps;
  std::map<int, QVMap<QVPoint3>> uvwMaps;
  std::map<int, QVVNormalMap> vnormalMaps;
  QVBBox box;
  int32_t flags = 0;
  QVVertexIndex vertIndex;
  std::unique_ptr<QVTriangleIndex> triIndex;

  // An empty mesh with the given built-parts word.
  explicit QVMesh(int buildFlags = 0);
  // Copies every member; the copied triangle index refers to the new mesh.
  QVMesh(const QVMesh& o);
  // Takes everything; o is left empty with word 0.
  QVMesh(QVMesh&& o) noexcept;
  ~QVMesh();

  // Copies the parts whose bit is set in o and takes o's word. Parts whose bit
  // is clear in o keep their old contents here, marked stale by that word.
  QVMesh& operator=(const QVMesh& o);
  // The same selection of parts, taken instead of copied; o is left empty
  // with word 0.
  QVMesh& operator=(QVMesh&& o) noexcept;

  // Merges o behind this mesh's records. A part is merged when both meshes
  // have it (an empty mesh counts as having every part); vertex index,
  // triangle index and per-vertex face lists are left stale. Maps of a merged
  // family stay in step with the faces: a map that one mesh lacks gets
  // padding faces for that mesh's faces.
  QVMesh& append(const QVMesh& o);

  // With n > 0 appends n copies of f, with n < 0 removes the last -n faces;
  // returns the face count before the call. Every map of a family whose bit
  // is set grows or shrinks with the faces (new map faces are (0, 0, 0)).
  int addFaces(int n, const QVFace& f);
  void addFace(int v0, int v1, int v2, int smGroup);
  // Resize the arrays (emptied first unless keep); maps and word untouched.
  void setNumFaces(int n, bool keep);
  void setNumVerts(int n, bool keep);

  void clearEdges(bool updateFlags);
  void clearElements(bool updateFlags);
  void clearFaces(bool updateFlags);
  void clearMaps(bool updateFlags);
  void clearPolygons(bool updateFlags);
  void clearVertFaces(bool updateFlags);
  void clearVerts();
  void clearBBox(bool updateFlags);
  void clearVNormals(bool updateFlags);

  QVVertex* getVert(int i) { return &verts[i]; }
  const QVVertex* getVert(int i) const { return &verts[i]; }
  QVFace* getFace(int i) { return &faces[i]; }
  const QVFace* getFace(int i) const { return &faces[i]; }
  int getNumVerts() const { return static_cast<int>(verts.size()); }
  int getNumFaces() const { return static_cast<int>(faces.size()); }
  VertFaceList& getVertFaces(int v) { return vertFaces[v]; }
  const VertFaceList& getVertFaces(int v) const { return vertFaces[v]; }
  std::map<int, QVMap<QVPoint3>>& getUVWMaps() { return uvwMaps; }
  const std::map<int, QVMap<QVPoint3>>& getUVWMaps() const { return uvwMaps; }
  std::map<int, QVVNormalMap>& getVNormalMaps() { return vnormalMaps; }
  const std::map<int, QVVNormalMap>& getVNormalMaps() const { return vnormalMaps; }
  // The texture map of a channel; an empty unnamed map is inserted when the
  // channel has none.
  QVMap<QVPoint3>& getUVWMap(int channel) { return uvwMaps[channel]; }
  // Bit 0x40 of the word it is given.
  bool isUVWMapped(int word) const { return (word & kMeshUVWMaps) != 0; }
  void setUVWMapped() { flags |= kMeshUVWMaps; }

private:
  // Copies the parts selected by `parts` from o (the copy constructor selects
  // all of them, the copy assignment o's word).
  void copyParts(const QVMesh& o, int32_t parts);
  // Leaves the mesh empty with word 0.
  void reset() noexcept;
};

}  // namespace Quarvex
