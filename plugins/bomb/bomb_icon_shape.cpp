// The icon in icon units. The frame and the letters are fixed outlines; the
// stick bundle and its band are hexagonal prisms laid out from a few sizes.
// Vertex runs: frame 0-7, left half of the bundle 8-133, band 134-153 and
// 280-291, right half 154-279, letters M 292-316, right B 317-339, left B
// 340-362.
#include <cmath>
#include <cstddef>
#include <numbers>

#include "bomb_icon.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
// Hexagons have a corner on +Y; the bundle and the band are centred on this y.
constexpr float kBundleY = -0.1243f;
// Sticks: circumradius, and the spacing at which the six outer ones touch
// the middle one flat to flat.
constexpr float kStickRadius = 2.23332f;
constexpr float kStickSpacing = kStickRadius * 1.7320508f;
constexpr float kRecessDepth = 0.6f;
constexpr float kRecessRadius = 0.6f * kStickRadius;
constexpr float kLeftInner = -5.5133f, kLeftOuter = -16.6776f;
constexpr float kRightInner = 5.1911f, kRightOuter = 16.3423f;
// Band: circumradius, ends, and the bevel at each end.
constexpr float kBandRadius = 7.5379f;
constexpr float kBandLeft = -5.6440f, kBandRight = 5.1851f;
constexpr float kBandBevel = 0.7f;
constexpr float kBandBevelRadius = 0.92f * kBandRadius;
// Letters: a box each, below the frame.
constexpr float kLetterBottom = -47.3655f, kLetterTop = -29.9420f;
constexpr float kMLeft = -8.8882f, kMRight = 10.8075f;
constexpr float kRightBLeft = 12.4873f, kRightBRight = 26.6846f;
constexpr float kLeftBLeft = -24.6367f, kLeftBRight = -10.4390f;

struct GlyphVert {
  float u, v;
};
// Corners and the mask of visible sides (bit k: side k, corner k to k + 1).
struct GlyphFace {
  DWORD a, b, c;
  int vis;
};

// Outlines in a unit box, triangulated; the visible sides are the outline.
constexpr GlyphVert kMVerts[] = {
    {0, 0}, {0.3, 0}, {0.3, 0.07}, {0.22, 0.07}, {0.22, 0.62}, {0.47, 0.14},
    {0.53, 0.14}, {0.78, 0.62}, {0.78, 0.07}, {0.7, 0.07}, {0.7, 0}, {1, 0},
    {1, 0.07}, {0.93, 0.07}, {0.93, 0.93}, {1, 0.93}, {1, 1}, {0.8, 1},
    {0.5, 0.4}, {0.2, 1}, {0, 1}, {0, 0.93}, {0.07, 0.93}, {0.07, 0.07},
    {0, 0.07},
};
constexpr GlyphFace kMFaces[] = {
    {24, 0, 1, 3}, {1, 2, 3, 3}, {4, 5, 6, 3}, {8, 9, 10, 3}, {8, 10, 11, 2}, {11, 12, 13, 3},
    {8, 11, 13, 0}, {7, 8, 13, 1}, {7, 13, 14, 2}, {6, 7, 14, 1}, {14, 15, 16, 3}, {14, 16, 17, 2},
    {6, 14, 17, 0}, {6, 17, 18, 2}, {4, 6, 18, 0}, {4, 18, 19, 2}, {3, 4, 19, 1}, {19, 20, 21, 3},
    {19, 21, 22, 2}, {3, 19, 22, 0}, {3, 22, 23, 2}, {1, 3, 23, 0}, {1, 23, 24, 2},
};
// The outline (0-14) and its two counters (15-18, 19-22).
constexpr GlyphVert kBVerts[] = {
    {0, 0}, {0.74, 0}, {0.88, 0.03}, {0.97, 0.11}, {1.0, 0.22}, {0.97, 0.35},
    {0.9, 0.44}, {0.8, 0.5}, {0.88, 0.56}, {0.94, 0.64}, {0.96, 0.75}, {0.93, 0.87},
    {0.86, 0.96}, {0.74, 1.0}, {0, 1.0}, {0.2, 0.16}, {0.2, 0.42}, {0.72, 0.42},
    {0.72, 0.16}, {0.2, 0.58}, {0.2, 0.84}, {0.7, 0.84}, {0.7, 0.58},
};
constexpr GlyphFace kBFaces[] = {
    {0, 1, 2, 3}, {0, 2, 3, 2}, {0, 3, 4, 2}, {4, 5, 6, 3}, {4, 6, 7, 2}, {4, 7, 17, 0},
    {4, 17, 18, 2}, {0, 4, 18, 0}, {0, 18, 15, 2}, {14, 0, 15, 1}, {14, 15, 16, 2}, {16, 17, 7, 1},
    {16, 7, 8, 2}, {16, 8, 9, 2}, {9, 10, 11, 3}, {9, 11, 12, 2}, {9, 12, 13, 2}, {9, 13, 21, 0},
    {9, 21, 22, 2}, {16, 9, 22, 0}, {16, 22, 19, 2}, {14, 16, 19, 0}, {14, 19, 20, 2}, {14, 20, 21, 2},
    {21, 13, 14, 2},
};

class IconBuilder {
 public:
  explicit IconBuilder(Mesh& m) : m_(m) {}

  DWORD Vert(const Point3& p) {
    m_.verts.push_back(p);
    return static_cast<DWORD>(m_.verts.size() - 1);
  }
  DWORD Count() const { return static_cast<DWORD>(m_.verts.size()); }

  void Tri(DWORD a, DWORD b, DWORD c, int vis) {
    Face f;
    f.setVerts(a, b, c);
    f.setEdgeVisFlags(vis & 1, (vis >> 1) & 1, (vis >> 2) & 1);
    f.setSmGroup(kBombSmoothGroup);
    f.setMatID(0);
    m_.faces.push_back(f);
  }
  // A triangle wound so that its normal points along outward.
  void Oriented(DWORD a, DWORD b, DWORD c, int vis, const Point3& outward) {
    const Point3 n = CrossProd(m_.verts[b] - m_.verts[a], m_.verts[c] - m_.verts[a]);
    if (DotProd(n, outward) >= 0.0f) return Tri(a, b, c, vis);
    // Corners b and c swap places, and with them sides 0 and 2.
    Tri(a, c, b, ((vis & 1) << 2) | (vis & 2) | ((vis >> 2) & 1));
  }
  // Quad a-b-c-d in loop order: its sides show, the diagonal a-c does not.
  void Quad(DWORD a, DWORD b, DWORD c, DWORD d, const Point3& outward) {
    Oriented(a, b, c, 0b011, outward);
    Oriented(c, d, a, 0b011, outward);
  }

  // Six corners round the line parallel to X through (y, z), one on +Y.
  DWORD Hexagon(float x, float y, float z, float radius) {
    const DWORD first = Count();
    for (int k = 0; k < 6; ++k) {
      const float a = static_cast<float>(k) * kPi / 3.0f;
      Vert(Point3(x, y + radius * std::cos(a), z + radius * std::sin(a)));
    }
    return first;
  }
  // The wall between two hexagons about (y, z), facing away from that line
  // (or towards it, for the wall of a recess).
  void Wall(DWORD h0, DWORD h1, float y, float z, bool facingAxis = false) {
    for (DWORD k = 0; k < 6; ++k) {
      const DWORD kn = (k + 1) % 6;
      const Point3 mid = (m_.verts[h0 + k] + m_.verts[h0 + kn] + m_.verts[h1 + k] + m_.verts[h1 + kn]) * 0.25f;
      const Point3 away(0.0f, mid.y - y, mid.z - z);
      Quad(h0 + k, h0 + kn, h1 + kn, h1 + k, facingAxis ? -away : away);
    }
  }
  // A flat hexagon without a centre vertex: its outline shows.
  void Cap(DWORD h, const Point3& outward) {
    Oriented(h, h + 1, h + 2, 0b011, outward);
    Oriented(h, h + 2, h + 3, 0b010, outward);
    Oriented(h, h + 3, h + 4, 0b010, outward);
    Oriented(h, h + 4, h + 5, 0b110, outward);
  }
  // A hexagon fanned from a centre vertex: only the outline shows.
  void Fan(DWORD centre, DWORD h, const Point3& outward) {
    for (DWORD k = 0; k < 6; ++k) Oriented(centre, h + k, h + (k + 1) % 6, 0b010, outward);
  }

  template <std::size_t NV, std::size_t NF>
  void Glyph(const GlyphVert (&verts)[NV], const GlyphFace (&faces)[NF], float left, float right) {
    const DWORD first = Count();
    for (std::size_t i = 0; i < NV; ++i)
      Vert(Point3(left + verts[i].u * (right - left), kLetterBottom + verts[i].v * (kLetterTop - kLetterBottom), 0.0f));
    for (std::size_t i = 0; i < NF; ++i) Tri(first + faces[i].a, first + faces[i].b, first + faces[i].c, faces[i].vis);
  }

 private:
  Mesh& m_;
};

void Frame(IconBuilder& b) {
  const Point3 corners[] = {{23.5713f, -23.5230f, 0.0f}, {23.5713f, 23.3384f, 0.0f},   {-23.2715f, -23.5230f, 0.0f},
                            {-23.2715f, 23.3384f, 0.0f}, {-19.6346f, -19.8847f, 0.0f}, {19.9344f, -19.8847f, 0.0f},
                            {19.9344f, 19.7001f, 0.0f},  {-19.6346f, 19.7001f, 0.0f}};
  for (const Point3& p : corners) b.Vert(p);
  b.Tri(0, 1, 3, 0b011);
  b.Tri(3, 2, 0, 0b011);
  b.Tri(5, 6, 7, 0b011);
  b.Tri(7, 4, 5, 0b011);
}

// Seven sticks from inner outwards to outer: the middle one and six round it,
// each a hexagonal prism with a recessed end face at its outer end.
void BundleHalf(IconBuilder& b, float inner, float outer) {
  const float dir = outer > inner ? 1.0f : -1.0f;
  for (int s = 0; s < 7; ++s) {
    float y = kBundleY, z = 0.0f;
    if (s > 0) {
      const float a = (30.0f + 60.0f * static_cast<float>(s - 1)) * kPi / 180.0f;
      y += kStickSpacing * std::cos(a);
      z += kStickSpacing * std::sin(a);
    }
    const DWORD in = b.Hexagon(inner, y, z, kStickRadius);
    const DWORD out = b.Hexagon(outer, y, z, kStickRadius);
    const DWORD recess = b.Hexagon(outer - dir * kRecessDepth, y, z, kRecessRadius);
    b.Cap(in, Point3(-dir, 0.0f, 0.0f));
    b.Wall(in, out, y, z);
    b.Wall(out, recess, y, z, true);
    b.Cap(recess, Point3(dir, 0.0f, 0.0f));
  }
}

Mesh MakeIconShape() {
  Mesh m;
  IconBuilder b(m);
  Frame(b);
  BundleHalf(b, kLeftInner, kLeftOuter);

  // The band: a bevelled hexagonal prism with a seam round its middle. Its
  // left part (rings 0-2 and both end centres) comes before the right half
  // of the bundle, the rest after it.
  const float mid = 0.5f * (kBandLeft + kBandRight);
  const DWORD r0 = b.Hexagon(kBandLeft, kBundleY, 0.0f, kBandBevelRadius);
  const DWORD r1 = b.Hexagon(kBandLeft + kBandBevel, kBundleY, 0.0f, kBandRadius);
  const DWORD r2 = b.Hexagon(mid, kBundleY, 0.0f, kBandRadius);
  const DWORD c0 = b.Vert(Point3(kBandLeft, kBundleY, 0.0f));
  const DWORD c1 = b.Vert(Point3(kBandRight, kBundleY, 0.0f));
  b.Fan(c0, r0, Point3(-1.0f, 0.0f, 0.0f));
  b.Wall(r0, r1, kBundleY, 0.0f);
  b.Wall(r1, r2, kBundleY, 0.0f);

  BundleHalf(b, kRightInner, kRightOuter);

  const DWORD r3 = b.Hexagon(kBandRight - kBandBevel, kBundleY, 0.0f, kBandRadius);
  const DWORD r4 = b.Hexagon(kBandRight, kBundleY, 0.0f, kBandBevelRadius);
  b.Wall(r2, r3, kBundleY, 0.0f);
  b.Wall(r3, r4, kBundleY, 0.0f);
  b.Fan(c1, r4, Point3(1.0f, 0.0f, 0.0f));

  b.Glyph(kMVerts, kMFaces, kMLeft, kMRight);
  b.Glyph(kBVerts, kBFaces, kRightBLeft, kRightBRight);
  b.Glyph(kBVerts, kBFaces, kLeftBLeft, kLeftBRight);

  // The face arrays were filled directly: size the selections to match.
  m.vertSel.SetSize(m.getNumVerts());
  m.faceSel.SetSize(m.getNumFaces());
  m.edgeSel.SetSize(3 * m.getNumFaces());
  m.InvalidateGeomCache();
  return m;
}

}  // namespace

const Mesh& BombIconShape() {
  static const Mesh shape = MakeIconShape();
  return shape;
}
