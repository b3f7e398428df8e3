// Merging coplanar faces of a host mesh into fewer triangles.
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <vector>

#include "host/mesh.h"
#include "host/mesh_adjacency.h"
#include "polygon_triangulate.h"

namespace {

using host::detail::Point2d;

// Limits how far one patch grows; faces left over can seed patches of their own.
constexpr std::size_t kMaxPatchFaces = 512;

Point3 UnitNormal(const Mesh& m, const Face& f) {
  // A face without area gets a zero normal, which keeps it out of every patch.
  const Point3 n = CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]);
  const float len = Length(n);
  return len > 0.0f ? n / len : Point3(0.0f, 0.0f, 0.0f);
}

}  // namespace

// Grows patches of nearly coplanar neighbours, traces each patch's border and triangulates it
// anew. The mesh stays untouched until all patches are done, because the adjacency, normals and
// patch numbers all refer to the old face order.
void Mesh::Optimize(float normThresh, float, float, float, DWORD flags, MeshOpProgress*) {
  const int nf = getNumFaces();
  if (nf < 2) return;
  const AdjEdgeList ael(*this);
  const AdjFaceList afl(*this, ael);
  const bool selectedOnly = selLevel == MESH_FACE;
  // The small allowance lets a threshold of 0 still accept equal normals whose dot product rounds
  // to just under 1. A negative threshold counts as 0.
  const float minDot = std::cos(std::max(0.0f, normThresh)) - 1e-6f;
  std::vector<Point3> normals(static_cast<std::size_t>(nf));
  for (int f = 0; f < nf; ++f) normals[static_cast<std::size_t>(f)] = UnitNormal(*this, faces[static_cast<std::size_t>(f)]);
  auto candidate = [&](int f) { return (!selectedOnly || faceSel[f]) && Length(normals[static_cast<std::size_t>(f)]) > 0.0f; };

  std::vector<int> patchOf(static_cast<std::size_t>(nf), -1);
  struct NewFace {
    Face face;
    std::vector<TVFace> maps;  // per used channel, in channel order
  };
  std::vector<int> channels;
  for (int mp = -NUM_HIDDENMAPS; mp < getNumMaps(); ++mp)
    if (mapSupport(mp) && getNumMapFaces(mp) == nf) channels.push_back(mp);
  // Replacements by the first face of their patch.
  std::map<int, std::vector<NewFace>> replaced;
  std::vector<bool> dropped(static_cast<std::size_t>(nf), false);

  int patches = 0;
  for (int seed = 0; seed < nf; ++seed) {
    if (patchOf[static_cast<std::size_t>(seed)] >= 0 || !candidate(seed)) continue;
    const int id = patches++;
    std::vector<int> members{seed};
    patchOf[static_cast<std::size_t>(seed)] = id;
    const Face& s = faces[static_cast<std::size_t>(seed)];
    // The member list doubles as the queue: k walks it while neighbours are appended behind.
    for (std::size_t k = 0; k < members.size() && members.size() < kMaxPatchFaces; ++k) {
      const int f = members[k];
      for (int side = 0; side < 3; ++side) {
        const DWORD g = afl[f].f[side];
        if (g == UNDEFINED || patchOf[g] >= 0 || !candidate(static_cast<int>(g))) continue;
        if ((flags & OPTIMIZE_SAVEMATBOUNDRIES) && faces[g].getMatID() != s.getMatID()) continue;
        // Compared with the seed and not with the face it was reached from, so a gentle curve
        // cannot drift past the threshold step by step.
        if (DotProd(normals[g], normals[static_cast<std::size_t>(seed)]) < minDot) continue;
        if (members.size() >= kMaxPatchFaces) break;
        patchOf[g] = id;
        members.push_back(static_cast<int>(g));
      }
    }
    if (members.size() < 2) continue;
    // The patch's border: its faces' sides that no other face of it shares,
    // in winding order.
    std::map<DWORD, std::pair<DWORD, int>> out;  // from -> (to, face of that side)
    bool simple = true;
    for (int f : members)
      for (int side = 0; side < 3 && simple; ++side) {
        const DWORD g = afl[f].f[side];
        if (g != UNDEFINED && patchOf[g] == id) continue;
        const Face& face = faces[static_cast<std::size_t>(f)];
        const DWORD a = face.v[side], b = face.v[(side + 1) % 3];
        // Each border vertex may start only one side. A second one means the border touches itself
        // there, the insertion fails and the patch is given up.
        simple = out.emplace(a, std::make_pair(b, f)).second;
      }
    // Faces of a patch given up here or below keep their patch number, so no later seed tries them
    // again; not being marked dropped, they are copied unchanged.
    if (!simple || out.size() < 3) continue;
    std::vector<DWORD> loop;
    std::vector<int> sideFace;
    DWORD v = out.begin()->first;
    do {
      auto it = out.find(v);
      if (it == out.end()) break;
      loop.push_back(v);
      sideFace.push_back(it->second.second);
      v = it->second.first;
    } while (v != out.begin()->first && loop.size() <= out.size());
    if (loop.size() != out.size() || v != out.begin()->first) continue;  // more than one loop: a hole
    // A border of n corners yields n - 2 triangles. Four faces around a centre vertex with four
    // corners become two, while a square of two faces gains nothing. Corners in a straight run
    // still count, as the faces outside the patch may use them.
    if (loop.size() - 2 >= members.size()) continue;  // nothing to gain
    // Plane coordinates, counter-clockwise seen along the normal.
    std::vector<Point3> corners;
    corners.reserve(loop.size());
    for (DWORD lv : loop) corners.push_back(verts[lv]);
    const std::vector<Point2d> pts = host::detail::ProjectAlong(corners, normals[static_cast<std::size_t>(seed)]);
    std::vector<std::array<int, 3>> tris;
    if (!host::detail::TriangulatePolygon(pts, tris)) continue;
    // Map vertices of the border's corners, from the faces that had them.
    std::vector<std::map<DWORD, DWORD>> cornerMap(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c)
      for (int f : members)
        for (int k = 0; k < 3; ++k)
          cornerMap[c].emplace(faces[static_cast<std::size_t>(f)].v[k], Map(channels[c]).tf[static_cast<std::size_t>(f)].t[k]);
    std::vector<NewFace> made;
    for (const auto& t : tris) {
      NewFace nfc;
      nfc.face = s;
      // The rest of the seed's face data carries over, but all edges start hidden so that new
      // diagonals do not show.
      nfc.face.flags &= ~(EDGE_A | EDGE_B | EDGE_C);
      nfc.face.setVerts(loop[static_cast<std::size_t>(t[0])], loop[static_cast<std::size_t>(t[1])], loop[static_cast<std::size_t>(t[2])]);
      for (int k = 0; k < 3; ++k) {
        // A side along the border keeps the visibility it had there.
        const int a = t[k], b = t[(k + 1) % 3];
        // Border sides join consecutive loop positions, wrapping at the end: with five corners, 4
        // to 0 is a border side and 0 to 2 is a diagonal, which stays hidden.
        if ((a + 1) % static_cast<int>(loop.size()) != b) continue;
        const Face& had = faces[static_cast<std::size_t>(sideFace[static_cast<std::size_t>(a)])];
        const int side = had.GetEdgeIndex(loop[static_cast<std::size_t>(a)], loop[static_cast<std::size_t>(b)]);
        nfc.face.setEdgeVis(k, side >= 0 ? had.getEdgeVis(side) : EDGE_VIS);
      }
      for (std::size_t c = 0; c < channels.size(); ++c)
        nfc.maps.emplace_back(cornerMap[c][nfc.face.v[0]], cornerMap[c][nfc.face.v[1]], cornerMap[c][nfc.face.v[2]]);
      made.push_back(std::move(nfc));
    }
    const int first = *std::min_element(members.begin(), members.end());
    // Marked only now that the triangulation has succeeded, so a failed patch loses no faces.
    for (int f : members) dropped[static_cast<std::size_t>(f)] = true;
    replaced[first] = std::move(made);
  }
  // With nothing merged, the mesh keeps its specified normals and its selection.
  if (replaced.empty()) return;

  std::vector<Face> outFaces;
  std::vector<std::vector<TVFace>> outMaps(channels.size());
  std::vector<bool> outSel;
  for (int f = 0; f < nf; ++f) {
    // New faces go in at the patch's lowest face number and the others keep their order. If faces
    // 2, 5, 6 and 7 of eight become two, the result is 0, 1, the two new ones, 3, 4.
    auto it = replaced.find(f);
    if (it != replaced.end())
      for (const NewFace& nfc : it->second) {
        outFaces.push_back(nfc.face);
        for (std::size_t c = 0; c < channels.size(); ++c) outMaps[c].push_back(nfc.maps[c]);
        outSel.push_back(true);
      }
    if (dropped[static_cast<std::size_t>(f)]) continue;
    outFaces.push_back(faces[static_cast<std::size_t>(f)]);
    for (std::size_t c = 0; c < channels.size(); ++c) outMaps[c].push_back(Map(channels[c]).tf[static_cast<std::size_t>(f)]);
    outSel.push_back(faceSel.GetSize() > f && faceSel[f]);
  }
  // Faces are about to be renumbered, so normals stored per face would no longer match.
  ClearSpecifiedNormals();
  const DWORD level = selLevel;
  setNumFaces(static_cast<int>(outFaces.size()));
  faces = std::move(outFaces);
  // Map faces are gathered in step with the faces, so entry i of each listed channel still belongs
  // to face i.
  for (std::size_t c = 0; c < channels.size(); ++c) Map(channels[c]).tf = std::move(outMaps[c]);
  faceSel.SetSize(getNumFaces());
  faceSel.ClearAll();
  for (std::size_t f = 0; f < outSel.size(); ++f)
    if (outSel[f]) faceSel.Set(static_cast<int>(f));
  selLevel = level;
  // Vertices inside a merged patch, such as the centre of a fan, are now used by no face. This has
  // to follow the face replacement, since until then the old faces still refer to them.
  DeleteIsoVerts();
  InvalidateGeomCache();
  InvalidateTopologyCache();
}
