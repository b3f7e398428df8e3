/*
 * Builds small host scenes, moves bytes to and from scratch files, and decodes cache files without
 * using the reader under test. MakeGoldenScene puts a channel-rich box and a plane with its own
 * normals into a fresh scene, with one record range per node. ParseCache walks the bytes with two
 * cursors, one over the node block and one over the animation block, and reports failure if either
 * runs out. WaveObject supplies geometry that changes from frame to frame, including frames with
 * no mesh or with an extra vertex.
 */
#include "cache_fixtures.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/control.h"
#include "host/interface.h"
#include "host/mtl.h"
#include "host/triobj.h"
#include "support/host_fixtures.h"

namespace cachetest {

void FreshScene() {
  host::ResetScene();
  // At 30 frames per second a frame is 160 ticks, the length WaveObject counts in.
  SetFrameRate(30);
}

INode* AddMeshNode(const wchar_t* name, const Mesh& mesh, const Point3& pos) {
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = mesh;
  INode* node = GetCOREInterface()->CreateObjectNode(tri, name);
  node->SetNodeTM(0, TransMatrix(pos));
  return node;
}

// The two faces differ in edge flags, smoothing group and selection, so a reader that mixes up
// faces or fields is noticed.
Mesh MakePlane() {
  Mesh m;
  m.setNumVerts(4);
  m.setVert(0, 0, 0, 0);
  m.setVert(1, 2, 0, 0);
  m.setVert(2, 2, 1, 0);
  m.setVert(3, 0, 1, 0);
  m.setNumFaces(2);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[0].setEdgeVisFlags(1, 1, 0);
  m.faces[0].setSmGroup(1);
  m.faces[0].setMatID(1);
  m.faces[1].setVerts(0, 2, 3);
  m.faces[1].setEdgeVisFlags(0, 1, 1);
  m.faces[1].setSmGroup(2);
  m.faceSel.Set(1);
  m.setMapSupport(2, true);
  m.setNumMapVerts(2, 4);
  for (int i = 0; i < 4; ++i) m.mapVerts(2)[i] = Point3(0.25f * static_cast<float>(i), 0.5f, 0.0f);
  m.mapFaces(2)[0].setTVerts(0, 1, 2);
  m.mapFaces(2)[1].setTVerts(0, 2, 3);
  m.SpecifyNormals();
  MeshNormalSpec* spec = m.GetSpecifiedNormals();
  spec->SetParent(&m);
  spec->SetNumFaces(2);
  const Point3 normals[6] = {Point3(0.0f, 0.0f, 1.0f), Point3(0.0f, 0.6f, 0.8f), Point3(0.6f, 0.0f, 0.8f),
                             Point3(0.0f, -0.6f, 0.8f), Point3(-0.6f, 0.0f, 0.8f), Point3(0.0f, 0.0f, -1.0f)};
  // Vertex 0 is corner 0 of both faces but gets (0, 0, 1) in the first and (0, -0.6, 0.8) in the
  // second, so normals kept per vertex could not reproduce this mesh.
  for (int f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) spec->SetNormal(f, c, normals[3 * f + c]);
  return m;
}

Mesh MakeChannelBox() {
  Mesh m = qvtest::MakeHostBox(Point3(0, 0, 0), Point3(1, 1, 1));
  m.setMapSupport(1, true);
  m.setMapSupport(3, true);
  // Channel 3 gets values unlike channel 1's, so swapped channels show up.
  for (int i = 0; i < m.getNumMapVerts(3); ++i) m.mapVerts(3)[i] = Point3(0.1f * static_cast<float>(i), 1.0f, 0.0f);
  return m;
}

GoldenScene MakeGoldenScene() {
  FreshScene();
  GoldenScene g;
  g.box = AddMeshNode(L"Box", MakeChannelBox());
  g.plane = AddMeshNode(L"Plane", MakePlane(), Point3(0, 5, 0));
  // With animation on, setting the transform at tick 90 adds a key; with it off, the box would
  // move for all times.
  AnimateOn();
  g.box->SetNodeTM(90, TransMatrix(Point3(9, 0, 0)));
  AnimateOff();
  StdMat* stone = NewDefaultStdMat();
  stone->SetName(L"Stone");
  StdMat* glass = NewDefaultStdMat();
  glass->SetName(L"Glass");
  g.box->SetMtl(stone);
  g.plane->SetMtl(glass);
  // The ranges go by position: first the box, then the plane. Nodes must be added to a writer in
  // the same order.
  g.ranges.add(0, 100);
  g.ranges.add(30, 100);
  return g;
}

namespace {
// The folder goes when the test program ends.
struct Scratch {
  // The process id in the name keeps test programs running at the same time out of each other's
  // folder.
  Scratch() : dir((std::filesystem::temp_directory_path() / ("qv_cache_test_" + std::to_string(getpid()))).string()) {
    std::filesystem::create_directories(dir);
  }
  ~Scratch() {
    // The error_code form does not throw on a failed removal, which matters in a destructor run at
    // exit.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};
}  // namespace

std::string ScratchDir() {
  static const Scratch scratch;
  return scratch.dir;
}

std::wstring ScratchPath(const std::string& name) { return WStr((ScratchDir() + "/" + name).c_str()).str(); }

// The path is relative, so the tests have to run from the root of the source tree.
std::string SourcePath(const std::string& relative) { return "tests/plugins/cache/file/" + relative; }

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string Narrow(const std::wstring& w) { return WStr(w).ToUTF8().str(); }

namespace {

// Reads values one after another and remembers failure: once a read runs past the end, it and all
// later ones return zero without moving, so callers can check ok() after a group of reads. The
// byte vector is held by reference and must outlive the cursor.
class Cursor {
 public:
  Cursor(const std::vector<std::uint8_t>& b, std::size_t at) : b_(b), at_(at) {}
  bool ok() const { return ok_; }
  std::size_t at() const { return at_; }
  const std::uint8_t* take(std::size_t n) {
    // A start beyond the end is clamped first, so the bytes left come to 0 instead of wrapping to
    // a huge unsigned number. A negative length cast to size_t is huge and fails here too.
    if (!ok_ || n > b_.size() - std::min(at_, b_.size())) {
      ok_ = false;
      return nullptr;
    }
    const std::uint8_t* p = b_.data() + at_;
    at_ += n;
    return p;
  }
  int i32() {
    const std::uint8_t* p = take(4);
    if (!p) return 0;
    std::int32_t v;
    // Values in the file are not aligned, so they are copied out rather than read through a cast
    // pointer.
    std::memcpy(&v, p, 4);
    return v;
  }
  int u16() {
    const std::uint8_t* p = take(2);
    return p ? p[0] | (p[1] << 8) : 0;
  }
  int u8() {
    const std::uint8_t* p = take(1);
    return p ? p[0] : 0;
  }
  float f32() {
    const std::uint8_t* p = take(4);
    if (!p) return 0;
    float v;
    std::memcpy(&v, p, 4);
    return v;
  }

 private:
  const std::vector<std::uint8_t>& b_;
  std::size_t at_;
  bool ok_ = true;
};

}  // namespace

ParsedCache ParseCache(const std::vector<std::uint8_t>& bytes) {
  ParsedCache c;
  if (bytes.size() < 256 || std::memcmp(bytes.data(), "QVCACHE", 7) != 0) {
    c.why = "no header";
    return c;
  }
  Cursor h(bytes, 7);
  c.version = h.u8();
  c.reserved = h.u8();
  c.start = h.i32();
  c.end = h.i32();
  c.step = h.i32();
  c.fps = h.i32();
  c.N = h.i32();
  c.S = h.i32();
  c.bps = h.i32();
  c.nodeBlock = h.i32();
  c.animBlock = h.i32();
  c.hasVis = h.u8();
  c.deform46 = h.i32();
  c.deform50 = h.i32();
  Cursor in(bytes, static_cast<std::size_t>(c.nodeBlock));
  for (int n = 0; n < c.N && in.ok(); ++n) {
    ParsedNode node;
    const int len = in.i32();
    if (const std::uint8_t* p = in.take(static_cast<std::size_t>(len))) node.name.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
    for (float& f : node.box) f = in.f32();
    node.V = in.i32();
    node.F = in.i32();
    const int C = in.i32();
    for (int k = 0; k < C && in.ok(); ++k) {
      const int ch = in.i32();
      node.channels.emplace_back(ch, in.i32());
    }
    if (c.version >= 2) node.normalsByte = in.u8();
    c.nodes.push_back(node);
  }
  // The geometry comes after the records of all nodes, so this second pass uses the counts read in
  // the first.
  for (ParsedNode& node : c.nodes) {
    for (int i = 0; i < 3 * node.V && in.ok(); ++i) node.verts.push_back(in.f32());
    for (int f = 0; f < node.F && in.ok(); ++f) {
      ParsedNode::FaceRec r;
      r.matId = in.u16();
      r.smGroup = in.i32();
      r.edges = in.u8();
      r.selected = in.u8();
      for (int& v : r.v) v = in.i32();
      // Version 1 stores one normal per face, later versions one per corner. A face therefore
      // takes 32 or 56 bytes.
      for (int k = 0; k < (c.version == 1 ? 3 : 9); ++k) r.normals.push_back(in.f32());
      node.faces.push_back(r);
    }
  }
  // Map data is grouped by channel first and node second. The sorted map gives each channel in use
  // once, in ascending order, which is the order of the blocks.
  std::map<int, bool> all;
  for (const ParsedNode& node : c.nodes)
    for (auto [ch, count] : node.channels) all[ch] = true;
  for (auto [ch, unused] : all) {
    for (ParsedNode& node : c.nodes) {
      for (auto [nch, count] : node.channels) {
        if (nch != ch) continue;
        for (int i = 0; i < 3 * count && in.ok(); ++i) node.mapVerts[ch].push_back(in.f32());
        for (int i = 0; i < 3 * node.F && in.ok(); ++i) node.mapFaces[ch].push_back(in.i32());
      }
    }
  }
  c.nodeBlockEnd = in.at();
  Cursor anim(bytes, static_cast<std::size_t>(c.animBlock));
  // Each sample holds one record per node, and a record is 12 floats and a byte, 49 bytes.
  for (int s = 0; s < c.S && anim.ok(); ++s) {
    std::vector<ParsedCache::Rec> recs;
    for (int n = 0; n < c.N && anim.ok(); ++n) {
      ParsedCache::Rec r{};
      for (float& f : r.tm) f = anim.f32();
      r.visible = anim.u8();
      recs.push_back(r);
    }
    c.samples.push_back(recs);
  }
  c.ok = in.ok() && anim.ok();
  if (!c.ok) c.why = "short file";
  return c;
}

}  // namespace cachetest

namespace cachetest {

Mesh* WaveObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  const float frame = static_cast<float>(t) / 160.0f;
  const int whole = t / 160;
  // The listed frames count only on exact frame times: t = 320 is frame 2, while t = 240 is frame
  // 1.5 and always has a mesh. Returning null leaves needDelete as the caller set it.
  if (t % 160 == 0 && std::find(missing.begin(), missing.end(), whole) != missing.end()) return nullptr;
  auto* m = new Mesh(base_);
  m->verts[0].z += lift_ ? lift_(frame) : 0.0f;
  if (t % 160 == 0 && std::find(grown.begin(), grown.end(), whole) != grown.end()) {
    m->setNumVerts(m->getNumVerts() + 1, true);
    // A face is moved onto the added vertex so that the vertex is in use.
    m->faces[0].v[2] = static_cast<DWORD>(m->getNumVerts() - 1);
  }
  // The mesh is a fresh copy, so base_ never gathers lifts, and the caller has to delete it.
  needDelete = TRUE;
  return m;
}

INode* AddWaveNode(const wchar_t* name, const Mesh& base, float (*lift)(float), WaveObject** object) {
  auto* obj = new WaveObject(base, lift);
  if (object) *object = obj;
  return GetCOREInterface()->CreateObjectNode(obj, name);
}

}  // namespace cachetest
