#pragma once
// Objects of the scene and their channels. An object keeps one validity
// interval per channel; a modifier narrows the channels it changes, and the
// pipeline caches a result as long as every channel holds at the time.
// ConvertToType returns either the object itself or a new object that the
// caller owns (delete it with DeleteThis unless it is the original or locked).
#include "host/box3.h"
#include "host/interval.h"
#include "host/matrix3.h"
#include "host/ref.h"
#include "host/strings.h"
#include "host/tab.h"

class INode;
class ViewExp;
class Object;
class XFormModes;
class CreateMouseCallBack;
class SnapInfo;
struct IPoint2;
class ISubObjType;
class SubObjAxisCallback;
class ModContext;
class HitRecord;
struct Quat;

// Channel numbers and their mask bits (OBJ_CHANNELS is 0x23FF).
inline constexpr int TOPO_CHAN_NUM = 0;
inline constexpr int GEOM_CHAN_NUM = 1;
inline constexpr int TEXMAP_CHAN_NUM = 2;
inline constexpr int MTL_CHAN_NUM = 3;
inline constexpr int SELECT_CHAN_NUM = 4;
inline constexpr int SUBSEL_TYPE_CHAN_NUM = 5;
inline constexpr int DISP_ATTRIB_CHAN_NUM = 6;
inline constexpr int VERT_COLOR_CHAN_NUM = 7;
inline constexpr int GFX_DATA_CHAN_NUM = 8;
inline constexpr int DISP_APPROX_CHAN_NUM = 9;
inline constexpr int EXTENSION_CHAN_NUM = 10;
inline constexpr int NUM_OBJ_CHANS = 11;

inline constexpr ChannelMask TOPO_CHANNEL = 1u << 0;
inline constexpr ChannelMask GEOM_CHANNEL = 1u << 1;
inline constexpr ChannelMask TEXMAP_CHANNEL = 1u << 2;
inline constexpr ChannelMask MTL_CHANNEL = 1u << 3;
inline constexpr ChannelMask SELECT_CHANNEL = 1u << 4;
inline constexpr ChannelMask SUBSEL_TYPE_CHANNEL = 1u << 5;
inline constexpr ChannelMask DISP_ATTRIB_CHANNEL = 1u << 6;
inline constexpr ChannelMask VERTCOLOR_CHANNEL = 1u << 7;
inline constexpr ChannelMask GFX_DATA_CHANNEL = 1u << 8;
inline constexpr ChannelMask DISP_APPROX_CHANNEL = 1u << 9;
inline constexpr ChannelMask TM_CHANNEL = 1u << 10;
inline constexpr ChannelMask GLOBMTL_CHANNEL = 1u << 11;
inline constexpr ChannelMask EXTENSION_CHANNEL = 1u << 13;
inline constexpr ChannelMask OBJ_CHANNELS = TOPO_CHANNEL | GEOM_CHANNEL | TEXMAP_CHANNEL | MTL_CHANNEL |
                                            SELECT_CHANNEL | SUBSEL_TYPE_CHANNEL | DISP_ATTRIB_CHANNEL |
                                            VERTCOLOR_CHANNEL | GFX_DATA_CHANNEL | DISP_APPROX_CHANNEL |
                                            EXTENSION_CHANNEL;
inline constexpr ChannelMask ALL_CHANNELS = OBJ_CHANNELS | TM_CHANNEL | GLOBMTL_CHANNEL;

// Mask bit of channel number n (0 for a number out of range).
ChannelMask ChannelNumToMask(int n);

// The result of evaluating an object: the object and, for world-space
// results, the transform already applied (null: the node's object transform
// still applies).
class ObjectState {
 public:
  ObjectState() = default;
  explicit ObjectState(Object* ob) : obj(ob) {}
  Object* obj = nullptr;
  Matrix3* tm = nullptr;
  Interval tmvi = FOREVER;
  int mtl = 0;
  Interval mtlvi = FOREVER;

  BOOL TMIsIdentity() const { return tm == nullptr; }
  const Matrix3* GetTM() const { return tm; }
  Interval tmValid() const { return tmvi; }
  Interval obValid(TimeValue t) const;
};

// A ray from p along dir.
class Ray {
 public:
  Point3 p;
  Point3 dir;
};

class BaseObject : public ReferenceTarget {
 public:
  BaseObject();
  ~BaseObject() override;
  // The object's display name; the class name unless a class says otherwise.
  virtual const MCHAR* GetObjectName(bool localized = true) const;
  virtual void InitNodeName(MSTR& s);
  virtual int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags);
  virtual void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box);
  virtual void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box);
  // Whether the object is hit at p (hit types, flags: graphics_window.h);
  // the viewport's graphics window keeps the hit distance.
  virtual int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt);
  // Hit-tests the sub-objects of the current level on one object (mc: the
  // modifier's context, null for an object's own levels); hits are logged on
  // the viewport (ViewExp::LogHit).
  virtual int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt,
                      ModContext* mc);
  // The sub-object selection: the hits of a chain (every record with all,
  // else the first) selected or deselected, and the whole level cleared,
  // selected or inverted. Nothing by default.
  virtual void SelectSubComponent(HitRecord* hitRec, BOOL selected, BOOL all, BOOL invert = FALSE);
  virtual void ClearSelection(int selLevel);
  virtual void SelectAll(int selLevel);
  virtual void InvertSelection(int selLevel);
  // Offers the object's snap points to snap (host::OfferSnapPoint).
  virtual void Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt);
  // Fills the command modes of sub-object level (0: the object itself).
  virtual void ActivateSubobjSel(int level, XFormModes& modes);
  // Sub-object levels and the transforms of their sub-objects (none by default).
  virtual int NumSubObjTypes();
  virtual ISubObjType* GetSubObjType(int i);
  virtual void GetSubObjectCenters(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc);
  virtual void GetSubObjectTMs(SubObjAxisCallback* cb, TimeValue t, INode* node, ModContext* mc);
  virtual void Move(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE);
  virtual void Rotate(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Quat& val, BOOL localOrigin = FALSE);
  virtual void Scale(TimeValue t, Matrix3& partm, Matrix3& tmAxis, Point3& val, BOOL localOrigin = FALSE);
  virtual void TransformStart(TimeValue t);
  virtual void TransformFinish(TimeValue t);
  virtual void TransformCancel(TimeValue t);
  // How the create mode places a new object with the mouse (null: the class
  // cannot be created in a viewport).
  virtual CreateMouseCallBack* GetCreateMouseCallBack();

 private:
  mutable MSTR name_cache_;
};

class Object : public BaseObject {
 public:
  Object();
  ~Object() override;

  // Base objects evaluate to themselves; derived objects run their pipeline.
  virtual ObjectState Eval(TimeValue t);

  virtual Interval ObjectValidity(TimeValue t);
  virtual Interval ChannelValidity(TimeValue t, int nchan);
  virtual void SetChannelValidity(int nchan, Interval v);
  // Narrows the validity of channel nchan by v.
  virtual void UpdateValidity(int nchan, Interval v);
  virtual void InvalidateChannels(ChannelMask channels);

  virtual BOOL IsSubClassOf(Class_ID classID);
  virtual int CanConvertToType(Class_ID obtype);
  virtual Object* ConvertToType(TimeValue t, Class_ID obtype);
  // What the stack's collapse offers: the classes the object converts to,
  // with their names (new strings the caller deletes). An object that
  // converts to a mesh lists the editable mesh.
  virtual void GetCollapseTypes(Tab<Class_ID>& clist, Tab<TSTR*>& nlist);
  // Whether the object makes mapping coordinates, and the request to make
  // them (both nothing by default).
  virtual BOOL HasUVW();
  virtual void SetGenUVW(BOOL sw);
  // The nearest hit of ray r: 1 with the distance and the normal there, 0 for none.
  virtual int IntersectRay(TimeValue t, Ray& r, float& at, Point3& norm);
  // A copy for the pipeline to modify; by default a clone.
  virtual Object* MakeShallowCopy(ChannelMask channels);
  virtual void ShallowCopy(Object* fromOb, ChannelMask channels);
  virtual Object* FindBaseObject();

  virtual BOOL IsShapeObject();
  virtual BOOL IsParticleSystem();
  virtual BOOL IsWorldSpaceObject();
  virtual int IsDeformable();
  virtual int NumPoints();
  virtual Point3 GetPoint(int i);
  virtual void SetPoint(int i, const Point3& p);

  // Box of the object's points (through tm when given).
  virtual void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE);

  // A render of the scene begins and ends (the renderer brackets its
  // evaluations with them); objects that render otherwise than they show
  // switch here. Nothing by default; the result is 0.
  virtual int RenderBegin(TimeValue t, ULONG flags = 0);
  virtual int RenderEnd(TimeValue t);

  // A locked object belongs to someone; the pipeline never deletes it.
  void LockObject() { locked_ = true; }
  void UnlockObject() { locked_ = false; }
  BOOL IsObjectLocked() const { return locked_ ? TRUE : FALSE; }

  // Copies the channel validities of another object.
  void CopyValidity(const Object& from);

 private:
  Interval chan_valid_[NUM_OBJ_CHANS];
  bool locked_ = false;
};

class Mesh;
class View;

class GeomObject : public Object {
 public:
  GeomObject();
  ~GeomObject() override;
  SClass_ID SuperClassID() override;
  // The mesh the renderer draws for inode at t. By default the object's
  // mesh conversion: a new mesh that the caller deletes (needDelete set), or
  // null when the object has no mesh form.
  virtual Mesh* GetRenderMesh(TimeValue t, INode* inode, View& view, BOOL& needDelete);
};

class BezierShape;
class PolyShape;

// Interpolation steps of MakePolyShape: the shape's own setting.
inline constexpr int PSHAPE_BUILTIN_STEPS = -2;

class ShapeObject : public GeomObject {
 public:
  ShapeObject();
  ~ShapeObject() override;
  SClass_ID SuperClassID() override;
  BOOL IsShapeObject() override;
  // Shapes made of several shapes report how many (-1: the shape is one).
  virtual int NumberOfSubShapes(TimeValue t);
  virtual ShapeObject* GetSubShape(TimeValue t, int i);
  // Whether the shape gives a Bezier form, and that form at t.
  virtual BOOL CanMakeBezier();
  virtual void MakeBezier(TimeValue t, BezierShape& shape);
  // The shape as polylines at t, each curve sampled with steps points per
  // segment (PSHAPE_BUILTIN_STEPS: the shape's own); empty by default.
  virtual void MakePolyShape(TimeValue t, PolyShape& shape, int steps = PSHAPE_BUILTIN_STEPS, BOOL optimize = FALSE);
  // Rendering settings: whether the viewport settings stand for the render
  // ones, whether the viewport shows the render mesh, and whether the shape
  // renders at all. All off by default, as for a new spline.
  BOOL GetUseViewport() const { return use_viewport_ ? TRUE : FALSE; }
  void SetUseViewport(BOOL on) { use_viewport_ = on != FALSE; }
  BOOL GetDispRenderMesh() const { return disp_render_mesh_ ? TRUE : FALSE; }
  void SetDispRenderMesh(BOOL on) { disp_render_mesh_ = on != FALSE; }
  BOOL GetRenderable() const { return renderable_ ? TRUE : FALSE; }
  void SetRenderable(BOOL on) { renderable_ = on != FALSE; }

 private:
  bool use_viewport_ = false;
  bool disp_render_mesh_ = false;
  bool renderable_ = false;
};

// Whether an object (of any kind) is a modifier-bearing derived object.
bool IsDerivedObject(Object* obj);
