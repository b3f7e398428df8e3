// Nodes, the core interface, the prompt line, controllers and undo of scene
// edits.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "host/hold.h"
#include "host/interface.h"
#include "host/notify.h"
#include "host/scene_file.h"
#include "host/triobj.h"
#include "test_classes.h"

using testing_host::BoxObject;
using testing_host::FreshHost;

namespace {
// Compares with a tolerance, since transforms that pass through products and inverses pick up
// rounding errors.
bool near(const Matrix3& a, const Matrix3& b, float eps = 1e-4f) { return a.Equals(b, eps); }
}  // namespace

TEST(SceneNodes, CreationNamesHandlesAndHierarchy) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  INode* a = ip->CreateObjectNode(new BoxObject);
  INode* b = ip->CreateObjectNode(new BoxObject);
  // An explicit name is taken as given even when another node has it, so a and c now share Box001.
  // Only MakeNameUnique avoids taken names, and its next free number is 3.
  INode* c = ip->CreateObjectNode(CreateNewTriObject(), L"Box001");
  EXPECT_STREQ(a->GetName(), L"Box001");
  EXPECT_STREQ(b->GetName(), L"Box002");
  EXPECT_NE(a->GetHandle(), b->GetHandle());
  EXPECT_EQ(ip->GetINodeByHandle(b->GetHandle()), b);
  EXPECT_EQ(ip->GetINodeByName(L"Box002"), b);
  MSTR name(L"Box001");
  ip->MakeNameUnique(name);
  EXPECT_EQ(name, MSTR(L"Box003"));
  MSTR fresh(L"Sphere");
  ip->MakeNameUnique(fresh);
  EXPECT_EQ(fresh, MSTR(L"Sphere"));
  EXPECT_EQ(a->GetParentNode(), ip->GetRootNode());
  EXPECT_EQ(ip->GetRootNode()->NumberOfChildren(), 3);

  // Moving a child under a moved parent keeps its world transform.
  a->SetNodeTM(0, TransMatrix(Point3(10, 0, 0)));
  b->SetNodeTM(0, TransMatrix(Point3(0, 5, 0)));
  // The 1 asks to keep the world transform. b stands at (0,5,0) under a parent at (10,0,0), so its
  // local offset becomes (-10,5,0); with the parent at (20,0,0) that gives (10,5,0).
  a->AttachChild(b, 1);
  EXPECT_EQ(b->GetParentNode(), a);
  EXPECT_TRUE(near(b->GetNodeTM(0), TransMatrix(Point3(0, 5, 0))));
  a->SetNodeTM(0, TransMatrix(Point3(20, 0, 0)));
  EXPECT_TRUE(near(b->GetNodeTM(0), TransMatrix(Point3(10, 5, 0))));
  b->AttachChild(a, 1);  // a cycle is refused
  EXPECT_EQ(a->GetParentNode(), ip->GetRootNode());
  // The object offset sits between node and object.
  c->SetObjOffsetPos(Point3(0, 0, 3));
  // The offset moves the object but not the node, whose own transform stays the identity.
  EXPECT_TRUE(near(c->GetObjectTM(0), TransMatrix(Point3(0, 0, 3))));
  EXPECT_TRUE(near(c->GetNodeTM(0), Matrix3()));
  // An object asks who holds it: the node answers with its handle.
  ULONG handle = 0;
  // The part argument carries the address of handle here, and the node that references the object
  // writes its answer through it.
  c->GetObjectRef()->NotifyDependents(FOREVER, reinterpret_cast<PartID>(&handle), REFMSG_GET_NODE_HANDLE);
  EXPECT_EQ(handle, c->GetHandle());
}

// Names are looked up by what the live nodes carry now: a rename, a deletion,
// its undo and a loaded scene each change which names are free, and the
// numbering picks the lowest free number again.
TEST(SceneNodes, FreeNamesFollowRenamesDeletionsUndoAndLoads) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  std::vector<INode*> made;
  // Creates Box001 to Box004.
  for (int i = 0; i < 4; ++i) made.push_back(ip->CreateObjectNode(new BoxObject));
  auto unique = [ip](const wchar_t* name) {
    MSTR n(name);
    ip->MakeNameUnique(n);
    return n;
  };
  EXPECT_EQ(unique(L"Box"), MSTR(L"Box"));  // free as it is
  // The name is taken, so its number is replaced by the lowest free one, not by the next after 2:
  // 1 to 4 are in use, which leaves 5.
  EXPECT_EQ(unique(L"Box002"), MSTR(L"Box005"));
  made[1]->SetName(L"Wall");  // Box002 is free now, Wall taken
  EXPECT_EQ(ip->GetINodeByName(L"Box002"), nullptr);
  EXPECT_EQ(ip->GetINodeByName(L"Wall"), made[1]);
  EXPECT_EQ(unique(L"Box001"), MSTR(L"Box002"));
  // A taken name without digits gets a three-digit number appended.
  EXPECT_EQ(unique(L"Wall"), MSTR(L"Wall001"));
  EXPECT_STREQ(ip->CreateObjectNode(new BoxObject)->GetName(), L"Box002");
  theHold.Begin();
  ip->DeleteNode(made[0]);
  theHold.Accept(L"Delete");
  EXPECT_EQ(ip->GetINodeByName(L"Box001"), nullptr);
  // The deleted node still exists for undo, but its name no longer counts as taken.
  EXPECT_EQ(unique(L"Box003"), MSTR(L"Box001"));
  ASSERT_TRUE(host::Undo());
  EXPECT_EQ(ip->GetINodeByName(L"Box001"), made[0]);
  // With the deletion undone, 1 to 4 are all in use again: the node created last holds Box002.
  EXPECT_EQ(unique(L"Box003"), MSTR(L"Box005"));
  // Two live nodes may share a name; it stays taken until both let it go.
  made[3]->SetName(L"Wall");
  made[1]->SetName(L"Door");
  // made[1] has given the name up, but made[3] still carries it, so the lookup must find the
  // remaining holder.
  EXPECT_EQ(ip->GetINodeByName(L"Wall"), made[3]);
  made[3]->SetName(L"Roof");
  EXPECT_EQ(unique(L"Wall"), MSTR(L"Wall"));
  const ULONG roof = made[3]->GetHandle();
  const std::vector<std::uint8_t> bytes = host::SaveSceneToBytes();
  // Empties the scene, so the lookups after the load can only find nodes from the bytes. The
  // pointers in made must not be used from here on.
  FreshHost();
  EXPECT_EQ(ip->GetINodeByName(L"Roof"), nullptr);
  EXPECT_EQ(ip->GetINodeByHandle(roof), nullptr);
  ASSERT_TRUE(host::LoadSceneFromBytes(bytes).ok);
  ASSERT_NE(ip->GetINodeByName(L"Roof"), nullptr);
  // Handles come from the file.
  EXPECT_EQ(ip->GetINodeByHandle(roof), ip->GetINodeByName(L"Roof"));
  // The loaded names are Box001, Box002, Box003, Door and Roof. Box004 has been free since made[3]
  // was renamed.
  EXPECT_EQ(unique(L"Box003"), MSTR(L"Box004"));
}

// Numbers fill the pattern's width with zeros and grow past it; a name with
// more digits keeps its width.
TEST(SceneNodes, NumberedNamesKeepTheirWidthAndGrowPastIt) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  INode* last = nullptr;
  for (int i = 0; i < 1001; ++i) last = ip->CreateObjectNode(new BoxObject);
  EXPECT_STREQ(last->GetName(), L"Box1001");
  // Handles were given out consecutively in this loop, so going back 991 from node 1001 reaches
  // node 10.
  EXPECT_STREQ(ip->GetINodeByHandle(last->GetHandle() - 991)->GetName(), L"Box010");
  // take is the name put on a new node, asked is passed to MakeNameUnique and given is the
  // expected result. Part0007 keeps four digits and restarts at the lowest free number, 0001.
  // x123456 is free and comes back unchanged. 9 is all digits with no stem and is widened to
  // three. Box0000001 is free although Box001 exists, because names are compared as text.
  const struct {
    const wchar_t* take;
    const wchar_t* asked;
    const wchar_t* given;
  } rows[] = {
      {L"Part0007", L"Part0007", L"Part0001"},
      {L"Rock", L"Rock", L"Rock001"},
      {L"x", L"x123456", L"x123456"},
      {L"9", L"9", L"001"},
      {L"Box0000000", L"Box0000000", L"Box0000001"},
  };
  for (const auto& r : rows) {
    ip->CreateObjectNode(CreateNewTriObject(), r.take);
    MSTR name(r.asked);
    ip->MakeNameUnique(name);
    EXPECT_EQ(name, MSTR(r.given)) << "asked " << MSTR(r.asked).ToCStr().data();
  }
}

TEST(SceneNodes, DeletionKeepsTheNodeForUndoAndTellsLiveFromDeleted) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  INode* parent = ip->CreateObjectNode(new BoxObject);
  INode* child = ip->CreateObjectNode(new BoxObject);
  parent->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
  parent->AttachChild(child, 0);
  ip->SelectNode(parent);
  // Read after the attach, so it is the position the child has to keep through the deletion, its
  // undo and its redo.
  const Matrix3 child_world = child->GetNodeTM(0);
  theHold.Begin();
  ip->DeleteNode(parent);
  theHold.Accept(L"Delete");
  // The pointer can still be read because the undo step keeps the deleted node. What changes is
  // its standing: it leaves the handle lookup and the selection, and its child moves up to the
  // root without moving in the world.
  EXPECT_FALSE(host::IsLiveNode(parent));
  EXPECT_TRUE(parent->TestAFlag(A_IS_DELETED));
  EXPECT_EQ(ip->GetINodeByHandle(parent->GetHandle()), nullptr);
  EXPECT_EQ(ip->GetSelNodeCount(), 0);
  EXPECT_EQ(child->GetParentNode(), ip->GetRootNode());
  EXPECT_TRUE(near(child->GetNodeTM(0), child_world));
  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(host::IsLiveNode(parent));
  EXPECT_EQ(ip->GetINodeByHandle(parent->GetHandle()), parent);
  EXPECT_EQ(child->GetParentNode(), parent);
  // Undo brings back the selection as well as the hierarchy.
  EXPECT_EQ(ip->GetSelNodeCount(), 1);
  EXPECT_TRUE(near(child->GetNodeTM(0), child_world));
  ASSERT_TRUE(host::Redo());
  EXPECT_FALSE(host::IsLiveNode(parent));
  EXPECT_EQ(ip->GetINodeByHandle(parent->GetHandle()), nullptr);
}

TEST(SceneNodes, NodeCreationUndoesAndRedoes) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  theHold.Begin();
  INode* n = ip->CreateObjectNode(new BoxObject);
  theHold.Accept(L"Create");
  EXPECT_EQ(host::SceneNodes().size(), 1u);
  ASSERT_TRUE(host::Undo());
  EXPECT_TRUE(host::SceneNodes().empty());
  EXPECT_FALSE(host::IsLiveNode(n));
  ASSERT_TRUE(host::Redo());
  ASSERT_EQ(host::SceneNodes().size(), 1u);
  // Redo brings back the same node, not a new one, so pointers held from before the undo are valid
  // for it again.
  EXPECT_EQ(host::SceneNodes()[0], n);
  EXPECT_NE(n->GetObjectRef(), nullptr);
  // A cancelled step leaves nothing behind.
  theHold.Begin();
  ip->CreateObjectNode(new BoxObject);
  theHold.Cancel();
  EXPECT_EQ(host::SceneNodes().size(), 1u);
  // The step left is the creation above; the cancelled one was not added.
  EXPECT_EQ(theHold.UndoCount(), 1);
}

TEST(SceneInterface, TimeRangeAndSelection) {
  FreshHost();
  Interface* ip = GetCOREInterface();
  EXPECT_EQ(GetTicksPerFrame(), 160);
  EXPECT_EQ(GetFrameRate(), 30);
  // 100 frames of 160 ticks, so the range ends at tick 16000.
  EXPECT_EQ(ip->GetAnimRange(), Interval(0, 100 * 160));
  ip->SetTime(320);
  EXPECT_EQ(ip->GetTime(), 320);
  INode* a = ip->CreateObjectNode(new BoxObject);
  INode* b = ip->CreateObjectNode(new BoxObject);
  ip->SelectNode(a);
  // The 0 adds to the selection, while the call without it further down clears the selection
  // first.
  ip->SelectNode(b, 0);
  EXPECT_EQ(ip->GetSelNodeCount(), 2);
  EXPECT_TRUE(b->Selected());
  ip->SelectNode(b);
  EXPECT_EQ(ip->GetSelNodeCount(), 1);
  EXPECT_EQ(ip->GetSelNode(0), b);
  EXPECT_FALSE(a->Selected());
}

TEST(PromptLine, PushReplacePopAndTemporaryPrompts) {
  FreshHost();
  Interface* ip = GetCOREInterface17();
  ip->ReplacePrompt(L"The object is not geometric!");
  EXPECT_EQ(host::CurrentPrompt(), L"The object is not geometric!");
  // A pushed prompt covers the one below, and ReplacePrompt changes only the top. Popping
  // therefore brings back the first text, not the 0% one.
  ip->PushPrompt(L"Fragmenting 0%");
  ip->ReplacePrompt(L"Fragmenting 50%");
  EXPECT_EQ(host::CurrentPrompt(), L"Fragmenting 50%");
  ip->PopPrompt();
  EXPECT_EQ(host::CurrentPrompt(), L"The object is not geometric!");
  ip->DisplayTempPrompt(L"The Fragment process aborted", 2000);
  EXPECT_EQ(host::CurrentPrompt(), L"The Fragment process aborted");
  // The temporary prompt lasts 2000 ms of pumped time: it still stands at 1999, and one more
  // millisecond restores the prompt beneath.
  host::PumpMessages(1999);
  EXPECT_EQ(host::CurrentPrompt(), L"The Fragment process aborted");
  host::PumpMessages(1);
  EXPECT_EQ(host::CurrentPrompt(), L"The object is not geometric!");
  const auto& h = host::PromptHistory();
  // Replace, push, replace, pop and temporary prompt. The expiry of the temporary prompt adds no
  // entry.
  ASSERT_EQ(h.size(), 5u);
  EXPECT_EQ(h[1].kind, host::PromptEvent::kPush);
  EXPECT_EQ(h[4].kind, host::PromptEvent::kTemp);
  EXPECT_EQ(h[4].text, L"The Fragment process aborted");
}

// Move, rotate, scale and set packets, relative and absolute.
TEST(Matrix3Controller, AppliesTransformPackets) {
  FreshHost();
  Control* c = NewDefaultMatrix3Controller();
  auto value = [c](TimeValue t = 0) {
    Matrix3 m;
    Interval iv = FOREVER;
    c->GetValue(t, &m, iv, CTRL_ABSOLUTE);
    return m;
  };
  struct Case {
    const char* what;
    SetXFormPacket packet;
    GetSetMethod method;
    Matrix3 expected;
  };
  // Row vectors take the leftmost matrix first, so this scales by 2 and then moves by 1 along x.
  // The move itself is not scaled.
  const Matrix3 start = ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(1, 0, 0));
  Matrix3 rotz = RotateZMatrix(0.5f);
  // Each row starts from the same value. A rotation about the axis origin also swings the offset
  // (1,0,0) around, while one about the local origin leaves it in place. A relative scale
  // multiplies, 2 by 3 giving 6 in y, and an absolute one replaces. Setting (5,5,5) under a parent
  // at (1,1,1) stores the local remainder (4,4,4).
  std::vector<Case> cases = {
      {"move relative", SetXFormPacket(Point3(0, 3, 0)), CTRL_RELATIVE,
       ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(1, 3, 0))},
      {"move absolute", SetXFormPacket(Point3(0, 3, 0)), CTRL_ABSOLUTE,
       ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(0, 3, 0))},
      {"move in an axis frame", SetXFormPacket(Point3(1, 0, 0), Matrix3(), rotz), CTRL_RELATIVE,
       ScaleMatrix(Point3(2, 2, 2)) * TransMatrix(Point3(1, 0, 0) + VectorTransform(rotz, Point3(1, 0, 0)))},
      {"rotate relative about the axis origin", SetXFormPacket(Quat(rotz), FALSE), CTRL_RELATIVE, start * rotz},
      {"rotate relative about the local origin", SetXFormPacket(Quat(rotz), TRUE), CTRL_RELATIVE,
       ScaleMatrix(Point3(2, 2, 2)) * rotz * TransMatrix(Point3(1, 0, 0))},
      {"rotate absolute", SetXFormPacket(Quat(rotz), FALSE), CTRL_ABSOLUTE,
       ScaleMatrix(Point3(2, 2, 2)) * rotz * TransMatrix(Point3(1, 0, 0))},
      {"scale relative", SetXFormPacket(Point3(1, 3, 1), FALSE), CTRL_RELATIVE,
       ScaleMatrix(Point3(2, 6, 2)) * TransMatrix(Point3(1, 0, 0))},
      {"scale absolute", SetXFormPacket(Point3(1, 3, 1), FALSE), CTRL_ABSOLUTE,
       ScaleMatrix(Point3(1, 3, 1)) * TransMatrix(Point3(1, 0, 0))},
      {"set", SetXFormPacket(TransMatrix(Point3(5, 5, 5))), CTRL_ABSOLUTE, TransMatrix(Point3(5, 5, 5))},
      {"set under a parent", SetXFormPacket(TransMatrix(Point3(5, 5, 5)), TransMatrix(Point3(1, 1, 1))),
       CTRL_RELATIVE, TransMatrix(Point3(4, 4, 4))},
  };
  for (auto& k : cases) {
    SetXFormPacket set(start);
    // Puts the start value back, so no row depends on the result of the one before.
    c->SetValue(0, &set, 1, CTRL_ABSOLUTE);
    c->SetValue(0, &k.packet, 1, k.method);
    EXPECT_TRUE(near(value(), k.expected)) << k.what;
  }
  // Relative reads apply the value on top of the given matrix.
  Matrix3 parent = TransMatrix(Point3(0, 0, 1));
  Interval iv = FOREVER;
  c->GetValue(0, &parent, iv, CTRL_RELATIVE);
  EXPECT_TRUE(near(parent, TransMatrix(Point3(4, 4, 5))));
  // Without keys the value holds for all time, so the interval is not narrowed.
  EXPECT_EQ(iv, FOREVER);
  c->DeleteThis();
}

TEST(Matrix3Controller, UncommittedValuesCanBeRestoredAndKeysInterpolate) {
  FreshHost();
  auto* c = static_cast<host::Matrix3Control*>(NewDefaultMatrix3Controller());
  SetXFormPacket move(Point3(2, 0, 0));
  // The 0 leaves the value uncommitted: reads already see it, but RestoreValue can drop it until
  // CommitValue makes it permanent.
  c->SetValue(0, &move, 0, CTRL_RELATIVE);
  EXPECT_TRUE(c->HasTemporaryValue());
  Matrix3 m;
  Interval iv = FOREVER;
  c->GetValue(0, &m, iv);
  EXPECT_TRUE(near(m, TransMatrix(Point3(2, 0, 0))));
  c->RestoreValue(0);
  c->GetValue(0, &m, iv);
  EXPECT_TRUE(near(m, Matrix3()));
  c->SetValue(0, &move, 0, CTRL_RELATIVE);
  c->CommitValue(0);
  EXPECT_FALSE(c->HasTemporaryValue());
  EXPECT_TRUE(near(c->CommittedValue(0), TransMatrix(Point3(2, 0, 0))));

  AnimateOn();
  SetXFormPacket to(TransMatrix(Point3(12, 0, 0)) );
  // The first key is set at 1000 while the controller holds an unkeyed (2,0,0). That value is kept
  // as a key at 0, so earlier times do not jump to the new one.
  c->SetValue(1000, &to, 1, CTRL_ABSOLUTE);
  AnimateOff();
  EXPECT_EQ(c->NumKeys(), 2);  // the old value became a key at 0
  iv = FOREVER;
  c->GetValue(500, &m, iv);
  // Halfway between x = 2 at time 0 and x = 12 at time 1000. The value changes there with time, so
  // it is valid for that tick alone.
  EXPECT_TRUE(near(m, TransMatrix(Point3(7, 0, 0))));
  EXPECT_EQ(iv, Interval(500, 500));
  // Reset before each read, since GetValue narrows the interval it is given and would carry the
  // limits of the read before.
  iv = FOREVER;
  c->GetValue(2000, &m, iv);
  EXPECT_TRUE(near(m, TransMatrix(Point3(12, 0, 0))));
  // After the last key the value stays constant, so it is valid from that key onwards.
  EXPECT_EQ(iv, Interval(1000, TIME_PosInfinity));
  // Undo of a committed change.
  theHold.Begin();
  // Animation is off, but the change still acts on the value at 1000: 12 plus 2 gives 14.
  c->SetValue(1000, &move, 1, CTRL_RELATIVE);
  theHold.Accept(L"Move");
  EXPECT_TRUE(near(c->CommittedValue(1000), TransMatrix(Point3(14, 0, 0))));
  host::Undo();
  EXPECT_TRUE(near(c->CommittedValue(1000), TransMatrix(Point3(12, 0, 0))));
  // Clears the recorded steps for the controller before it is deleted, so none is left to act on
  // it afterwards.
  theHold.Flush();
  c->DeleteThis();
}

namespace {
// Both the log of received codes and the registration parameter; its address identifies the
// registrations when they are removed.
std::vector<int> g_codes;
void note(void* param, NotifyInfo* info) {
  EXPECT_EQ(param, &g_codes);
  g_codes.push_back(info->intcode);
  if (info->intcode == NOTIFY_SEL_NODES_PRE_DELETE) {
    // For this code callParam holds the table of nodes about to go, here the single selected one.
    EXPECT_EQ(static_cast<INodeTab*>(info->callParam)->Count(), 1);
  }
}
}  // namespace

TEST(Broadcasts, SceneEventsReachRegisteredProcedures) {
  // Has to come before the registrations, or events from preparing the host could end up in the
  // log.
  FreshHost();
  g_codes.clear();
  for (int code : {NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_POST_RESET, NOTIFY_SCENE_UNDO, NOTIFY_SCENE_REDO,
                   NOTIFY_SEL_NODES_PRE_DELETE, NOTIFY_SEL_NODES_POST_DELETE})
    EXPECT_TRUE(RegisterNotification(note, &g_codes, code));
  EXPECT_FALSE(RegisterNotification(note, &g_codes, NOTIFY_SCENE_UNDO));  // once per code
  Interface* ip = GetCOREInterface();
  theHold.Begin();
  INode* n = ip->CreateObjectNode(new BoxObject);
  theHold.Accept(L"Create");
  host::Undo();
  host::Redo();
  ip->SelectNode(n);
  host::DeleteSelection();
  EXPECT_FALSE(host::IsLiveNode(n));
  host::ResetScene();
  // Given no code, this removes the procedure from all codes at once. The second reset proves it:
  // had any registration stayed, its codes would follow the six expected ones.
  UnRegisterNotification(note, &g_codes);
  host::ResetScene();
  const std::vector<int> expected = {NOTIFY_SCENE_UNDO,           NOTIFY_SCENE_REDO,       NOTIFY_SEL_NODES_PRE_DELETE,
                                     NOTIFY_SEL_NODES_POST_DELETE, NOTIFY_SYSTEM_PRE_RESET, NOTIFY_SYSTEM_POST_RESET};
  EXPECT_EQ(g_codes, expected);
}

namespace {
// A modifier with a gizmo level whose modes move and rotate it.
class GizmoModifier : public testing_host::OffsetModifier {
 public:
  void BeginEditParams(IObjParam* ip, ULONG, Animatable*) override {
    move = std::make_unique<MoveModBoxCMode>(this, ip);
    rotate = std::make_unique<RotateModBoxCMode>(this, ip);
  }
  void EndEditParams(IObjParam* ip, ULONG, Animatable*) override {
    // The interface has to let go of both modes before they are destroyed below; otherwise its
    // command mode could point at freed memory.
    ip->DeleteMode(move.get());
    ip->DeleteMode(rotate.get());
    move.reset();
    rotate.reset();
  }
  void ActivateSubobjSel(int level, XFormModes& modes) override {
    // Other levels leave modes as it was passed in. The two pointers are lent, and they are null
    // outside an edit session.
    if (level == 1) modes = XFormModes(move.get(), rotate.get(), nullptr, nullptr, nullptr, nullptr);
  }
  std::unique_ptr<MoveModBoxCMode> move;
  std::unique_ptr<RotateModBoxCMode> rotate;
};
}  // namespace

TEST(CommandModes, SubObjectLevelsBringTheObjectsModes) {
  FreshHost();
  auto* mod = new GizmoModifier;
  INode* node = GetCOREInterface()->CreateObjectNode(new BoxObject);
  host::ApplyModifier(node, mod);
  Interface* ip = GetCOREInterface();
  // Has to precede the level change: starting the edit calls BeginEditParams, which creates the
  // modes that level 1 hands out.
  host::SetEditedObject(mod);
  ip->SetSubObjectLevel(1);
  EXPECT_EQ(ip->GetSubObjectLevel(), 1);
  ASSERT_EQ(ip->GetCommandMode(), mod->move.get());
  EXPECT_EQ(ip->GetCommandMode()->Class(), MOVE_COMMAND);
  ip->SetCommandMode(mod->rotate.get());
  EXPECT_EQ(ip->GetCommandMode(), mod->rotate.get());  // the modifier can ask "is the rotate mode on?"
  // Setting a mode replaces the current one instead of stacking on it.
  EXPECT_EQ(ip->GetCommandStackSize(), 1);
  // Ends the edit session, which destroys the modes, so the current mode must be null and the
  // level back at 0.
  host::SetEditedObject(nullptr);
  EXPECT_EQ(ip->GetCommandMode(), nullptr);
  EXPECT_EQ(ip->GetSubObjectLevel(), 0);
}
