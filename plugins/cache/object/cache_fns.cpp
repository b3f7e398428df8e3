/*
 * Publishes the cache object to scripts. BuildDesc describes the functions and read-only
 * properties, _dispatch_fn maps each id to an fn or prop method, and these work on the object that
 * inherits the interface. Methods that need a loaded cache ask usableCache and give an empty, zero
 * or false result without one, while many group methods look the name up first and raise a script
 * error if it is unknown. Group edits go through the object's undoable methods. Sets of elements
 * travel as bit arrays in which bit i is element i.
 */
#include "object/cache_fns.h"

#include <cstdint>
#include <cwctype>
#include <map>
#include <set>
#include <string>

#include "file/reader_registry.h"
#include "host/interface.h"
#include "host/listener.h"
#include "host/mxs_error.h"
#include "host/mxs_value.h"
#include "object/cache_classdesc.h"
#include "object/cache_object.h"
#include "object/cache_strings.h"
#include "object/cache_text.h"
#include "object/key_reduction.h"

namespace QuarvexTools {

namespace {

const wchar_t* const kNoGroup = L"No group with that name exists";
// Indexed by the mode's value in both directions: fnGetGroupMode reads the name at the mode, and
// fnSetGroupMode stores the position it found. The order must follow the values from kGroupDelete
// to kGroupSetMatID.
const wchar_t* const kModeNames[] = {L"delete", L"holdin", L"holdout", L"delay", L"setframe", L"setmatid"};

FPInterfaceDesc& BuildDesc() {
  // Meant to run once, to initialise g_desc. The descriptor is static, so a second call would
  // append each function and property to it again.
  static FPInterfaceDesc desc(QV_CACHE_FNS_INTERFACE_ID, L"QV_Cache_Fns", 0, GetQVCacheDesc(), FP_MIXIN);
  // Puts groupName first in a function's parameters, which is why _dispatch_fn reads the group
  // from index 0.
  const auto name = [&](FunctionID id, const wchar_t* fn, ParamType2 result) -> FPFunctionDef& {
    return desc.AppendFunction(id, fn, result).Param(L"groupName", TYPE_STRING);
  };
  // The order of Param and Keyword calls here fixes the indices used in _dispatch_fn. Inserting a
  // parameter shifts the ones behind it, and both places must change together.
  desc.AppendFunction(kFnRecord, L"record", TYPE_BOOL).Keyword(L"fileName", TYPE_FILENAME);
  desc.AppendFunction(kFnGetElementNames, L"getElementNames", TYPE_VALUE).Keyword(L"pattern", TYPE_STRING);
  desc.AppendFunction(kFnGetElementSelection, L"getElementSelection", TYPE_VALUE);
  desc.AppendFunction(kFnSetElementSelection, L"setElementSelection", TYPE_VALUE).Param(L"indices", TYPE_VALUE);
  desc.AppendFunction(kFnAddGroup, L"addGroup", TYPE_BOOL)
      .Keyword(L"groupName", TYPE_STRING, FPValue::Of<const wchar_t*>(TYPE_STRING, L""))
      .Keyword(L"addSelected", TYPE_BOOL, FPValue::Of(TYPE_BOOL, false));
  name(kFnDeleteGroup, L"deleteGroup", TYPE_BOOL);
  name(kFnRenameGroup, L"renameGroup", TYPE_BOOL).Param(L"newName", TYPE_STRING);
  desc.AppendFunction(kFnGetSelectedGroup, L"getSelectedGroup", TYPE_VALUE);
  name(kFnSetSelectedGroup, L"setSelectedGroup", TYPE_BOOL);
  name(kFnGetGroupMode, L"getGroupMode", TYPE_VALUE);
  name(kFnSetGroupMode, L"setGroupMode", TYPE_BOOL).Param(L"mode", TYPE_NAME);
  name(kFnGetGroupElements, L"getGroupElements", TYPE_VALUE);
  name(kFnSetGroupElements, L"setGroupElements", TYPE_VALUE).Param(L"indices", TYPE_VALUE);
  name(kFnAddGroupElements, L"addGroupElements", TYPE_VALUE).Param(L"indices", TYPE_VALUE);
  name(kFnRemoveGroupElements, L"removeGroupElements", TYPE_BOOL).Param(L"indices", TYPE_VALUE);
  name(kFnMakeGroupElementsUnique, L"makeGroupElementsUnique", TYPE_BOOL);
  name(kFnGetGroupEnabled, L"getGroupEnabled", TYPE_BOOL);
  name(kFnSetGroupEnabled, L"setGroupEnabled", TYPE_BOOL).Param(L"enabled", TYPE_BOOL);
  name(kFnGetGroupDelay, L"getGroupDelay", TYPE_FLOAT);
  name(kFnSetGroupDelay, L"setGroupDelay", TYPE_BOOL).Param(L"delay", TYPE_FLOAT);
  name(kFnGetGroupDeleteByAge, L"getGroupDeleteByAge", TYPE_BOOL);
  name(kFnSetGroupDeleteByAge, L"setGroupDeleteByAge", TYPE_BOOL).Param(L"byAge", TYPE_BOOL);
  name(kFnGetGroupDeleteAge, L"getGroupDeleteAge", TYPE_FLOAT);
  name(kFnSetGroupDeleteAge, L"setGroupDeleteAge", TYPE_BOOL).Param(L"age", TYPE_FLOAT);
  name(kFnGetGroupDeleteByDistance, L"getGroupDeleteByDistance", TYPE_BOOL);
  name(kFnSetGroupDeleteByDistance, L"setGroupDeleteByDistance", TYPE_BOOL).Param(L"byDistance", TYPE_BOOL);
  name(kFnGetGroupDeleteDistance, L"getGroupDeleteDistance", TYPE_FLOAT);
  name(kFnSetGroupDeleteDistance, L"setGroupDeleteDistance", TYPE_BOOL).Param(L"dist", TYPE_FLOAT);
  name(kFnGetGroupMatID, L"getGroupMatID", TYPE_INT);
  name(kFnSetGroupMatID, L"setGroupMatID", TYPE_BOOL).Param(L"matID", TYPE_INT);
  desc.AppendFunction(kFnDeleteAllGroups, L"deleteAllGroups", TYPE_VOID);
  // Numbered in order, keywords included: interval 0, stepSize 1, selectedOnly 2, reduceKeys 3,
  // reduceStepSize 4, reduceThresh 5, qvCacheNode 6.
  desc.AppendFunction(kFnExplode, L"explode", TYPE_VALUE)
      .Param(L"interval", TYPE_INTERVAL)
      .Param(L"stepSize", TYPE_TIMEVALUE)
      .Keyword(L"selectedOnly", TYPE_BOOL, FPValue::Of(TYPE_BOOL, false))
      .Keyword(L"reduceKeys", TYPE_BOOL, FPValue::Of(TYPE_BOOL, true))
      .Keyword(L"reduceStepSize", TYPE_TIMEVALUE, FPValue::Of(TYPE_TIMEVALUE, 0))
      .Keyword(L"reduceThresh", TYPE_FLOAT, FPValue::Of(TYPE_FLOAT, 0.02f))
      .Keyword(L"qvCacheNode", TYPE_INODE);
  desc.AppendFunction(kFnReduceKeys, L"reduceKeys", TYPE_BOOL)
      .Param(L"controller", TYPE_VALUE)
      .Param(L"interval", TYPE_INTERVAL)
      .Param(L"stepSize", TYPE_TIMEVALUE)
      .Keyword(L"thresh", TYPE_FLOAT, FPValue::Of(TYPE_FLOAT, 0.02f));
  desc.AppendFunction(kFnDebugPrint, L"debugPrint", TYPE_VOID);
  // FP_NO_FUNCTION stands where a setter's id would go, so scripts can read these properties but
  // not assign them.
  desc.AppendProperty(kPropVersion, FP_NO_FUNCTION, L"version", TYPE_FLOAT);
  desc.AppendProperty(kPropFileVersion, FP_NO_FUNCTION, L"fileVersion", TYPE_INT);
  desc.AppendProperty(kPropCacheStart, FP_NO_FUNCTION, L"cacheStart", TYPE_TIMEVALUE);
  desc.AppendProperty(kPropCacheEnd, FP_NO_FUNCTION, L"cacheEnd", TYPE_TIMEVALUE);
  desc.AppendProperty(kPropCacheStepSize, FP_NO_FUNCTION, L"cacheStepSize", TYPE_INT);
  desc.AppendProperty(kPropCacheFrameRate, FP_NO_FUNCTION, L"cacheFrameRate", TYPE_INT);
  desc.AppendProperty(kPropCacheNumNodes, FP_NO_FUNCTION, L"cacheNumNodes", TYPE_INT);
  desc.AppendProperty(kPropCacheNumSamples, FP_NO_FUNCTION, L"cacheNumSamples", TYPE_INT);
  desc.AppendProperty(kPropCacheHasVisibility, FP_NO_FUNCTION, L"cacheHasVisibility", TYPE_BOOL);
  desc.AppendProperty(kPropCacheHasSpecifiedNormals, FP_NO_FUNCTION, L"cacheHasSpecifiedNormals", TYPE_BOOL);
  return desc;
}

// Registered with the class descriptor when the module loads.
FPInterfaceDesc& g_desc = BuildDesc();

// A null string from a script becomes an empty one, so a missing group name is looked up as "".
MSTR Text(const MCHAR* s) { return MSTR(s ? s : L""); }

// A script's indices as bits (bit i: element i): an array's items count
// from 1, a bit array's members likewise. Throws ConversionError.
BitArray IndicesOf(const Value* v) { return (v ? v : &undefined)->to_bitarray(); }

// The bits of a script's indices (bit i: element i) that a cache of n
// elements has.
std::set<int> ElementsOf(const BitArray& bits, int n) {
  std::set<int> out;
  // Stops at the shorter of the two: with 10 bits and a cache of 6 elements, bits 6 to 9 are
  // ignored without an error.
  const int end = bits.GetSize() < n ? bits.GetSize() : n;
  for (int i = 0; i < end; ++i)
    if (bits[i]) out.insert(i);
  return out;
}

// The way back from ElementsOf. size fixes the length of the result and elements outside it are
// dropped: {1, 4} with size 6 gives six bits with 1 and 4 set.
BitArray BitsOf(const std::set<int>& elements, int size) {
  BitArray bits(size);
  for (int i : elements)
    if (i >= 0 && i < size) bits.Set(i);
  return bits;
}

// The position, rotation and scale controllers of a node's transform.
void AddNodeControllers(INode* node, ControllerSet& set) {
  Control* tm = node ? node->GetTMController() : nullptr;
  if (!tm) return;
  // Any of the three may be absent. Collecting into a set means that a controller shared between
  // nodes is handled once.
  for (Control* c : {tm->GetPositionController(), tm->GetRotationController(), tm->GetScaleController()})
    if (c) set.insert(c);
}

// A controller, a node, or neither (false).
bool AddControllersOf(const Value* v, ControllerSet& set) {
  // The result tells whether the value is of a usable kind, not whether something was added: a
  // wrapper with no controller inside still gives true. False lets the caller raise an error that
  // names the value.
  if (const auto* c = dynamic_cast<const MAXControl*>(v)) {
    if (c->controller) set.insert(c->controller);
    return true;
  }
  if (const auto* n = dynamic_cast<const MAXNode*>(v)) {
    AddNodeControllers(n->node, set);
    return true;
  }
  return false;
}

// A negative size is taken as 0, because the cast to unsigned would turn it into an enormous
// number.
WStr ByteSize(int bytes) { return formatByteSize(static_cast<std::uint64_t>(bytes > 0 ? bytes : 0)); }

}  // namespace

FPInterfaceDesc& CacheFnsDesc() { return g_desc; }

FPInterfaceDesc* qvCache_mxs::GetDesc() { return &g_desc; }

// An unchecked downcast: it holds only while qvCache_obj is the one class that derives from this
// interface.
qvCache_obj& qvCache_mxs::object() { return *static_cast<qvCache_obj*>(this); }

// Null stands for three cases at once: no reader, a reader with an error, and a cache without
// elements. A caller that gets a pointer can rely on at least one element.
qvCacheReader* qvCache_mxs::usableCache() {
  qvCacheReader* r = object().reader();
  return r && !r->hasError() && r->getNumNodes() != 0 ? r : nullptr;
}

FPStatus qvCache_mxs::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  // The descriptor fills every parameter, keywords included.
  if (const FPFunctionDef* fn = g_desc.GetFunction(fid);
      fn && !fn->params.empty() && (!p || p->Count() < static_cast<int>(fn->params.size())))
    return FPS_FAIL;
  // These lambdas read p without a null test. The count check above covers this, as it rejects a
  // call with missing parameters, and functions and properties without parameters do not use them.
  const auto str = [p](int i) { return p->GetString(i); };
  // Booleans count as true only when they are exactly 1.
  const auto on = [p](int i) { return p->GetInt(i) == 1; };
  // An id's method may throw a script error, which passes straight through to the caller.
  // deleteAllGroups and debugPrint return nothing and leave result as it was.
  switch (fid) {
    case kFnRecord: result.Load(TYPE_BOOL, fnRecord(str(0))); break;
    case kFnGetElementNames: result.Load(TYPE_VALUE, fnGetElementNames(str(0))); break;
    case kFnGetElementSelection: result.Load(TYPE_VALUE, fnGetElementSelection()); break;
    case kFnSetElementSelection: result.Load(TYPE_VALUE, fnSetElementSelection(p->GetValue(0))); break;
    case kFnAddGroup: result.Load(TYPE_BOOL, fnAddGroup(str(0), on(1))); break;
    case kFnDeleteGroup: result.Load(TYPE_BOOL, fnDeleteGroup(str(0))); break;
    case kFnRenameGroup: result.Load(TYPE_BOOL, fnRenameGroup(str(0), str(1))); break;
    case kFnGetSelectedGroup: result.Load(TYPE_VALUE, fnGetSelectedGroup()); break;
    case kFnSetSelectedGroup: result.Load(TYPE_BOOL, fnSetSelectedGroup(str(0))); break;
    case kFnGetGroupMode: result.Load(TYPE_VALUE, fnGetGroupMode(str(0))); break;
    case kFnSetGroupMode: result.Load(TYPE_BOOL, fnSetGroupMode(str(0), str(1))); break;
    case kFnGetGroupElements: result.Load(TYPE_VALUE, fnGetGroupElements(str(0))); break;
    case kFnSetGroupElements: result.Load(TYPE_VALUE, fnSetGroupElements(str(0), p->GetValue(1))); break;
    case kFnAddGroupElements: result.Load(TYPE_VALUE, fnAddGroupElements(str(0), p->GetValue(1))); break;
    case kFnRemoveGroupElements: result.Load(TYPE_BOOL, fnRemoveGroupElements(str(0), p->GetValue(1))); break;
    case kFnMakeGroupElementsUnique: result.Load(TYPE_BOOL, fnMakeGroupElementsUnique(str(0))); break;
    case kFnGetGroupEnabled: result.Load(TYPE_BOOL, fnGetGroupEnabled(str(0))); break;
    case kFnSetGroupEnabled: result.Load(TYPE_BOOL, fnSetGroupEnabled(str(0), on(1))); break;
    case kFnGetGroupDelay: result.Load(TYPE_FLOAT, fnGetGroupDelay(str(0))); break;
    case kFnSetGroupDelay: result.Load(TYPE_BOOL, fnSetGroupDelay(str(0), p->GetFloat(1))); break;
    case kFnGetGroupDeleteByAge: result.Load(TYPE_BOOL, fnGetGroupDeleteByAge(str(0))); break;
    case kFnSetGroupDeleteByAge: result.Load(TYPE_BOOL, fnSetGroupDeleteByAge(str(0), on(1))); break;
    case kFnGetGroupDeleteAge: result.Load(TYPE_FLOAT, fnGetGroupDeleteAge(str(0))); break;
    case kFnSetGroupDeleteAge: result.Load(TYPE_BOOL, fnSetGroupDeleteAge(str(0), p->GetFloat(1))); break;
    case kFnGetGroupDeleteByDistance: result.Load(TYPE_BOOL, fnGetGroupDeleteByDistance(str(0))); break;
    case kFnSetGroupDeleteByDistance: result.Load(TYPE_BOOL, fnSetGroupDeleteByDistance(str(0), on(1))); break;
    case kFnGetGroupDeleteDistance: result.Load(TYPE_FLOAT, fnGetGroupDeleteDistance(str(0))); break;
    case kFnSetGroupDeleteDistance: result.Load(TYPE_BOOL, fnSetGroupDeleteDistance(str(0), p->GetFloat(1))); break;
    case kFnGetGroupMatID: result.Load(TYPE_INT, fnGetGroupMatID(str(0))); break;
    case kFnSetGroupMatID: result.Load(TYPE_BOOL, fnSetGroupMatID(str(0), p->GetInt(1))); break;
    case kFnDeleteAllGroups: fnDeleteAllGroups(); break;
    case kFnExplode:
      // The indices follow the order in which BuildDesc declares the parameters.
      result.Load(TYPE_VALUE, fnExplode(p->GetInterval(0), p->GetTime(1), on(2), on(3), p->GetTime(4), p->GetFloat(5),
                                        p->GetNode(6)));
      break;
    case kFnReduceKeys:
      result.Load(TYPE_BOOL, fnReduceKeys(p->GetValue(0), p->GetInterval(1), p->GetTime(2), p->GetFloat(3)));
      break;
    case kFnDebugPrint: fnDebugPrint(); break;
    case kPropVersion: result.Load(TYPE_FLOAT, propVersion()); break;
    case kPropFileVersion: result.Load(TYPE_INT, propFileVersion()); break;
    case kPropCacheStart: result.Load(TYPE_TIMEVALUE, static_cast<int>(propCacheStart())); break;
    case kPropCacheEnd: result.Load(TYPE_TIMEVALUE, static_cast<int>(propCacheEnd())); break;
    case kPropCacheStepSize: result.Load(TYPE_INT, propCacheStepSize()); break;
    case kPropCacheFrameRate: result.Load(TYPE_INT, propCacheFrameRate()); break;
    case kPropCacheNumNodes: result.Load(TYPE_INT, propCacheNumNodes()); break;
    case kPropCacheNumSamples: result.Load(TYPE_INT, propCacheNumSamples()); break;
    case kPropCacheHasVisibility: result.Load(TYPE_BOOL, propCacheHasVisibility()); break;
    case kPropCacheHasSpecifiedNormals: result.Load(TYPE_BOOL, propCacheHasSpecifiedNormals()); break;
    default: return FPS_NO_SUCH_FUNCTION;
  }
  return FPS_OK;
}

// ------------------------------------------------------------ recording

bool qvCache_mxs::fnRecord(const MCHAR* fileName) {
  // Without a file name the null goes on to record, which decides what to write to.
  if (!fileName) return object().record(nullptr, true);
  std::wstring name = fileName;
  // The extension is compared without regard to case: "take.QVC" stays as it is, while "take" and
  // "shot.v2" become "take.qvc" and "shot.v2.qvc". A name of four characters or fewer has no tail
  // to compare, so it gets the extension in each case.
  std::wstring tail = name.size() > 4 ? name.substr(name.size() - 4) : std::wstring();
  for (wchar_t& c : tail) c = static_cast<wchar_t>(std::towlower(c));
  if (tail != L".qvc") name += L".qvc";
  return object().record(name.c_str(), true);
}

// ------------------------------------------------------------ elements

Value* qvCache_mxs::fnGetElementNames(const MCHAR* pattern) {
  // Created first so that no cache and no match both return an empty array, not undefined; a
  // script can loop over the result without a test.
  auto* out = new Array();
  qvCacheReader* r = usableCache();
  std::map<int, WStr> found;
  if (!r || !r->findElementsByName(WStr(pattern ? pattern : L"*"), found)) return out;
  // The map is ordered by index, so the pairs of index and name come out in ascending element
  // order.
  for (const auto& [index, elementName] : found) {
    auto* pair = new Array(2);
    pair->append(new Integer(index));
    pair->append(new String(elementName.data()));
    out->append(pair);
  }
  return out;
}

Value* qvCache_mxs::fnGetElementSelection() {
  qvCacheReader* r = usableCache();
  // The array is as long as the cache has elements, so its length shows the element count even
  // when nothing is selected. Without a cache it is empty.
  return new BitArrayValue(r ? BitsOf(object().elementSelection, r->getNumNodes()) : BitArray());
}

Value* qvCache_mxs::fnSetElementSelection(Value* indices) {
  // Converted before the cache is looked for, so a wrong argument raises its error whether or not
  // a cache is loaded.
  const BitArray given = IndicesOf(indices);
  qvCacheReader* r = usableCache();
  if (!r) return new BitArrayValue(BitArray());
  const int n = r->getNumNodes();
  const std::set<int> wanted = ElementsOf(given, n);
  qvCache_obj& obj = object();
  // Setting the selection it already has makes no undo record and no refresh. In both cases the
  // returned bits are what was accepted, after indices beyond the cache have been dropped.
  if (wanted != obj.elementSelection) {
    // Only a hold the script opened records the change.
    obj.holdSelection();
    obj.elementSelection = wanted;
    obj.selectionRefresh(true);
  }
  return new BitArrayValue(BitsOf(wanted, n));
}

// ------------------------------------------------------------ groups

namespace {

// The reference points into the playback's own group list, so use it at once and do not keep it
// over a call that adds or removes groups.
qvCacheGroup& GroupOrError(qvCache_obj& obj, const MCHAR* name) {
  const int index = obj.playback->groups.indexOf(Text(name));
  if (index < 0) throw RuntimeError(kNoGroup);
  return obj.playback->groups.at(index);
}

}  // namespace

bool qvCache_mxs::fnAddGroup(const MCHAR* groupName, bool addSelected) {
  const MSTR name = Text(groupName);
  // With an empty name addSelected is not consulted: true is passed in its place, whatever the
  // script gave.
  if (name.isNull()) return object().addGroupUndoable(name, true, true);
  return object().addGroupUndoable(name, false, addSelected);
}

bool qvCache_mxs::fnDeleteGroup(const MCHAR* groupName) { return object().removeGroupUndoable(Text(groupName)); }

bool qvCache_mxs::fnRenameGroup(const MCHAR* groupName, const MCHAR* newName) {
  return object().renameGroupUndoable(Text(groupName), Text(newName));
}

Value* qvCache_mxs::fnGetSelectedGroup() {
  const qvCacheGroupList& groups = object().playback->groups;
  const int s = groups.selected();
  // No selected group gives an empty string, not an error; the range test also covers a stored
  // position that is no longer in the list.
  return new String(s >= 0 && s < groups.count() ? groups.at(s).getName().data() : L"");
}

bool qvCache_mxs::fnSetSelectedGroup(const MCHAR* groupName) {
  qvCache_obj& obj = object();
  // Called for its exception alone: an unknown name stops here, so the lookup in the next line
  // cannot give a negative index.
  GroupOrError(obj, groupName);
  if (!obj.playback->groups.select(obj.playback->groups.indexOf(Text(groupName)))) return false;
  // The group controls show the selected group's values, so they are brought up to date for the
  // current time.
  obj.refreshGroupControls(GetCOREInterface()->GetTime());
  return true;
}

Value* qvCache_mxs::fnGetGroupMode(const MCHAR* groupName) {
  const int mode = GroupOrError(object(), groupName).getMode();
  // Guards the array access in the next line, as a mode outside the range would read past
  // kModeNames.
  if (mode < kGroupDelete || mode > kGroupSetMatID) throw RuntimeError(L"Group mode invalid");
  return new Name(kModeNames[mode]);
}

bool qvCache_mxs::fnSetGroupMode(const MCHAR* groupName, const MCHAR* mode) {
  std::wstring lower = mode ? mode : L"";
  // Lower case throughout, as in kModeNames, so #HoldIn matches "holdin" and gives mode 1.
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(c));
  int chosen = -1;
  // 6 is the number of entries in kModeNames and must grow with it.
  for (int m = 0; m < 6; ++m)
    if (lower == kModeNames[m]) chosen = m;
  if (chosen < 0)
    throw RuntimeError(L"Invalid mode, expected one of : #delete, #holdin, #holdout, #delay, #setframe, #setmatid");
  // The group is not looked up beforehand here, so a false result is what signals an unknown name
  // and becomes the same error the other setters raise.
  if (!object().setGroupModeUndoable(Text(groupName), chosen, true)) throw RuntimeError(kNoGroup);
  return true;
}

Value* qvCache_mxs::fnGetGroupElements(const MCHAR* groupName) {
  const std::set<int>& elements = GroupOrError(object(), groupName).elements();
  // The length comes from the highest member and not from the cache, so this works with no file
  // loaded: {2, 5} gives 6 bits. The empty set is handled apart because it has no last member to
  // read.
  return new BitArrayValue(elements.empty() ? BitArray() : BitsOf(elements, *elements.rbegin() + 1));
}

Value* qvCache_mxs::fnSetGroupElements(const MCHAR* groupName, Value* indices) {
  // Arguments are checked in a fixed order: the indices, then the group name, then the cache. The
  // first two raise errors, while a missing cache just returns false.
  const BitArray given = IndicesOf(indices);
  GroupOrError(object(), groupName);
  qvCacheReader* r = usableCache();
  if (!r) return bool_result(false);
  return bool_result(object().setGroupElementsUndoable(Text(groupName), ElementsOf(given, r->getNumNodes()), false, false));
}

Value* qvCache_mxs::fnAddGroupElements(const MCHAR* groupName, Value* indices) {
  const BitArray given = IndicesOf(indices);
  GroupOrError(object(), groupName);
  qvCacheReader* r = usableCache();
  if (!r) return bool_result(false);
  // The true before the last argument is the one difference from fnSetGroupElements, and makes the
  // call add to the group's elements where that one replaces them.
  return bool_result(object().setGroupElementsUndoable(Text(groupName), ElementsOf(given, r->getNumNodes()), true, false));
}

bool qvCache_mxs::fnRemoveGroupElements(const MCHAR* groupName, Value* indices) {
  const BitArray given = IndicesOf(indices);
  GroupOrError(object(), groupName);
  qvCacheReader* r = usableCache();
  if (!r) return false;
  // Indices the cache does not have are filtered out first, so they cannot name elements to
  // remove.
  return object().removeGroupElementsUndoable(Text(groupName), ElementsOf(given, r->getNumNodes()));
}

bool qvCache_mxs::fnMakeGroupElementsUnique(const MCHAR* groupName) {
  // An unknown name raises no error at this level; the script gets whatever the object's method
  // returns.
  return object().makeGroupElementsUniqueUndoable(Text(groupName));
}

// This getter and the ones below throw for an unknown group, so a returned 0 or false is the
// group's real setting and not a sign of failure.
bool qvCache_mxs::fnGetGroupEnabled(const MCHAR* g) { return GroupOrError(object(), g).getEnabled(); }
float qvCache_mxs::fnGetGroupDelay(const MCHAR* g) { return GroupOrError(object(), g).getDelay(); }
bool qvCache_mxs::fnGetGroupDeleteByAge(const MCHAR* g) { return GroupOrError(object(), g).getDeleteByAge(); }
float qvCache_mxs::fnGetGroupDeleteAge(const MCHAR* g) { return GroupOrError(object(), g).getDeleteAge(); }
bool qvCache_mxs::fnGetGroupDeleteByDistance(const MCHAR* g) { return GroupOrError(object(), g).getDeleteByDistance(); }
float qvCache_mxs::fnGetGroupDeleteDistance(const MCHAR* g) { return GroupOrError(object(), g).getDeleteDistance(); }
// Stored from 0 but shown to scripts from 1, as material IDs are in the host's interface: a stored
// 4 reads as 5. fnSetGroupMatID subtracts the 1 again.
int qvCache_mxs::fnGetGroupMatID(const MCHAR* g) { return GroupOrError(object(), g).getMatID() + 1; }

bool qvCache_mxs::fnSetGroupEnabled(const MCHAR* g, bool v) {
  // The lookup is there for its exception; the undoable method finds the group again by name. The
  // setters below work the same way.
  GroupOrError(object(), g);
  return object().setGroupEnabledUndoable(Text(g), v, true);
}
bool qvCache_mxs::fnSetGroupDelay(const MCHAR* g, float v) {
  GroupOrError(object(), g);
  return object().setGroupDelayUndoable(Text(g), v, true);
}
bool qvCache_mxs::fnSetGroupDeleteByAge(const MCHAR* g, bool v) {
  GroupOrError(object(), g);
  return object().setGroupDeleteByAgeUndoable(Text(g), v, true);
}
bool qvCache_mxs::fnSetGroupDeleteAge(const MCHAR* g, float v) {
  GroupOrError(object(), g);
  return object().setGroupDeleteAgeUndoable(Text(g), v, true);
}
bool qvCache_mxs::fnSetGroupDeleteByDistance(const MCHAR* g, bool v) {
  GroupOrError(object(), g);
  return object().setGroupDeleteByDistanceUndoable(Text(g), v, true);
}
bool qvCache_mxs::fnSetGroupDeleteDistance(const MCHAR* g, float v) {
  GroupOrError(object(), g);
  return object().setGroupDeleteDistanceUndoable(Text(g), v, true);
}

bool qvCache_mxs::fnSetGroupMatID(const MCHAR* g, int matID) {
  GroupOrError(object(), g);
  // Tested in the script's own numbering, so the stored value runs from 0 to 98. The error text
  // carries both limits and the number given; they are passed as doubles because the format uses
  // %g.
  if (matID < 1 || matID > 99) {
    const std::wstring text = host::format_wide(L"%s < %g or > %g: %g", L"Material ID out of range (1-99)", 1.0, 99.0,
                                                static_cast<double>(matID));
    throw RuntimeError(text.c_str());
  }
  return object().setGroupMatIDUndoable(Text(g), matID - 1, true);
}

void qvCache_mxs::fnDeleteAllGroups() { object().removeAllGroups(true); }

// ------------------------------------------------------------ explode and keys

Value* qvCache_mxs::fnExplode(Interval interval, TimeValue stepSize, bool selectedOnly, bool reduceKeys,
                              TimeValue reduceStepSize, float reduceThresh, INode* cacheNode) {
  // Filled by explodeToObjects with the nodes it makes; the array returned to the script lists
  // them in the same order.
  INodeTab made;
  object().explodeToObjects(interval, stepSize, made, cacheNode, selectedOnly, reduceKeys, reduceStepSize,
                            reduceThresh, true);
  auto* out = new Array(made.Count());
  // Interning reuses the value that already wraps a node, so the script sees the same node value
  // as elsewhere.
  for (int i = 0; i < made.Count(); ++i) out->append(MAXNode::intern(made[i]));
  return out;
}

bool qvCache_mxs::fnReduceKeys(Value* controller, Interval interval, TimeValue stepSize, float thresh) {
  // The whole argument is resolved into this set before any key is touched, so one bad item in an
  // array raises the error with nothing changed. Controllers named twice are reduced once.
  ControllerSet set;
  // Does not return: it throws with the offending value, so the script's message shows which item
  // was refused.
  const auto refuse = [](const Value* v) { throw RuntimeError(loadString(114), v); };
  if (const auto* array = dynamic_cast<const Array*>(controller)) {
    // Arrays are taken one level deep; an array inside the array is neither a controller nor a
    // node and is refused.
    for (const Value* item : array->data)
      if (!AddControllersOf(item, set)) refuse(item);
  } else if (!AddControllersOf(controller, set)) {
    refuse(controller);
  }
  // A step below a tick would never advance.
  if (stepSize < kMinReduceStep)
    throw RuntimeError(L"stepSize must be at least 1 tick, got: ", std::to_wstring(stepSize).c_str());
  return object().reduceControllerKeys(set, interval, stepSize, thresh);
}

// ------------------------------------------------------------ diagnostics

void qvCache_mxs::fnDebugPrint() {
  CharStream* out = the_listener->edit_stream;
  // Lists every cache file in the registry, not only this object's, with the objects that play
  // each one and the nodes that carry them.
  for (qvCacheRegistryEntry* entry : qvCacheRegistry::entries()) {
    qvCacheReader* r = entry->reader();
    out->printf(L"Cache File : \"%s\"\n", entry->fileName.data());
    out->printf(L"\tFile size        : %s\n", ByteSize(r->getFileSize()).data());
    out->printf(L"\tMesh size        : %s\n", ByteSize(r->getMeshSize()).data());
    out->printf(L"\tAnimation size   : %s\n", ByteSize(r->getAnimationSize()).data());
    out->printf(L"\tNumber of Frames : %i\n", r->getNumFrames());
    out->printf(L"\tStep Size        : %i ticks\n", r->getStep());
    out->printf(L"\tFrameRate        : %i FPS\n", r->getFrameRate());
    out->printf(L"\tObjects          : %i\n\n", r->getNumNodes());
    const int n = entry->userCount();
    // Chooses the ending and the colon by count: "0 nodes", "1 node :", "2 nodes :".
    out->printf(L"\tReferenced by %i node%s%s\n", n, n == 1 ? L"" : L"s", n >= 1 ? L" :" : L"");
    for (int u = 0; u < n; ++u) {
      qvCachePlayback* user = entry->user(u);
      // A user with no owner still counts in the total above, so it gets a NULL line and the
      // printed lines add up to that number.
      if (!user || !user->owner) {
        out->puts(L"\t\tNULL\n");
        continue;
      }
      INodeTab nodes;
      // One object can sit on several nodes through instancing, so its nodes are gathered and
      // printed on one line. An object found on no node gets a note in place of names.
      qvCache_obj::getNodes(user->owner, nodes, false);
      if (nodes.Count() == 0) {
        out->puts(L"\t\tEmpty (possibily deleted)\n");
        continue;
      }
      out->puts(L"\t\t");
      for (int i = 0; i < nodes.Count(); ++i)
        out->printf(i == 0 ? L"$'%s'" : L", $'%s'", nodes[i] ? nodes[i]->GetName() : L"");
      out->puts(L"\n");
    }
  }
}

// ------------------------------------------------------------ properties

float qvCache_mxs::propVersion() { return 1.02f; }
// A fixed number, not read from the loaded cache: it is the same with no file open.
int qvCache_mxs::propFileVersion() { return 3; }
namespace {

// What the loaded cache says, or nothing without one.
template <class T, class F>
T Read(qvCacheReader* r, F f) {
  // f runs only when there is a cache; otherwise the result is the type's zero value, 0 or false.
  return r ? static_cast<T>(f(*r)) : T{};
}

}  // namespace

// Without a usable cache this gives 0, the same as a cache that starts at time 0. A script can
// tell them apart by cacheNumNodes, which is above 0 for each usable cache.
TimeValue qvCache_mxs::propCacheStart() {
  return Read<TimeValue>(usableCache(), [](qvCacheReader& r) { return r.getRange().Start(); });
}
TimeValue qvCache_mxs::propCacheEnd() {
  return Read<TimeValue>(usableCache(), [](qvCacheReader& r) { return r.getRange().End(); });
}
// In ticks, as fnDebugPrint labels it. The host counts 4800 ticks a second, so at 30 frames a
// second a step of 160 is one sample per frame.
int qvCache_mxs::propCacheStepSize() { return Read<int>(usableCache(), [](qvCacheReader& r) { return r.getStep(); }); }
int qvCache_mxs::propCacheFrameRate() {
  return Read<int>(usableCache(), [](qvCacheReader& r) { return r.getFrameRate(); });
}
// 0 means that no usable cache is loaded, since usableCache rejects one without elements.
int qvCache_mxs::propCacheNumNodes() { return Read<int>(usableCache(), [](qvCacheReader& r) { return r.getNumNodes(); }); }
int qvCache_mxs::propCacheNumSamples() {
  return Read<int>(usableCache(), [](qvCacheReader& r) { return r.getNumSamples(); });
}
bool qvCache_mxs::propCacheHasVisibility() {
  // False covers both a cache without visibility data and no cache at all.
  return Read<bool>(usableCache(), [](qvCacheReader& r) { return r.hasVisibility(); });
}
bool qvCache_mxs::propCacheHasSpecifiedNormals() {
  return Read<bool>(usableCache(), [](qvCacheReader& r) { return r.hasSpecifiedNormals(); });
}

}  // namespace QuarvexTools
