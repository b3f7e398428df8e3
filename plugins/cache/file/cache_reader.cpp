/*
 * Loads a cache file and answers playback queries from it. open() checks the header against the
 * file size, parses the node block into nodeMeshes_ and builds the joined and per-element meshes
 * from that; samples are read later, on demand or in one preload. For playback,
 * computeElementSamples turns a time into sample numbers and a weight, loadSamplesForElements
 * fetches those samples and elementTransform blends their records. info_, header_ and the
 * loadedSamples bits are shared by these steps. A read error goes through failRead, which unloads
 * the cache, so pointers into info_ must not be used after a failed read.
 */
#include "file/cache_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>

#include "host/decomp.h"
#include "host/quat.h"

namespace QuarvexTools {

namespace {

// Box faces: corners added to the vertex offset, smoothing group.
constexpr int kBoxFaces[12][4] = {{0, 2, 3, 2},  {3, 1, 0, 2},  {4, 5, 7, 4},  {7, 6, 4, 4},
                                  {0, 1, 5, 8},  {5, 4, 0, 8},  {1, 3, 7, 16}, {7, 5, 1, 16},
                                  {3, 2, 6, 32}, {6, 7, 3, 32}, {2, 0, 4, 64}, {4, 6, 2, 64}};
constexpr DWORD kBoxFaceFlags = 0x43;

// Reads the node block from memory; every count is checked against what is
// left before anything is allocated for it.
class Cursor {
 public:
  Cursor(const std::uint8_t* p, std::size_t n) : p_(p), left_(n) {}
  std::size_t left() const { return left_; }
  // All or nothing: when fewer than n bytes are left, out and the position stay as they were. The
  // other readers are built on this, so a failed i32 or f32 leaves its target unchanged.
  bool bytes(void* out, std::size_t n) {
    if (n > left_) return false;
    // An empty vector may hand over a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(out, p_, n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool i32(std::int32_t& v) {
    std::uint8_t b[4];
    if (!bytes(b, 4)) return false;
    v = loadI32(b);
    return true;
  }
  bool f32(float& v) {
    std::uint8_t b[4];
    if (!bytes(b, 4)) return false;
    v = loadF32(b);
    return true;
  }
  // Stops at the first coordinate that does not fit, so after a failure p may be partly filled and
  // the position may have moved.
  bool point(Point3& p) { return f32(p.x) && f32(p.y) && f32(p.z); }
  // n items of size bytes each still fit.
  bool fits(std::int64_t n, std::int64_t size) const { return n >= 0 && n * size <= static_cast<std::int64_t>(left_); }

 private:
  // Not owned: the buffer must outlive the cursor, as the block in readNodes does.
  const std::uint8_t* p_;
  std::size_t left_;
};

}  // namespace

void clearMesh(Mesh& mesh) {
  // An already empty mesh is left untouched, which also skips invalidating its topology cache.
  if (mesh.getNumVerts() == 0 && mesh.getNumFaces() == 0) return;
  mesh.FreeAll();
  mesh.setNumVerts(0);
  mesh.setNumFaces(0);
  mesh.ClearSpecifiedNormals();
  mesh.InvalidateTopologyCache();
}

// Writes the 8 corners from vertex v on and the 12 triangles from face f on. The mesh must already
// be sized for them, since nothing is allocated here; buildBaseMeshes uses the offsets to pack
// many boxes into one mesh.
void fillBoxMesh(const Box3& box, Mesh& mesh, int v, int f, MtlID matId) {
  // The bits of k choose the corner: bit 0 takes the maximum x, bit 1 the maximum y, bit 2 the
  // maximum z. Corner 5 (binary 101) is therefore maximum x, minimum y, maximum z, and kBoxFaces
  // relies on this numbering.
  for (int k = 0; k < 8; ++k)
    mesh.verts[static_cast<std::size_t>(v + k)] =
        Point3((k & 1) ? box.pmax.x : box.pmin.x, (k & 2) ? box.pmax.y : box.pmin.y, (k & 4) ? box.pmax.z : box.pmin.z);
  for (int i = 0; i < 12; ++i) {
    Face& face = mesh.faces[static_cast<std::size_t>(f + i)];
    // With v = 8, the first row {0, 2, 3} becomes the triangle 8, 10, 11.
    face.setVerts(static_cast<DWORD>(v + kBoxFaces[i][0]), static_cast<DWORD>(v + kBoxFaces[i][1]),
                  static_cast<DWORD>(v + kBoxFaces[i][2]));
    face.flags = kBoxFaceFlags;
    face.setMatID(matId);
    face.setSmGroup(static_cast<DWORD>(kBoxFaces[i][3]));
  }
}

qvCacheReader::qvCacheReader(const MSTR& fileName) : qvCacheBase(fileName) { open(); }

qvCacheReader::~qvCacheReader() {
  reset();
  delete materialLib_;
  closeFile();
}

// Returns to the unloaded state but leaves error_, the material library, the deformation data and
// the open file alone. failRead depends on error_ surviving this call.
void qvCacheReader::reset() {
  start_ = end_ = TIME_NegInfinity;
  step_ = 0;
  version_ = 0;
  header_.reset();
  baseMesh_.reset();
  boxMesh_.reset();
  info_.reset();
  nodeMeshes_.clear();
}

// Records the code and unloads the cache, not just the item being read. It returns false so that
// callers can write return failRead(...); after it info_ and header_ are null and the getters
// report zero.
bool qvCacheReader::failRead(int code) {
  error_ = code;
  reset();
  return false;
}

bool qvCacheReader::isLoaded() const { return info_ && header_ && version_ >= 1; }

void qvCacheReader::open() {
  deform_.clear();
  reset();
  closeFile();
  error_ = kCacheOk;
  // The size measured now is what every check holds the file against.
  std::error_code ec;
  const auto size = std::filesystem::file_size(std::filesystem::path(fileName_.ToUTF8().str()), ec);
  // If the size cannot be measured it becomes 0, and readHeader then rejects the file because the
  // animation offset lies beyond it. Larger sizes are capped at the format's 32-bit limit.
  fileSize_ = ec ? 0 : static_cast<int>(std::min<std::uintmax_t>(size, 0x7fffffff));
  if (!openFile()) return;
  if (readHeader() && readNodes()) {
    try {
      if (!buildBaseMeshes()) {
        error_ = kCacheException;
        reset();
      }
    } catch (const std::exception&) {
      error_ = kCacheException;
      reset();
    }
    // A library from an earlier open is owned here and goes before its replacement is made.
    delete materialLib_;
    materialLib_ = new MtlBaseLib;
    MSTR lib = fileName_;
    if (lib.Length() >= 3) {
      // Swaps the last three characters for the companion library's extension: scene.qvc looks for
      // scene.mat. A missing companion leaves the library empty and is not an error.
      lib.Resize(lib.Length() - 3);
      lib += L"mat";
      if (std::filesystem::exists(std::filesystem::path(lib.ToUTF8().str()), ec)) LoadMaterialLibrary(lib, *materialLib_);
    }
    // info_ is null here if building the base meshes failed, because reset() dropped it.
    if (info_) {
      for (int i = 0; i < static_cast<int>(info_->elements.size()); ++i) {
        qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(i)];
        e.elementBoxMesh = std::make_unique<Mesh>();
        e.elementBoxMesh->setNumVerts(8);
        e.elementBoxMesh->setNumFaces(12);
        fillBoxMesh(e.box, *e.elementBoxMesh, 0, 0, 0);
        e.elementMesh = std::make_unique<Mesh>();
        // Reads the raw records in nodeMeshes_, so this loop has to run before releaseNodeMeshes
        // below.
        buildElementMesh(i, *e.elementMesh);
      }
      // The deformation reader gets the vertex counts in element order, the same order in which
      // the base mesh joins the elements.
      std::vector<int> counts;
      for (const auto& e : info_->elements) counts.push_back(e->vertexCount);
      deform_.setElementVertexCounts(std::move(counts));
    }
  }
  releaseNodeMeshes();
  if (!keepFileOpen) closeFile();
}

// Accepts the header only when its fields agree with each other and with the measured file size.
// The members are filled after the last check, so a rejected file leaves the reader unloaded.
bool qvCacheReader::readHeader() {
  reset();
  error_ = kCacheOk;
  if (!seek(0, SEEK_SET, kCacheInvalidFile)) return false;
  // 54 bytes are read whatever the version. Versions 1 and 2 use only the first 46, but their node
  // block starts at 256, so the extra bytes exist in a valid file.
  auto h = std::make_unique<std::array<std::uint8_t, kCacheHeaderCopy>>();
  const std::size_t got = std::fread(h->data(), 1, h->size(), file_);
  if (got != h->size()) return failRead(std::feof(file_) ? kCacheReadPastEOF : kCacheIOError);
  const std::uint8_t* b = h->data();
  if (!isValidCacheHeader(b)) return failRead(kCacheInvalidFile);
  // What the format implies besides its ten rules.
  const std::int64_t N = loadI32(b + hdr::kNodeCount), S = loadI32(b + hdr::kSampleCount);
  const std::int64_t bps = loadI32(b + hdr::kBytesPerSample), anim = loadI32(b + hdr::kAnimBlock);
  const std::int64_t start = loadI32(b + hdr::kStart), end = loadI32(b + hdr::kEnd), step = loadI32(b + hdr::kStep);
  // Example: 2 nodes need 98 bytes per sample, and a range of 0 to 1600 by 160 needs S = 11, so
  // 1078 bytes must follow the animation offset. Together with bytes per sample > 0 this also
  // means a loaded file has at least one node, and the range rule gives it at least one sample.
  // The sums are 64-bit so that large fields cannot wrap past the size test.
  if (bps != N * kCacheRecordSize || S != cacheSampleCount(start, end, step) || anim > fileSize_ ||
      anim + S * bps > fileSize_)
    return failRead(kCacheInvalidFile);
  // In version 3 the deformation data must start at or after the end of the samples and within the
  // file.
  if (b[hdr::kVersion] == 3) {
    const std::int64_t deform = loadI32(b + hdr::kDeformOffset2);
    if (deform < anim + S * bps || deform > fileSize_) return failRead(kCacheInvalidFile);
  }
  header_ = std::move(h);
  version_ = b[hdr::kVersion];
  start_ = static_cast<TimeValue>(start);
  end_ = static_cast<TimeValue>(end);
  step_ = static_cast<int>(step);
  return true;
}

// Parses the node block in three passes that follow the file order: the node records with their
// counts, then vertices and faces per node, then map channels. Results are collected in locals and
// moved into the members at the end, so a failure halfway leaves no partly filled info_.
bool qvCacheReader::readNodes() {
  error_ = kCacheOk;
  if (!seek(kCacheNodeBlockOffset, SEEK_SET, kCacheIOError)) return failRead(error_);
  const int N = headerI32(hdr::kNodeCount), S = headerI32(hdr::kSampleCount);
  // Greater than zero, because the header rules demand an animation offset above 256.
  const std::int64_t blockSize = headerI32(hdr::kAnimBlock) - kCacheNodeBlockOffset;
  // The whole node block at once: its size is within the file's.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(blockSize));
  if (std::fread(block.data(), 1, block.size(), file_) != block.size())
    return failRead(std::feof(file_) ? kCacheReadPastEOF : kCacheIOError);
  Cursor in(block.data(), block.size());

  auto info = std::make_unique<qvCacheInfo>();
  info->loadedSamples.SetSize(S);
  info->hiddenChanged.SetSize(N);
  info->deletedChanged.SetSize(N);
  info->materialChanged.SetSize(N);
  // Every record takes at least 45 bytes.
  if (!in.fits(N, 44)) return failRead(kCacheInvalidFile);
  std::vector<std::unique_ptr<qvCacheNodeMesh>> meshes;
  const int faceSize = cacheFaceRecordSize(version_);
  for (int n = 0; n < N; ++n) {
    auto mesh = std::make_unique<qvCacheNodeMesh>();
    auto node = std::make_unique<qvCacheNodeInfo>();
    std::int32_t L = 0, V = 0, F = 0, C = 0;
    // The name is stored as a length and its bytes. fits also refuses a negative length, which
    // would otherwise turn into a huge allocation.
    if (!in.i32(L) || !in.fits(L, 1)) return failRead(kCacheInvalidFile);
    std::string name(static_cast<std::size_t>(L), '\0');
    in.bytes(name.data(), name.size());
    // Goes through c_str(), so a zero byte inside the stored name ends it there.
    node->name = WStr::FromCStr(name.c_str());
    if (!in.point(node->box.pmin) || !in.point(node->box.pmax) || !in.i32(V) || !in.i32(F) || !in.i32(C))
      return failRead(kCacheInvalidFile);
    if (!in.fits(V, 12) || !in.fits(F, faceSize) || !in.fits(C, 8)) return failRead(kCacheInvalidFile);
    for (std::int32_t c = 0; c < C; ++c) {
      std::int32_t ch = 0, count = 0;
      // Channels must come in strictly rising order within a node, which rules out duplicates:
      // after channel 2, another 2 or a 1 rejects the file.
      if (!in.i32(ch) || !in.i32(count) || ch < 0 || ch >= MAX_MESHMAPS || ch <= mesh->highestChannel ||
          !in.fits(count, 12))
        return failRead(kCacheInvalidFile);
      mesh->channels[ch] = count;
      // -99 marks that no channel has been seen yet. As channels rise, the first one is the node's
      // lowest and the latest its highest.
      if (mesh->lowestChannel == -99) mesh->lowestChannel = ch;
      mesh->highestChannel = ch;
      if (info->lowestChannel == -99 || ch < info->lowestChannel) info->lowestChannel = ch;
      info->highestChannel = std::max(info->highestChannel, ch);
      int& total = info->channelTotals[ch];
      // The totals size the joined base mesh through int counts, so the sum is tested in 64 bits
      // before it is stored.
      if (static_cast<std::int64_t>(total) + count > 0x7fffffff) return failRead(kCacheInvalidFile);
      total += count;
    }
    std::uint8_t normals = 0;
    // Version 1 has no such byte; normals then stays 0 and the node counts as having no specified
    // normals.
    if (version_ >= 2 && (!in.bytes(&normals, 1) || normals > 1)) return failRead(kCacheInvalidFile);
    node->hasSpecifiedNormals = normals == 1;
    if (normals == 1) info->hasSpecifiedNormals = 1;
    node->vertexCount = V;
    node->faceCount = F;
    if (static_cast<std::int64_t>(info->totalVerts) + V > 0x7fffffff ||
        static_cast<std::int64_t>(info->totalFaces) + F > 0x7fffffff)
      return failRead(kCacheInvalidFile);
    info->totalVerts += V;
    info->totalFaces += F;
    meshes.push_back(std::move(mesh));
    info->elements.push_back(std::move(node));
  }
  // The geometry starts only after the last node record, so the counts of the first loop have to
  // be complete before this one runs.
  for (int n = 0; n < N; ++n) {
    qvCacheNodeMesh& m = *meshes[static_cast<std::size_t>(n)];
    qvCacheNodeInfo& node = *info->elements[static_cast<std::size_t>(n)];
    if (!in.fits(node.vertexCount, 12) || !in.fits(node.faceCount, faceSize)) return failRead(kCacheInvalidFile);
    m.verts.resize(static_cast<std::size_t>(node.vertexCount));
    for (Point3& p : m.verts) in.point(p);
    m.faces.resize(static_cast<std::size_t>(node.faceCount));
    node.faceMatIDs.reserve(m.faces.size());
    for (qvCacheNodeMesh::FaceRecord& f : m.faces) {
      std::uint8_t b[2];
      in.bytes(b, 2);
      // A face record is 2 bytes of material ID, 4 of smoothing group, 1 of edge flags, 1 of
      // selection, 12 of vertex indices and then floats: 3 of them make 32 bytes in version 1, 9
      // make 56 otherwise. The reads must keep this order and add up to faceSize.
      f.matId = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
      in.i32(f.smGroup);
      in.bytes(&f.edges, 1);
      in.bytes(&f.selected, 1);
      for (std::int32_t& v : f.v) {
        in.i32(v);
        // The mesh builders use these indices without testing them again, so a value outside the
        // node's own vertices ends the load here.
        if (v < 0 || v >= node.vertexCount) return failRead(kCacheInvalidFile);
      }
      for (int k = 0; k < (version_ == 1 ? 3 : 9); ++k) in.f32(f.normals[k]);
      node.faceMatIDs.push_back(f.matId);
    }
  }
  // Map data is grouped by channel first and by node second, so the loops cannot be swapped. A
  // node without the channel has no bytes in that group and is skipped.
  for (const auto& [ch, total] : info->channelTotals) {
    for (int n = 0; n < N; ++n) {
      qvCacheNodeMesh& m = *meshes[static_cast<std::size_t>(n)];
      const auto it = m.channels.find(ch);
      if (it == m.channels.end()) continue;
      // The record stores no map face count: a node has as many map faces as faces, in the same
      // order.
      const int count = it->second, F = info->elements[static_cast<std::size_t>(n)]->faceCount;
      if (!in.fits(count, 12) || !in.fits(F, 12)) return failRead(kCacheInvalidFile);
      std::vector<Point3>& verts = m.mapVerts[ch];
      verts.resize(static_cast<std::size_t>(count));
      for (Point3& p : verts) in.point(p);
      std::vector<TVFace>& faces = m.mapFaces[ch];
      faces.resize(static_cast<std::size_t>(F));
      for (TVFace& f : faces)
        for (DWORD& t : f.t) {
          std::int32_t v = 0;
          in.i32(v);
          if (v < 0 || v >= count) return failRead(kCacheInvalidFile);
          t = static_cast<DWORD>(v);
        }
    }
  }
  info_ = std::move(info);
  nodeMeshes_ = std::move(meshes);
  return true;
}

// Turns one node's raw records into a standalone mesh with indices local to that node. It needs
// nodeMeshes_ and so works only during open(), before the records are released.
void qvCacheReader::buildElementMesh(int element, Mesh& out) const {
  const qvCacheNodeMesh& m = *nodeMeshes_[static_cast<std::size_t>(element)];
  const qvCacheNodeInfo& node = *info_->elements[static_cast<std::size_t>(element)];
  out.FreeAll();
  out.setNumVerts(node.vertexCount);
  out.setNumFaces(node.faceCount);
  // Maps are sized by the highest channel number, not by how many there are: channels 0 and 2 need
  // three maps.
  if (m.highestChannel >= 0) out.setNumMaps(m.highestChannel + 1);
  for (const auto& [ch, count] : m.channels) {
    out.setMapSupport(ch, true);
    out.setNumMapVerts(ch, count);
    out.setNumMapFaces(ch, node.faceCount);
  }
  std::copy(m.verts.begin(), m.verts.end(), out.verts.begin());
  for (int f = 0; f < node.faceCount; ++f) {
    const qvCacheNodeMesh::FaceRecord& r = m.faces[static_cast<std::size_t>(f)];
    Face& face = out.faces[static_cast<std::size_t>(f)];
    face.setVerts(static_cast<DWORD>(r.v[0]), static_cast<DWORD>(r.v[1]), static_cast<DWORD>(r.v[2]));
    face.setMatID(r.matId);
    face.setSmGroup(static_cast<DWORD>(r.smGroup));
    // Bits 0, 1 and 2 are the three edges: a value of 5 shows the first and third edge and hides
    // the second.
    face.setEdgeVisFlags(r.edges & 1, (r.edges >> 1) & 1, (r.edges >> 2) & 1);
    out.faceSel.Set(f, r.selected == 1);
  }
  for (const auto& [ch, verts] : m.mapVerts) {
    std::copy(verts.begin(), verts.end(), out.Map(ch).tv.begin());
    std::copy(m.mapFaces.at(ch).begin(), m.mapFaces.at(ch).end(), out.Map(ch).tf.begin());
  }
  // Normals are stored per face corner, three floats each, so corner c starts at float 3 * c.
  // Marking them explicit keeps them from being recomputed from the smoothing groups.
  if (node.hasSpecifiedNormals && version_ >= 2) {
    out.SpecifyNormals();
    MeshNormalSpec* spec = out.GetSpecifiedNormals();
    spec->SetParent(&out);
    spec->SetNumFaces(node.faceCount);
    for (int f = 0; f < node.faceCount; ++f)
      for (int c = 0; c < 3; ++c) {
        const float* n = m.faces[static_cast<std::size_t>(f)].normals + 3 * c;
        spec->SetNormal(f, c, Point3(n[0], n[1], n[2]));
      }
    spec->SetAllExplicit(true);
  }
}

// Builds two meshes covering all elements: one box per element, and the element meshes joined in
// order. Consumers can find an element by adding up the counts before it; in the box mesh element
// i starts at vertex 8 * i and face 12 * i.
bool qvCacheReader::buildBaseMeshes() {
  if (!info_ || nodeMeshes_.size() != info_->elements.size()) return true;
  const int N = static_cast<int>(info_->elements.size());
  auto box = std::make_unique<Mesh>();
  box->setNumVerts(8 * N);
  box->setNumFaces(12 * N);
  for (int i = 0; i < N; ++i) {
    const qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(i)];
    // The whole box takes the material ID of the element's first face, or 0 if it has no faces.
    fillBoxMesh(e.box, *box, 8 * i, 12 * i, e.faceMatIDs.empty() ? 0 : e.faceMatIDs.front());
  }
  // The base mesh is every element's mesh joined in order; each element's
  // map faces stay in line with its own faces.
  auto base = std::make_unique<Mesh>();
  base->setNumVerts(info_->totalVerts);
  base->setNumFaces(info_->totalFaces);
  if (info_->highestChannel >= 0) base->setNumMaps(info_->highestChannel + 1);
  for (const auto& [ch, total] : info_->channelTotals) {
    base->setMapSupport(ch, true);
    base->setNumMapVerts(ch, total);
    // Each channel gets a map face for every face of the joined mesh, also for elements that lack
    // the channel. Otherwise face fo + f and map face fo + f would not belong together.
    base->setNumMapFaces(ch, info_->totalFaces);
  }
  const bool normals = info_->hasSpecifiedNormals && version_ >= 2;
  if (normals) {
    base->SpecifyNormals();
    base->GetSpecifiedNormals()->SetParent(base.get());
    base->GetSpecifiedNormals()->SetNumFaces(info_->totalFaces);
  }
  // The running start of the next element's map vertices, kept per channel because elements differ
  // in which channels they have and in how many map vertices each holds. A channel seen for the
  // first time starts at 0.
  std::map<int, int> mapOffset;
  int vo = 0, fo = 0;
  for (int i = 0; i < N; ++i) {
    const qvCacheNodeMesh& m = *nodeMeshes_[static_cast<std::size_t>(i)];
    const qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(i)];
    std::copy(m.verts.begin(), m.verts.end(), base->verts.begin() + vo);
    for (int f = 0; f < e.faceCount; ++f) {
      const qvCacheNodeMesh::FaceRecord& r = m.faces[static_cast<std::size_t>(f)];
      Face& face = base->faces[static_cast<std::size_t>(fo + f)];
      // Local indices are shifted by the vertices already placed: after an element of 8 vertices,
      // index 3 of the next one becomes 11.
      face.setVerts(static_cast<DWORD>(vo + r.v[0]), static_cast<DWORD>(vo + r.v[1]), static_cast<DWORD>(vo + r.v[2]));
      face.setMatID(r.matId);
      face.setSmGroup(static_cast<DWORD>(r.smGroup));
      face.setEdgeVisFlags(r.edges & 1, (r.edges >> 1) & 1, (r.edges >> 2) & 1);
      if (r.selected == 1) base->faceSel.Set(fo + f);
      if (normals && e.hasSpecifiedNormals)
        for (int c = 0; c < 3; ++c)
          base->GetSpecifiedNormals()->SetNormal(fo + f, c, Point3(r.normals[3 * c], r.normals[3 * c + 1], r.normals[3 * c + 2]));
    }
    for (const auto& [ch, verts] : m.mapVerts) {
      int& off = mapOffset[ch];
      MeshMap& map = base->Map(ch);
      std::copy(verts.begin(), verts.end(), map.tv.begin() + off);
      const std::vector<TVFace>& faces = m.mapFaces.at(ch);
      for (int f = 0; f < e.faceCount; ++f)
        for (int c = 0; c < 3; ++c)
          map.tf[static_cast<std::size_t>(fo + f)].t[c] = faces[static_cast<std::size_t>(f)].t[c] + static_cast<DWORD>(off);
      // Advanced only once this element's faces are shifted, since they need the start of its own
      // range.
      off += static_cast<int>(verts.size());
    }
    vo += e.vertexCount;
    fo += e.faceCount;
  }
  // The explicit flags are set before CheckNormals so that it already sees the stored normals as
  // fixed.
  if (normals) {
    MeshNormalSpec* spec = base->GetSpecifiedNormals();
    for (int n = 0; n < spec->GetNumNormals(); ++n) spec->SetNormalExplicit(n, true);
    spec->CheckNormals();
  }
  // Handed over last, so an exception while building leaves neither member set to a half-filled
  // mesh.
  baseMesh_ = std::move(base);
  boxMesh_ = std::move(box);
  return true;
}

// ------------------------------------------------------------------ samples

void qvCacheSampleStore::clear() {
  singles_.clear();
  block_.reset();
  blockCount_ = blockStride_ = 0;
}

// Gives the place to read sample s into: its slot in the preload block if one of the same record
// size exists, else a buffer of its own. The memory is not initialised, so the caller must fill it
// before the sample is marked as loaded.
std::uint8_t* qvCacheSampleStore::slot(int s, std::size_t bytesPerSample) {
  if (block_ && static_cast<std::size_t>(s) < blockCount_ && bytesPerSample == blockStride_)
    return block_.get() + static_cast<std::size_t>(s) * blockStride_;
  auto& buffer = singles_[s];
  if (!buffer) buffer = std::make_unique_for_overwrite<std::uint8_t[]>(bytesPerSample);
  return buffer.get();
}

std::uint8_t* qvCacheSampleStore::allocateBlock(std::size_t count, std::size_t bytesPerSample) {
  // A block of the same shape is kept, and with it the samples it already holds. A different shape
  // replaces it and discards its contents.
  if (!block_ || blockCount_ != count || blockStride_ != bytesPerSample) {
    block_ = std::make_unique_for_overwrite<std::uint8_t[]>(count * bytesPerSample);
    blockCount_ = count;
    blockStride_ = bytesPerSample;
  }
  return block_.get();
}

const std::uint8_t* qvCacheSampleStore::find(int s) const {
  // A sample's own buffer wins: a block slot is valid only once the sample
  // was moved in.
  if (const auto it = singles_.find(s); it != singles_.end()) return it->second.get();
  // Says only that the slot exists, not that it was filled. sampleRecords therefore consults the
  // loadedSamples bits before calling this.
  if (block_ && s >= 0 && static_cast<std::size_t>(s) < blockCount_) return block_.get() + static_cast<std::size_t>(s) * blockStride_;
  return nullptr;
}

// Rows are three floats each: for element 2 the record starts at byte 98 and its fourth row, the
// translation, at byte 134. The last byte of the 49 is not part of the matrix.
Matrix3 sampleRecordTransform(const std::uint8_t* records, int element) {
  const std::uint8_t* r = records + static_cast<std::size_t>(element) * kCacheRecordSize;
  Matrix3 tm;
  for (int row = 0; row < 4; ++row)
    tm.SetRow(row, Point3(loadF32(r + 12 * row), loadF32(r + 12 * row + 4), loadF32(r + 12 * row + 8)));
  return tm;
}

bool qvCacheReader::checkSampleRecords(const std::uint8_t* records) const {
  // A transform that is not finite cannot come from a recording: the file
  // is damaged.
  // Four words side by side, one accumulator for the whole sample: a
  // preload tests every record of the file.
  using Words = std::int32_t __attribute__((vector_size(16)));
  constexpr std::int32_t kExponent = 0x7f800000;
  // A float is infinite or NaN exactly when all its exponent bits are set. 1.0f is 0x3f800000 and
  // does not match the mask; infinity is 0x7f800000 and does.
  const Words exponent = {kExponent, kExponent, kExponent, kExponent};
  Words bad = {0, 0, 0, 0};
  const int N = getNumNodes();
  for (int n = 0; n < N; ++n) {
    const std::uint8_t* r = records + static_cast<std::size_t>(n) * kCacheRecordSize;
    Words a, b, c;
    // Three loads of 16 bytes cover the 12 floats, bytes 0 to 47. They are copied with memcpy
    // because 49-byte records leave the floats unaligned.
    std::memcpy(&a, r, sizeof a);
    std::memcpy(&b, r + 16, sizeof b);
    std::memcpy(&c, r + 32, sizeof c);
    bad |= ((a & exponent) == exponent) | ((b & exponent) == exponent) | ((c & exponent) == exponent);
  }
  return (bad[0] | bad[1] | bad[2] | bad[3]) == 0;
}

// The checked way to a sample's bytes: null if the number is out of range or the sample is not
// loaded. The pointer stays valid until the samples are unloaded or the cache is reset.
const std::uint8_t* qvCacheReader::sampleRecords(int s) const {
  if (!info_ || s < 0 || s >= info_->loadedSamples.GetSize() || !info_->loadedSamples[s]) return nullptr;
  return info_->samples.find(s);
}

// Makes one sample resident and does nothing if it already is. Any failure, even an index out of
// range, unloads the whole cache, so callers that may be given a bad index test it first. batch
// keeps the file open after the last missing sample.
bool qvCacheReader::readSample(int index, bool batch) {
  if (!isLoaded()) return failRead(kCacheNoFile);
  const int S = getNumSamples(), bps = headerI32(hdr::kBytesPerSample);
  if (index < 0 || index >= S) return failRead(kCacheReadPastEOF);
  if (info_->loadedSamples[index]) return true;
  error_ = kCacheOk;
  if (!openFile()) return failRead(kCacheFileNotFound);
  // In 64 bits, as index * bps can exceed an int. With the animation block at 1000 and 98 bytes
  // per sample, sample 3 starts at 1294.
  const std::int64_t at = static_cast<std::int64_t>(headerI32(hdr::kAnimBlock)) + static_cast<std::int64_t>(index) * bps;
  if (!seek(at, SEEK_SET, kCacheIOError)) return failRead(error_);
  std::uint8_t* records = info_->samples.slot(index, static_cast<std::size_t>(bps));
  if (std::fread(records, 1, static_cast<std::size_t>(bps), file_) != static_cast<std::size_t>(bps))
    return failRead(std::feof(file_) ? kCacheReadPastEOF : kCacheIOError);
  if (!checkSampleRecords(records)) return failRead(kCacheInvalidFile);
  // Set only after the read and the finite check, because this bit is what makes the sample
  // visible to sampleRecords.
  info_->loadedSamples.Set(index);
  // With every sample in memory the file is no longer needed, even if it was to be kept open.
  if (!batch && keepFileOpen && allSamplesLoaded()) closeFile();
  return true;
}

bool qvCacheReader::readSampleAndClose(int index) {
  const bool ok = readSample(index, false);
  if (!keepFileOpen) closeFile();
  return ok;
}

bool qvCacheReader::allSamplesLoaded() const {
  return isLoaded() && info_->loadedSamples.NumberSet() == getNumSamples();
}

// Reads the whole animation block and returns true at once if there is nothing left to read. False
// means either a read error, which has unloaded the cache, or a cancel, which leaves it loaded and
// error_ clear.
bool qvCacheReader::preloadAllSamples() {
  if (!isLoaded() || getNumSamples() <= 0 || allSamplesLoaded()) return true;
  error_ = kCacheOk;
  const int S = getNumSamples();
  const std::int64_t bps = headerI32(hdr::kBytesPerSample);
  const auto progress32 = [](std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, 0x7fffffff)); };
  if (!openFile()) return failRead(kCacheFileNotFound);
  // The animation block lies inside the file (checked at open), so the
  // block is never larger than the file.
  std::uint8_t* block = info_->samples.allocateBlock(static_cast<std::size_t>(S), static_cast<std::size_t>(bps));
  // Whole samples about a megabyte at a time; progress is still told per
  // sample, and a cancel keeps exactly the samples reported so far.
  const int chunk = static_cast<int>(std::max<std::int64_t>(1, (std::int64_t{1} << 20) / std::max<std::int64_t>(bps, 1)));
  for (int s = 0; s < S; s += chunk) {
    const int n = std::min(chunk, S - s);
    std::uint8_t* at = block + static_cast<std::size_t>(s) * static_cast<std::size_t>(bps);
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(bps);
    if (!seek(headerI32(hdr::kAnimBlock) + s * bps, SEEK_SET, kCacheIOError)) return failRead(error_);
    if (std::fread(at, 1, bytes, file_) != bytes) return failRead(std::feof(file_) ? kCacheReadPastEOF : kCacheIOError);
    // The whole chunk is tested before any of its samples is adopted.
    for (int k = 0; k < n; ++k)
      if (!checkSampleRecords(at + static_cast<std::size_t>(k) * static_cast<std::size_t>(bps))) return failRead(kCacheInvalidFile);
    for (int k = 0; k < n; ++k) {
      info_->samples.adopt(s + k);
      info_->loadedSamples.Set(s + k);
      // The sample is marked before it is reported, so the one whose report is answered with a
      // cancel is kept. Later samples of the chunk are in the block but stay unmarked.
      if (!reportProgress(progress32((s + k + 1) * bps), progress32(S * bps))) return false;
    }
  }
  return true;
}

void qvCacheReader::unloadSamples() {
  if (!info_) return;
  // Buffers and bits have to go together: a bit left set would let sampleRecords vouch for a
  // sample that is gone.
  info_->samples.clear();
  info_->loadedSamples.ClearAll();
}

// ------------------------------------------------------------------ resolution

void qvCacheReader::computeElementSamples(int element, qvCachePlayback& playback) const {
  if (element < 0 || element >= playback.count()) return;
  qvCacheElementState& st = playback.elements[static_cast<std::size_t>(element)];
  const int L = getNumSamples() - 1;
  const float step = static_cast<float>(std::max(step_, 1));
  const int B = playback.ortBefore, A = playback.ortAfter;
  const bool R = playback.reverse;
  // Under reverse playback the low end of the cache is where playing finishes, so the two flags
  // trade places.
  auto markStart = [&] { (R ? st.afterEnd : st.beforeStart) = true; };
  auto markEnd = [&] { (R ? st.beforeStart : st.afterEnd) = true; };
  auto periodic = [](int type) { return type == kOrtLoop || type == kOrtPingPong; };

  st.shown = true;
  st.beforeStart = st.afterEnd = false;
  st.sampleB = 0;
  // Time 400 with a step of 160 is position 2.5: sample 2 and weight 0.5 towards sample 3.
  const float p = st.time / step;
  // Cache times far outside the file clamp before they become sample numbers.
  const float pc = std::isfinite(p) ? std::clamp(p, -1.0e8f, 1.0e8f) : 0.0f;
  int a = static_cast<int>(pc);
  float blend = std::fabs(pc - static_cast<float>(a));
  const bool negative = pc < 0.0f;
  int sampleA = a;
  int T = A;

  // Truncation turns -0.25 into 0, so a < 0 alone would miss the last step before the start; the
  // periodic rules need the sign as well.
  if (a < 0 || (negative && periodic(B))) {
    markStart();
    if (B == kOrtHold) {
      sampleA = 0;
      blend = 0.0f;
    } else if (B == kOrtLoop && L > 0) {
      // Position -0.25 with L = 10: a goes from 0 to -1 and then to 9, and the weight flips from
      // 0.25 to 0.75, giving 9.75, which is -0.25 plus one period.
      if (negative) a -= 1;
      if (a <= 0) a += ((-a) / L + 1) * L;  // add L until a > 0, in one step
      sampleA = a;
      blend = 1.0f - blend;
      T = B;
    } else if (B == kOrtPingPong && L > 0) {
      // Mirrors around sample 0: -3.25 becomes 3.25, with the weight unchanged.
      sampleA = std::abs(a);
      T = B;
    } else if (periodic(B)) {
      // One sample: no period to run through.
      sampleA = 0;
      blend = 0.0f;
      T = B;
    } else {
      st.shown = false;
      sampleA = 0;
      blend = 0.0f;
    }
  }
  a = sampleA;
  // Periodic rules also enter at a == L, because a fraction beyond the last sample must already
  // wrap or turn back.
  if (a > L || (periodic(T) && a == L)) {
    markEnd();
    if (T == kOrtHold) {
      sampleA = L;
      blend = 0.0f;
    } else if (periodic(T) && L <= 0) {
      sampleA = 0;
      blend = 0.0f;
    } else if (T == kOrtLoop) {
      // Exactly on L the last sample itself is shown. With L = 10, position 10.5 becomes 0.5, and
      // 23.25 becomes 3.25.
      if (!(a == L && blend == 0.0f)) sampleA = a % L;
    } else if (T == kOrtPingPong) {
      // g numbers the pass through the range; odd passes run backwards. For L = 10 and position
      // 12.25, g = 1 and a2 = 20 - 12 = 8; as the fraction now runs downwards, the pair becomes 7
      // and 8 with weight 0.75, that is 7.75.
      const int g = a / L;
      const int a2 = (g % 2 == 1) ? (g + 1) * L - a : a - g * L;
      sampleA = a2;
      if (blend > 0.0f && g % 2 == 1) {
        sampleA = a2 - 1;
        blend = 1.0f - blend;
      }
    } else {
      st.shown = false;
      sampleA = std::max(L, 0);
      blend = 0.0f;
    }
  }
  if (blend > 0.0f) {
    // Covers positions between -1 and 0, which truncated to sample 0 and so passed the first block
    // untouched. There is no sample below 0 to blend with: hide switches the element off, hold
    // stays on sample 0.
    if (negative && sampleA == 0 && (B == kOrtHide || B == kOrtHold)) {
      if (B == kOrtHide) {
        st.shown = false;
        blend = 0.0f;
        markStart();
      } else {
        st.sampleB = 0;
        blend = 0.0f;
      }
    } else {
      st.sampleB = sampleA + 1;
      if (st.sampleB > L) {
        markEnd();
        // A fraction past the last sample, such as 10.5 with L = 10, has no second sample, so hold
        // stays on L.
        if (T == kOrtHold) {
          st.sampleB = L;
          blend = 0.0f;
        } else if (T == kOrtLoop) {
          st.sampleB = 0;
          blend = 0.0f;
        } else if (T == kOrtPingPong && sampleA > 0) {
          st.sampleB = sampleA;
          sampleA -= 1;
          blend = 1.0f - blend;
        } else if (T == kOrtPingPong) {
          st.sampleB = sampleA;
          blend = 0.0f;
        } else {
          st.shown = false;
          blend = 0.0f;
        }
      }
    }
  } else {
    // Landing exactly on the sample where playback finishes already counts as finished under the
    // hide rule: sample L when running forwards, sample 0 in reverse.
    if (R && sampleA == 0 && B == kOrtHide) {
      st.shown = false;
      st.afterEnd = true;
    } else if (!R && sampleA == L && A == kOrtHide) {
      st.shown = false;
      st.afterEnd = true;
    }
  }
  // Both numbers are kept within 0..L even for a hidden element, because loadSamplesForElements
  // indexes loadedSamples with them unchecked.
  st.sampleA = std::clamp(sampleA, 0, std::max(L, 0));
  st.sampleB = std::clamp(st.sampleB, 0, std::max(L, 0));
  st.blend = blend;
  st.useSampleB = st.shown && playback.interpolate && blend > 0.0f;
}

// Updates the playback state of one element, or of all if element is negative, and then reads the
// samples that state needs. After it returns true, elementTransform finds its records for these
// elements. A playback sized for another node count is reset first.
bool qvCacheReader::loadSamplesForElements(qvCachePlayback& playback, int element) {
  if (!isLoaded()) return failRead(kCacheNoFile);
  const int N = getNumNodes();
  if (element >= N) return false;
  if (playback.count() != N) playback.resetElements(N);
  // Only the samples not held yet are collected: at playback nearly every
  // frame needs none.
  std::vector<int> wanted;
  for (int i = element < 0 ? 0 : element; i < (element < 0 ? N : element + 1); ++i) {
    computeElementSamples(i, playback);
    const qvCacheElementState& st = playback.elements[static_cast<std::size_t>(i)];
    if (!info_->loadedSamples[st.sampleA]) wanted.push_back(st.sampleA);
    // The second sample is fetched only when it takes part in blending.
    if (st.useSampleB && !info_->loadedSamples[st.sampleB]) wanted.push_back(st.sampleB);
  }
  // Elements often share samples, so duplicates are dropped; sorting also makes the reads run
  // forwards through the file.
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  for (int s : wanted) {
    // Must return at once: the failed read has dropped info_, and the remaining numbers refer to
    // nothing.
    if (!readSample(s, false)) return false;
    if (!keepFileOpen) closeFile();
  }
  return true;
}

// Blends two transforms by their parts, as mixing matrix entries directly would shear and shrink a
// rotation. Translation, stretch and the sign factor are mixed linearly, the rotation and the
// stretch axes by Slerp. With w = 0.25, translations of 0 and 10 along an axis give 2.5.
Matrix3 qvCacheReader::interpolateTransforms(const Matrix3& a, const Matrix3& b, float w) {
  AffineParts pa, pb;
  decomp_affine(a, &pa);
  decomp_affine(b, &pb);
  const Point3 t = pa.t * (1.0f - w) + pb.t * w;
  Quat qb = pb.q;
  // q and -q are the same rotation; choosing the nearer one makes Slerp take the short way round.
  // The stretch axes below need the same.
  qb.MakeClosest(pa.q);
  const Quat q = Slerp(pa.q, qb, w);
  Quat ub = pb.u;
  ub.MakeClosest(pa.u);
  const Quat u = Slerp(pa.u, ub, w);
  const Point3 k = pa.k * (1.0f - w) + pb.k * w;
  const float f = pa.f * (1.0f - w) + pb.f * w;
  Matrix3 um;
  u.MakeMatrix(um);
  Matrix3 qm;
  q.MakeMatrix(qm);
  // Points multiply from the left, so the parts apply in reading order: stretch along the axes
  // given by u, then rotation, sign factor and finally translation. Changing the order would
  // rotate or scale the translation too.
  return Inverse(um) * ScaleMatrix(k) * um * qm * ScaleMatrix(Point3(f, f, f)) * TransMatrix(t);
}

// Works on samples already in memory and returns false if one is absent; it does not read the
// file. loadSamplesForElements must have run for this state.
bool qvCacheReader::elementTransform(int element, const qvCacheElementState& st, Matrix3& out) const {
  const std::uint8_t* a = sampleRecords(st.sampleA);
  if (!a) return false;
  out = sampleRecordTransform(a, element);
  if (st.useSampleB) {
    const std::uint8_t* b = sampleRecords(st.sampleB);
    if (!b) return false;
    out = interpolateTransforms(out, sampleRecordTransform(b, element), st.blend);
  }
  return true;
}

bool qvCacheReader::getElementTransforms(std::vector<Matrix3>& transforms, std::vector<bool>& visibility,
                                         qvCachePlayback& playback) {
  transforms.clear();
  visibility.clear();
  error_ = kCacheOk;
  if (!isLoaded()) return failRead(kCacheNoFile);
  if (!loadSamplesForElements(playback, -1)) return false;
  for (int i = 0; i < getNumNodes(); ++i) {
    const qvCacheElementState& st = playback.elements[static_cast<std::size_t>(i)];
    Matrix3 tm;
    elementTransform(i, st, tm);
    transforms.push_back(tm);
    const std::uint8_t* records = sampleRecords(st.sampleA);
    // Visibility is a yes or no taken from sample A alone; it is not blended.
    visibility.push_back(records && sampleRecordVisible(records, i));
  }
  return true;
}

// Uses the states as the last loadSamplesForElements left them and neither recomputes nor loads
// anything. Elements whose samples are absent keep the default matrix.
void qvCacheReader::getElementBaseTransforms(std::vector<Matrix3>& transforms, const qvCachePlayback& playback) const {
  const int N = isLoaded() ? getNumNodes() : 0;
  transforms.assign(static_cast<std::size_t>(N), Matrix3());
  for (int i = 0; i < N && i < playback.count(); ++i)
    elementTransform(i, playback.elements[static_cast<std::size_t>(i)], transforms[static_cast<std::size_t>(i)]);
}

bool qvCacheReader::getSampleTransforms(std::vector<Matrix3>& transforms, int sample) {
  transforms.clear();
  error_ = kCacheOk;
  if (!isLoaded()) return failRead(kCacheNoFile);
  if (!allSamplesLoaded()) {
    // The range is tested before reading, because readSample would answer a bad number by
    // unloading the cache.
    if (getNumSamples() < 1 || sample < 0 || sample >= getNumSamples()) return false;
    if (!readSampleAndClose(sample)) return false;
  } else if (sample < 0 || sample >= getNumSamples()) {
    return false;
  }
  const std::uint8_t* records = sampleRecords(sample);
  if (!records) return false;
  for (int i = 0; i < getNumNodes(); ++i) transforms.push_back(sampleRecordTransform(records, i));
  return true;
}

bool qvCacheReader::buildElementBox(Mesh& mesh, int element, qvCachePlayback& playback) {
  error_ = kCacheOk;
  if (!isLoaded()) return failRead(kCacheNoFile);
  // A bad element number is refused without disturbing the loaded cache.
  if (element < 0 || element >= getNumNodes()) return false;
  if (!loadSamplesForElements(playback, element)) return false;
  const qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(element)];
  if (!e.elementBoxMesh) return false;
  mesh.FreeAll();
  mesh.setNumVerts(8);
  mesh.setNumFaces(12);
  fillBoxMesh(e.box, mesh, 0, 0, 0);
  Matrix3 tm;
  elementTransform(element, playback.elements[static_cast<std::size_t>(element)], tm);
  // Replaces the untransformed corners written by fillBoxMesh; the faces it wrote stay valid,
  // since the corner order is the same.
  for (int k = 0; k < 8; ++k) mesh.verts[static_cast<std::size_t>(k)] = e.elementBoxMesh->verts[static_cast<std::size_t>(k)] * tm;
  return true;
}

// ------------------------------------------------------------------ element data

void qvCacheReader::getElementMeshes(std::vector<std::unique_ptr<Mesh>>& meshes, const qvCachePlayback& playback) const {
  if (!isLoaded()) return;
  const int N = getNumNodes();
  // Only an empty vector is filled. One that already has entries keeps its length, and elements
  // beyond it are passed over.
  if (meshes.empty())
    for (int i = 0; i < N; ++i) meshes.push_back(std::make_unique<Mesh>());
  for (int i = 0; i < N && i < static_cast<int>(meshes.size()); ++i) {
    const qvCacheNodeInfo& e = *info_->elements[static_cast<std::size_t>(i)];
    const Mesh* from = playback.boxMode ? e.elementBoxMesh.get() : e.elementMesh.get();
    Mesh& to = *meshes[static_cast<std::size_t>(i)];
    // Copies only if the vertex or face count differs, which spares the copy on repeated calls.
    // Positions are not compared, so a mesh with matching counts keeps what it holds.
    if (from && (to.getNumVerts() != from->getNumVerts() || to.getNumFaces() != from->getNumFaces())) to = *from;
  }
}

bool qvCacheReader::getElementNames(std::vector<WStr>& names) const {
  if (!isLoaded()) return false;
  names.clear();
  for (const auto& e : info_->elements) names.push_back(e->name);
  return true;
}

// The keys of found are element numbers, so equal names stay separate entries. If nothing is
// loaded, found is left as it was.
bool qvCacheReader::findElementsByName(const WStr& pattern, std::map<int, WStr>& found) const {
  if (!isLoaded()) return false;
  found.clear();
  for (int i = 0; i < getNumNodes(); ++i)
    if (MatchPattern(info_->elements[static_cast<std::size_t>(i)]->name, pattern, true))
      found[i] = info_->elements[static_cast<std::size_t>(i)]->name;
  return true;
}

// ------------------------------------------------------------------ getters

int qvCacheReader::getNumNodes() const { return isLoaded() ? headerI32(hdr::kNodeCount) : 0; }
int qvCacheReader::getNumSamples() const { return isLoaded() ? std::max(headerI32(hdr::kSampleCount), 0) : 0; }
int qvCacheReader::getFrameRate() const { return isLoaded() ? headerI32(hdr::kFrameRate) : 0; }
bool qvCacheReader::hasVisibility() const { return isLoaded() && (*header_)[hdr::kHasVisibility] != 0; }
bool qvCacheReader::hasSpecifiedNormals() const { return isLoaded() && info_->hasSpecifiedNormals != 0; }

int qvCacheReader::getNumFrames() const {
  const int S = getNumSamples();
  if (S <= 0) return 0;
  // Time is counted in 4800 ticks per second, so 30 frames per second give 160 ticks per frame. A
  // rate above 4800 divides to 0 and is caught on the next line.
  const int ticksPerFrame = 4800 / std::max(getFrameRate(), 1);
  if (ticksPerFrame <= 0) return 0;
  // Rounds to the nearest frame: a step of 80 ticks with 11 samples at 160 ticks per frame is 5.5,
  // giving 6.
  return static_cast<int>(std::floor(static_cast<float>(step_) / static_cast<float>(ticksPerFrame) * static_cast<float>(S) + 0.5f));
}

int qvCacheReader::getMeshSize() const {
  return getNumSamples() > 0 ? headerI32(hdr::kAnimBlock) - headerI32(hdr::kNodeBlock) : 0;
}

// Runs to the end of the file, so in version 3 it includes the deformation section.
int qvCacheReader::getAnimationSize() const { return isLoaded() ? fileSize_ - headerI32(hdr::kAnimBlock) : 0; }

void qvCacheReader::getMemoryUsage(int& total, int& loaded) const {
  total = loaded = 0;
  if (!isLoaded()) return;
  const std::int64_t bps = headerI32(hdr::kBytesPerSample);
  std::int64_t t = getNumSamples() * bps, l = info_->loadedSamples.NumberSet() * bps;
  // Version 3 adds the deformation points at 12 bytes each, three floats. Sums are kept in 64 bits
  // and capped only when handed out as int.
  if (version_ == 3 && const_cast<qvCacheDeformReader&>(deform_).loaded()) {
    t += static_cast<std::int64_t>(deform_.K2()) * deform_.P() * 12;
    l += static_cast<std::int64_t>(deform_.storedSamples()) * deform_.P() * 12;
  }
  total = static_cast<int>(std::min<std::int64_t>(t, 0x7fffffff));
  loaded = static_cast<int>(std::min<std::int64_t>(l, 0x7fffffff));
}

// Returns the first entry of the material class, skipping null and other entries. The library
// keeps ownership, so the pointer dies with it.
Mtl* qvCacheReader::getMaterial() const {
  if (!materialLib_) return nullptr;
  for (int i = 0; i < materialLib_->Count(); ++i)
    if ((*materialLib_)[i] && (*materialLib_)[i]->SuperClassID() == MATERIAL_CLASS_ID) return static_cast<Mtl*>((*materialLib_)[i]);
  return nullptr;
}

void qvCacheReader::setMaterialLibrary(MtlBaseLib* lib) {
  // Takes ownership of lib. Setting the library already held must not delete it, or the member
  // would be left dangling.
  if (lib != materialLib_) delete materialLib_;
  materialLib_ = lib;
}

// Gives up ownership without deleting: the caller must already hold the pointer and free it.
void qvCacheReader::detachMaterialLibrary() { materialLib_ = nullptr; }

}  // namespace QuarvexTools
