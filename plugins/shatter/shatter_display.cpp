// What the edited modifier draws over each object: the part of its engine's
// state that belongs to the current sub-object level, queried afresh on
// every redraw.
#include <vector>

#include "QVShatter3dsMax.h"
#include "host/graphics_window.h"
#include "host/ui_color.h"
#include "host/viewexp.h"
#include "shatter_enum_procs.h"
#include "shatter_param_ids.h"
#include "shatter_push_table.h"

namespace IQ = Quarvex::IQVShatter;
using P = QVShatterParamID;

namespace {

// Multiplies component by component, which is how the lattice stretch is applied: (2, 4, 6) with a
// stretch of (1, 0.5, 2) gives (2, 2, 12).
Point3 Times(const Point3& a, const Point3& b) { return Point3(a.x * b.x, a.y * b.y, a.z * b.z); }

void Line(GraphicsWindow* gw, Point3 a, Point3 b) {
  Point3 pts[2] = {a, b};
  gw->polyline(2, pts, nullptr, FALSE, nullptr);
}

void Polyline(GraphicsWindow* gw, std::vector<Point3>& pts) {
  // The line is left open, so a caller that wants a closed outline must repeat its first point.
  // Fewer than two points draw nothing.
  if (pts.size() >= 2) gw->polyline(static_cast<int>(pts.size()), pts.data(), nullptr, FALSE, nullptr);
}

// The 12 edges of the box lo..hi, each point through m.
void BoxEdges(GraphicsWindow* gw, const Point3& lo, const Point3& hi, const Matrix3& m = Matrix3()) {
  // Corners 0 to 3 go round the lo.z face and 4 to 7 repeat that order at hi.z, so corner i + 4
  // lies over corner i. The edge table below relies on this order.
  const Point3 c[8] = {{lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z},
                       {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}};
  static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                    {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : kEdges) Line(gw, c[e[0]] * m, c[e[1]] * m);
}

void UnitCube(GraphicsWindow* gw, const Matrix3& m = Matrix3()) {
  BoxEdges(gw, Point3(-0.5f, -0.5f, -0.5f), Point3(0.5f, 0.5f, 0.5f), m);
}

// Three axes from -25 to 25 and an arrow head on z.
void Axes(GraphicsWindow* gw, const Matrix3& m = Matrix3()) {
  Line(gw, Point3(-25, 0, 0) * m, Point3(25, 0, 0) * m);
  Line(gw, Point3(0, -25, 0) * m, Point3(0, 25, 0) * m);
  Line(gw, Point3(0, 0, -25) * m, Point3(0, 0, 25) * m);
  Line(gw, Point3(-5.0f, 0.0f, 17.5f) * m, Point3(0, 0, 25) * m);
  Line(gw, Point3(5.0f, 0.0f, 17.5f) * m, Point3(0, 0, 25) * m);
}

void Diamonds(GraphicsWindow* gw, IQ::Handle& h, const Matrix3& m = Matrix3()) {
  std::vector<Point3> cloud;
  // With no cloud from the engine there is nothing to mark, and the rest of the gizmo is still
  // drawn by the caller.
  if (!IQ::IQVCluster::GetPCloud(h, cloud)) return;
  for (Point3 p : cloud) {
    p = p * m;
    gw->marker(&p, DIAMOND_MRKR);
  }
}

Matrix3 ControllerMatrix(Control* c, TimeValue t) {
  Matrix3 m;
  if (!c) return m;
  Interval valid = FOREVER;
  // A relative GetValue applies the controller to the matrix passed in, so starting from identity
  // yields the controller's own transform. A missing controller leaves the identity. The validity
  // is dropped because the next redraw asks again.
  c->GetValue(t, &m, valid, CTRL_RELATIVE);
  return m;
}

void DrawLattice(GraphicsWindow* gw, IQ::Handle& h) {
  std::vector<Point3> pts;
  switch (IQ::IQVLattice::GetType(h)) {
    case 0:
      for (int i = 0; i < IQ::IQVLattice::GetNumTetraCells(h); ++i)
        if (IQ::IQVLattice::GetTetracellPoints(h, i, pts)) Polyline(gw, pts);
      break;
    case 1: {
      // The points are drawn in green, so the current line colour is kept here and put back before
      // the cell outlines, which would otherwise turn green too.
      const Point3 gizmo = gw->getColor(LINE_COLOR);
      gw->setColor(LINE_COLOR, 0.0f, 1.0f, 0.0f);
      for (int i = 0; i < IQ::IQVLattice::GetNumVoroPoints(h); ++i) {
        Point3 p = IQ::IQVLattice::GetVoroPoint(h, i);
        gw->marker(&p, DOT_MRKR);
      }
      gw->setColor(LINE_COLOR, gizmo);
      const Point3 stretch = IQ::IQVLattice::GetStretch(h);
      for (int i = 0; i < IQ::IQVLattice::GetNumVoroCells(h); ++i)
        for (int j = 0; j < IQ::IQVLattice::GetNumVorocellSides(h, i); ++j) {
          if (!IQ::IQVLattice::GetVorocellPoints(h, i, j, pts)) continue;
          // Closes the outline, as Polyline does not: a side of 4 points is drawn with 5. This
          // comes before the stretch so that the repeated point is scaled with the others.
          pts.push_back(pts.front());
          for (Point3& p : pts) p = Times(p, stretch);
          Polyline(gw, pts);
        }
      break;
    }
    default: break;  // bricks are not drawn
  }
}

}  // namespace

int QuarvexShatter::Display(TimeValue t, INode* node, ViewExp* vpt, int, ModContext* mc) {
  QVShatterModData* data = ShatterData(mc);
  GraphicsWindow* gw = vpt ? vpt->getGW() : nullptr;
  // The ip pointer is set only between BeginEditParams and EndEditParams, so a modifier that is
  // not open in the panel draws nothing.
  if (!ip || !data || !data->engine || !gw || !pblock) return 0;
  IQ::Handle& h = data->engine;
  gw->setColor(LINE_COLOR, GetUIColor(COLOR_GIZMOS));
  const int type = pblock->GetInt(P::fragment_type, t);
  const int vtype = pblock->GetInt(P::voronoi_type, t);
  Control* lattice = gizmos_[kGizmoLattice];
  Control* center = gizmos_[kGizmoCenter];
  Control* clusters = gizmos_[kGizmoClusters];

  // Custom and object points lie in the world: a moved node moves them.
  if (subObjectLevel == 0 && type == 1 && (vtype == 1 || vtype == 3)) {
    // The selector for all controls sends the gizmos as well as the node transform. The node is
    // passed in, so proc need not look it up from the mod context.
    UpdateShatterControls push(kSelectorAllControls, t, this, node);
    push.proc(mc);
    // Notifying on every redraw would ask for yet another redraw. The flag limits this to redraws
    // in which proc really sent a node transform.
    if (push.nodePushed) NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
  }

  // The lattice's own placement at level 1: a radial cloud turns with the Center gizmo.
  const auto latticeTM = [&] {
    // The last three arguments supply position, rotation and scale in that order. A radial cloud
    // takes its place and turn from Center and only its scale from Lattice; the other kinds take
    // place and scale from Lattice and no rotation.
    if (type == 1 && vtype == 2) return GetGizmoTM(t, node, mc, nullptr, center, center, lattice);
    return GetGizmoTM(t, node, mc, nullptr, lattice, nullptr, lattice);
  };
  // The shapes below are given in gizmo space, so the window transform must be set before any of
  // them is drawn.
  switch (subObjectLevel) {
    case 0: gw->setTransform(GetGizmoTM(t, node, mc, lattice)); break;
    case kGizmoLattice:
      if (type == 0 || (type == 1 && vtype >= 0 && vtype <= 4)) gw->setTransform(latticeTM());
      else gw->setTransform(GetGizmoTM(t, node, mc, nullptr));
      break;
    default: gw->setTransform(GetGizmoTM(t, node, mc, gizmos_[subObjectLevel])); break;
  }

  switch (subObjectLevel) {
    case 0: {
      const Box3 box = IQ::IQVLattice::GetVertBox(h);
      const Point3 stretch = IQ::IQVLattice::GetStretch(h);
      BoxEdges(gw, Times(box.pmin, stretch), Times(box.pmax, stretch));
      break;
    }
    case kGizmoLattice: DrawLattice(gw, h); break;
    case kGizmoMapping: {
      const Point3 w = IQ::IQVLattice::GetWidth(h);
      // The cube takes its side from the largest width: widths of (10, 40, 20) give a half of 20
      // and a cube from -20 to 20 on each axis.
      const float half = w[w.MaxComponent()] * 0.5f;
      BoxEdges(gw, Point3(-half, -half, -half), Point3(half, half, half));
      break;
    }
    case kGizmoDamage: UnitCube(gw); break;
    case kGizmoClusters: {
      UnitCube(gw);
      // The window already applies the Clusters matrix, so its inverse cancels that and leaves the
      // axes at Center. With Center at x = 30 and Clusters at x = 10, the axes are offset by 20
      // and land at 30.
      Axes(gw, ControllerMatrix(center, t) * Inverse(ControllerMatrix(clusters, t)));
      Diamonds(gw, h);
      break;
    }
    case kGizmoCenter: {
      Axes(gw);
      const bool clustersOn = pblock->GetInt(P::clusters_go, t) != 0;
      const bool latticeShown = type == 1 && vtype >= 0 && vtype <= 2;
      if (!clustersOn && !latticeShown) break;
      if (latticeShown) {
        // The lattice needs its own window transform. The Center one must be back before the
        // clusters are drawn, because their matrix is worked out relative to it.
        const Matrix3 centerTM = gw->getTransform();
        gw->setTransform(latticeTM());
        DrawLattice(gw, h);
        gw->setTransform(centerTM);
      }
      if (clustersOn) {
        // The reverse of the Clusters level: here the window applies the Center matrix, which the
        // inverse cancels, so cube and diamonds appear at the Clusters gizmo.
        const Matrix3 m = ControllerMatrix(clusters, t) * Inverse(ControllerMatrix(center, t));
        UnitCube(gw, m);
        Diamonds(gw, h, m);
      }
      break;
    }
    case kGizmoMap: {
      const Box3 b = IQ::IQVLattice::GetVertBox(h);
      // The rectangle lies halfway up the box: z from 2 to 10 puts it at 6.
      const float z = b.pmin.z + (b.pmax.z - b.pmin.z) * 0.5f;
      // One unbroken stroke: five points close the rectangle, the sixth crosses one diagonal, the
      // seventh goes back along an edge and the eighth crosses the other diagonal.
      std::vector<Point3> pts = {{b.pmin.x, b.pmin.y, z}, {b.pmin.x, b.pmax.y, z}, {b.pmax.x, b.pmax.y, z},
                                 {b.pmax.x, b.pmin.y, z}, {b.pmin.x, b.pmin.y, z}, {b.pmax.x, b.pmax.y, z},
                                 {b.pmin.x, b.pmax.y, z}, {b.pmax.x, b.pmin.y, z}};
      Polyline(gw, pts);
      break;
    }
    default: break;
  }
  return 1;
}
