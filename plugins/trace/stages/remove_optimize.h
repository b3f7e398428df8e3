#pragma once
// The remove-and-optimize stage: the regions the user removed are deleted,
// the kept regions' coplanar triangles merged (within each material), the
// vertices on straight runs of their open borders removed, and the edge
// visibility of the merged regions set again.
#include <vector>

#include "host/bitarray.h"
#include "host/mesh.h"
#include "host/mnmesh.h"
#include "stages/build_progress.h"

struct RemoveOptimizeOptions {
  bool enabled = true;
  // The effective switches: removing or optimising a region that is kept.
  bool removeInterior = false;
  bool removeExterior = false;
  bool optimizeInterior = true;
  bool optimizeExterior = true;
  float bias = 0.1f;
  bool autoEdge = true;
  bool removeCollinear = true;
};

// Marks (in marked, sized to the mesh's vertices) the vertices of a border
// loop that lie on a straight line between their neighbours along it, or
// at an edge of no length. The loop may list its edges either way round:
// the vertex tested is the one two consecutive edges share. An edge counts
// only when the material of its face is set in materials.
void MarkCollinearVertices(const MNMesh& mesh, const Tab<int>& loop, const BitArray& materials,
                           std::vector<char>& marked);

// mesh: the optimize stage's copy of the fracture mesh; interior and
// exterior: the classification's face sets (copies are changed). An empty
// remove or optimize set skips its step. The collinear pass leaves alone a
// vertex where faces of both regions meet (regions not split apart). Gives
// false when Esc stopped it.
bool RemoveAndOptimize(Mesh& mesh, BitArray interior, BitArray exterior, const RemoveOptimizeOptions& o,
                       BuildProgress& progress);
