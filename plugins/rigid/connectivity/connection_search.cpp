// Which bodies touch: grown world boxes that overlap (By BBox), and also
// facing planar patches of surface (By Mesh), whose shared area the link keeps.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <unordered_map>

#include <glm/geometric.hpp>

#include "common/parallel_loop.h"
#include "connectivity/connectivity.h"
#include "simulation/mesh_controller.h"
#include "simulation/transform_utils.h"

namespace Quarvex {

namespace {

// Distances are in world units: corners strictly nearer than this become one point.
constexpr float kWeldDistance = 0.001f;
// Length of the difference of two unit normals. For small angles this is about the angle in
// radians, so 1e-4 accepts only neighbours that are practically coplanar.
constexpr float kNormalTolerance = 1e-4f;

// Each face moves out by half of extend, so two grown boxes meet when the gap between the
// originals is at most extend. A side from 0 to 2 with extend 0.5 becomes -0.25 to 2.25. The abs
// lets either corner come first, and w gets no growth.
QV_BT_Box ExpandBox(const QV_BT_Box& box, float extend) {
  const glm::vec4 centre = (box.min + box.max) * 0.5f;
  const glm::vec4 half = glm::abs(box.max - box.min) * 0.5f + glm::vec4(glm::vec3(extend * 0.5f), 0.0f);
  return {centre - half, centre + half};
}

float BoxDiagonal(const QV_BT_Box& box) { return glm::length(glm::vec3(box.max - box.min)); }

glm::vec3 Origin(const QV_BT_Body* body) {
  const btVector3& o = body->getWorldTransform().getOrigin();
  return {o.x(), o.y(), o.z()};
}

// The corners of the faces the body's shapes name in its controller's
// current mesh, which those ids index, placed by the node's rigid transform.
// Ids the mesh does not have are left out.
std::vector<glm::vec3> BodyWorldTriangles(const QV_BT_Body& body, const btTransform& node) {
  std::vector<glm::vec3> corners;
  // A body without a controller has no corners, hence no patches, and so never connects By Mesh.
  if (!body.controller) return corners;
  const QV_BT_MeshData& mesh = body.controller->currentMesh.geometry;
  const int vertexCount = mesh.vertexCount();
  for (int face : body.getShapeFaceIds()) {
    if (face < 0 || face >= mesh.faceCount()) continue;
    const int* index = &mesh.faces[3 * static_cast<std::size_t>(face)];
    // One bad vertex id drops the whole face. SplitIntoPatches reads the corners in threes, so a
    // partly added face would shift every triangle after it.
    if (std::any_of(index, index + 3, [&](int v) { return v < 0 || v >= vertexCount; })) continue;
    for (int k = 0; k < 3; ++k) {
      const float* p = &mesh.verts[3 * static_cast<std::size_t>(index[k])];
      const btVector3 w = node * btVector3(p[0], p[1], p[2]);
      corners.emplace_back(w.x(), w.y(), w.z());
    }
  }
  return corners;
}

// Per corner the index of its welded point; points gets one position each.
std::vector<int> WeldVertices(const std::vector<glm::vec3>& corners, std::vector<glm::vec3>& points) {
  // The first corner without a point founds one, and all corners in reach take its index, even
  // those an earlier point had claimed. With corners at 0, 0.0008 and 0.0016 on a line, the first
  // founds point 0 and claims the second; the third founds point 1 and takes the second over.
  // Adjacent can then compare corners by index alone.
  std::vector<int> index(corners.size(), -1);
  for (std::size_t k = 0; k < corners.size(); ++k) {
    if (index[k] != -1) continue;
    const int point = static_cast<int>(points.size());
    points.push_back(corners[k]);
    // Set explicitly because a NaN corner fails the distance test even against itself and would
    // keep -1, which is no valid index.
    index[k] = point;
    for (std::size_t other = 0; other < corners.size(); ++other)
      if (glm::distance(corners[other], corners[k]) < kWeldDistance) index[other] = point;
  }
  return index;
}

using Triangle = std::array<int, 3>;

// The winding gives the sign: (0,0,0), (1,0,0), (0,1,0) yields (0,0,1). A triangle without area
// normalizes a zero vector to NaN; the comparisons in Adjacent and PatchesTouch are written so
// that NaN counts as no match.
glm::vec3 TriangleNormal(const Triangle& t, const std::vector<glm::vec3>& points) {
  return glm::normalize(glm::cross(points[t[0]] - points[t[1]], points[t[0]] - points[t[2]]));
}

// Two triangles belong together when they share an edge, that is two welded points, and their
// normals agree in direction as well as in line. Triangles wound in opposite ways are therefore
// not joined.
bool Adjacent(const Triangle& a, const Triangle& b, const std::vector<glm::vec3>& points) {
  int shared = 0;
  for (int i : a) shared += std::count(b.begin(), b.end(), i) > 0 ? 1 : 0;
  if (shared < 2) return false;
  return glm::distance(TriangleNormal(a, points), TriangleNormal(b, points)) <= kNormalTolerance;
}

float HeronArea(const glm::vec3& p, const glm::vec3& q, const glm::vec3& r) {
  const float a = glm::distance(p, q), b = glm::distance(q, r), c = glm::distance(r, p);
  const float s = (a + b + c) * 0.5f;
  // Sides 3, 4 and 5 give s = 6 and 6 * 3 * 2 * 1 = 36, so the area is 6. Rounding can push the
  // product of a sliver below zero, and huge sides can overflow it; both count as area 0 so that
  // the patch sum stays usable.
  const float product = s * (s - a) * (s - b) * (s - c);
  return product > 0.0f && std::isfinite(product) ? std::sqrt(product) : 0.0f;
}

// Needs at least one triangle, for the division and for back(). The centre is the plain mean of
// the triangles' corners, so a point shared by several triangles weighs more and triangle size
// does not matter. One triangle's normal stands for the patch, since its neighbours differ by no
// more than the tolerance at each step.
QV_BT_FacePatch MakeFacePatch(std::vector<Triangle> triangles, const std::vector<glm::vec3>& points) {
  QV_BT_FacePatch patch;
  glm::vec3 sum(0.0f);
  for (const Triangle& t : triangles) {
    patch.area += HeronArea(points[t[0]], points[t[1]], points[t[2]]);
    sum += points[t[0]] + points[t[1]] + points[t[2]];
  }
  patch.centre = sum / (3.0f * static_cast<float>(triangles.size()));
  patch.normal = TriangleNormal(triangles.back(), points);
  // Moved last, because the size and the last triangle are still read above.
  patch.triangles = std::move(triangles);
  return patch;
}

// Flood fill over triangles: take one, gather everything reachable through Adjacent, make a patch,
// repeat until none remain. Flatness is tested between neighbours, not against the patch as a
// whole. The ordered set makes the outcome repeatable and drops triangles with the same points in
// the same order.
std::vector<QV_BT_FacePatch> SplitIntoPatches(const std::vector<int>& cornerPoints,
                                              const std::vector<glm::vec3>& points) {
  std::set<Triangle> remaining;
  // Written as k + 2 < size because size - 2 would wrap around for an empty list.
  for (std::size_t k = 0; k + 2 < cornerPoints.size(); k += 3)
    remaining.insert({cornerPoints[k], cornerPoints[k + 1], cornerPoints[k + 2]});
  std::vector<QV_BT_FacePatch> patches;
  while (!remaining.empty()) {
    std::vector<Triangle> stack{*remaining.begin()};
    remaining.erase(remaining.begin());
    std::vector<Triangle> patch;
    while (!stack.empty()) {
      const Triangle t = stack.back();
      stack.pop_back();
      patch.push_back(t);
      // A triangle leaves remaining at the moment it is pushed, so it cannot be stacked twice or
      // land in two patches. erase returns the next iterator, which is why only the other branch
      // advances.
      for (auto it = remaining.begin(); it != remaining.end();) {
        if (Adjacent(t, *it, points)) {
          stack.push_back(*it);
          it = remaining.erase(it);
        } else {
          ++it;
        }
      }
    }
    patches.push_back(MakeFacePatch(std::move(patch), points));
  }
  return patches;
}

bool PatchesTouch(const QV_BT_FacePatch& a, const QV_BT_FacePatch& b, float extend) {
  const float d = glm::dot(a.normal, b.normal);
  // The patches must face each other: a dot product near -1 means normals within about 2.6 degrees
  // of opposite. The negated range also turns NaN normals away.
  if (!(d >= -1.001f && d <= -0.999f)) return false;
  const float dist = glm::distance(a.centre, b.centre);
  // Centres this close touch whatever their areas. With extend at 0 or more this also catches
  // coincident centres before the division by dist below.
  if (2.0f * extend + 0.001f > dist) return true;
  const glm::vec3 u = (b.centre - a.centre) / dist;
  // Centres further apart count only if the line between them lies nearly in the plane of b,
  // within about 0.6 degrees, so that the patches lie on a common plane.
  const float k = glm::dot(u, b.normal);
  if (!(k >= -0.01f && k <= 0.01f)) return false;
  // Each patch is treated as a square of equal area, and h is the sum of the two half sides. Areas
  // 4 and 1 give (2 + 1) / 2 = 1.5, so centres up to 1.5 apart touch.
  const float h = (std::sqrt(a.area) + std::sqrt(b.area)) * 0.5f;
  if (!std::isfinite(dist) || !std::isfinite(h)) return false;
  return h >= dist;
}

// Every pair (i < j) of boxes that may overlap: a sort and sweep along the
// axis where the boxes spread widest, with a margin for the rounding of
// boxesOverlap's centre test, which then decides. Boxes that are not finite
// on that axis are paired with every box.
std::vector<std::pair<int, int>> OverlapCandidates(const std::vector<QV_BT_Box>& boxes) {
  const int count = static_cast<int>(boxes.size());
  const auto span = [&](int b, int axis) {
    const QV_BT_Box& box = boxes[static_cast<std::size_t>(b)];
    return std::pair(std::min(box.min[axis], box.max[axis]), std::max(box.min[axis], box.max[axis]));
  };
  // Stays the x axis when no box is finite, because hi - lo is then minus infinity on all three
  // axes.
  int axis = 0;
  float widest = -1.0f;
  for (int a = 0; a < 3; ++a) {
    float lo = INFINITY, hi = -INFINITY;
    for (int b = 0; b < count; ++b) {
      const auto [l, h] = span(b, a);
      if (std::isfinite(l) && std::isfinite(h)) lo = std::min(lo, l), hi = std::max(hi, h);
    }
    if (hi - lo > widest) widest = hi - lo, axis = a;
  }
  struct Span {
    float lo, hi;
    int box;
  };
  std::vector<Span> spans;
  std::vector<int> loose;
  float largest = 0.0f;
  for (int b = 0; b < count; ++b) {
    const auto [l, h] = span(b, axis);
    // The extent is tested too, since two finite ends can lie so far apart that their difference
    // overflows. Indices enter loose in ascending order, which the binary search below depends on.
    if (!std::isfinite(l) || !std::isfinite(h) || !std::isfinite(h - l)) {
      loose.push_back(b);
      continue;
    }
    spans.push_back({l, h, b});
    largest = std::max({largest, std::fabs(l), std::fabs(h)});
  }
  // Scales with the largest coordinate, because float rounding does: at 1000 it is about 0.00095.
  // The added smallest normal float keeps the margin above zero when every box sits at 0.
  const float margin = 8.0f * std::numeric_limits<float>::epsilon() * largest + std::numeric_limits<float>::min();
  // With the low ends ascending, the inner loop can stop at the first box that starts beyond the
  // current one's end, since all later ones start no earlier. Spans [0,2], [1,3] and [5,6] give
  // only the pair of the first two.
  std::sort(spans.begin(), spans.end(), [](const Span& p, const Span& q) { return p.lo < q.lo; });
  std::vector<std::pair<int, int>> pairs;
  for (std::size_t p = 0; p < spans.size(); ++p)
    for (std::size_t q = p + 1; q < spans.size() && spans[q].lo <= spans[p].hi + margin; ++q)
      pairs.emplace_back(std::min(spans[p].box, spans[q].box), std::max(spans[p].box, spans[q].box));
  // A pair of two loose boxes is added once, from its lower index: with 2 and 5 loose, 2 adds the
  // pair and 5 skips it. Pairs with a finite box arise only here, so no pair occurs twice in the
  // result.
  for (int b : loose)
    for (int other = 0; other < count; ++other)
      if (other != b && !(std::binary_search(loose.begin(), loose.end(), other) && other < b))
        pairs.emplace_back(std::min(b, other), std::max(b, other));
  return pairs;
}

}  // namespace

void QV_BT_Connectivity::buildFacePatches(float time, float scale) {
  facePatches.clear();
  // The node transforms come from the host scene: take them here, on the
  // main thread, so that the workers call nothing of the host.
  // Looked up only, never walked: no order of controllers enters the result.
  std::unordered_map<const QV_BT_MeshController*, btTransform> nodeTransforms;
  for (QV_BT_Body* b : bodies) {
    QV_BT_MeshController* controller = b->controller;
    // Bodies can share a controller; its node transform is asked for once.
    if (!controller || nodeTransforms.count(controller)) continue;
    // Without a host interface the mesh coordinates are taken as world coordinates.
    const glm::mat4 node = controller->api ? controller->api->getNodeTransform(time, scale) : glm::mat4(1.0f);
    nodeTransforms.emplace(controller, ToBtTransform(WithoutScale(node)));
  }
  // Drops bodies listed twice and puts the rest in construction order.
  const QV_BT_BodySet distinct(bodies.begin(), bodies.end());
  const std::vector<QV_BT_Body*> list(distinct.begin(), distinct.end());
  const int count = static_cast<int>(list.size());
  // Each body fills its own slot; the map is filled afterwards, in body order.
  std::vector<std::vector<QV_BT_FacePatch>> patches(list.size());
  // The workers only read nodeTransforms, which is complete by now, so at() finds every controller
  // without locking.
  ParallelLoop(count, 1, [&](int i) {
    QV_BT_Body* b = list[static_cast<std::size_t>(i)];
    std::vector<glm::vec3> corners;
    if (b->controller) corners = BodyWorldTriangles(*b, nodeTransforms.at(b->controller));
    std::vector<glm::vec3> points;
    const std::vector<int> cornerPoints = WeldVertices(corners, points);
    patches[static_cast<std::size_t>(i)] = SplitIntoPatches(cornerPoints, points);
  });
  // list ascends in the map's own order, so the end is the right hint for each insert.
  for (std::size_t i = 0; i < list.size(); ++i) facePatches.emplace_hint(facePatches.end(), list[i], std::move(patches[i]));
}

// Reads what buildFacePatches left in facePatches, so that has to run first. Each touching pair of
// patches adds the smaller of the two areas: a patch of 4 against patches of 1 and 2 gives 3.
// Contact whose areas sum to 0 is reported as none.
bool QV_BT_Connectivity::meshContactArea(QV_BT_Body* a, QV_BT_Body* b, float& area, float extend) const {
  area = 0.0f;
  const auto pa = facePatches.find(a), pb = facePatches.find(b);
  if (pa == facePatches.end() || pb == facePatches.end()) return false;
  for (const QV_BT_FacePatch& patchA : pa->second)
    for (const QV_BT_FacePatch& patchB : pb->second)
      if (PatchesTouch(patchA, patchB, extend)) area += std::min(patchA.area, patchB.area);
  return area > 0.0f;
}

// Indices i and j are positions in nodes, which follows construction order, and this makes the
// groups come out the same in each run. The work goes from grown boxes to candidate pairs, tested
// links, neighbour lists and finally connected groups.
void QV_BT_Connectivity::findConnections(std::vector<QV_BT_BodyGroup>& groups,
                                         std::vector<QV_BT_LinkMap>& linkMaps) const {
  const QV_BT_BodySet distinct(bodies.begin(), bodies.end());
  const std::vector<QV_BT_Body*> nodes(distinct.begin(), distinct.end());
  const int count = static_cast<int>(nodes.size());
  const bool byMesh = intSetting(ConnectivityKey::ConnectivityType) != 0;
  const float extend = floatSetting(ConnectivityKey::Extend);

  // World boxes are taken once, not per pair.
  std::vector<QV_BT_Box> boxes(nodes.size()), grown(nodes.size());
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    // The ungrown boxes are kept as well, because the area of a By BBox link comes from their
    // diagonals and must not depend on extend.
    boxes[i] = bodyBox(*nodes[i]);
    grown[i] = ExpandBox(boxes[i], extend);
  }
  struct Found {
    int i, j;
    QV_BT_Link link;
  };
  const std::vector<std::pair<int, int>> candidates = OverlapCandidates(grown);
  // Each candidate's test and link go to its own slot; the containers are
  // filled afterwards, so no worker waits on another.
  std::vector<std::optional<Found>> found(candidates.size());
  ParallelLoop(static_cast<int>(candidates.size()), 16, [&](int c) {
    const auto [i, j] = candidates[static_cast<std::size_t>(c)];
    // Candidates were compared on one axis and with a margin; this test decides on all three. A
    // rejected pair leaves its slot empty.
    if (!boxesOverlap(grown[static_cast<std::size_t>(i)], grown[static_cast<std::size_t>(j)])) return;
    float area = 0.0f;
    if (byMesh && !meshContactArea(nodes[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(j)], area,
                                   extend))
      return;
    QV_BT_Link link;
    const QV_BT_BodyPair key =
        QV_BT_BodyPair::of(nodes[static_cast<std::size_t>(i)], nodes[static_cast<std::size_t>(j)]);
    link.first = key.first;
    link.second = key.second;
    link.distance = glm::distance(Origin(key.first), Origin(key.second));
    // By BBox the area is still 0 here, so the mean of the two diagonals stands in: diagonals 5
    // and 7 give 6. By Mesh a pair only gets this far with an area above 0.
    link.area = area > 0.0f ? area
                            : (BoxDiagonal(boxes[static_cast<std::size_t>(i)]) +
                               BoxDiagonal(boxes[static_cast<std::size_t>(j)])) *
                                  0.5f;
    found[static_cast<std::size_t>(c)] = Found{i, j, link};
  });
  // Per body its neighbours in ascending order, each with its link.
  std::vector<std::vector<std::pair<int, const QV_BT_Link*>>> neighbours(nodes.size());
  for (const std::optional<Found>& f : found) {
    if (!f) continue;
    // Only the lower body's entry carries the link, so the walk below stores it once. The pointer
    // aims into found, which must not be resized until the groups are built.
    neighbours[static_cast<std::size_t>(f->i)].emplace_back(f->j, &f->link);
    neighbours[static_cast<std::size_t>(f->j)].emplace_back(f->i, nullptr);
  }
  // Candidates come in sweep order, which depends on where the bodies are; sorting takes that out
  // of the walk.
  for (auto& list : neighbours)
    std::sort(list.begin(), list.end(), [](const auto& p, const auto& q) { return p.first < q.first; });

  groups.clear();
  linkMaps.clear();
  // Groups start at the lowest body not yet reached; every link is kept once,
  // from its first body.
  std::vector<bool> reached(nodes.size(), false);
  // A body without links still yields a group of one with an empty link map. Links 0-2 and 2-3
  // among four bodies give the groups {0, 2, 3} and {1}.
  for (int start = 0; start < count; ++start) {
    if (reached[static_cast<std::size_t>(start)]) continue;
    reached[static_cast<std::size_t>(start)] = true;
    std::vector<int> stack{start};
    QV_BT_BodyGroup group;
    QV_BT_LinkMap groupLinks;
    while (!stack.empty()) {
      const int node = stack.back();
      stack.pop_back();
      group.push_back(nodes[static_cast<std::size_t>(node)]);
      for (const auto& [next, link] : neighbours[static_cast<std::size_t>(node)]) {
        if (link) groupLinks.emplace(QV_BT_BodyPair{link->first, link->second}, *link);
        if (!reached[static_cast<std::size_t>(next)]) {
          // Marked when pushed, not when popped, so a body reachable over two links enters the
          // stack once.
          reached[static_cast<std::size_t>(next)] = true;
          stack.push_back(next);
        }
      }
    }
    // Both vectors grow together: linkMaps[g] belongs to groups[g], and rebuild pairs them by that
    // index.
    groups.push_back(std::move(group));
    linkMaps.push_back(std::move(groupLinks));
  }
}

}  // namespace Quarvex
