// The cache object: creation by mouse, references, the mesh build and its
// validity, viewport and render, missing and damaged files, the material
// handed out once, clone, progress and the Esc check.
#include <filesystem>

#include "cache_fixtures.h"
#include "cache_object_fixture.h"
#include "file/reader_registry.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/modifier.h"
#include "host/mtl.h"
#include "host/requests.h"
#include "host/viewexp.h"
#include "object/cache_create.h"
#include "object/cache_params.h"

namespace cachetest {
namespace {

using namespace QuarvexTools;

class CacheObject : public CacheObjectScene {};

// The third argument of proc numbers the click: 0 is the press that fixes the centre, 1 the drag
// and release. A drag to x = 4 gives an icon of 8, the release at x = 10 gives 20.
TEST_F(CacheObject, AClickAndADragSetTheIconToTwiceTheDistance) {
  qvCache_obj* obj = NewCache();
  ViewExp view;
  view.SetView(Matrix3(), 1.0f);
  CreateMouseCallBack* cb = obj->GetCreateMouseCallBack();
  ASSERT_EQ(cb, &CacheCreateCallBack());
  Matrix3 mat;
  const IPoint2 press = view.MapWorldToScreen(Point3(0, 0, 0)), release = view.MapWorldToScreen(Point3(10, 0, 0));
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 0, 0, press, mat), CREATE_CONTINUE);
  // Snapping is off only between press and release; the release has to clear the flag again.
  EXPECT_TRUE(obj->suspendSnap);
  EXPECT_EQ(mat.GetTrans(), Point3(0, 0, 0));
  EXPECT_EQ(cb->proc(&view, MOUSE_MOVE, 1, 0, view.MapWorldToScreen(Point3(4, 0, 0)), mat), CREATE_CONTINUE);
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(kIconSize), 8.0f);
  EXPECT_EQ(cb->proc(&view, MOUSE_POINT, 1, 0, release, mat), CREATE_STOP);
  EXPECT_FLOAT_EQ(obj->pblock2->GetFloat(kIconSize), 20.0f);
  EXPECT_FALSE(obj->suspendSnap);
  EXPECT_EQ(cb->proc(&view, MOUSE_ABORT, 1, 0, release, mat), CREATE_ABORT);
  // The object never got a node, so nothing else would delete it.
  obj->DeleteThis();
}

// Index 1 is the gizmo controller, both as a reference and as a sub-animation; index 0 refuses a
// controller and has no name.
TEST_F(CacheObject, OnlyTheGizmoTakesAController) {
  qvCache_obj* obj = NewCache();
  Control* c = NewDefaultMatrix3Controller();
  EXPECT_FALSE(obj->CanAssignController(0));
  EXPECT_FALSE(obj->AssignController(c, 0));
  EXPECT_TRUE(obj->CanAssignController(1));
  EXPECT_TRUE(obj->AssignController(c, 1));
  EXPECT_EQ(obj->GetReference(1), c);
  EXPECT_EQ(obj->SubAnimName(1), MSTR(L"Gizmo"));
  EXPECT_EQ(obj->SubAnimName(0), MSTR(L""));
  // With the reference emptied, ensureGizmoController has to make a new controller rather than
  // rely on the one assigned above.
  obj->ReplaceReference(1, nullptr);
  obj->ensureGizmoController();
  EXPECT_NE(obj->gizmoController, nullptr);
  ASSERT_EQ(obj->NumSubObjTypes(), 2);
  EXPECT_EQ(std::wstring(obj->GetSubObjType(0)->GetName()), L"Elements");
  EXPECT_EQ(std::wstring(obj->GetSubObjType(1)->GetName()), L"Gizmo");
  EXPECT_EQ(obj->GetSubObjType(0)->GetImageIndex(), 5);
  EXPECT_EQ(obj->GetSubObjType(1)->GetImageIndex(), 14);
  EXPECT_EQ(obj->GetSubObjType(2), nullptr);
  EXPECT_EQ(obj->GetSubObjType(-1), nullptr);  // at object level
  // From here the node owns the object, so the test ends without DeleteThis.
  INode* n = GetCOREInterface()->CreateObjectNode(obj);
  EXPECT_EQ(qvCache_obj::getFirstNode(obj), n);
  INodeTab all;
  qvCache_obj::getNodes(obj, all, false);
  EXPECT_EQ(all.Count(), 1);
}

TEST_F(CacheObject, EvaluatingTwiceAtOneTickBuildsOnce) {
  const std::wstring path = RecordBoxesAt("twice.qvc", {Point3(0, 0, 0), Point3(5, 0, 0)});
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, path);
  // Per-sample reads go to the file at every build, so a build after the
  // file is gone would show in the mesh.
  obj->pblock2->SetValue(kLoadTypeLocal, 0, 1);
  // Two boxes of 12 triangles each make 24 faces.
  EXPECT_EQ(MeshAt(node, 3).getNumFaces(), 24);
  std::filesystem::resize_file(Narrow(path), 0);
  // Still 24 with the file cut to nothing: the same tick is answered from the mesh already built.
  EXPECT_EQ(MeshAt(node, 3).getNumFaces(), 24);
  // Frame 3 is tick 3 * 160 = 480, and the mesh is valid for that one tick, so the next frame
  // forces a build.
  EXPECT_EQ(obj->ObjectValidity(480), Interval(480, 480));
  // The new tick has to read the emptied file, so the mesh comes out empty and is not marked
  // valid.
  EXPECT_EQ(MeshAt(node, 4).getNumFaces(), 0);
  EXPECT_FALSE(obj->meshValid);
}

// Frame 2 is evaluated three times with different results, so RenderBegin and RenderEnd must each
// make the object drop the mesh it holds for that tick. If they did not, the render would get the
// empty viewport mesh, or the viewport would keep the rendered one.
TEST_F(CacheObject, TheViewportCanShowNothingWhileRendersStillBuild) {
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, RecordBoxesAt("viewport.qvc", {Point3(0, 0, 0)}));
  EXPECT_EQ(MeshAt(node, 1).getNumFaces(), 12);
  obj->pblock2->SetValue(kVpDisplayCache, 0, 0);
  EXPECT_EQ(MeshAt(node, 2).getNumFaces(), 0);
  obj->RenderBegin(2 * 160);
  EXPECT_EQ(MeshAt(node, 2).getNumFaces(), 12);
  obj->RenderEnd(2 * 160);
  EXPECT_EQ(MeshAt(node, 2).getNumFaces(), 0);
}

TEST_F(CacheObject, NoFileOrADamagedFileGivesAnEmptyMeshAndItsError) {
  qvCache_obj* none = nullptr;
  INode* empty = AddCacheNode(&none, L"");
  EXPECT_EQ(MeshAt(empty, 0).getNumFaces(), 0);
  // An empty file name must not open a registry entry, and without an entry there is no reader.
  EXPECT_EQ(qvCacheRegistry::entryCount(), 0);
  EXPECT_EQ(none->reader(), nullptr);

  const std::wstring path = RecordBoxesAt("damaged.qvc", {Point3(0, 0, 0)});
  std::vector<std::uint8_t> bytes = ReadFileBytes(Narrow(path));
  // Flipping the bits of the first byte spoils the file; the same XOR further down restores it
  // exactly.
  bytes[0] ^= 0xff;
  WriteFileBytes(Narrow(path), bytes);
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, path);
  EXPECT_EQ(MeshAt(node, 0).getNumVerts(), 0);
  EXPECT_FALSE(obj->meshValid);
  // The error text is kept by the reader in the registry entry, which is found through the
  // object's playback.
  qvCacheRegistryEntry* entry = qvCacheRegistry::findEntryOf(obj->playback.get());
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->fileReader->getErrorMessage(), L"Invalid cache file.");
  // Mended on disk, the next evaluation plays it.
  bytes[0] ^= 0xff;
  WriteFileBytes(Narrow(path), bytes);
  EXPECT_EQ(MeshAt(node, 1).getNumFaces(), 12);
}

TEST_F(CacheObject, OnlyTheFirstObjectOnAFileHandsOutItsMaterial) {
  const std::wstring path = RecordBoxesAt("material.qvc", {Point3(0, 0, 0)});
  {
    // The block ends the library's life before any node is evaluated, so the material on the node
    // can only come from the saved file.
    MtlBaseLib lib;
    auto* stone = new StdMat;
    stone->SetName(L"Stone");
    lib.Add(stone);
    // Cutting the last three letters and adding "mat" turns material.qvc into material.mat, the
    // name under which the material is looked for beside the cache.
    MSTR mat(path.substr(0, path.size() - 3).c_str());
    mat += L"mat";
    ASSERT_TRUE(SaveMaterialLibrary(mat.data(), lib));
  }
  qvCache_obj* first = nullptr;
  qvCache_obj* second = nullptr;
  INode* a = AddCacheNode(&first, path);
  INode* b = AddCacheNode(&second, path);
  // Evaluation hands the material out, so this order makes a's object the first on the file.
  MeshAt(a, 0);
  MeshAt(b, 0);
  ASSERT_NE(a->GetMtl(), nullptr);
  EXPECT_EQ(MSTR(a->GetMtl()->GetName()), MSTR(L"Stone"));
  EXPECT_EQ(b->GetMtl(), nullptr);
  // Once handed out, the material is not given again, even to the object that had it: a further
  // call returns 0.
  EXPECT_EQ(first->applyCacheMaterial(true, true, true, false, false), 0);
}

TEST_F(CacheObject, CloneCopiesGroupsSelectionAndGizmo) {
  qvCache_obj* obj = nullptr;
  AddCacheNode(&obj, RecordBoxesAt("clone.qvc", {Point3(0, 0, 0), Point3(5, 0, 0)}));
  obj->playback->groups.addGroup(MSTR(L"Debris"));
  obj->playback->groups.setElements(MSTR(L"Debris"), {1}, false);
  obj->playback->groups.select(0);
  obj->elementSelection = {0, 1};
  obj->elementFilter = L"Box*";
  SetXFormPacket set(TransMatrix(Point3(7, 8, 9)));
  obj->gizmoController->SetValue(0, &set);
  // Cleared on the source so that the true expected on the copy shows that cloning sets the flag
  // itself instead of copying it.
  obj->triggersDirty = false;
  RemapDir* remap = NewRemapDir();
  auto* copy = static_cast<qvCache_obj*>(obj->Clone(*remap));
  // The remap directory goes before the checks; the copy must not depend on it.
  delete remap;
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->elementSelection, obj->elementSelection);
  EXPECT_EQ(copy->elementFilter, MSTR(L"Box*"));
  ASSERT_EQ(copy->playback->groups.count(), 1);
  EXPECT_EQ(copy->playback->groups.selected(), 0);
  EXPECT_EQ(copy->playback->groups.at(0).elements(), std::set<int>{1});
  ASSERT_NE(copy->gizmoController, nullptr);
  // The copy needs a controller of its own, otherwise moving one gizmo would move the other.
  EXPECT_NE(copy->gizmoController, obj->gizmoController);
  Matrix3 m;
  Interval valid = FOREVER;
  // A relative read applies the value on top of m, so m has to start as identity for the
  // translation to come out as 7, 8, 9.
  copy->gizmoController->GetValue(0, &m, valid, CTRL_RELATIVE);
  EXPECT_EQ(m.GetTrans(), Point3(7, 8, 9));
  EXPECT_TRUE(copy->triggersDirty);
  EXPECT_EQ(std::wstring(copy->pblock2->GetStr(kFileName)), std::wstring(obj->pblock2->GetStr(kFileName)));
  copy->DeleteThis();
}

// Percents are rounded to the nearest: 1 of 3 is 33.3 and shows 33, 2 of 3 is 66.7 and shows 67. A
// total of zero or less shows 0.
TEST_F(CacheObject, ProgressShowsRoundedPercentsAndNeverDividesByNothing) {
  qvCache_obj* obj = NewCache();
  obj->progressFormat = L"Reading Cache (%i %%) ...";
  const std::pair<std::pair<int, int>, const wchar_t*> cases[] = {
      {{1, 3}, L"Reading Cache (33 %) ..."},
      {{2, 3}, L"Reading Cache (67 %) ..."},
      {{3, 3}, L"Reading Cache (100 %) ..."},
      {{5, 0}, L"Reading Cache (0 %) ..."},
      {{5, -2}, L"Reading Cache (0 %) ..."}};
  // setProgress also polls the Esc check, so the check has to be running before the first call.
  obj->escapeCheck.begin();
  for (const auto& [args, text] : cases) {
    EXPECT_TRUE(obj->setProgress(args.first, args.second));
    EXPECT_EQ(host::CurrentPrompt(), text);
    // The raw count is stored even where the text shows 0 percent, as for 5 of 0.
    EXPECT_EQ(obj->progressDone, args.first);
  }
  host::TapKey(VK_ESCAPE);
  EXPECT_FALSE(obj->setProgress(1, 3));
  obj->escapeCheck.end();
  obj->DeleteThis();
}

TEST_F(CacheObject, APreloadReportsItsProgressAndEscStopsIt) {
  qvCache_obj* obj = nullptr;
  INode* node = AddCacheNode(&obj, RecordBoxesAt("preload.qvc", {Point3(0, 0, 0)}));
  obj->pblock2->SetValue(kLoadTypeLocal, 0, 2);
  host::ClearPromptHistory();
  EXPECT_EQ(MeshAt(node, 0).getNumFaces(), 12);
  int temps = 0;
  for (const host::PromptEvent& e : host::PromptHistory()) temps += e.kind == host::PromptEvent::kTemp;
  // One temporary prompt for each sample: frames 0 to 100 make 101.
  EXPECT_EQ(temps, 101);
  EXPECT_TRUE(obj->reader()->allSamplesLoaded());
  // -1 stands for no progress, so the bar is gone once the preload is done.
  EXPECT_EQ(obj->progressDone, -1);

  // Esc held: the preload stops at its first sample, and the mesh is built
  // from what was read (the rest comes on demand).
  qvCache_obj* other = nullptr;
  INode* second = AddCacheNode(&other, RecordBoxesAt("preload_esc.qvc", {Point3(0, 0, 0)}));
  other->pblock2->SetValue(kLoadTypeLocal, 0, 2);
  // Held rather than tapped, because a press made before the check begins is discarded.
  host::SetKeyDown(VK_ESCAPE, true);
  EXPECT_EQ(MeshAt(second, 7).getNumFaces(), 12);
  host::SetKeyDown(VK_ESCAPE, false);
  // Sample 0 from the preload, sample 7 read for the frame.
  int total = 0, loaded = 0;
  other->reader()->getMemoryUsage(total, loaded);
  // Each sample counts 49 here, so two loaded give 98 out of 101 * 49 = 4949.
  EXPECT_EQ(loaded, 2 * 49);
  EXPECT_EQ(total, 101 * 49);
}

TEST(CacheEscapeCheck, APressBeforeBeginIsDiscardedAndTheWaitCursorWaitsASecond) {
  // A clock at 1234 is pumped by 5000 - 234 = 4766 to reach 6000. Starting on a whole second makes
  // the waits below land exactly on the one-second limit.
  host::PumpMessages(5000 - host::Clock() % 1000);  // at a whole second
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  // A known cursor is set first so that end() can be checked for putting it back.
  SetCursor(arrow);
  qvCacheEscapeCheck check;
  // This press comes before begin(), so the first poll must not take it for a cancel.
  host::TapKey(VK_ESCAPE);
  check.begin();
  EXPECT_TRUE(check.poll());
  host::PumpMessages(1000);
  EXPECT_TRUE(check.poll());
  EXPECT_FALSE(host::WaitCursorShown());  // one second is not more than one
  host::PumpMessages(1000);
  EXPECT_TRUE(check.poll());
  EXPECT_TRUE(host::WaitCursorShown());
  EXPECT_TRUE(check.poll());
  host::TapKey(VK_ESCAPE);
  EXPECT_FALSE(check.poll());
  EXPECT_TRUE(check.cancelled());
  check.end();
  // end() restores the cursor and also clears the cancelled state, so the check can be used again.
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_FALSE(check.cancelled());
}

}  // namespace
}  // namespace cachetest
