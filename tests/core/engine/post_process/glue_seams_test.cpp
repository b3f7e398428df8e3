// The stitch of a glued piece's seams, called directly on small meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <random>
#include <vector>

#include "engine/glue_seams.h"
#include "mesh/shatter_face_data.h"

using namespace Quarvex;
using namespace Quarvex::Shatter;

namespace {

struct FaceSpec {
  QVTriple v;
  int element;
};

// Two fragments (elements 0 and 1) of one piece whose faces meet along the
// copies p0-p1 / q0-q1 of one edge, and a face of an unglued fragment
// (element 2) that shares p0 with the piece. The seam points are selected.
QVMesh sharedCornerMesh(bool ungluedFirst) {
  QVMesh m(kMeshFaces);
  const Point3 pos[] = {{0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},   {0.5f, 1.0f, 0.0f},  // p0 p1 p2
                        {0.0f, 0.0f, 0.0f},  {1.0f, 0.0f, 0.0f},   {0.5f, -1.0f, 0.0f},  // q0 q1 q3
                        {-1.0f, 0.5f, 0.0f}, {-1.0f, -0.5f, 0.0f}};                      // of the unglued face
  for (int i = 0; i < 8; ++i) {
    const bool seam = i == 0 || i == 1 || i == 3 || i == 4;
    m.verts.push_back(QVVertex(pos[i], seam ? kVertSelected : 0, -1));
  }
  std::vector<FaceSpec> faces = {{{0, 1, 2}, 0}, {{4, 3, 5}, 1}};
  const FaceSpec unglued{{0, 7, 6}, 2};
  faces.insert(ungluedFirst ? faces.begin() : faces.end(), unglued);
  for (const FaceSpec& s : faces) {
    QVFace f(s.v);
    setShatterData(f, QVShatterFaceData(s.element, 0));
    m.faces.push_back(std::move(f));
  }
  return m;
}

// A vertex that the piece shares with an unglued face takes no part in the
// stitch, whichever face comes first: its copy on the other fragment stays
// apart, and only the other pair of copies joins.
TEST(StitchSeams, ACornerSharedWithAnUngluedFaceStaysOutWhateverTheFaceOrder) {
  for (const bool ungluedFirst : {true, false}) {
    QVMesh m = sharedCornerMesh(ungluedFirst);
    const Meets meets(m.verts.size());
    stitchSeams(m, {{0, 1}}, 3, 0.01f, meets);
    EXPECT_EQ(m.getNumVerts(), 7) << (ungluedFirst ? "unglued face first" : "unglued face last");
    int live = 0;
    for (const QVFace& f : m.faces) live += f.isDeleted() ? 0 : 1;
    EXPECT_EQ(live, 3);
  }
}

}  // namespace

namespace {

// Faces grouped by their sorted corners, each group in face order.
bool cancelBySorting(const std::vector<std::array<int, 3>>& corners, std::vector<char>& gone) {
  using Key = std::pair<std::array<int, 3>, int>;
  constexpr int kNone = std::numeric_limits<int>::max();
  std::vector<Key> keys;
  for (std::size_t t = 0; t < corners.size(); ++t) {
    std::array<int, 3> k{kNone, kNone, kNone};
    if (!gone[t]) {
      k = corners[t];
      std::sort(k.begin(), k.end());
    }
    keys.push_back({k, static_cast<int>(t)});
  }
  std::sort(keys.begin(), keys.end());
  bool any = false;
  for (std::size_t i = 0, j = 0; i < keys.size() && keys[i].first[0] != kNone; i = j) {
    const std::array<int, 3>& k = keys[i].first;
    for (j = i + 1; j < keys.size() && keys[j].first == k; ++j) {
    }
    const auto forward = [&](const std::array<int, 3>& c) {
      const int at = c[0] == k[0] ? 0 : c[1] == k[0] ? 1 : 2;
      return c[static_cast<std::size_t>((at + 1) % 3)] == k[1];
    };
    for (std::size_t x = i; x < j; ++x)
      for (std::size_t y = x + 1; y < j; ++y) {
        const int a = keys[x].second, b = keys[y].second;
        if (gone[static_cast<std::size_t>(a)] || gone[static_cast<std::size_t>(b)]) continue;
        if (forward(corners[static_cast<std::size_t>(a)]) != forward(corners[static_cast<std::size_t>(b)]))
          gone[static_cast<std::size_t>(a)] = gone[static_cast<std::size_t>(b)] = any = true;
      }
  }
  return any;
}

}  // namespace

// Faces on the same corners that run opposite ways cancel in pairs, in face
// order, as a sort of all faces by their corners pairs them: over few
// vertices (so that many faces sit at one corner, sorted there) and over
// many, with degenerate faces and faces gone beforehand.
TEST(StitchSeams, OppositeFacesOnTheSameCornersCancelInFaceOrder) {
  struct Case {
    int vertices, faces;
  };
  for (const Case c : {Case{4, 60}, Case{6, 400}, Case{40, 2000}, Case{3000, 5000}}) {
    SCOPED_TRACE(c.vertices);
    std::mt19937 rng(static_cast<unsigned>(c.vertices));
    std::uniform_int_distribution<int> vertex(0, c.vertices - 1);
    std::vector<std::array<int, 3>> corners;
    std::vector<char> gone;
    for (int f = 0; f < c.faces; ++f) {
      // Half the faces repeat an earlier one's corners, turned or reversed.
      std::array<int, 3> v{vertex(rng), vertex(rng), vertex(rng)};
      if (f > 0 && rng() % 2 == 0) {
        v = corners[rng() % corners.size()];
        std::rotate(v.begin(), v.begin() + static_cast<long>(rng() % 3), v.end());
        if (rng() % 2 == 0) std::swap(v[1], v[2]);
      }
      corners.push_back(v);
      gone.push_back(rng() % 10 == 0 ? 1 : 0);
    }
    std::vector<char> expected = gone;
    const bool cancelled = cancelBySorting(corners, expected);
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(cancelOpposite(corners, gone, static_cast<std::size_t>(c.vertices)), cancelled);
    EXPECT_EQ(gone, expected);
  }
}
