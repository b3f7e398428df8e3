// Taking debris clusters out of a clustering result mesh. Both removals delete
// the faces of the chosen elements and then the vertices only those faces
// used, keeping the colour, normal and (when built) texture channels in step.
// Faces without an element, or whose element has no cluster for setMask, stay.
#pragma once

#include "cluster/cluster.h"
#include "lattice/lattice.h"
#include "math/qvbbox.h"
#include "mesh/qvmesh.h"

namespace Quarvex::Shatter {

// The volume below which a one-element debris cluster counts as tiny: a
// ten-thousandth of the input box's volume.
float tinyDebrisThreshold(const QVBBox& inputBox);

// Deletes the faces of one-element debris clusters whose element's volume is
// strictly below tinyDebrisThreshold(inputBox), and flags those clusters
// CLUSTER_TINY_DEBRIS.
void removeTinyDebris(int setMask, Lattice& lattice, QVMesh& mesh, const QVBBox& inputBox);

// Deletes the faces of every element of every debris cluster.
void removeAllDebris(int setMask, Lattice& lattice, QVMesh& mesh);

}  // namespace Quarvex::Shatter
