/*
 * Sets up and inspects the scenes of the Shatter tests. SetUp clears what the host, the listener
 * and the module flag keep between tests, and has to run before a modifier is created, since it
 * also registers the dialogs and strings. A test then adds a box node, shatters it, and reads the
 * calls that the recording engine behind the modifier's context has logged.
 */
#include "shatter_fixture.h"

#include "host/modifier.h"
#include "host/paramblock.h"
#include "host/plugin.h"
#include "shatter_dialogs.h"
#include "shatter_strings.h"
#include "shatter_enum_procs.h"

Mesh MakeBox(const Point3& lo, const Point3& hi) {
  Mesh m;
  m.setNumVerts(8);
  // Bits 0, 1 and 2 of the index choose the high x, y and z: vertex 5 (binary 101) is (hi.x, lo.y,
  // hi.z). The face table below relies on this numbering to wind its faces outwards.
  for (int i = 0; i < 8; ++i)
    m.setVert(i, Point3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z));
  static const int kFaces[12][3] = {{0, 2, 3}, {0, 3, 1}, {4, 5, 7}, {4, 7, 6}, {0, 1, 5}, {0, 5, 4},
                                    {2, 6, 7}, {2, 7, 3}, {0, 4, 6}, {0, 6, 2}, {1, 3, 7}, {1, 7, 5}};
  m.setNumFaces(12);
  for (int f = 0; f < 12; ++f) {
    m.faces[f].setVerts(kFaces[f]);
    m.faces[f].setEdgeVisFlags(1, 1, 0);
  }
  return m;
}

void ShatterScene::SetUp() {
  host::ResetScene();
  host::ForgetStickyDefaults();
  host::ClearPromptHistory();  // a temporary prompt would outlive the scene
  // The test program is the module that holds the rollouts' templates.
  SetShatterModule(host::ProcessModule());
  RegisterShatterDialogs(host::ProcessModule());
  RegisterShatterStrings(host::ProcessModule());
  // The flag lives outside the fixture, so a test that turned it off would otherwise change the
  // next one.
  ShatterAllVertsFlag() = true;
  if (the_listener && the_listener->edit_stream) the_listener->edit_stream->Clear();
}

void ShatterScene::TearDown() { host::ResetScene(); }

INode* ShatterScene::AddBoxNode(const Point3& lo, const Point3& hi) {
  TriObject* tri = CreateNewTriObject();
  tri->GetMesh() = MakeBox(lo, hi);
  return GetCOREInterface()->CreateObjectNode(tri);
}

QuarvexShatter* ShatterScene::NewModifier() {
  return static_cast<QuarvexShatter*>(GetQuarvexShatterDesc()->Create(FALSE));
}

QuarvexShatter* ShatterScene::Shatter(INode* node, QuarvexShatter* mod) {
  if (!mod) mod = NewModifier();
  host::ApplyModifier(node, mod);
  Evaluate(node);
  return mod;
}

FakeEngine* ShatterScene::EngineOf(INode* node) {
  IDerivedObject* d = host::GetDerivedObject(node);
  if (!d) return nullptr;
  // The first modifier context that carries Shatter data decides; contexts of other modifiers are
  // skipped.
  for (int i = 0; i < d->NumModifiers(); ++i)
    if (QVShatterModData* data = ShatterData(d->GetModContext(i))) return data->engine.get();
  return nullptr;
}

void ShatterScene::ClearAllCalls() {
  for (FakeEngine* e : LiveEngines()) {
    e->ClearCalls();
    e->callbackOnAtSet.clear();
  }
}

std::set<std::pair<int, std::string>> ShatterScene::SetIds(const FakeEngine& e) const {
  std::set<std::pair<int, std::string>> out;
  // A set folds repeats: an id set twice with one type appears once, with two types twice.
  for (const EngineCall& c : e.calls)
    if (c.fn == "setParam") out.insert({c.id, c.type});
  return out;
}
