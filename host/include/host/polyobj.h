#pragma once
// Polygon-mesh and patch objects. The stand-in keeps both in their triangle
// form (a host Mesh): what the plug-ins ask of them is their kind, their
// vertices and their conversion to and from triangle meshes.
#include "host/mesh.h"
#include "host/object.h"

class PolyObject : public GeomObject {
 public:
  PolyObject();
  ~PolyObject() override;
  Mesh mesh;  // the polygons, triangulated
  Mesh& GetMesh() { return mesh; }

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  BOOL IsSubClassOf(Class_ID classID) override;
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  int IsDeformable() override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
  void SetPoint(int i, const Point3& p) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
};

class PatchObject : public GeomObject {
 public:
  PatchObject();
  ~PatchObject() override;
  Mesh mesh;  // the patch surface at its current time, triangulated
  Mesh& GetMesh(TimeValue) { return mesh; }

  Class_ID ClassID() override;
  void GetClassName(MSTR& s, bool localized = true) const override;
  BOOL IsSubClassOf(Class_ID classID) override;
  int CanConvertToType(Class_ID obtype) override;
  Object* ConvertToType(TimeValue t, Class_ID obtype) override;
  int IsDeformable() override;
  int NumPoints() override;
  Point3 GetPoint(int i) override;
  void SetPoint(int i, const Point3& p) override;
  RefTargetHandle Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
};
