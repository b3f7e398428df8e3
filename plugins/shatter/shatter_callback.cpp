#include "QVShatter3dsMax.h"
#include "QVParamIds.h"
#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"

namespace IQ = Quarvex::IQVShatter;

// Answers at the slider's time, not at the time the engine asked for: the
// block and the gizmos are what the user sees now.
bool ShatterParamHandler(int paramId, int event, void* user) {
  auto* mod = static_cast<QuarvexShatter*>(user);
  if (!mod) return true;
  const TimeValue t = GetCOREInterface()->GetTime();
  if (event == IQ::Event::kValueRequested) {
    const ShatterPushSource src = ShatterSourceOfEngineId(paramId);
    if (src.selector) {
      PushGizmo(mod, src.selector, t);
    } else if (src.blockId >= 0) {
      PushParam(mod, src.blockId, t);
    }
  } else if (event == IQ::Event::kValueSet) {
    // The engine writes the tolerances itself; the block's values win.
    if (paramId == IQ::ParamId::abs_err) PushParam(mod, QVShatterParamID::abs_err, t);
    if (paramId == IQ::ParamId::relative_error) PushParam(mod, QVShatterParamID::relative_error, t);
  }
  return true;
}
