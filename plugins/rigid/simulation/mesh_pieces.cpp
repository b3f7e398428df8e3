/*
 * Splits a flat triangle list into groups of faces joined by edges, tests one group for convexity
 * and finds a weighted centre of a surface. The functions share no state. A group from
 * ConnectedFaceGroups can go straight to IsPieceConvex with the same faces array, while
 * SurfaceCentroid wants vertex indices, so a group must be expanded to its corners first. Indices
 * are used without a range check.
 */
#include "simulation/mesh_pieces.h"

#include <algorithm>
#include <cmath>
#include <tuple>

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>

namespace Quarvex {

namespace {

glm::vec3 Vertex(const std::vector<float>& verts, int index) {
  return glm::vec3(verts[3 * index], verts[3 * index + 1], verts[3 * index + 2]);
}

struct EdgeUse {
  int low, high, face;
  bool operator<(const EdgeUse& o) const { return std::tie(low, high, face) < std::tie(o.low, o.high, o.face); }
};

}  // namespace

void ConnectedFaceGroups(std::vector<std::vector<int>>& groups, const std::vector<int>& faces) {
  groups.clear();
  const int faceCount = static_cast<int>(faces.size() / 3);
  // Every edge once per face that uses it, sorted by edge then face: the
  // faces of one edge form a run in face order.
  std::vector<EdgeUse> uses;
  uses.reserve(faces.size());
  // Puts the smaller vertex first, so neighbours that walk an edge in opposite directions get the
  // same key: corners 5, 2, 9 give (2, 5), (2, 9) and (5, 9).
  auto edge = [&](int face, int k) {
    const int a = faces[3 * face + k], b = faces[3 * face + (k + 1) % 3];
    return EdgeUse{std::min(a, b), std::max(a, b), face};
  };
  for (int f = 0; f < faceCount; ++f)
    for (int k = 0; k < 3; ++k) uses.push_back(edge(f, k));
  std::sort(uses.begin(), uses.end());

  std::vector<char> remaining(faceCount, 1);
  std::vector<int> stack;
  for (int seed = 0; seed < faceCount; ++seed) {
    if (!remaining[seed]) continue;
    // A face is marked when pushed, not when popped; otherwise two neighbours could both push it
    // and the group would list it twice.
    remaining[seed] = 0;
    stack.push_back(seed);
    std::vector<int> group;
    while (!stack.empty()) {
      const int f = stack.back();
      stack.pop_back();
      group.push_back(f);
      for (int k = 0; k < 3; ++k) {
        const EdgeUse e = edge(f, k);
        // Face -1 sorts before every real face, so the search lands on the first use of the edge,
        // and the loop also handles edges shared by three or more faces.
        auto it = std::lower_bound(uses.begin(), uses.end(), EdgeUse{e.low, e.high, -1});
        for (; it != uses.end() && it->low == e.low && it->high == e.high; ++it) {
          if (it->face != f && remaining[it->face]) {
            remaining[it->face] = 0;
            stack.push_back(it->face);
          }
        }
      }
    }
    groups.push_back(std::move(group));
  }
}

bool IsPieceConvex(const std::vector<float>& verts, const std::vector<int>& faces, const std::vector<int>& faceList,
                   float eps) {
  std::vector<int> pieceVertices;
  pieceVertices.reserve(3 * faceList.size());
  for (int f : faceList)
    for (int k = 0; k < 3; ++k) pieceVertices.push_back(faces[3 * f + k]);
  // Drops repeated indices, so a shared corner is tested once per plane.
  std::sort(pieceVertices.begin(), pieceVertices.end());
  pieceVertices.erase(std::unique(pieceVertices.begin(), pieceVertices.end()), pieceVertices.end());
  std::vector<glm::vec3> points;
  points.reserve(pieceVertices.size());
  for (int v : pieceVertices) points.push_back(Vertex(verts, v));

  for (int f : faceList) {
    const glm::vec3 e0 = Vertex(verts, faces[3 * f]);
    const glm::vec3 cross = glm::cross(Vertex(verts, faces[3 * f + 1]) - e0, Vertex(verts, faces[3 * f + 2]) - e0);
    const float length = glm::length(cross);
    // Written as a negation so that a NaN length is skipped as well as a zero one.
    if (!(length > 0.0f)) continue;
    const glm::vec3 normal = cross / length;
    bool above = false, below = false;
    for (const glm::vec3& p : points) {
      const float s = glm::dot(normal, p - e0);
      // Either side will do, so winding does not matter. With eps 0.01, distances 0.005 and -2
      // pass, but 0.02 and -2 fail.
      above |= s > eps;
      below |= s < -eps;
      if (above && below) return false;
    }
  }
  return true;
}

glm::vec4 SurfaceCentroid(const std::vector<float>& verts, const std::vector<int>& triangles) {
  const std::size_t count = triangles.size() / 3;
  if (count == 0) return glm::vec4(0.0f);
  std::vector<float> weights(count);
  std::vector<glm::vec3> centres(count);
  float total = 0.0f;
  for (std::size_t i = 0; i < count; ++i) {
    const glm::vec3 e0 = Vertex(verts, triangles[3 * i]);
    const glm::vec3 e1 = Vertex(verts, triangles[3 * i + 1]);
    const glm::vec3 e2 = Vertex(verts, triangles[3 * i + 2]);
    const float la = glm::length(e1 - e0), lb = glm::length(e2 - e1), lc = glm::length(e0 - e2);
    const float p = la + lb + lc;
    // Sides 3, 4 and 5 give p = 12 and sqrt(9 * 12 * 8 * 7), about 77.8, where the area is 6. A
    // flat triangle with distinct corners still gets a positive weight.
    weights[i] = std::sqrt((p - la) * p * (p - lb) * (p - lc));
    centres[i] = (e0 + e1 + e2) * (1.0f / 3.0f);
    total += weights[i];
  }
  glm::vec3 result(0.0f);
  if (total > 0.0f) {
    for (std::size_t i = 0; i < count; ++i) result += (weights[i] / total) * centres[i];
  } else {
    // Every triangle collapsed to a point: no weights to go by.
    for (std::size_t i = 0; i < count; ++i) result += centres[i];
    result /= static_cast<float>(count);
  }
  return glm::vec4(result, 0.0f);
}

}  // namespace Quarvex
