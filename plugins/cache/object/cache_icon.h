#pragma once
// The cache object's icon: a fixed mesh of 104 vertices and 114 faces (a
// solid mark, two squares and three flat outlines), scaled by the icon size.
#include <memory>

#include "host/mesh.h"

namespace QuarvexTools {

inline constexpr int kIconVertCount = 104;
inline constexpr int kIconFaceCount = 114;

// The icon at size (every coordinate times size); empty for a negative size.
std::unique_ptr<Mesh> buildIconMesh(float size);

}  // namespace QuarvexTools
