#pragma once
// The class descriptors of the Rigid plug-in's three classes: the world
// object, the Rigid modifier and the connectivity object.
#include "host/classdesc.h"

inline constexpr Class_ID QV_BULLET_OBJ_CLASS_ID(0x986df9b4, 0x792ce6d7);
inline constexpr Class_ID QV_RIGID_MOD_CLASS_ID(0x14ef7d31, 0x0d274686);
inline constexpr Class_ID QV_CONNECTIVITY_OBJ_CLASS_ID(0x2efa139e, 0x612975cf);

// What tells the three classes apart: names, identity and category. A name
// given as a string id comes from the string table; 0 takes the literal.
struct RigidClassIdentity {
  int classNameString;
  const MCHAR* className;
  const MCHAR* internalName;
  SClass_ID superClass;
  Class_ID id;
  int categoryString;
  const MCHAR* category;
};

class RigidClassDesc : public ClassDesc2 {
 public:
  explicit RigidClassDesc(const RigidClassIdentity& identity) : identity_(identity) {}
  int IsPublic() override;
  const MCHAR* ClassName() override;
  const MCHAR* NonLocalizedClassName() override;
  const MCHAR* InternalName() override;
  SClass_ID SuperClassID() override;
  Class_ID ClassID() override;
  const MCHAR* Category() override;
  HINSTANCE HInstance() override;

 private:
  const RigidClassIdentity& identity_;
};

// Each Create (beside its class) makes the class with the host's heap; null when that fails.
class QV_BULLET_OBJ_ClassDesc : public RigidClassDesc {
 public:
  QV_BULLET_OBJ_ClassDesc();
  void* Create(BOOL loading = FALSE) override;
};

class QV_RIGID_MOD_ClassDesc : public RigidClassDesc {
 public:
  QV_RIGID_MOD_ClassDesc();
  void* Create(BOOL loading = FALSE) override;
};

class QV_CONNECTIVITY_OBJ_ClassDesc : public RigidClassDesc {
 public:
  QV_CONNECTIVITY_OBJ_ClassDesc();
  void* Create(BOOL loading = FALSE) override;
};

// The one descriptor of each class, built on first use (before the
// parameter block descriptors that register with them).
QV_BULLET_OBJ_ClassDesc* GetQVBulletObjDesc();
QV_RIGID_MOD_ClassDesc* GetQVRigidModDesc();
QV_CONNECTIVITY_OBJ_ClassDesc* GetQVConnectivityObjDesc();
// LibClassDesc's answer: 0 world, 1 modifier, 2 connectivity, null otherwise.
ClassDesc* GetRigidClassDesc(int i);
