/*
 * Implements the base classes for world-space force objects and a gravity object that supplies a
 * constant force. GetForceField turns the node's orientation and the object's strength into a
 * fixed vector, held by a separate field object that the caller ends with DeleteThis. A field is a
 * snapshot: later changes to the node or to strength do not reach it. An atomic counter follows
 * the fields' construction and destruction, and LiveForceFieldCount reports it.
 */
#include "host/wsm.h"

#include <atomic>
#include <cmath>

#include "host/interface.h"
#include "host/node.h"
#include "host/scene_io.h"
#include "host/viewexp.h"

namespace {

std::atomic<int> g_live_fields{0};

constexpr USHORT kStrengthChunk = 0x0100;

class GravityField : public ForceField {
 public:
  explicit GravityField(Point3 pull) : pull_(pull) { ++g_live_fields; }
  ~GravityField() override { --g_live_fields; }
  // Time, position, velocity and index are ignored, so the force is uniform and constant.
  Point3 Force(TimeValue, const Point3&, const Point3&, int) override { return pull_; }

 private:
  Point3 pull_;
};

}  // namespace

ForceField::~ForceField() = default;
// The object deletes itself, so it must come from new and must not be touched afterwards.
void ForceField::DeleteThis() { delete this; }

WSMObject::WSMObject() = default;
WSMObject::~WSMObject() = default;
SClass_ID WSMObject::SuperClassID() { return WSM_OBJECT_CLASS_ID; }
BOOL WSMObject::IsWorldSpaceObject() { return TRUE; }
ForceField* WSMObject::GetForceField(INode*) { return nullptr; }
void* WSMObject::GetInterface(ULONG id) {
  if (id == I_WSMOBJECT) return static_cast<WSMObject*>(this);
  return Object::GetInterface(id);
}

GravityObject::GravityObject() = default;
GravityObject::~GravityObject() = default;
Class_ID GravityObject::ClassID() { return GRAVITY_CLASS_ID; }
void GravityObject::GetClassName(MSTR& s, bool) const { s = L"Gravity"; }
void GravityObject::InitNodeName(MSTR& s) { s = L"Gravity"; }

ForceField* GravityObject::GetForceField(INode* node) {
  if (!node) return nullptr;
  // The pull follows the node's orientation at creation of the field, as a
  // planar gravity does; a node with a degenerate Z axis pulls nowhere.
  Point3 z = node->GetNodeTM(GetCOREInterface()->GetTime()).GetRow(2);
  const float length = Length(z);
  // Normalises and reverses Z in one step: (0, 0, 2) has length 2 and becomes (0, 0, -1). Testing
  // the length first avoids a division by zero.
  const Point3 down = length > 0.0f ? z * (-1.0f / length) : Point3(0.0f, 0.0f, 0.0f);
  return new GravityField(down * (strength * kForcePerStrength));
}

int GravityObject::HitTest(TimeValue t, INode* inode, int, int, int, IPoint2* p, ViewExp* vpt) {
  if (!inode || !p || !vpt || !vpt->IsAlive()) return 0;
  const IPoint2 at = vpt->MapWorldToScreen(inode->GetObjectTM(t).GetTrans());
  // Hits within a 9 by 9 pixel square round the projected origin: with the origin at (100, 100), a
  // click at (104, 96) hits and one at (105, 100) misses.
  return std::abs(at.x - p->x) <= 4 && std::abs(at.y - p->y) <= 4 ? TRUE : FALSE;
}

RefTargetHandle GravityObject::Clone(RemapDir& remap) {
  auto* copy = new GravityObject;
  copy->strength = strength;
  BaseClone(this, copy, remap);
  return copy;
}

IOResult GravityObject::Save(ISave* isave) {
  isave->BeginChunk(kStrengthChunk);
  const IOResult r = isave->WriteValue(strength);
  isave->EndChunk();
  return r;
}

IOResult GravityObject::Load(ILoad* iload) {
  IOResult r = IO_OK;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kStrengthChunk) {
      float value = 0.0f;
      // Reading into a local keeps the old strength when the read fails or yields NaN or infinity.
      if (iload->ReadValue(value) != IO_OK || !std::isfinite(value)) return IO_ERROR;
      strength = value;
    }
    // Chunks with other ids are closed unread, so they are skipped without an error.
    iload->CloseChunk();
  }
  // IO_END is the normal way out of the loop; other codes go to the caller.
  return r == IO_END ? IO_OK : r;
}

namespace host {
int LiveForceFieldCount() { return g_live_fields.load(); }
}  // namespace host
