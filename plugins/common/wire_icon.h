#pragma once
// A plug-in object's viewport icon, a helper mesh drawn as wireframe edges:
// in the selection colour when the node is selected, in the node's wire
// colour unless it is frozen or dependent (the host's colour stays then), at
// the node's object transform. Hit tests and snaps use the same mesh there.
#include "host/graphics_window.h"
#include "host/interval.h"
#include "host/mesh.h"

class INode;
struct IPoint2;
class ViewExp;
class SnapInfo;
namespace MaxSDK::Graphics {
class UpdateDisplayContext;
}

// What the icon draws and hits by default: edges only.
inline constexpr DWORD kWireIconLimits = GW_WIREFRAME | GW_EDGES_ONLY;

void DrawWireMesh(GraphicsWindow* gw, INode* node, TimeValue t, Mesh& mesh);
// Whether the pick at p (a HitTest's type, crossing and flags) touches the
// mesh at the node's object transform, within pickDistance pixels, drawn
// with limits; the window's limits are restored after.
int HitWireMesh(GraphicsWindow* gw, INode* node, TimeValue t, Mesh& mesh, int type, int crossing, int flags,
                IPoint2* p, int pickDistance = 4, DWORD limits = kWireIconLimits);
// Snaps to the helper mesh at the node's object transform.
void SnapWireMesh(Mesh& mesh, TimeValue t, INode* node, SnapInfo* snap, IPoint2* p, ViewExp* vpt);
// Readies the helper mesh's render items for the display pass; the viewports
// still draw it through Display (legacy display mode).
void PrepareWireMeshDisplay(Mesh& mesh, const MaxSDK::Graphics::UpdateDisplayContext& context);
