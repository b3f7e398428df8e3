// The displayed mesh of a cache: elements shown, hidden or deleted, their
// material ids, boxes, scale and deformed vertices.
#include <gtest/gtest.h>

#include <limits>

#include "cache_fixtures.h"
#include "file/cache_reader.h"
#include "file/cache_writer.h"
#include "file/deform_section.h"
#include "host/interface.h"
#include "support/host_fixtures.h"

using namespace QuarvexTools;
using namespace cachetest;

namespace {

// Curved on purpose: halfway between samples 4 and 5, blending gives (0.16 + 0.25) / 2 = 0.205,
// while the curve itself gives 0.2025. The deformation test can therefore tell the two apart.
float Squares(float f) { return 0.01f * f * f; }

// Three elements over 11 samples 90 ticks apart: A (a plane at the origin),
// B (the channel box at y = 3, recorded only up to tick 450, so invisible in
// the recording from sample 6 on) and C (a plane at x = 5).
std::wstring ThreeElements() {
  FreshScene();
  INode* a = AddMeshNode(L"A", MakePlane());
  INode* b = AddMeshNode(L"B", MakeChannelBox(), Point3(0, 3, 0));
  INode* c = AddMeshNode(L"C", MakePlane(), Point3(5, 0, 0));
  const std::wstring path = ScratchPath("three.qvc");
  // Ticks 0 to 900 in steps of 90 make 900 / 90 + 1 = 11 samples.
  qvCacheWriter w(path, Matrix3(), 0, 900, 90);
  qvCacheRecordRanges r;
  // Ranges are matched to nodes by position, so the three add calls below must follow the order A,
  // B, C. B's range ends at 450 / 90 = sample 5.
  for (INode* n : {a, b, c}) EXPECT_TRUE(w.addNode(n, 0));
  r.add(0, 900);
  r.add(0, 450);
  r.add(0, 900);
  EXPECT_TRUE(w.write(r));
  // The scene goes away here, so the tests can only get their geometry from the file.
  host::ResetScene();
  return path;
}

// Turns sample numbers into ticks. Fractions are allowed and land between two samples. The step
// must equal the one the cache was recorded with, 90 for ThreeElements and 160 for the deformed
// cache.
void AtSamples(qvCachePlayback& pb, std::initializer_list<float> samples, float step = 90.0f) {
  pb.resetElements(static_cast<int>(samples.size()));
  int i = 0;
  for (float s : samples) pb.elements[static_cast<std::size_t>(i++)].time = step * s;
}

void ExpectConsistent(const Mesh& m, const char* step) {
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsConsistent(m, &why)) << step << ": " << why;
}

int HiddenFaces(const Mesh& m) {
  int n = 0;
  for (const Face& f : m.faces) n += f.Hidden() ? 1 : 0;
  return n;
}

}  // namespace

TEST(MeshAssembly, ElementsAreShownHiddenOrDeleted) {
  // One reader and one output mesh serve all the steps. After the first build the last argument is
  // false, so each step must also undo what the previous one left in the mesh.
  qvCacheReader r(ThreeElements());
  ASSERT_FALSE(r.hasError()) << r.getError();
  qvCachePlayback pb;
  pb.ortBefore = kOrtHold;
  pb.ortAfter = kOrtHide;
  pb.hideInvisible = true;
  pb.viewportMode = true;
  qvCacheBuildOptions opt;
  Mesh out;
  std::vector<Matrix3> markers;

  AtSamples(pb, {0, 0, 0});
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, true));
  // Each plane has 4 vertices and 2 faces, the box 8 and 12, so both totals are 16. Elements are
  // laid out in recording order: B's vertices start at 4 and its faces at 2.
  EXPECT_EQ(out.getNumVerts(), 16);
  EXPECT_EQ(out.getNumFaces(), 16);
  EXPECT_EQ(out.verts[4 + 7], Point3(1, 4, 1));  // B's last box corner, moved to y = 3
  EXPECT_TRUE(markers.empty());
  ExpectConsistent(out, "all shown");

  // C past its end with Hide: its faces and vertices go.
  pb.elements[2].time = 90.0f * 12;
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(out.getNumVerts(), 12);
  EXPECT_EQ(out.getNumFaces(), 14);
  // C stands at x = 5, so a limit of 4 shows that it was C that went, not just the right number of
  // vertices.
  for (const Point3& p : out.verts) EXPECT_LT(p.x, 4.0f);
  ExpectConsistent(out, "C deleted");

  // B invisible in the recording: kept, hidden, and marked at its transform.
  pb.elements[1].time = 90.0f * 8;
  // Cleared before the build so that the size check below counts only the markers this one adds.
  markers.clear();
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(out.getNumFaces(), 14);
  EXPECT_EQ(HiddenFaces(out), 12);
  for (int f = 2; f < 14; ++f) EXPECT_TRUE(out.faces[static_cast<std::size_t>(f)].Hidden());
  ASSERT_EQ(markers.size(), 1u);
  EXPECT_EQ(markers[0].GetTrans(), Point3(0, 3, 0));
  ExpectConsistent(out, "B hidden");

  // Hiding off: the bits go at the next (incremental) assembly.
  pb.hideInvisible = false;
  markers.clear();
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(HiddenFaces(out), 0);
  EXPECT_TRUE(markers.empty());
  // Deleting invisible elements instead removes B.
  pb.deleteInvisible = true;
  // C is still past its end, so with B gone only A's plane remains.
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(out.getNumFaces(), 2);
  EXPECT_EQ(out.getNumVerts(), 4);
  ExpectConsistent(out, "B deleted");

  // Everything deleted: an empty mesh, and success.
  pb.elements[0].time = 90.0f * 20;
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(out.getNumVerts(), 0);
  EXPECT_EQ(out.getNumFaces(), 0);
}

TEST(MeshAssembly, MaterialOverridesBoxesAndScale) {
  qvCacheReader r(ThreeElements());
  ASSERT_FALSE(r.hasError());
  qvCachePlayback pb;
  qvCacheBuildOptions opt;
  Mesh out;
  std::vector<Matrix3> markers;
  AtSamples(pb, {2, 2, 2});
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, true));
  // The ids and vertices of a plain build, kept as the reference for every later step.
  std::vector<MtlID> recorded;
  for (const Face& f : out.faces) recorded.push_back(f.getMatID());
  const std::vector<Point3> verts = out.verts;

  pb.setMatIDOverride(0, 7);
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  for (int f = 0; f < out.getNumFaces(); ++f)
    EXPECT_EQ(out.faces[static_cast<std::size_t>(f)].getMatID(), f < 2 ? 7 : recorded[static_cast<std::size_t>(f)]) << f;
  EXPECT_EQ(out.verts, verts);
  // -1 lifts the override. The recorded ids must come back even though the previous build
  // overwrote them in this same mesh.
  pb.setMatIDOverride(0, -1);
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  for (int f = 0; f < out.getNumFaces(); ++f) EXPECT_EQ(out.faces[static_cast<std::size_t>(f)].getMatID(), recorded[static_cast<std::size_t>(f)]);

  opt.scaleUnits = 2.0f;
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  // Doubling a float is exact, so the vertices can be compared without a tolerance.
  for (std::size_t k = 0; k < verts.size(); ++k) EXPECT_EQ(out.verts[k], verts[k] * 2.0f) << k;
  opt.scaleUnits = 1.0f;

  pb.boxMode = true;
  pb.setMatIDOverride(1, 3);
  ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false));
  // Each element becomes a box of 8 vertices and 12 faces, the flat planes included, giving 24 and
  // 36.
  EXPECT_EQ(out.getNumVerts(), 24);
  EXPECT_EQ(out.getNumFaces(), 36);
  for (int f = 0; f < 36; ++f) {
    // Face f belongs to element f / 12, so faces 12 to 23 are B's and take the override. The
    // others take the first recorded face id of their element: face 30 uses element 2.
    const MtlID want = f >= 12 && f < 24 ? 3 : r.info()->elements[static_cast<std::size_t>(f / 12)]->faceMatIDs.front();
    EXPECT_EQ(out.faces[static_cast<std::size_t>(f)].getMatID(), want) << f;
  }
  ExpectConsistent(out, "boxes");
  std::string why;
  EXPECT_TRUE(qvtest::HostMeshIsClosed(out, &why)) << why;

  // No cache: an empty mesh and false.
  qvCacheReader missing(ScratchPath("none.qvc"));
  // The mesh still holds the 36 box faces here, so a face count of 0 shows that a failed build
  // empties it.
  EXPECT_FALSE(missing.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(out.getNumFaces(), 0);
  EXPECT_EQ(missing.getError(), kCacheNoFile);
}

TEST(MeshAssembly, VersionThreeShowsTheDeformedPositions) {
  FreshScene();
  INode* wave = AddWaveNode(L"Wave", MakePlane(), Squares);
  INode* still = AddMeshNode(L"Still", MakePlane(), Point3(0, 4, 0));
  std::vector<INode*> order;
  std::vector<std::uint8_t> section;
  qvCacheRecordRanges ranges;
  ranges.add(0, 1600);
  ranges.add(0, 1600);
  // Returns the number of deforming nodes and fills order with those first: the wave goes in
  // second but comes out as element 0. The nodes must be added to the writer in that order, or the
  // section would describe the wrong element. Both ranges are equal, so they fit either way round.
  ASSERT_EQ(sampleDeformation({still, wave}, order, ranges, section, 0, 10, 1), 1);
  const std::wstring path = ScratchPath("deformed.qvc");
  qvCacheWriter w(path, Matrix3(), 0, 1600, 160);
  for (INode* n : order) ASSERT_TRUE(w.addNode(n, 0));
  ASSERT_TRUE(w.write(ranges));
  // The section is appended to an existing file, so the write has to come first.
  ASSERT_TRUE(appendDeformationSection(section, path));
  host::ResetScene();

  qvCacheReader r(path);
  ASSERT_FALSE(r.hasError());
  qvCachePlayback pb;
  qvCacheBuildOptions opt;
  Mesh out;
  std::vector<Matrix3> markers;
  for (float at : {0.0f, 4.0f, 4.5f, 9.0f}) {
    AtSamples(pb, {at, at}, 160.0f);
    ASSERT_TRUE(r.buildMesh(out, markers, pb, opt, false)) << at;
    // Between samples the two neighbours are blended, so 4.5 gives their mean. The other samples
    // give the curve's own value.
    const float want = at == 4.5f ? 0.5f * (Squares(4) + Squares(5)) : Squares(at);
    EXPECT_NEAR(out.verts[0].z, want, 1e-6f) << at;
    // Only the wave's first vertex is checked for movement. This one and the still plane, whose
    // vertices start at 4, must stay where they were recorded.
    EXPECT_EQ(out.verts[1], Point3(2, 0, 0)) << at;
    EXPECT_EQ(out.verts[4 + 0], Point3(0, 4, 0)) << at;
    // The build fills these in: each element's time in samples, for example 720 / 160 = 4.5.
    EXPECT_EQ(opt.elementPositions, (std::vector<float>{at, at}));
    ExpectConsistent(out, "deformed");
  }

  // The section damaged after opening: a position that is not finite gives
  // error 6 and an empty mesh at the next assembly that reads it.
  std::vector<std::uint8_t> bytes = ReadFileBytes(Narrow(path));
  const std::size_t E = static_cast<std::size_t>(loadI32(bytes.data() + hdr::kDeformOffset2));
  const std::int32_t K2 = loadI32(bytes.data() + E + 4), D = loadI32(bytes.data() + E + 12);
  // Changes only the copy in memory. The file stays good until it is written back below.
  storeF32(bytes.data() + E + 16 + 4 * static_cast<std::size_t>(D + K2), std::numeric_limits<float>::quiet_NaN());
  // Opened while the file is still good, so opening succeeds. Writing the changed bytes before
  // this line would no longer show that the error is found during assembly.
  qvCacheReader damaged(path);
  ASSERT_FALSE(damaged.hasError());
  WriteFileBytes(Narrow(path), bytes);
  AtSamples(pb, {0.0f, 0.0f}, 160.0f);
  EXPECT_FALSE(damaged.buildMesh(out, markers, pb, opt, false));
  EXPECT_EQ(damaged.getError(), kCacheInvalidFile);
  EXPECT_STREQ(damaged.getErrorMessage(), L"Invalid cache file.");
  // The failure also drops the cache, so the reader no longer counts as loaded after it.
  EXPECT_FALSE(damaged.isLoaded());
  EXPECT_EQ(out.getNumVerts(), 0);
  EXPECT_EQ(out.getNumFaces(), 0);
}
