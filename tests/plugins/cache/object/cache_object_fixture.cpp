/*
 * Sets up the host scene for the cache object tests and records box animations to scratch cache
 * files. The recording helpers share one path: they start from a fresh scene, add box nodes, pass
 * them to Write, which feeds them to a qvCacheWriter, then reset the scene and hand back where the
 * file lies. A recording therefore has to be made before the cache nodes that play it are added.
 * AddCacheNode then puts an object playing that file into the scene, and MeshAt evaluates it at a
 * frame.
 */
#include "cache_object_fixture.h"

#include <algorithm>

#include "cache_fixtures.h"
#include "file/cache_writer.h"
#include "file/reader_registry.h"
#include "host/classdesc.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "host/triobj.h"
#include "host/render_state.h"
#include "object/cache_classdesc.h"
#include "object/cache_file_dialogs.h"
#include "object/cache_params.h"
#include "object/cache_strings.h"
#include "support/host_fixtures.h"

namespace cachetest {

using namespace QuarvexTools;

void CacheObjectScene::SetUp() {
  FreshScene();
  host::ForgetStickyDefaults();
  host::SetNetServer(false);
  host::SetFastViewportState(false);
  // The test program is the module that holds the string table.
  SetCacheModule(host::ProcessModule());
  RegisterCacheDialogs(host::ProcessModule());
  host::RegisterClassDesc(GetQVCacheDesc());
  GetCOREInterface()->SetAnimRange(Interval(0, 100 * 160));
}

void CacheObjectScene::TearDown() {
  // A test may stop while it holds Esc down; released here, the key cannot cancel a preload in the
  // next one.
  host::SetKeyDown(VK_ESCAPE, false);
  // Scene first, count second: cache objects in nodes hold registry entries until the scene that
  // owns them is gone.
  host::ResetScene();
  EXPECT_EQ(qvCacheRegistry::entryCount(), 0);
}

qvCache_obj* CacheObjectScene::NewCache(bool loading) {
  return static_cast<qvCache_obj*>(static_cast<Animatable*>(GetQVCacheDesc()->Create(loading ? TRUE : FALSE)));
}

INode* CacheObjectScene::AddCacheNode(qvCache_obj** obj, const std::wstring& file) {
  qvCache_obj* c = NewCache();
  if (!file.empty()) c->pblock2->SetValue(kFileName, 0, file.c_str());
  // The node made below takes the object over, so callers do not delete it, unlike one straight
  // from NewCache.
  if (obj) *obj = c;
  return GetCOREInterface()->CreateObjectNode(c);
}

// The reference points into the evaluated object, so read it before another evaluation rebuilds
// that mesh.
const Mesh& CacheObjectScene::MeshAt(INode* node, int frame) {
  const ObjectState& os = node->EvalWorldState(frame * GetTicksPerFrame());
  return static_cast<SimpleObjectBase*>(os.obj)->mesh;
}

namespace {

std::wstring Write(const std::string& name, const std::vector<INode*>& nodes, int lastFrame, int step) {
  const std::wstring path = ScratchPath(name);
  // The length in ticks follows the frame rate in force now, so a caller changes the rate before
  // calling.
  const TimeValue end = lastFrame * GetTicksPerFrame();
  qvCacheWriter w(path, Matrix3(), 0, end, step);
  qvCacheRecordRanges ranges;
  for (INode* n : nodes) {
    EXPECT_TRUE(w.addNode(n, 0));
    ranges.add(0, end);
  }
  EXPECT_TRUE(w.write(ranges));
  return path;
}

}  // namespace

BoxesRecording RecordFallingBoxes(const std::string& name, const std::vector<int>& frames, int lastFrame, int step) {
  FreshScene();
  const int tpf = GetTicksPerFrame();
  std::vector<INode*> nodes;
  for (int i = 0; i < 10; ++i) {
    INode* n = AddMeshNode(L"Box", qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1)));
    n->SetNodeTM(0, TransMatrix(Point3(4.0f * static_cast<float>(i), 0.0f, 60.0f)));
    nodes.push_back(n);
  }
  AnimateOn();
  for (int i = 0; i < 10; ++i) {
    const float x = 4.0f * static_cast<float>(i);
    nodes[static_cast<std::size_t>(i)]->SetNodeTM(
        50 * tpf, RotateZMatrix(0.4f + 0.1f * static_cast<float>(i)) * TransMatrix(Point3(x, 1.0f, 20.0f)));
    nodes[static_cast<std::size_t>(i)]->SetNodeTM(
        lastFrame * tpf, RotateXMatrix(1.0f) * RotateZMatrix(1.5f) * TransMatrix(Point3(x, 2.0f, 1.0f)));
  }
  AnimateOff();
  BoxesRecording r;
  r.path = Write(name, nodes, lastFrame, step);
  Box3 all;
  // Expected vertices come from the live nodes, so this runs before the reset. A frame asked for
  // twice gets its vertices twice, and the box grows by the asked frames only.
  for (int f : frames)
    for (INode* n : nodes) {
      const Matrix3 tm = n->GetObjTMAfterWSM(f * tpf);
      const Mesh& m = static_cast<TriObject*>(n->GetObjectRef())->GetMesh();
      for (const Point3& v : m.verts) {
        r.world[f].push_back(v * tm);
        all += v * tm;
      }
    }
  r.sceneSize = Length(all.pmax - all.pmin);
  host::ResetScene();
  return r;
}

std::wstring RecordBoxesAt(const std::string& name, const std::vector<Point3>& at, int lastFrame, int step, int fps) {
  FreshScene();
  SetFrameRate(fps);
  std::vector<INode*> nodes;
  for (const Point3& p : at)
    nodes.push_back(AddMeshNode(L"Box", qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1)), p));
  const std::wstring path = Write(name, nodes, lastFrame, step > 0 ? step : GetTicksPerFrame());
  host::ResetScene();
  // Other tests count 160 ticks to a frame, which holds at 30 frames per second; at 25 it would be
  // 192.
  SetFrameRate(30);
  return path;
}

std::wstring RecordNamedBoxes(const std::string& name, const std::vector<std::wstring>& names) {
  FreshScene();
  std::vector<INode*> nodes;
  float x = 0.0f;
  for (const std::wstring& n : names) {
    nodes.push_back(AddMeshNode(n.c_str(), qvtest::MakeHostBox(Point3(-0.4f, -0.4f, -0.4f), Point3(0.4f, 0.4f, 0.4f)),
                                Point3(x, 0.0f, 0.0f)));
    x += 1.0f;
  }
  const std::wstring path = Write(name, nodes, 10, GetTicksPerFrame());
  host::ResetScene();
  return path;
}

}  // namespace cachetest
