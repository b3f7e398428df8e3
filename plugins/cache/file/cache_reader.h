#pragma once
// The cache reader: opens a cache file, checks its header and node block
// against the file, builds the meshes playback starts from (all elements
// joined, one box per element, each element's own mesh), loads the material
// library beside the file, and then reads samples on demand or all at once,
// resolves every element's sample pair and blend from its cache time and
// assembles the displayed mesh. A file that fails a check, or a read that
// fails later, leaves the reader reset with its error set, never half
// loaded.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "file/cache_base.h"
#include "file/cache_format.h"
#include "file/deform_section.h"
#include "file/playback_state.h"
#include "host/bitarray.h"
#include "host/box3.h"
#include "host/matrix3.h"
#include "host/mesh.h"
#include "host/mtl.h"

namespace QuarvexTools {

struct qvCacheNodeInfo {
  WStr name;
  Box3 box;
  int vertexCount = 0;
  int faceCount = 0;
  bool hasSpecifiedNormals = false;
  std::unique_ptr<Mesh> elementMesh;
  std::unique_ptr<Mesh> elementBoxMesh;
  std::vector<std::uint16_t> faceMatIDs;
};

// The samples held in memory, kept as the file's 49-byte records (12 f32
// of the transform, then the visible byte), element after element. A
// sample read on its own has a buffer keyed by its index, so playback holds
// only the samples it touched and a read costs one allocation; a preload
// reads the whole animation block into one block. Which samples are valid
// is the cache info's loaded bits.
class qvCacheSampleStore {
 public:
  void clear();
  // Room for sample s's records: its place in the block when there is one,
  // else a buffer of its own.
  std::uint8_t* slot(int s, std::size_t bytesPerSample);
  // One block for samples 0 .. count - 1; samples held on their own stay
  // where they are until moved in with adopt.
  std::uint8_t* allocateBlock(std::size_t count, std::size_t bytesPerSample);
  // Sample s now lives in the block; its own buffer goes.
  void adopt(int s) { singles_.erase(s); }
  // The records of sample s; null when it never had a slot.
  const std::uint8_t* find(int s) const;

 private:
  std::unordered_map<int, std::unique_ptr<std::uint8_t[]>> singles_;
  std::unique_ptr<std::uint8_t[]> block_;
  std::size_t blockCount_ = 0;
  std::size_t blockStride_ = 0;
};

// One element's transform and visible byte in a sample's records.
Matrix3 sampleRecordTransform(const std::uint8_t* records, int element);
inline bool sampleRecordVisible(const std::uint8_t* records, int element) {
  return records[static_cast<std::size_t>(element) * kCacheRecordSize + 48] != 0;
}

struct qvCacheInfo {
  int totalVerts = 0;
  int totalFaces = 0;
  std::map<int, int> channelTotals;
  int lowestChannel = -99;
  int highestChannel = -99;
  BitArray loadedSamples;
  qvCacheSampleStore samples;
  std::vector<std::unique_ptr<qvCacheNodeInfo>> elements;
  int hasSpecifiedNormals = 0;
  // Kept by the mesh assembly: which elements changed, and what the
  // deleted elements occupy in the source mesh.
  BitArray hiddenChanged;
  BitArray deletedChanged;
  BitArray materialChanged;
  int deletedFaces = 0;
  int deletedVerts = 0;
};

// Raw data of one element, alive only while the file is opened.
struct qvCacheNodeMesh {
  struct FaceRecord {
    std::uint16_t matId = 0;
    std::int32_t smGroup = 0;
    std::uint8_t edges = 0;
    std::uint8_t selected = 0;
    std::int32_t v[3] = {};
    float normals[9] = {};
  };
  std::map<int, int> channels;
  int lowestChannel = -99;
  int highestChannel = -99;
  std::vector<Point3> verts;
  std::vector<FaceRecord> faces;
  std::map<int, std::vector<Point3>> mapVerts;
  std::map<int, std::vector<TVFace>> mapFaces;
};

// Options the cache object's mesh build passes to the assembly.
struct qvCacheBuildOptions {
  std::vector<float> elementPositions;  // filled by buildMesh: sample A + blend per element
  int loadTypeLocal = qvCacheDeformReader::kStream;
  float scaleUnits = 1.0f;
};

// Empties a mesh that holds anything (no mesh could be built).
void clearMesh(Mesh& mesh);
// The 8 vertices and 12 faces of a box, at vertex offset v and face offset f.
void fillBoxMesh(const Box3& box, Mesh& mesh, int v, int f, MtlID matId);

class qvCacheReader : public qvCacheBase {
 public:
  explicit qvCacheReader(const MSTR& fileName);
  ~qvCacheReader() override;

  // (Re)loads the cache from its file; the outcome is hasError().
  void open();
  // Forgets the loaded cache (the file handle and material library stay).
  void reset();

  bool keepFileOpen = true;

  // Samples.
  bool readSample(int index, bool batch);
  bool readSampleAndClose(int index);
  bool allSamplesLoaded() const;
  bool preloadAllSamples();
  void unloadSamples();

  // Element resolution and transforms.
  void computeElementSamples(int element, qvCachePlayback& playback) const;
  bool loadSamplesForElements(qvCachePlayback& playback, int element = -1);
  static Matrix3 interpolateTransforms(const Matrix3& a, const Matrix3& b, float w);
  bool getElementTransforms(std::vector<Matrix3>& transforms, std::vector<bool>& visibility, qvCachePlayback& playback);
  void getElementBaseTransforms(std::vector<Matrix3>& transforms, const qvCachePlayback& playback) const;
  bool getSampleTransforms(std::vector<Matrix3>& transforms, int sample);
  bool buildElementBox(Mesh& mesh, int element, qvCachePlayback& playback);

  // Element data.
  void getElementMeshes(std::vector<std::unique_ptr<Mesh>>& meshes, const qvCachePlayback& playback) const;
  bool getElementNames(std::vector<WStr>& names) const;
  bool findElementsByName(const WStr& pattern, std::map<int, WStr>& found) const;

  // Playback mesh assembly.
  bool updateElementStates(qvCachePlayback& playback);
  bool buildMesh(Mesh& outMesh, std::vector<Matrix3>& markerTransforms, qvCachePlayback& playback,
                 qvCacheBuildOptions& options, bool forceFull);

  // Getters; 0 or false without a loaded cache.
  bool isLoaded() const;
  int getNumNodes() const;
  int getNumSamples() const;
  int getFrameRate() const;
  bool hasVisibility() const;
  bool hasSpecifiedNormals() const;
  int getNumFrames() const;
  int getMeshSize() const;
  int getAnimationSize() const;
  void getMemoryUsage(int& total, int& loaded) const;
  Mtl* getMaterial() const;
  void setMaterialLibrary(MtlBaseLib* lib);
  void detachMaterialLibrary();

  const qvCacheInfo* info() const { return info_.get(); }
  const Mesh* baseMesh() const { return baseMesh_.get(); }
  const Mesh* boxMesh() const { return boxMesh_.get(); }
  qvCacheDeformReader& deformation() { return deform_; }

 private:
  class SampleLookup;
  bool readHeader();
  bool readNodes();
  bool buildBaseMeshes();
  void buildElementMesh(int element, Mesh& out) const;
  void releaseNodeMeshes() { nodeMeshes_.clear(); }
  bool failRead(int code);
  bool checkSampleRecords(const std::uint8_t* records) const;
  // The records of a loaded sample; null when it is not loaded.
  const std::uint8_t* sampleRecords(int s) const;
  bool elementTransform(int element, const qvCacheElementState& st, Matrix3& out) const;
  std::int32_t headerI32(int offset) const { return loadI32(header_->data() + offset); }

  std::unique_ptr<qvCacheInfo> info_;
  std::unique_ptr<Mesh> baseMesh_;
  std::unique_ptr<Mesh> boxMesh_;
  std::unique_ptr<std::array<std::uint8_t, kCacheHeaderCopy>> header_;
  MtlBaseLib* materialLib_ = nullptr;
  std::vector<std::unique_ptr<qvCacheNodeMesh>> nodeMeshes_;
  qvCacheDeformReader deform_;
};

}  // namespace QuarvexTools
