#pragma once
// Cuts a source mesh into pieces, one per group of its faces, builds the
// pieces in parallel and then makes one scene node per piece, placed so that
// the piece stays where its faces were in the world.
//
// One source, two variants: with QV_DETACHER_CLUSTERS defined it is the
// Clusters variant in Kzt::Max::Core2 (faces as ordered index sets, the
// source's specified normals carried over, Esc counted only without a
// modifier key held); without it the scripting utilities' variant in
// Kzt::Max (faces as a bit per source face, normals from the smoothing
// groups).
#include <set>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/task_group.h>

#include "host/bitarray.h"
#include "host/matrix3.h"
#include "host/mesh.h"
#include "host/node.h"
#include "host/win.h"

#ifdef QV_DETACHER_CLUSTERS
#define QV_DETACHER_NAMESPACE Kzt::Max::Core2
#else
#define QV_DETACHER_NAMESPACE Kzt::Max
#endif

namespace QV_DETACHER_NAMESPACE {

#ifdef QV_DETACHER_CLUSTERS
using DetacherFaces = std::set<int>;
#else
using DetacherFaces = BitArray;
#endif

// One work item: one piece. The item owns its mesh until the node making
// copies it into a scene object or deletes it.
struct DetacherData {
  DetacherData() = default;
  DetacherData(const DetacherData&) = delete;
  DetacherData& operator=(const DetacherData&) = delete;
  DetacherData(DetacherData&& o) noexcept;
  DetacherData& operator=(DetacherData&& o) noexcept;
  ~DetacherData();

  // Faces in the piece; the caller counts what it adds, the face check
  // lowers it for every face it drops.
  int count = 0;
  DetacherFaces faces;
  // Null until built, and null for a piece without a valid face.
  Mesh* mesh = nullptr;
  // The piece's pivot, in the source object's space.
  Matrix3 tm;
  Point3 centre{0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  // Scaled about centre by scale with tm kept as the caller set it; else
  // the pivot goes to the piece's volume centroid.
  bool useScale = false;
};

// The loop body: reads the source mesh, writes only the items it builds.
// It cancels through the loop's own task group, so a cancel stops that loop
// only.
class Detacher {
 public:
  // mainWindow: the host's main window, taken on the calling thread since
  // the workers may not ask the host interface.
  Detacher(const Mesh* source, std::vector<DetacherData>* items, tbb::task_group_context* group, HWND mainWindow)
      : source_(source), items_(items), group_(group), mainWindow_(mainWindow) {}
  // An item that has begun is always finished; a cancel keeps the items not
  // yet begun from being built.
  void operator()(const tbb::blocked_range<int>& range) const;
  // Builds one piece into item.mesh (null when no face is valid).
  static void detachItem(const Mesh& source, DetacherData& item);

 private:
  const Mesh* source_;
  std::vector<DetacherData>* items_;
  tbb::task_group_context* group_;
  HWND mainWindow_;
};

// Builds the pieces in parallel, then makes their nodes on the calling
// thread. objTM is the source node's object transform after world-space
// modifiers. The result lists the new nodes in item order; an item without
// a piece leaves no entry. Esc with the host window in front cancels: no
// node, every piece mesh deleted, cancelled set and an empty result.
INodeTab detachToNodes(const Mesh& source, std::vector<DetacherData>& items, const Matrix3& objTM,
                       const MCHAR* nameBase, INode* sourceNode, bool& cancelled);

// The signed volume of mesh with its vertices mapped by tm; centroid gets
// its volume centroid, or the centre of its box when the volume is zero.
float meshVolumeCentroid(const Mesh& mesh, const Matrix3& tm, Point3& centroid);
// Maps every vertex of mesh by tm.
void transformMeshVerts(Mesh& mesh, const Matrix3& tm);

// The variant's Esc test, before the foreground check.
bool EscapeRequested();

}  // namespace QV_DETACHER_NAMESPACE
