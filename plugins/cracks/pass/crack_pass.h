#pragma once
// The crack pass on a poly mesh: which selected faces go (path A: those
// outside the face filter; path B: coincident pairs among the faces that no
// seeded draw keeps), then the weld of the open borders, hidden flat seams
// and the selection handed up the stack.
#include <cstdint>

#include "host/matrix3.h"
#include "host/mesh.h"
#include "host/mnmesh.h"
#include "pass/cracks_data.h"

namespace QVCracks {

// Face flags of the pass; vertices and edges use the weld and removal bits.
inline constexpr DWORD kWeldFlag = 0x01000000;
inline constexpr DWORD kConsideredFlag = 0x02000000;
inline constexpr DWORD kRemovalFlag = 0x04000000;

// The parameters the pass reads, at one time, within their ranges.
struct CrackSettings {
  float radius = 0.0f;
  float probability = 100.0f;
  float threshold = 0.01f;
  bool useThreshold = true;
  bool opposite = true;
  int seed = 0;
  int stackSelection = 3;
  float filterAngle = 1.5707964f;
  bool weld = false;
  float weldThreshold = 0.001f;
  float faceArea = 0.001f;
  bool useFaceArea = false;
  bool hideEdges = false;
};

// Values derived once per pass.
struct CrackLimits {
  float keepLimit = 0.0f;
  float thresholdSq = 0.0f;
  float angleLimit = 0.0f;
  float areaLimit = 0.0f;
  Matrix3 gizmo;
  Matrix3 inverse;
  CrackLimits(const CrackSettings& s, const Matrix3& gizmoTM);
};

// Whether selected face i (centre, unit normal, unnormalised normal length
// a) lies within the radius of the centre, faces it within the angle limit
// and, with the area filter on, is small enough. NaNs never pass.
bool PassesFaceFilter(const CrackSettings& s, const CrackLimits& l, const Point3& center, const Point3& normal,
                      float area);

// With the matched corners of U (match[k] = corner of X for U's corner k,
// all distinct, X of xDegree corners): whether they run against X's order.
bool RunsOpposite(const int* match, int uDegree, int xDegree);

struct CrackResult {
  int removed = 0;  // faces removed by path A, pairs by path B
  bool welded = false;
};

// Steps of the pass from seeding the generator to the output selection, on
// mesh whose tables are cache. Uses the run-time's srand / rand.
CrackResult RunCrackPass(MNMesh& mesh, const qvCracksData& cache, const CrackSettings& s, const Matrix3& gizmoTM);

// The mesh's selection level and display flags for stackSelection.
void ApplyStackSelection(Mesh& mesh, int stackSelection);

}  // namespace QVCracks
