#include <array>

#include "host/iparamb.h"
#include "object/qvTrace_obj.h"
#include "object/trace_classdesc.h"

namespace {

constexpr int kOldParamCount = 54;
// The older block's id 48, a float that nothing of the current block holds.
constexpr ParamID kDroppedId = 48;

// The id that parameter k of the older block moved to: ids 1 and 49 (the
// bitmap and the texture map) were added later, so the indices shift past them.
DWORD OldParamId(int k) { return static_cast<DWORD>(k == 0 ? 0 : k <= 47 ? k + 1 : k + 2); }

bool OldAnimatable(DWORD id) {
  return (id >= 3 && id <= 10) || (id >= 12 && id <= 15) || id == 17 || (id >= 19 && id <= 22) || id == 24 ||
         id == 28 || id == 41 || id == 42 || id == 44 || id == 45 || id == 47 || id == 48 || id == 50 ||
         id == 51 || id == 52 || id == 55;
}

// Version 0, parameter by parameter, typed like the current parameter of
// the same id; the older block kept world distances as plain floats.
std::array<ParamBlockDescID, kOldParamCount>& OldLayout() {
  static std::array<ParamBlockDescID, kOldParamCount> layout = [] {
    std::array<ParamBlockDescID, kOldParamCount> l{};
    ParamBlockDesc2* desc = GetQVTraceParamBlockDesc();
    for (int k = 0; k < kOldParamCount; ++k) {
      const DWORD id = OldParamId(k);
      ParamType type = TYPE_FLOAT;
      if (id != kDroppedId) {
        type = fp_base_type(desc->GetParamDef(static_cast<ParamID>(id)).type);
        if (type == TYPE_WORLD) type = TYPE_FLOAT;
      }
      l[static_cast<std::size_t>(k)] = {type, nullptr, OldAnimatable(id) ? TRUE : FALSE, id};
    }
    return l;
  }();
  return layout;
}

ParamVersionDesc* OldVersions() {
  static ParamVersionDesc versions[] = {ParamVersionDesc(OldLayout().data(), kOldParamCount, 0)};
  return versions;
}

}  // namespace

ParamVersionDesc* OldTraceVersions() { return OldVersions(); }

// The block is everything the object saves; the host loads it as reference
// 0. A scene of the older block gets it converted once the load is done.
IOResult qvTrace_obj::Load(ILoad* iload) {
  oldBlock_ = std::make_unique<ParamBlock2PLCB>(OldVersions(), 1, GetQVTraceParamBlockDesc(), this, 0);
  iload->RegisterPostLoadCallback(oldBlock_.get());
  return IO_OK;
}
