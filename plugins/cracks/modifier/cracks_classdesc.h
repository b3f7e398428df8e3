#pragma once
// The Cracks modifier's class descriptor, the descriptor of its block
// "params" (version 2) and the layouts of the two older blocks that load
// into it.
#include "host/classdesc.h"
#include "host/iparamb.h"
#include "host/paramblock.h"

class qvCracks_modClassDesc : public ClassDesc2 {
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

namespace QVCracks {

// The plug-in's one descriptor, made on first use.
qvCracks_modClassDesc* GetCracksModDesc();
ParamBlockDesc2* GetCracksParamBlockDesc();

// Old layouts: version 0 (15 parameters) and version 1 (16).
inline constexpr int kOldVersions = 2;
ParamVersionDesc* OldCracksVersions();

}  // namespace QVCracks
