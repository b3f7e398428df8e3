// The glue step of the clustering stage's full run, kept from run to run: a
// run in which only some clusters of the final set changed (only the crumb
// sizes, say) glues those alone and takes the others from the last result.
//
// Gluing never reaches across clusters: every fragment has vertices of its
// own, and each step of glue works on the faces around one vertex or of one
// cluster. So the glued faces of a cluster depend only on its elements, and
// the result is assembled in one fixed order, a block of faces per cluster
// in the final set's order and the faces of elements outside every cluster
// last, however its blocks were made: a run that reuses blocks gives the
// same mesh as one that glues everything.
#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "QVParamIds.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"
#include "base/side_run.h"
#include "engine/qvshatter.h"
#include "lattice/shatter_element.h"
#include "mesh/face_gather.h"
#include "mesh/shatter_face_data.h"

namespace Quarvex::Shatter {

namespace Id = IQVShatter::ParamId;

namespace {

std::vector<int> sortedIds(const Cluster& c) {
  std::vector<int> ids;
  ids.reserve(c.elements.size());
  for (const ShatterElement* e : c.elements) ids.push_back(e->getId());
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The fragments with full copies of only the faces that a glue keeps: the
// faces of skipped clusters keep their place, since the elements' face lists
// index the fragment mesh, but not their face data, since the glue deletes
// them before it reads any.
QVMesh fragmentsWithout(const QVMesh& fragments, const std::list<Cluster*>& skipped) {
  boost::dynamic_bitset<> gone(fragments.faces.size());
  for (const Cluster* c : skipped) c->markFaces(gone);
  constexpr int32_t notCopied =
      kMeshEdges | kMeshPolygons | kMeshElements | kMeshVertFaces | kMeshVertIndex | kMeshTriIndex;
  QVMesh m(fragments.flags & ~notCopied);
  patiently([&] { m.verts = fragments.verts; });
  m.faces.resize(fragments.faces.size());
  patientFor(0, fragments.getNumFaces(), kGrainCheap, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      const QVFace& from = fragments.faces[static_cast<std::size_t>(i)];
      QVFace& to = m.faces[static_cast<std::size_t>(i)];
      if (!gone.test(static_cast<std::size_t>(i))) {
        to = from;
        continue;
      }
      to.v = from.v;
      to.e = from.e;
      to.poly = from.poly;
      to.flags = from.flags;
      to.smGroup = from.smGroup;
    }
  });
  m.box = fragments.box;
  m.uvwMaps = fragments.uvwMaps;
  m.vnormalMaps = fragments.vnormalMaps;
  m.colorMaps = fragments.colorMaps;
  return m;
}

std::vector<int> faceRange(std::pair<int, int> r) {
  std::vector<int> faces(static_cast<std::size_t>(std::max(r.second - r.first, 0)));
  std::iota(faces.begin(), faces.end(), r.first);
  return faces;
}

}  // namespace

QVMesh QVShatter::glueFinalSet(TimeValue t, ClusterSet& final, const std::list<Cluster*>& removed, bool glue) {
  GluedClusters::Source source;
  source.fragmentRevision = fragmentRevision;
  Interval scratch = FOREVER;
  source.maxPrecision = getParamValue<int>(Id::mesh_max_precision, t, scratch, 0);
  source.absError = getParamValue<float>(Id::abs_err, t, scratch, 0);
  source.weldThreshold = getParamValue<float>(Id::glue_weld_threshold, t, scratch, 0);
  source.glue = glue;
  for (const Cluster* c : removed) {
    const std::vector<int> ids = sortedIds(*c);
    source.removed.insert(source.removed.end(), ids.begin(), ids.end());
  }
  std::sort(source.removed.begin(), source.removed.end());
  const bool reuse = glued.valid && glued.source == source;
  glued.valid = false;  // until the new result is complete

  if (!glue) {
    // Only the removed clusters' faces go, whatever the clusters are.
    if (!reuse) {
      if (removed.empty())
        glued.mesh = fragmentsWithout(fragmentMesh, removed);
      else
        glueClustersFrom(fragmentMesh, glued.mesh, t, removed, {});
      markInnerFaces(glued.mesh);
      glued.blocks.clear();
    }
    glued.source = std::move(source);
    glued.valid = true;
    return glued.mesh;
  }

  // The elements in no cluster and not removed: their faces come last, kept
  // from the last result while these are the same elements.
  const int ne = lattice.getNumElements();
  std::vector<char> outside(static_cast<std::size_t>(std::max(ne, 0)), 1);
  for (int id : source.removed)
    if (id >= 0 && id < ne) outside[static_cast<std::size_t>(id)] = 0;
  std::vector<int> looseIds;
  for (int i = 0; i < ne; ++i) {
    const ShatterElement* e = lattice.getElement(i);
    if (outside[static_cast<std::size_t>(i)] && !e->faces().empty() && !e->getCluster(final.mask))
      looseIds.push_back(i);
  }

  std::vector<std::vector<int>> keys;
  std::vector<char> kept;
  std::list<Cluster*> fresh, skipped = removed;
  std::unordered_map<const ElementGroup*, int> indexOf;
  for (Cluster& c : final.clusters) {
    indexOf.emplace(&c, static_cast<int>(keys.size()));
    keys.push_back(sortedIds(c));
    const bool k = reuse && !keys.back().empty() && glued.blocks.count(keys.back()) != 0;
    kept.push_back(k);
    (k ? skipped : fresh).push_back(&c);
  }
  const bool looseKept = reuse && glued.looseIds == looseIds;

  // Glue what changed on the fragments, with the unchanged clusters removed
  // like the damaged ones; then sort its faces by cluster.
  QVMesh made;
  const std::size_t n = keys.size();
  std::vector<std::vector<int>> facesOf(n + 1);  // the last: loose faces
  if (!fresh.empty() || !looseKept) {
    // Only the faces that stay are copied from the fragments.
    if (skipped.empty() && fresh.empty())
      made = fragmentsWithout(fragmentMesh, skipped);
    else
      glueClustersFrom(fragmentMesh, made, t, skipped, fresh);
    markInnerFaces(made);
    // Each face's block is found on all workers; the lists keep face order.
    const int nf = made.getNumFaces();
    std::vector<int> blockOf(static_cast<std::size_t>(nf), -1);
    patientFor(0, nf, kGrainCheap, [&](const QVRange& r) {
      for (int f = r.begin(); f < r.end(); ++f) {
        const QVFace& face = made.faces[static_cast<std::size_t>(f)];
        if (face.isDeleted()) continue;
        const int e = faceElement(face);
        int at = static_cast<int>(n);
        if (e >= 0 && e < ne)
          if (const auto it = indexOf.find(lattice.getElement(e)->getCluster(final.mask)); it != indexOf.end())
            at = it->second;
        blockOf[static_cast<std::size_t>(f)] = at;
      }
    });
    for (int f = 0; f < nf; ++f)
      if (const int at = blockOf[static_cast<std::size_t>(f)]; at >= 0) facesOf[static_cast<std::size_t>(at)].push_back(f);
  }

  QVMesh out;
  std::map<std::vector<int>, std::pair<int, int>> blocks;
  FaceGather gather;
  {
    // Room for every block up front: the array grows once, not per block.
    std::size_t total = looseKept ? static_cast<std::size_t>(std::max(glued.loose.second - glued.loose.first, 0))
                                  : facesOf[n].size();
    for (std::size_t i = 0; i < n; ++i) {
      if (!kept[i]) {
        total += facesOf[i].size();
      } else {
        const std::pair<int, int> r = glued.blocks.at(keys[i]);
        total += static_cast<std::size_t>(std::max(r.second - r.first, 0));
      }
    }
    reserveFresh(out.faces, total);
  }
  // Every block in the final set's order, the loose faces last, gathered
  // in one batch.
  std::vector<std::vector<int>> lastFaces;  // the kept blocks' faces in the last result
  lastFaces.reserve(n + 1);
  std::vector<FaceGather::Block> batch;
  std::size_t placed = 0;
  const auto place = [&](bool fromLast, std::pair<int, int> last, const std::vector<int>& madeFaces) {
    if (fromLast)
      batch.push_back({&glued.mesh, lastFaces.emplace_back(faceRange(last))});
    else
      batch.push_back({&made, madeFaces});
    const int first = static_cast<int>(placed);
    placed += batch.back().faces.size();
    return std::make_pair(first, static_cast<int>(placed));
  };
  for (std::size_t i = 0; i < n; ++i) {
    const auto r = place(kept[i] != 0, kept[i] ? glued.blocks.at(keys[i]) : std::pair<int, int>{}, facesOf[i]);
    if (r.second > r.first) blocks.emplace(std::move(keys[i]), r);
  }
  const std::pair<int, int> loose = place(looseKept, glued.loose, facesOf[n]);
  patiently([&] { gather.appendBlocks(out, batch); });
  patiently([&] { gather.finish(out, &made); });

  glued.mesh = std::move(out);
  glued.blocks = std::move(blocks);
  glued.looseIds = std::move(looseIds);
  glued.loose = loose;
  glued.source = std::move(source);
  glued.valid = true;
  return glued.mesh;
}

}  // namespace Quarvex::Shatter
