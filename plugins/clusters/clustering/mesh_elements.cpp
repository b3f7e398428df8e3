// Elements of the mesh copy: faces by element, geometry, canonical order.
#include <algorithm>
#include <vector>

#include <tbb/parallel_sort.h>

#include "clustering/mesh_clusterer.h"
#include "host/crt.h"
#include "host/mesh_adjacency.h"

namespace Kzt::Max {

namespace {

// The margin gives an element lying flat in an axis plane a box 0.02 thick, and lets the boxes of
// elements less than 0.02 apart overlap.
constexpr float kBoxMargin = 0.01f;
constexpr float kOneOverRandMax = 3.05185094e-05f;

// Equal keys go by the lowest face, so a pass finds the order the last one
// left whatever the order it starts from.
DWORD FirstFace(const MeshElement& e) { return e.faces.empty() ? UNDEFINED : *e.faces.begin(); }

bool SizeOrder(const MeshElement& a, const MeshElement& b) {
  return a.area < b.area || (a.area == b.area && FirstFace(a) < FirstFace(b));
}

// The biased order's comparator; it carries its two weights.
struct BiasedOrder {
  float sizeWeight;
  float randomWeight;
  float Key(const MeshElement& e) const { return sizeWeight * e.area + randomWeight * e.randomKey; }
  bool operator()(const MeshElement& a, const MeshElement& b) const {
    const float ka = Key(a), kb = Key(b);
    return ka < kb || (ka == kb && FirstFace(a) < FirstFace(b));
  }
};

}  // namespace

void MeshClusterer::BuildElements(int seed, const ClusteringOptions& options) {
  elements.clear();
  maxArea = 0.0f;
  if (!mesh || mesh->getNumFaces() == 0) return;
  const AdjEdgeList edges(*mesh);
  const AdjFaceList faces(*mesh, edges);
  const FaceElementList byFace(*mesh, faces);
  elements.resize(byFace.count);
  const BitArray& selection = mesh->FaceSel();
  const int faceCount = mesh->getNumFaces();
  for (int f = 0; f < faceCount; ++f) {
    MeshElement& e = elements[byFace[f]];
    e.faces.insert(e.faces.end(), static_cast<DWORD>(f));  // ascending: appended at the end
    // The selection may hold fewer bits than the mesh has faces; a face past its end counts as
    // unselected, and one selected face flags the whole element.
    if (!e.selected && f < selection.GetSize()) e.selected = selection[f] != 0;
  }
  // The order matters: areas come from the geometry step, maxArea from the areas, and the random
  // keys drawn while ordering are scaled by maxArea.
  UpdateElementGeometry();
  for (const MeshElement& e : elements) maxArea = std::max(maxArea, e.area);
  OrderElements(seed, options);
}

void MeshClusterer::UpdateElementGeometry() {
  const int vertCount = mesh ? mesh->getNumVerts() : 0;
  const int faceCount = mesh ? mesh->getNumFaces() : 0;
  std::vector<DWORD> corners;
  for (MeshElement& e : elements) {
    if (!e.faces.empty()) {
      MakeBoxEmpty(e.boxMin, e.boxMax);
      corners.clear();
      for (DWORD f : e.faces) {
        if (f >= static_cast<DWORD>(faceCount)) continue;
        const Face& face = mesh->faces[f];
        for (int c = 0; c < 3; ++c) {
          const DWORD v = face.v[c];
          if (v >= static_cast<DWORD>(vertCount)) continue;
          corners.push_back(v);
          ExtendBox(e.boxMin, e.boxMax, mesh->getVert(static_cast<int>(v)));
        }
      }
      // Sorted, the set is built in one sweep.
      std::sort(corners.begin(), corners.end());
      e.verts.insert(corners.begin(), std::unique(corners.begin(), corners.end()));
      if (!BoxIsEmpty(e.boxMin, e.boxMax)) {
        e.boxMin = e.boxMin - kBoxMargin;
        e.boxMax = e.boxMax + kBoxMargin;
      }
      e.centre = BoxCentre(e.boxMin, e.boxMax);
    }
    const Point3 d = e.boxMax - e.boxMin;
    // A 1 x 1 square lying flat in z spans (1.02, 1.02, 0.02) with its margin, so its area is
    // 0.0408 + 2.0808 + 0.0408 = 2.1624.
    e.area = (2.0f * d.y) * d.z + (2.0f * d.x) * d.y + (2.0f * d.x) * d.z;
  }
}

void MeshClusterer::OrderElements(int seed, const ClusteringOptions& options) {
  // The size sort comes first even for a biased order: random keys are dealt out in vector order,
  // so an element gets the same draw again only when the vector starts from the same order.
  tbb::parallel_sort(elements.begin(), elements.end(), SizeOrder);
  if (options.bias >= 1.0f) return;
  host::crt_srand(static_cast<unsigned int>(seed));
  // Keys run from 0 to about twice maxArea. With maxArea 10 and a mid-range draw the key is 10; at
  // bias 0.25 an element of area 4 then sorts by 0.25 x 4 + 0.75 x 10 = 8.5.
  for (MeshElement& e : elements)
    e.randomKey = 2.0f * (static_cast<float>(host::crt_rand()) * kOneOverRandMax * maxArea);
  tbb::parallel_sort(elements.begin(), elements.end(), BiasedOrder{options.bias, 1.0f - options.bias});
}

}  // namespace Kzt::Max
