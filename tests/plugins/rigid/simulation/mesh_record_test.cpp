/*
 * Checks how mesh records copy, append, renumber, move and assign faces together with their
 * channels. Vertex arrays are filled with consecutive floats, so a single coordinate is enough to
 * tell which source vertex ended up where. The fixture tests start from a fresh two-face mesh
 * whose channels carry their own index lists, separate from those of the geometry.
 */
#include "simulation/mesh_record.h"

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

namespace {

using namespace Quarvex;

// Counts vertices, not floats: vertex i starts at base + 3 * i, so vertex 3 of Values(6, 50)
// starts at 59.
std::vector<float> Values(int count, float base) {
  std::vector<float> v(3 * count);
  for (int i = 0; i < 3 * count; ++i) v[i] = base + static_cast<float>(i);
  return v;
}

TEST(MeshRecord, ExtractFacesRenumbersVerticesInOrderOfFirstUse) {
  QV_BT_MeshData source;
  source.verts = Values(8, 0.0f);
  source.faces = {0, 1, 2, 2, 5, 1, 3, 4, 6, 1, 5, 7};
  QV_BT_MeshData target;
  target.faces = {9, 9, 9};  // whatever was there goes
  QV_BT_MeshData::extractFaces(source, {1, 3}, target);
  // Face 1 is (2, 5, 1) and face 3 is (1, 5, 7). First use maps 2 to 0, 5 to 1, 1 to 2 and 7 to 3,
  // so the second face becomes (2, 1, 3).
  EXPECT_EQ(target.faces, (std::vector<int>{0, 1, 2, 2, 1, 3}));
  const int order[] = {2, 5, 1, 7};
  ASSERT_EQ(target.verts.size(), 12u);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(target.verts[3 * i + k], source.verts[3 * order[i] + k]);
}

TEST(MeshRecord, AppendToRaisesIndicesByTheOldVertexCount) {
  QV_BT_MeshData target;
  target.verts = Values(4, 0.0f);
  target.faces = {0, 1, 2, 1, 2, 3, 0, 2, 3};
  QV_BT_MeshData source;
  source.verts = Values(4, 100.0f);
  source.faces = {0, 1, 2, 2, 1, 3};
  // The result matches the face count before the append, which is also the index of the first
  // appended face.
  EXPECT_EQ(QV_BT_MeshData::appendTo(source, target), 3);
  EXPECT_EQ(target.faceCount(), 5);
  EXPECT_EQ(target.vertexCount(), 8);
  EXPECT_EQ(std::vector<int>(target.faces.begin() + 9, target.faces.end()), (std::vector<int>{4, 5, 6, 6, 5, 7}));
  EXPECT_EQ(target.verts[12], 100.0f);
}

class MeshWithChannels : public ::testing::Test {
 protected:
  void SetUp() override {
    mesh.geometry.verts = Values(5, 0.0f);
    mesh.geometry.faces = {0, 1, 2, 2, 3, 4};
    mesh.faceInfo = {{{1, 2, 0}, 3, 8}, {{0, 0, 4}, 5, 16}};
    mesh.channels[1].verts = Values(6, 50.0f);
    mesh.channels[1].faces = {0, 1, 2, 3, 4, 5};
    // One normal per face, shared by its three corners: +Z for face 0, +X for face 1. The tests
    // also reach this channel by its key, -1.
    mesh.channels[QV_BT_Mesh::kNormalsChannel].verts = {0, 0, 1, 1, 0, 0};
    mesh.channels[QV_BT_Mesh::kNormalsChannel].faces = {0, 0, 0, 1, 1, 1};
  }
  QV_BT_Mesh mesh;
};

TEST_F(MeshWithChannels, AppendFacesCopiesRecordsAndRenumbersEveryChannelOnItsOwn) {
  QV_BT_Mesh piece;
  mesh.appendFaces(piece, {1});
  ASSERT_EQ(piece.faceInfo.size(), 1u);
  EXPECT_EQ(piece.faceInfo[0].materialId, 5);
  EXPECT_EQ(piece.faceInfo[0].smoothingGroups, 16);
  EXPECT_EQ(piece.geometry.faces, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(piece.geometry.verts[0], 6.0f);
  EXPECT_EQ(piece.channels[1].faces, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(piece.channels[1].verts[0], 59.0f);
  // All three corners used normal 1, so one normal is copied and renumbered to 0.
  EXPECT_EQ(piece.channels[-1].faces, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(piece.channels[-1].verts, (std::vector<float>{1, 0, 0}));

  QV_BT_Mesh empty;
  mesh.appendFaces(empty, {});
  EXPECT_TRUE(empty.faceInfo.empty());
  EXPECT_TRUE(empty.geometry.faces.empty());
  // An empty face list still creates both channel keys, with nothing in them.
  ASSERT_EQ(empty.channels.size(), 2u);
  for (const auto& [key, channel] : empty.channels) {
    EXPECT_TRUE(key == 1 || key == -1);
    EXPECT_TRUE(channel.faces.empty());
    EXPECT_TRUE(channel.verts.empty());
  }
}

TEST_F(MeshWithChannels, TransformPieceMovesTheListedVerticesAndTurnsTheirNormals) {
  const glm::mat4 shift = glm::translate(glm::mat4(1.0f), glm::vec3(10, 0, 0));
  const std::vector<float> normals = mesh.channels[-1].verts;

  QV_BT_Mesh collapsed = mesh;
  // With the last flag true, listed vertices land on the matrix's translation and the rotation has
  // no effect: vertex 2 goes from (6, 7, 8) to x = 10, y = 0. Normals stay as they were even
  // though both are listed.
  collapsed.transformPiece(glm::rotate(shift, 1.0f, glm::vec3(0, 1, 0)), {0, 2}, {0, 1}, true);
  EXPECT_EQ(collapsed.geometry.verts[0], 10.0f);
  EXPECT_EQ(collapsed.geometry.verts[6], 10.0f);
  EXPECT_EQ(collapsed.geometry.verts[7], 0.0f);
  EXPECT_EQ(collapsed.geometry.verts[3], 3.0f);  // not listed
  EXPECT_EQ(collapsed.channels[-1].verts, normals);

  QV_BT_Mesh moved = mesh;
  moved.transformPiece(shift, {1}, {0, 1}, false);
  EXPECT_EQ(moved.geometry.verts[3], 13.0f);
  EXPECT_EQ(moved.geometry.verts[4], 4.0f);
  // A pure translation must not change directions.
  EXPECT_EQ(moved.channels[-1].verts, normals);

  QV_BT_Mesh turned = mesh;
  // A quarter turn about Y takes +X to -Z; normals follow their own index list, so the empty
  // vertex list doesn't hold them back.
  turned.transformPiece(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(0, 1, 0)), {}, {1}, false);
  EXPECT_NEAR(turned.channels[-1].verts[3], 0.0f, 1e-6f);
  EXPECT_NEAR(turned.channels[-1].verts[5], -1.0f, 1e-6f);
  EXPECT_EQ(turned.channels[-1].verts[2], 1.0f);  // normal 0 not listed
}

TEST_F(MeshWithChannels, TransformVerticesLeavesChannelsAlone) {
  const auto channels = mesh.channels;
  mesh.transformVertices(glm::scale(glm::mat4(1.0f), glm::vec3(2.0f)));
  EXPECT_EQ(mesh.geometry.verts[4], 8.0f);
  EXPECT_EQ(mesh.channels[1].verts, channels.at(1).verts);
  EXPECT_EQ(mesh.channels[-1].verts, channels.at(-1).verts);

  mesh.removeNormalsChannel();
  EXPECT_EQ(mesh.channels.count(-1), 0u);
  mesh.transformPiece(glm::mat4(2.0f), {0}, {0}, false);  // no normals: geometry only
  // The y of vertex 0 was 1, became 2 in the scaling above and doubles again here. The matrix also
  // has 2 in its w element, so a divide by w would leave 2.
  EXPECT_EQ(mesh.geometry.verts[1], 4.0f);
}

TEST_F(MeshWithChannels, AssignAndCopyTakeEveryPart) {
  QV_BT_Mesh copy;
  copy = mesh;
  EXPECT_EQ(copy.geometry.faces, mesh.geometry.faces);
  EXPECT_EQ(copy.channels.size(), 2u);
  copy = copy;
  EXPECT_EQ(copy.faceInfo.size(), 2u);
  QV_BT_Mesh other;
  other.assign(mesh.geometry, mesh.faceInfo, {});
  EXPECT_EQ(other.geometry.verts, mesh.geometry.verts);
  EXPECT_TRUE(other.channels.empty());
  // The arguments are the target's own members, so assign must not clear them before they are
  // read.
  other.assign(other.geometry, other.faceInfo, mesh.channels);
  EXPECT_EQ(other.geometry.verts, mesh.geometry.verts);
  EXPECT_EQ(other.channels.size(), 2u);
}

}  // namespace
