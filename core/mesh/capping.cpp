// Closing the openings of a mesh with cap faces: the opening one cutting
// plane left (capSlicePlane) and every open border (capHoles).
#include <list>
#include <map>

#include "mesh/cap.h"
#include "mesh/qvmesh.h"

namespace Quarvex {
namespace {

constexpr float kCapUVScale = 0.01f;

}  // namespace

// What the faces of one cap get beyond their corners.
struct QVMesh::CapFinish {
  int faceFlags = 0;
  bool addEdges = false;
  bool addPolygon = false;
  bool addNormals = false;
  bool addUVWs = false;
  bool addColors = false;
};

void QVMesh::addCapFaceEdges(int f) {
  for (int i = 0; i < 3; ++i) {
    const int a = faces[f].v[i], b = faces[f].v[(i + 1) % 3];
    int found = -1;
    for (int ei : vertEdges[a]) {
      const QVEdge& e = edges[ei];
      if ((e.v0 == a && e.v1 == b) || (e.v0 == b && e.v1 == a)) {
        found = ei;
        break;
      }
    }
    if (found < 0) {
      found = addEdge(a, b, f, i, 0);  // a new side inside the cap: invisible
    } else {
      edges[found].face1 = f;
      edges[found].side1 = static_cast<int16_t>(i);
    }
    faces[f].e[i] = found;
  }
}

void QVMesh::finishCapFaces(int first, const Point3& n, std::map<int, QVCapUV>& uv, const CapFinish& how) {
  const int end = static_cast<int>(faces.size());
  int polygon = -1;
  if (how.addPolygon) {
    polygon = static_cast<int>(polygons.size());
    polygons.emplace_back();
  }
  std::map<int, int> normalIndex;
  if (how.addNormals) {
    for (auto& [key, map] : vnormalMaps) {
      normalIndex[key] = map.getNumVerts();
      map.reserveFaces(faces.size());
      map.addVert(QVVNormal(-n, 0));
    }
  }
  for (int f = first; f < end; ++f) {
    faces[f].flags |= static_cast<uint32_t>(how.faceFlags);
    if (how.addEdges) addCapFaceEdges(f);
    if (polygon >= 0) {
      faces[f].poly = polygon;
      polygons[polygon].faces.push_back(f);
    }
    for (auto& [key, map] : vnormalMaps) {
      if (!how.addNormals) break;
      const int k = normalIndex[key];
      map.addFace(QVTriple{k, k, k});
    }
  }
  if (how.addUVWs) {
    for (auto& [key, map] : uvwMaps) {
      map.reserveVerts(map.getNumVerts() + uv.size());
      map.reserveFaces(faces.size());
      for (auto& [v, entry] : uv) entry.uvwVert = -1;  // each map gets its own texture vertices
      for (int f = first; f < end; ++f) {
        QVTriple t;
        for (int i = 0; i < 3; ++i) {
          QVCapUV& entry = uv[faces[f].v[i]];
          if (entry.uvwVert < 0) entry.uvwVert = map.addVert(QVPoint3(entry.x * kCapUVScale, entry.y * kCapUVScale, 0.0f));
          t[i] = entry.uvwVert;
        }
        map.addFace(t);
      }
    }
  }
  if (how.addColors) {
    // Cap faces take the neutral colour, one white value per map and cap.
    for (auto& [key, map] : colorMaps) {
      QVColor white;
      white.set(1.0f, 1.0f, 1.0f, 1.0f);
      const int c = map.addVert(white);
      map.reserveFaces(faces.size());
      for (int f = first; f < end; ++f) map.addFace(QVTriple{c, c, c});
    }
  }
}

bool QVMesh::capSlicePlane(const Point3& n, float d, float tolLen, float tolAngle, bool addEdges, bool addUVWs,
                           bool addNormals, int faceFlags, int edgeMask, int vertMask, bool updateFlags,
                           bool keepColors) {
  QVCap cap;
  // False also when a border chain could not be closed into a loop.
  const bool allLoops = collectPlaneLoops(n, d, tolLen, cap, edgeMask, vertMask);

  // A map family whose bit stays set gets entries for the cap faces, so its
  // maps keep one face per mesh face.
  auto stays = [&](bool wanted, int bit) { return wanted || (!updateFlags && (flags & bit)); };
  CapFinish how;
  how.faceFlags = faceFlags;
  how.addEdges = addEdges;
  how.addUVWs = stays(addUVWs, kMeshUVWMaps) && (flags & kMeshUVWMaps);
  how.addNormals = stays(addNormals, kMeshVNormalMaps) && (flags & kMeshVNormalMaps);
  how.addColors = stays(keepColors, kMeshColorMaps) && (flags & kMeshColorMaps);

  bool built = false, complete = allLoops;
  for (const QVCapPolygon& polygon : cap.polygons) {
    std::map<int, QVCapUV> uv;
    Point3 pn = n;
    int first = -1;
    const bool whole = buildCapPolygons(pn, polygon, first, false, false, tolLen, tolAngle,
                                        (how.addUVWs || how.addColors) ? &uv : nullptr);
    if (!whole) complete = false;
    if (first < 0) continue;
    built = true;
    finishCapFaces(first, pn, uv, how);
  }
  if (built && updateFlags) {
    if (!addEdges) flags &= ~kMeshEdges;
    flags &= ~(kMeshPolygons | kMeshElements);
    if (!how.addUVWs) flags &= ~kMeshUVWMaps;
    if (!how.addNormals) flags &= ~kMeshVNormalMaps;
    if (!how.addColors) flags &= ~kMeshColorMaps;
  }
  return built && complete;
}

bool QVMesh::capHoles(unsigned keepFlags, int faceFlags, int edgeMask, float tolLen, float tolAngle, bool mergePlanes) {
  const unsigned k = keepFlags & static_cast<unsigned>(flags);
  CapFinish how;
  how.faceFlags = faceFlags;
  how.addEdges = k & kMeshEdges;
  how.addPolygon = k & kMeshPolygons;
  const bool keepElements = k & kMeshElements;
  how.addUVWs = k & kMeshUVWMaps;
  how.addNormals = k & kMeshVNormalMaps;
  how.addColors = k & kMeshColorMaps;

  std::list<QVCapPlane> planes;
  if (!collectBorderLoops(planes, edgeMask, tolLen, mergePlanes)) return false;

  bool built = false, complete = true;
  for (QVCapPlane& plane : planes) {
    for (const QVCapPolygon& polygon : plane.cap.polygons) {
      std::map<int, QVCapUV> uv;
      // Every polygon starts from the plane's own normal, whatever the border
      // match did to an earlier one.
      Point3 pn = plane.n;
      int first = -1;
      const bool whole = buildCapPolygons(pn, polygon, first, false, true, tolLen, tolAngle,
                                          (how.addUVWs || how.addColors) ? &uv : nullptr);
      if (!whole) complete = false;
      if (first < 0) continue;
      built = true;
      finishCapFaces(first, pn, uv, how);
    }
  }
  if (built) {
    if (!how.addEdges) flags &= ~kMeshEdges;
    if (!how.addPolygon) flags &= ~kMeshPolygons;
    if (!keepElements) flags &= ~kMeshElements;
    if (!how.addNormals) flags &= ~kMeshVNormalMaps;
    if (!how.addUVWs) flags &= ~kMeshUVWMaps;
    if (!how.addColors) flags &= ~kMeshColorMaps;
  }
  return built && complete;
}

}  // namespace Quarvex
