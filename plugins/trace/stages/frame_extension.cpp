/*
 * Adds a band of faces round the unit-square frame of a traced mesh and later moves its outer
 * corners to their real distance. ExtendFrame orders the exterior's frame vertices along the
 * perimeter, completes them with corners to a ring, and fans faces from new outer corners over it.
 * Those outer corners still lie on the frame, so the band has no area until PlaceExtension moves
 * them, using the indices left in corners. Sides count 0 top, 1 left, 2 bottom, 3 right; corner k
 * joins side k to SideAfter(k).
 */
#include "stages/frame_extension.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "host/matrix3.h"
#include "host/mesh_adjacency.h"

namespace {

constexpr float kCornerX[4] = {-0.5f, -0.5f, 0.5f, 0.5f};
constexpr float kCornerY[4] = {0.5f, -0.5f, -0.5f, 0.5f};

// The side that follows corner k along the perimeter.
int SideAfter(int k) { return k == 3 ? 0 : k + 1; }

// Where a frame point lies along the perimeter: 0 at the top-left corner,
// down the left side, along the bottom, up the right and back along the top.
float Perimeter(const Point3& p) {
  // Corner k of the tables above lies at k, and the result stays below 4: (-0.5, 0) gives 0.5, (0,
  // -0.5) gives 1.5 and (0, 0.5) gives 3.5. The left side is tested first, so the top-left corner
  // gives 0 and not 4.
  if (p.x <= -0.5f) return 0.5f - p.y;
  if (p.y <= -0.5f) return p.x + 1.5f;
  if (p.x >= 0.5f) return p.y + 2.5f;
  return 3.5f - p.x;
}

// a / b, or 0 where b is 0 (a click without a drag leaves the size at 0).
float Ratio(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// The vertices and faces the band adds, appended to the mesh at the end.
class BandBuilder {
 public:
  // New indices count on from the mesh's present vertex number, so the mesh must not gain vertices
  // before Commit.
  explicit BandBuilder(Mesh& mesh) : mesh_(mesh), first_(mesh.getNumVerts()) {}

  int AddVertex(const Point3& p) {
    verts_.push_back(p);
    return first_ + static_cast<int>(verts_.size()) - 1;
  }
  int AddCorner(int k) { return AddVertex(Point3(kCornerX[k], kCornerY[k], 0.0f)); }
  const Point3& Position(int v) const {
    return v < first_ ? mesh_.verts[static_cast<std::size_t>(v)] : verts_[static_cast<std::size_t>(v - first_)];
  }
  // e0, e1 and e2 are the visibility of the edges a-b, b-c and c-a.
  void AddFace(int a, int b, int c, int mat, bool e0, bool e1, bool e2) {
    Face f;
    f.setVerts(static_cast<DWORD>(a), static_cast<DWORD>(b), static_cast<DWORD>(c));
    f.setEdgeVisFlags(e0 ? EDGE_VIS : EDGE_INVIS, e1 ? EDGE_VIS : EDGE_INVIS, e2 ? EDGE_VIS : EDGE_INVIS);
    f.setSmGroup(0);
    f.setMatID(static_cast<MtlID>(mat));
    faces_.push_back(f);
  }
  void Commit() {
    // The old counts are taken before resizing, as they are the offsets at which the new data
    // starts.
    const int nv = mesh_.getNumVerts(), nf = mesh_.getNumFaces();
    mesh_.setNumVerts(nv + static_cast<int>(verts_.size()), true);
    mesh_.setNumFaces(nf + static_cast<int>(faces_.size()), true);
    std::copy(verts_.begin(), verts_.end(), mesh_.verts.begin() + nv);
    std::copy(faces_.begin(), faces_.end(), mesh_.faces.begin() + nf);
  }

 private:
  Mesh& mesh_;
  int first_;
  std::vector<Point3> verts_;
  std::vector<Face> faces_;
};

}  // namespace

bool ExtensionOptions::Extended(int side) const {
  const float amounts[4] = {top, left, bottom, right};
  return extend && amounts[side] > 0.0f;
}

void ExtendFrame(Mesh& mesh, const ExtensionOptions& o, FrameCorners& corners, BitArray& frameVerts) {
  // Only the four front corners are reset and filled here; PlaceExtension also reads entries 4 to
  // 7 for the back.
  for (int k = 0; k < 4; ++k) corners[static_cast<std::size_t>(k)] = -1;
  bool extended[4], cornerUsed[4];
  for (int s = 0; s < 4; ++s) extended[s] = o.Extended(s);
  for (int k = 0; k < 4; ++k) cornerUsed[k] = extended[k] || extended[SideAfter(k)];
  // S: the vertices on the outer border of the extended mesh.
  std::vector<char> inS(static_cast<std::size_t>(mesh.getNumVerts()), 0);
  auto setS = [&](int v, bool on) {
    if (static_cast<std::size_t>(v) >= inS.size()) inS.resize(static_cast<std::size_t>(v) + 1, 0);
    inS[static_cast<std::size_t>(v)] = on ? 1 : 0;
  };

  if (extended[0] || extended[1] || extended[2] || extended[3]) {
    // The exterior's vertices on the frame, in perimeter order.
    std::vector<std::pair<int, float>> frame;
    {
      const AdjEdgeList ael(mesh);
      std::vector<char> visited(static_cast<std::size_t>(mesh.getNumVerts()), 0);
      for (int e = 0; e < ael.edges.Count(); ++e) {
        const MEdge& me = ael.edges[e];
        // Only open edges of exterior faces (material 1) can lie on the frame.
        if (me.f[1] != UNDEFINED || me.f[0] == UNDEFINED || mesh.faces[me.f[0]].getMatID() != 1) continue;
        for (DWORD v : me.v) {
          if (visited[v]) continue;
          visited[v] = 1;
          const Point3& p = mesh.verts[v];
          // Strictly inside the square, the vertex belongs to some inner open border and not to
          // the frame.
          if (std::fabs(p.x) < 0.5f && std::fabs(p.y) < 0.5f) continue;
          setS(static_cast<int>(v), true);
          frame.emplace_back(static_cast<int>(v), Perimeter(p));
        }
      }
      std::sort(frame.begin(), frame.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    }

    BandBuilder band(mesh);
    // The ring: (last corner passed, vertex) round the frame.
    std::vector<std::pair<int, int>> ring;
    int passed = -1, k = 0;
    float prevM = -1.0f;
    for (const auto& [v, m] : frame) {
      // Corner k lies strictly between the previous vertex and this one and has no vertex of its
      // own. Going from 0.5 to 1.25 passes corner 1, which gets a new vertex if a side beside it
      // is extended.
      if (prevM < static_cast<float>(k) && static_cast<float>(k) < m) {
        for (int j = k; static_cast<float>(j) < m && j < 4; ++j) {
          ++passed;
          if (!cornerUsed[j]) continue;
          const int c = band.AddCorner(j);
          setS(c, true);
          ring.emplace_back(passed, c);
        }
      }
      bool atCorner = false;
      if (m == static_cast<float>(k)) {
        ++passed;
        atCorner = true;
      }
      const int side = passed < 0 ? 0 : SideAfter(passed);
      // In mode 0 the band gets its own copy of the vertex, so it shares none with the exterior,
      // and the copy takes over the place on the outer border. In other modes the band uses the
      // mesh's vertex itself.
      if (o.mode == 0 && (extended[side] || (atCorner && k < 4 && cornerUsed[k]))) {
        setS(v, false);
        const int copy = band.AddVertex(mesh.verts[static_cast<std::size_t>(v)]);
        setS(copy, true);
        ring.emplace_back(passed, copy);
      } else {
        ring.emplace_back(passed, v);
      }
      // The next whole number beyond m: both 1.0 and 1.25 give 2.
      k = static_cast<int>(std::floor(m)) + 1;
      prevM = m;
    }
    // Corners after the last frame vertex: if that one lies at 2.5, corner 3 is still to come.
    for (int j = passed + 1; j <= 3; ++j) {
      if (!cornerUsed[j]) continue;
      const int c = band.AddCorner(j);
      setS(c, true);
      ring.emplace_back(j, c);
    }

    // The band: a fan from each extended side's starting outer corner over
    // the ring vertices along it, and a triangle closing it at its end.
    int d = -1, side = -1, lastOuter = -1, firstOuter = -1;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const auto [ci, vi] = ring[i];
      const int next = ring[(i + 1) % ring.size()].second;
      const bool newCorner = ci > d;
      if (newCorner) {
        const bool prevExtended = d >= 0 && extended[SideAfter(d)];
        const int prevOuter = lastOuter, prevSide = side;
        d = ci;
        side = SideAfter(ci);
        if (cornerUsed[ci]) {
          const int outer = band.AddCorner(ci);
          corners[static_cast<std::size_t>(ci)] = outer;
          // With both sides extended, the ring's vertex at the corner is enclosed by the band and
          // leaves the outer border; with one it stays there as the band's end.
          if (extended[ci] && extended[SideAfter(ci)]) setS(vi, false);
          setS(outer, true);
          lastOuter = outer;
          if (firstOuter < 0) firstOuter = outer;
        }
        // Closes the side that ends at this corner, between its two outer corners. Materials 2 to
        // 5 stand for top, left, bottom and right.
        if (prevExtended) band.AddFace(vi, prevOuter, lastOuter, prevSide + 2, false, true, true);
      }
      // The fan's first spoke is visible as the outline of the band's end; the later ones are
      // hidden.
      if (extended[side]) band.AddFace(next, vi, lastOuter, side + 2, true, newCorner, false);
    }
    // The top side ends at corner 0, where the ring began, so the loop cannot close it. An
    // extended top uses corners 0 and 3, so both outer corners exist.
    if (extended[0] && !ring.empty()) band.AddFace(ring[0].second, lastOuter, firstOuter, 2, false, true, true);
    band.Commit();
  }

  // Planar mapping over the unit square: the transform doubles it to the
  // mapping's [-1, 1] square.
  mesh.ApplyUVWMap(MAP_PLANAR, 1.0f, 1.0f, 1.0f, 0, 0, 0, 0, ScaleMatrix(Point3(2.0f, 2.0f, 2.0f)), 1);
  frameVerts.SetSize(mesh.getNumVerts());
  frameVerts.ClearAll();
  // inS grows only as far as the highest vertex set, so it may be shorter than the mesh.
  for (std::size_t v = 0; v < inS.size() && v < static_cast<std::size_t>(mesh.getNumVerts()); ++v)
    if (inS[v]) frameVerts.Set(static_cast<int>(v));
}

bool PlaceExtension(Mesh& mesh, float width, float length, const ExtensionOptions& o, const FrameCorners& corners,
                    const std::vector<CornerSideRecord>& cornerSides, BuildProgress& progress) {
  const float w = width, l = length, T = o.top, L = o.left, B = o.bottom, R = o.right;
  const int nv = mesh.getNumVerts();
  UVVert* uv = mesh.mapSupport(1) ? mesh.mapVerts(1) : nullptr;
  const int nuv = mesh.getNumMapVerts(1);
  // Each side moves its two front and two back outer corners.
  auto move = [&](std::initializer_list<int> which, bool alongY, float pos, float map) {
    for (int c : which) {
      const int v = corners[static_cast<std::size_t>(c)];
      // A corner without an extended side beside it is still -1 and is skipped.
      if (v < 0 || v >= nv) continue;
      (alongY ? mesh.verts[static_cast<std::size_t>(v)].y : mesh.verts[static_cast<std::size_t>(v)].x) = pos;
      if (uv && v < nuv) (alongY ? uv[v].y : uv[v].x) = map;
    }
  };
  // Each corner gets its y from one side and its x from another. With length 100 and top 25,
  // corners 0, 3, 4 and 7 go to y = 50 + 25 = 75 and map to 1 + 25 / 100 = 1.25.
  if (T > 0.0f) move({0, 3, 4, 7}, true, l / 2 + T, 1.0f + Ratio(T, l));
  if (L > 0.0f) move({0, 1, 4, 5}, false, -w / 2 - L, -Ratio(L, w));
  if (B > 0.0f) move({1, 2, 5, 6}, true, -l / 2 - B, -Ratio(B, l));
  if (R > 0.0f) move({2, 3, 6, 7}, false, w / 2 + R, 1.0f + Ratio(R, w));

  auto setU = [&](int front, int back, float u) {
    if (!uv || front < 0) return;
    if (front < nuv) uv[front].x = u;
    if (back >= 0 && back < nuv) uv[back].x = u;
  };
  for (const CornerSideRecord& r : cornerSides) {
    const bool horizontal = r.side == 0 || r.side == 2;
    const bool vertical = r.side == 1 || r.side == 3;
    // On top and bottom records u runs from the left end a to the right end b; on left and right
    // records it runs from b at the bottom up to a.
    if (horizontal) {
      setU(r.aFront, r.aBack, -Ratio(L, w));
      setU(r.bFront, r.bBack, 1.0f + Ratio(R, w));
    } else if (vertical) {
      setU(r.aFront, r.aBack, 1.0f + Ratio(T, l));
      setU(r.bFront, r.bBack, -Ratio(B, l));
    }
    // Esc leaves the corners moved and the remaining records without their mapping.
    if (!PollCancel(progress)) return false;
  }
  return true;
}
