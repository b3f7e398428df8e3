#pragma once
// The cache object's class descriptor: how the host lists and creates it.
#include "host/class_id.h"
#include "host/classdesc.h"

namespace QuarvexTools {

inline constexpr Class_ID QVCACHE_CLASS_ID(0x74131f4a, 0x5c615bba);

class qvCache_objClassDesc : public ClassDesc2 {
 public:
  int IsPublic() override;
  // A new object; loading is set when the host creates it to load or clone.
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
qvCache_objClassDesc* GetQVCacheDesc();

}  // namespace QuarvexTools
