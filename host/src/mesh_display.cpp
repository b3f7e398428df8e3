// The mesh in the viewport: drawing, hit testing, snapping and its display
// interface.
#include "host/graphics_window.h"
#include "host/mesh.h"
#include "host/render_items.h"
#include "host/viewexp.h"

void Mesh::render(GraphicsWindow* gw, Material*, RECT*, int, int numMat) {
  if (gw) gw->renderMesh(*this, numMat);
}

int Mesh::select(GraphicsWindow* gw, Material*, HitRegion* hr, int, int numMat) {
  if (!gw || !hr) return FALSE;
  const DWORD limits = gw->getRndLimits();
  gw->setHitRegion(hr);
  // Picking is added to the caller's limits for this one draw, and the saved limits are put back
  // before the hit code is read.
  gw->setRndLimits(limits | GW_PICK);
  gw->clearHitCode();
  gw->renderMesh(*this, numMat);
  gw->setRndLimits(limits);
  return gw->checkHitCode();
}

void Mesh::snap(GraphicsWindow* gw, SnapInfo* snap, IPoint2* p, const Matrix3& tm) {
  if (!gw || !snap) return;
  if (p) snap->cursor = *p;
  // Each vertex is offered after tm is applied; without p, the cursor already in snap stands.
  for (const Point3& v : verts) host::OfferSnapPoint(*snap, *gw, tm.PointTransform(v));
}

BaseInterface* Mesh::GetInterface(Interface_ID id) {
  if (!(id == MaxSDK::Graphics::IMESH_DISPLAY2_INTERFACE_ID)) return nullptr;
  // Made on the first request and kept by the mesh, so later requests get the same object and
  // callers must not delete it.
  if (!display_) display_ = std::make_unique<MaxSDK::Graphics::IMeshDisplay2>(this);
  return display_.get();
}
