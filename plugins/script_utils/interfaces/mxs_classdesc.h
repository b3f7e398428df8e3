#pragma once
// The plug-in's one class: an empty global utility that the host starts at
// start-up and keeps, so that the file stays loaded and its interfaces stay
// published.
#include "host/class_id.h"
#include "host/classdesc.h"
#include "host/plugin.h"

inline constexpr Class_ID kQVMxsClassID(0x1d014c61, 0x560f2131);

class QVMxs_ClassDesc : public ClassDesc2 {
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

// The process-wide descriptor, made on first use.
QVMxs_ClassDesc* GetQVMxsDesc();

namespace Kzt::Max {

class QVMxs_GUP : public GUP {
 public:
  // Stays loaded.
  DWORD Start() override;
  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void Stop() override;
  DWORD_PTR Control(DWORD parameter) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  void DeleteThis() override;
};

}  // namespace Kzt::Max
