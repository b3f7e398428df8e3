// Create Shape: the borders of the traced interior, as the remove-and-optimize
// stage left them, become a new spline shape in the scene where the trace
// object stands. Straight by default; with Shift held, smooth curves.
#include <vector>

#include "host/control.h"
#include "host/hold.h"
#include "host/ids.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/shape.h"
#include "host/win.h"
#include "object/qvTrace_obj.h"
#include "object/trace_find_nodes.h"
#include "object/trace_param_ids.h"
#include "object/trace_strings.h"
#include "stages/border_chains.h"

namespace {

// A third, as the single-precision constant the handles are scaled by.
constexpr float kThird = 0.33333334f;

// The chain's points scaled to the object's width and length. A closed
// chain lists its first vertex again at its end; that repeat is no knot.
std::vector<Point3> ChainPoints(const Mesh& mesh, const BorderChain& chain, float w, float l) {
  std::size_t n = chain.size();
  if (n > 1 && chain.front() == chain.back()) --n;
  std::vector<Point3> points;
  points.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const Point3& v = mesh.verts[static_cast<std::size_t>(chain[i])];
    points.emplace_back(w * v.x, l * v.y, 0.0f);
  }
  return points;
}

// One closed spline through the points: corner knots on straight lines, or
// Bezier knots whose handles lie along the chord of the two neighbours, a
// third of the way to each.
void AddSpline(BezierShape& shape, const std::vector<Point3>& p, bool curved) {
  Spline3D* s = shape.NewSpline(KTYPE_CORNER, KTYPE_BEZIER, PARM_UNIFORM);
  s->SetClosed(true);
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!curved) {
      s->AddKnot(SplineKnot(KTYPE_CORNER, LTYPE_LINE, p[i], p[i], p[i]));
      continue;
    }
    const Point3& prev = p[i == 0 ? n - 1 : i - 1];
    const Point3& next = p[i + 1 == n ? 0 : i + 1];
    const float a = Length(p[i] - prev);
    const float b = Length(p[i] - next);
    // Neighbours on one spot give no direction (a zero vector): the handles
    // then stay on the knot.
    const Point3 d = Normalize(next - prev);
    s->AddKnot(SplineKnot(KTYPE_BEZIER, LTYPE_CURVE, p[i], p[i] - d * a * kThird, p[i] + d * b * kThird));
  }
  s->ComputeBezPoints();
}

// The first node that shows the object, or null.
INode* TraceNode(qvTrace_obj& ob) {
  INodeTab nodes;
  FindNodesProc find(nodes);
  ob.DoEnumDependents(&find);
  return nodes.Count() > 0 ? nodes[0] : nullptr;
}

}  // namespace

void qvTrace_obj::CreateShape() {
  const bool curved = GetAsyncKeyState(VK_SHIFT) != 0;
  const Mesh* optimized = StageMesh(TraceStageMesh::Optimize);
  std::vector<BorderChain> chains;
  if (!optimized || !pblock2 || InteriorBorderChains(chains) == 0) return;

  Interface* ip = GetCOREInterface();
  auto* shapeObject = dynamic_cast<SplineShape*>(
      static_cast<Animatable*>(ip->CreateInstance(SHAPE_CLASS_ID, splineShapeClassID)));
  if (!shapeObject) return;
  SuspendAnimate();
  AnimateOff();
  theHold.Begin();
  const TimeValue t = ip->GetTime();
  const float w = pblock2->GetFloat(kWidth, t);
  const float l = pblock2->GetFloat(kLength, t);
  BezierShape& shape = shapeObject->shape;
  for (const BorderChain& chain : chains) AddSpline(shape, ChainPoints(*optimized, chain, w, l), curved);
  shape.UpdateSels();
  shape.InvalidateGeomCache();

  INode* node = ip->CreateObjectNode(shapeObject);
  if (!node) {
    // The scene took no node: nothing was recorded, so the hold closes
    // without a step (and leaves a caller's open hold alone).
    shapeObject->DeleteThis();
    ResumeAnimate();
    theHold.Accept(GetString(IDS_UNDO_CREATE_SHAPE));
    return;
  }
  if (INode* from = TraceNode(*this)) {
    node->SetNodeTM(t, from->GetNodeTM(t));
    node->CopyProperties(from);
    node->SetWireColor(from->GetWireColor());
    node->SetObjOffsetPos(from->GetObjOffsetPos());
    node->SetObjOffsetRot(from->GetObjOffsetRot());
    node->SetObjOffsetScale(from->GetObjOffsetScale());
  }
  ip->SelectNode(node, 1);
  ResumeAnimate();
  ip->RedrawViews(t, REDRAW_NORMAL);
  theHold.Accept(GetString(IDS_UNDO_CREATE_SHAPE));
}
