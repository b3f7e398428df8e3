#include "pass/crack_pass.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include <nanoflann.hpp>

#include "common/parallel_loop.h"
#include "host/crt.h"
#include "pass/parallel_kdtree.h"

namespace QVCracks {

namespace {

// A selected face that no draw keeps: it goes only with a coincident partner.
struct Candidate {
  std::int32_t face;
  Point3 center;
};
static_assert(sizeof(Candidate) == 16);

struct CandidateCloud {
  const std::vector<Candidate>& items;
  std::size_t kdtree_get_point_count() const { return items.size(); }
  float kdtree_get_pt(std::size_t i, std::size_t dim) const { return items[i].center[static_cast<int>(dim)]; }
  template <class Box>
  bool kdtree_get_bbox(Box&) const {
    return false;
  }
};

using CandidateTree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<float, CandidateCloud>, CandidateCloud, 3,
                                        std::size_t>;

// 1 / 32767 in single precision.
constexpr float kRandScale = 3.0518509e-05f;


// Whether X's corners cover U's: each corner of U in order takes the
// nearest free corner of X strictly within the threshold (earlier on ties).
bool MatchCorners(const MNMesh& mesh, const MNFace& u, const MNFace& x, float thresholdSq, std::vector<int>& match,
                  std::vector<char>& taken) {
  match.assign(static_cast<std::size_t>(u.deg), -1);
  taken.assign(static_cast<std::size_t>(x.deg), 0);
  for (int k = 0; k < u.deg; ++k) {
    const Point3& p = mesh.V(u.vtx[static_cast<std::size_t>(k)])->p;
    int best = -1;
    float bestSq = 0.0f;
    for (int j = 0; j < x.deg; ++j) {
      if (taken[static_cast<std::size_t>(j)]) continue;
      const float dSq = LengthSquared(mesh.V(x.vtx[static_cast<std::size_t>(j)])->p - p);
      if (!(dSq < thresholdSq)) continue;
      if (best < 0 || dSq < bestSq) {
        best = j;
        bestSq = dSq;
      }
    }
    if (best < 0) return false;
    match[static_cast<std::size_t>(k)] = best;
    taken[static_cast<std::size_t>(best)] = 1;
  }
  return true;
}

void RunPathA(MNMesh& mesh, const qvCracksData& cache, const CrackSettings& s, const CrackLimits& l, int& removed) {
  for (int i = 0; i < mesh.numf; ++i) {
    MNFace* f = mesh.F(i);
    if (f->GetFlag(MN_DEAD) || i >= cache.faceSel.GetSize() || !cache.faceSel[i]) continue;
    f->SetFlag(kConsideredFlag);
    const float area = Length(mesh.GetFaceNormal(i));
    if (!PassesFaceFilter(s, l, cache.faceCenters[i], cache.faceNormals[i], area)) {
      f->SetFlag(kRemovalFlag);
      ++removed;
    }
  }
}

void RunPathB(MNMesh& mesh, const qvCracksData& cache, const CrackSettings& s, const CrackLimits& l, int& removed) {
  std::vector<int> partner(static_cast<std::size_t>(mesh.numf), -1);
  // One draw per face index, whatever the face, so a change of selection
  // leaves every face's draw as it was.
  std::vector<float> draw(static_cast<std::size_t>(mesh.numf));
  for (float& r : draw) r = static_cast<float>(host::crt_rand()) * kRandScale;
  // Which faces are candidates, found on all workers.
  std::vector<char> candidate(static_cast<std::size_t>(mesh.numf), 0);
  ParallelLoop(mesh.numf, 4096, [&](int i) {
    MNFace* f = mesh.F(i);
    if (f->GetFlag(MN_DEAD) || i >= cache.faceSel.GetSize() || !cache.faceSel[i]) return;
    f->SetFlag(kConsideredFlag);
    const float area = Length(mesh.GetFaceNormal(i));
    if (draw[static_cast<std::size_t>(i)] > l.keepLimit &&
        PassesFaceFilter(s, l, cache.faceCenters[i], cache.faceNormals[i], area))
      return;
    candidate[static_cast<std::size_t>(i)] = 1;
  });
  std::vector<Candidate> candidates;
  for (int i = 0; i < mesh.numf; ++i)
    if (candidate[static_cast<std::size_t>(i)]) candidates.push_back(Candidate{i, cache.faceCenters[i]});
  if (candidates.size() < 2) return;

  CandidateCloud cloud{candidates};
  const nanoflann::KDTreeSingleIndexAdaptorParams leafSize10(
      10, nanoflann::KDTreeSingleIndexAdaptorFlags::SkipInitialBuildIndex);
  CandidateTree tree(3, cloud, leafSize10);
  const auto treeNodes = BuildTreeInParallel(tree);

  // Each candidate's neighbours within the threshold, nearest first (itself
  // left out), found on all workers in blocks of candidates.
  struct Block {
    std::vector<int> end;  // one past each candidate's last neighbour
    std::vector<int> faces;
  };
  constexpr int kBlock = 512;
  const int count = static_cast<int>(candidates.size());
  std::vector<Block> blocks(static_cast<std::size_t>((count + kBlock - 1) / kBlock));
  ParallelLoop(static_cast<int>(blocks.size()), 1, [&](int b) {
    Block& block = blocks[static_cast<std::size_t>(b)];
    std::vector<std::pair<std::size_t, float>> found;
    nanoflann::SearchParams params;
    params.sorted = true;
    const int last = std::min(count, (b + 1) * kBlock);
    for (int i = b * kBlock; i < last; ++i) {
      const Candidate& uc = candidates[static_cast<std::size_t>(i)];
      const float query[3] = {uc.center.x, uc.center.y, uc.center.z};
      found.clear();
      tree.radiusSearch(query, l.thresholdSq, found, params);
      for (const auto& hit : found) {
        const int x = candidates[hit.first].face;
        if (x != uc.face) block.faces.push_back(x);
      }
      block.end.push_back(static_cast<int>(block.faces.size()));
    }
  });

  // The pairs are tested and go in candidate order, one candidate after the
  // other. No face carries the removal flag yet: the pass cleared it on all.
  std::vector<char> processed(static_cast<std::size_t>(mesh.numf), 0);
  std::vector<int> match;
  std::vector<char> taken;
  for (int i = 0; i < count; ++i) {
    const int u = candidates[static_cast<std::size_t>(i)].face;
    if (processed[static_cast<std::size_t>(u)]) continue;
    const Block& block = blocks[static_cast<std::size_t>(i / kBlock)];
    const auto k = static_cast<std::size_t>(i % kBlock);
    for (int h = k == 0 ? 0 : block.end[k - 1]; h < block.end[k]; ++h) {
      const int x = block.faces[static_cast<std::size_t>(h)];
      // A face already gone takes no one with it: only its own test can
      // remove a face, so nothing cascades.
      if (processed[static_cast<std::size_t>(x)]) continue;
      if (partner[static_cast<std::size_t>(u)] == x || partner[static_cast<std::size_t>(x)] == u) continue;
      partner[static_cast<std::size_t>(u)] = x;
      partner[static_cast<std::size_t>(x)] = u;
      const MNFace& uf = *mesh.F(u);
      const MNFace& xf = *mesh.F(x);
      if (!MatchCorners(mesh, uf, xf, l.thresholdSq, match, taken)) continue;
      if (s.opposite && !RunsOpposite(match.data(), uf.deg, xf.deg)) continue;
      processed[static_cast<std::size_t>(u)] = processed[static_cast<std::size_t>(x)] = 1;
      mesh.F(u)->SetFlag(kRemovalFlag);
      mesh.F(x)->SetFlag(kRemovalFlag);
      ++removed;
    }
  }
}

// Edges touching a vertex of a removed face, seen from two flat faces, are
// made invisible.
void HideFlatSeams(MNMesh& mesh) {
  mesh.ClearEFlags(kWeldFlag);
  for (int i = 0; i < mesh.nume; ++i) {
    MNEdge* e = mesh.E(i);
    if (mesh.V(e->v1)->GetFlag(kRemovalFlag) || mesh.V(e->v2)->GetFlag(kRemovalFlag)) e->SetFlag(kWeldFlag);
  }
  for (int i = 0; i < mesh.nume; ++i) {
    MNEdge* e = mesh.E(i);
    if (!e->GetFlag(kWeldFlag) || e->f2 < 0 || e->GetFlag(MN_DEAD)) continue;
    MNFace* a = mesh.F(e->f1);
    MNFace* b = mesh.F(e->f2);
    const int sa = a->EdgeIndex(i), sb = b->EdgeIndex(i);
    if (sa < 0 || sb < 0) continue;
    const bool visible = a->visedg[static_cast<std::size_t>(sa)] || b->visedg[static_cast<std::size_t>(sb)];
    if (!visible) continue;
    if (DotProd(mesh.GetFaceNormal(e->f1, true), mesh.GetFaceNormal(e->f2, true)) > 0.9999f) {
      a->visedg[static_cast<std::size_t>(sa)] = false;
      b->visedg[static_cast<std::size_t>(sb)] = false;
    }
  }
}

// Gives fl to the corners of every live face carrying faceFlag, and with
// alsoFace to the face, on all workers (a corner shared by faces on several
// workers gets the same bit from each).
void FlagCorners(MNMesh& mesh, DWORD faceFlag, DWORD fl, bool alsoFace) {
  ParallelLoop(mesh.numf, 4096, [&](int i) {
    MNFace* f = mesh.F(i);
    if (f->GetFlag(MN_DEAD) || !f->GetFlag(faceFlag)) return;
    if (alsoFace) f->SetFlag(fl);
    for (int v : f->vtx) std::atomic_ref<DWORD>(mesh.V(v)->flags).fetch_or(fl, std::memory_order_relaxed);
  });
}

void SelectConsidered(MNMesh& mesh) {
  FlagCorners(mesh, kConsideredFlag, MN_SEL, true);
  ParallelLoop(mesh.nume, 4096, [&](int i) {
    MNEdge* e = mesh.E(i);
    e->SetFlag(MN_SEL, mesh.V(e->v1)->GetFlag(MN_SEL) && mesh.V(e->v2)->GetFlag(MN_SEL));
  });
}

}  // namespace

CrackLimits::CrackLimits(const CrackSettings& s, const Matrix3& gizmoTM)
    : keepLimit(1.0f - s.probability * 0.01f),
      thresholdSq(s.threshold * s.threshold),
      angleLimit(1.0f - std::cos(s.filterAngle)),
      areaLimit(2.0f * s.faceArea),
      gizmo(gizmoTM),
      inverse(Inverse(gizmoTM)) {}

bool PassesFaceFilter(const CrackSettings& s, const CrackLimits& l, const Point3& center, const Point3& normal,
                      float area) {
  if (!(l.angleLimit >= 0.0001f) || !(s.radius >= 0.0001f)) return false;
  const float d = Length(center * l.inverse);
  if (!(d <= s.radius)) return false;
  if (s.useFaceArea && !(area <= l.areaLimit)) return false;
  const Point3 dir = Normalize(center - l.gizmo.GetTrans());
  const float facing = std::fabs(DotProd(normal, dir));
  return facing < l.angleLimit;
}

bool RunsOpposite(const int* match, int uDegree, int xDegree) {
  if (uDegree < 3 || xDegree < 3) return false;
  // Going once round U, X's matched corners step backwards round X exactly
  // once when the two run against each other.
  int backward = 0;
  for (int k = 0; k < uDegree; ++k) {
    const int from = match[k], to = match[(k + 1) % uDegree];
    backward += ((from - to) % xDegree + xDegree) % xDegree;
  }
  return backward == xDegree;
}

CrackResult RunCrackPass(MNMesh& mesh, const qvCracksData& cache, const CrackSettings& s, const Matrix3& gizmoTM) {
  const CrackLimits limits(s, gizmoTM);
  host::crt_srand(static_cast<unsigned int>(s.seed));
  mesh.ClearVFlags(MN_SEL);
  mesh.ClearEFlags(MN_SEL);
  mesh.ClearFFlags(MN_SEL | kConsideredFlag | kRemovalFlag);
  CrackResult result;
  if (!s.useThreshold) RunPathA(mesh, cache, s, limits, result.removed);
  else RunPathB(mesh, cache, s, limits, result.removed);

  if (result.removed != 0) {
    mesh.ClearVFlags(kRemovalFlag);
    FlagCorners(mesh, kRemovalFlag, kRemovalFlag, false);
    mesh.DeleteFlaggedFaces(kRemovalFlag);
    mesh.CollapseDeadStructs();
    if (s.weld) {
      for (int i = 0; i < mesh.numv; ++i) mesh.V(i)->SetFlag(kWeldFlag);
      mesh.ClearSpecifiedNormals();
      if (mesh.WeldBorderVerts(s.weldThreshold, kWeldFlag)) {
        result.welded = true;
        mesh.CollapseDeadStructs();
        mesh.InvalidateTopoCache(false);
        mesh.FillInMesh();
        if (s.hideEdges) HideFlatSeams(mesh);
      }
    }
  }
  SelectConsidered(mesh);
  return result;
}

void ApplyStackSelection(Mesh& mesh, int stackSelection) {
  mesh.ClearDispFlag(DISP_VERTTICKS | DISP_SELVERTS | DISP_SELFACES | DISP_SELEDGES);
  switch (stackSelection) {
    case 1:
      mesh.selLevel = MESH_VERTEX;
      mesh.SetDispFlag(DISP_VERTTICKS | DISP_SELVERTS);
      break;
    case 2:
      mesh.selLevel = MESH_EDGE;
      mesh.SetDispFlag(DISP_SELEDGES);
      break;
    case 3:
      mesh.selLevel = MESH_FACE;
      mesh.SetDispFlag(DISP_SELFACES);
      break;
    default: mesh.selLevel = MESH_OBJECT; break;
  }
}

}  // namespace QVCracks
