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

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include <boost/dynamic_bitset.hpp>

#include "math/qvbbox.h"
#include "mesh/grow_array.h"
#include "mesh/qvmap.h"
#include "mesh/qvrecords.h"
#include "mesh/triangle_index.h"
#include "mesh/vertex_index.h"

class Mesh;

namespace Quarvex {

class KDTreeTrianglesIndex;
class QVCap;
struct QVCapPlane;
struct QVCapPolygon;
struct QVCapUV;
struct QVPolygon2DPoint;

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

// How removeRedundantVerts tells faces apart, so the mesh needs no knowledge
// of what callers store on faces: key is shared by the faces that stem from
// one input face (negative for faces a cut or cap made), sameAttributes says
// whether two faces may merge, copyData gives a new face the data of the face
// it replaces.
class QVFaceKinship {
public:
  virtual ~QVFaceKinship() = default;
  virtual int key(const QVFace& f) const = 0;
  virtual bool sameAttributes(const QVFace& a, const QVFace& b) const = 0;
  virtual void copyData(const QVFace& from, QVFace& to) const = 0;
};

// Kinship by smoothing group; new faces get no face data.
class QVSmGroupKinship final : public QVFaceKinship {
public:
  int key(const QVFace& f) const override { return f.smGroup; }
  bool sameAttributes(const QVFace& a, const QVFace& b) const override;
  void copyData(const QVFace&, QVFace&) const override {}
};

class QVMesh {
public:
  using VertFaceList = std::vector<std::pair<int, int>>;  // (face, corner)

  std::vector<QVVertex> verts;
  GrowArray<QVEdge> edges;
  GrowArray<QVFace> faces;
  std::vector<QVPolygon> polygons;
  std::vector<QVMeshElement> elements;
  GrowArray<std::vector<int>> vertEdges;
  GrowArray<VertFaceList> vertFaces;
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

  // Conversion from and to the host mesh.
  //
  // Converts a host mesh. buildFlags names the parts to take or build, as
  // bits of the built-parts word; a part's bit is set only when it was made.
  // Host faces with two equal corners (or a corner outside the vertex array)
  // are dropped and the channels follow. With 0x80 the host mesh is given
  // specified normals.
  QVMesh(::Mesh& mesh, int buildFlags);
  // Writes the mesh into a host mesh; false (nothing changed) without faces.
  // Deleted faces and vertices are left out. May add selection flags to this
  // mesh's polygons and faces (elementSel, polygonSel); useEdges takes edge
  // visibility and selection from the edge records when they are built.
  bool toMesh(::Mesh& mesh, bool elementSel, bool polygonSel, bool useEdges);

  // Derived parts. Each builder does nothing when its bit is set, unless
  // forced; builders of polygons and elements build what they stand on.
  void buildBBox(bool force);
  // Edges, the faces' side edges and mirror bits, per-vertex edge lists. A
  // third face on an edge gets -1 on that side; with repair it gets vertices
  // of its own there instead, so every live face ends with three edges.
  void buildEdges(bool force, bool repair);
  // The two ways buildEdges takes, by the number of faces; both give the
  // same edges in the same order. Public for the tests that compare them.
  static constexpr int kSortedEdgeBuildFaces = 1 << 16;
  // From this many faces the subdivision and the conversion of a host mesh
  // build their edges sorted when their loops can run on all workers.
  static constexpr int kParallelSortedEdgeFaces = 1 << 12;
  void buildEdgesInFaceOrder(bool repair);
  // Without vertLists the per-vertex edge lists are left empty (stale by
  // their size) unless a repair needs them: for a caller that only reads
  // the edges and the faces' sides.
  void buildEdgesSorted(bool repair, bool vertLists = true);
  // buildEdgesSorted and buildVertFaces in one, on the corners of each
  // vertex gathered once; the same edges, lists and face sides. The face
  // lists count as built unless the repair added vertices.
  void buildEdgesWithVertFaces(bool repair);
  // Faces joined across invisible edges; clears the elements' bit.
  void buildPolygons(bool force);
  // Polygons joined across shared edges.
  void buildElements(bool force);
  void buildVertFaces(bool force);
  void buildTriangleIndex(bool force);
  // The triangle index as the library's kd-tree, or null.
  KDTreeTrianglesIndex* kdTriangleIndex() const;

  // Deleting and compacting. All removals keep the order of what stays.
  //
  // Removes the selected faces; with freedVerts, reports the vertices that
  // only removed faces used. The map families named by keepMask (and valid)
  // stay in step; the others lose their bit.
  void deleteFaces(const boost::dynamic_bitset<>& faceSet, boost::dynamic_bitset<>* freedVerts,
                   unsigned keepMask);
  // Becomes what a copy of o is after deleteFaces(faceSet, nullptr,
  // keepMask), copying only the faces (and map faces) that stay.
  void assignWithoutFaces(const QVMesh& o, const boost::dynamic_bitset<>& faceSet, unsigned keepMask);
  // Removes the selected vertices and renumbers the corners. Throws
  // std::invalid_argument (changing nothing) when a live face uses one.
  void deleteVerts(const boost::dynamic_bitset<>& vertSet);
  // Removes faces flagged deleted and vertices flagged deleted, renumbering
  // corners and keeping valid maps in step; true when vertices went. Throws
  // std::invalid_argument (changing nothing) when a live face uses a deleted
  // vertex.
  bool purgeDeleted();
  // Raw compactions: indices into the compacted array are left to the caller.
  bool removeDeletedFaces();
  bool removeFlaggedVerts(int mask);
  // Drops map faces whose first corner is negative, in every valid map.
  void removeMarkedMapFaces();

  // Welding, tessellation and face queries.
  //
  // Merges selected vertices closer than dist into the first vertex of each
  // group (at the group's mean); removes merged vertices and collapsed faces.
  // True when a group was recorded, a group of one included.
  bool weldVerts(const boost::dynamic_bitset<>& vertSet, float dist);
  // As weldVerts, but merged vertices stay in place flagged deleted and are
  // added to removed; corners point at the survivors.
  bool weldVertsInPlace(const boost::dynamic_bitset<>& vertSet, float dist, boost::dynamic_bitset<>& removed);
  // Splits the faces of the set into four at their edge midpoints and their
  // neighbours into two, three or four; true when faces were added.
  bool tessellateFaces(boost::dynamic_bitset<> faceSet);
  bool flagIsolatedVerts(int flag);
  bool flagDegenerateFaces(int flag, float minArea);
  float getFaceArea(const QVFace& f) const;
  float getFaceArea(int face) const { return getFaceArea(faces[face]); }
  // n = unit normal; false (n the raw cross product) when not longer than eps.
  bool getFaceNormal(const QVFace& f, float eps, Point3& n) const;
  bool getFaceNormal(int face, float eps, Point3& n) const { return getFaceNormal(faces[face], eps, n); }
  boost::dynamic_bitset<> getFaceSel() const;
  boost::dynamic_bitset<> getVertSel() const;
  void setVertSel(const boost::dynamic_bitset<>& sel);
  void setAllEdgesSel(bool on);
  void setAllVertsSel(bool on);
  bool createFaceData();
  void setVert(int i, const Point3& p);
  // Marks map face `face` of every valid map for removeMarkedMapFaces.
  void markMapFaces(int face);

  // Removes vertices that add nothing to the shape after a cut (the middle of
  // a straight edge, a point inside a flat patch of one input face) and
  // re-triangulates around them. Needs the per-vertex face lists. Removed
  // vertices get 0x10, removed faces 0x4; new faces are appended. Never opens
  // a hole: a vertex whose surroundings cannot be closed again stays.
  // kin tells faces of one input face apart from others: without all, faces
  // merge only when kin finds their attributes the same, and a vertex where
  // three keys meet stays.
  void removeRedundantVerts(int first, float lenTol, float planeTol, bool all, const QVFaceKinship& kin);
  // The same by smoothing group (bySmGroup) or by the fracture's face data,
  // whose key is the source face (QVShatterFaceKinship).
  void removeRedundantVerts(int first, float lenTol, float planeTol, bool all, bool bySmGroup);

  // Ray queries. They need the triangle index and the box (bits 0x200 and
  // 0x20) and throw std::logic_error when either is not built; they build
  // nothing, so parallel workers can share one mesh.
  //
  // Appends the faces of every leaf the ray may reach (a superset of the hit
  // faces); true when faces is not empty afterwards.
  bool getRayCandidates(const QVRay& ray, float tol, std::vector<int>& faceList) const;
  // Merges the (face, t) hits into the ascending list hits; a hit within
  // mergeDist of a listed one replaces it. True when hits is not empty.
  bool intersectRay(const QVRay& ray, std::list<std::pair<int, float>>& hits, float mergeDist,
                    bool cullBack) const;
  // The size of the list intersectRay makes from an empty one, without
  // the list.
  int countRayHits(const QVRay& ray, float mergeDist, bool cullBack) const;
  // The t of that list's first entry; false (t untouched) when it is empty.
  bool firstRayHit(const QVRay& ray, float mergeDist, bool cullBack, float& t) const;
  // True when some face is hit within tol (barycentric slack).
  bool hitsRay(const QVRay& ray, float tol, bool cullBack) const;
  // Appends, in ascending order, the live faces whose bounding box meets box.
  // Walks the triangle index when it is built and current, else every face;
  // only reads the mesh.
  void facesInBox(const QVBBox& box, std::vector<int>& out) const;
  // Marks the vertices and edges of open borders; true when there are none.
  // Needs the edges (bit 0x4); throws std::logic_error without them.
  bool isClosed(boost::dynamic_bitset<>& openVerts, boost::dynamic_bitset<>& openEdges, bool stopAtFirst) const;

  // Plane slicing: cuts by the plane n . p = d and discards the negative side
  // (d - n . p > tolerance). Cut faces and negative vertices are only marked
  // (face 0x4, vertex 0x10); pieces and new vertices (0xC0, on the plane) are
  // appended. Needs current edges. addedFaces gets the number of pieces (not
  // written for a mesh without faces). True when an edge crossed the plane or
  // a live face was discarded.
  // place, when given, says where the vertex made on a crossing edge goes:
  // it gets the edge's index (its faces and vertices still as before the
  // cut) and the point interpolated along it, and returns the position.
  // Called in edge order on the calling thread.
  bool sliceSimpleRemove(const QVPoint3& normal, float offset, float tolerance, int& addedFaces,
                         bool cutEdgesVisible, const std::function<Point3(int, const Point3&)>* place = nullptr);

  // Capping. Both close openings (runs of open border edges) with faces that
  // use the border vertices only, and need current edges and vertex edge
  // lists. Each returns true only when at least one opening was found and
  // every opening found was covered completely; a cap left partial (its
  // triangulation stalled, or a hole could not be bridged) makes it false,
  // while the faces of the caps that were built stay in the mesh.
  //
  // capSlicePlane closes what one cut left on the plane n . p = d (n unit):
  // the border edges whose vertices carry a bit of vertMask (when nonzero)
  // and whose flags share a bit with edgeMask (when nonzero). With
  // updateFlags false the built-parts word is left as it is, and every
  // channel map whose bit is set gets map faces for the cap faces.
  bool capSlicePlane(const Point3& n, float d, float tolLen, float tolAngle, bool addEdges, bool addUVWs,
                     bool addNormals, int faceFlags, int edgeMask, int vertMask, bool updateFlags,
                     bool keepColors);
  // capHoles closes every open border; keepFlags & the word says which parts
  // are maintained (0x4 edges, 0x8 polygons, 0x10 elements, 0x40 UVW maps,
  // 0x80 normals, 0x400 colours); the others among them are cleared when a
  // cap is built.
  bool capHoles(unsigned keepFlags, int faceFlags, int edgeMask, float tolLen, float tolAngle, bool mergePlanes);

  // Stages of capping. collectPlaneLoops is true when it made polygons and
  // every border chain it found closed into a loop.
  bool collectPlaneLoops(const Point3& n, float d, float tolLen, QVCap& cap, int edgeMask, int vertMask);
  bool collectBorderLoops(std::list<QVCapPlane>& planes, int edgeMask, float tol, bool mergePlanes);
  // Triangulates one outer loop with its holes; n is negated when matchBorder
  // reverses the polygon. firstFace gets the first appended face or -1. True
  // when the polygon was covered completely.
  bool buildCapPolygons(Point3& n, const QVCapPolygon& polygon, int& firstFace, bool outerOnly, bool matchBorder,
                        float tolLen, float tolAngle, std::map<int, QVCapUV>* uv);
  // Ear clipping of a 2D polygon whose corners name mesh vertices; appends
  // the triangles as faces and returns the first one, or -1 when no face was
  // appended. Without keepPartial a triangulation that stalls appends
  // nothing. finished, when given, tells whether the polygon was used up.
  int triangulatePolygon(std::vector<QVPolygon2DPoint>& polygon, float tolAngle, float tolLen, int keepPartial,
                         bool* finished = nullptr);
  // Appends one face per triple that names three different vertices; returns
  // the face count before the call, or -1 when nothing was appended.
  int addCapFaces(const std::vector<std::array<int, 3>>& triangles);

private:
  // The first edge in a's edge list that joins a and b (either way), or -1.
  int findEdge(int a, int b) const;
  // Appends an open edge (a, b) on side `side` of `face` to both vertex lists.
  int addEdge(int a, int b, int face, int side, int32_t edgeFlags);
  int duplicateVert(int v);
  void repairFace(int d);
  void finishEdges(const boost::dynamic_bitset<uint32_t>& toRepair);
  boost::dynamic_bitset<uint32_t> edgesFromSideRoles(std::span<const unsigned char> role,
                                                     std::span<const uint32_t> first, bool repair);
  // removeDeletedFaces, with the maps of the given families following.
  void removeDeletedFacesInStep(int32_t families);
  // dropped: which host faces the mesh left out (empty when none).
  void importNormals(::Mesh& mesh, std::span<const char> dropped);
  std::vector<std::vector<int>> findWeldGroups(const boost::dynamic_bitset<>& vertSet, float dist,
                                               const boost::dynamic_bitset<>* removed);
  void mergeWeldGroups(const std::vector<std::vector<int>>& groups);
  void requireRayParts(const char* op) const;
  // Copies the parts selected by `parts` from o (the copy constructor selects
  // all of them, the copy assignment o's word).
  void copyParts(const QVMesh& o, int32_t parts);
  // Leaves the mesh empty with word 0.
  void reset() noexcept;
  struct CapFinish;
  void finishCapFaces(int first, const Point3& n, std::map<int, QVCapUV>& uv, const CapFinish& how);
  void addCapFaceEdges(int face);
};

}  // namespace Quarvex
