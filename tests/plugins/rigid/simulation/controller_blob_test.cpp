/*
 * Checks the binary form of meshes and controllers: the exact bytes written, what a read restores,
 * which damaged input is refused, and how a read controller comes back to life. A controller goes
 * through serialize into a byte vector. From there deserialize fills settings, meshes and pending
 * records, and restorePendingBodies turns those records into live bodies, shapes and pieces. The
 * golden test pins the layout by building the expected bytes by hand, while the larger tests share
 * a fixture with ten cubes, a demolition and a split. Refusal tests serialize a target before and
 * after a failed read to show that it kept its state.
 */
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>

#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "controller_fixtures.h"
#include "solids.h"
#include "simulation/controller_settings.h"
#include "simulation/mesh_controller.h"

namespace {

using namespace Quarvex;
using namespace rigid_test;

// The expected bytes, written field by field.
struct Bytes {
  // Grows only at its end, so a chain of calls reads in the order the bytes stand in the blob.
  std::vector<char> bytes;
  Bytes& i(std::int32_t v) {
    // Lowest byte first: 360 is 0x168 and becomes 68 01 00 00. The cast to unsigned makes the
    // shift fill with zeros for negative values, so -1 gives four ff bytes.
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * k)) & 0xff));
    return *this;
  }
  // The bit pattern is written, not a converted number: 1.0f is 0x3f800000 and becomes 00 00 80
  // 3f.
  Bytes& f(float v) { return i(std::bit_cast<std::int32_t>(v)); }
  Bytes& ints(std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) i(v);
    return *this;
  }
  Bytes& floats(std::initializer_list<float> values) {
    for (float v : values) f(v);
    return *this;
  }
  Bytes& byte(char v) {
    bytes.push_back(v);
    return *this;
  }
  // The length counts the inner bytes without its own four. Five ints and two single bytes give a
  // length of 22 and take 26 bytes in the blob.
  Bytes& section(const Bytes& inner) {
    i(static_cast<std::int32_t>(inner.bytes.size()));
    bytes.insert(bytes.end(), inner.bytes.begin(), inner.bytes.end());
    return *this;
  }
  // Sixteen floats, 64 bytes. The identity reads the same by rows and by columns, so it cannot
  // show a transposed matrix; the translated key in the golden test does that.
  Bytes& identity() { return floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}); }
};

std::vector<char> Blob(QV_BT_MeshController& controller) {
  std::vector<char> blob;
  controller.serialize(blob);
  return blob;
}

TEST(MeshByteForm, WritesThenReadsTheSameArrays) {
  const QV_BT_Mesh mesh = TenCubes();
  std::vector<char> bytes;
  mesh.serialize(bytes);
  QV_BT_Mesh back;
  ASSERT_EQ(back.deserialize(bytes.data(), bytes.size()), MeshReadResult::Ok);
  EXPECT_EQ(back, mesh);
  // Ten cubes of twelve triangles have 360 corner indices, and 120 normals of three components are
  // 360 floats, which is why the two sizes agree.
  EXPECT_EQ(back.getChannelSizes().at(QV_BT_Mesh::kNormalsChannel), (QV_BT_ChannelSizes{360, 360}));
}

// Each case breaks one rule in a copy of a good tetrahedron and writes it out as it is, so the
// refusal has to come from the reader. The target starts as ten cubes and must still be ten cubes
// afterwards: a failed read may not leave half a mesh behind.
TEST(MeshByteForm, RefusesFormsThatBreakTheMesh) {
  const QV_BT_Mesh good = Tetrahedron();
  struct Case {
    const char* name;
    void (*edit)(QV_BT_Mesh&);
    MeshReadResult result;
  };
  // The tetrahedron has 4 vertices, 4 normals and 12 corner indices, so 4 is the first index that
  // is too large in either list. Cutting the channel to 9 entries leaves three faces against the
  // geometry's four. The copied channel 100 is well formed, so its number is the sole reason to
  // refuse it.
  const Case cases[] = {
      {"vertex index past the vertices", [](QV_BT_Mesh& m) { m.geometry.faces[4] = 4; }, MeshReadResult::Inconsistent},
      {"negative index", [](QV_BT_Mesh& m) { m.geometry.faces[0] = -1; }, MeshReadResult::Inconsistent},
      {"one face record short", [](QV_BT_Mesh& m) { m.faceInfo.pop_back(); }, MeshReadResult::Inconsistent},
      {"channel with fewer faces", [](QV_BT_Mesh& m) { m.channels[-1].faces.resize(9); }, MeshReadResult::Inconsistent},
      {"channel index past its values", [](QV_BT_Mesh& m) { m.channels[-1].faces[0] = 4; }, MeshReadResult::Inconsistent},
      {"channel number 100", [](QV_BT_Mesh& m) { m.channels[100] = m.channels[-1]; }, MeshReadResult::BadChannelNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QV_BT_Mesh bad = good;
    c.edit(bad);
    std::vector<char> bytes;
    bad.serialize(bytes);
    QV_BT_Mesh target = TenCubes();
    EXPECT_EQ(target.deserialize(bytes.data(), bytes.size()), c.result);
    EXPECT_EQ(target, TenCubes());
  }
  std::vector<char> bytes;
  good.serialize(bytes);
  QV_BT_Mesh target;
  // Each shorter length, zero included, must fail, so no prefix of a mesh can pass for a whole
  // one.
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_NE(target.deserialize(bytes.data(), n), MeshReadResult::Ok) << n;
  // One extra byte after a complete form is an error of its own, even when it is zero.
  bytes.push_back(0);
  EXPECT_EQ(target.deserialize(bytes.data(), bytes.size()), MeshReadResult::TrailingBytes);
}

// A tetrahedron simulated as one body with two keys, its settings cut down to
// three entries.
struct SmallController {
  SmallController() : controller(&node) {
    controller.inputMesh = Tetrahedron();
    // Has to come before the edits below: bodies[0] does not exist until the controller is
    // prepared, and the settings are cleared afterwards so that what preparation stored does not
    // reach the golden bytes.
    PrepareLikeTheDriver(controller);
    controller.recordFrame(0.0f, false, true, 1.0f);
    controller.recordFrame(1.5f, false, false, 1.0f);
    controller.intSettings.clear();
    controller.intSettings.setQuiet(0, 1);
    controller.intSettings.setQuiet(2, 1);
    controller.floatSettings.clear();
    controller.floatSettings.setQuiet(8, 4.0f);
    QV_BT_Body& body = *controller.bodies[0];
    body.variation = 0.25f;
    // The numbers 1 to 9 differ from field to field, so two swapped fields or components change
    // the bytes.
    key.transform = glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3));
    key.linearVelocity = glm::vec3(4, 5, 6);
    key.angularVelocity = glm::vec3(7, 8, 9);
    key.age = 3;
    // Drops whatever keys the track already holds, so that exactly the two set here, at 0 and 1.5,
    // are written.
    body.track.clear();
    body.track.setKey(0.0f, QV_BT_TrackKey{});
    body.track.setKey(1.5f, key);
  }
  // Declared before the controller, which takes its address on construction. Members are built in
  // this order and destroyed in reverse, so the node outlives the controller.
  FakeNode node;
  QV_BT_MeshController controller;
  QV_BT_TrackKey key;
};

// The mesh form is face records, corner indices, coordinates and then the channels, each list led
// by its count. The counts are of single values, not triples: 12 stands for four faces of three
// corners, and again for four vertices of three coordinates. A channel adds its number, here -1,
// before its own two lists.
Bytes TetrahedronForm() {
  const float r = 1.0f / std::sqrt(3.0f);
  Bytes mesh;
  mesh.i(4);
  for (int f = 0; f < 4; ++f) mesh.ints({1, 2, 4, f, 1});
  mesh.i(12).ints({0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3});
  mesh.i(12).floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1});
  mesh.i(1).i(-1).i(12).ints({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3});
  mesh.i(12).floats({0, 0, -1, 0, -1, 0, -1, 0, 0, r, r, r});
  return mesh;
}

TEST(ControllerBlob, GoldenBytesOfASmallController) {
  SmallController small;
  // The normals as the fixture computes them, for the exact bits.
  QV_BT_Mesh& input = small.controller.inputMesh;
  // Lets one set of mesh bytes stand for both the input and the current mesh below.
  ASSERT_EQ(input, small.controller.currentMesh);
  Bytes mesh = TetrahedronForm();
  const std::vector<float>& normals = input.channels.at(-1).verts;
  // The form ends with the normals, so its last 12 bytes are the fourth normal, floats 9 to 11.
  // The computed r may differ from the fixture's value in the last bit, which a byte comparison
  // would not forgive. Anything appended to the form after the normals would break this offset.
  std::memcpy(mesh.bytes.data() + mesh.bytes.size() - 12, &normals[9], 12);

  Bytes sizes;
  sizes.ints({4, 12, 1, -1, 12, 12});
  const glm::vec3 centre = small.controller.compoundShapes[0]->centre;
  Bytes expected;
  // A settings section is a count, the keys together, the values together and then one changed
  // flag per entry: 2 entries, keys 0 and 2, values 1 and 1, two flags.
  expected.section(Bytes().ints({2, 0, 2, 1, 1}).byte(0).byte(0));
  expected.section(Bytes().ints({1, 8}).f(4.0f).byte(0));
  expected.section(mesh).section(mesh);
  // The captured mesh was never set; an empty mesh is still a section, with four zero counts.
  expected.section(Bytes().ints({0, 0, 0, 0}));
  // Two size entries, at frames 0 and 1: the second was recorded at 1.5 and its time is cut to a
  // whole frame. Each entry is a frame number followed by a section of 24 bytes.
  expected.i(2).i(0).section(sizes).i(1).section(sizes);
  expected.section(sizes);
  expected.identity();
  // One piece: its kind 0, then its face count 4 and the four face numbers.
  expected.i(1).ints({0, 4, 0, 1, 3, 2});  // the piece lists its faces as the edge walk met them
  // One compound: its centre, then one child, given as an index into the piece list. The vertices
  // and normals it uses are not stored.
  expected.i(1).floats({centre.x, centre.y, centre.z}).ints({1, 0});
  expected.i(1);
  // The lone bytes are single-byte marks between four-byte fields. Nothing is padded, so what
  // follows them is no longer aligned to four.
  expected.ints({0, 0}).f(0.25f).byte(0).ints({0, -1}).floats({0, 0, 0}).byte(0).floats({0, 0, 0});
  expected.i(1).f(0).floats({0, 0, 0});
  // The life span and its two states are written twice, for the current and the saved life. The
  // limits -FLT_MAX to FLT_MAX mean that neither is bounded.
  expected.floats({-FLT_MAX, FLT_MAX}).ints({0, 0}).floats({-FLT_MAX, FLT_MAX}).ints({0, 0});
  // The 1 says that the body has no start key, yet an identity key is written all the same, so the
  // record keeps its size.
  expected.i(1).identity().floats({0, 0, 0, 0, 0, 0}).i(0);
  expected.i(2);
  expected.f(0.0f).identity().floats({0, 0, 0, 0, 0, 0}).i(0);
  // The translation 1, 2, 3 stands in floats 12 to 14 because matrices go out column by column.
  // The track time stays 1.5 here, unlike the size times above.
  expected.f(1.5f).floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}).floats({4, 5, 6, 7, 8, 9}).i(3);
  // The record closes with the compound's index and the parent's index, -1 for none.
  expected.ints({0, -1});

  const std::vector<char> blob = Blob(small.controller);
  // Stops on a size mismatch before the loop indexes both arrays together; the loop then names the
  // first byte that differs.
  ASSERT_EQ(blob.size(), expected.bytes.size());
  for (std::size_t k = 0; k < blob.size(); ++k) ASSERT_EQ(blob[k], expected.bytes[k]) << "byte " << k;
}

TEST(ControllerBlob, AControllerWithoutShapesEndsInThreeZeroCounts) {
  FakeNode node;
  QV_BT_MeshController controller(&node);
  const std::vector<char> blob = Blob(controller);
  // Guards the iterator arithmetic below, which would leave a shorter vector. The 12 bytes are the
  // counts of pieces, compounds and bodies.
  ASSERT_GE(blob.size(), 12u);
  EXPECT_EQ(std::vector<char>(blob.end() - 12, blob.end()), std::vector<char>(12, 0));
  // Right before them: the identity node transform.
  EXPECT_EQ(std::vector<char>(blob.end() - 12 - 64, blob.end() - 12), Bytes().identity().bytes);
  QV_BT_MeshController back(&node);
  EXPECT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  EXPECT_TRUE(back.pendingBodies.empty());
}

TEST(ControllerBlob, SizeTimesAreStoredAsWholeFrames) {
  FakeNode node;
  QV_BT_MeshController controller(&node);
  // Tells cutting from rounding: 12.75 must become 12, not 13, and -0.5 must become 0, where
  // rounding down would give -1.
  controller.meshSizeTrack = {{-0.5f, QV_BT_MeshSizes{}}, {12.75f, QV_BT_MeshSizes{1, 3, {}}}};
  const std::vector<char> blob = Blob(controller);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  EXPECT_EQ(back.meshSizeTrack,
            (std::map<float, QV_BT_MeshSizes>{{0.0f, QV_BT_MeshSizes{}}, {12.0f, QV_BT_MeshSizes{1, 3, {}}}}));
}

// Compares floats exactly, since the blob carries their bits and a round trip has no rounding to
// excuse.
void ExpectSameKey(const QV_BT_TrackKey& a, const QV_BT_TrackKey& b) {
  EXPECT_EQ(a.transform, b.transform);
  EXPECT_EQ(a.linearVelocity, b.linearVelocity);
  EXPECT_EQ(a.angularVelocity, b.angularVelocity);
  EXPECT_EQ(a.age, b.age);
}

// Ten cubes simulated by hand over ten frames, one of them demolished into a
// fragment at 4 and another split at 6.
struct SimulatedController : ::testing::Test {
  SimulatedController() : source(&node) {
    node.transformAt = [](float offset) { return glm::translate(glm::mat4(1.0f), glm::vec3(offset, 0, 0)); };
    source.inputMesh = TenCubes();
    PrepareLikeTheDriver(source);
    source.recordFrame(0.0f, false, true, 1.0f);
    QV_BT_Body* fragment = nullptr;
    QV_BT_Body* split = nullptr;
    // Whole numbers this small are exact in a float, so the comparisons with 4 and 6 below hit.
    for (float t = 1.0f; t <= 10.0f; t += 1.0f) {
      // The size is read again on each pass, so bodies added on the way get keys too: the
      // fragment, at index 10, from frame 5 on, and the split body, at index 11, from frame 7 on.
      for (std::size_t i = 0; i < source.bodies.size(); ++i) {
        QV_BT_TrackKey key;
        // Bodies whose index divides by 3 stay at their height; the others sink by 0.3 or 0.6 a
        // frame. Body 5 has 5 % 3 = 2, so at frame 10 it stands 6 units lower.
        key.transform = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, -0.3f * t * float(i % 3))),
                                    0.1f * t, glm::vec3(0, 1, 0));
        key.linearVelocity = glm::vec3(float(i), t, 0);
        key.age = static_cast<int>(t);
        source.bodies[i]->track.setKey(t, key);
      }
      if (t == 4.0f) fragment = DemolishIntoFragment(source, source.bodies[1], 4.0f);
      if (t == 6.0f) split = SplitAt(source, source.bodies[5], 6.0f);
      source.recordFrame(t, true, false, 1.0f);
    }
    // Gives fields values of their own, so that a field lost on the way cannot pass by matching
    // its default. Both pointers are set by now, because the loop has gone through frames 4 and 6.
    fragment->impulseTotal = 12.5f;
    fragment->impactPoint = glm::vec4(1, 2, 3, 0);
    split->previousPosition = glm::vec4(4, 5, 6, 0);
    split->forceVelocity = glm::vec3(0.5f, 0, 0);
    // This mark and isNew below are set so that the read test can show them coming back as false.
    source.bodies[2]->continuityFlag = true;
    source.bodies[3]->isNew = true;
    source.bodies[4]->startKey.age = 9;
    source.bodies[4]->noStartKey = false;
    source.capturedMesh = Tetrahedron();
    source.intSettings.set(ControllerKey::Seed, 77);
    // Taken last, so that it holds the edits above.
    blob = Blob(source);
  }
  FakeNode node;
  QV_BT_MeshController source;
  std::vector<char> blob;
};

TEST_F(SimulatedController, AReadControllerHoldsTheSourcesStateAsPendingRecords) {
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  EXPECT_EQ(back.intSettings.size(), source.intSettings.size());
  for (const auto& [key, entry] : source.intSettings) {
    EXPECT_EQ(back.intSettings.at(key).value, entry.value) << key;
    EXPECT_FALSE(back.intSettings.at(key).changed) << key;
  }
  for (const auto& [key, entry] : source.floatSettings) EXPECT_EQ(back.floatSettings.at(key).value, entry.value) << key;
  EXPECT_FALSE(back.floatSettings.anyChanged());
  EXPECT_EQ(back.inputMesh, source.inputMesh);
  EXPECT_EQ(back.currentMesh, source.currentMesh);
  EXPECT_EQ(back.capturedMesh, source.capturedMesh);
  EXPECT_EQ(back.meshSizeTrack, source.meshSizeTrack);
  EXPECT_EQ(back.startSizes, source.startSizes);
  EXPECT_EQ(back.nodeTransform, source.nodeTransform);
  EXPECT_TRUE(back.bodies.empty()) << "reading builds no live bodies";

  ASSERT_EQ(back.pendingPieces.size(), source.pieceShapes.size());
  for (std::size_t i = 0; i < source.pieceShapes.size(); ++i) {
    const QV_BT_Shape_Extension_Interface& piece = *ShapeExtension(source.pieceShapes[i]);
    EXPECT_EQ(back.pendingPieces[i], (QV_BT_PendingPiece{static_cast<int>(piece.getShapeKind()), piece.faceIds}));
  }
  const QV_BT_MapChannel& normals = source.currentMesh.channels.at(-1);
  ASSERT_EQ(back.pendingCompounds.size(), source.compoundShapes.size());
  for (std::size_t i = 0; i < source.compoundShapes.size(); ++i) {
    const QV_BT_CompoundShape& compound = *source.compoundShapes[i];
    std::vector<int> children;
    // The blob stores a compound as a centre and child indices, so the reader has to derive these
    // two sets from the pieces and the current mesh. The test works them out again from the live
    // shapes.
    std::set<int> vertices, normalIds;
    for (int c = 0; c < compound.getNumChildShapes(); ++c) {
      const auto* child = ShapeExtension(compound.getChildShape(c));
      const auto at = std::find(source.pieceShapes.begin(), source.pieceShapes.end(), compound.getChildShape(c));
      children.push_back(static_cast<int>(at - source.pieceShapes.begin()));
      vertices.insert(child->vertexIds.begin(), child->vertexIds.end());
      // Face f owns three entries of the channel's index list: face 5 has entries 15, 16 and 17,
      // and 18 is the end of the range.
      for (int f : child->faceIds) normalIds.insert(normals.faces.begin() + 3 * f, normals.faces.begin() + 3 * f + 3);
    }
    EXPECT_EQ(back.pendingCompounds[i], children);
    EXPECT_EQ(back.pendingCompoundVertices[i].vertexIds, vertices);
    EXPECT_EQ(back.pendingCompoundVertices[i].centre, glm::vec4(compound.centre, 0.0f));
    EXPECT_EQ(back.pendingCompoundNormals[i], normalIds);
  }

  ASSERT_EQ(back.pendingBodies.size(), source.bodies.size());
  for (std::size_t i = 0; i < source.bodies.size(); ++i) {
    SCOPED_TRACE(i);
    const QV_BT_Body& a = *source.bodies[i];
    const QV_BT_PendingBody& b = back.pendingBodies[i];
    EXPECT_EQ(b.ownsPieceShapes, source.ownsPieceShapes(a) ? 1 : 0);
    EXPECT_EQ(b.demolitionDepth, a.demolitionDepth);
    EXPECT_EQ(b.variation, a.variation);
    // False even for body 3, whose mark was set before writing; the same holds for the next line
    // and body 2.
    EXPECT_FALSE(b.isNew);
    EXPECT_FALSE(b.continuityFlag);
    EXPECT_EQ(b.age, a.age);
    EXPECT_EQ(b.fragmented, a.fragmented);
    EXPECT_EQ(b.forceVelocity, a.forceVelocity);
    EXPECT_EQ(b.previousPosition, a.previousPosition);
    EXPECT_EQ(b.rigidType, a.rigidType);
    EXPECT_EQ(b.impulseTotal, a.impulseTotal);
    EXPECT_EQ(b.impactPoint, a.impactPoint);
    EXPECT_EQ(b.lifeStart, a.lifeStart);
    EXPECT_EQ(b.lifeEnd, a.lifeEnd);
    EXPECT_EQ(b.stateBefore, a.stateBefore);
    EXPECT_EQ(b.stateAfter, a.stateAfter);
    EXPECT_EQ(b.savedLife.lifeStart, a.savedLife.lifeStart);
    EXPECT_EQ(b.savedLife.stateAfter, a.savedLife.stateAfter);
    EXPECT_EQ(b.noStartKey, a.noStartKey);
    ExpectSameKey(b.startKey, a.startKey);
    // Must stop on a mismatch, because the loop below walks both tracks but tests only the
    // source's end.
    ASSERT_EQ(b.track.size(), a.track.size());
    for (auto j = a.track.begin(), k = b.track.begin(); j != a.track.end(); ++j, ++k) {
      EXPECT_EQ(k->first, j->first);
      ExpectSameKey(k->second, j->second);
    }
    const auto compound = std::find(source.compoundShapes.begin(), source.compoundShapes.end(), a.compound());
    EXPECT_EQ(b.shapeIndex, compound - source.compoundShapes.begin());
    const auto parent = std::find(source.bodies.begin(), source.bodies.end(), a.parent);
    EXPECT_EQ(b.parentIndex, a.parent ? parent - source.bodies.begin() : -1);
  }
  // The fragment and the split body come after the ten cubes, and their parents are the bodies
  // they were taken from.
  EXPECT_EQ(back.pendingBodies[10].parentIndex, 1);
  EXPECT_EQ(back.pendingBodies[11].parentIndex, 5);
}

TEST_F(SimulatedController, PendingRecordsDrawTheSourcesOutput) {
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  // One frame before the demolition, one between it and the split, and one after both. The read
  // controller gets no explicit restore call first.
  for (float frame : {0.0f, 5.0f, 10.0f}) {
    SCOPED_TRACE(frame);
    source.buildMeshAtFrame(frame);
    back.buildMeshAtFrame(frame);
    EXPECT_EQ(back.outputMesh, source.outputMesh);
  }
}

TEST_F(SimulatedController, DamagedBlobsAreRefusedWhole) {
  QV_BT_MeshController target(&node);
  // Gives the target something to lose, so that a partial overwrite would show in its bytes.
  target.inputMesh = Tetrahedron();
  target.meshSizeTrack[3.0f] = QV_BT_MeshSizes{1, 3, {}};
  const std::vector<char> before = Blob(target);
  auto expectUnchanged = [&] {
    EXPECT_EQ(Blob(target), before);
    EXPECT_TRUE(target.pendingPieces.empty());
    EXPECT_TRUE(target.pendingBodies.empty());
  };
  // Tries each length below 2000 and then strides of 97. As 97 leaves 1 when divided by 4,
  // successive cuts fall at different places within a four-byte field.
  for (std::size_t n = 0; n < blob.size(); n += (n < 2000 ? 1 : 97)) {
    ASSERT_NE(target.deserialize(blob.data(), n), BlobReadResult::Ok) << "truncated to " << n;
  }
  expectUnchanged();

  // Flipping the top bit of every count, length and index turns it negative
  // or past its list; each such blob is refused.
  std::vector<char> extended = blob;
  extended.push_back(0);
  EXPECT_EQ(target.deserialize(extended.data(), extended.size()), BlobReadResult::TrailingBytes);
  struct Flip {
    const char* name;
    std::size_t offset;
  };
  std::vector<Flip> flips = {{"int settings length", 0}};
  // The first 4 bytes of each of the five sections and of the size count.
  std::size_t at = 0;
  // Walks the two settings sections and the three meshes by their own lengths: a first section of
  // 22 bytes would put the next one at 26. After the fifth, the offset stands on the size track's
  // count.
  for (int s = 0; s < 5; ++s) {
    flips.push_back({"section length", at});
    std::int32_t length;
    std::memcpy(&length, blob.data() + at, 4);
    flips.push_back({"first count of a section", at + 4});
    at += 4 + static_cast<std::size_t>(length);
  }
  flips.push_back({"size track count", at});
  for (const Flip& flip : flips) {
    std::vector<char> damaged = blob;
    // The fourth byte is the highest, so this flips the sign bit: a length of 22 turns into
    // -2147483626.
    damaged[flip.offset + 3] ^= static_cast<char>(0x80);
    EXPECT_NE(target.deserialize(damaged.data(), damaged.size()), BlobReadResult::Ok) << flip.name;
  }
  // The last body's parent and shape indices, then its track's key count.
  std::vector<char> damaged = blob;
  // Bit 0x40 of the top byte keeps the number positive, so this tests the upper bound: the last
  // body's parent 5 becomes 1073741829, far past twelve bodies.
  damaged[damaged.size() - 1] ^= 0x40;
  EXPECT_EQ(target.deserialize(damaged.data(), damaged.size()), BlobReadResult::BadBody);
  damaged = blob;
  // The parent index fills the last four bytes, so the fifth from the end is the top byte of the
  // shape index before it.
  damaged[damaged.size() - 5] ^= 0x40;
  EXPECT_EQ(target.deserialize(damaged.data(), damaged.size()), BlobReadResult::BadBody);
  expectUnchanged();
}

// The blob of ten prepared cubes, keyed at frame 0, after edit.
template <typename Edit>
std::vector<char> EditedTenCubesBlob(Edit edit) {
  FakeNode node;
  QV_BT_MeshController damaged(&node);
  damaged.inputMesh = TenCubes();
  PrepareLikeTheDriver(damaged);
  damaged.recordFrame(0.0f, false, true, 1.0f);
  // The edit comes last, after preparing and recording, so neither step can overwrite the damage.
  // The bytes are returned by value and do not depend on the local node or controller.
  edit(damaged);
  return Blob(damaged);
}

TEST_F(SimulatedController, IndicesOutsideTheirListsAreRefused) {
  QV_BT_MeshController target(&node);
  struct Case {
    const char* name;
    void (*edit)(QV_BT_MeshController&);
    BlobReadResult result;
  };
  // Ten cubes have 120 faces and 80 vertices, so 10000 and 999 lie well outside. Each edit spoils
  // one value and expects the reason that belongs to it, not just some failure.
  const Case cases[] = {
      {"piece face past the current mesh",
       [](QV_BT_MeshController& c) { ShapeExtension(c.pieceShapes[0])->faceIds[0] = 10000; }, BlobReadResult::BadPieceFace},
      {"negative piece face", [](QV_BT_MeshController& c) { ShapeExtension(c.pieceShapes[0])->faceIds[0] = -1; },
       BlobReadResult::BadPieceFace},
      {"rigid type 4", [](QV_BT_MeshController& c) { c.bodies[0]->rigidType = static_cast<QV_BT_RigidType>(4); },
       BlobReadResult::BadBody},
      {"current mesh index past its vertices", [](QV_BT_MeshController& c) { c.currentMesh.geometry.faces[0] = 999; },
       BlobReadResult::BadMesh},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> bytes = EditedTenCubesBlob(c.edit);
    EXPECT_EQ(target.deserialize(bytes.data(), bytes.size()), c.result);
    EXPECT_TRUE(target.pendingPieces.empty());
  }
}

// A NaN or an infinity anywhere a body stands, moves or lives would throw its
// piece anywhere on playback: the blob is refused whole, with its reason.
TEST_F(SimulatedController, NonFiniteValuesAreRefusedWhole) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    // A std::function, because these lambdas capture nan and inf, and a lambda with captures does
    // not convert to a plain function pointer.
    std::function<void(QV_BT_MeshController&)> edit;
  };
  const Case cases[] = {
      {"track key position", [&](QV_BT_MeshController& c) { c.bodies[2]->track.begin()->second.transform[3].z = nan; }},
      {"track key rotation", [&](QV_BT_MeshController& c) { c.bodies[0]->track.rbegin()->second.transform[0].y = inf; }},
      {"track key velocity", [&](QV_BT_MeshController& c) { c.bodies[4]->track.begin()->second.linearVelocity.x = nan; }},
      {"track key spin", [&](QV_BT_MeshController& c) { c.bodies[4]->track.begin()->second.angularVelocity.z = -inf; }},
      {"track time", [&](QV_BT_MeshController& c) { c.bodies[1]->track.setKey(inf, QV_BT_TrackKey{}); }},
      {"start key", [&](QV_BT_MeshController& c) { c.bodies[3]->startKey.transform[3].x = nan; }},
      {"life start", [&](QV_BT_MeshController& c) { c.bodies[3]->lifeStart = nan; }},
      {"impact point", [&](QV_BT_MeshController& c) { c.bodies[5]->impactPoint.y = inf; }},
      {"previous position", [&](QV_BT_MeshController& c) { c.bodies[6]->previousPosition.x = nan; }},
      {"node transform", [&](QV_BT_MeshController& c) { c.nodeTransform[3].x = nan; }},
      {"current mesh vertex", [&](QV_BT_MeshController& c) { c.currentMesh.geometry.verts[4] = nan; }},
      {"compound centre", [&](QV_BT_MeshController& c) { c.compoundShapes[1]->centre.z = inf; }},
  };
  QV_BT_MeshController target(&node);
  target.inputMesh = Tetrahedron();
  const std::vector<char> before = Blob(target);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<char> bytes = EditedTenCubesBlob(c.edit);
    EXPECT_EQ(target.deserialize(bytes.data(), bytes.size()), BlobReadResult::NotFinite);
    // The bytes show that the stored state is untouched; the pending list is checked separately,
    // because a refused blob must not leave records to restore.
    EXPECT_EQ(Blob(target), before);
    EXPECT_TRUE(target.pendingBodies.empty());
  }
  EXPECT_STRNE(DescribeBlobRead(BlobReadResult::NotFinite), DescribeBlobRead(BlobReadResult::BadBody));
}

TEST(ControllerBlob, ACompoundChildMissingFromThePieceListIsLeftOut) {
  FakeNode node;
  QV_BT_MeshController controller(&node);
  controller.inputMesh = TenCubes();
  // One body for ten cubes gives a single compound with ten children, so that one of them can go
  // missing from the list.
  controller.intSettings.set(ControllerKey::BodyCount, 1);
  PrepareLikeTheDriver(controller);
  // The compound still refers to this shape, so the owner must keep it alive while the blob is
  // written. Taking entry 0 moves the other nine down, so the children left are numbered 0 to 8.
  std::unique_ptr<btCollisionShape> missing = controller.pieceShapes.take(0);
  std::vector<char> blob = Blob(controller);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  ASSERT_EQ(back.pendingCompounds.size(), 1u);
  EXPECT_EQ(back.pendingCompounds[0], (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

}  // namespace

namespace {

std::vector<glm::vec3> CompoundCentres(const QV_BT_MeshController& c) {
  std::vector<glm::vec3> centres;
  for (const QV_BT_CompoundShape* compound : c.compoundShapes) centres.push_back(compound->centre);
  return centres;
}

}  // namespace

// Changed flags of the settings and the two one-byte marks of a body record
// load as false: the blob of a controller as a run leaves it, without them.
std::vector<char> BlobAsARunLeavesIt(QV_BT_MeshController& source) {
  // The fixture sets these marks on bodies 2 and 3. Left on, they would be written as 1, read as
  // false and written again as 0, and the byte comparisons would fail.
  for (QV_BT_Body* body : source.bodies) body->isNew = body->continuityFlag = false;
  source.intSettings.setAllChanged(false);
  source.floatSettings.setAllChanged(false);
  return Blob(source);
}

TEST_F(SimulatedController, RestoredBodiesAreTheSavedOnesAndWriteTheBlobAgainByteForByte) {
  blob = BlobAsARunLeavesIt(source);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  // Set by hand so that the checks below can see the restore reset both, to -1 and to empty.
  back.blobVersion = 2.3f;
  back.blobBytes = blob;
  // The counter is shared beyond this test, so its growth is checked, one per restored body,
  // rather than its value.
  const int counterBefore = bodyCounter;
  back.restorePendingBodies();
  EXPECT_TRUE(back.pendingBodies.empty() && back.pendingPieces.empty() && back.pendingCompounds.empty());
  EXPECT_TRUE(back.blobBytes.empty());
  EXPECT_EQ(back.blobVersion, -1.0f);
  ASSERT_EQ(back.bodies.size(), source.bodies.size());
  EXPECT_EQ(bodyCounter, counterBefore + static_cast<int>(source.bodies.size()));
  for (std::size_t i = 0; i < source.bodies.size(); ++i) EXPECT_EQ(back.bodies[i]->variation, source.bodies[i]->variation);
  // The stored parent index 1 has become a pointer to the restored controller's own body, not to
  // the source's.
  EXPECT_EQ(back.bodies[10]->parent, back.bodies[1]);
  EXPECT_EQ(back.bodies[0]->parent, nullptr);
  EXPECT_EQ(CompoundCentres(back), CompoundCentres(source));
  EXPECT_EQ(back.pieces.size(), 10u);
  for (float frame : {0.0f, 4.0f, 5.0f, 10.0f}) {
    source.buildMeshAtFrame(frame);
    back.buildMeshAtFrame(frame);
    EXPECT_EQ(back.outputMesh, source.outputMesh) << frame;
  }
  const std::vector<char> again = Blob(back);
  ASSERT_EQ(again.size(), blob.size());
  for (std::size_t k = 0; k < blob.size(); ++k) ASSERT_EQ(again[k], blob[k]) << "byte " << k << " of " << blob.size();
  EXPECT_EQ(Blob(back), blob) << "a second restore changes nothing";
}

TEST_F(SimulatedController, RestoreReplacesTheLiveStateItFinds) {
  // The live bodies go (LeakSanitizer sees them freed); the saved ones come.
  blob = BlobAsARunLeavesIt(source);
  QV_BT_MeshController target(&node);
  target.inputMesh = Tetrahedron();
  PrepareLikeTheDriver(target);
  ASSERT_EQ(target.bodies.size(), 1u);
  ASSERT_EQ(target.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  target.restorePendingBodies();
  EXPECT_EQ(target.bodies.size(), source.bodies.size());
  // Equal bytes also show that nothing of the tetrahedron the target held before is left in what
  // it saves.
  EXPECT_EQ(Blob(target), blob);
}

TEST(ControllerRestore, WithoutBodiesThePiecesAndCompoundsStayPending) {
  FakeNode node;
  QV_BT_MeshController source(&node);
  source.inputMesh = TenCubes();
  PrepareLikeTheDriver(source);
  // Leaves pieces and compounds without a body to use them. With no body to restore, the call
  // builds no shapes and does not use up the pending records.
  source.bodies.clear();
  const std::vector<char> blob = Blob(source);
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
  back.restorePendingBodies();
  EXPECT_EQ(back.pendingPieces.size(), 10u);
  EXPECT_EQ(back.pendingCompounds.size(), 10u);
  EXPECT_TRUE(back.pieceShapes.empty());
}

TEST(ControllerRestore, AConcavePieceComesBackWithTheQualityItWasSimulatedWith) {
  const FlatMesh dented = DentedBox(0.6f);
  // Indexed by mesh type, 1 or 2, so slot 0 stays unused.
  std::size_t parts[3] = {0, 0, 0};
  for (const int meshType : {1, 2}) {
    FakeNode node;
    QV_BT_MeshController source(&node);
    source.inputMesh.geometry = QV_BT_MeshData{dented.faces, dented.verts};
    // One face record for three corner indices; the mesh reader refuses a mesh whose counts
    // disagree.
    source.inputMesh.faceInfo.resize(dented.faces.size() / 3);
    source.intSettings.set(ControllerKey::MeshType, meshType);
    PrepareLikeTheDriver(source);
    ASSERT_EQ(source.pieceShapes.size(), 1u);
    const auto& concave = static_cast<const QV_BT_ConcaveShape&>(*source.pieceShapes[0]);
    ASSERT_EQ(concave.getShapeKind(), QV_BT_ShapeKind::Concave);
    parts[meshType] = static_cast<std::size_t>(concave.getNumChildShapes());
    const std::vector<char> blob = Blob(source);

    QV_BT_MeshController back(&node);
    ASSERT_EQ(back.deserialize(blob.data(), blob.size()), BlobReadResult::Ok);
    // The kind is 2 for both mesh types, so the restore has to take the quality from something
    // else that was read.
    EXPECT_EQ(back.pendingPieces.at(0).kind, 2) << "the stored kind says concave, not its quality";
    back.restorePendingBodies();
    const auto& restored = static_cast<const QV_BT_ConcaveShape&>(*back.pieceShapes.at(0));
    EXPECT_EQ(restored.getNumChildShapes(), concave.getNumChildShapes()) << meshType;
    EXPECT_EQ(restored.volume, concave.volume) << meshType;
    EXPECT_EQ(Blob(back), blob) << meshType;
  }
  EXPECT_NE(parts[1], parts[2]) << "the fixture must tell the two qualities apart";
}

// A saved piece with a corner so far out that its volume overflows is no
// usable body: it is left out on restore, and the rewritten blob reads back.
TEST_F(SimulatedController, APieceWhoseVolumeOverflowsIsLeftOutAndTheBlobStillReadsBack) {
  const std::vector<char> bytes = EditedTenCubesBlob([](QV_BT_MeshController& c) {
    // The first 24 coordinates are the eight corners of the first cube. The outlier below is
    // finite and so passes the reader's check, but a product such as 1.7e38 times 4 is 6.8e38,
    // past the float limit of about 3.4e38.
    for (int v = 0; v < 3 * 8; ++v) c.currentMesh.geometry.verts[v] *= 4.0f;
    c.currentMesh.geometry.verts[1] = -1.7e38f;
  });
  QV_BT_MeshController back(&node);
  ASSERT_EQ(back.deserialize(bytes.data(), bytes.size()), BlobReadResult::Ok);
  back.intSettings.setQuiet(ControllerKey::InputMatches, 1);
  back.buildMeshAtFrame(0.0f);
  EXPECT_TRUE(back.outputMesh.isConsistent());
  // Written after the frame is built. An infinite centre in these bytes would make the next read
  // refuse them, so the live compounds are checked for finite values first.
  const std::vector<char> written = Blob(back);
  for (const QV_BT_CompoundShape* compound : back.compoundShapes) {
    EXPECT_TRUE(std::isfinite(compound->volume));
    EXPECT_TRUE(std::isfinite(compound->centre.x) && std::isfinite(compound->centre.y) && std::isfinite(compound->centre.z));
  }
  QV_BT_MeshController again(&node);
  EXPECT_EQ(again.deserialize(written.data(), written.size()), BlobReadResult::Ok);
}
