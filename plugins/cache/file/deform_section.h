#pragma once
// The deformation section that makes a cache file version 3: per kept
// sample, the object-space vertex positions of the elements whose vertices
// move (the first D elements of the file). Layout from the section's offset
// (header fields 46 and 50, the end of the animation block):
//   K i32, K2 i32, P i32, D i32, D vertex counts, K2 sample numbers
//   (ascending, first 0, last K-1), then K2 blocks of P points (3 f32).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "file/cache_base.h"
#include "file/record_ranges.h"
#include "host/mesh.h"

class INode;

namespace QuarvexTools {

// Working records of the deformation pass.
struct qvCacheDeformTrack {
  INode* node = nullptr;
  int entry = 0;  // index in the input table (and its ranges)
  std::vector<std::vector<Point3>> samples;
  std::vector<int> sampleNumbers;
  std::vector<Point3> base;
  bool deforming = false;
};
struct qvCacheDeformSample {
  int number = 0;
  std::vector<Point3> positions;
  bool keep = true;
};

// How the pass takes a node's mesh at a tick; getNodeMeshAtTime by default.
using qvCacheMeshSource = std::unique_ptr<Mesh> (*)(INode* node, TimeValue t);

// Samples every entry's vertices from frame a while t < b in steps of x
// frames, puts the deforming entries first, then the other sampled ones,
// then those with a one-tick range (never sampled); ranges are reordered
// with the table. A later sample whose mesh cannot be taken, or whose
// vertex count differs from the entry's base, repeats its previous
// positions. The progress callback is told after every frame; its answer is
// ignored. Returns D; bytes receives the section (empty without samples).
int sampleDeformation(const std::vector<INode*>& input, std::vector<INode*>& output, qvCacheRecordRanges& ranges,
                      std::vector<std::uint8_t>& bytes, float a, float b, float x,
                      qvCacheProgressCallback progress = nullptr, void* user = nullptr,
                      qvCacheMeshSource meshAt = nullptr);

// Marks interior samples that lie on the straight line of their neighbours
// (every coordinate within 1e-8); the first and last are always kept.
void dropLinearSamples(std::vector<qvCacheDeformSample>& samples);

// The section's bytes for the kept samples; empty when there is no sample.
std::vector<std::uint8_t> buildDeformationSection(const std::vector<int>& vertexCounts,
                                                  const std::vector<qvCacheDeformSample>& samples);

// Appends the section to a written version-2 file: the section first, then
// the version byte 3 and its offset at 46 and 50. No bytes: the file stays
// version 2 (true). False on a stream error or a file that would pass the
// format's limit; the file is then cut back to what the writer wrote.
bool appendDeformationSection(const std::vector<std::uint8_t>& bytes, const MSTR& fileName);

// The kept samples around an element position (in animation samples,
// 0 .. S-1): p and q are kept indices, w the blend from p to q.
struct qvCacheBrackets {
  int p = 0;
  int q = 0;
  float w = 0.0f;
};
qvCacheBrackets findSampleBrackets(int K, const std::vector<int>& sampleNumbers, int S, float position);

// Reads the section of one cache file for playback. Counts, sample numbers
// and blocks are checked against the section's bytes and the file's size;
// a damaged or short section gives no positions.
class qvCacheDeformReader {
 public:
  enum LoadType { kStream = 0, kPerSample = 1, kPreLoad = 2 };

  // Forgets everything (the cache reader's open does this).
  void clear();
  // The vertex counts of the file's elements, for the check that the
  // section's deforming elements are the file's first ones.
  void setElementVertexCounts(std::vector<int> counts) { elementCounts_ = std::move(counts); }

  // Loads K, K2, P, D, the vertex counts and the sample numbers; false
  // (nothing loaded) for versions 1 and 2 and for a damaged section.
  bool readHeader(const MSTR& fileName);
  // 3 floats per vertex of the first D elements at their positions (one per
  // element, in animation samples); empty without deformation. Empty too,
  // with error() set, when the loaded section cannot be read any more
  // (kCacheFileNotFound, kCacheReadPastEOF) or holds a position that is not
  // finite (kCacheInvalidFile).
  std::vector<float> readVertices(const MSTR& fileName, const std::vector<float>& elementPositions, int loadType);
  // The cause of the last readVertices' failure; kCacheOk otherwise.
  int error() const { return error_; }

  bool loaded() const { return loaded_; }
  int K() const { return K_; }
  int K2() const { return K2_; }
  int P() const { return P_; }
  int D() const { return D_; }
  const std::vector<int>& vertexCounts() const { return counts_; }
  const std::vector<int>& sampleNumbers() const { return numbers_; }
  // Kept samples held in memory.
  int storedSamples() const { return static_cast<int>(store_.size()); }

 private:
  bool loadSample(std::FILE* f, int kept);
  bool readBlock(std::FILE* f, int kept, std::vector<float>& out);
  void interpolate(const std::vector<float>& pa, const std::vector<float>& pb, float w, int element,
                   std::vector<float>& out) const;
  void interpolateFromStore(const std::vector<qvCacheBrackets>& brackets, std::vector<float>& out) const;
  std::int64_t blockOffset(int kept) const;

  bool headerRead_ = false;
  bool loaded_ = false;
  int error_ = kCacheOk;
  int K_ = 0, K2_ = 0, P_ = 0, D_ = 0, S_ = 0;
  std::int64_t offset_ = 0;
  std::vector<int> counts_;
  std::vector<int> firstVertex_;
  std::vector<int> numbers_;
  std::vector<int> elementCounts_;
  std::map<int, std::vector<float>> store_;
};

}  // namespace QuarvexTools
