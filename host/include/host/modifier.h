#pragma once
// Modifiers and the pipeline. A node whose object carries modifiers
// references a derived object (IDerivedObject): the base object and a stack
// of modifiers, each with its own ModContext. Evaluation runs the stack from
// the bottom up on a copy of the base object (the base object is never
// changed) and caches the result for as long as every channel of the result
// is valid; a modifier's LocalValidity narrows the channels it changes, so
// NEVER means the result is never reused. A change of the base object reaches
// the modifiers as NotifyInputChanged with the part ids of the change, and a
// change of a modifier reaches the modifiers above it.
#include <memory>
#include <string>
#include <vector>

#include "host/box3.h"
#include "host/matrix3.h"
#include "host/object.h"
#include "host/quat.h"
#include "host/scene_io.h"
#include "host/tab.h"

class INode;
class IDerivedObject;
class ViewExp;
class INodeTab;

// Per mod-context data of a modifier; the mod context owns it.
class LocalModData {
 public:
  virtual ~LocalModData();
  virtual LocalModData* Clone() = 0;
  virtual void* GetInterface(ULONG id);
};

// Where one modifier instance sits on one object: the input's box when the
// modifier was applied and the modifier's space (tm, the identity unless
// changed; never null in a pipeline). Owns tm, box and localData.
class ModContext {
 public:
  ModContext();
  ModContext(Matrix3* tm, Box3* box, LocalModData* ld);
  ModContext(const ModContext& mc);
  ModContext& operator=(const ModContext&) = delete;
  ~ModContext();

  Matrix3* tm = nullptr;
  Box3* box = nullptr;
  LocalModData* localData = nullptr;
};

class ModContextList : public Tab<ModContext*> {};

class ModContextEnumProc {
 public:
  virtual ~ModContextEnumProc();
  // TRUE goes on with the next mod context, FALSE stops.
  virtual BOOL proc(ModContext* mc) = 0;
};

// Sub-object types a modifier shows in the stack.
class ISubObjType {
 public:
  virtual ~ISubObjType();
  virtual const MCHAR* GetName() = 0;
  virtual int GetImageIndex() = 0;
};

class GenSubObjType : public ISubObjType {
 public:
  GenSubObjType(const MCHAR* nm, const MCHAR* imageFile, int imageIndex);
  GenSubObjType(int nameResId, const MCHAR* imageFile, int imageIndex);
  ~GenSubObjType() override;
  const MCHAR* GetName() override;
  int GetImageIndex() override;
  void SetName(const MCHAR* nm) { name_ = nm ? nm : L""; }
  const MCHAR* GetImageFile() const { return image_file_.data(); }
  // The string-table id the name came from (0 when given as text).
  int GetNameResId() const { return name_res_id_; }

 private:
  MSTR name_;
  MSTR image_file_;
  int image_index_;
  int name_res_id_ = 0;
};

class SubObjAxisCallback {
 public:
  virtual ~SubObjAxisCallback();
  virtual void Center(Point3 c, int id) = 0;
  virtual void TM(Matrix3 tm, int id) = 0;
  virtual int Type();
};

class Modifier : public BaseObject {
 public:
  Modifier();
  ~Modifier() override;

  SClass_ID SuperClassID() override;

  virtual ChannelMask ChannelsUsed();
  virtual ChannelMask ChannelsChanged();
  // The object class the modifier works on; the pipeline converts its input
  // to it when it can.
  virtual Class_ID InputType();
  virtual Interval LocalValidity(TimeValue t);
  virtual void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) = 0;
  virtual void NotifyInputChanged(const Interval& changeInt, PartID partID, RefMessage message, ModContext* mc);
  virtual BOOL DependOnTopology(ModContext& mc);
  virtual BOOL ChangesSelType();
  virtual BOOL HasUVW();
  virtual void SetGenUVW(BOOL sw);
  virtual void NotifyPreCollapse(INode* node, IDerivedObject* derObj, int index);
  virtual void NotifyPostCollapse(INode* node, Object* obj, IDerivedObject* derObj, int index);

  virtual IOResult SaveLocalData(ISave* isave, LocalModData* ld);
  virtual IOResult LoadLocalData(ILoad* iload, LocalModData** pld);
  // The modifier's own state (enable flags); subclasses call it from theirs.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The object-level overloads stay callable beside the per-context ones.
  using BaseObject::Display;
  using BaseObject::GetWorldBoundBox;
  using BaseObject::HitTest;
  virtual int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags, ModContext* mc);
  virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box, ModContext* mc);
  // Hit-tests the modifier's gizmos and sub-objects on one object; hits are
  // logged on the viewport (ViewExp::LogHit).
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
              ModContext* mc) override;

  // Calls proc for the mod context of every object this modifier sits on.
  void EnumModContexts(ModContextEnumProc* proc);
  // The derived object and stack index that hold mc (null, -1 when none).
  void GetIDerivedObject(ModContext* mc, IDerivedObject*& derObj, int& modIndex);

  BOOL IsEnabled() { return TestAFlag(A_MOD_DISABLED) ? FALSE : TRUE; }
  BOOL IsEnabledInViews() { return TestAFlag(A_MOD_DISABLED_INVIEWS) ? FALSE : TRUE; }
  void EnableMod();
  void DisableMod();
  void EnableModInViews();
  void DisableModInViews();
};

class IDerivedObject : public Object {
 public:
  IDerivedObject();
  ~IDerivedObject() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  int NumModifiers() const { return static_cast<int>(mods_.size()); }
  // Index 0 is the top of the stack.
  Modifier* GetModifier(int index) const;
  ModContext* GetModContext(int index) const;
  // Puts mod into the stack at index before (0: on top). Without a mod
  // context one is made: identity tm, and the box of the stack's result below
  // the modifier at the host's current time. Adding and deleting modifiers
  // are undoable.
  void AddModifier(Modifier* mod, ModContext* mc = nullptr, int before = 0);
  void DeleteModifier(int index = 0);
  void SetModContext(int index, ModContext* mc);
  // The object at the bottom of the stack.
  void ReferenceObject(Object* pob);
  Object* GetObjRef() { return obj_; }
  Object* FindBaseObject() override;
  // The node that references this object (the first one).
  INode* FindNode();

  ObjectState Eval(TimeValue t) override;
  // The box of the object the stack evaluates to.
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  // The result of the stack below modifier index (the whole stack for 0,
  // the base object for NumModifiers()).
  ObjectState EvalBelow(TimeValue t, int index);
  Interval ObjectValidity(TimeValue t) override;
  void InvalidateCache();
  // Number of full evaluations made (for tests of caching).
  int EvaluationCount() const { return evaluations_; }

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  struct LocalDataLoader;
  friend class ModifierStackRestore;
  // Stack edits without undo records; the records use them too.
  void InsertSlot(int index, Modifier* mod, std::unique_ptr<ModContext> mc);
  std::unique_ptr<ModContext> RemoveSlot(int index);
  void FreeCache();
  ObjectState Run(TimeValue t, int stop, Object** owned);
  Object* obj_ = nullptr;
  std::vector<Modifier*> mods_;
  std::vector<std::unique_ptr<ModContext>> mcs_;
  ObjectState cache_;
  Object* cache_owned_ = nullptr;
  Interval cache_valid_;
  bool cached_ = false;
  int evaluations_ = 0;
  std::vector<std::vector<std::uint8_t>> pending_local_;
  std::unique_ptr<PostLoadCallback> loader_;
};

IDerivedObject* CreateDerivedObject(Object* pob = nullptr);

namespace host {
// Applies mod on top of node's stack, making the node's object a derived
// object first when it is not one. One modifier may sit on several nodes;
// each gets its own mod context.
ModContext* ApplyModifier(INode* node, Modifier* mod);
// The derived object at the top of node's object reference, or null.
IDerivedObject* GetDerivedObject(INode* node);

// A modify pass that fails passes its input on and says why on the prompt
// line, where progress messages go too; it also notes the failure here, so
// the headless host can tell scripts which evaluations failed and why.
void NotePassFailure(const std::wstring& text);
// Every failure noted so far, oldest first (host main thread only).
const std::vector<std::wstring>& PassFailures();
}  // namespace host
