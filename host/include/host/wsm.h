#pragma once
// Space warps: world-space objects whose effect on particles and bodies is a
// force field per node. The host's gravity warp pulls along its node's
// negative Z axis.
#include "host/geom.h"
#include "host/object.h"

class INode;

// The interface query that answers a space warp's WSMObject part.
inline constexpr ULONG I_WSMOBJECT = 0x10A0;

inline constexpr Class_ID GRAVITY_CLASS_ID(0xe523c61, 0);

// The force a space warp applies at a point. The caller owns it and releases
// it with DeleteThis.
class ForceField {
 public:
  virtual ~ForceField();
  virtual Point3 Force(TimeValue t, const Point3& pos, const Point3& vel, int index) = 0;
  virtual void DeleteThis();
};

class WSMObject : public Object {
 public:
  WSMObject();
  ~WSMObject() override;
  SClass_ID SuperClassID() override;
  BOOL IsWorldSpaceObject() override;
  // The space warp's field for the node that holds it; null when the warp has
  // no force (a deflector, say).
  virtual ForceField* GetForceField(INode* node);
  void* GetInterface(ULONG id) override;
  using Object::GetInterface;
};

// The host's gravity space warp: a planar pull of strength along the node's
// negative Z axis, strength x 0.0001 units per tick squared.
class GravityObject : public WSMObject {
 public:
  static constexpr float kForcePerStrength = 0.0001f;

  GravityObject();
  ~GravityObject() override;
  float strength = 1.0f;

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  void InitNodeName(MSTR& s) override;
  ForceField* GetForceField(INode* node) override;
  // The warp's icon sits at its node's pivot: a click within 4 pixels hits it.
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
};

namespace host {
// Force fields handed out and not yet released, over every space warp.
int LiveForceFieldCount();
}  // namespace host
