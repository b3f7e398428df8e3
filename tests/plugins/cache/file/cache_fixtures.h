#pragma once
// Scenes, files and an independent reader of the cache file's bytes for the
// cache file tests.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "file/record_ranges.h"
#include "host/mesh.h"
#include "host/node.h"
#include "host/object.h"
#include "host/render_view.h"

namespace cachetest {

// A fresh scene at 30 frames per second.
void FreshScene();
// A node holding a copy of mesh, at translation pos, named name.
INode* AddMeshNode(const wchar_t* name, const Mesh& mesh, const Point3& pos = Point3());
// Two triangles spanning (0,0,0)-(2,1,0) with channel 2 and specified normals
// (corner normals (0, 0, 1), (0, 0.6, 0.8), ...: each corner its own).
Mesh MakePlane();
// The unit box with channels 1 and 3 (their own map vertices).
Mesh MakeChannelBox();

// The two fixture nodes of the golden file: "Box" (channels 1 and 3, a
// standard material "Stone", moving from x = 0 at tick 0 to x = 9 at tick
// 90) and "Plane" (channel 2, specified normals, material "Glass", recorded
// from tick 30 on).
struct GoldenScene {
  INode* box = nullptr;
  INode* plane = nullptr;
  QuarvexTools::qvCacheRecordRanges ranges;
};
GoldenScene MakeGoldenScene();

// A scratch folder of this test process, created on first use.
std::string ScratchDir();
std::wstring ScratchPath(const std::string& name);
std::string SourcePath(const std::string& relative);
std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::string Narrow(const std::wstring& w);

// What a cache file holds, read straight from its bytes by the layout alone.
struct ParsedNode {
  std::string name;
  float box[6] = {};
  int V = 0, F = 0;
  std::vector<std::pair<int, int>> channels;  // (channel, map vertex count)
  int normalsByte = -1;                       // -1: absent (version 1)
  std::vector<float> verts;
  struct FaceRec {
    int matId = 0, smGroup = 0, edges = 0, selected = 0, v[3] = {};
    std::vector<float> normals;
  };
  std::vector<FaceRec> faces;
  std::map<int, std::vector<float>> mapVerts;
  std::map<int, std::vector<int>> mapFaces;
};
struct ParsedCache {
  bool ok = false;
  std::string why;
  int version = 0, reserved = 0, start = 0, end = 0, step = 0, fps = 0, N = 0, S = 0, bps = 0, nodeBlock = 0,
      animBlock = 0, hasVis = 0, deform46 = 0, deform50 = 0;
  std::vector<ParsedNode> nodes;
  std::size_t nodeBlockEnd = 0;
  // [sample][node]: 12 floats and the visible byte.
  struct Rec {
    float tm[12];
    int visible;
  };
  std::vector<std::vector<Rec>> samples;
};
ParsedCache ParseCache(const std::vector<std::uint8_t>& bytes);

}  // namespace cachetest

namespace cachetest {

// A geometry object whose render mesh is a base mesh with vertex 0 lifted
// along z by lift(frame) (frames at 160 ticks); at the frames listed in
// missing it has no mesh, at those in grown one vertex more.
class WaveObject : public GeomObject {
 public:
  WaveObject(Mesh base, float (*lift)(float frame)) : base_(std::move(base)), lift_(lift) {}
  Class_ID ClassID() override { return Class_ID(0x51a70001, 0x2b); }
  Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete) override;
  std::vector<int> missing, grown;

 private:
  Mesh base_;
  float (*lift_)(float);
};
INode* AddWaveNode(const wchar_t* name, const Mesh& base, float (*lift)(float), WaveObject** object = nullptr);

}  // namespace cachetest
