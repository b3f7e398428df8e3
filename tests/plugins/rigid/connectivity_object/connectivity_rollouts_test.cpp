// The connectivity object's rollouts as a user drives them: the info texts,
// the switches, Show Connections and its two node lists.
#include <string>
#include <vector>

#include "connectivity_object/connectivity_pick.h"
#include "connectivity_object/connectivity_rollouts.h"
#include "host/controls.h"
#include "host/custcont.h"
#include "host/hit_by_name.h"
#include "host/hold.h"
#include "host/parammap.h"
#include "panel/rigid_classdesc.h"
#include "panel/rollout_pictures.h"
#include "support/host_fixtures.h"
#include "world_fixture.h"

namespace {

// Each test starts with a new connectivity object on its own node, made the edited object so that
// its rollouts are open. The test finds a rollout by title, clicks controls by id, and reads the
// result back from the parameter block, the button pictures or the control texts. Setting the
// edited object to null closes the rollouts again. Scripted answers for the select-by-name dialog
// live in the host, outside the fixture, so they are cleared before and after a test.
class ConnectivityRollouts : public WorldScene {
 protected:
  void SetUp() override {
    WorldScene::SetUp();
    host::ClearSelectByNameScripts();
    conn = static_cast<QV_CONNECTIVITY_OBJ*>(static_cast<Animatable*>(GetQVConnectivityObjDesc()->Create(FALSE)));
    connNode = GetCOREInterface()->CreateObjectNode(conn);
    host::SetEditedObject(conn);
  }
  void TearDown() override {
    host::ClearSelectByNameScripts();
    WorldScene::TearDown();
  }
  // Texts longer than 63 characters would be cut. The buffer starts empty, so a control that
  // yields nothing compares as an empty string.
  static std::wstring Text(HWND rollout, int id) {
    wchar_t text[64] = L"";
    GetDlgItemText(rollout, id, text, 64);
    return text;
  }

  QV_CONNECTIVITY_OBJ* conn = nullptr;
  INode* connNode = nullptr;
};

TEST_F(ConnectivityRollouts, InfoTextsShowTheStatisticsAsTheSimulationWritesThem) {
  HWND info = Rollout(L"Connectivity");
  ASSERT_NE(info, nullptr);
  ASSERT_NE(conn->connDlgProc, nullptr);
  for (int id : {3045, 3046, 3047, 3048, 3091, 3092}) EXPECT_EQ(Text(info, id), L"0") << id;
  // The last two values are total, then remaining: 120 goes to control 3091 and 45 to 3092.
  conn->setStatistics({0.125f, 1234567.0f, 0.0f, 2.5f, 120.0f, 45.0f});
  EXPECT_EQ(Text(info, 3045), L"0.125");
  // Numbers keep six significant digits, so 1234567 turns into exponent form while 0.125 and 2.5
  // stay as they are.
  EXPECT_EQ(Text(info, 3046), L"1.23457e+06");
  EXPECT_EQ(Text(info, 3047), L"0");
  EXPECT_EQ(Text(info, 3048), L"2.5");
  // "Connects:" reads remaining / total.
  EXPECT_EQ(Text(info, 3092), L"45");
  EXPECT_EQ(Text(info, 3091), L"120");
  host::SetEditedObject(nullptr);
  // The object must drop its pointer to the dialog procedure when the rollouts close, because the
  // next setStatistics call would otherwise write to a dialog that is gone.
  EXPECT_EQ(conn->connDlgProc, nullptr);
  conn->setStatistics({1, 1, 1, 1, 10, 5});  // nothing open: only the object keeps them
  EXPECT_EQ(conn->pblock->GetInt(kConnConnectsRemain, 0), 5);
}

TEST_F(ConnectivityRollouts, SwitchesShowTheirParameters) {
  struct SwitchCase {
    const wchar_t* rollout;
    int button;
    int picture;
  };
  // A row holds the picture before any click. One click must swap it for the other picture.
  for (const SwitchCase& c : {SwitchCase{L"Connectivity", 3011, kSwitchOn}, {L"Connectivity", 3049, kSwitchOn},
                              {L"Connectivity", 3025, kSwitchOff}, {L"Connectivity", 3026, kSwitchOff},
                              {L"Activation", 3060, kSwitchOff}, {L"Activation", 3061, kSwitchOff},
                              {L"Activation", 3068, kSwitchOff}, {L"Unyielding", 4019, kSwitchOff},
                              {L"Unyielding", 4020, kSwitchOff}}) {
    HWND rollout = Rollout(c.rollout);
    ASSERT_NE(rollout, nullptr);
    EXPECT_EQ(ImageOf(rollout, c.button), c.picture) << c.button;
    ASSERT_TRUE(host::ClickButton(GetDlgItem(rollout, c.button)));
    EXPECT_EQ(ImageOf(rollout, c.button), c.picture == kSwitchOn ? kSwitchOff : kSwitchOn) << c.button;
  }
  // The loop clicked every switch once, so one that began on has left 0 in its parameter and one
  // that began off has left 1.
  EXPECT_EQ(conn->pblock->GetInt(kConnShowConnections, 0), 0);
  EXPECT_EQ(conn->pblock->GetInt(kConnKinematicByGeometry, 0), 1);
  EXPECT_EQ(conn->pblock->GetInt(kConnInvert, 0), 1);
}

TEST_F(ConnectivityRollouts, ListsHaveTheirFiveButtonsAndAddMakesAnAddRigidsEntry) {
  struct ListCase {
    const wchar_t* rollout;
    ParamID table;
    int list, pick, add, remove, all, invert;
  };
  INode* box = AddMeshNode(qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1)));
  box->SetName(L"box");
  // The two lists differ in table and control ids, with the ids ten apart, and must otherwise
  // behave alike.
  for (const ListCase& c : {ListCase{L"Rigids", kConnNodesList, 4000, 4001, 4002, 4003, 4004, 4005},
                            ListCase{L"Unyielding", kConnUnyNodesList, 4010, 4011, 4012, 4013, 4014, 4015}}) {
    SCOPED_TRACE(c.list);
    HWND rollout = Rollout(c.rollout);
    ASSERT_NE(rollout, nullptr);
    EXPECT_EQ(ImageOf(rollout, c.pick), kListPicturePick);
    EXPECT_EQ(ImageOf(rollout, c.add), kListPictureAdd);
    EXPECT_EQ(ImageOf(rollout, c.remove), kListPictureRemove);
    EXPECT_EQ(ImageOf(rollout, c.all), kListPictureAll);
    EXPECT_EQ(ImageOf(rollout, c.invert), kListPictureInvert);
    // Every node is accepted, whether it carries a Rigid modifier or not.
    host::ScriptSelectByName({box}, true);
    // The scripted answer has to be in place before this click, because Add asks for the nodes
    // while the click is being handled.
    ASSERT_TRUE(host::ClickButton(GetDlgItem(rollout, c.add)));
    ASSERT_EQ(conn->pblock->Count(c.table), 1);
    EXPECT_EQ(theHold.UndoName(), MSTR(L"Add Rigids"));
    EXPECT_EQ(SendDlgItemMessage(rollout, c.list, LB_GETCOUNT, 0, 0), 1);
    // Remove acts on the highlighted rows, so row 0 is selected first.
    SendDlgItemMessage(rollout, c.list, LB_SETSEL, TRUE, 0);
    ASSERT_TRUE(host::ClickButton(GetDlgItem(rollout, c.remove)));
    EXPECT_EQ(conn->pblock->Count(c.table), 0);
  }
}

TEST_F(ConnectivityRollouts, PickEntersItsModeAndClosingTheRolloutsEndsIt) {
  ASSERT_TRUE(host::ClickButton(GetDlgItem(Rollout(L"Unyielding"), 4011)));
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), &UnyieldingPickMode());
  EXPECT_EQ(conn->pblock->GetInt(kConnPickUnyielding, 0), 1);
  // Closing the rollouts in the middle of a pick has to undo both halves of the state: the host's
  // current mode and the parameter behind the button.
  host::SetEditedObject(nullptr);
  EXPECT_EQ(GetCOREInterface()->GetCurPickMode(), nullptr);
  EXPECT_EQ(conn->pblock->GetInt(kConnPickUnyielding, 0), 0);
}

TEST_F(ConnectivityRollouts, ShowConnectionsBuildsTheSnapshotOfTheFirstStep) {
  INode* wall = AddMeshNode(MakeWall(2, 5.0f));
  ASSERT_TRUE(AddRigidModifier(wall));
  FindRigidModifier(wall->GetObjectRef())->pblock->SetValue(kRigidRigidType, 0, 3);
  EvalMesh(wall, 0);
  QV_BULLET_OBJ* world = AddWorld();
  List(world, kWorldNodesList, {wall});
  // The wall is listed in the world and in the connectivity object before the click, so the first
  // step has a body whose connections can be recorded.
  conn->pblock->Append(kConnNodesList, 1, &wall);
  HWND rollout = Rollout(L"Connectivity");
  ASSERT_TRUE(host::ClickButton(GetDlgItem(rollout, 4023)));
  // Snapshots are looked up by step. This check is fatal because at(0) below throws when there is
  // no entry for step 0.
  ASSERT_EQ(conn->connectivity->snapshots.count(0), 1u);
  EXPECT_FALSE(conn->connectivity->snapshots.at(0).connections.empty());
}

}  // namespace
