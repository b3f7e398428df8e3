#include "stages/remove_optimize.h"

#include "stages/region_edits.h"

namespace {

// The faces of material mat.
BitArray FacesOf(const Mesh& m, MtlID mat) {
  BitArray set(m.getNumFaces());
  for (int f = 0; f < m.getNumFaces(); ++f)
    if (m.faces[static_cast<std::size_t>(f)].getMatID() == mat) set.Set(f);
  return set;
}

}  // namespace

bool RemoveAndOptimize(Mesh& mesh, BitArray interior, BitArray exterior, const RemoveOptimizeOptions& o,
                       BuildProgress&) {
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
  SetOptimizedEdgeVisibility(mesh, o.autoEdge, materials);
  return true;
}
