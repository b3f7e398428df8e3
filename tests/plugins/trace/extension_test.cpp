// The frame extension on small hand-made images: the band's faces along
// each extended side, the planar mapping, the placement of the outer
// corners once the output is scaled, and the area the band covers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/win.h"
#include "build_fixture.h"
#include "stages/frame_extension.h"
#include "stages/region_edits.h"
#include "stages/remove_optimize.h"
#include "stages/shell_output.h"
#include "trace_fixture.h"

namespace {

ExtensionOptions Only(float top, float left, float bottom, float right, int mode) {
  ExtensionOptions o;
  o.extend = true;
  o.mode = mode;
  o.top = top;
  o.left = left;
  o.bottom = bottom;
  o.right = right;
  return o;
}

int BandFaces(const Mesh& m) {
  int n = 0;
  for (int mat = 2; mat <= 5; ++mat) n += CountMaterial(m, mat);
  return n;
}

const std::vector<std::string> kAllExterior = {"....", "....", "...."};

TEST(FrameExtension, TopBandOfAnAllExteriorImage) {
  MaskGrid g(kAllExterior);
  const int W = g.W;
  struct Case {
    const char* what;
    bool optimize;
    int mode;
    int bandFaces, elements;
  } cases[] = {
      // A fan from the top-right outer corner over the W top edges, and the
      // triangle that closes it at the top-left outer corner.
      {"per pixel, attached", false, 1, W + 1, 1},
      {"per pixel, separate", false, 0, W + 1, 2},
      // The top edge without its inner vertices: one quad.
      {"optimized, attached", true, 1, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Mesh m = g.grid.mesh;
    if (c.optimize) {
      BuildProgress p;
      RemoveOptimizeOptions o;
      o.optimizeInterior = false;
      ASSERT_TRUE(RemoveAndOptimize(m, g.grid.interiorFaces, g.grid.exteriorFaces, o, p));
    }
    const int verts = m.getNumVerts(), faces = m.getNumFaces();
    FrameCorners corners{-1, -1, -1, -1, 7, 7, 7, 7};
    BitArray frame;
    ExtendFrame(m, Only(1.0f, 0.0f, 0.0f, 0.0f, c.mode), corners, frame);
    EXPECT_EQ(m.getNumFaces() - faces, c.bandFaces);
    EXPECT_EQ(CountMaterial(m, 2), c.bandFaces);
    // Attached, only the two outer corners are new (the grid has vertices on
    // the image corners); separate, the top row is copied as well.
    EXPECT_EQ(m.getNumVerts() - verts, c.mode == 1 ? 2 : 2 + (c.optimize ? 2 : W + 1));
    EXPECT_EQ(CountElements(m), c.elements);
    EXPECT_GE(corners[0], verts);
    EXPECT_GE(corners[3], verts);
    EXPECT_EQ(corners[1], -1);
    EXPECT_EQ(corners[2], -1);
    for (int k = 4; k < 8; ++k) EXPECT_EQ(corners[k], 7);  // the shell's
    ASSERT_EQ(frame.GetSize(), m.getNumVerts());
    EXPECT_TRUE(frame[corners[0]] && frame[corners[3]]);
  }
}

TEST(FrameExtension, NoAmountBuildsNoBandButTheMappingStillCovers) {
  MaskGrid g({"..#", "...", "#.."});
  for (const ExtensionOptions& o : {Only(0, 0, 0, 0, 1), ExtensionOptions{}}) {
    Mesh m = g.grid.mesh;
    FrameCorners corners{-1, -1, -1, -1, -1, -1, -1, -1};
    BitArray frame;
    ExtendFrame(m, o, corners, frame);
    EXPECT_EQ(m.getNumVerts(), g.grid.mesh.getNumVerts());
    EXPECT_EQ(m.getNumFaces(), g.grid.mesh.getNumFaces());
    for (int c : corners) EXPECT_EQ(c, -1);
    EXPECT_TRUE(frame.IsEmpty());
    // Planar over the unit square: map vertex i is vertex i's position + 0.5.
    ASSERT_TRUE(m.mapSupport(1));
    ASSERT_EQ(m.getNumMapVerts(1), m.getNumVerts());
    ASSERT_EQ(m.getNumMapFaces(1), m.getNumFaces());
    for (int v = 0; v < m.getNumVerts(); ++v) {
      const UVVert uv = m.Map(1).tv[static_cast<std::size_t>(v)];
      EXPECT_FLOAT_EQ(uv.x, m.verts[static_cast<std::size_t>(v)].x + 0.5f);
      EXPECT_FLOAT_EQ(uv.y, m.verts[static_cast<std::size_t>(v)].y + 0.5f);
    }
    for (int f = 0; f < m.getNumFaces(); ++f)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(m.Map(1).tf[static_cast<std::size_t>(f)].t[k], m.faces[f].v[k]);
  }
}

TEST(FramePlacement, OuterCornersMoveOutWithTheirMapping) {
  MaskGrid g(kAllExterior);
  Mesh m = g.grid.mesh;
  FrameCorners corners{-1, -1, -1, -1, -1, -1, -1, -1};
  BitArray frame;
  const ExtensionOptions o = Only(0, 10, 0, 0, 1);
  ExtendFrame(m, o, corners, frame);
  Mesh out;
  ScaleOutput(m, out, 100, 50);
  BuildProgress p;
  ASSERT_TRUE(PlaceExtension(out, 100, 50, o, corners, {}, p));
  for (int k : {0, 1}) {
    const int v = corners[static_cast<std::size_t>(k)];
    ASSERT_GE(v, 0);
    EXPECT_FLOAT_EQ(out.verts[v].x, -60.0f);
    EXPECT_FLOAT_EQ(out.verts[v].y, k == 0 ? 25.0f : -25.0f);
    EXPECT_FLOAT_EQ(out.Map(1).tv[v].x, -0.1f);
    EXPECT_FLOAT_EQ(out.Map(1).tv[v].y, k == 0 ? 1.0f : 0.0f);
  }
  // A click without a drag leaves the size at 0: the mapping stays finite.
  Mesh flat;
  ScaleOutput(m, flat, 0, 0);
  const std::vector<CornerSideRecord> sides = {{0, 1, 2, 3, 0}, {4, 5, -1, -1, 1}};
  ASSERT_TRUE(PlaceExtension(flat, 0, 0, Only(3, 10, 2, 1, 1), corners, sides, p));
  for (const UVVert& uv : flat.Map(1).tv) EXPECT_TRUE(std::isfinite(uv.x) && std::isfinite(uv.y));
  EXPECT_EQ(flat.Map(1).tv[0].x, 0.0f);  // -left / width
  EXPECT_EQ(flat.Map(1).tv[2].x, 1.0f);  // 1 + right / width
  EXPECT_EQ(flat.Map(1).tv[4].x, 1.0f);  // 1 + top / length
}

TEST(FramePlacement, CornerSideWallsTakeTheOuterU) {
  std::vector<CornerSideRecord> sides = {{0, 1, 2, 3, 0}, {4, 5, 6, 7, 3}, {8, 9, -1, -1, -1}, {-1, -1, 10, 11, 2}};
  Mesh m;
  m.setNumVerts(1);
  m.setMapSupport(1);
  m.setNumMapVerts(1, 12);
  for (UVVert& uv : m.Map(1).tv) uv = UVVert(0.5f, 0.25f, 0.5f);
  BuildProgress p;
  FrameCorners none{-1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_TRUE(PlaceExtension(m, 10, 20, Only(2, 1, 4, 3, 1), none, sides, p));
  const float u[12] = {-0.1f, -0.1f, 1.3f, 1.3f, 1.1f, 1.1f, -0.2f, -0.2f, 0.5f, 0.5f, 1.3f, 1.3f};
  for (int i = 0; i < 12; ++i) {
    EXPECT_FLOAT_EQ(m.Map(1).tv[i].x, u[i]) << i;
    EXPECT_FLOAT_EQ(m.Map(1).tv[i].y, 0.25f) << i;  // v is the offsets stage's
  }
  // Esc stops after the first record.
  host::TapKey(VK_ESCAPE);
  for (UVVert& uv : m.Map(1).tv) uv.x = 0.5f;
  EXPECT_FALSE(PlaceExtension(m, 10, 20, Only(2, 1, 4, 3, 1), none, sides, p));
  EXPECT_FLOAT_EQ(m.Map(1).tv[0].x, -0.1f);
  EXPECT_FLOAT_EQ(m.Map(1).tv[4].x, 0.5f);
  EXPECT_TRUE(p.cancelled);
}

// Whatever reaches the frame, the band covers exactly the margin, every
// band face turned to +z, and with the image the whole extended rectangle.
TEST(FrameExtension, TheBandCoversTheMarginExactly) {
  const std::vector<std::vector<std::string>> masks = {
      kAllExterior, {"#..#", "....", "#..#"}, {"####", "....", "...."}, {"####", "####"}, {".#..", "#..#", "..#."}};
  const float w = 8, l = 6;
  const ExtensionOptions configs[] = {Only(1, 2, 0.5f, 1.5f, 0), Only(1, 2, 0.5f, 1.5f, 1), Only(0, 2, 0, 1.5f, 1),
                                      Only(1, 0, 0, 0, 0), Only(0, 0, 0.5f, 1.5f, 1)};
  for (std::size_t mi = 0; mi < masks.size(); ++mi)
    for (const ExtensionOptions& o : configs) {
      SCOPED_TRACE("mask " + std::to_string(mi) + ", mode " + std::to_string(o.mode) + ", sides " +
                   std::to_string(o.top) + " " + std::to_string(o.left) + " " + std::to_string(o.bottom) + " " +
                   std::to_string(o.right));
      MaskGrid g(masks[mi]);
      Mesh m = g.grid.mesh;
      DetachFacesAsElement(m, g.grid.interiorFaces);
      FrameCorners corners{-1, -1, -1, -1, -1, -1, -1, -1};
      BitArray frame;
      ExtendFrame(m, o, corners, frame);
      Mesh out;
      ScaleOutput(m, out, w, l);
      BuildProgress p;
      ASSERT_TRUE(PlaceExtension(out, w, l, o, corners, {}, p));
      double band = 0.0;
      for (int mat = 2; mat <= 5; ++mat) band += FrontArea(out, mat);
      const double full = (w + o.left + o.right) * (l + o.top + o.bottom);
      EXPECT_NEAR(band, full - w * l, 1e-4);
      EXPECT_NEAR(band + FrontArea(out, 0) + FrontArea(out, 1), full, 1e-4);
      for (const Face& f : out.faces) {
        if (f.getMatID() < 2) continue;
        const double a = CrossProd(out.verts[f.v[1]] - out.verts[f.v[0]], out.verts[f.v[2]] - out.verts[f.v[0]]).z;
        EXPECT_GT(a, 0.0);
      }
      EXPECT_GT(BandFaces(out), 0);
    }
}

}  // namespace
