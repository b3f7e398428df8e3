/*
 * Answers the host's questions about the three plug-in classes from constant identity rows. Each
 * descriptor class passes its row to RigidClassDesc, whose methods read the answers from it. The
 * descriptors are built when first asked for, and GetRigidClassDesc finds them by index.
 */
#include "panel/rigid_classdesc.h"

#include "panel/rigid_strings.h"

namespace {

constexpr RigidClassIdentity kWorld{3, L"QV_Bullet", L"QV_Bullet_World", GEOMOBJECT_CLASS_ID,
                                    QV_BULLET_OBJ_CLASS_ID, 2, L"Quarvex"};
// The modifier's names never come from the string table.
constexpr RigidClassIdentity kRigidMod{0, L"Quarvex Rigid", L"Quarvex_Rigid_Mod", OSM_CLASS_ID,
                                       QV_RIGID_MOD_CLASS_ID, 0, L"MAX ADDITIONAL"};
constexpr RigidClassIdentity kConnectivity{57, L"QV_Connect", L"QV_CONNECTIVITY", GEOMOBJECT_CLASS_ID,
                                           QV_CONNECTIVITY_OBJ_CLASS_ID, 2, L"Quarvex"};

// An id of 0 picks the literal, as for the modifier's L"Quarvex Rigid"; with any other id the
// answer is the string table's alone, and the literal is not a fallback.
const MCHAR* Text(int stringId, const MCHAR* literal) { return stringId ? GetRigidString(stringId) : literal; }

}  // namespace

int RigidClassDesc::IsPublic() { return 1; }
const MCHAR* RigidClassDesc::ClassName() { return Text(identity_.classNameString, identity_.className); }
// Stays the same in every language, unlike ClassName, which may come from the string table.
const MCHAR* RigidClassDesc::NonLocalizedClassName() { return identity_.className; }
const MCHAR* RigidClassDesc::InternalName() { return identity_.internalName; }
SClass_ID RigidClassDesc::SuperClassID() { return identity_.superClass; }
Class_ID RigidClassDesc::ClassID() { return identity_.id; }
const MCHAR* RigidClassDesc::Category() { return Text(identity_.categoryString, identity_.category); }
HINSTANCE RigidClassDesc::HInstance() { return RigidModule(); }

// The base keeps a reference to the row, not a copy, so the row must live as long as the
// descriptor; these rows are constants at namespace scope.
QV_BULLET_OBJ_ClassDesc::QV_BULLET_OBJ_ClassDesc() : RigidClassDesc(kWorld) {}

QV_RIGID_MOD_ClassDesc::QV_RIGID_MOD_ClassDesc() : RigidClassDesc(kRigidMod) {}

QV_CONNECTIVITY_OBJ_ClassDesc::QV_CONNECTIVITY_OBJ_ClassDesc() : RigidClassDesc(kConnectivity) {}

QV_BULLET_OBJ_ClassDesc* GetQVBulletObjDesc() {
  // A local static is built on the first call, so it does not depend on the order in which files
  // initialize their globals, and every caller gets the same address.
  static QV_BULLET_OBJ_ClassDesc desc;
  return &desc;
}
QV_RIGID_MOD_ClassDesc* GetQVRigidModDesc() {
  static QV_RIGID_MOD_ClassDesc desc;
  return &desc;
}
QV_CONNECTIVITY_OBJ_ClassDesc* GetQVConnectivityObjDesc() {
  static QV_CONNECTIVITY_OBJ_ClassDesc desc;
  return &desc;
}

ClassDesc* GetRigidClassDesc(int i) {
  // The indices 0 to 2 must agree with the count of 3 that LibNumberClasses reports.
  switch (i) {
    case 0: return GetQVBulletObjDesc();
    case 1: return GetQVRigidModDesc();
    case 2: return GetQVConnectivityObjDesc();
    default: return nullptr;
  }
}
