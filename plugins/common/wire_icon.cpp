/*
 * Draws, hit-tests and snaps a helper mesh in the node's space. Each of these first sets the
 * window's transform from the node, since the mesh is held in object coordinates; drawing and
 * hit-testing also swap the render limits and put them back.
 */
#include "common/wire_icon.h"

#include "host/node.h"
#include "host/render_items.h"
#include "host/ui_color.h"
#include "host/viewexp.h"

void DrawWireMesh(GraphicsWindow* gw, INode* node, TimeValue t, Mesh& mesh) {
  gw->setTransform(node->GetObjectTM(t));
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits(kWireIconLimits);
  if (node->Selected()) {
    // Selection is tested first, so a frozen node that is selected still gets the selection
    // colour.
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_SELECTION));
  } else if (!node->IsFrozen() && !node->Dependent()) {
    const DWORD c = node->GetWireColor();
    // The colour bytes are scaled to 0..1: 255 becomes 1.0.
    gw->setColor(LINE_COLOR, GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
  }
  mesh.render(gw, gw->getMaterial(), nullptr, COMP_ALL, 1);
  gw->setRndLimits(limits);
}

int HitWireMesh(GraphicsWindow* gw, INode* node, TimeValue t, Mesh& mesh, int type, int crossing, int flags,
                IPoint2* p, int pickDistance, DWORD limits) {
  HitRegion hr;
  MakeHitRegion(hr, type, crossing, pickDistance, p);
  const DWORD saved = gw->getRndLimits();
  gw->setRndLimits(limits);
  gw->setTransform(node->GetObjectTM(t));
  // With HIT_ABORTONHIT set, the search ends at the first hit instead of looking for the best one.
  const int hit = mesh.select(gw, gw->getMaterial(), &hr, (flags & HIT_ABORTONHIT) != 0, 1);
  gw->setRndLimits(saved);
  return hit;
}

void SnapWireMesh(Mesh& mesh, TimeValue t, INode* node, SnapInfo* snap, IPoint2* p, ViewExp* vpt) {
  // GetObjectTM and getGW need a live viewport and a node, so without them nothing is snapped.
  if (!vpt || !vpt->IsAlive() || !node) return;
  GraphicsWindow* gw = vpt->getGW();
  const Matrix3 tm = node->GetObjectTM(t);
  gw->setTransform(tm);
  mesh.snap(gw, snap, p, tm);
}

void PrepareWireMeshDisplay(Mesh& mesh, const MaxSDK::Graphics::UpdateDisplayContext& context) {
  using namespace MaxSDK::Graphics;
  GenerateMeshRenderItemsContext generate;
  generate.GenerateDefaultContext(context);
  // A mesh that does not offer this interface is left without prepared items.
  if (auto* display = dynamic_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID)))
    display->PrepareDisplay(generate);
}
