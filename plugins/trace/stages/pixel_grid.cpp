/*
 * Turns an image into a flat mesh with one quad per pixel. A first pass reads the image a row at a
 * time and fills that row's colours, pixel records and vertices together; a second pass joins the
 * vertices into faces. With a source, both passes poll for Esc after each row, so a stop can leave
 * later rows or faces unset. The build leaves the interior and exterior sets and the edges as they
 * were; the two resets clear those.
 */
#include "stages/pixel_grid.h"

#include <algorithm>

PixelHsv RgbToHsv(float r, float g, float b) {
  const double dr = r, dg = g, db = b;
  const double max = std::max({dr, dg, db});
  const double min = std::min({dr, dg, db});
  PixelHsv out;
  out.v = max;
  const double delta = max - min;
  // Greys leave here with hue and saturation 0. Black does too, as its delta is 0, so neither
  // division below meets a zero.
  if (delta == 0.0) return out;
  out.s = delta / max;
  const double cr = ((max - dr) / 6.0 + delta / 2.0) / delta;
  const double cg = ((max - dg) / 6.0 + delta / 2.0) / delta;
  const double cb = ((max - db) / 6.0 + delta / 2.0) / delta;
  if (dr >= dg && dr >= db)
    out.h = cb - cg;
  else if (dg >= db)
    out.h = 1.0 / 3.0 + cr - cb;
  else
    out.h = 2.0 / 3.0 + cg - cr;
  // Only the red case falls below 0: (1, 0, 0.5) gives cb - cg = 0.583 - 0.667 = -0.083, which
  // wraps to 0.917.
  if (out.h < 0.0) out.h += 1.0;
  if (out.h > 1.0) out.h -= 1.0;
  return out;
}

void ResetGridData(PixelGrid& g) {
  g.frameVerts.ClearAll();
  g.interiorFaces.ClearAll();
  g.exteriorFaces.ClearAll();
  g.sourceInfo.reset();
  g.pixels.clear();
  g.colours.clear();
}

void ResetGridMesh(PixelGrid& g) {
  g.mesh.setNumVerts(0);
  g.mesh.setNumFaces(0);
  g.edges.reset();
}

bool BuildPixelGrid(PixelGrid& g, const Bitmap* image, bool noSource, BuildProgress& progress) {
  const bool source = !noSource && image;
  int W = 1, H = 1;
  if (source) {
    W = g.sourceInfo ? g.sourceInfo->Width() : image->Width();
    H = g.sourceInfo ? g.sourceInfo->Height() : image->Height();
    // Keeps the divisions by W and H below valid.
    if (W < 1 || H < 1) W = H = 1;
  }
  g.width = W;
  g.height = H;
  const int rowVerts = W + 1;
  const int numVerts = rowVerts * (H + 1);
  const int numFaces = 2 * W * H;
  g.mesh.setNumVerts(numVerts);
  g.mesh.setNumFaces(numFaces);
  g.frameVerts.SetSize(numVerts);
  g.frameVerts.ClearAll();
  g.colours.clear();
  if (source) g.colours.reserve(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
  g.pixels.clear();
  g.pixels.reserve(static_cast<std::size_t>(H));

  const float du = 1.0f / static_cast<float>(W);
  // The last column is given 0.5 outright, since W * du - 0.5 can round to a value just off the
  // frame.
  auto vertexX = [&](int j) { return j < W ? static_cast<float>(j) * du - 0.5f : 0.5f; };
  std::vector<BMM_Color_64> line(static_cast<std::size_t>(W));
  constexpr double kToUnit = 1.0 / 65535.0;
  bool cancelled = false;
  for (int i = 0; i < H && !cancelled; ++i) {
    if (source && !image->GetPixels(0, i, W, line.data())) std::fill(line.begin(), line.end(), BMM_Color_64{});
    const float y = 0.5f - static_cast<float>(i) / static_cast<float>(H);
    std::vector<PixelRecord> row;
    row.reserve(static_cast<std::size_t>(W));
    for (int j = 0; j < W; ++j) {
      const int p = i * W + j;
      row.push_back(PixelRecord{2 * p, p, j, i, -1});
      if (source) {
        const BMM_Color_64& c = line[static_cast<std::size_t>(j)];
        g.colours.push_back(RgbToHsv(static_cast<float>(c.r * kToUnit), static_cast<float>(c.g * kToUnit),
                                     static_cast<float>(c.b * kToUnit)));
      }
      const int v = i * rowVerts + j;
      if (i == 0 || j == 0) g.frameVerts.Set(v);
      g.mesh.verts[static_cast<std::size_t>(v)] = Point3(vertexX(j), y, 0.0f);
    }
    g.pixels.push_back(std::move(row));
    const int last = i * rowVerts + W;
    g.frameVerts.Set(last);
    g.mesh.verts[static_cast<std::size_t>(last)] = Point3(0.5f, y, 0.0f);
    if (source && !PollCancel(progress)) cancelled = true;
  }
  // H pixel rows need H + 1 vertex rows; this last one belongs to no pixel row.
  if (!cancelled) {
    for (int j = 0; j <= W; ++j) {
      const int v = H * rowVerts + j;
      g.frameVerts.Set(v);
      g.mesh.verts[static_cast<std::size_t>(v)] = Point3(vertexX(j), -0.5f, 0.0f);
    }
  }
  for (int i = 0; i < H && !cancelled; ++i) {
    for (int j = 0; j < W; ++j) {
      // For W = 2, pixel (1, 1) has tl = 4, tr = 5, bl = 7 and br = 8, giving faces 6 = (4, 7, 8)
      // and 7 = (8, 5, 4).
      const DWORD tl = static_cast<DWORD>(i * rowVerts + j);
      const DWORD tr = tl + 1;
      const DWORD bl = tl + static_cast<DWORD>(rowVerts);
      const DWORD br = bl + 1;
      const std::size_t f = 2 * static_cast<std::size_t>(i * W + j);
      Face& a = g.mesh.faces[f];
      a = Face{};
      a.setVerts(tl, bl, br);
      a.setEdgeVisFlags(1, 1, 0);
      Face& b = g.mesh.faces[f + 1];
      b = Face{};
      b.setVerts(br, tr, tl);
      b.setEdgeVisFlags(1, 1, 0);
    }
    if (source && !PollCancel(progress)) cancelled = true;
  }
  // The arrays were written directly, so the caches are dropped, after Esc too.
  g.mesh.InvalidateGeomCache();
  g.mesh.InvalidateTopologyCache();
  return !cancelled;
}
