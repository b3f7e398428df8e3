/*
 * Deletes unwanted regions of a mesh by face set and simplifies the rest, telling interior from
 * exterior by material ids 0 and 1. RemoveAndOptimize runs the steps in order: delete, rebuild the
 * face sets, optimise the selected faces, drop straight border vertices, set edge visibility. The
 * border step works on an MNMesh copy, where MarkCollinearVertices tests every loop before the
 * first vertex is removed, and writes back only when something changed.
 */
#include "stages/remove_optimize.h"

#include <vector>

#include "stages/region_edits.h"

namespace {

// The faces of material mat.
BitArray FacesOf(const Mesh& m, MtlID mat) {
  BitArray set(m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f)
    if (m.faces[static_cast<std::size_t>(f)].getMatID() == mat) set.Set(f);
  return set;
}

// The cosine above which two border edges count as one straight line
// (about 0.1 degree).
constexpr float kCollinearCos = 0.99999845f;

// Vertices whose faces all have one material; -1 where materials mix or no face.
std::vector<int> VertexMaterials(const Mesh& m) {
  // -2 stands for no face seen yet and stays on a vertex without faces; -1 marks mixed materials
  // and cannot turn back into an id. The caller tests for < 0, which skips both.
  std::vector<int> mat(static_cast<std::size_t>(m.getNumVerts()), -2);
  for (const Face& f : m.faces)
    for (DWORD v : f.v) {
      int& at = mat[v];
      const int id = f.getMatID();
      at = at == -2 || at == id ? id : -1;
    }
  return mat;
}

bool RemoveCollinearBorderVertices(Mesh& mesh, const BitArray& materials, BuildProgress& progress) {
  MNMesh mn(mesh);
  MNMeshBorder border;
  mn.GetBorder(border, MNM_SL_OBJECT, MN_SEL);
  std::vector<char> marked(static_cast<std::size_t>(mn.numv), 0);
  for (int l = 0; l < border.Num(); ++l) MarkCollinearVertices(mn, *border.Loop(l), materials, marked);
  const std::vector<int> single = VertexMaterials(mesh);
  bool removed = false;
  for (int v = 0; v < mn.numv; ++v) {
    if (!marked[static_cast<std::size_t>(v)] || single[static_cast<std::size_t>(v)] < 0) continue;
    // RemoveVertex stands left of || so that it still runs once removed is true.
    removed = mn.RemoveVertex(v) || removed;
    if (!PollCancel(progress)) return false;
  }
  if (!removed) return true;
  mn.CollapseDeadStructs();
  mn.OutToTri(mesh);
  return true;
}

}  // namespace

void MarkCollinearVertices(const MNMesh& mesh, const Tab<int>& loop, const BitArray& materials,
                           std::vector<char>& marked) {
  const int n = loop.Count();
  if (n < 3) return;
  for (int k = 0; k < n; ++k) {
    const MNEdge& e = *mesh.E(loop[k]);
    // The edge before the first is the last: with n = 4, k = 0 reads loop[3].
    const MNEdge& before = *mesh.E(loop[(k + n - 1) % n]);
    const int mat = e.f1 >= 0 ? mesh.F(e.f1)->material : -1;
    if (mat < 0 || mat >= materials.GetSize() || !materials[mat]) continue;
    int b = -1;
    if (e.v1 == before.v1 || e.v1 == before.v2) b = e.v1;
    else if (e.v2 == before.v1 || e.v2 == before.v2) b = e.v2;
    if (b < 0) continue;
    const Point3 A = mesh.V(before.OtherVert(b))->p, B = mesh.V(b)->p, P = mesh.V(e.OtherVert(b))->p;
    const Point3 d1 = B - A, d2 = P - B;
    const float l1 = Length(d1), l2 = Length(d2);
    // The length tests come first, so the division never sees a zero length. Steps (1,0) and (2,0)
    // give 2 / 2 = 1 and mark b; a right angle gives 0 and does not.
    if (l1 == 0.0f || l2 == 0.0f || DotProd(d1, d2) / (l1 * l2) > kCollinearCos)
      marked[static_cast<std::size_t>(b)] = 1;
  }
}

bool RemoveAndOptimize(Mesh& mesh, BitArray interior, BitArray exterior, const RemoveOptimizeOptions& o,
                       BuildProgress& progress) {
  if (!o.enabled) return true;
  const int faces = mesh.getNumFaces();
  interior.SetSize(faces, 1);
  exterior.SetSize(faces, 1);
  BitArray remove(faces);
  if (o.removeInterior) remove |= interior;
  if (o.removeExterior) remove |= exterior;
  if (!remove.IsEmpty()) {
    const bool interiorRemoved = o.removeInterior && !interior.IsEmpty();
    const bool exteriorRemoved = o.removeExterior && !exterior.IsEmpty();
    BitArray unused;
    mesh.DeleteFaceSet(remove, &unused);
    if (!unused.IsEmpty()) mesh.DeleteVertSet(unused);
    // Deletion renumbers the faces, so the old sets no longer fit: a removed region's set becomes
    // empty and a kept one is found again by its material id.
    if (interiorRemoved && exteriorRemoved) {
      interior.SetSize(mesh.getNumFaces());
      interior.ClearAll();
      exterior.SetSize(mesh.getNumFaces());
      exterior.ClearAll();
    } else if (interiorRemoved) {
      exterior = FacesOf(mesh, 1);
      interior.SetSize(mesh.getNumFaces());
      interior.ClearAll();
    } else if (exteriorRemoved) {
      interior = FacesOf(mesh, 0);
      exterior.SetSize(mesh.getNumFaces());
      exterior.ClearAll();
    }
  }
  if (!o.optimizeInterior && !o.optimizeExterior) return true;
  BitArray optimize(mesh.getNumFaces());
  if (o.optimizeInterior) optimize |= interior;
  if (o.optimizeExterior) optimize |= exterior;
  if (optimize.IsEmpty()) return true;
  mesh.FaceSel() = optimize;
  mesh.selLevel = MESH_FACE;
  mesh.Optimize(1.17549435e-38f, 0.0f, o.bias, 0.0f, OPTIMIZE_SAVEMATBOUNDRIES);
  mesh.selLevel = MESH_OBJECT;
  BitArray materials(2);
  if (o.optimizeInterior) materials.Set(0);
  if (o.optimizeExterior) materials.Set(1);
  // Comes before the visibility pass because OutToTri rewrites the mesh. When Esc stops it, the
  // mesh is already optimised but its edge visibility is not set.
  if (o.removeCollinear && !RemoveCollinearBorderVertices(mesh, materials, progress)) return false;
  SetOptimizedEdgeVisibility(mesh, o.autoEdge, materials);
  return true;
}
