/*
 * Supplies the default behaviour that concrete scene objects inherit: interaction hooks that do
 * nothing, a per-channel validity cache, and conversion to a triangle mesh. An object's overall
 * validity is the intersection of its channel intervals, so one expired channel expires the whole
 * object. Rendering goes through the conversion methods: the type test comes first, then the
 * conversion, then a copy of the resulting mesh. A subclass that accepts more target types
 * therefore has to keep the test and the conversion in agreement.
 */
#include "host/object.h"

#include "host/create_callback.h"
#include "host/render_view.h"
#include "host/triobj.h"

ChannelMask ChannelNumToMask(int n) {
  // Table position is the channel number, so the entries must stay in channel-number order. A
  // number outside the range yields 0, a mask that selects nothing.
  static constexpr ChannelMask masks[NUM_OBJ_CHANS] = {
      TOPO_CHANNEL,        GEOM_CHANNEL,      TEXMAP_CHANNEL,   MTL_CHANNEL,
      SELECT_CHANNEL,      SUBSEL_TYPE_CHANNEL, DISP_ATTRIB_CHANNEL, VERTCOLOR_CHANNEL,
      GFX_DATA_CHANNEL,    DISP_APPROX_CHANNEL, EXTENSION_CHANNEL};
  return n >= 0 && n < NUM_OBJ_CHANS ? masks[n] : 0;
}

// A state with no object is valid at no time, so callers need no null check first.
Interval ObjectState::obValid(TimeValue t) const { return obj ? obj->ObjectValidity(t) : NEVER; }

// ---------------------------------------------------------------- BaseObject

BaseObject::BaseObject() = default;
BaseObject::~BaseObject() = default;

const MCHAR* BaseObject::GetObjectName(bool localized) const {
  // The returned pointer refers to the member buffer, so a later call, perhaps with the other
  // localized setting, can change or invalidate the text.
  GetClassName(name_cache_, localized);
  return name_cache_.data();
}

void BaseObject::InitNodeName(MSTR& s) { s = GetObjectName(true); }
int BaseObject::Display(TimeValue, INode*, ViewExp*, int) { return 0; }
// The box is reset even though nothing is added, so the caller never reads stale extents.
void BaseObject::GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
void BaseObject::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
int BaseObject::HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*) { return 0; }
int BaseObject::HitTest(TimeValue, INode*, int, int, int, IPoint2*, ViewExp*, ModContext*) { return 0; }
void BaseObject::SelectSubComponent(HitRecord*, BOOL, BOOL, BOOL) {}
void BaseObject::ClearSelection(int) {}
void BaseObject::SelectAll(int) {}
void BaseObject::InvertSelection(int) {}
void BaseObject::Snap(TimeValue, INode*, SnapInfo*, IPoint2*, ViewExp*) {}
void BaseObject::ActivateSubobjSel(int, XFormModes&) {}
int BaseObject::NumSubObjTypes() { return 0; }
ISubObjType* BaseObject::GetSubObjType(int) { return nullptr; }
void BaseObject::GetSubObjectCenters(SubObjAxisCallback*, TimeValue, INode*, ModContext*) {}
void BaseObject::GetSubObjectTMs(SubObjAxisCallback*, TimeValue, INode*, ModContext*) {}
void BaseObject::Move(TimeValue, Matrix3&, Matrix3&, Point3&, BOOL) {}
void BaseObject::Rotate(TimeValue, Matrix3&, Matrix3&, Quat&, BOOL) {}
void BaseObject::Scale(TimeValue, Matrix3&, Matrix3&, Point3&, BOOL) {}
void BaseObject::TransformStart(TimeValue) {}
void BaseObject::TransformFinish(TimeValue) {}
void BaseObject::TransformCancel(TimeValue) {}
CreateMouseCallBack* BaseObject::GetCreateMouseCallBack() { return nullptr; }

CreateMouseCallBack::~CreateMouseCallBack() = default;

// -------------------------------------------------------------------- Object

Object::Object() {
  // Channels start at FOREVER because UpdateValidity can only narrow an interval; starting from
  // NEVER, it would stay empty.
  for (auto& v : chan_valid_) v = FOREVER;
}
Object::~Object() = default;

ObjectState Object::Eval(TimeValue) { return ObjectState(this); }

Interval Object::ObjectValidity(TimeValue t) {
  Interval v = FOREVER;
  // With one channel valid over [0,100], another over [50,200] and the rest FOREVER, the result is
  // [50,100].
  for (int i = 0; i < NUM_OBJ_CHANS; ++i) v &= ChannelValidity(t, i);
  return v;
}

Interval Object::ChannelValidity(TimeValue, int nchan) {
  // An unknown channel reports FOREVER, which leaves an intersection unchanged.
  return nchan >= 0 && nchan < NUM_OBJ_CHANS ? chan_valid_[nchan] : FOREVER;
}

void Object::SetChannelValidity(int nchan, Interval v) {
  if (nchan >= 0 && nchan < NUM_OBJ_CHANS) chan_valid_[nchan] = v;
}

void Object::UpdateValidity(int nchan, Interval v) {
  // Intersects with the stored interval, whereas SetChannelValidity replaces it. After
  // InvalidateChannels, only a replacement or CopyValidity can make the channel valid again.
  if (nchan >= 0 && nchan < NUM_OBJ_CHANS) chan_valid_[nchan] &= v;
}

void Object::InvalidateChannels(ChannelMask channels) {
  for (int i = 0; i < NUM_OBJ_CHANS; ++i)
    if (channels & ChannelNumToMask(i)) chan_valid_[i] = NEVER;
}

void Object::CopyValidity(const Object& from) {
  for (int i = 0; i < NUM_OBJ_CHANS; ++i) chan_valid_[i] = from.chan_valid_[i];
}

BOOL Object::IsSubClassOf(Class_ID classID) { return ClassID() == classID ? TRUE : FALSE; }
int Object::CanConvertToType(Class_ID obtype) { return IsSubClassOf(obtype) ? 1 : 0; }
BOOL Object::HasUVW() { return FALSE; }
void Object::SetGenUVW(BOOL) {}
int Object::IntersectRay(TimeValue, Ray&, float&, Point3&) { return 0; }
// Returns this object itself, not a copy, so callers must compare the result with the source
// before deleting it.
Object* Object::ConvertToType(TimeValue, Class_ID obtype) { return IsSubClassOf(obtype) ? this : nullptr; }

void Object::GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist) {
  if (!CanConvertToType(triObjectClassID)) return;
  Class_ID id = triObjectClassID;
  clist.Append(1, &id);
  // The list stores the raw pointer and nothing here keeps another, so the string's ownership
  // passes to whoever holds the list.
  TSTR* name = new TSTR(L"Editable Mesh");
  nlist.Append(1, &name);
}

Object* Object::MakeShallowCopy(ChannelMask) {
  RemapDir remap;
  ReferenceTarget* c = remap.CloneRef(this);
  // Backpatch runs after cloning so that references deferred during the clone are resolved before
  // the copy is used.
  remap.Backpatch();
  Object* o = dynamic_cast<Object*>(c);
  // A clone that is not an Object cannot be returned, so it is released here and the caller gets
  // null.
  if (!o && c) c->MaybeAutoDelete();
  if (o) o->CopyValidity(*this);
  return o;
}

void Object::ShallowCopy(Object* fromOb, ChannelMask) {
  // Transfers the validity intervals only; no channel data moves in this default.
  if (fromOb) CopyValidity(*fromOb);
}

Object* Object::FindBaseObject() { return this; }
BOOL Object::IsShapeObject() { return SuperClassID() == SHAPE_CLASS_ID ? TRUE : FALSE; }
BOOL Object::IsParticleSystem() { return FALSE; }
BOOL Object::IsWorldSpaceObject() { return FALSE; }
int Object::IsDeformable() { return 0; }
int Object::NumPoints() { return 0; }
Point3 Object::GetPoint(int) { return Point3(); }
void Object::SetPoint(int, const Point3&) {}

void Object::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) {
  box.Init();
  const int n = NumPoints();
  // Points are transformed before being added, so the box fits the transformed points. With no
  // points it stays as Init left it.
  for (int i = 0; i < n; ++i) box += tm ? GetPoint(i) * (*tm) : GetPoint(i);
}

GeomObject::GeomObject() = default;
GeomObject::~GeomObject() = default;
SClass_ID GeomObject::SuperClassID() { return GEOMOBJECT_CLASS_ID; }

Mesh* GeomObject::GetRenderMesh(TimeValue t, INode*, View&, BOOL& needDelete) {
  // Cleared first so that each early null return tells the caller there is nothing to delete.
  needDelete = FALSE;
  if (!CanConvertToType(triObjectClassID)) return nullptr;
  Object* converted = ConvertToType(t, triObjectClassID);
  auto* tri = dynamic_cast<TriObject*>(converted);
  if (!tri) return nullptr;
  // The mesh is copied before the converted object is deleted, since that object owns the source.
  // A copy is made even when no conversion was needed, so the caller always owns a non-null
  // result.
  auto* mesh = new Mesh(tri->GetMesh());
  if (converted != this) converted->DeleteThis();
  needDelete = TRUE;
  return mesh;
}

View::~View() = default;

ShapeObject::ShapeObject() = default;
ShapeObject::~ShapeObject() = default;
SClass_ID ShapeObject::SuperClassID() { return SHAPE_CLASS_ID; }
// Unlike the Object version, this does not depend on SuperClassID, so a subclass that overrides
// the ID still counts as a shape.
BOOL ShapeObject::IsShapeObject() { return TRUE; }
int ShapeObject::NumberOfSubShapes(TimeValue) { return -1; }
ShapeObject* ShapeObject::GetSubShape(TimeValue, int) { return nullptr; }
BOOL ShapeObject::CanMakeBezier() { return FALSE; }
void ShapeObject::MakeBezier(TimeValue, BezierShape&) {}
void ShapeObject::MakePolyShape(TimeValue, PolyShape&, int, BOOL) {}

// Decides by superclass ID, not by a C++ cast; null gives false.
bool IsDerivedObject(Object* obj) { return obj && obj->SuperClassID() == GEN_DERIVOB_CLASS_ID; }
