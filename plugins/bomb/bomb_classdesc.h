#pragma once
// The bomb's class descriptor and the descriptor of its parameter block.
#include "host/classdesc.h"
#include "host/paramblock.h"

inline constexpr Class_ID QVBOMB_CLASS_ID(0x21665a78, 0x56a44a2b);

class QVBombObjClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override;
  void* Create(BOOL loading = FALSE) override;
  const MCHAR* ClassName() override;
  const MCHAR* NonLocalizedClassName() override;
  const MCHAR* InternalName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const MCHAR* Category() override;
  HINSTANCE HInstance() override;
};

// The plug-in's one descriptor.
QVBombObjClassDesc* GetQVBombObjDesc();
// Block 0 "params".
ParamBlockDesc2* GetQVBombParamBlockDesc();
