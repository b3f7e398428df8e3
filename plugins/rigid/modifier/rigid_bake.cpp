// Bake of a Rigid modifier's simulation into ordinary scene objects: one
// mesh object per simulated piece, keyed at every frame of the playback
// range, hidden before it exists and after it is gone, named after the
// source node.
#include "modifier/rigid_bake.h"

#include <cfloat>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "common/object_node.h"
#include "host/control.h"
#include "host/crt.h"
#include "host/hold.h"
#include "host/interface.h"
#include "host/keyctrl.h"
#include "host/node.h"
#include "host/triobj.h"
#include "host/win.h"
#include "modifier/qv_rigid_mod.h"
#include "panel/rigid_param_ids.h"
#include "scene/mesh_transfer.h"
#include "simulation/transform_utils.h"

namespace {

using namespace Quarvex;

// Turns the modifier's bodies into host nodes in one pass. BakeToObjects takes the pending records
// when there are some and the live bodies otherwise; both paths reduce their source to a list of
// BakeBody and hand it to a Baker. Its run() skips bodies that their replacements stand in for,
// builds a node from the faces of each remaining one, keys or places it, then names and colours
// the new nodes. The Baker keeps pointers into the controller's bodies or records, so those must
// stay in place until run() returns.
constexpr int kHideByVisibility = 0;
constexpr int kHideByScale = 1;
// Also the mode of a bake without animation, whatever the parameter says; run() then leaves out
// every replaced body, as nothing would hide it where its replacements stand.
constexpr int kDoNotHide = 2;
// Step tangents in and out: a visibility switch happens at its key.
constexpr DWORD kStepKeyFlags = 0x900;

glm::mat4 Translation(const glm::vec3& offset) { return glm::translate(glm::mat4(1.0f), offset); }

// One simulated piece as the bake sees it, from a live body or a pending record.
struct BakeBody {
  const QV_BT_Body_Data* record = nullptr;
  bool ownsPieceShapes = false;  // its pieces were cut for it: it replaced its parent's faces
  // Index into the same list, -1 for none. A pending record may bring one outside the list, so it
  // is range-checked before use.
  int parent = -1;
  glm::vec3 centre{0.0f};
  std::vector<int> faceIds;
};

// Clears the three axis rows but keeps row 3, the translation, so the piece shrinks to a point
// where it stands.
Matrix3 WithZeroScale(Matrix3 m) {
  for (int i = 0; i < 3; ++i) m.SetRow(i, Point3(0.0f, 0.0f, 0.0f));
  return m;
}

// Keys a visibility value; the node gets a new step-keyed controller with its first key.
void KeyVisibility(INode* node, TimeValue t, float value) {
  Control* vis = node->GetVisController();
  const bool made = !vis;
  if (made)
    vis = static_cast<Control*>(static_cast<Animatable*>(
        GetCOREInterface()->CreateInstance(CTRL_FLOAT_CLASS_ID, HYBRIDINTERP_FLOAT_CLASS_ID)));
  IKeyControl* keys = GetKeyControlInterface(vis);
  if (!keys) return;
  IBezFloatKey key;
  key.time = t;
  key.val = value;
  key.flags = kStepKeyFlags;
  keys->AppendKey(&key);
  keys->SortKeys();
  // A new controller is attached only once it holds its first key.
  if (made) node->SetVisController(vis);
}

// The suspend and resume calls must stay paired: keyBody calls this inside its own AnimateOn span
// and goes on writing keys afterwards.
void SetRestTransform(INode* node, TimeValue t, const Matrix3& tm) {
  SuspendAnimate();
  node->SetNodeTM(t, tm);
  ResumeAnimate();
}

class Baker {
 public:
  // Needs a parameter block, which both callers check first. records_ and parents_ repeat two
  // fields of bodies_ in the same order, because PlacingBody takes them as separate lists with
  // shared indexes.
  Baker(QV_RIGID_MOD& mod, std::vector<BakeBody> bodies, bool animated)
      : mod_(mod), controller_(*mod.controller), bodies_(std::move(bodies)) {
    IParamBlock2* pb = mod.pblock;
    const TimeValue now = GetCOREInterface()->GetTime();
    start_ = static_cast<float>(pb->GetInt(kRigidAnimationStart, now));
    end_ = static_cast<float>(pb->GetInt(kRigidAnimationEnd, now));
    mode_ = animated ? pb->GetInt(kRigidExplodeType, now) : kDoNotHide;
    animated_ = animated;
    for (const BakeBody& b : bodies_) records_.push_back(b.record);
    for (const BakeBody& b : bodies_) parents_.push_back(b.parent);
  }

  // Appends to nodes and returns the delete-source setting, not success; BakeToObjects checks the
  // node count itself.
  bool run(INodeTab& nodes) {
    IParamBlock2* pb = mod_.pblock;
    const TimeValue now = GetCOREInterface()->GetTime();
    const int firstNew = nodes.Count();
    // With no bodies and no current faces, the input mesh is baked whole as one node.
    if (bodies_.empty() && controller_.currentMesh.geometry.faces.empty() &&
        !controller_.inputMesh.geometry.faces.empty()) {
      INode* node = makeNode(controller_.inputMesh, glm::vec3(0.0f));
      nodes.AppendNode(node, true);
      SetRestTransform(node, tick(0.0f), Mat4ToMatrix3(mod_.getNodeTransform(0.0f, 1.0f)));
    }
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      const int endKind = BodyEndKind(*bodies_[i].record);
      // A body replaced by pieces of itself (0) is always left out, since those pieces follow its
      // track before their own life. One replaced by new fragments (1) is kept only if it can be
      // hidden at its end.
      if (endKind != -1 && (mode_ == kDoNotHide || endKind != 1)) continue;
      QV_BT_Mesh piece;
      controller_.currentMesh.appendFaces(piece, bodies_[i].faceIds);
      INode* node = makeNode(piece, bodies_[i].centre);
      nodes.AppendNode(node, true);
      if (animated_)
        keyBody(node, static_cast<int>(i));
      else
        placeBody(node, static_cast<int>(i));
    }
    nameAndColour(nodes, firstNew);
    return pb->GetInt(kRigidExplodeDel, now) != 0;
  }

 private:
  // n counts frames from the playback start: with start 10 and 160 ticks per frame, n = 5 gives
  // 160 * 15 = 2400.
  TimeValue tick(float n) const { return static_cast<TimeValue>(static_cast<float>(GetTicksPerFrame()) * (n + start_)); }

  INode* makeNode(const QV_BT_Mesh& mesh, const glm::vec3& offset) {
    TriObject* tri = CreateNewTriObject();
    BTMeshToMeshOffset(mesh, tri->GetMesh(), Point3(offset.x, offset.y, offset.z));
    return GetCOREInterface()->CreateObjectNode(tri);
  }

  // The node's motion relative to the prepared run, without its scale.
  glm::mat4 nodeMotion(float n) const {
    const glm::mat4 T = mod_.getNodeTransform(n, 1.0f);
    // D holds only the scale change since the run was prepared; if T still equals the prepared
    // transform, D is the identity and the result is WithoutScale(T).
    const glm::mat4 D = ScalePart(glm::inverse(controller_.nodeTransform) * T);
    return WithoutScale(T) * D;
  }

  // Read right to left: offset from the placing body's centre, that body's motion, then its
  // centre. With centres at x = 10 and x = 12 and a sampled move of 5 in z, the piece lands at
  // (12, 0, 5). When the piece places itself the first offset is zero.
  glm::mat4 keyTransform(int i, float n) const {
    const int placing = PlacingBody(records_, parents_, i, n);
    const BakeBody& by = bodies_[static_cast<std::size_t>(placing)];
    const glm::vec3 p = bodies_[static_cast<std::size_t>(i)].centre;
    return nodeMotion(n) * Translation(by.centre) * by.record->track.sample(n).transform * Translation(p - by.centre);
  }

  void placeBody(INode* node, int i) {
    const QV_BT_Body_Data& body = *bodies_[static_cast<std::size_t>(i)].record;
    // The start key is the resting pose unless the body has none; then the track at 0 stands in.
    const glm::mat4 B = body.noStartKey ? body.track.sample(0.0f).transform : body.startKey.transform;
    const glm::mat4 W = nodeMotion(0.0f) * Translation(bodies_[static_cast<std::size_t>(i)].centre) * B;
    SetRestTransform(node, tick(0.0f), Mat4ToMatrix3(W));
  }

  void keyBody(INode* node, int i) {
    const QV_BT_Body_Data& body = *bodies_[static_cast<std::size_t>(i)].record;
    const int parent = bodies_[static_cast<std::size_t>(i)].parent;
    const bool kind1 = bodies_[static_cast<std::size_t>(i)].ownsPieceShapes;
    const bool parentKind1 = parent >= 0 && static_cast<std::size_t>(parent) < bodies_.size() &&
                             bodies_[static_cast<std::size_t>(parent)].ownsPieceShapes;
    const bool hide = mode_ != kDoNotHide;
    bool firstFrame = true;
    const BOOL wasAnimating = Animating();
    AnimateOn();
    // The end frame itself gets no key: start 0 and end 100 key frames 0 to 99, and an end at or
    // before the start keys none.
    for (int frame = 0; static_cast<float>(frame) < end_ - start_; ++frame) {
      const float n = static_cast<float>(frame);
      // Skips frames deep inside an absence but keeps its first one, which carries the hiding
      // keys. For new fragments living from 10 to 20, with both outside states non-zero, frames 0
      // to 9 and 21 onward are skipped. Pieces of the parent itself are still keyed before their
      // life, riding on the parent's track.
      if (hide && BodyGoneAt(body, n - 1.0f) && BodyGoneAt(body, n) && (kind1 || n > body.lifeStart)) continue;
      Matrix3 K = Mat4ToMatrix3(keyTransform(i, n));
      const TimeValue P = tick(n);
      if (firstFrame) {
        SetRestTransform(node, P, K);
        if (parent >= 0 && (kind1 || parentKind1)) {
          if (mode_ == kHideByVisibility) {
            KeyVisibility(node, P - 1, 0.0f);
            KeyVisibility(node, P, 1.0f);
          } else if (mode_ == kHideByScale) {
            // Zero scale at time 0 and again one tick before the first frame stops the piece from
            // growing gradually over the gap.
            node->SetNodeTM(0, WithZeroScale(K));
            node->SetNodeTM(P - 1, WithZeroScale(K));
          }
        }
      }
      if (hide && BodyGoneAt(body, n) && BodyGoneAt(body, n + 1.0f) && (kind1 || n + 1.0f > body.lifeStart)) {
        // Holds the last full pose until one tick before P, so the zero scale written at P acts as
        // a switch, not as a shrink across the whole frame.
        node->SetNodeTM(P - 1, K);
        if (mode_ == kHideByScale) K = WithZeroScale(K);
        if (mode_ == kHideByVisibility) {
          KeyVisibility(node, P - 1, 1.0f);
          KeyVisibility(node, P, 0.0f);
        }
      }
      node->SetNodeTM(P, K);
      firstFrame = false;
    }
    // Animate mode is switched off only if it was off on entry.
    if (!wasAnimating) AnimateOff();
  }

  // Seeded with the table's size, so the same number of pieces gets the same colours.
  void nameAndColour(INodeTab& nodes, int firstNew) {
    INode* source = FindObjectNode(&mod_);
    const bool random = mod_.pblock->GetInt(kRigidExplodeRandColors, GetCOREInterface()->GetTime()) != 0;
    const MCHAR* suffix = mod_.pblock->GetStr(kRigidExplodeSuffix, 0);
    const std::wstring base = std::wstring(source ? source->GetName() : L"") + (suffix ? suffix : L"");
    host::crt_srand(static_cast<unsigned int>(nodes.Count()));
    for (int j = 0; firstNew + j < nodes.Count(); ++j) {
      INode* node = nodes[firstNew + j];
      DWORD colour = source ? source->GetWireColor() : 0;
      if (random) {
        // The draws run green, blue, red; another order would change the colours a given count
        // yields. Each channel lies in 0 to 254.
        const int g = host::crt_rand() % 255;
        const int b = host::crt_rand() % 255;
        const int r = host::crt_rand() % 255;
        colour = RGB(static_cast<BYTE>(r), static_cast<BYTE>(g), static_cast<BYTE>(b));
      }
      node->SetWireColor(colour);
      // Numbers count the new nodes from 0, so skipped bodies leave no gaps: source "Wall" with
      // suffix "_p" gives "Wall_p0", "Wall_p1".
      node->SetName((base + std::to_wstring(j)).c_str());
    }
  }

  QV_RIGID_MOD& mod_;
  QV_BT_MeshController& controller_;
  std::vector<BakeBody> bodies_;
  std::vector<const QV_BT_Body_Data*> records_;
  std::vector<int> parents_;
  float start_ = 0.0f, end_ = 0.0f;
  int mode_ = kDoNotHide;
  bool animated_ = false;
};

}  // namespace

// glm indexes columns first, so column 3, the translation, becomes row 3. The fourth entry of each
// column is dropped, which suits affine matrices only.
Matrix3 Mat4ToMatrix3(const glm::mat4& m) {
  Matrix3 out;
  for (int i = 0; i < 4; ++i) out.SetRow(i, Point3(m[i][0], m[i][1], m[i][2]));
  return out;
}

// Life is half-open: from 10 to 20 with non-zero states on both sides, a body is gone at 9,
// present at 10 and 19, and gone at 20.
bool BodyGoneAt(const QV_BT_Body_Data& body, float n) {
  return (n < body.lifeStart && body.stateBefore != 0) || (n >= body.lifeEnd && body.stateAfter != 0);
}

int BodyEndKind(const QV_BT_Body_Data& body) {
  if (body.fragmented < 0) return -1;
  return body.stateAfter == 1 ? 1 : 0;
}

// body must be a valid index. If body 2 starts at 30, its parent 1 at 10 and the root 0 at 0, each
// with a non-zero state before, then n = 5 yields 0 and n = 15 yields 1. From its life end on, a
// body stays on its own track.
int PlacingBody(const std::vector<const QV_BT_Body_Data*>& bodies, const std::vector<int>& parents, int body,
                float n) {
  std::vector<char> passed(bodies.size(), 0);
  int current = body;
  for (;;) {
    passed[static_cast<std::size_t>(current)] = 1;
    const int parent = parents[static_cast<std::size_t>(current)];
    const QV_BT_Body_Data& record = *bodies[static_cast<std::size_t>(current)];
    if (parent < 0 || !(n < record.lifeEnd) || !BodyGoneAt(record, n)) return current;
    // A link outside the list or back to a body passed already ends the walk.
    if (static_cast<std::size_t>(parent) >= bodies.size() || passed[static_cast<std::size_t>(parent)]) return current;
    current = parent;
  }
}

bool QV_RIGID_MOD::BakeLiveBodies(INodeTab& nodes) {
  if (!pblock) return false;
  // Must come before the list is read, as it may change the controller's bodies.
  controller->restorePendingBodies();
  std::vector<BakeBody> list;
  const auto& bodies = controller->bodies;
  for (const QV_BT_Body* body : bodies) {
    BakeBody b;
    b.record = body;
    b.ownsPieceShapes = controller->ownsPieceShapes(*body);
    // Turns the parent pointer into a list index; a parent not found leaves -1.
    for (std::size_t k = 0; k < bodies.size() && body->parent; ++k)
      if (bodies[k] == body->parent) b.parent = static_cast<int>(k);
    if (const auto* shape = Quarvex::ShapeExtension(body->compound())) b.centre = shape->centre;
    b.faceIds = body->getShapeFaceIds();
    list.push_back(std::move(b));
  }
  const bool animated = !controller->meshSizeTrack.empty();
  return Baker(*this, std::move(list), animated).run(nodes);
}

// A bad compound index gives no faces and a bad piece index is passed over. Compound {0, 2} with
// piece faces {4, 5} and {9} gives {4, 5, 9}.
std::vector<int> PendingBodyFaceIds(const Quarvex::QV_BT_Body_Data& record,
                                    const std::vector<std::vector<int>>& compounds,
                                    const std::vector<Quarvex::QV_BT_PendingPiece>& shapes) {
  std::vector<int> faces;
  if (record.shapeIndex < 0 || static_cast<std::size_t>(record.shapeIndex) >= compounds.size()) return faces;
  for (int s : compounds[static_cast<std::size_t>(record.shapeIndex)])
    if (s >= 0 && static_cast<std::size_t>(s) < shapes.size())
      faces.insert(faces.end(), shapes[static_cast<std::size_t>(s)].faceIds.begin(),
                   shapes[static_cast<std::size_t>(s)].faceIds.end());
  return faces;
}

bool QV_RIGID_MOD::BakePendingBodies(INodeTab& nodes) {
  if (!pblock) return false;
  std::vector<BakeBody> list;
  bool animated = false;
  const auto& records = controller->pendingBodies;
  for (const QV_BT_PendingBody& record : records) {
    BakeBody b;
    b.record = &record;
    b.ownsPieceShapes = record.ownsPieceShapes == 1;
    b.parent = record.parentIndex;
    const int s = record.shapeIndex;
    if (s >= 0 && static_cast<std::size_t>(s) < controller->pendingCompoundVertices.size())
      b.centre = glm::vec3(controller->pendingCompoundVertices[static_cast<std::size_t>(s)].centre);
    b.faceIds = PendingBodyFaceIds(record, controller->pendingCompounds, controller->pendingPieces);
    // One record with a track is enough to key the whole bake.
    animated = animated || !record.track.empty();
    list.push_back(std::move(b));
  }
  return Baker(*this, std::move(list), animated).run(nodes);
}

int QV_RIGID_MOD::BakeToObjects() {
  INodeTab nodes;
  const bool deleteSource =
      controller->pendingBodies.empty() ? BakeLiveBodies(nodes) : BakePendingBodies(nodes);
  // The source goes only if the bake made nodes, and its deletion is held as an undo step.
  if (deleteSource && nodes.Count() > 0) {
    Interface* ip = GetCOREInterface();
    ip->SelectNodeTab(nodes, TRUE, TRUE);
    if (INode* source = FindObjectNode(this)) {
      theHold.Begin();
      ip->DeleteNode(source, TRUE);
      theHold.Accept(L"Delete After Explode");
    }
  }
  return nodes.Count();
}
