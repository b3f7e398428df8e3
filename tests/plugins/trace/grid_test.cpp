// The source stage: pixel grid layout, colours, the source image from a file
// or a rendered map, cancelling, and the placeholder plane.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/bitmap.h"
#include "host/checker_map.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/requests.h"
#include "host/win.h"
#include "object/trace_param_ids.h"
#include "stages/pixel_grid.h"
#include "stages/placeholder_plane.h"
#include "trace_fixture.h"

namespace {

using TraceGrid = TraceScene;

// The bytes of the path are widened one by one with no decoding, so both the data folder and the
// file name have to be plain ASCII. The result is wide because the bitmap parameter takes its file
// name as a wide string.
std::wstring Data(const char* name) {
  const std::string p = std::string(QV_TRACE_DATA) + "/" + name;
  return std::wstring(p.begin(), p.end());
}

// A bitmap of w x h whose pixel (x, y) has red x, green y and blue 7 (8-bit values).
Bitmap* Ramp(int w, int h) {
  BitmapInfo bi;
  bi.SetWidth(w);
  bi.SetHeight(h);
  Bitmap* bm = TheManager->Create(&bi);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Multiplying by 257 repeats an 8-bit value in both bytes of a 16-bit channel: 2 becomes 514
      // (0x0202) and 255 becomes 65535, so dividing by 65535 gives exactly 2/255 again. The sizes
      // have to stay within 256 a side, since 256 * 257 no longer fits in 16 bits.
      const BMM_Color_64 c{static_cast<std::uint16_t>(x * 257), static_cast<std::uint16_t>(y * 257), 7 * 257, 65535};
      bm->PutPixels(x, y, 1, &c);
    }
  // The caller owns the bitmap and gives it back with TheManager->DelBitmap.
  return bm;
}

// Hue is a fraction of the full circle, not degrees. For (1, 0, 0.5) red is the largest channel,
// so the hue is (0 - 0.5) / 1 / 6 = -1/12, which wraps to 11/12. Greys, black included, have no
// hue of their own and must give h = 0 and s = 0 rather than a division by zero.
TEST(RgbToHsv, KnownColours) {
  const struct {
    float r, g, b;
    double h, s, v;
  } cases[] = {
      {1, 0, 0, 0, 1, 1},           {1, 0, 0.5f, 11.0 / 12.0, 1, 1}, {0, 0, 0, 0, 0, 0},
      {1, 1, 1, 0, 0, 1},           {0, 1, 0, 1.0 / 3.0, 1, 1},       {0, 0, 1, 2.0 / 3.0, 1, 1},
      {0.5f, 0.5f, 0.25f, 1.0 / 6.0, 0.5, 0.5},
  };
  for (const auto& c : cases) {
    const PixelHsv hsv = RgbToHsv(c.r, c.g, c.b);
    EXPECT_NEAR(hsv.h, c.h, 1e-12) << c.r << " " << c.g << " " << c.b;
    EXPECT_NEAR(hsv.s, c.s, 1e-12);
    EXPECT_NEAR(hsv.v, c.v, 1e-12);
  }
}

// The five fields must follow each other without padding, each 4 bytes wide. Reordering them or
// adding one changes an offset or the size and fails here.
TEST(PixelRecordLayout, FivePackedInts) {
  EXPECT_EQ(sizeof(PixelRecord), 20u);
  EXPECT_EQ(offsetof(PixelRecord, firstFace), 0u);
  EXPECT_EQ(offsetof(PixelRecord, pixelIndex), 4u);
  EXPECT_EQ(offsetof(PixelRecord, column), 8u);
  EXPECT_EQ(offsetof(PixelRecord, row), 12u);
  EXPECT_EQ(offsetof(PixelRecord, region), 16u);
}

TEST_F(TraceGrid, WithoutASourceTheGridIsOnePixel) {
  qvTrace_obj* ob = NewTrace();
  ASSERT_TRUE(ob->BuildPixelGrid(nullptr, true));
  const Mesh& m = ob->grid.mesh;
  ASSERT_EQ(m.getNumVerts(), 4);
  ASSERT_EQ(m.getNumFaces(), 2);
  // Vertices run row by row from the top left, so 0 and 1 are the top corners and 2 and 3 the
  // bottom ones. The image always spans the unit square about the origin; scaling to the real size
  // comes later.
  const Point3 at[] = {Point3(-0.5f, 0.5f, 0.0f), Point3(0.5f, 0.5f, 0.0f), Point3(-0.5f, -0.5f, 0.0f), Point3(0.5f, -0.5f, 0.0f)};
  for (int v = 0; v < 4; ++v) {
    EXPECT_EQ(m.verts[v], at[v]);
    EXPECT_TRUE(ob->grid.frameVerts[v]);
  }
  // Both faces share the diagonal between vertices 0 and 3, and each is wound so that this
  // diagonal is its edge 2, the one from its last vertex back to its first. That is why edge 2
  // alone is hidden below and the pixel shows as a quad.
  EXPECT_EQ(m.faces[0].v[0], 0u);
  EXPECT_EQ(m.faces[0].v[1], 2u);
  EXPECT_EQ(m.faces[0].v[2], 3u);
  EXPECT_EQ(m.faces[1].v[0], 3u);
  EXPECT_EQ(m.faces[1].v[1], 1u);
  EXPECT_EQ(m.faces[1].v[2], 0u);
  for (const Face& f : m.faces) {
    EXPECT_EQ(f.getEdgeVis(0), 1);
    EXPECT_EQ(f.getEdgeVis(1), 1);
    EXPECT_EQ(f.getEdgeVis(2), 0);
    EXPECT_EQ(f.getMatID(), 0);
    EXPECT_EQ(f.smGroup, 0u);
  }
  ASSERT_EQ(ob->grid.pixels.size(), 1u);
  ASSERT_EQ(ob->grid.pixels[0].size(), 1u);
  const PixelRecord& p = ob->grid.pixels[0][0];
  // The region stays -1 until a later stage assigns one; the other fields are 0 because this is
  // the first pixel.
  EXPECT_EQ(std::vector<int>({p.firstFace, p.pixelIndex, p.column, p.row, p.region}), std::vector<int>({0, 0, 0, 0, -1}));
  // With no image there is nothing to sample, so the colour list is empty although one pixel
  // record exists. Code that indexes colours by pixel has to allow for that.
  EXPECT_TRUE(ob->grid.colours.empty());
  ob->DeleteThis();
}

TEST_F(TraceGrid, ThreeByTwoLayout) {
  qvTrace_obj* ob = NewTrace();
  Bitmap* bm = Ramp(3, 2);
  ASSERT_TRUE(ob->BuildPixelGrid(bm, false));
  const Mesh& m = ob->grid.mesh;
  ASSERT_EQ(m.getNumVerts(), 12);
  ASSERT_EQ(m.getNumFaces(), 12);
  EXPECT_EQ(ob->grid.width, 3);
  EXPECT_EQ(ob->grid.height, 2);
  // A 3 x 2 image has 4 x 3 vertices, numbered row * 4 + column. Only row 1, columns 1 and 2 lie
  // inside, which are vertices 5 and 6; the other ten are on the border and flagged.
  for (int v = 0; v < 12; ++v) EXPECT_EQ(ob->grid.frameVerts[v] != 0, v != 5 && v != 6) << v;
  const float xs[] = {-0.5f, -1.0f / 6.0f, 1.0f / 6.0f, 0.5f};
  const float ys[] = {0.5f, 0.0f, -0.5f};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(m.verts[i * 4 + j].x, xs[j], 1e-6f);
      EXPECT_FLOAT_EQ(m.verts[i * 4 + j].y, ys[i]);
      EXPECT_EQ(m.verts[i * 4 + j].z, 0.0f);
    }
  // The last column and row are compared exactly, unlike the inner ones: the border has to lie on
  // 0.5 itself, without the rounding error of adding up pixel steps.
  EXPECT_EQ(m.verts[3].x, 0.5f);
  EXPECT_EQ(m.verts[8].y, -0.5f);
  // Pixel (row 1, column 2): faces 10 and 11 on its four corners, both facing +z.
  EXPECT_EQ(m.faces[10].v[0], 6u);
  EXPECT_EQ(m.faces[10].v[1], 10u);
  EXPECT_EQ(m.faces[10].v[2], 11u);
  EXPECT_EQ(m.faces[11].v[0], 11u);
  EXPECT_EQ(m.faces[11].v[1], 7u);
  EXPECT_EQ(m.faces[11].v[2], 6u);
  for (const Face& f : m.faces) {
    // The z of this cross product is positive when the three vertices run counterclockwise seen
    // from +z, so a face with swapped vertices would fail.
    const Point3 n = CrossProd(m.verts[f.v[1]] - m.verts[f.v[0]], m.verts[f.v[2]] - m.verts[f.v[0]]);
    EXPECT_GT(n.z, 0.0f);
  }
  ASSERT_EQ(ob->grid.pixels.size(), 2u);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 3; ++j) {
      const PixelRecord& p = ob->grid.pixels[i][j];
      // Records are stored by row and then column, and pixelIndex counts the same way. Each pixel
      // owns two consecutive faces, so pixel 5 starts at face 10, the pair checked above.
      EXPECT_EQ(p.pixelIndex, i * 3 + j);
      EXPECT_EQ(p.firstFace, 2 * (i * 3 + j));
      EXPECT_EQ(p.column, j);
      EXPECT_EQ(p.row, i);
      EXPECT_EQ(p.region, -1);
    }
  // Colours in pixel order: pixel (row 1, column 2) has red 2, green 1, blue 7 (of 255).
  ASSERT_EQ(ob->grid.colours.size(), 6u);
  const PixelHsv want = RgbToHsv(2.0f / 255, 1.0f / 255, 7.0f / 255);
  EXPECT_NEAR(ob->grid.colours[5].h, want.h, 1e-6);
  EXPECT_NEAR(ob->grid.colours[5].v, want.v, 1e-6);
  TheManager->DelBitmap(bm);
  ob->DeleteThis();
}

TEST_F(TraceGrid, EscDuringTheBuildLeavesNoPartialGrid) {
  qvTrace_obj* ob = NewTrace();
  Bitmap* bm = Ramp(40, 30);
  // The source info is filled in by hand so that there is something to clear: a cancelled build
  // has to drop it along with the pixels, colours and mesh.
  ob->grid.sourceInfo = std::make_unique<BitmapInfo>();
  ob->grid.sourceInfo->SetWidth(40);
  ob->grid.sourceInfo->SetHeight(30);
  // The order matters: BeginBuild discards key presses made before it, so the Esc has to come
  // after it to cancel the build.
  BeginBuild(ob->progress);
  host::TapKey(VK_ESCAPE);
  EXPECT_FALSE(ob->BuildPixelGrid(bm, false));
  EXPECT_TRUE(ob->progress.cancelled);
  EXPECT_TRUE(ob->grid.pixels.empty());
  EXPECT_TRUE(ob->grid.colours.empty());
  EXPECT_EQ(ob->grid.sourceInfo, nullptr);
  EXPECT_EQ(ob->grid.mesh.getNumVerts(), 0);
  EXPECT_EQ(ob->grid.mesh.getNumFaces(), 0);
  for (const auto& s : ob->stageMeshes) EXPECT_EQ(s, nullptr);
  // A press made before the build started does not count.
  host::TapKey(VK_ESCAPE);
  // Starting again also resets the cancelled flag, so the same object can build in full after an
  // abandoned run.
  BeginBuild(ob->progress);
  EXPECT_TRUE(ob->BuildPixelGrid(bm, false));
  EXPECT_FALSE(ob->progress.cancelled);
  TheManager->DelBitmap(bm);
  ob->DeleteThis();
}

TEST_F(TraceGrid, WaitCursorShowsOnlyAfterMoreThanOneWholeSecond) {
  SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  // Start on a whole second of the clock, which the runtime's seconds count.
  host::PumpMessages(1000 - host::Clock() % 1000);
  BuildProgress p;
  BeginBuild(p);
  host::PumpMessages(1999);  // a second and a bit: not more than one whole second yet
  EXPECT_TRUE(PollCancel(p));
  EXPECT_FALSE(host::WaitCursorShown());
  // Now 4000 ms have passed since the start, four whole seconds, so the next poll puts up the wait
  // cursor. It is the poll that changes it, not the passing of time.
  host::PumpMessages(2001);
  EXPECT_TRUE(PollCancel(p));
  EXPECT_TRUE(host::WaitCursorShown());
  EndWait(p);
  EXPECT_FALSE(host::WaitCursorShown());
  // EndWait puts back the cursor that was showing before the wait, here the arrow.
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
  // With no cursor before, ending the wait still takes the wait cursor away.
  SetCursor(nullptr);
  BeginBuild(p);
  host::PumpMessages(3000);
  EXPECT_TRUE(PollCancel(p));
  EXPECT_TRUE(host::WaitCursorShown());
  EndWait(p);
  EXPECT_FALSE(host::WaitCursorShown());
}

TEST_F(TraceGrid, PngAndPpmOfTheSamePixelsGiveTheSameGrid) {
  std::vector<std::vector<PixelHsv>> colours;
  std::vector<std::vector<Point3>> verts;
  for (const char* file : {"colours_4x3.png", "colours_4x3.ppm"}) {
    qvTrace_obj* ob = NewTrace();
    ob->pblock2->SetValue(kBitmap, 0, Data(file).c_str());
    // The parameter is set to a file name and read back as a PBBitmap, the form the loader takes.
    PBBitmap* pbb = ob->pblock2->GetBitmap(kBitmap, 0);
    ASSERT_NE(pbb, nullptr);
    ASSERT_TRUE(ob->LoadSourceBitmap(pbb, false)) << host::LastBitmapError().size();
    EXPECT_EQ(ob->grid.width, 4);
    EXPECT_EQ(ob->grid.height, 3);
    ASSERT_NE(ob->grid.sourceInfo, nullptr);
    EXPECT_EQ(ob->grid.sourceInfo->Width(), 4);
    // Colours and vertices are copied out because the object, and its grid with it, is deleted at
    // the end of each pass.
    colours.push_back(ob->grid.colours);
    verts.push_back(ob->grid.mesh.verts);
    ob->DeleteThis();
  }
  ASSERT_EQ(colours[0].size(), 12u);
  ASSERT_EQ(colours[1].size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    // Exact comparison is meant: both files hold the same 8-bit samples and go through the same
    // conversion, so even the last bit has to agree.
    EXPECT_EQ(colours[0][i].h, colours[1][i].h) << i;
    EXPECT_EQ(colours[0][i].s, colours[1][i].s) << i;
    EXPECT_EQ(colours[0][i].v, colours[1][i].v) << i;
  }
  EXPECT_EQ(verts[0], verts[1]);
  // The top-left pixel is pure red.
  EXPECT_EQ(colours[0][0].h, 0.0);
  EXPECT_EQ(colours[0][0].s, 1.0);
  EXPECT_EQ(colours[0][0].v, 1.0);
}

TEST_F(TraceGrid, ADamagedOrMissingImageGivesNoGrid) {
  for (const char* file : {"truncated.png", "not_an_image.txt", "missing.png"}) {
    qvTrace_obj* ob = NewTrace();
    ob->pblock2->SetValue(kBitmap, 0, Data(file).c_str());
    // Each of the three files fails in its own way: cut short, not an image at all, or absent. All
    // must end the same, with a false result, an error text and no pixels.
    EXPECT_FALSE(ob->LoadSourceBitmap(ob->pblock2->GetBitmap(kBitmap, 0), false)) << file;
    EXPECT_FALSE(host::LastBitmapError().empty());
    EXPECT_TRUE(ob->grid.pixels.empty());
    // The parameter keeps its file.
    EXPECT_EQ(std::wstring(ob->pblock2->GetStr(kBitmap, 0)), Data(file));
    ob->DeleteThis();
  }
  qvTrace_obj* ob = NewTrace();
  // A null bitmap, as when no file was chosen, is an ordinary failure and not a crash.
  EXPECT_FALSE(ob->LoadSourceBitmap(nullptr, false));
  ob->DeleteThis();
}

TEST_F(TraceGrid, AWatchedBitmapTellsTheObjectWhenItsFileChanges) {
  const std::string path = ::testing::TempDir() + "trace_watch.ppm";
  // The header's comment makes each version a different size, which is seen
  // even within one tick of the file system's clock.
  auto write = [&](const char* comment) {
    std::ofstream f(path, std::ios::binary);
    // The file is a one-pixel red image in binary PPM. The two zero bytes are streamed as single
    // characters, since a zero inside a string literal would end the text there.
    f << "P6\n#" << comment << "\n1 1\n255\n" << static_cast<unsigned char>(255) << '\0' << '\0';
  };
  write("a");
  qvTrace_obj* ob = NewTrace();
  ob->pblock2->SetValue(kBitmap, 0, std::wstring(path.begin(), path.end()).c_str());
  ASSERT_TRUE(ob->LoadSourceBitmap(ob->pblock2->GetBitmap(kBitmap, 0), true));
  // Clearing the mask makes the object look up to date, so any stage run counted from here on
  // comes from the file change.
  ob->dirtyMask = 0;
  host::PumpMessages(10);
  EXPECT_EQ(ob->stageRuns[10], 0);
  // A change reloads and rebuilds every stage.
  write("longer");
  host::PumpMessages(10);
  // Exactly one run each of the first stage and stage 10: the change is noticed once, not at every
  // pump, and the rebuild leaves the mask at 0 again.
  EXPECT_EQ(ob->stageRuns[10], 1);
  EXPECT_EQ(ob->stageRuns[0], 1);
  EXPECT_EQ(ob->dirtyMask, 0);
  // The object goes before its file, so removing the file cannot reach it as one more change.
  ob->DeleteThis();
  std::remove(path.c_str());
}

TEST_F(TraceGrid, ACheckerMapRendersItsCells) {
  qvTrace_obj* ob = NewTrace();
  // The cast is unchecked; it relies on the class ID asked for being that of the checker map.
  auto* checker = static_cast<host::CheckerMap*>(GetCOREInterface()->CreateInstance(TEXMAP_CLASS_ID, checkerClassID));
  ASSERT_NE(checker, nullptr);
  ob->pblock2->SetValue(kTextureMap, 0, checker);
  // The two sizes differ from each other and from the default of 50, so swapped or ignored
  // parameters show in the grid's width and height.
  ob->pblock2->SetValue(kTexmapWidth, 0, 64);
  ob->pblock2->SetValue(kTexmapHeight, 0, 256);
  ASSERT_TRUE(ob->RenderSourceTexmap(ob->pblock2->GetTexmap(kTextureMap, 0), 0));
  EXPECT_EQ(ob->grid.width, 64);
  EXPECT_EQ(ob->grid.height, 256);
  ASSERT_NE(ob->grid.sourceInfo, nullptr);
  EXPECT_EQ(ob->grid.sourceInfo->Type(), BMM_TRUE_64);
  ASSERT_EQ(ob->grid.colours.size(), 64u * 256u);
  // Two cells a side: the bottom-left quarter (v < 0.5, u < 0.5) is colour 1 (black).
  auto value = [&](int x, int y) { return ob->grid.colours[static_cast<std::size_t>(y) * 64 + x].v; };
  EXPECT_EQ(value(0, 255), 0.0);
  EXPECT_EQ(value(31, 128), 0.0);
  EXPECT_EQ(value(32, 128), 1.0);
  EXPECT_EQ(value(0, 127), 1.0);
  EXPECT_EQ(value(63, 0), 0.0);
  int white = 0;
  for (const PixelHsv& c : ob->grid.colours) white += c.v == 1.0 ? 1 : 0;
  // Only values of exactly 1.0 are counted, so pixels blended to grey along the cell borders would
  // bring the count below half.
  EXPECT_EQ(white, 64 * 256 / 2);
  EXPECT_FALSE(ob->RenderSourceTexmap(nullptr, 0));
  ob->DeleteThis();
}

TEST_F(TraceGrid, PlaceholderPlane) {
  qvTrace_obj* ob = NewTrace();
  ob->pblock2->SetValue(kWidth, 0, 20.0f);
  ob->pblock2->SetValue(kLength, 0, 10.0f);
  ob->BuildPlaceholderPlane(0);
  const Mesh& m = ob->mesh;
  ASSERT_EQ(m.getNumVerts(), 4);
  ASSERT_EQ(m.getNumFaces(), 2);
  // The corners run clockwise from the bottom right, unlike the grid's row order, at half the
  // width and half the length from the origin.
  const Point3 at[] = {Point3(10, -5, 0), Point3(-10, -5, 0), Point3(-10, 5, 0), Point3(10, 5, 0)};
  for (int v = 0; v < 4; ++v) EXPECT_EQ(m.verts[v], at[v]);
  // Taking the corners backwards makes both faces turn to +z although the vertices run clockwise.
  // Edge 2 is the shared diagonal between 0 and 2 and is the hidden one.
  const DWORD faces[2][3] = {{2, 1, 0}, {0, 3, 2}};
  for (int f = 0; f < 2; ++f) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[f].v[k], faces[f][k]);
    EXPECT_EQ(m.faces[f].getEdgeVis(2), 0);
    EXPECT_EQ(m.faces[f].getEdgeVis(0), 1);
  }
  ASSERT_TRUE(m.mapSupport(1));
  EXPECT_EQ(m.getNumMapFaces(1), 2);
  EXPECT_EQ(m.getNumMapVerts(1), 4);
  // Without a source the build gives one exterior rectangle of the size,
  // its mesh valid at the time it was built for.
  ob->pblock2->SetValue(kWidth, 0, 4.0f);
  // Only the width was changed, so the box is 4 wide and keeps the length of 10 set earlier.
  ob->UpdateMesh(0);
  EXPECT_EQ(ob->mesh.getNumFaces(), 2);
  const Box3 box = ob->mesh.getBoundingBox();
  EXPECT_EQ(box.pmin, Point3(-2, -5, 0));
  EXPECT_EQ(box.pmax, Point3(2, 5, 0));
  // The mesh counts as valid for time 0 alone, so asking for another time builds it again.
  EXPECT_TRUE(ob->ivalid == Interval(0, 0));
  ob->DeleteThis();
}

}  // namespace
