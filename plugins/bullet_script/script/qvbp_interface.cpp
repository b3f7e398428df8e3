/*
 * Publishes the script functions and carries each call to the physics world. A table gives each
 * function its id, name, result type and arguments; the constructor appends it row by row, and the
 * dispatcher checks a call's id and argument count before switching on the id. Settings and
 * per-body values go to the world, with nodes turned into handles, while adding, removing,
 * retyping and stepping bodies go through the shared session. A case that rejects a number still
 * returns FPS_OK, so the script sees no error.
 */
#include "script/qvbp_interface.h"

#include <cmath>

#include "host/node.h"
#include "script/bullet_session.h"
#include "script/listener_text.h"

namespace Quarvex {

namespace {

using F = QVBulletFunction;

// One script argument: its name and the host type it is declared with. Its place in the row is the
// index by which the dispatcher reads it.
struct Arg {
  const wchar_t* name;
  ParamType2 type;
};

// The id ties a row to its case in the dispatcher, and the length of args becomes the least number
// of arguments a call must bring. Rows stand in another order than the enum, so an id is not an
// index into the table. args does not own its elements; it works because the table is initialised
// at namespace scope, which gives the arrays behind it static lifetime.
struct FunctionRow {
  F id;
  const wchar_t* name;
  ParamType2 result;
  std::initializer_list<Arg> args;
};

// In the order they are appended.
const FunctionRow kFunctions[] = {
    {F::qvbp_test, L"test", TYPE_bool, {}},
    {F::qvbp_describeme, L"describeme", TYPE_bool, {}},
    {F::qvbp_addrigidbody, L"addrigidbody", TYPE_bool, {{L"node", TYPE_INODE}, {L"rbType", TYPE_STRING}, {L"shType", TYPE_STRING}}},
    {F::qvbp_simulate, L"simulate", TYPE_bool, {{L"val", TYPE_FLOAT}, {L"pass", TYPE_INT}, {L"numPass", TYPE_INT}}},
    {F::qvbp_setmaxsimulationsubSteps, L"setmaxsimulationsubSteps", TYPE_bool, {{L"count", TYPE_INT}}},
    {F::qvbp_setlinearvelocity, L"setlinearvelocity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_POINT3}}},
    {F::qvbp_setangularvelocity, L"setangularvelocity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_POINT3}}},
    {F::qvbp_setmass, L"setmass", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
    {F::qvbp_getmass, L"getmass", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
    {F::qvbp_setgravity, L"setgravity", TYPE_bool, {{L"val", TYPE_POINT3}}},
    {F::qvbp_getgravity, L"getgravity", TYPE_POINT3, {}},
    {F::qvbp_setnodegravity, L"setnodegravity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_POINT3}}},
    {F::qvbp_removeall, L"removeall", TYPE_bool, {}},
    {F::qvbp_getglobalposition, L"getglobalposition", TYPE_POINT3, {{L"node", TYPE_INODE}}},
    {F::qvbp_getlinearvelocity, L"getlinearvelocity", TYPE_POINT3, {{L"node", TYPE_INODE}}},
    {F::qvbp_getangularvelocity, L"getangularvelocity", TYPE_POINT3, {{L"node", TYPE_INODE}}},
    {F::qvbp_removerigidbody, L"removerigidbody", TYPE_bool, {{L"node", TYPE_INODE}}},
    {F::qvbp_whoisyourdaddy, L"whoisyourdaddy", TYPE_bool, {}},
    {F::qvbp_setscalefactor, L"setscalefactor", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_setHACDcompacityweight, L"setHACDcompacityweight", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_setHACDvolumeweight, L"setHACDvolumeweight", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_setHACDnclusters, L"setHACDnclusters", TYPE_bool, {{L"val", TYPE_INT}}},
    {F::qvbp_setHACDnverticesPerCH, L"setHACDnverticesPerCH", TYPE_bool, {{L"val", TYPE_INT}}},
    {F::qvbp_setHACDconcavity, L"setHACDconcavity", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_setHACDaddextradistPoints, L"setHACDaddextradistPoints", TYPE_bool, {{L"val", TYPE_BOOL}}},
    {F::qvbp_setHACDaddneighboursdistPoints, L"setHACDaddneighboursdistPoints", TYPE_bool, {{L"val", TYPE_BOOL}}},
    {F::qvbp_setHACDaddFacespoints, L"setHACDaddFacespoints", TYPE_bool, {{L"val", TYPE_BOOL}}},
    {F::qvbp_setmargin, L"setmargin", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_setrestitution, L"setrestitution", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
    {F::qvbp_setfriction, L"setfriction", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
    {F::qvbp_sethitfraction, L"sethitfraction", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
    {F::qvbp_setrollingfriction, L"setrollingfriction", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
    {F::qvbp_getrestitution, L"getrestitution", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
    {F::qvbp_getfriction, L"getfriction", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
    {F::qvbp_gethitfraction, L"gethitfraction", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
    {F::qvbp_getrollingfriction, L"getrollingfriction", TYPE_FLOAT, {{L"node", TYPE_INODE}}},
    {F::qvbp_getcontactscount, L"getcontactscount", TYPE_INT, {}},
    {F::qvbp_getcontactforce, L"getcontactforce", TYPE_FLOAT, {{L"index", TYPE_INT}}},
    {F::qvbp_getcontactpoint, L"getcontactpoint", TYPE_POINT3, {{L"index", TYPE_INT}}},
    {F::qvbp_getcontactnode0, L"getcontactnode0", TYPE_INODE, {{L"index", TYPE_INT}}},
    {F::qvbp_getcontactnode1, L"getcontactnode1", TYPE_INODE, {{L"index", TYPE_INT}}},
    {F::qvbp_setasdynamic, L"setasdynamic", TYPE_bool, {{L"node", TYPE_INODE}}},
    {F::qvbp_setsolveriterations, L"setsolveriterations", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_getsolveriterations, L"getsolveriterations", TYPE_FLOAT, {}},
    {F::qvbp_setaskinematic, L"setaskinematic", TYPE_bool, {{L"node", TYPE_INODE}}},
    {F::qvbp_setasstatic, L"setasstatic", TYPE_bool, {{L"node", TYPE_INODE}}},
    {F::qvbp_setcontactfilter, L"setcontactfilter", TYPE_bool, {{L"val", TYPE_FLOAT}}},
    {F::qvbp_getcontactfilter, L"getcontactfilter", TYPE_FLOAT, {}},
    {F::qvbp_setdensity, L"setdensity", TYPE_bool, {{L"node", TYPE_INODE}, {L"val", TYPE_FLOAT}}},
    {F::qvbp_getdensity, L"getdensity", TYPE_FLOAT, {{L"index", TYPE_INODE}}},
    {F::qvbp_getvolume, L"getvolume", TYPE_FLOAT, {{L"index", TYPE_INODE}}},
    {F::qvbp_getnodegravity, L"getnodegravity", TYPE_POINT3, {{L"index", TYPE_INODE}}},
    {F::qvbp_setsleep, L"setsleep", TYPE_bool, {{L"node", TYPE_INODE}}},
    {F::qvbp_getpluginbuild, L"getpluginbuild", TYPE_FLOAT, {}},
};

// Components are copied one to one, with no scaling and no change of axes. Any scale factor is
// applied later, by the world.
btVector3 toBt(const Point3& p) { return {p.x, p.y, p.z}; }
Point3 toPoint(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// False for NaN and both infinities. A NaN velocity or gravity handed to Bullet could spread
// through a step into the poses of other bodies.
bool finite(float v) { return std::isfinite(v); }
// One bad component rejects the whole point, so a vector is never applied in part.
bool finite(const Point3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The node argument if it is a live scene node; a null or deleted node is none.
INode* nodeArg(const FPParams& p, int i) {
  // The order of the tests matters: the pointer is checked for null, then for being live, and only
  // then is a method called on it. The scene's root node also counts as none.
  INode* node = p.GetNode(i);
  return node && host::IsLiveNode(node) && !node->IsRootNode() ? node : nullptr;
}

// 0 stands for no usable node. The dispatcher passes it on to the world without a check of its
// own.
NodeHandle handleArg(const FPParams& p, int i) {
  INode* node = nodeArg(p, i);
  return node ? node->GetHandle() : 0;
}

// Exactly two spellings match: box and Box do, BOX does not.
bool matchWord(const std::wstring& word, const wchar_t* lower, const wchar_t* capitalised) {
  return word == lower || word == capitalised;
}

}  // namespace

// The body word is settled before the shape word is looked at. Dynamic with box gives Dynamic and
// Box; Static with mesh passes the first chain, then prints the line for mesh and returns nothing,
// so a half-filled result never gets out.
std::optional<BodyWords> parseBodyWords(const std::wstring& rbType, const std::wstring& shType) {
  BodyWords words{};
  if (matchWord(rbType, L"static", L"Static")) words.type = BodyType::Static;
  else if (matchWord(rbType, L"dynamic", L"Dynamic")) words.type = BodyType::Dynamic;
  else if (matchWord(rbType, L"kinematic", L"Kinematic")) words.type = BodyType::Kinematic;
  else if (matchWord(rbType, L"sleeping", L"Sleeping")) words.type = BodyType::Sleeping;
  else {
    printWideLine(unknownWordLine(rbType));
    return std::nullopt;
  }
  if (matchWord(shType, L"sphere", L"Sphere")) words.kind = ShapeKind::Sphere;
  else if (matchWord(shType, L"box", L"Box")) words.kind = ShapeKind::Box;
  else if (matchWord(shType, L"concave", L"Concave")) words.kind = ShapeKind::Concave;
  else if (matchWord(shType, L"original", L"Original")) words.kind = ShapeKind::Original;
  else if (matchWord(shType, L"convex", L"Convex")) words.kind = ShapeKind::Convex;
  else {
    printWideLine(unknownWordLine(shType));
    return std::nullopt;
  }
  return words;
}

// The base starts with no functions, and each table row then adds one with its parameters in
// order. An argument added to a row raises the count that _dispatch_fn demands, so scripts or code
// calling with the old count would be refused.
QVBulletStaticInterface::QVBulletStaticInterface() : FPInterfaceDesc(QVBP_INTERFACE_ID, L"qvbp", 0, nullptr, FP_CORE) {
  for (const FunctionRow& row : kFunctions) {
    // fn takes its parameters before the next row is appended, so no reference into the function
    // list is held across an append.
    FPFunctionDef& fn = AppendFunction(row.id, row.name, row.result, 0);
    for (const Arg& a : row.args) fn.Param(a.name, a.type);
  }
  // Built with the interface, so that it hears of resets and loads from the start.
  BulletSession::instance();
}

QVBulletStaticInterface::~QVBulletStaticInterface() = default;

// Runs one script call. The id and argument count are checked before the session is fetched, so
// the cases can read their arguments by index without testing the count again. The time is not
// used. Getters load the result; the other cases leave it as it came in.
FPStatus QVBulletStaticInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* params) {
  const FPFunctionDef* fn = GetFunction(fid);
  // The id is bounded as well as looked up, because the switch below casts it to the enum.
  // qvbp_function_count is the end marker, not a function.
  if (!fn || fid < 0 || fid >= qvbp_function_count) return FPS_NO_SUCH_FUNCTION;
  FPParams none;
  // A call without an argument block counts as one with zero arguments: getgravity goes on, while
  // getmass, which takes one, fails the count check.
  FPParams& p = params ? *params : none;
  // A call from code with fewer arguments than the function takes does nothing.
  if (p.Count() < static_cast<int>(fn->params.size())) return FPS_FAIL;

  BulletSession& session = BulletSession::instance();
  ScriptWorld& world = session.world();
  switch (static_cast<F>(fid)) {
    case F::qvbp_test: break;
    case F::qvbp_describeme: describeMe(); break;
    case F::qvbp_addrigidbody: {
      INode* node = nodeArg(p, 0);
      const wchar_t* rb = p.GetString(1);
      const wchar_t* sh = p.GetString(2);
      // Null strings become empty ones, since building a std::wstring from a null pointer is
      // undefined. An empty word matches nothing and takes the unknown-word path. The words are
      // parsed before the node is tested, so an unknown word prints its line even when the node is
      // unusable.
      const auto words = parseBodyWords(rb ? rb : L"", sh ? sh : L"");
      if (words && node) session.addRigidBodyToWorld(node, words->type, words->kind);
      break;
    }
    case F::qvbp_simulate:
      // Only the float is tested here; the two integers reach the session as given.
      if (finite(p.GetFloat(0))) session.simulate(p.GetFloat(0), p.GetInt(1), p.GetInt(2));
      break;
    case F::qvbp_setmaxsimulationsubSteps: world.setMaxSubSteps(p.GetInt(0)); break;
    case F::qvbp_setlinearvelocity:
      if (finite(p.GetPoint3(1))) world.setLinearVelocity(handleArg(p, 0), toBt(p.GetPoint3(1)));
      break;
    case F::qvbp_setangularvelocity:
      if (finite(p.GetPoint3(1))) world.setAngularVelocity(handleArg(p, 0), toBt(p.GetPoint3(1)));
      break;
    case F::qvbp_getlinearvelocity: result.Load(TYPE_POINT3, toPoint(world.getLinearVelocity(handleArg(p, 0)))); break;
    case F::qvbp_getangularvelocity: result.Load(TYPE_POINT3, toPoint(world.getAngularVelocity(handleArg(p, 0)))); break;
    case F::qvbp_setmass:
      if (finite(p.GetFloat(1))) world.setMass(handleArg(p, 0), p.GetFloat(1));
      break;
    case F::qvbp_getmass: result.Load(TYPE_FLOAT, world.getMass(handleArg(p, 0))); break;
    case F::qvbp_setgravity:
      if (finite(p.GetPoint3(0))) world.setGravity(toBt(p.GetPoint3(0)));
      break;
    case F::qvbp_getgravity: result.Load(TYPE_POINT3, toPoint(world.getGravity())); break;
    case F::qvbp_setnodegravity:
      if (finite(p.GetPoint3(1))) world.setNodeGravity(handleArg(p, 0), toBt(p.GetPoint3(1)));
      break;
    case F::qvbp_removeall: session.removeAll(); break;
    case F::qvbp_getglobalposition: result.Load(TYPE_POINT3, toPoint(world.getGlobalPosition(handleArg(p, 0)))); break;
    // The session takes the node itself, so a null or deleted node arrives as a null pointer, not
    // as handle 0.
    case F::qvbp_removerigidbody: session.removeRigidBody(nodeArg(p, 0)); break;
    case F::qvbp_whoisyourdaddy: whoIsYourDaddy(); break;
    case F::qvbp_setHACDvolumeweight:
      if (finite(p.GetFloat(0))) world.setVolumeWeight(p.GetFloat(0));
      break;
    case F::qvbp_setHACDnclusters: world.setNClusters(p.GetInt(0)); break;
    case F::qvbp_setHACDnverticesPerCH: world.setNVerticesPerCH(p.GetInt(0)); break;
    case F::qvbp_setHACDconcavity:
      if (finite(p.GetFloat(0))) world.setConcavity(p.GetFloat(0));
      break;
    case F::qvbp_setHACDaddextradistPoints: world.setAddExtraDistPoints(p.GetBool(0)); break;
    case F::qvbp_setHACDaddneighboursdistPoints: world.setAddNeighboursDistPoints(p.GetBool(0)); break;
    case F::qvbp_setHACDaddFacespoints: world.setAddFacesPoints(p.GetBool(0)); break;
    case F::qvbp_setHACDcompacityweight:
      if (finite(p.GetFloat(0))) world.setCompacityWeight(p.GetFloat(0));
      break;
    case F::qvbp_setscalefactor: world.setScaleFactor(p.GetFloat(0)); break;
    case F::qvbp_setmargin:
      if (finite(p.GetFloat(0))) world.setMargin(p.GetFloat(0));
      break;
    case F::qvbp_setrestitution:
      if (finite(p.GetFloat(1))) world.setRestitution(handleArg(p, 0), p.GetFloat(1));
      break;
    case F::qvbp_setfriction:
      if (finite(p.GetFloat(1))) world.setFriction(handleArg(p, 0), p.GetFloat(1));
      break;
    case F::qvbp_sethitfraction:
      if (finite(p.GetFloat(1))) world.setHitFraction(handleArg(p, 0), p.GetFloat(1));
      break;
    case F::qvbp_setrollingfriction:
      if (finite(p.GetFloat(1))) world.setRollingFriction(handleArg(p, 0), p.GetFloat(1));
      break;
    case F::qvbp_getrestitution: result.Load(TYPE_FLOAT, world.getRestitution(handleArg(p, 0))); break;
    case F::qvbp_getfriction: result.Load(TYPE_FLOAT, world.getFriction(handleArg(p, 0))); break;
    case F::qvbp_gethitfraction: result.Load(TYPE_FLOAT, world.getHitFraction(handleArg(p, 0))); break;
    case F::qvbp_getrollingfriction: result.Load(TYPE_FLOAT, world.getRollingFriction(handleArg(p, 0))); break;
    case F::qvbp_getcontactscount: result.Load(TYPE_INT, world.contactCount()); break;
    // The script name says force, but the number is whatever contactImpulse gives; nothing here
    // divides it by a time step.
    case F::qvbp_getcontactforce: result.Load(TYPE_FLOAT, world.contactImpulse(p.GetInt(0))); break;
    case F::qvbp_getcontactpoint: result.Load(TYPE_POINT3, toPoint(world.contactPoint(p.GetInt(0)))); break;
    // The world identifies the bodies of a contact by handle, so the session turns the handle back
    // into a node before it is loaded.
    case F::qvbp_getcontactnode0: result.Load(TYPE_INODE, session.contactNode(world.contactHandle0(p.GetInt(0)))); break;
    case F::qvbp_getcontactnode1: result.Load(TYPE_INODE, session.contactNode(world.contactHandle1(p.GetInt(0)))); break;
    case F::qvbp_setasdynamic: session.setAsDynamic(nodeArg(p, 0)); break;
    // The script name speaks of solver iterations, but the value set is the world's sub-step
    // divisor, a float. The getter below reads the same divisor back.
    case F::qvbp_setsolveriterations:
      if (finite(p.GetFloat(0))) world.setSubStepDivisor(p.GetFloat(0));
      break;
    case F::qvbp_getsolveriterations: result.Load(TYPE_FLOAT, world.getSubStepDivisor()); break;
    case F::qvbp_setaskinematic: session.setAsKinematic(nodeArg(p, 0)); break;
    case F::qvbp_setasstatic: session.setAsStatic(nodeArg(p, 0)); break;
    case F::qvbp_setcontactfilter:
      if (finite(p.GetFloat(0))) world.setContactFilter(p.GetFloat(0));
      break;
    case F::qvbp_getcontactfilter: result.Load(TYPE_FLOAT, world.getContactFilter()); break;
    case F::qvbp_setdensity:
      if (finite(p.GetFloat(1))) world.setDensity(handleArg(p, 0), p.GetFloat(1));
      break;
    case F::qvbp_getdensity: result.Load(TYPE_FLOAT, world.getDensity(handleArg(p, 0))); break;
    // Volume is asked of the session by node, while density comes from the world by handle. In
    // both, the argument that scripts see as index is a node.
    case F::qvbp_getvolume: result.Load(TYPE_FLOAT, session.volumeOf(nodeArg(p, 0))); break;
    case F::qvbp_getnodegravity: result.Load(TYPE_POINT3, toPoint(world.getNodeGravity(handleArg(p, 0)))); break;
    case F::qvbp_setsleep: session.setSleep(nodeArg(p, 0)); break;
    case F::qvbp_getpluginbuild: result.Load(TYPE_FLOAT, 1.0f); break;
    // The range check above has already turned this value away. Naming it keeps the switch
    // complete without a default, so a compiler can warn when a new function has no case.
    case F::qvbp_function_count: return FPS_NO_SUCH_FUNCTION;
  }
  return FPS_OK;
}

}  // namespace Quarvex
