// The connectivity object: its life in the set of connectivity objects, its
// settings keys, its scene chunks, creation, icon, unyielding boxes, display
// of the connections and its pick modes.
#include <cmath>

#include "connectivity_object/connectivity_pick.h"
#include "host/create_mode.h"
#include "host/graphics_window.h"
#include "host/hold.h"
#include "host/scene_io.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "panel/rigid_classdesc.h"
#include "panel/rigid_param_ids.h"
#include "scene/connectivity_chunks.h"
#include "support/host_fixtures.h"
#include "world_fixture.h"

namespace {

using Quarvex::QV_BT_ConnectionSnapshot;

// Fixture for the object's tests, on top of a world scene. Objects made without a node are freed
// by the test with DeleteThis; those made through AddConnectivity hang on a node in the scene and
// are not.
class Connectivity : public WorldScene {
 protected:
  static QV_CONNECTIVITY_OBJ* NewConnectivity() {
    // Create hands out an untyped pointer, taken here as the Animatable base. Casting it straight
    // to the derived class could give a wrong address, so the cast goes through the base.
    return static_cast<QV_CONNECTIVITY_OBJ*>(static_cast<Animatable*>(GetQVConnectivityObjDesc()->Create(FALSE)));
  }
  static QV_CONNECTIVITY_OBJ* AddConnectivity(INode** node = nullptr) {
    QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
    INode* n = GetCOREInterface()->CreateObjectNode(obj);
    if (node) *node = n;
    return obj;
  }
  // Empties the list first, so a second call replaces the nodes of the first.
  static void ListIn(QV_CONNECTIVITY_OBJ* obj, ParamID list, const std::vector<INode*>& nodes) {
    obj->pblock->SetCount(list, 0);
    obj->pblock->Append(list, static_cast<int>(nodes.size()), nodes.data());
  }
  // A snapshot of n connections (i, 0, 0)-(i + 1, 0, 0) and their centres,
  // connection i coloured (i, 0.5, 1 - i).
  static QV_BT_ConnectionSnapshot Snapshot(int n, float z = 0.0f) {
    QV_BT_ConnectionSnapshot s;
    for (int i = 0; i < n; ++i) {
      const float x = static_cast<float>(i);
      // Connection 2 gets the colour (2, 0.5, -1), outside 0 to 1, so a clamp on the way to the
      // window would show.
      s.connections.push_back({glm::vec4(x, 0, z, 0), glm::vec4(x + 1, 0, z, 0), glm::vec4(x, 0.5f, 1 - x, 0)});
      s.centers.push_back({glm::vec4(x, 0, z, 0), glm::vec4(1, 0, 0, 0)});
    }
    return s;
  }
  // Keeps the order of drawing. The window goes on adding to its record, so a test that displays
  // twice calls ClearRecorded in between.
  static std::vector<host::GwPrimitive> Drawn(const GraphicsWindow& gw, host::GwPrimitive::Kind kind) {
    std::vector<host::GwPrimitive> out;
    for (const host::GwPrimitive& p : gw.Recorded())
      if (p.kind == kind) out.push_back(p);
    return out;
  }

  ViewExp view;
};

// ---------------------------------------------------------------- lifecycle

TEST_F(Connectivity, ADeletedObjectLeavesTheSetAndIsNoLongerFound) {
  QV_RIGID_MOD* mod = nullptr;
  INode* box = AddRigidBox(&mod);
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  EXPECT_EQ(connectivityObjects.count(obj), 1u);
  ListIn(obj, kConnNodesList, {box});
  // The modifier finds the object through the object's node list, so the listing has to come
  // first.
  EXPECT_EQ(mod->findConnectivity(), obj);
  GetCOREInterface()->DeleteNode(node);
  EXPECT_EQ(mod->findConnectivity(), nullptr);

  QV_CONNECTIVITY_OBJ* loose = NewConnectivity();
  EXPECT_EQ(connectivityObjects.count(loose), 1u);
  // An object without a node is in the set from its creation, and this call takes it out. After it
  // the pointer serves as a key and is not followed.
  loose->DeleteThis();
  EXPECT_EQ(connectivityObjects.count(loose), 0u);
}

TEST_F(Connectivity, ANewObjectHasAnEmptyRecord) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  ASSERT_NE(obj->connectivity, nullptr);
  EXPECT_TRUE(obj->connectivity->snapshots.empty());
  // The settings stay empty until SyncSettings fills them.
  EXPECT_TRUE(obj->connectivity->intSettings.empty());
  EXPECT_EQ(obj->connectivity->totalConnections, -1);
  EXPECT_EQ(obj->statistics, (std::array<float, 6>{}));
  EXPECT_EQ(obj->GetSubObjType(-1), nullptr);
  EXPECT_EQ(obj->GetSubObjType(1), nullptr);
  ASSERT_NE(obj->GetSubObjType(0), nullptr);
  EXPECT_STREQ(obj->GetSubObjType(0)->GetName(), L"Gizmo");
  obj->DeleteThis();
}

// ---------------------------------------------------------------- settings

struct SettingCase {
  ParamID param;
  bool isFloatParam;
  float value;
  int key;
  bool floatKey;
};

TEST_F(Connectivity, SyncSettingsFillsEachKeyFromItsParameter) {
  // Parameters that share a name are told apart by id.
  const SettingCase cases[] = {
      {kConnInactiveByBias, false, 150, 16, true}, {kConnKinematicByBias, false, 40, 22, true},
      {kConnVariation, false, 30, 11, true},       {kConnInactiveByGeometry, false, 1, 15, false},
      {kConnKinematicByGeometry, false, 0, 21, false}, {kConnActivatable, false, 1, 23, false},
      {kConnInvert, false, 1, 24, false},          {kConnConnectivityType, false, 0, 0, false},
      {kConnMinArea, true, 2.5f, 1, true},         {kConnSolidity, true, 7.0f, 26, true},
      {kConnByFrame, false, -12, 18, false},       {kConnCollapseSeed, false, 9, 10, false},
  };
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  // Starts at 1, so that the 0 from the table is a change whatever the default.
  obj->pblock->SetValue(kConnKinematicByGeometry, 0, 1);
  for (const SettingCase& c : cases) {
    // The parameter's type picks the overload of SetValue. It may differ from the type of the key:
    // a bias of 150 is set as an integer and ends up as a float under key 16.
    if (c.isFloatParam)
      obj->pblock->SetValue(c.param, 0, c.value);
    else
      obj->pblock->SetValue(c.param, 0, static_cast<int>(c.value));
  }
  obj->SyncSettings();
  EXPECT_EQ(obj->connectivity->intSettings.size() + obj->connectivity->floatSettings.size(), 27u);
  for (const SettingCase& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.floatKey) {
      EXPECT_EQ(obj->connectivity->floatSettings[c.key].value, c.value);
      // A float key must not turn up among the integer settings as well, so a value stored in both
      // would fail here.
      EXPECT_EQ(obj->connectivity->intSettings.count(c.key), 0u);
    } else {
      EXPECT_EQ(obj->connectivity->intSettings[c.key].value, static_cast<int>(c.value));
    }
  }
  // A second call without a change leaves the flags as the search left them.
  obj->connectivity->intSettings.setAllChanged(false);
  obj->connectivity->floatSettings.setAllChanged(false);
  obj->SyncSettings();
  EXPECT_FALSE(obj->connectivity->intSettings.anyChanged());
  EXPECT_FALSE(obj->connectivity->floatSettings.anyChanged());
  // This parameter feeds key 2, so that flag has to rise while key 1, the minimum area, stays as
  // it was.
  obj->pblock->SetValue(kConnMinSize, 0, 3.0f);
  obj->SyncSettings();
  EXPECT_TRUE(obj->connectivity->floatSettings[2].changed);
  EXPECT_FALSE(obj->connectivity->floatSettings[1].changed);
  obj->DeleteThis();
}

TEST_F(Connectivity, StatisticsReachTheCountParameters) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  // The last two of the six figures, 120 and 45, go to integer parameters as total and remaining
  // connections; the array itself is kept in statistics.
  obj->setStatistics({0.5f, 2.0f, 0.25f, 4.0f, 120.0f, 45.0f});
  EXPECT_EQ(obj->pblock->GetInt(kConnConnectsTotal, 0), 120);
  EXPECT_EQ(obj->pblock->GetInt(kConnConnectsRemain, 0), 45);
  EXPECT_EQ(obj->statistics[1], 2.0f);
  obj->DeleteThis();
}

// ---------------------------------------------------------------- scene chunks

// The object's chunks inside one container, as the scene file holds them.
std::vector<std::uint8_t> SavedChunks(QV_CONNECTIVITY_OBJ* obj) {
  host::MemorySave save;
  save.BeginChunk(0x2000);
  EXPECT_EQ(obj->Save(&save), IO_OK);
  save.EndChunk();
  return save.Bytes();
}

IOResult LoadChunks(QV_CONNECTIVITY_OBJ* obj, const std::vector<std::uint8_t>& bytes) {
  host::MemoryLoad load(bytes);
  // Load expects the reader to stand inside the container that SavedChunks opened, so that one is
  // entered first.
  EXPECT_EQ(load.OpenChunk(), IO_OK);
  return obj->Load(&load);
}

TEST_F(Connectivity, ANewObjectSavesAZeroCountStreamOfFourBytes) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  const std::vector<std::uint8_t> bytes = SavedChunks(obj);
  host::MemoryLoad load(bytes);
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  // The first OpenChunk entered the container; this one enters chunk 0, which holds the length of
  // the stream. Chunk 1 holds the stream itself, here just its snapshot count.
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.CurChunkID(), 0);
  std::int32_t length = 0;
  EXPECT_EQ(load.ReadValue(length), IO_OK);
  EXPECT_EQ(length, 4);
  load.CloseChunk();
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  EXPECT_EQ(load.CurChunkID(), 1);
  EXPECT_EQ(load.CurChunkLength(), 4u);
  std::int32_t count = -1;
  EXPECT_EQ(load.ReadValue(count), IO_OK);
  EXPECT_EQ(count, 0);
  // Gives the load something to clear: a stream of no snapshots replaces what the object held.
  obj->connectivity->snapshots[3] = Snapshot(1);
  EXPECT_EQ(LoadChunks(obj, bytes), IO_OK);
  EXPECT_TRUE(obj->connectivity->snapshots.empty());
  obj->DeleteThis();
}

TEST_F(Connectivity, TwoSnapshotsRoundTripAndACloneHasNone) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  obj->connectivity->snapshots[0] = Snapshot(2);
  obj->connectivity->snapshots[10] = Snapshot(1, 5.0f);
  QV_CONNECTIVITY_OBJ* back = NewConnectivity();
  EXPECT_EQ(LoadChunks(back, SavedChunks(obj)), IO_OK);
  ASSERT_EQ(back->connectivity->snapshots.size(), 2u);
  std::vector<char> a, b;
  // Comparing the written streams covers frames, points and colours at once.
  obj->connectivity->writeStream(a);
  back->connectivity->writeStream(b);
  EXPECT_EQ(a, b);
  EXPECT_EQ(back->connectivity->snapshots.at(10).connections.at(0).a.z, 5.0f);

  auto* clone = static_cast<QV_CONNECTIVITY_OBJ*>(CloneRefHierarchy(obj));
  EXPECT_TRUE(clone->connectivity->snapshots.empty());
  // The clone gets a parameter block of its own but starts without snapshots, which are not
  // copied.
  EXPECT_NE(clone->pblock, obj->pblock);
  clone->DeleteThis();
  back->DeleteThis();
  obj->DeleteThis();
}

TEST_F(Connectivity, AChunkShorterThanItsLengthKeepsTheWholeSnapshotsAndSaysSo) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  obj->connectivity->snapshots[0] = Snapshot(2);
  obj->connectivity->snapshots[10] = Snapshot(3);
  std::vector<char> stream;
  obj->connectivity->writeStream(stream);
  // L claims the whole stream; the chunk stops inside the second snapshot.
  host::MemorySave save;
  save.BeginChunk(0x2000);
  const std::int32_t length = static_cast<std::int32_t>(stream.size());
  save.BeginChunk(0);
  save.WriteValue(length);
  save.EndChunk();
  save.BeginChunk(1);
  ULONG written = 0;
  // The stream takes 4 + 132 + 192 = 328 bytes. Without the last 30 it ends at 298, inside the
  // second snapshot, which runs from 136 to 328.
  save.Write(stream.data(), static_cast<ULONG>(stream.size() - 30), &written);
  save.EndChunk();
  save.BeginChunk(9);  // a chunk of no interest follows
  save.WriteValue(length);
  save.EndChunk();
  save.EndChunk();

  Quarvex::QV_BT_Connectivity record;
  host::MemoryLoad load(save.Bytes());
  ASSERT_EQ(load.OpenChunk(), IO_OK);
  // Called directly, not through the object's Load, because this result keeps two answers apart:
  // the chunk reads went well, yet the stream was cut short.
  const Quarvex::ConnectivityChunksRead read = Quarvex::LoadConnectivityChunks(load, record);
  EXPECT_EQ(read.io, IO_OK);
  EXPECT_EQ(read.stream, Quarvex::StreamReadResult::Truncated);
  ASSERT_EQ(record.snapshots.size(), 1u);
  EXPECT_EQ(record.snapshots.count(0), 1u);
  obj->DeleteThis();
}

TEST_F(Connectivity, AFailedReadKeepsTheSnapshotsAsTheyWere) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  obj->connectivity->snapshots[4] = Snapshot(2);
  host::MemorySave save;
  save.BeginChunk(0x2000);
  save.BeginChunk(0);
  const std::uint16_t half = 4;  // two of the length's four bytes
  save.WriteValue(half);
  save.EndChunk();
  save.EndChunk();
  EXPECT_NE(LoadChunks(obj, save.Bytes()), IO_OK);
  // The length could not be read, so the snapshots have to stay untouched: a load may replace them
  // only once it has its data.
  ASSERT_EQ(obj->connectivity->snapshots.size(), 1u);
  EXPECT_EQ(obj->connectivity->snapshots.at(4).connections.size(), 2u);
  obj->DeleteThis();
}

// ---------------------------------------------------------------- creation

TEST_F(Connectivity, ClickAndDragPlaceTheIconWithABlackWire) {
  struct CreateCase {
    std::vector<host::MouseEvent> events;
    float size;
  };
  const IPoint2 centre = view.MapWorldToScreen(Point3(0, 0, 0));
  // A click without a drag leaves the size at 0, while a drag of 30 pixels gives 30, one unit a
  // pixel in this view.
  const CreateCase cases[] = {{host::ClickAt(centre), 0.0f},
                              {host::DragFrom(centre, {centre.x + 30, centre.y}), 30.0f}};
  for (const CreateCase& c : cases) {
    const host::CreationResult r = host::CreateWithMouse(GetQVConnectivityObjDesc(), c.events, view);
    ASSERT_NE(r.node, nullptr);
    auto* obj = static_cast<QV_CONNECTIVITY_OBJ*>(r.object);
    EXPECT_NEAR(obj->pblock->GetFloat(kConnSize, 0), c.size, 1e-4f);
    EXPECT_EQ(r.node->GetWireColor(), RGB(0, 0, 0));
  }
}

// ---------------------------------------------------------------- icon

TEST_F(Connectivity, IconRowsFollowSizeAndTheEmblemTheGizmo) {
  QV_CONNECTIVITY_OBJ* obj = NewConnectivity();
  obj->pblock->SetValue(kConnSize, 0, 10.0f);
  obj->BuildIconMesh();
  // A reference to the member, so it shows the rebuilt mesh after the second BuildIconMesh.
  const Mesh& icon = obj->iconMesh;
  ASSERT_EQ(icon.getNumVerts(), 127);
  ASSERT_EQ(icon.getNumFaces(), 163);
  EXPECT_EQ(icon.getVert(79), Point3(-9.45933f, -9.57996f, 0.0f));
  const Box3 box = obj->GetIconBox();
  EXPECT_NEAR(box.pmin.x, -9.45933f, 1e-5f);
  EXPECT_NEAR(box.pmax.x, 9.73250f, 1e-5f);
  EXPECT_NEAR(box.pmin.y, -19.3627f, 1e-5f);
  EXPECT_NEAR(box.pmax.y, 9.61187f, 1e-5f);
  EXPECT_NEAR(box.pmin.z, -0.6f, 1e-6f);
  EXPECT_NEAR(box.pmax.z, 0.6f, 1e-6f);
  // The lettering is filled but never drawn in wireframe.
  for (int f = 0; f < 75; ++f)
    for (int e = 0; e < 3; ++e) EXPECT_EQ(icon.faces[f].getEdgeVis(e), 0) << f;

  obj->pblock->SetValue(kConnSize, 0, 20.0f);
  SetXFormPacket moved(TransMatrix(Point3(100, 200, 300)));
  obj->gizmoControl->SetValue(0, &moved);
  obj->BuildIconMesh();
  const auto near = [](const Point3& a, const Point3& b) { return Length(a - b) < 1e-3f; };
  // The size doubles from 10 to 20, and with it the icon's half height from 0.6 to 1.2, so these
  // emblem vertices lie at 300 - 1.2 and 300 + 1.2. Vertex 79 doubles as well but does not follow
  // the gizmo.
  EXPECT_PRED2(near, icon.getVert(83), Point3(105.68236f, 190.57986f, 298.8f));
  EXPECT_PRED2(near, icon.getVert(105), Point3(105.68236f, 190.57986f, 301.2f));
  EXPECT_PRED2(near, icon.getVert(79), Point3(-18.91866f, -19.15992f, 0.0f));
  obj->DeleteThis();
}

// ---------------------------------------------------------------- unyielding boxes

TEST_F(Connectivity, TheGizmoBoxComesFirstThenTheUnyieldingListInOrder) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  // The gizmo's cube reaches 10 either way and follows the node, so in world space it spans x 40
  // to 60.
  node->SetNodeTM(0, TransMatrix(Point3(50, 0, 0)));
  INode* far = AddMeshNode(qvtest::MakeHostBox(Point3(10, 10, 10), Point3(12, 13, 14)));
  INode* near = AddMeshNode(qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
  ListIn(obj, kConnUnyNodesList, {far, near});
  std::vector<Quarvex::QV_BT_Box> boxes = obj->GetUnyieldingBoxes();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].min, glm::vec4(40, -10, -10, 0));
  EXPECT_EQ(boxes[0].max, glm::vec4(60, 10, 10, 0));
  EXPECT_EQ(boxes[1].min, glm::vec4(10, 10, 10, 0));
  EXPECT_EQ(boxes[1].max, glm::vec4(12, 13, 14, 0));
  EXPECT_EQ(boxes[2].max, glm::vec4(1, 1, 1, 0));

  // A gizmo turned 45 degrees about Z: the world-axis box around the turned cube.
  Matrix3 turn;
  turn.SetRotateZ(3.14159265f / 4.0f);
  SetXFormPacket turned(turn);
  obj->gizmoControl->SetValue(0, &turned);
  boxes = obj->GetUnyieldingBoxes();
  // A square of side 20 turned by 45 degrees is as wide as its diagonal, about 28.28; the height
  // in z is unchanged.
  EXPECT_NEAR(boxes[0].max.x - boxes[0].min.x, 20.0f * std::sqrt(2.0f), 1e-3f);
  EXPECT_NEAR(boxes[0].max.z - boxes[0].min.z, 20.0f, 1e-3f);

  // Without its node the object gives the list's boxes only; deleted entries are skipped.
  QV_CONNECTIVITY_OBJ* loose = NewConnectivity();
  ListIn(loose, kConnUnyNodesList, {far, near});
  // Deleting the node leaves an empty entry in the list, so the box that remains is that of near,
  // the second entry.
  GetCOREInterface()->DeleteNode(far);
  boxes = loose->GetUnyieldingBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].min, glm::vec4(-1, -1, -1, 0));
  loose->DeleteThis();
}

// ---------------------------------------------------------------- display

TEST_F(Connectivity, EachConnectionIsOnePolylineInItsColourAndEachCentreAMarker) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  obj->connectivity->snapshots[0] = Snapshot(3);
  GraphicsWindow& gw = *view.getGW();
  obj->Display(0, node, &view, 0);
  const std::vector<host::GwPrimitive> lines = Drawn(gw, host::GwPrimitive::kPolyline);
  ASSERT_EQ(lines.size(), 3u);
  const std::vector<host::GwPrimitive> markers = Drawn(gw, host::GwPrimitive::kMarker);
  ASSERT_EQ(markers.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const float x = static_cast<float>(i);
    EXPECT_EQ(lines[i].color, Point3(x, 0.5f, 1.0f - x));
    EXPECT_EQ(lines[i].WorldPoints(), (std::vector<Point3>{Point3(x, 0.0f, 0.0f), Point3(x + 1, 0.0f, 0.0f)}));
    // One open line of two points in a single colour: no closing segment and no colours per point.
    EXPECT_FALSE(lines[i].closed);
    EXPECT_TRUE(lines[i].colors.empty());
    EXPECT_EQ(markers[i].marker, 23);
    EXPECT_EQ(markers[i].color, Point3(1, 0, 0));
  }
  EXPECT_EQ(Drawn(gw, host::GwPrimitive::kMesh).size(), 1u);  // the icon; the gizmo only at its level

  // Selected, the icon takes the selection colour; the connections keep theirs.
  GetCOREInterface()->SelectNode(node, 1);
  gw.ClearRecorded();
  obj->Display(0, node, &view, 0);
  EXPECT_EQ(Drawn(gw, host::GwPrimitive::kMesh).at(0).color, GetUIColor(COLOR_SELECTION));
  EXPECT_EQ(Drawn(gw, host::GwPrimitive::kPolyline).at(2).color, Point3(2.0f, 0.5f, -1.0f));
  // A closed viewport draws nothing.
  ViewExp closed;
  closed.SetAlive(false);
  EXPECT_EQ(obj->Display(0, node, &closed, 0), 0);
}

TEST_F(Connectivity, ConnectionsStayWhereTheyAreWhateverTheNodesTransform) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  Matrix3 tm = ScaleMatrix(Point3(2, 2, 2));
  tm.SetRotateZ(1.0f);
  tm.SetTrans(Point3(30, -20, 5));
  node->SetNodeTM(0, tm);
  obj->connectivity->snapshots[0] = Snapshot(1, 3.0f);
  obj->Display(0, node, &view, 0);
  const std::vector<host::GwPrimitive> lines = Drawn(*view.getGW(), host::GwPrimitive::kPolyline);
  ASSERT_EQ(lines.size(), 1u);
  // The points are compared in world space, where the node's transform must have no effect on what
  // is drawn.
  const std::vector<Point3> world = lines[0].WorldPoints();
  EXPECT_LT(Length(world[0] - Point3(0, 0, 3)), 1e-4f);
  EXPECT_LT(Length(world[1] - Point3(1, 0, 3)), 1e-4f);

  // The local box holds the preview seen from the node.
  Box3 local;
  obj->GetLocalBoundBox(0, node, &view, local);
  // Takes the world points into the node's space, where the local box is given.
  const Matrix3 toLocal = Inverse(node->GetObjectTM(0));
  EXPECT_TRUE(local.Contains(Point3(0.0f, 0.0f, 3.0f) * toLocal));
  EXPECT_TRUE(local.Contains(Point3(1.0f, 0.0f, 3.0f) * toLocal));
}

TEST_F(Connectivity, ThePreviewBoxOutlivesTheSwitchesAndEmptySnapshots) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  Box3 box;
  obj->GetWorldBoundBox(0, node, &view, box);
  obj->BuildIconMesh();
  EXPECT_EQ(box, obj->GetIconBox() * node->GetObjectTM(0));  // a new object: the icon's box alone

  obj->connectivity->snapshots[0] = Snapshot(1, 40.0f);
  obj->connectivity->snapshots[10] = Snapshot(0);
  obj->Display(0, node, &view, 0);
  obj->pblock->SetValue(kConnShowConnections, 0, 0);
  obj->pblock->SetValue(kConnShowCenters, 0, 0);
  // Frame 20 lies past the last snapshot, so the lookup falls back to the empty one of frame 10.
  // With both switches off as well, no line is drawn, yet the box still has to hold the points of
  // frame 0 at z = 40.
  GetCOREInterface()->SetTime(20 * GetTicksPerFrame(), FALSE);
  view.getGW()->ClearRecorded();
  obj->Display(20 * GetTicksPerFrame(), node, &view, 0);
  EXPECT_TRUE(Drawn(*view.getGW(), host::GwPrimitive::kPolyline).empty());
  obj->GetWorldBoundBox(0, node, &view, box);
  EXPECT_TRUE(box.Contains(Point3(0, 0, 40)));
  EXPECT_TRUE(box.Contains(Point3(1, 0, 40)));
}

TEST_F(Connectivity, AFrameShowsTheFirstSnapshotNotBelowIt) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  obj->connectivity->snapshots[0] = Snapshot(1);
  obj->connectivity->snapshots[10] = Snapshot(2);
  struct FrameCase {
    int frame;
    std::size_t lines;
  };
  // Frame 5 goes on to the snapshot of frame 10 with its two lines, and frame 30 falls back to the
  // same one as the last.
  for (const FrameCase c : {FrameCase{0, 1}, FrameCase{5, 2}, FrameCase{10, 2}, FrameCase{30, 2}}) {
    GetCOREInterface()->SetTime(c.frame * GetTicksPerFrame(), FALSE);
    view.getGW()->ClearRecorded();
    obj->Display(c.frame * GetTicksPerFrame(), node, &view, 0);
    EXPECT_EQ(Drawn(*view.getGW(), host::GwPrimitive::kPolyline).size(), c.lines) << c.frame;
  }
}

TEST_F(Connectivity, OnlyTheIconIsHit) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  obj->pblock->SetValue(kConnSize, 0, 10.0f);
  obj->connectivity->snapshots[0] = Snapshot(1);
  // Moves the line to x 100 to 150 at y = 100, far from the icon, so that a hit there could come
  // from the line alone.
  obj->connectivity->snapshots[0].connections[0].a = glm::vec4(100, 100, 0, 0);
  obj->connectivity->snapshots[0].connections[0].b = glm::vec4(150, 100, 0, 0);
  XFormModes modes;
  // At the gizmo level the cube is shown too, so the miss on it below is not for want of the cube.
  obj->ActivateSubobjSel(1, modes);
  // The gizmo away from the plate: only its emblem stays part of the icon.
  SetXFormPacket away(TransMatrix(Point3(-60.0f, 0.0f, 0.0f)));
  obj->gizmoControl->SetValue(0, &away);
  // 9.7325 is the right edge of the icon at size 10.
  IPoint2 onPlate = view.MapWorldToScreen(Point3(9.73250f, 0.0f, 0.0f));
  IPoint2 onLine = view.MapWorldToScreen(Point3(120.0f, 100.0f, 0.0f));
  // The shifted cube spans x -70 to -50, so this point is on its border, away from the icon.
  IPoint2 onGizmo = view.MapWorldToScreen(Point3(-70.0f, 10.0f, 0.0f));
  EXPECT_TRUE(obj->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onPlate, &view));
  EXPECT_FALSE(obj->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onLine, &view));
  EXPECT_FALSE(obj->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onGizmo, &view));
  ViewExp closed;
  closed.SetAlive(false);
  EXPECT_FALSE(obj->HitTest(0, node, HITTYPE_POINT, TRUE, 0, &onPlate, &closed));
  obj->ActivateSubobjSel(0, modes);
}

TEST_F(Connectivity, TheGizmoLevelDrawsTheRedCubeThatMoveShifts) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  node->SetWireColor(RGB(0, 0, 255));
  XFormModes modes;
  obj->ActivateSubobjSel(1, modes);
  Matrix3 partm = node->GetObjectTM(0), axis;
  Point3 by(10, 0, 0);
  // Shifts the cube in x from -10 to 10 over to 0 to 20. Both the mesh drawn and the unyielding
  // box below have to follow.
  obj->Move(0, partm, axis, by);
  obj->Display(0, node, &view, 0);
  const std::vector<host::GwPrimitive> meshes = Drawn(*view.getGW(), host::GwPrimitive::kMesh);
  ASSERT_EQ(meshes.size(), 2u);
  EXPECT_EQ(meshes[0].color, Point3(0, 0, 1));
  EXPECT_EQ(meshes[1].color, Point3(1, 0, 0));
  EXPECT_EQ(obj->gizmoMesh.getBoundingBox().pmin, Point3(0, -10, -10));
  EXPECT_EQ(obj->GetUnyieldingBoxes().at(0).min, glm::vec4(0, -10, -10, 0));
  obj->ActivateSubobjSel(0, modes);
}

// ---------------------------------------------------------------- pick modes

TEST_F(Connectivity, PickModesTakeTheirNodesOnceAndARightClickPopsTheButton) {
  INode* node = nullptr;
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity(&node);
  // Sets the icon aside so that it does not lie under the two click points.
  node->SetNodeTM(0, TransMatrix(Point3(200, 200, 0)));
  INode* plain = AddMeshNode(qvtest::MakeHostBox(Point3(-5, -5, -5), Point3(5, 5, 5)));
  INode* rigid = AddRigidBox();
  rigid->SetNodeTM(0, TransMatrix(Point3(-100, 0, 0)));
  Interface* ip = GetCOREInterface();
  const IPoint2 atPlain = ip->GetActiveViewExp().MapWorldToScreen(Point3(0, 0, 5));
  const IPoint2 atRigid = ip->GetActiveViewExp().MapWorldToScreen(Point3(-100, 0, 3));

  QV_CNN_ObjPick& rigids = RigidsPickMode();
  // The mode fills the lists of the object it is pointed at, so this has to be set before the mode
  // starts.
  rigids.connectivity = obj;
  obj->pblock->SetValue(kConnPickRigids, 0, 1);
  ip->SetPickMode(&rigids);
  EXPECT_TRUE(host::ClickPickMode(atPlain));  // refused, the mode stays
  EXPECT_EQ(obj->pblock->Count(kConnNodesList), 0);
  EXPECT_TRUE(host::ClickPickMode(atRigid));
  // The second click on the same node must not list it again.
  EXPECT_TRUE(host::ClickPickMode(atRigid));
  ASSERT_EQ(obj->pblock->Count(kConnNodesList), 1);
  EXPECT_EQ(obj->pblock->GetINode(kConnNodesList, 0, 0), rigid);
  host::RightClickPickMode();
  EXPECT_EQ(obj->pblock->GetInt(kConnPickRigids, 0), 0);

  QV_CNN_UNY_ObjPick& unyielding = UnyieldingPickMode();
  unyielding.connectivity = obj;
  obj->pblock->SetValue(kConnPickUnyielding, 0, 1);
  ip->SetPickMode(&unyielding);
  // The node refused as a rigid is accepted here, since an unyielding entry needs no rigid
  // modifier.
  EXPECT_TRUE(host::ClickPickMode(atPlain));
  EXPECT_TRUE(host::ClickPickMode(atPlain));
  ASSERT_EQ(obj->pblock->Count(kConnUnyNodesList), 1);
  EXPECT_EQ(obj->pblock->GetINode(kConnUnyNodesList, 0, 0), plain);
  host::RightClickPickMode();
  EXPECT_EQ(obj->pblock->GetInt(kConnPickUnyielding, 0), 0);
}

TEST_F(Connectivity, RefreshDropsDeletedEntriesKeepingTheOrder) {
  QV_CONNECTIVITY_OBJ* obj = AddConnectivity();
  INode* a = AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1)));
  INode* b = AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1)));
  INode* c = AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1)));
  a->SetName(L"a");
  b->SetName(L"b");
  c->SetName(L"c");
  ListIn(obj, kConnUnyNodesList, {a, b, c});
  GetCOREInterface()->DeleteNode(b);
  EXPECT_EQ(obj->pblock->Count(kConnUnyNodesList), 3);
  // The deleted node still holds a place, so the count is 3 until the refresh closes the gap
  // between a and c.
  QV_CONNECTIVITY_OBJ::RefreshUnyieldingList(obj, nullptr);
  ASSERT_EQ(obj->pblock->Count(kConnUnyNodesList), 2);
  EXPECT_EQ(obj->pblock->GetINode(kConnUnyNodesList, 0, 0), a);
  EXPECT_EQ(obj->pblock->GetINode(kConnUnyNodesList, 0, 1), c);
}

}  // namespace

// ---------------------------------------------------------------- recompute

class ConnectivityRecompute : public Connectivity {
 protected:
  // A wall of four bricks, Inactive, listed by a world and a connectivity object.
  void Build(int rigidType) {
    wall = AddMeshNode(MakeWall(2, 5.0f));
    ASSERT_TRUE(AddRigidModifier(wall));
    // The rigid type is set before the evaluation through which the modifier takes its mesh, and
    // the wall has to exist before the world and the connectivity object can list it.
    FindRigidModifier(wall->GetObjectRef())->pblock->SetValue(kRigidRigidType, 0, rigidType);
    EvalMesh(wall, 0);  // the modifier takes its input mesh
    world = AddWorld();
    List(world, kWorldNodesList, {wall});
    conn = AddConnectivity();
    ListIn(conn, kConnNodesList, {wall});
  }
  INode* wall = nullptr;
  QV_BULLET_OBJ* world = nullptr;
  QV_CONNECTIVITY_OBJ* conn = nullptr;
};

TEST_F(ConnectivityRecompute, ShowConnectionsRebuildsFromTheWorldsOwnStartFrame) {
  for (const int start : {0, 10}) {
    SCOPED_TRACE(start);
    Build(3);
    world->pblock->SetValue(kWorldStartFrame, 0, start);
    // A snapshot at frame 40 and made-up figures are planted first: the rebuild has to drop the
    // one and leave the other alone.
    conn->connectivity->snapshots[40] = Snapshot(1);
    conn->statistics = {1, 2, 3, 4, 5, 6};
    conn->RecomputeConnections();
    // One snapshot, of the first step's scene frame, replaces what there was.
    ASSERT_EQ(conn->connectivity->snapshots.size(), 1u);
    // The key is the world's start frame, 0 or 10, so the rebuild takes its frame from the world.
    EXPECT_EQ(conn->connectivity->snapshots.begin()->first, start);
    EXPECT_FALSE(conn->connectivity->snapshots.begin()->second.connections.empty());
    // A connectivity-only step shows no figures.
    EXPECT_EQ(conn->statistics, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
    // Build runs again in the next round and starts from an empty scene.
    host::ResetScene();
  }
}

TEST_F(ConnectivityRecompute, ADynamicWallOrAListWithoutRigidsGetsNoConnections) {
  // Type 1 is a dynamic wall, which gets no links; the second half goes back to the inactive type
  // and lists a plain box without the modifier instead.
  Build(1);
  conn->RecomputeConnections();
  EXPECT_TRUE(conn->connectivity->snapshots.empty());
  host::ResetScene();
  Build(3);
  ListIn(conn, kConnNodesList, {AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1)))});
  conn->RecomputeConnections();
  EXPECT_TRUE(conn->connectivity->snapshots.empty());
}
