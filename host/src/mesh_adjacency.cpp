/*
 * Finds which faces meet along each edge of a triangle mesh, then which faces neighbour each other
 * and which connected piece each face lies in. The edge list is built from the faces' vertex
 * indices, the face list is filled from those edges, and the element list floods across the face
 * list, so they are made in that order. All of them hold plain indices into the mesh, so changing
 * its faces or vertices afterwards makes them stale.
 */
#include "host/mesh_adjacency.h"

int MEdge::EdgeIndex(const Face* faces, int which) const {
  const DWORD ff = f[which];
  if (ff == UNDEFINED) return -1;
  return faces[ff].GetEdgeIndex(v[0], v[1]);
}

bool MEdge::Visible(const Face* faces) const {
  for (int w = 0; w < 2; ++w) {
    const int s = EdgeIndex(faces, w);
    if (s >= 0 && faces[f[w]].getEdgeVis(s)) return true;
  }
  return false;
}

bool MEdge::Selected(const Face* faces, const BitArray& esel) const {
  for (int w = 0; w < 2; ++w) {
    const int s = EdgeIndex(faces, w);
    // Three bits per face: side 2 of face 5 is bit 17.
    if (s >= 0 && esel[static_cast<int>(3 * f[w] + s)]) return true;
  }
  return false;
}

AdjEdgeList::AdjEdgeList(const Mesh& m) : nverts(m.getNumVerts()), list(m.getNumVerts()) {
  const DWORD nv = static_cast<DWORD>(nverts);
  for (int fi = 0; fi < m.getNumFaces(); ++fi) {
    const Face& fc = m.faces[fi];
    for (int k = 0; k < 3; ++k) {
      const DWORD a = fc.v[k], b = fc.v[(k + 1) % 3];
      if (a >= nv || b >= nv || a == b) continue;
      // Join the open edge on a and b met by an earlier face, if any.
      int found = -1;
      for (DWORD e : list[a]) {
        const MEdge& me = edges[static_cast<int>(e)];
        // An edge holds two faces at most, so a third face on the same vertices starts another
        // record. The last test stops a face with a repeated corner, such as 0, 1, 0, from
        // becoming its own neighbour.
        if (me.OtherVert(a) == b && me.f[1] == UNDEFINED && me.f[0] != static_cast<DWORD>(fi)) {
          found = static_cast<int>(e);
          break;
        }
      }
      if (found >= 0) {
        edges[found].f[1] = static_cast<DWORD>(fi);
        continue;
      }
      MEdge me;
      me.f[0] = static_cast<DWORD>(fi);
      me.v[0] = a;
      me.v[1] = b;
      const DWORD idx = static_cast<DWORD>(edges.Append(1, &me));
      // Listed under both ends, so a lookup may start from either vertex.
      list[a].Append(1, &idx);
      list[b].Append(1, &idx);
    }
  }
}

int AdjEdgeList::FindEdge(DWORD a, DWORD b) const {
  if (a >= static_cast<DWORD>(nverts)) return -1;
  for (DWORD e : list[a])
    if (edges[static_cast<int>(e)].OtherVert(a) == b) return static_cast<int>(e);
  return -1;
}

int AdjEdgeList::FindEdge(const Mesh& m, int face, int side) const {
  const DWORD a = m.faces[face].v[side], b = m.faces[face].v[(side + 1) % 3];
  if (a >= static_cast<DWORD>(nverts)) return -1;
  for (DWORD e : list[a]) {
    const MEdge& me = edges[static_cast<int>(e)];
    // Several records can join the same two vertices; the face decides which one is meant.
    if (me.OtherVert(a) == b && (me.f[0] == static_cast<DWORD>(face) || me.f[1] == static_cast<DWORD>(face)))
      return static_cast<int>(e);
  }
  return -1;
}

AdjFaceList::AdjFaceList(const Mesh& m, const AdjEdgeList& el) {
  list.SetCount(m.getNumFaces());
  for (const MEdge& me : el.edges) {
    if (me.f[1] == UNDEFINED) continue;
    const int s0 = me.EdgeIndex(m.faces.data(), 0);
    const int s1 = me.EdgeIndex(m.faces.data(), 1);
    if (s0 >= 0) list[static_cast<int>(me.f[0])].f[s0] = me.f[1];
    if (s1 >= 0) list[static_cast<int>(me.f[1])].f[s1] = me.f[0];
  }
}

AdjFaceList::AdjFaceList(int numFaces) { list.SetCount(numFaces); }

FaceElementList::FaceElementList(const Mesh& m, const AdjFaceList& af) {
  const int nf = m.getNumFaces();
  elem.SetCount(nf);
  for (DWORD& e : elem) e = UNDEFINED;
  std::vector<int> stack;
  for (int seed = 0; seed < nf; ++seed) {
    if (elem[seed] != UNDEFINED) continue;
    elem[seed] = count;
    stack.assign(1, seed);
    while (!stack.empty()) {
      const int cur = stack.back();
      stack.pop_back();
      for (DWORD n : af[cur].f)
        if (n != UNDEFINED && elem[static_cast<int>(n)] == UNDEFINED) {
          // Numbered before it is pushed, so no face enters the stack twice.
          elem[static_cast<int>(n)] = count;
          stack.push_back(static_cast<int>(n));
        }
    }
    ++count;
  }
}
