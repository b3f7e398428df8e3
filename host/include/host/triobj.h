#pragma once
// The host's triangle-mesh object: a GeomObject holding one Mesh. It is a
// deformable object (its points are the mesh vertices) and converts to
// itself; other objects convert to it through ConvertToType.
#include "host/mesh.h"
#include "host/object.h"

class TriObject : public GeomObject {
 public:
  TriObject();
  ~TriObject() override;

  Mesh mesh;
  Mesh& GetMesh() { return mesh; }
  const Mesh& GetMesh() const { return mesh; }

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  void InitNodeName(MSTR& s) override;

  BOOL IsSubClassOf(Class_ID classID) override;
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  Object* MakeShallowCopy(ChannelMask channels) override;
  void ShallowCopy(Object* fromOb, ChannelMask channels) override;

  int IsDeformable() override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
  void SetPoint(int i, const Point3& p) override;
  void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
  void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  // The mesh's box through the node's object transform (the mesh's own without a node).
  void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
  // The mesh under the node's object transform: drawn with the node's wire
  // colour (the selection colour when selected), hit within 4 pixels.
  int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void Snap(TimeValue t, INode* inode, SnapInfo* snap, IPoint2* p, ViewExp* vpt) override;

  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
};

TriObject* CreateNewTriObject();

namespace host {
// Mesh in the scene stream: vertices, faces, selections' level and every map
// channel in use.
IOResult SaveMesh(ISave* isave, const Mesh& mesh);
IOResult LoadMesh(ILoad* iload, Mesh& mesh);
}  // namespace host
