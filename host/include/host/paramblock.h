#pragma once
// Parameter blocks. A ParamBlockDesc2 describes a block as data (ids,
// internal names, types, flags, defaults, ranges, UI bindings, accessors,
// validators), built with a typed builder:
//
//   static ParamBlockDesc2 desc(0, _T("Params"), 0, &cd, P_AUTO_CONSTRUCT, 0);
//   desc.AddParam(1, _T("count"), TYPE_INT, P_RESET_DEFAULT, 20)
//       .Default(3).Range(1, 100).Spinner(0, EDITTYPE_INT, 1006, 1009);
//
// An IParamBlock2 holds one value per parameter, or a table of them for the
// tab types. Setting a value runs the validator and the accessor, records an
// undo step while theHold is holding, and tells the block's dependents
// (REFMSG_CHANGE) unless notifications are off; LastNotifyParamID says which
// parameter changed. Reads go through the accessor. An animatable int, float
// or Point3 parameter set while the host is animating gets a key at that
// time; keyed values interpolate linearly and narrow the validity interval. Node, texture map,
// material and reference-target values are references of the block unless
// the parameter has P_NO_REF.
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

#include "host/fp_types.h"
#include "host/geom.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "host/mtl.h"
#include "host/texmap.h"
#include "host/ref.h"
#include "host/scene_io.h"
#include "host/strings.h"

class ClassDesc2;
class Control;
class INode;
class IParamMap2;
class IParamBlock2;
class ParamMap2UserDlgProc;
class PBBitmap;

using ParamID = short;
using BlockID = short;
using MapID = short;
using StringResID = int;

// Block flags.
inline constexpr int P_CLASS_PARAMS = 0x0001;
inline constexpr int P_AUTO_CONSTRUCT = 0x0002;
inline constexpr int P_AUTO_UI = 0x0004;
inline constexpr int P_USE_PARAMS = 0x0008;
inline constexpr int P_INCLUDE_PARAMS = 0x0010;
inline constexpr int P_MULTIMAP = 0x0020;
inline constexpr int P_CALLSETS_ON_LOAD = 0x0040;
inline constexpr int P_HASCATEGORY = 0x0080;
inline constexpr int P_TEMPLATE_UI = 0x0100;
inline constexpr int P_VERSION = 0x0200;

// Parameter flags.
inline constexpr int P_ANIMATABLE = 0x00000001;
inline constexpr int P_TRANSIENT = 0x00000002;
inline constexpr int P_NO_INIT = 0x00000004;
inline constexpr int P_COMPUTED_NAME = 0x00000008;
inline constexpr int P_INVISIBLE = 0x00000010;
inline constexpr int P_RESET_DEFAULT = 0x00000020;
inline constexpr int P_SUBANIM = 0x00000040;
inline constexpr int P_TV_SHOW_ALL = 0x00000080;
inline constexpr int P_NO_REF = 0x00000100;
inline constexpr int P_OWNERS_REF = 0x00000200;
inline constexpr int P_CAN_CONVERT = 0x00000400;
inline constexpr int P_SUBTEX = 0x00000800;
inline constexpr int P_VARIABLE_SIZE = 0x00001000;
inline constexpr int P_NO_AUTO_LABELS = 0x00002000;
inline constexpr int P_SHORT_LABELS = 0x00004000;
inline constexpr int P_READ_ONLY = 0x00008000;

// UI controls a parameter map binds.
enum ControlType2 {
  TYPE_NONE_CTRL = 0,
  TYPE_SPINNER,
  TYPE_RADIO,
  TYPE_SINGLECHEKBOX,
  TYPE_MULTILISTBOX,
  TYPE_COLORSWATCH,
  TYPE_EDITBOX,
  TYPE_CHECKBUTTON,
  TYPE_PICKNODEBUTTON,
  TYPE_TEXMAPBUTTON,
  TYPE_MTLBUTTON,
  TYPE_BITMAPBUTTON,
  TYPE_INTLISTBOX,
  TYPE_SLIDER,
  TYPE_NODELISTBOX,
  TYPE_COMBOBOX
};
enum EditSpinnerType {
  EDITTYPE_INT = 1,
  EDITTYPE_FLOAT,
  EDITTYPE_UNIVERSE,
  EDITTYPE_POS_INT,
  EDITTYPE_POS_FLOAT,
  EDITTYPE_POS_UNIVERSE,
  EDITTYPE_TIME
};
inline constexpr float SPIN_AUTOSCALE = -1.0f;
inline constexpr int APPENDROLL_CLOSED = 0x0001;

// A value crossing an accessor or validator.
struct PB2Value {
  union {
    int i;
    float f;
    Point3* p;
    Point4* p4;
    TimeValue t;
    const MCHAR* s;
    ReferenceTarget* r;
    Matrix3* m;
    void* ptr;
  };
  BYTE flags = 0;
  PB2Value() : ptr(nullptr) {}
  INode* node() const;
};

class PBAccessor {
 public:
  virtual ~PBAccessor();
  // Called with each value read; may change it (clamp, compute).
  virtual void Get(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t, Interval& valid);
  // Called with each value about to be stored; may change it.
  virtual void Set(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex, TimeValue t);
  virtual MSTR GetLocalName(ReferenceMaker* owner, ParamID id, int tabIndex);
  virtual void DeleteThis();
};

class PBValidator {
 public:
  virtual ~PBValidator();
  virtual BOOL Validate(PB2Value& v);
  virtual BOOL Validate(PB2Value& v, ReferenceMaker* owner, ParamID id, int tabIndex);
  virtual void DeleteThis();
};

// A rollout's dialog procedure (the rollouts themselves come with the UI).
class ParamMap2UserDlgProc {
 public:
  virtual ~ParamMap2UserDlgProc();
  virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) = 0;
  virtual void DeleteThis() = 0;
  virtual void SetThing(ReferenceTarget* m);
  virtual void Update(TimeValue t);
};

// One parameter's description.
struct ParamDef {
  ParamID ID = -1;
  MSTR int_name;
  ParamType2 type = TYPE_INT;
  int flags = 0;
  StringResID local_name = 0;
  // Default (the member that fits the type).
  int def_i = 0;
  float def_f = 0.0f;
  Point3 def_p;
  Point4 def_p4;
  Matrix3 def_m;
  MSTR def_s;
  // Range (p_range): data for the UI and scripts; values are not clamped by it.
  bool has_range = false;
  int range_low_i = 0, range_high_i = 0;
  float range_low_f = 0.0f, range_high_f = 0.0f;
  int tab_size = 0;
  // UI binding (p_ui) as data.
  MapID ui_map = -1;
  ControlType2 ctrl_type = TYPE_NONE_CTRL;
  std::vector<int> ctrl_ids;
  int edit_type = 0;
  float spin_scale = SPIN_AUTOSCALE;
  std::vector<StringResID> items;
  StringResID tooltip = 0;
  StringResID prompt = 0;
  PBAccessor* accessor = nullptr;
  PBValidator* validator = nullptr;
  // Without P_RESET_DEFAULT the last value set on any block of the class is
  // the next block's default (numbers, points and strings, not tables).
  bool has_sticky = false;
  int sticky_i = 0;
  float sticky_f = 0.0f;
  Point3 sticky_p;
  MSTR sticky_s;

  ParamType2 BaseType() const { return fp_base_type(type); }
  bool IsTab() const { return fp_is_tab(type); }
};

class ParamBlockDesc2;

// Chained setters for the parameter just added.
class ParamDefBuilder {
 public:
  ParamDefBuilder(ParamBlockDesc2* d, int index) : d_(d), index_(index) {}
  ParamDefBuilder& Default(int v);
  ParamDefBuilder& Default(bool v);
  ParamDefBuilder& Default(float v);
  ParamDefBuilder& Default(double v) { return Default(static_cast<float>(v)); }
  ParamDefBuilder& Default(const Point3& v);
  ParamDefBuilder& Default(const Point4& v);
  ParamDefBuilder& Default(const Matrix3& v);
  ParamDefBuilder& Default(const MCHAR* v);
  ParamDefBuilder& Range(int lo, int hi);
  ParamDefBuilder& Range(float lo, float hi);
  ParamDefBuilder& Range(double lo, double hi) { return Range(static_cast<float>(lo), static_cast<float>(hi)); }
  ParamDefBuilder& TabSize(int n);
  // p_ui: the map, the control kind and its control ids.
  ParamDefBuilder& Ui(MapID map, ControlType2 ctrl, std::initializer_list<int> ids, int editType = 0,
                      float scale = SPIN_AUTOSCALE);
  ParamDefBuilder& Spinner(MapID map, EditSpinnerType editType, int editId, int spinId,
                           float scale = SPIN_AUTOSCALE);
  ParamDefBuilder& CheckButton(MapID map, int id) { return Ui(map, TYPE_CHECKBUTTON, {id}); }
  ParamDefBuilder& Items(std::initializer_list<StringResID> ids);
  ParamDefBuilder& Tooltip(StringResID id);
  ParamDefBuilder& Prompt(StringResID id);
  ParamDefBuilder& Accessor(PBAccessor* a);
  ParamDefBuilder& Validator(PBValidator* v);
  ParamDef& Def() const;

 private:
  ParamBlockDesc2* d_;
  int index_;
};

class ParamBlockDesc2 {
 public:
  struct Map {
    MapID id;
    int dlg_template;
    StringResID title;
    int flags;
    int rollup_flags;
    ParamMap2UserDlgProc* proc;
  };

  // Registers itself with cd (when given) as one of its block descriptors.
  ParamBlockDesc2(BlockID id, const MCHAR* int_name, StringResID local_name, ClassDesc2* cd, int flags,
                  int version = 0, int ref_no = 0);
  ~ParamBlockDesc2();
  ParamBlockDesc2(const ParamBlockDesc2&) = delete;
  ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

  ParamBlockDesc2& AddMap(MapID id, int dlg_template, StringResID title, int flags, int rollup_flags,
                          ParamMap2UserDlgProc* proc = nullptr);
  // Adds a parameter; an id already in the block is a descriptor fault and
  // throws std::logic_error.
  ParamDefBuilder AddParam(ParamID id, const MCHAR* int_name, ParamType2 type, int flags, StringResID local_name);

  void SetUserDlgProc(MapID map, ParamMap2UserDlgProc* proc);
  void SetUserDlgProc(ParamMap2UserDlgProc* proc) { SetUserDlgProc(0, proc); }
  ParamMap2UserDlgProc* GetUserDlgProc(MapID map = 0) const;
  const Map* GetMap(MapID map) const;
  void InvalidateUI(ParamID id = -1);

  int Count() const { return static_cast<int>(params_.size()); }
  int IDtoIndex(ParamID id) const;
  ParamID IndextoID(int index) const;
  // The first parameter of that internal name, in block order.
  int NameToIndex(const MCHAR* name) const;
  ParamDef& GetParamDef(ParamID id);
  ParamDef& GetParamDefByIndex(int index) { return params_.at(static_cast<std::size_t>(index)); }
  const ParamDef& GetParamDefByIndex(int index) const { return params_.at(static_cast<std::size_t>(index)); }

  BlockID ID;
  MSTR int_name;
  StringResID local_name;
  ClassDesc2* cd;
  int flags;
  int version;
  int ref_no;
  std::vector<Map> maps;

 private:
  friend class ParamDefBuilder;
  std::vector<ParamDef> params_;
};

class IParamBlock2 : public ReferenceTarget {
 public:
  IParamBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);
  ~IParamBlock2() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  BlockID ID() const { return desc_ ? desc_->ID : -1; }
  ParamBlockDesc2* GetDesc() const { return desc_; }
  ReferenceMaker* GetOwner();
  void SetOwner(ReferenceMaker* owner) { owner_ = owner; }
  int NumParams() const { return desc_ ? desc_->Count() : 0; }
  ParamID IndextoID(int index) const { return desc_ ? desc_->IndextoID(index) : -1; }
  int IDtoIndex(ParamID id) const { return desc_ ? desc_->IDtoIndex(id) : -1; }
  ParamType2 GetParameterType(ParamID id) const;
  MSTR GetLocalName(ParamID id, int tabIndex = -1);

  // Values at a time and table index; false for an unknown id, an index out
  // of range or a value of another type.
  BOOL GetValue(ParamID id, TimeValue t, int& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, float& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Point3& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Point4& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Matrix3& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, const MCHAR*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, INode*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Texmap*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, Mtl*& v, Interval& ivalid, int tabIndex = 0);
  BOOL GetValue(ParamID id, TimeValue t, ReferenceTarget*& v, Interval& ivalid, int tabIndex = 0);
  // A bitmap parameter keeps its file name (saved, undone and cloned as a
  // string); the PBBitmap handed out belongs to the block and is made anew
  // when the name changes; null for no file.
  BOOL GetValue(ParamID id, TimeValue t, PBBitmap*& v, Interval& ivalid, int tabIndex = 0);

  BOOL SetValue(ParamID id, TimeValue t, int v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, float v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Point3& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Point4& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const Matrix3& v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, const MCHAR* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, INode* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, Texmap* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, Mtl* v, int tabIndex = 0);
  BOOL SetValue(ParamID id, TimeValue t, ReferenceTarget* v, int tabIndex = 0);
  // Stores v's file name (null: none).
  BOOL SetValue(ParamID id, TimeValue t, PBBitmap* v, int tabIndex = 0);

  int GetInt(ParamID id, TimeValue t = 0, int tabIndex = 0);
  float GetFloat(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Point3 GetPoint3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Matrix3 GetMatrix3(ParamID id, TimeValue t = 0, int tabIndex = 0);
  const MCHAR* GetStr(ParamID id, TimeValue t = 0, int tabIndex = 0);
  INode* GetINode(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Texmap* GetTexmap(ParamID id, TimeValue t = 0, int tabIndex = 0);
  Mtl* GetMtl(ParamID id, TimeValue t = 0, int tabIndex = 0);
  ReferenceTarget* GetReferenceTarget(ParamID id, TimeValue t = 0, int tabIndex = 0);
  PBBitmap* GetBitmap(ParamID id, TimeValue t = 0, int tabIndex = 0);

  // Tables.
  int Count(ParamID id);
  void ZeroCount(ParamID id);
  void SetCount(ParamID id, int n);
  int Delete(ParamID id, int start, int num);
  int Resize(ParamID id, int num);
  int Append(ParamID id, int num, const int* el, int allocExtra = 0);
  int Append(ParamID id, int num, const float* el, int allocExtra = 0);
  int Append(ParamID id, int num, const Point3* el, int allocExtra = 0);
  int Append(ParamID id, int num, INode* const* el, int allocExtra = 0);
  int Append(ParamID id, int num, const MCHAR* const* el, int allocExtra = 0);
  int Insert(ParamID id, int start, int num, const int* el);
  int Insert(ParamID id, int start, int num, const float* el);
  int Insert(ParamID id, int start, int num, const Point3* el);
  int Insert(ParamID id, int start, int num, INode* const* el);

  // Notifications: off while bulk writes run; a change made while they are
  // off is not announced later.
  void EnableNotifications(BOOL onOff) { notify_ = onOff != FALSE; }
  BOOL NotificationsEnabled() const { return notify_ ? TRUE : FALSE; }
  ParamID LastNotifyParamID() const { return last_id_; }
  ParamID LastNotifyParamID(int& tabIndex) const {
    tabIndex = last_tab_;
    return last_id_;
  }
  // Back to the defaults (tabs to their initial size).
  void ResetAll(BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
  void Reset(ParamID id, int tabIndex = -1, BOOL updateUI = TRUE, BOOL callSetHandlers = TRUE);
  // The controller of an animated (keyed) int or float entry: it answers from
  // the block's own keys, so the block and the controller never disagree.
  // Null for an entry without keys, or of another type. The block owns it.
  Control* GetController(ParamID id, int tabIndex = 0);
  // Whether the entry has a key exactly at t (spinners show key brackets then).
  BOOL KeyFrameAtTime(ParamID id, TimeValue t, int tabIndex = 0);
  // The live parameter map of map id (null while its rollout is closed).
  IParamMap2* GetMap(MapID map = 0);
  // Parameter maps bind and unbind themselves here.
  void SetMap(IParamMap2* m, MapID map = 0);

  int NumRefs() override;
  RefTargetHandle GetReference(int i) override;
  BOOL CanReference(int i, RefTargetHandle rtarg) override;
  RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                             RefMessage message, BOOL propagate) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // Records id as the last changed parameter and tells the dependents.
  void AnnounceChange(ParamID id, int tabIndex);

  // Keys of an animated int, float or Point3 value.
  struct Key {
    int i = 0;
    float f = 0.0f;
    Point3 p;
  };
  struct Entry {
    int i = 0;
    float f = 0.0f;
    Point3 p;
    Point4 p4;
    Matrix3 m;
    MSTR s;
    ReferenceTarget* r = nullptr;
    std::map<TimeValue, Key> keys;
  };
  // The stored entries of parameter index pi (for undo and tests).
  const std::vector<Entry>& Entries(int pi) const { return values_.at(static_cast<std::size_t>(pi)); }
  void WriteEntries(int pi, std::vector<Entry> entries);

 protected:
  void SetReference(int i, RefTargetHandle rtarg) override;

 private:
  struct PostLoad;
  bool HoldsRefs(int pi) const;
  Entry DefaultEntry(const ParamDef& d) const;
  bool Find(ParamID id, int tabIndex, int& pi, bool write);
  BOOL Store(ParamID id, TimeValue t, int tabIndex, PB2Value v, ParamType2 given);
  BOOL Fetch(ParamID id, TimeValue t, int tabIndex, PB2Value& v, Interval& ivalid, ParamType2 wanted);
  void Changed(int pi, int tabIndex, std::vector<Entry> before);
  void ShowInMaps(ParamID id);
  int RefSlot(int pi, int tabIndex) const;
  template <class T>
  int AppendT(ParamID id, int num, const T* el);
  template <class T>
  int InsertT(ParamID id, int start, int num, const T* el);

  ParamBlockDesc2* desc_ = nullptr;
  ReferenceMaker* owner_ = nullptr;
  std::vector<std::vector<Entry>> values_;
  bool notify_ = true;
  ParamID last_id_ = -1;
  std::map<std::pair<ParamID, int>, std::unique_ptr<Control>> controllers_;
  int last_tab_ = 0;
  std::unique_ptr<PostLoad> post_load_;
  std::map<MapID, IParamMap2*> maps_;
  // Scratch so that GetStr can hand out a pointer to the read value.
  MSTR str_scratch_;
  // The bitmaps of bitmap parameters by (parameter index, table index).
  std::map<std::pair<int, int>, std::shared_ptr<PBBitmap>> bitmaps_;
};

// A block of desc for owner, every parameter at its default.
IParamBlock2* CreateParameterBlock2(ParamBlockDesc2* desc, ReferenceMaker* owner);

namespace host {
// Whether the types can be stored into a parameter of type pt.
bool ParamTypeAccepts(ParamType2 pt, ParamType2 given);
// Sticky creation values last for the session; tests start each case without them.
void ForgetStickyDefaults();
}  // namespace host
