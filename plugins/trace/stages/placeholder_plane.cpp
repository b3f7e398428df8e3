/*
 * Replaces a mesh's contents with a two-triangle rectangle centred at the origin in the z = 0
 * plane, with default mapping on channel 1.
 */
#include "stages/placeholder_plane.h"

#include "host/mesh_delta.h"

void BuildPlaceholderPlane(Mesh& mesh, float width, float length) {
  const float w = width * 0.5f, l = length * 0.5f;
  mesh.FreeAll();
  mesh.setNumVerts(4);
  mesh.setNumFaces(2);
  mesh.setVert(0, w, -l, 0.0f);
  mesh.setVert(1, -w, -l, 0.0f);
  mesh.setVert(2, -w, l, 0.0f);
  mesh.setVert(3, w, l, 0.0f);
  // With positive sizes both faces point to +z, and the third edge of each is the shared diagonal.
  mesh.faces[0].setVerts(2, 1, 0);
  mesh.faces[1].setVerts(0, 3, 2);
  for (Face& f : mesh.faces) {
    f.setSmGroup(0);
    f.setEdgeVisFlags(1, 1, 0);
  }
  MeshDelta md(mesh);
  md.CreateDefaultMapFaces(1);
  md.Apply(mesh);
  mesh.InvalidateGeomCache();
  mesh.InvalidateTopologyCache();
}
