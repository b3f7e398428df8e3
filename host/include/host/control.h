#pragma once
// Controllers: animatable values that answer at a time with a validity
// interval. The default Matrix3 controller takes transform packets (move,
// rotate, scale, set) relative to its current value or absolute, keeps keys
// when the host is animating and interpolates between them. A value set with
// commit = 0 is held as a temporary value until CommitValue keeps it or
// RestoreValue drops it.
#include <map>
#include <optional>

#include "host/matrix3.h"
#include "host/quat.h"
#include "host/ref.h"
#include "host/tab.h"

enum GetSetMethod { CTRL_ABSOLUTE = 0, CTRL_RELATIVE = 1 };
enum SetXFormCommand { XFORM_MOVE = 0, XFORM_ROTATE = 1, XFORM_SCALE = 2, XFORM_SET = 3 };

// What a Matrix3 controller's SetValue takes. tmParent is the parent's world
// transform; tmAxis the frame in which the offset, rotation or scale is
// given (its origin is the rotation and scale centre unless localOrigin).
class SetXFormPacket {
 public:
  SetXFormCommand command = XFORM_SET;
  Matrix3 tmParent;
  Matrix3 tmAxis;
  Point3 p;
  Quat q;
  AngAxis aa;
  BOOL localOrigin = FALSE;

  // Set: tmAxis is the new world transform.
  SetXFormPacket(const Matrix3& mat, const Matrix3& par = Matrix3());
  // Move by pt (in tmAxis).
  SetXFormPacket(const Point3& pt, const Matrix3& par = Matrix3(), const Matrix3& a = Matrix3());
  // Rotate by qt / by an angle and axis.
  SetXFormPacket(const Quat& qt, BOOL l, const Matrix3& par = Matrix3(), const Matrix3& a = Matrix3());
  SetXFormPacket(const AngAxis& aA, BOOL l, const Matrix3& par = Matrix3(), const Matrix3& a = Matrix3());
  // Scale by pt (along tmAxis).
  SetXFormPacket(const Point3& pt, BOOL l, const Matrix3& par = Matrix3(), const Matrix3& a = Matrix3());
};

inline constexpr int NOT_KEYFRAMEABLE = -1;
// GetInterface(ULONG) ids: a controller answers I_CONTROL with itself, a
// keyframe controller I_KEYCONTROL with its IKeyControl.
inline constexpr ULONG I_CONTROL = 0x00001010;
inline constexpr ULONG I_KEYCONTROL = 0x00001100;

// Interval ends that track copies, pastes and key queries include.
inline constexpr DWORD TIME_INCLEFT = 1 << 10;
inline constexpr DWORD TIME_INCRIGHT = 1 << 11;

// Keys copied out of a track (CopyTrack), for PasteTrack on a controller of
// the same class. The controller that made it owns nothing of it.
class TrackClipObject {
 public:
  explicit TrackClipObject(Interval iv) : clip(iv) {}
  virtual ~TrackClipObject();
  virtual Class_ID ClassID() = 0;
  virtual void DeleteThis() { delete this; }
  Interval clip;
};

class Control : public ReferenceTarget {
 public:
  Control();
  ~Control() override;

  virtual void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) = 0;
  virtual void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) = 0;
  virtual void CommitValue(TimeValue t);
  virtual void RestoreValue(TimeValue t);

  virtual int NumKeys();
  virtual TimeValue GetKeyTime(int index);
  virtual int GetKeyIndex(TimeValue t);
  virtual BOOL IsKeyAtTime(TimeValue t, DWORD flags);
  virtual void DeleteKeyAtTime(TimeValue t);
  // An index outside the keys deletes nothing.
  virtual void DeleteKey(int index);
  virtual void GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD flags);
  virtual BOOL IsLeaf();
  virtual BOOL IsKeyable();
  virtual void Copy(Control* from);
  // Keys of iv (ends by flags) into a new clip the caller deletes; null when
  // the controller has no keys to copy.
  virtual TrackClipObject* CopyTrack(Interval iv, DWORD flags);
  // Removes the keys of iv (ends by flags) and puts the clip's keys there,
  // shifted to iv's start. A clip of another class is ignored.
  virtual void PasteTrack(TrackClipObject* clip, Interval iv, DWORD flags);

  // The parts of a transform controller (none for others).
  virtual Control* GetPositionController();
  virtual Control* GetRotationController();
  virtual Control* GetScaleController();
  virtual BOOL SetPositionController(Control* c);
  virtual BOOL SetRotationController(Control* c);
  virtual BOOL SetScaleController(Control* c);

  void* GetInterface(ULONG id) override;
  using ReferenceTarget::GetInterface;
};

// The host's animate (auto key) mode.
void AnimateOn();
void AnimateOff();
BOOL Animating();
void SuspendAnimate();
void ResumeAnimate();

// A new default transform controller, holding the identity.
Control* NewDefaultMatrix3Controller();

namespace host {

// The default transform controller.
class Matrix3Control : public Control {
 public:
  Matrix3Control();
  ~Matrix3Control() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  // val is a Matrix3*: absolute replaces it by the value, relative
  // pre-multiplies the value onto it (value * parent).
  void GetValue(TimeValue t, void* val, Interval& valid, GetSetMethod method = CTRL_ABSOLUTE) override;
  // val is a SetXFormPacket* (see above).
  void SetValue(TimeValue t, void* val, int commit = 1, GetSetMethod method = CTRL_ABSOLUTE) override;
  void CommitValue(TimeValue t) override;
  void RestoreValue(TimeValue t) override;

  int NumKeys() override;
  TimeValue GetKeyTime(int index) override;
  int GetKeyIndex(TimeValue t) override;
  BOOL IsKeyAtTime(TimeValue t, DWORD flags) override;
  void DeleteKeyAtTime(TimeValue t) override;
  void GetKeyTimes(Tab<TimeValue>& times, Interval range, DWORD flags) override;
  void Copy(Control* from) override;

  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The value at t without a temporary value.
  Matrix3 CommittedValue(TimeValue t, Interval* valid = nullptr) const;
  bool HasTemporaryValue() const { return pending_.has_value(); }

  struct State {
    Matrix3 value;
    std::map<TimeValue, Matrix3> keys;
    std::optional<Matrix3> pending;
  };
  State GetState() const { return State{value_, keys_, pending_}; }
  void SetState(const State& s);

 private:
  void Store(TimeValue t, const Matrix3& m);
  Matrix3 value_;
  std::map<TimeValue, Matrix3> keys_;
  std::optional<Matrix3> pending_;
};

// Applies a transform packet to a local value (relative to tmParent).
Matrix3 ApplyXFormPacket(const Matrix3& local, const SetXFormPacket& packet, GetSetMethod method);

}  // namespace host
