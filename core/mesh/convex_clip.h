// Cutting the part of a closed mesh that lies in one convex cell, working on
// the faces near the cell only.
//
// The faces whose box meets the cell (widened by a margin) and that reach
// into the widened cell are copied; the copy is cut by every side plane in
// turn without capping, so the parts of it that lie outside the cell, the
// edges where the copy ends among them, all go. What remains is the surface
// inside the cell, its open border lying on the sides. Each side is then
// capped from that border: a border run that ends on the side's outline is
// closed along the outline to where the next run starts, so the cap of a
// side meets its neighbours' caps at the same outline points and cell
// corners, and a side that no border reaches is capped whole or not at all
// as the `inside` test says of its centre.
//
// The result is checked: every edge shared by two faces run both ways, and
// the volume between zero and the cell's. A cut that fails the check (a
// border on no side or on two, a cap that cannot be triangulated, a corner
// case of the tolerances) reports false; the caller then cuts the element the
// long way, from a copy of the whole mesh.
#pragma once

#include <functional>
#include <vector>

#include "host/geom.h"
#include "mesh/qvmesh.h"

namespace Quarvex {

// A convex cell in mesh space. Side i keeps n . p <= d (n of unit length,
// pointing out of the cell); its outline names corners in either turning
// direction.
struct QVConvexCell {
  struct Side {
    Point3 n;
    float d = 0.0f;
    std::vector<int> outline;
  };
  std::vector<Point3> corners;
  std::vector<Side> sides;
  // Two points on the line where sides k and q meet, the same in every cell
  // around that line; false when there is none. Without it the two outline
  // corners both sides share stand for the line.
  std::function<bool(std::size_t k, std::size_t q, Point3& a, Point3& b)> edgeLine;
};

struct QVConvexClipSettings {
  float absTol = 0.0f;  // length tolerance of the redundant-vertex pass and the caps
  float cutTol = 0.0f;  // a vertex this close to a side's plane lies on it
  float relTol = 0.0f;  // direction tolerance of the redundant-vertex pass and the caps
  const QVFaceKinship* kinship = nullptr;  // for the redundant-vertex pass after each cut
  // Whether a point lies inside the object (for the sides no border reaches).
  std::function<bool(const Point3&)> inside;
};

// Inputs: src, a closed mesh (its triangle index built for speed), and the
// cell. Outputs: piece, the cut part with its caps appended after the
// surface faces, and capSide, the side index of every cap face in order
// (cap face i is piece face piece.getNumFaces() - capSide.size() + i). The cap
// faces carry only their corners; the caller gives them their flags and data.
// False when the cut failed the check (piece and capSide are then
// unspecified).
bool clipByConvexCell(const QVMesh& src, const QVConvexCell& cell, const QVConvexClipSettings& settings,
                      QVMesh& piece, std::vector<int>& capSide);

// A face the cut by n . p = d left lying in the plane (all corners flagged on
// it) and facing the kept side (along n) has the piece's solid behind it, on
// the discarded side: it belongs to what the cut removes, so it is flagged
// deleted. Kept, it would be a flap on the piece or a second layer over a cap.
void dropFacesInPlaneFacing(QVMesh& m, const Point3& n);

}  // namespace Quarvex
