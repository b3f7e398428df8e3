#pragma once
// Which scene nodes the cache object takes for its node parameters: the
// record list (2), the trigger light (35) and the custom explode node (46);
// and the pick mode that adds nodes to the record list.
#include "host/paramblock.h"
#include "host/pickmode.h"

class INode;

namespace QuarvexTools {

class qvCache_obj;

// A node the object may record: not the object's own (no reference loop,
// not deleted, not depending on it), not listed already when notInList,
// and a mesh or convertible to one.
bool isRecordableNode(qvCache_obj* object, INode* node, bool notInList);
// The first part of that test: no loop, not deleted, not depending on it.
bool isIndependentNode(qvCache_obj* object, INode* node);

// The validators hold the object they check for; the host's four-argument
// form forwards to the one-argument one.
class qvCacheValidatorBase : public PBValidator {
 public:
  explicit qvCacheValidatorBase(qvCache_obj* o) : owner(o) {}
  using PBValidator::Validate;
  BOOL Validate(PB2Value& v, ReferenceMaker*, ParamID, int) override { return Validate(v); }
  qvCache_obj* owner;
};

// The record list: isRecordableNode with notInList.
class qvCacheNodesValidator : public qvCacheValidatorBase {
 public:
  using qvCacheValidatorBase::qvCacheValidatorBase;
  using qvCacheValidatorBase::Validate;
  BOOL Validate(PB2Value& v) override;
};

// The trigger light: only an omni light.
class qvCacheHelperValidator : public qvCacheValidatorBase {
 public:
  using qvCacheValidatorBase::qvCacheValidatorBase;
  using qvCacheValidatorBase::Validate;
  BOOL Validate(PB2Value& v) override;
};

// The explode node: any geometry that is not the object's own.
class qvCacheExplodeNodeValidator : public qvCacheValidatorBase {
 public:
  using qvCacheValidatorBase::qvCacheValidatorBase;
  using qvCacheValidatorBase::Validate;
  BOOL Validate(PB2Value& v) override;
};

// The Record rollout's "Pick" mode: each pick adds a node to the record
// list as one undo step "Add node", and the mode stays on.
class qvCachePick : public PickModeCallback, public PickNodeCallback {
 public:
  BOOL HitTest(IObjParam* ip, HWND hWnd, ViewExp* vpt, IPoint2 m, int flags) override;
  BOOL Pick(IObjParam* ip, ViewExp* vpt) override;
  PickNodeCallback* GetFilter() override { return this; }
  BOOL Filter(INode* node) override;
  // The Pick button shows checked and the prompt asks for nodes while on.
  void EnterMode(IObjParam* ip) override;
  void ExitMode(IObjParam* ip) override;
  qvCache_obj* object = nullptr;
};

}  // namespace QuarvexTools
