/*
 * Draws one node by one of two paths: render items filled through the object's IObjectDisplay2
 * interface, or the object's own Display call. The choice rests on what the object reports and on
 * a single retained-mode switch shared by the whole program.
 */
#include "host/object_display.h"

#include "host/node.h"
#include "host/viewexp.h"

namespace {
bool g_retained = false;
}  // namespace

namespace MaxSDK::Graphics {

bool IsRetainedModeEnabled() { return g_retained; }

IObjectDisplay2::~IObjectDisplay2() = default;
Interface_ID IObjectDisplay2::GetID() { return IOBJECT_DISPLAY2_INTERFACE_ID; }
unsigned long IObjectDisplay2::GetObjectDisplayRequirement() const { return 0; }
bool IObjectDisplay2::PrepareDisplay(const UpdateDisplayContext&) { return true; }
bool IObjectDisplay2::UpdatePerNodeItems(const UpdateDisplayContext&, UpdateNodeContext&, IRenderItemContainer&) {
  return true;
}

}  // namespace MaxSDK::Graphics

namespace host {

void SetRetainedDisplay(bool on) { g_retained = on; }

NodeDisplayPath DisplayNode(ViewExp& vpt, INode* node, TimeValue t, MaxSDK::Graphics::IRenderItemContainer* items) {
  using namespace MaxSDK::Graphics;
  if (!IsLiveNode(node)) return NodeDisplayPath::kNone;
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj) return NodeDisplayPath::kNone;
  auto* display = dynamic_cast<IObjectDisplay2*>(obj->GetInterface(IOBJECT_DISPLAY2_INTERFACE_ID));
  // An object that asks for legacy display skips the render items while retained mode is off. With
  // it on, it does both steps and still reports kLegacy.
  const bool legacy = display && (display->GetObjectDisplayRequirement() & ObjectDisplayRequireLegacyDisplayMode);
  if (display && (!legacy || g_retained)) {
    const UpdateDisplayContext ctx(t);
    UpdateNodeContext nodeCtx(node);
    IRenderItemContainer scratch;
    display->PrepareDisplay(ctx);
    // Without a caller's container the update still runs, and its items die with scratch.
    display->UpdatePerNodeItems(ctx, nodeCtx, items ? *items : scratch);
    if (!legacy) return NodeDisplayPath::kRenderItems;
  }
  obj->Display(t, node, &vpt, 0);
  return NodeDisplayPath::kLegacy;
}

}  // namespace host
