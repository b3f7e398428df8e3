#include "object/cache_classdesc.h"

#include <new>

#include "object/cache_object.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"

namespace QuarvexTools {

int qvCache_objClassDesc::IsPublic() { return 1; }
void* qvCache_objClassDesc::Create(BOOL loading) {
  return static_cast<Animatable*>(new (std::nothrow) qvCache_obj(loading != FALSE));
}
const MCHAR* qvCache_objClassDesc::ClassName() { return loadString(3); }
const MCHAR* qvCache_objClassDesc::NonLocalizedClassName() { return L"QV Cache"; }
const MCHAR* qvCache_objClassDesc::InternalName() { return loadString(4); }
SClass_ID qvCache_objClassDesc::SuperClassID() { return GEOMOBJECT_CLASS_ID; }
Class_ID qvCache_objClassDesc::ClassID() { return QVCACHE_CLASS_ID; }
const MCHAR* qvCache_objClassDesc::Category() { return loadString(2); }
HINSTANCE qvCache_objClassDesc::HInstance() { return CacheModule(); }

// Built on first use: the block descriptor registers with it while the
// module's statics are made, in whatever order.
qvCache_objClassDesc* GetQVCacheDesc() {
  static qvCache_objClassDesc desc;
  // The block descriptor comes with the class (it registers with it and asks
  // for it again, which then finds it made).
  static bool blockMade = false;
  if (!blockMade) {
    blockMade = true;
    MakeCacheParamBlock();
  }
  return &desc;
}

}  // namespace QuarvexTools
