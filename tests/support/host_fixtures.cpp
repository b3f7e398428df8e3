/*
 * Builds small test meshes and measures or checks them. The box, prism, sphere and torus builders
 * set the vertex and face counts first, then AddQuad and AddTri fill the faces in place through a
 * running index f, so the counts must match what the loops write. The grid collects its faces
 * before sizing the mesh, because holes change their number, and the mapped cube comes from the
 * OBJ reader. The checks at the end only read a mesh and report the first problem through an
 * optional string.
 */
#include "support/host_fixtures.h"

#include "host/obj_io.h"

#include <cmath>
#include <map>
#include <numbers>
#include <utility>

namespace qvtest {
namespace {

// Appends quad (a, b, c, d), counter-clockwise from outside, as triangles
// (a, b, c) and (a, c, d) with the shared diagonal invisible.
void AddQuad(Mesh& m, int& f, int a, int b, int c, int d, MtlID mat, DWORD sg) {
  Face& t0 = m.faces[f++];
  t0.setVerts(a, b, c);
  // Edge k runs from corner k to the next one, so the diagonal is edge 2 (c to a) here and edge 0
  // (a to c) in the second triangle.
  t0.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
  t0.setMatID(mat);
  t0.setSmGroup(sg);
  Face& t1 = m.faces[f++];
  t1.setVerts(a, c, d);
  t1.setEdgeVisFlags(EDGE_INVIS, EDGE_VIS, EDGE_VIS);
  t1.setMatID(mat);
  t1.setSmGroup(sg);
}

// Writes the face at f and moves f on by one. All three edges start visible; a caller whose
// triangles share an inner edge has to hide it afterwards.
void AddTri(Mesh& m, int& f, int a, int b, int c, MtlID mat, DWORD sg) {
  Face& t = m.faces[f++];
  t.setVerts(a, b, c);
  t.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_VIS);
  t.setMatID(mat);
  t.setSmGroup(sg);
}

// Box corners k: bit 0 max x, bit 1 max y, bit 2 max z. Sides in the
// order -x, +x, -y, +y, -z, +z.
constexpr int kBoxQuads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                 {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};

// Writes eight corners from v0 on, but only the first sides entries of kBoxQuads, so 5 leaves out
// +z, the last. Corner k = 5 (binary 101) is (hi.x, lo.y, hi.z).
void FillBox(Mesh& m, int v0, int& f, const Point3& lo, const Point3& hi, int sides) {
  for (int k = 0; k < 8; ++k)
    m.verts[v0 + k] = Point3((k & 1) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 4) ? hi.z : lo.z);
  for (int s = 0; s < sides; ++s) {
    const int* q = kBoxQuads[s];
    // Side 3 (+y), for example, gets material 3 and smoothing group 8.
    AddQuad(m, f, v0 + q[0], v0 + q[1], v0 + q[2], v0 + q[3], static_cast<MtlID>(s), DWORD{1} << s);
  }
}

}  // namespace

// min must lie below max on each axis: swapping them on one axis mirrors the box and turns its
// faces inward.
Mesh MakeHostBox(const Point3& min, const Point3& max) {
  Mesh m;
  m.setNumVerts(8);
  m.setNumFaces(12);
  int f = 0;
  FillBox(m, 0, f, min, max, 6);
  return m;
}

Mesh MakeHostUnitCube() { return MakeHostBox(Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f)); }

Mesh MakeHostOpenBox() {
  Mesh m;
  m.setNumVerts(8);
  m.setNumFaces(10);
  int f = 0;
  FillBox(m, 0, f, Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 5);
  return m;
}

// The second box starts at vertex 8 and f carries on from 12, so the cubes share no vertex and
// stay separate elements.
Mesh MakeHostTwoCubes() {
  Mesh m;
  m.setNumVerts(16);
  m.setNumFaces(24);
  int f = 0;
  FillBox(m, 0, f, Point3(0.0f, 0.0f, 0.0f), Point3(1.0f, 1.0f, 1.0f), 6);
  FillBox(m, 8, f, Point3(3.0f, 0.0f, 0.0f), Point3(4.0f, 1.0f, 1.0f), 6);
  return m;
}

// Vertices 0 to 5 are the bottom outline and i + 6 lies above i. The caps take 2 * 4 triangles and
// the six walls 2 * 6, which makes the 20 faces.
Mesh MakeHostLShape() {
  // Counter-clockwise outline; vertex 3 is the reflex corner, from which a
  // fan covers the outline.
  const float outline[6][2] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
  Mesh m;
  m.setNumVerts(12);
  m.setNumFaces(20);
  for (int i = 0; i < 6; ++i) {
    m.verts[i] = Point3(outline[i][0], outline[i][1], 0.0f);
    m.verts[i + 6] = Point3(outline[i][0], outline[i][1], 1.0f);
  }
  int f = 0;
  // The four outline edges that don't touch vertex 3; each forms one fan triangle with it.
  const int fan[4][2] = {{4, 5}, {5, 0}, {0, 1}, {1, 2}};
  for (const auto& e : fan) {
    AddTri(m, f, 3 + 6, e[0] + 6, e[1] + 6, 0, 0);  // top, seen from +z
    AddTri(m, f, 3, e[1], e[0], 0, 0);              // bottom, reversed
  }
  for (int i = 0; i < 6; ++i) {
    const int j = (i + 1) % 6;
    AddQuad(m, f, i, j, j + 6, i + 6, 1, 0);
  }
  // Cap triangles share fan edges: only the outline edges are visible.
  for (int t = 0; t < 8; ++t) {
    // The caps were added first, so they are faces 0 to 7. Taking corners modulo 6 folds the top
    // onto the outline: face 0 is (9, 10, 11), or 3, 4, 5, where 3-4 and 4-5 are neighbours and
    // stay visible, while 5-3 is a fan edge and is hidden.
    Face& c = m.faces[t];
    for (int s = 0; s < 3; ++s) {
      const int a = static_cast<int>(c.v[s]) % 6, b = static_cast<int>(c.v[(s + 1) % 3]) % 6;
      c.setEdgeVis(s, (a + 1) % 6 == b || (b + 1) % 6 == a ? EDGE_VIS : EDGE_INVIS);
    }
  }
  return m;
}

Mesh MakeHostSphere(int rings, int segments, float radius) {
  if (rings < 2) rings = 2;
  if (segments < 3) segments = 3;
  // The bands are separated by rings - 1 circles of vertices, and the poles add two more. Two pole
  // fans of segments triangles and rings - 2 bands of quads give the face count: rings = 2 and
  // segments = 3 make 5 vertices and 6 faces.
  const int ringVerts = (rings - 1) * segments;
  Mesh m;
  m.setNumVerts(ringVerts + 2);
  m.setNumFaces(2 * segments * (rings - 1));
  const double pi = std::numbers::pi;
  const int north = 0, south = ringVerts + 1;
  m.verts[north] = Point3(0.0f, 0.0f, radius);
  m.verts[south] = Point3(0.0f, 0.0f, -radius);
  // Rings count from 1 because index 0 is the north pole. The modulo makes seg = segments return
  // to the first vertex, so the surface closes without doubled vertices.
  auto at = [segments](int ring, int seg) { return 1 + (ring - 1) * segments + (seg % segments); };
  for (int r = 1; r < rings; ++r) {
    const double t = pi * r / rings;
    for (int s = 0; s < segments; ++s) {
      const double p = 2.0 * pi * s / segments;
      m.verts[at(r, s)] = Point3(radius * std::sin(t) * std::cos(p), radius * std::sin(t) * std::sin(p),
                                 radius * std::cos(t));
    }
  }
  int f = 0;
  for (int s = 0; s < segments; ++s) AddTri(m, f, north, at(1, s), at(1, s + 1), 0, 1);
  // With rings = 2 this loop adds nothing and the two pole fans share the single circle.
  for (int r = 1; r + 1 < rings; ++r)
    for (int s = 0; s < segments; ++s) AddQuad(m, f, at(r, s), at(r + 1, s), at(r + 1, s + 1), at(r, s + 1), 0, 1);
  for (int s = 0; s < segments; ++s) AddTri(m, f, at(rings - 1, s), south, at(rings - 1, s + 1), 0, 1);
  return m;
}

// Counts below 3 are raised to 3, but the radii are taken as given; minor must stay below major,
// or the tube meets itself at the axis.
Mesh MakeHostTorus(int segments, int sides, float major, float minor) {
  if (segments < 3) segments = 3;
  if (sides < 3) sides = 3;
  Mesh m;
  m.setNumVerts(segments * sides);
  m.setNumFaces(2 * segments * sides);
  const double pi = std::numbers::pi;
  // Both indices wrap, so the last segment joins the first and the last side joins the first using
  // the same vertices; that closes the surface.
  auto at = [&](int s, int t) { return (s % segments) * sides + (t % sides); };
  for (int s = 0; s < segments; ++s) {
    const double u = 2.0 * pi * s / segments;
    for (int t = 0; t < sides; ++t) {
      const double v = 2.0 * pi * t / sides;
      const double r = major + minor * std::cos(v);
      m.verts[at(s, t)] = Point3(static_cast<float>(r * std::cos(u)), static_cast<float>(r * std::sin(u)),
                                 static_cast<float>(minor * std::sin(v)));
    }
  }
  int f = 0;
  for (int s = 0; s < segments; ++s)
    for (int t = 0; t < sides; ++t) AddQuad(m, f, at(s, t), at(s + 1, t), at(s + 1, t + 1), at(s, t + 1), 0, 1);
  return m;
}

// Adds the signed tetrahedra from the origin to each face. For an open mesh the result depends on
// where the mesh lies relative to the origin.
double HostSignedVolume(const Mesh& m) {
  double v = 0.0;
  for (const Face& f : m.faces) {
    const Point3& a = m.verts[f.v[0]];
    const Point3& b = m.verts[f.v[1]];
    const Point3& c = m.verts[f.v[2]];
    v += (double(a.x) * (double(b.y) * c.z - double(b.z) * c.y) - double(a.y) * (double(b.x) * c.z - double(b.z) * c.x) +
          double(a.z) * (double(b.x) * c.y - double(b.y) * c.x)) / 6.0;
  }
  return v;
}

// Relies on FaceNormal returning the unnormalised cross product, whose length is twice the
// triangle's area.
double HostSurfaceArea(const Mesh& m) {
  double a = 0.0;
  for (int f = 0; f < m.getNumFaces(); ++f) a += 0.5 * m.FaceNormal(f).Length();
  return a;
}

// Counts each directed edge, then looks for its reverse. A mesh without faces passes.
bool HostMeshIsClosed(const Mesh& m, std::string* why) {
  auto fail = [why](std::string text) {
    if (why) *why = std::move(text);
    return false;
  };
  std::map<std::pair<DWORD, DWORD>, int> directed;
  const DWORD nv = static_cast<DWORD>(m.getNumVerts());
  for (int i = 0; i < m.getNumFaces(); ++i) {
    const Face& f = m.faces[i];
    for (int k = 0; k < 3; ++k) {
      if (f.v[k] >= nv) return fail("face " + std::to_string(i) + " indexes a missing vertex");
      if (f.v[k] == f.v[(k + 1) % 3]) return fail("face " + std::to_string(i) + " repeats a vertex");
      // A second use in the same direction means a turned-over neighbour, a doubled face or more
      // than two faces on the edge.
      if (++directed[{f.v[k], f.v[(k + 1) % 3]}] > 1)
        return fail("edge " + std::to_string(f.v[k]) + "-" + std::to_string(f.v[(k + 1) % 3]) +
                    " is used twice in one direction");
    }
  }
  for (const auto& [e, n] : directed) {
    (void)n;
    // No directed edge is counted above one by now, so finding the reverse is enough to prove
    // exactly one partner.
    if (!directed.count({e.second, e.first}))
      return fail("edge " + std::to_string(e.first) + "-" + std::to_string(e.second) + " is open");
  }
  return true;
}

bool HostMeshIsConsistent(const Mesh& m, std::string* why) {
  auto fail = [why](const std::string& what) {
    if (why) *why = what;
    return false;
  };
  const auto V = static_cast<DWORD>(m.getNumVerts());
  for (int f = 0; f < m.getNumFaces(); ++f)
    for (DWORD v : m.faces[static_cast<std::size_t>(f)].v)
      if (v >= V) return fail("face " + std::to_string(f) + " indexes vertex " + std::to_string(v));
  // Hidden maps have negative channel numbers, so the loop starts below zero. Map is called only
  // for channels that mapSupport accepts.
  for (int ch = -NUM_HIDDENMAPS; ch < m.getNumMaps(); ++ch) {
    if (!m.mapSupport(ch)) continue;
    const MeshMap& map = m.Map(ch);
    if (map.getNumFaces() != m.getNumFaces())
      return fail("channel " + std::to_string(ch) + " has " + std::to_string(map.getNumFaces()) + " map faces");
    for (int f = 0; f < map.getNumFaces(); ++f)
      for (DWORD t : map.tf[static_cast<std::size_t>(f)].t)
        if (t >= static_cast<DWORD>(map.getNumVerts()))
          return fail("channel " + std::to_string(ch) + " face " + std::to_string(f) + " indexes map vertex " + std::to_string(t));
  }
  if (const MeshNormalSpec* spec = m.GetSpecifiedNormals()) {
    // A normal spec with no faces passes, and so does a corner id of -1 below; other ids must be
    // smaller than the number of normals.
    if (spec->GetNumFaces() != m.getNumFaces() && spec->GetNumFaces() != 0)
      return fail("the normals have " + std::to_string(spec->GetNumFaces()) + " faces");
    for (int f = 0; f < spec->GetNumFaces(); ++f)
      for (int c = 0; c < 3; ++c) {
        const int id = spec->Face(f).GetNormalID(c);
        if (id < -1 || id >= spec->GetNumNormals()) return fail("normal face " + std::to_string(f) + " has id " + std::to_string(id));
      }
  }
  if (m.faceSel.GetSize() != m.getNumFaces()) return fail("the face selection is sized " + std::to_string(m.faceSel.GetSize()));
  if (m.vertSel.GetSize() != m.getNumVerts()) return fail("the vertex selection is sized " + std::to_string(m.vertSel.GetSize()));
  return true;
}

Mesh MakeHostMappedCube() {
  // Corners are v/vt/vn, counted from 1. Vertices run round the bottom and then the top, unlike
  // the bit order of kBoxQuads: index 2 is (1, 1, 0) here but (0, 1, 0) there. The bottom face
  // goes 1, 4, 3, 2 so that it faces -z.
  const std::string obj =
      "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
      "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
      "vn 0 0 -1\nvn 0 0 1\nvn 0 -1 0\nvn 1 0 0\nvn 0 1 0\nvn -1 0 0\n"
      "f 1/1/1 4/4/1 3/3/1 2/2/1\nf 5/1/2 6/2/2 7/3/2 8/4/2\nf 1/1/3 2/2/3 6/3/3 5/4/3\n"
      "f 2/1/4 3/2/4 7/3/4 6/4/4\nf 3/1/5 4/2/5 8/3/5 7/4/5\nf 4/1/6 1/2/6 5/3/6 8/4/6\n";
  return host::ReadObjText(obj).mesh;
}

Mesh MakeHostGrid(int w, int h, const std::set<std::pair<int, int>>& holes) {
  Mesh m;
  // Vertices are made for the whole grid, so a hole at a corner leaves a vertex that no face uses.
  m.setNumVerts((w + 1) * (h + 1));
  for (int i = 0; i <= h; ++i)
    for (int j = 0; j <= w; ++j) m.verts[static_cast<std::size_t>(i * (w + 1) + j)] = Point3(j, i, 0);
  std::vector<Face> faces;
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j) {
      if (holes.count({j, i})) continue;
      // With w = 3, row 1 and column 2 give a = 6, b = 7, c = 11 and d = 10.
      const DWORD a = i * (w + 1) + j, b = a + 1, c = a + w + 2, d = a + w + 1;
      Face f1, f2;
      f1.setVerts(a, b, c);
      f1.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
      // Starting at c puts the diagonal on edge 2 in both triangles, so they take the same flags,
      // unlike the pair AddQuad makes.
      f2.setVerts(c, d, a);
      f2.setEdgeVisFlags(EDGE_VIS, EDGE_VIS, EDGE_INVIS);
      faces.push_back(f1);
      faces.push_back(f2);
    }
  m.setNumFaces(static_cast<int>(faces.size()));
  m.faces = faces;
  m.setMapSupport(1);
  // One map vertex per mesh vertex, in the same order, lets the map faces reuse the mesh faces'
  // indices.
  m.setNumMapVerts(1, m.getNumVerts());
  for (int v = 0; v < m.getNumVerts(); ++v) m.Map(1).tv[static_cast<std::size_t>(v)] = m.verts[static_cast<std::size_t>(v)];
  m.setNumMapFaces(1, m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const Face& fc = m.faces[static_cast<std::size_t>(f)];
    m.Map(1).tf[static_cast<std::size_t>(f)] = TVFace(fc.v[0], fc.v[1], fc.v[2]);
  }
  return m;
}


}  // namespace qvtest
