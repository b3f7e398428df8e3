#pragma once
// The host's polygon mesh: vertices, edges and faces of any degree, each
// with a flag word (MN_SEL, MN_DEAD and user bits), and the operations the
// plug-ins use: conversion from and to triangle meshes (selections carried),
// face centres and normals, flagged-face deletion, collapsing dead
// structures, border-vertex welding and rebuilding the edge list.
//
// Edges: v1 runs to v2 in face f1; f2 is the face across, -1 on an open
// (border) edge. Two faces share an edge only when they run along it in
// opposite directions; a third face along the same pair of vertices gets an
// edge of its own.
#include <array>
#include <vector>

#include "host/geom.h"
#include "host/mesh.h"
#include "host/tab.h"

inline constexpr DWORD MN_SEL = 0x00000001;
inline constexpr DWORD MN_DEAD = 0x00000002;
inline constexpr DWORD MN_TARG = 0x00000004;
// Bits the host leaves to plug-ins.
inline constexpr DWORD MN_USER = 0x01000000;

// Selection levels of MNMesh::GetBorder.
inline constexpr int MNM_SL_OBJECT = 0;
inline constexpr int MNM_SL_VERTEX = 1;
inline constexpr int MNM_SL_EDGE = 2;
inline constexpr int MNM_SL_FACE = 3;

class MNFlagged {
 public:
  DWORD ExportFlags() const { return flags; }
  bool GetFlag(DWORD f) const { return (flags & f) != 0; }
  void SetFlag(DWORD f, bool on = true) {
    if (on) flags |= f; else flags &= ~f;
  }
  void ClearFlag(DWORD f) { flags &= ~f; }
  DWORD flags = 0;
};

class MNVert : public MNFlagged {
 public:
  Point3 p;
};

class MNEdge : public MNFlagged {
 public:
  int v1 = -1, v2 = -1;
  int f1 = -1, f2 = -1;
  int OtherVert(int v) const { return v == v1 ? v2 : v1; }
  int OtherFace(int f) const { return f == f1 ? f2 : f1; }
};

// Map corners of one face in one map channel.
class MNMapFace {
 public:
  std::vector<int> tv;
};

class MNFace : public MNFlagged {
 public:
  int deg = 0;
  std::vector<int> vtx;      // corners, deg of them
  std::vector<int> edg;      // edg[k] joins vtx[k] and vtx[(k + 1) % deg]
  std::vector<bool> visedg;  // visibility of side k
  DWORD smGroup = 0;
  MtlID material = 0;
  // The side of edge e in this face, or -1.
  int EdgeIndex(int e) const;
  int VertIndex(int v) const;
};

// One map channel: its vertices and one map face per mesh face.
class MNMap {
 public:
  bool used = false;
  std::vector<UVVert> tv;
  std::vector<MNMapFace> f;
};

// The open borders of a polygon mesh: loops of edge indices, each edge of
// a loop running on (v2) to the start (v1) of the next, the last back to
// the first; and per loop whether it is targeted (GetBorder).
class MNMeshBorder {
 public:
  int Num() const { return static_cast<int>(loops_.size()); }
  Tab<int>* Loop(int i) { return &loops_[static_cast<std::size_t>(i)]; }
  bool LoopTarg(int i) const { return targ_[static_cast<std::size_t>(i)]; }
  void Clear() {
    loops_.clear();
    targ_.clear();
  }

 private:
  friend class MNMesh;
  std::vector<Tab<int>> loops_;
  std::vector<bool> targ_;
};

class MNMesh {
 public:
  MNMesh() = default;
  explicit MNMesh(const Mesh& from) { SetFromTri(from); }

  int numv = 0, nume = 0, numf = 0;
  MNVert* V(int i) { return &v_[static_cast<std::size_t>(i)]; }
  MNEdge* E(int i) { return &e_[static_cast<std::size_t>(i)]; }
  MNFace* F(int i) { return &f_[static_cast<std::size_t>(i)]; }
  const MNVert* V(int i) const { return &v_[static_cast<std::size_t>(i)]; }
  const MNEdge* E(int i) const { return &e_[static_cast<std::size_t>(i)]; }
  const MNFace* F(int i) const { return &f_[static_cast<std::size_t>(i)]; }
  Point3& P(int i) { return v_[static_cast<std::size_t>(i)].p; }

  // Replaces the mesh by the triangles of from, with its selections (an
  // edge is selected when a side of it is), smoothing groups, material
  // ids, edge visibility and map channels.
  void SetFromTri(const Mesh& from);
  // The live faces as triangles (fans from each face's first corner; the
  // diagonals hidden), with the vertex, edge and face selections from
  // MN_SEL. Dead vertices and faces are left out.
  void OutToTri(Mesh& out) const;

  void ClearVFlags(DWORD fl);
  void ClearEFlags(DWORD fl);
  void ClearFFlags(DWORD fl);

  // Average of the face's corners.
  void ComputeCenter(int ff, Point3& ctr) const;
  // Sum of the face's fan cross products: twice the area for a triangle,
  // unit length with nrmlz (zero for a face of no area).
  Point3 GetFaceNormal(int ff, bool nrmlz = false) const;

  // Kills the faces carrying any of deathflags, the edges left with no
  // face and the vertices left with no edge; an edge that keeps one face
  // turns to run along it. New border vertices get nvCopyFlags from
  // nothing (kept for the host's signature). True when a face died.
  bool DeleteFlaggedFaces(DWORD deathflags, DWORD nvCopyFlags = 0);
  // Removes dead vertices, edges and faces, renumbering what stays.
  void CollapseDeadStructs();
  // Zips open borders: two open edges whose ends carry flag and lie within
  // thresh of the other's opposite ends (running against each other) become
  // one edge of two faces, and their ends weld, each group of welded
  // vertices at its mean. Where several open edges could pair, those whose
  // neighbouring border edges pair too go first (the same opening, where
  // several pieces meet along one edge); a pair that would join the two ends
  // of an edge is not made. Vertices are never welded without an edge pair.
  // Flags of welded vertices and edges are combined. True when anything was
  // welded.
  bool WeldBorderVerts(float thresh, DWORD flag = MN_SEL);

  // Fills brd with the loops of open edges, found in edge order; at a
  // vertex where two loops touch, a walk takes the open edge of lowest index
  // leaving it. A loop is targeted when, at selLevel, one of its vertices
  // (MNM_SL_VERTEX), edges (MNM_SL_EDGE) or faces (MNM_SL_FACE) carries
  // targetFlag; at MNM_SL_OBJECT every loop is.
  void GetBorder(MNMeshBorder& brd, int selLevel = MNM_SL_OBJECT, DWORD targetFlag = MN_SEL);
  // Kills vertex vid and merges the faces around it into one face without
  // it (their material, smoothing and map channels kept; the first face's
  // material and smoothing). On the border the two open edges at vid become
  // one from its neighbour before to the one after. False, and nothing
  // changed, when vid is dead, or its faces do not make one fan (a pinch,
  // or the merged face would be degenerate or double an existing edge).
  // Faces of more than three corners go out to triangles by ear clipping
  // where a fan from their first corner would fold.
  bool RemoveVertex(int vid);

  // The edge list follows the faces only after FillInMesh.
  void InvalidateTopoCache(bool clearCacheFlags = true);
  void InvalidateGeomCache() {}
  // Rebuilds the edge list from the faces when the topology cache was
  // invalidated (edge flags are lost then).
  void FillInMesh();
  bool TopologyBuilt() const { return edges_built_; }

  // Map channels -2..n-1 as in Mesh (index + NUM_HIDDENMAPS).
  int MNum() const { return static_cast<int>(maps_.size()) - NUM_HIDDENMAPS; }
  MNMap* M(int mp);

  // Cleared normals leave the triangle output with none.
  void ClearSpecifiedNormals() {}

 private:
  void BuildEdges();
  void Counts();
  // Faces at each vertex, kept while RemoveVertex edits; other edits drop it.
  void BuildVertexFaces();
  // The triangles OutToTri cuts a face into, as corner triples.
  std::vector<std::array<int, 3>> Triangles(const MNFace& f) const;
  std::vector<std::vector<int>> vfac_;
  bool vfac_built_ = false;
  std::vector<MNVert> v_;
  std::vector<MNEdge> e_;
  std::vector<MNFace> f_;
  std::vector<MNMap> maps_;
  bool edges_built_ = false;
};
