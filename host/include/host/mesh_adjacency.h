#pragma once
// Edge and face adjacency of a host Mesh, and its elements.
//
// Edges are numbered in the order they are first met, walking the faces in
// index order and each face's sides 0, 1, 2. An edge knows the face that
// met it first (f[0], side running v[0] -> v[1]) and a second face (f[1]),
// or UNDEFINED when it is open; a third face on the same two vertices gets
// an edge of its own. Elements are faces connected across shared edges;
// faces that share only a vertex belong to different elements. Elements are
// numbered in the order of their lowest face index.
#include <cstdint>
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "host/tab.h"

inline constexpr DWORD UNDEFINED = 0xffffffffu;

class MEdge {
 public:
  DWORD f[2] = {UNDEFINED, UNDEFINED};
  DWORD v[2] = {UNDEFINED, UNDEFINED};

  // The side of face f[which] that this edge is (-1 when it is none).
  int EdgeIndex(const Face* faces, int which) const;
  // Visible in either of its faces.
  bool Visible(const Face* faces) const;
  // Selected in either of its faces (edge selection: bit 3 * face + side).
  bool Selected(const Face* faces, const BitArray& esel) const;
  DWORD OtherVert(DWORD vv) const { return v[0] == vv ? v[1] : v[0]; }
  DWORD OtherFace(DWORD ff) const { return f[0] == ff ? f[1] : f[0]; }
};

class AdjEdgeList {
 public:
  // Edges of every face of m.
  explicit AdjEdgeList(const Mesh& m);

  int nverts = 0;
  // Edge indices at each vertex, in edge order.
  std::vector<Tab<DWORD>> list;
  Tab<MEdge> edges;

  // The edge on vertices a and b (either order), or -1.
  int FindEdge(DWORD a, DWORD b) const;
  // The edge that is side `side` of face `face`, or -1.
  int FindEdge(const Mesh& m, int face, int side) const;
};

struct AdjFace {
  // Neighbour across side k, or UNDEFINED.
  DWORD f[3] = {UNDEFINED, UNDEFINED, UNDEFINED};
};

class AdjFaceList {
 public:
  AdjFaceList(const Mesh& m, const AdjEdgeList& el);
  // numFaces faces without neighbours, for a caller that finds them itself.
  explicit AdjFaceList(int numFaces);

  Tab<AdjFace> list;
  AdjFace& operator[](int i) { return list[i]; }
  const AdjFace& operator[](int i) const { return list[i]; }
};

class FaceElementList {
 public:
  FaceElementList(const Mesh& m, const AdjFaceList& af);

  // Number of elements, and the element of every face.
  DWORD count = 0;
  Tab<DWORD> elem;
  DWORD operator[](int i) const { return elem[i]; }
};
