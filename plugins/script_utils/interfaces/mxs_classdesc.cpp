/*
 * Gives the host a descriptor through which it creates one global utility object that does no work
 * of its own. Descriptor and object answer with the same class and super class IDs, and the names
 * come from the module's string table.
 */
#include "interfaces/mxs_classdesc.h"

#include "host/ids.h"
#include "interfaces/mxs_strings.h"

using namespace Kzt::Max;

int QVMxs_ClassDesc::IsPublic() { return TRUE; }
// Returned as an Animatable because the host gets a bare void pointer and casts it back to that
// base.
void* QVMxs_ClassDesc::Create(BOOL) { return static_cast<Animatable*>(new QVMxs_GUP); }
const MCHAR* QVMxs_ClassDesc::ClassName() { return GetString(IDS_CLASS_NAME); }
const MCHAR* QVMxs_ClassDesc::NonLocalizedClassName() { return GetString(IDS_CLASS_NAME); }
const MCHAR* QVMxs_ClassDesc::InternalName() { return GetString(IDS_CLASS_NAME); }
SClass_ID QVMxs_ClassDesc::SuperClassID() { return GUP_CLASS_ID; }
Class_ID QVMxs_ClassDesc::ClassID() { return kQVMxsClassID; }
const MCHAR* QVMxs_ClassDesc::Category() { return GetString(IDS_CATEGORY); }
HINSTANCE QVMxs_ClassDesc::HInstance() { return MxsModule(); }

QVMxs_ClassDesc* GetQVMxsDesc() {
  static QVMxs_ClassDesc* desc = new QVMxs_ClassDesc;  // interfaces of other statics may outlive ours
  return desc;
}

namespace Kzt::Max {

DWORD QVMxs_GUP::Start() { return GUPRESULT_KEEP; }
Class_ID QVMxs_GUP::ClassID() { return kQVMxsClassID; }
SClass_ID QVMxs_GUP::SuperClassID() { return GUP_CLASS_ID; }
void QVMxs_GUP::Stop() {}
DWORD_PTR QVMxs_GUP::Control(DWORD) { return 0; }
IOResult QVMxs_GUP::Save(ISave*) { return IO_OK; }
IOResult QVMxs_GUP::Load(ILoad*) { return IO_OK; }
// Matches the plain new in Create.
void QVMxs_GUP::DeleteThis() { delete this; }

}  // namespace Kzt::Max
