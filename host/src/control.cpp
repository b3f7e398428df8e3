/*
 * Gives controllers their inherited defaults, keeps the global animate switch, and implements a
 * controller that stores whole matrices as a constant or as keys. Edits reach it as transform
 * packets, which ApplyXFormPacket turns into a new local matrix. That matrix either waits as a
 * pending value, which hides the track, or goes through Store into the constant or the keys. Edits
 * made during a hold add an undo object with the full state before and after. Matrices act on row
 * vectors, so world is local * parent.
 */
#include "host/control.h"

#include <cmath>

#include "host/hold.h"
#include "host/keyctrl.h"
#include "host/main_thread.h"
#include "host/scene_io.h"

SetXFormPacket::SetXFormPacket(const Matrix3& mat, const Matrix3& par)
    : command(XFORM_SET), tmParent(par), tmAxis(mat) {}
SetXFormPacket::SetXFormPacket(const Point3& pt, const Matrix3& par, const Matrix3& a)
    : command(XFORM_MOVE), tmParent(par), tmAxis(a), p(pt) {}
// The rotation is kept both as a quaternion and as an angle and axis, so a reader may use either
// form.
SetXFormPacket::SetXFormPacket(const Quat& qt, BOOL l, const Matrix3& par, const Matrix3& a)
    : command(XFORM_ROTATE), tmParent(par), tmAxis(a), q(qt), aa(qt), localOrigin(l) {}
SetXFormPacket::SetXFormPacket(const AngAxis& aA, BOOL l, const Matrix3& par, const Matrix3& a)
    : command(XFORM_ROTATE), tmParent(par), tmAxis(a), q(aA), aa(aA), localOrigin(l) {}
SetXFormPacket::SetXFormPacket(const Point3& pt, BOOL l, const Matrix3& par, const Matrix3& a)
    : command(XFORM_SCALE), tmParent(par), tmAxis(a), p(pt), localOrigin(l) {}

Control::Control() = default;
Control::~Control() = default;
void Control::CommitValue(TimeValue) {}
void Control::RestoreValue(TimeValue) {}
int Control::NumKeys() { return NOT_KEYFRAMEABLE; }
TimeValue Control::GetKeyTime(int) { return 0; }
int Control::GetKeyIndex(TimeValue) { return -1; }
BOOL Control::IsKeyAtTime(TimeValue, DWORD) { return FALSE; }
void Control::DeleteKeyAtTime(TimeValue) {}
void Control::DeleteKey(int index) {
  // Deletion by index goes through the key's time, so a controller that overrides NumKeys,
  // GetKeyTime and DeleteKeyAtTime gets it without further code.
  if (index >= 0 && index < NumKeys()) DeleteKeyAtTime(GetKeyTime(index));
}
void* Control::GetInterface(ULONG id) {
  if (id == I_CONTROL) return this;
  if (id == I_KEYCONTROL) return GetKeyControlInterface(this);
  return ReferenceTarget::GetInterface(id);
}
void Control::GetKeyTimes(Tab<TimeValue>&, Interval, DWORD) {}
BOOL Control::IsLeaf() { return TRUE; }
BOOL Control::IsKeyable() { return FALSE; }
void Control::Copy(Control*) {}
TrackClipObject* Control::CopyTrack(Interval, DWORD) { return nullptr; }
void Control::PasteTrack(TrackClipObject*, Interval, DWORD) {}
Control* Control::GetPositionController() { return nullptr; }
Control* Control::GetRotationController() { return nullptr; }
Control* Control::GetScaleController() { return nullptr; }
BOOL Control::SetPositionController(Control*) { return FALSE; }
BOOL Control::SetRotationController(Control*) { return FALSE; }
BOOL Control::SetScaleController(Control*) { return FALSE; }
TrackClipObject::~TrackClipObject() = default;

namespace {
int g_animate = 0;
// A counter, so suspensions can nest: after two calls to SuspendAnimate, two to ResumeAnimate are
// needed before Animating can be true again.
int g_animate_suspend = 0;
}  // namespace

void AnimateOn() { g_animate = 1; }
void AnimateOff() { g_animate = 0; }
BOOL Animating() { return g_animate && !g_animate_suspend ? TRUE : FALSE; }
void SuspendAnimate() { ++g_animate_suspend; }
void ResumeAnimate() {
  // A surplus resume is ignored; a negative count would make Animating return false.
  if (g_animate_suspend > 0) --g_animate_suspend;
}

Control* NewDefaultMatrix3Controller() { return new host::Matrix3Control; }

namespace host {
namespace {

// These ids are written into saved data, so changing one makes Load pass over the chunks saved
// under the old id.
constexpr USHORT kValueChunk = 0x0100;
constexpr USHORT kKeyChunk = 0x0110;
constexpr USHORT kPendingChunk = 0x0120;

// Rows 0-2 without their lengths, and the lengths (a negative x length for a
// mirrored frame, so that the rows stay a rotation).
void split_frame(const Matrix3& m, Matrix3& rot, Point3& scale) {
  for (int i = 0; i < 3; ++i) scale[i] = m.GetRow(i).Length();
  if (m.Parity()) scale[0] = -scale[0];
  rot = Matrix3();
  // A zero row can't be normalized, so the identity row stands in for it. Its scale stays 0, and
  // with_frame therefore gives the zero row back.
  for (int i = 0; i < 3; ++i) rot.SetRow(i, scale[i] != 0.0f ? m.GetRow(i) / scale[i] : Matrix3().GetRow(i));
}

// Inverse of split_frame: each rotation row is multiplied by its own length again, then the
// translation is added.
Matrix3 with_frame(const Matrix3& rot, const Point3& scale, const Point3& trans) {
  Matrix3 m;
  for (int i = 0; i < 3; ++i) m.SetRow(i, rot.GetRow(i) * scale[i]);
  m.SetTrans(trans);
  return m;
}

// Position and scale are blended linearly and rotation along an arc; blending the raw matrix
// elements would shrink the frame midway through a turn. Scales 1 and 3 at u = 0.25 give 1.5.
Matrix3 interpolate(const Matrix3& a, const Matrix3& b, float u) {
  Matrix3 ra, rb;
  Point3 sa, sb;
  split_frame(a, ra, sa);
  split_frame(b, rb, sb);
  Quat qa = QuatFromMatrix(ra), qb = QuatFromMatrix(rb);
  // A quaternion and its negative are the same rotation. Taking the one nearer to qa makes the
  // blend go the short way round.
  qb.MakeClosest(qa);
  Matrix3 r = Slerp(qa, qb, u).ToMatrix();
  return with_frame(r, sa + (sb - sa) * u, a.GetTrans() + (b.GetTrans() - a.GetTrans()) * u);
}

// Rotation part of a frame as a matrix without translation.
Matrix3 rotation_of(const Matrix3& m) {
  Matrix3 r;
  Point3 s;
  split_frame(m, r, s);
  return r;
}

class Matrix3ControlRestore : public RestoreObj {
 public:
  // Must be created after the change, because the constructor reads the state after it from the
  // controller; the caller passes the state from before.
  Matrix3ControlRestore(Matrix3Control* c, Matrix3Control::State before)
      : c_(c), before_(std::move(before)), after_(c->GetState()) {
    // The undo object holds a plain pointer, so the controller has to stay alive until the
    // destructor releases it.
    c_->KeepAlive();
  }
  ~Matrix3ControlRestore() override { c_->ReleaseKeepAlive(); }
  void Restore(int) override {
    // Read again at undo time, so that Redo returns to exactly the state that was undone.
    after_ = c_->GetState();
    c_->SetState(before_);
  }
  void Redo() override { c_->SetState(after_); }
  MSTR Description() override { return MSTR(L"Transform Change"); }

 private:
  Matrix3Control* c_;
  Matrix3Control::State before_, after_;
};

class Matrix3ControlClassDesc;

}  // namespace

// Returns the new local matrix. Relative edits are made in world space and brought back with the
// parent's inverse; absolute rotation and scale replace that part of the local matrix and keep the
// others.
Matrix3 ApplyXFormPacket(const Matrix3& local, const SetXFormPacket& pk, GetSetMethod method) {
  const Matrix3 parent = pk.tmParent;
  const Matrix3 parent_inv = Inverse(parent);
  if (pk.command == XFORM_SET) return pk.tmAxis * parent_inv;
  const Matrix3 world = local * parent;
  switch (pk.command) {
    case XFORM_MOVE: {
      // The offset is given along the packet's axes. It is transformed as a vector, so the axis
      // origin does not add to it.
      const Point3 delta = VectorTransform(pk.tmAxis, pk.p);
      if (method == CTRL_ABSOLUTE) {
        Matrix3 m = local;
        // The absolute position goes from axis space to world and then into the parent's space,
        // while rotation and scale stay.
        m.SetTrans((pk.p * pk.tmAxis) * parent_inv);
        return m;
      }
      Matrix3 w = world;
      w.Translate(delta);
      return w * parent_inv;
    }
    case XFORM_ROTATE: {
      const Matrix3 axis_rot = rotation_of(pk.tmAxis);
      const Matrix3 q = pk.q.ToMatrix();
      if (method == CTRL_ABSOLUTE) {
        Matrix3 r;
        Point3 s;
        split_frame(local, r, s);
        return with_frame(q, s, local.GetTrans());
      }
      const Point3 centre = pk.localOrigin ? world.GetTrans() : pk.tmAxis.GetTrans();
      // Read from left to right: move the centre to the origin, turn into the axis frame, rotate,
      // turn back, move back. Only the rotation of the axis matrix is used, so a scaled axis does
      // not distort the result.
      const Matrix3 op = TransMatrix(-centre) * Inverse(axis_rot) * q * axis_rot * TransMatrix(centre);
      return world * op * parent_inv;
    }
    case XFORM_SCALE: {
      const Matrix3 axis_rot = rotation_of(pk.tmAxis);
      if (method == CTRL_ABSOLUTE) {
        Matrix3 r;
        Point3 s;
        split_frame(local, r, s);
        // The given scale replaces the old lengths, including the sign that marks a mirrored
        // frame.
        return with_frame(r, pk.p, local.GetTrans());
      }
      const Point3 centre = pk.localOrigin ? world.GetTrans() : pk.tmAxis.GetTrans();
      const Matrix3 op =
          TransMatrix(-centre) * Inverse(axis_rot) * ScaleMatrix(pk.p) * axis_rot * TransMatrix(centre);
      return world * op * parent_inv;
    }
    default:
      return local;
  }
}

Matrix3Control::Matrix3Control() = default;
Matrix3Control::~Matrix3Control() = default;
Class_ID Matrix3Control::ClassID() { return MATRIX3_CONTROL_CLASS_ID; }
SClass_ID Matrix3Control::SuperClassID() { return CTRL_MATRIX3_CLASS_ID; }
void Matrix3Control::GetClassName(MSTR& s, bool) const { s = L"Matrix3 Controller"; }

// Value of the track without the pending edit. valid is narrowed to the span over which the result
// holds; without keys the value is constant and valid is left alone.
Matrix3 Matrix3Control::CommittedValue(TimeValue t, Interval* valid) const {
  if (keys_.empty()) {
    return value_;
  }
  auto hi = keys_.lower_bound(t);
  if (hi == keys_.end()) {
    const auto last = std::prev(keys_.end());
    // After the last key its value holds for ever, so the result can be cached from that key on.
    if (valid) *valid &= Interval(last->first, TIME_PosInfinity);
    return last->second;
  }
  if (hi->first == t || hi == keys_.begin()) {
    if (valid) {
      // Before the first key its value holds back to the start of time. Exactly on a key the
      // result is good for that instant only.
      if (hi == keys_.begin() && hi->first > t)
        *valid &= Interval(TIME_NegInfinity, hi->first);
      else
        *valid &= Interval(t, t);
    }
    return hi->second;
  }
  const auto lo = std::prev(hi);
  if (valid) *valid &= Interval(t, t);
  // u runs from 0 at the lower key to 1 at the upper one: keys at 0 and 4800 with t = 1200 give
  // 0.25. The divisor can't be 0, since map keys are distinct.
  const float u = static_cast<float>(t - lo->first) / static_cast<float>(hi->first - lo->first);
  return interpolate(lo->second, hi->second, u);
}

void Matrix3Control::GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::GetValue");
  if (!val) return;
  Matrix3 v = CommittedValue(t, &valid);
  // A pending edit hides the keys at all times until it is committed or dropped.
  if (pending_) v = *pending_;
  Matrix3& out = *static_cast<Matrix3*>(val);
  // In relative mode val is also input: it arrives holding the parent's matrix and leaves with
  // this value applied before it.
  out = method == CTRL_RELATIVE ? v * out : v;
}

void Matrix3Control::Store(TimeValue t, const Matrix3& m) {
  if (Animating()) {
    // The first key at another time also creates one at 0 with the old value, so there is
    // something to animate from: value A and a store of B at 480 give A at 0 and B at 480.
    if (keys_.empty() && t != 0) keys_[0] = value_;
    keys_[t] = m;
    return;
  }
  if (keys_.empty()) {
    value_ = m;
    return;
  }
  // On an existing key only that key changes.
  if (auto it = keys_.find(t); it != keys_.end()) {
    it->second = m;
    return;
  }
  // Outside animate mode a change moves the whole track by the same amount.
  const Matrix3 delta = Inverse(CommittedValue(t)) * m;
  for (auto& [k, v] : keys_) v = v * delta;
}

void Matrix3Control::SetValue(TimeValue t, void* val, int commit, GetSetMethod method) {
  ::host::detail::CheckUIThread("Control::SetValue");
  if (!val) return;
  // Here val points to a SetXFormPacket, unlike GetValue, where it points to a Matrix3.
  const auto& packet = *static_cast<const SetXFormPacket*>(val);
  // The state must be copied before anything changes, as it is what undo goes back to.
  const State before = GetState();
  Interval iv = FOREVER;
  // Building on the pending value lets successive uncommitted relative edits add up.
  const Matrix3 current = pending_ ? *pending_ : CommittedValue(t, &iv);
  const Matrix3 next = ApplyXFormPacket(current, packet, method);
  if (commit) {
    pending_.reset();
    Store(t, next);
  } else {
    pending_ = next;
  }
  if (theHold.Holding()) theHold.Put(new Matrix3ControlRestore(this, before));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Matrix3Control::CommitValue(TimeValue t) {
  if (!pending_) return;
  const State before = GetState();
  // Copied out first, because reset destroys the pending matrix.
  const Matrix3 m = *pending_;
  pending_.reset();
  Store(t, m);
  if (theHold.Holding()) theHold.Put(new Matrix3ControlRestore(this, before));
}

// Drops the pending edit, so the committed track shows again. Without one there is nothing to undo
// or announce.
void Matrix3Control::RestoreValue(TimeValue) {
  if (!pending_) return;
  const State before = GetState();
  pending_.reset();
  if (theHold.Holding()) theHold.Put(new Matrix3ControlRestore(this, before));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

// Replaces everything at once and notifies dependents, but records no undo itself. That lets the
// undo object call it freely.
void Matrix3Control::SetState(const State& s) {
  value_ = s.value;
  keys_ = s.keys;
  pending_ = s.pending;
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

int Matrix3Control::NumKeys() { return static_cast<int>(keys_.size()); }

TimeValue Matrix3Control::GetKeyTime(int index) {
  if (index < 0 || index >= NumKeys()) return 0;
  // Keys are sorted by time, so index 0 is the earliest. An index can shift whenever a key is
  // added or removed.
  return std::next(keys_.begin(), index)->first;
}

int Matrix3Control::GetKeyIndex(TimeValue t) {
  int i = 0;
  for (auto& [k, v] : keys_) {
    if (k == t) return i;
    ++i;
  }
  return -1;
}

BOOL Matrix3Control::IsKeyAtTime(TimeValue t, DWORD) { return keys_.count(t) ? TRUE : FALSE; }

void Matrix3Control::DeleteKeyAtTime(TimeValue t) {
  if (!keys_.count(t)) return;
  const State before = GetState();
  // With the last key gone the constant takes over. Giving it that key's value keeps the pose from
  // jumping to an older one.
  if (keys_.size() == 1) value_ = keys_.begin()->second;
  keys_.erase(t);
  if (theHold.Holding()) theHold.Put(new Matrix3ControlRestore(this, before));
  NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE);
}

void Matrix3Control::GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD) {
  // Times are appended in ascending order to whatever the caller's table already holds.
  for (auto& [k, v] : keys_)
    if (range.InInterval(k)) times.Append(1, &k);
}

void Matrix3Control::Copy(Control* from) {
  auto* c = dynamic_cast<Matrix3Control*>(from);
  // Other controller types are ignored. A copy takes the constant, the keys and the pending edit
  // together.
  if (!c || c == this) return;
  const State before = GetState();
  SetState(c->GetState());
  if (theHold.Holding()) theHold.Put(new Matrix3ControlRestore(this, before));
}

RefTargetHandle Matrix3Control::Clone(RemapDir& remap) {
  auto* c = new Matrix3Control;
  // The fields are set directly, as nothing depends on the new controller yet and it needs no
  // notification.
  c->value_ = value_;
  c->keys_ = keys_;
  c->pending_ = pending_;
  BaseClone(this, c, remap);
  return c;
}

namespace {
// Twelve floats, row by row with the translation last in f[9] to f[11]. read_matrix relies on this
// order.
IOResult write_matrix(ISave* s, const Matrix3& m) {
  float f[12];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) f[r * 3 + c] = m.GetRow(r)[c];
  ULONG nb = 0;
  return s->Write(f, sizeof(f), &nb);
}

IOResult read_matrix(ILoad* l, Matrix3& m) {
  float f[12];
  ULONG nb = 0;
  if (l->Read(f, sizeof(f), &nb) != IO_OK) return IO_ERROR;
  for (int r = 0; r < 4; ++r) m.SetRow(r, Point3(f[r * 3], f[r * 3 + 1], f[r * 3 + 2]));
  return IO_OK;
}
}  // namespace

IOResult Matrix3Control::Save(ISave* isave) {
  isave->BeginChunk(kValueChunk);
  write_matrix(isave, value_);
  isave->EndChunk();
  for (auto& [t, m] : keys_) {
    isave->BeginChunk(kKeyChunk);
    // The time is written as 32 bits ahead of the matrix, and Load reads the two in the same
    // order.
    isave->WriteValue(static_cast<std::int32_t>(t));
    write_matrix(isave, m);
    isave->EndChunk();
  }
  // Present only during an unfinished edit, so a saved controller comes back in the middle of it.
  if (pending_) {
    isave->BeginChunk(kPendingChunk);
    write_matrix(isave, *pending_);
    isave->EndChunk();
  }
  return IO_OK;
}

IOResult Matrix3Control::Load(ILoad* iload) {
  // Key and pending chunks are optional, so old ones must be cleared or they would survive a load
  // that has none.
  keys_.clear();
  pending_.reset();
  IOResult res;
  while ((res = iload->OpenChunk()) == IO_OK) {
    switch (iload->CurChunkID()) {
      case kValueChunk:
        if (read_matrix(iload, value_) != IO_OK) return IO_ERROR;
        break;
      case kKeyChunk: {
        std::int32_t t = 0;
        Matrix3 m;
        if (iload->ReadValue(t) != IO_OK || read_matrix(iload, m) != IO_OK) return IO_ERROR;
        keys_[t] = m;
        break;
      }
      case kPendingChunk: {
        Matrix3 m;
        if (read_matrix(iload, m) != IO_OK) return IO_ERROR;
        pending_ = m;
        break;
      }
      // Unknown chunks are passed over, so extra data does not make the load fail.
      default:
        break;
    }
    iload->CloseChunk();
  }
  // Running out of chunks is the normal end; any other result that stops the loop is an error.
  return res == IO_END ? IO_OK : IO_ERROR;
}

}  // namespace host
