#pragma once
// First-generation parameter blocks, as scenes saved before a class moved to
// IParamBlock2 hold them: a version number and a list of parameters by
// index, each with its type (float, int, bool, Point3 or colour) and a value.
// The block saves its own layout, so a loaded block can be checked against
// the layouts its owner knows.
//
// The owner converts a loaded old block in its Load:
//
//   static ParamBlockDescID v0[] = {{TYPE_FLOAT, nullptr, TRUE, 0}, ...};
//   static ParamVersionDesc versions[] = {ParamVersionDesc(v0, 15, 0), ...};
//   plcb_ = std::make_unique<ParamBlock2PLCB>(versions, 2, &desc, this, 0);
//   iload->RegisterPostLoadCallback(plcb_.get());
//
// After the load the callback finds an old block in reference refNum of its
// target, checks it against the version of the same number, and replaces it
// by a new block of the descriptor: every parameter at its default, then the
// old values copied where the old layout's id names a parameter of the new
// block. An old block whose version or layout the owner does not list makes
// the whole load fail with a message. The callback stays the owner's: keep
// it alive until the load has ended.
#include <vector>

#include "host/ids.h"
#include "host/fp_types.h"
#include "host/geom.h"
#include "host/interval.h"
#include "host/paramblock.h"
#include "host/ref.h"
#include "host/scene_io.h"

using ParamType = ParamType2;

class UserType;

// One parameter of an old layout: its type, a user type (unused), whether it
// was animatable, and the id of the new parameter it becomes.
struct ParamBlockDescID {
  ParamType type = TYPE_FLOAT;
  UserType* user = nullptr;
  BOOL animatable = FALSE;
  DWORD id = 0;
};

class ParamVersionDesc {
 public:
  ParamVersionDesc(ParamBlockDescID* d, int c, DWORD v) : desc(d), count(c), version(v) {}
  ParamBlockDescID* desc;
  int count;
  DWORD version;
};

inline constexpr Class_ID ParamBlockClassID(PARAMETER_BLOCK_CLASS_ID, 0);

class IParamBlock : public ReferenceTarget {
 public:
  IParamBlock();
  // A block of the layout, every value zero.
  IParamBlock(const ParamBlockDescID* desc, int count, DWORD version);
  ~IParamBlock() override;

  Class_ID ClassID() override;
  SClass_ID SuperClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;

  int NumParams() const { return static_cast<int>(params_.size()); }
  DWORD GetVersion() const { return version_; }
  // -1 for an index outside the block.
  ParamType GetParameterType(int i) const;
  BOOL IsAnimatable(int i) const;

  // False for an index outside the block or a value of another kind (an
  // int reads a bool, and a bool an int).
  BOOL GetValue(int i, TimeValue t, float& v, Interval& ivalid);
  BOOL GetValue(int i, TimeValue t, int& v, Interval& ivalid);
  BOOL GetValue(int i, TimeValue t, Point3& v, Interval& ivalid);
  BOOL SetValue(int i, TimeValue t, float v);
  BOOL SetValue(int i, TimeValue t, int v);
  BOOL SetValue(int i, TimeValue t, const Point3& v);

  RefTargetHandle Clone(RemapDir& remap) override;
  // Every count and length is checked against its chunk; a damaged block
  // reads as IO_ERROR.
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

 private:
  struct Param {
    ParamType type = TYPE_FLOAT;
    bool animatable = false;
    int i = 0;
    float f = 0.0f;
    Point3 p;
  };
  std::vector<Param> params_;
  DWORD version_ = 0;
};

IParamBlock* CreateParameterBlock(const ParamBlockDescID* desc, int count, DWORD version);

class ParamBlock2PLCB : public PostLoadCallback {
 public:
  ParamBlock2PLCB(ParamVersionDesc* v, int cnt, ParamBlockDesc2* pd, ReferenceTarget* targ, int refNum);
  void proc(ILoad* iload) override;

 private:
  ParamVersionDesc* versions_;
  int count_;
  ParamBlockDesc2* pd_;
  ReferenceTarget* targ_;
  int ref_num_;
};
