#include "stages/region_edits.h"

#include "host/mesh_adjacency.h"
#include "host/mesh_delta.h"

void DetachFacesAsElement(Mesh& mesh, const BitArray& faceSet) {
  if (faceSet.IsEmpty()) return;
  MeshDelta md(mesh);
  md.Detach(mesh, nullptr, BitArray(faceSet), true, true, true);
  md.Apply(mesh);
}

void SetOptimizedEdgeVisibility(Mesh& mesh, bool autoEdge, const BitArray& materials) {
  const AdjEdgeList ael(mesh);
  auto inSet = [&](DWORD f) {
    const int id = mesh.faces[f].getMatID();
    return id < materials.GetSize() && materials[id];
  };
  for (int e = 0; e < ael.edges.Count(); ++e) {
    const MEdge& me = ael.edges[e];
    const DWORD f0 = me.f[0];
    const int k0 = me.EdgeIndex(mesh.faces.data(), 0);
    if (me.f[1] == UNDEFINED) {
      if (inSet(f0)) mesh.faces[f0].setEdgeVis(k0, EDGE_VIS);
      continue;
    }
    if (!autoEdge) continue;
    if (inSet(f0)) mesh.faces[f0].setEdgeVis(k0, EDGE_INVIS);
    if (inSet(me.f[1])) mesh.faces[me.f[1]].setEdgeVis(me.EdgeIndex(mesh.faces.data(), 1), EDGE_INVIS);
  }
}
