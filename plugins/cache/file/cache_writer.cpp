/*
 * Records scene nodes as one cache file, working on mesh snapshots that addNode takes and write()
 * later changes in place. write() first merges materials and evens out map channels, because both
 * the size check and the node records measure the snapshots after those steps. It then streams
 * node records, meshes, map channels and animation records in that order, and goes back to the
 * start to fill in the header. Helpers return false after setting error_, and fail() closes the
 * file on the way out.
 */
#include "file/cache_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "file/cache_format.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/object.h"
#include "host/triobj.h"

namespace QuarvexTools {

static_assert(sizeof(Point3) == 12, "map vertices go out as packed floats");

NullView::NullView() {
  worldToView.IdentityMatrix();
  screenW = 640;
  screenH = 480;
}
Point2 NullView::ViewToScreen(Point3 p) { return Point2(p.x, p.y); }

namespace {

// Makes a copy of its own, since getNodeMeshAtTime frees the source mesh right afterwards; a mesh
// without vertices or faces counts as no mesh.
std::unique_ptr<Mesh> copyIfFilled(const Mesh* m) {
  if (!m || m->getNumVerts() < 1 || m->getNumFaces() < 1) return nullptr;
  return std::make_unique<Mesh>(*m);
}

int faceRecordSize(int version) { return cacheFaceRecordSize(version); }

// A normal spec can exist with no faces in it, which counts as having no specified normals.
bool hasNormalFaces(const Mesh& m) {
  const MeshNormalSpec* spec = m.GetSpecifiedNormals();
  return spec && spec->GetNumFaces() > 0;
}

// Supported channels in ascending order, starting at 0. nodeBlockBytes and writeNodeRecord both
// count channels through here, so the computed size and the written records agree.
std::vector<int> meshChannels(const Mesh& m) {
  std::vector<int> out;
  for (int ch = 0; ch < m.getNumMaps(); ++ch)
    if (m.mapSupport(ch)) out.push_back(ch);
  return out;
}

}  // namespace

std::unique_ptr<Mesh> getNodeMeshAtTime(INode* node, TimeValue t) {
  if (!node) return nullptr;
  Object* obj = node->EvalWorldState(t).obj;
  if (!obj) return nullptr;
  const SClass_ID sc = obj->SuperClassID();
  if (sc != GEOMOBJECT_CLASS_ID && sc != SHAPE_CLASS_ID) return nullptr;
  // Geometry objects go by their render mesh. A shape using viewport settings is converted to a
  // triangle mesh, or skipped if it does not display one; any other shape uses its render mesh
  // when renderable and the conversion when not.
  bool byRenderMesh = true;
  if (sc == SHAPE_CLASS_ID) {
    auto* shape = static_cast<ShapeObject*>(obj);
    if (shape->GetUseViewport()) {
      if (!shape->GetDispRenderMesh()) return nullptr;
      byRenderMesh = false;
    } else {
      byRenderMesh = shape->GetRenderable() != FALSE;
    }
  }
  std::unique_ptr<Mesh> copy;
  if (byRenderMesh) {
    NullView view;
    BOOL needDelete = FALSE;
    Mesh* m = static_cast<GeomObject*>(obj)->GetRenderMesh(t, node, view, needDelete);
    copy = copyIfFilled(m);
    // The object says through needDelete whether the caller owns the mesh; without that flag it
    // must be left alone.
    if (m && needDelete) delete m;
  } else if (obj->CanConvertToType(triObjectClassID)) {
    Object* converted = obj->ConvertToType(t, triObjectClassID);
    if (auto* tri = dynamic_cast<TriObject*>(converted)) copy = copyIfFilled(&tri->GetMesh());
    // Conversion may hand back the object itself, which belongs to the scene, so only a separate
    // result is deleted.
    if (converted && converted != obj) converted->DeleteThis();
  }
  if (!copy) return nullptr;
  // Removing vertices changes the counts and can change the extents, so the caches are dropped
  // afterwards; writeNodeRecord later takes the bounding box from this copy.
  copy->DeleteIsoMapVerts();
  copy->DeleteIsoVerts();
  copy->InvalidateGeomCache();
  copy->InvalidateTopologyCache();
  return copy;
}

// Checks each product by division before multiplying, so nothing overflows; an early return leaves
// fits false. With 10 nodes, 101 samples and a 5,000-byte node block, a sample takes 490 bytes,
// the animation 49,490 and the file 256 + 5,000 + 49,490 = 54,746.
qvCacheSizes cacheFileSizes(std::int64_t nodeBlockBytes, std::int64_t nodeCount, std::int64_t sampleCount) {
  qvCacheSizes s;
  s.nodeBlockBytes = nodeBlockBytes;
  if (nodeBlockBytes < 0 || nodeCount < 0 || sampleCount < 0) return s;
  if (nodeCount > kCacheMaxFileSize / kCacheRecordSize) return s;
  const std::int64_t perSample = nodeCount * kCacheRecordSize;
  // The perSample test also avoids dividing by zero when there are no nodes.
  if (perSample > 0 && sampleCount > kCacheMaxFileSize / perSample) return s;
  s.animationBytes = perSample * sampleCount;
  if (nodeBlockBytes > kCacheMaxFileSize) return s;
  s.fileBytes = kCacheHeaderBlockSize + nodeBlockBytes + s.animationBytes;
  s.fits = s.fileBytes <= kCacheMaxFileSize;
  return s;
}

qvCacheWriter::qvCacheWriter(const MSTR& fileName, const Matrix3& objectTM, TimeValue start, TimeValue end, int step,
                             int version)
    : qvCacheBase(fileName, version, start, end, step), objectTM_(objectTM) {}

qvCacheWriter::~qvCacheWriter() = default;

// Keeps the raw node pointer, which write() uses again for name, material, transforms and
// visibility, so the node must outlive the write. The order of adding fixes the node's index in
// the file and in the record ranges; a refused node takes no index.
bool qvCacheWriter::addNode(INode* node, TimeValue t) {
  std::unique_ptr<Mesh> mesh = getNodeMeshAtTime(node, t);
  if (!mesh) return false;
  auto entry = std::make_unique<qvCacheWriterNode>();
  entry->node = node;
  entry->mesh = std::move(mesh);
  nodes_.push_back(std::move(entry));
  return true;
}

// Must match byte for byte what writeNodeRecord, writeMesh and writeChannel produce, so a format
// change has to be made here too. For a 5-byte name and one channel, a version-2 node record is 4
// + 5 + 24 + 12 + 8 + 1 = 54 bytes.
std::int64_t qvCacheWriter::nodeBlockBytes() const {
  std::int64_t bytes = 0;
  const int face = faceRecordSize(version_);
  for (const auto& n : nodes_) {
    const Mesh& m = *n->mesh;
    const std::int64_t nameBytes = WStr(n->node ? n->node->GetName() : L"").ToCStr().Length();
    const std::vector<int> channels = meshChannels(m);
    bytes += 4 + nameBytes + 24 + 12 + 8 * static_cast<std::int64_t>(channels.size()) + (version_ >= 2 ? 1 : 0);
    bytes += 12 * static_cast<std::int64_t>(m.getNumVerts()) + face * static_cast<std::int64_t>(m.getNumFaces());
    for (int ch : channels)
      bytes += 12 * (static_cast<std::int64_t>(m.getNumMapVerts(ch)) + m.getNumFaces());
  }
  return bytes;
}

// The first material found becomes the base and later different ones are combined onto it. The
// offset returned for a node is only stored here; writeMesh adds it to the face IDs. Nodes without
// a material, or with the current one, keep offset 0.
void qvCacheWriter::mergeMaterials() {
  bool created = false;
  for (auto& n : nodes_) {
    Mtl* m = n->node ? n->node->GetMtl() : nullptr;
    if (!m) continue;
    // Done before combining, so that IDs are brought in line with the node's own material before
    // an offset shifts them.
    FitMeshIDsToMaterial(*n->mesh, m);
    if (!material_) {
      material_ = m;
      continue;
    }
    if (m == material_) continue;
    int offset = 0;
    Mtl* combined = CombineMaterials(material_, m, offset);
    // A combination made here and used by nothing else would be lost.
    if (created && !material_->HasDependents()) material_->DeleteThis();
    material_ = combined;
    created = true;
    n->matIdOffset = offset;
  }
  // The name comes from the cache file's name. If nothing was combined, material_ is the node's
  // own material and that is what gets renamed.
  if (!material_) return;
  MSTR name;
  SplitFilename(fileName_, nullptr, &name, nullptr);
  material_->SetName(name.isNull() ? MSTR(L"QV Cache") : name);
}

// The set removes duplicates and sorts, which gives the ascending order in which write() emits the
// channels.
std::vector<int> qvCacheWriter::channelUnion() const {
  std::set<int> u;
  for (const auto& n : nodes_)
    for (int ch : meshChannels(*n->mesh)) u.insert(ch);
  return {u.begin(), u.end()};
}

// A missing channel gets one zero map vertex per mesh vertex, so the mesh's own face indices are
// valid map indices too: a mesh with 8 vertices gets 8 map vertices. Afterwards writeChannel can
// be run for any node with any channel of the union.
void qvCacheWriter::fillMissingChannels(const std::vector<int>& channels) {
  for (auto& n : nodes_) {
    Mesh& m = *n->mesh;
    for (int ch : channels) {
      if (m.mapSupport(ch)) continue;
      // Channel 0 is the vertex-colour channel; the same arrays serve both names.
      m.setMapSupport(ch, true);
      if (ch == 0) {
        m.setNumVertCol(m.getNumVerts());
        m.setNumVCFaces(m.getNumFaces());
      } else {
        m.setNumMapVerts(ch, m.getNumVerts());
        m.setNumMapFaces(ch, m.getNumFaces());
      }
      std::fill(m.Map(ch).tv.begin(), m.Map(ch).tv.end(), Point3(0.0f, 0.0f, 0.0f));
      TVFace* tf = m.mapFaces(ch);
      for (int f = 0; f < m.getNumFaces(); ++f)
        tf[f].setTVerts(m.faces[static_cast<std::size_t>(f)].v[0], m.faces[static_cast<std::size_t>(f)].v[1],
                        m.faces[static_cast<std::size_t>(f)].v[2]);
    }
  }
}

// File output passes through here, so a missing file and a short write get their error codes in
// one place. A zero length succeeds once the file is open, which covers empty names.
bool qvCacheWriter::writeBytes(const void* data, std::size_t n) {
  if (!file_) {
    error_ = kCacheNoFile;
    return false;
  }
  if (n && std::fwrite(data, 1, n, file_) != n) {
    error_ = kCacheIOError;
    return false;
  }
  return true;
}

bool qvCacheWriter::writeI32(std::int32_t v) {
  std::uint8_t b[4];
  storeI32(b, v);
  return writeBytes(b, 4);
}

// Holds the counts needed to find the data that follows, so it must run after fillMissingChannels;
// the name is written as a length and its bytes, without a terminator.
bool qvCacheWriter::writeNodeRecord(const qvCacheWriterNode& n) {
  const Mesh& m = *n.mesh;
  const CStr name = WStr(n.node ? n.node->GetName() : L"").ToCStr();
  if (!writeI32(name.Length()) || !writeBytes(name.data(), static_cast<std::size_t>(name.Length()))) return false;
  const Box3 box = m.getBoundingBox();
  std::uint8_t b[24];
  const float corners[6] = {box.pmin.x, box.pmin.y, box.pmin.z, box.pmax.x, box.pmax.y, box.pmax.z};
  for (int i = 0; i < 6; ++i) storeF32(b + 4 * i, corners[i]);
  if (!writeBytes(b, 24)) return false;
  const std::vector<int> channels = meshChannels(m);
  if (!writeI32(m.getNumVerts()) || !writeI32(m.getNumFaces()) || !writeI32(static_cast<int>(channels.size())))
    return false;
  for (int ch : channels)
    if (!writeI32(ch) || !writeI32(m.getNumMapVerts(ch))) return false;
  // Version 1 has no such byte; nodeBlockBytes adds it under the same condition.
  if (version_ >= 2) {
    const std::uint8_t normals = hasNormalFaces(m) ? 1 : 0;
    if (!writeBytes(&normals, 1)) return false;
  }
  return true;
}

// Writes packed vertices, then face records laid out as material ID at 0, smoothing group at 2,
// edge flags at 6, selection at 7, vertex indices at 8 and nine normal floats from 20.
bool qvCacheWriter::writeMesh(const qvCacheWriterNode& n) {
  const Mesh& m = *n.mesh;
  for (const Point3& p : m.verts) {
    std::uint8_t b[12];
    storeF32(b, p.x);
    storeF32(b + 4, p.y);
    storeF32(b + 8, p.z);
    if (!writeBytes(b, 12)) return false;
  }
  // Stays null for version 1 even if the mesh has normals; the normal bytes of the record then
  // remain zero from the memset.
  const MeshNormalSpec* spec = hasNormalFaces(m) && version_ >= 2 ? m.GetSpecifiedNormals() : nullptr;
  const int size = faceRecordSize(version_);
  std::uint8_t rec[kCacheFaceRecord];
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const Face& face = m.faces[static_cast<std::size_t>(f)];
    std::memset(rec, 0, sizeof rec);
    // The ID in the combined material, stored low byte first: offset 298 plus face ID 2 gives 300,
    // written as 44 and 1.
    const auto id = static_cast<std::uint16_t>(n.matIdOffset + face.getMatID());
    rec[0] = static_cast<std::uint8_t>(id);
    rec[1] = static_cast<std::uint8_t>(id >> 8);
    storeI32(rec + 2, static_cast<std::int32_t>(face.smGroup));
    rec[6] = static_cast<std::uint8_t>(face.flags & EDGE_ALL);
    rec[7] = m.faceSel[f] ? 1 : 0;
    for (int c = 0; c < 3; ++c) storeI32(rec + 8 + 4 * c, static_cast<std::int32_t>(face.v[c]));
    if (spec) {
      for (int c = 0; c < 3; ++c) {
        // The normal spec may cover fewer faces than the mesh, so the index is checked before the
        // lookup.
        const Point3 nrm = f < spec->GetNumFaces() ? spec->GetNormal(f, c) : Point3();
        storeF32(rec + 20 + 12 * c, nrm.x);
        storeF32(rec + 24 + 12 * c, nrm.y);
        storeF32(rec + 28 + 12 * c, nrm.z);
      }
    }
    // Only the version's record size goes out, so a shorter record loses its tail, where the
    // normals are.
    if (!writeBytes(rec, static_cast<std::size_t>(size))) return false;
  }
  return true;
}

// Writes one map face per mesh face, padding with default ones if the map has fewer, because
// nodeBlockBytes counts mesh faces. With 8 map vertices and 12 faces that is 96 + 144 = 240 bytes.
bool qvCacheWriter::writeChannel(const qvCacheWriterNode& n, int channel) {
  const Mesh& m = *n.mesh;
  const MeshMap& map = m.Map(channel);
  std::vector<std::uint8_t> verts(map.tv.size() * 12);
  for (std::size_t i = 0; i < map.tv.size(); ++i) {
    storeF32(&verts[12 * i], map.tv[i].x);
    storeF32(&verts[12 * i + 4], map.tv[i].y);
    storeF32(&verts[12 * i + 8], map.tv[i].z);
  }
  if (!writeBytes(verts.data(), verts.size())) return false;
  for (int f = 0; f < m.getNumFaces(); ++f) {
    const TVFace tf = f < map.getNumFaces() ? map.tf[static_cast<std::size_t>(f)] : TVFace();
    std::uint8_t b[12];
    for (int c = 0; c < 3; ++c) storeI32(b + 4 * c, static_cast<std::int32_t>(tf.t[c]));
    if (!writeBytes(b, 12)) return false;
  }
  return true;
}

// Sets no error itself; the step that failed has to leave its own code.
bool qvCacheWriter::fail() {
  closeFile();
  return false;
}

bool qvCacheWriter::write(const qvCacheRecordRanges& ranges) {
  if (nodes_.empty()) return false;
  const std::int64_t samples = cacheSampleCount(start_, end_, step_);
  const std::int64_t N = numNodes();

  // These three steps change the snapshots and must precede nodeBlockBytes(), or the size check
  // would miss the added channels.
  mergeMaterials();
  const std::vector<int> channels = channelUnion();
  fillMissingChannels(channels);

  // A recording past the format's 32-bit offsets is refused before the
  // file is touched, so an existing file stays as it was.
  const qvCacheSizes sizes = cacheFileSizes(nodeBlockBytes(), N, samples);
  if (!sizes.fits || step_ <= 0) {
    error_ = kCacheIOError;
    return false;
  }

  if (!openFile()) return false;
  // Reserves the whole header block with zeros, so the node records start right after it.
  std::uint8_t header[kCacheHeaderBlockSize] = {};
  if (!writeBytes(header, sizeof header)) return fail();

  for (const auto& n : nodes_)
    if (!writeNodeRecord(*n)) return fail();

  std::int64_t done = 0;
  const std::int64_t total = sizes.nodeBlockBytes + sizes.animationBytes;
  auto progress32 = [](std::int64_t v) { return static_cast<int>(std::min<std::int64_t>(v, 0x7fffffff)); };
  const int face = faceRecordSize(version_);
  try {
    for (int i = 0; i < numNodes(); ++i) {
      const qvCacheWriterNode& n = *nodes_[static_cast<std::size_t>(i)];
      if (!writeMesh(n)) return fail();
      done += 12 * static_cast<std::int64_t>(n.mesh->getNumVerts()) + face * static_cast<std::int64_t>(n.mesh->getNumFaces());
      if (!reportProgress(i, numNodes())) return fail();
    }
    // Channel data is grouped by channel, then by node, and follows the meshes of all nodes.
    for (int ch : channels) {
      for (const auto& n : nodes_) {
        if (!writeChannel(*n, ch)) return fail();
        done += 12 * (static_cast<std::int64_t>(n->mesh->getNumMapVerts(ch)) + n->mesh->getNumFaces());
        if (!reportProgress(progress32(done), progress32(total))) return fail();
      }
    }
  } catch (const std::exception&) {
    error_ = kCacheException;
    return fail();
  }

  // The animation block's start is taken from the real file position, not from the computed sizes.
  const long animOffset = std::ftell(file_);
  if (animOffset < 0) {
    error_ = kCacheIOError;
    return fail();
  }

  // The header is filled in memory only, since writeAnimation may still raise its visibility flag.
  // The narrowing casts below lose nothing because the size check has already bounded these
  // values.
  std::memcpy(header + hdr::kMagic, kCacheMagic, sizeof kCacheMagic);
  header[hdr::kVersion] = static_cast<std::uint8_t>(version_);
  header[hdr::kReserved] = 0;
  storeI32(header + hdr::kStart, start_);
  storeI32(header + hdr::kEnd, end_);
  storeI32(header + hdr::kStep, step_);
  storeI32(header + hdr::kFrameRate, GetFrameRate());
  storeI32(header + hdr::kNodeCount, static_cast<std::int32_t>(N));
  storeI32(header + hdr::kSampleCount, static_cast<std::int32_t>(samples));
  storeI32(header + hdr::kBytesPerSample, static_cast<std::int32_t>(N * kCacheRecordSize));
  storeI32(header + hdr::kNodeBlock, kCacheNodeBlockOffset);
  storeI32(header + hdr::kAnimBlock, static_cast<std::int32_t>(animOffset));
  header[hdr::kHasVisibility] = 0;

  if (!writeAnimation(ranges, header, animOffset, samples)) return fail();

  // Returns to the start to replace the zeros, now that the data behind the header is complete.
  if (!seek(0, SEEK_SET, kCacheIOError)) return fail();
  if (!writeBytes(header, kCacheHeaderSize)) return fail();
  closeFile();
  return true;
}

// Records go out sample by sample, with the nodes in index order inside a sample. Both the buffer
// limit and the total are multiples of 49, so a buffer fills exactly at a record's end. For 100
// nodes and 1,000 samples, the 4,900,000 bytes leave as 2,621,402 and then 2,278,598.
bool qvCacheWriter::writeAnimation(const qvCacheRecordRanges& ranges, std::uint8_t* header, std::int64_t animOffset,
                                   std::int64_t samples) {
  if (!seek(animOffset, SEEK_SET, kCacheIOError)) return false;
  const std::int64_t N = numNodes();
  std::int64_t remaining = N * samples * kCacheRecordSize;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(remaining, kAnimationBufferBytes)));
  std::size_t used = 0;
  for (std::int64_t s = 0; s < samples; ++s) {
    // The product is formed in 64 bits; start 0, step 160 and sample 3 give tick 480.
    const auto t = static_cast<TimeValue>(start_ + s * step_);
    for (int i = 0; i < numNodes(); ++i) {
      INode* node = nodes_[static_cast<std::size_t>(i)]->node;
      const Matrix3 tm = node->GetObjTMAfterWSM(t) * objectTM_;
      float vis = node->GetInheritVisibility() ? node->GetLocalVisibility(t) : node->GetVisibility(t);
      // Outside its recorded ranges a node still gets a full record with its transform, only
      // marked hidden, so the record spacing stays fixed.
      if (!isNodeActiveAt(t, i, ranges)) vis = 0.0f;
      std::uint8_t* rec = buffer.data() + used;
      for (int r = 0; r < 4; ++r) {
        const Point3 row = tm.GetRow(r);
        storeF32(rec + 12 * r, row.x);
        storeF32(rec + 12 * r + 4, row.y);
        storeF32(rec + 12 * r + 8, row.z);
      }
      rec[48] = vis > 0.0f ? 1 : 0;
      // One hidden record anywhere is enough to set the flag, and nothing clears it again.
      if (!(vis > 0.0f)) header[hdr::kHasVisibility] = 1;
      used += kCacheRecordSize;
      if (used == buffer.size()) {
        if (!writeBytes(buffer.data(), used)) return false;
        remaining -= static_cast<std::int64_t>(used);
        used = 0;
        if (!reportProgress(numNodes(), numNodes())) return false;
        // Shrinks the last buffer to what is left, so that it too fills completely and is flushed
        // by the same test.
        if (remaining > 0)
          buffer.resize(static_cast<std::size_t>(std::min<std::int64_t>(remaining, kAnimationBufferBytes)));
      }
    }
  }
  // Leftover bytes here mean the records written do not add up to the block size the header
  // announces.
  if (used != 0 || remaining != 0) {
    error_ = kCacheException;
    return false;
  }
  return true;
}

}  // namespace QuarvexTools
