// Gathering chosen faces of meshes into one: corners, map values and the
// channels stay in step, and each gather numbers its vertices afresh.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "mesh/face_gather.h"
#include "mesh/shatter_face_data.h"
#include "support/mesh_checker.h"
#include "support/qvmesh_fixtures.h"

namespace Quarvex {
namespace {

std::vector<int> range(int first, int last) {
  std::vector<int> v(static_cast<std::size_t>(last - first));
  std::iota(v.begin(), v.end(), first);
  return v;
}

// Corner k of target face tf carries what corner k of source face sf does.
void expectSameCorners(const QVMesh& target, int tf, const QVMesh& source, int sf) {
  const QVFace& a = target.faces[static_cast<std::size_t>(tf)];
  const QVFace& b = source.faces[static_cast<std::size_t>(sf)];
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.smGroup, b.smGroup);
  const QVMap<QVPoint3>& ta = target.uvwMaps.at(1);
  const QVMap<QVPoint3>& sa = source.uvwMaps.at(1);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(target.verts[static_cast<std::size_t>(a.v[k])].pos == source.verts[static_cast<std::size_t>(b.v[k])].pos);
    EXPECT_EQ(ta.verts[static_cast<std::size_t>(ta.faces[static_cast<std::size_t>(tf)][k])],
              sa.verts[static_cast<std::size_t>(sa.faces[static_cast<std::size_t>(sf)][k])]);
  }
}

TEST(FaceGather, CopiesTheChosenFacesInOrderWithTheirVerticesAndMapValuesOnce) {
  QVMesh cubes = qvtest::makeTwoDisjointCubes();
  qvtest::addVertexUVMap(cubes, 1);
  for (QVVertex& v : cubes.verts) v.index = 7;
  cubes.faces[13].flags |= kFaceSelected;
  std::vector<int> order = range(12, 24);  // the second cube first
  const std::vector<int> firstCube = range(0, 12);
  order.insert(order.end(), firstCube.begin(), firstCube.end());

  QVMesh out;
  FaceGather gather;
  gather.append(out, cubes, std::vector<int>(order.begin(), order.begin() + 12));
  gather.append(out, cubes, std::vector<int>(order.begin() + 12, order.end()));
  gather.finish(out);

  ASSERT_EQ(out.getNumFaces(), 24);
  EXPECT_EQ(out.getNumVerts(), 16);
  EXPECT_EQ(out.uvwMaps.at(1).getNumVerts(), 16);
  EXPECT_EQ(out.uvwMaps.at(1).getNumFaces(), 24);
  EXPECT_EQ(out.flags, kMeshFaces | kMeshUVWMaps);
  for (int f = 0; f < 24; ++f) expectSameCorners(out, f, cubes, order[static_cast<std::size_t>(f)]);
  // Each face's own flags, copied by finish: face 13 comes second.
  for (int f = 0; f < 24; ++f) EXPECT_EQ((out.faces[static_cast<std::size_t>(f)].flags & kFaceSelected) != 0, f == 1) << f;
  // Vertices in the order the faces first use them: the second cube's first.
  EXPECT_TRUE(out.verts[0].pos == cubes.verts[static_cast<std::size_t>(cubes.faces[12].v[0])].pos);
  for (const QVVertex& v : out.verts) EXPECT_EQ(v.index, -1);
  EXPECT_EQ(qvtest::checkMesh(out), std::vector<std::string>{});
}

TEST(FaceGather, EachGatherNumbersAfreshAndKeepsEveryChannelInStep) {
  QVMesh coloured = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(coloured, 1);
  qvtest::addVertexColorMap(coloured, 0);
  QVMesh plain = qvtest::makeUnitCube();
  qvtest::addVertexUVMap(plain, 1);

  QVMesh out;
  FaceGather gather;
  gather.append(out, coloured, range(0, 12));
  gather.append(out, coloured, range(0, 12));  // the same faces again: new vertices
  gather.append(out, plain, range(0, 2));      // no colours: the channel is padded
  gather.finish(out);
  EXPECT_EQ(out.getNumVerts(), 8 + 8 + 4);
  EXPECT_EQ(out.getNumFaces(), 26);
  EXPECT_EQ(out.uvwMaps.at(1).getNumFaces(), 26);
  EXPECT_EQ(out.colorMaps.at(0).getNumFaces(), 26);
  EXPECT_EQ(out.flags & (kMeshUVWMaps | kMeshColorMaps), kMeshUVWMaps);  // colours are stale now
  for (int f = 12; f < 24; ++f) {
    const QVTriple& a = out.faces[static_cast<std::size_t>(f)].v;
    const QVTriple& b = out.faces[static_cast<std::size_t>(f - 12)].v;
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(a[k], b[k] + 8);
  }
  for (int f = 24; f < 26; ++f) expectSameCorners(out, f, plain, f - 24);
}

// A scratch source hands its records over instead of having them cloned;
// any other source keeps its own, and both give the same faces.
TEST(FaceGather, FacesOfAScratchMeshTakeItsRecordsAndOthersAreCloned) {
  using Shatter::QVShatterFaceData;
  using Shatter::setShatterData;
  using Shatter::shatterData;
  const auto numbered = [] {
    QVMesh m = qvtest::makeUnitCube();
    qvtest::addVertexUVMap(m, 1);
    for (int f = 0; f < m.getNumFaces(); ++f) {
      QVShatterFaceData d;
      d.originalFace = 100 + f;
      setShatterData(m.faces[static_cast<std::size_t>(f)], d);
    }
    return m;
  };
  const QVMesh kept = numbered();
  QVMesh scratch = numbered();
  const QVMesh same = numbered();
  const std::vector<int> some = {5, 0, 11, 3};
  QVMesh out, copied;
  FaceGather gather, plain;
  gather.append(out, scratch, some);
  gather.append(out, kept, range(0, 2));
  gather.finish(out, &scratch);
  plain.append(copied, same, some);
  plain.append(copied, kept, range(0, 2));
  plain.finish(copied);

  ASSERT_EQ(out.getNumFaces(), 6);
  ASSERT_EQ(copied.getNumFaces(), 6);
  for (int f = 0; f < 6; ++f) {
    const QVFace& a = out.faces[static_cast<std::size_t>(f)];
    const QVFace& b = copied.faces[static_cast<std::size_t>(f)];
    EXPECT_EQ(a.v, b.v);
    EXPECT_EQ(a.flags, b.flags);
    ASSERT_NE(shatterData(a), nullptr) << f;
    EXPECT_EQ(shatterData(a)->originalFace, shatterData(b)->originalFace) << f;
  }
  // The gathered scratch faces gave their records up; the others kept theirs.
  for (int f = 0; f < scratch.getNumFaces(); ++f) {
    const bool gathered = std::find(some.begin(), some.end(), f) != some.end();
    EXPECT_EQ(scratch.faces[static_cast<std::size_t>(f)].data == nullptr, gathered) << f;
  }
  for (const QVFace& f : kept.faces) EXPECT_NE(f.data, nullptr);
}

// k unit cubes side by side, each on vertices of its own, with a texture
// and a colour channel.
QVMesh cubeRow(int k) {
  QVMesh row;
  for (int c = 0; c < k; ++c) {
    const QVMesh cube = qvtest::makeUnitCube();
    const int v0 = row.getNumVerts();
    for (QVVertex v : cube.verts) {
      v.pos = v.pos + Point3(2.0f * static_cast<float>(c), 0.0f, 0.0f);
      row.verts.push_back(v);
    }
    for (QVFace f : cube.faces) {
      for (int32_t& i : f.v) i += v0;
      f.smGroup = static_cast<int>(row.faces.size());
      row.faces.push_back(f);
    }
  }
  row.flags = kMeshFaces;
  qvtest::addVertexUVMap(row, 1);
  qvtest::addVertexColorMap(row, 0);
  return row;
}

void expectSameGather(const QVMesh& a, const QVMesh& b) {
  EXPECT_EQ(a.flags, b.flags);
  ASSERT_EQ(a.getNumVerts(), b.getNumVerts());
  for (std::size_t v = 0; v < a.verts.size(); ++v) {
    EXPECT_TRUE(a.verts[v].pos == b.verts[v].pos) << v;
    EXPECT_EQ(a.verts[v].index, b.verts[v].index) << v;
  }
  ASSERT_EQ(a.getNumFaces(), b.getNumFaces());
  for (std::size_t f = 0; f < a.faces.size(); ++f) {
    EXPECT_EQ(a.faces[f].v, b.faces[f].v) << f;
    EXPECT_EQ(a.faces[f].smGroup, b.faces[f].smGroup) << f;
  }
  const auto sameFamily = [](const auto& x, const auto& y) {
    ASSERT_EQ(x.size(), y.size());
    for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
      EXPECT_EQ(i->first, j->first);
      EXPECT_EQ(i->second.name, j->second.name);
      EXPECT_EQ(i->second.faces, j->second.faces);
      EXPECT_EQ(i->second.verts, j->second.verts);
    }
  };
  sameFamily(a.uvwMaps, b.uvwMaps);
  sameFamily(a.colorMaps, b.colorMaps);
  EXPECT_EQ(a.vnormalMaps.size(), b.vnormalMaps.size());
}

// A batch gives what one append after another gives: blocks of pieces of
// their own are numbered side by side, blocks that share vertices, or
// sources of different channels, in turn.
TEST(FaceGather, ABatchOfBlocksGathersAsOneAppendAfterAnother) {
  const QVMesh row = cubeRow(40);
  QVMesh other = cubeRow(3);
  other.uvwMaps.at(1).name = "other";
  QVMesh plain = cubeRow(2);
  plain.colorMaps.clear();
  plain.flags &= ~kMeshColorMaps;
  // Cube c's faces, turned so that each starts mid-cube.
  const auto cube = [](int c, int turn) {
    std::vector<int> f = range(12 * c, 12 * c + 12);
    std::rotate(f.begin(), f.begin() + turn, f.end());
    return f;
  };
  std::vector<int> someOfTwo = cube(5, 0);
  const std::vector<int> sixth = cube(6, 3);
  someOfTwo.insert(someOfTwo.end(), sixth.begin(), sixth.begin() + 5);
  struct Case {
    const char* what;
    std::vector<std::pair<const QVMesh*, std::vector<int>>> blocks;
  };
  std::vector<Case> cases;
  {
    Case c{"a cube per block, in a scrambled order", {}};
    for (int k = 39; k >= 0; k -= 3) c.blocks.push_back({&row, cube(k, k % 12)});
    c.blocks.push_back({&row, {}});
    c.blocks.push_back({&row, someOfTwo});
    cases.push_back(std::move(c));
  }
  cases.push_back({"one cube over two blocks", {{&row, cube(1, 0)}, {&row, {3, 4, 5, 6, 7}}, {&row, cube(2, 4)}}});
  cases.push_back({"the same faces twice", {{&row, cube(0, 0)}, {&row, cube(0, 0)}}});
  cases.push_back({"two sources of the same channels", {{&row, cube(7, 1)}, {&other, cube(2, 0)}, {&row, cube(8, 0)}, {&other, cube(0, 5)}}});
  cases.push_back({"sources of different channels", {{&row, cube(3, 0)}, {&plain, cube(1, 0)}, {&row, cube(4, 2)}}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QVMesh batched, inTurn;
    FaceGather a, b;
    std::vector<FaceGather::Block> blocks;
    for (const auto& [source, faces] : c.blocks) {
      blocks.push_back({source, faces});
      b.append(inTurn, *source, faces);
    }
    a.appendBlocks(batched, blocks);
    a.finish(batched);
    b.finish(inTurn);
    expectSameGather(batched, inTurn);
  }
}

}  // namespace
}  // namespace Quarvex
