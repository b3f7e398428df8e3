// The element detacher: pieces land where their faces were, carry what the
// variant carries, drop bad faces, and Esc in front of the host leaves
// nothing behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "common/element_detacher.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/triobj.h"
#include "host/win.h"
#include "support/host_fixtures.h"

#ifdef QV_DETACHER_CLUSTERS
namespace D = Kzt::Max::Core2;
// The same tests run against one of two detachers, chosen by this define. The namespace alias, the
// suite name and the normals flag must change together, and the suite name tells the results
// apart.
#define DETACHER_SUITE ClustersDetacher
constexpr bool kCarriesNormals = true;
#else
namespace D = Kzt::Max;
#define DETACHER_SUITE ScriptDetacher
constexpr bool kCarriesNormals = false;
#endif

namespace {

// Key states and the foreground window belong to the host and outlive a single test. TearDown puts
// them back even after a failed assertion, because an Esc left down would cancel the detaching in
// the next test.
class DETACHER_SUITE : public ::testing::Test {
 protected:
  void SetUp() override { host::ResetScene(); }
  void TearDown() override {
    for (int vk : {VK_ESCAPE, VK_LCONTROL}) host::SetKeyDown(vk, false);
    SetForegroundWindow(host::MainWindow());
    host::ResetScene();
  }
};

void AddFace(D::DetacherData& item, int f, int faceCount) {
#ifdef QV_DETACHER_CLUSTERS
  (void)faceCount;
  // This variant keeps its faces in a set of indices, which can also hold negative and far too
  // large ones; the bad-face test makes use of that.
  item.faces.insert(f);
#else
  // This variant keeps one bit per source face. The second argument keeps the bits already set
  // when the array grows, and an index outside the array is skipped because there is no bit for
  // it.
  if (item.faces.GetSize() < faceCount) item.faces.SetSize(faceCount, 1);
  if (f >= 0 && f < item.faces.GetSize()) item.faces.Set(f);
#endif
  // The count goes up for bad faces as well. The detacher is expected to correct it to the number
  // of faces it kept.
  ++item.count;
}

// The range is half open: Item(12, 24, 24) takes faces 12 to 23 of a mesh with 24.
D::DetacherData Item(int first, int end, int faceCount) {
  D::DetacherData item;
  for (int f = first; f < end; ++f) AddFace(item, f, faceCount);
  return item;
}

// The cast is unchecked and holds only for a node whose object is a plain TriObject, as the
// detacher makes them. A node with a modifier on it would have a derived object here.
const Mesh& MeshOf(INode* node) { return static_cast<TriObject*>(node->GetObjectRef())->GetMesh(); }

// Every piece vertex through the node's transform is a source vertex
// through the object transform (after the optional scaling about q).
void ExpectInPlace(INode* node, const Mesh& source, const Matrix3& objTM, float scale = 1.0f,
                   Point3 q = Point3(0, 0, 0)) {
  // Piece vertices are stored relative to the node's pivot, so both sides are compared in world
  // space.
  const Matrix3 tm = node->GetNodeTM(0);
  for (const Point3& v : MeshOf(node).verts) {
    const Point3 w = v * tm;
    float best = 1e30f;
    // Pieces number their vertices anew, so each one is matched with the nearest source vertex.
    // The scaling about q happens in object space, before the object transform. The check runs one
    // way only: it does not show that every source vertex was used.
    for (const Point3& s : source.verts) best = std::min(best, Length(((s - q) * scale + q) * objTM - w));
    EXPECT_LT(best, 1e-4f) << "a piece vertex left its place";
  }
}

std::vector<INode*> Detach(const Mesh& source, std::vector<D::DetacherData>& items, const Matrix3& objTM,
                           bool* cancelledOut = nullptr, INode* sourceNode = nullptr) {
  // The flag starts as true, so a detacher that forgets to write it is noticed.
  bool cancelled = true;
  INodeTab made = D::detachToNodes(source, items, objTM, L"Piece", sourceNode, cancelled);
  // A caller that does not ask for the flag expects no cancelling, and a cancelled run then fails
  // the test here.
  if (cancelledOut) *cancelledOut = cancelled;
  else EXPECT_FALSE(cancelled);
  return std::vector<INode*>(made.Addr(0), made.Addr(0) + made.Count());
}

TEST_F(DETACHER_SUITE, PiecesStayInPlaceWithTheirPivotAtTheCentroid) {
  const Mesh source = qvtest::MakeHostTwoCubes();
  const Matrix3 objTM = TransMatrix(Point3(5, -2, 1));
  std::vector<D::DetacherData> items;
  items.push_back(Item(0, 12, 24));
  items.push_back(Item(12, 24, 24));
  const auto nodes = Detach(source, items, objTM);
  ASSERT_EQ(nodes.size(), 2u);
  const Point3 centres[2] = {Point3(0.5f, 0.5f, 0.5f), Point3(3.5f, 0.5f, 0.5f)};
  for (int i = 0; i < 2; ++i) {
    const Mesh& piece = MeshOf(nodes[i]);
    EXPECT_EQ(piece.getNumFaces(), 12);
    EXPECT_EQ(piece.getNumVerts(), 8);
    EXPECT_TRUE(qvtest::HostMeshIsClosed(piece));
    EXPECT_NEAR(qvtest::HostSignedVolume(piece), 1.0, 1e-5);
    // The pivot is the piece's centre taken through the object transform. For the first cube,
    // (0.5, 0.5, 0.5) moved by (5, -2, 1) gives (5.5, -1.5, 1.5).
    EXPECT_LT(Length(nodes[i]->GetNodeTM(0).GetTrans() - centres[i] * objTM), 1e-5f);
    ExpectInPlace(nodes[i], source, objTM);
    // The mesh pointer must be null once the node has the mesh, or two owners would be left
    // holding it.
    EXPECT_EQ(items[i].mesh, nullptr) << "the node making takes the piece mesh";
  }
  EXPECT_EQ(std::wstring(nodes[0]->GetName()), L"Piece");
  // Both pieces ask for the same base name, and the second has to be given a different one.
  EXPECT_NE(std::wstring(nodes[0]->GetName()), std::wstring(nodes[1]->GetName()));
}

TEST_F(DETACHER_SUITE, ScaledPieceHalvesAboutItsCentreAndKeepsTheCallersPivot) {
  const Mesh source = qvtest::MakeHostUnitCube();
  const Matrix3 objTM = TransMatrix(Point3(0, 0, 10));
  std::vector<D::DetacherData> items;
  items.push_back(Item(0, 12, 12));
  // The point is deliberately not the cube's centre (0.5, 0.5, 0.5), so a detacher that worked out
  // its own centre or pivot would fail. Moved up by 10, the pivot must be at (0.25, 0.5, 10.75).
  const Point3 q(0.25f, 0.5f, 0.75f);
  items[0].useScale = true;
  items[0].scale = 0.5f;
  items[0].centre = q;
  items[0].tm = TransMatrix(q);
  const auto nodes = Detach(source, items, objTM);
  ASSERT_EQ(nodes.size(), 1u);
  // Half the size along three axes gives 0.5 * 0.5 * 0.5 = 0.125 of the unit cube's volume.
  EXPECT_NEAR(qvtest::HostSignedVolume(MeshOf(nodes[0])), 0.125, 1e-5);
  EXPECT_LT(Length(nodes[0]->GetNodeTM(0).GetTrans() - q * objTM), 1e-5f);
  ExpectInPlace(nodes[0], source, objTM, 0.5f, q);
}

TEST_F(DETACHER_SUITE, BadFacesAreDroppedAndAPieceWithoutFacesMakesNoNode) {
  Mesh source = qvtest::MakeHostUnitCube();
  source.setMapSupport(1, true);  // one map vertex per vertex, the mesh's faces
  // The second argument keeps the cube's 12 faces, so the bad ones are added as faces 12 to 15.
  source.setNumFaces(16, true);
  source.faces[12].setVerts(0, 0, 1);    // repeats a vertex
  source.faces[13].setVerts(0, 1, 99);   // no such vertex
  source.faces[14].setVerts(0, 1, 2);    // its map face names a map vertex past the end
  source.faces[15].setVerts(4, 4, 4);
  source.Map(1).tf.resize(16);
  source.Map(1).tf[14] = TVFace(0, 1, 500);
  std::vector<D::DetacherData> items;
  // The first piece takes the 12 good faces and three bad ones: a repeated vertex, a vertex that
  // does not exist and a bad map vertex.
  items.push_back(Item(0, 15, 16));
#ifdef QV_DETACHER_CLUSTERS
  // Indices outside the mesh are tried only with the set, which can hold them.
  for (int f : {-3, 16, 1000}) AddFace(items[0], f, 16);
#endif
  // The last two pieces have a single degenerate face each, so nothing is left of them and one
  // node comes from three items.
  items.push_back(Item(15, 16, 16));
  items.push_back(Item(12, 13, 16));
  const auto nodes = Detach(source, items, Matrix3());
  ASSERT_EQ(nodes.size(), 1u);
  // The count is written back as the faces kept: 15 went in, or 18 with the indices outside the
  // mesh, and 12 remain.
  EXPECT_EQ(items[0].count, 12);
  EXPECT_EQ(items[1].count, 0);
  const Mesh& piece = MeshOf(nodes[0]);
  EXPECT_EQ(piece.getNumFaces(), 12);
  EXPECT_TRUE(qvtest::HostMeshIsClosed(piece));
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(piece, &why)) << why;
}

TEST_F(DETACHER_SUITE, ChannelsSelectionsAndNormalsAsTheVariantCarriesThem) {
  Mesh source = qvtest::MakeHostMappedCube();
  ASSERT_NE(source.GetSpecifiedNormals(), nullptr);
  source.setMapSupport(-2, true);
  source.setMapSupport(-1, true);
  // Three maps give channels 0 to 2. Channel 2 is switched on and then left without vertices, to
  // check that such a channel is dropped and not copied.
  source.setNumMaps(3, true);
  source.setMapSupport(2, true);
  source.setNumMapVerts(2, 0);
  // The selection arrays are sized before any bit is set. Edges take three bits per face, so edge
  // 2 of face 7 is bit 3 * 7 + 2 = 23.
  source.VertSel().SetSize(source.getNumVerts());
  source.FaceSel().SetSize(source.getNumFaces());
  source.EdgeSel().SetSize(3 * source.getNumFaces());
  source.VertSel().Set(source.faces[7].v[1]);
  source.FaceSel().Set(7);
  source.EdgeSel().Set(3 * 7 + 2);
  const int nf = source.getNumFaces();
  std::vector<D::DetacherData> items;
  // The cut after face 6 puts source face 7 into the second piece as its face 1, so its edge bit
  // 23 has to become 3 * 1 + 2 = 5 there.
  items.push_back(Item(0, 6, nf));
  items.push_back(Item(6, nf, nf));
  const auto nodes = Detach(source, items, Matrix3());
  ASSERT_EQ(nodes.size(), 2u);
  const Mesh& a = MeshOf(nodes[0]);
  const Mesh& b = MeshOf(nodes[1]);
  EXPECT_GT(a.getNumVerts() + b.getNumVerts(), source.getNumVerts()) << "shared vertices are copied into both";
  for (const Mesh* piece : {&a, &b}) {
    std::string why;
    EXPECT_TRUE(qvtest::HostMeshIsConsistent(*piece, &why)) << why;
    EXPECT_TRUE(piece->mapSupport(-2));
    EXPECT_TRUE(piece->mapSupport(-1));
    EXPECT_TRUE(piece->mapSupport(1));
    EXPECT_FALSE(piece->mapSupport(2)) << "an empty channel is not carried";
    EXPECT_EQ(piece->GetSpecifiedNormals() != nullptr, kCarriesNormals);
  }
  EXPECT_EQ(a.FaceSel().NumberSet() + a.EdgeSel().NumberSet(), 0);
  // The selected vertex is selected in piece a only when a's faces use it.
  bool aUsesIt = false;
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 3; ++k) aUsesIt |= source.faces[f].v[k] == source.faces[7].v[1];
  EXPECT_EQ(a.VertSel().NumberSet(), aUsesIt ? 1 : 0);
  // Source face 7 is the second face of piece b; its corner 1 is selected.
  EXPECT_TRUE(b.FaceSel()[1]);
  EXPECT_EQ(b.FaceSel().NumberSet(), 1);
  EXPECT_TRUE(b.EdgeSel()[3 + 2]);
  EXPECT_EQ(b.EdgeSel().NumberSet(), 1);
  // The vertex is reached through its face corner, since the piece has its own vertex numbers.
  EXPECT_TRUE(b.VertSel()[static_cast<int>(b.faces[1].v[1])]);
  EXPECT_EQ(b.VertSel().NumberSet(), 1);
  // Texture coordinates follow their corners.
  for (int f = 0; f < b.getNumFaces(); ++f)
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(b.Map(1).tv[b.Map(1).tf[f].t[k]], source.Map(1).tv[source.Map(1).tf[6 + f].t[k]]);
  // Normals are compared corner by corner, because the piece may store them in another order than
  // the source.
  if (kCarriesNormals) {
    const MeshNormalSpec& ns = *b.GetSpecifiedNormals();
    for (int f = 0; f < b.getNumFaces(); ++f)
      for (int k = 0; k < 3; ++k)
        EXPECT_LT(Length(ns.GetNormal(f, k) - source.GetSpecifiedNormals()->GetNormal(6 + f, k)), 1e-6f);
  }
}

// A triangle in a plane through the origin has a signed volume of zero, so a centroid weighted by
// volume would mean dividing by zero. The box centre (1, 1, 0) is expected instead, which also
// differs from the average of the corners, about (0.67, 0.67, 0).
TEST_F(DETACHER_SUITE, AFlatPieceThroughTheOriginGetsItsBoxCentreAsPivot) {
  Mesh source;
  source.setNumVerts(3);
  source.setNumFaces(1);
  source.verts = {Point3(0, 0, 0), Point3(2, 0, 0), Point3(0, 2, 0)};
  source.faces[0].setVerts(0, 1, 2);
  std::vector<D::DetacherData> items;
  items.push_back(Item(0, 1, 1));
  const auto nodes = Detach(source, items, Matrix3());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_LT(Length(nodes[0]->GetNodeTM(0).GetTrans() - Point3(1, 1, 0)), 1e-6f);
  ExpectInPlace(nodes[0], source, Matrix3());
}

TEST_F(DETACHER_SUITE, EscCancelsOnlyWithTheHostInFront) {
  const Mesh source = qvtest::MakeHostTwoCubes();
  struct Case {
    bool otherWindowInFront;
    bool ctrlHeld;
    bool cancels;
  };
  // Esc counts only while the host's main window is in front. The variant with the extra row also
  // ignores Esc while Ctrl is held, as Ctrl+Esc is a Windows shortcut of its own.
  const Case cases[] = {
      {false, false, true},
      {true, false, false},
#ifdef QV_DETACHER_CLUSTERS
      {false, true, false},
#endif
  };
  HWND other = host::CreateWindowStandIn(nullptr, 0, L"Other");
  for (const Case& c : cases) {
    host::ResetScene();
    SetForegroundWindow(c.otherWindowInFront ? other : host::MainWindow());
    // The key is already down when detaching starts, so the result does not depend on timing.
    host::SetKeyDown(VK_ESCAPE, true);
    host::SetKeyDown(VK_LCONTROL, c.ctrlHeld);
    std::vector<D::DetacherData> items;
    for (int i = 0; i < 2; ++i) items.push_back(Item(12 * i, 12 * i + 12, 24));
    bool cancelled = false;
    const auto nodes = Detach(source, items, Matrix3(), &cancelled);
    // The keys are released before the checks, so that the next case starts with none held.
    host::SetKeyDown(VK_ESCAPE, false);
    host::SetKeyDown(VK_LCONTROL, false);
    EXPECT_EQ(cancelled, c.cancels);
    EXPECT_EQ(nodes.size(), c.cancels ? 0u : 2u);
    // The pointers must be null in both outcomes: handed to the nodes when the run completes, and
    // given up by the items when it is cancelled.
    for (const D::DetacherData& item : items) EXPECT_EQ(item.mesh, nullptr);
  }
  DestroyWindow(other);
}

TEST_F(DETACHER_SUITE, OneThreadAndManyMakeTheSameNodes) {
  const Mesh source = qvtest::MakeHostSphere(12, 16);
  const int nf = source.getNumFaces();
  auto run = [&](int threads) {
    // The limit lasts as long as this object, which is until the lambda returns, so each run has
    // its own. It is an upper bound and does not force that many threads to be used.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    std::vector<D::DetacherData> items;
    // Three faces per piece make many small items, which gives the threads plenty to share out.
    // The last piece is cut off at the end of the mesh.
    for (int f = 0; f < nf; f += 3) items.push_back(Item(f, std::min(f + 3, nf), nf));
    std::vector<Mesh> meshes;
    std::vector<Matrix3> tms;
    for (INode* n : Detach(source, items, Matrix3())) {
      // Meshes and transforms are copied out of the nodes for the comparison. Names are left out,
      // because both runs add to the same scene and the second gets other unique names.
      meshes.push_back(MeshOf(n));
      tms.push_back(n->GetNodeTM(0));
    }
    return std::make_pair(meshes, tms);
  };
  const auto serial = run(1);
  const auto parallel = run(8);
  // Equal sizes are required before the loop indexes both lists.
  ASSERT_EQ(serial.first.size(), parallel.first.size());
  for (std::size_t i = 0; i < serial.first.size(); ++i) {
    // The values must match without a tolerance, so neither the order of the nodes nor the
    // rounding of a sum may depend on how the work is split among threads.
    EXPECT_EQ(serial.first[i].verts, parallel.first[i].verts);
    EXPECT_EQ(serial.second[i].GetTrans(), parallel.second[i].GetTrans());
  }
}

}  // namespace
