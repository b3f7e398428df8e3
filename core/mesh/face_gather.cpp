/*
 * Copies chosen faces of one or more meshes to the end of a target mesh, renumbering the vertices
 * and channel values they use so that each list stays compact. Work is split in two: the append
 * calls settle corners, vertices and channels at once and queue a pointer to each source face in
 * pending_, and finish() later copies the rest of the face records in parallel. The queue must
 * match the tail of the target's face list, so both steps have to run on the same target with no
 * other faces added between them. appendBlocks() numbers many blocks together when the target is
 * empty and the sources agree on their channels, and otherwise falls back to append() block by
 * block.
 */
#include "mesh/face_gather.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <type_traits>

#include "base/fresh_array.h"
#include "base/fresh_pages.h"
#include "base/parallel.h"

namespace Quarvex {

namespace {

// Masking a source's flags with this set keeps the bits of parts that are not gathered out of a
// new target's flags.
constexpr int32_t kGatheredParts = kMeshFaces | kMeshUVWMaps | kMeshVNormalMaps | kMeshColorMaps;

// One numbering of a batch (the vertices, or one channel's values): each
// block's items in the order its faces first use them, behind those of the
// blocks before it, as one append after another numbers them.
class BatchNumbering {
public:
  // Only references to sourceOf and start are kept, so both must outlive this object. picked_ gets
  // one list per block up front, which lets each worker fill its own list without a lock.
  BatchNumbering(std::span<const FaceGather::Block> blocks, const std::vector<int>& sourceOf,
                 const std::vector<std::size_t>& start, int sources)
      : blocks_(blocks), sourceOf_(sourceOf), start_(start), sources_(sources), picked_(blocks.size()) {}

  // corners(s, f): the items face f of source s uses; items(s): how many
  // source s has. Writes every face's triple through out (by its place in
  // the batch); first is the number the first new item gets.
  template <class Corners, class Items>
  void run(const Corners& corners, const Items& items, QVTriple* out, int first) {
    // The parallel attempt may have written part of out before giving up. That does no harm, since
    // the serial pass writes every triple and refills every list from scratch.
    if (!numberSideBySide(corners, items, out)) numberInTurn(corners, items, out);
    const std::size_t nb = blocks_.size();
    offset_.assign(nb + 1, first);
    // Running sum of the list lengths: with first 0 and blocks that picked 3, 0 and 2 items, the
    // offsets become 0, 3, 3, 5, and count() then gives 5.
    for (std::size_t b = 0; b < nb; ++b) offset_[b + 1] = offset_[b] + static_cast<int>(picked_[b].size());
    parallelForEach(0, static_cast<int>(nb), [&](int b) {
      const std::size_t bb = static_cast<std::size_t>(b);
      // Up to here the triples hold numbers local to their block, each starting at 0; adding the
      // block's offset makes them final. Blocks own separate ranges of out, so the workers do not
      // collide.
      const int shift = offset_[bb];
      for (std::size_t i = 0; i < blocks_[bb].faces.size(); ++i)
        for (int32_t& k : out[start_[bb] + i]) k += shift;
    });
  }
  // Valid only after run(), which fills offset_. The result includes first, so it equals the
  // number of new items only when first is 0.
  int count() const { return offset_.back(); }
  // Calls f(new number, source, item) for every new item, on all workers.
  template <class F>
  void eachPicked(const F& f) const {
    // Each new number is passed to f once, so f may write to the element of that number without
    // locking, provided the array already has its full size.
    parallelForEach(0, static_cast<int>(blocks_.size()), [&](int b) {
      const std::size_t bb = static_cast<std::size_t>(b);
      const std::vector<int>& list = picked_[bb];
      for (std::size_t j = 0; j < list.size(); ++j) f(offset_[bb] + static_cast<int>(j), sourceOf_[bb], list[j]);
    });
  }

private:
  // Each block numbers its items on a worker of its own; an item two blocks
  // use would be numbered in both, so that gives up (false).
  template <class Corners, class Items>
  bool numberSideBySide(const Corners& corners, const Items& items, QVTriple* out) {
    // Per item: the block that uses it (high half) and its number there.
    std::vector<FreshArray<std::int64_t>> claim;
    // One table per source, not per block, so two blocks of the same source meet in the same slot.
    // The value -1 means unclaimed; a real claim is never negative.
    for (int s = 0; s < sources_; ++s) claim.emplace_back(items(s), std::int64_t{-1});
    std::atomic<bool> shared{false};
    parallelForEach(0, static_cast<int>(blocks_.size()), [&](int b) {
      const std::size_t bb = static_cast<std::size_t>(b);
      const int s = sourceOf_[bb];
      std::vector<int>& list = picked_[bb];
      list.clear();
      const std::span<const int> faces = blocks_[bb].faces;
      for (std::size_t i = 0; i < faces.size() && !shared.load(std::memory_order_relaxed); ++i) {
        QVTriple t = corners(s, faces[i]);
        for (int32_t& k : t) {
          // Several workers may reach the same slot at once, hence the atomic access. Relaxed
          // order is enough because the slot's value carries everything a reader needs.
          std::atomic_ref<std::int64_t> slot(claim[static_cast<std::size_t>(s)][static_cast<std::size_t>(k)]);
          std::int64_t was = slot.load(std::memory_order_relaxed);
          if (was < 0) {
            // Block 2 claiming its sixth item stores 2 in the high half and 5 in the low half, so
            // one exchange publishes owner and number together.
            const std::int64_t mine = (std::int64_t{b} << 32) | static_cast<std::int64_t>(list.size());
            // The item joins the list only if the claim succeeded, which keeps the list position
            // equal to the number stored. On failure, was receives the winner's claim and the
            // owner test below sees it.
            if (slot.compare_exchange_strong(was, mine, std::memory_order_relaxed)) {
              list.push_back(k);
              was = mine;
            }
          }
          // An item met again by its own block passes here and reuses its number. Another owner
          // means the item would need two numbers, so the whole attempt is dropped.
          if ((was >> 32) != b) {
            shared.store(true, std::memory_order_relaxed);
            break;
          }
          k = static_cast<int32_t>(was & 0xFFFFFFFF);
        }
        out[start_[bb] + i] = t;
      }
    });
    return !shared.load();
  }

  // The blocks in turn, each numbering from scratch like one append.
  template <class Corners, class Items>
  void numberInTurn(const Corners& corners, const Items& items, QVTriple* out) {
    // One lookup table per source, made when a block first needs it and reused by later blocks of
    // that source.
    std::vector<std::vector<int>> local(static_cast<std::size_t>(sources_));
    for (std::size_t bb = 0; bb < blocks_.size(); ++bb) {
      const int s = sourceOf_[bb];
      std::vector<int>& index = local[static_cast<std::size_t>(s)];
      if (index.empty()) index.assign(items(s), -1);
      std::vector<int>& list = picked_[bb];
      list.clear();
      const std::span<const int> faces = blocks_[bb].faces;
      for (std::size_t i = 0; i < faces.size(); ++i) {
        QVTriple t = corners(s, faces[i]);
        for (int32_t& k : t) {
          int& slot = index[static_cast<std::size_t>(k)];
          if (slot < 0) {
            slot = static_cast<int>(list.size());
            list.push_back(k);
          }
          k = slot;
        }
        out[start_[bb] + i] = t;
      }
      // Resets just the entries this block set, so the next block of the source starts clean
      // without a pass over the whole table. Two blocks that share an item thus each get a copy of
      // it, as separate appends would give.
      for (int k : list) index[static_cast<std::size_t>(k)] = -1;
    }
  }

  std::span<const FaceGather::Block> blocks_;
  const std::vector<int>& sourceOf_;
  // Where each block's first face sits in the batch; face i of block b goes to start_[b] + i.
  const std::vector<std::size_t>& start_;
  int sources_;
  std::vector<std::vector<int>> picked_;  // per block, the source items it numbers, in order
  // One entry more than there are blocks: a block's numbers run from its own entry up to the next
  // one.
  std::vector<int> offset_;
};

// Compares keys position by position, so the two families must also iterate in the same order to
// count as equal. The values behind the keys are not looked at.
template <class Family>
bool sameKeys(const Family& a, const Family& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (i->first != j->first) return false;
  return true;
}

}  // namespace

void FaceGather::append(QVMesh& target, const QVMesh& source, std::span<const int> faces) {
  // Read before anything is added, since only the first gather into an empty target may set its
  // flags.
  const bool first = target.verts.empty() && target.faces.empty();
  const int32_t parts = source.flags & kGatheredParts;
  if (first) target.flags = parts;
  // Part bits survive only if this source has them too, while bits outside kMeshAllParts stay as
  // they are. A target with UVW and colour maps that gathers from a source with only UVW maps
  // loses its colour bit.
  target.flags &= ~kMeshAllParts | parts;

  // Numbers each source index on first use; new ones go behind the old.
  const auto renumber = [this](std::size_t count, int base, auto&& onNew) {
    // The table only grows, and each user clears its entries through forget(), so every slot is -1
    // when a new numbering begins.
    if (newIndex_.size() < count) newIndex_.resize(count, -1);
    // The returned functor carries its own counter, starting at base. With base 10, source indices
    // 7, 3, 7 come out as 10, 11, 10, and onNew runs for 7 and 3 only.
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
  // Must run between two numberings, as vertices and every channel share the one table; leftover
  // entries would be taken for numbers of the next list.
  const auto forget = [this] {
    for (int i : touched_) newIndex_[static_cast<std::size_t>(i)] = -1;
    touched_.clear();
  };

  const std::size_t f0 = target.faces.size();
  const int nf = static_cast<int>(faces.size());
  // The faces get their final count first, as pad() below measures the channels against it.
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
      // A channel needs one triple per face, so the f0 earlier faces get padding ahead of the new
      // ones. Their triples point at value 0, which is why an empty value list first receives a
      // default entry.
      if (out.faces.size() < f0) {  // a channel the earlier gathers lacked
        if (out.verts.empty()) out.verts.emplace_back();
        out.faces.resize(f0, QVTriple{0, 0, 0});
      }
      if (out.name.empty()) out.name = map.name;
      // The base is read after the padding entry was added, so new values are numbered behind it.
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
      // Channels gathered just now already match the face count and are skipped. The others are
      // filled up so that face f keeps its triple at index f in each of them.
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
  // The queued faces are the last ones of target, in queue order; pending_[i] belongs to face f0 +
  // i.
  const std::size_t f0 = target.faces.size() - pending_.size();
  const QVFace* scratchBegin = scratch ? scratch->faces.data() : nullptr;
  const QVFace* scratchEnd = scratch ? scratchBegin + scratch->faces.size() : nullptr;
  parallelFor(0, static_cast<int>(pending_.size()), kGrainModerate, [&](const QVRange& r) {
    for (int i = r.begin(); i < r.end(); ++i) {
      QVFace& to = target.faces[f0 + static_cast<std::size_t>(i)];
      // The assignments below overwrite the whole face, including the corners already renumbered
      // for target, so these are saved and put back afterwards.
      const QVTriple corners = to.v;
      const QVFace* from = pending_[static_cast<std::size_t>(i)];
      // Tests whether the face lies in scratch's own array. std::less is used because it orders
      // pointers into different arrays, which a plain comparison does not guarantee.
      if (scratch && !std::less<const QVFace*>()(from, scratchBegin) && std::less<const QVFace*>()(from, scratchEnd)) {
        to = std::move(scratch->faces[static_cast<std::size_t>(from - scratchBegin)]);
      } else {
        to = *from;
      }
      to.v = corners;
      // Edge and polygon numbers taken over from the source mean nothing in target, so they are
      // reset.
      to.e = {-1, -1, -1};
      to.poly = -1;
    }
  });
  // Empties the queue so that the next finish() counts only faces appended after this one.
  pending_.clear();
}

}  // namespace Quarvex

namespace Quarvex {

void FaceGather::appendBlocks(QVMesh& target, std::span<const Block> blocks) {
  if (blocks.empty()) return;
  const QVMesh& lead = *blocks.front().source;
  const int32_t parts = lead.flags & kGatheredParts;
  // Channels are checked besides vertices and faces because the batch path writes each of them
  // from index 0 and adds no padding.
  bool batch = target.verts.empty() && target.faces.empty() && target.uvwMaps.empty() && target.vnormalMaps.empty() &&
               target.colorMaps.empty();
  std::vector<const QVMesh*> sources;
  std::vector<int> sourceOf;
  std::vector<std::size_t> start;
  std::size_t total = 0;
  for (const Block& b : blocks) {
    const QVMesh& m = *b.source;
    // Once false, batch stays false. Equal keys matter because the channels are later looked up in
    // every source by the lead's keys, and a key missing from one would throw.
    batch = batch && (m.flags & kGatheredParts) == parts && (!(parts & kMeshUVWMaps) || sameKeys(m.uvwMaps, lead.uvwMaps)) &&
            (!(parts & kMeshVNormalMaps) || sameKeys(m.vnormalMaps, lead.vnormalMaps)) &&
            (!(parts & kMeshColorMaps) || sameKeys(m.colorMaps, lead.colorMaps));
    // Blocks of the same mesh share one source number, found by address. Without that, a vertex
    // used by two of them would go unnoticed by the side-by-side numbering.
    const auto at = std::find(sources.begin(), sources.end(), &m);
    sourceOf.push_back(static_cast<int>(at - sources.begin()));
    if (at == sources.end()) sources.push_back(&m);
    start.push_back(total);
    total += b.faces.size();
  }
  if (!batch) {
    for (const Block& b : blocks) append(target, *b.source, b.faces);
    return;
  }
  const int ns = static_cast<int>(sources.size());
  target.flags = parts;
  target.faces.resize(total);
  {
    BatchNumbering verts(blocks, sourceOf, start, ns);
    // The numbering writes plain triples in one row, while a mesh face holds its triple among
    // other fields, so the corners go through this array first.
    std::vector<QVTriple> corners(total);
    verts.run([&](int s, int f) { return sources[static_cast<std::size_t>(s)]->faces[static_cast<std::size_t>(f)].v; },
              [&](int s) { return sources[static_cast<std::size_t>(s)]->verts.size(); }, corners.data(), 0);
    // Room is made before the resize, so the resize itself does not have to allocate.
    reserveFresh(target.verts, static_cast<std::size_t>(verts.count()));
    target.verts.resize(static_cast<std::size_t>(verts.count()));
    verts.eachPicked([&](int to, int s, int v) {
      QVVertex& made = target.verts[static_cast<std::size_t>(to)];
      made = sources[static_cast<std::size_t>(s)]->verts[static_cast<std::size_t>(v)];
      made.index = -1;
    });
    // Sized before the loop so that each worker stores its pointers by index; pushing from several
    // workers would race and lose the face order finish() relies on.
    pending_.resize(pending_.size() + total);
    const std::size_t p0 = pending_.size() - total;
    parallelForEach(0, static_cast<int>(blocks.size()), [&](int b) {
      const std::size_t bb = static_cast<std::size_t>(b);
      const QVMesh& m = *blocks[bb].source;
      for (std::size_t i = 0; i < blocks[bb].faces.size(); ++i) {
        const std::size_t at = start[bb] + i;
        target.faces[at].v = corners[at];
        pending_[p0 + at] = &m.faces[static_cast<std::size_t>(blocks[bb].faces[i])];
      }
    });
  }
  // Each channel the sources hold, numbered the same way.
  const auto gatherFamily = [&](auto family) {
    // family picks the same channel family from any mesh given to it, const or not, so one body
    // serves all three kinds.
    for (const auto& entry : family(lead)) {
      const int key = entry.first;
      auto& out = family(target)[key];
      using Map = std::remove_reference_t<decltype(out)>;
      std::vector<const Map*> maps;
      // Kept in the order of sources, so sourceOf and the source number passed to the callbacks
      // index it directly.
      for (const QVMesh* m : sources) maps.push_back(&family(*m).at(key));
      // Takes the first name that is not empty in block order, the one a series of appends would
      // keep.
      for (std::size_t b = 0; b < blocks.size() && out.name.empty(); ++b)
        out.name = maps[static_cast<std::size_t>(sourceOf[b])]->name;
      BatchNumbering values(blocks, sourceOf, start, ns);
      // Channel faces are plain triples already, so the numbering writes straight into them; they
      // must have their full length before it runs.
      out.faces.resize(total);
      values.run([&](int s, int f) { return maps[static_cast<std::size_t>(s)]->faces[static_cast<std::size_t>(f)]; },
                 [&](int s) { return maps[static_cast<std::size_t>(s)]->verts.size(); }, out.faces.data(), 0);
      out.verts.resize(static_cast<std::size_t>(values.count()));
      values.eachPicked([&](int to, int s, int i) {
        out.verts[static_cast<std::size_t>(to)] = maps[static_cast<std::size_t>(s)]->verts[static_cast<std::size_t>(i)];
      });
    }
  };
  if (parts & kMeshUVWMaps) gatherFamily([](auto& m) -> auto& { return m.uvwMaps; });
  if (parts & kMeshVNormalMaps) gatherFamily([](auto& m) -> auto& { return m.vnormalMaps; });
  if (parts & kMeshColorMaps) gatherFamily([](auto& m) -> auto& { return m.colorMaps; });
}

}  // namespace Quarvex
