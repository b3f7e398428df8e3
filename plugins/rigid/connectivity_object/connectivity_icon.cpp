// The connectivity object's icon: a plate of two squares, a lettering below
// it and a C-shaped emblem with thickness that follows the gizmo. Every
// length is in units of s = Size x 0.1.
#include <array>

#include "common/gizmo_cube.h"
#include "connectivity_object/qv_connectivity_obj.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "panel/rigid_param_ids.h"

namespace {

// Lettering: 75 points of nine rings below the plate.
constexpr float kLettering[75][2] = {
    {-9.30497f, -19.36270f},
    {-7.50116f, -19.36270f},
    {-7.50116f, -12.19540f},
    {-9.30497f, -12.19540f},
    {-8.85497f, -18.91270f},
    {-7.95116f, -18.91270f},
    {-7.95116f, -12.64540f},
    {-8.85497f, -12.64540f},
    {-7.20116f, -19.36270f},
    {-5.39735f, -19.36270f},
    {-5.39735f, -12.19540f},
    {-7.20116f, -12.19540f},
    {-6.75116f, -18.91270f},
    {-5.84735f, -18.91270f},
    {-5.84735f, -12.64540f},
    {-6.75116f, -12.64540f},
    {-5.09735f, -19.36270f},
    {-3.29354f, -19.36270f},
    {-3.29354f, -12.19540f},
    {-5.09735f, -12.19540f},
    {-4.64735f, -18.91270f},
    {-3.74354f, -18.91270f},
    {-3.74354f, -12.64540f},
    {-4.64735f, -12.64540f},
    {-2.99354f, -19.36270f},
    {-1.18973f, -19.36270f},
    {-1.18973f, -12.19540f},
    {-2.99354f, -12.19540f},
    {-2.54354f, -18.91270f},
    {-1.63973f, -18.91270f},
    {-1.63973f, -12.64540f},
    {-2.54354f, -12.64540f},
    {-0.88973f, -19.36270f},
    {0.91409f, -19.36270f},
    {0.91409f, -12.19540f},
    {-0.88973f, -12.19540f},
    {-0.43973f, -18.91270f},
    {0.46409f, -18.91270f},
    {0.46409f, -12.64540f},
    {-0.43973f, -12.64540f},
    {1.21409f, -19.36270f},
    {3.01790f, -19.36270f},
    {3.01790f, -12.19540f},
    {1.21409f, -12.19540f},
    {1.66409f, -18.91270f},
    {2.56790f, -18.91270f},
    {2.56790f, -12.64540f},
    {1.66409f, -12.64540f},
    {3.31790f, -19.36270f},
    {5.12171f, -19.36270f},
    {5.12171f, -12.19540f},
    {3.31790f, -12.19540f},
    {3.76790f, -18.91270f},
    {4.67171f, -18.91270f},
    {4.67171f, -12.64540f},
    {3.76790f, -12.64540f},
    {5.42171f, -19.36270f},
    {7.22552f, -19.36270f},
    {7.22552f, -12.19540f},
    {5.42171f, -12.19540f},
    {5.87171f, -18.91270f},
    {6.77552f, -18.91270f},
    {6.77552f, -12.64540f},
    {5.87171f, -12.64540f},
    {9.32933f, -15.77905f},
    {8.87838f, -12.73759f},
    {7.97647f, -12.73759f},
    {7.52552f, -15.77905f},
    {7.97647f, -18.82051f},
    {8.87838f, -18.82051f},
    {8.90132f, -15.19658f},
    {8.43445f, -13.80824f},
    {7.95787f, -15.14350f},
    {8.13020f, -17.35707f},
    {8.71328f, -17.38987f},
};
// Each ring is a band between an outer and an inner outline and takes as many triangles as it has
// points. The first eight rings have 4 + 4 points and 8 triangles, the ninth has 6 + 5 points and
// 11 triangles: 8 x 8 + 11 = 75.
constexpr int kLetteringFaces[75][3] = {
    {2, 7, 6},
    {2, 3, 7},
    {3, 0, 7},
    {0, 4, 7},
    {0, 5, 4},
    {0, 1, 5},
    {1, 2, 5},
    {2, 6, 5},
    {10, 15, 14},
    {10, 11, 15},
    {11, 8, 15},
    {8, 12, 15},
    {8, 13, 12},
    {8, 9, 13},
    {9, 10, 13},
    {10, 14, 13},
    {18, 23, 22},
    {18, 19, 23},
    {19, 16, 23},
    {16, 20, 23},
    {16, 21, 20},
    {16, 17, 21},
    {17, 18, 21},
    {18, 22, 21},
    {26, 31, 30},
    {26, 27, 31},
    {27, 24, 31},
    {24, 28, 31},
    {24, 29, 28},
    {24, 25, 29},
    {25, 26, 29},
    {26, 30, 29},
    {34, 39, 38},
    {34, 35, 39},
    {35, 32, 39},
    {32, 36, 39},
    {32, 37, 36},
    {32, 33, 37},
    {33, 34, 37},
    {34, 38, 37},
    {42, 47, 46},
    {42, 43, 47},
    {43, 40, 47},
    {40, 44, 47},
    {40, 45, 44},
    {40, 41, 45},
    {41, 42, 45},
    {42, 46, 45},
    {50, 55, 54},
    {50, 51, 55},
    {51, 48, 55},
    {48, 52, 55},
    {48, 53, 52},
    {48, 49, 53},
    {49, 50, 53},
    {50, 54, 53},
    {58, 63, 62},
    {58, 59, 63},
    {59, 56, 63},
    {56, 60, 63},
    {56, 61, 60},
    {56, 57, 61},
    {57, 58, 61},
    {58, 62, 61},
    {64, 65, 70},
    {65, 71, 70},
    {65, 66, 71},
    {66, 72, 71},
    {66, 67, 72},
    {67, 73, 72},
    {67, 68, 73},
    {68, 69, 73},
    {69, 74, 73},
    {69, 64, 74},
    {64, 70, 74},
};
// The emblem's outline, vertex 83 + k.
constexpr float kEmblem[22][2] = {
    {2.84118f, -4.71007f},
    {1.40000f, -5.42000f},
    {-0.30000f, -5.59900f},
    {-2.60000f, -4.60000f},
    {-4.24536f, 0.11334f},
    {-3.40000f, 3.55000f},
    {-1.60000f, 5.30000f},
    {0.40000f, 5.59900f},
    {2.40000f, 4.95000f},
    {3.70000f, 3.90000f},
    {4.30000f, 3.10000f},
    {6.12978f, 3.10000f},
    {5.00000f, 5.50000f},
    {0.90000f, 7.18026f},
    {-3.90000f, 6.00000f},
    {-6.12978f, 0.10422f},
    {-5.40000f, -4.20000f},
    {-3.30000f, -6.50000f},
    {0.38785f, -7.18032f},
    {3.90000f, -6.10000f},
    {6.12978f, -2.53493f},
    {4.28868f, -2.07127f},
};
// One cap of the emblem, as outline indices, counter-clockwise seen from +z.
constexpr int kEmblemCap[20][3] = {
    {9, 10, 11},
    {8, 9, 11},
    {8, 11, 12},
    {7, 8, 12},
    {7, 12, 13},
    {6, 7, 13},
    {6, 13, 14},
    {5, 6, 14},
    {4, 5, 14},
    {4, 14, 15},
    {3, 4, 15},
    {3, 15, 16},
    {2, 3, 16},
    {2, 16, 17},
    {1, 2, 17},
    {1, 17, 18},
    {0, 1, 18},
    {0, 18, 19},
    {21, 0, 19},
    {19, 20, 21},
};

// Inner square 75..78, then outer square 79..82, at z = 0.
constexpr float kSquares[8][2] = {
    {-7.95751f, -8.07814f}, {8.23067f, -8.07814f}, {-7.95751f, 8.11004f}, {8.23067f, 8.11004f},
    {-9.45933f, -9.57996f}, {9.73250f, -9.57996f}, {-9.45933f, 9.61187f}, {9.73250f, 9.61187f},
};

// The vertex blocks follow one another without gaps: lettering 0 to 74, squares 75 to 82, the
// emblem's bottom ring 83 to 104 and its top ring 105 to 126. A change to the size of one table
// moves every block after it, so these constants must change together.
constexpr int kSquaresFirst = 75;
constexpr int kEmblemBottom = 83;
constexpr int kEmblemTop = 105;
constexpr int kOutline = 22;
constexpr float kEmblemHalfHeight = 0.6f;
constexpr int kVertCount = 127;
// 75 lettering faces, 4 for the squares, 2 x 22 for the walls and 2 x 20 for the caps.
// BuildIconMesh must fill exactly this many.
constexpr int kFaceCount = 163;

// Smoothing groups of the emblem's side walls by quad.
int WallGroup(int quad) {
  // The value is a bit mask, and neighbouring faces are shaded smoothly when they share a bit.
  // Quads 1 and 21 carry 3, so they blend with quad 0 (bit 1), and quad 1 also with quad 2 (bit
  // 2). Quads 9 and 20 carry 4, which no neighbour has, so their edges stay sharp.
  if (quad == 0) return 1;
  if (quad == 1 || quad == 21) return 3;
  if (quad == 9 || quad == 20) return 4;
  return 2;
}

// The flags follow the corner order: vis0 is edge a-b, vis1 is b-c and vis2 is c-a. Swapping
// corners therefore means reordering the flags too. The face f must lie below the count given to
// setNumFaces.
void SetFace(Mesh& mesh, int f, int a, int b, int c, DWORD group, int vis0, int vis1, int vis2) {
  Face& face = mesh.faces[f];
  face.setVerts(a, b, c);
  face.setSmGroup(group);
  face.setEdgeVisFlags(vis0, vis1, vis2);
}

// True when the two outline points are neighbours in either direction round the closed ring.
// Adding kOutline lifts a negative remainder: from 21 to 0, -21 becomes 1, so the closing edge
// counts. From 9 to 11 the distance is 2, an inner diagonal.
bool OnOutline(int u, int v) {
  const int d = ((v - u) % kOutline + kOutline) % kOutline;
  return d == 1 || d == kOutline - 1;
}

int Vis(bool visible) { return visible ? EDGE_VIS : EDGE_INVIS; }

}  // namespace

// Rebuilds the whole mesh for the interface's current time, so callers that need the icon call
// this first. Without a parameter block the size is 0: the plate and lettering shrink to the
// origin and the emblem to the gizmo's position.
void QV_CONNECTIVITY_OBJ::BuildIconMesh() {
  const TimeValue now = GetCOREInterface()->GetTime();
  const Matrix3 gizmo = GizmoControllerValue(gizmoControl, now);
  const float size = pblock ? pblock->GetFloat(kConnSize, now) : 0.0f;
  // A Size of 10 gives s = 1, so the tables are then in scene units; a Size of 20 doubles them.
  const float s = static_cast<float>(static_cast<double>(size) * 0.1);

  iconMesh.setNumVerts(kVertCount);
  iconMesh.setNumFaces(kFaceCount);
  for (int i = 0; i < 75; ++i) iconMesh.setVert(i, s * Point3(kLettering[i][0], kLettering[i][1], 0.0f));
  for (int i = 0; i < 8; ++i) iconMesh.setVert(kSquaresFirst + i, s * Point3(kSquares[i][0], kSquares[i][1], 0.0f));
  // Scaling comes before the gizmo's matrix, so Size doesn't stretch the gizmo's offset. The two
  // rings lie 0.6 s either side of the emblem's middle plane: at Size 20, 1.2 below and 1.2 above
  // before the gizmo acts. Point k of the top ring pairs with point k of the bottom one, which the
  // walls rely on.
  for (int k = 0; k < kOutline; ++k) {
    iconMesh.setVert(kEmblemBottom + k, (s * Point3(kEmblem[k][0], kEmblem[k][1], -kEmblemHalfHeight)) * gizmo);
    iconMesh.setVert(kEmblemTop + k, (s * Point3(kEmblem[k][0], kEmblem[k][1], kEmblemHalfHeight)) * gizmo);
  }

  // One running index goes through all the blocks, so each loop must add its full share for f to
  // end at kFaceCount.
  int f = 0;
  for (const auto& t : kLetteringFaces) SetFace(iconMesh, f++, t[0], t[1], t[2], 2, EDGE_INVIS, EDGE_INVIS, EDGE_INVIS);
  for (int square = 0; square < 2; ++square) {
    // Corners are stored row by row, not round the square, so the walk is v, v + 1, v + 3, v + 2.
    // The second square uses 79, 80, 82 and then 82, 81, 79; the shared diagonal 79-82 is the
    // hidden edge.
    const int v = kSquaresFirst + 4 * square;
    SetFace(iconMesh, f++, v, v + 1, v + 3, 2, EDGE_VIS, EDGE_VIS, EDGE_INVIS);
    SetFace(iconMesh, f++, v + 3, v + 2, v, 2, EDGE_VIS, EDGE_VIS, EDGE_INVIS);
  }
  for (int k = 0; k < kOutline; ++k) {
    // The wrap closes the ring: for k = 21 the next point is 0, and the first triangle is 104, 83,
    // 105.
    const int next = (k + 1) % kOutline;
    const DWORD group = static_cast<DWORD>(WallGroup(k));
    // The outline runs counter-clockwise, so this corner order turns the walls outward. The
    // diagonal from bottom k to top next is the last edge of this triangle and the first of the
    // other one, and is hidden in both.
    SetFace(iconMesh, f++, kEmblemBottom + k, kEmblemBottom + next, kEmblemTop + next, group, EDGE_VIS, EDGE_VIS,
            EDGE_INVIS);
    SetFace(iconMesh, f++, kEmblemBottom + k, kEmblemTop + next, kEmblemTop + k, group, EDGE_INVIS, EDGE_VIS,
            EDGE_VIS);
  }
  // The bottom cap faces down, the top cap up.
  for (const auto& t : kEmblemCap)
    SetFace(iconMesh, f++, kEmblemBottom + t[0], kEmblemBottom + t[2], kEmblemBottom + t[1], 16,
            Vis(OnOutline(t[0], t[2])), Vis(OnOutline(t[2], t[1])), Vis(OnOutline(t[1], t[0])));
  // Both caps show only edges on the outline: for {9, 10, 11}, 9-10 and 10-11 are visible and 11-9
  // is hidden. Group 16 shares no bit with the walls, which keeps the rim sharp.
  for (const auto& t : kEmblemCap)
    SetFace(iconMesh, f++, kEmblemTop + t[0], kEmblemTop + t[1], kEmblemTop + t[2], 16, Vis(OnOutline(t[0], t[1])),
            Vis(OnOutline(t[1], t[2])), Vis(OnOutline(t[2], t[0])));
  // The vertices have moved though their count is unchanged, so cached data such as the bounding
  // box must be dropped before the mesh is drawn or measured.
  iconMesh.InvalidateGeomCache();
}

// Measures the mesh as BuildIconMesh last left it, so that call has to come first. The result is
// in object space and includes the emblem wherever the gizmo has put it.
Box3 QV_CONNECTIVITY_OBJ::GetIconBox() { return iconMesh.getBoundingBox(); }
