#include "trace_fixture.h"

#include "host/classdesc.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/units.h"
#include "host/win.h"
#include "object/trace_classdesc.h"
#include "object/trace_dialogs.h"
#include "object/trace_strings.h"

void TraceScene::SetUp() {
  host::ResetScene();
  host::ForgetStickyDefaults();
  host::ResetKeys();
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  // The test program is the module that holds the string table.
  SetTraceModule(host::ProcessModule());
  RegisterTraceDialogs(host::ProcessModule());
  host::RegisterClassDesc(GetQVTraceObjDesc());
  view.SetView(Matrix3(), 1.0f);
  host::SetSnapSettings({});
}

void TraceScene::TearDown() {
  host::SetEditedObject(nullptr);
  host::ResetKeys();
  SetSystemUnitInfo(UNITS_INCHES, 1.0f);
  host::ResetScene();
}

qvTrace_obj* TraceScene::NewTrace(bool loading) {
  return static_cast<qvTrace_obj*>(static_cast<Animatable*>(GetQVTraceObjDesc()->Create(loading ? TRUE : FALSE)));
}
