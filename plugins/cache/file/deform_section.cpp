/*
 * Records how scene meshes change shape over time and plays the result back as blended vertex
 * positions. sampleDeformation samples the nodes, thins the samples with dropLinearSamples and has
 * buildDeformationSection lay out the bytes, which appendDeformationSection adds to a finished
 * cache file. For playback qvCacheDeformReader checks the tables in readHeader, then readVertices
 * picks two kept samples per element with findSampleBrackets and blends them. Blocks are addressed
 * by kept index while the sample numbers keep the original spacing, so dropped samples come back
 * by interpolation. The reader's state lasts between calls, so clear() has to come before a change
 * of file.
 */
#include "file/deform_section.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>

#include "file/cache_format.h"
#include "file/cache_writer.h"

namespace QuarvexTools {

// buildDeformationSection copies whole Point3 arrays at 12 bytes a point; padding inside the type
// would shift the floats in the file.
static_assert(sizeof(Point3) == 12, "positions go out as packed floats");

namespace {

void putI32(std::vector<std::uint8_t>& out, std::int32_t v) {
  std::uint8_t b[4];
  storeI32(b, v);
  out.insert(out.end(), b, b + 4);
}

// A short read counts as failure, so a partly filled buffer is reported as false. The offset is
// tested against the size limit before it is narrowed to long for fseek.
bool readAt(std::FILE* f, std::int64_t offset, void* out, std::size_t n) {
  if (offset < 0 || offset > kCacheMaxFileSize || std::fseek(f, static_cast<long>(offset), SEEK_SET) != 0) return false;
  return std::fread(out, 1, n, f) == n;
}

std::vector<Point3> positionsOf(const Mesh& m) { return m.verts; }

}  // namespace

int sampleDeformation(const std::vector<INode*>& input, std::vector<INode*>& output, qvCacheRecordRanges& ranges,
                      std::vector<std::uint8_t>& bytes, float a, float b, float x, qvCacheProgressCallback progress,
                      void* user, qvCacheMeshSource meshAt) {
  if (!meshAt) meshAt = &getNodeMeshAtTime;
  output.clear();
  bytes.clear();
  // The input ranges are copied because step 5 resets ranges and refills it in the new order,
  // while rangeOf still looks entries up by their old index.
  const qvCacheRecordRanges inRanges = ranges;
  auto rangeOf = [&](int e) {
    return std::pair{inRanges.firstTicks[static_cast<std::size_t>(e)], inRanges.lastTicks[static_cast<std::size_t>(e)]};
  };

  // 1 and 2: set aside one-tick entries; the others start from their base.
  std::vector<int> setAside;
  std::vector<qvCacheDeformTrack> tracks;
  for (int e = 0; e < static_cast<int>(input.size()) && e < inRanges.count(); ++e) {
    const auto [first, last] = rangeOf(e);
    if (first == last) {
      setAside.push_back(e);
      continue;
    }
    std::unique_ptr<Mesh> base = meshAt(input[static_cast<std::size_t>(e)], first);
    // An entry without a base mesh joins neither list, so it is absent from output and ranges, and
    // output can be shorter than input.
    if (!base) continue;
    qvCacheDeformTrack t;
    t.node = input[static_cast<std::size_t>(e)];
    t.entry = e;
    t.base = positionsOf(*base);
    tracks.push_back(std::move(t));
  }

  // 3: frames a, a + x, ... before b. The end frame itself is not sampled.
  std::vector<float> frames;
  // A zero, negative or NaN step, or an end that is not finite, gives no frames: K is 0, nothing
  // deforms and bytes stays empty. With a 0, b 10 and x 4 the frames are 0, 4 and 8.
  if (x > 0.0f && std::isfinite(a) && std::isfinite(b))
    for (float t = a; t < b; t += x) {
      if (!frames.empty() && t == frames.back()) break;  // a step lost to rounding would never end
      frames.push_back(t);
    }
  const int K = static_cast<int>(frames.size());
  for (int s = 0; s < K; ++s) {
    const TimeValue tick = recordFrameToTicks(frames[static_cast<std::size_t>(s)]);
    for (qvCacheDeformTrack& t : tracks) {
      std::unique_ptr<Mesh> m = meshAt(t.node, clampTickToRange(tick, t.entry, inRanges));
      // Every sample of an entry holds its base's vertex count; a sample
      // that cannot be had repeats the one before.
      if (m && m->getNumVerts() == static_cast<int>(t.base.size()))
        t.samples.push_back(std::move(m->verts));
      else
        t.samples.push_back(t.samples.empty() ? t.base : t.samples.back());
      t.sampleNumbers.push_back(s);
    }
    // Both numbers are whole frames counted from a, not sample indices: with a 10, b 20 and x 4
    // the callback gets 0, 4 and 8, each out of 10.
    if (progress) progress(user, static_cast<int>(frames[static_cast<std::size_t>(s)] - a), static_cast<int>(b - a));
  }

  // 4: an entry deforms when any sample leaves its base.
  int D = 0;
  // One vertex that differs from the base in one sample is enough. This has to run before the
  // positions are moved out of the tracks below.
  for (qvCacheDeformTrack& t : tracks) {
    for (const auto& sample : t.samples)
      if (sample != t.base) t.deforming = true;
    D += t.deforming ? 1 : 0;
  }

  // 5: deforming, other sampled, set aside; the ranges follow.
  ranges = qvCacheRecordRanges{};
  std::vector<qvCacheDeformTrack*> deforming;
  // Two passes keep the input order within each group: a still A, a deforming B and a one-tick C
  // come out as B, A, C. The pointers collected in deforming stay valid because tracks no longer
  // grows.
  for (bool pass : {true, false})
    for (qvCacheDeformTrack& t : tracks)
      if (t.deforming == pass) {
        output.push_back(t.node);
        const auto [first, last] = rangeOf(t.entry);
        ranges.add(first, last);
        if (pass) deforming.push_back(&t);
      }
  for (int e : setAside) {
    output.push_back(input[static_cast<std::size_t>(e)]);
    const auto [first, last] = rangeOf(e);
    ranges.add(first, last);
  }

  // 6 to 9: one record per frame, straight runs dropped, then the bytes.
  std::vector<qvCacheDeformSample> samples(static_cast<std::size_t>(K));
  for (int s = 0; s < K; ++s) {
    qvCacheDeformSample& out = samples[static_cast<std::size_t>(s)];
    out.number = s;
    // The tracks' positions are not needed after: the first moves over.
    for (qvCacheDeformTrack* t : deforming) {
      // The entries' vertices are joined in the same order as counts, so an element's run starts
      // at the sum of the counts before it. Entries of 8 and 4 vertices give 12 positions, the
      // second run starting at index 8.
      auto& p = t->samples[static_cast<std::size_t>(s)];
      if (out.positions.empty())
        out.positions = std::move(p);
      else
        out.positions.insert(out.positions.end(), p.begin(), p.end());
    }
  }
  // When frames exist but nothing deforms, the records hold no positions and every interior one
  // counts as straight. The section then has tables but no points: five frames leave samples 0 and
  // 4, which take 16 + 4 * 2 = 24 bytes.
  dropLinearSamples(samples);
  std::vector<int> counts;
  for (const qvCacheDeformTrack* t : deforming) counts.push_back(static_cast<int>(t->base.size()));
  bytes = buildDeformationSection(counts, samples);
  return D;
}

// Compares the step into each interior sample with the step out of it, using the immediate
// neighbours whether or not they are kept; this relies on evenly spaced samples. For a coordinate
// going 0, 1, 2, 3, 5, samples 1 and 2 are dropped, while sample 3 has steps 1 and 2 and stays.
void dropLinearSamples(std::vector<qvCacheDeformSample>& samples) {
  const std::size_t K = samples.size();
  if (K < 3) return;
  for (std::size_t s = 1; s + 1 < K; ++s) {
    const auto& prev = samples[s - 1].positions;
    const auto& cur = samples[s].positions;
    const auto& next = samples[s + 1].positions;
    const std::size_t n = std::min({prev.size(), cur.size(), next.size()});
    bool straight = true;
    for (std::size_t k = 0; k < n && straight; ++k) {
      const Point3 d1 = cur[k] - prev[k];
      const Point3 d2 = next[k] - cur[k];
      // A NaN difference fails these comparisons, so such a sample is kept.
      straight = std::fabs(d1.x - d2.x) <= 1e-8f && std::fabs(d1.y - d2.y) <= 1e-8f && std::fabs(d1.z - d2.z) <= 1e-8f;
    }
    if (straight) samples[s].keep = false;
  }
}

// K counts the dropped samples too, because the sample numbers refer to the full row. The first
// and last samples have to be kept and the counts have to sum to the points of one sample, or
// readHeader rejects the section. Elements of 8 and 4 vertices with 3 kept samples take 16 + 4 *
// (2 + 3) + 3 * 12 * 12 = 468 bytes.
std::vector<std::uint8_t> buildDeformationSection(const std::vector<int>& vertexCounts,
                                                  const std::vector<qvCacheDeformSample>& samples) {
  std::vector<std::uint8_t> out;
  if (samples.empty()) return out;
  std::vector<const qvCacheDeformSample*> kept;
  std::size_t pointBytes = 0;
  for (const auto& s : samples)
    if (s.keep) {
      kept.push_back(&s);
      pointBytes += 12 * s.positions.size();
    }
  out.reserve(16 + 4 * (vertexCounts.size() + kept.size()) + pointBytes);
  putI32(out, static_cast<std::int32_t>(samples.size()));
  putI32(out, static_cast<std::int32_t>(kept.size()));
  putI32(out, static_cast<std::int32_t>(samples.front().positions.size()));
  putI32(out, static_cast<std::int32_t>(vertexCounts.size()));
  for (int c : vertexCounts) putI32(out, c);
  for (const auto* s : kept) putI32(out, s->number);
  // The blocks are most of the section: on a little-endian host they are
  // the positions' own bytes.
  for (const auto* s : kept) {
    if constexpr (std::endian::native == std::endian::little) {
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(s->positions.data());
      out.insert(out.end(), bytes, bytes + 12 * s->positions.size());
    } else {
      for (const Point3& p : s->positions) {
        std::uint8_t b[12];
        storeF32(b, p.x);
        storeF32(b + 4, p.y);
        storeF32(b + 8, p.z);
        out.insert(out.end(), b, b + 12);
      }
    }
  }
  return out;
}

// The file has to be version 2 with zero offsets when this is called, because the undo path writes
// exactly those values back.
bool appendDeformationSection(const std::vector<std::uint8_t>& bytes, const MSTR& fileName) {
  if (bytes.empty()) return true;
  std::FILE* f = openCacheStream(fileName, "r+b");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  // A failed seek leaves E at -1, which blocks both the writes and the undo, as there is no known
  // length to cut back to.
  const long E = ok ? std::ftell(f) : -1;
  ok = ok && E >= kCacheHeaderBlockSize && static_cast<std::int64_t>(E) + static_cast<std::int64_t>(bytes.size()) <= kCacheMaxFileSize;
  // The section goes in first: until the header says version 3, a reader
  // sees the version-2 file that was written.
  ok = ok && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
  std::uint8_t offsets[8];
  storeI32(offsets, static_cast<std::int32_t>(E));
  storeI32(offsets + 4, static_cast<std::int32_t>(E));
  const std::uint8_t version = 3;
  // The flush hands the offsets over before the version byte that makes them count is written.
  ok = ok && std::fseek(f, hdr::kDeformOffset, SEEK_SET) == 0 && std::fwrite(offsets, 1, 8, f) == 8 &&
       std::fflush(f) == 0 && std::fseek(f, hdr::kVersion, SEEK_SET) == 0 && std::fwrite(&version, 1, 1, f) == 1;
  // fclose stands first so that the stream is closed after a failure too. Its result matters
  // because buffered bytes may be written only then.
  ok = std::fclose(f) == 0 && ok;
  if (!ok && E >= kCacheHeaderBlockSize) {
    // Back to the version-2 file: its offsets at 46 and 50 were zero.
    if (std::FILE* g = openCacheStream(fileName, "r+b")) {
      const std::uint8_t zeros[8] = {};
      const std::uint8_t two = 2;
      if (std::fseek(g, hdr::kVersion, SEEK_SET) == 0) std::fwrite(&two, 1, 1, g);
      if (std::fseek(g, hdr::kDeformOffset, SEEK_SET) == 0) std::fwrite(zeros, 1, 8, g);
      std::fclose(g);
    }
    std::error_code ec;
    // The cut comes after the stream is closed, and the error_code overload keeps a failure here
    // from throwing.
    std::filesystem::resize_file(std::filesystem::path(fileName.ToUTF8().str()), static_cast<std::uintmax_t>(E), ec);
  }
  return ok;
}

// The numbers have to ascend. Once x is known, p is the last kept sample at or below it and q the
// first at or above it: with numbers 0, 4, 10 and x 6, p is 1, q is 2 and w is (6 - 4) / (10 - 4),
// about 0.33.
qvCacheBrackets findSampleBrackets(int K, const std::vector<int>& numbers, int S, float position) {
  qvCacheBrackets b;
  if (numbers.empty()) return b;
  double t = S > 1 ? static_cast<double>(position) / (S - 1) : 0.0;
  // The negated test catches NaN as well as positions outside the animation; they all fall back to
  // the start.
  if (!(t >= 0.0 && t <= 1.0)) t = 0.0;
  double x = K * t;
  // A position on a sample is that sample, not a hair past it.
  if (std::fabs(x - std::round(x)) < 1e-6 * std::max(1.0, std::fabs(x))) x = std::round(x);
  const double lo = std::floor(x), hi = std::ceil(x);
  const int last = static_cast<int>(numbers.size()) - 1;
  b.p = 0;
  for (int j = 0; j <= last; ++j)
    if (numbers[static_cast<std::size_t>(j)] <= lo) b.p = j;
  b.q = last;
  for (int j = 0; j <= last; ++j)
    if (numbers[static_cast<std::size_t>(j)] >= hi) {
      b.q = j;
      break;
    }
  const int np = numbers[static_cast<std::size_t>(b.p)], nq = numbers[static_cast<std::size_t>(b.q)];
  // When p and q are the same kept sample, w is 0 and the division by zero is avoided.
  b.w = np != nq ? static_cast<float>((x - np) / (nq - np)) : 0.0f;
  return b;
}

// ------------------------------------------------------------------ reader

void qvCacheDeformReader::clear() {
  headerRead_ = loaded_ = false;
  error_ = kCacheOk;
  K_ = K2_ = P_ = D_ = S_ = 0;
  offset_ = 0;
  counts_.clear();
  firstVertex_.clear();
  numbers_.clear();
  store_.clear();
}

// With D 2, K2 3 and P 12, block 1 starts 16 + 8 + 12 + 144 = 180 bytes after the section's
// offset. The casts make the products 64-bit.
std::int64_t qvCacheDeformReader::blockOffset(int kept) const {
  return offset_ + 16 + 4 * static_cast<std::int64_t>(D_) + 4 * static_cast<std::int64_t>(K2_) +
         static_cast<std::int64_t>(kept) * P_ * 12;
}

// Checks the tables in locals and fills the members only at the end, so a failure leaves the
// cleared state. setElementVertexCounts has to be called earlier for its counts to take part.
bool qvCacheDeformReader::readHeader(const MSTR& fileName) {
  std::vector<int> expected = std::move(elementCounts_);
  clear();
  elementCounts_ = std::move(expected);
  // Set before the file is opened, so readVertices does not retry a missing or rejected section on
  // every call until clear() resets it.
  headerRead_ = true;
  std::FILE* f = openCacheStream(fileName, "rb");
  if (!f) return false;
  auto done = [f](bool ok) {
    std::fclose(f);
    return ok;
  };
  std::uint8_t h[kCacheHeaderBlockSize];
  if (!readAt(f, 0, h, sizeof h) || std::fseek(f, 0, SEEK_END) != 0) return done(false);
  const std::int64_t fileSize = std::ftell(f);
  if (h[hdr::kVersion] != 3 || !isValidCacheHeader(h)) return done(false);
  const std::int64_t offset = loadI32(h + hdr::kDeformOffset2);
  const std::int64_t N = loadI32(h + hdr::kNodeCount);
  const std::int64_t S = loadI32(h + hdr::kSampleCount);
  const std::int64_t animEnd = loadI32(h + hdr::kAnimBlock) + S * loadI32(h + hdr::kBytesPerSample);
  if (offset < animEnd || offset + 16 > fileSize) return done(false);
  std::uint8_t c[16];
  if (!readAt(f, offset, c, 16)) return done(false);
  const std::int64_t K = loadI32(c), K2 = loadI32(c + 4), P = loadI32(c + 8), D = loadI32(c + 12);
  const std::int64_t left = fileSize - offset - 16;
  // The table sizes are held against the bytes left before any vector is sized from them.
  if (K < 1 || K2 < 1 || K2 > K || P < 0 || D < 0 || D > N || 4 * (D + K2) > left) return done(false);
  if (12 * P * K2 > left - 4 * (D + K2)) return done(false);
  std::vector<std::uint8_t> tables(static_cast<std::size_t>(4 * (D + K2)));
  if (!readAt(f, offset + 16, tables.data(), tables.size())) return done(false);
  std::vector<int> counts(static_cast<std::size_t>(D)), numbers(static_cast<std::size_t>(K2)), first(static_cast<std::size_t>(D));
  std::int64_t sum = 0;
  for (std::int64_t i = 0; i < D; ++i) {
    const int n = loadI32(&tables[static_cast<std::size_t>(4 * i)]);
    if (n < 0) return done(false);
    // The deforming elements are the file's first ones, vertex for vertex.
    if (!elementCounts_.empty() && (i >= static_cast<std::int64_t>(elementCounts_.size()) || elementCounts_[static_cast<std::size_t>(i)] != n))
      return done(false);
    first[static_cast<std::size_t>(i)] = static_cast<int>(sum);
    counts[static_cast<std::size_t>(i)] = n;
    sum += n;
  }
  // Counts 8 and 4 give first vertices 0 and 8 and a sum of 12. Equality with P keeps each
  // element's run inside a block.
  if (sum != P) return done(false);
  for (std::int64_t j = 0; j < K2; ++j) {
    const int n = loadI32(&tables[static_cast<std::size_t>(4 * (D + j))]);
    if (n < 0 || n >= K || (j > 0 && n <= numbers[static_cast<std::size_t>(j - 1)])) return done(false);
    numbers[static_cast<std::size_t>(j)] = n;
  }
  if (numbers.front() != 0 || numbers.back() != K - 1) return done(false);
  K_ = static_cast<int>(K);
  K2_ = static_cast<int>(K2);
  P_ = static_cast<int>(P);
  D_ = static_cast<int>(D);
  S_ = static_cast<int>(S);
  offset_ = offset;
  counts_ = std::move(counts);
  firstVertex_ = std::move(first);
  numbers_ = std::move(numbers);
  loaded_ = true;
  return done(true);
}

bool qvCacheDeformReader::readBlock(std::FILE* f, int kept, std::vector<float>& out) {
  out.resize(static_cast<std::size_t>(3 * P_));
  std::vector<std::uint8_t> raw(out.size() * 4);
  if (!readAt(f, blockOffset(kept), raw.data(), raw.size())) {
    error_ = kCacheReadPastEOF;
    return false;
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = loadF32(&raw[4 * i]);
  // No recording gives a position that is not finite: the file is damaged.
  if (!std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); })) {
    error_ = kCacheInvalidFile;
    return false;
  }
  return true;
}

// store_ is keyed by kept index, not by sample number. A block enters it only after readBlock
// accepted it.
bool qvCacheDeformReader::loadSample(std::FILE* f, int kept) {
  if (kept < 0 || kept >= K2_) return false;
  if (store_.count(kept)) return true;
  std::vector<float> block;
  if (!readBlock(f, kept, block)) return false;
  store_.emplace(kept, std::move(block));
  return true;
}

// Writes only element i's run, as each element can have its own samples and weight. With w 0.25,
// values 2 and 6 blend to 2 * 0.75 + 6 * 0.25 = 3.
void qvCacheDeformReader::interpolate(const std::vector<float>& pa, const std::vector<float>& pb, float w, int i,
                                      std::vector<float>& out) const {
  // out holds 3 x P floats; element i's run starts at its first vertex.
  const std::size_t from = 3 * static_cast<std::size_t>(firstVertex_[static_cast<std::size_t>(i)]);
  const std::size_t n = 3 * static_cast<std::size_t>(counts_[static_cast<std::size_t>(i)]);
  const float* a = pa.data() + from;
  const float* b = pb.data() + from;
  float* o = out.data() + from;
  const float v = 1.0f - w;
  for (std::size_t k = 0; k < n; ++k) o[k] = a[k] * v + b[k] * w;
}

void qvCacheDeformReader::interpolateFromStore(const std::vector<qvCacheBrackets>& brackets, std::vector<float>& out) const {
  for (int i = 0; i < D_; ++i) {
    const qvCacheBrackets& b = brackets[static_cast<std::size_t>(i)];
    // at() throws when a sample is absent, so both brackets of every element have to be loaded
    // before this call.
    interpolate(store_.at(b.p), store_.at(b.q), b.w, i, out);
  }
}

// The load types differ in what stays in store_: kStream adds samples when they are first needed,
// kPreLoad loads all kept ones on the first call, and kPerSample empties the store and reads two
// blocks per element each time.
std::vector<float> qvCacheDeformReader::readVertices(const MSTR& fileName, const std::vector<float>& positions,
                                                     int loadType) {
  std::vector<float> out;
  error_ = kCacheOk;
  if (!headerRead_) readHeader(fileName);
  // error_ is still kCacheOk here, so a file without a usable section gives an empty result that
  // does not count as a failure.
  if (!loaded_ || K2_ < 1 || loadType < kStream || loadType > kPreLoad) return out;
  std::vector<qvCacheBrackets> brackets(static_cast<std::size_t>(D_));
  for (int i = 0; i < D_; ++i) {
    const float pos = i < static_cast<int>(positions.size()) ? positions[static_cast<std::size_t>(i)] : 0.0f;
    brackets[static_cast<std::size_t>(i)] = findSampleBrackets(K_, numbers_, S_, pos);
  }
  out.resize(static_cast<std::size_t>(3 * P_));
  // The keys are kept indices below K2, so K2 entries mean that every sample is held.
  bool haveAll = static_cast<int>(store_.size()) == K2_;
  if (loadType == kStream && !haveAll) {
    // The file is opened only when a sample this call needs is not held yet.
    haveAll = std::all_of(brackets.begin(), brackets.end(),
                          [this](const qvCacheBrackets& b) { return store_.count(b.p) && store_.count(b.q); });
  }
  std::FILE* f = nullptr;
  if (loadType == kPerSample || !haveAll) {
    f = openCacheStream(fileName, "rb");
    if (!f) {
      error_ = kCacheFileNotFound;
      out.clear();
      return out;
    }
  }
  bool ok = true;
  if (loadType == kPerSample) {
    store_.clear();
    std::vector<float> pa, pb;
    for (int i = 0; i < D_ && ok; ++i) {
      const qvCacheBrackets& b = brackets[static_cast<std::size_t>(i)];
      ok = readBlock(f, b.p, pa) && readBlock(f, b.q, pb);
      if (ok) interpolate(pa, pb, b.w, i, out);
    }
  } else {
    if (!haveAll) {
      if (loadType == kStream)
        for (int i = 0; i < D_ && ok; ++i)
          ok = loadSample(f, brackets[static_cast<std::size_t>(i)].p) && loadSample(f, brackets[static_cast<std::size_t>(i)].q);
      else
        for (int j = 0; j < K2_ && ok; ++j) ok = loadSample(f, j);
    }
    if (ok) interpolateFromStore(brackets, out);
  }
  if (f) std::fclose(f);
  // A section cut short after its header was read, or holding positions
  // that are not finite, gives nothing and says why.
  if (!ok) {
    // Samples read earlier go as well, so the next call reads the file afresh.
    out.clear();
    store_.clear();
  }
  return out;
}

}  // namespace QuarvexTools
