/*
 * Gives a face region back faces and side walls while front and back still lie in the same place.
 * BuildShell takes the border loops first, clones and flips the faces, then walks each loop to
 * gather wall faces, map vertices and frame records, and adds the walls in one step. The table
 * backOf, from front vertex to its copy, links these phases. At the end the loops change their
 * role: their edges give way to the front and back vertices of one element each.
 */
#include "stages/shell.h"

#include <cmath>

#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"
#include "host/tab.h"

namespace {

// The frame side of an edge on the outer border, from its corner ends.
int FrameSide(int cG, int cH, const Point3& g, const Point3& h, const ShellOptions& o) {
  // Side k joins corners k - 1 and k, with side 0 joining 3 and 0. The diagonals 0-2 and 1-3 lie
  // on no side and give -1.
  if (cG >= 0 && cH >= 0) {
    const int lo = std::min(cG, cH), hi = std::max(cG, cH);
    if (lo == 0 && hi == 3) return 0;
    if (lo == 0 && hi == 1) return 1;
    if (lo == 1 && hi == 2) return 2;
    if (lo == 2 && hi == 3) return 3;
    return -1;
  }
  if (cG >= 0 || cH >= 0) {
    // A corner lies on sides k and k + 1; an extended side k took the band there.
    const int k = cG >= 0 ? cG : cH;
    const float amounts[4] = {o.extendTop, o.extendLeft, o.extendBottom, o.extendRight};
    // With one end at corner 3 the edge is on the right side (3), unless extendRight is above 0:
    // then (3 + 1) % 4 = 0, the top.
    return amounts[k] > 0.0f ? (k + 1) % 4 : k;
  }
  // Without a corner the position decides, in a frame from -0.5 to 0.5; what fits none of the
  // three tests counts as bottom.
  if (g.x >= 0.5f && h.x >= 0.5f) return 3;
  if (g.x <= -0.5f && h.x <= -0.5f) return 1;
  if (g.y >= 0.5f && h.y >= 0.5f) return 0;
  return 2;
}

int CornerOf(const FrameCorners* c, int v) {
  if (!c) return -1;
  for (int k = 0; k < 4; ++k)
    if ((*c)[static_cast<std::size_t>(k)] == v) return k;
  return -1;
}

}  // namespace

bool BuildShell(Mesh& mesh, BitArray& faceSet, std::vector<BorderLoop>& loops, std::vector<SideMapRecord>& sideMaps,
                const ShellOptions& o, const ShellFrame* frame, BuildProgress& progress) {
  ExtractBorderLoops(mesh, faceSet, loops, true);

  // Back faces: flipped copies with vertices of their own.
  const int nf = mesh.getNumFaces();
  faceSet.SetSize(nf, 1);
  mesh.CloneFaces(faceSet);
  std::vector<int> backOf(static_cast<std::size_t>(mesh.getNumVerts()), -1);
  // Relies on the clones following the old faces in the order of the set: with nf = 6 and faces 2
  // and 5 set, the copies are 6 and 7. The corners are paired before FlipNormal below reorders
  // them.
  for (int f = 0, c = nf; f < nf; ++f) {
    if (!faceSet[f]) continue;
    for (int k = 0; k < 3; ++k) backOf[mesh.faces[static_cast<std::size_t>(f)].v[k]] = static_cast<int>(mesh.faces[static_cast<std::size_t>(c)].v[k]);
    ++c;
  }
  faceSet.SetSize(mesh.getNumFaces(), 1);
  for (int c = nf; c < mesh.getNumFaces(); ++c) {
    mesh.FlipNormal(c);
    Face& fc = mesh.faces[static_cast<std::size_t>(c)];
    const int was = fc.getMatID();
    // Back ids have to be above 5, since the element records below tell back from front by that;
    // material 3 gives 10 + 2 * 1 = 12.
    fc.setMatID(static_cast<MtlID>(was >= 2 && was <= 5 ? 10 + 2 * (was - 2) : o.backMaterial));
    fc.smGroup = o.backSmoothing;
  }

  // Side walls, gathered and made in one delta at the end.
  FrameCorners* corners = frame ? frame->corners : nullptr;
  const BitArray* frameVerts = frame ? frame->frameVerts : nullptr;
  Tab<Face> sideFaces;
  Tab<UVVert> mapVerts;
  Tab<TVFace> mapFaces;
  const int mapBase = mesh.mapSupport(1) ? mesh.getNumMapVerts(1) : 0;
  auto addPair = [&](float u) {
    const int first = mapBase + mapVerts.Count();
    const UVVert pair[2] = {UVVert(u, 0.0f, 0.5f), UVVert(u, 1.0f, 0.5f)};
    mapVerts.Append(2, pair);
    return first;  // first: v = 0 (back), first + 1: v = 1 (front)
  };
  auto P = [&](int v) { return mesh.verts[static_cast<std::size_t>(v)]; };
  auto onFrame = [&](int v) { return frameVerts && v < frameVerts->GetSize() && (*frameVerts)[v]; };
  for (const BorderLoop& loop : loops) {
    const int D = static_cast<int>(loop.edges.size());
    float u = 0.0f;
    int endPair = -1;
    for (int n = 0; n < D; ++n) {
      // One subtraction is enough to wrap, given startIndex in 0..D - 1. With D = 5 and startIndex
      // 3, the walk visits 3, 4, 0, 1, 2, or reversed 2, 1, 0, 4, 3.
      int index = loop.reversed ? loop.startIndex + D - 1 - n : loop.startIndex + n;
      if (index > D - 1) index -= D;
      const LoopEdge& le = loop.edges[static_cast<std::size_t>(index)];
      const int G = loop.reversed ? le.to : le.from;
      const int H = loop.reversed ? le.from : le.to;
      const int Gb = backOf[static_cast<std::size_t>(G)], Hb = backOf[static_cast<std::size_t>(H)];
      if (corners)
        for (int k = 0; k < 4; ++k) {
          int& back = (*corners)[static_cast<std::size_t>(4 + k)];
          const int c = (*corners)[static_cast<std::size_t>(k)];
          if (c < 0 || back != -1) continue;
          if (c == G) back = Gb;
          else if (c == H) back = Hb;
        }
      const int cG = CornerOf(corners, G), cH = CornerOf(corners, H);
      const bool frameEdge = onFrame(G) && onFrame(H);
      const int O = frameEdge ? FrameSide(cG, cH, P(G), P(H), o) : -1;
      float uG = u, uH = u + Length(P(H) - P(G));
      // Along the frame, u is the position on the side instead of the running length: x = 0.25
      // gives 0.75.
      if (frameEdge) {
        const bool alongY = O == 1 || O == 3 || O == -1;
        uG = (alongY ? P(G).y : P(G).x) + 0.5f;
        uH = (alongY ? P(H).y : P(H).x) + 0.5f;
      }
      // A frame edge needs a start pair of its own, as its u need not match the end of the edge
      // before. Other edges share that end pair: lengths 2 and 3 give pairs at u = 0, 2 and 5, and
      // the last keeps the seam from running back to 0.
      const int startPair = n == 0 || frameEdge ? addPair(uG) : endPair;
      if (n == 0 || frameEdge) sideMaps.push_back({Gb, startPair, G, startPair + 1});
      endPair = addPair(uH);
      sideMaps.push_back({Hb, endPair, H, endPair + 1});
      u = uH;

      if (corners && (cG >= 0 || cH >= 0) && frame->cornerSides) {
        const Point3 end = cG >= 0 ? P(G) : P(H);
        // On a known side, flag tells that this end is the right one (top, bottom) or the lower
        // one (left, right). A thus gets the left or upper end and B the other, whichever way the
        // loop runs.
        const bool flag = O == 0 || O == 2 ? end.x > 0.0f : O == 1 || O == 3 ? end.y < 0.0f : false;
        CornerSideRecord r;
        r.side = O;
        const int gPair[2] = {startPair + 1, startPair}, hPair[2] = {endPair + 1, endPair};
        const int* A = nullptr;
        const int* B = nullptr;
        if (cG >= 0 && cH >= 0) {
          A = flag ? hPair : gPair;
          B = flag ? gPair : hPair;
        } else {
          const int* only = cG >= 0 ? gPair : hPair;
          (flag ? B : A) = only;
        }
        if (A) r.aFront = A[0], r.aBack = A[1];
        if (B) r.bFront = B[0], r.bBack = B[1];
        frame->cornerSides->push_back(r);
      }

      const bool atCorner = cG >= 0 || cH >= 0;
      const int mat = atCorner && O >= 0 ? 11 + 2 * O : o.sideMaterial;
      Face f1, f2;
      f1.setVerts(static_cast<DWORD>(G), static_cast<DWORD>(Gb), static_cast<DWORD>(Hb));
      f2.setVerts(static_cast<DWORD>(Hb), static_cast<DWORD>(H), static_cast<DWORD>(G));
      for (Face* f : {&f1, &f2}) {
        f->setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
        f->smGroup = o.sideSmoothing;
        f->setMatID(static_cast<MtlID>(mat));
      }
      sideFaces.Append(1, &f1);
      sideFaces.Append(1, &f2);
      const TVFace t1(static_cast<DWORD>(startPair + 1), static_cast<DWORD>(startPair), static_cast<DWORD>(endPair));
      const TVFace t2(static_cast<DWORD>(endPair), static_cast<DWORD>(endPair + 1), static_cast<DWORD>(startPair + 1));
      mapFaces.Append(1, &t1);
      mapFaces.Append(1, &t2);
      if (!PollCancel(progress)) return false;
    }
    if (!PollCancel(progress)) return false;
  }

  const int sideStart = mesh.getNumFaces();
  if (sideFaces.Count() > 0) {
    MeshDelta md(mesh);
    md.Map(1).VCreate(mapVerts.Addr(0), mapVerts.Count());
    md.Map(1).FCreate(mapFaces.Addr(0), mapFaces.Count());
    md.FCreate(sideFaces.Addr(0), sideFaces.Count());
    md.Apply(mesh);
  }
  faceSet.SetSize(mesh.getNumFaces(), 1);

  // One record per element: its front and back vertices. The elements are
  // found once for all loops; a side face is never part of a record.
  const AdjEdgeList ael(mesh);
  const AdjFaceList afl(mesh, ael);
  const FaceElementList elements(mesh, afl);
  std::vector<int> firstFace(static_cast<std::size_t>(elements.count) + 1, 0);
  for (int f = 0; f < sideStart; ++f) ++firstFace[elements[f] + 1];
  for (std::size_t e = 0; e < elements.count; ++e) firstFace[e + 1] += firstFace[e];
  std::vector<int> facesOf(static_cast<std::size_t>(firstFace.back()));
  {
    std::vector<int> fill(firstFace.begin(), firstFace.end() - 1);
    for (int f = 0; f < sideStart; ++f) facesOf[static_cast<std::size_t>(fill[elements[f]]++)] = f;
  }
  std::vector<char> handled(elements.count, 0);
  std::vector<char> given(static_cast<std::size_t>(mesh.getNumVerts()), 0);
  std::vector<int> empty;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    BorderLoop& loop = loops[l];
    const int F = loop.edges.empty() ? -1 : loop.edges.front().face;
    // The first loop of an element takes all its vertices. Further loops of it, such as holes,
    // stay empty and are removed below, so the element keeps a single record.
    if (F >= 0 && F < sideStart && !handled[elements[F]]) {
      const DWORD e = elements[F];
      handled[e] = 1;
      for (int k = firstFace[e]; k < firstFace[e + 1]; ++k) {
        const Face& fc = mesh.faces[static_cast<std::size_t>(facesOf[static_cast<std::size_t>(k)])];
        for (DWORD v : fc.v) {
          if (given[v]) continue;
          given[v] = 1;
          (fc.getMatID() > 5 ? loop.backVerts : loop.frontVerts).insert(static_cast<int>(v));
        }
      }
    }
    if (!loop.frontVerts.empty()) loop.edges.clear();
    else empty.push_back(static_cast<int>(l));
  }
  RemoveLoopsAt(loops, empty);
  return true;
}
