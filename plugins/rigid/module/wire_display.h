#pragma once
// Drawing a viewport helper mesh the way the Rigid plug-in's objects draw
// theirs: wireframe edges in the selection colour when the node is
// selected, in the node's wire colour unless it is frozen or dependent (the
// host's colour stays then), at the node's object transform.
#include "host/interval.h"
#include "host/mesh.h"

class GraphicsWindow;
class INode;
struct IPoint2;
class ViewExp;
class SnapInfo;
namespace MaxSDK::Graphics {
class UpdateDisplayContext;
}

void DrawWireMesh(GraphicsWindow* gw, INode* node, TimeValue t, Mesh& mesh);
// Snaps to the helper mesh at the node's object transform.
void SnapWireMesh(Mesh& mesh, TimeValue t, INode* node, SnapInfo* snap, IPoint2* p, ViewExp* vpt);
// Readies the helper mesh's render items for the display pass; the viewports
// still draw it through Display (legacy display mode).
void PrepareWireMeshDisplay(Mesh& mesh, const MaxSDK::Graphics::UpdateDisplayContext& context);
