/*
 * Carries a traced mesh from flat faces to the finished output. BuildShellStage makes the shells
 * of both regions and fills the records, ApplyShellDepths sets heights and map coordinates from
 * those records, ScaleOutput stretches a copy in x and y, and SelectOutput picks faces by
 * material. The materials change meaning at the end of BuildShellStage, from pipeline ids to the
 * final 0 to 8 that SelectOutput expects.
 */
#include "stages/shell_output.h"

#include <algorithm>
#include <cmath>

#include "host/crt.h"

// Apply once per face: results are inputs too, so 1 becomes 3 and a second pass would make it 6.
int FinalMaterial(int m) {
  switch (m) {
    case 0: return 0;
    case 6: return 1;
    case 7: return 2;
    case 1: return 3;
    case 8: return 4;
    case 9: return 5;
    case 2: case 3: case 4: case 5: return 6;
    case 10: case 12: case 14: case 16: return 7;
    case 11: case 13: case 15: case 17: return 8;
    default: return m;
  }
}

float Variation(float var, int r) {
  const float a = std::fabs(var);
  // r is expected in 0..32767 and maps to -a..a: with var = 0.5, 0 gives -0.5 and 32767 gives 0.5;
  // a negative var mirrors this.
  const float t = a * (2.0f / 32767.0f) * static_cast<float>(r);
  return var >= 0.0f ? t - a : a - t;
}

namespace {

BitArray FacesWithMaterials(const Mesh& mesh, int lo, int hi) {
  BitArray set(mesh.getNumFaces());
  for (int f = 0; f < mesh.getNumFaces(); ++f) {
    const int m = mesh.faces[static_cast<std::size_t>(f)].getMatID();
    if (m >= lo && m <= hi) set.Set(f);
  }
  return set;
}

}  // namespace

bool BuildShellStage(Mesh& mesh, const ShellStageOptions& o, FrameCorners& corners, const BitArray& frameVerts,
                     ShellRecords& records, BuildProgress& progress) {
  records.interiorLoops.clear();
  records.exteriorLoops.clear();
  records.sideMaps.clear();
  records.cornerSides.clear();
  // BuildShell fills a back corner only while it is -1, so those of an earlier build have to go.
  for (int k = 4; k < 8; ++k) corners[static_cast<std::size_t>(k)] = -1;
  ShellOptions so;
  so.extendTop = o.extendTop;
  so.extendLeft = o.extendLeft;
  so.extendBottom = o.extendBottom;
  so.extendRight = o.extendRight;
  if (o.exterior) {
    BitArray set = FacesWithMaterials(mesh, 1, 5);
    if (!set.IsEmpty()) {
      so.backMaterial = 8;
      so.sideMaterial = 9;
      const ShellFrame frame{&corners, &frameVerts, &records.cornerSides};
      if (!BuildShell(mesh, set, records.exteriorLoops, records.sideMaps, so, &frame, progress)) return false;
    }
  }
  if (o.interior) {
    BitArray set = FacesWithMaterials(mesh, 0, 0);
    if (!set.IsEmpty()) {
      so.backMaterial = 6;
      so.sideMaterial = 7;
      if (!BuildShell(mesh, set, records.interiorLoops, records.sideMaps, so, nullptr, progress)) return false;
    }
  }
  // Waits for both shells, because they choose faces by pipeline ids; a cancelled build leaves
  // those ids in place.
  for (Face& f : mesh.faces) f.setMatID(static_cast<MtlID>(FinalMaterial(f.getMatID())));
  return true;
}

void ApplyShellDepths(Mesh& mesh, const ShellDepthOptions& o, const ShellRecords& records) {
  const int nv = mesh.getNumVerts();
  // Each vertex's offset, 0 for one in no loop.
  std::vector<float> offsetOf(static_cast<std::size_t>(nv), 0.0f);
  auto place = [&](const std::vector<BorderLoop>& loops, const ShellRegionDepth& d) {
    for (const BorderLoop& loop : loops) {
      const int r1 = host::crt_rand();
      const float depth = d.amount + (d.variation != 0.0f ? Variation(d.variation, r1) : 0.0f);
      // Both numbers are drawn for each loop, used or not, so switching a variation on or off does
      // not change what later loops draw.
      const int r2 = host::crt_rand();
      const float offset =
          d.offsets ? d.offset + (d.offsetVariation != 0.0f ? Variation(d.offsetVariation, r2) : 0.0f) : 0.0f;
      for (int v : loop.frontVerts) {
        if (v < 0 || v >= nv) continue;
        offsetOf[static_cast<std::size_t>(v)] = offset;
        // Front stays at or below back for either sign: with offset 0.5, depth 2 gives z 0.5 and
        // 2.5, depth -2 gives -1.5 and 0.5.
        mesh.verts[static_cast<std::size_t>(v)].z = std::min(depth, 0.0f) + offset;
      }
      for (int v : loop.backVerts) {
        if (v < 0 || v >= nv) continue;
        offsetOf[static_cast<std::size_t>(v)] = offset;
        mesh.verts[static_cast<std::size_t>(v)].z = std::max(depth, 0.0f) + offset;
      }
    }
  };
  place(records.interiorLoops, o.interior);
  place(records.exteriorLoops, o.exterior);
  if (!mesh.mapSupport(1)) return;
  UVVert* uv = mesh.mapVerts(1);
  const int nuv = mesh.getNumMapVerts(1);
  // Takes the offset off again, so v measures depth alone: z 2.5 with offset 0.5 and mapSize 4
  // gives 0.5.
  auto depthV = [&](int v) {
    return (mesh.verts[static_cast<std::size_t>(v)].z - offsetOf[static_cast<std::size_t>(v)]) / o.mapSize;
  };
  for (const SideMapRecord& r : records.sideMaps) {
    if (r.back >= 0 && r.back < nv && r.backMap >= 0 && r.backMap < nuv) uv[r.backMap].y = depthV(r.back);
    if (r.front >= 0 && r.front < nv && r.frontMap >= 0 && r.frontMap < nuv) uv[r.frontMap].y = depthV(r.front);
  }
}

void ScaleOutput(const Mesh& shell, Mesh& out, float width, float length) {
  out = shell;
  for (Point3& p : out.verts) {
    p.x *= width;
    p.y *= length;
  }
}

void SelectOutput(Mesh& mesh, int selectMask) {
  const int nf = mesh.getNumFaces();
  mesh.FaceSel().SetSize(nf);
  mesh.FaceSel().ClearAll();
  mesh.EdgeSel().SetSize(3 * nf);
  mesh.EdgeSel().ClearAll();
  mesh.VertSel().SetSize(mesh.getNumVerts());
  mesh.VertSel().ClearAll();
  if (selectMask == 0) {
    mesh.selLevel = MESH_OBJECT;
    mesh.dispFlags = 0;
    return;
  }
  // The class bit of each final material index.
  constexpr int kClassBit[9] = {0x1, 0x4, 0x2, 0x8, 0x20, 0x10, 0x8, 0x20, 0x10};
  for (int f = 0; f < nf; ++f) {
    const int m = mesh.faces[static_cast<std::size_t>(f)].getMatID();
    // Extension materials 6 to 8 share the bits of 3 to 5, so mask 0x8 selects 3 and 6. The test m
    // <= 8 also keeps the table index in range.
    if (m <= 8 && (kClassBit[m] & selectMask) != 0) mesh.FaceSel().Set(f);
  }
  mesh.selLevel = MESH_FACE;
  mesh.dispFlags = DISP_SELFACES;
}
