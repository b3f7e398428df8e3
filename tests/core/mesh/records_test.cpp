/*
 * Checks the mesh's small value types directly: faces, edges and vertices, the data map a face can
 * carry, the channel maps and the growable array. Three little face-data classes serve as
 * payloads, two of them sharing kind 2 so that lookup by kind and lookup by type can be told
 * apart. Much of it is about ownership: a copied face must hold clones, and an array element must
 * be properly constructed whether the array or the caller does it. Each test builds its own
 * objects, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <limits>
#include <new>
#include <stdexcept>
#include <typeinfo>

#include "mesh/grow_array.h"
#include "mesh/qvmap.h"
#include "mesh/qvmesh.h"
#include "mesh/qvrecords.h"

namespace Quarvex {
namespace {

// A face tag of kind 2 and an unrelated class under the same kind.
struct Tag : QVFaceDataBase {
  int value = 0;
  explicit Tag(int v) : value(v) {}
  QVFaceDataBase* self() override { return this; }
  int kind() const override { return 2; }
  // Copies through the concrete type, so the value travels along even when the clone is requested
  // through a base pointer.
  std::unique_ptr<QVFaceDataBase> clone() const override { return std::make_unique<Tag>(*this); }
};
struct OtherKind2 : QVFaceDataBase {
  QVFaceDataBase* self() override { return this; }
  int kind() const override { return 2; }
  std::unique_ptr<QVFaceDataBase> clone() const override { return std::make_unique<OtherKind2>(*this); }
};
// A second kind, so that a map can hold two entries and copies can be checked beyond the first.
struct Kind5 : QVFaceDataBase {
  QVFaceDataBase* self() override { return this; }
  int kind() const override { return 5; }
  std::unique_ptr<QVFaceDataBase> clone() const override { return std::make_unique<Kind5>(*this); }
};

QVFace taggedFace(int value) {
  QVFace f(0, 1, 2, 4);
  // A new face has a null data pointer, so the map must exist before anything can be set in it.
  f.data = std::make_unique<QVFaceDataMap>();
  f.data->set(Tag(value));
  return f;
}

TEST(Records, Defaults) {
  const QVFace f;
  const QVTriple none{-1, -1, -1};
  EXPECT_EQ(f.v, none);
  EXPECT_EQ(f.e, none);
  EXPECT_EQ(f.poly, -1);
  EXPECT_EQ(f.flags, 0u);
  EXPECT_EQ(f.smGroup, -1);
  EXPECT_EQ(f.data, nullptr);
  const QVFace copy(f);
  EXPECT_EQ(copy.v, none);
  EXPECT_EQ(copy.data, nullptr);
  const QVVertex v;
  EXPECT_EQ(v.flags, 0);
  EXPECT_EQ(v.index, -1);
  // Pins the size of a vertex, so a field added or widened shows up here.
  EXPECT_EQ(sizeof(QVVertex), 20u);
  const QVEdge e(3, 4);
  EXPECT_EQ(e.face0, -1);
  EXPECT_EQ(e.side1, -1);
  EXPECT_EQ(QVFace(QVTriple{5, 6, 7}).smGroup, -1);

  Face host;
  host.setVerts(4, 5, 6);
  // Bit 31 is set on purpose: smGroup is signed, so the group has to come through as a bit pattern
  // and reads as a negative number.
  host.setSmGroup(0x80000001u);
  host.setMatID(7);
  host.setEdgeVisFlags(1, 1, 1);
  host.flags |= 0x8000;  // a host bit that must not come along
  const QVFace fromHost(host);
  EXPECT_EQ(fromHost.v, (QVTriple{4, 5, 6}));
  // The comparison is exact: material 7 lands at bit 16 and up, and neither the host's edge
  // visibility nor its other bits come along.
  EXPECT_EQ(fromHost.flags, 7u << 16);
  EXPECT_EQ(fromHost.smGroup, static_cast<int32_t>(0x80000001u));
  EXPECT_EQ(fromHost.e, (QVTriple{-1, -1, -1}));
  EXPECT_EQ(fromHost.poly, -1);
}

TEST(Records, FaceCopiesOwnTheirData) {
  QVFace source = taggedFace(7);
  source.data->set(Kind5());
  {
    // The copy is changed and destroyed inside this scope before the source is read again, so
    // shared data would show up as 99 or as freed memory.
    QVFace copy(source);
    ASSERT_NE(copy.data, nullptr);
    EXPECT_NE(copy.data.get(), source.data.get());
    Tag* tag = copy.data->get<Tag>(2);
    ASSERT_NE(tag, nullptr);
    EXPECT_NE(tag, source.data->get<Tag>(2));
    EXPECT_EQ(tag->value, 7);
    EXPECT_NE(copy.data->get<Kind5>(5), nullptr);
    tag->value = 99;
  }
  EXPECT_EQ(source.data->get<Tag>(2)->value, 7);

  // Assigning a face without data deletes the target's.
  QVFace target = taggedFace(3);
  target = QVFace(1, 2, 3, 0);
  EXPECT_EQ(target.data, nullptr);
  EXPECT_EQ(target.v, (QVTriple{1, 2, 3}));

  // Assigning over existing data replaces its entries by clones.
  QVFace other = taggedFace(1);
  // Only the target has this entry. It must be gone afterwards, because assignment replaces the
  // whole set and does not merge.
  other.data->set(Kind5());
  QVFace plain = taggedFace(42);
  other = plain;
  EXPECT_EQ(other.data->size(), 1u);
  EXPECT_EQ(other.data->get<Tag>(2)->value, 42);
  EXPECT_EQ(other.data->get<Kind5>(5), nullptr);
  EXPECT_NE(other.data->get<Tag>(2), plain.data->get<Tag>(2));

  // Only the source has data: the target gets its own map; self-assignment is harmless.
  QVFace bare;
  bare = plain;
  EXPECT_EQ(bare.data->get<Tag>(2)->value, 42);
  // Source and target are now one object. An assignment that dropped the old data before cloning
  // would lose the 42.
  QVFace& alias = bare;
  bare = alias;
  EXPECT_EQ(bare.data->get<Tag>(2)->value, 42);
}

TEST(Records, FaceDataSetOverwritesOrReplacesByType) {
  QVFaceDataMap map;
  map.set(Tag(1));
  // The address tells an overwrite from a replacement. It stays good while Tags are set, but must
  // not be used once OtherKind2 has taken the slot.
  Tag* first = map.get<Tag>(2);
  ASSERT_NE(first, nullptr);
  map.set(Tag(2));
  EXPECT_EQ(map.get<Tag>(2), first);  // overwritten in place
  EXPECT_EQ(first->value, 2);
  map.set(OtherKind2());
  EXPECT_EQ(map.get<Tag>(2), nullptr);  // wrong type reads as absent
  EXPECT_NE(map.get<OtherKind2>(2), nullptr);
  EXPECT_EQ(map.size(), 1u);
  // A kind may be present with a null pointer. The copy has to carry the entry over without
  // cloning through it, so the size is 2 while the lookup gives null.
  map.entries()[9] = nullptr;
  const QVFaceDataMap copy(map);
  EXPECT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy.get<OtherKind2>(9), nullptr);
}

TEST(Records, EdgeVisibilityFlags) {
  QVFace f;
  // Side 1 starts visible, so setEdgesVis has to clear bits as well as set them, and leave
  // material and selection alone.
  f.flags = 0x10000u | kFaceSelected | kFaceEdgeVis << 1;
  f.setEdgesVis(true, false, true);
  EXPECT_EQ(f.flags, 0x10000u | kFaceSelected | 0x8u | 0x20u);
  f.setEdgeVis(1, true);
  EXPECT_TRUE(f.getEdgeVis(1));
  f.setEdgeVis(0, false);
  // Sides 0, 1 and 2 use 0x8, 0x10 and 0x20. With side 0 now off, 0x38 becomes 0x30.
  EXPECT_EQ(f.flags & kFaceEdgeVisMask, 0x30u);
  EXPECT_EQ(f.matID(), 1u);

  QVMesh mesh(kMeshFaces);
  mesh.faces.resize(3);
  QVEdge open(0, 1);
  // An open edge: face1 stays -1 and must be skipped. Side 1 of face 2 gives 0x8 << 1 = 0x10.
  open.face0 = 2;
  open.side0 = 1;
  open.setVis(mesh);
  EXPECT_EQ(open.flags, kEdgeVisible);
  EXPECT_EQ(mesh.faces[2].flags, 0x10u);
  EXPECT_EQ(mesh.faces[0].flags, 0u);
  EXPECT_EQ(mesh.faces[1].flags, 0u);

  QVEdge shared(0, 1);
  shared.face0 = 0;
  shared.side0 = 2;
  shared.face1 = 1;
  shared.side1 = 0;
  shared.flags = kEdgeSelected;
  // Selection starts at 0x80 for side 0, so these bits match the edge's side on each face. setVis
  // must add to them, not replace them.
  mesh.faces[0].flags = 0x80u << 2;
  mesh.faces[1].flags = 0x80u;
  shared.setVis(mesh);
  EXPECT_EQ(mesh.faces[0].flags, (0x80u << 2) | 0x20u);
  EXPECT_EQ(mesh.faces[1].flags, 0x80u | 0x8u);
  shared.clearSel(mesh);
  shared.clearVis(mesh);
  EXPECT_EQ(shared.flags, 0);
  EXPECT_EQ(mesh.faces[0].flags, 0u);
  EXPECT_EQ(mesh.faces[1].flags, 0u);
}

TEST(ChannelMaps, AppendOffsetsTheAppendedFaces) {
  QVMap<QVPoint3> a;
  a.setNumVerts(3, false);
  a.addFace({0, 1, 2});
  a.addFace({2, 1, 0});
  QVMap<QVPoint3> b;
  b.addVert(QVPoint3(1, 2, 3));
  b.addVert(QVPoint3(4, 5, 6));
  EXPECT_EQ(b.addFace({0, 1, 1}), 0);
  a.append(b);
  // The map held 3 vertices, so the appended face {0, 1, 1} becomes {3, 4, 4}.
  EXPECT_EQ(a.getNumVerts(), 5);
  EXPECT_EQ(a.getNumFaces(), 3);
  EXPECT_EQ(*a.getFace(2), (QVTriple{3, 4, 4}));
  EXPECT_EQ(*a.getVert(4), QVPoint3(4, 5, 6));
  EXPECT_EQ(*a.getFace(0), (QVTriple{0, 1, 2}));

  // Appending a map to itself doubles it with offset faces.
  b.append(b);
  // The source grows while it is being appended, so the counts from before the call must be used:
  // {0, 1, 1} shifts by 2, not by 4.
  EXPECT_EQ(b.getNumVerts(), 4);
  EXPECT_EQ(*b.getFace(1), (QVTriple{2, 3, 3}));
}

TEST(ChannelMaps, SizingAssignmentAndNames) {
  QVMap<QVColor> m;
  m.setNumFaces(3, false, {1, 2, 3});
  // With true the three old faces survive and only the two added ones take the fill value; with
  // false, below, all five are refilled.
  m.setNumFaces(5, true, {0, 0, 0});
  EXPECT_EQ(*m.getFace(0), (QVTriple{1, 2, 3}));
  EXPECT_EQ(*m.getFace(4), (QVTriple{0, 0, 0}));
  m.setNumFaces(5, false, {0, 0, 0});
  for (int i = 0; i < 5; ++i) EXPECT_EQ(*m.getFace(i), (QVTriple{0, 0, 0}));
  m.setNumVerts(2, true);
  EXPECT_EQ(*m.getVert(1), QVColor());
  m.setVert(1, QVColor(1, 0, 0, 1));
  m.setName("colormap_0");
  EXPECT_EQ(m.getName(), "colormap_0");
  m.clear();
  EXPECT_EQ(m.getNumFaces() + m.getNumVerts(), 0);
  EXPECT_THROW(m.reserveVerts(std::numeric_limits<std::size_t>::max()), std::length_error);

  QVVNormalMap normals;
  EXPECT_EQ(normals.getName(), "vnormals");
  QVMap<QVVNormal> source;
  source.setName("vnormals_0");
  QVVNormal n(Point3(0.0f, 0.0f, 1.0f), 3);
  n.corners = {{0, 1}, {2, 0}};
  source.addVert(n);
  QVMap<QVVNormal>& base = normals;
  base = source;
  EXPECT_EQ(typeid(base), typeid(QVVNormalMap));
  EXPECT_EQ(normals.getName(), "vnormals_0");
  EXPECT_EQ(normals.getVert(0)->corners.size(), 2u);
  EXPECT_EQ(normals.getVert(0)->smoothing, 3);
}

// growUnset leaves only the elements it adds unmade, and only while it runs:
// a resize afterwards makes its elements as a std::vector does, on storage
// that still holds the old faces' bytes.
TEST(GrowArray, OnlyGrowUnsetLeavesTheAddedElementsToTheCaller) {
  GrowArray<QVFace> faces;
  faces.emplace_back(1, 2, 3, 7);
  faces.emplace_back(4, 5, 6, 8);
  faces.back().poly = 9;
  // Grown past its room: the old faces move to the new storage.
  const std::size_t n = faces.capacity() + 100;
  growUnset(faces, n);
  ASSERT_EQ(faces.size(), n);
  EXPECT_EQ(faces[0].v, (QVTriple{1, 2, 3}));
  EXPECT_EQ(faces[1].smGroup, 8);
  EXPECT_EQ(faces[1].poly, 9);
  // These slots are raw storage, so each face is built in place. Plain assignment would treat
  // leftover bytes as an owned data pointer, and clear() below needs real faces to destroy.
  for (std::size_t i = 2; i < n; ++i) ::new (static_cast<void*>(&faces[i])) QVFace(static_cast<int>(i), 0, 0, 5);
  EXPECT_EQ(faces[n - 1].v[0], static_cast<int>(n - 1));
  faces.clear();
  faces.resize(n);
  for (const QVFace& f : faces) {
    ASSERT_EQ(f.v, (QVTriple{-1, -1, -1}));
    ASSERT_EQ(f.smGroup, -1);
    ASSERT_EQ(f.data, nullptr);
  }
  // The normals map's values are such an array.
  QVVNormalMap normals;
  // Slot 0 first holds smoothing 3 and one corner. Either of them showing after the regrowth would
  // mean that the old bytes were taken for a value.
  normals.verts.emplace_back(Point3(0.0f, 0.0f, 1.0f), 3);
  normals.verts.back().corners = {{0, 1}};
  normals.verts.clear();
  normals.setNumVerts(1, true);
  EXPECT_EQ(normals.getVert(0)->smoothing, 0);
  EXPECT_TRUE(normals.getVert(0)->corners.empty());
}

}  // namespace
}  // namespace Quarvex
