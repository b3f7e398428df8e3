#pragma once
// The Clusters modifier's class descriptor and its block descriptor.
#include "host/class_id.h"
#include "host/classdesc.h"
#include "host/paramblock.h"

namespace Kzt::Max {

inline const Class_ID kClustersModClassID(0x69910002, 0x00026991);

class QVClustersModClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override;
  // Passes on whether the modifier is being loaded from a scene.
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
QVClustersModClassDesc* GetQVClustersModDesc();
// Block 0 "clustersModifier".
ParamBlockDesc2* GetClustersParamBlockDesc();

}  // namespace Kzt::Max
