/*
 * Gives a recorder test a folder of its own and builds the nodes it records. SetUp makes an empty
 * folder named after the running test, In and Entries work inside it, and TearDown removes it. The
 * builders place nodes whose motion, deformation or break follows from their arguments, so a test
 * can work out what a cache must hold. A Recordable object hands over its mesh through
 * TriFromRenderMesh, which copies the render mesh it is given and frees it when told to.
 */
#include "recorder_fixture.h"

#include <algorithm>

#include "file/cache_writer.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/requests.h"
#include "object/cache_params.h"
#include "support/host_fixtures.h"

namespace cachetest {

using namespace QuarvexTools;

void RecorderScene::SetUp() {
  CacheObjectScene::SetUp();
  host::ClearRequests();
  host::ClearScriptedAnswers();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Parameterized tests carry slashes in their names, which would otherwise turn into nested
  // folders.
  std::replace(name.begin(), name.end(), '/', '_');
  folder = std::filesystem::path(ScratchDir()) / "recorder" / name;
  // Files left by an interrupted run would show up in Entries, which the tests compare as a whole.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
}

void RecorderScene::TearDown() {
  host::SetPromptObserver(nullptr);
  host::ClearScriptedAnswers();
  EXPECT_FALSE(theHold.IsSuspended());
  CacheObjectScene::TearDown();
  // The overload with an error code does not throw, so a file still held open cannot break the
  // teardown.
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

qvCache_obj* RecorderScene::NewRecorder(int start, int end, float step, INode** node) {
  qvCache_obj* obj = nullptr;
  INode* n = AddCacheNode(&obj, L"");
  if (node) *node = n;
  obj->pblock2->SetValue(kRecStart, 0, start);
  obj->pblock2->SetValue(kRecEnd, 0, end);
  obj->pblock2->SetValue(kRecStep, 0, step);
  obj->pblock2->SetValue(kRecClearNodeList, 0, 0);
  return obj;
}

void RecorderScene::List(qvCache_obj* obj, const std::vector<INode*>& nodes) {
  obj->pblock2->Append(kNodes, static_cast<int>(nodes.size()), nodes.data());
}

int RecorderScene::ListCount(qvCache_obj* obj) { return obj->pblock2->Count(kNodes); }

std::vector<std::string> RecorderScene::Entries() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
  // The directory iterator gives no fixed order, and the tests compare against sorted lists.
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<INode*> AddAnimatedBoxes(int count, int lastFrame, const wchar_t* name) {
  const int tpf = GetTicksPerFrame();
  std::vector<INode*> nodes;
  for (int i = 0; i < count; ++i)
    nodes.push_back(AddMeshNode(name, qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1)),
                                Point3(4.0f * static_cast<float>(i), 0.0f, 0.0f)));
  // The nodes are created before animation is switched on; the two transforms set below become
  // their keys. With lastFrame 100 and 160 ticks a frame these lie at ticks 8000 and 16000.
  AnimateOn();
  for (int i = 0; i < count; ++i) {
    const float x = 4.0f * static_cast<float>(i);
    nodes[static_cast<std::size_t>(i)]->SetNodeTM(
        lastFrame * tpf / 2, RotateZMatrix(0.3f + 0.1f * static_cast<float>(i)) * TransMatrix(Point3(x, 1.0f, 5.0f)));
    nodes[static_cast<std::size_t>(i)]->SetNodeTM(
        lastFrame * tpf, RotateXMatrix(1.0f) * TransMatrix(Point3(x, 2.0f, 9.0f + static_cast<float>(i))));
  }
  AnimateOff();
  return nodes;
}

ParsedCache ParseFile(const std::wstring& path) { return ParseCache(ReadFileBytes(Narrow(path))); }

TriObject* TriFromRenderMesh(GeomObject& obj, TimeValue t) {
  NullView view;
  BOOL needDelete = FALSE;
  Mesh* m = obj.GetRenderMesh(t, nullptr, view, needDelete);
  TriObject* tri = CreateNewTriObject();
  if (m) tri->GetMesh() = *m;
  if (m && needDelete) delete m;
  return tri;
}

INode* AddBreakingNode(int breakFrame) {
  return GetCOREInterface()->CreateObjectNode(new Recordable<BreakingObject>(breakFrame), L"Breaking");
}

INode* AddRecordableWave(const wchar_t* name, const Mesh& base, float (*lift)(float), WaveObject** object) {
  auto* obj = new Recordable<WaveObject>(base, lift);
  if (object) *object = obj;
  return GetCOREInterface()->CreateObjectNode(obj, name);
}

Mesh* BreakingObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  Mesh one = qvtest::MakeHostBox(Point3(-1, -1, -1), Point3(1, 1, 1));
  auto* m = new Mesh(one);
  // With breakFrame 12 the second box appears from tick 1920 on, and the mesh goes from 8 vertices
  // and 12 faces to 16 and 24.
  if (t >= breakFrame_ * 160) {
    // The second half moves off as a box of its own.
    const int v0 = one.getNumVerts();
    const int f0 = one.getNumFaces();
    m->setNumVerts(2 * v0, true);
    m->setNumFaces(2 * f0, true);
    for (int v = 0; v < v0; ++v) m->setVert(v0 + v, one.getVert(v) + Point3(3, 0, 0));
    for (int f = 0; f < f0; ++f) {
      Face face = one.faces[static_cast<std::size_t>(f)];
      // The copied faces must point at the copied vertices, which start at v0; unshifted they
      // would draw the first box twice.
      face.setVerts(face.v[0] + v0, face.v[1] + v0, face.v[2] + v0);
      m->faces[static_cast<std::size_t>(f0 + f)] = face;
    }
  }
  // The mesh is new on each call and passes to the caller, who has to delete it.
  needDelete = TRUE;
  return m;
}

}  // namespace cachetest
