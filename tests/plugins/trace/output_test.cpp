// The last stages: the shells with the final material layout, the depths
// and offsets of the shell loops with their variation, the output scaled
// to width x length and its Output Selection.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "build_fixture.h"
#include "host/paramblock.h"
#include "object/trace_param_ids.h"
#include "stages/shell_output.h"

namespace {

TEST(ShellOutput, VariationStaysWithinItsAmount) {
  // The cases fit a linear map of r from 0..32767 to -var..var: 16383 / 32767 * 2 - 1 is about
  // -0.0000305, and times 2 gives the -0.000061 of the third case. A negative var turns the range
  // round, and with a var of 0 the draw has no effect.
  const struct {
    float var;
    int r;
    float want;
  } cases[] = {{2, 0, -2}, {2, 32767, 2}, {2, 16383, -0.000061f}, {-2, 0, 2}, {-2, 32767, -2}, {0, 1234, 0}};
  for (const auto& c : cases) EXPECT_NEAR(Variation(c.var, c.r), c.want, 1e-5f) << c.var << " " << c.r;
}

TEST(ShellOutput, FinalMaterialLayout) {
  // The index is the id a face carries before the mapping, the entry the id it ends with. Several
  // ids fold into one: 2 to 5 all become 6, and the pairs from 10/11 to 16/17 all become 7 and 8.
  // 18 and 19 pass through unchanged.
  const int want[20] = {0, 3, 6, 6, 6, 6, 1, 2, 4, 5, 7, 8, 7, 8, 7, 8, 7, 8, 18, 19};
  for (int m = 0; m < 20; ++m) EXPECT_EQ(FinalMaterial(m), want[m]) << m;
}

TEST(ShellOutput, SelectionByRegionClass) {
  Mesh m;
  m.setNumVerts(3);
  m.setNumFaces(11);
  // One face for each final id, so a face's selection shows directly how its id is classed. The
  // last face carries 18, which belongs to no bit: it has to stay unselected even with the full
  // mask 0x3F.
  const int mats[11] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 18};
  for (int f = 0; f < 11; ++f) {
    m.faces[f].setVerts(0, 1, 2);
    m.faces[f].setMatID(static_cast<MtlID>(mats[f]));
  }
  // The bits don't follow the order of the ids. For the interior they go front 0, wall 2, back 1;
  // for the exterior, front 3, wall 5, back 4, and each exterior bit takes the band's matching id
  // (6, 8 or 7) with it.
  const struct {
    int mask;
    std::set<int> mats;
  } cases[] = {{0x1, {0}}, {0x2, {2}}, {0x4, {1}}, {0x8, {3, 6}}, {0x10, {5, 8}}, {0x20, {4, 7}},
               {0x3F, {0, 1, 2, 3, 4, 5, 6, 7, 8}}};
  for (const auto& c : cases) {
    // A vertex is selected beforehand so that the check below proves SelectOutput clears what was
    // there, not just that it adds nothing.
    m.VertSel().SetSize(3);
    m.VertSel().Set(1);
    SelectOutput(m, c.mask);
    for (int f = 0; f < 11; ++f) EXPECT_EQ(m.FaceSel()[f] != 0, c.mats.count(mats[f]) == 1) << c.mask << " " << f;
    EXPECT_TRUE(m.VertSel().IsEmpty());
    EXPECT_TRUE(m.EdgeSel().IsEmpty());
    EXPECT_EQ(m.selLevel, MESH_FACE);
    EXPECT_EQ(m.dispFlags, DISP_SELFACES);
  }
  // The mesh still holds the face selection of the 0x3F case, so an empty mask must clear the
  // faces and also put the level and display flags back.
  SelectOutput(m, 0);
  EXPECT_TRUE(m.FaceSel().IsEmpty());
  EXPECT_EQ(m.selLevel, MESH_OBJECT);
  EXPECT_EQ(m.dispFlags, 0u);
}

// A 6 x 6 image with a 2 x 2 interior in the middle, 6 x 6 units large.
const std::vector<std::string> kIsland = {"......", "......", "..##..", "..##..", "......", "......"};

class TraceOutput : public TraceBuild {};

// Not normalised: the length is twice the face's area. The callers need the sign of z, which tells
// the winding, and whether z is near zero, which marks a wall.
Point3 Normal(const Mesh& m, const Face& f) {
  return CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]);
}
// Corners lie on borders that two regions share, so a corner can't tell which region a face
// belongs to. The centre can.
Point3 Centre(const Mesh& m, const Face& f) { return (m.verts[f.v[0]] + m.verts[f.v[1]] + m.verts[f.v[2]]) / 3.0f; }

TEST_F(TraceOutput, NineMaterialsEachWhereItBelongs) {
  qvTrace_obj* ob = Traced(kIsland, "island9", 6, 6);
  IParamBlock2* pb = ob->pblock2;
  pb->SetValue(kExtend, 0, 1);
  pb->SetValue(kExtendMode, 0, 1);
  for (ParamID side : {kExtendTop, kExtendLeft, kExtendBottom, kExtendRight}) pb->SetValue(side, 0, 1.0f);
  pb->SetValue(kShellExterior, 0, 1);
  pb->SetValue(kShellInterior, 0, 1);
  pb->SetValue(kShellExteriorAmount, 0, 5.0f);  // the lock gives the interior the same
  Evaluate(ob);
  const Mesh& m = ob->mesh;
  for (int mat = 0; mat < 9; ++mat) EXPECT_GT(CountMaterial(m, mat), 0) << mat;
  for (const Face& f : m.faces) {
    const int mat = f.getMatID();
    ASSERT_LE(mat, 8);
    const Point3 n = Normal(m, f), c = Centre(m, f);
    const bool inImage = std::fabs(c.x) < 3 && std::fabs(c.y) < 3;
    // The bounds are inclusive because walls round the island have their centre exactly at 1 or
    // -1.
    const bool inIsland = std::fabs(c.x) <= 1 && std::fabs(c.y) <= 1;
    // The image reaches to 3 and the band adds 1 on each side, so the outer walls stand at 4. A
    // wall of material 8 left between the image and the band, at 3, would fail.
    const bool outerWall = std::fabs(std::fabs(c.x) - 4) < 1e-5f || std::fabs(std::fabs(c.y) - 4) < 1e-5f;
    SCOPED_TRACE("material " + std::to_string(mat));
    switch (mat) {
      case 0: case 3: case 6:  // fronts at z = 0
        EXPECT_GT(n.z, 0);
        EXPECT_NEAR(c.z, 0, 1e-5f);
        break;
      case 1: case 4: case 7:  // backs at the depth
        EXPECT_LT(n.z, 0);
        EXPECT_NEAR(c.z, 5, 1e-5f);
        break;
      default:  // walls
        EXPECT_NEAR(n.z, 0, 1e-4f);
        break;
    }
    if (mat <= 2) EXPECT_TRUE(inIsland);
    if (mat == 3 || mat == 4) EXPECT_TRUE(inImage && !inIsland);
    if (mat == 5) EXPECT_TRUE(inIsland);  // the exterior's walls round its hole
    if (mat == 6 || mat == 7) EXPECT_FALSE(inImage);
    if (mat == 8) EXPECT_TRUE(outerWall);
  }
  EXPECT_TRUE(OpenOrMiswound(m).empty());
  ob->DeleteThis();
}

TEST_F(TraceOutput, DepthsMoveTheBackOrTheFrontAndMapTheWalls) {
  for (float amount : {5.0f, -5.0f}) {
    SCOPED_TRACE(amount);
    qvTrace_obj* ob = Traced(kIsland, "depth", 6, 6);
    IParamBlock2* pb = ob->pblock2;
    pb->SetValue(kShellExterior, 0, 1);
    pb->SetValue(kShellExteriorAmount, 0, amount);
    pb->SetValue(kShellMapSize, 0, 10.0f);
    Evaluate(ob);
    const Mesh& m = ob->mesh;
    // The front sits at the lower of 0 and the amount, the back at the higher: 5 gives 0 and 5, -5
    // gives -5 and 0. A negative amount therefore moves the front and leaves the back at 0.
    const float front = std::min(amount, 0.0f), back = std::max(amount, 0.0f);
    ASSERT_GT(CountMaterial(m, 4), 0);
    EXPECT_EQ(CountMaterial(m, 1), 0);  // the interior has no shell
    for (const Face& f : m.faces)
      for (DWORD v : f.v) {
        if (f.getMatID() == 3) EXPECT_EQ(m.verts[v].z, front);
        if (f.getMatID() == 4) EXPECT_EQ(m.verts[v].z, back);
        if (f.getMatID() == 0) EXPECT_EQ(m.verts[v].z, 0.0f);
      }
    ASSERT_FALSE(ob->shellRecords.sideMaps.empty());
    // The walls' second map coordinate is z divided by the map size of 10, so an amount of 5 gives
    // 0 at the front and 0.5 at the back, and -5 gives -0.5 and 0.
    for (const SideMapRecord& r : ob->shellRecords.sideMaps) {
      EXPECT_FLOAT_EQ(m.Map(1).tv[r.frontMap].y, front / 10.0f);
      EXPECT_FLOAT_EQ(m.Map(1).tv[r.backMap].y, back / 10.0f);
    }
    ob->DeleteThis();
  }
}

// Three separate islands: each loop its own depth within the variation,
// the same seed the same depths, offsets lifting both rings.
TEST_F(TraceOutput, EachLoopVariesWithinItsRangeAndTheSeedRepeatsIt) {
  const std::vector<std::string> islands = {"#.....", "......", "..#...", "......", ".....#"};
  auto depths = [&](int seed, float offset) {
    qvTrace_obj* ob = Traced(islands, "islands", 6, 5);
    IParamBlock2* pb = ob->pblock2;
    // With the lock on, the interior would follow the exterior's values and not keep its own 3 and
    // 2.
    pb->SetValue(kShellLock, 0, 0);
    pb->SetValue(kShellInterior, 0, 1);
    pb->SetValue(kShellInteriorAmount, 0, 3.0f);
    pb->SetValue(kShellInteriorVar, 0, 2.0f);
    pb->SetValue(kOffsetInterior, 0, offset);
    pb->SetValue(kSeed, 0, seed);
    Evaluate(ob);
    std::vector<float> d;
    const Mesh& m = *ob->StageMesh(TraceStageMesh::Shell);
    EXPECT_EQ(ob->shellRecords.interiorLoops.size(), 3u);
    for (const BorderLoop& loop : ob->shellRecords.interiorLoops) {
      EXPECT_FALSE(loop.backVerts.empty());
      // One draw serves a whole loop: its back vertices share one z, between 3 - 2 = 1 and 3 + 2 =
      // 5 above the offset.
      const float z = m.verts[static_cast<std::size_t>(*loop.backVerts.begin())].z;
      for (int v : loop.backVerts) EXPECT_EQ(m.verts[static_cast<std::size_t>(v)].z, z);
      for (int v : loop.frontVerts) EXPECT_EQ(m.verts[static_cast<std::size_t>(v)].z, offset);
      EXPECT_GE(z - offset, 1.0f);
      EXPECT_LE(z - offset, 5.0f);
      d.push_back(z - offset);
    }
    // The mapping is measured without the offset: a front lifted to 1.5 still starts at 0.
    for (const SideMapRecord& r : ob->shellRecords.sideMaps) EXPECT_FLOAT_EQ(ob->mesh.Map(1).tv[r.frontMap].y, 0.0f);
    ob->DeleteThis();
    return d;
  };
  const std::vector<float> first = depths(12345, 0.0f);
  ASSERT_EQ(first.size(), 3u);
  EXPECT_FALSE(first[0] == first[1] && first[1] == first[2]);
  EXPECT_EQ(depths(12345, 0.0f), first);
  // The offset takes draws of its own: the depths stay.
  const std::vector<float> lifted = depths(12345, 1.5f);
  ASSERT_EQ(lifted.size(), 3u);
  // Compared with a tolerance, because adding 1.5 to a depth and taking it off again can round the
  // float.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(lifted[k], first[k], 1e-5f);
  EXPECT_NE(depths(777, 0.0f), first);
}

TEST_F(TraceOutput, OutputIsTheShellScaledToWidthAndLength) {
  qvTrace_obj* ob = Traced(kIsland, "scaled", 12, 3);
  ob->pblock2->SetValue(kShellExterior, 0, 1);
  ob->pblock2->SetValue(kShellExteriorAmount, 0, 2.0f);
  Evaluate(ob);
  // The shell stage holds x and y for a rectangle of size 1, and z already in final units. Scaling
  // keeps the vertex order, so vertices can be compared by index.
  const Mesh& shell = *ob->StageMesh(TraceStageMesh::Shell);
  ASSERT_EQ(ob->mesh.getNumVerts(), shell.getNumVerts());
  for (int v = 0; v < shell.getNumVerts(); ++v)
    EXPECT_EQ(ob->mesh.verts[v], Point3(shell.verts[v].x * 12, shell.verts[v].y * 3, shell.verts[v].z));
  // Without extension, the interior and exterior fronts together fill the rectangle: 12 x 3 = 36.
  EXPECT_NEAR(FrontArea(ob->mesh, 0) + FrontArea(ob->mesh, 3), 36.0, 1e-4);
  ob->DeleteThis();
}

TEST_F(TraceOutput, OutputSelectionOfTheObject) {
  qvTrace_obj* ob = Traced(kIsland, "select", 6, 6);
  IParamBlock2* pb = ob->pblock2;
  pb->SetValue(kExtend, 0, 1);
  pb->SetValue(kExtendTop, 0, 1.0f);
  pb->SetValue(kShellExterior, 0, 1);
  pb->SetValue(kShellInterior, 0, 1);
  pb->SetValue(kShellExteriorAmount, 0, 1.0f);
  pb->SetValue(kSelectInteriorSide, 0, 0);  // on by default, as is the exterior's
  Evaluate(ob);
  const Mesh& m = ob->mesh;
  // Without any band walls the loop below would pass without testing that material 8 is selected
  // along with 5.
  ASSERT_GT(CountMaterial(m, 8), 0);
  int selected = 0;
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const int mat = m.faces[f].getMatID();
    EXPECT_EQ(m.FaceSel()[f] != 0, mat == 5 || mat == 8) << f;
    selected += m.FaceSel()[f] ? 1 : 0;
  }
  EXPECT_EQ(selected, CountMaterial(m, 5) + CountMaterial(m, 8));
  EXPECT_EQ(m.selLevel, MESH_FACE);
  // This was the last box still on, so the object must fall back to object level as with a mask of
  // 0.
  pb->SetValue(kSelectExteriorSide, 0, 0);
  Evaluate(ob);
  EXPECT_TRUE(ob->mesh.FaceSel().IsEmpty());
  EXPECT_EQ(ob->mesh.selLevel, MESH_OBJECT);
  ob->DeleteThis();
}

}  // namespace
