#pragma once
// The trace object's class descriptor and the descriptor of its block 0 "params".
#include "host/classdesc.h"
#include "host/paramblock.h"

inline constexpr Class_ID QVTRACE_CLASS_ID(0x74c6104b, 0x2b39de85);

class qvTrace_objClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override;
  void* Create(BOOL loading = FALSE) override;
  BOOL OkToCreate(Interface* i) override;
  const MCHAR* ClassName() override;
  const MCHAR* NonLocalizedClassName() override;
  const MCHAR* InternalName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const MCHAR* Category() override;
  HINSTANCE HInstance() override;
};

// The plug-in's one descriptor, made on first use.
qvTrace_objClassDesc* GetQVTraceObjDesc();
ParamBlockDesc2* GetQVTraceParamBlockDesc();
