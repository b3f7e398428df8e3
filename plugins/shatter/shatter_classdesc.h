#pragma once
// The Shatter plug-in's class descriptor, its parameter-block descriptor and
// the descriptors of its two script interfaces.
#include "host/classdesc.h"
#include "host/fp_interface.h"
#include "host/modifier.h"
#include "host/paramblock.h"

class QuarvexShatterClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return TRUE; }
  void* Create(BOOL loading = FALSE) override;
  int BeginCreate(Interface*) override { return 0; }
  int EndCreate(Interface*) override { return 0; }
  BOOL OkToCreate(Interface*) override { return TRUE; }
  const MCHAR* ClassName() override;
  const MCHAR* NonLocalizedClassName() override { return L"Quarvex Shatter"; }
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const MCHAR* Category() override;
  const MCHAR* InternalName() override { return L"QuarvexShatter"; }
  HINSTANCE HInstance() override;
};

ClassDesc2* GetQuarvexShatterDesc();
ParamBlockDesc2& ShatterParamBlockDesc();
FPInterfaceDesc& ShatterMixinDesc();
FPInterfaceDesc& ShatterExternalDesc();
// Sub-object type k (1 to 6); named on first query.
GenSubObjType& ShatterSubObjType(int k);

inline const Interface_ID kShatterMixinID(0x3012699e, 0x1542316e);
inline const Interface_ID kShatterExternalID(0x3042699e, 0x1562316e);

class INode;
class QuarvexShatter;
// The object list's rule: node neither depends on mod nor is listed yet, and
// evaluates to geometry, a shape or particles.
bool ShatterObjectListAccepts(QuarvexShatter* mod, INode* node);

// The module handle the entry point keeps.
void SetShatterModule(HINSTANCE h);
