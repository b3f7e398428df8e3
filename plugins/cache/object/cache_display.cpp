// How the cache object shows in the viewports: the legacy drawing (cache
// mesh, gizmo circles, element boxes, markers, icon), the render items of the
// retained display, its boxes and its hit tests, whole and element by element.
#include <cmath>

#include "common/gizmo_cube.h"
#include "file/reader_registry.h"
#include "host/interface.h"
#include "host/render_items.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "object/cache_icon.h"
#include "object/cache_object.h"
#include "object/cache_params.h"

namespace QuarvexTools {

namespace {

// Render limits of the legacy drawing and of picking.
constexpr DWORD kWireMask = 0x800020;
constexpr DWORD kWireLimits = 0x200001;
constexpr DWORD kWirePickLimits = 0x201001;
constexpr int kHitTolerance = 4;

// Slots of displayMaterials; Display fills all three before it reads one.
constexpr int kSelectionMaterial = 0;
constexpr int kFrozenMaterial = 1;
constexpr int kWireMaterial = 2;

constexpr float kGizmoRadius = 40.0f;
constexpr int kGizmoSegments = 16;

// Scales the node's colour bytes from 0-255 to the 0-1 range the materials use, so a byte of 51
// becomes 0.2.
Point3 WireColor(INode* node) {
  const DWORD c = node->GetWireColor();
  return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

void SetColour(Material& m, const Point3& c) {
  m.Ka = c;
  m.Kd = c;
  m.Ks = c;
}

// The three circles of the trigger gizmo, in the XY, YZ and ZX planes.
void DrawGizmoCircles(GraphicsWindow* gw) {
  gw->setColor(LINE_COLOR, GetUIColor(COLOR_SELECTION));
  for (int plane = 0; plane < 3; ++plane) {
    // One point more than there are segments: the last repeats the first, which closes the circle
    // although polyline is told the line is open.
    Point3 pts[kGizmoSegments + 1];
    for (int k = 0; k <= kGizmoSegments; ++k) {
      // 0.0625 is 1/16, one over kGizmoSegments, so a new segment count needs a new factor here.
      // With k = 4 the angle is a quarter turn and the XY circle gets the point (0, 40, 0), give
      // or take rounding.
      const float a = static_cast<float>(k) * 0.0625f * 2.0f * 3.14159265358979f;
      const float u = kGizmoRadius * std::cos(a), v = kGizmoRadius * std::sin(a);
      pts[k] = plane == 0 ? Point3(u, v, 0.0f) : plane == 1 ? Point3(0.0f, u, v) : Point3(v, 0.0f, u);
    }
    gw->polyline(kGizmoSegments + 1, pts, nullptr, FALSE, nullptr);
  }
}

// The pick limits: P, or WP when a shaded view is forced to wireframe.
DWORD PickLimits(DWORD limits, bool wireframePick) {
  // Forced wireframe keeps just the kWireMask bits of the current limits and adds the fixed wire
  // set. Otherwise the limits stay as they are, less lighting, which picking does not need, plus
  // the pick flag.
  return wireframePick ? (limits & kWireMask) | kWirePickLimits : (limits & ~DWORD{GW_ILLUM}) | GW_PICK;
}

}  // namespace

BaseInterface* qvCache_obj::GetInterface(Interface_ID id) {
  // The casts matter: each interface is a separate base of the object, so its pointer can differ
  // from this. Ids not known here go on to the base class.
  if (id == MaxSDK::Graphics::IOBJECT_DISPLAY2_INTERFACE_ID) return static_cast<MaxSDK::Graphics::IObjectDisplay2*>(this);
  if (id == QV_CACHE_FNS_INTERFACE_ID) return static_cast<qvCache_mxs*>(this);
  return SimpleObject2::GetInterface(id);
}

// ------------------------------------------------------------------ helpers

Matrix3 qvCache_obj::getIconTM(TimeValue t, INode* inode, bool inverseOnly) {
  if (!inode) return Matrix3();
  const ScaleValue sv = inode->GetObjOffsetScale();
  const Matrix3 sq = sv.q.ToMatrix();
  // The leftmost factor acts first: turn into the axes of the scale, scale, turn back, then apply
  // the offset rotation and position. Another order would skew a node with a non-uniform offset
  // scale.
  const Matrix3 offset =
      Inverse(sq) * ScaleMatrix(sv.s) * sq * inode->GetObjOffsetRot().ToMatrix() * TransMatrix(inode->GetObjOffsetPos());
  const Matrix3 inverse = Inverse(offset);
  // The object transform already contains the offset, so multiplying by its inverse first cancels
  // it and leaves the pivot's frame. With an offset of 10 units up, the icon still draws at the
  // pivot and not 10 above it. The inverse alone takes pivot space to object space, as
  // GetLocalBoundBox needs.
  return inverseOnly ? inverse : inverse * inode->GetObjectTM(t);
}

void qvCache_obj::updateIconMesh(TimeValue) {
  const float size = pblock2 ? pblock2->GetFloat(kIconSize, 0) : 0.0f;
  // Rebuilds just when there is no mesh yet or the size parameter has changed, so drawing, picking
  // and bounds can each call this before they touch iconMesh.
  if (iconMesh && size == iconSize) return;
  iconMesh = buildIconMesh(size);
  iconSize = size;
}

void qvCache_obj::updateElementBoxes(int count) {
  if (count < 0) count = 0;
  while (static_cast<int>(elementBoxMeshes.size()) < count) elementBoxMeshes.push_back(std::make_unique<Mesh>());
  // The loop above has already reached count, so this can only shrink the list. Growing through
  // resize alone would leave null pointers, which elementBox dereferences.
  elementBoxMeshes.resize(static_cast<std::size_t>(count));
}

void qvCache_obj::drawMarkers(TimeValue, INode*, GraphicsWindow* gw) {
  gw->startMarkers();
  // Points are drawn in whatever transform the window has, so the caller sets the object transform
  // first. HitTest runs this same routine in pick mode to find out whether a marker was hit.
  for (const Matrix3& tm : markerTransforms) {
    Point3 p = tm.GetTrans();
    gw->marker(&p, X_MRKR);
  }
  gw->endMarkers();
}

// Call this before elementBox in each drawing or picking pass: it brings the playback to time t
// and gives each cache node a box mesh. Null means there is no reader or it has an error, and the
// caller then skips the elements.
qvCacheReader* qvCache_obj::elementReader(TimeValue t) {
  qvCacheReader* r = qvCacheRegistry::readerOf(playback.get());
  if (!r || r->hasError()) return nullptr;
  updatePlayback(t, *r, false);
  updateElementBoxes(r->getNumNodes());
  return r;
}

bool qvCache_obj::elementBox(qvCacheReader& r, int i) {
  // Elements the cache does not have draw, hit and weigh nothing, nor do
  // those hidden at this time.
  if (i < 0 || i >= r.getNumNodes() || i >= static_cast<int>(elementBoxMeshes.size())) return false;
  // Indices beyond the playback's own elements have no shown flag and pass as visible.
  if (i < playback->count() && !playback->elements[static_cast<std::size_t>(i)].shown) return false;
  // The box is built again on each call, since its shape belongs to the time the playback was last
  // brought to.
  return r.buildElementBox(*elementBoxMeshes[static_cast<std::size_t>(i)], i, *playback);
}

// ------------------------------------------------------------------ drawing

int qvCache_obj::Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) {
  (void)flags;  // the damage rectangle: the stand-in draws everything
  if (!vpt || !vpt->IsAlive() || !inode || !pblock2) return 0;
  GraphicsWindow* gw = vpt->getGW();
  // The window is shared with other objects, so the limits found here are put back at the end. The
  // early return above comes before anything is changed.
  const DWORD saved = gw->getRndLimits();
  Material* nodeMtls = inode->Mtls();
  const int numMtls = inode->NumMtls();
  gw->setTransform(inode->GetObjectTM(t));

  const bool displayCache = pblock2->GetInt(kVpDisplayCache, t) != 0;
  const bool displayIcon = pblock2->GetInt(kVpDisplayIcon, t) != 0;
  const bool showMarkers = pblock2->GetInt(kVpShowMarkers, t) != 0 && pblock2->GetInt(kVpDeleteObjects, t) == 0;
  const int level = subObjectLevel();

  // Filled on each draw, so a changed interface colour or node colour shows at the next redraw.
  SetColour(displayMaterials[kSelectionMaterial], GetUIColor(COLOR_SELECTION));
  SetColour(displayMaterials[kFrozenMaterial], GetUIColor(COLOR_FREEZE));
  SetColour(displayMaterials[kWireMaterial], WireColor(inode));

  const bool wire = (saved & GW_WIREFRAME) != 0;
  // True only when the viewport is shaded and the object asks for wireframe; in a wireframe
  // viewport the limits are right already.
  const bool forcedWire = !wire && pblock2->GetInt(kVpWireframe, t) != 0;
  const DWORD wireLimits = (saved & kWireMask) | kWireLimits;
  if (forcedWire) gw->setRndLimits(wireLimits);
  // Frozen, or working at a sub-object level, wins over selected, and selected wins over the
  // node's wire colour. A selected node that is frozen therefore gets the frozen colour.
  const auto stateMaterial = [&](bool subLevel) {
    if (inode->IsFrozen() || subLevel) return kFrozenMaterial;
    return inode->Selected() ? kSelectionMaterial : kWireMaterial;
  };
  const int chosen = stateMaterial(level > 0);
  if (wire || forcedWire) gw->setColor(LINE_COLOR, displayMaterials[chosen].Kd);

  // In retained mode the cache mesh comes from the render items, and drawing it here too would
  // show it twice.
  if (displayCache && !MaxSDK::Graphics::IsRetainedModeEnabled()) {
    // GetLocalBoundBox tests and clears the same flag, so whichever runs first drops the stale
    // geometry cache and the other does not repeat it.
    if (geomCacheDirty) {
      mesh.InvalidateGeomCache();
      geomCacheDirty = false;
    }
    UpdateMesh(t);
    if (wire || forcedWire) {
      gw->setMaterial(displayMaterials[chosen]);
    } else {
      for (int i = 0; i < numMtls; ++i) gw->setMaterial(nodeMtls[i], i);
    }
    // Wireframe uses the one state material set above, so a single material is passed; shaded
    // drawing passes the node's full set.
    if (meshValid) mesh.render(gw, gw->getMaterial(), nullptr, COMP_ALL, wire || forcedWire ? 1 : numMtls);
  }

  // The sub-object level picks one of three pictures: the trigger gizmo at 2, element boxes at 1,
  // otherwise markers and icon. At levels 1 and 2 the icon and markers are therefore not drawn.
  if (level == 2) {
    if (!wire && !forcedWire) gw->setRndLimits(wireLimits);
    ensureGizmoController();
    // The controller's value acts first, in object space, and the node then carries the gizmo
    // along.
    gw->setTransform(GizmoControllerValue(gizmoController, t) * inode->GetObjectTM(t));
    DrawGizmoCircles(gw);
  } else if (level == 1) {
    if (qvCacheReader* r = elementReader(t)) {
      if (!wire && !forcedWire) gw->setRndLimits(wireLimits);
      const auto drawBoxes = [&](int material, bool selected) {
        gw->setMaterial(displayMaterials[material]);
        gw->setColor(LINE_COLOR, displayMaterials[material].Kd);
        for (int i = 0; i < r->getNumNodes(); ++i) {
          // Each element belongs to one of two passes, selected or not. The selection test comes
          // first so that no box is built for an element the other pass draws.
          if ((elementSelection.count(i) != 0) != selected || !elementBox(*r, i)) continue;
          elementBoxMeshes[static_cast<std::size_t>(i)]->render(gw, gw->getMaterial(), nullptr, COMP_ALL, 1);
        }
      };
      if (!elementSelection.empty()) drawBoxes(kSelectionMaterial, true);
      drawBoxes(kWireMaterial, false);
    }
  } else if (displayIcon || (displayCache && showMarkers)) {
    const int material = stateMaterial(false);
    gw->setColor(LINE_COLOR, displayMaterials[material].Kd);
    gw->setMaterial(displayMaterials[material]);
    gw->setRndLimits(kWireLimits);
    // Markers go first because they rely on the object transform set at the top; the icon then
    // replaces it with the pivot's.
    if (!markerTransforms.empty() && displayCache && showMarkers) drawMarkers(t, inode, gw);
    if (displayIcon) {
      updateIconMesh(t);
      gw->setTransform(getIconTM(t, inode, false));
      for (int i = 0; i < numMtls; ++i) gw->setMaterial(nodeMtls[i], i);
      iconMesh->render(gw, gw->getMaterial(), nullptr, COMP_ALL, numMtls);
    }
  }
  gw->setRndLimits(saved);
  return 0;
}

// ------------------------------------------------------------------ retained display

unsigned long qvCache_obj::GetObjectDisplayRequirement() const {
  // Display is still wanted in retained mode, as it draws the icon, markers, element boxes and
  // gizmo; it leaves out just the cache mesh then.
  return MaxSDK::Graphics::ObjectDisplayRequireLegacyDisplayMode;
}

bool qvCache_obj::PrepareDisplay(const MaxSDK::Graphics::UpdateDisplayContext& prepareDisplayContext) {
  using namespace MaxSDK::Graphics;
  // False when the cache is switched off for the viewport at this time, or when there is no
  // parameter block to ask.
  if (!pblock2 || pblock2->GetInt(kVpDisplayCache, prepareDisplayContext.GetDisplayTime()) == 0) return false;
  GenerateMeshRenderItemsContext ctx;
  ctx.GenerateDefaultContext(prepareDisplayContext);
  if (auto* display = dynamic_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID)))
    display->PrepareDisplay(ctx);
  return true;
}

bool qvCache_obj::UpdatePerNodeItems(const MaxSDK::Graphics::UpdateDisplayContext& updateDisplayContext,
                                     MaxSDK::Graphics::UpdateNodeContext& nodeContext,
                                     MaxSDK::Graphics::IRenderItemContainer& targetRenderItemContainer) {
  using namespace MaxSDK::Graphics;
  GenerateMeshRenderItemsContext ctx;
  ctx.GenerateDefaultContext(updateDisplayContext);
  // Mesh parts this node does not show are dropped before items are made for them.
  ctx.RemoveInvisibleMeshElementDescriptions(nodeContext.GetRenderNode());
  IRenderItemContainer items;
  if (auto* display = dynamic_cast<IMeshDisplay2*>(mesh.GetInterface(IMESH_DISPLAY2_INTERFACE_ID)))
    display->GetRenderItems(ctx, nodeContext, items);
  targetRenderItemContainer.ClearAllRenderItems();
  targetRenderItemContainer.AddRenderItems(items.GetNumberOfRenderItems());
  return true;
}

// ------------------------------------------------------------------ bounds

void qvCache_obj::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
  // The mesh has to be at time t before it is measured, or the box would belong to the last time
  // evaluated.
  UpdateMesh(t);
  // With both icon and cache switched off the box stays empty, a case GetWorldBoundBox tests for.
  box.Init();
  if (pblock2 && pblock2->GetInt(kVpDisplayIcon, t) != 0) {
    updateIconMesh(t);
    // The icon sits at the node's pivot: its box comes into object space
    // through the inverse of the object offset.
    box = iconMesh->getBoundingBox() * getIconTM(t, inode, true);
  }
  if (meshValid && mesh.getNumVerts() > 0 && pblock2 && pblock2->GetInt(kVpDisplayCache, t) != 0) {
    if (geomCacheDirty) {
      mesh.InvalidateGeomCache();
      geomCacheDirty = false;
    }
    box += mesh.getBoundingBox();
  }
}

void qvCache_obj::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
  GetLocalBoundBox(t, inode, vpt, box);
  // An empty box has no extent to transform and goes back as it is.
  if (box.IsEmpty() || !inode) return;
  box = box * inode->GetObjectTM(t);
}

// ------------------------------------------------------------------ picking

int qvCache_obj::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
  if (!vpt || !vpt->IsAlive() || !inode || !p || !pblock2) return 0;
  GraphicsWindow* gw = vpt->getGW();
  Material* mtl = gw->getMaterial();
  HitRegion hr;
  MakeHitRegion(hr, type, crossing, kHitTolerance, p);
  const DWORD saved = gw->getRndLimits();
  const bool forced = !(saved & GW_WIREFRAME) && pblock2->GetInt(kVpWireframe, t) != 0;
  // Picking must see what is drawn: an object forced to wireframe in a shaded view is hit on its
  // lines, not on its faces.
  gw->setRndLimits(PickLimits(saved, forced));
  gw->setTransform(inode->GetObjectTM(t));
  gw->clearHitCode();
  const int abortOnHit = flags & HIT_ABORTONHIT;
  int result = 0;
  // Mesh, icon and markers are tried in that order and the first hit ends the search, with the
  // window's limits restored on each way out.
  if (pblock2->GetInt(kVpDisplayCache, t) != 0 && meshValid && mesh.select(gw, mtl, &hr, abortOnHit, 1)) {
    gw->setRndLimits(saved);
    return 1;
  }
  // The icon and the markers are drawn as lines in shaded views too, so they are picked with the
  // wire limits in each case.
  gw->setRndLimits(kWirePickLimits);
  if (pblock2->GetInt(kVpDisplayIcon, t) != 0) {
    updateIconMesh(t);
    gw->setTransform(getIconTM(t, inode, false));
    if (iconMesh->select(gw, mtl, &hr, abortOnHit, 1)) {
      gw->setRndLimits(saved);
      return 1;
    }
  }
  // Markers count for a click or a crossing region, not for a region that must enclose the object.
  // As in Display, they are absent while objects are being deleted.
  if ((type == HITTYPE_POINT || crossing) && !markerTransforms.empty() && pblock2->GetInt(kVpShowMarkers, t) != 0 &&
      pblock2->GetInt(kVpDeleteObjects, t) == 0) {
    gw->setTransform(inode->GetObjectTM(t));
    // The mesh select calls receive the region directly, but markers go through plain window
    // drawing. The region must be set on the window and the hit code cleared, so that a code found
    // afterwards comes from a marker.
    gw->setHitRegion(&hr);
    gw->clearHitCode();
    drawMarkers(t, inode, gw);
    result = gw->checkHitCode() ? 1 : 0;
  }
  gw->setRndLimits(saved);
  return result;
}

int qvCache_obj::HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
                         ModContext* mc) {
  if (!vpt || !vpt->IsAlive() || !inode || !p) return 0;
  GraphicsWindow* gw = vpt->getGW();
  Material* mtl = gw->getMaterial();
  HitRegion hr;
  MakeHitRegion(hr, type, crossing, kHitTolerance, p);
  const DWORD saved = gw->getRndLimits();
  // Elements show as wire boxes, so they are picked as wire even when the viewport is shaded.
  gw->setRndLimits(PickLimits(saved, !(saved & GW_WIREFRAME)));
  gw->setTransform(inode->GetObjectTM(t));
  gw->clearHitCode();
  qvCacheReader* r = elementReader(t);
  if (!r) {
    gw->setRndLimits(saved);
    return 0;
  }
  for (int i = 0; i < r->getNumNodes(); ++i) {
    const bool selected = elementSelection.count(i) != 0;
    if (((flags & HIT_SELONLY) && !selected) || ((flags & HIT_UNSELONLY) && selected) || !elementBox(*r, i)) continue;
    if (elementBoxMeshes[static_cast<std::size_t>(i)]->select(gw, mtl, &hr, flags & HIT_ABORTONHIT, 1)) {
      // Hits are reported through the log, with the element's index as the hit data; the return
      // value is 0 in each case. The hit code is cleared so that the next element starts fresh.
      vpt->LogHit(inode, mc, gw->getHitDistance(), static_cast<ULONG>(i));
      gw->clearHitCode();
    }
  }
  gw->setRndLimits(saved);
  return 0;
}

}  // namespace QuarvexTools
