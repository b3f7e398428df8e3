#pragma once
// Small classes that exist only for the host framework's tests: an object
// that converts to a triangle mesh, and a modifier with a parameter block and
// a gizmo controller that counts what the host asks of it.
#include <memory>
#include <ostream>
#include <vector>

#include "host/classdesc.h"
#include "host/control.h"
#include "host/interface.h"
#include "host/iparamb.h"
#include "host/modifier.h"
#include "host/paramblock.h"
#include "host/triobj.h"

// Readable failures for host strings.
inline void PrintTo(const WStr& s, std::ostream* os) { *os << s.ToUTF8().str(); }

namespace testing_host {

inline constexpr Class_ID kBoxObjectClassID(0x51a10001, 0x1);
inline constexpr Class_ID kOffsetModClassID(0x51a10002, 0x2);

// An axis-aligned box of a given size that is not itself a mesh.
class BoxObject : public GeomObject {
 public:
  explicit BoxObject(Point3 size = Point3(1.0f, 1.0f, 1.0f)) : size_(size) {}
  Class_ID ClassID() override { return kBoxObjectClassID; }
  void GetClassName(MSTR& s, bool) const override { s = L"TestBox"; }
  void InitNodeName(MSTR& s) override { s = L"Box"; }
  int CanConvertToType(Class_ID id) override { return id == triObjectClassID || id == defObjectClassID; }
  Object* ConvertToType(TimeValue t, Class_ID id) override;
  void GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  // Changes the size and tells the dependents, as a geometry change.
  void SetSize(Point3 s);
  Point3 Size() const { return size_; }
  static int conversions;

 private:
  Point3 size_;
};

enum OffsetParams : ParamID { kOffset = 1, kScale = 2, kPoints = 3, kLabel = 4, kTargets = 5, kPicked = 6, kMap = 7, kImage = 8 };

struct OffsetModData : public LocalModData {
  int id = 0;
  LocalModData* Clone() override {
    auto* d = new OffsetModData;
    d->id = id;
    return d;
  }
};

// Moves the mesh by (offset, 0, 0); reference 0 its block, 1 a gizmo.
class OffsetModifier : public Modifier {
 public:
  OffsetModifier();
  Class_ID ClassID() override { return kOffsetModClassID; }
  void GetClassName(MSTR& s, bool) const override { s = L"TestOffset"; }
  Class_ID InputType() override { return triObjectClassID; }
  ChannelMask ChannelsChanged() override { return GEOM_CHANNEL; }
  Interval LocalValidity(TimeValue) override { return local_validity; }
  void ModifyObject(TimeValue t, ModContext& mc, ObjectState* os, INode* node) override;
  void NotifyInputChanged(const Interval&, PartID partID, RefMessage, ModContext*) override {
    input_changes.push_back(partID);
  }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? static_cast<RefTargetHandle>(pblock) : gizmo; }
  RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&, RefMessage message,
                             BOOL) override;
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  int NumParamBlocks() override { return 1; }
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult SaveLocalData(ISave* isave, LocalModData* ld) override;
  IOResult LoadLocalData(ILoad* iload, LocalModData** pld) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  IParamBlock2* pblock = nullptr;
  Control* gizmo = nullptr;
  Interval local_validity = FOREVER;
  int modify_count = 0;
  std::vector<PartID> input_changes;
  std::vector<std::pair<ReferenceTarget*, RefMessage>> messages;
  std::vector<INode*> nodes_seen;
  int saved_tag = 0;

 protected:
  void SetReference(int i, RefTargetHandle r) override;
};

class OffsetModifierDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return static_cast<Animatable*>(new OffsetModifier); }
  const MCHAR* ClassName() override { return L"TestOffset"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return kOffsetModClassID; }
  const MCHAR* Category() override { return L"Tests"; }
  const MCHAR* InternalName() override { return L"TestOffset"; }
};

class BoxObjectDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL) override { return static_cast<Animatable*>(new BoxObject); }
  const MCHAR* ClassName() override { return L"TestBox"; }
  SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
  Class_ID ClassID() override { return kBoxObjectClassID; }
  const MCHAR* Category() override { return L"Tests"; }
};

inline constexpr Class_ID kOldBlockModClassID(0x51a10003, 0x3);

// A modifier whose scenes may hold a first-generation block (version 0: a
// float; version 1: a float and an int), converted into its current block
// on load. Reference 0 is the block, old or new; 1 a position controller.
class OldBlockModifier : public Modifier {
 public:
  explicit OldBlockModifier(bool loading = false);
  ~OldBlockModifier() override;
  Class_ID ClassID() override { return kOldBlockModClassID; }
  void GetClassName(MSTR& s, bool) const override { s = L"TestOldBlock"; }
  Class_ID InputType() override { return triObjectClassID; }
  ChannelMask ChannelsChanged() override { return 0; }
  void ModifyObject(TimeValue, ModContext&, ObjectState*, INode*) override {}
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? ref0 : i == 1 ? position : nullptr; }
  IParamBlock2* GetParamBlock(int) override { return dynamic_cast<IParamBlock2*>(ref0); }
  int NumParamBlocks() override { return 1; }
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Load(ILoad* iload) override;

  ReferenceTarget* ref0 = nullptr;
  ReferenceTarget* position = nullptr;

 protected:
  void SetReference(int i, RefTargetHandle r) override {
    if (i == 0) ref0 = r;
    if (i == 1) position = r;
  }

 private:
  std::unique_ptr<ParamBlock2PLCB> convert_;
};

class OldBlockModifierDesc : public ClassDesc2 {
 public:
  int IsPublic() override { return 1; }
  void* Create(BOOL loading) override { return static_cast<Animatable*>(new OldBlockModifier(loading != FALSE)); }
  const MCHAR* ClassName() override { return L"TestOldBlock"; }
  SClass_ID SuperClassID() override { return OSM_CLASS_ID; }
  Class_ID ClassID() override { return kOldBlockModClassID; }
  const MCHAR* Category() override { return L"Tests"; }
};

OldBlockModifierDesc* GetOldBlockModDesc();
ParamBlockDesc2* GetOldBlockModBlockDesc();
// The old layouts: index 0 is version 0, index 1 version 1.
ParamVersionDesc* OldBlockModVersions();

OffsetModifierDesc* GetOffsetDesc();
ParamBlockDesc2* GetOffsetBlockDesc();
// Registers the test classes with the host (once).
void RegisterTestClasses();
// A fresh scene and prompt line for each test.
void FreshHost();

}  // namespace testing_host
