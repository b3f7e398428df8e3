// Helpers of the slicing and capping tests: a torus, an engine-like
// slice-and-cap step and an independent volume estimate for convex pieces.
#pragma once

#include <vector>

#include "mesh/qvmesh.h"

namespace slicingtest {

// Torus around the z axis: ring radius R, tube radius r, `around` segments
// along the ring and `tube` segments around the tube; the tube angles start
// at half a step so that no vertex lies on z = 0.
Quarvex::QVMesh makeTorus(float R, float r, int around, int tube);

// Builds the edges of the live faces (forced, with repair).
void rebuildEdges(Quarvex::QVMesh& m);

// One cut of a convex cell as the fragment stage does it: slice by the plane
// n . p = d keeping the side n points into, rebuild the edges and cap the
// opening with inner faces. Returns the result of the slice; `capped` gets
// the result of capping (false when the slice did nothing).
bool sliceAndCap(Quarvex::QVMesh& m, const Point3& n, float d, bool& capped, float tol = 1e-5f);

// A plane n . p = d given by its unit normal n and offset d.
struct Plane {
  Point3 n;
  float d;
};

// Volume of { p : inside every plane of the convex mesh `hull` (its live
// faces, wound outwards) and n . p >= d for every plane } by quasi-random
// sampling of `box` (min, max) with `samples` points.
double convexClipVolume(const Quarvex::QVMesh& hull, const std::vector<Plane>& planes, const Point3& boxMin,
                        const Point3& boxMax, int samples);

}  // namespace slicingtest
