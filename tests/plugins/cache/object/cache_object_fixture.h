#pragma once
// Scenes for the cache object built from the plug-in's sources linked into
// the test, and recordings of animated boxes made with the cache writer.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "host/node.h"
#include "object/cache_object.h"

namespace cachetest {

class CacheObjectScene : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static QuarvexTools::qvCache_obj* NewCache(bool loading = false);
  // A cache object playing file (none when empty) in a new node at the origin.
  static INode* AddCacheNode(QuarvexTools::qvCache_obj** obj, const std::wstring& file);
  // The object's mesh evaluated through its node at frame f.
  static const Mesh& MeshAt(INode* node, int frame);
};

// Ten boxes falling and spinning, recorded with the writer from frame 0 to
// lastFrame (step ticks apart) at the scene's rate, and their world vertices
// at the asked frames. The scene is reset afterwards.
struct BoxesRecording {
  std::wstring path;
  std::map<int, std::vector<Point3>> world;  // frame -> vertices, box after box
  float sceneSize = 0.0f;                     // diagonal of everything the boxes cross
};
BoxesRecording RecordFallingBoxes(const std::string& name, const std::vector<int>& frames, int lastFrame = 100,
                                  int step = 160);

// Boxes at rest at the given positions, recorded over frames 0 to lastFrame
// every step ticks (a frame when 0) at fps frames per second.
std::wstring RecordBoxesAt(const std::string& name, const std::vector<Point3>& at, int lastFrame = 100, int step = 0,
                           int fps = 30);

// Still boxes named as given, one apart on x, recorded over frames 0 to 10.
std::wstring RecordNamedBoxes(const std::string& name, const std::vector<std::wstring>& names);

}  // namespace cachetest
