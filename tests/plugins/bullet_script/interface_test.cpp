// The qvbp interface through its dispatch, as scripts reach it: the
// descriptor, every function id, the word parser, the listener texts and
// the calls on the process's world.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "host/interface.h"
#include "host/listener.h"
#include "host/node.h"
#include "host/triobj.h"
#include "script/bullet_session.h"
#include "script/qvbp_interface.h"
#include "support/host_fixtures.h"

namespace {

using namespace Quarvex;

QVBulletStaticInterface& Qvbp() {
  static QVBulletStaticInterface desc;
  return desc;
}

// One expected descriptor row. Results use TYPE_bool while flag arguments use TYPE_BOOL; these are
// two different constants, and the comparison in the descriptor test tells them apart.
struct Sig {
  int id;
  const wchar_t* name;
  ParamType2 result;
  std::vector<std::pair<const wchar_t*, ParamType2>> args;
};

// In the order the descriptor holds them.
const std::vector<Sig>& Expected() {
  // Row k is compared with functions[k], so position matters as much as content. The ids are not
  // sorted: 7 and 8 come after 15, and 26 and 25 come before 18. Names are compared letter by
  // letter, including odd spellings and the node arguments of 49 to 51 that are called index.
  static const std::vector<Sig> sigs = {
      {0, L"test", TYPE_bool, {}},
      {1, L"describeme", TYPE_bool, {}},
      {2, L"addrigidbody", TYPE_bool, {{L"node", TYPE_INODE}, {L"rbType", TYPE_STRING}, {L"shType", TYPE_STRING}}},
      {3, L"simulate", TYPE_bool, {{L"val", TYPE_FLOAT}, {L"pass", TYPE_INT}, {L"numPass", TYPE_INT}}},
      {4, L"setmaxsimulationsubSteps", TYPE_bool, {{L"count", TYPE_INT}}},
      {5, L"setlinearvelocity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_POINT3}}},
      {6, L"setangularvelocity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_POINT3}}},
      {9, L"setmass", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
      {10, L"getmass", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
      {11, L"setgravity", TYPE_bool, {{L"val", TYPE_POINT3}}},
      {12, L"getgravity", TYPE_POINT3, {}},
      {13, L"setnodegravity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_POINT3}}},
      {14, L"removeall", TYPE_bool, {}},
      {15, L"getglobalposition", TYPE_POINT3, {{L"node", TYPE_INODE}}},
      {7, L"getlinearvelocity", TYPE_POINT3, {{L"node", TYPE_INODE}}},
      {8, L"getangularvelocity", TYPE_POINT3, {{L"node", TYPE_INODE}}},
      {16, L"removerigidbody", TYPE_bool, {{L"node", TYPE_INODE}}},
      {17, L"whoisyourdaddy", TYPE_bool, {}},
      {26, L"setscalefactor", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {25, L"setHACDcompacityweight", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {18, L"setHACDvolumeweight", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {19, L"setHACDnclusters", TYPE_bool, {{L"val", TYPE_INT}}},
      {20, L"setHACDnverticesPerCH", TYPE_bool, {{L"val", TYPE_INT}}},
      {21, L"setHACDconcavity", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {22, L"setHACDaddextradistPoints", TYPE_bool, {{L"val", TYPE_BOOL}}},
      {23, L"setHACDaddneighboursdistPoints", TYPE_bool, {{L"val", TYPE_BOOL}}},
      {24, L"setHACDaddFacespoints", TYPE_bool, {{L"val", TYPE_BOOL}}},
      {27, L"setmargin", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {28, L"setrestitution", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
      {29, L"setfriction", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
      {30, L"sethitfraction", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
      {31, L"setrollingfriction", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
      {32, L"getrestitution", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
      {33, L"getfriction", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
      {34, L"gethitfraction", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
      {35, L"getrollingfriction", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
      {36, L"getcontactscount", TYPE_INT, {}},
      {37, L"getcontactforce", TYPE_FLOAT, {{L"index", TYPE_INT}}},
      {38, L"getcontactpoint", TYPE_POINT3, {{L"index", TYPE_INT}}},
      {39, L"getcontactnode0", TYPE_INODE, {{L"index", TYPE_INT}}},
      {40, L"getcontactnode1", TYPE_INODE, {{L"index", TYPE_INT}}},
      {41, L"setasdynamic", TYPE_bool, {{L"node", TYPE_INODE}}},
      {42, L"setsolveriterations", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {43, L"getsolveriterations", TYPE_FLOAT, {}},
      {44, L"setaskinematic", TYPE_bool, {{L"node", TYPE_INODE}}},
      {45, L"setasstatic", TYPE_bool, {{L"node", TYPE_INODE}}},
      {46, L"setcontactfilter", TYPE_bool, {{L"val", TYPE_FLOAT}}},
      {47, L"getcontactfilter", TYPE_FLOAT, {}},
      {48, L"setdensity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
      {49, L"getdensity", TYPE_FLOAT, {{L"index", TYPE_INODE}}},
      {50, L"getvolume", TYPE_FLOAT, {{L"index", TYPE_INODE}}},
      {51, L"getnodegravity", TYPE_POINT3, {{L"index", TYPE_INODE}}},
      {52, L"setsleep", TYPE_bool, {{L"node", TYPE_INODE}}},
      {53, L"getpluginbuild", TYPE_FLOAT, {}},
  };
  return sigs;
}

// An argument list: nodes, numbers, strings and points as the kinds want them.
class Args {
 public:
  // Each builder appends one value and returns the list, so a chain reads in the order of the
  // script arguments: Args().node(n).f(10.0f) gives the node at position 0 and the number at
  // position 1. Nothing here checks the list against the function's signature.
  Args& node(INode* n) { return add(TYPE_INODE, n); }
  Args& f(float v) { return add(TYPE_FLOAT, v); }
  Args& i(int v) { return add(TYPE_INT, v); }
  Args& s(const wchar_t* v) { return add(TYPE_STRING, v); }
  Args& p(float x, float y, float z) { return add(TYPE_POINT3, Point3(x, y, z)); }
  FPParams params;

 private:
  // The type tag and the C++ type of v have to agree, since the tag is what tells Load how to take
  // the value. The public builders fix each pairing, which is why this template is private.
  template <class T>
  Args& add(ParamType2 t, T v) {
    FPValue value;
    value.Load(t, v);
    params.params.push_back(value);
    return *this;
  }
};

// Takes args by value so that a temporary chain can be passed and still has an address to hand to
// Invoke. The status check is not fatal: a failing call is reported with its id and the result is
// returned as it stands, which for a TYPE_bool function is still TYPE_VOID.
FPValue Call(FunctionID id, Args args = {}) {
  FPValue result;
  EXPECT_EQ(Qvbp().Invoke(id, 0, result, &args.params), FPS_OK) << id;
  return result;
}

// Gives everything printed since the last Clear, not just the latest call, so a test that checks
// exact text clears the stream first.
std::wstring Listener() { return the_listener->edit_stream->Text(); }

// Fixture for calls that act on the process-wide world and session. Tests share that state, so
// each one starts from an empty scene and a cleared listener, and TearDown undoes the settings
// listed there.
class QvbpCalls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Makes sure the descriptor exists before the test body runs, whichever test comes first.
    Qvbp();
    host::ResetScene();
    the_listener->edit_stream->Clear();
  }
  void TearDown() override {
    // The world outlives scenes: put its settings back for the next test.
    Call(qvbp_removeall);
    // A factor left at 0.01, as the settings test sets it, would shrink the bodies and gravity of
    // whichever test runs next.
    Call(qvbp_setscalefactor, Args().f(1.0f));
    // This is the value GravityScaleAndSettings expects to read before it sets anything, so the
    // two numbers have to change together.
    Call(qvbp_setgravity, Args().p(0, 0, -98));
    Call(qvbp_setmargin, Args().f(-0.04f));
    Call(qvbp_setcontactfilter, Args().f(0.0f));
    Call(qvbp_setsolveriterations, Args().f(1.0f));
    Call(qvbp_setmaxsimulationsubSteps, Args().i(100));
    host::ResetScene();
  }
  // min and max are in the mesh's own space and at is the pivot's position in the scene. With
  // min.z = 0 the pivot sits in the base of the box, so the node's z reads directly as the height
  // of its underside.
  static INode* Box(const Point3& min, const Point3& max, const Point3& at = Point3()) {
    TriObject* obj = CreateNewTriObject();
    obj->GetMesh() = qvtest::MakeHostBox(min, max);
    INode* node = GetCOREInterface()->CreateObjectNode(obj);
    node->SetNodeTM(0, TransMatrix(at));
    return node;
  }
  // The same world the qvbp functions work on, used to look at bodies and settings that have no
  // getter in the interface.
  static ScriptWorld& World() { return ScriptWorld::instance(); }
};

// Pins the descriptor as scripts see it: identity, flags, order, names and types. Adding a
// function means a new row in Expected and a new count here.
TEST(QvbpDescriptor, FiftyFourFunctionsInAppendOrder) {
  const FPInterfaceDesc& d = Qvbp();
  EXPECT_EQ(d.internal_name, L"qvbp");
  EXPECT_EQ(d.ID, Interface_ID(0x02cd7640, 0x72161f35));
  EXPECT_TRUE(d.IsCore());
  EXPECT_EQ(d.flags, FP_CORE);
  EXPECT_EQ(d.description, 0);
  EXPECT_EQ(d.cd, nullptr);
  EXPECT_EQ(host::FindGlobalInterface(L"qvbp"), &d);
  // Fatal on purpose, because the loop below indexes functions by the rows of Expected and would
  // run past the end of a shorter list.
  ASSERT_EQ(d.functions.size(), 54u);
  for (std::size_t k = 0; k < Expected().size(); ++k) {
    const Sig& e = Expected()[k];
    const FPFunctionDef& f = d.functions[k];
    EXPECT_EQ(f.ID, e.id) << k;
    EXPECT_EQ(f.internal_name, e.name) << k;
    EXPECT_EQ(f.result_type, e.result) << e.id;
    EXPECT_EQ(f.flags, 0);
    EXPECT_EQ(f.local_name, 0);
    // Fatal for the same reason: the inner loop reads f.params[a] for each expected argument.
    ASSERT_EQ(f.params.size(), e.args.size()) << e.id;
    for (std::size_t a = 0; a < e.args.size(); ++a) {
      EXPECT_EQ(f.params[a].internal_name, e.args[a].first) << e.id;
      EXPECT_EQ(f.params[a].type, e.args[a].second) << e.id;
    }
  }
}

// Builds a matching argument list for each function from the descriptor's own parameter types, so
// a function added later is covered without touching this test. Node arguments are null
// throughout, which makes this a check that the functions cope with a null node as well.
TEST_F(QvbpCalls, EveryIdDispatchesAndOthersAreNoSuchFunction) {
  for (const FPFunctionDef& f : Qvbp().functions) {
    FPParams p;
    for (const FPParamDef& a : f.params) {
      FPValue v;
      switch (a.type) {
        // The cast gives Load a pointer of the node type; a bare nullptr would have its own type,
        // std::nullptr_t.
        case TYPE_INODE: v.Load(TYPE_INODE, static_cast<INode*>(nullptr)); break;
        case TYPE_STRING: v.Load(TYPE_STRING, L"dynamic"); break;
        case TYPE_POINT3: v.Load(TYPE_POINT3, Point3(0, 0, 0)); break;
        // The scale factor and the solver iterations get 1, the value TearDown restores, because
        // zero is refused by both setters. The other float functions are called with 0.
        case TYPE_FLOAT: v.Load(TYPE_FLOAT, f.ID == qvbp_setscalefactor || f.ID == qvbp_setsolveriterations ? 1.0f : 0.0f); break;
        case TYPE_BOOL: v.Load(TYPE_BOOL, 1); break;
        // Takes the integer arguments. The substep limit gets 100, the value TearDown restores;
        // contact indices, pass numbers and counts get 0, so simulate is also called with zero
        // passes.
        default: v.Load(a.type, f.ID == qvbp_setmaxsimulationsubSteps ? 100 : 0); break;
      }
      p.params.push_back(v);
    }
    FPValue result;
    EXPECT_EQ(Qvbp().Invoke(f.ID, 0, result, &p), FPS_OK) << f.ID;
    // TYPE_bool functions put nothing into the result.
    if (f.result_type == TYPE_bool) EXPECT_EQ(result.type, TYPE_VOID) << f.ID;
    else EXPECT_EQ(result.type, f.result_type) << f.ID;
  }
  FPValue result;
  // The ids run from 0 to 53, so 54 and -1 lie just outside on either side. The null argument list
  // shows that an unknown id is reported as such and not as a bad argument list.
  EXPECT_EQ(Qvbp().Invoke(54, 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  EXPECT_EQ(Qvbp().Invoke(-1, 0, result, nullptr), FPS_NO_SUCH_FUNCTION);
  // describeme and whoisyourdaddy printed; nothing else did.
  EXPECT_NE(Listener().find(L"Functions for Quarvex"), std::wstring::npos);
  // addrigidbody was among the calls, but with a null node it must not leave a body behind.
  EXPECT_EQ(World().bodyCount(), 0u);
}

// Checks which spellings of the body and shape words are taken and the exact message for the rest.
// A refused word must also leave the node without a body.
TEST_F(QvbpCalls, WordParser) {
  struct Case {
    const wchar_t* rb;
    const wchar_t* sh;
    bool added;
    const wchar_t* line;
  };
  // The accepted rows are all lower case or start with a capital; DYNAMIC shows that case is not
  // simply ignored. In the row with rigid and cube both words are bad and just the first is named,
  // so the body word is checked first and ends the call.
  const Case cases[] = {
      {L"dynamic", L"Box", true, L""},
      {L"Dynamic", L"box", true, L""},
      {L"Static", L"Sphere", true, L""},
      {L"kinematic", L"convex", true, L""},
      {L"Sleeping", L"Concave", true, L""},
      {L"static", L"Original", true, L""},
      {L"DYNAMIC", L"Box", false, L"Unknown type: \"DYNAMIC\", see available types\n"},
      {L"dynamic", L"cube", false, L"Unknown type: \"cube\", see available types\n"},
      {L"rigid", L"cube", false, L"Unknown type: \"rigid\", see available types\n"},
      {L"", L"box", false, L"Unknown type: \"\", see available types\n"},
  };
  for (const Case& c : cases) {
    // A new node for each row, so that hasBody answers for this row's words and not for a body
    // added by an earlier one.
    INode* node = Box(Point3(-1, -1, -1), Point3(1, 1, 1));
    the_listener->edit_stream->Clear();
    Call(qvbp_addrigidbody, Args().node(node).s(c.rb).s(c.sh));
    EXPECT_EQ(World().hasBody(node->GetHandle()), c.added) << c.rb << " " << c.sh;
    EXPECT_EQ(Listener(), c.line);
  }
  // A null node still has its words checked, and gets nothing.
  the_listener->edit_stream->Clear();
  Call(qvbp_addrigidbody, Args().node(nullptr).s(L"dynamic").s(L"cube"));
  EXPECT_EQ(Listener(), L"Unknown type: \"cube\", see available types\n");
  // Text must have been flushed as well as written; otherwise the message could sit in the stream
  // without being shown.
  EXPECT_EQ(the_listener->edit_stream->Flushed(), Listener());
}

// Compares the help text in two parts: 58 fixed lines against a golden string, and the build line
// against a pattern, because its date changes with each build.
TEST_F(QvbpCalls, DescribeMeText) {
  Call(qvbp_describeme);
  std::wistringstream in(Listener());
  std::vector<std::wstring> lines;
  for (std::wstring line; std::getline(in, line);) lines.push_back(line);
  // 58 fixed lines, the build line and one empty line make 60. getline yields no extra entry for a
  // final newline, so the empty entry means the text ends in two newlines. The check is fatal
  // because the lines are indexed below.
  ASSERT_EQ(lines.size(), 60u);
  const std::string golden =
      "Functions for Quarvex Bullet Physics Implementation:\n"
      "   void DescribeMe()\n"
      "   void AddRigidBody(INode* inode, string rbType, string shapeType)\n"
      "\t\t\t// Available rbTypes: {Dynamic, Static, Kinematic, Sleeping}\n"
      "\t\t\t// Available shapeTypes: {Sphere, Box, Concave, Convex, Original }\n"
      "   void Simulate(float delta, int pass, numPass)\n"
      "   void SetMaxSimulationSubSteps(int count)\n"
      "   void SetLinearVelocity(INode* inode, Point3 val)\n"
      "   Point3 GetLinearVelocity(INode* inode)\n"
      "   void SetAngularVelocity(INode* inode, Point3 val)\n"
      "   Point3 GetAngularVelocity(INode* inode)\n"
      "   void SetMass(INode* inode, float val)\n"
      "   float GetMass(INode* inode)\n"
      "   void SetGravity(Point3 val)\n"
      "   Point3 GetGravity()\n"
      "   void SetNodeGravity(INode* inode, Point3 val)\n"
      "   void RemoveAll()\n"
      "   Point3 GetGlobalPosition(INode* inode)\n"
      "   void RemoveRigidBody(INode* inode)\n"
      "   void SetRestitution(INode* inode, float val)\n"
      "   float GetRestitution(INode* inode)\n"
      "   void SetFriction(INode* inode, float val)\n"
      "   float GetFriction(INode* inode)\n"
      "   void SetHitFraction(INode* inode, float val)\n"
      "   float GetHitFraction(INode* inode)\n"
      "   void SetRollingFriction(INode* inode, float val)\n"
      "   float GetRollingFriction(INode* inode)\n"
      "   int GetContactsCount()\n"
      "   float GetContactForce(int index)\n"
      "   Point3 GetContactPoint(int index)\n"
      "   INode GetContactNode0(int index)\n"
      "   INode GetContactNode1(int index)\n"
      "   void SetAsDynamic(INode* inode)\n"
      "   void SetSolverIterations(int val)\n"
      "   float GetSolverIterations()\n"
      "   void SetAsKinematic(INode* inode)\n"
      "   void SetAsStatic(INode* inode)\n"
      "   void SetContactFilter(float val)\n"
      "   float GetContactFilter()\n"
      "   void SetDensity(INode* inode, float val)\n"
      "   float GetDensity(INode* inode)\n"
      "   float GetVolume(INode* inode)\n"
      "   Point3 GetNodeGravity(INode* inode)\n"
      "   void SetSleep(INode* inode)\n"
      "   int GetPluginBuild()\n"
      "\n"
      "==== Test Functions List ====\n"
      "void SetScaleFactor(float val);\n"
      "void SetMargin(float val);\n"
      "void SetHACDCompacityWeight(float val);\n"
      "void SetHACDVolumeWeight(float val);\n"
      "void SetHACDNClusters(int val);\n"
      "void SetHACDNVerticesPerCH(int val);\n"
      "void SetHACDConcavity(float val);\n"
      "void SetHACDAddExtraDistPoints(bool val);\n"
      "void SetHACDAddNeighboursDistPoints(bool val);\n"
      "void SetHACDAddFacesPoints(bool val);\n"
      "===========================================================\n";
  std::string head;
  // Narrowing character by character works because the expected text is plain ASCII. Each newline
  // that getline removed is added back so the result can be compared with the golden text as a
  // whole.
  for (std::size_t k = 0; k < 58; ++k) head += std::string(lines[k].begin(), lines[k].end()) + "\n";
  EXPECT_EQ(head, golden);
  // regex_match has to cover the entire line, so nothing may follow x64. The day needs two digits:
  // 05 passes, while a day padded with a space would not.
  EXPECT_TRUE(std::regex_match(std::string(lines[58].begin(), lines[58].end()),
                               std::regex("Build : (Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [0-3][0-9] "
                                          "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] 20[0-9]{2}  for 3ds Max 2026 x64")))
      << std::string(lines[58].begin(), lines[58].end());
  // The parts are "Build : " with 8 characters, the date with 24, "  for 3ds Max " with its two
  // leading spaces at 14, the year with 4 and " x64" with 4, 54 in all.
  EXPECT_EQ(lines[58].size(), 8u + 24u + 14u + 4u + 4u);
  EXPECT_EQ(lines[59], L"");
  EXPECT_EQ(the_listener->edit_stream->Flushed(), Listener());
}

TEST_F(QvbpCalls, IdentificationToken) {
  Call(qvbp_whoisyourdaddy);
  const std::wstring out = Listener();
  // 32 hex digits and the newline. Fatal, since the loop below reads the first 32 characters by
  // index.
  ASSERT_EQ(out.size(), 33u);
  EXPECT_EQ(out.back(), L'\n');
  for (std::size_t k = 0; k < 32; ++k) EXPECT_TRUE(std::iswxdigit(out[k]) && !std::iswupper(out[k])) << k;
  EXPECT_EQ(the_listener->edit_stream->Flushed(), out);
}

// Sets values through the interface and reads them back, with bad input in between that must leave
// the last good value in place.
TEST_F(QvbpCalls, GravityScaleAndSettings) {
  EXPECT_EQ(Call(qvbp_getgravity).P3(), Point3(0, 0, -98));
  Call(qvbp_setscalefactor, Args().f(0.01f));
  // The simulation runs in scaled units: -98 x 0.01 = -0.98 inside the Bullet world. The getter
  // converts back, so a script still reads -98 whatever the factor is.
  EXPECT_NEAR(World().dynamicsWorld().getGravity().z(), -0.98f, 1e-5f);
  EXPECT_NEAR(Call(qvbp_getgravity).P3().z, -98.0f, 1e-3f);
  // Zero, negative and NaN factors are ignored. Scene values are converted back by dividing by the
  // factor, so a zero taken here would spoil later reads.
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) Call(qvbp_setscalefactor, Args().f(bad));
  EXPECT_FLOAT_EQ(World().settings().scaleFactor, 0.01f);
  Call(qvbp_setsolveriterations, Args().f(4.0f));
  // Zero and negative counts are dropped, so the 4 set just before is what the getter returns.
  Call(qvbp_setsolveriterations, Args().f(0.0f));
  Call(qvbp_setsolveriterations, Args().f(-1.0f));
  EXPECT_FLOAT_EQ(Call(qvbp_getsolveriterations).Float(), 4.0f);
  Call(qvbp_setcontactfilter, Args().f(5.0f));
  EXPECT_FLOAT_EQ(Call(qvbp_getcontactfilter).Float(), 5.0f);
  // One infinite component rejects the whole vector: z would have become 0 had the finite parts
  // been taken, but it still reads -98.
  Call(qvbp_setgravity, Args().p(0, std::numeric_limits<float>::infinity(), 0));
  EXPECT_NEAR(Call(qvbp_getgravity).P3().z, -98.0f, 1e-3f);
  EXPECT_FLOAT_EQ(Call(qvbp_getpluginbuild).Float(), 1.0f);
  Call(qvbp_setHACDnclusters, Args().i(3));
  EXPECT_EQ(World().settings().nClusters, 3);
  // TearDown does not touch this setting and the world outlives the test, so it is put back here
  // by hand.
  Call(qvbp_setHACDnclusters, Args().i(1));
}

// Follows one node's mass through changes of body type. The mass given while the body is static is
// not lost: it is held as a density and comes back once the body is dynamic.
TEST_F(QvbpCalls, MassOfStaticBodyThroughConversions) {
  INode* node = Box(Point3(-1, -1, -1), Point3(1, 1, 1));
  Call(qvbp_addrigidbody, Args().node(node).s(L"static").s(L"box"));
  const float volume = Call(qvbp_getvolume, Args().node(node)).Float();
  // The box measures 2 x 2 x 2, so its 8 cubic units times the factor give about 0.1311.
  EXPECT_NEAR(volume, 8 * 0.016387064f, 1e-5f);
  Call(qvbp_setmass, Args().node(node).f(10.0f));
  // A static body reports mass 0 even after setmass. The 10 shows up in the density instead, 10 /
  // 0.1311, or about 76.3.
  EXPECT_EQ(Call(qvbp_getmass, Args().node(node)).Float(), 0.0f);
  EXPECT_NEAR(Call(qvbp_getdensity, Args().node(node)).Float(), 10.0f / volume, 1e-3f);
  Call(qvbp_setasdynamic, Args().node(node));
  // Still 0, because a static body is not turned dynamic directly; the request is ignored.
  EXPECT_EQ(Call(qvbp_getmass, Args().node(node)).Float(), 0.0f);
  // The detour through kinematic is what makes the change to dynamic possible. Density times
  // volume then gives the mass of 10 again.
  Call(qvbp_setaskinematic, Args().node(node));
  Call(qvbp_setasdynamic, Args().node(node));
  EXPECT_NEAR(Call(qvbp_getmass, Args().node(node)).Float(), 10.0f, 1e-4f);
  Call(qvbp_setnodegravity, Args().node(node).p(0, 0, -3));
  EXPECT_EQ(Call(qvbp_getnodegravity, Args().node(node)).P3(), Point3(0, 0, -3));
  Call(qvbp_setfriction, Args().node(node).f(0.25f));
  EXPECT_FLOAT_EQ(Call(qvbp_getfriction, Args().node(node)).Float(), 0.25f);
  // A NaN is ignored and the earlier 0.25 stays.
  Call(qvbp_setfriction, Args().node(node).f(std::numeric_limits<float>::quiet_NaN()));
  EXPECT_FLOAT_EQ(Call(qvbp_getfriction, Args().node(node)).Float(), 0.25f);
}

// Runs a whole drop through script calls: add, step in passes, read contacts, remove.
TEST_F(QvbpCalls, SimulateContactsAndRemoval) {
  INode* ground = Box(Point3(-20, -20, -2), Point3(20, 20, 0));
  INode* box = Box(Point3(-2, -2, 0), Point3(2, 2, 4), Point3(0, 0, 10));
  Call(qvbp_addrigidbody, Args().node(ground).s(L"static").s(L"box"));
  Call(qvbp_addrigidbody, Args().node(box).s(L"dynamic").s(L"convex"));
  // 90 frames of two passes at 1/60 s make 3 seconds. Falling 10 units at 98 units per second
  // squared takes about 0.45 seconds, which leaves ample time to settle.
  for (int frame = 0; frame < 90; ++frame)
    for (int pass = 0; pass < 2; ++pass) Call(qvbp_simulate, Args().f(1.0f / 60.0f).i(pass).i(2));
  // The box has its pivot in its base and the ground's top is at 0, so z should end near 0. The
  // tolerance is 1 % of the box's height of 4.
  EXPECT_NEAR(box->GetNodeTM(0).GetTrans().z, 0.0f, 0.04f);
  const int count = Call(qvbp_getcontactscount).Int();
  // Fatal, because the calls below read contact 0.
  ASSERT_GT(count, 0);
  EXPECT_GT(Call(qvbp_getcontactforce, Args().i(0)).Float(), 0.0f);
  EXPECT_NEAR(Call(qvbp_getcontactpoint, Args().i(0)).P3().z, 0.0f, 0.1f);
  INode* a = Call(qvbp_getcontactnode0, Args().i(0)).Node();
  INode* b = Call(qvbp_getcontactnode1, Args().i(0)).Node();
  // Either body may come first in a contact pair, so both orders are accepted.
  EXPECT_TRUE((a == ground && b == box) || (a == box && b == ground));
  // Valid indices end at count - 1. Past the end the node is null, and for a negative index the
  // force is 0; neither makes the call fail.
  EXPECT_EQ(Call(qvbp_getcontactnode0, Args().i(count)).Node(), nullptr);
  EXPECT_EQ(Call(qvbp_getcontactforce, Args().i(-1)).Float(), 0.0f);
  Call(qvbp_removerigidbody, Args().node(ground));
  EXPECT_FALSE(World().hasBody(ground->GetHandle()));
  Call(qvbp_removeall);
  // removeall must drop the stored contacts too, or a script could go on reading contacts of
  // bodies that no longer exist.
  EXPECT_EQ(Call(qvbp_getcontactscount).Int(), 0);
  EXPECT_TRUE(BulletSession::instance().simulatedNodes().empty());
}

TEST_F(QvbpCalls, DeletedNodeArgumentsAreIgnored) {
  INode* node = Box(Point3(-1, -1, -1), Point3(1, 1, 1));
  Call(qvbp_addrigidbody, Args().node(node).s(L"dynamic").s(L"box"));
  GetCOREInterface()->DeleteNode(node);
  // Calls that take a deleted node still return FPS_OK but change nothing. That holds for
  // removerigidbody too, which is why the body is still in the world afterwards.
  Call(qvbp_setmass, Args().node(node).f(50.0f));
  Call(qvbp_removerigidbody, Args().node(node));
  EXPECT_TRUE(World().hasBody(node->GetHandle()));  // the body stays until removeall
  // Getters answer 0 for a deleted node even though its body is still there.
  EXPECT_EQ(Call(qvbp_getmass, Args().node(node)).Float(), 0.0f);
  EXPECT_EQ(Call(qvbp_getvolume, Args().node(node)).Float(), 0.0f);
  // Steps the world while it holds a body without a node, then once more with an infinite time
  // step. Both calls must return normally.
  Call(qvbp_simulate, Args().f(1.0f / 30.0f).i(0).i(1));
  Call(qvbp_simulate, Args().f(std::numeric_limits<float>::infinity()).i(0).i(1));
  FPValue result;
  FPParams few;
  // setmass wants two arguments, so an empty list and a null list both give FPS_FAIL. The id is
  // known here, unlike in the dispatch test, where a null list gives FPS_NO_SUCH_FUNCTION.
  EXPECT_EQ(Qvbp().Invoke(qvbp_setmass, 0, result, &few), FPS_FAIL);
  EXPECT_EQ(Qvbp().Invoke(qvbp_setmass, 0, result, nullptr), FPS_FAIL);
}

}  // namespace
