#pragma once
// Appending one simulation mesh to another with every channel kept in step
// with the faces.
#include "simulation/mesh_record.h"

namespace Quarvex {

// Appends source's face records, geometry and channels to target, each index
// raised by the old count of what it indexes. A channel that only one side
// has is padded for the other side's faces: normals with the faces' own
// normals, map channels with one value (0, 0, 0). Returns target's old face count.
int AppendMesh(QV_BT_Mesh& target, const QV_BT_Mesh& source);

}  // namespace Quarvex
