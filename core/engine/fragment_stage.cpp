// The fragmenting stage: cuts the prepared input into one closed piece per
// lattice element that overlaps the object, all elements in one parallel loop
// with Esc cancel.
#include <algorithm>
#include <cfloat>
#include <list>
#include <memory>

#include <string>
#include <utility>

#include "QVExceptions.h"
#include "QVParamIds.h"
#include "engine/engine_messages.h"
#include "engine/parallel_slice.h"
#include "lattice/point_inside.h"
#include "engine/progress.h"
#include "engine/fragment_stage.h"
#include "mesh/shatter_face_data.h"
#include "base/parallel.h"
#include "math/qvquat.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

constexpr float kSmallestNormal = 1.1754944e-38f;

struct NodePass {
  std::vector<LatticeNode>* nodes;
  const QVMatrix4* tm;
  const QVMesh* mesh;
  float tol;
  void operator()(const QVRange& r) const {
    for (int i = r.begin(); i < r.end(); ++i) {
      LatticeNode& n = (*nodes)[static_cast<std::size_t>(i)];
      n.world = tm->transformPoint(n.position);
      n.testInside(*mesh, tol);
    }
  }
};

struct EdgePass {
  std::vector<LatticeEdge>* edges;
  const QVMesh* mesh;
  float tol;
  void operator()(const QVRange& r) const {
    for (int i = r.begin(); i < r.end(); ++i) (*edges)[static_cast<std::size_t>(i)].classify(*mesh, tol);
  }
};

struct CellPass {
  VoroData* cells;
  const QVMatrix4* tm;
  const QVMesh* mesh;
  float tol;
  void operator()(const QVRange& r) const {
    for (int i = r.begin(); i < r.end(); ++i) {
      VoroCell& c = *cells->getCell(static_cast<unsigned>(i));
      // Kept cells still carry the flags of the last run, so the empty and cut flags are taken off
      // before the new verdict; other flags stay.
      c.removeFlags(static_cast<int>(kElementEmpty | kElementCut));
      c.classify(*mesh, *tm, tol);
    }
  }
};

struct ClearFacesPass {
  Lattice* lattice;
  void operator()(const QVRange& r) const {
    for (int i = r.begin(); i < r.end(); ++i) lattice->getElement(i)->clearFaces();
  }
};

struct BoxPass {
  Lattice* lattice;
  const QVMesh* mesh;
  void operator()(const QVRange& r) const {
    for (int i = r.begin(); i < r.end(); ++i) lattice->getElement(i)->calcBox(*mesh);
  }
};

struct InsideTetraPass {
  const std::vector<int>* inside;
  const std::vector<Tetrahedron>* tetrahedra;
  QVMesh* mesh;
  int v0, f0, material;
  void operator()(const QVRange& r) const {
    for (int i = r.begin(); i < r.end(); ++i) {
      const Tetrahedron& t = (*tetrahedra)[static_cast<std::size_t>((*inside)[i])];
      Lattice::writeTetrahedron(t, *mesh, v0, f0, i, material);
      // A gizmo that mirrors turns the tetrahedron inside out in mesh space.
      const Point3 n = CrossProd(t.getCorner(1) - t.getCorner(0), t.getCorner(2) - t.getCorner(0));
      // Corners (0,0,0), (1,0,0), (0,1,0), (0,0,1) give the normal (0,0,1) and a product of 1, so
      // vertices 1 and 2 of the four faces change places, which reverses their winding. With the
      // last corner at (0,0,-1) the product is -1 and the faces stay.
      if (DotProd(n, t.getCorner(3) - t.getCorner(0)) > 0.0f)
        for (int k = 0; k < 4; ++k) std::swap(mesh->faces[static_cast<std::size_t>(f0 + 4 * i + k)].v[1],
                                              mesh->faces[static_cast<std::size_t>(f0 + 4 * i + k)].v[2]);
    }
  }
};

// Scales the vertices about o, axis by axis; inverse divides instead and so undoes it. With o = 10
// and s = 0.5, a coordinate of 14 goes to 12 and back to 14. Only positions change: the caller
// renews boxes and triangle index. The inverse needs every factor to be other than zero.
void squeeze(QVMesh& m, const Point3& o, const Point3& s, bool inverse) {
  for (QVVertex& v : m.verts) v.pos = inverse ? o + (v.pos - o) / s : o + (v.pos - o) * s;
}

}  // namespace

QVMatrix4 FragmentStage::latticeTransform(const StageParams& params, Interval& valid, int translationId, int rotationId,
                                          int scaleId) {
  // Rotation comes first because it assigns the whole matrix and would wipe out a translation or
  // scale set before it. Each parameter read also narrows valid, so the result holds for the time
  // span that comes back.
  QVMatrix4 out(true);
  if (rotationId != -1) {
    const QVMatrix4 r = params.get<Matrix3>(rotationId, valid);
    QVAffineParts parts;
    r.decompose(parts);
    out = parts.q.toMatrix();
  }
  if (translationId != -1) {
    const QVMatrix4 tr = params.get<Matrix3>(translationId, valid);
    for (int c = 0; c < 3; ++c) out(3, c) = tr(3, c);
  }
  if (scaleId != -1) {
    const QVMatrix4 sc = params.get<Matrix3>(scaleId, valid);
    QVAffineParts parts;
    sc.decompose(parts);
    out.scale(parts.k);
  }
  return out;
}

void FragmentStage::setInnerMaterial(int matId, QVMesh& mesh) {
  for (QVFace& f : mesh.faces)
    if (f.flags & kFaceInner) f.setMatID(static_cast<std::uint32_t>(matId));
}

bool FragmentStage::run(const InputState& input, const StageParams& params, Cancellation& cancel, ClusterSet& tree,
                        Interval& valid) {
  if (current(params.t)) {
    reapplyInnerMaterial(params);
    valid &= (sliceValid & fragMaterialValid);
    return true;
  }

  ScopedPrompt prompt(L"Fragment process...[Hold Esc to cancel the process]");
  // An Esc pressed before this run must not stop it.
  escapeCheck().reset();
  sliceValid = vertsValid;
  fragMaterialValid = input.inputValid;

  checkElementLimit(params);
  const bool radial = lattice.type == LatticeType::Voronoi && lattice.subType == 2;
  const QVMatrix4 M = latticeTransform(params, sliceValid, radial ? Id::center_gizmo_tm : Id::lattice_gizmo_tm,
                                       radial ? Id::center_gizmo_tm : -1, Id::lattice_gizmo_tm);
  const QVMatrix4 inputTM = params.get<Matrix3>(Id::input_tm, sliceValid);
  // Comes after the gizmo and input transforms are read, because sliceValid then covers them and
  // rebuildElements passes it on when it rebuilds a Voronoi or brick lattice.
  rebuildElements(input, params, cancel, tree, M, inputTM);

  QVMatrix4 invInput = inputTM;
  // An input transform that flattens an axis has no inverse, and the cells then cannot be brought
  // into mesh space. The elements were already rebuilt, so they are cleared again.
  if (!invInput.invert()) {
    clearElements(tree);
    dropElementValidity();
    prompt.pop();
    displayTempPrompt(L"The Fragment process aborted. Cannot calculate mesh position", 5000);
    throw CancelFragmentException(Messages::kNoMeshInverse);
  }

  SliceSettings settings = sliceSettings(params);
  // Takes lattice space through the gizmo and back out of the input's transform into mesh space.
  // With the gizmo moved by 10 in x and the input by 4, the lattice origin lands at 6.
  settings.cellTransform = M * invInput;
  fragmentMesh = QVMesh(kMeshFaces);
  ++fragmentRevision;
  emptyElements.clear();
  surfaceElements.clear();
  innerElements.clear();
  fragmentCount = 0;

  const bool stretched = lattice.stretch.x < 1.0f || lattice.stretch.y < 1.0f || lattice.stretch.z < 1.0f;
  const bool squeezed = stretched && lattice.type == LatticeType::Voronoi;
  // The fixed point of the squeeze, used again when the pieces are stretched back, so that the two
  // steps cancel out.
  const Point3 centre = (input.inputMesh.box.min() + input.inputMesh.box.max()) * 0.5f;
  settings.sliceMesh = prepareSliceMesh(input.inputMesh, squeezed, centre);
  settings.cutTol = cutTolerance(*settings.sliceMesh, settings.absTol);

  classifyElements(*settings.sliceMesh, settings.cellTransform, settings.absTol);
  if (lattice.type == LatticeType::Brick) replacePrompt(L"Fragment process... [Hold Esc to cancel the process]");
  cutFaceRecords = FaceOwners();
  // Other lattice types are not cut here and so never count as aborted. A false from cutElements
  // means a stop or a lattice without elements, and both end in the same exception below.
  const bool aborted = (lattice.type == LatticeType::Tetrahedral || lattice.type == LatticeType::Voronoi) &&
                       !cutElements(settings, cancel, cutFaceRecords);
  cutFaceRecords.revision = fragmentRevision;

  // The cells' boxes come with the filing unless the vertices move after it.
  const bool boxesWithFaces = lattice.type == LatticeType::Voronoi && !squeezed;
  fileFacesByElement(cutFaceRecords, boxesWithFaces);
  // Filing was the last use of these two arrays; the rest of the records stays for mapping the
  // channels.
  cutFaceRecords.element.reset();
  cutFaceRecords.side.reset();
  fragmentMesh.clearEdges(true);
  fragmentMesh.clearVertFaces(true);
  if (aborted) {
    clearElements(tree);
    dropElementValidity();
    fragmentMesh = QVMesh(kMeshFaces);
    escapeCheck().reset();
    prompt.pop();
    displayTempPrompt(L"The Fragment process aborted", 5000);
    throw CancelFragmentException(Messages::kFragmentAborted);
  }
  // The pieces were cut in squeezed space. Stretching them back has to come before
  // buildRootCluster, which in this case measures the boxes from the final vertices.
  if (squeezed) squeeze(fragmentMesh, centre, lattice.stretch, true);
  buildRootCluster(tree, boxesWithFaces);

  valid &= (sliceValid & fragMaterialValid);
  return true;
}

void FragmentStage::reapplyInnerMaterial(const StageParams& params) {
  if (fragMaterialValid.InInterval(params.t)) return;
  fragMaterialValid = FOREVER;
  const int m = params.get<int>(Id::mesh_material_id, fragMaterialValid);
  // The ids run from 1 for the user; 0 and below give material 0, as a fresh cut does.
  setInnerMaterial(m > 0 ? m - 1 : 0, fragmentMesh);
  ++fragmentRevision;
}

// A default interval holds at no time, so the next run neither takes the shortcut nor keeps the
// elements. vertsValid is left as it is.
void FragmentStage::dropElementValidity() {
  elementsValid = Interval();
  sliceValid = Interval();
  fragMaterialValid = Interval();
}

// Runs before the elements are rebuilt, so elementsValid can stay on failure, while the cleared
// sliceValid keeps the next run from taking the shortcut. A cell count equal to the limit passes.
// The comparison is unsigned: a limit of -1 becomes 4294967295 and lets any cell count through.
void FragmentStage::checkElementLimit(const StageParams& params) {
  const int V = lattice.getNumCells();
  const int limit = params.get<int>(Id::max_tet_amount, sliceValid);
  if (static_cast<std::uint32_t>(limit) < static_cast<std::uint32_t>(V)) {
    sliceValid = Interval();
    fragMaterialValid = Interval();
    throw ElementsRestrictException(Messages::kIncreaseLimit);
  }
}

void FragmentStage::rebuildElements(const InputState& input, const StageParams& params, Cancellation& cancel,
                                    ClusterSet& tree, const QVMatrix4& M, const QVMatrix4& inputTM) {
  if (elementsValid.InInterval(params.t)) {
    elementsValid = FOREVER & vertsValid;
    params.get<int>(Id::fragment_seed, elementsValid);
    return;
  }
  elementsValid = FOREVER & vertsValid;
  if (lattice.type == LatticeType::Tetrahedral) {
    clearElements(tree);
    const int seed = params.get<int>(Id::fragment_seed, elementsValid);
    if (!lattice.createTetrahedra(seed, [&cancel] { return cancel.requested(); })) {
      escapeCheck().reset();
      clearElements(tree);
      dropElementValidity();
      throw CancelFragmentException(Messages::kFragmentAborted);
    }
  } else if (lattice.type == LatticeType::Voronoi) {
    // The cells are computed from the input's box seen through both transforms, so they last no
    // longer than sliceValid.
    elementsValid &= sliceValid;
    clearElements(tree);
    // With the input moved by 4 in x and the gizmo by 10, the mesh origin lies at -6 in cell
    // space, the reverse of what cellTransform does.
    QVMatrix4 invM = M;
    invM.invert();
    // The inverse of the cell transform M * inverse(inputTM): the input
    // transform first, then the gizmo's inverse.
    lattice.voroData.computeCells(input.inputMesh.box.transformed(inputTM * invM));
  } else {
    elementsValid &= sliceValid;
    clearElements(tree);
  }
}

SliceSettings FragmentStage::sliceSettings(const StageParams& params) {
  SliceSettings s;
  s.absTol = s.relTol = kSmallestNormal;
  Interval scratch = FOREVER;
  if (params.get<int>(Id::mesh_max_precision, scratch) == 0) {
    s.absTol = params.get<float>(Id::abs_err, scratch);
    s.relTol = params.get<float>(Id::relative_error, scratch);
  }
  s.deleteCollinear = params.get<int>(Id::mesh_delete_collinear, scratch) != 0;
  // Read into fragMaterialValid alone: a material that changes over time then gives the inner
  // faces a new id without a new cut. The parameter counts from 1, so 3 becomes 2, while 1, 0 and
  // -4 become 0.
  s.material = params.get<int>(Id::mesh_material_id, fragMaterialValid);
  if (s.material > 0) s.material -= 1;
  s.material = std::max(s.material, 0);
  return s;
}

// The result points at input or at squeezedMesh, so it stays good only while that mesh is neither
// changed nor replaced. Without squeezing, the old copy is emptied.
const QVMesh* FragmentStage::prepareSliceMesh(const QVMesh& input, bool squeezed, const Point3& centre) {
  if (!squeezed) {
    squeezedMesh = QVMesh();
    return &input;
  }
  // A stretched point cloud cuts a squeezed copy; its box and triangle index
  // are rebuilt for the squeezed positions so the ray tests see them.
  squeezedMesh = input;
  squeeze(squeezedMesh, centre, lattice.stretch, false);
  squeezedMesh.buildBBox(true);
  squeezedMesh.buildTriangleIndex(true);
  return &squeezedMesh;
}

// Nodes go before edges: the edge pass is handed no transform and relies on node results in mesh
// space. The face lists are emptied for every lattice type, because kept elements still list faces
// of the last mesh and fileFacesByElement adds to what is there.
void FragmentStage::classifyElements(const QVMesh& sliceMesh, const QVMatrix4& cellTransform, float absTol) {
  if (lattice.type == LatticeType::Tetrahedral) {
    parallelFor(0, static_cast<int>(lattice.vertices.size()), kGrainModerate,
                NodePass{&lattice.vertices, &cellTransform, &sliceMesh, absTol});
    parallelFor(0, static_cast<int>(lattice.edges.size()), kGrainModerate, EdgePass{&lattice.edges, &sliceMesh, absTol});
  } else if (lattice.type == LatticeType::Voronoi) {
    parallelFor(0, lattice.voroData.getNumCells(), kGrainCostly,
                CellPass{&lattice.voroData, &cellTransform, &sliceMesh, absTol});
  }
  parallelFor(0, lattice.getNumElements(), kGrainCheap, ClearFacesPass{&lattice});
}

bool FragmentStage::cutElements(const SliceSettings& settings, Cancellation& cancel, FaceOwners& owners) {
  // The prompt steps through at most 100 shares: step j shows the share
  // finished before it once the first (j + 1) shares' worth of elements is
  // done, so it never shows 100%.
  const int total = lattice.type == LatticeType::Tetrahedral ? static_cast<int>(lattice.tetrahedra.size()) : lattice.getNumCells();
  // About four elements make a step. 10 elements give 2 steps of 5, which show 0% at 5 and 50% at
  // 10; 1000 give 100 steps of 10; fewer than 8 give one step.
  const int steps = std::clamp(static_cast<int>(static_cast<float>(total) * 0.25f), 1, 100);
  const int stepSize = static_cast<int>(static_cast<float>(total) / static_cast<float>(steps));
  int nextStep = 0;
  auto progress = [&](int done) {
    // One call may finish several shares, hence the loop. The last step waits for the full total,
    // because rounding drops a remainder: 250 elements make 62 steps of 4, just 248.
    while (nextStep < steps && done >= (nextStep == steps - 1 ? total : (nextStep + 1) * stepSize)) {
      replacePrompt(L"Fragment process..." + std::to_wstring(100 * nextStep / steps) +
                    L"% [Hold Esc to cancel the process]");
      ++nextStep;
    }
  };
  SliceResults results;
  // Both stop signals are cleared so that only a cancel during this cut counts.
  escapeCheck().reset();
  cancel.clear();
  if (lattice.type == LatticeType::Tetrahedral) {
    if (lattice.tetrahedra.empty()) return false;
    sliceElements(lattice.tetrahedra, settings, cancel, progress, results);
  } else {
    if (lattice.voroData.getNumPoints() == 0 || lattice.voroData.getNumCells() == 0) return false;
    sliceElements(lattice.voroData, settings, cancel, progress, results);
  }
  if (results.cancelled) return false;
  progress(total);
  appendPieces(fragmentMesh, results.pieces, &owners);
  emptyElements = std::move(results.emptyList);
  surfaceElements = std::move(results.surfaceList);
  innerElements = std::move(results.innerList);
  fragmentCount = results.count;
  // Whole tetrahedra come after every cut piece, and after the cut inner
  // pieces in the inner list.
  const std::vector<int>& inside = results.insideList;
  innerElements.insert(innerElements.end(), inside.begin(), inside.end());
  const int n = static_cast<int>(inside.size());
  if (n > 0) {
    // Offsets are taken before the arrays grow. With 180 faces and 3 whole tetrahedra the list
    // grows to 192, and the second one fills faces 184 to 187. These faces lie past the records
    // appendPieces made, so fileFacesByElement reads their element from the face data.
    const int v0 = fragmentMesh.getNumVerts(), f0 = fragmentMesh.getNumFaces();
    fragmentMesh.verts.resize(static_cast<std::size_t>(v0 + 4 * n));
    fragmentMesh.faces.resize(static_cast<std::size_t>(f0 + 4 * n));
    parallelFor(0, n, kGrainModerate,
                InsideTetraPass{&inside, &lattice.tetrahedra, &fragmentMesh, v0, f0, settings.material});
  }
  return true;
}

void FragmentStage::clearElements(ClusterSet& tree) {
  // Clusters let go of the elements before the lattice destroys them, and the clusters themselves
  // go last, once the bricks have dropped their links.
  tree.clearElements();
  if (!lattice.edges.empty() || !lattice.triangles.empty() || !lattice.tetrahedra.empty())
    lattice.resetTetrahedra();
  lattice.voroData.clearCells();
  // Bricks survive a reset: they must not keep naming clusters that go now.
  for (BrickCell& b : lattice.brickData.getCells()) b.clearClusters();
  tree.clearChildren();
  tree.clearClusters();
}

void FragmentStage::fileFacesByElement(FaceOwners& owners, bool boxes) {
  const int nf = fragmentMesh.getNumFaces();
  const int ne = lattice.getNumElements();
  // Each face's element and side, read once: the records lie all over the
  // heap. The appended pieces' records were read as they were appended, and
  // their arrays are taken over when they hold every face. Both arrays are
  // written whole here, so nothing clears them first.
  const bool whole = owners.element && owners.side && owners.first == 0 && owners.count == static_cast<std::size_t>(nf);
  std::unique_ptr<int[]> owner = whole ? std::move(owners.element) : std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(nf));
  std::unique_ptr<int[]> side = whole ? std::move(owners.side) : std::make_unique_for_overwrite<int[]>(static_cast<std::size_t>(nf));
  const int known0 = static_cast<int>(std::min<std::size_t>(owners.first, static_cast<std::size_t>(nf)));
  const int known1 = static_cast<int>(std::min<std::size_t>(owners.first + owners.count, static_cast<std::size_t>(nf)));
  parallelFor(0, nf, kGrainCheap, [&](const QVRange& r) {
    for (int f = r.begin(); f < r.end(); ++f) {
      if (f >= known0 && f < known1) {
        const std::size_t at = static_cast<std::size_t>(f - known0);
        // When the arrays were taken over, known0 is 0 and owner already holds the record, so it
        // is checked and rewritten in place. An element number out of range becomes -1, and the
        // face is then filed nowhere.
        const int e = whole ? owner[at] : owners.element[at];
        owner[static_cast<std::size_t>(f)] = e >= 0 && e < ne ? e : -1;
        if (!whole) side[static_cast<std::size_t>(f)] = owners.side[at];
        continue;
      }
      prefetchFacesAhead(fragmentMesh.faces.data(), std::size_t(f), std::size_t(r.end()));
      QVFace& face = fragmentMesh.faces[static_cast<std::size_t>(f)];
      faceDataMap(face);
      int e = -1, sd = -1;
      if (const QVShatterFaceData* d = shatterData(face)) {
        if (d->element >= 0 && d->element < ne) e = d->element;
        sd = d->side;
      }
      owner[static_cast<std::size_t>(f)] = e;
      side[static_cast<std::size_t>(f)] = sd;
    }
  });
  // Faces bucketed by element in face order, then each element files its own
  // bucket: its face list comes out as a serial pass over the faces makes it.
  // The bucketing is a counting sort over blocks of faces: each block counts
  // and later places its own faces, so the faces of an element stay in face
  // order across blocks. The count table stays within a few million entries.
  const std::size_t nes = static_cast<std::size_t>(ne);
  // The table holds blocks * ne counts. 1000 elements would allow 4190 blocks and get at most 64;
  // 100000 get at most 41, about 4.1 million counts. There is at least one block, and no more
  // blocks than faces unless the mesh is empty. The + 1 keeps the division defined without
  // elements.
  const int blocks = std::clamp(static_cast<int>((std::size_t{1} << 22) / (nes + 1)), 1, std::min(64, std::max(nf, 1)));
  // Rounded up so the blocks reach the last face. 100 faces in 64 blocks make blocks of 2, so from
  // block 50 on a block starts at or past face 100 and its loops do nothing.
  const int blockSize = (nf + blocks - 1) / blocks;
  auto blockRange = [&](int b) { return std::pair<int, int>(b * blockSize, std::min(nf, (b + 1) * blockSize)); };
  // Each block clears its own row of the table.
  std::unique_ptr<int[]> slot(new int[static_cast<std::size_t>(blocks) * nes]);
  parallelFor(0, blocks, 1, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int* count = slot.get() + static_cast<std::size_t>(b) * nes;
      std::fill(count, count + nes, 0);
      const auto [f0, f1] = blockRange(b);
      for (int f = f0; f < f1; ++f)
        if (const int e = owner[static_cast<std::size_t>(f)]; e >= 0) ++count[e];
    }
  });
  // Counts go in one place to the right, so the running sum turns them into starts: counts 2, 0, 3
  // become 0, 2, 2, 5. Element e owns the places from first[e] up to first[e + 1], and the last
  // entry is the number of filed faces.
  std::vector<int> first(nes + 1, 0);
  parallelFor(0, ne, kGrainCheap, [&](const QVRange& r) {
    for (int e = r.begin(); e < r.end(); ++e) {
      int sum = 0;
      for (int b = 0; b < blocks; ++b) sum += slot[static_cast<std::size_t>(b) * nes + static_cast<std::size_t>(e)];
      first[static_cast<std::size_t>(e) + 1] = sum;
    }
  });
  for (int e = 0; e < ne; ++e) first[static_cast<std::size_t>(e) + 1] += first[static_cast<std::size_t>(e)];
  // Each block's count becomes the place of its first face of that element.
  parallelFor(0, ne, kGrainCheap, [&](const QVRange& r) {
    for (int e = r.begin(); e < r.end(); ++e) {
      // If an element starts at 5 and has 2 faces in block 0 and 1 in block 1, block 0 starts
      // filling at 5 and block 1 at 7. This gives every block places of its own and keeps the face
      // order.
      int at = first[static_cast<std::size_t>(e)];
      for (int b = 0; b < blocks; ++b) {
        int& c = slot[static_cast<std::size_t>(b) * nes + static_cast<std::size_t>(e)];
        const int n = c;
        c = at;
        at += n;
      }
    }
  });
  std::unique_ptr<int[]> byElement(new int[static_cast<std::size_t>(first.back())]);
  parallelFor(0, blocks, 1, [&](const QVRange& r) {
    for (int b = r.begin(); b < r.end(); ++b) {
      int* fill = slot.get() + static_cast<std::size_t>(b) * nes;
      const auto [f0, f1] = blockRange(b);
      // fill moves on with each face placed, and the blocks write to separate places, so no lock
      // is needed.
      for (int f = f0; f < f1; ++f)
        if (const int e = owner[static_cast<std::size_t>(f)]; e >= 0) byElement[static_cast<std::size_t>(fill[e]++)] = f;
    }
  });
  const int nv = fragmentMesh.getNumVerts();
  parallelFor(0, ne, kGrainElement, [&](const QVRange& r) {
    for (int e = r.begin(); e < r.end(); ++e) {
      ShatterElement* el = lattice.getElement(e);
      const int k0 = first[static_cast<std::size_t>(e)], k1 = first[static_cast<std::size_t>(e) + 1];
      el->getFaces().reserve(static_cast<std::size_t>(k1 - k0));
      for (int k = k0; k < k1; ++k) {
        const int f = byElement[static_cast<std::size_t>(k)];
        el->addFace(side[static_cast<std::size_t>(f)], f);
      }
      // An empty element keeps the box it had; buildRootCluster passes it over.
      if (!boxes || el->isEmpty()) continue;
      // A min/max box comes out the same in any order of its vertices.
      QVBBox& box = el->getBox();
      box.reset();
      for (int k = k0; k < k1; ++k)
        for (const int v : fragmentMesh.faces[static_cast<std::size_t>(byElement[static_cast<std::size_t>(k)])].v)
          if (v >= 0 && v < nv) box.extend(fragmentMesh.verts[static_cast<std::size_t>(v)].pos);
    }
  });
}

void FragmentStage::buildRootCluster(ClusterSet& tree, bool boxes) {
  tree.clear();
  tree.bit = 1;
  tree.mask = 1;
  Cluster* root = tree.addCluster(nullptr);
  const int ne = lattice.getNumElements();
  if (!boxes) parallelFor(0, ne, kGrainElement, BoxPass{&lattice, &fragmentMesh});
  // Becomes the largest volume among the cut elements, or 0 when none is cut.
  volumeMeasure = 0.0f;
  std::vector<ShatterElement*> collected;
  QVBBox box;
  for (int i = 0; i < ne; ++i) {
    ShatterElement* e = lattice.getElement(i);
    if (e->isCut()) volumeMeasure = std::max(volumeMeasure, e->getVolume());
    // Empty elements get no cluster and add nothing to the root's box.
    if (e->isEmpty()) continue;
    collected.push_back(e);
    e->setCluster(root);
    box.merge(e->getBox());
  }
  root->insertElements(collected.begin(), collected.end());
  root->extendBox(box);
}

}  // namespace Quarvex::Shatter
