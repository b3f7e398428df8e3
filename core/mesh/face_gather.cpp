#include "mesh/face_gather.h"

#include <functional>

#include "base/parallel.h"

namespace Quarvex {

namespace {

constexpr int32_t kGatheredParts = kMeshFaces | kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps;

}  // namespace

void FaceGather::append(QVMesh& target, const QVMesh& source, std::span<const int> faces) {
  const bool first = target.verts.empty() && target.faces.empty();
  const int32_t parts = source.flags & kGatheredParts;
  if (first) target.flags = parts;
  target.flags &= ~kMeshAllParts | parts;

  // Numbers each source index on first use; new ones go behind the old.
  const auto renumber = [this](std::size_t count, int base, auto&& onNew) {
    if (newIndex_.size() < count) newIndex_.resize(count, -1);
    return [this, next = base, onNew](int i) mutable {
      int& slot = newIndex_[static_cast<std::size_t>(i)];
      if (slot < 0) {
        slot = next++;
        touched_.push_back(i);
        onNew(i);
      }
      return slot;
    };
  };
  const auto forget = [this] {
    for (int i : touched_) newIndex_[static_cast<std::size_t>(i)] = -1;
    touched_.clear();
  };

  const std::size_t f0 = target.faces.size();
  const int nf = static_cast<int>(faces.size());
  target.faces.resize(f0 + faces.size());
  {
    // The numbering follows the faces' order, so it runs on one thread; the
    // copies, which clone each face's data, wait for finish(), which makes
    // those of every gather at once on all workers.
    auto vertex = renumber(source.verts.size(), target.getNumVerts(),
                           [&](int v) {
                             target.verts.push_back(source.verts[static_cast<std::size_t>(v)]);
                             target.verts.back().index = -1;
                           });
    for (int i = 0; i < nf; ++i) {
      const QVFace& from = source.faces[static_cast<std::size_t>(faces[static_cast<std::size_t>(i)])];
      QVTriple& c = target.faces[f0 + static_cast<std::size_t>(i)].v;
      c = from.v;
      for (int32_t& k : c) k = vertex(k);
      pending_.push_back(&from);
    }
    forget();
  }

  const auto gatherFamily = [&](const auto& from, auto& to) {
    for (const auto& entry : from) {
      // Named, not a structured binding: the lambda below captures it.
      const auto& map = entry.second;
      auto& out = to[entry.first];
      if (out.faces.size() < f0) {  // a channel the earlier gathers lacked
        if (out.verts.empty()) out.verts.emplace_back();
        out.faces.resize(f0, QVTriple{0, 0, 0});
      }
      if (out.name.empty()) out.name = map.name;
      auto value = renumber(map.verts.size(), out.getNumVerts(),
                            [&](int i) { out.verts.push_back(map.verts[static_cast<std::size_t>(i)]); });
      for (int f : faces) {
        QVTriple t = map.faces[static_cast<std::size_t>(f)];
        for (int32_t& i : t) i = value(i);
        out.faces.push_back(t);
      }
      forget();
    }
  };
  // Channels this source lacks stay in step with padding faces.
  const auto pad = [&](auto& family) {
    for (auto& entry : family) {
      auto& out = entry.second;
      if (out.faces.size() >= target.faces.size()) continue;
      if (out.verts.empty()) out.verts.emplace_back();
      out.faces.resize(target.faces.size(), QVTriple{0, 0, 0});
    }
  };
  if (parts & kMeshUVWMaps) gatherFamily(source.uvwMaps, target.uvwMaps);
  if (parts & kMeshVNormalMaps) gatherFamily(source.vnormalMaps, target.vnormalMaps);
  if (parts & kMeshColorMaps) gatherFamily(source.colorMaps, target.colorMaps);
  pad(target.uvwMaps);
  pad(target.vnormalMaps);
  pad(target.colorMaps);
}

void FaceGather::finish(QVMesh& target, QVMesh* scratch) {
  const std::size_t f0 = target.faces.size() - pending_.size();
  const QVFace* scratchBegin = scratch ? scratch->faces.data() : nullptr;
  const QVFace* scratchEnd = scratch ? scratchBegin + scratch->faces.size() : nullptr;
  parallelFor(0, static_cast<int>(pending_.size()), kGrainModerate, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVFace& to = target.faces[f0 + static_cast<std::size_t>(i)];
      const QVTriple corners = to.v;
      const QVFace* from = pending_[static_cast<std::size_t>(i)];
      if (scratch && !std::less<const QVFace*>()(from, scratchBegin) && std::less<const QVFace*>()(from, scratchEnd)) {
        to = std::move(scratch->faces[static_cast<std::size_t>(from - scratchBegin)]);
      } else {
        to = *from;
      }
      to.v = corners;
      to.e = {-1, -1, -1};
      to.poly = -1;
    }
  });
  pending_.clear();
}

}  // namespace Quarvex
