/*
 * Collects mesh violations as text lines in one list, which a Report shared by checkMesh and its
 * helper fills. Corner indices are checked first, because the later passes use them to index the
 * vertex array; one index out of range ends the check there. Optional parts (maps, edges,
 * polygons, per-vertex lists, box) are compared with the faces only when their bit is set in the
 * mesh flags. signedVolume and surfaceArea index vertices without a range test, so they need a
 * mesh whose live corners are in range.
 */
#include "support/mesh_checker.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>
#include <utility>

namespace qvtest {

using namespace Quarvex;

namespace {

// Builds one line per violation by streaming the arguments of add one after another. It keeps only
// a reference to the list, so the list must outlive it.
class Report {
public:
  explicit Report(std::vector<std::string>& out) : out_(out) {}
  template <class... Args>
  void add(const Args&... args) {
    // Violations past the limit are dropped without a trace, so a result of 50 lines means 50 or
    // more.
    if (out_.size() >= kMax) return;
    std::ostringstream s;
    (s << ... << args);
    out_.push_back(s.str());
  }

private:
  static constexpr std::size_t kMax = 50;  // enough to see a pattern
  std::vector<std::string>& out_;
};

bool live(const QVFace& f) { return !(f.flags & kFaceDeleted); }

// Half the length of the cross product of the two sides leaving corner 0. Corners (0,0,0),
// (1,0,0), (0,1,0) give the product (0,0,1) and the area 0.5. Coordinates are widened to double
// before subtracting, which keeps small differences from being rounded to float.
double triangleArea(const QVMesh& m, const QVFace& f) {
  const Point3 a = m.verts[f.v[0]].pos, b = m.verts[f.v[1]].pos, c = m.verts[f.v[2]].pos;
  const double ux = double(b.x) - a.x, uy = double(b.y) - a.y, uz = double(b.z) - a.z;
  const double vx = double(c.x) - a.x, vy = double(c.y) - a.y, vz = double(c.z) - a.z;
  const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
  return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

template <class MapT>
void checkFamily(const QVMesh& m, const std::map<int, MapT>& family, const char* what, Report& r) {
  for (const auto& [key, map] : family) {
    // With differing counts the face loop could index past the mesh faces, so the map gets one
    // report and is skipped.
    if (map.getNumFaces() != m.getNumFaces()) {
      r.add(what, " map ", key, " has ", map.getNumFaces(), " faces for ", m.getNumFaces(), " mesh faces");
      continue;
    }
    for (int f = 0; f < map.getNumFaces(); ++f) {
      if (!live(m.faces[f])) continue;
      for (int k = 0; k < 3; ++k) {
        const int index = map.faces[f][k];
        if (index < 0 || index >= map.getNumVerts())
          r.add(what, " map ", key, " face ", f, " corner ", k, " index ", index, " outside ", map.getNumVerts(),
                " values");
      }
    }
  }
}

}  // namespace

std::vector<std::string> checkMesh(const QVMesh& m, const MeshCheckOptions& options) {
  std::vector<std::string> out;
  Report r(out);
  const int V = m.getNumVerts();
  const int F = m.getNumFaces();

  // Only an index out of range clears this. A deleted vertex still has a position to read, so it
  // is reported without ending the check.
  bool cornersValid = true;
  for (int f = 0; f < F; ++f) {
    const QVFace& face = m.faces[f];
    if (!live(face)) continue;
    for (int k = 0; k < 3; ++k) {
      const int v = face.v[k];
      if (v < 0 || v >= V) {
        r.add("face ", f, " corner ", k, " vertex ", v, " outside ", V, " vertices");
        cornersValid = false;
      } else if (m.verts[v].flags & kVertDeleted) {
        r.add("face ", f, " uses deleted vertex ", v);
      }
    }
    if (face.v[0] == face.v[1] || face.v[1] == face.v[2] || face.v[2] == face.v[0])
      r.add("face ", f, " repeats a corner (", face.v[0], ", ", face.v[1], ", ", face.v[2], ")");
    if (face.flags & kFaceCrossing) r.add("live face ", f, " keeps the crossing mark 0x40");
  }
  if (!cornersValid) return out;  // nothing below can be trusted

  for (int f = 0; f < F; ++f) {
    const QVFace& face = m.faces[f];
    // The comparison includes equality, so an area of exactly zero is caught with the default
    // minArea of 0.
    if (live(face) && triangleArea(m, face) <= options.minArea) r.add("face ", f, " is degenerate (zero area)");
  }

  if (options.closed || options.consistentWinding) {
    // Counts how often live faces run each edge in each direction. Faces (0,1,2) and (0,2,3) enter
    // 2-0 and 0-2, which pair up, while 0-1 finds no 1-0 and is open.
    std::map<std::pair<int, int>, int> directed;
    for (const QVFace& face : m.faces)
      if (live(face))
        for (int k = 0; k < 3; ++k) ++directed[{face.v[k], face.v[(k + 1) % 3]}];
    for (const auto& [edge, count] : directed) {
      const auto reverse = directed.find({edge.second, edge.first});
      const int back = reverse == directed.end() ? 0 : reverse->second;
      // Two neighbours wound against each other both run a-b. If no face runs b-a, the closed test
      // reports the same edge as open too.
      if (options.consistentWinding && count > 1)
        r.add("edge ", edge.first, "-", edge.second, " is run ", count, " times in the same direction");
      if (options.closed && back == 0) r.add("edge ", edge.first, "-", edge.second, " is open");
    }
  }

  if (m.flags & kMeshUVWMaps) checkFamily(m, m.uvwMaps, "texture", r);
  if (m.flags & kMeshColorMaps) checkFamily(m, m.colorMaps, "colour", r);
  if (m.flags & kMeshVNormalMaps) checkFamily(m, m.vnormalMaps, "vertex-normal", r);

  if (m.flags & kMeshEdges) {
    const int E = static_cast<int>(m.edges.size());
    // A wrong size is reported here and also switches off the vertex-list loop further down, which
    // would otherwise index past the lists.
    if (static_cast<int>(m.vertEdges.size()) != V)
      r.add("per-vertex edge lists: ", m.vertEdges.size(), " for ", V, " vertices");
    for (int f = 0; f < F; ++f) {
      const QVFace& face = m.faces[f];
      if (!live(face)) continue;
      for (int k = 0; k < 3; ++k) {
        const int e = face.e[k];
        if (e < 0 || e >= E) {
          r.add("face ", f, " side ", k, " has no edge (", e, ")");
          continue;
        }
        const QVEdge& edge = m.edges[e];
        // Face and side must match in the same slot: an edge with face0 equal to f but side0
        // different from k does not count as naming this side.
        const bool named = (edge.face0 == f && edge.side0 == k) || (edge.face1 == f && edge.side1 == k);
        if (!named) r.add("edge ", e, " does not name face ", f, " side ", k);
        const int a = face.v[k], b = face.v[(k + 1) % 3];
        // Either order of the ends is accepted, since the two faces of a consistently wound edge
        // run it in opposite directions.
        if (!((edge.v0 == a && edge.v1 == b) || (edge.v0 == b && edge.v1 == a)))
          r.add("edge ", e, " joins ", edge.v0, "-", edge.v1, ", face ", f, " side ", k, " runs ", a, "-", b);
        // Visibility is held twice, on the edge and on the face side, and both copies have to
        // agree.
        if (((edge.flags & kEdgeVisible) != 0) != face.getEdgeVis(k))
          r.add("visibility of edge ", e, " and face ", f, " side ", k, " differ");
      }
    }
    for (int e = 0; e < E && static_cast<int>(m.vertEdges.size()) == V; ++e) {
      const QVEdge& edge = m.edges[e];
      for (int v : {edge.v0, edge.v1}) {
        if (v < 0 || v >= V) {
          r.add("edge ", e, " vertex ", v, " outside ", V, " vertices");
          continue;
        }
        const auto& list = m.vertEdges[v];
        if (std::find(list.begin(), list.end(), e) == list.end())
          r.add("vertex ", v, " does not list its edge ", e);
      }
    }
  }

  if (m.flags & kMeshPolygons) {
    const int P = static_cast<int>(m.polygons.size());
    for (int f = 0; f < F; ++f) {
      const QVFace& face = m.faces[f];
      if (!live(face)) continue;
      if (face.poly < 0 || face.poly >= P) {
        r.add("face ", f, " polygon ", face.poly, " outside ", P, " polygons");
        continue;
      }
      const auto& list = m.polygons[face.poly].faces;
      if (std::find(list.begin(), list.end(), f) == list.end())
        r.add("polygon ", face.poly, " does not list its face ", f);
    }
    // The converse of the loop above: a listed face must name this polygon in return. The range
    // tests come first so that a bad index never reaches the face array.
    for (int p = 0; p < P; ++p)
      for (int f : m.polygons[p].faces)
        if (f < 0 || f >= F || m.faces[f].poly != p) r.add("polygon ", p, " lists face ", f, " of another polygon");
    if (m.flags & kMeshElements) {
      const int El = static_cast<int>(m.elements.size());
      for (int p = 0; p < P; ++p) {
        const int el = m.polygons[p].element;
        if (el < 0 || el >= El) {
          r.add("polygon ", p, " element ", el, " outside ", El, " elements");
          continue;
        }
        const auto& list = m.elements[el].polygons;
        if (std::find(list.begin(), list.end(), p) == list.end())
          r.add("element ", el, " does not list its polygon ", p);
      }
    }
  }

  if (m.flags & kMeshVertFaces) {
    if (static_cast<int>(m.vertFaces.size()) != V) {
      r.add("per-vertex face lists: ", m.vertFaces.size(), " for ", V, " vertices");
    } else {
      // Testing entries one by one cannot show a corner that was left out, so the totals are
      // compared as well. Twelve live faces call for 36 entries.
      std::size_t listed = 0;
      for (int v = 0; v < V; ++v)
        for (const auto& [f, corner] : m.vertFaces[v]) {
          ++listed;
          if (f < 0 || f >= F || corner < 0 || corner > 2 || m.faces[f].v[corner] != v)
            r.add("vertex ", v, " lists (", f, ", ", corner, "), which is not its corner");
        }
      std::size_t liveCorners = 0;
      for (const QVFace& face : m.faces) liveCorners += live(face) ? 3 : 0;
      if (listed != liveCorners) r.add("per-vertex face lists hold ", listed, " corners for ", liveCorners);
    }
  }

  // Tests containment only, so a box larger than the mesh passes. An empty mesh has nothing to
  // contain and is skipped.
  if ((m.flags & kMeshBox) && V > 0) {
    const QVBBox& b = m.box;
    for (int v = 0; v < V; ++v) {
      const Point3& p = m.verts[v].pos;
      if (p.x < b.min().x || p.y < b.min().y || p.z < b.min().z || p.x > b.max().x || p.y > b.max().y ||
          p.z > b.max().z) {
        r.add("vertex ", v, " lies outside the box");
        // One vertex outside is enough to show a stale box; going on could fill the report with
        // the same fault.
        break;
      }
    }
  }
  return out;
}

// Sums a . (b x c) over the faces, six times the signed volume of the tetrahedron from the origin
// to each face. On a closed mesh the parts outside cancel; on an open one the result depends on
// where the origin lies.
double signedVolume(const QVMesh& m) {
  double volume = 0.0;
  for (const QVFace& f : m.faces) {
    if (!live(f)) continue;
    const Point3 a = m.verts[f.v[0]].pos, b = m.verts[f.v[1]].pos, c = m.verts[f.v[2]].pos;
    // For a = (1,0,0), b = (0,1,0), c = (0,0,1) this adds 1, which becomes 1/6 after the division;
    // swapping b and c adds -1.
    volume += double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) -
              double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
              double(a.z) * (double(b.x) * c.y - double(b.y) * c.x);
  }
  return volume / 6.0;
}

double surfaceArea(const QVMesh& m) {
  double area = 0.0;
  for (const QVFace& f : m.faces)
    if (live(f)) area += triangleArea(m, f);
  return area;
}

// Finds neighbours through directed edges, so it pairs only faces that run their shared edge in
// opposite directions. When several faces run an edge the same way, the last one is kept.
int countFoldedEdges(const QVMesh& mesh) {
  std::map<std::pair<int, int>, int> owner;  // directed edge -> face
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const QVFace& face = mesh.faces[static_cast<std::size_t>(f)];
    if (face.isDeleted()) continue;
    for (int k = 0; k < 3; ++k) owner[{face.v[k], face.v[(k + 1) % 3]}] = f;
  }
  int folded = 0;
  for (const auto& [e, f] : owner) {
    // A shared edge has an entry for each direction; taking only the one with the smaller index
    // first counts it once.
    if (e.first > e.second) continue;
    const auto twin = owner.find({e.second, e.first});
    if (twin == owner.end()) continue;
    Point3 a, b;
    // If either normal cannot be had, the edge is not counted as folded.
    if (mesh.getFaceNormal(mesh.faces[static_cast<std::size_t>(f)], 0.0f, a) &&
        mesh.getFaceNormal(mesh.faces[static_cast<std::size_t>(twin->second)], 0.0f, b) && (a % b) < -0.9f)
      ++folded;
  }
  return folded;
}

}  // namespace qvtest
