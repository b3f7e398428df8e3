/*
 * Welds the corners of the listed triangles into shared points, hands them to HACD and appends the
 * convex parts it returns to two parallel output lists. KeyOf supplies the key under which equal
 * corners meet. Welding has to come first, because HACD finds neighbouring triangles through
 * shared point indices, and two triangles with separate copies of an edge would look unconnected.
 * Entries already in the outputs are kept.
 */
#include "simulation/convex_decompose.h"

#include <array>
#include <bit>
#include <cstdint>
#include <map>

#include <hacdHACD.h>

namespace Quarvex {

namespace {

// Points keyed by the bits of their coordinates, with -0 taken as 0 so that
// equal coordinates weld.
using PointKey = std::array<std::uint32_t, 3>;

// Adding 0.0f turns -0.0f into 0.0f and leaves other numbers as they are, so bit patterns can
// stand in for the floats. Bits also give the map a strict order even for NaN, which comparing
// floats would not.
PointKey KeyOf(const float* p) {
  PointKey key;
  for (int k = 0; k < 3; ++k) key[k] = std::bit_cast<std::uint32_t>(p[k] + 0.0f);
  return key;
}

}  // namespace

void ConvexDecompose(const std::vector<float>& verts, const std::vector<int>& faces, const std::vector<int>& faceList,
                     std::vector<std::vector<float>>& hullPoints, std::vector<std::vector<int>>& hullTriangles,
                     const HACDSettings& settings) {
  std::vector<HACD::Vec3<HACD::Real>> points;
  std::vector<HACD::Vec3<long>> triangles;
  std::map<PointKey, long> pointOf;
  triangles.reserve(faceList.size());
  for (int f : faceList) {
    long corners[3];
    for (int k = 0; k < 3; ++k) {
      const float* p = &verts[3 * faces[3 * f + k]];
      auto [it, isNew] = pointOf.try_emplace(KeyOf(p), static_cast<long>(points.size()));
      if (isNew) points.emplace_back(p[0], p[1], p[2]);
      corners[k] = it->second;
    }
    // The test is on welded indices: corners 4, 7, 4 are dropped, while a zero-area triangle with
    // three different points still goes in.
    if (corners[0] == corners[1] || corners[1] == corners[2] || corners[2] == corners[0]) continue;
    triangles.emplace_back(corners[0], corners[1], corners[2]);
  }
  if (triangles.empty()) return;

  HACD::HACD hacd;
  // HACD keeps these pointers instead of copying, so points and triangles must stay alive and
  // unchanged through Compute.
  hacd.SetPoints(points.data());
  hacd.SetNPoints(points.size());
  hacd.SetTriangles(triangles.data());
  hacd.SetNTriangles(triangles.size());
  hacd.SetNVerticesPerCH(static_cast<size_t>(settings.verticesPerHull));
  hacd.SetCompacityWeight(settings.compacityWeight);
  hacd.SetNClusters(static_cast<size_t>(settings.minClusters));
  hacd.SetConcavity(settings.concavity);
  hacd.SetVolumeWeight(settings.volumeWeight);
  hacd.SetAddExtraDistPoints(settings.addExtraDistPoints);
  hacd.SetAddNeighboursDistPoints(settings.addNeighboursDistPoints);
  hacd.SetAddFacesPoints(settings.addFacesPoints);
  hacd.Compute(false, false);

  for (size_t k = 0; k < hacd.GetNClusters(); ++k) {
    const size_t pointCount = hacd.GetNPointsCH(k);
    const size_t triangleCount = hacd.GetNTrianglesCH(k);
    if (pointCount == 0 || triangleCount == 0) continue;
    // GetCH fills arrays the caller provides, so both need their full size beforehand.
    std::vector<HACD::Vec3<HACD::Real>> hullP(pointCount);
    std::vector<HACD::Vec3<long>> hullT(triangleCount);
    hacd.GetCH(k, hullP.data(), hullT.data());
    std::vector<float> outPoints;
    outPoints.reserve(3 * pointCount);
    for (const auto& p : hullP) {
      outPoints.push_back(static_cast<float>(p.X()));
      outPoints.push_back(static_cast<float>(p.Y()));
      outPoints.push_back(static_cast<float>(p.Z()));
    }
    std::vector<int> outTriangles;
    outTriangles.reserve(3 * triangleCount);
    for (const auto& t : hullT) {
      outTriangles.push_back(static_cast<int>(t.X()));
      outTriangles.push_back(static_cast<int>(t.Y()));
      outTriangles.push_back(static_cast<int>(t.Z()));
    }
    hullPoints.push_back(std::move(outPoints));
    hullTriangles.push_back(std::move(outTriangles));
  }
}

}  // namespace Quarvex
