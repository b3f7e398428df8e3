#pragma once
// QV_Cache_Fns, the cache object's script interface: recording, the element
// selection, the element groups, explode to objects, key reduction, a
// diagnostic print and read-only properties of the loaded cache. It only
// converts and checks arguments; every function forwards to an operation of
// the object, its groups or its reader. Scripts number elements from 1.
#include "host/fp_interface.h"
#include "host/interval.h"
#include "host/strings.h"

class INode;
class Value;

namespace QuarvexTools {

class qvCache_obj;
class qvCacheReader;

inline const Interface_ID QV_CACHE_FNS_INTERFACE_ID(0x4306492f, 0x5c20f67c);

// Function and property ids; 30 and 31 are not assigned.
enum qvCacheFnID : FunctionID {
  kFnRecord = 0,
  kFnGetElementNames,
  kFnGetElementSelection,
  kFnSetElementSelection,
  kFnAddGroup,
  kFnDeleteGroup,
  kFnRenameGroup,
  kFnGetSelectedGroup,
  kFnSetSelectedGroup,
  kFnGetGroupMode,
  kFnSetGroupMode,
  kFnGetGroupElements,
  kFnSetGroupElements,
  kFnAddGroupElements,
  kFnRemoveGroupElements,
  kFnMakeGroupElementsUnique,
  kFnGetGroupEnabled,
  kFnSetGroupEnabled,
  kFnGetGroupDelay,
  kFnSetGroupDelay,
  kFnGetGroupDeleteByAge,
  kFnSetGroupDeleteByAge,
  kFnGetGroupDeleteAge,
  kFnSetGroupDeleteAge,
  kFnGetGroupDeleteByDistance,
  kFnSetGroupDeleteByDistance,
  kFnGetGroupDeleteDistance,
  kFnSetGroupDeleteDistance,
  kFnGetGroupMatID,
  kFnSetGroupMatID,
  kFnDeleteAllGroups = 32,
  kFnExplode,
  kFnReduceKeys,
  kFnDebugPrint,
  kPropVersion,
  kPropFileVersion,
  kPropCacheStart,
  kPropCacheEnd,
  kPropCacheStepSize,
  kPropCacheFrameRate,
  kPropCacheNumNodes,
  kPropCacheNumSamples,
  kPropCacheHasVisibility,
  kPropCacheHasSpecifiedNormals,
};

// The interface's descriptor, registered with the cache class when the
// module loads.
FPInterfaceDesc& CacheFnsDesc();

// The interface as mixed into qvCache_obj: one operation per function and
// property, in id order. Script errors are thrown as RuntimeError (a
// missing group, an invalid mode or material id, a value reduceKeys cannot
// take); a wrong argument kind is the caller's ConversionError.
class qvCache_mxs : public FPMixinInterface {
 public:
  FPInterfaceDesc* GetDesc() override;
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;

  // fileName gets ".qvc" unless it ends so (any case); null: the object's
  // own file or the save dialog.
  virtual bool fnRecord(const MCHAR* fileName);
  // #(#(index, name), ...) of the elements matching pattern ("*" for null),
  // indices counted from 0.
  virtual Value* fnGetElementNames(const MCHAR* pattern);
  virtual Value* fnGetElementSelection();
  virtual Value* fnSetElementSelection(Value* indices);
  virtual bool fnAddGroup(const MCHAR* groupName, bool addSelected);
  virtual bool fnDeleteGroup(const MCHAR* groupName);
  virtual bool fnRenameGroup(const MCHAR* groupName, const MCHAR* newName);
  virtual Value* fnGetSelectedGroup();
  virtual bool fnSetSelectedGroup(const MCHAR* groupName);
  virtual Value* fnGetGroupMode(const MCHAR* groupName);
  virtual bool fnSetGroupMode(const MCHAR* groupName, const MCHAR* mode);
  virtual Value* fnGetGroupElements(const MCHAR* groupName);
  virtual Value* fnSetGroupElements(const MCHAR* groupName, Value* indices);
  virtual Value* fnAddGroupElements(const MCHAR* groupName, Value* indices);
  virtual bool fnRemoveGroupElements(const MCHAR* groupName, Value* indices);
  virtual bool fnMakeGroupElementsUnique(const MCHAR* groupName);
  virtual bool fnGetGroupEnabled(const MCHAR* groupName);
  virtual bool fnSetGroupEnabled(const MCHAR* groupName, bool enabled);
  virtual float fnGetGroupDelay(const MCHAR* groupName);
  virtual bool fnSetGroupDelay(const MCHAR* groupName, float delay);
  virtual bool fnGetGroupDeleteByAge(const MCHAR* groupName);
  virtual bool fnSetGroupDeleteByAge(const MCHAR* groupName, bool byAge);
  virtual float fnGetGroupDeleteAge(const MCHAR* groupName);
  virtual bool fnSetGroupDeleteAge(const MCHAR* groupName, float age);
  virtual bool fnGetGroupDeleteByDistance(const MCHAR* groupName);
  virtual bool fnSetGroupDeleteByDistance(const MCHAR* groupName, bool byDistance);
  virtual float fnGetGroupDeleteDistance(const MCHAR* groupName);
  virtual bool fnSetGroupDeleteDistance(const MCHAR* groupName, float dist);
  // The material id as shown, from 1.
  virtual int fnGetGroupMatID(const MCHAR* groupName);
  virtual bool fnSetGroupMatID(const MCHAR* groupName, int matID);
  virtual void fnDeleteAllGroups();
  // The nodes made, in element order (empty when nothing was made).
  virtual Value* fnExplode(Interval interval, TimeValue stepSize, bool selectedOnly, bool reduceKeys,
                           TimeValue reduceStepSize, float reduceThresh, INode* cacheNode);
  virtual bool fnReduceKeys(Value* controller, Interval interval, TimeValue stepSize, float thresh);
  // Every file of the reader registry with its sizes and users, on the listener.
  virtual void fnDebugPrint();
  virtual float propVersion();
  virtual int propFileVersion();
  // The remaining properties read the loaded cache; 0 (false) without one.
  virtual TimeValue propCacheStart();
  virtual TimeValue propCacheEnd();
  virtual int propCacheStepSize();
  virtual int propCacheFrameRate();
  virtual int propCacheNumNodes();
  virtual int propCacheNumSamples();
  virtual bool propCacheHasVisibility();
  virtual bool propCacheHasSpecifiedNormals();

 private:
  qvCache_obj& object();
  // The reader when it has no error and holds elements, else null.
  qvCacheReader* usableCache();
};

}  // namespace QuarvexTools
