/*
 * Joins separate pieces into one mesh, runs the clusterer over it and checks the map that comes
 * out. Each added piece notes its range of faces, and those ranges lead an element back to its
 * piece whatever order the elements were sorted into. Run sets the seeds, builds the elements and
 * then assigns the clusters; the lookups by piece read the elements it leaves, so they come after
 * it.
 */
#include <gtest/gtest.h>

#include "clusters_fixture.h"

#include <map>
#include <set>

#include "support/host_fixtures.h"

namespace clusterstest {

namespace {

int Append(PieceMesh& p, const Mesh& part) {
  Mesh& m = p.mesh;
  const int v0 = m.getNumVerts(), f0 = m.getNumFaces();
  // The second argument keeps the vertices and faces of the earlier pieces while the arrays grow.
  m.setNumVerts(v0 + part.getNumVerts(), true);
  m.setNumFaces(f0 + part.getNumFaces(), true);
  for (int v = 0; v < part.getNumVerts(); ++v) m.setVert(v0 + v, part.getVert(v));
  for (int f = 0; f < part.getNumFaces(); ++f) {
    m.faces[f0 + f] = part.faces[f];
    // The part counts its vertices from 0. Behind one box of eight vertices, face (0, 1, 2)
    // becomes (8, 9, 10).
    for (int c = 0; c < 3; ++c) m.faces[f0 + f].v[c] += static_cast<DWORD>(v0);
  }
  p.firstFace.push_back(f0);
  p.faceCount.push_back(part.getNumFaces());
  return p.Pieces() - 1;
}

}  // namespace

Mesh MakeMesh(std::initializer_list<Point3> verts, std::initializer_list<std::array<DWORD, 3>> faces) {
  Mesh m;
  m.setNumVerts(static_cast<int>(verts.size()));
  m.setNumFaces(static_cast<int>(faces.size()));
  int i = 0;
  for (const Point3& v : verts) m.setVert(i++, v);
  i = 0;
  for (const auto& f : faces) m.faces[i++].setVerts(f[0], f[1], f[2]);
  return m;
}

Mesh MakeCornerTouchingTriangles() {
  return MakeMesh({{0.0f, 0.0f, 0.0f}, {4.0f, 0.0f, 0.0f}, {4.0f, 1.0f, 0.0f}, {-4.0f, 0.0f, 0.0f}, {-4.0f, -1.0f, 0.0f}},
                  {{0, 1, 2}, {0, 3, 4}});
}

int PieceMesh::AddBox(const Point3& min, const Point3& max, bool selected) {
  const int piece = Append(*this, qvtest::MakeHostBox(min, max));
  if (selected) mesh.FaceSel().Set(firstFace[piece]);
  return piece;
}

int PieceMesh::AddTriangle(const Point3& a, const Point3& b, const Point3& c) {
  return Append(*this, MakeMesh({a, b, c}, {{0, 1, 2}}));
}

int PieceMesh::PieceOfFace(DWORD f) const {
  for (int i = 0; i < Pieces(); ++i)
    if (static_cast<int>(f) >= firstFace[i] && static_cast<int>(f) < firstFace[i] + faceCount[i]) return i;
  return -1;
}

void SetBoxGizmo(Kzt::Max::PointCloud& cloud, const Point3& min, const Point3& max) {
  const Point3 size = max - min;
  // The placement takes the cube from -1 to 1 onto the box, hence half the size: for (0, 0, 0) to
  // (10, 4, 2) it scales by (5, 2, 1) and moves to (5, 2, 1).
  Matrix3 gizmo = TransMatrix((min + max) * 0.5f);
  Matrix3 placement = ScaleMatrix(size * 0.5f) * gizmo;
  cloud.SetBox(placement, gizmo, size);
}

Clustering::Clustering(PieceMesh& p) : pieces(p) { clusterer.mesh = &pieces.mesh; }

void Clustering::Run(const std::vector<Point3>& seeds, const Kzt::Max::ClusteringOptions& options) {
  Tab<Point3> points;
  for (const Point3& s : seeds) points.Append(1, &s);
  cloud.SetCustom(points);
  // Marks the tree as out of date, as it may still hold the seeds of an earlier run.
  treeStale = true;
  clusterer.BuildElements(cloud.seed, options);
  clusterer.AssignClusters(cloud, tree, treeStale, options);
}

std::vector<int> Clustering::ClusterOfPiece() const {
  // The filler 99999 is no id that the tests expect, so a piece without an element shows up
  // instead of passing for cluster 0.
  std::vector<int> out(static_cast<std::size_t>(pieces.Pieces()), 99999);
  for (const Kzt::Max::MeshElement& e : clusterer.elements)
    out[static_cast<std::size_t>(pieces.PieceOfFace(*e.faces.begin()))] = e.cluster;
  return out;
}

// The reference points into clusterer.elements and holds only until the next Run builds them
// again.
const Kzt::Max::MeshElement& Clustering::ElementOf(int piece) const {
  for (const Kzt::Max::MeshElement& e : clusterer.elements)
    if (pieces.PieceOfFace(*e.faces.begin()) == piece) return e;
  throw std::out_of_range("no element of that piece");
}

::testing::AssertionResult MapCoversOnce(const Kzt::Max::MeshClusterer& c) {
  std::map<const Kzt::Max::MeshElement*, int> seen;
  std::map<DWORD, int> faces, verts;
  for (const auto& [id, cluster] : c.clusters) {
    if (cluster.elements.empty()) return ::testing::AssertionFailure() << "cluster " << id << " is empty";
    for (const Kzt::Max::MeshElement* e : cluster.elements) {
      if (e->cluster != id)
        return ::testing::AssertionFailure() << "an element of cluster " << id << " says " << e->cluster;
      ++seen[e];
    }
    for (DWORD f : cluster.faces) ++faces[f];
    for (DWORD v : cluster.verts) ++verts[v];
  }
  // Looking up an element that no cluster held adds it with a count of 0, so this one test catches
  // both missing and repeated elements. The face and vertex counts below work the same way.
  for (const Kzt::Max::MeshElement& e : c.elements)
    if (seen[&e] != 1) return ::testing::AssertionFailure() << "an element lies in " << seen[&e] << " clusters";
  if (!c.mesh) return ::testing::AssertionSuccess();
  // Vertices that no face uses are not expected in a cluster, so only those of a face are
  // gathered.
  std::set<DWORD> used;
  for (const Face& f : c.mesh->faces)
    for (DWORD v : f.v) used.insert(v);
  for (int f = 0; f < c.mesh->getNumFaces(); ++f)
    if (faces[static_cast<DWORD>(f)] != 1)
      return ::testing::AssertionFailure() << "face " << f << " lies in " << faces[static_cast<DWORD>(f)] << " clusters";
  for (DWORD v : used)
    if (verts[v] != 1) return ::testing::AssertionFailure() << "vertex " << v << " lies in " << verts[v] << " clusters";
  return ::testing::AssertionSuccess();
}

}  // namespace clusterstest
