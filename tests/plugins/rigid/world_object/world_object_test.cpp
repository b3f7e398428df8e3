// The world object in the host: drag creation, its scene chunks, clone, the
// Gravity sub-object and its icon.
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/cmdmode.h"
#include "host/create_mode.h"
#include "host/crt.h"
#include "host/graphics_window.h"
#include "host/hold.h"
#include "host/modifier.h"
#include "host/scene_file.h"
#include "host/scene_io.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "panel/rigid_classdesc.h"
#include "scene/world_chunks.h"
#include "simulation/world_settings.h"
#include "world_fixture.h"

namespace {

using namespace Quarvex;

// Serialized blobs are the yardstick here: a world is turned into bytes before and after a save,
// load or clone, so a difference in any serialized setting shows in one comparison. Change
// produces a world unlike the defaults, while Chunk and Join assemble streams in good or bad order
// for Load. The remaining tests work on the same object through its parameter block, its gizmo
// controller and the viewport, then read back the mesh, the transforms or the recorded drawing.
// Tests that read iconMesh call BuildIcon after each change of size or gizmo, because they compare
// the mesh as last built.
class WorldObject : public WorldScene {
 protected:
  // Returns one complete chunk, header included, from a save stream of its own. That is why
  // results can simply be laid end to end to form a longer stream.
  static std::vector<std::uint8_t> Chunk(USHORT id, const void* data, std::size_t size) {
    host::MemorySave save;
    save.BeginChunk(id);
    ULONG written = 0;
    save.Write(data, static_cast<ULONG>(size), &written);
    save.EndChunk();
    return save.Bytes();
  }
  // Stores the value's raw bytes, so the argument's type sets the payload size: 2.3f gives four
  // bytes, std::uint16_t{1} only two. T must be trivially copyable.
  template <class T>
  static std::vector<std::uint8_t> Chunk(USHORT id, const T& value) {
    return Chunk(id, &value, sizeof(T));
  }
  // Keeps the parts in the order given; the misordered cases depend on that.
  static std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }
  static std::vector<char> Blob(const QV_BT_World& w) {
    std::vector<char> b;
    w.serialize(b);
    return b;
  }
  // A world whose settings differ from the defaults in every kind; the
  // blob carries the changed flags, which a load clears.
  static void Change(QV_BT_World& w, bool flagged) {
    w.intSettings.set(WorldKey::StartFrame, 7);
    w.intSettings.set(WorldKey::EndFrame, 77);
    w.floatSettings.set(3, 0.25f);
    // The vector entry is written directly, so its changed flag has to be set by hand, whereas the
    // int and float settings go through set.
    w.vectorSettings[0].value = glm::vec4(1, 2, 3, 0);
    w.vectorSettings[0].changed = flagged;
    // The unflagged form goes on to clear every flag, for tests that compare a world's blob before
    // and after a load.
    if (flagged) return;
    w.intSettings.setAllChanged(false);
    w.floatSettings.setAllChanged(false);
    for (auto& entry : w.vectorSettings) entry.second.changed = false;
  }
  // Reads the gizmo at time 0. The interval starts at FOREVER because GetValue narrows the
  // validity it is handed.
  static Matrix3 GizmoValue(QV_BULLET_OBJ* w) {
    Matrix3 tm;
    Interval valid = FOREVER;
    w->gizmoController->GetValue(0, &tm, valid, CTRL_RELATIVE);
    return tm;
  }
};

// The size is the length of the drag in pixels: (320, 240) to (350, 280) is 30 by 40, so 50. A
// press and release on the same pixel still creates a node, with size 0.
TEST_F(WorldObject, DragCreationSizesTheWorldAndColoursItsNode) {
  ViewExp& vpt = GetCOREInterface()->GetActiveViewExp();
  struct Case {
    IPoint2 from, to;
    float size;
  };
  for (const Case& c : {Case{{320, 240}, {350, 280}, 50.0f}, Case{{100, 100}, {100, 100}, 0.0f}}) {
    // Read before the drag so that the test can reseed with the same tick count and replay the
    // draws. The comparison holds only while the clock stands still during creation.
    const DWORD clock = GetTickCount();
    const host::CreationResult r = host::CreateWithMouse(GetQVBulletObjDesc(), host::DragFrom(c.from, c.to), vpt);
    ASSERT_NE(r.node, nullptr);
    auto* world = dynamic_cast<QV_BULLET_OBJ*>(r.object);
    ASSERT_NE(world, nullptr);
    EXPECT_FLOAT_EQ(world->pblock->GetFloat(0, 0), c.size);
    // Placed at the press on the construction plane.
    const Point3 at = vpt.GetPointOnCP(c.from);
    EXPECT_EQ(r.node->GetNodeTM(0).GetTrans(), at);
    // The colour is drawn green, blue, red from the runtime's rand seeded
    // with the tick count, each 55 to 254.
    host::crt_srand(clock);
    // The order of the declarators matters: each initializer finishes before the next begins, so g
    // takes the first draw, b the second and red the third. Joining the calls in one RGB
    // expression would leave their order open.
    const int g = 55 + host::crt_rand() % 200, b = 55 + host::crt_rand() % 200, red = 55 + host::crt_rand() % 200;
    EXPECT_EQ(r.node->GetWireColor(), RGB(static_cast<BYTE>(red), static_cast<BYTE>(g), static_cast<BYTE>(b)));
    for (BYTE component : {GetRValue(r.node->GetWireColor()), GetGValue(r.node->GetWireColor()),
                           GetBValue(r.node->GetWireColor())}) {
      EXPECT_GE(component, 55);
      EXPECT_LE(component, 254);
    }
    host::PumpMessages(7);  // the next world sees another clock
  }
}

TEST_F(WorldObject, ChunksHoldTheVersionTheLengthAndTheBlobAndLoadBackWithFlagsClear) {
  QV_BULLET_OBJ* world = AddWorld();
  Change(world->world, true);
  host::MemorySave save;
  ASSERT_EQ(world->Save(&save), IO_OK);
  const std::vector<char> blob = Blob(world->world);

  host::MemoryLoad read(save.Bytes());
  std::vector<USHORT> ids;
  // Walks the raw stream without the world's own loader, so the layout is checked independently of
  // Load.
  while (read.OpenChunk() == IO_OK) {
    ids.push_back(read.CurChunkID());
    if (read.CurChunkID() == 0) {
      float version = 0;
      read.ReadValue(version);
      EXPECT_EQ(version, 2.3f);
    } else if (read.CurChunkID() == 1) {
      std::int32_t n = 0;
      read.ReadValue(n);
      EXPECT_EQ(n, static_cast<std::int32_t>(blob.size()));
    } else {
      EXPECT_EQ(read.CurChunkLength(), blob.size());
    }
    read.CloseChunk();
  }
  // The order is part of the format: a blob that comes before its length is not loaded, as the
  // damaged streams in the next test show.
  EXPECT_EQ(ids, (std::vector<USHORT>{0, 1, 2}));

  QV_BULLET_OBJ* loaded = AddWorld();
  host::MemoryLoad load(save.Bytes());
  ASSERT_EQ(loaded->Load(&load), IO_OK);
  EXPECT_EQ(loaded->world.intSettings[WorldKey::EndFrame].value, 77);
  EXPECT_FLOAT_EQ(loaded->world.floatSettings[3].value, 0.25f);
  EXPECT_EQ(loaded->world.vectorSettings[0].value, glm::vec4(1, 2, 3, 0));
  EXPECT_FALSE(loaded->world.intSettings.anyChanged());
  EXPECT_FALSE(loaded->world.floatSettings.anyChanged());
  for (const auto& [key, v] : loaded->world.vectorSettings) EXPECT_FALSE(v.changed) << key;
  // The loaded world saves to the bytes it was read from.
  host::MemorySave again;
  ASSERT_EQ(loaded->Save(&again), IO_OK);
  EXPECT_EQ(again.Bytes(), save.Bytes());
}

// Every case starts from a fresh world and must end with exactly the default blob, so a partly
// applied load would fail too. Unusable content still returns IO_OK, which lets the rest of a
// scene load; only a read that runs out of data reports IO_ERROR.
TEST_F(WorldObject, DamagedOrMissingBlobsKeepTheDefaults) {
  QV_BT_World changed;
  Change(changed, false);
  const std::vector<char> good = Blob(changed);
  const auto version = Chunk(0, 2.3f);
  const auto blob = Chunk(2, good.data(), good.size());
  const auto n = [](std::int32_t v) { return Chunk(1, v); };
  const std::int32_t size = static_cast<std::int32_t>(good.size());
  // Has the same size as the good blob, so the length chunk agrees with it and only the world's
  // own parsing can turn it down.
  std::vector<char> garbage(good.size(), '\x7f');
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    IOResult result;
  };
  // Each row spoils one thing and leaves the other chunks valid. In the last row the version chunk
  // holds two bytes where a four-byte float is read, so the read itself fails.
  const Case cases[] = {
      {"nothing", {}, IO_OK},
      {"no version", Join({n(size), blob}), IO_OK},
      {"an older version", Join({Chunk(0, 2.2f), n(size), blob}), IO_OK},
      {"a negative length", Join({version, n(-5), blob}), IO_OK},
      {"a huge length", Join({version, n(0x7fffffff), blob}), IO_OK},
      {"a length short of the chunk", Join({version, n(size - 4), blob}), IO_OK},
      {"the blob before its length", Join({version, blob, n(size)}), IO_OK},
      {"a blob the world refuses", Join({version, n(size), Chunk(2, garbage.data(), garbage.size())}), IO_OK},
      {"a version chunk cut short", Join({Chunk(0, std::uint16_t{1}), n(size), blob}), IO_ERROR},
  };
  const std::vector<char> defaults = Blob(QV_BT_World{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QV_BULLET_OBJ* world = AddWorld();
    host::MemoryLoad load(c.bytes);
    EXPECT_EQ(world->Load(&load), c.result);
    EXPECT_EQ(Blob(world->world), defaults);
  }
  // The same chunks in order load.
  QV_BULLET_OBJ* world = AddWorld();
  // Control case: the same parts, undamaged and in order, do change the world, so the defaults
  // seen above come from the damage and not from badly built chunks.
  const auto bytes = Join({version, n(size), blob});
  host::MemoryLoad load(bytes);
  EXPECT_EQ(world->Load(&load), IO_OK);
  EXPECT_EQ(Blob(world->world), good);
}

TEST_F(WorldObject, SceneFilesKeepTheWorldSettings) {
  INode* node = nullptr;
  QV_BULLET_OBJ* world = AddWorld(&node);
  Change(world->world, false);
  world->pblock->SetValue(0, 0, 12.5f);
  // Copied before the reset, since the world pointer must not be used once the scene is gone.
  const std::vector<char> blob = Blob(world->world);
  const std::vector<std::uint8_t> scene = host::SaveSceneToBytes();
  host::ResetScene();
  ASSERT_TRUE(host::LoadSceneFromBytes(scene).ok);
  std::vector<QV_BULLET_OBJ*> worlds;
  for (INode* n : host::SceneNodes())
    if (auto* w = dynamic_cast<QV_BULLET_OBJ*>(n->GetObjectRef())) worlds.push_back(w);
  // Exactly one world may come back; the checks below read only the first.
  ASSERT_EQ(worlds.size(), 1u);
  EXPECT_EQ(Blob(worlds[0]->world), blob);
  EXPECT_FLOAT_EQ(worlds[0]->pblock->GetFloat(0, 0), 12.5f);
}

// The parameter block and the gizmo controller are duplicated, not shared, so editing the copy
// leaves the source alone. The settings start again from the defaults.
TEST_F(WorldObject, CloneCopiesBlockAndGizmoButNotTheSettings) {
  QV_BULLET_OBJ* world = AddWorld();
  world->pblock->SetValue(0, 0, 33.0f);
  SetXFormPacket moved(TransMatrix(Point3(0, 0, -4)));
  world->gizmoController->SetValue(0, &moved);
  Change(world->world, true);
  auto* copy = dynamic_cast<QV_BULLET_OBJ*>(CloneRefHierarchy(world));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy->pblock, world->pblock);
  EXPECT_NE(copy->gizmoController, world->gizmoController);
  EXPECT_FLOAT_EQ(copy->pblock->GetFloat(0, 0), 33.0f);
  EXPECT_EQ(GizmoValue(copy).GetTrans(), Point3(0, 0, -4));
  EXPECT_EQ(Blob(copy->world), Blob(QV_BT_World{}));
  // The api pointer has to name the copy itself; one carried over from the source would send the
  // copy's calls to the other object.
  EXPECT_EQ(copy->world.api, static_cast<QV_BT_World_API_Interface*>(copy));
  // No node holds the clone, so the test deletes it.
  copy->DeleteThis();
}

TEST_F(WorldObject, GravitySubObjectMovesItsGizmoAndIgnoresRotation) {
  INode* node = nullptr;
  QV_BULLET_OBJ* world = AddWorld(&node);
  EXPECT_EQ(world->NumSubObjTypes(), 1);
  ASSERT_NE(world->GetSubObjType(0), nullptr);
  EXPECT_STREQ(world->GetSubObjType(0)->GetName(), L"Gravity");
  EXPECT_EQ(world->GetSubObjType(1), nullptr);

  host::SetEditedObject(world);
  // Sub-object levels count from 1, with 0 for the object itself, while GetSubObjType counts from
  // 0: level 1 here is type 0 above.
  GetCOREInterface()->SetSubObjectLevel(1);
  ASSERT_NE(GetCOREInterface()->GetCommandMode(), nullptr);
  EXPECT_EQ(GetCOREInterface()->GetCommandMode()->Class(), MOVE_COMMAND);
  // A drag in the top view moves the gizmo on the ground plane.
  ASSERT_TRUE(host::DragInViewport({IPoint2(320, 240), IPoint2(330, 240)}));
  // Ten pixels to the right become ten units along X in this view.
  EXPECT_EQ(GizmoValue(world).GetTrans(), Point3(10, 0, 0));
  EXPECT_EQ(theHold.UndoName(), MSTR(L"Move"));

  XFormModes modes;
  // Fetches the command modes directly so that rotate and scale can be activated without the
  // toolbar. The select mode stays null.
  world->ActivateSubobjSel(1, modes);
  ASSERT_NE(modes.rotate, nullptr);
  EXPECT_EQ(modes.select, nullptr);
  GetCOREInterface()->SetCommandMode(modes.rotate);
  host::DragInViewport({IPoint2(320, 240), IPoint2(360, 240)});
  GetCOREInterface()->SetCommandMode(modes.uscale);
  host::DragInViewport({IPoint2(320, 240), IPoint2(320, 200)});
  const Matrix3 after = GizmoValue(world);
  // The transform is still the pure translation left by the move, so neither drag added a rotation
  // or a scale.
  EXPECT_TRUE(after.Equals(TransMatrix(Point3(10, 0, 0)), 1e-6f));

  // Centres and transforms are the gizmo's through the node.
  Matrix3 placed(1);
  placed.SetTrans(Point3(0, 0, 5));
  node->SetNodeTM(0, placed);
  // The gizmo's offset (10, 0, 0) is carried through the node's (0, 0, 5), giving (10, 0, 5).
  EXPECT_EQ(world->GetGizmoTM(0, node, nullptr).GetTrans(), Point3(10, 0, 5));
  host::SetEditedObject(nullptr);
}

TEST_F(WorldObject, IconAtSizeTenFillsItsBoxAndCollapsesAtZero) {
  QV_BULLET_OBJ* world = AddWorld();
  world->pblock->SetValue(0, 0, 10.0f);
  world->BuildIcon();
  // A reference, so after the second BuildIcon below it shows the rebuilt mesh.
  const Mesh& m = world->iconMesh;
  // Vertices 0 to 42 are the arrow, 43 to 117 the emblem and 118 to 125 the two ground squares: 43
  // + 75 + 8 = 126. Code that moves or scales one part relies on these ranges.
  ASSERT_EQ(m.getNumVerts(), 126);
  ASSERT_EQ(m.getNumFaces(), 161);
  for (int f = 0; f < m.getNumFaces(); ++f) {
    EXPECT_EQ(m.faces[f].getSmGroup(), 2u) << f;
    for (int k = 0; k < 3; ++k) EXPECT_LT(m.faces[f].v[k], 126u) << f;
  }
  const Box3 box = m.getBoundingBox();
  EXPECT_EQ(box.pmin, Point3(-9.4593f, -19.363f, -16.412f));
  EXPECT_EQ(box.pmax, Point3(9.7325f, 9.6119f, 9.51982f));
  EXPECT_EQ(m.getVert(0), Point3(1.9378f, 0.198357f, 9.51974f));
  EXPECT_EQ(m.getVert(118), Point3(-7.9575f, -8.0781f, -16.412f));
  EXPECT_EQ(m.getVert(125), Point3(9.7325f, 9.6119f, -16.412f));
  // The ground squares are two triangles each, outlines shown, diagonals not.
  const DWORD squares[4][3] = {{118, 119, 121}, {121, 120, 118}, {122, 123, 125}, {125, 124, 122}};
  for (int s = 0; s < 4; ++s) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.faces[157 + s].v[k], squares[s][k]);
    // Edge 2 runs from the third vertex back to the first. In faces 157 and 158 that is 121 to 118
    // and 118 to 121, the diagonal both triangles share.
    EXPECT_EQ(m.faces[157 + s].getEdgeVis(2), 0);
  }
  // The emblem lies flat.
  for (int v = 43; v < 118; ++v) EXPECT_EQ(m.getVert(v).z, 0.0f) << v;
  Box3 local;
  // Gets neither node nor viewport, so the box must come from the object alone.
  world->GetLocalBoundBox(0, nullptr, nullptr, local);
  EXPECT_EQ(local.pmin, box.pmin);

  world->pblock->SetValue(0, 0, 0.0f);
  SetXFormPacket moved(TransMatrix(Point3(3, 4, 5)));
  world->gizmoController->SetValue(0, &moved);
  world->BuildIcon();
  // At size 0 each part shrinks to a point: the arrow to the gizmo's position, the rest to the
  // object's origin. The gizmo's offset is therefore not multiplied by the size.
  for (int v = 0; v < 126; ++v) EXPECT_EQ(m.getVert(v), v < 43 ? Point3(3, 4, 5) : Point3(0, 0, 0)) << v;
}

TEST_F(WorldObject, ArrowFollowsTheGizmoTheEmblemAndGroundStay) {
  QV_BULLET_OBJ* world = AddWorld();
  world->pblock->SetValue(0, 0, 20.0f);
  world->BuildIcon();
  // A copy, because the next BuildIcon overwrites iconMesh.
  const Mesh before = world->iconMesh;
  SetXFormPacket moved(TransMatrix(Point3(0, 0, -2)));
  world->gizmoController->SetValue(0, &moved);
  world->BuildIcon();
  for (int v = 0; v < 126; ++v) {
    // The shift is the gizmo's own -2 although the size is 20, so moving the gizmo by a distance
    // moves the arrow by just that distance.
    const Point3 shift = v < 43 ? Point3(0, 0, -2) : Point3(0, 0, 0);
    EXPECT_EQ(world->iconMesh.getVert(v), before.getVert(v) + shift) << v;
  }
  // Twice the size, twice the coordinates.
  EXPECT_EQ(before.getVert(118), Point3(-7.9575f, -8.0781f, -16.412f) * 2.0f);
}

TEST_F(WorldObject, DisplayDrawsSelectedFrozenAndPlainInTheirColours) {
  INode* node = nullptr;
  QV_BULLET_OBJ* world = AddWorld(&node);
  world->pblock->SetValue(0, 0, 10.0f);
  node->SetWireColor(RGB(255, 0, 0));
  ViewExp vpt;
  GraphicsWindow* gw = vpt.getGW();
  const Point3 hostColour(0.25f, 0.5f, 0.75f);
  // Sets a known line colour before each draw, so a Display that chooses no colour of its own is
  // recognised by hostColour coming back. Exactly one wireframe mesh with all 161 faces may be
  // recorded.
  auto drawn = [&] {
    gw->ClearRecorded();
    gw->setColor(LINE_COLOR, hostColour);
    world->Display(0, node, &vpt, 0);
    EXPECT_EQ(gw->Recorded().size(), 1u);
    EXPECT_EQ(gw->Recorded().at(0).kind, host::GwPrimitive::kMesh);
    EXPECT_EQ(gw->Recorded().at(0).faces, 161);
    EXPECT_EQ(gw->Recorded().at(0).rndLimits, GW_WIREFRAME | GW_EDGES_ONLY);
    return gw->Recorded().at(0).color;
  };
  EXPECT_EQ(drawn(), Point3(1, 0, 0));
  GetCOREInterface()->SelectNode(node);
  EXPECT_EQ(drawn(), GetUIColor(COLOR_SELECTION));
  // The selection is cleared first so that the frozen state alone decides the next colour.
  GetCOREInterface()->ClearNodeSelection();
  node->Freeze(true);
  EXPECT_EQ(drawn(), hostColour);
  // A closed viewport draws nothing.
  vpt.SetAlive(false);
  EXPECT_EQ(world->Display(0, node, &vpt, 0), 0);
}

}  // namespace
