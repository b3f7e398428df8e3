// The fracture demo's check of its result: pieces as connected parts,
// numbered by their first faces, and which of them are closed.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "piece_check.h"

namespace {

using Tri = std::array<int, 3>;

// A tetrahedron's four faces, outward, over vertices first .. first + 3.
std::vector<Tri> Tetra(int first) {
  const int a = first, b = first + 1, c = first + 2, d = first + 3;
  return {Tri{a, c, b}, Tri{a, b, d}, Tri{b, c, d}, Tri{c, a, d}};
}

Mesh MakeMesh(int verts, const std::vector<Tri>& tris) {
  Mesh m;
  m.setNumVerts(verts);
  for (int i = 0; i < verts; ++i) m.verts[i] = Point3(float(i % 4 == 1), float(i % 4 == 2), float(i % 4 == 3 ? 1 : 0) + float(i / 4) * 3.0f);
  m.setNumFaces(static_cast<int>(tris.size()));
  for (std::size_t f = 0; f < tris.size(); ++f)
    m.faces[f].setVerts(DWORD(tris[f][0]), DWORD(tris[f][1]), DWORD(tris[f][2]));
  return m;
}

std::vector<Tri> Join(std::vector<Tri> a, const std::vector<Tri>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(PieceCheck, ClosedAndOpenPiecesAmongSeveral) {
  struct Case {
    std::string name;
    std::vector<Tri> tris;
    int pieces, open;
  };
  const std::vector<Tri> t0 = Tetra(0), t1 = Tetra(4), t2 = Tetra(8);
  std::vector<Tri> missing = t1;
  missing.pop_back();
  std::vector<Tri> doubled = t2;
  doubled.push_back(t2[0]);
  std::vector<Tri> flipped = t0;
  flipped[1] = {flipped[1][0], flipped[1][2], flipped[1][1]};
  const std::vector<Case> cases = {
      {"three closed", Join(Join(t0, t1), t2), 3, 0},
      {"one face missing", Join(Join(t0, missing), t2), 3, 1},
      {"one face twice", Join(Join(t0, t1), doubled), 3, 1},
      {"one face turned over", Join(Join(flipped, t1), t2), 3, 1},
      // A side from a vertex to itself runs both ways: a lone sliver is
      // closed, two on one edge are not.
      {"a lone sliver face", Join(Join(t0, t1), {Tri{12, 12, 13}}), 3, 0},
      {"two sliver faces", Join(Join(t0, t1), {Tri{12, 12, 13}, Tri{13, 12, 12}}), 3, 1},
  };
  for (const Case& c : cases) {
    const demo::PieceCheck check = demo::CheckPieces(MakeMesh(14, c.tris));
    EXPECT_EQ(check.pieces, c.pieces) << c.name;
    EXPECT_EQ(check.open, c.open) << c.name;
  }
}

TEST(PieceCheck, PiecesAreNumberedByTheirFirstFaces) {
  // Faces of three tetrahedra interleaved, the last one's first.
  const std::vector<Tri> t0 = Tetra(0), t1 = Tetra(4), t2 = Tetra(8);
  std::vector<Tri> tris;
  std::vector<int> want;
  for (int k = 0; k < 4; ++k) {
    tris.push_back(t2[k]);
    tris.push_back(t0[k]);
    tris.push_back(t1[k]);
    want.insert(want.end(), {0, 1, 2});
  }
  const demo::PieceCheck check = demo::CheckPieces(MakeMesh(12, tris));
  EXPECT_EQ(check.pieces, 3);
  EXPECT_EQ(check.open, 0);
  EXPECT_EQ(check.faceGroups, want);
  EXPECT_NEAR(check.volume, 3.0 / 6.0, 1e-12);
}

// Pieces over several blocks of faces, their faces one after another or
// spread out: numbers by first face across the blocks, the open ones found,
// the same volume either way.
TEST(PieceCheck, ManyPiecesOverSeveralBlocksOfFaces) {
  constexpr int kTetras = 3000;
  std::vector<Tri> together;
  std::vector<int> wantTogether;
  int open = 0;
  for (int t = 0; t < kTetras; ++t) {
    std::vector<Tri> tetra = Tetra(4 * t);
    if (t % 7 == 3) {
      tetra.pop_back();
      ++open;
    }
    for (const Tri& tri : tetra) {
      together.push_back(tri);
      wantTogether.push_back(t);
    }
  }
  // The same faces taken with a stride: the pieces' faces interleave, and
  // the pieces are numbered in the order their first faces now come.
  const int nf = static_cast<int>(together.size());
  std::vector<Tri> spread;
  std::vector<int> pieceOfTetra(kTetras, -1), wantSpread;
  int pieces = 0;
  for (int start = 0; start < 5; ++start)
    for (int f = start; f < nf; f += 5) {
      spread.push_back(together[static_cast<std::size_t>(f)]);
      int& p = pieceOfTetra[static_cast<std::size_t>(wantTogether[static_cast<std::size_t>(f)])];
      if (p < 0) p = pieces++;
      wantSpread.push_back(p);
    }
  const demo::PieceCheck a = demo::CheckPieces(MakeMesh(4 * kTetras, together));
  const demo::PieceCheck b = demo::CheckPieces(MakeMesh(4 * kTetras, spread));
  EXPECT_EQ(a.pieces, kTetras);
  EXPECT_EQ(b.pieces, kTetras);
  EXPECT_EQ(a.faceGroups, wantTogether);
  EXPECT_EQ(b.faceGroups, wantSpread);
  EXPECT_EQ(a.open, open);
  EXPECT_EQ(b.open, open);
  EXPECT_NEAR(a.volume, b.volume, 1e-9);

  // Checked on a thread of its own, beside a write: the groups first, with
  // their names, then the same check.
  const Mesh spreadMesh = MakeMesh(4 * kTetras, spread);
  demo::CheckBeside beside(spreadMesh);
  const auto [groups, names] = beside.groups();
  EXPECT_EQ(std::vector<int>(groups.begin(), groups.end()), wantSpread);
  ASSERT_EQ(names.size(), std::size_t{kTetras});
  EXPECT_EQ(names[0], "fragment_0");
  EXPECT_EQ(names[kTetras - 1], "fragment_" + std::to_string(kTetras - 1));
  const demo::PieceCheck& c = beside.result();
  EXPECT_EQ(c.pieces, b.pieces);
  EXPECT_EQ(c.open, b.open);
  EXPECT_EQ(c.volume, b.volume);
}

}  // namespace
