#pragma once
// How an object takes part in the viewport's display: through render items
// it prepares (PrepareDisplay, UpdatePerNodeItems), or, when it asks for the
// legacy mode, through its own Display call.
#include "host/fp_interface.h"
#include "host/ids.h"
#include "host/render_items.h"

class INode;
class ViewExp;

namespace MaxSDK::Graphics {

inline constexpr Interface_ID IOBJECT_DISPLAY2_INTERFACE_ID(0x471404b6, 0x71ee66a1);

// GetObjectDisplayRequirement bits.
inline constexpr unsigned long ObjectDisplayRequireLegacyDisplayMode = 0x1;

class IObjectDisplay2 : public BaseInterface {
 public:
  ~IObjectDisplay2() override;
  Interface_ID GetID() override;
  // What the object needs of the display; 0 by default.
  virtual unsigned long GetObjectDisplayRequirement() const;
  // Builds the object's render items for the display's time; true by default.
  virtual bool PrepareDisplay(const UpdateDisplayContext& prepareDisplayContext);
  // Adds the items of one node to its container; true by default.
  virtual bool UpdatePerNodeItems(const UpdateDisplayContext& updateDisplayContext, UpdateNodeContext& nodeContext,
                                  IRenderItemContainer& targetRenderItemContainer);
};

// Whether the viewports draw through the retained-mode display system.
bool IsRetainedModeEnabled();

}  // namespace MaxSDK::Graphics

namespace host {

// Switches the viewports between the retained-mode display and the legacy
// graphics-window drawing (off in a fresh host).
void SetRetainedDisplay(bool on);

// How the viewport showed a node.
enum class NodeDisplayPath { kNone, kLegacy, kRenderItems };

// Shows node's object in vpt at t as the viewport does: an object with a
// display interface that does not ask for the legacy mode prepares and
// updates its render items (counted in items); one that asks for it does the
// same under the retained display and then draws itself with Display; any
// other object is drawn with Display.
NodeDisplayPath DisplayNode(ViewExp& vpt, INode* node, TimeValue t,
                            MaxSDK::Graphics::IRenderItemContainer* items = nullptr);

}  // namespace host
