// Creating a world object in a viewport: press where it stands, drag to
// its size, release. The node gets a random wire colour.
#include "host/create_callback.h"
#include "host/crt.h"
#include "host/interface.h"
#include "host/node.h"
#include "host/paramblock.h"
#include "host/viewexp.h"
#include "object_node.h"
#include "qv_bullet_obj.h"

namespace {

constexpr ParamID kWorldSize = 0;

class QV_BulletObjectCreateCallBack : public CreateMouseCallBack {
 public:
  QV_BULLET_OBJ* ob = nullptr;
  int proc(ViewExp* vpt, int msg, int point, int flags, IPoint2 m, Matrix3& mat) override;

 private:
  Point3 p0_;
};

// One colour component: 55 to 254.
int WireComponent() { return 55 + host::crt_rand() % 200; }

int QV_BulletObjectCreateCallBack::proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) {
  if (!vpt || !vpt->IsAlive()) return CREATE_STOP;
  if (msg == MOUSE_ABORT) return CREATE_ABORT;
  if (msg != MOUSE_POINT && msg != MOUSE_MOVE) return CREATE_CONTINUE;
  if (point == 0) {
    // Kept in the member because the size is measured from this point in later calls.
    p0_ = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    INode* node = FindObjectNode(ob);
    host::crt_srand(GetTickCount());
    if (node) {
      // The three draws are separate statements to fix their order; as arguments of RGB they could
      // run in any order. A draw of 431 gives 55 + 31 = 86.
      const int g = WireComponent();
      const int b = WireComponent();
      const int r = WireComponent();
      node->SetWireColor(RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b)));
    }
    mat.SetTrans(p0_);
    return CREATE_CONTINUE;
  }
  if (point == 1) {
    const Point3 p1 = vpt->SnapPoint(m, m, nullptr, SNAP_IN_PLANE);
    // Runs on each move as well as on the final point, so the object follows the mouse. A drag
    // from (0, 0, 0) to (30, 40, 0) sets a size of 50.
    if (ob && ob->pblock) ob->pblock->SetValue(kWorldSize, GetCOREInterface()->GetTime(), Length(p1 - p0_));
    return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
  }
  return CREATE_CONTINUE;
}

QV_BulletObjectCreateCallBack g_createCallBack;

}  // namespace

CreateMouseCallBack* QV_BULLET_OBJ::GetCreateMouseCallBack() {
  // The one callback object is shared and points at whichever object asked last. It is static, so
  // the caller must not delete it.
  g_createCallBack.ob = this;
  return &g_createCallBack;
}
