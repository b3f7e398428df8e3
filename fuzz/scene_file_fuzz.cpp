// Scene file bytes from anywhere: they load into a working scene or are
// refused with a message, and a refused file leaves the scene as it was.
//
// With QV_FUZZ_WRITE_SEED=<path> set, the target writes its own scene there
// at start-up, so the seed corpus follows the current file format.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "host/control.h"
#include "host/helper.h"
#include "host/interface.h"
#include "host/keyframe_classes.h"
#include "host/modifier.h"
#include "host/node.h"
#include "host/prs_control.h"
#include "host/scene_file.h"
#include "host/shape.h"
#include "host/strings.h"
#include "host/triobj.h"
#include "test_classes.h"

using namespace testing_host;

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "scene file: %s\n", what);
  std::abort();
}

// A parametric box under a mesh node with a textured triangle, one modifier
// instance on both, parameter block values of several types, and on the
// mesh a modifier whose block is an old one, converted when it loads; a
// point helper placed by a PRS controller with TCB keys; a spline shape of
// a closed corner spline and an open Bezier one; a visibility track on
// linear float keys.
void BuildScene() {
  FreshHost();
  Interface* ip = GetCOREInterface();
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->GetMesh();
  m.setNumVerts(3);
  m.setNumFaces(1);
  m.setVert(0, 0, 0, 0);
  m.setVert(1, 1, 0, 0);
  m.setVert(2, 0, 1, 0);
  m.faces[0].setVerts(0, 1, 2);
  m.faces[0].setEdgeVisFlags(1, 1, 1);
  m.setMapSupport(1, true);
  INode* mesh = ip->CreateObjectNode(tri, L"Mesh \u00e9");
  INode* box = ip->CreateObjectNode(new BoxObject(Point3(2, 3, 4)));
  mesh->AttachChild(box, 1);
  box->SetNodeTM(0, TransMatrix(Point3(1, 2, 3)));
  auto* mod = new OffsetModifier;
  host::ApplyModifier(box, mod);
  host::ApplyModifier(mesh, mod);
  mod->pblock->SetValue(kOffset, 0, 3);
  mod->pblock->SetValue(kLabel, 0, L"label");
  mod->pblock->SetValue(kImage, 0, L"images/wall.png");
  const Point3 pts[1] = {{1, 2, 3}};
  mod->pblock->Append(kPoints, 1, pts);
  mod->pblock->Append(kTargets, 1, &mesh);
  auto* old = new OldBlockModifier;
  host::ApplyModifier(mesh, old);
  IParamBlock* block = CreateParameterBlock(OldBlockModVersions()[1].desc, 2, 1);
  block->SetValue(0, 0, 7.5f);
  block->SetValue(1, 0, 4);
  old->ReplaceReference(0, block);
  // A moved centre with a key, so the position controller's keys are read too.
  Point3 at(1, 2, 3);
  AnimateOn();
  static_cast<Control*>(old->position)->SetValue(5 * GetTicksPerFrame(), &at);
  AnimateOff();
  INode* point = ip->CreateObjectNode(new host::PointHelperObject, L"Point");
  Control* prs = CreatePRSControl();
  prs->SetPositionController(new host::TCBPositionControl);
  point->SetTMController(prs);
  for (int i = 0; i < 3; ++i) {
    ITCBPoint3Key p;
    p.time = i * 160;
    p.val = Point3(static_cast<float>(i), 1.0f, 0.0f);
    p.tens = 0.5f;
    ITCBRotKey r;
    r.time = i * 160;
    r.val = AngAxis(Point3(0, 0, 1), 0.5f);
    ITCBScaleKey k;
    k.time = i * 160;
    k.val = ScaleValue(Point3(1.0f, 2.0f, 1.0f));
    GetKeyControlInterface(prs->GetPositionController())->AppendKey(&p);
    GetKeyControlInterface(prs->GetRotationController())->AppendKey(&r);
    GetKeyControlInterface(prs->GetScaleController())->AppendKey(&k);
  }
  auto* shape = new SplineShape;
  Spline3D* square = shape->shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  for (const Point3& p : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0)})
    square->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p, p, p));
  square->SetClosed(true);
  Spline3D* curve = shape->shape.NewSpline();
  curve->AddKnot(SplineKnot(Point3(-1, 0, 0), Point3(0, 0, 0), Point3(1, 0, 0)));
  curve->AddKnot(SplineKnot(Point3(2, 1, 0), Point3(3, 1, 0), Point3(4, 1, 0)));
  shape->shape.UpdateSels();
  ip->CreateObjectNode(shape, L"Outline");
  auto* vis = static_cast<Control*>(
      static_cast<Animatable*>(ip->CreateInstance(CTRL_FLOAT_CLASS_ID, LININTERP_FLOAT_CLASS_ID)));
  for (int i = 0; i < 2; ++i) {
    ILinFloatKey v;
    v.time = i * 320;
    v.val = 1.0f - 0.5f * static_cast<float>(i);
    GetKeyControlInterface(vis)->AppendKey(&v);
  }
  mesh->SetVisController(vis);
  box->EvalWorldState(0);
  mesh->EvalWorldState(0);
}

// What two equal scenes share, enough to tell a half-loaded one.
std::string Describe() {
  std::string out;
  for (INode* n : host::SceneNodesInTreeOrder()) {
    const Matrix3 tm = n->GetNodeTM(0);
    out += host::format_narrow("node %S h=%u parent=%S tm=%g,%g,%g", n->GetName(), n->GetHandle(),
                               n->GetParentNode() ? n->GetParentNode()->GetName() : L"-", tm.GetTrans().x,
                               tm.GetTrans().y, tm.GetTrans().z);
    IDerivedObject* d = host::GetDerivedObject(n);
    if (d) out += host::format_narrow(" mods=%d", d->NumModifiers());
    out += "\n";
  }
  return out;
}

std::string g_baseline;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  BuildScene();
  g_baseline = Describe();
  if (const char* path = std::getenv("QV_FUZZ_WRITE_SEED")) {
    MSTR err;
    const auto bytes = host::SaveSceneToBytes(&err);
    if (bytes.empty()) Fail("the seed scene does not save");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const host::SceneIOResult r = host::LoadSceneFromBytes(data, size);
  if (!r.ok) {
    if (r.error.isNull() || r.error.str().empty()) Fail("refused without a message");
    if (Describe() != g_baseline) Fail("a refused file changed the scene");
    return 0;
  }
  // Whatever loaded is a working scene: it evaluates, saves and loads again.
  for (INode* n : host::SceneNodes()) n->EvalWorldState(0);
  MSTR err;
  const auto bytes = host::SaveSceneToBytes(&err);
  if (bytes.empty()) {
    std::fprintf(stderr, "%s\n", err.ToUTF8().str().c_str());
    Fail("a loaded scene does not save");
  }
  const std::string loaded = Describe();
  const host::SceneIOResult again = host::LoadSceneFromBytes(bytes);
  if (!again.ok) {
    std::fprintf(stderr, "%s\n", again.error.ToUTF8().str().c_str());
    Fail("a loaded scene saves to a file that does not load");
  }
  if (Describe() != loaded) Fail("a loaded scene does not load back the same");
  BuildScene();
  return 0;
}
