#pragma once
// Animatables and the reference system. A ReferenceMaker holds numbered
// references to ReferenceTargets; every target knows its dependents (the
// makers that reference it) and tells them of changes with NotifyDependents.
// A change message reaches each dependent once per broadcast and travels on
// to a dependent's own dependents when it answers REF_SUCCEED. References are
// made and replaced only through ReplaceReference, which keeps both sides'
// books, refuses reference loops and is undoable. A target whose last
// reference goes away deletes itself (targets live on the heap).
#include <cstdint>
#include <vector>

#include "host/ids.h"
#include "host/interval.h"
#include "host/strings.h"
#include "host/win.h"

class Animatable;
class ReferenceMaker;
class ReferenceTarget;
class RemapDir;
class ISave;
class ILoad;
class IParamBlock2;
class IObjParam;
class BaseInterface;

using RefTargetHandle = ReferenceTarget*;
using RefMakerHandle = ReferenceMaker*;
// Part ids carry a pointer for some messages (REFMSG_GET_NODE_HANDLE), so
// they are pointer-sized.
using PartID = ULONG_PTR;
using RefMessage = unsigned int;
using ChannelMask = ULONG;

enum RefResult { REF_FAIL = 0, REF_SUCCEED = 1, REF_DONTCARE = 2, REF_STOP = 3, REF_INVALID = 4 };
enum IOResult { IO_OK = 0, IO_END = 1, IO_ERROR = 2 };

// Part ids: the channel bits of an object (see object.h) and the transform.
inline constexpr PartID PART_TOPO = 1u << 0;
inline constexpr PartID PART_GEOM = 1u << 1;
inline constexpr PartID PART_TEXMAP = 1u << 2;
inline constexpr PartID PART_MTL = 1u << 3;
inline constexpr PartID PART_SELECT = 1u << 4;
inline constexpr PartID PART_SUBSEL_TYPE = 1u << 5;
inline constexpr PartID PART_DISPLAY = 1u << 6;
inline constexpr PartID PART_VERTCOLOR = 1u << 7;
inline constexpr PartID PART_GFX_DATA = 1u << 8;
inline constexpr PartID PART_DISP_APPROX = 1u << 9;
inline constexpr PartID PART_TM_CHAN = 1u << 10;
inline constexpr PartID PART_MTL_CHAN = 1u << 11;
inline constexpr PartID PART_OBJECT_TYPE = 1u << 12;
inline constexpr PartID PART_EXTENSION = 1u << 13;
inline constexpr PartID PART_TM = 1u << 31;
inline constexpr PartID PART_OBJ = PART_TOPO | PART_GEOM;
inline constexpr PartID PART_ALL = 0x7fffffffu | PART_TM;

// Messages.
inline constexpr RefMessage REFMSG_LOOPTEST = 0x0010;
inline constexpr RefMessage REFMSG_TARGET_DELETED = 0x0020;
inline constexpr RefMessage REFMSG_MODAPP_DELETING = 0x0021;
inline constexpr RefMessage REFMSG_EVAL = 0x0030;
inline constexpr RefMessage REFMSG_RESET_ORIGIN = 0x0040;
inline constexpr RefMessage REFMSG_CHANGE = 0x0050;
inline constexpr RefMessage REFMSG_FLAGDEPENDENTS = 0x0070;
inline constexpr RefMessage REFMSG_TARGET_SELECTIONCHANGE = 0x0080;
inline constexpr RefMessage REFMSG_BEGIN_EDIT = 0x0090;
inline constexpr RefMessage REFMSG_END_EDIT = 0x00A0;
inline constexpr RefMessage REFMSG_DISABLE = 0x00B0;
inline constexpr RefMessage REFMSG_ENABLE = 0x00C0;
inline constexpr RefMessage REFMSG_TURNON = 0x00D0;
inline constexpr RefMessage REFMSG_TURNOFF = 0x00E0;
inline constexpr RefMessage REFMSG_MOD_DISPLAY_ON = 0x00F2;
inline constexpr RefMessage REFMSG_MOD_DISPLAY_OFF = 0x00F3;
inline constexpr RefMessage REFMSG_MOD_EVAL = 0x00F4;
inline constexpr RefMessage REFMSG_NODE_LINK = 0x00F6;
inline constexpr RefMessage REFMSG_NODE_NAMECHANGE = 0x00F7;
inline constexpr RefMessage REFMSG_OBREF_CHANGE = 0x00F8;
inline constexpr RefMessage REFMSG_MODIFIER_ADDED = 0x00F9;
inline constexpr RefMessage REFMSG_CONTROLREF_CHANGE = 0x00FA;
inline constexpr RefMessage REFMSG_SUBANIM_STRUCTURE_CHANGED = 0x010F;
// Asks every dependent to mark itself with A_DEPENDENCY_TEST.
inline constexpr RefMessage REFMSG_TEST_DEPENDENCY = 0x0107;
// A modifier was switched on or off (in the stack or in the viewports).
inline constexpr RefMessage REFMSG_MODIFIER_ENABLE_CHANGED = 0x0108;
// partID is the address of a ULONG that a node answers with its handle.
inline constexpr RefMessage REFMSG_GET_NODE_HANDLE = 0x0220;
inline constexpr RefMessage REFMSG_USER = 0x00010000;

// NotifyDependents' super-class filter: every dependent.
inline constexpr SClass_ID NOTIFY_ALL = 0xfffffff0u;

// Animatable flags.
inline constexpr DWORD A_EVALUATING = 1u << 0;
inline constexpr DWORD A_NOTIFYDEP = 1u << 1;
inline constexpr DWORD A_OBJ_CREATING = 1u << 5;
inline constexpr DWORD A_OBJ_BEING_EDITED = 1u << 7;
inline constexpr DWORD A_WORK1 = 1u << 8;
inline constexpr DWORD A_WORK2 = 1u << 9;
inline constexpr DWORD A_MOD_DISABLED = 1u << 10;
inline constexpr DWORD A_MOD_BEING_EDITED = 1u << 11;
inline constexpr DWORD A_HELD = 1u << 12;
inline constexpr DWORD A_MOD_DISABLED_INVIEWS = 1u << 13;
inline constexpr DWORD A_IS_DELETED = 1u << 14;
inline constexpr DWORD A_LOCK_TARGET = 1u << 15;
inline constexpr DWORD A_RENDER = 1u << 22;
inline constexpr DWORD A_DEPENDENCY_TEST = 1u << 26;

class Animatable {
 public:
  Animatable();
  Animatable(const Animatable&) = delete;
  Animatable& operator=(const Animatable&) = delete;
  virtual ~Animatable();

  virtual void DeleteThis();
  virtual Class_ID ClassID();
  virtual SClass_ID SuperClassID();
  virtual void GetClassName(MSTR& s, bool localized = true) const;

  virtual int NumSubs();
  virtual Animatable* SubAnim(int i);
  virtual MSTR SubAnimName(int i, bool localized = true);
  virtual int SubNumToRefNum(int subNum);
  virtual BOOL CanAssignController(int subAnim);
  virtual BOOL AssignController(Animatable* control, int subAnim);

  virtual int NumParamBlocks();
  virtual IParamBlock2* GetParamBlock(int i);
  virtual IParamBlock2* GetParamBlockByID(short id);

  virtual void* GetInterface(ULONG id);
  virtual BaseInterface* GetInterface(Interface_ID id);

  virtual void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev = nullptr);
  virtual void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next = nullptr);

  void SetAFlag(DWORD mask) { aflag_ |= mask; }
  void ClearAFlag(DWORD mask) { aflag_ &= ~mask; }
  BOOL TestAFlag(DWORD mask) const { return (aflag_ & mask) ? TRUE : FALSE; }
  DWORD GetAFlags() const { return aflag_; }

 private:
  DWORD aflag_ = 0;
};

class ReferenceMaker : public Animatable {
 public:
  ReferenceMaker();
  ~ReferenceMaker() override;

  virtual int NumRefs();
  virtual RefTargetHandle GetReference(int i);

  // Puts newtarg into reference slot which. The old target, if any, loses
  // this dependent and deletes itself when delOld is set and nothing else
  // references it. Fails (REF_FAIL) for a slot out of range or when the new
  // reference would close a loop.
  RefResult ReplaceReference(int which, RefTargetHandle newtarg, BOOL delOld = TRUE);
  RefResult DeleteReference(int which);
  RefResult DeleteAllRefsFromMe();
  RefResult DeleteAllRefs();
  int FindRef(RefTargetHandle rtarg);
  // Whether slot i may hold rtarg (its type fits); ReplaceReference fails
  // for a target a slot refuses.
  virtual BOOL CanReference(int i, RefTargetHandle rtarg);

  // Change messages from the targets. hTarget is the target that changed;
  // partID may be changed for the dependents the message travels on to.
  virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                                     RefMessage message, BOOL propagate);

  virtual IOResult Save(ISave* isave);
  virtual IOResult Load(ILoad* iload);

  virtual BOOL IsRefTarget();
  virtual BOOL IsRefMaker();
  // Whether this maker really depends on rtarg (for loop tests).
  virtual BOOL IsRealDependency(ReferenceTarget* rtarg);

  void DisableRefMsgs() { ref_msgs_disabled_ = true; }
  void EnableRefMsgs() { ref_msgs_disabled_ = false; }
  bool RefMsgsDisabled() const { return ref_msgs_disabled_; }

  // Every target this maker references, once per reference.
  const std::vector<ReferenceTarget*>& HeldTargets() const { return held_; }

 protected:
  // Stores rtarg in slot i; called by the reference system only.
  virtual void SetReference(int i, RefTargetHandle rtarg);

 private:
  friend class ReferenceTarget;
  friend struct RefSystemAccess;
  std::vector<ReferenceTarget*> held_;
  bool ref_msgs_disabled_ = false;
};

// Enumeration of dependents: proc answers one of these.
inline constexpr int DEP_ENUM_CONTINUE = 0;
inline constexpr int DEP_ENUM_HALT = 1;
inline constexpr int DEP_ENUM_SKIP = 2;

class DependentEnumProc {
 public:
  virtual ~DependentEnumProc();
  virtual int proc(ReferenceMaker* rmaker) = 0;
};

class ReferenceTarget : public ReferenceMaker {
 public:
  ReferenceTarget();
  ~ReferenceTarget() override;

  BOOL IsRefTarget() override;

  // A copy of this target whose references are cloned through remap (so
  // targets shared here stay shared in the copy). Null when the class does
  // not clone.
  virtual RefTargetHandle Clone(RemapDir& remap);
  virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

  // Sends message to every dependent (filtered by super class unless
  // NOTIFY_ALL). Each dependent hears it once; those answering REF_SUCCEED
  // pass it on to their own dependents when propagate is set.
  RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                             SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE,
                             RefTargetHandle hTarg = nullptr);

  // Calls proc on this target, then on its dependents and theirs, each once.
  int DoEnumDependents(DependentEnumProc* dep);
  BOOL HasDependents() const { return dependents_.empty() ? FALSE : TRUE; }
  // Distinct dependents, in the order they first referenced this target.
  std::vector<ReferenceMaker*> Dependents() const;
  // True when target (or anything it references) already references maker,
  // so that maker -> target would close a loop.
  static bool WouldLoop(ReferenceMaker* maker, ReferenceTarget* target);
  // REF_FAIL when hmaker referencing this target would close a loop.
  RefResult TestForLoop(const Interval& refInterval, RefMakerHandle hmaker);

  // Tells the dependents that this target goes away, drops every reference
  // to it and deletes it.
  RefResult DeleteMe();
  RefResult DeleteAllRefsToMe();
  // Deletes this target when nothing references it or keeps it alive any
  // more. A target that was never referenced belongs to its creator.
  virtual void MaybeAutoDelete();

  // Undo records and other holders keep a target alive across the loss of
  // its last reference.
  void KeepAlive() { ++keep_alive_; }
  void ReleaseKeepAlive();

 private:
  friend class ReferenceMaker;
  friend struct RefSystemAccess;
  std::vector<ReferenceMaker*> dependents_;
  int keep_alive_ = 0;
  bool ever_referenced_ = false;
};

// Clone directory: maps each original to its copy during one clone.
class RemapDir {
 public:
  virtual ~RemapDir();
  virtual RefTargetHandle FindMapping(RefTargetHandle from);
  // The copy of oldTarg: the existing one, or a new clone that is recorded.
  virtual RefTargetHandle CloneRef(RefTargetHandle oldTarg);
  virtual void AddEntry(RefTargetHandle hfrom, RefTargetHandle hto);
  // *patchThis becomes the copy of oldTarg at Backpatch (oldTarg itself when
  // it was not cloned).
  virtual void PatchPointer(RefTargetHandle* patchThis, RefTargetHandle oldTarg);
  virtual void Backpatch();
  virtual void Clear();
  virtual void DeleteThis();

 private:
  std::vector<std::pair<RefTargetHandle, RefTargetHandle>> map_;
  std::vector<std::pair<RefTargetHandle*, RefTargetHandle>> patches_;
};

RemapDir* NewRemapDir(bool use_A_WORK1 = false);
// Clones rt and everything it references through one remap directory.
ReferenceTarget* CloneRefHierarchy(ReferenceTarget* rt);
